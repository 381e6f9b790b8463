/*
 * Trains the SVM models and the probability sigmoids. Each training form reduces its data to one
 * or more runs of solve, then turns the solver's coefficients into support vector indices,
 * coefficients and a bias in the shared model. Classification trains one binary problem per pair
 * of classes, and platt refits each pair on five folds when probabilities are wanted. Ranking
 * builds difference rows, sends them through the classification path and folds the result back
 * onto the original rows. Members such as class_rows and alphas carry data between these steps, so
 * their order matters.
 */
#include "Utilities/EigenCommon/EigenCommon.h"

#include "Classification/SVM/svmTrain.h"

#include <cmath>
#include <numeric>
#include <optional>
#include <sstream>

#include "Classification/SVM/SvmSmo.h"
#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {
namespace SVM {

using dense_sparse_matrix::DSMatrix;

// Row r of dst becomes row rows[r] of src, in whatever order the list gives. Only features and
// categorical_count are copied; the caller must fill the labels. Each stored sparse entry is
// written as weight and its old value is ignored, so this suits one-hot data whose entries share
// one weight.
void copyDocumentRows(const document& src, std::span<const std::int64_t> rows, double weight, document& dst) {
  const auto m = static_cast<Eigen::Index>(rows.size());
  if (src.denseCols() > 0) {
    dst.data.rowDense.resize(m, src.denseCols());
    for (Eigen::Index r = 0; r < m; ++r)
      dst.data.rowDense.row(r) = src.data.rowDense.row(rows[static_cast<std::size_t>(r)]);
  } else {
    dst.data.rowDense.resize(0, 0);
  }
  if (src.sparseCols() > 0) {
    DSMatrix::SparseRow& out = dst.data.rowSparse;
    out.resize(m, src.sparseCols());
    // Reserves room per row for one entry per categorical attribute, and at least one, so the
    // inserts below need not move the storage while rows stay within that count.
    out.reserve(Eigen::VectorXi::Constant(m, std::max(1, src.categorical_count)));
    for (Eigen::Index r = 0; r < m; ++r)
      for (DSMatrix::SparseRow::InnerIterator it(src.data.rowSparse, rows[static_cast<std::size_t>(r)]); it; ++it)
        out.insert(r, it.col()) = weight;
    out.makeCompressed();
  } else {
    dst.data.rowSparse.resize(0, 0);
  }
  dst.categorical_count = src.categorical_count;
}

namespace {

// Cross-entropy of the targets t under p = 1 / (1 + e^v), with v = dA + B. Both branches are the
// same formula, written so that exp gets an argument of 0 or less: v = 800 adds t * 800 plus
// almost nothing, where e^800 would overflow.
double trainObjectiveOf(std::span<const double> d, std::span<const double> t, double A, double B) {
  double f = 0;
  for (std::size_t i = 0; i < d.size(); ++i) {
    const double v = d[i] * A + B;
    f += v >= 0 ? t[i] * v + std::log1p(std::exp(-v)) : (t[i] - 1) * v + std::log1p(std::exp(v));
  }
  return f;
}

// Kernel between row x of a and row z of b, with their squared norms.
double trainCrossKernel(const DSMatrix& a, std::uint32_t x, const DSMatrix& b, std::uint32_t z, const parameters& p) {
  double xz = 0;
  DSMatrix::rowInnerProduct(a, static_cast<int>(x), b, static_cast<int>(z), xz);
  // Only the RBF kernel uses the squared norms here, so the two extra inner products are skipped
  // for the other kernels.
  if (p.kernel_type != KERNEL_RBF) return kernelOfProducts(xz, 0, 0, p);
  return kernelOfProducts(xz, a.rowInnerProduct(x, x), b.rowInnerProduct(z, z), p);
}

}  // namespace

// Platt scaling: fits A and B so that 1 / (1 + e^(dA + B)) is the probability of the positive
// class. It takes Newton steps with a backtracking line search, at most 100 of them. d and y must
// have the same length, and a label above 0 counts as positive.
void sigmoidTrain(std::span<const double> d, std::span<const double> y, double& A, double& B,
                  qtk::allocator& allocator) {
  double prior1 = 0, prior0 = 0;
  for (double v : y) (v > 0 ? prior1 : prior0) += 1;
  // Smoothed targets in place of 1 and 0 keep the fit from running to infinity on separable data.
  // With 8 positive and 3 negative rows, hi is 9 / 10 = 0.9 and lo is 1 / 5 = 0.2.
  const double hi = (prior1 + 1) / (prior1 + 2), lo = 1 / (prior0 + 2);
  qtk::vector<double> t(d.size(), 0.0, allocator);
  for (std::size_t i = 0; i < d.size(); ++i) t[i] = y[i] > 0 ? hi : lo;
  A = 0;
  // With A = 0 this start gives every row the smoothed share of positives: for 8 and 3, B = log(4
  // / 9) and p = 9 / 13. The added ones keep the logarithm finite when a class is empty.
  B = std::log((prior0 + 1) / (prior1 + 1));
  double fval = trainObjectiveOf(d, t, A, B);
  for (int iter = 0; iter < 100; ++iter) {
    // The tiny diagonal terms keep the 2 x 2 Hessian invertible, for example when all decision
    // values are equal.
    double h11 = 1e-12, h22 = 1e-12, h21 = 0, g1 = 0, g2 = 0;
    for (std::size_t i = 0; i < d.size(); ++i) {
      const double f = d[i] * A + B;
      double p, q;
      // p and q = 1 - p are computed separately, each with an exponent of 0 or less. This avoids
      // overflow and the loss of digits in 1 - p when p is close to 1.
      if (f >= 0) {
        p = std::exp(-f) / (1 + std::exp(-f));
        q = 1 / (1 + std::exp(-f));
      } else {
        p = 1 / (1 + std::exp(f));
        q = std::exp(f) / (1 + std::exp(f));
      }
      const double d2 = p * q;
      h11 += d[i] * d[i] * d2;
      h22 += d2;
      h21 += d[i] * d2;
      // The derivative of a row's loss by v is t - p; by the chain rule, A's gradient carries the
      // extra factor d[i].
      const double d1 = t[i] - p;
      g1 += d[i] * d1;
      g2 += d1;
    }
    if (std::fabs(g1) < 1e-5 && std::fabs(g2) < 1e-5) break;
    const double det = h11 * h22 - h21 * h21;
    // Newton direction: the negative gradient times the inverse of the 2 x 2 Hessian, written out.
    // gd is the slope along it, which is negative on a descent direction.
    const double dA = -(h22 * g1 - h21 * g2) / det;
    const double dB = -(h11 * g2 - h21 * g1) / det;
    const double gd = g1 * dA + g2 * dB;
    double step = 1;
    bool accepted = false;
    // Halves the step until the loss falls by at least a small part of what the slope promises.
    // Both limits end the search together: the 34th try uses 2^-33, about 1.16e-10, and the next
    // halving drops below 1e-10.
    for (int tries = 0; tries < 34 && step >= 1e-10; ++tries) {
      const double nA = A + step * dA, nB = B + step * dB;
      const double nf = trainObjectiveOf(d, t, nA, nB);
      if (nf < fval + 1e-4 * step * gd) {
        A = nA;
        B = nB;
        fval = nf;
        accepted = true;
        break;
      }
      step /= 2;
    }
    // No step lowered the loss enough, so A and B stay at the last accepted point.
    if (!accepted) break;
  }
}

namespace {

// One solver run: the kernel object over doc, then the solver object on the
// trainer's allocator, then the run. An allocation failure while either
// object is made raises ERR_KIB_MEMORY_ERROR with its own record (the VAL
// texts; the older interface's TYPE text, with the object and its rows as
// VAL); one inside the run leaves as it is.
struct SolverTexts {
  const char* kernel;
  const char* smo;
};

using SolverHandle = qtk::smart_ptr<Csmo>;

// The older interface's record: its TYPE text, and the object it could not
// make with the rows that size it and the room there was, so that its text
// names them.
[[noreturn]] void raiseLegacyMemory(const char* legacyText, const qtk::allocator& allocator, long double bytes,
                                    const std::string& what) {
  KIB_RAISE(ERR_KIB_MEMORY_ERROR, "TYPE", std::string(legacyText), "VAL",
            kibMemoryNeedText(allocator.memory_available(), bytes, what));
  throw std::bad_alloc();  // not reached
}

// Runs the solver for l variables over doc's rows; l is twice the row count for regression, which
// has two variables per row. The kernel is local and gone on return, so callers read only results
// from the handle: coefficients, bias, iterations and objective. index is passed by non-const
// reference, and platt reads it again after the run.
SolverHandle solve(qtk::allocator& allocator, document& doc, const parameters& prm, qtk::vector<std::int32_t>& index,
                   bool tracking, bool legacy, std::int64_t l, SolverTexts texts, const char* legacyText) {
  // the kernel object is asked for before it is made, and refused as its
  // making would fail
  const long double kernelBytes = kernelObjectBytes(doc.rowCount(), prm);
  const std::string kernelText = "the kernel object of " + std::to_string(doc.rowCount()) + " rows";
  if (kernelBytes > static_cast<long double>(allocator.memory_available())) {
    kibPollCancel();
    if (legacy) raiseLegacyMemory(legacyText, allocator, kernelBytes, kernelText);
    kibRaiseMemoryError("VAL", texts.kernel);
  }
  // An optional lets the kernel be built in place inside the guarded call while it lives until the
  // end of this function, past the solver run that uses it.
  std::optional<CkernelFunction> kernel;
  const auto makeKernel = [&] { kernel.emplace(doc, prm, allocator, index, tracking, legacy); };
  if (legacy)
    kibAllocating(makeKernel, [&] { raiseLegacyMemory(legacyText, allocator, kernelBytes, kernelText); });
  else
    kibAllocating("VAL", texts.kernel, makeKernel);
  const auto makeSolver = [&] { return qtk::make_smart<Csmo>(allocator, allocator); };
  SolverHandle smo =
      legacy ? kibAllocating(makeSolver,
                             [&] {
                               raiseLegacyMemory(legacyText, allocator, static_cast<long double>(sizeof(Csmo)),
                                                 "the SMO solver object");
                             })
             : kibAllocating("VAL", texts.smo, makeSolver);
  // Has to be set before the run starts.
  smo->legacy = legacy;
  // the run's vectors and the kernel cache's least budget (two of its rows),
  // before the run takes them
  kibRequireMemory(
      allocator,
      static_cast<long double>(solverBytes(doc.rowCount())) + 16.0L * static_cast<long double>(doc.rowCount()),
      "the SMO solver of " + std::to_string(l) + " variables over " + std::to_string(doc.rowCount()) + " rows");
  smo->SMO(*kernel, l);
  return smo;
}

constexpr const char* kLegacyClassification = "In SVM training for classification";
constexpr const char* kLegacyRegression = "In SVM training for regression";

}  // namespace

// model and param are references to the objects the two handles own, so the handles must be
// initialised first and must outlive any use of the references.
SVMTrain::SVMTrain(qtk::allocator& allocator)
    : m_model(kibAllocating("VAL", "Model or Parameter in training",
                            [&] { return qtk::make_smart<SVM::model>(allocator); })),
      m_param(kibAllocating("VAL", "Model or Parameter in training",
                            [&] { return qtk::make_smart<parameters>(allocator); })),
      model(*m_model),
      param(*m_param),
      alphas(allocator),
      class_rows(allocator),
      row_positions(allocator),
      m_allocator(allocator) {}

// Looks the label up by exact value and falls back to its number, so an unnamed label 3 reads as
// 3.
std::string SVMTrain::className(double label) const {
  for (const auto& [value, name] : class_names)
    if (value == label) return name;
  std::ostringstream s;
  s << label;
  return s.str();
}

// Fits one pair's sigmoid on held-out decision values: each fifth of the rows is scored by a
// solver trained on the other four. Values from a solver that had seen the same rows would look
// too confident. pair must already carry labels of 1 and -1.
void SVMTrain::platt(document& pair, const parameters& prm, double& A, double& B) {
  const std::int64_t L = pair.rowCount();
  {
    // the decision values of the pair's rows, and a fold's copy of four
    // fifths of them (their list, features, labels, index and
    // coefficients): asked for before they are made
    const long double featureBytes =
        8.0L * pair.denseCols() + (pair.sparseCols() > 0 ? 12.0L * std::max(1, pair.categorical_count) + 4.0L : 0.0L);
    kibRequireMemory(m_allocator, static_cast<long double>(L) * (8.0L + 0.8L * (featureBytes + 28.0L)),
                     "the probability fit (PROBABILITY 1) of " + std::to_string(L) + " rows");
  }
  qtk::vector<double> dec(static_cast<std::size_t>(L), 0.0, m_allocator);
  qtk::vector<std::int64_t> train(m_allocator);
  qtk::vector<std::int32_t> index(m_allocator);
  qtk::vector<double> alpha(m_allocator);
  for (std::int64_t f = 0; f < 5; ++f) {
    // Contiguous folds that cover each row once even when L is not a multiple of 5: L = 12 gives
    // the ranges 0-2, 2-4, 4-7, 7-9 and 9-12, ends excluded.
    const std::int64_t begin = f * L / 5, end = (f + 1) * L / 5;
    train.clear();
    for (std::int64_t r = 0; r < L; ++r)
      if (r < begin || r >= end) train.push_back(r);
    std::int64_t pos = 0, neg = 0;
    for (std::int64_t r : train) (pair.labels[static_cast<std::size_t>(r)] > 0 ? pos : neg) += 1;
    // Nothing is left to train on, as with a single row, so the held-out values stay at their
    // initial 0.
    if (pos == 0 && neg == 0) continue;
    // With one class left there is no boundary to train, so the held-out rows get that class's
    // sign as their decision value.
    if (neg == 0 || pos == 0) {
      for (std::int64_t r = begin; r < end; ++r) dec[static_cast<std::size_t>(r)] = pos > 0 ? 1 : -1;
      continue;
    }
    document sub(m_allocator);
    copyDocumentRows(pair, train, prm.category_weight, sub);
    for (std::int64_t r : train) sub.labels.push_back(pair.labels[static_cast<std::size_t>(r)]);
    // The vector is reused from fold to fold, so it is sized and renumbered before each run.
    index.resize(train.size());
    std::iota(index.begin(), index.end(), 0);
    const SolverHandle smo =
        solve(m_allocator, sub, prm, index, true, legacy, static_cast<std::int64_t>(train.size()),
              {"Kernel function for classification", "SMO for classification"}, kLegacyClassification);
    smo->getAlpha(alpha);
    // The decision value is the kernel sum over the fold's rows minus the bias. alpha[s] enters
    // without a label factor, so it has to carry the class sign already, and it is paired with row
    // index[s] of the copy. Coefficients up to 1e-9 in size are skipped to save kernel
    // evaluations.
    for (std::int64_t r = begin; r < end; ++r) {
      double v = 0;
      for (std::size_t s = 0; s < alpha.size(); ++s)
        if (std::fabs(alpha[s]) > 1e-9)
          v += alpha[s] * trainCrossKernel(pair.data, static_cast<std::uint32_t>(r), sub.data,
                                           static_cast<std::uint32_t>(index[s]), prm);
      dec[static_cast<std::size_t>(r)] = v - smo->bias;
    }
  }
  sigmoidTrain(dec, pair.labels, A, B, m_allocator);
}

// One-against-one training on doc's labels. svm_train_ranking also calls it with difference rows
// and then reads labels, class_rows and alphas, so those must be complete before the early return
// for other types.
void SVMTrain::svm_train_classification(document& doc, const parameters& prm) {
  const std::int64_t n = doc.rowCount();
  row_positions.resize(static_cast<std::size_t>(n));
  std::iota(row_positions.begin(), row_positions.end(), 0);
  model.labels.clear();
  class_rows.clear();
  // each row looks through the classes found so far
  KibCancelCounter poll(std::uint64_t{1} << 22);
  // Classes are numbered by first appearance, not by value: labels 2, 0, 2, 1 give the classes 2,
  // 0, 1 with the rows {0, 2}, {1} and {3}.
  for (std::int64_t r = 0; r < n; ++r) {
    const double y = doc.labels[static_cast<std::size_t>(r)];
    std::size_t c = 0;
    while (c < model.labels.size() && model.labels[c] != y) ++c;
    poll.add(c + 1);
    if (c == model.labels.size()) {
      model.labels.push_back(y);
      class_rows.emplace_back(m_allocator);
    }
    class_rows[c].push_back(r);
  }
  const auto k = static_cast<std::int32_t>(model.labels.size());
  model.class_number = k;
  // k(k - 1) / 2 pairs, so 4 classes give 6. The guard keeps k - 1 from becoming a huge unsigned
  // number when there are no rows.
  const std::size_t pairs = static_cast<std::size_t>(k) * static_cast<std::size_t>(k > 0 ? k - 1 : 0) / 2;
  // every pair of classes: its bias, its coefficients' list, its
  // probability fit and its name
  kibRequireMemory(
      m_allocator,
      static_cast<long double>(pairs) * (8.0L + sizeof(qtk::vector<double>) + (prm.probability != 0 ? 16.0L : 0.0L) +
                                         (prm.svm_type == SVM_CLASSIFICATION ? 40.0L : 0.0L)),
      "the pairs of " + std::to_string(k) + " classes of the label column");
  model.bias.assign(pairs, 0.0);
  alphas.assign(pairs, qtk::vector<double>(m_allocator));
  if (prm.probability != 0) {
    model.probA.assign(pairs, 0.0);
    model.probB.assign(pairs, 0.0);
  }
  // p numbers the pairs in loop order: (0,1), (0,2), (1,2) for three classes. bias, probA, probB
  // and alphas are indexed by it, so each loop over the pairs has to walk them in this same order.
  std::size_t p = 0;
  for (std::int32_t i = 0; i < k; ++i)
    for (std::int32_t j = i + 1; j < k; ++j, ++p) {
      // A pair is named by its two classes' own labels (a position in the
      // label column's dictionary may hold another class).
      if (prm.svm_type == SVM_CLASSIFICATION)
        model.model_names.push_back(className(model.labels[static_cast<std::size_t>(i)]) + "<=>" +
                                    className(model.labels[static_cast<std::size_t>(j)]));
      const std::size_t pairRows =
          class_rows[static_cast<std::size_t>(i)].size() + class_rows[static_cast<std::size_t>(j)].size();
      {
        // the pair's rows (their list and positions, their features and
        // labels), before they are copied
        const long double featureBytes =
            8.0L * doc.denseCols() + (doc.sparseCols() > 0 ? 12.0L * std::max(1, doc.categorical_count) + 4.0L : 0.0L);
        kibRequireMemory(m_allocator, static_cast<long double>(pairRows) * (featureBytes + 20.0L),
                         "the training of the classes " + className(model.labels[static_cast<std::size_t>(i)]) +
                             " and " + className(model.labels[static_cast<std::size_t>(j)]) + " (" +
                             std::to_string(pairRows) + " rows)");
      }
      // Class i's rows come first and class j's follow from position ni. The labels below and the
      // later reads of alphas[p] depend on this split.
      qtk::vector<std::int64_t> rows = class_rows[static_cast<std::size_t>(i)];
      const std::size_t ni = rows.size();
      rows.insert(rows.end(), class_rows[static_cast<std::size_t>(j)].begin(),
                  class_rows[static_cast<std::size_t>(j)].end());
      document pair(m_allocator);
      copyDocumentRows(doc, rows, prm.category_weight, pair);
      // Class i is the positive side, so a decision value above 0 speaks for the pair's first
      // class, as the scoring vote expects.
      pair.labels.assign(rows.size(), -1.0);
      std::fill(pair.labels.begin(), pair.labels.begin() + static_cast<std::ptrdiff_t>(ni), 1.0);
      // Costs up to five more solver runs for this pair. The final coefficients still come from
      // the run over all its rows below.
      if (prm.probability != 0) platt(pair, prm, model.probA[p], model.probB[p]);
      qtk::vector<std::int32_t> index(rows.size(), 0, m_allocator);
      std::iota(index.begin(), index.end(), 0);
      const SolverHandle smo =
          solve(m_allocator, pair, prm, index, false, legacy, static_cast<std::int64_t>(rows.size()),
                {"Kernel function or smo for classification", "Kernel function or smo for classification"},
                kLegacyClassification);
      model.iterations.push_back(smo->iterations);
      model.objectives.push_back(smo->objective);
      smo->getAlpha(alphas[p]);
      model.bias[p] = smo->bias;
    }
  // Ranking stops here: its rows are pairs, and svm_train_ranking maps them back to document rows
  // before it fills the support vectors and the parameters itself.
  if (prm.svm_type != SVM_CLASSIFICATION) return;

  // Support vectors: a row is one when its coefficient in any pair is not 0.
  qtk::vector<qtk::vector<char>> isSv(static_cast<std::size_t>(k), qtk::vector<char>(m_allocator), m_allocator);
  for (std::int32_t c = 0; c < k; ++c)
    isSv[static_cast<std::size_t>(c)].assign(class_rows[static_cast<std::size_t>(c)].size(), 0);
  p = 0;
  for (std::int32_t i = 0; i < k; ++i)
    for (std::int32_t j = i + 1; j < k; ++j, ++p) {
      // alphas[p] holds class i's coefficients at 0 to ni - 1 and class j's from ni on, the order
      // the pair's rows were joined in.
      const std::size_t ni = class_rows[static_cast<std::size_t>(i)].size();
      for (std::size_t t = 0; t < ni; ++t)
        if (alphas[p][t] != 0) isSv[static_cast<std::size_t>(i)][t] = 1;
      for (std::size_t t = 0; t < class_rows[static_cast<std::size_t>(j)].size(); ++t)
        if (alphas[p][ni + t] != 0) isSv[static_cast<std::size_t>(j)][t] = 1;
    }
  model.sv_number.assign(static_cast<std::size_t>(k), 0);
  model.sv_indices.clear();
  // start[c] is where class c's support vectors begin in sv_indices, which is grouped by class.
  // With 2, 3 and 1 support vectors the starts are 0, 2 and 5.
  qtk::vector<std::int64_t> start(static_cast<std::size_t>(k), 0, m_allocator);
  for (std::int32_t c = 0; c < k; ++c) {
    start[static_cast<std::size_t>(c)] = static_cast<std::int64_t>(model.sv_indices.size());
    for (std::size_t t = 0; t < isSv[static_cast<std::size_t>(c)].size(); ++t)
      if (isSv[static_cast<std::size_t>(c)][t]) {
        model.sv_indices.push_back(class_rows[static_cast<std::size_t>(c)][t]);
        ++model.sv_number[static_cast<std::size_t>(c)];
      }
  }
  const std::size_t l = model.sv_indices.size();
  // Each support vector takes part in k - 1 pairs, one against every other class, so the table has
  // k - 1 rows and one column per support vector.
  model.sv_coef.assign(static_cast<std::size_t>(k > 0 ? k - 1 : 0), std::vector<double>(l, 0.0));
  p = 0;
  for (std::int32_t i = 0; i < k; ++i)
    for (std::int32_t j = i + 1; j < k; ++j, ++p) {
      const std::size_t ni = class_rows[static_cast<std::size_t>(i)].size();
      // For pair (i, j), class i's coefficients go to row j - 1 and class j's to row i. With three
      // classes, pair (0,2) fills row 1 for class 0 and row 0 for class 2. q advances for every
      // support vector of the class, even where this pair's coefficient is 0, so the columns stay
      // aligned with sv_indices.
      auto q = static_cast<std::size_t>(start[static_cast<std::size_t>(i)]);
      for (std::size_t t = 0; t < ni; ++t)
        if (isSv[static_cast<std::size_t>(i)][t]) model.sv_coef[static_cast<std::size_t>(j - 1)][q++] = alphas[p][t];
      q = static_cast<std::size_t>(start[static_cast<std::size_t>(j)]);
      for (std::size_t t = 0; t < class_rows[static_cast<std::size_t>(j)].size(); ++t)
        if (isSv[static_cast<std::size_t>(j)][t]) model.sv_coef[static_cast<std::size_t>(i)][q++] = alphas[p][ni + t];
    }
  model.param = prm;
}

// Solves for 2n variables, two per row: t and t + n belong to row t, and their difference is the
// row's coefficient. With n = 3, row 1 gets alphas[0][1] - alphas[0][4].
void SVMTrain::svm_train_regression(document& doc, const parameters& prm) {
  const std::int64_t n = doc.rowCount();
  row_positions.resize(static_cast<std::size_t>(n));
  std::iota(row_positions.begin(), row_positions.end(), 0);
  const SolverHandle smo = solve(m_allocator, doc, prm, row_positions, false, legacy, 2 * n,
                                 {"Kernel function for regression", "SMO for regression"}, kLegacyRegression);
  model.iterations.assign(1, smo->iterations);
  model.objectives.assign(1, smo->objective);
  alphas.assign(1, qtk::vector<double>(m_allocator));
  smo->getAlpha(alphas[0]);
  model.bias.assign(1, smo->bias);
  model.sv_number.clear();
  // Two classes stand for a single decision function, which matches the one row of sv_coef and the
  // one bias.
  model.class_number = 2;
  model.sv_indices.clear();
  model.sv_coef.assign(1, {});
  for (std::int64_t t = 0; t < n; ++t) {
    const double c = alphas[0][static_cast<std::size_t>(t)] - alphas[0][static_cast<std::size_t>(t + n)];
    // A row whose two variables cancel adds nothing to the score and is left out of the support
    // vectors.
    if (c == 0) continue;
    model.sv_indices.push_back(t);
    model.sv_coef[0].push_back(c);
  }
  model.param = prm;
}

void SVMTrain::svm_train_one_class(document& doc, const parameters& prm) {
  const std::int64_t n = doc.rowCount();
  row_positions.resize(static_cast<std::size_t>(n));
  std::iota(row_positions.begin(), row_positions.end(), 0);
  // One variable per row. legacy is passed as false whatever the member holds, so the legacy text
  // at the end of the call is not used.
  const SolverHandle smo =
      solve(m_allocator, doc, prm, row_positions, true, false, n,
            {"Kernel function for One Class SVM.", "SMO for One Class SVM"}, kLegacyClassification);
  model.iterations.assign(1, smo->iterations);
  model.objectives.assign(1, smo->objective);
  alphas.assign(1, qtk::vector<double>(m_allocator));
  smo->getAlpha(alphas[0]);
  model.bias.assign(1, smo->bias);
  model.sv_number.clear();
  model.class_number = 2;
  model.sv_indices.clear();
  model.sv_coef.assign(1, {});
  for (std::int64_t t = 0; t < n; ++t) {
    const double c = alphas[0][static_cast<std::size_t>(t)];
    if (c == 0) continue;
    model.sv_indices.push_back(t);
    model.sv_coef[0].push_back(c);
  }
  model.param = prm;
}

// Learns an order within each query by classifying differences of row pairs, then spreads the pair
// coefficients over the document's rows so that scoring needs one coefficient per row.
void SVMTrain::svm_train_ranking(document& doc, const parameters& prm) {
  const std::int64_t n = doc.rowCount();
  // The pairs are made within a query: a reader that found no query id column (the older training
  // takes DATA's third column as one only where it is text) leaves none to pair by.
  if (doc.query_ids.size() != static_cast<std::size_t>(n))
    KIB_RAISE(ERR_KIB_INVALID_PARAMETER, "MSG",
              "SVM ranking (TYPE 3) needs the query id of every row: DATA's third column as text, qid:N");
  row_positions.resize(static_cast<std::size_t>(n));
  std::iota(row_positions.begin(), row_positions.end(), 0);
  qtk::vector<std::int64_t> first(m_allocator), second(m_allocator);
  qtk::vector<double> labels(m_allocator);
  // Compares all row pairs, so the work grows with the square of n. Rows of one query with grades
  // 3, 1 and 2 give the pairs (0,1) and (0,2) with label 1 and (1,2) with label -1; equal grades
  // give no pair.
  for (std::int64_t a = 0; a < n; ++a)
    for (std::int64_t b = a + 1; b < n; ++b) {
      const auto ia = static_cast<std::size_t>(a), ib = static_cast<std::size_t>(b);
      if (doc.query_ids[ia] != doc.query_ids[ib] || doc.labels[ia] == doc.labels[ib]) continue;
      first.push_back(a);
      second.push_back(b);
      labels.push_back(doc.labels[ia] > doc.labels[ib] ? 1.0 : -1.0);
    }
  const std::size_t P = first.size();
  if (P < 2)
    KIB_RAISE(ERR_KIB_INVALID_PARAMETER, "MSG",
              "SVM ranking needs at least two pairs of rows with the same query id and different labels");
  const std::uint32_t d = doc.denseCols(), s = doc.sparseCols();
  document diff(m_allocator);
  // The differences are stored densely, sparse columns after the d dense ones. The zero fill is
  // needed because the sparse part is added and subtracted in place; a category both rows share
  // cancels to 0.
  diff.data.rowDense.setZero(static_cast<Eigen::Index>(P), d + s);
  diff.categorical_count = doc.categorical_count;
  for (std::size_t r = 0; r < P; ++r) {
    // A view into the matrix, not a copy: writes through row change diff itself.
    auto row = diff.data.rowDense.row(static_cast<Eigen::Index>(r));
    if (d > 0) row.head(d) = doc.data.rowDense.row(first[r]) - doc.data.rowDense.row(second[r]);
    if (s > 0) {
      for (DSMatrix::SparseRow::InnerIterator it(doc.data.rowSparse, first[r]); it; ++it)
        row[d + it.col()] += it.value();
      for (DSMatrix::SparseRow::InnerIterator it(doc.data.rowSparse, second[r]); it; ++it)
        row[d + it.col()] -= it.value();
    }
  }
  std::size_t pos = 0;
  for (double v : labels) pos += v == 1 ? 1 : 0;
  const std::size_t neg = P - pos;
  // The gap between the two labels as a share of all pairs: 8 against 2 gives 0.6.
  const double share =
      std::fabs(static_cast<double>(pos) / static_cast<double>(P) - static_cast<double>(neg) / static_cast<double>(P));
  if (share > 0.2) {
    const double from = pos > neg ? 1.0 : -1.0;
    // Turning half of the surplus evens the labels out: 8 against 2 turns 3 pairs and ends at 5
    // against 5. The minimum of 1 matters for a surplus of 1. Since P is at least 2, both labels
    // are present afterwards, so the classifier finds exactly two classes.
    const std::size_t m = std::max<std::size_t>(1, (pos > neg ? pos - neg : neg - pos) / 2);
    std::size_t changed = 0;
    for (std::size_t r = 0; r < P && changed < m; ++r) {
      if (labels[r] != from) continue;
      // Negating the difference, flipping the label and swapping the two rows belong together: the
      // pair then states the same preference from the other side.
      diff.data.rowDense.row(static_cast<Eigen::Index>(r)) *= -1;
      labels[r] = -from;
      std::swap(first[r], second[r]);
      ++changed;
    }
  }
  diff.labels.assign(labels.begin(), labels.end());
  parameters pairParam = prm;
  // Makes the classification path return before it builds support vectors, whose indices would
  // refer to pairs and not to document rows.
  pairParam.svm_type = SVM_RANKING;
  svm_train_classification(diff, pairParam);
  // Net coefficient of each document row. A pair with coefficient g adds g to its first row and
  // takes g from its second, so a row in several pairs collects the sum.
  qtk::vector<double> w(static_cast<std::size_t>(n), 0.0, m_allocator);
  std::size_t offset = 0;
  for (std::size_t c = 0; c < class_rows.size() && !alphas.empty(); ++c) {
    for (std::size_t t = 0; t < class_rows[c].size(); ++t) {
      // Oriented so that a higher score means a higher grade, whichever
      // label the first pair row carries (the pair classifier's first class).
      const double g = alphas[0][offset + t] * (model.labels.empty() ? 1.0 : model.labels[0]);
      if (g == 0) continue;
      const auto r = static_cast<std::size_t>(class_rows[c][t]);
      w[static_cast<std::size_t>(second[r])] -= g;
      w[static_cast<std::size_t>(first[r])] += g;
    }
    // alphas[0] lists the first class's pairs and then the second's, so the offset moves on by the
    // size of each finished class.
    offset += class_rows[c].size();
  }
  model.class_number = 2;
  // Replaces the pair classifier's bias. A constant shift would not change the order of the
  // scores.
  model.bias.assign(1, 0.0);
  model.sv_indices.clear();
  model.sv_coef.assign(1, {});
  model.sv_number.assign(2, 0);
  for (std::int64_t r = 0; r < n; ++r) {
    // Rows in no pair, or whose contributions cancel out, do not become support vectors.
    if (w[static_cast<std::size_t>(r)] == 0) continue;
    model.sv_indices.push_back(r);
    model.sv_coef[0].push_back(w[static_cast<std::size_t>(r)]);
    ++model.sv_number[doc.labels[static_cast<std::size_t>(r)] != -1 ? 0 : 1];
  }
  // The caller's parameters are stored, not the pairParam copy used for the inner training.
  model.param = prm;
  std::iota(row_positions.begin(), row_positions.end(), 0);
}

// Keeps a copy of the parameters and picks the training form. Any type other than the three named
// ones trains a one-class model.
void SVMTrain::train(document& doc, const parameters& prm) {
  param = prm;
  switch (prm.svm_type) {
    case SVM_CLASSIFICATION:
      svm_train_classification(doc, prm);
      break;
    case SVM_REGRESSION:
      svm_train_regression(doc, prm);
      break;
    case SVM_RANKING:
      svm_train_ranking(doc, prm);
      break;
    default:
      svm_train_one_class(doc, prm);
      break;
  }
}

}  // namespace SVM
}  // namespace ZFN_KIB

/*
 * Scores rows against an SVM model and, on request, derives probabilities. predictRow branches on
 * the model type: a classifier lets every pair of classes vote, the other types sum a single
 * decision value. Working values go into a Scratch, so one allocation can serve many rows, but it
 * belongs to one thread at a time. Predict runs over a dense row matrix and cvPredict over a
 * document with dense and sparse columns; both give each range of rows its own Scratch.
 */
#include "Utilities/EigenCommon/EigenCommon.h"

#include "Classification/SVM/svmPredict.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <qtk/allocator.h>

#include "Classification/SVM/SvmKernel.h"
#include "Utilities/Matrix/ParallelRanges.h"
#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"

namespace ZFN_KIB {
namespace SVM {

using dense_sparse_matrix::DSMatrix;

// Both branches equal 1 / (1 + exp(f)); the split keeps the argument of exp at or below zero, so
// it cannot overflow. With f = -1000 the first form would divide infinity by infinity. f = 0 gives
// 0.5.
double SVMPredict::sigmoidProb(double d, double A, double B) {
  const double f = d * A + B;
  if (f >= 0) return std::exp(-f) / (1 + std::exp(-f));
  return 1 / (1 + std::exp(f));
}

// Sized for at least two classes because regressRow fills a 2 x 2 table whatever class_number
// says. coupling takes its size from pairs and classes from products, so those two must be
// declared earlier in the class.
SVMPredict::Scratch::Scratch(const SVM::model& m, qtk::allocator& allocator)
    : kernel(m.svs.size(), 0.0, allocator),
      start(static_cast<std::size_t>(std::max(m.class_number, 0)), 0, allocator),
      votes(static_cast<std::size_t>(std::max(m.class_number, 0)), 0, allocator),
      pairs(
          static_cast<std::size_t>(std::max(m.class_number, 2)) * static_cast<std::size_t>(std::max(m.class_number, 2)),
          0.0, allocator),
      coupling(pairs.size(), 0.0, allocator),
      products(static_cast<std::size_t>(std::max(m.class_number, 2)), 0.0, allocator),
      classes(products.size(), 0.0, allocator) {}

// Mirrors the constructor and has to change with it. For 100 vectors and 3 classes, with 8-byte
// offsets and 4-byte votes: 800 + 36 + 8 * (18 + 6) = 1028 bytes.
long double SVMPredict::Scratch::bytes(const SVM::model& m) {
  const auto k = static_cast<long double>(std::max(m.class_number, 0));
  const auto c = static_cast<long double>(std::max(m.class_number, 2));
  return 8.0L * static_cast<long double>(m.svs.size()) + k * (sizeof(std::size_t) + sizeof(int)) +
         8.0L * (2 * c * c + 2 * c);
}

// Finds the probabilities, summing to 1, that agree best with the pairwise ones, where r[i * K +
// j] is the chance of class i against j. It minimises p'Qp by updating one class at a time. For
// two classes with 0.8 and 0.2, Q is 0.04, -0.16, -0.16, 0.64 and the product Qp is zero at p =
// (0.8, 0.2).
void SVMPredict::multiclassProb(int k, const double* r, double* p, double* Q, double* Qp) {
  const auto K = static_cast<std::size_t>(k);
  std::fill(p, p + K, 1.0 / k);
  const int maxIter = std::max(100, k);
  const double eps = 0.005 / k;
  std::fill(Q, Q + K * K, 0.0);
  std::fill(Qp, Qp + K, 0.0);
  for (std::size_t t = 0; t < K; ++t) {
    // The lower half copies what row j, done earlier, put in the upper half, so the rows must be
    // built in rising order.
    for (std::size_t j = 0; j < t; ++j) {
      Q[t * K + t] += r[j * K + t] * r[j * K + t];
      Q[t * K + j] = Q[j * K + t];
    }
    for (std::size_t j = t + 1; j < K; ++j) {
      Q[t * K + t] += r[j * K + t] * r[j * K + t];
      Q[t * K + j] = -r[j * K + t] * r[t * K + j];
    }
  }
  for (int iter = 0; iter < maxIter; ++iter) {
    double pQp = 0;
    for (std::size_t t = 0; t < K; ++t) {
      Qp[t] = 0;
      for (std::size_t j = 0; j < K; ++j) Qp[t] += Q[t * K + j] * p[j];
      pQp += p[t] * Qp[t];
    }
    double maxError = 0;
    // At the solution all Qp[t] equal pQp, so the largest gap measures the error. With one class
    // the gap is 0 and the loop ends here, before the division by a zero diagonal.
    for (std::size_t t = 0; t < K; ++t) maxError = std::max(maxError, std::fabs(Qp[t] - pQp));
    if (maxError < eps) break;
    for (std::size_t t = 0; t < K; ++t) {
      const double diff = (-Qp[t] + pQp) / Q[t * K + t];
      p[t] += diff;
      // Uses Qp[t] from before the step, so it has to precede the loop that changes it. Dividing
      // by 1 + diff brings the sum of p back to 1, and Qp is updated in place rather than
      // multiplied out again.
      pQp = (pQp + diff * (diff * Q[t * K + t] + 2 * Qp[t])) / (1 + diff) / (1 + diff);
      for (std::size_t j = 0; j < K; ++j) {
        Qp[j] = (Qp[j] + diff * Q[t * K + j]) / (1 + diff);
        p[j] /= (1 + diff);
      }
    }
  }
}

void SVMPredict::multiclassProb(int k, const std::vector<std::vector<double>>& r, std::vector<double>& p) {
  const auto K = static_cast<std::size_t>(k);
  std::vector<double> flat(K * K), Q(K * K), Qp(K);
  for (std::size_t i = 0; i < K; ++i)
    for (std::size_t j = 0; j < K; ++j) flat[i * K + j] = r[i][j];
  p.assign(K, 0.0);
  multiclassProb(k, flat.data(), p.data(), Q.data(), Qp.data());
}

namespace {

// Keeps r and 1 - r above zero, so the diagonal of Q that multiclassProb divides by is positive
// with two or more classes.
double clampProb(double v) { return std::min(std::max(v, 1e-7), 1 - 1e-7); }

double classifyRow(const double* x, const SVM::model& m, PROBTYPE kind, SVMPredict::Scratch& w,
                   std::vector<double>* decisions) {
  const int k = m.class_number;
  const auto K = static_cast<std::size_t>(std::max(k, 0));
  const std::size_t l = m.svs.size();
  double* kv = w.kernel.data();
  for (std::size_t s = 0; s < l; ++s) kv[s] = kernelOfVectors(x, m.svs[s].data(), m.svs[s].size(), m.param);
  // Vectors lie grouped by class: counts of 4, 3 and 5 give the starts 0, 4 and 7.
  std::size_t* start = w.start.data();
  if (K > 0) start[0] = 0;
  for (int c = 1; c < k; ++c)
    start[static_cast<std::size_t>(c)] =
        start[static_cast<std::size_t>(c - 1)] + static_cast<std::size_t>(m.sv_number[static_cast<std::size_t>(c - 1)]);
  int* votes = w.votes.data();
  std::fill(votes, votes + K, 0);
  double* r = w.pairs.data();
  if (kind != PROB_NONE) std::fill(r, r + K * K, 0.0);
  if (decisions) decisions->clear();
  // Counts the pairs as (0,1), (0,2), (1,2) for three classes, the order in which bias, probA and
  // probB are stored.
  std::size_t p = 0;
  for (int i = 0; i < k; ++i)
    for (int j = i + 1; j < k; ++j, ++p) {
      const auto ui = static_cast<std::size_t>(i), uj = static_cast<std::size_t>(j);
      // A vector has no coefficient against its own class, so the sets skip it: for pair (0,2) the
      // vectors of class 0 use set 1 and those of class 2 use set 0.
      double d = 0;
      for (std::size_t s = start[ui]; s < start[ui] + static_cast<std::size_t>(m.sv_number[ui]); ++s)
        d += m.sv_coef[uj - 1][s] * kv[s];
      for (std::size_t s = start[uj]; s < start[uj] + static_cast<std::size_t>(m.sv_number[uj]); ++s)
        d += m.sv_coef[ui][s] * kv[s];
      d -= m.bias[p];
      if (decisions) decisions->push_back(d);
      ++votes[d > 0 ? ui : uj];
      if (kind != PROB_NONE) {
        r[ui * K + uj] = clampProb(SVMPredict::sigmoidProb(d, m.probA[p], m.probB[p]));
        r[uj * K + ui] = 1 - r[ui * K + uj];
      }
    }
  if (kind != PROB_NONE) SVMPredict::multiclassProb(k, r, w.classes.data(), w.coupling.data(), w.products.data());
  // A tie goes to the lower index. The votes alone decide, so the returned label need not be the
  // class with the highest probability.
  std::size_t winner = 0;
  for (std::size_t c = 1; c < K; ++c)
    if (votes[c] > votes[winner]) winner = c;
  return K == 0 ? 0.0 : m.labels[winner];
}

double regressRow(const double* x, const SVM::model& m, PROBTYPE kind, SVMPredict::Scratch& w) {
  double v = 0;
  for (std::size_t s = 0; s < m.svs.size(); ++s)
    v += m.sv_coef[0][s] * kernelOfVectors(x, m.svs[s].data(), m.svs[s].size(), m.param);
  v -= m.bias.empty() ? 0.0 : m.bias[0];
  if (m.param.svm_type == SVM_REGRESSION) {
    if (m.scale_info == 1 && m.scale_label == 1) v = v * m.label_deviation + m.label_mean;
  } else if (m.param.svm_type == SVM_ONE_CLASS) {
    v = v > 0 ? 1 : -1;
  }
  // The pairwise table for two outcomes: r[1] is the first against the second, r[2] the reverse.
  // Without probA the scratch's classes are left untouched.
  if (kind != PROB_NONE && !m.probA.empty()) {
    double* r = w.pairs.data();
    std::fill(r, r + 4, 0.0);
    r[1] = clampProb(SVMPredict::sigmoidProb(v, m.probA[0], m.probB[0]));
    r[2] = 1 - r[1];
    SVMPredict::multiclassProb(2, r, w.classes.data(), w.coupling.data(), w.products.data());
  }
  return v;
}

// A row's probabilities as a list: k of a classifier, 2 of another model
// with probability information, none without a kind.
void copyProbabilities(const SVM::model& m, PROBTYPE kind, const SVMPredict::Scratch& w, std::vector<double>& out) {
  if (kind == PROB_NONE) return;
  if (m.param.svm_type == SVM_CLASSIFICATION)
    out.assign(w.classes.begin(), w.classes.begin() + std::max(m.class_number, 0));
  else if (!m.probA.empty())
    out.assign(w.classes.begin(), w.classes.begin() + 2);
}

}  // namespace

double SVMPredict::svm_predict_classification(const double* x, const SVM::model& m, PROBTYPE kind,
                                              std::vector<double>* probabilities, std::vector<double>* decisions) {
  Scratch w(m, qtk::allocator::adaptor_allocator());
  const double v = classifyRow(x, m, kind, w, decisions);
  if (probabilities) copyProbabilities(m, kind, w, *probabilities);
  return v;
}

double SVMPredict::svm_predict_regression_ranking(const double* x, const SVM::model& m, PROBTYPE kind,
                                                  std::vector<double>* probabilities) {
  Scratch w(m, qtk::allocator::adaptor_allocator());
  const double v = regressRow(x, m, kind, w);
  if (probabilities) copyProbabilities(m, kind, w, *probabilities);
  return v;
}

double SVMPredict::predictRow(const double* x, const SVM::model& m, PROBTYPE kind, std::vector<double>* probabilities) {
  kibPollCancel();  // a row is a kernel value against every support vector
  if (m.param.svm_type == SVM_CLASSIFICATION) return svm_predict_classification(x, m, kind, probabilities);
  return svm_predict_regression_ranking(x, m, kind, probabilities);
}

// Leaves the probabilities in scratch.classes, where the next row scored with the same scratch
// overwrites them, so callers copy them out first.
double SVMPredict::predictRow(const double* x, const SVM::model& m, PROBTYPE kind, Scratch& scratch) {
  kibPollCancel();  // a row is a kernel value against every support vector
  if (m.param.svm_type == SVM_CLASSIFICATION) return classifyRow(x, m, kind, scratch, nullptr);
  return regressRow(x, m, kind, scratch);
}

// Sets how many probabilities each row takes in the output. A model other than a classifier gets 2
// even without probA; the copied values are then the zeros the scratch started with.
std::size_t SVMPredict::probabilityWidth(const SVM::model& m, PROBTYPE kind) {
  if (kind == PROB_NONE) return 0;
  return m.param.svm_type == SVM_CLASSIFICATION ? static_cast<std::size_t>(std::max(m.class_number, 0)) : 2;
}

// Small inputs stay in one job: 49 rows or fewer, or fewer rows than threads. 60 rows with 8
// threads give 8 jobs, with 64 threads 1.
std::uint64_t SVMPredict::jobCount(std::uint64_t n, std::uint32_t threads) {
  return (n <= 49 || threads > n) ? 1 : threads;
}

void SVMPredict::Predict(const double* rows, std::uint64_t n, std::size_t width, const SVM::model& m, PROBTYPE kind,
                         std::uint32_t threads, double* results, double* probabilities, qtk::allocator& allocator) {
  const std::size_t P = probabilityWidth(m, kind);
  runRanges(n, jobCount(n, threads), RangeJobTexts{"ParallelScoringJob", rangeDetails("start index: ", " end index: ")},
            [&](std::uint64_t b, std::uint64_t e, std::uint64_t) {
              Scratch scratch(m, allocator);
              for (std::uint64_t i = b; i < e; ++i) {
                results[i] = predictRow(rows + i * width, m, kind, scratch);
                if (P != 0) std::copy_n(scratch.classes.begin(), P, probabilities + i * P);
              }
            });
}

void SVMPredict::cvPredict(const document& doc, const SVM::model& m, std::uint32_t threads, PROBTYPE kind,
                           Block& results, Block& probabilities, qtk::allocator& allocator) {
  const std::uint64_t n = doc.rowCount();
  const std::size_t P = probabilityWidth(m, kind);
  const std::uint32_t d = doc.denseCols(), s = doc.sparseCols();
  const bool onCallingThread = threads <= 1 || n <= 999;
  // Asked for before the results are allocated: one result and P probabilities per row, then a
  // dense row and a scratch per thread. 10000 rows with P = 3 need 320000 bytes for the first
  // part.
  kibRequireMemory(allocator,
                   8.0L * static_cast<long double>(n) * static_cast<long double>(1 + P) +
                       (8.0L * (d + s) + Scratch::bytes(m)) * (onCallingThread ? 1 : threads),
                   "the scoring rows of " + std::to_string(n) + " rows");
  results.assign(n, 0.0);
  probabilities.assign(n * P, 0.0);
  const auto score = [&](std::uint64_t b, std::uint64_t e, std::uint64_t) {
    std::vector<double, qtk::stl_allocator<double>> x(d + s, 0.0, qtk::stl_allocator<double>(allocator));
    Scratch scratch(m, allocator);
    for (std::uint64_t i = b; i < e; ++i) {
      for (std::uint32_t c = 0; c < d; ++c) x[c] = doc.data.rowDense(static_cast<Eigen::Index>(i), c);
      // The sparse iterator visits stored entries only, so values left from the previous row must
      // be cleared. The dense part is overwritten in full.
      std::fill(x.begin() + d, x.end(), 0.0);
      if (s > 0)
        for (DSMatrix::SparseRow::InnerIterator it(doc.data.rowSparse, static_cast<Eigen::Index>(i)); it; ++it)
          x[d + static_cast<std::size_t>(it.col())] = it.value();
      results[i] = predictRow(x.data(), m, kind, scratch);
      if (P != 0) std::copy_n(scratch.classes.begin(), P, probabilities.begin() + static_cast<std::ptrdiff_t>(i * P));
    }
  };
  if (onCallingThread)
    score(0, n, 0);
  else
    runRanges(n, threads,
              RangeJobTexts{"cross validation ParallelScoringJob", rangeDetails("start index: ", " end index: "),
                            nullptr, &allocator},
              score);
}

}  // namespace SVM
}  // namespace ZFN_KIB

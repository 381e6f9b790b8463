/*
 * Turns a labelled table into linear discriminant scores and, on request, projection directions.
 * The table method checks its tables and parameters, moves the label behind the features on a
 * copy, numbers the classes by first appearance and gathers the cells into a row-major X with NaN
 * for NULL. The numeric fit then centres X in place and derives one scaling matrix W, with W W^T
 * standing for the inverse pooled covariance; coefficients and discriminants are both computed
 * from W. Results stay indexed by class number until they are written, when a separate order array
 * puts the rows in label order.
 */
#include "Utilities/EigenCommon/EigenCommon.h"

#include "Classification/LDA/LDAFit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include <KoltCommonObjects/InternalTable.h>
#include <KoltTypes/KoltTypes.h>
#include <qtk/smartptr_handle.h>

#include "Classification/LDA/LDALabelOrder.h"
#include "Utilities/Matrix/EigenDecompositions.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCancel.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {
namespace LDA {

namespace {

// Labels compared (and cells read) between two looks at the cancel.
constexpr std::uint64_t kComparedBetweenPolls = 1u << 22;

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;
using RowMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

// The bound on a feature's spread is absolute, not relative to the size of its values: a column
// whose deviations are all around 1e-16 counts as constant whatever its mean. The discriminant cut
// is a share of the total separation, so components are kept until less than 0.01 percent of it is
// left.
constexpr double kEpsilon = std::numeric_limits<double>::epsilon();
constexpr double kConstantFeature = 10 * kEpsilon;
constexpr double kDiscriminantCut = 1e-4;

std::string ldaFitName(const qtk::string& s) { return std::string(s.data(), s.size()); }

// Takes the count found first and the count wanted second; 5 and 6 give "5, expected: 6", a tab
// and the table name.
[[noreturn]] void ldaColumnCountError(std::size_t actual, std::size_t expected, const InternalTable* t) {
  KIB_RAISE(ERR_KIB_CLASSIFY_LDA_WRONG_COL_NUMBER, "MSG",
            std::to_string(actual) + ", expected: " + std::to_string(expected) + "\t" + ldaFitName(t->getName()));
}

}  // namespace

// Centres X in place, so the caller's values are gone afterwards. Each entry of classes must lie
// in 0..h-1, as it indexes the means and counts without a check, and X must hold n * p cells.
// Priors, coefficients and means come back by class number, not in label order.
FitResult fitLda(qtk::allocator& allocator, LdaVector<double>& X, const LdaVector<std::int32_t>& classes,
                 std::uint64_t n, std::uint64_t p, std::uint32_t h, int type, double amount, bool projection,
                 const std::vector<std::string>& featureNames) {
  FitResult out(allocator);
  // The working arrays are views on vectors of the fit's allocator.
  const qtk::stl_allocator<double> doubles(allocator);
  const qtk::stl_allocator<std::int32_t> ints(allocator);
  const auto P = static_cast<Eigen::Index>(p);
  // The scaled n x p matrix has at most min(n, p) singular values, so W needs no more columns than
  // that.
  const auto m = static_cast<Eigen::Index>(std::min(n, p));
  const auto H = static_cast<Eigen::Index>(h);
  KIB_TRACE(TRACE_KIB_LDAFIT, 3) << "Write basic_info finished.";
  // Class means over the non-null values.
  LdaVector<std::int32_t> N(h, 0, ints), counts(static_cast<std::size_t>(h) * p, 0, ints);
  // A class in which a feature is NULL in every row keeps the mean 0 set here for that feature.
  LdaVector<double> muValues(static_cast<std::size_t>(h) * p, 0.0, doubles);
  Eigen::Map<RowMatrix> mu(muValues.data(), H, P);
  for (std::uint64_t r = 0; r < n; ++r) {
    const auto k = static_cast<std::size_t>(classes[r]);
    // N counts every kept row of the class, while counts leaves out the missing cells of each
    // feature; the priors need the first, the means the second.
    ++N[k];
    for (std::uint64_t j = 0; j < p; ++j) {
      const double x = X[r * p + j];
      if (std::isnan(x)) continue;
      // Running mean, so no large sum builds up: the values 2, 4, 9 give 2, then 4/2 + 1/2 * 2 =
      // 3, then 9/3 + 2/3 * 3 = 5. At t = 1 the starting 0 has the factor 0 and drops out.
      const double t = ++counts[k * p + j];
      mu(static_cast<Eigen::Index>(k), static_cast<Eigen::Index>(j)) =
          x / t + ((t - 1) / t) * mu(static_cast<Eigen::Index>(k), static_cast<Eigen::Index>(j));
    }
  }
  KIB_TRACE(TRACE_KIB_LDAFIT, 3) << "Compute class means finished.";
  out.priors.resize(h);
  for (std::uint32_t k = 0; k < h; ++k) out.priors[k] = static_cast<double>(N[k]) / static_cast<double>(n);
  KIB_TRACE(TRACE_KIB_LDAFIT, 3) << "Compute prior finished.";
  // Centring and the pooled spread.
  LdaVector<double> sigma(p, 0.0, doubles);
  for (std::uint64_t r = 0; r < n; ++r) {
    const auto k = static_cast<Eigen::Index>(classes[r]);
    for (std::uint64_t j = 0; j < p; ++j) {
      double& x = X[r * p + j];
      // This needs the finished means, hence a second pass over the rows. A missing cell becomes
      // deviation 0, as if it sat at its class mean, and no NaN is left in X after this loop.
      x = std::isnan(x) ? 0.0 : x - mu(k, static_cast<Eigen::Index>(j));
      // Running mean of the squares over all rows, missing cells included: the deviations 1, -1, 2
      // give 1, 1, then (4 + 1 * 2) / 3 = 2. The divisor is n here; the change to n - h comes in
      // later through rw.
      sigma[j] = (x * x + sigma[j] * static_cast<double>(r)) / static_cast<double>(r + 1);
    }
  }
  for (std::uint64_t j = 0; j < p; ++j) {
    sigma[j] = std::sqrt(sigma[j]);
    // Written as a negated >= so that a NaN spread is refused too. The check also guarantees n > h
    // below: with one row per class each deviation is 0 and the fit stops here, before anything is
    // divided by sigma or by n - h.
    if (!(sigma[j] >= kConstantFeature))
      KIB_RAISE(ERR_KIB_CLASSIFY_LDA_EXCEPTION, "EXCEPT",
                "feature is constant in each class, column name: " + featureNames[j]);
  }
  KIB_TRACE(TRACE_KIB_LDAFIT, 3) << "Centering input_data and compute std finished.";
  Eigen::VectorXd S;
  Eigen::MatrixXd V;
  // Type 1 uses only the spreads in sigma, so it skips both the scaled copy and the decomposition,
  // and S and V stay empty.
  if (type != 1) {
    LdaVector<double> scaled(static_cast<std::size_t>(n * p), 0.0, qtk::stl_allocator<double>(allocator));
    Eigen::Map<Eigen::MatrixXd> Xs(scaled.data(), static_cast<Eigen::Index>(n), P);
    for (std::uint64_t r = 0; r < n; ++r)
      for (std::uint64_t j = 0; j < p; ++j)
        Xs(static_cast<Eigen::Index>(r), static_cast<Eigen::Index>(j)) = X[r * p + j] / sigma[j];
    KIB_TRACE(TRACE_KIB_LDAFIT, 3) << "Normalizing input_data finished.";
    eigen_decomp::rightSvd(Xs, 0, S, V);
    KIB_TRACE(TRACE_KIB_LDAFIT, 3) << "SVD of normalized input_data finished.";
  }
  // With Xs = Q S V^T and D the diagonal of sigma, the pooled covariance is D V S^2 V^T D / (n -
  // h). Its inverse is W W^T for W = D^-1 V S^-1 rw, which is what the branches below build, each
  // with its own treatment of S.
  const double rw = std::sqrt(static_cast<double>(n) - static_cast<double>(h));
  // The zeros matter for type 1, which writes only the diagonal entries.
  LdaVector<double> wValues(static_cast<std::size_t>(P * m), 0.0, doubles);
  Eigen::Map<RowMatrix> W(wValues.data(), P, m);
  if (type == 0) {
    const double tau = static_cast<double>(m) * kEpsilon;
    // Positive when the smallest singular value is below tau times the largest. A minimum
    // shrinkage alpha0 is then applied even if REGULARIZATION_AMOUNT is 0, because the division by
    // S(j) below would otherwise blow up rounding noise.
    const double a = tau * S(0) - S(m - 1);
    double alpha0 = 0.0;
    if (a > 0) {
      KIB_TRACE(TRACE_KIB_LDAFIT, 2) << "Warning: the covariance matrix is nearly singular (condition number ="
                                     << S(0) / S(m - 1)
                                     << ")! The result maybe quite unstable and inaccurate! Try use parameter "
                                        "REGULARIZATION_AMOUNT or use other REGULARIZATION_TYPE to regularize the "
                                        "covariance matrix.";
      alpha0 = a / ((1 - tau) + a);
    }
    const double alpha = std::max(alpha0, amount);
    // The squared singular values are n times the eigenvalues of the standardised features'
    // correlation C, so (1 - a) C + a I shrinks them towards n: a = 1 is the diagonal form.
    const double identity = static_cast<double>(n);
    // For n = 100, alpha = 0.2 and a singular value of 5 this gives sqrt(25 * 0.8 + 0.2 * 100) =
    // sqrt(40), about 6.32. With alpha = 0 the values stay as they are, up to rounding.
    for (Eigen::Index i = 0; i < m; ++i) S(i) = std::sqrt(S(i) * (1 - alpha) * S(i) + alpha * identity);
    for (Eigen::Index i = 0; i < P; ++i)
      for (Eigen::Index j = 0; j < m; ++j) W(i, j) = V(i, j) / S(j) / sigma[static_cast<std::size_t>(i)] * rw;
  } else if (type == 1) {
    // sigma_i^2 is the mean squared deviation over the n rows: W W^T is the inverse of the
    // diagonal of the pooled covariance, (n - h) / (n sigma_i^2).
    const double rows = std::sqrt(static_cast<double>(n));
    for (Eigen::Index i = 0; i < m; ++i) W(i, i) = rw / (sigma[static_cast<std::size_t>(i)] * rows);
  } else {
    for (Eigen::Index j = 0; j < m; ++j) {
      // Directions whose singular value is lost in rounding get the factor 0 instead of a huge
      // inverse, so they add nothing to the scores. The bound scales with the largest singular
      // value and with m.
      const double inv = S(j) > S(0) * kEpsilon * static_cast<double>(m) ? 1.0 / S(j) : 0.0;
      for (Eigen::Index i = 0; i < P; ++i) W(i, j) = V(i, j) * inv / sigma[static_cast<std::size_t>(i)] * rw;
    }
  }
  KIB_TRACE(TRACE_KIB_LDAFIT, 3) << "Compute within scaling finished.";
  LdaVector<double> mValues(static_cast<std::size_t>(H * m), 0.0, doubles), bValues(muValues.size(), 0.0, doubles);
  Eigen::Map<RowMatrix> M(mValues.data(), H, m), B(bValues.data(), H, P);
  // M holds the class means in the scaled space, and B = M W^T equals mu times the inverse
  // covariance, found without ever forming the p x p inverse.
  M.noalias() = mu * W;
  B.noalias() = M * W.transpose();
  out.coefficients.assign(static_cast<std::size_t>(h) * (p + 1), 0.0);
  for (std::uint32_t k = 0; k < h; ++k) {
    for (std::uint64_t j = 0; j < p; ++j)
      out.coefficients[k * (p + 1) + j] = B(static_cast<Eigen::Index>(k), static_cast<Eigen::Index>(j));
    // The constant -0.5 * mu_k * inverse * mu_k^T is the squared length of row k of M, halved and
    // negated. It goes in the last place of the row, after the p weights.
    out.coefficients[k * (p + 1) + p] = -0.5 * M.row(static_cast<Eigen::Index>(k)).squaredNorm();
  }
  KIB_TRACE(TRACE_KIB_LDAFIT, 3) << "Compute classifier finished.";
  if (!projection) return out;

  // The class means are weighted by rows, not by non-null cells, so with missing values this can
  // differ from the plain mean of a column.
  out.overallMean.assign(p, 0.0);
  for (std::uint32_t k = 0; k < h; ++k)
    for (std::uint64_t j = 0; j < p; ++j)
      out.overallMean[j] += mu(static_cast<Eigen::Index>(k), static_cast<Eigen::Index>(j)) * out.priors[k];
  KIB_TRACE(TRACE_KIB_LDAFIT, 3) << "Compute mean of all sample finished.";
  LdaVector<double> zValues(muValues.size(), 0.0, doubles);
  Eigen::Map<RowMatrix> Z(zValues.data(), H, P);
  for (std::uint32_t k = 0; k < h; ++k) {
    // The factor puts the between-class spread on the same n - h scale as W, so without shrinkage
    // the squares of the singular values of T are the ratios of between-class to within-class
    // scatter.
    const double f = std::sqrt(static_cast<double>(N[k]) / (static_cast<double>(n) - static_cast<double>(h)));
    for (std::uint64_t j = 0; j < p; ++j)
      Z(static_cast<Eigen::Index>(k), static_cast<Eigen::Index>(j)) =
          (mu(static_cast<Eigen::Index>(k), static_cast<Eigen::Index>(j)) - out.overallMean[j]) * f;
  }
  LdaVector<double> tValues(mValues.size(), 0.0, doubles);
  Eigen::Map<Eigen::MatrixXd> T(tValues.data(), H, m);
  T.noalias() = Z * W;
  KIB_TRACE(TRACE_KIB_LDAFIT, 3) << "Compute scaled centers finished.";
  Eigen::VectorXd s;
  Eigen::MatrixXd U;
  eigen_decomp::rightSvd(T, 0, s, U);
  KIB_TRACE(TRACE_KIB_LDAFIT, 3) << "SVD of scaled centers finished.";
  const auto q = static_cast<std::size_t>(s.size());
  LdaVector<double> cum(q, 0.0, doubles);
  // The cumulative sums must be complete before the next loop, which divides by the last of them.
  for (std::size_t i = 0; i < q; ++i)
    cum[i] = (i == 0 ? 0.0 : cum[i - 1]) + s(static_cast<Eigen::Index>(i)) * s(static_cast<Eigen::Index>(i));
  out.projectionInfo.assign(3 * q, 0.0);
  std::uint32_t d = 1;
  for (std::size_t i = 0; i < q; ++i) {
    const double v = s(static_cast<Eigen::Index>(i)) * s(static_cast<Eigen::Index>(i));
    out.projectionInfo[3 * i] = v;
    out.projectionInfo[3 * i + 1] = v / cum[q - 1];
    out.projectionInfo[3 * i + 2] = cum[i] / cum[q - 1];
    // Counts one component more for each share that still leaves something to explain: cumulative
    // shares 0.7, 0.99995, 1 leave 0.3, 0.00005 and 0, so d = 2. If the total is 0 the shares are
    // NaN, the comparison is false and d stays 1.
    if (1 - out.projectionInfo[3 * i + 2] >= kDiscriminantCut) ++d;
  }
  KIB_TRACE(TRACE_KIB_LDAFIT, 3) << "Compute projection info finished.";
  d = std::min<std::uint32_t>(d, static_cast<std::uint32_t>(std::max<std::size_t>(q, 1)));
  KIB_TRACE(TRACE_KIB_LDAFIT, 3) << "Compute max_component finished.";
  out.discriminants = d;
  out.projection.assign(p * d, 0.0);
  if (q > 0) {
    Eigen::Map<RowMatrix> Pm(out.projection.data(), P, static_cast<Eigen::Index>(d));
    // U lives in the scaled space; multiplying by W brings the directions back to the units of the
    // features, so they apply to raw rows.
    Pm.noalias() = W * U.leftCols(static_cast<Eigen::Index>(d));
  }
  KIB_TRACE(TRACE_KIB_LDAFIT, 3) << "Compute projection matrix finished.";
  return out;
}

// The order of the steps counts: the label is moved before the ID is dropped, and both before the
// column types and counts are checked, since p is only known then. The projection tables are
// checked even with DO_PROJECTION 0, but written only with 1.
void KIBLDAFITPop::execute() {
  TableVerifier verifier("SIdS");
  verifier.verify(m_params);
  verifier.setRegExp("S[Id]");
  verifier.verify(m_basicInfo);
  verifier.setRegExp("[IS][d]");
  verifier.verify(m_prior);
  verifier.setRegExp("[IS][d]+");
  verifier.verify(m_classifier);
  verifier.setRegExp("[S][d][d][d]");
  verifier.verify(m_projectionInfo);
  verifier.setRegExp("[S][d]+");
  verifier.verify(m_projectionModel);
  KIB_TRACE(TRACE_KIB_LDAFIT, 3) << "Verify tables finished.";
  if (m_data == nullptr || m_data->getColumnCount() == 0) KIB_RAISE(ERR_KIB_COMM_UNMATCHED_TABLE_TYPE, "TAB", "DATA");

  KibParameters<int> ip(m_params);
  KibParameters<double> dp(m_params);
  KibParameters<qtk::string> sp(m_params);
  ip.registerParameter("REGULARIZATION_TYPE", 0, new rangeChecker<int>(0, 2, true, true));
  dp.registerParameter("REGULARIZATION_AMOUNT", 0.0, new rangeChecker<double>(0.0, 1.0, true, true));
  ip.registerParameter("DO_PROJECTION", 0, new rangeChecker<int>(0, 1, true, true));
  ip.registerParameter("HAS_ID", 0, new rangeChecker<int>(0, 1, true, true));
  // Relies on the column count check above; with no column the unsigned subtraction would wrap
  // around.
  const std::size_t last = m_data->getColumnCount() - 1;
  sp.registerParameter("DEPENDENT_VARIABLE", m_data->getColumn(last)->getName());
  const int type = ip["REGULARIZATION_TYPE"];
  const double amount = dp["REGULARIZATION_AMOUNT"];
  const bool projection = ip["DO_PROJECTION"] == 1;
  const bool hasId = ip["HAS_ID"] == 1;
  const std::string dep = ldaFitName(sp["DEPENDENT_VARIABLE"]);

  // The label column last, the ID dropped: on a copy of DATA.
  qtk::smartptr_handle<InternalTable> copy;
  copy.adopt(m_data->clone());
  if (!copy) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", std::string("copying the input table failed"));
  InternalTable* t = copy.get();
  const auto idError = [] {
    KIB_RAISE(ERR_KIB_CLASSIFY_LDA_EXCEPTION, "EXCEPT", "DEPENDENT_VARIABLE cannot be set to the ID column.");
  };
  // The last column wins if another one carries the same name. With HAS_ID 1 and a single column,
  // that column would be ID and label at once.
  if (dep == ldaFitName(t->getColumn(last)->getName())) {
    if (hasId && last == 0) idError();
  } else {
    std::size_t k = 0;
    while (k < t->getColumnCount() && ldaFitName(t->getColumn(k)->getName()) != dep) ++k;
    if (k == t->getColumnCount()) KIB_RAISE(ERR_KIB_COMM_COL_NOT_FOUND, "COL", dep);
    if (hasId && k == 0) idError();
    // Neighbour swaps instead of one swap with the last column keep the features in their order:
    // A, L, B, C becomes A, B, L, C and then A, B, C, L. The weights in the output tables follow
    // this order.
    for (std::size_t c = k; c < last; ++c) t->swapColumns(c, c + 1);
  }
  // Column 0 is still the ID here, as the label was refused at position 0 and the swaps start at
  // the label's own place.
  if (hasId) t->removeColumn(0);
  TableVerifier("[Id]+[IS]").verify(t);
  // A NaN feature cell is a missing value (left out of its class's mean and
  // counted at that mean in the scatter); an infinite one would make its
  // column's scatter NaN, which the fit would report as a constant feature:
  // refused here, naming its place.
  for (std::size_t j = 0; j + 1 < t->getColumnCount(); ++j) refuseNonFiniteCells(*t, j, NonFinite::Infinite);
  KIB_TRACE(TRACE_KIB_LDAFIT, 3) << "Get args finished.";

  const std::size_t p = t->getColumnCount() - 1;
  // One label, p weights and the constant make p + 2 columns; the projection model has a name and
  // p weights. The patterns above leave these counts open.
  if (m_classifier->getColumnCount() != p + 2) ldaColumnCountError(m_classifier->getColumnCount(), p + 2, m_classifier);
  if (m_projectionModel->getColumnCount() != p + 1)
    ldaColumnCountError(m_projectionModel->getColumnCount(), p + 1, m_projectionModel);
  const std::uint64_t rows = t->getColumn(0)->size64();
  if (rows == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", m_data->getName());

  const ColumnBase* label = t->getColumn(p);
  const bool integerLabels = label->getValueType() == KoltTypes::TYPE_INT;
  LdaVector<std::string> classList{qtk::stl_allocator<std::string>(m_allocator)};
  LdaVector<std::int32_t> classes{qtk::stl_allocator<std::int32_t>(m_allocator)};
  LdaVector<double> X{qtk::stl_allocator<double>(m_allocator)};
  // An upper bound: rows without a label add nothing to X or classes, so the two stay in step.
  X.reserve(rows * p);
  // each row's label is looked for among the labels so far: on millions of
  // labels a row takes milliseconds, so the cancel is polled by the labels
  // compared
  KibCancelCounter polls(kComparedBetweenPolls);
  for (std::uint64_t i = 0; i < rows; ++i) {
    polls.add(classList.size() + p + 1);
    std::string text;
    if (label->isNull(i) || i >= label->size64()) {
      KIB_TRACE(TRACE_KIB_LDAFIT, 2) << "Warning: Data(" << p << ", " << i
                                     << "), data with NULL label will not be used for training.";
      continue;
    }
    if (integerLabels) {
      std::int32_t v = 0;
      label->get(i, v);
      text = std::to_string(v);
    } else {
      label->get(i, text);
    }
    // The position in classList is the class number, so the labels b, a, b give 0, 1, 0. The
    // number is taken before the push_back, which may move the list and invalidate the iterator; a
    // new label gets the old size as its number.
    const auto it = std::find(classList.begin(), classList.end(), text);
    classes.push_back(static_cast<std::int32_t>(it - classList.begin()));
    if (it == classList.end()) classList.push_back(std::move(text));
    for (std::size_t j = 0; j < p; ++j) {
      double v = 0;
      if (!t->getColumn(j)->get(i, v)) {
        // NaN marks the missing cell for fitLda. It cannot be mixed up with an infinite input,
        // which has been refused by now.
        v = std::numeric_limits<double>::quiet_NaN();
        KIB_TRACE(TRACE_KIB_LDAFIT, 2) << "Warning: Data(" << j << ", " << i
                                       << "), NULL data will not be treated as mean of corresponding class.";
      }
      X.push_back(v);
    }
  }
  KIB_TRACE(TRACE_KIB_LDAFIT, 3) << "Process InputDataTab finished.";
  const std::uint64_t n = classes.size();
  const auto h = static_cast<std::uint32_t>(classList.size());
  std::vector<std::string> featureNames(p);
  for (std::size_t j = 0; j < p; ++j) featureNames[j] = ldaFitName(t->getColumn(j)->getName());
  // Without a labelled row every spread would stay 0, so the error is the one fitLda raises for
  // the first feature. That feature exists, as the type check asks for at least one.
  if (n == 0)
    KIB_RAISE(ERR_KIB_CLASSIFY_LDA_EXCEPTION, "EXCEPT",
              "feature is constant in each class, column name: " + featureNames[0]);
  const FitResult fit = fitLda(m_allocator, X, classes, n, p, h, type, amount, projection, featureNames);

  // Maps an output row to its class number. The integer labels 10, 9, -1, met in that order, give
  // 1, 2, 0: the shorter 9 first, then -1 before 10 bytewise.
  LdaVector<std::size_t> order(h, 0, qtk::stl_allocator<std::size_t>(m_allocator));
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return labelBefore(classList[a], classList[b], integerLabels);
  });
  const auto writeLabel = [&](ColumnBase* col, std::uint64_t row, std::size_t k) {
    // Undoes the to_string made while reading, so the value fits the 32-bit column again.
    if (integerLabels)
      col->set(row, static_cast<std::int32_t>(std::stol(classList[k])));
    else
      col->set(row, std::string_view(classList[k]));
  };
  m_basicInfo->resize(3);
  const char* names[] = {"CLASS_NUM", "SAMPLE_NUM", "SAMPLE_USED"};
  const std::int64_t values[] = {static_cast<std::int64_t>(h), static_cast<std::int64_t>(rows),
                                 static_cast<std::int64_t>(n)};
  for (int r = 0; r < 3; ++r) {
    m_basicInfo->getColumn(0)->set(static_cast<std::uint64_t>(r), std::string_view(names[r]));
    m_basicInfo->getColumn(1)->set(static_cast<std::uint64_t>(r), values[r]);
  }
  m_prior->resize(h);
  m_classifier->resize(h);
  for (std::uint32_t r = 0; r < h; ++r) {
    // Labels, priors and weights must all be read through k, never through r, or a class would get
    // the numbers of another.
    const std::size_t k = order[r];
    writeLabel(m_prior->getColumn(0), r, k);
    m_prior->getColumn(1)->set(r, fit.priors[k]);
    writeLabel(m_classifier->getColumn(0), r, k);
    // Runs to p inclusive: the last value is the constant after the weights.
    for (std::size_t j = 0; j <= p; ++j) m_classifier->getColumn(j + 1)->set(r, fit.coefficients[k * (p + 1) + j]);
  }
  if (!projection) return;
  const std::uint32_t d = fit.discriminants;
  m_projectionInfo->resize(d);
  // One row more than there are discriminants, for the mean.
  m_projectionModel->resize(d + 1);
  for (std::uint32_t i = 0; i < d; ++i) {
    const std::string name = "DISCRIMINANT_" + std::to_string(i + 1);
    m_projectionInfo->getColumn(0)->set(i, std::string_view(name));
    // d is at least 1 even when the decomposition returned no component; the row then holds NaN
    // instead of a read past the end.
    for (int c = 0; c < 3; ++c)
      m_projectionInfo->getColumn(static_cast<std::size_t>(c) + 1)
          ->set(i, i < fit.projectionInfo.size() / 3 ? fit.projectionInfo[3 * i + static_cast<std::size_t>(c)]
                                                     : std::numeric_limits<double>::quiet_NaN());
    m_projectionModel->getColumn(0)->set(i, std::string_view(name));
    // The directions are stored p x d by feature, so reading [j * d + i] turns column i into
    // output row i.
    for (std::size_t j = 0; j < p; ++j) m_projectionModel->getColumn(j + 1)->set(i, fit.projection[j * d + i]);
  }
  // LDAPROJECT finds this row by its exact name and refuses a model without it.
  m_projectionModel->getColumn(0)->set(d, std::string_view("OVERALL_MEAN"));
  for (std::size_t j = 0; j < p; ++j) m_projectionModel->getColumn(j + 1)->set(d, fit.overallMean[j]);
  KIB_TRACE(TRACE_KIB_LDAFIT, 3) << "Process OutputTabs finished.";
}

}  // namespace LDA
}  // namespace ZFN_KIB

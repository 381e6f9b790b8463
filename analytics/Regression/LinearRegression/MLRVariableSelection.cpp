/*
 * Chooses the dense design columns worth keeping by partial F tests, adding or removing one column
 * at a time, and cuts the training data's design down to them. The correlations of the candidates
 * and the response go into one work matrix, which forward and backward selection share as their
 * state: sweeping a position brings its column into the model, sweeping it again takes it out.
 * Column 0 is never tested and is always kept. The chosen indices end up in the training data, in
 * the order of the reduced design.
 */
#include "Utilities/EigenCommon/EigenCommon.h"

#include "Regression/LinearRegression/MLRVariableSelection.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Regression/LinearRegression/MLRArgument.h"
#include "Regression/LinearRegression/MLRTrainData.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "Utilities/StatisticKernels/PValueCalc.h"
#include "Utilities/Matrix/DenseMatrix.h"

namespace ZFN_KIB::MLR {

namespace {

// A pivot the sweep can take: not negligible as a share of the column's
// variance (a linear combination of the columns in the model has none
// left) nor against the largest diagonal element.
bool mlrSweepable(const DenseMatrixCM& W, std::uint64_t s) {
  const double b = W(s, s);
  double scale = 0;
  // Infinite or NaN diagonals are left out, so one of them cannot push the limit out of reach.
  // With a largest diagonal of 1e3 the relative limit is 1e-9 and outweighs the absolute 1e-10.
  for (std::uint64_t i = 0; i < W.rows(); ++i)
    if (std::isfinite(W(i, i))) scale = std::max(scale, std::fabs(W(i, i)));
  return std::isfinite(b) && b > 1e-10 && b > 1e-12 * scale;
}

// Called ahead of the p-value, so the unsigned cast of the degrees of freedom gets at least 1.
[[noreturn]] void mlrNoDegreeOfFreedom() { KIB_RAISE(ERR_KIB_STATISTIC_LOGIC_ERROR, "FUNCTION", "pvalueFdist"); }

// W: positions 0 .. P - 2 the candidate columns 1 .. P - 1, P - 1 the response.
DenseMatrixCM mlrWorkMatrix(const Eigen::Ref<const Eigen::MatrixXd>& X, const Eigen::Ref<const Eigen::VectorXd>& y) {
  const auto n = static_cast<std::uint64_t>(X.rows()), P = static_cast<std::uint64_t>(X.cols());
  DenseMatrixCM Z(n, P);
  // The response goes first and overwrites no candidate, as X's column 0 is not copied:
  // correlations are already centred. X's columns must lie end to end.
  std::memcpy(Z.getData(), y.data(), sizeof(double) * n);
  if (P > 1) std::memcpy(Z.getData() + n, X.data() + n, sizeof(double) * n * (P - 1));
  DenseMatrixCM R(P, P);
  if (!Z.colPearsonCor(R)) KIB_RAISE(ERR_KIB_LOGIC_ERROR, "MSG", "variable selection: correlation failed");
  DenseMatrixCM W(P, P);
  for (std::uint64_t i = 0; i + 1 < P; ++i) {
    for (std::uint64_t j = 0; j + 1 < P; ++j) W(i, j) = R(i + 1, j + 1);
    W(P - 1, i) = W(i, P - 1) = R(i + 1, 0);
  }
  W(P - 1, P - 1) = R(0, 0);
  return W;
}

// Returns columns in order of entry, not ascending. k counts the coefficients in the model, column
// 0 included; last doubles as "no candidate".
std::vector<std::uint64_t> mlrForward(DenseMatrixCM& W, double n, double alphaToEnter) {
  const std::uint64_t P = W.rows(), last = P - 1;
  std::vector<std::uint64_t> selected{0};
  std::vector<bool> inModel(last, false);
  double k = 1;
  for (;;) {
    std::uint64_t best = last;
    double bestF = 0;
    for (std::uint64_t s = 0; s < last; ++s) {
      if (inModel[s] || !mlrSweepable(W, s)) continue;
      const double e = W(last, last);
      W.sweep(s);
      const double a = W(s, last), d = W(s, s);
      // After the trial sweep a * a / d is the drop in the residual e. With n = 12, k = 1, e = 1
      // and a correlation of 0.6: a = 0.6, d = 1, F = 10 * 0.36 / 0.64 = 5.625.
      const double f = std::fabs((n - (k + 1)) * a * a / (e * d - a * a));
      if (best == last || f > bestF) {
        best = s;
        bestF = f;
      }
      // Undoes the trial, so the next candidate is measured against the same model.
      W.sweep(s);
    }
    if (best == last) break;
    const double df = n - k - 1;
    if (df < 1) mlrNoDegreeOfFreedom();
    if (STAT::pvalueFdist(bestF, 1, static_cast<std::uint32_t>(df)) > alphaToEnter) break;
    inModel[best] = true;
    selected.push_back(best + 1);
    k += 1;
    W.sweep(best);
  }
  return selected;
}

std::vector<std::uint64_t> mlrBackward(DenseMatrixCM& W, double n, double alphaToRemove) {
  const std::uint64_t P = W.rows(), last = P - 1;
  std::vector<bool> inModel(last, false);
  double k = 1;
  for (std::uint64_t s = 0; s < last; ++s)
    if (mlrSweepable(W, s)) {
      // Pivots change with each sweep: the second of two identical columns has none left, stays
      // out and is never tested.
      W.sweep(s);
      inModel[s] = true;
      k += 1;
    }
  for (;;) {
    std::uint64_t worst = last;
    double worstF = 999999999;
    for (std::uint64_t s = 0; s < last; ++s) {
      if (!inModel[s]) continue;
      // The rise in the residual if s left, over the residual mean square. The forward example
      // gives the same 5.625 here, with k = 2 and W(last, last) = 0.64.
      const double f = (n - k) * std::fabs(W(last, s) * W(s, last) / W(s, s)) / W(last, last);
      if (worst == last || f < worstF) {
        worst = s;
        worstF = f;
      }
    }
    if (worst == last) break;
    if (n - k < 1) mlrNoDegreeOfFreedom();
    // A p-value equal to the limit keeps the column; in the forward pass it lets the column enter.
    if (STAT::pvalueFdist(worstF, 1, static_cast<std::uint32_t>(n - k)) <= alphaToRemove) break;
    inModel[worst] = false;
    k -= 1;
    W.sweep(worst);
  }
  std::vector<std::uint64_t> selected{0};
  for (std::uint64_t s = 0; s < last; ++s)
    if (inModel[s]) selected.push_back(s + 1);
  return selected;
}

}  // namespace

std::vector<std::uint64_t> mlrStepwiseColumns(const Eigen::Ref<const Eigen::MatrixXd>& X,
                                              const Eigen::Ref<const Eigen::VectorXd>& y, int direction,
                                              double alphaToEnter, double alphaToRemove) {
  if (X.cols() <= 1) return {0};
  DenseMatrixCM W = mlrWorkMatrix(X, y);
  const double n = static_cast<double>(X.rows());
  // Any direction other than 1 runs backward.
  return direction == 1 ? mlrForward(W, n, alphaToEnter) : mlrBackward(W, n, alphaToRemove);
}

void mlrSelectVariables(MLRTrainData& data, const MLR_ARGUMENT& argument) {
  KIB_TRACE(TRACE_KIB_LR, 3) << "Information: variable selection begin";
  Eigen::Map<Eigen::MatrixXd> X = data.X.dense();
  data.selectedColumns =
      mlrStepwiseColumns(X, data.y(), argument.variableSelection, argument.alphaToEnter, argument.alphaToRemove);
  // Every column kept: the design stays as it is, and its coefficients are
  // those of its columns in their order.
  if (static_cast<Eigen::Index>(data.selectedColumns.size()) == X.cols())
    std::sort(data.selectedColumns.begin(), data.selectedColumns.end());
  else {
    // the kept columns beside the design, in its allocator (asked for first)
    const auto k = static_cast<Eigen::Index>(data.selectedColumns.size());
    kibRequireMemory(data.allocator(), 8.0L * static_cast<long double>(X.rows()) * static_cast<long double>(k),
                     "linear regression selected design of " + std::to_string(X.rows()) + " x " + std::to_string(k));
    qtk::vector<double> cells(static_cast<std::size_t>(X.rows()) * static_cast<std::size_t>(k), 0.0,
                              qtk::stl_allocator<double>(data.allocator()));
    Eigen::Map<Eigen::MatrixXd> kept(cells.data(), X.rows(), k);
    for (std::size_t t = 0; t < data.selectedColumns.size(); ++t)
      kept.col(static_cast<Eigen::Index>(t)) = X.col(static_cast<Eigen::Index>(data.selectedColumns[t]));
    // Replaces the block X maps, so the kept columns must be copied before this and X not read
    // after it.
    data.X.denseInAllocator(X.rows(), k, std::move(cells));
  }
  KIB_TRACE(TRACE_KIB_LR, 3) << "Information: variable selection end, " << data.selectedColumns.size()
                             << " columns kept";
}

}  // namespace ZFN_KIB::MLR

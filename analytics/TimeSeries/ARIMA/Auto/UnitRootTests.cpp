/*
 * Decides how many seasonal and regular differences a series needs by setting test statistics
 * against critical values. All methods work on one series, m_x, which the constructor fills and
 * makeDiff shortens in place; the two tests only read it as it stands. The period, requested
 * orders, maxima and levels must be set after construction and before the choices are made.
 * chooseSeasonalD belongs before chooseD, and a repeated call goes on from the already differenced
 * series instead of starting over.
 */
#include "Utilities/EigenCommon/EigenCommon.h"

#include "TimeSeries/ARIMA/Auto/UnitRootTests.h"

#include <cmath>

#include <Eigen/SVD>

#include "TimeSeries/ARIMA/ARIMAKits.h"
#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"

namespace ZFN_KIB::kib_arima {

namespace {

// Paired by position: level 0.05 has index 2, hence the critical value 0.463. The two arrays must
// keep the same order and length.
constexpr double kKPSSLevels[] = {0.01, 0.025, 0.05, 0.1};
constexpr double kKPSSCritical[] = {0.739, 0.574, 0.463, 0.347};
constexpr double kCHLevels[] = {0.01, 0.025, 0.05, 0.1, 0.2};
// Rows s - 1 = 1 .. 12, columns by level.
constexpr double kCHCritical[12][5] = {
    {0.748, 0.593, 0.47, 0.353, 0.243}, {1.07, 0.893, 0.749, 0.61, 0.469}, {1.35, 1.16, 1.01, 0.846, 0.679},
    {1.6, 1.39, 1.24, 1.07, 0.883},     {1.88, 1.63, 1.47, 1.28, 1.08},    {2.12, 1.89, 1.68, 1.49, 1.28},
    {2.35, 2.1, 1.9, 1.69, 1.46},       {2.59, 2.33, 2.11, 1.89, 1.66},    {2.82, 2.55, 2.32, 2.1, 1.85},
    {3.05, 2.76, 2.54, 2.29, 2.03},     {3.27, 2.99, 2.75, 2.49, 2.22},    {3.51, 3.18, 2.96, 2.69, 2.41},
};

// Compares with a tolerance because a decimal level need not be bit-equal to the table's. A level
// that is not found raises, naming the parameter, so the index returned is always valid for the
// table.
template <std::size_t N>
std::size_t unitRootLevelIndex(const double (&levels)[N], double level, const char* name) {
  for (std::size_t i = 0; i < N; ++i)
    if (std::fabs(levels[i] - level) < 1e-8) return i;
  KIB_TRACE(TRACE_KIB_ARIMA, 1) << "Cannot find in candidates for significance level value = " << level;
  KIB_RAISE(ERR_KIB_ARIMA_INVALID_PARAMETERS, "PAR", name);
}

}  // namespace

// m_x starts as a copy of y and stays so without regressors. With them, k follows from the sizes
// alone, so X must hold whole columns of y.size() values.
UnitRootTests::UnitRootTests(std::span<const double> y, std::span<const double> X, qtk::allocator& allocator)
    : m_allocator(allocator), m_x(y.begin(), y.end(), allocator) {
  const std::size_t n = y.size(), k = n ? X.size() / n : 0;
  if (k == 0) return;
  // [1, X], n x (k + 1)
  qtk::vector<double> A(n, 1.0, m_allocator);
  // Column by column: the n ones come first, then the regressors as they lie in X, which gives n *
  // (k + 1) values.
  A.insert(A.end(), X.begin(), X.end());
  qtk::vector<double> beta(m_allocator);
  lfit(y, A, beta, m_x, m_allocator);
}

void UnitRootTests::makeDiff(std::uint32_t lag) {
  if (m_x.size() <= lag) {
    m_x.clear();
    return;
  }
  // Safe to do in place because the write position trails the read position: m_x[i + lag] still
  // holds its old value. With lag 1, {1, 4, 9, 16} becomes {3, 5, 7}.
  for (std::size_t i = 0; i + lag < m_x.size(); ++i) m_x[i] = m_x[i + lag] - m_x[i];
  m_x.resize(m_x.size() - lag);
}

// Sum of squared partial sums of the centred series over n squared times its long-run variance.
// For {1, 2, 3} the deviations are -1, 0, 1 and the partial sums -1, -1, 0, so w = 2, u = 2, l =
// 0, K = 2/3 and the result is 2 / (9 * 2/3) = 0.333, under every critical value.
double UnitRootTests::KPSSTest() const {
  const std::size_t n = m_x.size();
  if (n < 2) return -100;
  double mean = 0;
  for (double v : m_x) mean += v;
  mean /= static_cast<double>(n);
  qtk::vector<double> e(n, 0.0, m_allocator);
  double u = 0, w = 0, S = 0;
  for (std::size_t t = 0; t < n; ++t) {
    e[t] = m_x[t] - mean;
    S += e[t];
    u += e[t] * e[t];
    w += S * S;
  }
  // A constant series has no partial sums to speak of; -100 then stops differencing.
  if (w < 1e-6) return -100;
  // The lag window grows with the root of n: 100 points give floor(30 / 13) = 2, and the
  // autocovariances at lags 1 and 2 get the weights 2/3 and 1/3.
  const std::size_t l = static_cast<std::size_t>(std::floor(3 * std::sqrt(static_cast<double>(n)) / 13));
  double J = 0;
  for (std::size_t i = 1; i <= l; ++i) {
    double c = 0;
    for (std::size_t t = i; t < n; ++t) c += e[t] * e[t - i];
    J += (1 - static_cast<double>(i) / static_cast<double>(l + 1)) * c;
  }
  const double dn = static_cast<double>(n), K = (u + 2 * J) / dn;
  // The fallback 1.0 lies above the largest critical value, 0.739, so a vanishing or negative
  // variance estimate asks for a difference.
  return K > 1e-6 ? w / (dn * dn * K) : 1.0;
}

// Regresses the series on a full set of seasonal waves, then measures how far the running sums of
// wave times residual wander, relative to their long-run covariance. A seasonal pattern that
// changes over time gives a large value.
double UnitRootTests::CHTest() const {
  const std::size_t n = m_x.size();
  if (s < 2 || n < s) return -100;
  const std::size_t cols = s;
  // the regressors (and their copy for the least squares), the residuals'
  // products and their running sums, and the s x s products and
  // decomposition after them: asked for before any is taken, naming the
  // period that sizes them
  {
    const long double N = static_cast<long double>(n), S = static_cast<long double>(s);
    kibRequireMemory(m_allocator, 8.0L * (3.0L * N * S + 2.0L * N + 8.0L * S * S),
                     "the seasonal unit-root test (choosing SEASONAL_D) of SEASONAL_PERIOD " + std::to_string(s) +
                         " on " + std::to_string(n) + " points");
  }
  const double pi2 = 6.283185307179586;
  // the regressor matrix in the tests' allocator
  qtk::vector<double> Rstore(n * cols, 0.0, m_allocator);
  Eigen::Map<Eigen::MatrixXd> R(Rstore.data(), static_cast<Eigen::Index>(n), static_cast<Eigen::Index>(cols));
  // The number of cosine and sine pairs. With the constant, and for even s the alternating column,
  // they make exactly s columns: 1 + 2 * 5 + 1 for s = 12, 1 + 2 * 3 for s = 7.
  const std::size_t m = s % 2 == 0 ? s / 2 - 1 : (s - 1) / 2;
  for (std::size_t t = 1; t <= n; ++t) {
    const Eigen::Index r = static_cast<Eigen::Index>(t - 1);
    R(r, 0) = 1.0;
    for (std::size_t j = 1; j <= m; ++j) {
      const double a = pi2 * static_cast<double>(j * t) / static_cast<double>(s);
      R(r, static_cast<Eigen::Index>(2 * j - 1)) = std::cos(a);
      R(r, static_cast<Eigen::Index>(2 * j)) = std::sin(a);
    }
    if (s % 2 == 0) R(r, static_cast<Eigen::Index>(s - 1)) = t % 2 ? -1.0 : 1.0;
  }
  qtk::vector<double> beta(cols, 0.0, m_allocator);
  linSolve(m_x.data(), R.data(), n, cols, beta.data(), 0, m_allocator);
  const Eigen::Map<const Eigen::VectorXd> b(beta.data(), static_cast<Eigen::Index>(cols));
  const Eigen::Map<const Eigen::VectorXd> x(m_x.data(), static_cast<Eigen::Index>(n));
  qtk::vector<double> eStore(n, 0.0, m_allocator);
  Eigen::Map<Eigen::VectorXd> e(eStore.data(), static_cast<Eigen::Index>(n));
  e.noalias() = x - R * b;
  // The constant column is left out of Z: only the s - 1 seasonal columns are tested.
  const Eigen::Index q = static_cast<Eigen::Index>(s - 1);
  qtk::vector<double> Zstore(n * static_cast<std::size_t>(q), 0.0, m_allocator);
  Eigen::Map<Eigen::MatrixXd> Z(Zstore.data(), static_cast<Eigen::Index>(n), q);  // row t: z_t
  for (Eigen::Index t = 0; t < static_cast<Eigen::Index>(n); ++t)
    for (Eigen::Index j = 0; j < q; ++j) Z(t, j) = R(t, j + 1) * e(t);
  const std::size_t l = static_cast<std::size_t>(
      std::floor(static_cast<double>(s) * std::pow(static_cast<double>(n) / 100.0, 0.25) + 0.5));
  Eigen::MatrixXd omega = Z.transpose() * Z;
  for (std::size_t k = 1; k <= l && k < n; ++k) {
    kibPollCancel();  // each lag is a product over the whole series
    const Eigen::Index len = static_cast<Eigen::Index>(n - k);
    const Eigen::MatrixXd G = Z.bottomRows(len).transpose() * Z.topRows(len);  // sum_t z_t z_{t-k}'
    // Adding the transpose covers the lag -k as well and keeps omega symmetric.
    omega += (1 - static_cast<double>(k) / static_cast<double>(l + 1)) * (G + G.transpose());
  }
  omega /= static_cast<double>(n);
  qtk::vector<double> Fstore(Zstore.begin(), Zstore.end(), m_allocator);
  Eigen::Map<Eigen::MatrixXd> F(Fstore.data(), static_cast<Eigen::Index>(n), q);
  // Rows must go in ascending order, as each adds a predecessor that is already a running sum.
  for (Eigen::Index t = 1; t < static_cast<Eigen::Index>(n); ++t) F.row(t) += F.row(t - 1);
  const Eigen::MatrixXd A = F.transpose() * F;
  kibPollCancel();
  // Solves omega * M = A by SVD instead of inverting omega, so a rank-deficient omega still gives
  // a least-squares solution.
  const Eigen::MatrixXd M =
      Eigen::JacobiSVD<Eigen::MatrixXd>(omega, Eigen::ComputeThinU | Eigen::ComputeThinV).solve(A);
  return M.trace() / (static_cast<double>(n) * static_cast<double>(n));
}

std::uint32_t UnitRootTests::chooseSeasonalD() {
  if (s < 2) return 0;
  const std::size_t n = m_x.size();
  if (requestedSeasonalD >= 0) {
    std::uint32_t D = static_cast<std::uint32_t>(requestedSeasonalD);
    // Cuts a request that would use up the series: 25 points with s = 12 and D = 3 give (25 - 1) /
    // 12 = 2, leaving one value.
    if (static_cast<std::size_t>(s) * D >= n) D = static_cast<std::uint32_t>((n - 1) / s);
    for (std::uint32_t i = 0; i < D; ++i) makeDiff(s);
    return D;
  }
  // Row s - 2 holds s - 1 seasonal columns: s = 12 at level 0.05 gives 2.75. Beyond the table a
  // power law takes over, about 4.94 for s = 24, and the significance level has no effect.
  const double critical =
      s - 1 <= 12 ? kCHCritical[s - 2][unitRootLevelIndex(kCHLevels, chSignificance, "CH_SIGNIFICANCE_LEVEL")]
                  : 0.269 * std::pow(static_cast<double>(s - 1), 0.928);
  if (maxSeasonalD == 0 || s >= n) return 0;
  std::uint32_t D = 1;
  for (;;) {
    // Written as a negated comparison so that a NaN statistic also ends the loop.
    if (!(CHTest() > critical)) return D - 1;
    makeDiff(s);
    if (D >= static_cast<std::uint32_t>(maxSeasonalD) || static_cast<std::size_t>(D + 1) * s >= m_x.size()) return D;
    ++D;
  }
}

std::uint32_t UnitRootTests::chooseD() {
  if (requestedD >= 0) {
    const std::size_t len = m_x.size();
    const std::uint32_t d =
        static_cast<std::uint32_t>(std::min<std::size_t>(static_cast<std::size_t>(requestedD), len ? len - 1 : 0));
    for (std::uint32_t i = 0; i < d; ++i) makeDiff(1);
    return d;
  }
  const double critical = kKPSSCritical[unitRootLevelIndex(kKPSSLevels, kpssSignificance, "KPSS_SIGNIFICANCE_LEVEL")];
  if (maxD == 0 || m_x.size() < 2) return 0;
  std::uint32_t d = 0;
  // The statistic is taken afresh after each difference; -100 fails the comparison and ends the
  // loop. The break keeps d within maxD without testing the last differenced series again.
  while (KPSSTest() > critical) {
    makeDiff(1);
    ++d;
    if (d >= static_cast<std::uint32_t>(maxD) || d + 1 >= m_x.size()) break;
  }
  return d;
}

}  // namespace ZFN_KIB::kib_arima

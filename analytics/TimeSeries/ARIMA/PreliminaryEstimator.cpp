/*
 * Estimates starting AR and MA coefficients of a series at multiples of one lag L. The orders
 * present decide the method: Yule-Walker or Burg for a pure AR part, the innovations algorithm for
 * a pure MA part, and a two-stage regression for a mix. The two-stage methods fit a long
 * autoregression, take its residuals as estimates of the noise and regress the series on its own
 * lags and the lagged residuals. Sample autocovariances are kept in the caller's vector, which
 * must belong to the same series when passed in filled.
 */
#include "Utilities/EigenCommon/EigenCommon.h"

#include "TimeSeries/ARIMA/PreliminaryEstimator.h"

#include <cmath>
#include <span>

#include <Eigen/QR>

#include "TimeSeries/ARIMA/ARIMAKits.h"
#include "services/kibCancel.h"
#include "Utilities/TimeSeriesKit/AutoCorrelation.h"

namespace ZFN_KIB::kib_arima {

namespace {

// The rows of a regression (or residuals) filled between two polls of the
// cancel: a series of millions of points takes a good part of a second.
constexpr std::size_t kRowsBetweenPolls = 65536;

// Reuses acv when it already reaches maxLag and replaces it as a whole otherwise. If the
// computation fails, acv is left as it was.
bool arimaEnsureACV(std::span<const double> x, std::uint64_t maxLag, qtk::vector<double>& acv,
                    qtk::allocator& allocator) {
  if (acv.size() >= maxLag + 1) return true;
  AutoCorrelation ac(1, allocator);
  qtk::vector<double> fresh(allocator);
  if (!ac.calcSampleACV(x, maxLag, fresh)) return false;
  acv = fresh;
  return acv.size() >= maxLag + 1;
}

bool yuleWalker(std::span<const double> x, std::uint32_t m, std::uint32_t L, qtk::vector<double>& acv,
                qtk::allocator& allocator, std::vector<double>& out) {
  // The equations use lags L, 2 L, ..., m L: for m = 2 and L = 12, r is [acv[12], acv[24]] and G
  // has acv[0] on the diagonal and acv[12] beside it.
  if (!arimaEnsureACV(x, static_cast<std::uint64_t>(L) * m, acv, allocator)) return false;
  qtk::vector<double> G(static_cast<std::size_t>(m) * m, 0.0, allocator), r(m, 0.0, allocator);
  for (std::uint32_t i = 0; i < m; ++i) {
    r[i] = acv[static_cast<std::size_t>(L) * (i + 1)];
    for (std::uint32_t j = 0; j < m; ++j)
      G[i + static_cast<std::size_t>(m) * j] = acv[static_cast<std::size_t>(L) * (i > j ? i - j : j - i)];
  }
  out.assign(m, 0.0);
  linSolve(r.data(), G.data(), m, m, out.data(), 0, allocator);
  return true;
}

// The blocks k = 1 .. M of L values each (numbered from the most recent)
// lie at k L of the flat forward and backward arrays.
void burg(std::span<const double> x, std::uint32_t a, std::uint32_t L, std::vector<double>& out,
          qtk::allocator& allocator) {
  // n = 26 and L = 12 give M = 2: block 1 is x[12..23], block 2 is x[0..11], and the last two
  // values take no part. Block 0 stays zero.
  const std::size_t M = x.size() / L;
  qtk::vector<double> A((M + 1) * L, 0.0, allocator), oldA(allocator);
  for (std::size_t k = 1; k <= M; ++k)
    std::copy(x.begin() + static_cast<std::ptrdiff_t>((M - k) * L),
              x.begin() + static_cast<std::ptrdiff_t>((M - k + 1) * L), A.begin() + static_cast<std::ptrdiff_t>(k * L));
  qtk::vector<double> B(A, allocator);
  if (a > 1) oldA.reserve(A.size());
  auto dotL = [&](const qtk::vector<double>& u, std::size_t ku, const qtk::vector<double>& v, std::size_t kv) {
    double s = 0;
    for (std::uint32_t j = 0; j < L; ++j) s += u[ku * L + j] * v[kv * L + j];
    return s;
  };
  double D = 0;
  if (M >= 2) {
    for (std::size_t k = 1; k + 1 <= M; ++k) D += dotL(A, k, A, k);
    for (std::size_t k = 2; k <= M; ++k) D += dotL(B, k, B, k);
  }
  std::vector<double> kappa(a + 1, 0.0);
  for (std::uint32_t j = 1; j <= a; ++j) {
    // For L = 1 and x = [1, 2], D = 4 + 1 = 5 and N = 2 * (1 * 2) = 4, so kappa[1] = 0.8. From j =
    // M on the sum is empty and kappa is 0.
    double N = 0;
    for (std::size_t i = j; i + 1 <= M; ++i) N += dotL(B, i + 1, A, i);
    N *= 2;
    kappa[j] = std::fabs(N) < 1e-8 ? 0.0 : (std::fabs(D) > 1e-8 ? N / D : 1.0);
    if (j == a) break;
    // The new A[i] and B[i] both use the old A[i - 1], so the former contents are kept. A is
    // computed before B because it needs the old B[i].
    oldA.assign(A.begin(), A.end());
    for (std::size_t i = j + 1; i <= M; ++i)
      for (std::uint32_t t = 0; t < L; ++t) {
        A[i * L + t] = oldA[(i - 1) * L + t] - kappa[j] * B[i * L + t];
        B[i * L + t] = B[i * L + t] - kappa[j] * oldA[(i - 1) * L + t];
      }
    // Updates the sum of squares without recomputing it: it is scaled by 1 - kappa^2, then the two
    // blocks that leave the sums are taken off.
    if (M >= 1 && j + 1 <= M) D = D * (1 - kappa[j] * kappa[j]) - dotL(A, M, A, M) - dotL(B, j + 1, B, j + 1);
  }
  // Durbin-Levinson steps from order i to i + 1: phi = [0.5] with kappa[2] = 0.2 becomes [0.4,
  // 0.2]. kappa[1] is read unconditionally, so a must be at least 1.
  std::vector<double> phi{kappa[1]};
  for (std::uint32_t i = 1; i < a; ++i) {
    std::vector<double> next(i + 1);
    for (std::uint32_t l = 1; l <= i; ++l) next[l - 1] = phi[l - 1] - kappa[i + 1] * phi[i - l];
    next[i] = kappa[i + 1];
    phi.swap(next);
  }
  out = phi;
}

bool innovations(std::span<const double> x, std::uint32_t m, std::uint32_t L, qtk::vector<double>& acv,
                 qtk::allocator& allocator, std::vector<double>& out) {
  if (!arimaEnsureACV(x, static_cast<std::uint64_t>(L) * m, acv, allocator)) return false;
  // theta_{n, j} at th[n (n - 1) / 2 + j - 1], rows n = 1 .. m one after another
  qtk::vector<double> th(static_cast<std::size_t>(m) * (m + 1) / 2, 0.0, allocator);
  qtk::vector<double> v(m + 1, acv[0], allocator);
  const auto row = [&th](std::uint32_t n) { return th.data() + static_cast<std::size_t>(n) * (n - 1) / 2; };
  for (std::uint32_t n = 1; n <= m; ++n) {
    double* thn = row(n);
    // k rises so that thn[n - i - 1] is ready for i < k. With L = 1, m = 1 and acv = [1.25, 0.5],
    // theta is 0.5 / 1.25 = 0.4 and v[1] = 1.05.
    for (std::uint32_t k = 0; k < n; ++k) {
      const double* thk = row(k == 0 ? 1 : k);
      double num = acv[static_cast<std::size_t>(L) * (n - k)];
      for (std::uint32_t i = 0; i < k; ++i) num -= thk[k - i - 1] * thn[n - i - 1] * v[i];
      // A negligible numerator is tested first, so 0 / 0 gives 0 and not 1.
      thn[n - k - 1] = std::fabs(num) < 1e-8 ? 0.0 : (std::fabs(v[k]) < 1e-8 ? 1.0 : num / v[k]);
    }
    double vn = acv[0];
    for (std::uint32_t i = 0; i < n; ++i) vn -= thn[n - i - 1] * thn[n - i - 1] * v[i];
    v[n] = vn;
  }
  out.assign(row(m), row(m) + m);
  return true;
}

// Regression of x_t on the columns built by `col(t, j)` over rows t0 .. n-1.
template <class Col>
bool arimaRegress(std::span<const double> x, std::size_t t0, std::size_t cols, Col col, int method,
                  std::vector<double>& sol, qtk::allocator& allocator) {
  const std::size_t n = x.size();
  if (t0 >= n || cols == 0) return false;
  const std::size_t rows = n - t0;
  qtk::vector<double> A(rows * cols, 0.0, allocator), b(rows, 0.0, allocator);
  for (std::size_t r = 0; r < rows; ++r) {
    if (r % kRowsBetweenPolls == 0) kibPollCancel();
    b[r] = x[t0 + r];
    for (std::size_t j = 0; j < cols; ++j) A[r + rows * j] = col(t0 + r, j);
  }
  sol.assign(cols, 0.0);
  kibPollCancel();
  linSolve(b.data(), A.data(), rows, cols, sol.data(), method, allocator);
  kibPollCancel();
  return true;
}

// Long-AR residuals eps_t = x_t - sum psi_i x_{t - L i} for t >= L h (0 before).
qtk::vector<double> arimaLongARResiduals(std::span<const double> x, const std::vector<double>& psi, std::uint32_t L,
                                         qtk::allocator& allocator) {
  const std::size_t h = psi.size(), start = static_cast<std::size_t>(L) * h;
  qtk::vector<double> eps(x.size(), 0.0, allocator);
  for (std::size_t t = start; t < x.size(); ++t) {
    if ((t - start) % kRowsBetweenPolls == 0) kibPollCancel();
    double v = x[t];
    for (std::size_t i = 1; i <= h; ++i) v -= psi[i - 1] * x[t - L * i];
    eps[t] = v;
  }
  return eps;
}

bool arimaMixedStage2(std::span<const double> x, std::span<const double> eps, std::uint32_t a, std::uint32_t b,
                      std::uint32_t L, std::size_t t1, int method, std::vector<double>& ar, std::vector<double>& ma,
                      qtk::allocator& allocator) {
  // t1 has to be at least L a, for the lags of x, and L (b + long AR order), so that no leading
  // zero of eps enters. For a = 2, b = 1, L = 12 the columns are x[t - 12], x[t - 24], eps[t -
  // 12].
  std::vector<double> sol;
  const bool ok = arimaRegress(
      x, t1, a + b, [&](std::size_t t, std::size_t j) { return j < a ? x[t - L * (j + 1)] : eps[t - L * (j - a + 1)]; },
      method, sol, allocator);
  if (!ok || sol.size() != static_cast<std::size_t>(a) + b) return false;
  ar.assign(sol.begin(), sol.begin() + a);
  ma.assign(sol.begin() + a, sol.end());
  return true;
}

bool hannanRissanen(std::span<const double> x, std::uint32_t a, std::uint32_t b, std::uint32_t L,
                    std::vector<double>& ar, std::vector<double>& ma, qtk::allocator& allocator) {
  const std::size_t n = x.size();
  // h shrinks until the residual lags leave at least one row: a = b = 1, L = 12, n = 36 starts at
  // h = 2, which needs 37 values, and falls to 1, which needs 25. If h = 1 is still too long, a
  // regression finds no rows and the result is false.
  std::uint32_t h = std::max(a, b) + 1;
  while (h > 1 && n < static_cast<std::size_t>(L) * (b + h) + 1) --h;
  std::vector<double> psi;
  if (!arimaRegress(
          x, static_cast<std::size_t>(L) * h, h, [&](std::size_t t, std::size_t j) { return x[t - L * (j + 1)]; }, 2,
          psi, allocator))
    return false;
  const qtk::vector<double> eps = arimaLongARResiduals(x, psi, L, allocator);
  return arimaMixedStage2(x, eps, a, b, L, static_cast<std::size_t>(L) * std::max(a, b + h), 3, ar, ma, allocator);
}

// Least-squares AR(m) at lag L from row t0: coefficients and residual variance.
// The regression's columns and response in the allocator.
double arimaARLite(std::span<const double> x, std::uint32_t m, std::uint32_t L, std::size_t t0,
                   std::vector<double>& coef, qtk::allocator& allocator) {
  // Expects L m <= t0 < n, since the rows reach back L m values from t0.
  const std::size_t rows = x.size() - t0;
  qtk::vector<double> aStore(rows * m, 0.0, allocator), bStore(rows, 0.0, allocator);
  Eigen::Map<Eigen::MatrixXd> A(aStore.data(), static_cast<Eigen::Index>(rows), static_cast<Eigen::Index>(m));
  Eigen::Map<Eigen::VectorXd> b(bStore.data(), static_cast<Eigen::Index>(rows));
  for (std::size_t r = 0; r < rows; ++r) {
    if (r % kRowsBetweenPolls == 0) kibPollCancel();
    b(static_cast<Eigen::Index>(r)) = x[t0 + r];
    for (std::uint32_t i = 1; i <= m; ++i)
      A(static_cast<Eigen::Index>(r), static_cast<Eigen::Index>(i - 1)) = x[t0 + r - static_cast<std::size_t>(L) * i];
  }
  kibPollCancel();
  const Eigen::VectorXd c = Eigen::HouseholderQR<Eigen::MatrixXd>(A).solve(b);
  kibPollCancel();
  coef.assign(c.data(), c.data() + c.size());
  return (b - A * c).squaredNorm() / static_cast<double>(rows);
}

bool leastSquares(std::span<const double> x, std::uint32_t a, std::uint32_t b, std::uint32_t L, std::vector<double>& ar,
                  std::vector<double>& ma, qtk::allocator& allocator) {
  const std::size_t n = x.size();
  // The cap is 12 for n = 100. With L = 12 and b = 1, 12 * 13 = 156 is not below n, so it is
  // halved to 6, where 84 is.
  int mmax = static_cast<int>(std::floor(12 * std::pow(static_cast<double>(n) / 100.0, 0.25)));
  while (mmax > 0 && static_cast<std::size_t>(L) * (static_cast<std::size_t>(mmax) + b) >= n) mmax /= 2;
  std::size_t t0 = static_cast<std::size_t>(L) * static_cast<std::size_t>(mmax);
  if (mmax == 0) {
    mmax = 1;
    t0 = L;
  }
  if (t0 >= n) return false;
  std::uint32_t best = 1;
  double bestCrit = 0;
  std::vector<double> coef;
  // The candidates share the rows from t0, so their criteria, log variance plus log(np) / np per
  // parameter, are comparable. The strict comparison keeps the smaller order on a tie.
  for (int i = 1; i <= mmax; ++i) {
    const double np = static_cast<double>(n - t0);
    const double crit =
        std::log(arimaARLite(x, static_cast<std::uint32_t>(i), L, t0, coef, allocator)) + (i + 1) * std::log(np) / np;
    if (i == 1 || crit < bestCrit) {
      bestCrit = crit;
      best = static_cast<std::uint32_t>(i);
    }
  }
  if (static_cast<std::size_t>(L) * best >= n) return false;
  // The chosen order is fitted again from its own first usable row, which brings back rows the
  // common t0 had cut off.
  arimaARLite(x, best, L, static_cast<std::size_t>(L) * best, coef, allocator);
  const qtk::vector<double> eps = arimaLongARResiduals(x, coef, L, allocator);
  const std::size_t t1 =
      std::max<std::size_t>(static_cast<std::size_t>(L) * a, static_cast<std::size_t>(L) * (b + best));
  return arimaMixedStage2(x, eps, a, b, L, t1, 0, ar, ma, allocator);
}

}  // namespace

bool preliminaryEstimate(std::span<const double> x, const PreliminaryRequest& req, qtk::vector<double>& acv,
                         qtk::allocator& allocator, std::vector<double>& ar, std::vector<double>& ma) {
  // Both outputs start empty and remain so on a false return; with both orders 0 the result is
  // true and empty. A lag of 0 counts as 1.
  ar.clear();
  ma.clear();
  const std::uint32_t L = req.lag == 0 ? 1 : req.lag;
  if (req.a > 0 && req.b > 0)
    return req.armaMethod == 1 ? hannanRissanen(x, req.a, req.b, L, ar, ma, allocator)
                               : leastSquares(x, req.a, req.b, L, ar, ma, allocator);
  if (req.a > 0) {
    if (req.arMethod == 1) return yuleWalker(x, req.a, L, acv, allocator, ar);
    if (x.size() / L < 1) return false;
    burg(x, req.a, L, ar, allocator);
    return true;
  }
  if (req.b > 0) return innovations(x, req.b, L, acv, allocator, ma);
  return true;
}

}  // namespace ZFN_KIB::kib_arima

/*
 * Forecasts the working series h steps ahead, carries the result back to the scale of the response
 * and attaches variances. The AR and MA factors are first multiplied out into the lag polynomials
 * a and b, which the three forecast methods and the variances share. The chosen method works on
 * the series less its mean; the mean, the differenced regressors and then the integration are
 * applied to its h values in that order, since the integration expects the complete differenced
 * forecast. The variances need only a, b, the differencing polynomial and sigma2, so they don't
 * depend on the method. A last check refuses results that are not finite.
 */
#include "TimeSeries/ARIMA/ARIMAForecast.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <span>
#include <sstream>

#include "TimeSeries/ARIMA/ARIMAKits.h"
#include "Utilities/FFT/FFT.h"
#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"

namespace ZFN_KIB {

namespace {

using kib_arima::ARMASign;

// The forecast loops run once per step: the cancel is polled every 64Ki steps.
inline void pollEvery(std::size_t t) {
  // True first at t = 65535, so shorter loops run without a single poll.
  if ((t & 0xFFFF) == 0xFFFF) kibPollCancel();
}

// Autocovariances gamma(0 .. M-1), M = max(p, q) + 1, of the ARMA process
// x_t - sum phi_i x_{t-i} = z_t + sum theta_j z_{t-j} with Var z = sigma2.
std::vector<double> arimaFirstACVF(const std::vector<double>& phi, const std::vector<double>& theta, double sigma2,
                                   qtk::allocator& allocator) {
  // Solves the Yule-Walker type equations for the first M lags as one linear system. With phi =
  // {0.5}, no theta and sigma2 = 1, M is 2 and the rows read g0 - 0.5 g1 = 1 and -0.5 g0 + g1 = 0,
  // giving g0 = 4/3 and g1 = 2/3.
  const std::size_t p = phi.size(), q = theta.size();
  std::vector<double> th(q + 1, 1.0);
  for (std::size_t j = 0; j < q; ++j) th[j + 1] = theta[j];
  std::vector<double> psi(q + 1, 0.0);
  // The psi-weights of the process up to lag q: psi_i = theta_i + sum phi_j psi_{i-j}. Ascending i
  // is required because each weight reads the earlier ones.
  for (std::size_t i = 0; i <= q; ++i) {
    psi[i] = th[i];
    for (std::size_t j = 1; j <= std::min(i, p); ++j) psi[i] += phi[j - 1] * psi[i - j];
  }
  const std::size_t u = std::max(p, q + 1), M = std::max(p + 1, u);
  std::vector<double> b(M, 0.0);
  for (std::size_t i = 0; i < u && i <= q; ++i)
    for (std::size_t j = i; j <= q; ++j) b[i] += sigma2 * th[j] * psi[j - i];
  auto ph = [&](std::size_t j) { return j == 0 ? -1.0 : (j <= p ? phi[j - 1] : 0.0); };
  // Row i: gamma(i) - sum_j phi_j gamma(|i - j|) = b_i, with phi_0 = -1.
  std::vector<double> A(M * M, 0.0);
  // Row 0 and column 0 are set apart because gamma(0) is reached from one lag only.
  for (std::size_t j = 0; j < M; ++j) A[M * j] = -ph(j);
  for (std::size_t i = 1; i < M; ++i) {
    A[i] = -ph(i);
    // gamma is even, so for j >= 1 the unknown gamma(j) appears through both lag i - j and lag i +
    // j; the first exists only when j <= i.
    for (std::size_t j = 1; j < M; ++j) A[i + M * j] = j <= i ? -(ph(i + j) + ph(i - j)) : -ph(i + j);
  }
  std::vector<double> g(M, 0.0);
  // Up to M = 64 the system is solved with column pivoting, above that by the plain Householder
  // QR.
  kib_arima::linSolve(b.data(), A.data(), M, M, g.data(), M * M <= 4096 ? 2 : 1, allocator);
  return g;
}

// Method 1: one-step predictions of x = w - mu by the innovations algorithm,
// then the h forecasts beyond the series.
qtk::vector<double> arimaInnovationsForecast(std::span<const double> x, const std::vector<double>& a,
                                             const std::vector<double>& b, double sigma2, std::size_t h,
                                             qtk::allocator& allocator) {
  // Runs the innovations algorithm on a transformed process: the first mStar values are kept as
  // they are, later ones are replaced by their AR-filtered form. That makes the later covariances
  // vanish beyond lag q, which is what allows the banded storage. The caller guarantees n >=
  // mStar, so the start-up branch below reads x inside its bounds.
  const std::size_t n = x.size(), N = n + h;
  std::vector<double> phi(a.size() - 1), theta(b.begin() + 1, b.end());
  // a carries the minus signs of the AR polynomial; the recursions here want the plain
  // coefficients.
  for (std::size_t j = 1; j < a.size(); ++j) phi[j - 1] = -a[j];
  const std::size_t pp = phi.size(), qq = theta.size(), mStar = std::max(pp, qq);
  const std::vector<double> first = arimaFirstACVF(phi, theta, sigma2, allocator);
  qtk::vector<double> gamma(first.begin(), first.end(), allocator);
  // The lower bound 2 mStar + 2 covers the lags kappa reads in its mixed block, even for a short
  // series.
  const std::size_t need = std::max<std::size_t>(N, 2 * mStar + 2);
  gamma.reserve(need);
  for (std::size_t k = gamma.size(); k < need; ++k) {
    pollEvery(k);
    double v = 0;
    // Beyond lag q the MA part no longer contributes, so gamma follows the AR recursion alone. It
    // starts at max(pp, qq) + 1 values, so k - j stays non-negative.
    for (std::size_t j = 1; j <= pp; ++j) v += phi[j - 1] * gamma[k - j];
    gamma.push_back(v);
  }
  const double omega = 1.0 / sigma2;
  // Covariance of the transformed process divided by sigma2, by block: both times within mStar,
  // one on each side, both beyond. As a result v below holds one-step error variances in units of
  // sigma2.
  auto kappa = [&](std::size_t i, std::size_t j) -> double {  // 1-based times
    const std::size_t lo = std::min(i, j), hi = std::max(i, j), g = hi - lo;
    if (hi <= mStar) return omega * gamma[g];
    if (lo <= mStar && hi <= 2 * mStar) {
      double v = gamma[g];
      for (std::size_t r = 1; r <= pp; ++r) v -= phi[r - 1] * gamma[r > g ? r - g : g - r];
      return omega * v;
    }
    if (lo <= mStar) return 0.0;
    // Both times lie past mStar, leaving a pure MA covariance. For one theta of 0.5 it is 1.25 at
    // g = 0, 0.5 at g = 1 and 0 from g = 2.
    double v = 0;
    for (std::size_t r = 0; r + g <= qq; ++r)
      v += (r == 0 ? 1.0 : theta[r - 1]) * (r + g == 0 ? 1.0 : theta[r + g - 1]);
    return v;
  };
  // Row m holds theta_{m, 1 .. B} with B = min(m, band), at m * band.
  const std::size_t band = std::max<std::size_t>(mStar, 1);
  qtk::vector<double> th(N * band, 0.0, allocator);
  qtk::vector<double> v(N, 0.0, allocator);
  auto T = [&](std::size_t m, std::size_t j) -> double {
    // Reads as zero outside the stored band, so the loops may ask for a coefficient that has no
    // cell.
    return j >= 1 && j <= std::min(m, band) ? th[m * band + j - 1] : 0.0;
  };
  if (N > 0) v[0] = kappa(1, 1);
  for (std::size_t m = 1; m < N; ++m) {
    pollEvery(m);
    const std::size_t lFirst = m > band ? m - band : 0;
    // l must ascend: the coefficient for l uses those of the same row for smaller l, and v[l] from
    // an earlier row.
    for (std::size_t l = lFirst; l < m; ++l) {
      double num = kappa(m + 1, l + 1);
      for (std::size_t r = lFirst; r < l; ++r) num -= T(l, l - r) * T(m, m - r) * v[r];
      th[m * band + (m - l - 1)] = num / v[l];
    }
    double vm = kappa(m + 1, m + 1);
    for (std::size_t r = lFirst; r < m; ++r) vm -= T(m, m - r) * T(m, m - r) * v[r];
    v[m] = vm;
  }
  // xh holds the one-step predictions; xf holds the observations followed by the forecasts, so the
  // AR part can run past the end of the data.
  qtk::vector<double> xh(N, 0.0, allocator), xf(x.begin(), x.end(), allocator);
  xf.resize(N, 0.0);
  for (std::size_t t = 1; t < N; ++t) {
    pollEvery(t);
    double s = 0;
    // During start-up the prediction is built from innovations only; from mStar on, the AR terms
    // act on the values directly.
    if (t < mStar) {
      for (std::size_t l = 1; l <= t; ++l) s += T(t, l) * (x[t - l] - xh[t - l]);
    } else {
      for (std::size_t l = 1; l <= pp; ++l) s += phi[l - 1] * xf[t - l];
      // Innovations at or after time n are unknown and have expectation zero, so their terms are
      // left out.
      for (std::size_t l = 1; l <= qq && l <= t; ++l)
        if (t - l < n) s += T(t, l) * (x[t - l] - xh[t - l]);
    }
    xh[t] = s;
    if (t >= n) xf[t] = s;
  }
  return qtk::vector<double>(xh.begin() + static_cast<std::ptrdiff_t>(n), xh.end(), allocator);
}

// Method 2: residuals by convolution with a and the MA recursion, then the recursion forward.
qtk::vector<double> arimaConvolutionForecast(std::span<const double> x, const std::vector<double>& a,
                                             const std::vector<double>& b, std::size_t h, qtk::allocator& allocator) {
  // E is the residual series, padded with Qp zeros. First a is convolved with x, which gives the
  // AR-filtered series with values before the start taken as zero, then the MA part is removed.
  const std::size_t n = x.size(), Pp = a.size() - 1, Qp = b.size() - 1;
  qtk::vector<double> E(n + Qp, 0.0, allocator);
  if (n > 0) {
    // The full length of the linear convolution of n and Pp + 1 values; a shorter transform would
    // wrap the tail onto the first residuals.
    const std::size_t L = n + Pp;
    qtk::vector<double> xr(L, 0.0, allocator), ar(L, 0.0, allocator);
    std::copy(x.begin(), x.end(), xr.begin());
    std::copy(a.begin(), a.end(), ar.begin());
    FFT<double> fx(allocator, xr.data(), nullptr, L);
    fx.solve(1);
    FFT<double> fa(allocator, ar.data(), nullptr, L);
    fa.solve(1);
    qtk::vector<double> re(L, 0.0, allocator), im(L, 0.0, allocator);
    for (std::size_t i = 0; i < L; ++i) {
      const double xre = fx.resultReal()[i], xim = fx.resultImag()[i];
      const double are = fa.resultReal()[i], aim = fa.resultImag()[i];
      re[i] = xre * are - xim * aim;
      im[i] = xre * aim + xim * are;
    }
    FFT<double> inv(allocator, re.data(), im.data(), L);
    inv.solve(-1);
    for (std::size_t t = 0; t < n; ++t) E[t] = inv.resultReal()[t];
    // Runs forward in time since E[t] needs finished residuals. With b = {1, 0.5} and filtered
    // values 1, 1 the residuals are 1 and 0.5.
    for (std::size_t t = 1; t < n; ++t)
      for (std::size_t j = 1; j <= std::min(t, Qp); ++j) E[t] -= b[j] * E[t - j];
  }
  qtk::vector<double> xf(x.begin(), x.end(), allocator);
  xf.reserve(n + h);
  for (std::size_t t = 0; t < h; ++t) {
    pollEvery(t);
    double v = 0;
    const std::size_t i = n + t;
    for (std::size_t j = 1; j <= Pp && j <= i; ++j) v -= a[j] * xf[i - j];
    // Lags j <= t would point at future residuals, taken as zero, so the MA part fades out after
    // Qp steps. With Qp = 2 and n = 10, step 0 uses E[9] and E[8], step 1 only E[9], step 2 none.
    for (std::size_t j = t + 1; j <= Qp; ++j)
      if (i >= j && i - j < n) v += b[j] * E[i - j];
    xf.push_back(v);
  }
  return qtk::vector<double>(xf.begin() + static_cast<std::ptrdiff_t>(n), xf.end(), allocator);
}

}  // namespace

namespace {

// Finite coefficients and values can still overflow a forecast (an MA
// coefficient of 1e308 makes every forecast NaN and every bound with it):
// such a forecast is refused, naming the value of largest magnitude the
// forecast was made of.
void refuseOverflowedForecast(const ARIMAFittedModel& model, std::span<const double> futureX,
                              const ARIMAForecastResult& out) {
  const auto finite = [](const qtk::vector<double>& v) {
    return std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); });
  };
  if (finite(out.means) && finite(out.variances)) return;
  std::string name;
  // Starting at -1 lets even a zero become the candidate. A NaN fails the comparison and is not
  // picked; among equal magnitudes the first one considered stays.
  double largest = -1, value = 0;
  const auto consider = [&](const char* key, const auto& values) {
    for (const double x : values)
      if (std::fabs(x) > largest) {
        largest = std::fabs(x);
        value = x;
        name = key;
      }
  };
  consider("AR", model.ar);
  consider("MA", model.ma);
  consider("SAR", model.sar);
  consider("SMA", model.sma);
  // beta[0] is the mean and the remaining entries are regressor coefficients, so they are reported
  // under separate names.
  consider("mu", std::span<const double>(model.beta.data(), model.beta.empty() ? 0 : 1));
  if (model.beta.size() > 1) consider("beta", std::span<const double>(model.beta).subspan(1));
  consider("sigma^2", std::span<const double>(&model.sigma2, 1));
  consider("y(n-d:n-1)", model.tail);
  consider("dy", model.diffSeries);
  consider("dy(n-p:n-1)", model.recentDiff);
  consider("x(n-d:n-1)", model.regressorTail);
  consider("epsilon(n-q:n-1)", model.recentResiduals);
  consider("a future regressor value", futureX);
  std::ostringstream text;
  text << value;
  KIB_TRACE(TRACE_KIB_ARIMA, 1) << "the forecast overflows: " << name << " " << text.str();
  KIB_RAISE(ERR_KIB_INVALID_VALUE, "VAL", name + " " + text.str(), "MSG",
            "the forecast made with it is not a finite number (its terms overflow)");
}

}  // namespace

ARIMAForecastResult forecastARIMA(const ARIMAFittedModel& model, int method, std::size_t h,
                                  std::span<const double> futureX, qtk::allocator& allocator) {
  const std::uint32_t s = model.period();
  // Both polynomials start with 1, hence Pp and Qp are the longest lags. One AR and one seasonal
  // AR term with s = 4 give six coefficients and Pp = 5.
  const std::vector<double> a = kib_arima::calcMultiARMACoeff(ARMASign::AR, model.ar, model.sar, s);
  const std::vector<double> b = kib_arima::calcMultiARMACoeff(ARMASign::MA, model.ma, model.sma, s);
  const std::size_t Pp = a.size() - 1, Qp = b.size() - 1;
  // beta must hold at least the mean entry, also for a model without regressors.
  const double mu = model.beta[0];
  const std::span<const double> w = model.diffSeries;
  // The series methods need as many values as the longest lag; otherwise the stored last values
  // are used.
  if ((method == 1 || method == 2) && w.size() < std::max<std::size_t>({Pp, Qp, 1})) method = 0;
  const std::size_t L = model.differencingLoss(), k = model.regressorCount();
  {
    // Every step: its forecast, a lagged value and residual, a regressor
    // row, the mean, the psi-weight, its work value and the two results; the
    // series methods also keep per value of the series and the steps the
    // one-step predictions and their variances (the innovations algorithm
    // also a band row), or the four transform arrays of the convolution.
    const long double hh = static_cast<long double>(h), n = static_cast<long double>(w.size());
    const long double band = static_cast<long double>(std::max<std::size_t>({Pp, Qp, 1}));
    long double values = 9.0L * hh + static_cast<long double>(Pp + Qp + 3 * L + b.size() + a.size() * 2);
    if (method == 1) values += n + (n + hh) * (4.0L + band) + 2.0L * band + 2.0L;
    if (method == 2) values += 3.0L * n + hh + 4.0L * (n + static_cast<long double>(Pp)) + static_cast<long double>(Qp);
    kibRequireMemory(allocator, 8.0L * values, "ARIMA forecast of " + std::to_string(h) + " steps");
  }
  qtk::vector<double> W(h, 0.0, allocator);
  if (method == 0) {
    // The whole series serves as history if it covers Pp lags, else the short stored tail does.
    const std::span<const double> hist = w.size() >= Pp && !w.empty() ? w : std::span<const double>(model.recentDiff);
    const std::vector<double>& res = model.recentResiduals;
    // Missing history stays zero, meaning a value at the mean or a zero residual. The last h cells
    // of E are not written, so future residuals count as zero.
    qtk::vector<double> buf(Pp + h, 0.0, allocator), E(Qp + h, 0.0, allocator);
    // The last Pp values and the last Qp residuals, right-aligned.
    for (std::size_t i = 1; i <= Pp && i <= hist.size(); ++i) buf[Pp - i] = hist[hist.size() - i] - mu;
    for (std::size_t i = 1; i <= Qp && i <= res.size(); ++i) E[Qp - i] = res[res.size() - i];
    for (std::size_t t = 0; t < h; ++t) {
      pollEvery(t);
      double v = 0;
      for (std::size_t j = 1; j <= Pp; ++j) v -= a[j] * buf[Pp + t - j];
      for (std::size_t j = 1; j <= Qp; ++j) v += b[j] * E[Qp + t - j];
      buf[Pp + t] = v;
      W[t] = mu + v;
    }
  } else {
    qtk::vector<double> x(w.begin(), w.end(), allocator);
    for (double& v : x) v -= mu;
    const qtk::vector<double> f = method == 1 ? arimaInnovationsForecast(x, a, b, model.sigma2, h, allocator)
                                              : arimaConvolutionForecast(x, a, b, h, allocator);
    for (std::size_t t = 0; t < h; ++t) W[t] = mu + f[t];
  }
  for (std::size_t j = 1; j <= k && h > 0; ++j) {
    // A column excluded in training: beta 0 and no history.
    if (model.beta[j] == 0.0 || j * L > model.regressorTail.size()) continue;
    // L past values in front of the h future ones: differencing uses up exactly L and leaves h.
    // With d = 1, a tail of 10 and future values 12, 15 the row becomes 2, 3.
    qtk::vector<double> row(model.regressorTail.begin() + static_cast<std::ptrdiff_t>((j - 1) * L),
                            model.regressorTail.begin() + static_cast<std::ptrdiff_t>(j * L), allocator);
    row.insert(row.end(), futureX.begin() + static_cast<std::ptrdiff_t>((j - 1) * h),
               futureX.begin() + static_cast<std::ptrdiff_t>(j * h));
    kib_arima::differenceInPlace(row, row.size(), 1, model.d);
    kib_arima::differenceInPlace(row, row.size(), s, model.D);
    for (std::size_t t = 0; t < h; ++t) W[t] += model.beta[j] * row[row.size() - h + t];
  }
  // Undoes the differencing by solving delta(B) y = W for the newest y. With delta = {1, -1}, a
  // tail of 10 and W = 2, 3 the means are 12 and 15. Each forecast is appended because the next
  // step reads it.
  const std::vector<double> delta = kib_arima::differencingPolynomial(model.d, model.D, s);
  qtk::vector<double> means(model.tail.begin(), model.tail.end(), allocator);
  means.reserve(L + h);
  for (std::size_t t = 0; t < h; ++t) {
    pollEvery(t);
    double v = W[t];
    for (std::size_t i = 1; i <= L; ++i) v -= delta[i] * means[L + t - i];
    means.push_back(v);
  }
  ARIMAForecastResult out{qtk::vector<double>(allocator), qtk::vector<double>(allocator)};
  out.means.assign(means.begin() + static_cast<std::ptrdiff_t>(L), means.end());
  // Long division of b by a times delta yields the psi-weights. For a random walk (a = {1}, delta
  // = {1, -1}, b = {1}) they are 1, 1, 1, so the variances grow as 1, 2, 3 times sigma2.
  const std::vector<double> astar = kib_arima::polyMultiply(a, delta);
  qtk::vector<double> work(b.begin(), b.end(), allocator);
  work.resize(std::max(h + astar.size() - 1, b.size()), 0.0);
  qtk::vector<double> psi(h, 0.0, allocator);
  out.variances.reserve(h);
  if (h > 0) psi[0] = work[0] / astar[0];
  // Written as i + 1 < h because h - 1 would wrap around for h = 0.
  for (std::size_t i = 0; i + 1 < h; ++i) {
    pollEvery(i);
    for (std::size_t r = 0; r < astar.size(); ++r) work[i + r] -= astar[r] * psi[i];
    psi[i + 1] = work[i + 1] / astar[0];
  }
  double acc = 0;
  for (std::size_t t = 0; t < h; ++t) {
    acc += psi[t] * psi[t];
    out.variances.push_back(model.sigma2 * acc);
  }
  // Checked last, once both outputs are complete, so an overflow in any earlier step that reaches
  // them is caught here.
  refuseOverflowedForecast(model, futureX, out);
  return out;
}

}  // namespace ZFN_KIB

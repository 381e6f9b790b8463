#include "TimeSeries/ARIMA/ARIMAObjective.h"

#include <cmath>

#include "TimeSeries/ARIMA/ARIMAKits.h"
#include "TimeSeries/ARIMA/KalmanFilter.h"
#include "Utilities/Optimization/GradientUtil.h"
#include "services/kibCancel.h"

namespace ZFN_KIB::kib_arima {

ARMACoefficients ARIMAObjective::unpack(std::span<const double> x) const {
  const ARMASetup& u = m_setup;
  ARMACoefficients c;
  c.beta.assign(u.k, 0.0);
  std::size_t i = 0;
  for (std::size_t j = u.includeMean ? 0 : 1; j < u.k; ++j) c.beta[j] = x[i++];
  auto take = [&](std::vector<double>& v, std::uint32_t m) {
    v.assign(x.begin() + static_cast<std::ptrdiff_t>(i), x.begin() + static_cast<std::ptrdiff_t>(i + m));
    i += m;
  };
  take(c.ar, u.p);
  take(c.ma, u.q);
  take(c.sar, u.P);
  take(c.sma, u.Q);
  if (u.transform) {
    transform(c.ar, ARMASign::AR);
    transform(c.ma, ARMASign::MA);
    transform(c.sar, ARMASign::AR);
    transform(c.sma, ARMASign::MA);
  }
  return c;
}

double ARIMAObjective::evaluate(std::span<const double> x, double* sigma2, double* negLogLik,
                                std::vector<double>* residuals) const {
  kibPollCancel();  // one pass over the series per evaluation
  const ARMASetup& u = m_setup;
  const ARMACoefficients c = unpack(x);
  const std::span<const double> y = u.y;
  const std::size_t n = y.size();
  qtk::vector<double> w(y.begin(), y.end(), m_allocator);
  for (std::size_t j = 0; j < u.k; ++j)
    if (c.beta[j] != 0.0)
      for (std::size_t t = 0; t < n; ++t) w[t] -= c.beta[j] * u.X[t + n * j];
  const std::vector<double> a = calcMultiARMACoeff(ARMASign::AR, c.ar, c.sar, u.s);
  const std::vector<double> b = calcMultiARMACoeff(ARMASign::MA, c.ma, c.sma, u.s);
  double S = 0, Dsum = 0;
  std::size_t used = 0;
  qtk::vector<double> e(m_allocator);
  if (m_kind == ObjectiveKind::CSS) {
    e.assign(n, 0.0);
    const std::size_t m0 = u.p + static_cast<std::size_t>(u.P) * u.s;
    for (std::size_t t = m0; t < n; ++t) {
      double v = w[t];
      for (std::size_t j = 1; j < a.size() && j <= t; ++j) v += a[j] * w[t - j];
      for (std::size_t j = 1; j < b.size() && j <= t; ++j) v -= b[j] * e[t - j];
      e[t] = v;
      if (std::isnan(v) || std::fabs(v) > 1e8) continue;
      ++used;
      S += v * v;
    }
  } else {
    std::vector<double> phi(a.size() - 1), theta(b.begin() + 1, b.end());
    for (std::size_t j = 1; j < a.size(); ++j) phi[j - 1] = -a[j];
    KalmanResult kf = kalmanFilter(w, phi, theta, u.sparse, m_allocator);
    for (std::size_t t = 0; t < n; ++t) {
      const double F = kf.variances[t];
      if (std::isnan(F) || std::fabs(F) > 1e8) continue;
      ++used;
      S += kf.innovations[t] * kf.innovations[t] / F;
      Dsum += std::log(F);
    }
    e.swap(kf.innovations);
  }
  double value = 1e8, s2 = 1e8, nll = 1e8;
  if (used > 0) {
    s2 = S / static_cast<double>(used);
    if (m_kind == ObjectiveKind::CSS) {
      value = 0.5 * std::log(s2);
      nll = 0.5 * static_cast<double>(n) * (std::log(6.2831853 * s2) + 1);
    } else {
      value = 0.5 * (std::log(s2) + Dsum / static_cast<double>(used));
      nll = static_cast<double>(used) * (value + 1.4189385);
    }
    if (!std::isfinite(value)) value = 1e8;
  }
  if (sigma2) *sigma2 = s2;
  if (negLogLik) *negLogLik = nll;
  if (residuals) residuals->assign(e.begin(), e.end());
  return value;
}

int ARIMAObjective::updateObjective(State& st) {
  st.value = evaluate(st.point, nullptr, nullptr, nullptr);
  return 0;
}

int ARIMAObjective::updateGradient(State& st) {
  const std::uint64_t threads = m_setup.threads;
  if (m_setup.finiteDifference == 0)
    GradientUtil::differenceToGradient(*this, st, threads, m_allocator);
  else if (m_setup.finiteDifference == 1)
    GradientUtil::forwardDifferenceGradient(*this, st, threads, m_allocator, m_setup.displacement);
  else
    GradientUtil::centralDifferenceGradient(*this, st, threads, m_allocator, m_setup.displacement);
  return 0;
}

}  // namespace ZFN_KIB::kib_arima

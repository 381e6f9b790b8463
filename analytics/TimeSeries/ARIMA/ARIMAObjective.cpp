/*
 * Turns a parameter vector into the value an ARMA fit minimises, with the innovation variance,
 * negative log-likelihood and residuals of that point on request. The constructor sets up one
 * block of working memory per gradient job, so an evaluation rewrites buffers that already have
 * their capacity. An evaluation unpacks the vector, subtracts the regression from the series,
 * multiplies out the lag polynomials, then runs either the residual recursion or the Kalman
 * filter. Gradients hand the object itself to the finite-difference helpers, and the job number
 * selects the memory block.
 */
#include "TimeSeries/ARIMA/ARIMAObjective.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "TimeSeries/ARIMA/ARIMAKits.h"
#include "TimeSeries/ARIMA/KalmanFilter.h"
#include "Utilities/Optimization/GradientUtil.h"
#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"

namespace ZFN_KIB::kib_arima {

namespace {

// x into beta (k values, the intercept's 0 when the mean is not estimated)
// and the four coefficient blocks, each passed to `transformBlock` with its
// sign when the transform is on.
template <class Vector, class Transform>
void unpackInto(const ARMASetup& u, std::span<const double> x, Vector& beta, Vector& ar, Vector& ma, Vector& sar,
                Vector& sma, Transform&& transformBlock) {
  beta.assign(u.k, 0.0);
  std::size_t i = 0;
  // Without an estimated mean, x starts at beta[1] and beta[0] stays 0. With k = 3 and p = 2, x is
  // then [beta_1, beta_2, ar_1, ar_2, ...].
  for (std::size_t j = u.includeMean ? 0 : 1; j < u.k; ++j) beta[j] = x[i++];
  auto take = [&](Vector& v, std::uint32_t m) {
    // The length of x is not checked here: the caller must supply every coefficient the orders
    // call for, in the order of the calls below.
    v.assign(x.begin() + static_cast<std::ptrdiff_t>(i), x.begin() + static_cast<std::ptrdiff_t>(i + m));
    i += m;
  };
  take(ar, u.p);
  take(ma, u.q);
  take(sar, u.P);
  take(sma, u.Q);
  if (u.transform) {
    transformBlock(ar, ARMASign::AR);
    transformBlock(ma, ARMASign::MA);
    transformBlock(sar, ARMASign::AR);
    transformBlock(sma, ARMASign::MA);
  }
}

}  // namespace

ARIMAObjective::Evaluation::Evaluation(qtk::allocator& allocator)
    : beta(allocator),
      ar(allocator),
      ma(allocator),
      sar(allocator),
      sma(allocator),
      work(allocator),
      plain(allocator),
      seas(allocator),
      a(allocator),
      b(allocator),
      w(allocator),
      e(allocator),
      phi(allocator),
      theta(allocator),
      filter(allocator) {}

// The setup and the allocator are held by reference, and y and X are views, so all of them must
// outlive the objective.
ARIMAObjective::ARIMAObjective(ObjectiveKind kind, const ARMASetup& setup, qtk::allocator& allocator)
    : m_kind(kind), m_setup(setup), m_allocator(allocator), m_memory(allocator) {
  const ARMASetup& u = setup;
  const std::size_t n = u.y.size();
  const std::size_t s = u.s == 0 ? 1 : u.s;
  const std::size_t dimension =
      (u.k - (u.includeMean ? 0 : 1)) + u.p + u.q + static_cast<std::size_t>(u.P) + static_cast<std::size_t>(u.Q);
  // A gradient has one partial derivative per parameter, so more jobs than parameters would sit
  // idle: 8 threads with 3 parameters make 3 jobs. The lower bound of 1 guarantees the block that
  // evaluations outside a gradient use.
  const std::size_t jobs = std::max<std::size_t>(1, std::min<std::size_t>(u.threads, dimension));
  // the filter's state dimension and P0's regression of np = r (r + 1) / 2
  // rows (np (np - 1) / 2 in its triangle)
  const std::size_t r = std::max(u.p + u.P * s, u.q + u.Q * s + 1);
  // With p = 1, P = 1, s = 12 and no MA terms, r = max(13, 1) = 13 and np = 91, whose triangle
  // holds 91 * 90 / 2 = 4095 values.
  const std::size_t np = r * (r + 1) / 2;
  const bool dense = kind == ObjectiveKind::ML && !u.sparse;
  // the coefficients and polynomials: beta, the four blocks, the
  // transform's work and the factors and products of both sides (at most
  // k + 14 r values)
  const long double perJob =
      8.0L * (2.0L * n + static_cast<long double>(u.k) + 14.0L * static_cast<long double>(r) +
              (dense ? 2.0L * n + 4.0L * r + 2.0L * r * r + 4.0L * np + np * (np - 1) / 2.0L : 0.0L)) +
      sizeof(Evaluation);
  // The total for all jobs is requested before the first reserve, so a model that is too large
  // fails here and not halfway through the loop.
  kibRequireMemory(allocator, perJob * static_cast<long double>(jobs),
                   "ARIMA objective of " + std::to_string(n) + " observations");
  m_memory.reserve(jobs);
  for (std::size_t j = 0; j < jobs; ++j) {
    Evaluation& memory = m_memory.emplace_back(allocator);
    memory.w.reserve(n);
    if (kind == ObjectiveKind::CSS) memory.e.reserve(n);
    memory.beta.reserve(u.k);
    memory.ar.reserve(u.p);
    memory.ma.reserve(u.q);
    memory.sar.reserve(u.P);
    memory.sma.reserve(u.Q);
    // The transform works on one block at a time, so the longest block sets the size.
    memory.work.reserve(std::max({u.p, u.q, u.P, u.Q}));
    for (qtk::vector<double>* v : {&memory.plain, &memory.seas, &memory.a, &memory.b, &memory.phi, &memory.theta})
      v->reserve(r + 1);
    if (dense) memory.filter.reserve(r, n);
  }
}

ARMACoefficients ARIMAObjective::unpack(std::span<const double> x) const {
  ARMACoefficients c;
  unpackInto(m_setup, x, c.beta, c.ar, c.ma, c.sar, c.sma,
             [](std::vector<double>& v, ARMASign sign) { transform(v, sign); });
  return c;
}

double ARIMAObjective::evaluate(std::span<const double> x, double* sigma2, double* negLogLik,
                                qtk::vector<double>* residuals) const {
  // This borrows the first job's memory, so it must not run at the same time as a gradient or
  // another such call.
  return evaluate(x, sigma2, negLogLik, residuals, m_memory.front());
}

double ARIMAObjective::evaluate(std::span<const double> x, double* sigma2, double* negLogLik,
                                qtk::vector<double>* residuals, Evaluation& memory) const {
  kibPollCancel();  // one pass over the series per evaluation
  const ARMASetup& u = m_setup;
  qtk::vector<double>& work = memory.work;
  unpackInto(u, x, memory.beta, memory.ar, memory.ma, memory.sar, memory.sma,
             [&work](qtk::vector<double>& v, ARMASign sign) {
               work.resize(v.size());
               transform(std::span<double>(v), sign, std::span<double>(work));
             });
  const qtk::vector<double>& beta = memory.beta;
  const std::span<const double> y = u.y;
  const std::size_t n = y.size();
  qtk::vector<double>& w = memory.w;
  w.assign(y.begin(), y.end());
  // X is stored column by column: with n = 100, row 5 of column 2 is X[205]. A zero coefficient
  // skips its pass over the series.
  for (std::size_t j = 0; j < u.k; ++j)
    if (beta[j] != 0.0)
      for (std::size_t t = 0; t < n; ++t) w[t] -= beta[j] * u.X[t + n * j];
  calcMultiARMACoeff(ARMASign::AR, memory.ar, memory.sar, u.s, memory.plain, memory.seas, memory.a);
  calcMultiARMACoeff(ARMASign::MA, memory.ma, memory.sma, u.s, memory.plain, memory.seas, memory.b);
  const qtk::vector<double>&a = memory.a, &b = memory.b;
  double S = 0, Dsum = 0;
  std::size_t used = 0;
  const qtk::vector<double>* residualsOf = &memory.e;
  // Declared at function level because residualsOf may point into it until the residuals are
  // copied at the end.
  KalmanResult sparse;  // the sparse filter's own result (its matrices are its own too)
  if (m_kind == ObjectiveKind::CSS) {
    qtk::vector<double>& e = memory.e;
    e.assign(n, 0.0);
    // The first p + s P residuals stay 0, since their AR terms would reach before the series. With
    // p = 1, P = 1 and s = 12 the recursion starts at t = 13.
    const std::size_t m0 = u.p + static_cast<std::size_t>(u.P) * u.s;
    for (std::size_t t = m0; t < n; ++t) {
      double v = w[t];
      for (std::size_t j = 1; j < a.size() && j <= t; ++j) v += a[j] * w[t - j];
      for (std::size_t j = 1; j < b.size() && j <= t; ++j) v -= b[j] * e[t - j];
      e[t] = v;
      // Such a residual is left out of S and the count but stays in e, where later MA terms read
      // it.
      if (std::isnan(v) || std::fabs(v) > 1e8) continue;
      ++used;
      S += v * v;
    }
  } else {
    qtk::vector<double>&phi = memory.phi, &theta = memory.theta;
    phi.assign(a.size() - 1, 0.0);
    theta.assign(b.begin() + 1, b.end());
    // The AR product carries its minus signs while the filter takes plain coefficients: a = [1,
    // -0.5] gives phi = [0.5]. The MA product needs no sign change.
    for (std::size_t j = 1; j < a.size(); ++j) phi[j - 1] = -a[j];
    if (u.sparse)
      sparse = kalmanFilter(w, std::vector<double>(phi.begin(), phi.end()),
                            std::vector<double>(theta.begin(), theta.end()), true, m_allocator);
    else
      kalmanFilter(w, phi, theta, memory.filter);
    const KalmanResult& kf = u.sparse ? sparse : memory.filter.result;
    for (std::size_t t = 0; t < n; ++t) {
      const double F = kf.variances[t];
      // Steps with an unusable variance count in neither sum, so used can be smaller than n.
      if (std::isnan(F) || std::fabs(F) > 1e8) continue;
      ++used;
      S += kf.innovations[t] * kf.innovations[t] / F;
      Dsum += std::log(F);
    }
    residualsOf = &kf.innovations;
  }
  // These stand when no step was usable, giving the optimiser a large finite value to compare
  // instead of a division by zero.
  double value = 1e8, s2 = 1e8, nll = 1e8;
  if (used > 0) {
    s2 = S / static_cast<double>(used);
    if (m_kind == ObjectiveKind::CSS) {
      value = 0.5 * std::log(s2);
      nll = 0.5 * static_cast<double>(n) * (std::log(6.2831853 * s2) + 1);
    } else {
      value = 0.5 * (std::log(s2) + Dsum / static_cast<double>(used));
      // The constant is 0.5 (ln(2 pi) + 1), which the minimised value omits because it does not
      // move the minimum.
      nll = static_cast<double>(used) * (value + 1.4189385);
    }
    // S = 0 also ends here, as its logarithm is minus infinity. Only the value is replaced; s2 and
    // nll go out as computed.
    if (!std::isfinite(value)) value = 1e8;
  }
  if (sigma2) *sigma2 = s2;
  if (negLogLik) *negLogLik = nll;
  // Copied, because the source is overwritten by the next evaluation or dies with this call.
  if (residuals) residuals->assign(residualsOf->begin(), residualsOf->end());
  return value;
}

int ARIMAObjective::updateObjective(State& st) { return updateObjective(st, 0); }

int ARIMAObjective::updateObjective(State& st, std::size_t job) {
  // An index past the last block raises an error, as each job must have memory of its own.
  if (job >= m_memory.size()) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR);
  st.value = evaluate(st.point, nullptr, nullptr, nullptr, m_memory[job]);
  return 0;
}

int ARIMAObjective::updateGradient(State& st) {
  const std::uint64_t threads = m_setup.threads;
  // Mode 0 passes no displacement, 1 takes forward differences with the configured step, and any
  // other value takes central ones.
  if (m_setup.finiteDifference == 0)
    GradientUtil::differenceToGradient(*this, st, threads, m_allocator);
  else if (m_setup.finiteDifference == 1)
    GradientUtil::forwardDifferenceGradient(*this, st, threads, m_allocator, m_setup.displacement);
  else
    GradientUtil::centralDifferenceGradient(*this, st, threads, m_allocator, m_setup.displacement);
  return 0;
}

}  // namespace ZFN_KIB::kib_arima

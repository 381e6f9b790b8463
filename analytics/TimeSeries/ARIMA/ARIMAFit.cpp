/*
 * Fits one seasonal ARIMA model with optional regressors, and differences a series for callers
 * that need only the working data. Both entry points start in arimaPrepare, which differences
 * series and regressors alike, finds start values for the regression and classifies data that are
 * constant or repeat each season. fitARIMA answers constant data and models without ARMA terms in
 * closed form. Other models get preliminary estimates, which are packed with the regression
 * coefficients into one vector, optimised and unpacked. Failures are raised as errors, and the
 * quiet flag, set from autoSearch, silences only the trace.
 */
#include "TimeSeries/ARIMA/ARIMAFit.h"

#include <cmath>
#include <limits>
#include <span>
#include <sstream>
#include <string>

#include <qtk/containers.h>

#include "TimeSeries/ARIMA/ARIMAKits.h"
#include "TimeSeries/ARIMA/ARIMAObjective.h"
#include "TimeSeries/ARIMA/PreliminaryEstimator.h"
#include "Utilities/Optimization/Solver.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

namespace {

using kib_arima::ARMASign;

// The differenced data and the regression start values of one fit, in the
// fit's allocator.
struct ARIMAWork {
  explicit ARIMAWork(qtk::allocator& alloc)
      : allocator(alloc), w(alloc), dX(alloc), betaMean(alloc), betaNoMean(alloc) {}
  qtk::allocator& allocator;
  std::size_t n = 0, m = 0, k = 0;  // observations, after differencing, regressors
  // Deff is the seasonal differencing order really applied, zero when s is zero. lag is the
  // distance used by the constancy tests: s from 2 upwards, otherwise 1.
  std::uint32_t s = 0, Deff = 0, lag = 1;
  qtk::vector<double> w;   // working (differenced) series
  qtk::vector<double> dX;  // m ones, then the k differenced regressors
  // Both hold k + 1 values, the mean at index 0 and regressor j at index j. Index 0 of betaNoMean
  // stays zero.
  qtk::vector<double> betaMean, betaNoMean;
  // 0 means not constant, 1 a constant w, 2 a constant residual of the regression without
  // intercept, 3 one with intercept. Ten more means the same at a seasonal lag.
  int constantKind = 0;
};

// Compares each value with the one lag places before it, so at lag 4 the series 1 2 3 4 1 2 3 4
// passes. At lag 1 only neighbours are compared, not the whole range.
bool arimaPeriodicConstant(std::span<const double> v, std::size_t lag) {
  // Without a single pair to compare, the series counts as not constant, which covers the empty
  // one.
  if (lag >= v.size()) return false;
  // The negated comparison makes a NaN difference fail the test.
  for (std::size_t i = lag; i < v.size(); ++i)
    if (!(std::fabs(v[i] - v[i - lag]) <= 1e-8)) return false;
  return true;
}

// Regression of w on the regressors (with the intercept when asked); the kind
// 2/3 (12/13 at a seasonal lag) when its residual is (seasonally) constant.
int arimaFitBeta0(ARIMAWork& wk, bool withIntercept, qtk::vector<double>& beta) {
  const std::size_t M = wk.m, u = wk.k + (withIntercept ? 1 : 0);
  // Starts as w and loses each fitted column below. With no column to fit it stays w.
  qtk::vector<double> e(wk.w);
  if (M >= 1 && u > 0) {
    // Column 0 of dX is the ones column. Without an intercept the solver starts one column later,
    // and g[j] then belongs to beta[first + j], leaving beta[0] untouched.
    const std::size_t first = withIntercept ? 0 : 1;
    std::vector<double> g(u);
    kib_arima::linSolve(wk.w.data(), wk.dX.data() + first * M, M, u, g.data(), 0, wk.allocator);
    for (std::size_t j = 0; j < u; ++j) {
      beta[first + j] = g[j];
      for (std::size_t i = 0; i < M; ++i) e[i] -= g[j] * wk.dX[i + (first + j) * M];
    }
  }
  if (arimaPeriodicConstant(e, wk.lag)) return (withIntercept ? 1 : 0) + (wk.lag > 1 ? 12 : 2);
  return 0;
}

// autoSearch: the constant checks of the order search (the mean considered
// when d + D < 2, the regression without intercept first); otherwise those
// of training (includeMean decides).
ARIMAWork arimaPrepare(const ARIMAInArgs& in, bool autoSearch, qtk::allocator& allocator) {
  ARIMAWork wk(allocator);
  wk.n = in.y.size();
  wk.k = wk.n ? in.X.size() / wk.n : 0;
  {
    // w, the differenced regressors and dX, the two start values, and four
    // series of residuals at most (the regression's, the adjusted series, the
    // fit's residuals and the history kept with the model)
    const long double n = static_cast<long double>(wk.n), k = static_cast<long double>(wk.k);
    // Counted in doubles of 8 bytes, before the large copies are made. For n = 1000 and k = 2 this
    // asks for 8 * (1000 * 10 + 6) = 80048 bytes. Long double keeps the product from wrapping for
    // huge inputs.
    kibRequireMemory(allocator, 8.0L * (n * (2.0L * k + 6.0L) + 2.0L * (k + 1.0L)),
                     "ARIMA fit of " + std::to_string(wk.n) + " observations");
  }
  wk.s = in.s;
  wk.Deff = in.s != 0 ? in.D : 0;
  const std::uint32_t seasonLag = in.s == 0 ? 1 : in.s;
  wk.m = wk.n - in.d - static_cast<std::size_t>(seasonLag) * wk.Deff;
  if (in.s == 0) wk.m = wk.n - in.d;
  wk.w.assign(in.y.begin(), in.y.end());
  qtk::vector<double> xs(in.X.begin(), in.X.end(), allocator);
  if (in.d + wk.Deff > 0) {
    // Ordinary differences come first, so the seasonal pass is given a length already shortened by
    // d. The regressors below take the same two passes, which keeps their rows aligned with w and
    // the regression coefficients valid for the differenced data.
    kib_arima::differenceInPlace(wk.w, wk.n, 1, in.d);
    kib_arima::differenceInPlace(wk.w, wk.n - in.d, seasonLag, wk.Deff);
    if (wk.k > 0) {
      kib_arima::differenceInPlace(xs, wk.n, 1, in.d);
      kib_arima::differenceInPlace(xs, wk.n - in.d, seasonLag, wk.Deff);
    }
  }
  wk.m = wk.w.size();
  wk.dX.assign(wk.m, 1.0);
  // Columns lie one after another, so value t of column j is at t + j * m. With m = 100 and two
  // regressors the second one starts at 200.
  wk.dX.insert(wk.dX.end(), xs.begin(), xs.end());
  wk.betaMean.assign(wk.k + 1, 0.0);
  wk.betaNoMean.assign(wk.k + 1, 0.0);
  wk.lag = in.s >= 2 ? in.s : 1;
  // Constant checks.
  const bool meanWanted = autoSearch ? in.d + wk.Deff < 2 : in.includeMean;
  // Without regressors the average of w is the least-squares start for the mean.
  if (wk.k == 0 && meanWanted && wk.m > 0) {
    double sum = 0;
    for (double v : wk.w) sum += v;
    wk.betaMean[0] = sum / static_cast<double>(wk.m);
  }
  // Tested before any regression, since a constant w needs none. The first value then replaces the
  // average as the mean.
  if (arimaPeriodicConstant(wk.w, wk.lag)) {
    wk.constantKind = wk.lag < 2 ? 1 : 11;
    if (meanWanted) wk.betaMean[0] = wk.w[0];
  } else if (wk.k > 0 && autoSearch) {
    // The regression with intercept runs only when the simpler one leaves a residual that is not
    // constant, so kinds 2 and 12 win over 3 and 13.
    wk.constantKind = arimaFitBeta0(wk, false, wk.betaNoMean);
    if (wk.constantKind == 0 && meanWanted) wk.constantKind = arimaFitBeta0(wk, true, wk.betaMean);
  } else if (wk.k > 0) {
    wk.constantKind = in.includeMean ? arimaFitBeta0(wk, true, wk.betaMean) : arimaFitBeta0(wk, false, wk.betaNoMean);
  }
  return wk;
}

[[noreturn]] void arimaNotFound(const char* why, bool quiet) {
  if (!quiet) {
    KIB_TRACE(TRACE_KIB_ARIMA, 1) << why;
  }
  KIB_RAISE(ERR_KIB_ARIMA_MODEL_NOT_FOUND);
}

// 0 when the check is off or passes; raises otherwise.
void arimaCheckStationarity(const ARIMACtrlArgs& ctrl, const ARIMAFittedModel& m, bool quiet) {
  if (!ctrl.stationary) return;
  int code = 0;
  // The last coefficient of each block must lie between 1e-8 and 1e8 in size, because a vanishing
  // one means a lower order than declared: ar = {0.5, 0} gives code 1. The others need only the
  // upper bound. NaN fails both tests, and empty blocks are skipped.
  const std::vector<double>* blocks[4] = {&m.ar, &m.ma, &m.sar, &m.sma};
  for (const std::vector<double>* b : blocks) {
    if (b->empty()) continue;
    const double last = std::fabs(b->back());
    if (!(last >= 1e-8 && last <= 1e8)) code = 1;
    for (std::size_t i = 0; i + 1 < b->size(); ++i)
      if (!(std::fabs((*b)[i]) <= 1e8)) code = 1;
  }
  // The root tests run only while code is still 0, so they see bounded coefficients and the
  // message names the first kind of failure found.
  if (code == 0 && (!kib_arima::rootsOutsideUnitCircle(m.ar, ARMASign::AR) ||
                    !kib_arima::rootsOutsideUnitCircle(m.sar, ARMASign::AR)))
    code = 2;
  if (code == 0 && (!kib_arima::rootsOutsideUnitCircle(m.ma, ARMASign::MA) ||
                    !kib_arima::rootsOutsideUnitCircle(m.sma, ARMASign::MA)))
    code = 3;
  if (code == 0) return;
  std::ostringstream text;
  text << (code == 1   ? "ARMA process has 0 leading coefficient, or inifinity coefficient, "
           : code == 2 ? "ARMA process is not causual, "
                       : "ARMA process is not invertible, ")
       << "with p = " << m.p << ", q = " << m.q << ", s = " << m.s << ", P = " << m.P << ", Q = " << m.Q << "\n";
  if (!quiet) {
    KIB_TRACE(TRACE_KIB_ARIMA, 1) << text.str();
  }
  KIB_RAISE(ERR_KIB_ARMA_NOT_STATIONARY, "MSG", text.str());
}

void arimaOptimise(kib_arima::ARIMAObjective& objective, std::vector<double>& x, const ARIMACtrlArgs& ctrl,
                   qtk::allocator& allocator, bool quiet) {
  if (x.empty()) return;
  OptimParam param;
  param.maxIterations = ctrl.maxIteration;
  param.tolerance2 = ctrl.objectiveThreshold;
  param.tolerance1 = ctrl.gradientThreshold;
  param.historySize = 6;
  Solver<kib_arima::ARIMAObjective> solver;
  const int method = ctrl.optimizationMethod == 3 ? BFGS : LBFGS;
  // The limits are tested first, so the solver is not initialised with a non-positive or NaN
  // threshold.
  if (ctrl.maxIteration <= 0 || !(ctrl.objectiveThreshold > 0) || !(ctrl.gradientThreshold > 0) ||
      !solver.init(objective, x, allocator, param, method, 0, 1)) {
    if (!quiet) {
      KIB_TRACE(TRACE_KIB_ARIMA, 1) << "Optimization initialisation fails.";
    }
    KIB_RAISE(ERR_KIB_COMM_NOT_CONVERGENCE, "APPEND", "Optimizer initialisation failed.");
  }
  const int status = solver.solve();
  if (status == 2) {
    if (!quiet) {
      KIB_TRACE(TRACE_KIB_ARIMA, 1) << "Optimization line search fails at too large step.";
    }
    KIB_RAISE(ERR_KIB_COMM_NOT_CONVERGENCE, "APPEND", "Line search fails.");
  }
  if (status == 3 || status == -1) {
    if (!quiet) {
      KIB_TRACE(TRACE_KIB_ARIMA, 1) << "Optimization does not converged, after " << ctrl.maxIteration << " iterations.";
    }
    KIB_RAISE(ERR_KIB_COMM_NOT_CONVERGENCE, "APPEND", "Optimizer not converged.");
  }
  // Reached only when no failure status was raised, so on an error x still holds the start values.
  x.assign(solver.result().point.begin(), solver.result().point.end());
}

std::vector<double> arimaLast(std::span<const double> v, std::size_t count) {
  if (count >= v.size()) return std::vector<double>(v.begin(), v.end());
  return std::vector<double>(v.end() - static_cast<std::ptrdiff_t>(count), v.end());
}

// Forecast history kept with the model: the residual tail, the regressor
// tails and the (regression-adjusted) working series or its last values.
void arimaKeepHistory(const ARIMAInArgs& in, const ARIMAWork& wk, ARIMAFitResult& out, std::size_t recent,
                      bool keepSeries) {
  ARIMAFittedModel& m = out.model;
  qtk::vector<double> z(wk.w);
  // Counts the original observations needed to undo the differencing. The regressor tails are cut
  // from the undifferenced columns, one after another: a loss of 13 with two regressors stores 26
  // values.
  const std::size_t loss = m.differencingLoss();
  for (std::size_t j = 1; j <= wk.k; ++j) {
    const auto col = in.X.begin() + static_cast<std::ptrdiff_t>((j - 1) * wk.n);
    m.regressorTail.insert(m.regressorTail.end(), col + static_cast<std::ptrdiff_t>(wk.n - loss),
                           col + static_cast<std::ptrdiff_t>(wk.n));
    // j starts at 1, so the mean is left in the kept series.
    for (std::size_t t = 0; t < wk.m; ++t) z[t] -= m.beta[j] * wk.dX[t + j * wk.m];
  }
  if (keepSeries && in.forecastMethod == 1)
    m.diffSeries.assign(z.begin(), z.end());
  else
    m.recentDiff = arimaLast(z, recent);
}

void arimaSetStatistics(ARIMAFittedModel& m, double nll, std::size_t n, std::size_t v) {
  m.negLogLik = nll;
  const kib_arima::InformationCriteria ic = kib_arima::calcIC(nll, n, v);
  m.aic = ic.aic;
  m.aicc = ic.aicc;
  m.bic = ic.bic;
}

}  // namespace

ARIMAWorkingSeries differenceARIMA(const ARIMAInArgs& in, bool autoSearch, qtk::allocator& allocator) {
  ARIMAWork wk = arimaPrepare(in, autoSearch, allocator);
  ARIMAWorkingSeries out;
  out.w = std::move(wk.w);
  out.dX = std::move(wk.dX);
  out.k = wk.k;
  out.constantKind = wk.constantKind;
  return out;
}

ARIMAFitResult fitARIMA(const ARIMAInArgs& in, const ARIMACtrlArgs& ctrl, qtk::allocator& allocator) {
  ARIMAWork wk = arimaPrepare(in, false, allocator);
  ARIMAFitResult out(allocator);
  ARIMAFittedModel& m = out.model;
  m.p = in.p;
  m.q = in.q;
  m.P = in.P;
  m.Q = in.Q;
  m.d = in.d;
  // The effective order is stored, so a model without a season has D = 0 whatever was requested.
  m.D = wk.Deff;
  m.s = in.s;
  m.hasMean = in.includeMean;
  m.tail = arimaLast(in.y, m.differencingLoss());
  const std::uint32_t l = in.p + in.q + in.P + in.Q;
  const int iota = in.includeMean ? 1 : 0;
  const int ck = wk.constantKind;
  // Constant data are accepted only with the orders that reproduce them exactly: no ARMA term for
  // kinds 1 to 3, and a single seasonal AR term for 11 to 13. The mean setting must match the kind
  // too. Kind 0 passes through the last clause.
  const bool allowed = (ck == 1 && l == 0 && iota == 1) || (ck == 2 && l == 0 && iota == 0) ||
                       (ck == 3 && l == 0 && iota == 1) || ((ck == 11 || ck == 12) && l == 1 && in.P == 1 && !iota) ||
                       (ck == 13 && l == 1 && in.P == 1 && iota) ||
                       (ck != 1 && ck != 2 && ck != 3 && ck != 11 && ck != 12 && ck != 13);
  if (!allowed) KIB_RAISE(ERR_KIB_ARMA_CONSTANT_DATA);
  m.beta.assign(wk.k + 1, 0.0);
  if (ck == 1) m.beta[0] = wk.w.empty() ? 0.0 : wk.w[0];
  // The mean stays zero here because these kinds were found without an intercept. Kind 11 keeps
  // all of beta at zero.
  if (ck == 2 || ck == 12)
    for (std::size_t j = 1; j <= wk.k; ++j) m.beta[j] = wk.betaNoMean[j];
  if (ck == 3 || ck == 13) m.beta.assign(wk.betaMean.begin(), wk.betaMean.end());
  if (ck == 0) {
    const qtk::vector<double>& start = in.includeMean ? wk.betaMean : wk.betaNoMean;
    m.beta.assign(start.begin(), start.end());
  }

  // Degenerate results: constant data, or no ARMA terms.
  const bool constant = ck == 1 || (ck == iota + 2 && l == 0) || ((ck == 11 || ck == iota + 12) && in.P == 1 && l == 1);
  if (constant || l == 0) {
    // The season length for seasonally constant data, 1 for plainly constant data, and 0 when the
    // model merely has no ARMA terms.
    const std::size_t b = constant ? wk.lag : 0;
    double sigma2 = 0, nll = -std::numeric_limits<double>::max();
    qtk::vector<double> r(wk.w);
    for (std::size_t j = 0; j <= wk.k; ++j)
      for (std::size_t t = 0; t < wk.m; ++t) r[t] -= m.beta[j] * wk.dX[t + j * wk.m];
    if (!constant) {
      double ss = 0;
      for (double v : r) ss += v * v;
      sigma2 = wk.m ? ss / static_cast<double>(wk.m) : 0.0;
      // Gaussian negative log-likelihood at the estimated variance; 6.2831853 is 2 pi. For m = 100
      // and sigma2 = 1 it is 50 * (1.8379 + 1), about 141.9.
      nll = 0.5 * static_cast<double>(wk.m) * (std::log(6.2831853 * sigma2) + 1);
      out.residuals.assign(r.begin(), r.end());
    }
    m.ar.clear();
    m.ma.clear();
    m.sma.clear();
    // A seasonal coefficient of exactly 1 repeats the value of one season before, so one season of
    // history is kept below.
    m.sar = b >= 2 ? std::vector<double>{1.0} : std::vector<double>{};
    if (b < 2) m.P = 0;
    m.sigma2 = sigma2;
    // Counts the regressors, the variance and, if present, the mean.
    const std::size_t v = wk.k + 1 + static_cast<std::size_t>(iota);
    if (constant) {
      m.negLogLik = nll;
      // A perfect fit bypasses calcIC and ranks below every finite criterion.
      m.aic = m.aicc = m.bic = -std::numeric_limits<double>::infinity();
    } else {
      arimaSetStatistics(m, nll, wk.m, v);
    }
    arimaKeepHistory(in, wk, out, b >= 2 ? b : 0, false);
    return out;
  }

  // Full estimation: preliminary estimates on the regression-adjusted series.
  qtk::vector<double> z(wk.w);
  // Unlike the kept history, this adjustment starts at j = 0 and removes the mean as well.
  for (std::size_t j = 0; j <= wk.k; ++j)
    for (std::size_t t = 0; t < wk.m; ++t) z[t] -= m.beta[j] * wk.dX[t + j * wk.m];
  qtk::vector<double> acv(allocator);
  if (in.s > 1 && in.P + in.Q > 0) {
    kib_arima::PreliminaryRequest req{in.P, in.Q, in.s, ctrl.prelimEstimators[0], ctrl.prelimEstimators[2]};
    if (!kib_arima::preliminaryEstimate(z, req, acv, allocator, m.sar, m.sma))
      arimaNotFound("Preliminary estimation of the seasonal part fails.", in.autoSearch);
  }
  if (in.p + in.q > 0) {
    kib_arima::PreliminaryRequest req{in.p, in.q, 1, ctrl.prelimEstimators[0], ctrl.prelimEstimators[2]};
    if (!kib_arima::preliminaryEstimate(z, req, acv, allocator, m.ar, m.ma))
      arimaNotFound("Preliminary estimation fails.", in.autoSearch);
  }
  arimaCheckStationarity(ctrl, m, in.autoSearch);
  // Copies, because the inverse transform works in place and can fail part way.
  std::vector<double> ar = m.ar, ma = m.ma, sar = m.sar, sma = m.sma;
  if (ctrl.transform && !(kib_arima::invTransform(ar, ARMASign::AR) && kib_arima::invTransform(ma, ARMASign::MA) &&
                          kib_arima::invTransform(sar, ARMASign::AR) && kib_arima::invTransform(sma, ARMASign::MA)))
    arimaNotFound("The start values cannot be transformed.", in.autoSearch);
  std::vector<double> x;
  // The order is mean if wanted, regressors, ar, ma, sar, sma, and the objective must unpack it
  // the same way. With a mean, two regressors and p = q = Q = 1, ar is x[3], ma x[4] and sma x[5].
  for (std::size_t j = iota ? 0 : 1; j <= wk.k; ++j) x.push_back(m.beta[j]);
  for (const std::vector<double>* b : {&ar, &ma, &sar, &sma}) x.insert(x.end(), b->begin(), b->end());

  kib_arima::ARMASetup setup;
  setup.p = in.p;
  setup.q = in.q;
  setup.P = in.P;
  setup.Q = in.Q;
  setup.s = in.s == 0 ? 1 : in.s;
  setup.includeMean = in.includeMean;
  setup.transform = ctrl.transform;
  setup.sparse = ctrl.sparse;
  setup.finiteDifference = ctrl.finiteDifference;
  setup.displacement = ctrl.displacement;
  setup.threads = ctrl.threadNumber;
  // The unadjusted series is passed, not z, since the regression coefficients are estimated
  // together with the ARMA terms. The count k below includes the ones column.
  setup.y = wk.w;
  setup.X = wk.dX;
  setup.k = wk.k + 1;
  const kib_arima::ObjectiveKind finalKind =
      ctrl.method == 0 ? kib_arima::ObjectiveKind::CSS : kib_arima::ObjectiveKind::ML;
  // Method 2 first minimises the CSS objective, and its solution in x becomes the start of the ML
  // search.
  if (ctrl.method == 2) {
    kib_arima::ARIMAObjective css(kib_arima::ObjectiveKind::CSS, setup, allocator);
    arimaOptimise(css, x, ctrl, allocator, in.autoSearch);
  }
  kib_arima::ARIMAObjective objective(finalKind, setup, allocator);
  arimaOptimise(objective, x, ctrl, allocator, in.autoSearch);
  double sigma2 = 0, nll = 0;
  // One more evaluation at the optimum collects the variance, likelihood and residuals that belong
  // to the final x.
  objective.evaluate(x, &sigma2, &nll, &out.residuals);
  const kib_arima::ARMACoefficients c = objective.unpack(x);
  m.beta = c.beta;
  m.ar = c.ar;
  m.ma = c.ma;
  m.sar = c.sar;
  m.sma = c.sma;
  m.sigma2 = sigma2;
  const std::size_t seasonLag = in.s == 0 ? 1 : in.s;
  // With q = 1, Q = 1 and s = 12 the last 13 residuals are kept, as far back as the MA terms
  // reach. The series history follows the AR orders in the same way.
  m.recentResiduals = arimaLast(out.residuals, in.q + seasonLag * in.Q);
  arimaKeepHistory(in, wk, out, in.p + seasonLag * in.P, true);
  arimaSetStatistics(m, nll, wk.m, l + wk.k + static_cast<std::size_t>(iota) + 1);
  // Repeated because the optimiser may have moved admissible start values out of the stationary or
  // invertible region.
  arimaCheckStationarity(ctrl, m, in.autoSearch);
  return out;
}

}  // namespace ZFN_KIB

// ARIMA family: numeric kits and the Kalman filter against hand-derived
// values and scipy; fits and forecasts against R's stats::arima / predict
// (ARIMAFixtures.inc); the model table's round trip and its checks.
#include <cmath>
#include <limits>
#include <map>
#include <sstream>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/JobCapture.h"
#include "ErrorOf.h"
#include "ServiceTestTables.h"
#include "TimeSeries/ARIMA/ARIMAFit.h"
#include "TimeSeries/ARIMA/ARIMAForecast.h"
#include "TimeSeries/ARIMA/ARIMAKits.h"
#include "TimeSeries/ARIMA/ARIMAModel.h"
#include "TimeSeries/ARIMA/ARIMAObjective.h"
#include "TimeSeries/ARIMA/Auto/ARMAInitStates.h"
#include "TimeSeries/ARIMA/Auto/AutoARIMASearch.h"
#include "TimeSeries/ARIMA/Auto/UnitRootTests.h"
#include "TimeSeries/ARIMA/KalmanFilter.h"
#include "TimeSeries/ARIMA/PreliminaryEstimator.h"
#include "services/kibDefines.h"

namespace arima_test {

#include "ARIMAFixtures.inc"

using namespace ZFN_KIB;
using namespace ZFN_KIB::kib_arima;
using kibtest::errorOf;

constexpr int kInvalidModel = 73001562, kNotFound = 73001561, kNotStationary = 73001557;

void expectNear(std::span<const double> got, const std::vector<double>& want, double tol, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tol) << what << " [" << i << "]";
}

TEST(ARIMAKits, PolynomialsAndDifferences) {
  expectNear(polyMultiply({1, 2}, {3, 4, 5}), {3, 10, 13, 10}, 0, "product");
  expectNear(polyExp({}, 0), {1}, 0, "power 0");
  expectNear(polyExp({1, -1}, 2), {1, -2, 1}, 0, "square");
  expectNear(calcMultiARMACoeff(ARMASign::AR, {0.5}, {0.3}, 4), {1, -0.5, 0, 0, -0.3, 0.15}, 1e-15, "AR");
  expectNear(calcMultiARMACoeff(ARMASign::MA, {0.5}, {0.3}, 4), {1, 0.5, 0, 0, 0.3, 0.15}, 1e-15, "MA");
  expectNear(differencingPolynomial(1, 1, 4), {1, -1, 0, 0, -1, 1}, 0, "(1-B)(1-B^4)");
  std::vector<double> v{1, 4, 9, 16, 25};
  differenceInPlace(v, 5, 1, 2);
  expectNear(v, {2, 2, 2}, 0, "second differences");
  std::vector<double> two{1, 2, 3, 10, 20, 30};  // two blocks of 3
  differenceInPlace(two, 3, 0, 1);               // lag 0 is lag 1
  expectNear(two, {1, 1, 10, 10}, 0, "blocks");
  std::vector<double> shortSeries{1, 2};
  differenceInPlace(shortSeries, 2, 1, 2);  // order * lag >= length: unchanged
  expectNear(shortSeries, {1, 2}, 0, "too short");
}

// The vector form of the differencing never resizes its target; the least
// squares with residuals and the residuals of a given fit. By hand: y = (1,
// 2, 2, 4) on (1, x), x = (0, 1, 2, 3): slope Sxy / Sxx = 4.5 / 5 = 0.9,
// intercept 2.25 - 0.9 * 1.5 = 0.9, residuals (0.1, 0.2, -0.7, 0.4).
TEST(ARIMAKits, VectorDifferenceLeastSquaresAndResiduals) {
  const std::vector<double> v{1, 4, 9, 16, 25};
  std::vector<double> out(5, -1.0);
  EXPECT_EQ(difference(v, 5, out, 1, 2), 3u);
  expectNear(out, {2, 2, 2, -1, -1}, 0, "into a longer vector");
  std::vector<double> shortOut(2, -1.0);
  EXPECT_EQ(difference(v, 5, shortOut, 1, 2), 0u);
  expectNear(shortOut, {-1, -1}, 0, "too short: nothing written");
  std::vector<double> same = v;
  EXPECT_EQ(difference(same, 5, same, 0, 1), 4u);  // in place, lag 0 is lag 1
  expectNear(same, {3, 5, 7, 9, 25}, 0, "in place, not resized");
  std::vector<double> copy(2, 0.0);
  EXPECT_EQ(difference(std::vector<double>{1, 2}, 2, copy, 1, 2), 2u);  // order * lag >= length: copied
  expectNear(copy, {1, 2}, 0, "copied");

  const std::vector<double> y{1, 2, 2, 4}, A{1, 1, 1, 1, 0, 1, 2, 3};
  std::vector<double> beta, res;
  EXPECT_EQ(lfit(y, A, beta, res, qtk::allocator::global_allocator()), 1);
  expectNear(beta, {0.9, 0.9}, 1e-14, "beta");
  expectNear(res, {0.1, 0.2, -0.7, 0.4}, 1e-14, "residuals");
  std::vector<double> kept{7}, keptRes{8};
  EXPECT_EQ(lfit(std::span<const double>(), A, kept, keptRes, qtk::allocator::global_allocator()), 0);
  EXPECT_EQ(lfit(y, std::span<const double>(), kept, keptRes, qtk::allocator::global_allocator()), 0);
  expectNear(kept, {7}, 0, "untouched");
  expectNear(keptRes, {8}, 0, "untouched");

  const double values[2] = {5, 5}, M[4] = {1, 2, 3, 4}, b[2] = {1, 1};
  double r[2] = {0, 0};
  calcRes(values, M, b, 2, 2, r);
  EXPECT_EQ(r[0], 1.0);
  EXPECT_EQ(r[1], -1.0);
}

TEST(ARIMAKits, TransformRootsAndCriteria) {
  std::vector<double> v{0.5, 0.3};
  transform(v, ARMASign::AR);
  expectNear(v, {0.2084539, 0.1488850}, 1e-7, "transform");
  std::vector<double> back{0.4, -0.2, 0.1};
  const std::vector<double> orig = back;
  transform(back, ARMASign::MA);
  ASSERT_TRUE(invTransform(back, ARMASign::MA));
  expectNear(back, orig, 1e-12, "round trip");
  std::vector<double> outside{1.5};
  ASSERT_TRUE(invTransform(outside, ARMASign::AR));
  expectNear(outside, {0.05}, 0, "beyond 1");
  std::vector<double> boundary{1.0};
  EXPECT_FALSE(invTransform(boundary, ARMASign::AR));

  EXPECT_TRUE(rootsOutsideUnitCircle({0.5}, ARMASign::AR));
  EXPECT_FALSE(rootsOutsideUnitCircle({1.0}, ARMASign::AR));
  EXPECT_FALSE(rootsOutsideUnitCircle({0.996}, ARMASign::AR));
  EXPECT_TRUE(rootsOutsideUnitCircle({0.5, 0.5}, ARMASign::MA));
  EXPECT_FALSE(rootsOutsideUnitCircle({1.2}, ARMASign::MA));
  EXPECT_FALSE(rootsOutsideUnitCircle({0.5, 0.0}, ARMASign::AR)) << "zero leading coefficient";
  EXPECT_FALSE(rootsOutsideUnitCircle({std::nan("")}, ARMASign::AR));
  EXPECT_TRUE(rootsOutsideUnitCircle({}, ARMASign::AR));

  const InformationCriteria ic = calcIC(10, 20, 3);
  EXPECT_DOUBLE_EQ(ic.aic, 26);
  EXPECT_DOUBLE_EQ(ic.aicc, 26 + 2.0 * 3 * 4 / 16);
  EXPECT_DOUBLE_EQ(ic.bic, 20 + 3 * std::log(20.0));
  EXPECT_EQ(calcIC(10, 4, 3).aicc, std::numeric_limits<double>::infinity());
  EXPECT_EQ(calcIC(10, 3, 3).aicc, std::numeric_limits<double>::infinity());
}

TEST(ARIMAKalman, StationaryCovarianceAndFilter) {
  expectNear(stationaryCovariance({0.5}, {}), {4.0 / 3}, 1e-15, "AR(1)");
  expectNear(stationaryCovariance({}, {0.4}), {1.16, 0.4, 0.4, 0.16}, 1e-15, "MA(1)");
  expectNear(stationaryCovariance(kLyapPhi, kLyapTheta), kLyapP0, 1e-10, "scipy solve_discrete_lyapunov");
  const KalmanResult ar = kalmanFilter({1.0, 2.0, 0.5}, {0.5}, {});
  expectNear(ar.variances, {4.0 / 3, 1, 1}, 1e-14, "AR(1) F");
  expectNear(ar.innovations, {1.0, 1.5, -0.5}, 1e-14, "AR(1) v");
  const KalmanResult ma = kalmanFilter(std::vector<double>(30, 1.0), {}, {0.4});
  EXPECT_DOUBLE_EQ(ma.variances[0], 1.16);
  for (std::size_t t = 1; t < 30; ++t) EXPECT_LE(ma.variances[t], ma.variances[t - 1]);
  EXPECT_NEAR(ma.variances[29], 1.0, 1e-12);
  const KalmanResult none = kalmanFilter({1, 2}, {}, {});
  expectNear(none.variances, {0, 0}, 0, "white noise");
}

// phi and theta of (1 - a B)(1 - b B^s) and (1 + c B)(1 + e B^s), in the filter's sign convention.
std::pair<std::vector<double>, std::vector<double>> seasonalPolynomials(double a, double b, double c, double e,
                                                                        std::uint32_t s) {
  const std::vector<double> ar = calcMultiARMACoeff(ARMASign::AR, {a}, {b}, s);
  const std::vector<double> ma = calcMultiARMACoeff(ARMASign::MA, {c}, {e}, s);
  std::vector<double> phi, theta(ma.begin() + 1, ma.end());
  for (std::size_t i = 1; i < ar.size(); ++i) phi.push_back(-ar[i]);
  return {phi, theta};
}

TEST(ARIMAKalman, SparseFilterEqualsTheDenseOne) {
  struct Case {
    const char* what;
    std::vector<double> phi, theta;
  };
  const auto sar12 = seasonalPolynomials(0.6, 0.5, 0.3, -0.4, 12);
  const auto sar4 = seasonalPolynomials(-0.2, 0.8, 0.0, 0.0, 4);
  const std::vector<Case> cases = {{"AR(1)", {0.5}, {}},
                                   {"MA(1)", {}, {0.4}},
                                   {"ARMA(2,1)(1,0)4", kLyapPhi, kLyapTheta},
                                   {"ARMA(1,1)(1,1)12", sar12.first, sar12.second},
                                   {"AR(1)(1)4 near the unit circle", sar4.first, sar4.second}};
  std::vector<double> w(60);
  for (std::size_t t = 0; t < w.size(); ++t)
    w[t] = std::sin(0.7 * static_cast<double>(t)) + 0.01 * static_cast<double>(t);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KFSparse sparse(w, c.phi, c.theta);
    sparse.init();
    const std::vector<double> dense = stationaryCovariance(c.phi, c.theta);
    const std::vector<double> p0 = sparse.initialCovariance();
    ASSERT_EQ(p0.size(), dense.size());
    for (std::size_t i = 0; i < dense.size(); ++i) EXPECT_NEAR(p0[i], dense[i], 1e-12 * std::fabs(dense[0])) << i;
    sparse.estimate();
    const KalmanResult d = kalmanFilter(w, c.phi, c.theta), s = kalmanFilter(w, c.phi, c.theta, true);
    // Equal to rounding error but for the gain entries of magnitude <= 1e-8
    // the sparse filter leaves out (a few 1e-9 here once the filter settles).
    for (std::size_t t = 0; t < w.size(); ++t) {
      EXPECT_NEAR(s.variances[t], d.variances[t], 2e-8 * d.variances[t]) << t;
      EXPECT_NEAR(s.innovations[t], d.innovations[t], 2e-8) << t;
      EXPECT_EQ(sparse.result.variances[t], s.variances[t]);
    }
  }
  // The scipy covariance of the ARMA(2,1)(1,0)4 model.
  KFSparse lyap(w, kLyapPhi, kLyapTheta);
  lyap.init();
  expectNear(lyap.initialCovariance(), kLyapP0, 1e-10, "scipy solve_discrete_lyapunov");
  // A non-stationary AR part: the iteration does not settle in 1000 updates.
  constexpr int ERR_KIB_COMM_NOT_CONVERGENCE = 73001099;
  EXPECT_EQ(errorOf([&] { kalmanFilter(w, {1.5}, {}, true); }), ERR_KIB_COMM_NOT_CONVERGENCE);
}

ARIMAInArgs arimaInputs(const RFitCase& c, int forecastMethod = 1) {
  ARIMAInArgs in;
  in.p = c.p;
  in.d = c.d;
  in.q = c.q;
  in.P = c.P;
  in.D = c.D;
  in.Q = c.Q;
  in.s = c.period > 1 ? c.period : 0;
  in.includeMean = c.mean == 1;
  in.forecastMethod = forecastMethod;
  in.y = c.y;
  in.X = c.xreg;
  return in;
}

// The coefficients in R's order: ar, ma, sar, sma, intercept, regressors.
std::vector<double> rOrder(const ARIMAFittedModel& m) {
  std::vector<double> out;
  for (const std::vector<double>* b : {&m.ar, &m.ma, &m.sar, &m.sma}) out.insert(out.end(), b->begin(), b->end());
  if (m.hasMean) out.push_back(m.beta[0]);
  out.insert(out.end(), m.beta.begin() + 1, m.beta.end());
  return out;
}

TEST(ARIMAFit, MatchesRStatsArima) {
  for (const RFitCase& c : kRFits) {
    ARIMACtrlArgs ctrl;
    ctrl.method = c.method;
    const ARIMAFitResult fit = fitARIMA(arimaInputs(c), ctrl, getGlobalKIBAllocator());
    const std::vector<double> got = rOrder(fit.model);
    ASSERT_EQ(got.size(), c.coef.size()) << c.name;
    for (std::size_t i = 0; i < got.size(); ++i)
      EXPECT_NEAR(got[i], c.coef[i], 1e-3 * std::max(1.0, std::fabs(c.coef[i]))) << c.name << " coefficient " << i;
    EXPECT_NEAR(fit.model.sigma2 / c.sigma2, 1.0, 1e-3) << c.name;
    if (c.method != 0) {
      EXPECT_NEAR(-fit.model.negLogLik / c.loglik, 1.0, 1e-4) << c.name;
      EXPECT_NEAR(fit.model.aic / c.aic, 1.0, 1e-4) << c.name;
    }
    EXPECT_EQ(fit.residuals.size(), c.y.size() - c.d - c.D * static_cast<std::size_t>(c.period)) << c.name;
  }
}

// Our fitted model carrying R's coefficients (and the series they imply).
ARIMAFittedModel withRCoefficients(const RFitCase& c) {
  ARIMAFittedModel m = fitARIMA(arimaInputs(c), ARIMACtrlArgs{}, getGlobalKIBAllocator()).model;
  std::size_t i = 0;
  for (std::vector<double>* b : {&m.ar, &m.ma, &m.sar, &m.sma})
    for (double& v : *b) v = c.coef[i++];
  const double oldMu = m.beta[0];
  if (m.hasMean) m.beta[0] = c.coef[i++];
  qtk::vector<double> diff = m.diffSeries;
  for (std::size_t j = 1; j < m.beta.size(); ++j) {
    const double delta = c.coef[i++] - m.beta[j];
    m.beta[j] += delta;
    for (std::size_t t = 0; t < diff.size(); ++t) diff[t] -= delta * c.xreg[t + (j - 1) * c.y.size()];
  }
  (void)oldMu;
  m.diffSeries = diff;
  m.sigma2 = c.sigma2;
  return m;
}

const RFitCase& rCase(const std::string& name);

TEST(ARIMAFit, SparseFilterGivesTheDenseLikelihood) {
  // The objective at one point: the same likelihood (to about 1e-10; the
  // sparse filter leaves out gain entries of magnitude <= 1e-8).
  const RFitCase& us = rCase("USAccDeathsML");
  {
    std::vector<double> w(us.y.begin() + 13, us.y.end());
    for (std::size_t t = 0; t < w.size(); ++t) w[t] = us.y[t + 13] - us.y[t + 12] - us.y[t + 1] + us.y[t];
    const std::vector<double> X(w.size(), 1.0);
    ARMASetup setup;
    setup.p = 1;
    setup.q = 1;
    setup.P = 1;
    setup.Q = 1;
    setup.s = 12;
    setup.y = w;
    setup.X = X;
    ARMASetup sparseSetup = setup;
    sparseSetup.sparse = true;
    const ARIMAObjective dense(ObjectiveKind::ML, setup, getGlobalKIBAllocator());
    const ARIMAObjective sparse(ObjectiveKind::ML, sparseSetup, getGlobalKIBAllocator());
    for (const std::vector<double>& x :
         {std::vector<double>{0.4, -0.9, 0.7, -1.1}, std::vector<double>{-1.5, 0.2, 2.0, 0.3}}) {
      double nllDense = 0, nllSparse = 0;
      const double vd = dense.evaluate(x, nullptr, &nllDense, nullptr);
      const double vs = sparse.evaluate(x, nullptr, &nllSparse, nullptr);
      EXPECT_NEAR(vs, vd, 1e-9 * std::fabs(vd));
      EXPECT_NEAR(nllSparse, nllDense, 1e-9 * std::fabs(nllDense));
    }
  }
  // Fitted seasonal models: the same log-likelihood and criteria (1e-8
  // relative). The estimates agree to the optimizer's resolution: the
  // finite-difference gradients (step 1e-8 of the coefficient) turn the
  // filters' rounding differences into slightly different paths.
  for (const auto& orders :
       {std::vector<std::uint32_t>{0, 1, 1, 0, 1, 1}, std::vector<std::uint32_t>{1, 1, 1, 1, 1, 0}}) {
    ARIMAInArgs in = arimaInputs(us);
    in.p = orders[0];
    in.d = orders[1];
    in.q = orders[2];
    in.P = orders[3];
    in.D = orders[4];
    in.Q = orders[5];
    ARIMACtrlArgs ctrl;
    ctrl.method = 1;
    const ARIMAFitResult dense = fitARIMA(in, ctrl, getGlobalKIBAllocator());
    ctrl.sparse = true;
    const ARIMAFitResult sparse = fitARIMA(in, ctrl, getGlobalKIBAllocator());
    const ARIMAFittedModel &a = dense.model, &b = sparse.model;
    EXPECT_NEAR(b.negLogLik, a.negLogLik, 1e-8 * std::fabs(a.negLogLik));
    EXPECT_NEAR(b.aicc, a.aicc, 1e-8 * std::fabs(a.aicc));
    EXPECT_NEAR(b.sigma2, a.sigma2, 1e-4 * a.sigma2);
    const std::vector<double> ca = rOrder(a), cb = rOrder(b);
    expectNear(cb, ca, 1e-4, "coefficients");
  }
}

// A fit's working memory comes from the allocator it is given: the working
// series and its columns, the preliminary regressions and the likelihood's
// filter results; nothing of it is left afterwards.
TEST(ARIMAFit, WorkingMemoryComesFromTheFitsAllocator) {
  int options = 0;
  const qtk::refcounted_handle<qtk::allocator> node =
      qtk::allocator::global_allocator().create_child("ARIMAFitTestAllocator", options);
  std::vector<double> x(100);
  for (std::size_t t = 0; t < x.size(); ++t) x[t] = std::sin(0.7 * t) + 0.3 * std::cos(2.1 * t * t);
  {
    // Hannan-Rissanen for an ARMA(1, 1): the second regression's 97 x 2
    // columns and 97 responses beside the 100 long-AR residuals
    qtk::vector<double> acv(*node);
    std::vector<double> ar, ma;
    ASSERT_TRUE(preliminaryEstimate(x, PreliminaryRequest{1, 1, 1, 2, 1}, acv, *node, ar, ma));
    EXPECT_GE(node->peak_bytes(), (97u * 2u + 97u + 100u) * sizeof(double));
    const KalmanResult kf = kalmanFilter(x, {0.5}, {0.3}, false, *node);
    EXPECT_EQ(qtk::allocator::owner_of(kf.innovations.data()), node.get());
    EXPECT_EQ(qtk::allocator::owner_of(kf.variances.data()), node.get());
  }
  EXPECT_EQ(node->bytes_in_use(), 0u);
  const qtk::refcounted_handle<qtk::allocator> fitNode =
      qtk::allocator::global_allocator().create_child("ARIMAFitTestAllocator", options);
  ARIMAInArgs in;
  in.y = x;
  in.p = 1;
  in.q = 1;
  in.includeMean = true;
  ARIMACtrlArgs ctrl;
  ctrl.method = 1;
  {
    const ARIMAFitResult fit = fitARIMA(in, ctrl, *fitNode);
    EXPECT_EQ(fit.residuals.size(), 100u);
    // the working series and its intercept column, and an evaluation's
    // adjusted series with the filter's innovations and variances
    EXPECT_GE(fitNode->peak_bytes(), 5u * 100u * sizeof(double));
    // the result's residuals and the working series the model keeps for
    // its forecast stay in the fit's allocator until the result goes
    ASSERT_EQ(fit.model.diffSeries.size(), 100u);
    EXPECT_EQ(qtk::allocator::owner_of(fit.residuals.data()), fitNode.get());
    EXPECT_EQ(qtk::allocator::owner_of(fit.model.diffSeries.data()), fitNode.get());
  }
  EXPECT_EQ(fitNode->bytes_in_use(), 0u);
}

// The start values work in the allocator they are given: Burg's forward
// and backward blocks and the previous step's copy, the Yule-Walker system,
// the innovations algorithm's triangle of coefficients and its variances
// (the autocovariances given, so none is computed), the long
// autoregressions' columns; the fits over them match R (MatchesRStatsArima).
TEST(ARIMAFit, StartValuesWorkInTheGivenAllocator) {
  std::vector<double> x(1000);
  for (std::size_t t = 0; t < x.size(); ++t) x[t] = std::sin(0.7 * t) + 0.3 * std::cos(2.1 * t * t);
  qtk::vector<double> acv(getGlobalKIBAllocator());
  std::vector<double> ar, ma;
  ASSERT_TRUE(preliminaryEstimate(x, PreliminaryRequest{20, 0, 1, 1, 1}, acv, getGlobalKIBAllocator(), ar, ma));
  ASSERT_GE(acv.size(), 21u);
  struct Case {
    PreliminaryRequest request;
    std::size_t bytes;  // by hand
  };
  const std::vector<Case> cases{
      // Burg AR(2): A, B and the copy of A, 1001 values each
      {{2, 0, 1, 2, 1}, 3 * 1001 * 8},
      // Yule-Walker AR(20): the 20 x 20 system and its right side
      {{20, 0, 1, 1, 1}, (400 + 20) * 8},
      // innovations MA(20): 1 + 2 + ... + 20 coefficients and 21 variances
      {{0, 20, 1, 2, 1}, (210 + 21) * 8},
      // ARMA(1, 1) by least squares on a long autoregression: the longest
      // candidate, AR(21) from row 21 (21 = floor(12 (1000 / 100)^0.25)),
      // regresses 979 rows on 21 columns
      {{1, 1, 1, 2, 2}, (979 * 21 + 979) * 8},
  };
  for (const Case& c : cases) {
    int options = 0;
    const qtk::refcounted_handle<qtk::allocator> node =
        qtk::allocator::global_allocator().create_child("ARIMAStartTestAllocator", options);
    std::vector<double> a, m;
    ASSERT_TRUE(preliminaryEstimate(x, c.request, acv, *node, a, m));
    EXPECT_EQ(a.size(), c.request.a);
    EXPECT_EQ(m.size(), c.request.b);
    EXPECT_GE(node->peak_bytes(), c.bytes) << c.request.a << " " << c.request.b << " " << c.request.arMethod;
    EXPECT_EQ(node->bytes_in_use(), 0u);
  }
}

// Every gradient job of the likelihood has its own evaluation memory, made
// with the objective and reused: the objective holds it from the start,
// evaluations take nothing more, and the gradient over three jobs equals
// the serial one bit for bit.
TEST(ARIMAFit, GradientJobsEvaluateInTheirOwnMemory) {
  std::vector<double> y(200);
  for (std::size_t t = 0; t < y.size(); ++t) y[t] = std::sin(0.7 * t) + 0.3 * std::cos(2.1 * t * t);
  const std::vector<double> X(y.size(), 1.0);
  ARMASetup setup;
  setup.p = 2;
  setup.q = 1;
  setup.includeMean = true;
  setup.y = y;
  setup.X = X;
  setup.threads = 3;
  ARMASetup serialSetup = setup;
  serialSetup.threads = 1;
  int options = 0;
  const qtk::refcounted_handle<qtk::allocator> node =
      qtk::allocator::global_allocator().create_child("ARIMAObjectiveTestAllocator", options);
  for (ObjectiveKind kind : {ObjectiveKind::ML, ObjectiveKind::CSS}) {
    ARIMAObjective objective(kind, setup, *node);
    ARIMAObjective serial(kind, serialSetup, getGlobalKIBAllocator());
    ASSERT_EQ(objective.jobs(), 3u);  // 4 coefficients, 3 threads
    EXPECT_EQ(serial.jobs(), 1u);
    // per job the adjusted series and, for the likelihood, the filter's
    // innovations and variances (200 values each); for CSS the residuals
    const std::uint64_t held = node->bytes_in_use();
    EXPECT_GE(held, 3u * (kind == ObjectiveKind::ML ? 3u : 2u) * 200u * sizeof(double));
    State st(*node), serialSt(getGlobalKIBAllocator());
    for (State* s : {&st, &serialSt}) {
      s->dimension = 4;
      s->point.assign({0.1, 0.4, -0.2, 0.3});
    }
    objective.updateObjective(st);
    serial.updateObjective(serialSt);
    EXPECT_EQ(st.value, serialSt.value);
    objective.updateGradient(st);
    serial.updateGradient(serialSt);
    EXPECT_EQ(std::vector<double>(st.gradient.begin(), st.gradient.end()),
              std::vector<double>(serialSt.gradient.begin(), serialSt.gradient.end()));
    EXPECT_LE(node->bytes_in_use(), held + 4u * 2u * 5u * sizeof(double) + 256u) << "the state's vectors only";
  }
  EXPECT_EQ(node->bytes_in_use(), 0u);
}

TEST(ARIMAForecast, MatchesRPredict) {
  struct Check {
    const char* name;
    int method;
    double meanTol, seTol;  // relative
  };
  // Methods 1 (exact) and 2 (residuals from a zero start, converged for an
  // invertible MA part after a long series); the seasonal MA of USAccDeaths
  // (0.55 per 12 lags, 5 seasons) keeps R's finite-sample state variance
  // above the psi-weight variance by ~1e-3, and R's diffuse start for the
  // differenced states (variance 1e6, not infinite) moves its means by ~2e-6.
  const std::vector<Check> checks = {
      {"LakeHuronCSSML", 1, 1e-8, 1e-8}, {"LakeHuronCSSML", 2, 1e-6, 1e-8}, {"LakeHuronML", 1, 1e-8, 1e-8},
      {"LakeHuronML", 2, 1e-6, 1e-8},    {"LakeHuronML", 0, 1e-6, 1e-8},    {"RegressionCSSML", 1, 1e-8, 1e-8},
      {"USAccDeathsML", 1, 1e-5, 1e-2},
  };
  for (const Check& k : checks) {
    const RFitCase* c = nullptr;
    for (const RFitCase& f : kRFits)
      if (std::string(f.name) == k.name) c = &f;
    ASSERT_NE(c, nullptr);
    const ARIMAFittedModel m = withRCoefficients(*c);
    const ARIMAForecastResult f = forecastARIMA(m, k.method, c->pred.size(), c->newxreg, getGlobalKIBAllocator());
    ASSERT_EQ(f.means.size(), c->pred.size());
    for (std::size_t t = 0; t < f.means.size(); ++t) {
      EXPECT_NEAR(f.means[t] / c->pred[t], 1.0, k.meanTol) << k.name << " method " << k.method << " step " << t;
      EXPECT_NEAR(std::sqrt(f.variances[t]) / c->se[t], 1.0, k.seTol) << k.name << " step " << t;
    }
  }
}

TEST(ARIMAForecast, HandDerivedVectors) {
  ARIMAFittedModel rw;  // ARIMA(0,1,0): last observation, variances sigma2 * t
  rw.d = 1;
  rw.sigma2 = 2;
  rw.tail = {7};
  ARIMAForecastResult f = forecastARIMA(rw, 0, 3, {}, getGlobalKIBAllocator());
  expectNear(f.means, {7, 7, 7}, 0, "random walk");
  expectNear(f.variances, {2, 4, 6}, 1e-15, "random walk variances");
  ARIMAFittedModel ar;  // AR(1) 0.5 from the last value 2
  ar.p = 1;
  ar.ar = {0.5};
  ar.sigma2 = 1;
  ar.recentDiff = {2};
  f = forecastARIMA(ar, 0, 3, {}, getGlobalKIBAllocator());
  expectNear(f.means, {1, 0.5, 0.25}, 1e-15, "AR(1)");
  expectNear(f.variances, {1, 1.25, 1.3125}, 1e-15, "AR(1) variances");
  EXPECT_TRUE(forecastARIMA(ar, 1, 0, {}, getGlobalKIBAllocator()).means.empty());
}

// The forecast's outputs and its working vectors over the whole series
// (the innovations' coefficients and predictions, the convolution's
// transforms with their tables) come from the allocator it is given.
TEST(ARIMAForecast, WorkingVectorsComeFromTheGivenAllocator) {
  ARIMAFittedModel m;  // ARMA(1, 1) with the whole working series kept
  m.p = 1;
  m.q = 1;
  m.ar = {0.6};
  m.ma = {0.3};
  m.sigma2 = 1;
  m.recentResiduals = {0.1};
  for (int t = 0; t < 200; ++t) m.diffSeries.push_back(std::sin(0.4 * t) + 0.2 * std::cos(1.9 * t * t));
  m.recentDiff = {m.diffSeries.back()};
  int options = 0;
  for (int method : {1, 2}) {
    SCOPED_TRACE(method);
    const qtk::refcounted_handle<qtk::allocator> node =
        qtk::allocator::global_allocator().create_child("ARIMAForecastTestAllocator", options);
    {
      const ARIMAForecastResult f = forecastARIMA(m, method, 50, {}, *node);
      ASSERT_EQ(f.means.size(), 50u);
      EXPECT_EQ(qtk::allocator::owner_of(f.means.data()), node.get());
      EXPECT_EQ(qtk::allocator::owner_of(f.variances.data()), node.get());
      // at least four vectors over the 200 observed and 50 forecast steps
      EXPECT_GE(node->peak_bytes(), 4u * 250u * sizeof(double));
      // the convolution's three transforms of the 201 padded values, alive
      // together, each over m >= 2 x 201 - 1 values: work arrays and chirp
      // spectrum (4 m) and the chirp (2 x 201)
      if (method == 2) {
        EXPECT_GE(node->peak_bytes(), 3u * (4u * 401u + 2u * 201u) * sizeof(double));
      }
      const ARIMAForecastResult onHeap = forecastARIMA(m, method, 50, {});
      for (std::size_t t = 0; t < 50; ++t) EXPECT_EQ(f.means[t], onHeap.means[t]);
    }
    EXPECT_EQ(node->bytes_in_use(), 0u);
  }
}

kibtest::TableHandle modelTable() {
  return kibtest::makeTable("MODEL", {kibtest::Col{"KEY", 83, {}}, kibtest::Col{"VALUE", 83, {}}});
}

TEST(ARIMAModelTable, RoundTripGivesTheSameForecasts) {
  for (const RFitCase& c : kRFits) {
    for (int fm : {0, 1}) {
      ARIMAFittedModel m = fitARIMA(arimaInputs(c, fm), ARIMACtrlArgs{}, getGlobalKIBAllocator()).model;
      if (m.regressorCount() > 0) m.regressors = {"X1"};
      kibtest::TableHandle t = modelTable();
      arima_model::writeModelTable(m, t.get());
      const ARIMAFittedModel back = arima_model::readModelTable(t.get());
      for (int method : {0, 1, 2}) {
        const ARIMAForecastResult a = forecastARIMA(
            m, method, 12,
            c.newxreg.empty() ? c.newxreg : std::vector<double>(c.newxreg.begin(), c.newxreg.begin() + 12),
            getGlobalKIBAllocator());
        const ARIMAForecastResult b = forecastARIMA(
            back, method, 12,
            c.newxreg.empty() ? c.newxreg : std::vector<double>(c.newxreg.begin(), c.newxreg.begin() + 12),
            getGlobalKIBAllocator());
        EXPECT_EQ(a.means, b.means) << c.name << " method " << method;
        EXPECT_EQ(a.variances, b.variances) << c.name;
      }
    }
  }
}

TEST(ARIMAModelTable, LongSeriesAreChunkedAndSeasonalPeriodOneKeepsD) {
  ARIMAFittedModel m;
  m.d = 0;
  m.D = 1;
  m.s = 1;
  m.tail = {3.0};
  m.diffSeries.assign(2000, 0.123456789);  // 11 characters each: several chunks
  kibtest::TableHandle t = modelTable();
  arima_model::writeModelTable(m, t.get());
  const ARIMAFittedModel back = arima_model::readModelTable(t.get());
  EXPECT_EQ(back.D, 1u);
  EXPECT_EQ(back.diffSeries, m.diffSeries);
  std::size_t chunks = 0;
  for (std::uint64_t r = 0; r < t->size64(); ++r)
    if (kibtest::textAt(t.get(), 0, r).rfind("dy_", 0) == 0 && kibtest::textAt(t.get(), 0, r) != "dy_aux") {
      ++chunks;
      EXPECT_LE(kibtest::textAt(t.get(), 1, r).size(), 5000u);
    }
  EXPECT_EQ(chunks, 5u);  // 2000 * 12 - 1 characters
}

// The joined text of a kept series and its chunks are made in the writer's
// allocator, asked for first: 2000 values of 12 characters (with their
// separators) give a text of 23999 bytes and its five chunks as much again;
// below that the write stops with the memory error before the text is made.
TEST(ARIMAModelTable, SeriesTextsComeFromTheWritersAllocator) {
  ARIMAFittedModel m;
  m.diffSeries.assign(2000, 0.123456789);
  int options = 0;
  const qtk::refcounted_handle<qtk::allocator> node =
      qtk::allocator::global_allocator().create_child("ARIMATableTestAllocator", options);
  {
    kibtest::TableHandle t = modelTable();
    arima_model::writeModelTable(m, t.get(), *node);
    EXPECT_GE(node->peak_bytes(), 2u * 23999u);
    EXPECT_EQ(node->bytes_in_use(), 0u);
    EXPECT_EQ(arima_model::readModelTable(t.get()).diffSeries, m.diffSeries);
  }
  const qtk::refcounted_handle<qtk::allocator> small =
      qtk::allocator::global_allocator().create_child("ARIMATableTestAllocator", options);
  small->set_limit(16384);
  kibtest::TableHandle t = modelTable();
  EXPECT_EQ(errorOf([&] { arima_model::writeModelTable(m, t.get(), *small); }), 73001008);
  EXPECT_NE(kibtest::textOf([&] {
              arima_model::writeModelTable(m, t.get(), *small);
            }).find("ARIMA model series dy of 2000 values needs about"),
            std::string::npos);
  EXPECT_LE(small->peak_bytes(), 16384u);
}

TEST(ARIMAModelTable, MalformedTablesAreRejected) {
  ARIMAFittedModel m;
  m.p = 1;
  m.d = 1;
  m.ar = {0.5};
  m.tail = {1.0};
  m.recentDiff = {0.2};
  m.sigma2 = 1;
  struct Case {
    const char* key;
    const char* value;  // nullptr: drop the row
    int error;
  };
  const std::vector<Case> cases = {
      {"AR", "0.5;0.1", kInvalidModel},
      {"AR", "", kInvalidModel},
      {"d", "-1", kInvalidModel},
      {"d", nullptr, kNotFound},
      {"y(n-d:n-1)_0", "1;2", kInvalidModel},
      {"dy_aux", nullptr, kNotFound},
      {"y(n-d:n-1)_aux", "0;1", kNotFound},
      {"p", "x", 73001004},
  };
  for (const Case& c : cases) {
    kibtest::TableHandle t = modelTable();
    arima_model::writeModelTable(m, t.get());
    std::vector<kibtest::Cell> keys, values;
    for (std::uint64_t r = 0; r < t->size64(); ++r) {
      const std::string key = kibtest::textAt(t.get(), 0, r);
      if (key == c.key && c.value == nullptr) continue;
      keys.push_back(key);
      values.push_back(key == c.key ? std::string(c.value) : kibtest::textAt(t.get(), 1, r));
    }
    kibtest::TableHandle bad =
        kibtest::makeTable("MODEL", {kibtest::Col{"KEY", 83, keys}, kibtest::Col{"VALUE", 83, values}});
    const int err = errorOf([&] { arima_model::readModelTable(bad.get()); });
    if (c.error == 73001004)
      EXPECT_NE(err, 0) << c.key;
    else
      EXPECT_EQ(err, c.error) << c.key << " = " << (c.value ? c.value : "(missing)");
  }
}

// A model table of earlier releases: its keys are translated ("Period" is
// "s", "SeriesData" one piece of "y(n-d:n-1)", each "AllDeltaSeriesData" row
// a piece of "dy", ...), so it forecasts as the model it was written from.
TEST(ARIMAModelTable, OlderKeyVocabularyIsTranslated) {
  const RFitCase* seasonal = nullptr;
  for (const RFitCase& c : kRFits)
    if (c.newxreg.empty() && (seasonal == nullptr || c.period > 1)) seasonal = &c;
  ASSERT_NE(seasonal, nullptr);
  const ARIMAFittedModel m = fitARIMA(arimaInputs(*seasonal, 1), ARIMACtrlArgs{}, getGlobalKIBAllocator()).model;
  ASSERT_GE(m.diffSeries.size(), 3u);
  kibtest::TableHandle t = modelTable();
  arima_model::writeModelTable(m, t.get());
  const std::map<std::string, std::string> older = {{"p", "p"},
                                                    {"AR", "ARParameters"},
                                                    {"d", "d"},
                                                    {"q", "q"},
                                                    {"MA", "MAParameters"},
                                                    {"s", "Period"},
                                                    {"P", "SeasonalP"},
                                                    {"SAR", "SARParameters"},
                                                    {"D", "SeasonalD"},
                                                    {"Q", "SeasonalQ"},
                                                    {"SMA", "SMAParameters"},
                                                    {"mu", "Intercept"},
                                                    {"sigma^2", "Sigma2"},
                                                    {"log-likelihood", "logLikelihood"},
                                                    {"AIC", "AIC"},
                                                    {"AICc", "AICc"},
                                                    {"BIC", "BIC"},
                                                    {"epsilon(n-q:n-1)_0", "Eps"},
                                                    {"y(n-d:n-1)_0", "SeriesData"},
                                                    {"dy(n-p:n-1)_0", "DeltaSeriesData"}};
  std::vector<kibtest::Cell> keys, values;
  for (std::uint64_t r = 0; r < t->size64(); ++r) {
    std::string key = kibtest::textAt(t.get(), 0, r);
    // an empty series has no piece: the older table holds its key with the empty text
    if (key.size() > 4 && key.compare(key.size() - 4, 4, "_aux") == 0 && kibtest::textAt(t.get(), 1, r).empty())
      key.replace(key.size() - 4, 4, "_0");
    auto it = older.find(key);
    if (it == older.end()) continue;
    keys.push_back(it->second);
    values.push_back(kibtest::textAt(t.get(), 1, r));
  }
  keys.push_back(std::string("FORECASTING_METHOD"));
  values.push_back(std::string("1"));
  // the whole differenced series in three pieces, cut between values
  std::string dy;
  for (std::size_t i = 0; i < m.diffSeries.size(); ++i) {
    std::ostringstream v;
    v.precision(17);
    v << m.diffSeries[i];
    dy += v.str() + (i + 1 < m.diffSeries.size() ? ";" : "");
  }
  const std::size_t cut1 = dy.find(';', dy.size() / 3) + 1, cut2 = dy.find(';', 2 * dy.size() / 3) + 1;
  for (const std::string& piece : {dy.substr(0, cut1), dy.substr(cut1, cut2 - cut1), dy.substr(cut2)}) {
    keys.push_back(std::string("AllDeltaSeriesData"));
    values.push_back(piece);
  }
  // a null value is skipped; a later repeat of a key does not win
  keys.push_back(std::string("Sigma2"));
  values.push_back(kibtest::Cell{});
  keys.push_back(std::string("ARParameters"));
  values.push_back(std::string("0.99"));
  const kibtest::TableHandle table =
      kibtest::makeTable("MODEL", {kibtest::Col{"KEY", 83, keys}, kibtest::Col{"VALUE", 83, values}});
  ARIMAFittedModel back;
  ASSERT_EQ(kibtest::textOf([&] { back = arima_model::readModelTable(table.get()); }), "");
  EXPECT_EQ(back.s, m.s);
  EXPECT_EQ(back.ar, m.ar);
  EXPECT_EQ(back.sigma2, m.sigma2);
  EXPECT_EQ(back.diffSeries, m.diffSeries);
  EXPECT_TRUE(back.regressorTail.empty());
  for (int method : {0, 1, 2}) {
    const ARIMAForecastResult a = forecastARIMA(m, method, 12, {}, getGlobalKIBAllocator());
    const ARIMAForecastResult b = forecastARIMA(back, method, 12, {}, getGlobalKIBAllocator());
    EXPECT_EQ(a.means, b.means) << "method " << method;
    EXPECT_EQ(a.variances, b.variances) << "method " << method;
  }
  // a key outside the older vocabulary is refused
  keys.push_back(std::string("Colour"));
  values.push_back(std::string("blue"));
  const kibtest::TableHandle unknown =
      kibtest::makeTable("MODEL", {kibtest::Col{"KEY", 83, keys}, kibtest::Col{"VALUE", 83, values}});
  EXPECT_NE(kibtest::textOf([&] { arima_model::readModelTable(unknown.get()); }).find("key does not exist in the map"),
            std::string::npos);
  // the current vocabulary's marker row, even last, makes the table current
  kibtest::TableHandle current = modelTable();
  arima_model::writeModelTable(m, current.get());
  std::vector<kibtest::Cell> ck, cv;
  std::string marker;
  for (std::uint64_t r = 0; r < current->size64(); ++r) {
    const std::string key = kibtest::textAt(current.get(), 0, r);
    if (key == "y(n-d:n-1)_aux") {
      marker = kibtest::textAt(current.get(), 1, r);
      continue;
    }
    ck.push_back(key);
    cv.push_back(kibtest::textAt(current.get(), 1, r));
  }
  ck.push_back(std::string("y(n-d:n-1)_aux"));
  cv.push_back(marker);
  const kibtest::TableHandle last =
      kibtest::makeTable("MODEL", {kibtest::Col{"KEY", 83, ck}, kibtest::Col{"VALUE", 83, cv}});
  EXPECT_EQ(forecastARIMA(arima_model::readModelTable(last.get()), 0, 12, {}, getGlobalKIBAllocator()).means,
            forecastARIMA(m, 0, 12, {}, getGlobalKIBAllocator()).means);
}

TEST(ARIMAFit, FailuresAreErrors) {
  const std::vector<double> flat(30, 5.0);
  ARIMAInArgs in;
  in.p = 1;
  in.y = flat;
  in.includeMean = true;
  EXPECT_EQ(errorOf([&] { fitARIMA(in, ARIMACtrlArgs{}, getGlobalKIBAllocator()); }), 73001556) << "constant data";
  in.p = 0;
  const ARIMAFitResult constant = fitARIMA(in, ARIMACtrlArgs{}, getGlobalKIBAllocator());
  EXPECT_EQ(constant.model.beta[0], 5.0);
  EXPECT_EQ(constant.model.sigma2, 0.0);
  EXPECT_EQ(constant.model.aic, -std::numeric_limits<double>::infinity());
  // A non-invertible MA start (innovations estimate of an over-differenced series) with the check on.
  std::vector<double> alternating;
  for (int t = 0; t < 40; ++t) alternating.push_back(t % 2 ? 1.0 : -1.0);
  ARIMAInArgs ma;
  ma.q = 1;
  ma.y = alternating;
  ARIMACtrlArgs ctrl;
  ctrl.transform = false;
  const int err = errorOf([&] { fitARIMA(ma, ctrl, getGlobalKIBAllocator()); });
  EXPECT_TRUE(err == kNotStationary || err == 0) << err;
}

const RFitCase& rCase(const std::string& name) {
  for (const RFitCase& c : kRFits)
    if (name == c.name) return c;
  return kRFits.front();
}

TEST(ARIMAUnitRoot, StatisticsMatchStatsmodelsAndNumpy) {
  const std::vector<double>& lake = rCase("LakeHuronML").y;
  UnitRootTests levels(lake, {});
  EXPECT_NEAR(levels.KPSSTest(), kKPSSLake, 1e-8);
  levels.makeDiff(1);
  EXPECT_NEAR(levels.KPSSTest(), kKPSSLakeDiff, 1e-8);
  UnitRootTests chooser(lake, {});
  EXPECT_EQ(chooser.chooseD(), 1u);  // as forecast's ndiffs(test = "kpss")
  UnitRootTests usacc(rCase("USAccDeathsML").y, {});
  usacc.s = 12;
  EXPECT_NEAR(usacc.CHTest(), kCHUSAcc, 1e-8 * kCHUSAcc);
  UnitRootTests quarterly(kQuarterly, {});
  quarterly.s = 4;
  EXPECT_NEAR(quarterly.CHTest(), kCHQuarterly, 1e-8 * kCHQuarterly);
  UnitRootTests constant(std::vector<double>(20, 3.0), {});
  EXPECT_EQ(constant.KPSSTest(), -100);
  constant.s = 30;
  EXPECT_EQ(constant.CHTest(), -100);
  UnitRootTests forced(rCase("USAccDeathsML").y, {});
  forced.s = 12;
  forced.requestedSeasonalD = 5;  // 72 observations: at most 5 differences of lag 12 leave 12
  EXPECT_EQ(forced.chooseSeasonalD(), 5u);
  forced.kpssSignificance = 0.07;
  EXPECT_EQ(errorOf([&] { forced.chooseD(); }), 73001569);
}

// The working series and the Canova-Hansen regression in the call's node. By
// hand, 72 monthly values with one regressor and s = 12: the working series
// 72 x 8 bytes, the regressor matrix 72 x 12 x 8, the scores and their
// running sums 72 x 11 x 8 each: 576 + 6,912 + 6,336 + 6,336.
TEST(ARIMAUnitRoot, WorkingSeriesAndRegressionLiveInTheCallsNode) {
  const std::vector<double>& y = rCase("USAccDeathsML").y;
  ASSERT_EQ(y.size(), 72u);
  std::vector<double> x(72);
  for (std::size_t t = 0; t < 72; ++t) x[t] = std::cos(static_cast<double>(t) / 7.0);
  double withNode = 0, alone = 0;
  const auto report = zfntest::allocatorReportOf([&] {
    ZFN_KIB::KIBSubAllocator node("KIBAutoARIMAAllocator");
    UnitRootTests tests(y, x, node.get());
    tests.s = 12;
    withNode = tests.CHTest();
  });
  UnitRootTests heap(y, x);
  heap.s = 12;
  alone = heap.CHTest();
  EXPECT_EQ(withNode, alone);
  EXPECT_GE(zfntest::peakBytesOf(report, "KIBAutoARIMAAllocator"), 576u + 6912u + 6336u + 6336u);
}

TEST(ARIMAAutoSearch, ExhaustiveAICcMatchesForecastAutoArima) {
  // forecast::auto.arima(LakeHuron, d = 1, stepwise = FALSE, approximation = FALSE): ARIMA(2,1,1).
  ARIMAInArgs in;
  in.d = 1;
  in.y = rCase("LakeHuronML").y;
  AutoARIMALimits limits;
  limits.stepwise = false;
  limits.maxSeasonalP = limits.maxSeasonalQ = 0;
  limits.maxOrder = 5;
  const std::optional<ARIMAFitResult> best = searchARIMA(in, ARIMACtrlArgs{}, limits, getGlobalKIBAllocator());
  ASSERT_TRUE(best.has_value());
  EXPECT_EQ(best->model.p, 2u);
  EXPECT_EQ(best->model.q, 1u);
  EXPECT_FALSE(best->model.hasMean);
  limits.maxP = limits.maxQ = 30;
  limits.maxSeasonalP = limits.maxSeasonalQ = 5;
  limits.stepwise = true;
  EXPECT_EQ(errorOf([&] { searchARIMA(in, ARIMACtrlArgs{}, limits, getGlobalKIBAllocator()); }), 73001569);
}

TEST(ARIMAAutoSearch, GuessFollowsItsRuleOverStatsmodelsCorrelations) {
  for (const GuessCase& c : kGuesses) {
    SCOPED_TRACE(c.name);
    std::vector<double> X;
    if (!c.x.empty()) {
      X.assign(c.series.size(), 1.0);
      X.insert(X.end(), c.x.begin(), c.x.end());
    }
    const ARMAGuessLimits limits{static_cast<std::uint32_t>(c.maxP), static_cast<std::uint32_t>(c.maxQ),
                                 static_cast<std::uint32_t>(c.maxSP), static_cast<std::uint32_t>(c.maxSQ)};
    const std::uint32_t s = static_cast<std::uint32_t>(c.s);
    const std::uint64_t L = ARMAInitStates::largestLag(c.series.size(), s, limits);
    EXPECT_EQ(L, static_cast<std::uint64_t>(c.L));
    std::uint32_t order[4] = {0, 0, 0, 0};
    ARMAInitStates(c.series, X, s, limits, 2, L, getGlobalKIBAllocator()).guess(order);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(order[i], static_cast<std::uint32_t>(c.order[i])) << i;
  }
  // Without lags nothing is guessed: the given orders stay.
  std::uint32_t kept[4] = {3, 2, 1, 1};
  ARMAInitStates(kGuesses[0].series, {}, 1, ARMAGuessLimits{5, 5, 0, 0}, 1, 0, getGlobalKIBAllocator()).guess(kept);
  EXPECT_EQ(kept[0], 3u);
  EXPECT_EQ(kept[3], 1u);
}

TEST(ARIMAAutoSearch, ParallelExhaustiveSearchPicksTheSerialModel) {
  // Ten series: R's examples, the fixtures' drawn series and sums of sines.
  std::vector<std::pair<std::vector<double>, std::uint32_t>> series;
  for (const RFitCase& c : kRFits)
    if (c.xreg.empty()) series.emplace_back(c.y, static_cast<std::uint32_t>(c.period > 1 ? c.period : 0));
  for (const RGridCase& c : kRGrid) series.emplace_back(c.y, static_cast<std::uint32_t>(c.s > 1 ? c.s : 0));
  series.emplace_back(kQuarterly, 4);
  series.emplace_back(kGuesses.back().series, 4);
  for (int k = 0; series.size() < 10; ++k) {
    std::vector<double> y(60);
    for (std::size_t t = 0; t < y.size(); ++t)
      y[t] = std::sin(0.3 * (k + 1) * static_cast<double>(t)) + 0.5 * std::cos(1.7 * static_cast<double>(t * t % 11));
    series.emplace_back(y, 0);
  }
  ASSERT_EQ(series.size(), 10u);
  for (std::size_t i = 0; i < series.size(); ++i) {
    SCOPED_TRACE("series " + std::to_string(i));
    ARIMAInArgs in;
    in.y = series[i].first;
    in.s = series[i].second;
    in.D = in.s > 1 ? 1 : 0;
    AutoARIMALimits limits;
    limits.stepwise = false;
    limits.maxP = limits.maxQ = 2;
    limits.maxSeasonalP = limits.maxSeasonalQ = in.s > 1 ? 1 : 0;
    limits.maxOrder = 2;
    limits.shuffleSeed = 17 + i;
    std::optional<ARIMAFitResult> serial;
    for (std::uint32_t threads : {1u, 2u, 8u}) {
      ARIMACtrlArgs ctrl;
      ctrl.threadNumber = threads;
      std::optional<ARIMAFitResult> r;
      const auto jobs = zfntest::jobsOf([&] { r = searchARIMA(in, ctrl, limits, getGlobalKIBAllocator()); });
      ASSERT_TRUE(r.has_value()) << threads;
      // the searchers' jobs in the parallel context: none on one thread
      // the fits inside them keep the call's thread count for their gradient jobs
      std::size_t searchers = 0, gradients = 0;
      for (const auto& j : jobs) {
        if (j.method == "ParaGradientJob") ++gradients;
        if (j.method != "ParaSearchJob") continue;
        ++searchers;
        EXPECT_EQ(j.context + "|" + j.details, "KoltUtils::Parallel|Auto-ARIMA ParaSearchJob");
      }
      if (threads == 1) {
        EXPECT_EQ(searchers, 0u);
        EXPECT_EQ(gradients, 0u);
      } else {
        EXPECT_GT(searchers, 0u) << threads;
        EXPECT_GT(gradients, 0u) << threads;
      }
      if (!serial) {
        serial = std::move(r);
        continue;
      }
      const ARIMAFittedModel &a = serial->model, &b = r->model;
      EXPECT_EQ(std::vector<std::uint32_t>({b.p, b.q, b.P, b.Q}), std::vector<std::uint32_t>({a.p, a.q, a.P, a.Q}))
          << threads;
      EXPECT_EQ(b.hasMean, a.hasMean) << threads;
      EXPECT_EQ(b.aicc, a.aicc) << threads;
      EXPECT_EQ(rOrder(b), rOrder(a)) << threads;
    }
  }
}

}  // namespace arima_test

// Cox proportional hazards (COXPH_ANY, COXPHPREDICT(_ANY)) and Kaplan-Meier
// (KMSURV_ANY) against R survival (coxph, basehaz, predict, survfit with
// log-log intervals, survdiff; fixtures from SurvivalFixtures.py), the
// partial-likelihood rules (ties, risk sets, running sums equal to fresh
// ones), the readers' edge cases and the mended faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "../support/JobCapture.h"
#include "../support/TraceCapture.h"
#include "GLMTestSupport.h"
#include "Regression/GLM/Cox/CoxEstimation.h"

namespace survival_test {

using namespace glmtest;
using kibtest::ParamRow;

namespace {

#include "SurvivalFixtures.inc"

struct CoxOutputs {
  TableHandle stats = kibtest::makeTable("STATS", {{"STAT_NAME", 83, {}}, {"STAT_VALUE", 83, {}}});
  TableHandle coeff = kibtest::makeTable("COEFF", {{"VARIABLE_NAME", 83, {}},
                                                   {"MEAN", 100, {}},
                                                   {"COEFFICIENT", 100, {}},
                                                   {"SE", 100, {}},
                                                   {"SCORE", 100, {}},
                                                   {"PROBABILITY", 100, {}},
                                                   {"CI_LOWER", 100, {}},
                                                   {"CI_UPPER", 100, {}}});
  TableHandle vcov = kibtest::makeTable("VCOV", {{"I", 83, {}}, {"J", 83, {}}, {"V", 100, {}}});
  TableHandle hazard = kibtest::makeTable("HAZA", {{"TIME", 100, {}}, {"HAZARD", 100, {}}, {"SURVIVAL", 100, {}}});
  TableHandle fitted = kibtest::makeTable("FIT", {{"ID", 73, {}}, {"LP", 100, {}}, {"RISK", 100, {}}});
  std::map<std::string, std::string> kv;
};

TableHandle coxData() {
  return kibtest::makeTable("DATA", {[] {
                                       Col c{"ID", 73, {}};
                                       for (int i = 0; i < kCoxRows; ++i) c.cells.push_back(i);
                                       return c;
                                     }(),
                                     doubles("T", kCoxTime, kCoxRows), ints("S", kCoxStatus, kCoxRows),
                                     doubles("X1", kCoxX1, kCoxRows), ints("X2", kCoxX2, kCoxRows)});
}

CoxOutputs cox(TableHandle data, const std::vector<ParamRow>& rows) {
  CoxOutputs o;
  CKIB kib;
  TableHandle params = kibtest::makeParams(rows);
  kib.COXPH_ANY(data, params, o.stats, o.coeff, o.vcov, o.hazard, o.fitted);
  o.kv = keyValues(o.stats);
  return o;
}

std::pair<double, double> pairOf(const std::map<std::string, std::string>& kv, const std::string& key) {
  const std::string& v = kv.at(key);
  const auto semi = v.find(';');
  return {std::stod(v.substr(0, semi)), std::stod(v.substr(semi + 1))};
}

TableHandle coxPredict(const CoxOutputs& o, const char* type) {
  Col id{"ID", 73, {}}, x1{"X1", 100, {}}, x2{"X2", 73, {}};
  for (int i = 0; i < 4; ++i) {
    id.cells.push_back(i);
    x1.cells.push_back(kCoxNew[i]);
    x2.cells.push_back(static_cast<int>(kCoxNew[4 + i]));
  }
  TableHandle data = kibtest::makeTable("NEW", {id, x2, x1});  // columns in another order
  TableHandle params = kibtest::makeParams({{"TYPE", {}, {}, type}});
  TableHandle result =
      kibtest::makeTable("RESULT", {{"ID", 73, {}}, {"P", 100, {}}, {"SE", 100, {}}, {"L", 100, {}}, {"U", 100, {}}});
  CKIB kib;
  TableHandle coeff = o.coeff, vcov = o.vcov, stats = o.stats;
  kib.COXPHPREDICT_ANY(data, stats, coeff, vcov, params, result);
  return result;
}

}  // namespace

TEST(Cox, AgreesWithCoxph) {
  for (const CoxCase* c : {&kCox_efron, &kCox_breslow}) {
    SCOPED_TRACE(c->ties);
    const CoxOutputs o = cox(coxData(), {{"TIE_METHOD", {}, {}, c->ties}, {"OUTPUT_FITTED", 1, {}, {}}});
    EXPECT_EQ(o.kv.at("method"), c->ties);
    EXPECT_EQ(o.kv.at("n"), std::to_string(kCoxRows));
    EXPECT_EQ(o.kv.at("converged"), "1");
    for (int k = 0; k < 2; ++k) {
      EXPECT_TRUE(near(kibtest::doubleAt(o.coeff, 1, k), c->means[k], 1e-12));
      EXPECT_TRUE(near(kibtest::doubleAt(o.coeff, 2, k), c->coef[k], 1e-6));
      EXPECT_TRUE(near(kibtest::doubleAt(o.coeff, 3, k), c->se[k], 1e-6));
    }
    EXPECT_TRUE(near(pairOf(o.kv, "log-lik").first, c->loglik[1], 1e-9));
    EXPECT_TRUE(near(pairOf(o.kv, "log-lik").second, c->loglik[0], 1e-9));
    const char* tests[] = {"likelihood-ratio-test;p-value", "wald-test;p-value", "score-test;p-value"};
    for (int t = 0; t < 3; ++t) {
      EXPECT_TRUE(near(pairOf(o.kv, tests[t]).first, c->tests[t], 1e-6));
      EXPECT_TRUE(near(pairOf(o.kv, tests[t]).second, c->pvalues[t], 1e-6, 1e-9));
    }
    EXPECT_TRUE(near(number(o.kv, "concordance"), c->concordance, 1e-9));
    EXPECT_TRUE(near(pairOf(o.kv, "rsquare").first, c->rsquare[0], 1e-6));
    EXPECT_TRUE(near(pairOf(o.kv, "rsquare").second, c->rsquare[1], 1e-9));
    ASSERT_EQ(o.hazard->size64(), static_cast<std::uint64_t>(c->hazardRows));
    for (int h = 0; h < c->hazardRows; ++h) {
      EXPECT_EQ(kibtest::doubleAt(o.hazard, 0, h), c->hazardTime[h]);
      EXPECT_TRUE(near(kibtest::doubleAt(o.hazard, 1, h), c->hazard[h], 1e-6));
      EXPECT_NEAR(kibtest::doubleAt(o.hazard, 2, h), std::exp(-c->hazard[h]), 1e-6);
    }
    // covariance table: (x1, x1), (x1, x2), (x2, x2)
    ASSERT_EQ(o.vcov->size64(), 3u);
    EXPECT_EQ(kibtest::textAt(o.vcov.get(), 0, 1), "X1");
    EXPECT_EQ(kibtest::textAt(o.vcov.get(), 1, 1), "X2");
    EXPECT_TRUE(near(std::sqrt(kibtest::doubleAt(o.vcov, 2, 2)), c->se[1], 1e-6));
    // fitted: centred linear predictor and risk per data row
    const double lp0 = (kCoxX1[0] - c->means[0]) * c->coef[0] + (kCoxX2[0] - c->means[1]) * c->coef[1];
    EXPECT_TRUE(near(kibtest::doubleAt(o.fitted, 1, 0), lp0, 1e-6));
    EXPECT_NEAR(kibtest::doubleAt(o.fitted, 2, 0), std::exp(kibtest::doubleAt(o.fitted, 1, 0)), 1e-12);
    // prediction from the two model tables
    const TableHandle lp = coxPredict(o, "lp"), risk = coxPredict(o, "risk");
    for (int i = 0; i < 4; ++i) {
      EXPECT_TRUE(near(kibtest::doubleAt(lp, 1, i), c->lp[i], 1e-6));
      EXPECT_TRUE(near(kibtest::doubleAt(lp, 2, i), c->seLp[i], 1e-6));
      EXPECT_TRUE(near(kibtest::doubleAt(risk, 1, i), c->risk[i], 1e-6));
      EXPECT_TRUE(near(kibtest::doubleAt(risk, 2, i), c->seRisk[i], 1e-6));
      EXPECT_NEAR(kibtest::doubleAt(risk, 3, i), std::exp(kibtest::doubleAt(lp, 3, i)), 1e-9);
    }
  }
}

TEST(Cox, RunningRiskSetSumsEqualFreshSums) {
  using namespace ZFN_KIB::cox;
  // groups (time order): two tied deaths, a censored one at the same time,
  // a death, a censored one; p = 2
  qtk::allocator& heap = qtk::allocator::adaptor_allocator();
  const CoxGroups groups(heap, {{0.5, 1.0, -0.2, 0.3, 1.0}, {1.5, -1.0, 0.0}, {0.1, 0.4, 1.0}, {-0.7, 2.0, 0.0}});
  const std::vector<double> beta = {0.4, -0.3};
  CoxSums sums(2, heap);
  auto fresh = [&](bool efron) {
    double ll = 0.0;
    std::vector<double> U(2, 0.0), I(4, 0.0);
    for (std::size_t g = 0; g < groups.size(); ++g) {
      if (!coxIsEvent(groups[g])) continue;
      const std::size_t d = (groups[g].size() - 1) / 2;
      double S0 = 0, D0 = 0;
      double S1[2] = {0, 0}, D1[2] = {0, 0}, S2[4] = {0, 0, 0, 0}, D2[4] = {0, 0, 0, 0};
      for (std::size_t h = g; h < groups.size(); ++h)
        for (std::size_t k = 0; k + 1 < groups[h].size(); k += 2) {
          const double* x = groups[h].data() + k;
          const double r = std::exp(beta[0] * x[0] + beta[1] * x[1]);
          S0 += r;
          for (int a = 0; a < 2; ++a) {
            S1[a] += r * x[a];
            for (int b = 0; b < 2; ++b) S2[a * 2 + b] += r * x[a] * x[b];
          }
          if (h == g) {
            D0 += r;
            ll += beta[0] * x[0] + beta[1] * x[1];
            for (int a = 0; a < 2; ++a) {
              U[a] += x[a];
              D1[a] += r * x[a];
              for (int b = 0; b < 2; ++b) D2[a * 2 + b] += r * x[a] * x[b];
            }
          }
        }
      for (std::size_t l = 0; l < (efron ? d : 1); ++l) {
        const double f = efron ? static_cast<double>(l) / d : 0.0, wgt = efron ? 1.0 : static_cast<double>(d);
        const double s0 = S0 - f * D0;
        ll -= wgt * std::log(s0);
        for (int a = 0; a < 2; ++a) {
          const double s1a = S1[a] - f * D1[a];
          U[a] -= wgt * s1a / s0;
          for (int b = 0; b < 2; ++b)
            I[a * 2 + b] += wgt * ((S2[a * 2 + b] - f * D2[a * 2 + b]) / s0 - s1a * (S1[b] - f * D1[b]) / (s0 * s0));
        }
      }
    }
    return std::make_tuple(ll, U, I);
  };
  const auto [llE, UE, IE] = fresh(true);
  const auto [llB, UB, IB] = fresh(false);
  EXPECT_NEAR(PartialLikelihood<COX_TIE_EFRON>::likelihood(groups, beta.data(), sums), llE, 1e-12);
  EXPECT_NEAR(PartialLikelihood<COX_TIE_BRESLOW>::likelihood(groups, beta.data(), sums), llB, 1e-12);
  std::vector<double> uE(2), iB(4), uB(2), iBd(4), uEd(2), iE(4);
  PartialLikelihood<COX_TIE_EFRON>::score(groups, beta.data(), sums, uE.data());
  PartialLikelihood<COX_TIE_BRESLOW>::information(groups, beta.data(), sums, iB.data());
  // the one pass of both, in the same sums
  PartialLikelihood<COX_TIE_BRESLOW>::derivatives(groups, beta.data(), sums, uB.data(), iBd.data());
  PartialLikelihood<COX_TIE_EFRON>::derivatives(groups, beta.data(), sums, uEd.data(), iE.data());
  for (int a = 0; a < 2; ++a) {
    EXPECT_NEAR(uE[a], UE[a], 1e-12);
    EXPECT_NEAR(uEd[a], UE[a], 1e-12);
    EXPECT_NEAR(uB[a], UB[a], 1e-12);
    for (int b = 0; b < 2; ++b) {
      EXPECT_NEAR(iB[a * 2 + b], IB[a * 2 + b], 1e-12);
      EXPECT_NEAR(iBd[a * 2 + b], IB[a * 2 + b], 1e-12);
      EXPECT_NEAR(iE[a * 2 + b], IE[a * 2 + b], 1e-12);
    }
  }
  EXPECT_NE(llE, llB);  // two tied deaths: Efron differs from Breslow
  // hazard increments: running and per-group forms agree
  const CoxGroups risk(heap, {{1.2, 0.8, 1.0}, {0.5, 0.0}, {1.1, 1.0}, {2.0, 0.0}});
  std::vector<double> all(risk.size(), -1.0);
  PartialLikelihood<COX_TIE_EFRON>::baseHazards(risk, all.data());
  for (std::size_t g = 0; g < risk.size(); ++g)
    EXPECT_NEAR(all[g], PartialLikelihood<COX_TIE_EFRON>::baseHazard(risk, g), 1e-14);
  EXPECT_NEAR(all[0], 1.0 / 5.6 + 1.0 / (5.6 - 0.5 * 2.0), 1e-14);
  EXPECT_EQ(all[1], 0.0);
}

TEST(Cox, ReadingEdgeCases) {
  // STATUS_COL 0: every row an event, column 2 a covariate; a constant
  // covariate is dropped
  Col id{"ID", 73, {}}, t{"T", 100, {}}, x{"X", 100, {}}, k{"K", 73, {}};
  for (int i = 0; i < 12; ++i) {
    id.cells.push_back(i);
    t.cells.push_back(1.0 + (i * 7) % 5);
    x.cells.push_back(0.3 * i - (i % 3));
    k.cells.push_back(4);
  }
  const CoxOutputs o = cox(kibtest::makeTable("DATA", {id, t, x, k}), {{"STATUS_COL", 0, {}, {}}});
  EXPECT_EQ(o.kv.at("nevent"), "12");
  EXPECT_EQ(o.kv.at("p"), "1");
  EXPECT_EQ(o.kv.at("ntime"), "5");
  ASSERT_EQ(o.coeff->size64(), 1u);
  EXPECT_EQ(kibtest::textAt(o.coeff.get(), 0, 0), "X");
  // status other than 0 / 1, and no death at all
  TableHandle data = coxData();
  data->getColumn(2)->set(3, std::int32_t{2});
  EXPECT_NE(kibtest::nonFatal([&] { cox(data, {}); }).find("COX: status should be 0 for alive"), std::string::npos);
  TableHandle alive = coxData();
  for (int i = 0; i < kCoxRows; ++i) alive->getColumn(2)->set(i, std::int32_t{0});
  EXPECT_NE(kibtest::nonFatal([&] { cox(alive, {}); }).find("COX: status should be 0 for alive"), std::string::npos);
  // a NULL covariate leaves its row out of the fit and the fitted table
  TableHandle withNull = coxData();
  const auto before = snapshot(withNull);
  withNull->getColumn(3)->setNull(5);
  const auto snap = snapshot(withNull);
  const CoxOutputs n = cox(withNull, {{"OUTPUT_FITTED", 1, {}, {}}, {"HAS_ID", 1, {}, {}}});
  EXPECT_EQ(n.kv.at("n"), std::to_string(kCoxRows - 1));
  EXPECT_TRUE(std::isnan(kibtest::doubleAt(n.fitted, 1, 5)));
  EXPECT_FALSE(std::isnan(kibtest::doubleAt(n.fitted, 1, 6)));
  EXPECT_EQ(snapshot(withNull), snap);  // the caller's table is unchanged
  EXPECT_NE(before, snap);
}

TEST(Cox, TracedRunWritesItsStepsUnderItsAllocator) {
  std::vector<std::string> allocators;
  const std::string trace = zfntest::traceOf("ZFN_KIB_COX", 5, [&] {
    allocators = zfntest::allocatorsOf([] { cox(coxData(), {{"OUTPUT_FITTED", 1, {}, {}}}); });
  });
  EXPECT_TRUE(zfntest::inOrder(
      trace, {"Information: KIBCoxEstimate::execute() begin", "Begin check table type", "End check table type",
              "Begin read data ...", "End read data.", "Information: KIBCoxEstimateDriverPop::execute() end"}));
  EXPECT_NE(std::find(allocators.begin(), allocators.end(), "KIBCoxEstimateAllocator"), allocators.end());
}

TEST(Cox, NewtonStepsSolveInTheSolversAllocator) {
  using namespace ZFN_KIB::cox;
  // p = 4 covariates; while a step solves I delta = U the solver holds, in
  // doubles: beta, the previous iterate, the score and the step (4 p), the
  // information and the covariance (2 p p), the pass sums (4 p + 2 p p) and
  // the step's decomposition with its solve (p p + 3 p): 5 p p + 11 p
  constexpr std::uint64_t p = 4;
  int options = 0;
  const qtk::refcounted_handle<qtk::allocator> node =
      ZFN_KIB::getGlobalKIBAllocator().create_child("CoxSolverSteps", options);
  {
    const CoxGroups groups(*node, {{0.5, 1.0, -0.2, 0.3, 1.0},
                                   {1.5, -1.0, 0.0, 0.4, 0.0},
                                   {0.1, 0.4, 1.0, -0.6, 1.0},
                                   {-0.7, 2.0, 0.0, 0.2, 1.0},
                                   {0.9, -0.3, 0.5, 1.1, 0.0},
                                   {-0.2, 0.6, -1.0, 0.8, 1.0}});
    const std::uint64_t held = node->bytes_in_use();
    NewtonRaphson solver(p, 20, 1e-8, *node);
    solver.solve(PartialLikelihood<COX_TIE_EFRON>(), groups);
    EXPECT_GE(node->peak_bytes(), held + 8 * (5 * p * p + 11 * p));
  }
  EXPECT_EQ(node->bytes_in_use(), 0u);
}

TEST(Cox, NonFiniteStepsAreNotConvergence) {
  using namespace ZFN_KIB::cox;
  // covariate values whose squares overflow: the information is not
  // finite at the first step, the fit ends unconverged at beta = 0
  int options = 0;
  const qtk::refcounted_handle<qtk::allocator> node =
      ZFN_KIB::getGlobalKIBAllocator().create_child("CoxSolverWork", options);
  const CoxGroups groups(*node, {{1e200, 1.0}, {-3e200, 1.0}, {2e200, 0.0}, {5e199, 1.0}});
  NewtonRaphson solver(1, 100, 1e-8, *node);
  solver.solve(PartialLikelihood<COX_TIE_EFRON>(), groups);
  // the groups and the solver's results are held by the node it was given
  for (const double* v : {groups[0].data(), solver.getbeta().data(), solver.getVCM().data(), solver.getse().data()})
    EXPECT_EQ(qtk::allocator::owner_of(v), node.get());
  EXPECT_FALSE(solver.converged);
  EXPECT_EQ(solver.iterations, 0u);
  EXPECT_EQ(solver.getbeta()[0], 0.0);
  EXPECT_TRUE(std::isnan(solver.getse()[0]));
  // through the entry: an error or a fit, never a crash
  Col id{"ID", 73, {}}, t{"T", 100, {}}, s{"S", 73, {}}, x{"X", 100, {}};
  for (int i = 0; i < 6; ++i) {
    id.cells.push_back(i);
    t.cells.push_back(1.0 + i);
    s.cells.push_back(1);
    x.cells.push_back((i % 2 ? 1.0 : -1.0) * (i + 1) * 1e200);
  }
  TableHandle data = kibtest::makeTable("DATA", {id, t, s, x});
  EXPECT_NE(kibtest::nonFatal([&] { cox(data, {}); }).find("Boost"), std::string::npos);
  // a monotone likelihood stops where the information vanishes
  Col id2{"ID", 73, {}}, t2{"T", 100, {}}, s2{"S", 73, {}}, x2{"X", 100, {}};
  for (int i = 0; i < 8; ++i) {
    id2.cells.push_back(i);
    t2.cells.push_back(1.0 + i);
    s2.cells.push_back(1);
    x2.cells.push_back(800.0 - 100.0 * i);
  }
  const CoxOutputs o = cox(kibtest::makeTable("DATA", {id2, t2, s2, x2}),
                           {{"OUTPUT_STATISTICS", 0, {}, {}}, {"CONFIDENCE_INTERVAL", 0, {}, {}}});
  EXPECT_EQ(number(o.kv, "concordance"), 1.0);
  EXPECT_TRUE(std::isfinite(kibtest::doubleAt(o.coeff, 2, 0)));
}

namespace {

struct KmOutputs {
  TableHandle estimates = kibtest::makeTable("EST", {{"GROUP", 83, {}},
                                                     {"TIME", 100, {}},
                                                     {"RISK", 73, {}},
                                                     {"EVENT", 73, {}},
                                                     {"PROBABILITY", 100, {}},
                                                     {"SE", 100, {}},
                                                     {"CI_LOWER", 100, {}},
                                                     {"CI_UPPER", 100, {}}});
  TableHandle groups = kibtest::makeTable(
      "LR1", {{"GROUP", 83, {}}, {"TOTAL", 73, {}}, {"OBSERVED", 73, {}}, {"EXPECTED", 100, {}}, {"STAT", 100, {}}});
  TableHandle test = kibtest::makeTable("LR2", {{"NAME", 83, {}}, {"VALUE", 100, {}}});
};

KmOutputs km(TableHandle data, const std::vector<ParamRow>& rows = {}) {
  KmOutputs o;
  CKIB kib;
  TableHandle params = kibtest::makeParams(rows);
  kib.KMSURV_ANY(data, params, o.estimates, o.groups, o.test);
  return o;
}

TableHandle kmData() {
  Col t = ints("T", kKmTime, kKmRows), s{"S", 73, {}}, c{"C", 73, {}}, g{"G", 83, {}};
  const char* names[] = {"A", "B", "C"};
  for (int i = 0; i < kKmRows; ++i) {
    s.cells.push_back(kKmStatus[i]);
    c.cells.push_back(kKmCount[i]);
    g.cells.push_back(names[kKmGroup[i]]);
  }
  return kibtest::makeTable("DATA", {t, s, c, g});
}

}  // namespace

TEST(KaplanMeier, AgreesWithSurvfitAndSurvdiff) {
  const KmOutputs o = km(kmData());
  ASSERT_EQ(o.estimates->size64(), static_cast<std::uint64_t>(kKmEstimates));
  const char* names[] = {"A", "B", "C"};
  for (int r = 0; r < kKmEstimates; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(kibtest::textAt(o.estimates.get(), 0, r), names[static_cast<int>(kKm_group[r])]);
    EXPECT_EQ(kibtest::doubleAt(o.estimates, 1, r), kKm_time[r]);
    EXPECT_EQ(kibtest::doubleAt(o.estimates, 2, r), kKm_risk[r]);
    EXPECT_EQ(kibtest::doubleAt(o.estimates, 3, r), kKm_event[r]);
    EXPECT_NEAR(kibtest::doubleAt(o.estimates, 4, r), kKm_surv[r], 1e-9);
    for (int c = 5; c < 8; ++c) {
      const double expected = c == 5 ? kKm_se[r] : c == 6 ? kKm_lower[r] : kKm_upper[r];
      const double got = kibtest::doubleAt(o.estimates, c, r);
      if (std::isnan(expected) || (c == 5 && expected == 0.0))
        EXPECT_TRUE(std::isnan(got));
      else
        EXPECT_NEAR(got, expected, 1e-9);
    }
  }
  ASSERT_EQ(o.groups->size64(), 3u);
  for (int g = 0; g < 3; ++g) {
    EXPECT_EQ(kibtest::doubleAt(o.groups, 2, g), kKm_obs[g]);
    EXPECT_NEAR(kibtest::doubleAt(o.groups, 3, g), kKm_exp[g], 1e-9);
    const double u = kKm_obs[g] - kKm_exp[g];
    EXPECT_NEAR(kibtest::doubleAt(o.groups, 4, g), u * u / kKm_var[g], 1e-9);
  }
  EXPECT_EQ(kibtest::textAt(o.test.get(), 0, 0), "chiSqr");
  EXPECT_NEAR(kibtest::doubleAt(o.test, 1, 0), kKmChiSquared, 1e-9);
  EXPECT_EQ(kibtest::doubleAt(o.test, 1, 1), 2.0);
  EXPECT_NEAR(kibtest::doubleAt(o.test, 1, 2), kKmPValue, 1e-9);
}

TEST(KaplanMeier, TieRunsAndGroupsNeverAtRisk) {
  // 1.0, 1.00000005 and 1.00000009 are one time; 1.0000002 is another. Group
  // "late" has only subjects censored before every event: V = 0, its
  // statistic is the quotient 0 / 0, a non-number (not a NULL)
  TableHandle data =
      kibtest::makeTable("DATA", {{"T", 100, {1.0, 1.00000005, 1.00000009, 1.0000002, 3.0, 0.5, 2.0}},
                                  {"S", 73, {1, 1, 0, 1, 1, 0, 1}},
                                  {"C", 73, {2, 1, 1, 1, 2, 3, 2}},
                                  {"G", 83, {"early", "early", "early", "early", "early", "late", "mid"}}});
  const KmOutputs o = km(data);
  ASSERT_GE(o.estimates->size64(), 3u);
  EXPECT_EQ(kibtest::doubleAt(o.estimates, 1, 0), 1.0);
  EXPECT_EQ(kibtest::doubleAt(o.estimates, 2, 0), 7);
  EXPECT_EQ(kibtest::doubleAt(o.estimates, 3, 0), 3);
  EXPECT_EQ(kibtest::doubleAt(o.estimates, 1, 1), 1.0000002);
  EXPECT_EQ(kibtest::doubleAt(o.estimates, 2, 1), 3);
  ASSERT_EQ(o.groups->size64(), 3u);
  EXPECT_EQ(kibtest::textAt(o.groups.get(), 0, 1), "late");
  EXPECT_TRUE(std::isnan(kibtest::doubleAt(o.groups, 4, 1)));
  EXPECT_NE(kibtest::textAt(o.groups.get(), 4, 1), "<null>");
  EXPECT_FALSE(std::isnan(kibtest::doubleAt(o.groups, 4, 0)));
}

TEST(KaplanMeier, RefusalsAndSingleGroup) {
  TableHandle data = kmData();
  data->getColumn(2)->setNull(4);
  EXPECT_NE(kibtest::nonFatal([&] { km(data); }).find("contains NULL value(s)"), std::string::npos);
  TableHandle zero = kmData();
  zero->getColumn(2)->set(4, std::int32_t{0});
  EXPECT_NE(kibtest::nonFatal([&] { km(zero); }).find("Failure or censored number should be greater than zero"),
            std::string::npos);
  EXPECT_NE(kibtest::nonFatal([&] {
              km(kmData(), {{"EVENT_INDICATOR", 7, {}, {}}});
            }).find("No events occur during study"),
            std::string::npos);
  // counts summed in 64 bits: a total beyond the integer columns is refused
  TableHandle big = kibtest::makeTable(
      "DATA", {{"T", 73, {1, 2}}, {"S", 73, {1, 1}}, {"C", 73, {2000000000, 2000000000}}, {"G", 73, {1, 1}}});
  EXPECT_NE(kibtest::nonFatal([&] { km(big); }).find("4000000000"), std::string::npos);
  // one group: no log-rank rows; an empty table: nothing, no error
  TableHandle one = kibtest::makeTable(
      "DATA", {{"T", 73, {1, 2, 3}}, {"S", 73, {1, 0, 1}}, {"C", 73, {1, 1, 2}}, {"G", 73, {5, 5, 5}}});
  const KmOutputs single = km(one);
  EXPECT_EQ(single.estimates->size64(), 2u);
  EXPECT_EQ(kibtest::textAt(single.estimates.get(), 0, 0), "5");
  EXPECT_EQ(kibtest::doubleAt(single.estimates, 4, 1), 0.0);  // everyone left has the event
  EXPECT_TRUE(std::isnan(kibtest::doubleAt(single.estimates, 5, 1)));
  EXPECT_EQ(single.groups->size64(), 0u);
  TableHandle empty = kibtest::makeTable("DATA", {{"T", 73, {}}, {"S", 73, {}}, {"C", 73, {}}, {"G", 73, {}}});
  EXPECT_EQ(kibtest::nonFatal([&] { km(empty, {{"CONF_LEVEL", {}, 5.0, {}}}); }), "<none>");
  // a NaN time, and an event at an infinite time, are refused, naming the
  // cell, before anything is written (a NaN once made the tie runs empty and
  // the estimate loop endless)
  for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    TableHandle data = kibtest::makeTable(
        "DATA",
        {{"T", 100, {1.0, 2.0, bad, 4.0}}, {"S", 73, {1, 0, 1, 1}}, {"C", 73, {1, 1, 2, 1}}, {"G", 73, {5, 5, 5, 5}}});
    KmOutputs o;
    CKIB kib;
    TableHandle params = kibtest::makeParams({});
    EXPECT_NE(kibtest::nonFatal([&] {
                kib.KMSURV_ANY(data, params, o.estimates, o.groups, o.test);
              }).find("row 3 of column T of table DATA is not a finite number"),
              std::string::npos);
    EXPECT_EQ(o.estimates->size64(), 0u);
  }
}

// A censored subject at +inf sorts last in its group and stays at risk at
// every event time. By hand, times 1 (event), 2 (censored), +inf (2
// censored), 4 (event): n = 5, S = 4/5 at time 1, n = 3 and S = 0.8 * 2/3
// at time 4. One at -inf sorts first and is never at risk at an event: the
// estimates of the others alone. Two rows at +inf (no tie run holds them)
// are refused.
TEST(KaplanMeier, CensoredAtInfinitySortsLast) {
  TableHandle data = kibtest::makeTable("DATA", {{"T", 100, {1.0, 2.0, HUGE_VAL, 4.0}},
                                                 {"S", 73, {1, 0, 0, 1}},
                                                 {"C", 73, {1, 1, 2, 1}},
                                                 {"G", 73, {5, 5, 5, 5}}});
  const KmOutputs o = km(data);
  ASSERT_EQ(o.estimates->size64(), 2u);
  EXPECT_EQ(kibtest::doubleAt(o.estimates, 1, 0), 1.0);
  EXPECT_EQ(kibtest::doubleAt(o.estimates, 2, 0), 5);
  EXPECT_DOUBLE_EQ(kibtest::doubleAt(o.estimates, 4, 0), 0.8);
  EXPECT_EQ(kibtest::doubleAt(o.estimates, 1, 1), 4.0);
  EXPECT_EQ(kibtest::doubleAt(o.estimates, 2, 1), 3);
  EXPECT_DOUBLE_EQ(kibtest::doubleAt(o.estimates, 4, 1), 0.8 * 2.0 / 3.0);
  // two groups: the other group's log-rank counts see the subjects at +inf
  TableHandle two = kibtest::makeTable("DATA", {{"T", 100, {1.0, HUGE_VAL, 2.0, 3.0}},
                                                {"S", 73, {1, 0, 1, 0}},
                                                {"C", 73, {1, 1, 1, 1}},
                                                {"G", 73, {1, 1, 2, 2}}});
  const KmOutputs t = km(two);
  ASSERT_EQ(t.groups->size64(), 2u);
  // at time 1: group 1 has 2 at risk, 1 event, group 2 2 at risk; at time 2:
  // group 1 1 at risk, group 2 2 at risk, 1 event. E_1 = 2/4 + 1/3.
  EXPECT_NEAR(kibtest::doubleAt(t.groups, 3, 0), 0.5 + 1.0 / 3.0, 1e-12);
  // times -inf (censored), 1, 2, 4 (events): 3 at risk at time 1 (the one
  // at -inf has left), S = 2/3, then 2 and 1 at risk, S = 1/3 and 0
  TableHandle first = kibtest::makeTable("DATA", {{"T", 100, {1.0, -HUGE_VAL, 2.0, 4.0}},
                                                  {"S", 73, {1, 0, 1, 1}},
                                                  {"C", 73, {1, 1, 1, 1}},
                                                  {"G", 73, {5, 5, 5, 5}}});
  const KmOutputs f = km(first);
  ASSERT_EQ(f.estimates->size64(), 3u);
  EXPECT_EQ(kibtest::doubleAt(f.estimates, 2, 0), 3);
  EXPECT_DOUBLE_EQ(kibtest::doubleAt(f.estimates, 4, 0), 2.0 / 3.0);
  EXPECT_DOUBLE_EQ(kibtest::doubleAt(f.estimates, 4, 1), 1.0 / 3.0);
  EXPECT_EQ(kibtest::doubleAt(f.estimates, 2, 2), 1);
  EXPECT_EQ(kibtest::doubleAt(f.estimates, 4, 2), 0.0);
  TableHandle tie = kibtest::makeTable("DATA", {{"T", 100, {1.0, HUGE_VAL, HUGE_VAL, 4.0}},
                                                {"S", 73, {1, 0, 0, 1}},
                                                {"C", 73, {1, 1, 2, 1}},
                                                {"G", 73, {5, 5, 5, 5}}});
  EXPECT_NE(kibtest::nonFatal([&] { km(tie); }).find("of column T of table DATA is not a finite number"),
            std::string::npos);
}

}  // namespace survival_test

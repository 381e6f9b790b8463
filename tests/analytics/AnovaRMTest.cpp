// ANOVAONEWAYRM (and _ANY) through the area object: the ANOVA table against
// statsmodels AnovaRM, Mauchly's test and the corrected p-values against the
// textbook formulas in numpy / scipy.stats.f, post hoc rows against
// scipy.stats t / f / studentized_range (AnovaRMFixtures.py); edge cases.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frame/KIBObj.h"
#include "ServiceTestTables.h"
#include "frame/ZFNKIBException.h"

namespace anova_rm_test {

using namespace kibtest;

namespace {

const double kNull = std::numeric_limits<double>::quiet_NaN();

struct GroupRow {
  const char* group;
  int valid;
  double mean, sd;
};
struct CmpRow {
  const char* a;
  const char* b;
  double diff, se, p, lo, hi;
};
struct RMCase {
  const char* name;
  std::vector<const char*> cols;
  int n;
  std::vector<double> x;      // n x k, row-major
  std::vector<double> table;  // SS group, subject, error; df x3; MS x3; F; p; p GG, HF, LB
  std::vector<GroupRow> stats;
  std::vector<double> mauchly;     // the seven rows (kNull: NULL)
  std::vector<CmpRow> rows[2][5];  // [SE_TYPE][MULTCOMP_METHOD]
};

// expected: statsmodels 0.13.5 AnovaRM / numpy / scipy 1.10.1 (AnovaRMFixtures.py)
const std::vector<RMCase>& cases() {
  static const std::vector<RMCase> c = {
#include "AnovaRMFixtures.inc"
  };
  return c;
}

struct Out {
  TableHandle stats, mauchly, anova, multi;
};

Out makeOut() {
  return {makeTable("STATISTICS", {{"GROUP", 83, {}}, {"VALID_SAMPLES", 73, {}}, {"MEAN", 100, {}}, {"SD", 100, {}}}),
          makeTable("MAUCHLY_TEST", {{"STAT_NAME", 83, {}}, {"STAT_VALUE", 100, {}}}),
          makeTable("ANOVA", {{"SOURCE", 83, {}},
                              {"SS", 100, {}},
                              {"DF", 100, {}},
                              {"MS", 100, {}},
                              {"F", 100, {}},
                              {"P", 100, {}},
                              {"P_GG", 100, {}},
                              {"P_HF", 100, {}},
                              {"P_LB", 100, {}}}),
          makeTable("MULTIPLE_COMPARISON", {{"FIRST_GROUP", 83, {}},
                                            {"SECOND_GROUP", 83, {}},
                                            {"DIFF", 100, {}},
                                            {"SE", 100, {}},
                                            {"P", 100, {}},
                                            {"LO", 100, {}},
                                            {"HI", 100, {}}})};
}

std::string run(const TableHandle& data, const TableHandle& params, Out& o, bool any = false) {
  CKIB kib;
  try {
    if (any)
      kib.ANOVAONEWAYRM_ANY(data, params, o.stats, o.mauchly, o.anova, o.multi);
    else
      kib.ANOVAONEWAYRM(data, params, o.stats, o.mauchly, o.anova, o.multi);
  } catch (const ZFN_KIB::ZFNKIBNonFatalException& e) {
    return e.what();
  }
  return "";
}

constexpr auto at = doubleAt;

void near(double got, double want, double rel, double abs, const std::string& what) {
  if (std::isnan(want)) {
    EXPECT_TRUE(std::isnan(got)) << what << " got " << got;
    return;
  }
  EXPECT_NEAR(got, want, rel * std::fabs(want) + abs) << what;
}

// DATA: an ID column, then one double column per treatment (row-major x).
TableHandle makeData(const std::vector<std::string>& cols, const std::vector<Cell>& x) {
  const std::size_t k = cols.size();
  std::vector<Col> c{{"ID", 73, {}}};
  for (const std::string& name : cols) c.push_back({name, 100, {}});
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (i % k == 0) c[0].cells.push_back(static_cast<int>(i / k + 1));
    c[1 + i % k].cells.push_back(x[i]);
  }
  return makeTable("DATA", c);
}

}  // namespace

TEST(AnovaRM, MatchesStatsmodelsAndScipy) {
  ASSERT_EQ(cases().size(), 4u);
  const char* mnames[7] = {"Mauchly's W",         "Chi-Square",         "df", "pValue", "Greenhouse-Geisser Epsilon",
                           "Huynh-Feldt Epsilon", "Lower bound Epsilon"};
  for (const RMCase& c : cases()) {
    std::vector<Cell> x(c.x.begin(), c.x.end());
    TableHandle data = makeData(std::vector<std::string>(c.cols.begin(), c.cols.end()), x);
    const std::size_t k = c.cols.size();
    for (int se = 0; se < 2; ++se)
      for (int method = 0; method < 5; ++method) {
        Out o = makeOut();
        const std::string what =
            std::string(c.name) + " SE_TYPE " + std::to_string(se) + " method " + std::to_string(method);
        if (k > 2 && std::isnan(c.mauchly[0])) {
          // fewer subjects than treatments: the contrast covariance is
          // singular, W is 0 and the chi-squared probability refuses the
          // infinite statistic; nothing is written
          const std::string error =
              run(data, makeParams({{"MULTCOMP_METHOD", method, {}, {}}, {"SE_TYPE", se, {}, {}}}), o, method % 2 == 1);
          EXPECT_NE(error.find("KIB error[73001088]:Boost: call boost math function failed: "), std::string::npos)
              << what << ": " << error;
          EXPECT_EQ(o.mauchly->size64(), 0u);
          EXPECT_EQ(o.anova->size64(), 0u);
          continue;
        }
        ASSERT_EQ(
            run(data, makeParams({{"MULTCOMP_METHOD", method, {}, {}}, {"SE_TYPE", se, {}, {}}}), o, method % 2 == 1),
            "")
            << what;
        ASSERT_EQ(o.anova->size64(), 3u);
        EXPECT_EQ(textAt(o.anova.get(), 0, 0), "Group");
        EXPECT_EQ(textAt(o.anova.get(), 0, 1), "Subject");
        EXPECT_EQ(textAt(o.anova.get(), 0, 2), "Error");
        for (std::size_t r = 0; r < 3; ++r) {
          near(at(o.anova, 1, r), c.table[r], 1e-9, 1e-9, what + " SS");
          near(at(o.anova, 2, r), c.table[3 + r], 0, 0, what + " df");
          near(at(o.anova, 3, r), c.table[6 + r], 1e-9, 1e-9, what + " MS");
        }
        near(at(o.anova, 4, 0), c.table[9], 1e-9, 0, what + " F");
        for (std::size_t j = 0; j < 4; ++j)
          near(at(o.anova, 5 + j, 0), c.table[10 + j], 1e-9, 1e-300, what + " p" + std::to_string(j));
        for (std::size_t col = 4; col < 9; ++col)
          for (std::size_t r = 1; r < 3; ++r) EXPECT_TRUE(std::isnan(at(o.anova, col, r))) << what;
        ASSERT_EQ(o.stats->size64(), k);
        for (std::size_t t = 0; t < k; ++t) {
          EXPECT_EQ(textAt(o.stats.get(), 0, t), c.stats[t].group);
          EXPECT_EQ(at(o.stats, 1, t), c.stats[t].valid);
          near(at(o.stats, 2, t), c.stats[t].mean, 1e-12, 1e-12, what + " mean");
          near(at(o.stats, 3, t), c.stats[t].sd, 1e-9, 0, what + " sd");
        }
        if (k == 2) {
          EXPECT_EQ(o.mauchly->size64(), 0u);
        } else {
          ASSERT_EQ(o.mauchly->size64(), 7u);
          for (std::size_t r = 0; r < 7; ++r) {
            EXPECT_EQ(textAt(o.mauchly.get(), 0, r), mnames[r]);
            near(at(o.mauchly, 1, r), c.mauchly[r], 1e-9, 1e-300, what + " " + mnames[r]);
          }
        }
        const auto& rows = c.rows[se][method];
        ASSERT_EQ(o.multi->size64(), rows.size()) << what;
        // Tukey above 120 degrees of freedom uses the large-sample
        // limit of the studentized range (rough agreement only).
        const std::uint32_t nu = se == 0 ? static_cast<std::uint32_t>(c.table[5]) : c.n - 1;
        const bool rough = method == 0 && nu > 120;
        // The studentized range is computed to about 1e-8 absolute in
        // p and 1e-7 relative in the quantile, 1e-4 at 2 degrees of
        // freedom.
        const bool fewDf = method == 0 && nu < 5;
        const double prel = rough ? 0.2 : fewDf ? 2e-4 : 1e-6;
        const double pabs = method == 0 ? (rough ? 1e-3 : 1e-8) : 1e-13;
        const double labs = method == 0 ? (rough ? 6e-2 : fewDf ? 5e-4 : 1e-6) : 1e-8;
        for (std::size_t r = 0; r < rows.size(); ++r) {
          const std::string w = what + " pair " + rows[r].a + "-" + rows[r].b;
          EXPECT_EQ(textAt(o.multi.get(), 0, r), rows[r].a) << w;
          EXPECT_EQ(textAt(o.multi.get(), 1, r), rows[r].b) << w;
          near(at(o.multi, 2, r), rows[r].diff, 1e-9, 1e-12, w + " diff");
          near(at(o.multi, 3, r), rows[r].se, 1e-9, 0, w + " se");
          near(at(o.multi, 4, r), rows[r].p, prel, pabs, w + " p");
          near(at(o.multi, 5, r), rows[r].lo, 0, labs * rows[r].se, w + " lower");
          near(at(o.multi, 6, r), rows[r].hi, 0, labs * rows[r].se, w + " upper");
        }
      }
  }
}

TEST(AnovaRM, TwoTreatmentsWorkedExample) {
  TableHandle data = makeData({"A", "B"}, {1.0, 2.0, 2.0, 4.0, 3.0, 3.0});
  Out o = makeOut();
  ASSERT_EQ(run(data, makeParams({}), o), "");
  const double ss[3] = {1.5, 3, 1}, df[3] = {1, 2, 2}, ms[3] = {1.5, 1.5, 0.5};
  for (std::size_t r = 0; r < 3; ++r) {
    EXPECT_NEAR(at(o.anova, 1, r), ss[r], 1e-12);
    EXPECT_EQ(at(o.anova, 2, r), df[r]);
    EXPECT_NEAR(at(o.anova, 3, r), ms[r], 1e-12);
  }
  EXPECT_NEAR(at(o.anova, 4, 0), 3.0, 1e-12);
  for (std::size_t col = 6; col < 9; ++col) EXPECT_TRUE(std::isnan(at(o.anova, col, 0)));
  EXPECT_EQ(o.mauchly->size64(), 0u);
  EXPECT_NEAR(at(o.stats, 2, 0), 2.0, 1e-12);
  EXPECT_NEAR(at(o.stats, 2, 1), 3.0, 1e-12);
  EXPECT_NEAR(at(o.stats, 3, 0), 1.0, 1e-12);
  EXPECT_NEAR(at(o.stats, 3, 1), 1.0, 1e-12);
  // default Bonferroni with k = 2 equals Fisher's LSD
  Out lsd = makeOut();
  ASSERT_EQ(run(data, makeParams({{"MULTCOMP_METHOD", 4, {}, {}}}), lsd), "");
  EXPECT_NEAR(at(o.multi, 4, 0), at(lsd.multi, 4, 0), 1e-15);
}

TEST(AnovaRM, SphericalCovarianceGivesUnitEpsilons) {
  // Residual columns (1,-1,1,-1), (1,1,-1,-1), (1,-1,-1,1): orthogonal with
  // equal norms, so the residual covariance is (4/3) I and every contrast
  // eigenvalue is equal. Treatment effects 0, 1, 2 on top.
  TableHandle data = makeData({"A", "B", "C"}, {1.0, 2.0, 3.0, -1.0, 2.0, 1.0, 1.0, 0.0, 1.0, -1.0, 0.0, 3.0});
  Out o = makeOut();
  ASSERT_EQ(run(data, makeParams({}), o), "");
  ASSERT_EQ(o.mauchly->size64(), 7u);
  EXPECT_NEAR(at(o.mauchly, 1, 0), 1.0, 1e-12);  // W
  EXPECT_NEAR(at(o.mauchly, 1, 1), 0.0, 1e-12);  // chi-square
  EXPECT_EQ(at(o.mauchly, 1, 2), 2.0);           // df
  EXPECT_NEAR(at(o.mauchly, 1, 3), 1.0, 1e-12);  // p-value
  EXPECT_NEAR(at(o.mauchly, 1, 4), 1.0, 1e-12);  // GG
  EXPECT_EQ(at(o.mauchly, 1, 5), 1.0);           // HF (n > k, capped)
  EXPECT_EQ(at(o.mauchly, 1, 6), 0.5);           // lower bound
  const double p = at(o.anova, 5, 0);
  EXPECT_NEAR(at(o.anova, 6, 0), p, 1e-12 * p);
  EXPECT_EQ(at(o.anova, 7, 0), p);
  EXPECT_GT(at(o.anova, 8, 0), p);
}

// Where Mauchly's statistic cannot be formed (a singular contrast
// covariance: every subject shifting all treatments alike, two identical
// treatments, no spread at all), W is 0 or not a number and the call fails
// in the chi-squared probability, writing nothing.
TEST(AnovaRM, SingularContrastCovarianceFailsTheCall) {
  const std::vector<std::vector<Cell>> sets = {{1.0, 2.0, 4.0, 2.0, 3.0, 5.0, 5.0, 6.0, 8.0, 0.0, 1.0, 3.0},
                                               {1.0, 1.0, 2.0, 2.0, 2.0, 5.0, 4.0, 4.0, 4.0},
                                               {5.0, 5.0, 5.0, 5.0, 5.0, 5.0, 5.0, 5.0, 5.0}};
  for (const auto& x : sets)
    for (int method = 0; method < 5; ++method) {
      Out o = makeOut();
      const std::string error = run(makeData({"A", "B", "C"}, x), makeParams({{"MULTCOMP_METHOD", method, {}, {}}}), o);
      EXPECT_NE(error.find("KIB error[73001088]:Boost: call boost math function failed: "), std::string::npos) << error;
      EXPECT_EQ(o.mauchly->size64(), 0u);
      EXPECT_EQ(o.anova->size64(), 0u);
      EXPECT_EQ(o.multi->size64(), 0u);
    }
}

// Two treatments whose difference is the same for every subject (an exactly
// additive table, and one additive up to the rounding of its decimals): no
// residual spread, MS error 0 and an infinite F, which the F probability
// refuses; the call fails with the statistics library's error and writes
// none of its tables.
TEST(AnovaRM, NoResidualSpreadFailsInTheFProbability) {
  const std::vector<std::vector<Cell>> sets = {{1.0, 2.0, 2.0, 3.0, 3.0, 4.0}, {0.1, 0.4, 0.2, 0.5, 0.7, 1.0}};
  for (const auto& x : sets)
    for (int se = 0; se < 2; ++se) {
      Out o = makeOut();
      const std::string error = run(makeData({"A", "B"}, x), makeParams({{"SE_TYPE", se, {}, {}}}), o, se == 1);
      EXPECT_NE(error.find("KIB error[73001088]:Boost: call boost math function failed: "), std::string::npos) << error;
      EXPECT_NE(error.find("Random Variable parameter was inf, but must be > 0 !"), std::string::npos) << error;
      EXPECT_EQ(o.stats->size64(), 0u);
      EXPECT_EQ(o.mauchly->size64(), 0u);
      EXPECT_EQ(o.anova->size64(), 0u);
      EXPECT_EQ(o.multi->size64(), 0u);
    }
}

// A pair whose paired differences have no spread (B = A + 0.3 for every
// subject, C apart) has a zero standard error under SE_TYPE 1 and an
// infinite t: the formulas apply as they stand. By hand: the t tail c_T is 1,
// so Bonferroni, Dunn-Sidak and Fisher's LSD give p 0 and limits at the
// difference, as Tukey-Kramer's range beyond every bound does; Scheffe's F
// probability refuses the infinite statistic and the call fails.
TEST(AnovaRM, APairWithoutSpreadTakesTheFormulasAsTheyStand) {
  TableHandle data = makeData({"A", "B", "C"}, {0.67, 0.97, 4.24, 3.82, 4.12, 1.28, 2.48, 2.78, 2.25, 3.26, 3.56, 3.94,
                                                0.47, 0.77, 0.14, 4.18, 4.48, 2.16});
  for (int method = 0; method < 5; ++method) {
    SCOPED_TRACE(method);
    Out o = makeOut();
    const std::string error = run(data, makeParams({{"SE_TYPE", 1, {}, {}}, {"MULTCOMP_METHOD", method, {}, {}}}), o);
    if (method == 3) {
      EXPECT_EQ(error,
                "KIB error[73001088]:Boost: call boost math function failed: Error in function "
                "boost::math::cdf(fisher_f_distribution<double> const&, double): Random Variable parameter was inf, "
                "but must be > 0 !");
      EXPECT_EQ(o.multi->size64(), 0u);
      continue;
    }
    ASSERT_EQ(error, "");
    ASSERT_EQ(o.multi->size64(), 3u);
    EXPECT_NEAR(at(o.multi, 2, 0), -0.3, 1e-12);
    EXPECT_EQ(at(o.multi, 3, 0), 0.0);
    EXPECT_EQ(at(o.multi, 4, 0), 0.0);
    EXPECT_EQ(at(o.multi, 5, 0), at(o.multi, 2, 0));
    EXPECT_EQ(at(o.multi, 6, 0), at(o.multi, 2, 0));
    EXPECT_GT(at(o.multi, 4, 1), 0.0);  // the other pairs have their spread
  }
}

// Two identical treatments: no difference and no spread, so t = 0/0 is not a
// number, which every method's probability refuses: the call fails with the
// statistics library's error and writes none of its tables (also where there
// is no spread at all, F = 0/0).
TEST(AnovaRM, IdenticalTreatmentsFailInTheComparison) {
  const std::vector<std::vector<Cell>> sets = {{1.0, 1.0, 2.0, 2.0, 4.0, 4.0}, {5.0, 5.0, 5.0, 5.0, 5.0, 5.0}};
  for (const auto& x : sets)
    for (int se = 0; se < 2; ++se)
      for (int method = 0; method < 5; ++method) {
        SCOPED_TRACE(::testing::Message() << "SE_TYPE " << se << " method " << method);
        Out o = makeOut();
        const std::string error =
            run(makeData({"A", "B"}, x), makeParams({{"SE_TYPE", se, {}, {}}, {"MULTCOMP_METHOD", method, {}, {}}}), o);
        EXPECT_EQ(error.rfind("KIB error[73001088]:Boost: call boost math function failed: Error in function ", 0), 0u)
            << error;
        EXPECT_NE(error.find("nan"), std::string::npos) << error;
        EXPECT_EQ(o.stats->size64(), 0u);
        EXPECT_EQ(o.anova->size64(), 0u);
        EXPECT_EQ(o.multi->size64(), 0u);
      }
}

TEST(AnovaRM, NullIdAcceptedIntegerColumnsRead) {
  TableHandle data = makeTable("DATA", {{"ID", 83, {"s1", {}, "s1"}}, {"A", 73, {1, 2, 3}}, {"B", 73, {2, 4, 3}}});
  Out o = makeOut();
  ASSERT_EQ(run(data, makeParams({}), o, true), "");
  EXPECT_NEAR(at(o.anova, 4, 0), 3.0, 1e-12);
  EXPECT_EQ(textAt(o.stats.get(), 0, 1), "B");
}

TEST(AnovaRM, RefusedInputs) {
  struct Case {
    TableHandle data;
    std::vector<ParamRow> params;
    std::string msg;
  };
  std::vector<Case> cs;
  cs.push_back({makeData({"A", "B", "C"}, {1.0, 2.0, 3.0, 2.0, Cell(), 1.0}), {}, "Column B contains null value"});
  cs.push_back({makeData({"A", "B"}, {1.0, 2.0}), {}, "ANOVAONEWAYRM: there should be at least 2 subjects."});
  cs.push_back({makeData({"A"}, {1.0, 2.0, 3.0}), {}, "ANOVAONEWAYRM: there should be at least 2 groups."});
  cs.push_back({makeData({"A", "B"}, {}), {}, "Input table DATA is empty"});
  cs.push_back({makeTable("DATA", {{"ID", 73, {1, 2}}}), {}, "DATA"});
  cs.push_back({makeData({"A", "B"}, {1.0, 2.0, 2.0, 4.0}), {{"SE_TYPE", 2, {}, {}}}, "SE_TYPE"});
  cs.push_back({makeData({"A", "B"}, {1.0, 2.0, 2.0, 4.0}), {{"MULTCOMP_METHOD", 5, {}, {}}}, "MULTCOMP_METHOD"});
  cs.push_back(
      {makeData({"A", "B"}, {1.0, 2.0, 2.0, 4.0}), {{"SIGNIFICANCE_LEVEL", {}, 0.0, {}}}, "SIGNIFICANCE_LEVEL"});
  for (Case& c : cs) {
    Out o = makeOut();
    const std::string msg = run(c.data, makeParams(c.params), o);
    EXPECT_NE(msg.find(c.msg), std::string::npos) << msg;
    EXPECT_EQ(o.anova->size64(), 0u);
    EXPECT_EQ(o.mauchly->size64(), 0u);
  }
}

}  // namespace anova_rm_test

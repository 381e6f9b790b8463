// ANOVAONEWAY (and _ANY) through the area object: the ANOVA table and group
// statistics against statsmodels anova_lm, post hoc rows against statsmodels
// pairwise_tukeyhsd (Tukey-Kramer) and scipy.stats t / f quantiles with the
// pooled error mean square (the other four methods); edge cases.
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frame/KIBObj.h"
#include "ServiceTestTables.h"
#include "Statistics/Anova/MultiCompare.h"
#include "frame/ZFNKIBException.h"

namespace anova_one_way_test {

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
struct AnovaCase {
  const char* name;
  std::vector<const char*> groups;
  std::vector<double> values;
  std::vector<double> table;  // SS group, SS error, df group, df error, F, p, MS error
  std::vector<GroupRow> stats;
  std::vector<CmpRow> methods[5];
};

// expected: statsmodels 0.13.5 / scipy 1.10.1 (AnovaFixtures.py)
const std::vector<AnovaCase>& cases() {
  static const std::vector<AnovaCase> c = {
#include "AnovaStatsmodelsFixtures.inc"
  };
  return c;
}

struct Out {
  TableHandle stats, anova, multi;
};

Out makeOut() {
  return {makeTable("STATISTICS", {{"GROUP", 83, {}}, {"VALID_SAMPLES", 73, {}}, {"MEAN", 100, {}}, {"SD", 100, {}}}),
          makeTable(
              "ANOVA",
              {{"SOURCE", 83, {}}, {"SS", 100, {}}, {"DF", 100, {}}, {"MS", 100, {}}, {"F", 100, {}}, {"P", 100, {}}}),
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
      kib.ANOVAONEWAY_ANY(data, params, o.stats, o.anova, o.multi);
    else
      kib.ANOVAONEWAY(data, params, o.stats, o.anova, o.multi);
  } catch (const ZFN_KIB::ZFNKIBNonFatalException& e) {
    return e.what();
  }
  return "";
}

constexpr auto at = doubleAt;

void near(double got, double want, double rel, double abs, const std::string& what) {
  if (std::isnan(want)) {
    EXPECT_TRUE(std::isnan(got)) << what;
    return;
  }
  EXPECT_NEAR(got, want, rel * std::fabs(want) + abs) << what;
}

}  // namespace

TEST(AnovaOneWay, MatchesStatsmodelsOnIrisAndDiabetes) {
  ASSERT_EQ(cases().size(), 2u);
  for (const AnovaCase& c : cases()) {
    Col g{"GROUP", 83, {}}, v{"DATA", 100, {}};
    for (std::size_t i = 0; i < c.values.size(); ++i) {
      g.cells.push_back(c.groups[i]);
      v.cells.push_back(c.values[i]);
    }
    TableHandle data = makeTable("DATA", {g, v});
    for (int method = 0; method < 5; ++method) {
      Out o = makeOut();
      ASSERT_EQ(run(data, makeParams({{"MULTCOMP_METHOD", method, {}, {}}}), o, method % 2 == 1), "");
      const std::string what = std::string(c.name) + " method " + std::to_string(method);
      near(at(o.anova, 1, 0), c.table[0], 1e-9, 0, what + " SS group");
      near(at(o.anova, 1, 1), c.table[1], 1e-9, 0, what + " SS error");
      near(at(o.anova, 1, 2), c.table[0] + c.table[1], 1e-9, 0, what + " SS total");
      near(at(o.anova, 2, 0), c.table[2], 0, 0, what + " df group");
      near(at(o.anova, 2, 1), c.table[3], 0, 0, what + " df error");
      near(at(o.anova, 3, 1), c.table[6], 1e-9, 0, what + " MS error");
      EXPECT_TRUE(std::isnan(at(o.anova, 3, 2))) << what;
      near(at(o.anova, 4, 0), c.table[4], 1e-9, 0, what + " F");
      near(at(o.anova, 5, 0), c.table[5], 1e-9, 1e-300, what + " p");
      ASSERT_EQ(o.stats->size64(), c.stats.size()) << what;
      for (std::size_t r = 0; r < c.stats.size(); ++r) {
        EXPECT_EQ(textAt(o.stats.get(), 0, r), c.stats[r].group);
        EXPECT_EQ(at(o.stats, 1, r), c.stats[r].valid);
        near(at(o.stats, 2, r), c.stats[r].mean, 1e-12, 0, what + " mean");
        near(at(o.stats, 3, r), c.stats[r].sd, 1e-9, 0, what + " sd");
      }
      const auto& rows = c.methods[method];
      ASSERT_EQ(o.multi->size64(), rows.size()) << what;
      // Tukey-Kramer: above 120 error degrees of freedom our studentized
      // range takes its infinite-df (normal) limit, statsmodels the exact
      // df, so these rows agree only roughly. The other methods use
      // 1 - (lower tail), which has absolute precision near 1e-16.
      const double prel = method == 0 ? 0.2 : 1e-9, pabs = method == 0 ? 1e-3 : 1e-15;
      const double lrel = method == 0 ? 0.0 : 1e-9, labs = method == 0 ? 1e-2 : 1e-9;
      for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::string w = what + " pair " + rows[r].a + "-" + rows[r].b;
        EXPECT_EQ(textAt(o.multi.get(), 0, r), rows[r].a) << w;
        EXPECT_EQ(textAt(o.multi.get(), 1, r), rows[r].b) << w;
        near(at(o.multi, 2, r), rows[r].diff, 1e-9, 1e-12, w + " diff");
        near(at(o.multi, 3, r), rows[r].se, 1e-9, 0, w + " se");
        near(at(o.multi, 4, r), rows[r].p, prel, pabs, w + " p");
        if (method == 0) {
          // the critical value (limit half-width over SE) within 2 %: q(0.95, 3, inf)/sqrt2 = 2.3437 vs q(0.95, 3, 147)/sqrt2 = 2.3677
          near((rows[r].diff - at(o.multi, 5, r)) / rows[r].se, (rows[r].diff - rows[r].lo) / rows[r].se, 2e-2, 0,
               w + " lower");
          near((at(o.multi, 6, r) - rows[r].diff) / rows[r].se, (rows[r].hi - rows[r].diff) / rows[r].se, 2e-2, 0,
               w + " upper");
        } else {
          near(at(o.multi, 5, r), rows[r].lo, lrel, labs, w + " lower");
          near(at(o.multi, 6, r), rows[r].hi, lrel, labs, w + " upper");
        }
      }
    }
  }
}

// Tukey p-values are the upper tail of the studentized range, small ones
// included. expected: scipy 1.10.1 studentized_range.sf(q, k, df), df = inf
// above 120 degrees of freedom (where the range takes its normal limit).
TEST(AnovaOneWay, TukeyPValuesAreTheUpperTail) {
  const struct {
    double q;
    int k;
    std::uint32_t df;
    double sf;
  } cases[] = {
      {1.0, 3, 20, 0.7621346376990017},     {3.5, 3, 20, 0.055891849081749934},    {6.0, 3, 20, 0.001111682768748845},
      {8.0, 3, 20, 4.437067884133228e-05},  {10.0, 4, 30, 4.2677127987111874e-07}, {7.0, 5, 10, 0.004078841318424509},
      {6.0, 3, 200, 6.557349843316906e-05}, {8.0, 4, 1000, 9.235490139314351e-08},
  };
  for (const auto& c : cases) {
    const double p = ZFN_KIB::multiCompareP(0, c.k, c.df, c.q / std::sqrt(2.0));
    // the 31-point quadrature: relative error 1e-5 down to 1e-5, some 1e-3 far below
    EXPECT_NEAR(p, c.sf, (c.sf < 1e-6 ? 5e-3 : 1e-4) * c.sf) << c.q << " " << c.k << " " << c.df;
  }
}

TEST(AnovaOneWay, HandWorkedGroupsAndNulls) {
  // A {1,2,3}, B {4,5,6}, C only NULL values, D a single value 5, NULL group ignored.
  TableHandle data = makeTable("DATA", {{"GROUP", 83, {"A", "A", "A", "B", "B", "B", "C", {}, "D"}},
                                        {"DATA", 73, {1, 2, 3, 4, 5, 6, {}, 100, 5}}});
  Out o = makeOut();
  ASSERT_EQ(run(data, makeParams({{"MULTCOMP_METHOD", 4, {}, {}}}), o), "");
  ASSERT_EQ(o.stats->size64(), 5u);
  EXPECT_EQ(textAt(o.stats.get(), 0, 2), "C");
  EXPECT_EQ(at(o.stats, 1, 2), 0);
  EXPECT_TRUE(std::isnan(at(o.stats, 2, 2)));
  EXPECT_TRUE(std::isnan(at(o.stats, 3, 3)));  // one value: no standard deviation
  EXPECT_DOUBLE_EQ(at(o.stats, 2, 3), 5.0);
  EXPECT_EQ(o.multi->size64(), 3u);  // A-B, A-D, B-D
  EXPECT_EQ(textAt(o.multi.get(), 1, 1), "D");
}

TEST(AnovaOneWay, TextbookTwoGroups) {
  TableHandle data =
      makeTable("DATA", {{"GROUP", 73, {7, 7, 7, 3, 3, 3}}, {"DATA", 100, {1.0, 2.0, 3.0, 4.0, 5.0, 6.0}}});
  Out o = makeOut();
  ASSERT_EQ(run(data, makeParams({}), o), "");
  EXPECT_NEAR(at(o.anova, 1, 0), 13.5, 1e-12);
  EXPECT_NEAR(at(o.anova, 1, 1), 4.0, 1e-12);
  EXPECT_NEAR(at(o.anova, 4, 0), 13.5, 1e-12);
  EXPECT_EQ(textAt(o.stats.get(), 0, 0), "7");
  EXPECT_NEAR(at(o.stats, 3, 2), std::sqrt(3.5), 1e-12);
  EXPECT_NEAR(at(o.multi, 4, 0), at(o.anova, 5, 0), 1e-6);  // two groups: Tukey p = ANOVA p
}

// No spread within the groups and some between them: MS error 0 makes F
// infinite, which the F probability refuses, so the call fails with the
// statistics library's error and writes none of its tables. With no spread
// between the groups either F is not a number, and so is every pair's t
// (0/0): each method's probability refuses it and the call fails, Tukey's
// through the normal probabilities of its range (which gave p 0 before).
TEST(AnovaOneWay, NoSpreadWithinGroupsFailsInTheFProbability) {
  for (int method = 0; method < 5; ++method) {
    TableHandle data = makeTable(
        "DATA", {{"GROUP", 83, {"a", "a", "a", "b", "b", "b"}}, {"DATA", 100, {1.0, 1.0, 1.0, 2.0, 2.0, 2.0}}});
    Out o = makeOut();
    const std::string error = run(data, makeParams({{"MULTCOMP_METHOD", method, {}, {}}}), o, method % 2 == 1);
    EXPECT_NE(error.find("KIB error[73001088]:Boost: call boost math function failed: "), std::string::npos) << error;
    EXPECT_NE(error.find("Random Variable parameter was inf, but must be > 0 !"), std::string::npos) << error;
    EXPECT_EQ(o.stats->size64(), 0u);
    EXPECT_EQ(o.anova->size64(), 0u);
    EXPECT_EQ(o.multi->size64(), 0u);
  }
  TableHandle flat = makeTable("DATA", {{"GROUP", 83, {"a", "a", "b", "b"}}, {"DATA", 100, {3.0, 3.0, 3.0, 3.0}}});
  for (int method = 0; method < 5; ++method) {
    Out o = makeOut();
    const std::string error = run(flat, makeParams({{"MULTCOMP_METHOD", method, {}, {}}}), o);
    EXPECT_EQ(error.rfind("KIB error[73001088]:Boost: call boost math function failed: Error in function ", 0), 0u)
        << method << ": " << error;
    EXPECT_NE(error.find("nan"), std::string::npos) << method << ": " << error;
    EXPECT_EQ(o.anova->size64(), 0u);
    EXPECT_EQ(o.multi->size64(), 0u);
  }
}

TEST(AnovaOneWay, RefusedInputs) {
  struct Case {
    TableHandle data;
    std::vector<ParamRow> params;
    std::string msg;
  };
  std::vector<Case> cs;
  cs.push_back({makeTable("DATA", {{"GROUP", 83, {"a", "b"}}, {"DATA", 100, {1.0, 2.0}}}),
                {},
                "number of valid (non-null) sample should be larger"});
  cs.push_back({makeTable("DATA", {{"GROUP", 83, {{}, {}}}, {"DATA", 100, {1.0, 2.0}}}),
                {},
                "there is no valid (non-null) sample."});
  cs.push_back({makeTable("DATA", {{"GROUP", 83, {"a", "a"}}, {"DATA", 100, {1.0, 2.0}}}),
                {},
                "there should be at least 2 valid"});
  cs.push_back({makeTable("DATA", {{"GROUP", 83, {}}, {"DATA", 100, {}}}), {}, "Input table DATA is empty"});
  cs.push_back({makeTable("DATA", {{"GROUP", 83, {"a", "a", "b"}}, {"DATA", 100, {1.0, 2.0, 3.0}}}),
                {{"MULTCOMP_METHOD", 5, {}, {}}},
                "MULTCOMP_METHOD"});
  cs.push_back({makeTable("DATA", {{"GROUP", 83, {"a", "a", "b"}}, {"DATA", 100, {1.0, 2.0, 3.0}}}),
                {{"SIGNIFICANCE_LEVEL", {}, 1.0, {}}},
                "SIGNIFICANCE_LEVEL"});
  for (Case& c : cs) {
    Out o = makeOut();
    const std::string msg = run(c.data, makeParams(c.params), o);
    EXPECT_NE(msg.find(c.msg), std::string::npos) << msg;
    EXPECT_EQ(o.anova->size64(), 0u);
  }
}

}  // namespace anova_one_way_test

// Hypothesis-test catalogue functions (TTEST, VAREQUALTEST, CHISQTESTFIT,
// CHISQTESTIND, SIGNTEST, WILCOXTEST and their _ANY forms) through the area
// object, against scipy.stats on iris / diabetes data, plus their edge cases.
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "../support/JobCapture.h"
#include "../support/TraceCapture.h"
#include "frame/KIBObj.h"
#include "ServiceTestTables.h"
#include "frame/ZFNKIBException.h"
#include "Statistics/Tests/StatTestDrivers.h"
#include "services/kibDefines.h"

namespace stat_tests_test {

using namespace kibtest;

namespace {

const double kNull = std::numeric_limits<double>::quiet_NaN();

struct StatCase {
  const char* name;
  const char* fn;
  std::vector<std::vector<double>> cols;
  std::vector<std::pair<const char*, int>> ints;
  std::vector<std::pair<const char*, double>> dbls;
  std::vector<std::pair<const char*, double>> rows;
};

// expected: scipy 1.10.1 scipy.stats (see StatFixtures.py)
const std::vector<StatCase>& scipyCases() {
  static const std::vector<StatCase> cases = {
#include "StatScipyFixtures.inc"
  };
  return cases;
}

Col doubleCol(const std::string& name, const std::vector<double>& v) {
  Col c{name, 100, {}};
  for (double x : v) c.cells.push_back(std::isnan(x) ? Cell() : Cell(x));
  return c;
}

Col idCol(std::size_t n) {
  Col c{"ID", 73, {}};
  for (std::size_t i = 0; i < n; ++i) c.cells.push_back(static_cast<int>(i));
  return c;
}

TableHandle paramsOf(const StatCase& c) {
  std::vector<ParamRow> rows;
  for (auto& [n, v] : c.ints) rows.push_back({n, v, {}, {}});
  for (auto& [n, v] : c.dbls) rows.push_back({n, {}, v, {}});
  return makeParams(rows);
}

TableHandle statsTable() { return makeTable("STATS", {{"NAME", 83, {}}, {"VALUE", 100, {}}}); }

// Runs the case's function (plain or _ANY) and returns its statistics table.
TableHandle runCase(const StatCase& c, bool any) {
  CKIB kib;
  const std::string fn = c.fn;
  TableHandle params = paramsOf(c);
  TableHandle out = statsTable();
  if (fn == "TTEST" || fn == "SIGNTEST" || fn == "WILCOXTEST") {
    std::vector<Col> cols;
    for (std::size_t j = 0; j < c.cols.size(); ++j) cols.push_back(doubleCol("C" + std::to_string(j), c.cols[j]));
    TableHandle data = makeTable("DATA", cols);
    if (fn == "TTEST")
      any ? kib.TTEST_ANY(data, params, out) : kib.TTEST(data, params, out);
    else if (fn == "SIGNTEST")
      any ? kib.SIGNTEST_ANY(data, params, out) : kib.SIGNTEST(data, params, out);
    else
      any ? kib.WILCOXTEST_ANY(data, params, out) : kib.WILCOXTEST(data, params, out);
  } else if (fn == "VAREQUALTEST") {
    TableHandle x = makeTable("X", {doubleCol("X", c.cols[0])});
    TableHandle y = makeTable("Y", {doubleCol("Y", c.cols[1])});
    any ? kib.VAREQUALTEST_ANY(x, y, params, out) : kib.VAREQUALTEST(x, y, params, out);
  } else if (fn == "CHISQTESTFIT") {
    TableHandle data =
        makeTable("DATA", {idCol(c.cols[0].size()), doubleCol("OBS", c.cols[0]), doubleCol("P", c.cols[1])});
    TableHandle res = makeTable("RES", {{"ID", 73, {}}, {"O", 100, {}}, {"E", 100, {}}, {"R", 100, {}}});
    any ? kib.CHISQTESTFIT_ANY(data, res, out) : kib.CHISQTESTFIT(data, res, out);
    EXPECT_EQ(res->size64(), c.cols[0].size());
  } else if (fn == "CHISQTESTIND") {
    std::vector<Col> cols{idCol(c.cols[0].size())}, ecols{{"ID", 73, {}}};
    for (std::size_t j = 0; j < c.cols.size(); ++j) {
      cols.push_back(doubleCol("C" + std::to_string(j), c.cols[j]));
      ecols.push_back({"E" + std::to_string(j), 100, {}});
    }
    TableHandle data = makeTable("DATA", cols);
    TableHandle exp = makeTable("EXP", ecols);
    any ? kib.CHISQTESTIND_ANY(data, params, exp, out) : kib.CHISQTESTIND(data, params, exp, out);
  } else {
    ADD_FAILURE() << "unknown function " << fn;
  }
  return out;
}

void expectRows(const KoltCommonObjects::InternalTable* out, const std::vector<std::pair<const char*, double>>& rows,
                const std::string& what, double rel = 1e-9) {
  ASSERT_EQ(out->size64(), rows.size()) << what;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    EXPECT_EQ(textAt(out, 0, r), rows[r].first) << what << " row " << r;
    double v = 0;
    const bool has = out->getColumn(1)->get(r, v);
    if (std::isnan(rows[r].second)) {
      EXPECT_FALSE(has) << what << " row " << r << " should be NULL";
    } else {
      ASSERT_TRUE(has) << what << " row " << r << " is NULL";
      EXPECT_NEAR(v, rows[r].second, rel * std::max(1e-300, std::fabs(rows[r].second)) + 1e-300)
          << what << " row " << r << " " << rows[r].first;
    }
  }
}

std::string runError(const std::function<void()>& f) {
  try {
    f();
  } catch (const ZFN_KIB::ZFNKIBNonFatalException& e) {
    return e.what();
  } catch (const std::exception& e) {
    return std::string("other: ") + e.what();
  }
  return "<no error>";
}

}  // namespace

TEST(StatTests, MatchScipyOnIrisAndDiabetes) {
  ASSERT_EQ(scipyCases().size(), 21u);
  for (const StatCase& c : scipyCases()) {
    for (bool any : {false, true}) {
      TableHandle out = runCase(c, any);
      expectRows(out.get(), c.rows, std::string(c.name) + (any ? " (_ANY)" : ""));
    }
  }
}

namespace {

TableHandle oneCol(const std::vector<double>& v, const std::string& name = "X") {
  return makeTable("DATA", {doubleCol(name, v)});
}

std::pair<std::string, TableHandle> call(const char* fn, const TableHandle& data, const std::vector<ParamRow>& p) {
  CKIB kib;
  TableHandle out = statsTable();
  TableHandle params = makeParams(p);
  const std::string fnName = fn;
  const std::string msg = runError([&] {
    if (fnName == "TTEST")
      kib.TTEST(data, params, out);
    else if (fnName == "SIGNTEST")
      kib.SIGNTEST(data, params, out);
    else
      kib.WILCOXTEST(data, params, out);
  });
  return {msg, out};
}

double valueAt(const TableHandle& t, std::size_t r) {
  double v = 0;
  return t->getColumn(1)->get(r, v) ? v : kNull;
}

}  // namespace

TEST(StatTests, SignTestHandWorkedAndNoDifference) {
  // expected: hand-derived from the normal approximation (scipy.stats.norm 1.10)
  auto [msg, out] = call("SIGNTEST", oneCol({1, 2, 3, 4, 5}), {});
  ASSERT_EQ(msg, "<no error>");
  EXPECT_NEAR(valueAt(out, 6), 0.07363827012030266, 1e-12);
  EXPECT_EQ(valueAt(out, 3), 3.0);
  auto [m2, even] = call("SIGNTEST", oneCol({4, 1, 3, 2}), {});
  EXPECT_EQ(valueAt(even, 3), 2.5);
  // No value differs from M0: no evidence against it, p-value 1.
  auto [m3, same] = call("SIGNTEST", oneCol({2, 2, 2}), {{"M0", {}, 2.0, {}}});
  ASSERT_EQ(m3, "<no error>");
  EXPECT_EQ(valueAt(same, 1), 0.0);
  EXPECT_EQ(valueAt(same, 2), 0.0);
  EXPECT_EQ(valueAt(same, 6), 1.0);
  EXPECT_NE(call("SIGNTEST", oneCol({1}), {}).first.find("73001811"), std::string::npos);
  EXPECT_NE(call("SIGNTEST", oneCol({1, 2}), {{"TEST_TYPE", 3, {}, {}}}).first.find("TEST_TYPE"), std::string::npos);
  EXPECT_NE(call("SIGNTEST", oneCol({1, 2}), {{"THREAD_NUMBER", 600, {}, {}}}).first.find("THREAD_NUMBER"),
            std::string::npos);
  EXPECT_NE(call("SIGNTEST", oneCol({1, kNull, 3}), {}).first.find("Column X contains null value"), std::string::npos);
}

TEST(StatTests, SignTestCountsInManyJobsEqualOneJob) {
  std::vector<double> x(25001);
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = std::sin(static_cast<double>(i)) * 10;
  double n1 = 0, l1 = 0, n4 = 0, l4 = 0;
  ZFN_KIB::doSignTest(x.data(), 25001, 0.5, 1, n1, l1);
  ZFN_KIB::doSignTest(x.data(), 25001, 0.5, 4, n4, l4);
  EXPECT_EQ(n1, n4);
  EXPECT_EQ(l1, l4);
  EXPECT_EQ(ZFN_KIB::signTestRankOffset(5, 0.95), 0u);
  EXPECT_LE(ZFN_KIB::signTestRankOffset(100, 0.95), 49u);
}

// A NaN value is ranked after every number: the median and the interval's
// bounds are the same wherever it stands. By hand: 5, 1, NaN, 8, 3, 7, 2, 6,
// 4 in ascending order with NaN last is 1 .. 8, NaN; the median is rank 4
// (5), and the rank offset at 0.95 of 9 values, floor((9 - 1.95996 x 3) / 2)
// = 1, gives the bounds of ranks 1 (2) and 7 (8).
TEST(StatTests, SignTestRanksANanAfterEveryNumber) {
  std::vector<double> v{5, 1, kNull, 8, 3, 7, 2, 6, 4};
  for (std::size_t turn = 0; turn < v.size(); ++turn) {
    Col x{"X", 100, {}};
    for (const double d : v) x.cells.push_back(d);  // a NaN cell, no NULL
    auto [msg, out] = call("SIGNTEST", makeTable("DATA", {x}), {});
    ASSERT_EQ(msg, "<no error>") << turn;
    EXPECT_EQ(valueAt(out, 3), 5.0) << turn;
    EXPECT_EQ(valueAt(out, 4), 2.0) << turn;
    EXPECT_EQ(valueAt(out, 5), 8.0) << turn;
    std::rotate(v.begin(), v.begin() + 1, v.end());
  }
}

TEST(StatTests, SignTestTwoSidedPValueAtMostOne) {
  // Two values on each side of M0: both tails exceed 0.5, so twice the
  // smaller one is above 1; the p-value is 1 (R binom.test(2, 4) gives 1).
  auto [msg, out] = call("SIGNTEST", oneCol({1, 2, 4, 5}), {{"M0", {}, 3.0, {}}});
  ASSERT_EQ(msg, "<no error>");
  EXPECT_EQ(valueAt(out, 6), 1.0);
}

TEST(StatTests, SignTestMedianOfNoValuesIsTracedAndRaised) {
  std::string error;
  const std::string trace = zfntest::traceOf("ZFN_KIB_STATISTICS", 1, [&] {
    try {
      ZFN_KIB::signTestMedian(nullptr, 0);
    } catch (const qtk::exception& e) {
      error = ZFN_KIB::kibExceptionText(e);
    }
  });
  EXPECT_NE(trace.find("Warning!! getMedian() calculation failure happened!!"), std::string::npos) << trace;
  EXPECT_NE(error.find("73001060"), std::string::npos) << error;
  EXPECT_NE(error.find("Median calculation failed. Check trace for details."), std::string::npos) << error;
  std::vector<double> odd{5, 1, 3}, even{4, 1, 3, 2};
  EXPECT_EQ(ZFN_KIB::signTestMedian(odd.data(), odd.size()), 3.0);
  EXPECT_EQ(ZFN_KIB::signTestMedian(even.data(), even.size()), 2.5);
}

TEST(StatTests, WilcoxonHandWorkedAndNothingLeft) {
  auto [msg, out] = call("WILCOXTEST", oneCol({1, 2, 3, 4, 5}), {});
  ASSERT_EQ(msg, "<no error>");
  EXPECT_EQ(valueAt(out, 0), 15.0);
  EXPECT_NEAR(valueAt(out, 1), 0.05905822909053671, 1e-9);  // z = 7 / sqrt(330/24)
  // Every difference dropped: p-value 1, statistic 0.
  auto [m2, none] = call("WILCOXTEST", makeTable("DATA", {doubleCol("A", {1, 2}), doubleCol("B", {1, 2})}), {});
  ASSERT_EQ(m2, "<no error>");
  EXPECT_EQ(valueAt(none, 0), 0.0);
  EXPECT_EQ(valueAt(none, 1), 1.0);
  TableHandle three = makeTable("DATA", {doubleCol("A", {1, 2}), doubleCol("B", {1, 2}), doubleCol("C", {1, 2})});
  EXPECT_NE(call("WILCOXTEST", three, {}).first.find("DATA has wrong column number"), std::string::npos);
  EXPECT_NE(call("WILCOXTEST", oneCol({1, 2}), {{"CORRECTION", 2, {}, {}}}).first.find("CORRECTION"),
            std::string::npos);
}

// The Wilcoxon test's working vectors are on the host's adaptor allocator
// (the root of the tree), so the host counts them; its named node stays
// the driver's allocator.
TEST(StatTests, WilcoxonWorksOnTheAdaptorAllocator) {
  std::vector<double> x(1000);
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = static_cast<double>((i * 37) % 1000) + 1;
  TableHandle data = oneCol(x);
  const auto used = zfntest::allocatorLogOf([&] { ASSERT_EQ(call("WILCOXTEST", data, {}).first, "<no error>"); },
                                            [] { return zfnhost::test::allocatorsUsedReport(); });
  // 1000 kept differences: the column and the differences (8 bytes each),
  // the sort order (4) and the ranks (8)
  EXPECT_GE(zfntest::peakBytesOf(used, "GlobalAllocator"), 1000u * (8 + 8 + 4 + 8));
}

TEST(StatTests, TTestPairedEdges) {
  // Mean difference 0 against MU 0: statistic rows NULL, df and mean filled.
  TableHandle zero = makeTable("DATA", {doubleCol("A", {1, 2, 3, 4}), doubleCol("B", {2, 1, 4, 3})});
  auto [m1, o1] = call("TTEST", zero, {{"PAIRED", 1, {}, {}}});
  ASSERT_EQ(m1, "<no error>");
  EXPECT_TRUE(std::isnan(valueAt(o1, 0)));
  EXPECT_EQ(valueAt(o1, 1), 3.0);
  EXPECT_TRUE(std::isnan(valueAt(o1, 2)));
  EXPECT_EQ(valueAt(o1, 3), 0.0);
  // A mean difference of exactly 0 blanks the statistic, the p-value and
  // both limits whatever MU is (differences -1, 1, -1, 1 and -1, 1, 0, 0
  // against MU 1 and -2); df, the mean and the level are filled.
  TableHandle evened = makeTable("DATA", {doubleCol("A", {1, 2, 3, 4}), doubleCol("B", {2, 1, 3, 4})});
  for (const TableHandle* t : {&zero, &evened})
    for (double mu : {1.0, -2.0}) {
      SCOPED_TRACE(mu);
      for (int tt : {0, 1, 2}) {
        auto [m2, o2] = call("TTEST", *t, {{"PAIRED", 1, {}, {}}, {"TEST_TYPE", tt, {}, {}}, {"MU", {}, mu, {}}});
        ASSERT_EQ(m2, "<no error>");
        ASSERT_EQ(o2->size64(), 7u);
        EXPECT_TRUE(std::isnan(valueAt(o2, 0))) << valueAt(o2, 0);
        EXPECT_EQ(valueAt(o2, 1), 3.0);
        EXPECT_TRUE(std::isnan(valueAt(o2, 2))) << valueAt(o2, 2);
        EXPECT_EQ(textAt(o2.get(), 0, 3), "_KIB_MEAN_DIFFERENCES_");
        EXPECT_EQ(valueAt(o2, 3), 0.0);
        EXPECT_EQ(valueAt(o2, 4), 0.95);
        EXPECT_TRUE(std::isnan(valueAt(o2, 5))) << valueAt(o2, 5);
        EXPECT_TRUE(std::isnan(valueAt(o2, 6))) << valueAt(o2, 6);
      }
    }
  // A mean difference that is not 0 keeps its statistic against any MU.
  // expected: scipy.stats.ttest_1samp([-1, 1, 1, 1], 1) (differences of A - B)
  TableHandle some = makeTable("DATA", {doubleCol("A", {1, 2, 3, 4}), doubleCol("B", {2, 1, 2, 3})});
  auto [m3, o3] = call("TTEST", some, {{"PAIRED", 1, {}, {}}, {"MU", {}, 1.0, {}}});
  ASSERT_EQ(m3, "<no error>");
  EXPECT_NEAR(valueAt(o3, 0), -0.5 / 0.5, 1e-12);
  EXPECT_NEAR(valueAt(o3, 2), 0.39100221895577053, 1e-9);
  // Three columns: paired, a column-count error; unpaired, the one-sample
  // computation finds no sample to take the mean of.
  TableHandle three = makeTable("DATA", {doubleCol("A", {1, 2}), doubleCol("B", {1, 3}), doubleCol("C", {1, 2})});
  for (int paired : {0, 1}) {
    std::pair<std::string, TableHandle> r;
    const std::string trace = zfntest::traceOf("ZFN_KIB_STATISTICS", 1, [&] {
      r = call("TTEST", three, {{"PAIRED", paired, {}, {}}});
    });
    if (paired == 1) {
      EXPECT_NE(r.first.find("DATA has wrong column number"), std::string::npos) << r.first;
    } else {
      EXPECT_NE(r.first.find("calculate mean failed in t test"), std::string::npos) << r.first;
      EXPECT_EQ(r.first.find("wrong column number"), std::string::npos) << r.first;
      EXPECT_NE(trace.find("calculate mean failed! "), std::string::npos) << trace;
    }
    EXPECT_EQ(r.second->size64(), 0u);
  }
  EXPECT_NE(call("TTEST", oneCol({1, 1, 1, 1}), {}).first.find("data are constant"), std::string::npos);
  EXPECT_EQ(call("TTEST", oneCol({1, 1, 1, 1.1}), {}).first, "<no error>");
  EXPECT_NE(call("TTEST", oneCol({1}), {}).first.find("not enough observations"), std::string::npos);
  EXPECT_NE(call("TTEST", oneCol({1, 2}), {{"CONF_LEVEL", {}, 1.0, {}}}).first.find("CONF_LEVEL"), std::string::npos);
  const std::string nullMsg = call("TTEST", oneCol({1, kNull, 2}), {}).first;
  // the NULL refusal names the table alone
  EXPECT_NE(nullMsg.find("Column $COL$ in table DATA"), std::string::npos) << nullMsg;
  // Welch with a single value in the first column names it.
  TableHandle few = makeTable("DATA", {doubleCol("A", {1, kNull, kNull}), doubleCol("B", {1, 2, 3})});
  EXPECT_NE(call("TTEST", few, {}).first.find("not enough A observations"), std::string::npos);
  // Second column all NULL: the one-sample result on the first column.
  TableHandle half = makeTable("DATA", {doubleCol("A", {1, 2, 4}), doubleCol("B", {kNull, kNull, kNull})});
  auto [m4, o4] = call("TTEST", half, {});
  ASSERT_EQ(m4, "<no error>");
  EXPECT_EQ(o4->size64(), 7u);
  EXPECT_EQ(textAt(o4.get(), 0, 3), "_KIB_MEAN_A_");
}

TEST(StatTests, VarEqualAndChiSquaredEdges) {
  CKIB kib;
  auto run = [&](const TableHandle& x, const TableHandle& y) {
    TableHandle out = statsTable();
    TableHandle p = makeParams({});
    return runError([&] { kib.VAREQUALTEST(x, y, p, out); });
  };
  EXPECT_NE(run(oneCol({1, 2, 3}), oneCol({2, 2, 2})).find("FTestParallel"), std::string::npos);
  EXPECT_NE(run(oneCol({1, 2, 3}), oneCol({2})).find("pvalueFdist"), std::string::npos);
  EXPECT_NE(run(oneCol({1}), oneCol({2, 3})).find("pvalueFdist"), std::string::npos);
  // the near-zero test on Y's variance comes before the degrees of freedom
  EXPECT_NE(run(oneCol({1}), oneCol({2, 2, 2})).find("FTestParallel"), std::string::npos);
  EXPECT_NE(run(oneCol({1}), oneCol({2})).find("pvalueFdist"), std::string::npos);
  EXPECT_NE(run(oneCol({}), oneCol({2, 3})).find("Input table DATA is empty"), std::string::npos);

  auto fit = [&](std::vector<double> o, std::vector<double> p, TableHandle& stats) {
    TableHandle data = makeTable("DATA", {idCol(o.size()), doubleCol("O", o), doubleCol("P", p)});
    TableHandle res = makeTable("RES", {{"ID", 73, {}}, {"O", 100, {}}, {"E", 100, {}}, {"R", 100, {}}});
    stats = statsTable();
    return runError([&] { kib.CHISQTESTFIT(data, res, stats); });
  };
  TableHandle st;
  EXPECT_EQ(fit({3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, std::vector<double>(10, 0.1), st), "<no error>");
  // Proportions that miss 1 by 1e-6: the internal error without a message
  // argument (the reason is traced).
  const std::string missed = fit({3, 4, 5}, {0.333333, 0.333333, 0.333333}, st);
  EXPECT_NE(missed.find("73001060"), std::string::npos);
  EXPECT_EQ(missed.substr(missed.find(']') + 1), ":Internal error.") << missed;
  {
    // The result table is written before the statistic refuses a category
    // with a count and no expectation: expected 6, 6, 0 and residuals -3, -2, 5.
    TableHandle data = makeTable("DATA", {idCol(3), doubleCol("O", {3, 4, 5}), doubleCol("P", {0.5, 0.5, 0.0})});
    TableHandle res = makeTable("RES", {{"ID", 73, {}}, {"O", 100, {}}, {"E", 100, {}}, {"R", 100, {}}});
    TableHandle stats = statsTable();
    EXPECT_NE(runError([&] { kib.CHISQTESTFIT(data, res, stats); }).find("ChiSquaredTestFit"), std::string::npos);
    ASSERT_EQ(res->size64(), 3u);
    const double expected[3] = {6, 6, 0}, residual[3] = {-3, -2, 5};
    for (std::uint64_t i = 0; i < 3; ++i) {
      double v = 0;
      ASSERT_TRUE(res->getColumn(2)->get(i, v));
      EXPECT_EQ(v, expected[i]);
      ASSERT_TRUE(res->getColumn(3)->get(i, v));
      EXPECT_EQ(v, residual[i]);
    }
    EXPECT_EQ(stats->size64(), 0u);
  }
  // Only one category carries counts: no degree of freedom left for the
  // p-value, which refuses it; every category left out fails in the statistic.
  EXPECT_NE(fit({5, 0}, {1.0, 0.0}, st).find("pvalueChisqDist"), std::string::npos);
  EXPECT_NE(fit({5}, {1.0}, st).find("pvalueChisqDist"), std::string::npos);
  EXPECT_NE(fit({0, 0}, {1.0, 0.0}, st).find("ChiSquaredTestFit"), std::string::npos);
  // A category with nothing observed and nothing expected: left out of the
  // statistic and of the p-value's degrees of freedom; the row shows n - 1.
  // expected: scipy.stats.chisquare([3, 5], [4, 4]) = (0.5, 0.47950012218695337)
  ASSERT_EQ(fit({3, 0, 5}, {0.5, 0.0, 0.5}, st), "<no error>");
  EXPECT_DOUBLE_EQ(valueAt(st, 0), 0.5);
  EXPECT_DOUBLE_EQ(valueAt(st, 1), 2.0);
  EXPECT_NEAR(valueAt(st, 2), 0.47950012218695337, 1e-12);

  auto ind = [&](std::vector<std::vector<double>> cols, std::vector<ParamRow> p, TableHandle& stats) {
    std::vector<Col> c{idCol(cols[0].size())}, e{{"ID", 73, {}}};
    for (std::size_t j = 0; j < cols.size(); ++j) {
      c.push_back(doubleCol("C" + std::to_string(j), cols[j]));
      e.push_back({"E" + std::to_string(j), 100, {}});
    }
    TableHandle data = makeTable("DATA", c), exp = makeTable("EXP", e), params = makeParams(p);
    stats = statsTable();
    return runError([&] { kib.CHISQTESTIND(data, params, exp, stats); });
  };
  EXPECT_NE(ind({{0, 0}, {0, 0}}, {}, st).find("Sum overflow happend"), std::string::npos);
  EXPECT_NE(ind({{1, 2}}, {}, st).find("number of categorical type"), std::string::npos);
  // The correction applies only to 2 x 2 tables. expected: scipy chi2_contingency(correction=False)
  ASSERT_EQ(ind({{10, 20}, {30, 25}, {5, 12}}, {{"CORRECTION_TYPE", 1, {}, {}}}, st), "<no error>");
  EXPECT_NEAR(valueAt(st, 0), 5.332270069112172, 1e-9);
}

}  // namespace stat_tests_test

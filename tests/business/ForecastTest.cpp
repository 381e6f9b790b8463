// FORECAST: worked examples derived by hand from the methods' rules.
#include <cmath>

#include "DoqTestUtil.h"
#include "frame/DOQZFNInterfaces.h"
#include "frame/doqAllocators.h"
#include "qtk/allocator.h"

namespace forecast_test {

using namespace doqtest;
using namespace businessFunctions;

namespace {
struct Fc {
  std::vector<std::string> period = {"JAN", "FEB", "MAR", "APR"};
  std::vector<double> budget = {10, 10, 10, 10}, actual = {12, 8}, override_ = {}, days = {30, 30, 30, 30};
  std::vector<int> flag = {0, 0, 1, 1}, num = {0, 0, 0, 0}, pflag = {0, 0, 0, 0};
  std::vector<double> run(int method, int indicator = 0) const {
    TableHandle out = table("RESULT", {scol("RE_PERIOD", {}), dcol("FORECAST", {})});
    zfnForecast(scol("PERIOD", period), dcol("BUDGET", budget), dcol("ACTUAL", actual), icol("AFFLAG", flag),
                icol("PERIODSNUM", num), dcol("OVERRIDE", override_), icol("DAYS", {30, 30, 30, 30}),
                icol("PERIODSFLAG", pflag), method, indicator, out);
    return values(out, 1);
  }
};
}  // namespace

TEST(DoqForecast, BudgetOverrideScaled) {
  Fc f;
  expectNear(f.run(0), {12, 8, 10, 10}, 0);
  f.flag = {0, 1, 0, 1};
  f.actual = {12, 8, 5};
  f.override_ = {7, 9};
  expectNear(f.run(1), {12, 7, 5, 9}, 0);
  f.override_ = {7};
  expectError([&] { f.run(1); }, 73000505);
  Fc s;
  expectNear(s.run(2), {12, 8, 10, 10}, 1e-12);
  s.actual = {15, 15};
  expectNear(s.run(2), {15, 15, 15, 15}, 1e-12);
}

TEST(DoqForecast, TotalsAndGoal) {
  Fc t;
  t.period = {"JAN", "FEB", "TOTAL", "MAR", "YEAR"};
  t.budget = {1, 2, 0, 3, 0};
  t.actual = {1, 2, 0, 3};
  t.flag = {0, 0, 0, 1, 0};
  expectNear(t.run(0), {1, 2, 3, 3, 3}, 0);
  Fc g;
  g.actual = {12};
  g.flag = {0, 1, 1, 1};
  expectNear(g.run(3), {12, 28.0 / 3, 28.0 / 3, 28.0 / 3}, 1e-12);
  // No budget left on the forecast rows: the remaining goal is shared by them.
  g.budget = {40, 0, 0, 0};
  expectNear(g.run(8), {12, 28.0 / 3, 28.0 / 3, 28.0 / 3}, 1e-12);
  expectNear(g.run(8), g.run(3), 0);
}

TEST(DoqForecast, PeriodicGoal) {
  Fc p;
  p.period = {"A", "B", "C", "TOTAL", "D", "E", "F", "TOTAL"};
  p.budget = {10, 10, 10, 0, 20, 20, 20, 0};
  p.actual = {10, 10, 10, 0, 30};
  p.flag = {0, 0, 0, 0, 0, 1, 1, 0};
  std::vector<double> v = p.run(7);
  // Second period: goal 60, actual 30 on budget 20: the rest 30 is spread on budgets 20, 20.
  expectNear(v, {10, 10, 10, 30, 30, 15, 15, 60}, 1e-12);
}

TEST(DoqForecast, AverageAndLinear) {
  Fc a;
  a.actual = {10, 20, 30};
  a.flag = {0, 0, 0, 1};
  a.num = {0, 0, 0, 3};
  expectNear(a.run(4), {10, 20, 30, 20}, 1e-12);
  a.num = {0, 0, 0, 2};
  expectNear(a.run(4), {10, 20, 30, 25}, 1e-12);  // the average of the last two actuals
  a.num = {0, 0, 0, 3};
  expectNear(a.run(5), {10, 20, 30, 40}, 1e-9);
  expectNear(a.run(5, 1), {10, 20, 30, 40}, 1e-9);
  a.num = {0, 0, 0, 1};
  expectNear(a.run(5), {10, 20, 30, 30}, 1e-12);
  a.num = {0, 0, 0, 4};
  expectError([&] { a.run(4); }, 73000508);
  a.num = {0, 0, 0, 0};
  expectError([&] { a.run(4); }, 73000058);
}

// Methods 4 and 5 average and fit the last m actual-flagged rows, not the last
// m cells of ACTUAL: a forecast row's cell (0 here) or a forecast row between
// actual rows takes no part. Values by hand: the mean of 20 and 30 is 25, the
// line through (1, 20) and (2, 30) is 40 at row 3; the line through (0, 10) and
// (2, 30) is 20 at row 1 and 40 at row 3 (with equal day counts alike).
TEST(DoqForecast, AverageAndTrendTakeTheLastActualRows) {
  struct Case {
    std::vector<double> actual;
    std::vector<int> flag;
    int method, indicator;
    std::vector<double> expected;
  };
  const std::vector<Case> cases = {
      {{10, 20, 30, 0}, {0, 0, 0, 1}, 4, 0, {10, 20, 30, 25}}, {{10, 20, 30, 0}, {0, 0, 0, 1}, 4, 1, {10, 20, 30, 25}},
      {{10, 20, 30, 0}, {0, 0, 0, 1}, 5, 0, {10, 20, 30, 40}}, {{10, 20, 30, 0}, {0, 0, 0, 1}, 5, 1, {10, 20, 30, 40}},
      {{10, 99, 30, 0}, {0, 1, 0, 1}, 4, 0, {10, 20, 30, 20}}, {{10, 99, 30, 0}, {0, 1, 0, 1}, 5, 0, {10, 20, 30, 40}},
      {{10, 99, 30, 0}, {0, 1, 0, 1}, 5, 1, {10, 20, 30, 40}},
  };
  for (const Case& c : cases) {
    Fc f;
    f.actual = c.actual;
    f.flag = c.flag;
    f.num = {2, 2, 2, 2};
    SCOPED_TRACE("method " + std::to_string(c.method) + " indicator " + std::to_string(c.indicator) + " flags " +
                 std::to_string(c.flag[1]));
    expectNear(f.run(c.method, c.indicator), c.expected, 1e-9);
  }
  // Fewer actual rows than the period number: refused naming PERIODSNUM.
  Fc few;
  few.actual = {10, 99, 98, 0};
  few.flag = {0, 1, 1, 1};
  few.num = {2, 2, 2, 2};
  for (int method : {4, 5}) expectError([&] { few.run(method); }, 73000058);
}

TEST(DoqForecast, ChecksAndUntestedDivisions) {
  Fc f;
  expectError([&] { f.run(9); }, 73000506);
  expectError([&] { f.run(0, 2); }, 73000507);
  f.flag = {0, 2, 1, 1};
  expectError([&] { f.run(0); }, 73000058);
  // Actual rows without budget: the ratio's division by a zero sum is not
  // tested, and the forecast rows get its infinity.
  Fc z;
  z.budget = {0, 0, 10, 10};
  const std::vector<double> inf = z.run(2);
  ASSERT_EQ(inf.size(), 4u);
  EXPECT_EQ(inf[0], 12);
  EXPECT_EQ(inf[1], 8);
  EXPECT_TRUE(std::isinf(inf[2]) && inf[2] > 0);
  EXPECT_TRUE(std::isinf(inf[3]) && inf[3] > 0);
  // No actual either: 0 / 0.
  z.actual = {0, 0};
  const std::vector<double> nan = z.run(2);
  ASSERT_EQ(nan.size(), 4u);
  EXPECT_TRUE(std::isnan(nan[2]) && std::isnan(nan[3]));
  TableHandle bad = table("RESULT", {scol("RE_PERIOD", {}), scol("FORECAST", {})});
  expectError(
      [&] {
        zfnForecast(scol("PERIOD", {"A"}), dcol("BUDGET", {1}), dcol("ACTUAL", {1}), icol("AFFLAG", {0}),
                    icol("PERIODSNUM", {0}), dcol("OVERRIDE", {}), icol("DAYS", {}), icol("PERIODSFLAG", {}), 0, 0,
                    bad);
      },
      73000022);
}

}  // namespace forecast_test

namespace forecast_test {

// A row that fails leaves the rows before it written: methods 0 and 1 size
// both result columns to the PERIOD rows first (the failing row and those
// after it hold no value), the other methods write only the rows before it.
// A bad flag in the range of the actuals fails before any row (method 4
// tests them first).
TEST(DoqForecast, AFailingRowKeepsTheRowsBeforeIt) {
  auto run = [](const Fc& f, int method, int error) {
    TableHandle out = table("RESULT", {scol("RE_PERIOD", {}), dcol("FORECAST", {})});
    expectError(
        [&] {
          zfnForecast(scol("PERIOD", f.period), dcol("BUDGET", f.budget), dcol("ACTUAL", f.actual),
                      icol("AFFLAG", f.flag), icol("PERIODSNUM", f.num), dcol("OVERRIDE", f.override_),
                      icol("DAYS", {30, 30, 30, 30}), icol("PERIODSFLAG", f.pflag), method, 0, out);
        },
        error);
    return out;
  };
  Fc o;  // method 1: OVERRIDE (7) runs out at row 3
  o.flag = {0, 1, 0, 1};
  o.actual = {12, 8, 5};
  o.override_ = {7};
  TableHandle one = run(o, 1, 73000505);
  EXPECT_EQ(texts(one, 0), (std::vector<std::string>{"JAN", "FEB", "MAR", ""}));
  expectNear(values(one, 1), {12, 7, 5, 0}, 0);
  EXPECT_EQ(nulls(one, 0), (std::vector<bool>{false, false, false, true}));
  EXPECT_EQ(nulls(one, 1), (std::vector<bool>{false, false, false, true}));
  Fc a;  // method 4: PERIODSNUM 4 above the three actuals at row 3
  a.actual = {10, 20, 30};
  a.flag = {0, 0, 0, 1};
  a.num = {0, 0, 0, 4};
  TableHandle four = run(a, 4, 73000508);
  EXPECT_EQ(texts(four, 0), (std::vector<std::string>{"JAN", "FEB", "MAR"}));
  expectNear(values(four, 1), {10, 20, 30}, 0);
  a.flag = {0, 0, 2, 1};  // a bad flag among the actuals: no row
  TableHandle none = run(a, 4, 73000058);
  EXPECT_TRUE(texts(none, 0).empty());
  EXPECT_TRUE(values(none, 1).empty());
}

// Method 0 compares BUDGET with AFFLAG before PERIOD: with both short the
// error names BUDGET.
TEST(DoqForecast, BudgetShorterThanFlagsIsNamedFirst) {
  Fc f;
  f.period = {"JAN", "FEB", "MAR"};
  f.budget = {10, 10};
  const std::string what = expectError([&] { f.run(0); }, 73000505);
  EXPECT_NE(what.find("BUDGET"), std::string::npos) << what;
  EXPECT_EQ(what.find("PERIOD"), std::string::npos) << what;
  // The other methods name PERIOD.
  const std::string other = expectError([&] { f.run(1); }, 73000505);
  EXPECT_NE(other.find("PERIOD"), std::string::npos) << other;
}

// Where the flag work array of the methods 2, 3, 4, 5 and 8 cannot be had,
// the call ends with the memory error naming the columns to check; no
// standard allocation failure leaves the call.
TEST(DoqForecast, FlagArrayBeyondTheMemoryIsTheMemoryError) {
  const size_t n = 2000;
  Fc f;
  f.period.assign(n, "JAN");
  f.budget.assign(n, 10);
  f.actual.assign(n / 2, 9);
  f.flag.assign(n, 0);
  for (size_t i = n / 2; i < n; ++i) f.flag[i] = 1;
  f.num.assign(n, 3);
  f.pflag.assign(n, 0);
  ASSERT_EQ(f.run(2).size(), n);
  qtk::allocator* node = findDOQChildAllocator("ForecastAllocator");
  ASSERT_NE(node, nullptr);
  const uint64_t before = node->limit();
  for (int method : {2, 3, 8}) {
    int memoryErrors = 0;
    // Limits from below the period texts up to above the whole call: each
    // call either runs, fails for the memory of a column it reads, or - at
    // the flags - with the forecast's memory error.
    for (uint64_t limit = 1024; limit < 200000; limit += 1024) {
      node->set_limit(limit);
      try {
        f.run(method);
      } catch (const qtk::bad_alloc&) {
      } catch (const qtk::exception& e) {
        EXPECT_EQ(e.error_no(), 73000008) << e.what();
        EXPECT_NE(std::string(e.what()).find("Check the actual/forecast column"), std::string::npos) << e.what();
        ++memoryErrors;
      } catch (const std::bad_alloc&) {
        ADD_FAILURE() << "a standard allocation failure left the call at limit " << limit;
      }
    }
    node->set_limit(before);
    EXPECT_GT(memoryErrors, 0) << "method " << method;
  }
}

}  // namespace forecast_test

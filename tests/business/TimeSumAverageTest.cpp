// TIMESUM and MOVINGAVERAGEANDSUM: worked examples derived by hand, and the
// centred weighted average from its rule (MovingAverageFixtures.inc, written
// by MovingAverageFixtures.py).
#include <cmath>
#include <cstdio>
#include <limits>

#include "DoqTestUtil.h"
#include "frame/DOQZFNInterfaces.h"

namespace time_sum_average_test {

using namespace doqtest;
using namespace businessFunctions;

namespace {
// The RESULT column of one call; `result`, when given, receives the RESULT
// table before the call (its rows stay readable when the call fails).
std::vector<double> timeSum(std::vector<double> data, std::vector<double> np, std::vector<std::vector<double>> meth,
                            std::vector<double> cfg = {}, std::vector<double> days = {},
                            TableHandle* result = nullptr) {
  std::vector<double> d, m, c;
  for (auto& row : meth) {
    d.push_back(row[0]);
    m.push_back(row[1]);
    c.push_back(row[2]);
  }
  TableHandle out = table("RESULT", {dcol("R", {})});
  if (result != nullptr) *result = out;
  zfnTimeSum(table("DATA", {dcol("D", data)}), table("NUMPERIODS", {dcol("N", np)}),
             table("METHODS", {dcol("A", d), dcol("B", m), dcol("C", c)}), table("DAYS", {dcol("DY", days)}),
             table("CONFIG", {dcol("CF", cfg)}), out);
  return values(out, 0);
}
// A row the call leaves without a value (read back as this).
const double kNoValue = std::numeric_limits<double>::quiet_NaN();
std::vector<double> mas(double style, double method, double prime, double w, std::vector<double> y,
                        std::vector<double> weights = {1}) {
  std::vector<ColumnHandle> wc;
  for (size_t k = 0; k < weights.size(); ++k) {
    char name[24];
    std::snprintf(name, sizeof name, "G%zu", k);
    wc.push_back(dcol(name, {weights[k]}));
  }
  TableHandle out = table("result", {dcol("R", {})});
  zfnMovingAverageAndSum(table("ORIGINAL", {dcol("O", y)}), table("AVERAGESTYLE", {dcol("S", {style})}),
                         table("AVERAGEMETHOD", {dcol("M", {method})}), table("PRIME", {dcol("P", {prime})}),
                         table("AVERAGEPERIODS", {dcol("W", {w})}), table("WEIGHTINGS", wc), out);
  std::vector<double> v = values(out, 0);
  const std::vector<bool> empty = nulls(out, 0);
  for (size_t i = 0; i < v.size(); ++i)
    if (empty[i]) v[i] = kNoValue;
  return v;
}
// Rows equal, a row without a value where kNoValue is expected.
void expectRows(const std::vector<double>& got, const std::vector<double>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    if (std::isnan(want[i]))
      EXPECT_TRUE(std::isnan(got[i])) << "row " << i << " holds " << got[i];
    else
      EXPECT_EQ(got[i], want[i]) << "row " << i;
  }
}

struct CentredWeightedCase {
  const char* title;
  std::vector<double> values;
  int window;
  std::vector<double> weights;
  const char* refused;  // "weights", "divisor" or none
  std::vector<double> results;
};
#include "MovingAverageFixtures.inc"
}  // namespace

TEST(DoqTimeSum, PlainForm) {
  const std::vector<double> d = {1, 2, 3, 4, 5};
  expectNear(timeSum(d, {2, 2, 2, 2, 2}, {}), {1, 3, 5, 7, 9}, 0);
  std::vector<std::vector<double>> scale(5, {0, 1, 0}), fill(5, {0, 2, 0});
  EXPECT_EQ(timeSum(d, {2, 2, 2, 2, 2}, scale)[0], 2);
  EXPECT_EQ(timeSum(d, {2, 2, 2, 2, 2}, fill)[0], 2);
  EXPECT_EQ(timeSum(d, {0, 0, 0, 0, 3}, {{1, 0, 0}})[4], 5);
  EXPECT_EQ(timeSum(d, {0, 0, 0, 0, 3}, {{1, 1, 0}})[4], 15);
  expectNear(timeSum(d, {0, 1, 0, 0, 0}, {{7, 3, 42}}), {0, 42, 0, 0, 0}, 0);
  expectError([&] { timeSum(d, {1, 1, 1, 1, 1}, {{2, 0, 0}}); }, 73000058);
  expectError([&] { timeSum(d, {1, 1, 1, 1, 1}, {}, {1, 1, 1, 1, 1}); }, 73000057);
  expectNear(timeSum(d, {2, 2, 2, 2, 2}, {}, {0, 1, 1, 1, 1}), {1, 3, 5, 7, 9}, 0);
}

TEST(DoqTimeSum, CalendarForm) {
  std::vector<double> d;
  for (int k = 1; k <= 12; ++k) d.push_back(k);
  d.push_back(120);  // year -1
  d.push_back(0);    // year 0 (filled with the monthly total)
  std::vector<double> np(12, 0);
  np[11] = 14;
  std::vector<double> r = timeSum(d, np, {}, {1, 1, 1, -1, 2, 0});
  EXPECT_NEAR(r[11], 78 + 2 * 120 / 12.0, 1e-12);
  EXPECT_EQ(r[13], 78);  // year 0 holds the twelve months
  EXPECT_EQ(r[12], 0);   // the history year keeps 0
  np[11] = 26;
  EXPECT_NEAR(timeSum(d, np, {}, {1, 1, 1, -1, 2, 0})[11], 78 + 120, 1e-12);
  // Twelfths without history: a 12-month window on the eighth month, scaled.
  std::vector<double> d2(13, 1.0);
  std::vector<double> np2(12, 0);
  np2[7] = 12;
  EXPECT_NEAR(timeSum(d2, np2, {{0, 1, 0}}, {1, 1, 1, 0, 1, 0})[7], 1.5 * 8, 1e-12);
  // Days: a zero day count is refused.
  std::vector<double> days(14, 30);
  days[3] = 0;
  expectError([&] { timeSum(d, np, {}, {1, 1, 1, -1, 2, 1}, days); }, 73000058);
  expectError([&] { timeSum(std::vector<double>(13, 1), np, {}, {1, 1, 1, -1, 2, 0}); }, 73000527);
}

// Every branch of the calendar form, one window at a time. Layout: start
// month 4 (April), Y = 2, so 21 monthly rows (April of year 0 to December of
// year 1), F = -1 (one history year), YL = 4: rows 21 year -1, 22 year 0,
// 23 year 1, 24 year 2 (the one later year). Expected values follow the
// steps of the calendar form by hand.
TEST(DoqTimeSum, CalendarFormBranches) {
  std::vector<double> d;
  for (int k = 1; k <= 21; ++k) d.push_back(k);
  d.insert(d.end(), {1200, 360, 2400, 4800});
  std::vector<double> days(21, 30);
  days.insert(days.end(), {365, 360, 360, 366});
  struct Case {
    int row, periods, direction, method;
    double twelfths, byDays;
  } cases[] = {
      // Backward, the missing months of year 0 from its value 360.
      {2, 5, 0, 0, 6 + 360 * 2 / 12.0, 6 + (150.0 - 90) * 360 / 360},
      // Backward past April into the history year: months 1..3 of year 0,
      // then 4 months (twelfths) or the days left (T 300, U 180) of year -1.
      {2, 10, 0, 0, 96 + 4 * 1200 / 12.0, 96 + (300.0 - 180) * 1200 / 365},
      // Backward beyond the data: the history year whole, 2 months missing
      // (T 600, U 545), completed by method.
      {2, 20, 0, 0, 1296, 1296},
      {2, 20, 0, 1, 1296.0 * 20 / 18, (600.0 / 545) * 1296},
      {2, 20, 0, 2, (1200 / 12.0) * 2 + 1296, (1200.0 / 365) * (600 - 545) + 1296},
      // Forward inside the monthly rows, then into year 2 (T 270, U 90).
      {18, 3, 1, 0, 60, 60},
      {18, 9, 1, 0, 60 + 6 * 4800 / 12.0, 60 + (270.0 - 90) * 4800 / 366},
      // Forward beyond the data: year 2 whole, 15 months missing (T 900,
      // U 456), completed by method.
      {18, 30, 1, 0, 4860, 4860},
      {18, 30, 1, 1, 4860.0 * 30 / 15, (900.0 / 456) * 4860},
      {18, 30, 1, 2, (4800 / 12.0) * 15 + 4860, (4800.0 / 366) * (900 - 456) + 4860},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << c.row << " periods " << c.periods << " direction " << c.direction
                                    << " method " << c.method);
    std::vector<double> np(21, 0);
    np[c.row] = c.periods;
    const std::vector<std::vector<double>> m = {{double(c.direction), double(c.method), 0}};
    std::vector<double> r = timeSum(d, np, m, {1, 4, 2, -1, 4, 0});
    ASSERT_EQ(r.size(), 25u);
    EXPECT_NEAR(r[c.row], c.twelfths, 1e-9);
    // Yearly totals: year 0 holds April..December (1 + .. + 9), year 1 the
    // twelve months after; the history year and year 2 keep 0.
    EXPECT_EQ(r[21], 0);
    EXPECT_EQ(r[22], 45);
    EXPECT_EQ(r[23], 186);
    EXPECT_EQ(r[24], 0);
    EXPECT_NEAR(timeSum(d, np, m, {1, 4, 2, -1, 4, 1}, days)[c.row], c.byDays, 1e-9);
  }
  // Method 3 writes its constant; a direction other than 0 or 1 fails.
  std::vector<double> np(21, 0);
  np[5] = 40;
  EXPECT_EQ(timeSum(d, np, {{9, 3, -17}}, {1, 4, 2, -1, 4, 0})[5], -17);
  expectError([&] { timeSum(d, np, {{2, 0, 0}}, {1, 4, 2, -1, 4, 0}); }, 73000058);
  // January start without history years: beyond the data backward the
  // outermost value is row 0, forward the last monthly row.
  std::vector<double> d2;
  for (int k = 1; k <= 12; ++k) d2.push_back(k);
  d2.push_back(0);
  std::vector<double> np2(12, 0);
  np2[7] = 12;
  EXPECT_NEAR(timeSum(d2, np2, {{0, 2, 0}}, {1, 1, 1, 0, 1, 0})[7], (1 / 12.0) * 4 + 36, 1e-12);
  np2[7] = 0;
  np2[10] = 5;
  EXPECT_NEAR(timeSum(d2, np2, {{1, 2, 0}}, {1, 1, 1, 0, 1, 0})[10], (12 / 12.0) * 3 + 23, 1e-12);
}

// The calendar form in twelfths reads the first ML + YL rows of DATA: a longer
// column is taken (its further rows keep 0), a shorter one refused; the days
// variant wants exactly ML + YL rows.
TEST(DoqTimeSum, TwelfthsTakeALongerData) {
  std::vector<double> d;
  for (int k = 1; k <= 12; ++k) d.push_back(k);
  d.insert(d.end(), {120, 0, 7});  // year -1, year 0, one row more
  std::vector<double> np(12, 0);
  np[11] = 14;
  const std::vector<double> r = timeSum(d, np, {}, {1, 1, 1, -1, 2, 0});
  ASSERT_EQ(r.size(), 15u);
  EXPECT_NEAR(r[11], 78 + 2 * 120 / 12.0, 1e-12);
  EXPECT_EQ(r[13], 78);
  EXPECT_EQ(r[14], 0);
  expectError([&] { timeSum(d, np, {}, {1, 1, 1, -1, 2, 1}, std::vector<double>(15, 30)); }, 73000527);
}

// Windows longer than any column, by the completion rules in floating point:
// the scaled sum p x s / a, the padded sum (p - a) x outermost + s.
TEST(DoqTimeSum, WindowsBeyondEveryRow) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<double> d = {1, 2, 3, 4, 5};
  // Last row forward: a = 1 row, s = 5.
  EXPECT_EQ(timeSum(d, {0, 0, 0, 0, 1e300}, {{1, 1, 0}})[4], 1e300 * 5);
  EXPECT_EQ(timeSum(d, {0, 0, 0, 0, 1e300}, {{1, 2, 0}})[4], (1e300 - 1) * 5 + 5);
  EXPECT_EQ(timeSum(d, {0, 0, 0, 0, 1e300}, {{1, 0, 0}})[4], 5);
  EXPECT_EQ(timeSum(d, {0, 0, 0, 0, inf}, {{1, 1, 0}})[4], inf);
  // Last row backward: a = 5 rows, s = 15.
  EXPECT_EQ(timeSum(d, {0, 0, 0, 0, 1e19}, {{0, 1, 0}})[4], 1e19 * 15 / 5);
  // Calendar form in twelfths, January start, one year and one history year
  // (months 1 .. 12, year -1 = 120, year 0): December backward covers the 12
  // months and year -1 (24 months, s = 198); January forward the 12 months
  // (s = 78), its outermost value December's 12.
  std::vector<double> c;
  for (int k = 1; k <= 12; ++k) c.push_back(k);
  c.insert(c.end(), {120, 0});
  const std::vector<double> cfg = {1, 1, 1, -1, 2, 0};
  std::vector<double> np(12, 0);
  np[11] = 1e19;
  EXPECT_EQ(timeSum(c, np, {{0, 1, 0}}, cfg)[11], 198 * 1e19 / 24);
  EXPECT_EQ(timeSum(c, np, {{0, 2, 0}}, cfg)[11], (120 / 12.0) * (1e19 - 24) + 198);
  EXPECT_EQ(timeSum(c, np, {{0, 0, 0}}, cfg)[11], 198);
  np[11] = 0;
  np[0] = 1e19;
  EXPECT_EQ(timeSum(c, np, {{1, 1, 0}}, cfg)[0], 78 * 1e19 / 12);
  EXPECT_EQ(timeSum(c, np, {{1, 2, 0}}, cfg)[0], (12 / 12.0) * (1e19 - 12) + 78);
}

// A direction other than 0 or 1 fails in the row loop after the earlier
// rows are written: every row got 0 first; the plain form has written the
// constants of method 3 of the rows before it (its sums come after all rows
// are classified), the calendar form the sums of the rows before it.
TEST(DoqTimeSum, ABadDirectionKeepsTheRowsWrittenBeforeIt) {
  auto failing = [](std::vector<double> data, std::vector<double> np, std::vector<std::vector<double>> meth,
                    std::vector<double> cfg) {
    TableHandle out;
    expectError([&] { timeSum(data, np, meth, cfg, {}, &out); }, 73000058);
    return values(out, 0);
  };
  const std::vector<std::vector<double>> methods = {{0, 3, 7}, {0, 0, 0}, {2, 0, 0}};
  expectNear(failing({1, 2, 3, 4, 5}, {1, 2, 2, 2, 2}, methods, {}), {7, 0, 0, 0, 0}, 0);
  // Calendar form, January start, one year, one history year: months 1..12, year -1, year 0.
  std::vector<double> d;
  for (int k = 1; k <= 12; ++k) d.push_back(k);
  d.insert(d.end(), {120, 0});
  std::vector<double> np(12, 0);
  np[0] = 1;
  np[1] = 2;
  np[2] = 1;
  const std::vector<std::vector<double>> calendar = {{0, 0, 0}, {0, 0, 0}, {2, 0, 0}};
  expectNear(failing(d, np, calendar, {1, 1, 1, -1, 2, 0}), {1, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0);
}

TEST(DoqMovingAverageAndSum, Styles) {
  expectNear(mas(0, 0, 1, 3, {3, 6, 9, 12}), {3, 4, 6, 9}, 0);
  expectNear(mas(0, 1, 0.5, 3, {3, 6, 9, 12}), {1, 3, 6, 9}, 0);  // 4/3 and 9.5/3 rounded
  expectNear(mas(1, 2, 1, 3, {1, 2, 3, 4, 5}), {1, 2, 3, 4, 5}, 0);
  expectNear(mas(2, 0, 1, 3, {3, 3, 3, 3}, {1, 2, 1}), {3, 3, 3, 3}, 0);
  // Outside the middle a row before N div 2 is a start row and one after it
  // an end row; the row at N div 2 of a short series is left without a value
  // (rows 0 and 2: the means of 1 and of 3; of 1 and 4 with four values).
  expectRows(mas(1, 2, 1, 5, {1, 2, 3}), {1, kNoValue, 3});
  expectRows(mas(1, 2, 1, 5, {1, 2, 3, 4}), {1, 2, kNoValue, 4});
  expectRows(mas(2, 0, 1, 5, {3, 3, 3}, {1, 1, 1, 1, 1}), {3, kNoValue, 3});
  expectRows(mas(1, 2, 1, 1, {1, 2, 3}), {1, 2, 3});  // every row in the middle
  // An even window where the style needs a centre writes no row, whatever the
  // weights (two of them too few for (2, 0)).
  EXPECT_TRUE(mas(1, 3, 1, 4, {1, 2, 3, 4, 5}).empty());
  EXPECT_TRUE(mas(1, 4, 1, 4, {1, 2, 3, 4, 5}, {1, 1}).empty());
  EXPECT_TRUE(mas(2, 0, 1, 2, {1, 2, 3}, {1}).empty());
  expectError([] { mas(1, 1, 1, 3, {1, 2, 3}); }, 73000090);
  expectError([] { mas(0, 0, 0, 3, {1, 2, 3}); }, 73000058);
  expectError([] { mas(3, 0, 1, 3, {1, 2, 3}); }, 73000058);
  expectError([] { mas(0, 5, 1, 3, {1, 2, 3}); }, 73000058);
  expectError([] { mas(2, 0, 1, 3, {1, 2, 3}, {1}); }, 73000023);  // too few weights
  // (C,W): at the ends the weights 1, 2, 1 and the first or last value with weight 1,
  // (1*20 + 2*10 + 10) / 4 and (1*30 + 2*40 + 40) / 4 rounded; two weights and a window of
  // seven are refused (they once gave row 2 as (y[2] + y[3]) / 1, 380, above every value).
  expectNear(mas(1, 4, 1, 3, {10, 20, 30, 40}, {1, 2, 1}), {13, 20, 30, 38}, 0);
  expectError([] { mas(1, 4, 1, 7, {120, 150, 180, 200, 230, 190, 160}, {1, 1}); }, 73000023);
}

// (C,W) takes the weights it is given wherever its divisor is the weight of
// the window's terms: fewer weights than periods (three with a window of
// five, as many as a short series needs), more, and refuses only an even
// count or too few for the farthest end row, and a divisor of 0.
TEST(DoqMovingAverageAndSum, CentredWeightedTakesTheWeightsItsRuleHolds) {
  for (const CentredWeightedCase& c : kCentredWeighted) {
    SCOPED_TRACE(c.title);
    auto call = [&] { return mas(1, 4, 1, c.window, c.values, c.weights); };
    if (c.refused == nullptr)
      expectRows(call(), c.results);
    else
      expectError([&] { call(); }, std::string(c.refused) == "weights" ? 73000023 : 73000100);
  }
}

// Rows are written as they are computed: (L,Weight) with weights 1, -2, 5
// and a window of 4 gives row 0 (3 + 3 - 12 + 45) / (4 + 1) = 7.8, written
// as 8, and fails at row 1, whose weights 1 and -2 sum below 0.
TEST(DoqMovingAverageAndSum, ANegativeWeightSumKeepsTheRowsBeforeIt) {
  std::vector<ColumnHandle> wc;
  for (double g : {1.0, -2.0, 5.0}) wc.push_back(dcol("G" + std::to_string(wc.size()), {g}));
  TableHandle out = table("result", {dcol("R", {})});
  expectError(
      [&] {
        zfnMovingAverageAndSum(table("ORIGINAL", {dcol("O", {3, 6, 9, 12, 15})}),
                               table("AVERAGESTYLE", {dcol("S", {0})}), table("AVERAGEMETHOD", {dcol("M", {4})}),
                               table("PRIME", {dcol("P", {1})}), table("AVERAGEPERIODS", {dcol("W", {4})}),
                               table("WEIGHTINGS", wc), out);
      },
      73000090);
  expectNear(values(out, 0), {8}, 0);
}

}  // namespace time_sum_average_test

// Planning and time-series functions: worked examples derived by hand from
// the functions' rules.
#include <algorithm>
#include <cmath>
#include <limits>

#include "DoqTestUtil.h"
#include "frame/DOQZFNInterfaces.h"

namespace planning_test {

using namespace doqtest;
using namespace businessFunctions;

namespace {
TableHandle runTime(double start, double sw, double code, double scale = 0) {
  TableHandle out = outTable({"TIME"}, 83);
  zfnTime(dcol("TIMESCALE", {scale}), dcol("STARTDATE", {start}), dcol("SWITCHOVER", {sw}),
          dcol("TIMEINFORMATION", {code}), out);
  return out;
}
}  // namespace

TEST(DoqMovingMedian, Windows) {
  std::vector<double> v = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  TableHandle out = outTable({"RESULTS"});
  zfnMovingMedian(dcol("VALUE", v), dcol("LENGTH", std::vector<double>(10, 3)), dcol("OFFSET", {}), dcol("EXCLUDE", {}),
                  out);
  expectNear(values(out, 0), {1.5, 2, 3, 4, 5, 6, 7, 8, 9, 9.5}, 1e-12);
  std::vector<double> len4(6, 4);
  zfnMovingMedian(dcol("VALUE", v), dcol("LENGTH", len4), dcol("OFFSET", {0, 0, 0, 0, 0, 0}), dcol("EXCLUDE", {}), out);
  EXPECT_DOUBLE_EQ(values(out, 0)[5], 6);
  zfnMovingMedian(dcol("VALUE", v), dcol("LENGTH", len4), dcol("OFFSET", {0, 0, 0, 0, 0, 0.5}), dcol("EXCLUDE", {}),
                  out);
  EXPECT_DOUBLE_EQ(values(out, 0)[5], 6.5);
  zfnMovingMedian(dcol("VALUE", v), dcol("LENGTH", {0}), dcol("OFFSET", {}), dcol("EXCLUDE", {}), out);
  expectNear(values(out, 0), {0}, 0);
  // EXCLUDE 1 at row 1 leaves 2 out of every window.
  zfnMovingMedian(dcol("VALUE", v), dcol("LENGTH", {3, 3, 3}), dcol("OFFSET", {}), dcol("EXCLUDE", {0, 1, 0}), out);
  expectNear(values(out, 0), {1, 2, 3.5}, 1e-12);  // rows beyond EXCLUDE count
  expectError(
      [&] { zfnMovingMedian(dcol("VALUE", v), dcol("LENGTH", {-0.5}), dcol("OFFSET", {}), dcol("EXCLUDE", {}), out); },
      73000058);
  expectError(
      [&] {
        zfnMovingMedian(dcol("VALUE", v), dcol("LENGTH", {3, 3}), dcol("OFFSET", {}), dcol("EXCLUDE", {2, 0}), out);
      },
      73000058);
  expectError(
      [&] {
        zfnMovingMedian(dcol("VALUE", v), dcol("LENGTH", {3}), dcol("OFFSET", {0, 0}), dcol("EXCLUDE", {}), out);
      },
      73000509);
}

// A NaN value is ordered after every number: a window's median is the same
// wherever its NaN rows stand. By hand, the one window (LENGTH 5 at row 2
// reaches every row) of each permutation of the values, sorted with NaN
// last: {1, 2, 4, 5, NaN} gives 4, {1, 2, 3, NaN, NaN} 3, {1, 2, NaN, NaN,
// NaN} NaN; the windows of LENGTH 4 at row 2 (rows 0 .. 3 and 1 .. 4) of
// {1, 3, NaN, 2, 5}: (median(1, 2, 3, NaN) = 2.5 + median(2, 3, 5, NaN) = 4) / 2.
TEST(DoqMovingMedian, NanValuesComeAfterEveryNumber) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::vector<double> values;
    double length, expected;
  };
  const Case cases[] = {{{1, 5, nan, 2, 4}, 5, 4}, {{nan, 1, nan, 3, 2}, 5, 3}, {{nan, 2, nan, 1, nan}, 5, nan}};
  TableHandle out = outTable({"RESULTS"});
  for (const Case& c : cases) {
    std::vector<double> v = c.values;
    std::sort(v.begin(), v.end(), [](double a, double b) { return std::isnan(b) ? !std::isnan(a) : a < b; });
    do {
      zfnMovingMedian(dcol("VALUE", v), dcol("LENGTH", {0, 0, c.length}), dcol("OFFSET", {}), dcol("EXCLUDE", {}), out);
      const double got = values(out, 0)[2];
      if (std::isnan(c.expected))
        EXPECT_TRUE(std::isnan(got)) << got;
      else
        EXPECT_DOUBLE_EQ(got, c.expected);
    } while (std::next_permutation(v.begin(), v.end(),
                                   [](double a, double b) { return std::isnan(b) ? !std::isnan(a) : a < b; }));
  }
  zfnMovingMedian(dcol("VALUE", {1, 3, nan, 2, 5}), dcol("LENGTH", {0, 0, 4}), dcol("OFFSET", {}), dcol("EXCLUDE", {}),
                  out);
  EXPECT_DOUBLE_EQ(values(out, 0)[2], 3.25);
}

// The rows are written as they are computed: an EXCLUDE value that fails in
// a later window leaves the rows before it with their medians.
TEST(DoqMovingMedian, AFailingExcludeValueKeepsTheRowsBeforeIt) {
  TableHandle out = outTable({"RESULTS"});
  // Row 2's window (rows 1 .. 3) is the first to reach EXCLUDE row 3 = 2.
  expectError(
      [&] {
        zfnMovingMedian(dcol("VALUE", {1, 2, 3, 4, 5}), dcol("LENGTH", {3, 3, 3, 3, 3}), dcol("OFFSET", {}),
                        dcol("EXCLUDE", {0, 1, 0, 2, 0}), out);
      },
      73000058);
  expectNear(values(out, 0), {1, 2}, 1e-12);  // median(1), median(1, 3): the 2 is left out
}

// Windows and shifts beyond every row, worked by hand from the window rule in
// exact whole numbers: VALUE 1, 2, 3, 5 (median of all 2.5).
TEST(DoqMovingMedian, WindowsAndShiftsBeyondEveryRow) {
  const std::vector<double> v = {1, 2, 3, 5};
  const double inf = std::numeric_limits<double>::infinity();
  TableHandle out = outTable({"RESULTS"});
  struct Case {
    double length, offset;
    std::vector<double> expected;
  };
  const Case cases[] = {
      // Every window holds every row.
      {1e19, 0, {2.5, 2.5, 2.5, 2.5}},
      {1e300, 0, {2.5, 2.5, 2.5, 2.5}},
      {inf, 0, {2.5, 2.5, 2.5, 2.5}},
      // Shifted wholly past the last row, or before the first: 0.
      {3, 1e19, {0, 0, 0, 0}},
      {3, -1e19, {0, 0, 0, 0}},
      {4, 1e300, {0, 0, 0, 0}},
      {4, -inf, {0, 0, 0, 0}},
      // LENGTH 2^64, OFFSET 2^63: rows i to the end and i + 1 to the end, whose
      // medians' mean is 2.75, 3.5, 4.5; the last row is 5 itself.
      {18446744073709551616.0, 9223372036854775808.0, {2.75, 3.5, 4.5, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "LENGTH " << c.length << ", OFFSET " << c.offset);
    zfnMovingMedian(dcol("VALUE", v), dcol("LENGTH", std::vector<double>(4, c.length)),
                    dcol("OFFSET", std::vector<double>(4, c.offset)), dcol("EXCLUDE", {}), out);
    expectNear(values(out, 0), c.expected, 1e-12);
  }
  // A shift that is not a number is refused before a row is written.
  const std::string message = expectError(
      [&] {
        zfnMovingMedian(dcol("VALUE", v), dcol("LENGTH", {3, 3}), dcol("OFFSET", {0, std::nan("")}),
                        dcol("EXCLUDE", {}), out);
      },
      73000058);
  EXPECT_NE(message.find("Row 1 holds no number"), std::string::npos) << message;
  // A row whose floor(LENGTH) is 0 writes 0 and never reads its shift, so
  // a NaN there is taken: by hand 0, median(1, 2, 3) = 2, 0.
  zfnMovingMedian(dcol("VALUE", v), dcol("LENGTH", {0, 3, 0.5}), dcol("OFFSET", {std::nan(""), 0, std::nan("")}),
                  dcol("EXCLUDE", {}), out);
  expectNear(values(out, 0), {0, 2, 0}, 0);
}

TEST(DoqLinearAverage, Weighted) {
  TableHandle out = outTable({"AVERAGED_RESULT"});
  zfnLinearAverage(dcol("SALES", {1, 2, 3}), out);
  expectNear(values(out, 0), {1, 2, 2}, 0);  // 1, 5/3 rounded, 7/3 rounded
  zfnLinearAverage(dcol("SALES", {}), out);
  EXPECT_TRUE(values(out, 0).empty());
  // averages that round to zero are written as 0, never as -0
  zfnLinearAverage(dcol("SALES", {-0.3, 0.2, -0.1}), out);
  const std::vector<double> zero = values(out, 0);
  ASSERT_EQ(zero.size(), 3u);
  for (double v : zero) {
    EXPECT_EQ(v, 0.0);
    EXPECT_FALSE(std::signbit(v));
  }
}

TEST(DoqTime, LabelsAndCounts) {
  zfnhost::test::setToday(2024, 5, 15);
  std::vector<std::string> first = texts(runTime(20240401, 20240515, 2));
  ASSERT_EQ(first.size(), 15u);
  EXPECT_EQ(first[0], "01/04/24");
  EXPECT_EQ(first[5], "01/09/24");
  EXPECT_EQ(first[6], "01/04/24");
  EXPECT_EQ(first[7], "01/10/24");
  EXPECT_EQ(first[12], "01/03/25");
  EXPECT_EQ(first[13], "01/10/24");
  EXPECT_EQ(first[14], "01/04/24");
  std::vector<std::string> next = texts(runTime(20240401, 20240515, 4));
  EXPECT_EQ(next[5], "01/10/24");
  EXPECT_EQ(next[6], "01/10/24");
  EXPECT_EQ(next[12], "01/04/25");
  EXPECT_EQ(next[14], "01/04/25");
  // February follows the calendar: 28 days in 2023, 29 in 2024.
  EXPECT_EQ(texts(runTime(20230101, 20230101, 15))[1], "28/02/23");
  EXPECT_EQ(texts(runTime(20240101, 20240101, 15))[1], "29/02/24");
  std::vector<std::string> lengths = texts(runTime(20230101, 20230101, 5));
  EXPECT_EQ(lengths[1], "28");
  EXPECT_EQ(lengths[14], "365");
  EXPECT_EQ(texts(runTime(20240101, 20240101, 5))[14], "366");
  std::vector<std::string> mid = texts(runTime(20230901, 20230901, 3));
  EXPECT_EQ(mid[0], "16/09/23");
  EXPECT_EQ(mid[4], "16/01/24");
  EXPECT_EQ(mid[5], "15/02/24");
  EXPECT_EQ(mid[6], "01/12/23");
  EXPECT_EQ(mid[13], "01/06/24");
  EXPECT_EQ(mid[14], "01/03/24");
  EXPECT_EQ(texts(runTime(20990701, 20990701, 2))[7], "01/01/00");
  // STARTDATE's text "-2024040" reads the year -202 and the month 40: the
  // month check refuses it.
  expectError([] { runTime(-2024040, 20240101, 2); }, 73000102);
  std::vector<std::string> sw = texts(runTime(20240401, 20240515, 8));
  EXPECT_EQ(sw[1], "1");
  EXPECT_EQ(sw[0], "0");
  EXPECT_EQ(sw[6], "1");
  EXPECT_EQ(sw[13], "0");
  EXPECT_EQ(sw[14], "1");
  std::vector<std::string> before = texts(runTime(20240401, 20240515, 14));
  EXPECT_EQ(before[0], "1");
  EXPECT_EQ(before[1], "0");
  EXPECT_EQ(before[6], "1");
  EXPECT_EQ(before[14], "1");
  std::vector<std::string> today = texts(runTime(20240401, 20240515, 0));
  EXPECT_EQ(today[3], "15/5/24");
  std::vector<std::string> elapsed = texts(runTime(20240101, 20240515, 9));
  EXPECT_EQ(elapsed[3], "1");
  EXPECT_EQ(elapsed[4], "0");
  EXPECT_EQ(elapsed[14], "4");
  std::vector<std::string> dec = texts(runTime(20240101, 20240101, 16));
  EXPECT_EQ(std::stod(dec[0]), 2024.04);
  EXPECT_EQ(std::stod(dec[12]), 2024.96);
  EXPECT_TRUE(dec[13].empty());
  zfnhost::test::resetClock();
}

TEST(DoqTime, Errors) {
  expectError([] { runTime(2024040, 20240401, 2); }, 73000056);
  expectError([] { runTime(20240230, 20240401, 2); }, 73000103);
  expectError([] { runTime(20240401, 20240401, 17); }, 73000058);
  EXPECT_TRUE(texts(runTime(20240401, 20240401, 2, 1)).empty());
}

}  // namespace planning_test

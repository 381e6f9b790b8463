// NETPRESENTVALUE row by row: the kernel against values computed in 60
// digits by mpmath (NetPresentValueFixtures.inc, written by
// NetPresentValueFixtures.py) and against the function's row formula written
// here from its definition (every later row discounted on its own, summed
// from the next row on), over random series, every flag and pay date, rates
// shared by all rows, by some and per row, and edge rows (NaN, infinity,
// rate 0 and -100 %, periods of 0 days, NULL cells).
//
// The kernel may add the terms in another order than the row formula, so the
// results are compared within the rounding a sum of the row's terms allows:
// (4 (n - p) + 16) epsilon times the sum of the terms' absolute values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../support/ZfncallRun.h"
#include "DoqTestUtil.h"
#include "frame/DOQZFNInterfaces.h"
#include "kernels/doqNetPresentValueKernel.h"

namespace net_present_value_test {

using namespace businessFunctions;
using namespace doqtest;

namespace {

struct NpvFixtureRow {
  double rate, value;
  int flag;
  double days;
  const char* payDate;
  double expected, absSum;
};
struct NpvFixtureCase {
  const char* title;
  const NpvFixtureRow* rows;
  size_t n;
};
#include "NetPresentValueFixtures.inc"

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct Row {
  double rate, value;
  int flag;
  double days;
  std::string payDate;
};

// Days of the row's period before and after its payment, by its flag; for
// flag 4 from the pay date "dd.mm...." and whether the period is a month
// (365 / days truncated 10 to 14), a quarter (3 to 5) or a year (365 days).
void dayCount(const Row& r, double& before, double& after) {
  static const int kMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const double d = r.days;
  switch (r.flag) {
    case 1:
      before = 0, after = d;
      return;
    case 2:
      before = d / 2, after = d / 2;
      return;
    case 3:
      before = d, after = 0;
      return;
    default:
      break;
  }
  const int dd = std::stoi(r.payDate.substr(0, 2)), mm = std::stoi(r.payDate.substr(3, 2));
  const int q = static_cast<int>(365 / d);
  int from = 1, to = 12;  // the months the period spans
  if (q >= 10 && q <= 14) {
    before = dd, after = d - dd;
    return;
  }
  if (q >= 3 && q <= 5) from = (mm - 1) / 3 * 3 + 1, to = from + 2;
  before = dd, after = kMonth[mm - 1] - dd;
  for (int m = from; m <= to; ++m) (m < mm ? before : after) += m == mm ? 0 : kMonth[m - 1];
}

// The row formula: NPV(p) = VALUES[p] + the sum over j > p of
// VALUES[j] / (1 + RATE[p])^(t(p, j) / 365), t(p, j) = after(p) + the periods
// strictly between + before(j); absSum(p) = |VALUES[p]| + the |terms|.
std::vector<double> rowFormula(const std::vector<Row>& rows, std::vector<double>* absSum = nullptr) {
  const size_t n = rows.size();
  std::vector<double> out(n);
  if (absSum) absSum->assign(n, 0);
  for (size_t p = 0; p < n; ++p) {
    double bp = 0, ap = 0;
    dayCount(rows[p], bp, ap);
    double s = rows[p].value, a = std::fabs(s);
    for (size_t j = p + 1; j < n; ++j) {
      double bj = 0, aj = 0;
      dayCount(rows[j], bj, aj);
      double between = 0;
      for (size_t k = p + 1; k < j; ++k) between += rows[k].days;
      const double term = rows[j].value / std::pow(1 + rows[p].rate, (ap + between + bj) / 365.0);
      s += term;
      a += std::fabs(term);
    }
    out[p] = s;
    if (absSum) (*absSum)[p] = a;
  }
  return out;
}

std::vector<double> kernel(const std::vector<Row>& rows) {
  DayAxis ax;
  std::vector<double> rate, values;
  for (const Row& r : rows) {
    rate.push_back(r.rate);
    values.push_back(r.value);
    ax.flag.push_back(r.flag);
    ax.days.push_back(r.days);
    ax.payDate.push_back(r.payDate);
  }
  return plainVec(netPresentValue(doqVec(rate), doqVec(values), ax));
}

double tolerance(size_t n, size_t p, double absSum) {
  return (4.0 * static_cast<double>(n - p) + 16) * std::numeric_limits<double>::epsilon() * absSum +
         std::numeric_limits<double>::denorm_min();
}

// Equal where the reference is NaN or infinite, else within the tolerance.
void expectClose(const std::vector<double>& got, const std::vector<double>& want, const std::vector<double>& absSum,
                 const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  const size_t n = want.size();
  for (size_t p = 0; p < n; ++p) {
    if (std::isnan(want[p])) {
      EXPECT_TRUE(std::isnan(got[p])) << what << ", row " << p << ": " << got[p];
    } else if (std::isinf(want[p])) {
      EXPECT_EQ(got[p], want[p]) << what << ", row " << p;
    } else {
      EXPECT_NEAR(got[p], want[p], tolerance(n, p, absSum[p])) << what << ", row " << p;
    }
  }
}

TEST(DoqNetPresentValueRows, AgainstMpmath) {
  for (const NpvFixtureCase& c : kNpvFixtureCases) {
    std::vector<Row> rows;
    std::vector<double> want, absSum;
    for (size_t i = 0; i < c.n; ++i) {
      const NpvFixtureRow& f = c.rows[i];
      rows.push_back({f.rate, f.value, f.flag, f.days, f.payDate});
      want.push_back(f.expected);
      absSum.push_back(f.absSum);
    }
    expectClose(kernel(rows), want, absSum, c.title);
    // The row formula of this test against the same values.
    expectClose(rowFormula(rows), want, absSum, std::string("row formula: ") + c.title);
  }
}

// Random series: n rows of random flags (pay dates where the flag is 4),
// periods of a month, a quarter or a year, values of mixed sign and size.
std::vector<Row> randomSeries(std::mt19937_64& g, size_t n, const std::vector<double>& rates, bool ratePerRow) {
  std::uniform_int_distribution<int> flag(1, 4), day(1, 28), month(1, 12), kind(0, 2);
  std::uniform_real_distribution<double> unit(-1, 1), perRow(-0.5, 3);
  static const double kPeriods[3][3] = {{28, 30, 31}, {90, 91, 92}, {365, 365, 365}};
  const int periodKind = kind(g);
  std::vector<Row> rows;
  for (size_t i = 0; i < n; ++i) {
    Row r;
    r.rate = ratePerRow ? perRow(g) : rates[i % rates.size()];
    r.value = unit(g) * std::pow(10.0, 6 * unit(g));
    r.flag = flag(g);
    r.days = kPeriods[periodKind][kind(g)];
    if (r.flag == 4) {
      char date[16];
      std::snprintf(date, sizeof date, "%02d.%02d.2023", day(g), month(g));
      r.payDate = date;
    }
    rows.push_back(r);
  }
  return rows;
}

TEST(DoqNetPresentValueRows, RandomSeriesAgainstRowFormula) {
  std::mt19937_64 g(33);
  struct RateCase {
    const char* title;
    std::vector<double> rates;
    bool perRow;
  } rateCases[] = {
      {"one rate", {0.07}, false},
      {"rate 0", {0.0}, false},
      {"two rates in turn", {0.03, 0.12}, false},
      {"five rates in turn, one negative", {0.05, -0.2, 0.05, 1.5, 1e-12}, false},
      {"a rate per row", {}, true},
  };
  for (const RateCase& rc : rateCases) {
    for (size_t n : {0, 1, 2, 3, 17, 250}) {
      for (int rep = 0; rep < 3; ++rep) {
        const std::vector<Row> rows = randomSeries(g, n, rc.rates, rc.perRow);
        std::vector<double> absSum;
        const std::vector<double> want = rowFormula(rows, &absSum);
        expectClose(kernel(rows), want, absSum, std::string(rc.title) + ", " + std::to_string(n) + " rows");
      }
    }
  }
}

TEST(DoqNetPresentValueRows, EdgeRows) {
  struct Case {
    const char* title;
    std::vector<Row> rows;
  } cases[] = {
      {"one row: its value", {{0.1, -0.0, 1, 30, ""}}},
      {"NaN value in the middle",
       {{0.1, 100, 3, 365, ""}, {0.1, kNaN, 3, 365, ""}, {0.1, 50, 3, 365, ""}, {0.1, 10, 3, 365, ""}}},
      {"NaN rate on one row",
       {{0.1, 100, 3, 365, ""}, {kNaN, 200, 3, 365, ""}, {0.1, 50, 3, 365, ""}, {0.1, 10, 3, 365, ""}}},
      {"NaN rate with payments 0 days apart", {{kNaN, 100, 3, 30, ""}, {0.1, 200, 1, 0, ""}, {0.1, 50, 1, 30, ""}}},
      {"infinite value", {{0.1, 1, 3, 365, ""}, {0.1, kInf, 3, 365, ""}, {0.1, 1, 3, 365, ""}}},
      {"rate 0: plain sums", {{0, 1e16, 2, 31, ""}, {0, 1, 2, 31, ""}, {0, -1e16, 2, 31, ""}, {0, 3, 2, 31, ""}}},
      {"rate -100 % with payments 0 days apart", {{-1, 5, 3, 30, ""}, {-1, 7, 1, 0, ""}}},
      {"periods of 0 days", {{0.2, 1, 1, 0, ""}, {0.2, 2, 2, 0, ""}, {0.2, 3, 3, 0, ""}, {0.2, 4, 1, 0, ""}}},
      {"discounting beyond the doubles' range",
       {{50, 1, 3, 36500, ""}, {50, 1e300, 3, 36500, ""}, {50, 1e300, 3, 36500, ""}, {50, 2, 3, 36500, ""}}},
      {"a period of infinite length",
       {{0.1, 1, 1, 30, ""}, {0.1, 2, 1, kInf, ""}, {0.1, 3, 2, 30, ""}, {0.1, 4, 3, 30, ""}}},
      {"a period of NaN days", {{0.1, 1, 3, 30, ""}, {0.1, 2, 2, kNaN, ""}, {0.1, 3, 3, 30, ""}}},
      {"pay dates in a month, a quarter and a year",
       {{0.1, 100, 4, 30, "10.05.2019"},
        {0.1, 100, 4, 91, "10.05.2019"},
        {0.1, 100, 4, 365, "10.05.2019"},
        {0.1, 100, 4, 31, "31.12.2019"},
        {0.1, 100, 1, 31, ""}}},
      {"a pay date after the end of a short month", {{0.1, 100, 4, 28, "31.01.2019"}, {0.1, 100, 1, 28, ""}}},
  };
  for (const Case& c : cases) {
    std::vector<double> absSum;
    const std::vector<double> want = rowFormula(c.rows, &absSum);
    expectClose(kernel(c.rows), want, absSum, c.title);
  }
  // A single row keeps even the sign of zero.
  EXPECT_TRUE(std::signbit(kernel(cases[0].rows)[0]));
  // An empty series gives no rows.
  EXPECT_TRUE(kernel({}).empty());
}

// Rows whose payments lie beyond the range of the doubles for a rate of
// -100 % cannot be compared value by value: each order of adding infinite
// terms may give another infinity or NaN. The row formula and the kernel
// agree on which rows have no finite value.
TEST(DoqNetPresentValueRows, RateMinusHundredPercentHasNoFiniteValue) {
  const std::vector<Row> rows = {{-1, 5, 3, 30, ""}, {-1, -7, 2, 30, ""}, {-1, 0, 1, 30, ""}, {-1, 2, 1, 30, ""}};
  const std::vector<double> want = rowFormula(rows), got = kernel(rows);
  ASSERT_EQ(got.size(), want.size());
  for (size_t p = 0; p < rows.size(); ++p) EXPECT_EQ(std::isfinite(got[p]), std::isfinite(want[p])) << p;
}

// NULL cells in VALUES, RATE and DAYS count as 0, through the catalogue
// function.
TEST(DoqNetPresentValueRows, NullCellsCountAsZero) {
  ColumnHandle rate = dcol("RATE", {0.1, 0.1, 0.2, 0.1}), vals = dcol("VALUES", {100, 200, 300, 400}),
               days = dcol("DAYS", {365, 30, 365, 365});
  vals->setNull(1);
  rate->setNull(2);
  days->setNull(1);
  TableHandle out = outTable({"NETPRESENTVALUE"});
  zfnNetPresentValue(rate, vals, dcol("FLAG", {3, 2, 1, 3}), scol("PAYDATE", {"", "", "", ""}), days, out);
  const std::vector<Row> zeros = {
      {0.1, 100, 3, 365, ""}, {0.1, 0, 2, 0, ""}, {0, 300, 1, 365, ""}, {0.1, 400, 3, 365, ""}};
  std::vector<double> absSum;
  const std::vector<double> want = rowFormula(zeros, &absSum);
  expectClose(values(out, 0), want, absSum, "NULL cells");
}

#ifdef ZFNCALL_PATH
// What describe says a row's value is and what its flag moves, against calls
// of zfncall on the fixture's series of one payment a year: each row valued
// at its own payment (row 0 115.57, where a spreadsheet's NPV, discounting the
// first value too, gives 105.06), every flag alike giving the same values, a
// flag moving a payment against rows of another flag.
TEST(DoqNetPresentValueRows, DescribeSaysHowARowIsValuedAndWhatTheFlagMoves) {
  zfntest::ZfncallRunner runner{ZFNCALL_PATH};
  const zfntest::ZfncallResult d = runner.run({"describe", ZFNDOQ_LIBRARY_PATH, "NETPRESENTVALUE"});
  ASSERT_EQ(d.exit, 0) << d.err;
  for (const char* said :
       {"      NETPRESENTVALUE: row p's value at row p's own payment: VALUES[p] as it is, plus every later row's value "
        "discounted at row p's RATE over the days from row p's payment to that row's",
        "115.57, 1227.12, 1019.83, 681.82, 200; a spreadsheet's NPV, which discounts the first value too, gives 105.06",
        "so a flag moves a payment only against rows of another flag: where every row has the same flag, 1, 2 and 3 "
        "give the same values",
        "row 0 115.57 with every flag alike, 14.15 and 227.12"})
    EXPECT_NE(d.out.find(said), std::string::npos) << said << "\n" << d.out;
  size_t called = 0;
  for (const NpvFixtureCase& c : kNpvFixtureCases) {
    const std::string title = c.title;
    if (title.find("a year apart") == std::string::npos && title.rfind("flag ", 0) != 0) continue;
    ++called;
    std::string csv = "RATE,VALUES,FLAG,PAYDATE:VARCHAR,DAYS\n";
    std::vector<double> want, absSum;
    for (size_t i = 0; i < c.n; ++i) {
      const NpvFixtureRow& f = c.rows[i];
      char line[160];
      std::snprintf(line, sizeof line, "%.17g,%.17g,%d,%s,%.17g\n", f.rate, f.value, f.flag, f.payDate, f.days);
      csv += line;
      want.push_back(f.expected);
      absSum.push_back(f.absSum);
    }
    runner.file("npv.csv", csv);
    const zfntest::ZfncallResult r =
        runner.run({"call", ZFNDOQ_LIBRARY_PATH, "NETPRESENTVALUE", "--columns", "npv.csv", "--out", "RESULT=-"});
    ASSERT_EQ(r.exit, 0) << title << ": " << r.err;
    std::vector<double> got;
    std::istringstream lines(r.out.substr(r.out.find('\n') + 1));
    for (std::string v; std::getline(lines, v);) got.push_back(std::stod(v));
    expectClose(got, want, absSum, title);
  }
  EXPECT_EQ(called, 6u);
}
#endif

}  // namespace

}  // namespace net_present_value_test

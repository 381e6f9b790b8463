// Finance functions. Expected values marked "LibreOffice" come from
// LibreOffice Calc 7.4 (headless, fin.fods converted to csv) with the
// formula named; the others are derived by hand from the function's rules.
#include <cmath>

#include "DoqTestUtil.h"
#include "frame/DOQZFNInterfaces.h"

namespace finance_test {

using namespace doqtest;
using namespace businessFunctions;

namespace {
struct RateSearchRow {
  double pv, n, pay, fv;
  int t;
  double rate;
  int settled;  // 1: the search's rate, 0: the root of the balance
  double balance;
};
#include "RateSearchFixtures.inc"

const std::vector<std::string> kSchedule6 = {"X", "PAYMENT", "OPENNING", "CLOSING", "INTEREST", "PERIODS"};
ColumnHandle c1(const char* n, double v) { return dcol(n, {v}); }
}  // namespace

TEST(DoqPayment, MatchesLibreOfficePmt) {
  struct Case {
    double rate, n, pv, fv, t, expected;
  } cases[] = {
      {5, 12, 1000, 0, 0, -112.825410020815},            // LibreOffice PMT(0.05;12;1000;0;0)
      {10, 2, 0, 210, 0, 100},                           // LibreOffice PMT(0.1;2;0;-210;0)
      {5, 12, 1000, 0, 1, -107.452771448396},            // LibreOffice PMT(0.05;12;1000;0;1)
      {0.75, 360, 200000, 10000, 0, -1603.78297219509},  // LibreOffice PMT(0.0075;360;200000;-10000;0)
  };
  for (const Case& c : cases) {
    TableHandle out = outTable({"PAYMENT", "OPENNING", "CLOSING", "INTEREST", "PERIODS"});
    zfnPayment(c1("RATE", c.rate), c1("PERIODS", c.n), c1("PRESENT", c.pv), c1("FUTURE", c.fv), c1("METHOD", c.t), out);
    std::vector<double> pay = values(out, 0), closing = values(out, 2);
    ASSERT_EQ(pay.size(), static_cast<size_t>(c.n));
    EXPECT_NEAR(pay[0], c.expected, 1e-9 * std::fabs(c.expected));
    // Both timings end the schedule at the target balance.
    EXPECT_NEAR(closing.back(), c.fv, 1e-6 * std::max(1.0, std::fabs(c.pv)));
  }
}

TEST(DoqPayment, WorkedScheduleAndTimingCheck) {
  TableHandle out = outTable({"PAYMENT", "OPENNING", "CLOSING", "INTEREST", "PERIODS"});
  zfnPayment(c1("RATE", 10), c1("PERIODS", 2), c1("PRESENT", 0), c1("FUTURE", 210), c1("METHOD", 0), out);
  expectNear(values(out, 0), {100, 100}, 1e-9);
  expectNear(values(out, 1), {0, 100}, 1e-9);
  expectNear(values(out, 2), {100, 210}, 1e-9);
  expectNear(values(out, 3), {0, 10}, 1e-9);
  expectNear(values(out, 4), {2, 1}, 0);
  TableHandle bad = outTable({"PAYMENT", "OPENNING", "CLOSING", "INTEREST", "PERIODS"});
  std::string text = expectError(
      [&] { zfnPayment(c1("RATE", 10), c1("PERIODS", 0), c1("PRESENT", 0), c1("FUTURE", 0), c1("METHOD", 2), bad); },
      73000058);
  EXPECT_NE(text.find("Type should be in (0,1)"), std::string::npos) << text;
}

TEST(DoqPayment, ZeroRateUsesTheStraightSplit) {
  TableHandle out = outTable({"PAYMENT", "OPENNING", "CLOSING", "INTEREST", "PERIODS"});
  zfnPayment(c1("RATE", 0), c1("PERIODS", 4), c1("PRESENT", 1000), c1("FUTURE", 0), c1("METHOD", 0), out);
  expectNear(values(out, 0), {-250, -250, -250, -250}, 1e-12);
  EXPECT_NEAR(values(out, 2).back(), 0, 1e-9);
}

TEST(DoqPresentValue, MatchesLibreOfficePv) {
  struct Case {
    double rate, n, pay, fv, t, expected;
  } cases[] = {
      {5, 12, -100, 0, 0, 886.325163644881},    // LibreOffice PV(0.05;12;-100;0;0)
      {5, 12, -100, 500, 1, 1209.06013091591},  // LibreOffice PV(0.05;12;-100;-500;1)
  };
  for (const Case& c : cases) {
    TableHandle out = outTable(kSchedule6);
    zfnPresentValue(c1("RATE", c.rate), c1("PERIODS", c.n), c1("PAYMENT", c.pay), c1("FUTURE", c.fv), c1("METHOD", c.t),
                    out);
    EXPECT_NEAR(values(out, 0)[0], c.expected, 1e-9 * c.expected);
    EXPECT_NEAR(values(out, 3).back(), c.fv, 1e-6);
  }
}

TEST(DoqFuture, MatchesLibreOfficeFv) {
  struct Case {
    double n, rate, pv, pay, t, expected;
  } cases[] = {
      {12, 5, -1000, -100, 0, -3387.56897806639},  // LibreOffice -FV(0.05;12;-100;-1000;0)
      {10, 4, -2000, 50, 1, -2336.17099944284},    // LibreOffice -FV(0.04;10;50;-2000;1)
  };
  for (const Case& c : cases) {
    TableHandle out = outTable(kSchedule6);
    zfnFuture(c1("PERIODS", c.n), c1("RATE", c.rate), c1("ORIGINAL", c.pv), c1("PAYMENT", c.pay), c1("TYPE", c.t), out);
    EXPECT_NEAR(values(out, 0)[0], c.expected, 1e-9 * std::fabs(c.expected));
    EXPECT_NEAR(values(out, 3).back(), c.expected, 1e-6);  // the schedule reaches the solved value
  }
}

// A schedule starts at the whole part of the sum of the period counts of
// the input rows before it: after 2.5 periods (3 rows) the next schedule
// starts at row 2 and takes the place of the third row.
TEST(DoqFuture, AFractionalCountsLastRowIsTakenOverByTheNextSchedule) {
  TableHandle out = outTable(kSchedule6);
  zfnFuture(dcol("PERIODS", {2.5, 2, 0.5, 1}), dcol("RATE", {10, 10, 10, 10}), dcol("ORIGINAL", {100, 50, 7, 20}),
            dcol("PAYMENT", {0, 0, 0, 0}), dcol("TYPE", {0, 0, 0, 0}), out);
  // Rows 0-1 of the first (100 * 1.1^3 = 133.1), rows 2-3 of the second
  // (50 * 1.21 = 60.5), row 4 of the third (S = 4.5), row 5 of the fourth
  // (S = 5).
  expectNear(values(out, 5), {2.5, 1.5, 2, 1, 0.5, 1}, 1e-12);
  expectNear(values(out, 0), {133.1, 133.1, 60.5, 60.5, 7.7, 22}, 1e-9);
  expectNear(values(out, 2), {100, 110, 50, 55, 7, 20}, 1e-9);
  expectNear(values(out, 3), {110, 121, 55, 60.5, 7.7, 22}, 1e-9);
  // Periods 0 and timing 2 compute nothing and raise nothing.
  TableHandle none = outTable(kSchedule6);
  zfnFuture(c1("PERIODS", 0), c1("RATE", 10), c1("ORIGINAL", 1), c1("PAYMENT", 0), c1("TYPE", 2), none);
  EXPECT_TRUE(values(none, 0).empty());
  // NUMBERPERIODS moves on by its solved count: 2.5 at rate 0.
  TableHandle np = outTable({"PERIOD", "CALFUTUREVALUE", "PAYMENT", "OPENNING", "CLOSING", "INTEREST", "PERIODS"});
  zfnNumberPeriods(dcol("RATE", {0, 0}), dcol("PRESENT", {0, 0}), dcol("PAYMENT", {100, 50}),
                   dcol("FUTURE", {250, 100}), dcol("METHOD", {0, 0}), np);
  expectNear(values(np, 0), {2.5, 2.5, 2, 2}, 0);
  expectNear(values(np, 6), {2.5, 1.5, 2, 1}, 0);
  expectNear(values(np, 1), {300, 300, 100, 100}, 1e-12);
}

// A failing input row stops the call; the schedules of the rows before it
// stay written.
TEST(DoqPayment, SchedulesBeforeAFailingRowStayWritten) {
  TableHandle out = outTable({"PAYMENT", "OPENNING", "CLOSING", "INTEREST", "PERIODS"});
  const std::string text = expectError(
      [&] {
        zfnPayment(dcol("RATE", {10, 10, 10}), dcol("PERIODS", {2, 3, 2}), dcol("PRESENT", {0, 0, 0}),
                   dcol("FUTURE", {210, 100, 210}), dcol("METHOD", {0, 2, 0}), out);
      },
      73000058);
  EXPECT_NE(text.find("Type should be in (0,1)"), std::string::npos) << text;
  expectNear(values(out, 0), {100, 100}, 1e-9);
  expectNear(values(out, 2), {100, 210}, 1e-9);
}

TEST(DoqNumberPeriods, CountsWholeStepsAndZeroRate) {
  // LibreOffice NPER(0.05;100;0;-1000;0) = 8.31038622252057: 9 whole steps reach the target.
  TableHandle out = outTable({"PERIOD", "CALFUTUREVALUE", "PAYMENT", "OPENNING", "CLOSING", "INTEREST", "PERIODS"});
  zfnNumberPeriods(c1("RATE", 5), c1("PRESENT", 0), c1("PAYMENT", 100), c1("FUTURE", 1000), c1("METHOD", 0), out);
  std::vector<double> n = values(out, 0);
  ASSERT_EQ(n.size(), 9u);
  EXPECT_EQ(n[0], 9);
  const double fv9 = 100 * (std::pow(1.05, 9) - 1) / 0.05;
  expectNear(values(out, 1), std::vector<double>(9, fv9), 1e-9);
  // LibreOffice NPER(0;100;0;-250;0) = 2.5
  TableHandle zero = outTable({"PERIOD", "CALFUTUREVALUE", "PAYMENT", "OPENNING", "CLOSING", "INTEREST", "PERIODS"});
  zfnNumberPeriods(c1("RATE", 0), c1("PRESENT", 0), c1("PAYMENT", 100), c1("FUTURE", 250), c1("METHOD", 7), zero);
  expectNear(values(zero, 0), {2.5, 2.5, 2.5}, 0);
  expectNear(values(zero, 6), {2.5, 1.5, 0.5}, 0);
  // Never reaching the target is an error, not an endless count.
  TableHandle never = outTable({"PERIOD", "CALFUTUREVALUE", "PAYMENT", "OPENNING", "CLOSING", "INTEREST", "PERIODS"});
  expectError(
      [&] {
        zfnNumberPeriods(c1("RATE", -5), c1("PRESENT", 0), c1("PAYMENT", 0), c1("FUTURE", 10), c1("METHOD", 0), never);
      },
      73000058);
}

// The rate of RATE is searched multiplicatively from the rate of growth of
// the present to the future value until the balance after the periods is
// within 0.1 of the future value; a row the search does not bring there in
// 200 adjustments (most ordinary loans and savings plans, where the search
// would end on a rate of 0) takes the root of the balance instead. The rates
// the search ends on are followed step by step in RateSearchFixtures.py, the
// roots come from scipy's brentq on the annuity equation there; the
// closed-form balance at each is checked here as well.
TEST(DoqRate, SearchedWhereTheSearchSettlesElseTheRootOfTheBalance) {
  for (const RateSearchRow& c : kRateSearch) {
    SCOPED_TRACE(std::to_string(c.pv) + " " + std::to_string(c.n) + " " + std::to_string(c.pay) + " " +
                 std::to_string(c.fv) + " " + std::to_string(c.t));
    TableHandle out = outTable(kSchedule6);
    zfnRate(c1("PRESENT", c.pv), c1("PERIODS", c.n), c1("PAYMENT", c.pay), c1("FUTURE", c.fv), c1("METHOD", c.t), out);
    const std::vector<double> rate = values(out, 0), left = values(out, 5), closing = values(out, 3);
    ASSERT_EQ(rate.size(), static_cast<size_t>(std::ceil(c.n)));
    EXPECT_NEAR(rate[0], c.rate, 1e-9 * std::max(1.0, std::fabs(c.rate)));
    EXPECT_EQ(rate.back(), rate[0]);
    EXPECT_EQ(left[0], c.n);
    const double i = rate[0] / 100, k = std::ceil(c.n);
    const double closedForm =
        i == 0 ? c.pv + c.pay * k : c.pv * std::pow(1 + i, k) + c.pay * (1 + i * c.t) * (std::pow(1 + i, k) - 1) / i;
    EXPECT_NEAR(closedForm, c.balance, 1e-9 * std::max(1.0, std::fabs(c.pv)));
    if (c.settled) {
      EXPECT_LE(std::fabs(closedForm - c.fv), 0.1);
    } else {
      // a root: the schedule closes on the future value
      EXPECT_NEAR(closedForm, c.fv, 1e-7 * std::max(1.0, std::fabs(c.pv)));
      EXPECT_NEAR(closing.back(), c.fv, 1e-7 * std::max(1.0, std::fabs(c.pv)));
    }
  }
  // Where no rate brings the balance to the future value (payments that add
  // to a loan), the row is refused rather than given a rate of 0.
  for (const RateSearchRow& c : kRateNoRoot) {
    TableHandle out = outTable(kSchedule6);
    const std::string text = expectError(
        [&] {
          zfnRate(c1("PRESENT", c.pv), c1("PERIODS", c.n), c1("PAYMENT", c.pay), c1("FUTURE", c.fv), c1("METHOD", c.t),
                  out);
        },
        73000058);
    EXPECT_NE(text.find("No interest rate reaches the future value"), std::string::npos) << text;
  }
  // The rows' searches are independent: the loan the search does not settle
  // (solved as the root, 2.92 %, its schedule closing on 0) between two rows
  // it solves.
  TableHandle out = outTable(kSchedule6);
  zfnRate(dcol("PRESENT", {100, 1000, 100}), dcol("PERIODS", {2, 12, 2}), dcol("PAYMENT", {0, -100, -20}),
          dcol("FUTURE", {121, 0, 100}), dcol("METHOD", {0, 0, 1}), out);
  const std::vector<double> rate = values(out, 0), closing = values(out, 3);
  ASSERT_EQ(rate.size(), 16u);
  expectNear({rate[0], rate[13], rate[14], rate[15]}, {10, 2.9228540769134066, 25, 25}, 1e-9);
  EXPECT_EQ(rate[2], rate[13]);
  EXPECT_NEAR(closing[13], 0, 1e-9);
  EXPECT_NEAR(closing[15], 100, 1e-9);
}

TEST(DoqRate, AlreadyAtTargetAndAPresentValueOfZero) {
  TableHandle out = outTable(kSchedule6);
  zfnRate(c1("PRESENT", 500), c1("PERIODS", 3), c1("PAYMENT", 0), c1("FUTURE", 500), c1("METHOD", 0), out);
  expectNear(values(out, 0), {0, 0, 0}, 0);
  // From a present value of 0 the rate is the root of the balance.
  TableHandle zero = outTable(kSchedule6);
  zfnRate(c1("PRESENT", 0), c1("PERIODS", 10), c1("PAYMENT", -50), c1("FUTURE", -700), c1("METHOD", 0), zero);
  EXPECT_NEAR(values(zero, 0)[0], 7.27919857410828, 1e-9);  // LibreOffice RATE(10;-50;0;700;0)
  // Payments into an account that starts at 0 never bring it below 0.
  TableHandle bad = outTable(kSchedule6);
  expectError(
      [&] { zfnRate(c1("PRESENT", 0), c1("PERIODS", 12), c1("PAYMENT", 100), c1("FUTURE", -5), c1("METHOD", 0), bad); },
      73000058);
}

TEST(DoqNetPresentValue, MatchesLibreOfficeNpv) {
  TableHandle out = outTable({"NETPRESENTVALUE"});
  zfnNetPresentValue(dcol("RATE", {0.08, 0.08, 0.08, 0.08, 0.08}), dcol("VALUES", {1000, -300, 400, 500, -200}),
                     dcol("FLAG", {3, 3, 3, 3, 3}), scol("PAYDATE", {"", "", "", "", ""}),
                     dcol("DAYS", {365, 365, 365, 365, 365}), out);
  // LibreOffice 1000+NPV(0.08;-300;400;500;-200) = 1315.06790029373
  EXPECT_NEAR(values(out, 0)[0], 1315.06790029373, 1e-9);
  EXPECT_NEAR(values(out, 0)[4], -200, 1e-12);
  TableHandle two = outTable({"NETPRESENTVALUE"});
  zfnNetPresentValue(dcol("RATE", {0.1, 0.5}), dcol("VALUES", {100, 110}), dcol("FLAG", {1, 3}),
                     scol("PAYDATE", {"", ""}), dcol("DAYS", {365, 365}), two);
  EXPECT_NEAR(values(two, 0)[0], 100 + 110 / 1.21, 1e-9);  // two years between the payments
}

TEST(DoqNetPresentValue, PayDatesAndBadFlags) {
  // Flag 4 in a quarter: before = 10 + 30 (April), after = 31 - 10 + 30 (June).
  TableHandle out = outTable({"NETPRESENTVALUE"});
  zfnNetPresentValue(dcol("RATE", {0.1, 0.1}), dcol("VALUES", {100, 100}), dcol("FLAG", {4, 1}),
                     scol("PAYDATE", {"10.05.2019", ""}), dcol("DAYS", {91, 91}), out);
  EXPECT_NEAR(values(out, 0)[0], 100 + 100 / std::pow(1.1, 51.0 / 365), 1e-9);
  TableHandle bad = outTable({"NETPRESENTVALUE"});
  expectError(
      [&] {
        zfnNetPresentValue(c1("RATE", 0.1), c1("VALUES", 1), c1("FLAG", 5), c1("PAYDATE", 0), c1("DAYS", 365), bad);
      },
      73000058);
  // A pay date that is not a date.
  expectError(
      [&] {
        zfnNetPresentValue(c1("RATE", 0.1), c1("VALUES", 1), c1("FLAG", 4), scol("PAYDATE", {"1x.05"}), c1("DAYS", 365),
                           bad);
      },
      73000058);
}

TEST(DoqInternalRate, MatchesLibreOfficeIrr) {
  struct Case {
    std::vector<double> values;
    double expected;
  } cases[] = {
      {{-1000, 300, 400, 500}, 0.0889633946933447},    // LibreOffice IRR({-1000;300;400;500})
      {{-500, 100, 200, 300, 50}, 0.114370470978203},  // LibreOffice IRR({-500;100;200;300;50})
  };
  for (const Case& c : cases) {
    const size_t n = c.values.size();
    TableHandle out = outTable({"INTERNALRATE"});
    zfnInternalRate(dcol("VALUES", c.values), dcol("FLAG", std::vector<double>(n, 3)),
                    scol("DATE", std::vector<std::string>(n, "")), dcol("ESTIMATE", {}), dcol("METHOD", {0}),
                    dcol("DAYS", std::vector<double>(n, 365)), out);
    ASSERT_EQ(values(out, 0).size(), 1u);
    EXPECT_NEAR(values(out, 0)[0], c.expected, 1e-4);
  }
}

TEST(DoqInternalRate, PerRowModeAndOneRowSegment) {
  TableHandle out = outTable({"INTERNALRATE"});
  zfnInternalRate(dcol("VALUES", {-100, 110}), dcol("FLAG", {3, 3}), scol("DATE", {"", ""}), dcol("ESTIMATE", {}),
                  dcol("METHOD", {0, 1}), dcol("DAYS", {365, 365}), out);
  expectNear(values(out, 0), {0.1, 0.1}, 1e-9);
  TableHandle bad = outTable({"INTERNALRATE"});
  expectError(
      [&] {
        zfnInternalRate(dcol("VALUES", {-100, 110}), dcol("FLAG", {3, 3}), scol("DATE", {"", ""}), dcol("ESTIMATE", {}),
                        dcol("METHOD", {1, 0}), dcol("DAYS", {365, 365}), bad);
      },
      73000090);
}

TEST(DoqInternalRate, NewtonStepsMayPassThroughNegativeFactors) {
  // -300 - 300x - 300x^2 + 30x^3 from the start 1 / 1.1: the first step
  // lands below 0 and the steps come back to the positive root
  // x = 10.992471404454491 (numpy.roots), rate 1 / x - 1.
  TableHandle out = outTable({"INTERNALRATE"});
  zfnInternalRate(dcol("VALUES", {-300, -300, -300, 30}), dcol("FLAG", {3, 3, 3, 3}), scol("DATE", {"", "", "", ""}),
                  dcol("ESTIMATE", {0.1}), dcol("METHOD", {0}), dcol("DAYS", {365, 365, 365, 365}), out);
  expectNear(values(out, 0), {-0.9090286466795111}, 1e-4);
}

TEST(DoqInternalRate, RatesBeforeAFailingRowStayWritten) {
  // Row 0 (METHOD 0): -100 + 110x + 50x^2 = 0, x = (-110 + sqrt(110^2 + 4 * 50 * 100)) / 100 by the
  // quadratic formula; row 1 (METHOD 1): rows 0 and 1, rate 0.1; row 2 (METHOD 0) stands alone and
  // has no rate.
  TableHandle out = outTable({"INTERNALRATE"});
  expectError(
      [&] {
        zfnInternalRate(dcol("VALUES", {-100, 110, 50}), dcol("FLAG", {3, 3, 3}), scol("DATE", {"", "", ""}),
                        dcol("ESTIMATE", {}), dcol("METHOD", {0, 1, 0}), dcol("DAYS", {365, 365, 365}), out);
      },
      73000090);
  const double x = (-110 + std::sqrt(110.0 * 110 + 4 * 50 * 100)) / 100;
  expectNear(values(out, 0), {1 / x - 1, 0.1}, 1e-4);
}

TEST(DoqNetPresentValue, PeriodLengthsAreReadBeforeTheFlagsAreConverted) {
  // The FLAG scan stops at the first 4; the later 7 is met only after the
  // bulk reads, of which the short DAYS column fails first.
  for (bool internalRate : {false, true}) {
    SCOPED_TRACE(internalRate ? "INTERNALRATE" : "NETPRESENTVALUE");
    TableHandle out = outTable({"RESULT"});
    const std::string text = expectError(
        [&] {
          if (internalRate)
            zfnInternalRate(dcol("VALUES", {-100, 110}), dcol("FLAG", {4, 7}), scol("DATE", {"10.05.2019", ""}),
                            dcol("ESTIMATE", {}), dcol("METHOD", {0}), dcol("DAYS", {30}), out);
          else
            zfnNetPresentValue(dcol("RATE", {0.1, 0.1}), dcol("VALUES", {100, 110}), dcol("FLAG", {4, 7}),
                               scol("PAYDATE", {"10.05.2019", ""}), dcol("DAYS", {30}), out);
        },
        73000057);
    EXPECT_NE(text.find("DAYS"), std::string::npos) << text;
  }
}

}  // namespace finance_test

namespace finance_test {

// A rate, payment, present or future value that is NaN or infinite would
// carry into its row's whole schedule: the call is refused before any row
// naming the column and the input row. The period count, which sizes the
// schedules, is refused as its row is reached, naming the column and input
// row, keeping the schedules of the rows before.
TEST(DoqPayment, NotFiniteValuesAreRefusedNamingTheirRowAndColumn) {
  const double nan = std::nan(""), inf = INFINITY;
  const std::vector<std::string> payment = {"PAYMENT", "OPENNING", "CLOSING", "INTEREST", "PERIODS"};
  const std::vector<std::string> periods = {"PERIOD",  "CALFUTUREVALUE", "PAYMENT", "OPENNING",
                                            "CLOSING", "INTEREST",       "PERIODS"};
  struct Given {
    const char* function;
    const char* column;
    double value;
    const char* text;
  } given[] = {
      {"PAYMENT", "RATE", nan, "The value nan in input row 2 is not a finite number"},
      {"PAYMENT", "RATE", inf, "The value inf in input row 2 is not a finite number"},
      {"PAYMENT", "RATE", -inf, "The value -inf in input row 2 is not a finite number"},
      {"PAYMENT", "PRESENT", nan, "The value nan in input row 2 is not a finite number"},
      {"PAYMENT", "FUTURE", inf, "The value inf in input row 2 is not a finite number"},
      {"PRESENTVALUE", "PAYMENT", nan, "The value nan in input row 2 is not a finite number"},
      {"FUTURE", "PAYMENT", inf, "The value inf in input row 2 is not a finite number"},
      {"RATE", "PRESENT", nan, "The value nan in input row 2 is not a finite number"},
      {"NUMBERPERIODS", "RATE", nan, "The value nan in input row 2 is not a finite number"},
  };
  for (const Given& g : given) {
    SCOPED_TRACE(std::string(g.function) + " " + g.column + " " + g.text);
    const std::string f = g.function;
    auto col = [&](const char* name, double first) {
      return dcol(name, {first, std::string(name) == g.column ? g.value : first});
    };
    TableHandle out = outTable(f == "PAYMENT" ? payment : f == "NUMBERPERIODS" ? periods : kSchedule6);
    const std::string text = expectError(
        [&] {
          if (f == "PAYMENT")
            zfnPayment(col("RATE", 5), col("PERIODS", 12), col("PRESENT", 1000), col("FUTURE", 0), col("METHOD", 0),
                       out);
          else if (f == "PRESENTVALUE")
            zfnPresentValue(col("RATE", 5), col("PERIODS", 2), col("PAYMENT", 100), col("FUTURE", 0), col("METHOD", 0),
                            out);
          else if (f == "FUTURE")
            zfnFuture(col("PERIODS", 2), col("RATE", 10), col("ORIGINAL", 100), col("PAYMENT", 10), col("TYPE", 0),
                      out);
          else if (f == "RATE")
            zfnRate(col("PRESENT", 100), col("PERIODS", 2), col("PAYMENT", 0), col("FUTURE", 121), col("METHOD", 0),
                    out);
          else
            zfnNumberPeriods(col("RATE", 5), col("PRESENT", 0), col("PAYMENT", 100), col("FUTURE", 1000),
                             col("METHOD", 0), out);
        },
        73000058);
    EXPECT_NE(text.find(std::string("Value of column ") + g.column + " is invalid. " + g.text), std::string::npos)
        << text;
    EXPECT_EQ(out->getColumn(0)->size(), 0u);  // refused before any row
  }

  struct Refused {
    double n;
    const char* text;
  } refused[] = {{nan, "The value nan in input row 2 is not a finite number"},
                 {inf, "The value inf in input row 2 is not a finite number"},
                 {-12, "The value -12 in input row 2 is below zero"}};
  for (const Refused& c : refused) {
    SCOPED_TRACE(c.text);
    TableHandle out = outTable(payment);
    const std::string text = expectError(
        [&] {
          zfnPayment(dcol("RATE", {5, 5}), dcol("PERIODS", {12, c.n}), dcol("PRESENT", {1000, 1000}),
                     dcol("FUTURE", {0, 0}), dcol("METHOD", {0, 0}), out);
        },
        73000058);
    EXPECT_NE(text.find("PERIODS"), std::string::npos) << text;
    EXPECT_NE(text.find(c.text), std::string::npos) << text;
    EXPECT_EQ(out->getColumn(0)->size(), 12u);  // the first row's schedule
  }
  // FUTURE, RATE and PRESENTVALUE refuse a count below zero alike.
  TableHandle neg = outTable(kSchedule6);
  const std::string text = expectError(
      [&] { zfnFuture(c1("PERIODS", -1), c1("RATE", 5), c1("ORIGINAL", 100), c1("PAYMENT", 0), c1("TYPE", 0), neg); },
      73000058);
  EXPECT_NE(text.find("The value -1 in input row 1 is below zero"), std::string::npos) << text;
}

}  // namespace finance_test

// Depreciation, lease, receivables and cash-flow schedules. "LibreOffice"
// values come from LibreOffice Calc 7.4 (SLN, SYD, DDB); the others are the
// worked rows derived by hand from the functions' rules.
#include <cmath>
#include <limits>

#include "DoqTestUtil.h"
#include "frame/DOQZFNInterfaces.h"

namespace schedule_test {

using namespace doqtest;
using namespace businessFunctions;

TEST(DoqDepreciation, StraightLineAndSumOfYears) {
  TableHandle sl = outTable({"VALUEINDEX", "DEP_VALUE"});
  zfnSldDepreciation(dcol("ASSET", {1000, 0, 0, 0, 0}), dcol("LIFE", {4}), dcol("INDICATOR", {0, 0, 0, 0, 0}), sl);
  expectNear(values(sl, 1), {250, 250, 250, 250, 0}, 1e-12);  // LibreOffice SLN(1000;0;4)
  expectNear(values(sl, 0), {0, 1, 2, 3, 4}, 0);
  TableHandle monthly = outTable({"VALUEINDEX", "DEP_VALUE"});
  zfnSldDepreciation(dcol("ASSET", {120, 0, 0, 50, 0}), dcol("LIFE", {2}), dcol("INDICATOR", {1, 0, 0, 1, 0}), monthly);
  expectNear(values(monthly, 1), {5, 5, 5, 50.0 / 24, 50.0 / 24}, 1e-12);
  TableHandle soy = outTable({"VALUEINDEX", "DEP_VALUE"});
  zfnSoyDepreciation(dcol("ASSET", {1500, 60}), dcol("LIFE", {5, 3}), dcol("INDICATOR", {0, 0}), soy);
  // LibreOffice SYD(1500;0;5;1..5) and SYD(60;0;3;1..3)
  expectNear(values(soy, 1), {500, 400, 300, 200, 100, 30, 20, 10}, 1e-9);
  expectNear(values(soy, 0), {0, 0, 0, 0, 0, 1, 1, 1}, 0);
  TableHandle frac = outTable({"VALUEINDEX", "DEP_VALUE"});
  zfnSoyDepreciation(dcol("ASSET", {60}), dcol("LIFE", {2.5}), dcol("INDICATOR", {0}), frac);
  expectNear(values(frac, 1), {33.333333333333336, 20, 6.666666666666667}, 1e-9);
  TableHandle bad = outTable({"VALUEINDEX", "DEP_VALUE"});
  std::string t = expectError(
      [&] {
        zfnSldDepreciation(dcol("ASSET", {1}), dcol("LIFE", {0, 5}), dcol("INDICATOR", {0}), bad);
      },
      73000058);
  EXPECT_NE(t.find("Life should be positive"), std::string::npos) << t;
}

TEST(DoqDepreciation, DecliningBalance) {
  TableHandle db = outTable({"VALUEINDEX", "DEP_VALUE"});
  zfnDbDepreciation(dcol("ASSET", {1000, 0, 2400}), dcol("RATE", {0.2, 0.2, 0.2}), dcol("INDICATOR", {0, 0, 0}),
                    dcol("ASSETTYPE", {0, 0, 0}), dcol("PERIODS", {3, 3, 3}), db);
  // LibreOffice DDB(1000;0;5;1..3;1) and DDB(2400;0;10;1..3;2); the zero asset leaves no gap.
  expectNear(values(db, 1), {200, 160, 128, 480, 384, 307.2}, 1e-9);
  expectNear(values(db, 0), {0, 0, 0, 2, 2, 2}, 0);
  // ANNUALDEPRECIATION with METHOD 2 is the declining balance.
  TableHandle an = outTable({"VALUEINDEX", "DEP_VALUE"});
  zfnAnnualDepreciation(icol("METHOD", {2}), dcol("ASSET", {1000}), dcol("RATE", {0.2}), dcol("INDICATOR", {0}),
                        dcol("ASSETTYPE", {0}), dcol("PERIODS", {3}), an);
  expectNear(values(an, 1), {200, 160, 128}, 1e-9);
}

// A value that is not finite in an input the schedules are made of would
// carry into the whole schedule (ASSET nan: every DEP_VALUE nan; PERIODS nan
// or inf: no rows): refused before any row, naming the column and input row.
TEST(DoqDepreciation, NotFiniteInputsAreRefusedNamingTheirRowAndColumn) {
  const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* function;
    const char* column;
    double value;
    const char* text;
  } cases[] = {
      {"DB", "ASSET", nan, "The value nan in input row 2 is not a finite number"},
      {"DB", "PERIODS", nan, "The value nan in input row 2 is not a finite number"},
      {"DB", "PERIODS", inf, "The value inf in input row 2 is not a finite number"},
      {"DB", "RATE", nan, "The value nan in input row 2 is not a finite number"},
      {"SOY", "ASSET", -inf, "The value -inf in input row 2 is not a finite number"},
      {"SOY", "LIFE", nan, "The value nan in input row 2 is not a finite number"},
      {"SLD", "ASSET", inf, "The value inf in input row 2 is not a finite number"},
      {"LEASE", "RATE", nan, "The value nan in input row 2 is not a finite number"},
      {"LEASE", "ADVANCE", inf, "The value inf in input row 2 is not a finite number"},
      {"NPV", "VALUES", nan, "The value nan in input row 2 is not a finite number"},
      {"DCF", "PRIME", nan, "The value nan in input row 2 is not a finite number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.function) + " " + c.column);
    const std::string f = c.function;
    auto col = [&](const char* name, double first, double second) {
      return dcol(name, {first, std::string(name) == c.column ? c.value : second});
    };
    TableHandle out = f == "LEASE" ? outTable({"OPENING", "ADJUSTED", "INTEREST", "PAYMENT", "REDEMPTION", "CAPITAL",
                                               "RESIDUALPAIDOFF", "CLOSING", "PERIODSREMAINING", "CALCRESIDUAL"})
                      : f == "NPV" || f == "DCF" ? outTable({"VALUE"})
                                                 : outTable({"VALUEINDEX", "DEP_VALUE"});
    const std::string text = expectError(
        [&] {
          if (f == "DB")
            zfnDbDepreciation(col("ASSET", 1000, 1000), col("RATE", 0.2, 0.2), col("INDICATOR", 0, 0),
                              col("ASSETTYPE", 0, 0), col("PERIODS", 3, 3), out);
          else if (f == "SOY")
            zfnSoyDepreciation(col("ASSET", 60, 60), col("LIFE", 3, 3), col("INDICATOR", 0, 0), out);
          else if (f == "SLD")
            zfnSldDepreciation(col("ASSET", 100, 100), dcol("LIFE", {4}), col("INDICATOR", 0, 0), out);
          else if (f == "LEASE")
            zfnLease(col("ADVANCE", 1000, 0), col("RESIDUAL", 0, 0), col("PERIODS", 3, 0), col("WHENTOPAY", 0, 0),
                     col("RATE", 0.1, 0.1), col("REDEMPTIONREATE", 0, 0), out);
          else if (f == "NPV")
            zfnNetPresentValue(col("RATE", 0.08, 0.08), col("VALUES", 1000, -300), col("FLAG", 3, 3),
                               scol("PAYDATE", {"", ""}), col("DAYS", 365, 365), out);
          else
            zfnDiscountedCashFlow(col("PRIME", 100, 100), scol("TIME", {"2019", "2020"}), dcol("RATE", {5}),
                                  dcol("APR", {0}), dcol("SWITCHOVER", {1}), scol("SWITCHOVERDATE", {"2018"}), out);
        },
        73000058);
    EXPECT_NE(text.find(std::string("Value of column ") + c.column + " is invalid. " + c.text), std::string::npos)
        << text;
    EXPECT_EQ(out->getColumn(0)->size(), 0u);  // refused before any row
  }
}

// Monthly periods of a yearly rate: PERIODS / 12 + 1 whole years (the
// quotient cut toward zero, no years when it is below zero), each year one
// step of (ASSET - earlier steps) * RATE written as 12 rows of a twelfth.
// Hand-derived: 1000 at 0.2 gives 200, then 800 * 0.2 = 160, then 128.
TEST(DoqDepreciation, MonthlyDecliningBalanceWritesTwelveRowsPerYearStep) {
  struct Case {
    double periods;
    int years;
  } cases[] = {{12, 2}, {18, 2}, {0, 1}, {11, 1}, {24, 3}, {-5, 1}, {-12, 0}};
  const double yearly[] = {200, 160, 128};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.periods);
    TableHandle db = outTable({"VALUEINDEX", "DEP_VALUE"});
    zfnDbDepreciation(dcol("ASSET", {1000}), dcol("RATE", {0.2}), dcol("INDICATOR", {1}), dcol("ASSETTYPE", {0}),
                      dcol("PERIODS", {c.periods}), db);
    std::vector<double> v = values(db, 1);
    ASSERT_EQ(v.size(), static_cast<size_t>(12 * c.years));
    for (size_t m = 0; m < v.size(); ++m) EXPECT_NEAR(v[m], yearly[m / 12] / 12, 1e-9) << m;
  }
}

// A failing asset row stops the call with its error; the schedules of the
// assets before it stay written.
TEST(DoqDepreciation, RowsBeforeAFailingAssetStayWritten) {
  TableHandle db = outTable({"VALUEINDEX", "DEP_VALUE"});
  std::string text = expectError(
      [&] {
        zfnDbDepreciation(dcol("ASSET", {1000, 500, 1000}), dcol("RATE", {0.2, 0.2, 0.2}), dcol("INDICATOR", {0, 3, 0}),
                          dcol("ASSETTYPE", {0, 0, 0}), dcol("PERIODS", {3, 3, 3}), db);
      },
      73000058);
  EXPECT_NE(text.find("Indicator should be in (0,1)"), std::string::npos) << text;
  expectNear(values(db, 1), {200, 160, 128}, 1e-9);
  expectNear(values(db, 0), {0, 0, 0}, 0);
  TableHandle soy = outTable({"VALUEINDEX", "DEP_VALUE"});
  expectError(
      [&] {
        zfnSoyDepreciation(dcol("ASSET", {60, 10}), dcol("LIFE", {3, -1}), dcol("INDICATOR", {0, 0}), soy);
      },
      73000058);
  expectNear(values(soy, 1), {30, 20, 10}, 1e-12);
  TableHandle sl = outTable({"VALUEINDEX", "DEP_VALUE"});
  expectError(
      [&] {
        zfnSldDepreciation(dcol("ASSET", {100, 0, 40}), dcol("LIFE", {4}), dcol("INDICATOR", {0, 0, 2}), sl);
      },
      73000058);
  expectNear(values(sl, 1), {25, 25}, 1e-12);
}

// RATE is the fraction of what is left that a step depreciates: a rate
// above 1 (RATE 4 on 10,000 would write 40000, -120000, 360000) is refused
// naming the input row, the schedules of the rows before it written; a rate
// of 1 writes the whole value in the first step, (A - S) * 1 = A, then 0.
TEST(DoqDepreciation, DecliningBalanceRefusesARateAboveOne) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    std::vector<double> rate, indicator, assetType;
    bool annual;
    const char* message;        // empty: accepted
    std::vector<double> wrote;  // DEP_VALUE, by the declining-balance rule
  } cases[] = {
      {{0.2, 4},
       {0, 0},
       {0, 0},
       false,
       "The value 4 in input row 2 is above 1 (RATE is a fraction: 0.2 is 20 %)",
       {200, 160, 128}},
      {{4}, {0}, {0}, true, "The value 4 in input row 1 is above 1 (RATE is a fraction: 0.2 is 20 %)", {}},
      {{1.5}, {1}, {1}, false, "The value 1.5 in input row 1 is above 1", {}},
      {{inf}, {0}, {0}, false, "The value inf in input row 1 is not a finite number", {}},
      {{1}, {0}, {0}, false, "", {1000, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const std::vector<double> asset = c.rate.size() == 2 ? std::vector<double>{1000, 10000} : std::vector<double>{1000};
    const std::vector<double> periods(c.rate.size(), 3);
    TableHandle out = outTable({"VALUEINDEX", "DEP_VALUE"});
    const auto call = [&] {
      if (c.annual)
        zfnAnnualDepreciation(icol("METHOD", {2}), dcol("ASSET", asset), dcol("RATE", c.rate),
                              dcol("INDICATOR", c.indicator), dcol("ASSETTYPE", c.assetType), dcol("PERIODS", periods),
                              out);
      else
        zfnDbDepreciation(dcol("ASSET", asset), dcol("RATE", c.rate), dcol("INDICATOR", c.indicator),
                          dcol("ASSETTYPE", c.assetType), dcol("PERIODS", periods), out);
    };
    if (*c.message == 0) {
      call();
    } else {
      const std::string text = expectError(call, 73000058);
      EXPECT_NE(text.find(std::string("Value of column RATE is invalid. ") + c.message), std::string::npos) << text;
    }
    expectNear(values(out, 1), c.wrote, 1e-9);
  }
}

TEST(DoqLease, WorkedSchedules) {
  const std::vector<std::string> cols = {"OPENING", "ADJUSTED",        "INTEREST", "PAYMENT",          "REDEMPTION",
                                         "CAPITAL", "RESIDUALPAIDOFF", "CLOSING",  "PERIODSREMAINING", "CALCRESIDUAL"};
  TableHandle out = outTable(cols);
  zfnLease(dcol("ADVANCE", {1000, 0, 0, 0}), dcol("RESIDUAL", {0, 0, 0, 0}), dcol("PERIODS", {3, 0, 0, 0}),
           dcol("WHENTOPAY", {0, 0, 0, 0}), dcol("RATE", {0.1, 0.1, 0.1, 0.1}), dcol("REDEMPTIONREATE", {0, 0, 0, 0}),
           out);
  expectNear(values(out, 0), {1000, 698, 366}, 0);
  expectNear(values(out, 2), {100, 70, 37}, 0);
  expectNear(values(out, 3), {402, 402, 402}, 0);
  expectNear(values(out, 5), {302, 332, 366}, 0);
  expectNear(values(out, 7), {698, 366, 0}, 0);
  expectNear(values(out, 8), {2, 1, 0}, 0);
  TableHandle start = outTable(cols);
  zfnLease(dcol("ADVANCE", {1000, 0, 0}), dcol("RESIDUAL", {0, 0, 0}), dcol("PERIODS", {3, 0, 0}),
           dcol("WHENTOPAY", {1, 0, 0}), dcol("RATE", {0.1, 0.1, 0.1}), dcol("REDEMPTIONREATE", {0, 0, 0}), start);
  expectNear(values(start, 3), {366, 366, 366}, 0);
  expectNear(values(start, 2), {63, 33, 0}, 0);
  TableHandle resid = outTable(cols);
  zfnLease(dcol("ADVANCE", {1000, 0}), dcol("RESIDUAL", {100, 0}), dcol("PERIODS", {2, 0}), dcol("WHENTOPAY", {0, 0}),
           dcol("RATE", {0.1, 0.1}), dcol("REDEMPTIONREATE", {0, 0}), resid);
  expectNear(values(resid, 3), {529, 529}, 0);
  expectNear(values(resid, 7), {571, 0}, 0);
  expectNear(values(resid, 6), {0, 100}, 0);
  expectNear(values(resid, 9), {100, 100}, 0);
}

// Cells that are zero are written as 0, never as -0 (a residual paid off in
// the last period leaves a closing balance just below zero before rounding).
TEST(DoqLease, ZeroIsNeverNegativeZero) {
  const std::vector<std::string> cols = {"OPENING", "ADJUSTED",        "INTEREST", "PAYMENT",          "REDEMPTION",
                                         "CAPITAL", "RESIDUALPAIDOFF", "CLOSING",  "PERIODSREMAINING", "CALCRESIDUAL"};
  for (double redemption : {0.0, 0.1}) {
    TableHandle out = outTable(cols);
    zfnLease(dcol("ADVANCE", {1000, 0, 0}), dcol("RESIDUAL", {100, 0, 0}), dcol("PERIODS", {2, 0, 0}),
             dcol("WHENTOPAY", {0, 0, 0}), dcol("RATE", {0.1, 0.1, 0.1}),
             dcol("REDEMPTIONREATE", {redemption, redemption, redemption}), out);
    int zeros = 0;
    for (size_t c = 0; c < cols.size(); ++c)
      for (double v : values(out, c))
        if (v == 0) {
          ++zeros;
          EXPECT_FALSE(std::signbit(v)) << cols[c] << " redemption " << redemption;
        }
    EXPECT_GT(zeros, 0);
  }
}

TEST(DoqLease, ZeroRateAndBadTiming) {
  const std::vector<std::string> cols = {"OPENING", "ADJUSTED",        "INTEREST", "PAYMENT",          "REDEMPTION",
                                         "CAPITAL", "RESIDUALPAIDOFF", "CLOSING",  "PERIODSREMAINING", "CALCRESIDUAL"};
  TableHandle out = outTable(cols);
  zfnLease(dcol("ADVANCE", {1200, 0, 0}), dcol("RESIDUAL", {0, 0, 0}), dcol("PERIODS", {3, 0, 0}),
           dcol("WHENTOPAY", {0, 0, 0}), dcol("RATE", {0, 0, 0}), dcol("REDEMPTIONREATE", {0, 0, 0}), out);
  expectNear(values(out, 3), {400, 400, 400}, 0);
  expectNear(values(out, 7), {800, 400, 0}, 0);
  TableHandle bad = outTable(cols);
  expectError(
      [&] {
        zfnLease(dcol("ADVANCE", {1000}), dcol("RESIDUAL", {0}), dcol("PERIODS", {3}), dcol("WHENTOPAY", {2}),
                 dcol("RATE", {0.1}), dcol("REDEMPTIONREATE", {0}), bad);
      },
      73000058);
  expectError(
      [&] {
        zfnLease(dcol("ADVANCE", {1000}), dcol("RESIDUAL", {0, 0}), dcol("PERIODS", {3}), dcol("WHENTOPAY", {0}),
                 dcol("RATE", {0.1}), dcol("REDEMPTIONREATE", {0}), bad);
      },
      73000081);
}

// A failing row (a new advance paid neither at the end nor at the start)
// stops the call; the rows before it stay written, those of the worked
// schedule of four rows.
TEST(DoqLease, RowsBeforeAFailingRowStayWritten) {
  const std::vector<std::string> cols = {"OPENING", "ADJUSTED",        "INTEREST", "PAYMENT",          "REDEMPTION",
                                         "CAPITAL", "RESIDUALPAIDOFF", "CLOSING",  "PERIODSREMAINING", "CALCRESIDUAL"};
  TableHandle out = outTable(cols);
  expectError(
      [&] {
        zfnLease(dcol("ADVANCE", {1000, 0, 500}), dcol("RESIDUAL", {0, 0, 0}), dcol("PERIODS", {3, 0, 2}),
                 dcol("WHENTOPAY", {0, 0, 2}), dcol("RATE", {0.1, 0.1, 0.1}), dcol("REDEMPTIONREATE", {0, 0, 0}), out);
      },
      73000058);
  expectNear(values(out, 0), {1000, 698}, 0);
  expectNear(values(out, 2), {100, 70}, 0);
  expectNear(values(out, 3), {402, 402}, 0);
  expectNear(values(out, 7), {698, 366}, 0);
}

TEST(DoqLeaseVariable, WritesTheLastClosingBalance) {
  const std::vector<std::string> cols = {"OPENING", "ADJUSTED",         "INTEREST",    "ACCRUED",
                                         "PAYMENT", "REDEMPTION",       "CAPITAL",     "RESIDUALPAIDOFF",
                                         "CLOSING", "PERIODSREMAINING", "CALCRESIDUAL"};
  TableHandle out = outTable(cols);
  zfnLeaseVariable(dcol("ADVANCE", {1000, 0, 0}), dcol("RESIDUAL", {0, 0, 0}), dcol("PERIODS", {3, 0, 0}),
                   dcol("WHENTOPAY", {0, 0, 0}), dcol("RATE", {0.1, 0.1, 0.1}), dcol("REDEMPTIONREATE", {0, 0, 0}),
                   dcol("COMPOUND", {1, 1, 1}), dcol("RECALCULATE", {0, 0, 0}), out);
  std::vector<double> closing = values(out, 8), opening = values(out, 0), interest = values(out, 2),
                      payment = values(out, 4), accrued = values(out, 3);
  ASSERT_EQ(closing.size(), 3u);
  EXPECT_EQ(accrued[0], 0);
  for (size_t i = 0; i < 3; ++i) {
    // Compounding interest: closing = opening + interest - payment (rounded parts).
    EXPECT_NEAR(closing[i], opening[i] + interest[i] - payment[i], 1.0) << i;
    if (i + 1 < 3) {
      EXPECT_EQ(opening[i + 1], closing[i]);
    }
  }
  EXPECT_NEAR(closing[2], 0, 1.0);
}

// LEASEVARIABLE writes 0 into CLOSING of the last input row, also where the
// schedule runs on: ADVANCE 1000 over 3 periods at RATE 0.1 on two rows.
// By the rules of the schedule: the annuity 1000 x 0.1 x 1.1^3 / (1.1^3 - 1)
// = 402.1148; row 0 interest 100; compounding (COMPOUND 1), row 0 closes at
// round(1000 + 100 - 402.1148) = 698 and row 1 (interest 698 x 0.1 = 69.8)
// would close at round(698 + 69.8 - 402.1148) = 366; accruing (COMPOUND 0),
// row 0 closes at round(1000 - 402.1148) = 598, ACCRUED of row 1 is 100, and
// row 1 (interest 59.8) would close at round(598 - 402.1148) = 196.
TEST(DoqLeaseVariable, TheLastRowClosesAtZero) {
  const std::vector<std::string> cols = {"OPENING", "ADJUSTED",         "INTEREST",    "ACCRUED",
                                         "PAYMENT", "REDEMPTION",       "CAPITAL",     "RESIDUALPAIDOFF",
                                         "CLOSING", "PERIODSREMAINING", "CALCRESIDUAL"};
  const struct {
    double compound;
    std::vector<double> opening, interest, accrued, payment, capital, closing;
  } cases[] = {
      {1, {1000, 698}, {100, 70}, {0, 0}, {402, 402}, {302, 332}, {698, 0}},
      {0, {1000, 598}, {100, 60}, {0, 100}, {402, 402}, {302, 342}, {598, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.compound);
    TableHandle out = outTable(cols);
    zfnLeaseVariable(dcol("ADVANCE", {1000, 0}), dcol("RESIDUAL", {0, 0}), dcol("PERIODS", {3, 0}),
                     dcol("WHENTOPAY", {0, 0}), dcol("RATE", {0.1, 0.1}), dcol("REDEMPTIONREATE", {0, 0}),
                     dcol("COMPOUND", {c.compound, c.compound}), dcol("RECALCULATE", {0, 0}), out);
    expectNear(values(out, 0), c.opening, 0);
    expectNear(values(out, 2), c.interest, 0);
    expectNear(values(out, 3), c.accrued, 0);
    expectNear(values(out, 4), c.payment, 0);
    expectNear(values(out, 6), c.capital, 0);
    expectNear(values(out, 8), c.closing, 0);
    expectNear(values(out, 9), {2, 1}, 0);
  }
}

TEST(DoqDaysOutstanding, Modes) {
  auto run = [](int mode, std::vector<double> level, std::vector<double> days, int flag,
                std::vector<double> dur = {0, 0, 0}) {
    TableHandle out = outTable({"OPENING", "CLOSING", "RECEIPTS"});
    zfnDaysOutstanding(dcol("INDICATOR", {static_cast<double>(mode)}), dcol("PRIME", {100}),
                       dcol("INVOICE", {50, 60, 70}), dcol("DURATION", dur), dcol("LEVEL", level), dcol("DAYS", days),
                       flag, out);
    return out;
  };
  TableHandle m0 = run(0, {1, 1, 1}, {30, 30, 30}, 0);
  expectNear(values(m0, 1), {50, 60, 70}, 1e-12);
  expectNear(values(m0, 2), {100, 50, 60}, 1e-12);
  expectNear(values(m0, 0), {100, 50, 60}, 1e-12);
  TableHandle half = run(0, {1.5, 1.5, 1.5}, {30, 30, 30}, 0);
  EXPECT_NEAR(values(half, 1)[0], 75, 1e-12);
  EXPECT_NEAR(values(half, 1)[2], 100, 1e-12);
  TableHandle m1 = run(1, {45, 45, 45}, {30, 30, 30}, 0);
  EXPECT_NEAR(values(m1, 1)[2], 100, 1e-12);
  expectError([&] { run(0, {13, 1, 1}, {30, 30, 30}, 0); }, 73000058);
  expectError([&] { run(2, {0, 0, 0}, {30, 30, 30}, 0); }, 73000058);
  // DAYS 0 is refused only where a formula divides by it: in mode 1 a
  // period whose days the level passes is taken whole, without a division
  // (row 0: 45 / 30 * 50; row 1: 60 + 45 / 30 * 50; row 2: 70 + 60 + 15 / 30 * 50).
  TableHandle passed = run(1, {45, 45, 45}, {30, 0, 30}, 0);
  expectNear(values(passed, 1), {75, 135, 155}, 1e-12);
  expectNear(values(passed, 2), {100 + 50 - 75, 75 + 60 - 135, 135 + 70 - 155}, 1e-12);
  // Row 0 divides by its days: refused there, naming DAYS.
  std::string text = expectError([&] { run(1, {45, 45, 45}, {0, 30, 30}, 0); }, 73000058);
  EXPECT_NE(text.find("DAYS"), std::string::npos) << text;
  EXPECT_NE(text.find("Days should be greater than 0"), std::string::npos) << text;
  // DELAYDEBT builds the same object.
  TableHandle dd = outTable({"OPENING", "CLOSING", "RECEIPTS"});
  zfnDelayDebt(dcol("INDICATOR", {0}), dcol("PRIME", {100}), dcol("INVOICE", {50, 60, 70}), dcol("DURATION", {0, 0, 0}),
               dcol("LEVEL", {1, 1, 1}), dcol("DAYS", {30, 30, 30}), 0, dd);
  expectNear(values(dd, 1), values(m0, 1), 0);
}

// A row that fails (a level out of range, days it divides by that are not
// above 0) leaves the rows before it written, with their values.
TEST(DoqDaysOutstanding, RowsBeforeAFailingRowStayWritten) {
  struct Case {
    int mode;
    std::vector<double> level, days, duration;
    int flag;
  } cases[] = {
      {0, {1, 1, 13}, {30, 30, 30}, {0, 0, 0}, 0},
      // mode 1: only row 2 reaches back to row 0 and divides by its 0 days
      {1, {0, 30, 75}, {0, 30, 30}, {0, 0, 0}, 0},
      // mode 2: "2.15" ends in period 2, whose days are 0
      {2, {0, 0, 0}, {30, 30, 0}, {1.1, 1.1, 2.15}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    TableHandle out = outTable({"OPENING", "CLOSING", "RECEIPTS"});
    expectError(
        [&] {
          zfnDaysOutstanding(dcol("INDICATOR", {static_cast<double>(c.mode)}), dcol("PRIME", {100}),
                             dcol("INVOICE", {50, 60, 70}), dcol("DURATION", c.duration), dcol("LEVEL", c.level),
                             dcol("DAYS", c.days), c.flag, out);
        },
        73000058);
    // Rows 0 and 1 as the same call computes them without the failing row.
    TableHandle two = outTable({"OPENING", "CLOSING", "RECEIPTS"});
    auto head = [](const std::vector<double>& v) { return std::vector<double>(v.begin(), v.begin() + 2); };
    zfnDaysOutstanding(dcol("INDICATOR", {static_cast<double>(c.mode)}), dcol("PRIME", {100}),
                       dcol("INVOICE", {50, 60}), dcol("DURATION", head(c.duration)), dcol("LEVEL", head(c.level)),
                       dcol("DAYS", head(c.days)), c.flag, two);
    ASSERT_EQ(values(two, 1).size(), 2u);
    for (size_t col = 0; col < 3; ++col) expectNear(values(out, col), values(two, col), 0);
  }
}

TEST(DoqDaysOutstanding, SpanMode) {
  TableHandle out = outTable({"OPENING", "CLOSING", "RECEIPTS"});
  ColumnHandle dur = scol("DURATION", {"1.1,2.15", "1.1,2.15", "1.1,2.15"});
  // DURATION must pass the numeric pattern; a text column is refused by the type check.
  expectError(
      [&] {
        zfnDaysOutstanding(dcol("INDICATOR", {2}), dcol("PRIME", {0}), dcol("INVOICE", {50, 60, 70}), dur,
                           dcol("LEVEL", {0, 0, 0}), dcol("DAYS", {30, 30, 30}), 1, out);
      },
      73000050);
  // A numeric DURATION reads as its text: 1.5 is start period 1, day 5 (and the same end).
  zfnDaysOutstanding(dcol("INDICATOR", {2}), dcol("PRIME", {0}), dcol("INVOICE", {50, 60, 70}),
                     dcol("DURATION", {1.5, 1.5, 1.5}), dcol("LEVEL", {0, 0, 0}), dcol("DAYS", {30, 30, 30}), 1, out);
  EXPECT_NEAR(values(out, 1)[0], (30 - 5 + 1) * 60.0 / 30, 1e-9);
}

TEST(DoqCashFlow, WorkedRows) {
  auto run = [](bool inflate, double sw, const std::string& swDate, double apr, double rate) {
    TableHandle out = outTable({"RESULT"});
    auto f = inflate ? &zfnInflatedCashFlow : &zfnDiscountedCashFlow;
    f(dcol("PRIME", {1000}), scol("TIME", {"2018", "2019", "2020", "2021"}), dcol("RATE", {rate}), dcol("APR", {apr}),
      dcol("SWITCHOVER", {sw}), scol("SWITCHOVERDATE", {swDate}), out);
    return values(out, 0);
  };
  expectNear(run(true, 1, "20190101", 0, 10), {909, 1000, 1100, 1210}, 0);
  expectNear(run(false, 1, "20190101", 0, 10), {1100, 1000, 909, 826}, 0);
  expectNear(run(false, 3, "2020", 2, 10), {1210, 1100, 1000, 909}, 0);
  expectNear(run(false, 1, "2030", 0, 10), {909, 826, 751, 683}, 0);
  expectError([&] { run(false, 1, "2019", 4, 10); }, 73000058);
  expectError([&] { run(false, 0, "2019", 0, 10); }, 73000090);
  expectError([&] { run(false, 5, "2019", 0, 10); }, 73000104);
  // Negative amounts round half away from zero like positive ones.
  TableHandle neg = outTable({"RESULT"});
  zfnInflatedCashFlow(dcol("PRIME", {-1.5}), scol("TIME", {"2019"}), dcol("RATE", {0}), dcol("APR", {0}),
                      dcol("SWITCHOVER", {1}), scol("SWITCHOVERDATE", {"2018"}), neg);
  expectNear(values(neg, 0), {-2}, 0);
}

}  // namespace schedule_test

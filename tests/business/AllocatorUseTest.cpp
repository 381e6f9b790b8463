// Where the business functions take their memory: every function works in
// its own named child of the library allocator "ZFN_DOQAllocator" (six made
// while the library loads, the others on the function's first call), so the
// host's allocator report shows each name holding the call's work and the
// host's memory limit counts it.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "../support/JobCapture.h"
#include "DoqTestUtil.h"
#include "frame/DOQZFNInterfaces.h"
#include "frame/doqAllocators.h"

namespace allocator_use_test {

using namespace doqtest;
using namespace businessFunctions;

namespace {

// Row count of the long input columns in cases(). The message texts in
// InputRowsAreAskedForBeforeTheyAreRead spell out "3000 rows" and "3000 periods", so a change here
// has to be made there too.
constexpr size_t kRows = 3000;

// The pattern v repeated to n values.
template <class T>
std::vector<T> rep(const std::vector<T>& v, size_t n) {
  // v must not be empty, because the index is taken modulo its size. n need not be a multiple of
  // that size: {10, 15, 12} repeated to 4 values gives 10, 15, 12, 10.
  std::vector<T> r(n);
  for (size_t i = 0; i < n; ++i) r[i] = v[i % v.size()];
  return r;
}

// Each value is computed from its index rather than by adding step to the last one, so rounding
// errors do not build up along a long column. For example, ramp(3, 1, 10) gives 10, 11, 12.
std::vector<double> ramp(size_t n, double step = 1, double from = 0) {
  std::vector<double> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = from + step * static_cast<double>(i);
  return v;
}

std::vector<double> same(size_t n, double x) { return std::vector<double>(n, x); }

// An output table of k columns named C1 to Ck. Each case passes the number of columns its function
// is to fill, so k belongs to the call and not to the size of the input.
TableHandle doubles(size_t k) {
  std::vector<std::string> names;
  for (size_t i = 0; i < k; ++i) names.push_back("C" + std::to_string(i + 1));
  return outTable(names);
}

// Consecutive months as YYYYMMDD strings, each on the first day: row 0 is "20000101", row 13 is
// "20010201" and row 2999 is "22491201". No month is skipped or repeated within the 3000 rows used
// here.
std::vector<std::string> months(size_t n) {
  std::vector<std::string> t(n);
  for (size_t i = 0; i < n; ++i) {
    // Sized for the widest text the format could give with 64-bit values: two numbers of 20
    // digits, the "01" and the terminator take 43 bytes.
    char s[48];
    // The division and the remainder bind before the addition, so the year is 2000 + ((i / 12) %
    // 8000). It stays between 2000 and 9999, which keeps the text at eight characters for any n;
    // after 96,000 rows the dates start again at 2000.
    std::snprintf(s, sizeof s, "%04zu%02zu01", 2000 + i / 12 % 8000, i % 12 + 1);
    t[i] = s;
  }
  return t;
}

// One business function, the allocator it is expected to work in and a call that makes it do so.
// The tests run the call first and then look the allocator up by name, since for most functions it
// does not exist earlier.
struct Case {
  // The key handed to findDOQChildAllocator, so it has to match the library's spelling letter for
  // letter. It does not always follow from the function's name: zfnPayment is paired with
  // "AccountCalculateAllocator".
  const char* allocator;
  // bytes the call holds at least: its input rows read once
  uint64_t atLeast;
  // Runs after cases() has returned, so the lambdas capture by value and build their input and
  // output tables inside. Nothing is carried over from one run to the next, which lets a test run
  // the same case twice, once freely and once under a limit.
  std::function<void()> call;
};

// One column of 3000 doubles, 24,000 bytes. It is a lower bound and not a measurement: calls with
// several long columns may hold far more and still pass.
const uint64_t kRowBytes = kRows * sizeof(double);

// Builds one case per named allocator. Cases with kRowBytes do work that grows with kRows; those
// with 1 merely have to show that something was taken from the allocator, mostly because their
// input is a handful of rows. A new entry also changes the count that
// EveryFunctionWorksInItsNamedAllocator expects at its end.
std::vector<Case> cases() {
  const size_t n = kRows;
  return {
      {"CyclesAllocator", kRowBytes,
       [=] {
         TableHandle out = doubles(1);
         // The four parameter columns have two rows each; TIME alone has n rows and accounts for
         // the bytes the case demands.
         zfnCycles(dcol("AMPLITUDE", {1, 2}), dcol("LENGTH", {4, 6}), dcol("START", {0, 1}), icol("FUNCTION", {0, 1}),
                   dcol("TIME", ramp(n)), out);
       }},
      {"CumulateDecumulateAllocator", kRowBytes,
       [=] {
         TableHandle out = doubles(1);
         zfnCumulate_Decumulate(dcol("VALUE", ramp(n)), out, 1);
       }},
      {"Max_Mix_ValueAllocator", kRowBytes,
       [=] {
         TableHandle out = doubles(1);
         zfnMax_Min_Value(dcol("VALUE", ramp(n)), out, 1);
       }},
      {"TransformAllocator", kRowBytes,
       [=] {
         TableHandle out = doubles(1);
         zfnTransform(dcol("INPUT", ramp(n)), dcol("METHOD", same(n, 8)), out);
       }},
      {"RoudingAllocator", kRowBytes,
       [=] {
         TableHandle out = doubles(1);
         zfnRounding(dcol("DATE", ramp(n, 1.37)), dcol("PRECISION", same(n, 0.05)), dcol("METHOD", same(n, 0)), out);
       }},
      // cell by cell: the verifier's work only
      {"RepeatAllocator", 1,
       [=] {
         TableHandle out = doubles(1);
         zfnRepeat(dcol("NUMBER", {3}), dcol("INPUT", ramp(n)), out);
       }},
      {"DaysAllocator", kRowBytes,
       [=] {
         TableHandle out = doubles(1);
         // Two date ranges in turn: 1 January to 1 March 2020 spans a 29 February and is 60 days
         // long, and 31 December 2019 to 1 January 2020 crosses the end of a year.
         zfnDays(scol("FROMDATE", rep<std::string>({"20200101", "20191231"}, n)),
                 scol("TODATE", rep<std::string>({"20200301", "20200101"}, n)), dcol("CONFIG", same(n, 0)), out);
       }},
      {"LastAllocator", kRowBytes,
       [=] {
         TableHandle out = doubles(1);
         zfnLast(dcol("PRIME", rep<double>({0, 5, 0, 7}, n)), out);
       }},
      {"ProportionAllocator", kRowBytes,
       [=] {
         TableHandle out = doubles(1);
         zfnProportion(scol("YEAR", std::vector<std::string>(n, "2024")),
                       scol("START", std::vector<std::string>(n, "20240304")),
                       scol("STOP", std::vector<std::string>(n, "20240610")), out);
       }},
      {"FundsAllocator", kRowBytes,
       [=] {
         TableHandle out = doubles(1);
         // SIGN has a single row against the n rows of ASSETS.
         zfnFunds(dcol("ASSETS", rep<double>({10, 15, 12}, n)), icol("SIGN", {1}), out);
       }},
      {"SeasonalSimulationAllocator", kRowBytes,
       [=] {
         TableHandle out = doubles(1);
         zfnSeasonalSimulation(dcol("METHOD", {0}), dcol("PERIODS", ramp(n, 1, 1)), dcol("PARAM", {2.5}), out);
       }},
      {"TimeAllocator", 1,
       [=] {
         TableHandle out = outTable({"TIME"}, 83);
         zfnTime(dcol("TIMESCALE", {0}), dcol("STARTDATE", {20240401}), dcol("SWITCHOVER", {20240515}),
                 dcol("TIMEINFORMATION", {2}), out);
       }},
      {"DelayStockAllocator", kRowBytes,
       [=] {
         TableHandle out = doubles(3);
         zfnDelayStock(dcol("PRIME", {10, 20}), dcol("DEMAND", rep<double>({5, 6, 7}, n)), dcol("LEVEL", same(n, 1)),
                       dcol("DAYS", same(n, 30)), dcol("INDICATOR", {0}), out);
       }},
      {"DaysOutstanding_DelayDebtAllocator", kRowBytes,
       [=] {
         TableHandle out = doubles(3);
         zfnDelayDebt(dcol("INDICATOR", {0}), dcol("PRIME", {100}), dcol("INVOICE", rep<double>({50, 60, 70}, n)),
                      dcol("DURATION", same(n, 0)), dcol("LEVEL", same(n, 1)), dcol("DAYS", same(n, 30)), 0, out);
       }},
      {"FeedAllocator", kRowBytes,
       [=] {
         TableHandle out = doubles(2);
         zfnFeed(dcol("PRIME", {100}), dcol("IN", same(n, 10)), dcol("OUT", rep<double>({5, 30}, n)), out);
       }},
      {"FeedOverflowAllocator", kRowBytes,
       [=] {
         TableHandle out = doubles(3);
         zfnFeedOverflow(dcol("PRIME", {100}), dcol("IN", same(n, 0)), dcol("FACTOR", same(n, 10)),
                         dcol("INDICATOR", {0}), out);
       }},
      {"LeaseAllocator", kRowBytes,
       [=] {
         std::vector<double> advance(n, 0), periods(n, 0);
         // Rows 0, 3, 6 and so on get an advance of 1000 with 3 periods, and the two rows after
         // each keep their zeros. That makes 1000 of the 3000 rows carry a lease.
         for (size_t i = 0; i < n; i += 3) advance[i] = 1000, periods[i] = 3;
         TableHandle out = doubles(10);
         // All six columns have n rows. The refusal text expected for this allocator counts them,
         // "the 6 input columns of 3000 rows".
         zfnLease(dcol("ADVANCE", advance), dcol("RESIDUAL", same(n, 0)), dcol("PERIODS", periods),
                  dcol("WHENTOPAY", same(n, 0)), dcol("RATE", same(n, 0.01)), dcol("REDEMPTIONREATE", same(n, 0)), out);
       }},
      {"StockFlowAllocator", kRowBytes,
       [=] {
         const std::vector<double> ones = same(n, 1), zeros = same(n, 0);
         TableHandle out = doubles(6);
         // The rows here are periods, one month each, and the expected refusal text names them as
         // such: "the stock flow of 3000 periods".
         zfnStockFlow(dcol("PRIME", {100}), scol("TIME", months(n)), dcol("FORECASTSALES", same(n, 1)),
                      dcol("FORECASTCOVER", ones), dcol("ACTUALSALES", ones), dcol("ACTUALSUPPLY", ones),
                      dcol("ACTUALCLOSING", same(n, 80)), icol("SWITCHOVER", {3}), scol("SWITCHOVERDATE", {"-1"}),
                      icol("COVERUNITS", {1}), icol("PERIODLENGTH", std::vector<int>(n, 1)), dcol("MAXSUPPLY", zeros),
                      dcol("MINSUPPLY", zeros), dcol("WASTAGERATE", zeros), icol("ROUNDMETHOD", {0}),
                      icol("ENDMETHOD", {2}), icol("OUTLOOKMETHOD", {0}), out);
       }},
      {"LagAllocator", kRowBytes,
       [=] {
         TableHandle out = doubles(1);
         // The periods run through 1, 1, -1, 0, so positive, negative and zero shifts occur in one
         // call.
         zfnLag(dcol("VALUES", ramp(n)), dcol("PAD", same(n, -1)), dcol("PERIOD", rep<double>({1, 1, -1, 0}, n)), out);
       }},
      {"DelayAllocator", kRowBytes,
       [=] {
         TableHandle out = doubles(3);
         // PAID has three columns of n rows next to the one of INVOICE, which is where the
         // "INVOICE and 3 PAID columns of 3000 rows" of the expected refusal text comes from.
         zfnDelay(table("PRIME", {dcol("P", {100})}), table("INVOICE", {dcol("I", ramp(n, 1, 10))}),
                  table("PAID", {dcol("A", same(n, 0)), dcol("B", same(n, 50)), dcol("C", same(n, 50))}), out);
       }},
      {"LinearAverageAllocator", kRowBytes,
       [=] {
         TableHandle out = doubles(1);
         zfnLinearAverage(dcol("SALES", ramp(n)), out);
       }},
      {"MovingMedianAllocator", kRowBytes,
       [=] {
         TableHandle out = doubles(1);
         zfnMovingMedian(dcol("VALUE", ramp(n)), dcol("LENGTH", same(n, 3)), dcol("OFFSET", same(n, 0)),
                         dcol("EXCLUDE", same(n, 0)), out);
       }},
      {"SeasonalSimpleAllocator", kRowBytes,
       [=] {
         TableHandle out = doubles(1);
         zfnSeasonalSimple(dcol("METHOD", {140113}), dcol("ACTFLAG", {7, 7}),
                           dcol("ORIGINAL", rep<double>({2, 4, 6, 8}, n)), dcol("PERIODNUMBER", {4}),
                           dcol("FORECATPERIOD", {4}), out);
       }},
      {"MovingAverageAndSumAllocator", kRowBytes,
       [=] {
         TableHandle out = doubles(1);
         // Of the six input tables, ORIGINAL alone is long; the style, method, prime, periods and
         // weighting tables hold one row each.
         zfnMovingAverageAndSum(table("ORIGINAL", {dcol("O", ramp(n))}), table("AVERAGESTYLE", {dcol("S", {0})}),
                                table("AVERAGEMETHOD", {dcol("M", {0})}), table("PRIME", {dcol("P", {1})}),
                                table("AVERAGEPERIODS", {dcol("W", {3})}), table("WEIGHTINGS", {dcol("G0", {1})}), out);
       }},
      {"DepreciationAllocator", kRowBytes,
       [=] {
         TableHandle out = doubles(2);
         zfnSoyDepreciation(dcol("ASSET", rep<double>({1500, 60}, n)), dcol("LIFE", rep<double>({5, 3}, n)),
                            dcol("INDICATOR", same(n, 0)), out);
       }},
      {"AccountCalculateAllocator", kRowBytes,
       [=] {
         TableHandle out = doubles(5);
         // No input column is long here. The 3000 is the value in PERIODS, so the work follows
         // from a parameter and not from the rows read, and the case can still demand kRowBytes.
         zfnPayment(dcol("RATE", {5}), dcol("PERIODS", {static_cast<double>(n)}), dcol("PRESENT", {1000}),
                    dcol("FUTURE", {0}), dcol("METHOD", {0}), out);
       }},
      {"InternalRateAllocator", 1,
       [=] {
         TableHandle out = doubles(1);
         // ESTIMATE is passed as a column without rows, and the three dates are empty strings, so
         // DAYS is the column that carries a time span for each value.
         zfnInternalRate(dcol("VALUES", {-100, 60, 70}), dcol("FLAG", same(3, 3)), scol("DATE", {"", "", ""}),
                         dcol("ESTIMATE", {}), dcol("METHOD", {0}), dcol("DAYS", same(3, 365)), out);
       }},
      {"NetPresentValueAllocator", kRowBytes,
       [=] {
         TableHandle out = doubles(1);
         zfnNetPresentValue(dcol("RATE", same(n, 0.08)), dcol("VALUES", rep<double>({1000, -300, 400}, n)),
                            dcol("FLAG", same(n, 3)), scol("PAYDATE", std::vector<std::string>(n, "")),
                            dcol("DAYS", same(n, 365)), out);
       }},
      {"CashFlowAllocator", 1,
       [=] {
         TableHandle out = doubles(1);
         zfnDiscountedCashFlow(dcol("PRIME", {100}), scol("TIME", {"2019", "2020", "2021"}), dcol("RATE", {5}),
                               dcol("APR", {0}), dcol("SWITCHOVER", {1}), scol("SWITCHOVERDATE", {"2018"}), out);
       }},
      {"VolumeDriverAllocator", kRowBytes,
       [=] {
         TableHandle out = doubles(1);
         zfnVolumeDriver(dcol("SALARY", rep<double>({1500, 2500}, n)), dcol("PERCENT", {1, 2, 3}),
                         dcol("BANDWIDTH", {1000, 2000}), out);
       }},
      {"DriverAllocator", 1,
       [=] {
         // The result has a string column beside the double one, so the table is spelled out from
         // two empty columns instead of being made by doubles().
         TableHandle out = table("result", {dcol("COST", {}), scol("TIME", {})});
         zfnDriver(table("HISTORY", {dcol("H", {50})}), table("TIME", {scol("T", {"20240101", "20240301"})}),
                   table("SWITCHOVER", {icol("S", {3})}), table("SWITCHOVERDATE", {icol("M", {1})}),
                   table("DRIVERS", {dcol("D1", {10, 12}), dcol("D2", {5, 6})}), out);
       }},
      {"TimeSumAllocator", kRowBytes,
       [=] {
         TableHandle out = doubles(1);
         // METHODS keeps its three columns and DAYS its one although they have no rows; DATA and
         // NUMPERIODS both have n rows.
         zfnTimeSum(table("DATA", {dcol("D", ramp(n))}), table("NUMPERIODS", {dcol("N", same(n, 3))}),
                    table("METHODS", {dcol("A", {}), dcol("B", {}), dcol("C", {})}), table("DAYS", {dcol("DY", {})}),
                    table("CONFIG", {dcol("CF", {0})}), out);
       }},
      {"GrowAllocator", 1,
       [=] {
         TableHandle out = doubles(1);
         zfnGrow(dcol("VALUES", {5, 6, 100, 8}), dcol("GROWPERIODS", {3}), dcol("GROWRATE", {10}),
                 dcol("GROWTYPE", {0}), dcol("SWITCHOVERTYPE", {1}), scol("SWITCHOVERDATE", {"20240301"}), out);
       }},
      // today's month: the rows before it
      {"ForecastMixAllocator", 1,
       [=] {
         TableHandle out = doubles(1);
         zfnForecastMix(dcol("ACTUAL", ramp(n)), dcol("FORECASTMIXPERIODS", {2}), dcol("SWITCHOVER", {2}),
                        scol("SWITCHOVERDATE", {"20240315"}), dcol("FORECAST", ramp(n, 10)), out);
       }},
      {"OutlookAllocator", 1,
       [=] {
         TableHandle out = doubles(1);
         zfnOutlook(dcol("PLAN", same(6, 100)), dcol("ACTUAL", {90, 95, 110}), dcol("METHOD", {0}),
                    dcol("SWITCHOVER", {2}), scol("SWITCHOVERDATE", {"20240315"}), out);
       }},
      {"ForecastAgentsAllocator", kRowBytes,
       [=] {
         TableHandle out = doubles(1);
         zfnForecastAgents(dcol("METHOD", same(n, 0)), dcol("SLA", same(n, 0.8)), dcol("ST", same(n, 20)),
                           dcol("SRPH", same(n, 120)), dcol("AHT", same(n, 180)), out);
       }},
      {"ForecastSensitivityAllocator", kRowBytes,
       [=] {
         // Eleven output columns, given by name instead of the C1, C2 and so on of doubles().
         TableHandle out =
             outTable({"COMPLETION_RATE", "TRAFFIC_RATE", "UTILIZATION", "LOSS", "DELAY", "QUEUE_TIME", "QUEUE_LENGTH",
                       "TIME_TO_AGENT", "CQT_PROPORTION", "CQL_PROBABILITY", "SERVICE_LEVEL_PROVIDED"});
         zfnForecastSensitivity(dcol("AGENTS", same(n, 8)), dcol("SRPH", same(n, 120)), dcol("AHT", same(n, 180)),
                                dcol("ST", same(n, 20)), dcol("CQT", same(n, 60)), dcol("CQL", same(n, 2)), out);
       }},
      {"ForecastAllocator", 1,
       [=] {
         TableHandle out = table("RESULT", {scol("RE_PERIOD", {}), dcol("FORECAST", {})});
         zfnForecast(scol("PERIOD", {"JAN", "FEB", "MAR", "APR"}), dcol("BUDGET", {10, 10, 10, 10}),
                     dcol("ACTUAL", {12, 8, 0, 0}), icol("AFFLAG", {0, 0, 1, 1}), icol("PERIODSNUM", {0, 0, 0, 0}),
                     dcol("OVERRIDE", {0, 0, 0, 0}), icol("DAYS", {30, 30, 30, 30}), icol("PERIODSFLAG", {0, 0, 0, 0}),
                     0, 0, out);
       }},
      {"YeartoDateStatisAllocator", kRowBytes,
       [=] {
         TableHandle out = doubles(1);
         zfnYearToDateStatistical(dcol("YEARTODATESERIES", ramp(n, 1, 1)), icol("STARTDATE", {0}), out);
       }},
      {"YearOverYearDifferenceAllocator", kRowBytes,
       [=] {
         TableHandle out = doubles(1);
         zfnYearOverYearDifference(dcol("BASE", ramp(n, 1, 100)), dcol("STYLE", {0}), out);
       }},
      {"YeartoDateAllocator", kRowBytes,
       [=] {
         TableHandle out = doubles(1);
         zfnYearToDate(dcol("SALES", ramp(n)), dcol("STARTDATE", {0}), out);
       }},
  };
}

// Allocators that must exist without any business function having run. Each of them also appears
// in cases(), so its use is checked as well as its presence.
const char* const kLoadTime[] = {"DriverAllocator",         "ForecastAllocator",           "LeaseAllocator",
                                 "SeasonalSimpleAllocator", "SeasonalSimulationAllocator", "StockFlowAllocator"};

}  // namespace

// Every call succeeds, and its function's allocator held at least the rows
// the call read: none of the work comes from elsewhere.
TEST(DoqAllocators, EveryFunctionWorksInItsNamedAllocator) {
  // Held by reference because the parent checks compare addresses: a child has to hang under this
  // very allocator, and not under another of the same name.
  const qtk::allocator& library = getGlobalDOQAllocator();
  // The six of the library's load are there before any call.
  for (const char* name : kLoadTime) {
    // This loop has to stay ahead of the loop over cases(), because a call could make a missing
    // allocator and hide that loading had not made it.
    const qtk::allocator* node = findDOQChildAllocator(name);
    ASSERT_NE(node, nullptr) << name;
    EXPECT_EQ(node->parent(), &library) << name;
  }
  size_t names = 0;
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.allocator);
    // A library exception is recorded as a failure and the loop goes on, so one failing function
    // does not hide the results of those after it. The allocator checks below still run for the
    // failed case.
    try {
      c.call();
    } catch (const qtk::exception& e) {
      ADD_FAILURE() << e.what();
    }
    // Looked up after the call, since the first call is what makes most of these allocators. A
    // missing one ends the whole test, because the checks below need the pointer.
    const qtk::allocator* node = findDOQChildAllocator(c.allocator);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->parent(), &library);
    // The peak is read and not the current use, because the call has ended by now and its memory
    // is expected to be back, as the next check demands.
    EXPECT_GE(node->peak_bytes(), c.atLeast);
    // Nothing of the call is left behind.
    EXPECT_EQ(node->bytes_in_use(), 0u);
    // Reached once a case's allocator has been found, so the total equals the number of entries
    // cases() returned.
    ++names;
  }
  // Guards against an entry dropping out of cases() unnoticed, which the loop alone would accept.
  EXPECT_EQ(names, 41u);
}

// A function's allocator is made on its first call (and only then), under
// the library allocator; the next call makes none.
TEST(DoqAllocators, FirstCallMakesTheAllocatorOnce) {
  // This allocator is also used by the last entry of cases(), so whether this call makes it
  // depends on which tests ran earlier in the process. The checks therefore accept an empty list
  // or exactly this one name.
  const std::vector<std::string> first = zfntest::allocatorsOf([] {
    TableHandle out = doubles(1);
    zfnYearToDate(dcol("SALES", {1, 2, 3, 4}), dcol("STARTDATE", {0}), out);
  });
  // Checked apart from the list, since an empty list alone would not tell an allocator made
  // earlier from one never made.
  const bool made = findDOQChildAllocator("YeartoDateAllocator") != nullptr;
  EXPECT_TRUE(made);
  // Made now unless an earlier call of this process made it.
  EXPECT_LE(first.size(), 1u);
  if (!first.empty()) {
    EXPECT_EQ(first[0], "YeartoDateAllocator");
  }
  // By now the allocator exists whatever ran before, so this half of the test is strict: no
  // allocator at all may be made.
  const std::vector<std::string> second = zfntest::allocatorsOf([] {
    TableHandle out = doubles(1);
    zfnYearToDate(dcol("SALES", {1, 2, 3, 4}), dcol("STARTDATE", {0}), out);
  });
  EXPECT_TRUE(second.empty());
}

// Row jobs work in the function's allocator too, on whichever thread runs
// them, and the host's limit on that allocator's memory refuses the call.
TEST(DoqAllocators, RowJobsWorkInTheFunctionsAllocatorUnderItsLimit) {
  // Gives the call several cores so that its rows can be worked on as parallel jobs. The setting
  // outlives this call and is undone at the end of the test.
  setCores(4);
  // More than three chunks of 64,000 rows: 192,000 rows fill three and 8,000 are left for a
  // fourth. The peak demanded below is one full chunk of both columns, 2 x 64,000 x 8 = 1,024,000
  // bytes.
  const size_t n = 200000;
  TableHandle out = doubles(1);
  zfnTransform(dcol("INPUT", ramp(n, 0.001)), dcol("METHOD", same(n, 8)), out);
  qtk::allocator* node = findDOQChildAllocator("TransformAllocator");
  ASSERT_NE(node, nullptr);
  // the input and method columns, read by the jobs in chunks of 64,000 rows
  EXPECT_GE(node->peak_bytes(), 2 * 64000 * sizeof(double));
  EXPECT_EQ(node->bytes_in_use(), 0u);
  // A limit on the function's allocator below one chunk's work refuses the call.
  const uint64_t before = node->limit();
  // One column of a full chunk takes 512,000 bytes, so 4096 cannot hold even a small part of the
  // work.
  node->set_limit(4096);
  bool refused = false;
  try {
    // The same input as the call that succeeded above, so the limit is the one thing that differs.
    zfnTransform(dcol("INPUT", ramp(n, 0.001)), dcol("METHOD", same(n, 8)), out);
  } catch (const qtk::exception&) {
    refused = true;
  }
  // The allocator outlives the test, so its earlier limit is put back before the result is
  // checked; later calls of this function would otherwise be refused too.
  node->set_limit(before);
  EXPECT_TRUE(refused);
  // The variable is removed before the environment is read again, so that the reload no longer
  // finds it.
  unsetenv("ZFN_CORES");
  zfnhost::test::reloadEnvironment();
}

// Functions that read their input columns into work arrays: under a limit
// on the function's allocator below those arrays, each is refused with the
// memory error naming the rows, before it reads them (they failed with the
// raw "allocation of N bytes failed in allocator X" of the first array the
// limit could not hold).
TEST(DoqAllocators, InputRowsAreAskedForBeforeTheyAreRead) {
  // Allocator names with the start of the text each refusal must contain. The texts stop before
  // the size, which leaves the estimate free to change; for the sums, the count is left open as
  // well.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"LeaseAllocator", "the 6 input columns of 3000 rows needs about "},
      {"StockFlowAllocator", "the stock flow of 3000 periods needs about "},
      {"DelayAllocator", "INVOICE and 3 PAID columns of 3000 rows needs about "},
      {"TimeSumAllocator", "the sums of "},
  };
  // Kept for the whole loop, because c below is an iterator into this list.
  const std::vector<Case> all = cases();
  for (const auto& [name, text] : expected) {
    SCOPED_TRACE(name);
    // Compares the characters and not the pointers, as one side is a std::string. A name that
    // matches no entry of cases() ends the test at the next line.
    const auto c = std::find_if(all.begin(), all.end(), [&](const Case& k) { return name == k.allocator; });
    ASSERT_NE(c, all.end());
    c->call();  // the allocator exists after a first call
    qtk::allocator* node = findDOQChildAllocator(name.c_str());
    ASSERT_NE(node, nullptr);
    const uint64_t before = node->limit();
    // Below the 24,000 bytes of a single column of 3000 doubles, so none of the work arrays named
    // in the texts fits.
    node->set_limit(4096);
    // Stays empty if the call is not refused; the search below then finds nothing and the test
    // fails without a separate flag.
    std::string message;
    try {
      c->call();
    } catch (const qtk::exception& e) {
      // Copied into a string, because the text of the exception does not outlive the handler.
      message = e.what();
    }
    node->set_limit(before);
    EXPECT_NE(message.find("Memory allocation failed:" + text), std::string::npos) << message;
  }
}

}  // namespace allocator_use_test

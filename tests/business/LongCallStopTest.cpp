// Long business calls stopped by the host's cancel, in the host's own
// process: each function runs on columns that keep it busy far longer than
// the test waits (windows and covers over every row, quadratic in the rows),
// another thread raises the calling transaction's cancel flag early, later
// or late in the call, and the call must end with the cancel error within a
// second of it. Then outputs whose size follows from a parameter and that the
// host's limit cannot hold: refused with the memory error naming the size,
// quickly and before the memory is taken.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "../support/CancelTimer.h"
#include "../support/SettledResident.h"
#include "DoqTestUtil.h"
#include "frame/DOQZFNInterfaces.h"
#include "qtk/allocator.h"

namespace business_long_call_stop_test {

using namespace doqtest;
using namespace businessFunctions;

namespace {

constexpr double kIntMax = 2147483647;
const char* const kCancelText = "Function executes failed:User canceled";

std::vector<double> ramp(size_t n, double step = 1, double from = 0) {
  std::vector<double> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = from + step * static_cast<double>(i);
  return v;
}

std::vector<double> same(size_t n, double x) { return std::vector<double>(n, x); }

// The error text of a call that raised one, else "".
std::string errorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const qtk::exception& e) {
    return e.what();
  }
  return {};
}

struct Case {
  const char* function;
  std::function<void()> call;
};

// Dates of consecutive months from January 2000, as STOCKFLOW's TIME.
std::vector<std::string> months(size_t n) {
  std::vector<std::string> t(n);
  for (size_t i = 0; i < n; ++i) {
    char s[16];
    std::snprintf(s, sizeof s, "%04zu%02zu01", 2000 + i / 12 % 8000, i % 12 + 1);
    t[i] = s;
  }
  return t;
}

}  // namespace

TEST(BusinessLongCallStop, EveryLongCallEndsWithinASecondOfTheCancel) {
  constexpr size_t kRows = 200000;
  const std::vector<double> sales = ramp(kRows, 0.5, 10);
  const std::vector<Case> cases = {
      // every one of 200,000 times sums 20,000 cycles
      {"CYCLES",
       [&] {
         TableHandle out = outTable({"CYCLE"});
         zfnCycles(dcol("AMPLITUDE", same(20000, 1)), dcol("LENGTH", ramp(20000, 1, 4)), dcol("START", same(20000, 0)),
                   icol("FUNCTION", std::vector<int>(20000, 0)), dcol("TIME", ramp(kRows)), out);
       }},
      // an advance every third row: each row goes over every advance before it
      {"LEASE",
       [&] {
         std::vector<double> advance(150000, 0), periods(150000, 0);
         for (size_t i = 0; i < advance.size(); i += 3) advance[i] = 1000, periods[i] = 3;
         TableHandle out = outTable({"OPENING", "ADJUSTED", "INTEREST", "PAYMENT", "REDEMPTION", "CAPITAL",
                                     "RESIDUALPAIDOFF", "CLOSING", "PERIODSREMAINING", "CALCRESIDUAL"});
         zfnLease(dcol("ADVANCE", advance), dcol("RESIDUAL", same(150000, 0)), dcol("PERIODS", periods),
                  dcol("WHENTOPAY", same(150000, 0)), dcol("RATE", same(150000, 0.01)),
                  dcol("REDEMPTIONREATE", same(150000, 0)), out);
       }},
      // a stock of 2^31 - 1 covers every later period: each row's cover reads
      // to the last row
      {"STOCKFLOW",
       [&] {
         const size_t n = kRows;
         const std::vector<double> zeros = same(n, 0), ones = same(n, 1);
         TableHandle out = outTable({"OPENING", "CLOSING", "ACTUALCOVER", "WASTAGE", "SALESOUTLOOK", "SUPPLYOUTLOOK"});
         zfnStockFlow(dcol("PRIME", {kIntMax}), scol("TIME", months(n)), dcol("FORECASTSALES", same(n, 1)),
                      dcol("FORECASTCOVER", ones), dcol("ACTUALSALES", ones), dcol("ACTUALSUPPLY", ones),
                      dcol("ACTUALCLOSING", same(n, 80)), icol("SWITCHOVER", {3}), scol("SWITCHOVERDATE", {"-1"}),
                      icol("COVERUNITS", {1}), icol("PERIODLENGTH", std::vector<int>(n, 1)), dcol("MAXSUPPLY", zeros),
                      dcol("MINSUPPLY", zeros), dcol("WASTAGERATE", zeros), icol("ROUNDMETHOD", {0}),
                      icol("ENDMETHOD", {2}), icol("OUTLOOKMETHOD", {0}), out);
       }},
      // windows of 2^31 - 1 rows: every median sorts the whole column
      {"MOVINGMEDIAN",
       [&] {
         TableHandle out = outTable({"RESULTS"});
         zfnMovingMedian(dcol("VALUE", sales), dcol("LENGTH", same(kRows, kIntMax)), dcol("OFFSET", {}),
                         dcol("EXCLUDE", {}), out);
       }},
      {"MOVINGAVERAGEANDSUM",
       [&] {
         TableHandle out = table("result", {dcol("R", {})});
         zfnMovingAverageAndSum(table("ORIGINAL", {dcol("O", sales)}), table("AVERAGESTYLE", {dcol("S", {0})}),
                                table("AVERAGEMETHOD", {dcol("M", {0})}), table("PRIME", {dcol("P", {1})}),
                                table("AVERAGEPERIODS", {dcol("W", {kIntMax})}), table("WEIGHTINGS", {dcol("G0", {1})}),
                                out);
       }},
      {"TIMESUM",
       [&] {
         TableHandle out = table("RESULT", {dcol("R", {})});
         zfnTimeSum(table("DATA", {dcol("D", sales)}), table("NUMPERIODS", {dcol("N", same(kRows, kIntMax))}),
                    table("METHODS", {dcol("A", {}), dcol("B", {}), dcol("C", {})}), table("DAYS", {dcol("DY", {})}),
                    table("CONFIG", {dcol("CF", {0})}), out);
       }},
      // moving averages of a cycle of 100,001 periods over 400,000 values
      {"SEASONALSIMPLE",
       [&] {
         TableHandle out = outTable({"FORECAST"});
         std::vector<double> y(400000);
         for (size_t i = 0; i < y.size(); ++i) y[i] = 10 + std::sin(static_cast<double>(i) * 0.01);
         zfnSeasonalSimple(dcol("METHOD", {120113}), dcol("ACTFLAG", {7, 7}), dcol("ORIGINAL", y),
                           dcol("PERIODNUMBER", {100001}), dcol("FORECATPERIOD", {4}), out);
       }},
      // 100,000 cycles over the 100,004 periods of history and forecast
      {"SEASONALCOMPLEX",
       [&] {
         std::vector<double> cycle = {100000};
         for (int c = 0; c < 100000; ++c) cycle.insert(cycle.end(), {1, 1, 12.0 + c, 0});
         std::vector<double> y(100000);
         for (size_t i = 0; i < y.size(); ++i) y[i] = 10 + std::sin(static_cast<double>(i) * 0.5);
         TableHandle out = outTable({"TREND", "DIAGNOTICS", "CALCULATED", "FORECAST"});
         zfnSeasonalComplex(dcol("ORIGINAL", y), dcol("WORKINGDAYS", {}), dcol("CYCLE", cycle),
                            dcol("OVERRIDE", {0, 0, 0, 0}), dcol("OVERRIDEVALUE", {}), dcol("CONFIG", {141131, 4, 4}),
                            out);
       }},
      // a traffic of 50,000 Erlangs: every row steps the Erlang recursion
      // 100,000 times
      {"FORECASTAGENTS",
       [&] {
         TableHandle out = outTable({"AGENTS"});
         const size_t n = 64000;
         zfnForecastAgents(dcol("METHOD", same(n, 0)), dcol("SLA", same(n, 0.8)), dcol("ST", same(n, 20)),
                           dcol("SRPH", same(n, 1000000)), dcol("AHT", same(n, 180)), out);
       }},
      // a level of 10^12 days over periods of one day: every row reads back
      // to the first
      {"DAYSOUTSTANDING",
       [&] {
         TableHandle out = outTable({"OPENING", "CLOSING", "RECEIPTS"});
         zfnDaysOutstanding(dcol("INDICATOR", {1}), dcol("PRIME", {100}), dcol("INVOICE", sales),
                            dcol("DURATION", same(kRows, 0)), dcol("LEVEL", same(kRows, 1e12)),
                            dcol("DAYS", same(kRows, 1)), 0, out);
       }},
      // a rate of its own in every row: each rate discounts every row
      {"NETPRESENTVALUE",
       [&] {
         TableHandle out = outTable({"NETPRESENTVALUE"});
         zfnNetPresentValue(dcol("RATE", ramp(kRows, 1e-7, 0.01)), dcol("VALUES", sales), dcol("FLAG", same(kRows, 3)),
                            scol("PAYDATE", std::vector<std::string>(kRows, "")), dcol("DAYS", same(kRows, 365)), out);
       }},
  };
  // early, later and late in the call: every moment ends it
  for (const Case& c : cases)
    for (const double moment : {0.2, 0.6, 1.2}) {
      zfntest::CancelTimer cancel(moment);
      const std::string error = errorOf(c.call);
      const double seconds = cancel.stop();
      EXPECT_NE(error.find(kCancelText), std::string::npos) << c.function << " at " << moment << " s: " << error;
      EXPECT_GE(seconds, moment) << c.function << " ended before the cancel at " << moment << " s";
      EXPECT_LT(seconds, moment + zfntest::kStopWithin)
          << c.function << " did not stop within " << zfntest::kStopWithin << " s of the cancel at " << moment << " s ("
          << seconds << " s)";
    }
}

// Row-by-row calls over millions of rows of distinct dates: each row is
// cheap, the rows are many, and a cancel early or later in the call ends it
// within a second.
TEST(BusinessLongCallStop, RowByRowCallsOverMillionsOfDistinctDatesEndAtTheCancel) {
  constexpr size_t kRows = 2000000;
  // a day of its own on every row, from March to June of years counted from 2000
  std::vector<std::string> year(kRows), start(kRows), stop(kRows);
  for (size_t i = 0; i < kRows; ++i) {
    const std::string y = std::to_string(2000 + i % 8000);
    year[i] = y;
    start[i] = y + "03" + (i % 28 < 9 ? "0" : "") + std::to_string(i % 28 + 1);
    stop[i] = y + "0610";
  }
  const ColumnHandle years = scol("YEAR", year), starts = scol("START", start), stops = scol("STOP", stop);
  const std::vector<Case> cases = {
      {"PROPORTION",
       [&] {
         TableHandle out = outTable({"PROPORTION"});
         zfnProportion(years, starts, stops, out);
       }},
  };
  for (const Case& c : cases)
    for (const double moment : {0.1, 0.2}) {
      zfntest::CancelTimer cancel(moment);
      const std::string error = errorOf(c.call);
      const double seconds = cancel.stop();
      EXPECT_NE(error.find(kCancelText), std::string::npos) << c.function << " at " << moment << " s: " << error;
      EXPECT_LT(seconds, moment + zfntest::kStopWithin)
          << c.function << " did not stop within " << zfntest::kStopWithin << " s of the cancel at " << moment << " s ("
          << seconds << " s)";
    }
}

// PAYMENT computes the schedules of its loans, then writes them to the host's
// columns: a cancel in either phase ends the call with the cancel within a
// second (one that came while the rows were written was lost, and the call
// reported success). Its work grows with the rows it writes, so the input
// stays small and the moments are shares of the time the same call takes
// uncancelled: early, in the schedules, and late, in the writing. A call that
// ends before its cancel comes is timed again at that pace.
TEST(BusinessLongCallStop, AScheduleStopsInEveryPhase) {
  // 5,000 loans of 1,500 periods: 7.5 million schedule rows
  constexpr size_t kLoans = 5000;
  const ColumnHandle rate = dcol("RATE", same(kLoans, 5)), periods = dcol("PERIODS", same(kLoans, 1500)),
                     present = dcol("PRESENT", same(kLoans, 1000)), future = dcol("FUTURE", same(kLoans, 0)),
                     method = dcol("METHOD", same(kLoans, 0));
  // Each call's output table is made before it and dropped after it is timed.
  TableHandle out;
  auto fresh = [&] { out = outTable({"PAYMENT", "OPENNING", "CLOSING", "INTEREST", "PERIODS"}); };
  auto call = [&] { zfnPayment(rate, periods, present, future, method, out); };
  double whole = 0;
  for (int i = 0; i < 2; ++i) {  // the second call's time (the first also takes the pages)
    fresh();
    zfntest::CancelTimer clock(0);
    call();
    whole = clock.stop();
  }
  constexpr double kTimerStep = 0.01;  // the timer raises the flag within this of its moment
  for (const double share : {0.3, 0.93}) {
    bool landed = false;
    for (int attempt = 0; attempt < 5 && !landed; ++attempt) {
      const double moment = share * whole;
      fresh();
      zfntest::CancelTimer cancel(moment);
      const std::string error = errorOf(call);
      const double seconds = cancel.stop();
      if (error.empty() && seconds < moment + kTimerStep) {
        whole = seconds;  // ended before the cancel came
        continue;
      }
      landed = true;
      EXPECT_NE(error.find(kCancelText), std::string::npos)
          << "cancel at " << moment << " s of a call of " << whole
          << " s: " << (error.empty() ? "success after " + std::to_string(seconds) + " s" : error);
      EXPECT_LT(seconds, moment + zfntest::kStopWithin) << "cancel at " << moment << " s: " << seconds << " s";
    }
    EXPECT_TRUE(landed) << "every call at the share " << share << " ended before its cancel";
  }
}

// With the host's memory limit 256 MiB beyond what the process holds, schedules and forecasts whose
// rows follow from a parameter and need more are refused at once with the
// memory error naming the parameter and its value, before the memory is
// taken.
TEST(BusinessLongCallStop, SizesBeyondTheHostsLimitAreRefusedBeforeTheyAreTaken) {
  // 2,500,000 rows of six input columns: 17 doubles a row with the results, 324 MiB
  constexpr size_t kAgents = 2500000;
  const ColumnHandle agents = dcol("AGENTS", same(kAgents, 8)), srph = dcol("SRPH", same(kAgents, 120)),
                     aht = dcol("AHT", same(kAgents, 180)), st = dcol("ST", same(kAgents, 20)),
                     cqt = dcol("CQT", same(kAgents, 60)), cql = dcol("CQL", same(kAgents, 2));
  const std::vector<Case> cases = {
      {"the 6 input columns and 11 results of 2500000 rows",
       [&] {
         TableHandle out =
             outTable({"COMPLETION_RATE", "TRAFFIC_RATE", "UTILIZATION", "LOSS", "DELAY", "QUEUE_TIME", "QUEUE_LENGTH",
                       "TIME_TO_AGENT", "CQT_PROPORTION", "CQL_PROBABILITY", "SERVICE_LEVEL_PROVIDED"});
         zfnForecastSensitivity(agents, srph, aht, st, cqt, cql, out);
       }},
      {"PERIODS 10000000 (input row 1): an output of 10000000 rows",
       [] {
         TableHandle out = outTable({"PAYMENT", "OPENNING", "CLOSING", "INTEREST", "PERIODS"});
         zfnPayment(dcol("RATE", {5}), dcol("PERIODS", {1e7}), dcol("PRESENT", {1000}), dcol("FUTURE", {0}),
                    dcol("METHOD", {0}), out);
       }},
      // refused before the rate is solved over ten million steps
      {"PERIODS 10000000 (input row 1): an output of 10000000 rows",
       [] {
         TableHandle out = outTable({"RATE", "PAYMENT", "OPENNING", "CLOSING", "INTEREST", "PERIODS"});
         zfnRate(dcol("PRESENT", {1000}), dcol("PERIODS", {1e7}), dcol("PAYMENT", {-100}), dcol("FUTURE", {0}),
                 dcol("METHOD", {0}), out);
       }},
      // the first row's schedule is held, the second's is not
      {"PERIODS 7000000 (input row 2): an output of 10000000 rows",
       [] {
         TableHandle out = outTable({"VALUEINDEX", "DEP_VALUE"});
         zfnDbDepreciation(dcol("ASSET", {1000, 2000}), dcol("RATE", {0.2, 0.2}), dcol("INDICATOR", {0, 0}),
                           dcol("ASSETTYPE", {0, 0}), dcol("PERIODS", {3e6, 7e6}), out);
       }},
      {"LIFE 10000000 (input row 1): an output of 10000000 rows",
       [] {
         TableHandle out = outTable({"VALUEINDEX", "DEP_VALUE"});
         zfnSoyDepreciation(dcol("ASSET", {1500}), dcol("LIFE", {1e7}), dcol("INDICATOR", {0}), out);
       }},
      // no cap on a count: above ten million the memory alone decides
      {"LIFE 20000000.5 (input row 1): an output of 20000001 rows",
       [] {
         TableHandle out = outTable({"VALUEINDEX", "DEP_VALUE"});
         zfnSoyDepreciation(dcol("ASSET", {1500}), dcol("LIFE", {20000000.5}), dcol("INDICATOR", {0}), out);
       }},
      {"PERIODS 20000000 (input row 1): an output of 20000000 rows",
       [] {
         TableHandle out = outTable({"VALUEINDEX", "DEP_VALUE"});
         zfnDbDepreciation(dcol("ASSET", {1000}), dcol("RATE", {0.2}), dcol("INDICATOR", {0}), dcol("ASSETTYPE", {0}),
                           dcol("PERIODS", {2e7}), out);
       }},
      {"PERIODS 20000000 (input row 1): an output of 20000004 rows",  // 1,666,667 years of 12 months
       [] {
         TableHandle out = outTable({"VALUEINDEX", "DEP_VALUE"});
         zfnDbDepreciation(dcol("ASSET", {1000}), dcol("RATE", {0.2}), dcol("INDICATOR", {1}), dcol("ASSETTYPE", {0}),
                           dcol("PERIODS", {2e7}), out);
       }},
      {"PERIODS 20000000 (input row 1): an output of 20000000 rows",
       [] {
         TableHandle out = outTable({"ORIGINAL", "PAYMENT", "OPENNING", "CLOSING", "INTEREST", "PERIODS"});
         zfnPresentValue(dcol("RATE", {5}), dcol("PERIODS", {2e7}), dcol("PAYMENT", {100}), dcol("FUTURE", {0}),
                         dcol("METHOD", {0}), out);
       }},
      {"PERIODS 20000000 (input row 1): an output of 20000000 rows",
       [] {
         TableHandle out = outTable({"FUTURE", "PAYMENT", "OPENNING", "CLOSING", "INTEREST", "PERIODS"});
         zfnFuture(dcol("PERIODS", {2e7}), dcol("RATE", {5}), dcol("ORIGINAL", {100}), dcol("PAYMENT", {0}),
                   dcol("TYPE", {0}), out);
       }},
      {"FORECATPERIOD 2147483647: a forecast of 2147483647 rows",
       [] {
         TableHandle out = outTable({"FORECAST"});
         zfnSeasonalSimple(dcol("METHOD", {140113}), dcol("ACTFLAG", {7, 7}),
                           dcol("ORIGINAL", {2, 4, 6, 8, 2, 4, 6, 8}), dcol("PERIODNUMBER", {4}),
                           dcol("FORECATPERIOD", {kIntMax}), out);
       }},
      {"GROWPERIODS 2147483647: an output of 2147483647 rows",
       [] {
         TableHandle out = outTable({"GROW"});
         zfnGrow(dcol("VALUES", {5, 6, 100, 8}), dcol("GROWPERIODS", {kIntMax}), dcol("GROWRATE", {10}),
                 dcol("GROWTYPE", {0}), dcol("SWITCHOVERTYPE", {1}), scol("SWITCHOVERDATE", {"20240301"}), out);
       }},
      {"PARAM 2147483647: an output of 6442450941 rows",
       [] {
         TableHandle out = outTable({"RESULT"});
         zfnSeasonalSimulation(dcol("METHOD", {6}), dcol("PERIODS", {1, 2, 3}), dcol("PARAM", {kIntMax, 0, 10}), out);
       }},
      // a decomposition holds ten doubles a period: 4,000,004 periods need 305 MiB
      {"ORIGINAL of 4000000 periods and a forecast of 4 periods",
       [] {
         TableHandle out = outTable({"TREND", "DIAGNOTICS", "CALCULATED", "FORECAST"});
         std::vector<double> y(4000000);
         for (size_t i = 0; i < y.size(); ++i) y[i] = 10 + static_cast<double>(i % 4);
         zfnSeasonalComplex(dcol("ORIGINAL", y), dcol("WORKINGDAYS", {}), dcol("CYCLE", {0}),
                            dcol("OVERRIDE", {0, 0, 0, 0}), dcol("OVERRIDEVALUE", {}), dcol("CONFIG", {141111, 4, 4}),
                            out);
       }},
      // one row per HISTORY row and later TIME row
      {"HISTORY 30000 rows x TIME 29999 later rows: an output of 899970000 rows",
       [] {
         std::vector<std::string> time(30000);
         for (size_t i = 0; i < time.size(); ++i)
           time[i] = "2024" + std::string(i % 12 < 9 ? "0" : "") + std::to_string(i % 12 + 1) + "01";
         TableHandle out = table("result", {dcol("COST", {}), scol("TIME", {})});
         zfnDriver(table("HISTORY", {dcol("H", same(30000, 50))}), table("TIME", {scol("T", time)}),
                   table("SWITCHOVER", {icol("S", {3})}), table("SWITCHOVERDATE", {icol("M", {1})}),
                   table("DRIVERS", {dcol("D1", ramp(30000, 1, 100))}), out);
       }},
  };
  qtk::allocator& host = qtk::allocator::global_allocator();
  const std::uint64_t before = host.limit();
  for (const Case& c : cases) {
    // 256 MiB beyond what the process holds
    const std::uint64_t resident = zfntest::settledResidentBytes();
    host.set_limit(resident + (std::uint64_t{256} << 20));
    zfntest::CancelTimer clock(0);
    const std::string error = errorOf(c.call);
    EXPECT_LT(clock.stop(), 2.0) << c.function;
    EXPECT_NE(error.find(std::string("Memory allocation failed:") + c.function + " needs about "), std::string::npos)
        << error;
    // refused before it was taken: the process did not grow by the limit
    EXPECT_LT(qtk::process_resident_bytes(), resident + (std::uint64_t{192} << 20)) << c.function;
  }
  host.set_limit(before);
}

// Outputs whose size follows from the rows' values (the months between two
// dates): with the host's limit 64 MiB beyond what the process holds, the
// list is asked for as it grows and refused with the memory error naming the
// rows, not with the allocator's own failure.
TEST(BusinessLongCallStop, OutputsThatGrowWithTheRowsAreAskedForAsTheyGrow) {
  constexpr size_t kRows = 1000000;
  // six months a row: two before March, then March to June
  std::vector<std::string> year(kRows), start(kRows), stop(kRows);
  for (size_t i = 0; i < kRows; ++i) {
    const std::string y = std::to_string(2000 + i % 8000);
    year[i] = y;
    start[i] = y + "0301";
    stop[i] = y + "0610";
  }
  const ColumnHandle years = scol("YEAR", year), starts = scol("START", start), stops = scol("STOP", stop);
  const std::vector<Case> cases = {
      {"the months of 1000000 rows (up to 12 a row) needs about ",
       [&] {
         TableHandle out = outTable({"PROPORTION"});
         zfnProportion(years, starts, stops, out);
       }},
  };
  qtk::allocator& host = qtk::allocator::global_allocator();
  const std::uint64_t before = host.limit();
  for (const Case& c : cases) {
    host.set_limit(zfntest::settledResidentBytes() + (std::uint64_t{64} << 20));
    const std::string error = errorOf(c.call);
    host.set_limit(before);
    EXPECT_EQ(error.rfind(std::string("Memory allocation failed:") + c.function, 0), 0u) << error;
  }
}

// Many small schedules whose sum the limit cannot hold: the whole output is
// asked for before any schedule is computed (20,000 loans of 2,000 periods,
// 40 million rows of five doubles and the host's copy: 3,051 MiB), refused
// naming the whole output and the loan at which the limit is passed, and
// nothing is taken or written.
TEST(BusinessLongCallStop, TheWholeScheduleIsAskedForBeforeItIsTaken) {
  constexpr size_t kLoans = 20000;
  const ColumnHandle rate = dcol("RATE", same(kLoans, 5)), periods = dcol("PERIODS", same(kLoans, 2000)),
                     present = dcol("PRESENT", same(kLoans, 1000)), future = dcol("FUTURE", same(kLoans, 0)),
                     method = dcol("METHOD", same(kLoans, 0));
  TableHandle out = outTable({"PAYMENT", "OPENNING", "CLOSING", "INTEREST", "PERIODS"});
  qtk::allocator& host = qtk::allocator::global_allocator();
  const std::uint64_t before = host.limit();
  const std::uint64_t resident = zfntest::settledResidentBytes();
  host.set_limit(resident + (std::uint64_t{256} << 20));
  zfntest::CancelTimer clock(0);
  const std::string error = errorOf([&] { zfnPayment(rate, periods, present, future, method, out); });
  const double seconds = clock.stop();
  const std::uint64_t grown = qtk::process_resident_bytes() - std::min(resident, qtk::process_resident_bytes());
  host.set_limit(before);
  EXPECT_LT(seconds, 1.0);
  EXPECT_EQ(error.rfind("Memory allocation failed:PERIODS 2000 (input row ", 0), 0u) << error;
  EXPECT_NE(error.find("): an output of 40000000 rows needs about 3051 MiB, "), std::string::npos) << error;
  EXPECT_LT(grown, std::uint64_t{32} << 20);
  EXPECT_EQ(out->getColumn(0)->size(), 0u);
}

}  // namespace business_long_call_stop_test

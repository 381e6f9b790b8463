// FORECASTMIX, OUTLOOK, GROW, FORECASTAGENTS and FORECASTSENSITIVITY: worked
// examples derived by hand from the functions' rules (Erlang values checked
// with python3: the forward Erlang B recursion and the Erlang C formulas).
#include <cmath>

#include "DoqTestUtil.h"
#include "access/doqCommon.h"
#include "frame/DOQZFNInterfaces.h"
#include "functions/doqPlanning.h"

namespace outlook_agents_test {

using namespace doqtest;
using namespace businessFunctions;

TEST(DoqSwitchOver, Kinds) {
  // The outputs start at -7, a value no date part takes, so an output that a call leaves alone can
  // be told from one it writes.
  int y = -7, m = -7, d = -7;
  ColumnHandle date = scol("D", {"20240315"});
  // Kind 1 reads the date text. The day comes back one lower than written, 15 as 14, while year
  // and month come back as they stand.
  Common_SwitchOver(icol("S", {1}).get(), date.get(), 0, true, false, y, m, d);
  EXPECT_EQ(y, 2024);
  EXPECT_EQ(m, 3);
  EXPECT_EQ(d, 14);
  // A text of seven characters and a month of 13 fail under different codes, so the length error
  // stays distinct from the month error.
  expectError([&] { Common_SwitchOver(icol("S", {1}).get(), scol("D", {"2024031"}).get(), 0, true, false, y, m, d); },
              73000056);
  expectError([&] { Common_SwitchOver(icol("S", {1}).get(), scol("D", {"20241301"}).get(), 0, true, false, y, m, d); },
              73000102);
  // Kind 2 takes month and day from the clock, so the clock is pinned first. It needs no date
  // column, and the year keeps its -7.
  zfnhost::test::setToday(2024, 3, 15);
  y = -7;
  Common_SwitchOver(icol("S", {2}).get(), nullptr, 12, true, true, y, m, d);
  EXPECT_EQ(y, -7);
  EXPECT_EQ(m, 3);
  EXPECT_EQ(d, 15);
  zfnhost::test::resetClock();
  Common_SwitchOver(icol("S", {3}).get(), icol("M", {4}).get(), 12, true, false, y, m, d);
  EXPECT_EQ(m, 4);
  // Month 4 comes back as 3 here, where the call before returned it as 4. Month 1 would come back
  // as 0 and is refused.
  Common_SwitchOver(icol("S", {3}).get(), icol("M", {4}).get(), 4, true, true, y, m, d);
  EXPECT_EQ(m, 3);
  expectError([&] { Common_SwitchOver(icol("S", {3}).get(), icol("M", {1}).get(), 4, true, true, y, m, d); }, 73000102);
  expectError([&] { Common_SwitchOver(icol("S", {4}).get(), nullptr, 4, true, true, y, m, d); }, 73000104);
  expectError([&] { Common_SwitchOver(icol("S", {0}).get(), nullptr, 4, false, true, y, m, d); }, 73000090);
}

TEST(DoqForecastMix, Join) {
  auto run = [](double k, int sw, int month) {
    TableHandle out = outTable({"FORECASTMIX"});
    zfnForecastMix(dcol("ACTUAL", {1, 2, 3, 4, 5}), dcol("FORECASTMIXPERIODS", {k}), dcol("SWITCHOVER", {double(sw)}),
                   icol("SWITCHOVERDATE", {month}), dcol("FORECAST", {10, 20, 30, 40, 50}), out);
    return values(out, 0);
  };
  // Rows before M come from ACTUAL and the rest from FORECAST at the same row, so row 2 is 30 and
  // not FORECAST's first value.
  expectNear(run(5, 3, 3), {1, 2, 30, 40, 50}, 0);  // month column 3 gives M = 2
  expectNear(run(3, 3, 3), {1, 2, 30}, 0);
  // With switch 0 the result is ACTUAL alone, and asking for 9 periods gives its 5 rows without an
  // error.
  expectNear(run(9, 0, 3), {1, 2, 3, 4, 5}, 0);
  expectError([&] { run(-1, 0, 3); }, 73000058);
  expectError([&] { run(7, 3, 3); }, 73000057);  // FORECAST is shorter than the periods asked for
}

TEST(DoqOutlook, AnnualAndQuarterly) {
  auto run = [](int method, int month, std::vector<double> actual) {
    TableHandle out = outTable({"OUTLOOK"});
    // The month column holds one more than the number of closed months, because kind 3 takes one
    // off: 4 closed months are passed as 5.
    zfnOutlook(dcol("PLAN", std::vector<double>(12, 100)), dcol("ACTUAL", actual), dcol("METHOD", {double(method)}),
               dcol("SWITCHOVER", {3}), icol("SWITCHOVERDATE", {month + 1}), out);
    return values(out, 0);
  };
  // Method 0 spreads what is left of the year's plan over the open months: (1200 - 360) / 8 = 105.
  expectNear(run(0, 4, {90, 90, 90, 90}), {90, 90, 90, 90, 105, 105, 105, 105, 105, 105, 105, 105}, 1e-12);
  // Method 1 balances within the running quarter only: (300 - 90) / 2 = 105 for months 5 and 6.
  // The first quarter's shortfall of 30 is not carried on, and later quarters stay at plan.
  expectNear(run(1, 4, {90, 90, 90, 90}), {90, 90, 90, 90, 105, 105, 100, 100, 100, 100, 100, 100}, 1e-12);
  EXPECT_NEAR(run(1, 5, {90, 90, 90, 90, 90})[5], 300 - 180, 1e-12);
  // Four closed months need four ACTUAL rows; three are refused.
  expectError([&] { run(0, 4, {90, 90, 90}); }, 73000104);
}

TEST(DoqGrow, LinearAndCompound) {
  auto run = [](double type, double rate, int sw) {
    TableHandle out = outTable({"GROW"});
    // Month 3 makes VALUES[2] = 100 the base of the growth; the other values play no part unless
    // the switch is 0.
    zfnGrow(dcol("VALUES", {5, 6, 100, 8}), dcol("GROWPERIODS", {3}), dcol("GROWRATE", {rate}),
            dcol("GROWTYPE", {type}), dcol("SWITCHOVERTYPE", {double(sw)}), icol("SWITCHOVERDATE", {3}), out);
    return values(out, 0);
  };
  // Type 0 adds 10 % of the base each period, type 1 multiplies by 1.1 each time, so they part
  // from the second period on: 120 against 121.
  expectNear(run(0, 0.1, 3), {110, 120, 130}, 1e-9);
  expectNear(run(1, 0.1, 3), {110, 121, 133.1}, 1e-9);
  // Switch 0 hands VALUES back unchanged, all four rows, although GROWPERIODS is 3.
  expectNear(run(1, 0.1, 0), {5, 6, 100, 8}, 0);
  expectError([&] { run(1, 0, 3); }, 73000058);
  expectError([&] { run(2, 0.1, 3); }, 73000058);
  // A NaN rate is not at or below 0: it passes the test and grows to NaN.
  for (double type : {0.0, 1.0}) {
    const std::vector<double> nan = run(type, std::nan(""), 3);
    // Without the size check an empty result would pass the loop below.
    ASSERT_EQ(nan.size(), 3u);
    for (double x : nan) EXPECT_TRUE(std::isnan(x));
  }
}

TEST(DoqForecastAgents, ErlangCSearch) {
  auto run = [](double sla) {
    TableHandle out = outTable({"AGENTS"});
    zfnForecastAgents(dcol("METHOD", {0}), dcol("SLA", {sla}), dcol("ST", {20}), dcol("SRPH", {120}),
                      dcol("AHT", {180}), out);
    return values(out, 0)[0];
  };
  // The traffic is 120 * 180 / 3600 = 6. Eight agents reach a service level of about 0.71415, so
  // 0.8 takes a ninth, while 0.7142, which eight meet only when rounded to four decimals, is still
  // answered with 8.
  EXPECT_EQ(run(0.8), 9);
  EXPECT_EQ(run(0.7142), 8);
  // Even a level of 0 needs more agents than the traffic of 6, or the queue would grow without
  // end; hence 7.
  EXPECT_EQ(run(0), 7);
  // A service level above 1 can never be reached: an error, not an endless search.
  expectError([&] { run(1.5); }, 73000058);
  TableHandle out = outTable({"AGENTS"});
  expectError(
      [&] {
        zfnForecastAgents(dcol("METHOD", {0}), dcol("SLA", {0.8}), dcol("ST", {20}), dcol("SRPH", {120}),
                          dcol("AHT", {0}), out);
      },
      73000058);
  std::string t = expectError(
      [&] {
        zfnForecastAgents(dcol("METHOD", {0}), dcol("SLA", {0.8, 0.8}), dcol("ST", {20}), dcol("SRPH", {120, 120}),
                          dcol("AHT", {180, 180}), out);
      },
      73000082);
  EXPECT_NE(t.find("SLA, SRPH, AHT and ST"), std::string::npos) << t;
  // Fractional traffic: the candidates are fractional and the search still ends.
  zfnForecastAgents(dcol("METHOD", {0}), dcol("SLA", {0.8}), dcol("ST", {20}), dcol("SRPH", {100}), dcol("AHT", {180}),
                    out);
  EXPECT_DOUBLE_EQ(values(out, 0)[0] - std::floor(values(out, 0)[0]), 0.0);
}

TEST(DoqForecastSensitivity, ElevenMeasures) {
  std::vector<std::string> names = {"COMPLETION_RATE", "TRAFFIC_RATE",    "UTILIZATION",           "LOSS",
                                    "DELAY",           "QUEUE_TIME",      "QUEUE_LENGTH",          "TIME_TO_AGENT",
                                    "CQT_PROPORTION",  "CQL_PROBABILITY", "SERVICE_LEVEL_PROVIDED"};
  TableHandle out = outTable(names);
  zfnForecastSensitivity(dcol("AGENTS", {8}), dcol("SRPH", {120}), dcol("AHT", {180}), dcol("ST", {20}),
                         dcol("CQT", {60}), dcol("CQL", {2}), out);
  // By hand: 3600 / 180 = 20 calls an hour per agent, 120 / 20 = 6 traffic, 6 / 8 = 0.75
  // utilization. The spare rate is 8 * 20 - 120 = 40 an hour, giving QUEUE_TIME 1 / 40 and
  // TIME_TO_AGENT 0.35698 / 40, both in hours. QUEUE_LENGTH is 0.35698 * 0.75 / 0.25,
  // CQT_PROPORTION exp(-40 * 60 / 3600), CQL_PROBABILITY 0.75 squared.
  const double want[11] = {20, 6, 0.75, 0.12188, 0.35698, 0.025, 1.07094, 0.0089245, 0.51342, 0.5625, 0.71415};
  // The expected values are rounded, so the tolerance is relative above 1 and absolute below.
  for (int k = 0; k < 11; ++k) EXPECT_NEAR(values(out, k)[0], want[k], 5e-5 * std::max(1.0, want[k])) << names[k];
  EXPECT_NEAR(DOQForecastSensitivity::execute_loss(1, 6), 6.0 / 7, 1e-15);
  // Erlang B for 2 agents, (36 / 2) / (1 + 6 + 36 / 2), with both parts multiplied by 2.
  EXPECT_NEAR(DOQForecastSensitivity::execute_loss(2, 6), 36.0 / (2 + 12 + 36), 1e-15);
  expectError(
      [&] {
        zfnForecastSensitivity(dcol("AGENTS", {8, 9}), dcol("SRPH", {120}), dcol("AHT", {180}), dcol("ST", {20}),
                               dcol("CQT", {60}), dcol("CQL", {2}), out);
      },
      73000057);
}

// The measures are written row by row: an agent count whose loss cannot be
// had (beyond 2^53, where whole numbers end) fails after the rows before it
// are written in every column.
TEST(DoqForecastSensitivity, AFailingRowKeepsTheRowsBeforeIt) {
  std::vector<std::string> names = {"COMPLETION_RATE", "TRAFFIC_RATE",    "UTILIZATION",           "LOSS",
                                    "DELAY",           "QUEUE_TIME",      "QUEUE_LENGTH",          "TIME_TO_AGENT",
                                    "CQT_PROPORTION",  "CQL_PROBABILITY", "SERVICE_LEVEL_PROVIDED"};
  TableHandle out = outTable(names);
  expectError(
      [&] {
        zfnForecastSensitivity(dcol("AGENTS", {8, 1e16, 9}), dcol("SRPH", {120, 120, 120}),
                               dcol("AHT", {180, 180, 180}), dcol("ST", {20, 20, 20}), dcol("CQT", {60, 60, 60}),
                               dcol("CQL", {2, 2, 2}), out);
      },
      73000058);
  const double want[11] = {20, 6, 0.75, 0.12188, 0.35698, 0.025, 1.07094, 0.0089245, 0.51342, 0.5625, 0.71415};
  for (int k = 0; k < 11; ++k) {
    const std::vector<double> v = values(out, k);
    // One value per column shows that row 0 was finished everywhere and that the failing row left
    // no partial measures. It also guards the read of v[0].
    ASSERT_EQ(v.size(), 1u) << names[k];
    EXPECT_NEAR(v[0], want[k], 5e-5 * std::max(1.0, want[k])) << names[k];
  }
}

}  // namespace outlook_agents_test

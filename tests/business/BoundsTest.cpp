// Bounded work and memory: the Erlang B recursion of FORECASTSENSITIVITY and
// FORECASTAGENTS stops where its value no longer changes and refuses what it
// cannot step to; DELAYSTOCK refuses an output beyond a column or the memory
// limit before allocating it.
#include <cmath>
#include <cstdint>
#include <limits>

#include "DoqTestUtil.h"
#include "access/doqCommon.h"
#include "frame/DOQZFNInterfaces.h"
#include "functions/doqPlanning.h"
#include "qtk/allocator.h"
#include "../support/SettledResident.h"

using namespace doqtest;
using namespace businessFunctions;

namespace {

constexpr int kBoundsInvalidValue = 73000058;
constexpr int kBoundsInvalidSize = 73000057;

// Erlang B by the definition's recursion, every step taken.
double erlangDefinition(double n, double A) {
  if (!(n > 0)) return 1.0;
  double k = n - std::floor(n), B = 1.0;
  while (k + 1 <= n + 1e-9) {
    k += 1;
    B = A * B / (k + A * B);
  }
  return B;
}

}  // namespace

TEST(DoqForecastSensitivity, ErlangLossStopsWhereItStopsChanging) {
  // The same values as every step of the recursion, to the last bit.
  for (double n : {0.0, 1.0, 2.0, 7.5, 50.0, 300.0, 5000.0, 99999.0})
    for (double A : {0.5, 5.0, 100.0, 1000.0, 60000.0}) {
      SCOPED_TRACE(std::to_string(n) + " agents, traffic " + std::to_string(A));
      EXPECT_EQ(DOQForecastSensitivity::execute_loss(n, A), erlangDefinition(n, A));
    }
  // Far more agents than traffic: the value underflows to 0 long before n.
  EXPECT_EQ(DOQForecastSensitivity::execute_loss(1e12, 5), 0.0);
  EXPECT_TRUE(std::isnan(DOQForecastSensitivity::execute_loss(10, std::nan(""))));
}

TEST(DoqForecastSensitivity, AgentCountsBeyondTheRecursionAreRefused) {
  std::vector<std::string> names = {"COMPLETION_RATE", "TRAFFIC_RATE",    "UTILIZATION",           "LOSS",
                                    "DELAY",           "QUEUE_TIME",      "QUEUE_LENGTH",          "TIME_TO_AGENT",
                                    "CQT_PROPORTION",  "CQL_PROBABILITY", "SERVICE_LEVEL_PROVIDED"};
  for (double agents : {1e16, 9007199254740992.0, 1e308, std::numeric_limits<double>::infinity()}) {
    TableHandle out = outTable(names);
    const std::string what = expectError(
        [&] {
          zfnForecastSensitivity(dcol("AGENTS", {agents}), dcol("SRPH", {100}), dcol("AHT", {180}), dcol("ST", {20}),
                                 dcol("CQT", {30}), dcol("CQL", {5}), out);
        },
        kBoundsInvalidValue);
    EXPECT_NE(what.find("AGENTS"), std::string::npos) << what;
  }
  // A traffic the recursion would need more than 100,000 steps for.
  expectError([] { DOQForecastSensitivity::execute_loss(300000, 250000); }, kBoundsInvalidValue);
  TableHandle agents = outTable({"AGENTS"});
  const std::string what = expectError(
      [&] {
        zfnForecastAgents(dcol("METHOD", {1}), dcol("SLA", {0.8}), dcol("ST", {20}), dcol("SRPH", {1e16}),
                          dcol("AHT", {180}), agents);
      },
      kBoundsInvalidValue);
  EXPECT_NE(what.find("SRPH"), std::string::npos) << what;
}

TEST(DoqDelayStock, OutputBeyondAColumnOrTheMemoryLimitIsRefused) {
  TableHandle ds = outTable({"OPENING", "CLOSING", "PURCHASES"});
  auto call = [&](uint32_t primes, uint32_t rows) {
    zfnDelayStock(dcol("PRIME", std::vector<double>(primes, 10)), dcol("DEMAND", std::vector<double>(rows, 5)),
                  dcol("LEVEL", std::vector<double>(rows, 1)), dcol("DAYS", std::vector<double>(rows, 30)),
                  dcol("INDICATOR", {1}), ds);
  };
  std::string what = expectError([&] { call(70000, 70000); }, kBoundsInvalidSize);
  EXPECT_NE(what.find("70000 x 70000 = 4900000000 rows"), std::string::npos) << what;
  EXPECT_NE(what.find("4294967295 rows of a column"), std::string::npos) << what;
  EXPECT_EQ(ds->getColumn(0)->size(), 0u);
  // 2,000 x 2,000 rows take 4,000,000 x 48 bytes: beyond a host limit 64 MB
  // above what the process holds.
  qtk::allocator& root = qtk::allocator::global_allocator();
  root.set_limit(zfntest::settledResidentBytes() + (64u << 20));
  what = expectError([&] { call(2000, 2000); }, kBoundsInvalidSize);
  root.set_limit(0);
  // the host's limit is shared by the process: what it already holds is not
  // the call's to take
  const std::string limitText = "2000 x 2000 = 4000000 rows, needing 192000000 bytes, beyond the memory limit of ";
  const size_t at = what.find(limitText);
  ASSERT_NE(at, std::string::npos) << what;
  const unsigned long long left = std::stoull(what.substr(at + limitText.size()));
  EXPECT_LE(left, 67108864ull) << what;
  EXPECT_GT(left, 0ull) << what;
  EXPECT_NE(what.find(" bytes", at + limitText.size()), std::string::npos) << what;
  call(2000, 2000);
  EXPECT_EQ(ds->getColumn(0)->size(), 4000000u);
}

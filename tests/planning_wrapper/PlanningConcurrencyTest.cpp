// Concurrent planning calls: one connection serialises them (its switch log
// shows each call's switch and switch back in turn), different connections
// run together, and concurrent first calls look the owner up once.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "PlanningTestSupport.h"

namespace planning_concurrency_test {

using planning_test_support::kOwner;
using planning_test_support::kSchema;
using planning_test_support::kUser;
using planning_test_support::PlanningTest;

namespace {

// Runs `threads` ECHO calls at once, thread k on connection connectionOf(k);
// returns how many succeeded.
template <class ConnectionOf>
int runTogether(PlanningTest& test, int threads, ConnectionOf connectionOf, const std::function<bool()>& callEcho) {
  std::atomic<int> ok{0};
  std::vector<std::thread> pool;
  for (int k = 0; k < threads; ++k)
    pool.emplace_back([&, k] {
      zfnhost::test::usePlanningConnection(connectionOf(k), kSchema, kUser);
      if (callEcho()) ++ok;
      zfnhost::test::dropPlanningConnection();
    });
  for (auto& t : pool) t.join();
  (void)test;
  return ok.load();
}

}  // namespace

class PlanningConcurrency : public PlanningTest {
protected:
  bool callEcho() { return call("ECHO", {}, 2)->outcome.ok(); }
};

TEST_F(PlanningConcurrency, OneConnectionSerialisesThreeHundredCalls) {
  constexpr int kCalls = 300;
  const int32_t id = connection->getConnectionId();
  EXPECT_EQ(runTogether(
                *this, kCalls, [&](int) { return id; }, [&] { return callEcho(); }),
            kCalls);
  const auto log = connection->switchLog();
  ASSERT_EQ(log.size(), 4u * kCalls);
  const std::vector<std::string> one = {
      std::string("schema ") + kSchema + " -> " + kOwner, std::string("user ") + kUser + " -> " + kOwner,
      std::string("schema ") + kOwner + " -> " + kSchema, std::string("user ") + kOwner + " -> " + kUser};
  for (size_t i = 0; i < log.size(); ++i) ASSERT_EQ(log[i], one[i % 4]) << "entry " << i;
  expectRestored();
}

TEST_F(PlanningConcurrency, DifferentConnectionsRunTogetherAndQueryTheOwnerOnce) {
  constexpr int kThreads = 4;
  ::setenv("ZFN_STANDIN_KERNEL", "meet=4", 1);
  const uint64_t before = zfnhost::test::planningOwnerQueryCount();
  EXPECT_EQ(runTogether(
                *this, kThreads, [](int k) { return 5000 + k; }, [&] { return callEcho(); }),
            kThreads);
  EXPECT_EQ(zfnhost::test::planningOwnerQueryCount(), before + 1);
}

// Threads on connections of their own, half of them with ids that share one
// part of the wrapper's connection map: every call is counted and logged once.
TEST_F(PlanningConcurrency, ManyConnectionsCountAndLogEveryCall) {
  constexpr int kThreads = 8;
  constexpr int kCallsEach = 25;
  const uint64_t countBefore = plugin->executionCount("ECHO");
  std::atomic<int> ok{0};
  std::vector<std::thread> pool;
  for (int k = 0; k < kThreads; ++k)
    pool.emplace_back([&, k] {
      zfnhost::test::usePlanningConnection(k % 2 ? 7000 + 64 * k : 7100 + k, kSchema, kUser);
      for (int i = 0; i < kCallsEach; ++i) ok += callEcho();
      zfnhost::test::dropPlanningConnection();
    });
  for (auto& t : pool) t.join();
  EXPECT_EQ(ok.load(), kThreads * kCallsEach);
  EXPECT_EQ(plugin->executionCount("ECHO"), countBefore + kThreads * kCallsEach);
  const auto log = zfnhost::test::planningStatementLog();
  ASSERT_EQ(log.size(), static_cast<size_t>(kThreads * kCallsEach));
  for (const auto& statement : log)
    EXPECT_EQ(statement, std::string("CALL BAS_EXECUTE_FOR_MORVANE(?) as ") + kOwner + "/" + kOwner);
  zfnhost::test::clearPlanningStatementLog();
  EXPECT_TRUE(zfnhost::test::planningStatementLog().empty());
}

// The logs keep only their newest entries: a host that runs for long does not
// grow with every call.
TEST_F(PlanningConcurrency, LogsKeepTheirNewestEntries) {
  const std::size_t cap = zfnhost::test::kPlanningLogEntries;
  norq::Connection own(7777, "N0", "U");
  for (std::size_t i = 1; i <= cap + 904; ++i) own.setSchemaName(("N" + std::to_string(i)).c_str());
  const auto switches = own.switchLog();
  ASSERT_EQ(switches.size(), cap);
  EXPECT_EQ(switches.front(), "schema N904 -> N905");
  EXPECT_EQ(switches.back(), "schema N" + std::to_string(cap + 903) + " -> N" + std::to_string(cap + 904));

  zfnhost::test::clearPlanningStatementLog();
  for (std::size_t i = 0; i < cap + 3; ++i) ASSERT_TRUE(callEcho()) << "call " << i;
  EXPECT_EQ(zfnhost::test::planningStatementLog().size(), cap);
  EXPECT_EQ(connection->switchLog().size(), cap);
  expectRestored();
  zfnhost::test::clearPlanningStatementLog();
}

}  // namespace planning_concurrency_test

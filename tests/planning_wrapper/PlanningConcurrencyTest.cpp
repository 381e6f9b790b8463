// Concurrent planning calls: one connection serialises them (its switch log
// shows each call's switch and switch back in turn), different connections
// run together, and concurrent first calls look the owner up once.
#include <gtest/gtest.h>

#include <thread>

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

}  // namespace planning_concurrency_test

// Host job executor: every job runs once, the wait returns after all, the
// first failure is rethrown, jobs run with the starter's context, a worker
// joins batches started in quick succession.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "Execution/Context.h"
#include "Execution/JobExecutor.h"
#include "qtk/allocator.h"

namespace job_executor_test {

namespace {

struct CountingNode : Execution::JobNode {
  CountingNode(qtk::allocator& a, int inh, std::atomic<int>* runs, std::atomic<int>* ended, int index, int failAt)
      : JobNode(a, inh), runs(runs), ended(ended), index(index), failAt(failAt) {}
  void run(Execution::Context& ctx, Execution::JobObject&) override {
    seen = &ctx;
    self = Execution::Context::self();
    runs[index].fetch_add(1);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    ended->fetch_add(1);
    if (index == failAt) throw std::runtime_error("job failed");
  }
  const char* getName() const override { return "CountingNode"; }
  std::atomic<int>* runs;
  std::atomic<int>* ended;
  int index;
  int failAt;
  Execution::Context* seen = nullptr;
  Execution::Context* self = nullptr;
};

}  // namespace

TEST(JobExecutor, EveryJobRunsOnceAndWaitReturnsAfterAll) {
  auto& ex = Execution::JobExecutor::getInstance();
  EXPECT_GE(ex.concurrencyHint(0), 1u);
  constexpr int kJobs = 64;
  std::atomic<int> runs[kJobs] = {};
  std::atomic<int> ended{0};
  auto& alloc = qtk::allocator::global_allocator();
  Execution::JobContext* ctx = ex.createContext("test-context");
  EXPECT_STREQ("test-context", ctx->getName());
  std::vector<CountingNode*> nodes;
  std::vector<Execution::JobObjectForHandle*> jobs;
  for (int i = 0; i < kJobs; ++i) {
    auto* node = qtk::create_refcounted<CountingNode>(alloc, 0, runs, &ended, i, -1);
    nodes.push_back(node);
    node->addReference();  // keep it for the checks below
    jobs.push_back(ex.createJob(node, 0));
    ctx->addJob(jobs.back(), 0);
  }
  Execution::Context& mine = Execution::Context::createSelf();
  ctx->startExecution(4, 3);
  ctx->waitFinalize();
  EXPECT_EQ(kJobs, ended.load());
  for (int i = 0; i < kJobs; ++i) {
    EXPECT_EQ(1, runs[i].load()) << "job " << i;
    EXPECT_EQ(&mine, nodes[i]->seen);
    EXPECT_EQ(&mine, nodes[i]->self) << "a job adopts the starter's context";
  }
  for (auto* j : jobs) j->release();
  ctx->release();
  for (auto* n : nodes) n->release();
}

TEST(JobExecutor, WaitFinalizeRethrowsFirstFailureAfterAllEnded) {
  auto& ex = Execution::JobExecutor::getInstance();
  constexpr int kJobs = 16;
  std::atomic<int> runs[kJobs] = {};
  std::atomic<int> ended{0};
  auto& alloc = qtk::allocator::global_allocator();
  Execution::JobContext* ctx = ex.createContext("failing");
  for (int i = 0; i < kJobs; ++i) {
    auto* node = qtk::create_refcounted<CountingNode>(alloc, 0, runs, &ended, i, 5);
    Execution::JobObjectForHandle* job = ex.createJob(node, 0);
    ctx->addJob(job, 0);
    job->release();
  }
  ctx->startExecution(4, 3);
  EXPECT_THROW(ctx->waitFinalize(), std::runtime_error);
  EXPECT_EQ(kJobs, ended.load()) << "every job ran although one failed";
  EXPECT_NO_THROW(ctx->waitFinalize()) << "the failure is reported once";
  ctx->release();
}

namespace {

// Two of these meet: each waits (two seconds at most) until both have begun.
struct MeetingNode : Execution::JobNode {
  MeetingNode(qtk::allocator& a, std::atomic<int>* arrived, std::atomic<int>* met)
      : JobNode(a, 0), arrived(arrived), met(met) {}
  void run(Execution::Context&, Execution::JobObject&) override {
    arrived->fetch_add(1);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (arrived->load() < 2 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    if (arrived->load() >= 2) met->fetch_add(1);
  }
  const char* getName() const override { return "MeetingNode"; }
  std::atomic<int>* arrived;
  std::atomic<int>* met;
};

}  // namespace

// Batch after batch with pauses shorter and longer than an idle worker stays
// awake: a worker joins every batch, whether it was still awake or asleep.
TEST(JobExecutor, AWorkerJoinsEveryBatchOfQuickSuccession) {
  auto& ex = Execution::JobExecutor::getInstance();
  if (ex.concurrencyHint(0) < 2) GTEST_SKIP() << "no worker beside the calling thread";
  auto& alloc = qtk::allocator::global_allocator();
  for (const int pauseUs : {0, 50, 250, 400, 2000})
    for (int round = 0; round < 40; ++round) {
      std::atomic<int> arrived{0}, met{0};
      Execution::JobContext* ctx = ex.createContext("meeting");
      for (int j = 0; j < 2; ++j) {
        Execution::JobObjectForHandle* job =
            ex.createJob(qtk::create_refcounted<MeetingNode>(alloc, &arrived, &met), 0);
        ctx->addJob(job, 0);
        job->release();
      }
      ctx->startExecution(4, 3);
      ctx->waitFinalize();
      ctx->release();
      ASSERT_EQ(2, met.load()) << "batch " << round << " after pauses of " << pauseUs
                               << " us ran its two jobs one after the other";
      std::this_thread::sleep_for(std::chrono::microseconds(pauseUs));
    }
}

TEST(JobExecutor, NodesAreFreedToTheirAllocator) {
  auto& ex = Execution::JobExecutor::getInstance();
  int options = 0;
  auto child = qtk::allocator::global_allocator().create_child("JobNodeTest", options, 3);
  std::atomic<int> runs[1] = {};
  std::atomic<int> ended{0};
  {
    Execution::JobContext* ctx = ex.createContext("alloc");
    auto* node = qtk::create_refcounted<CountingNode>(*child, 0, runs, &ended, 0, -1);
    Execution::JobObjectForHandle* job = ex.createJob(node, 0);
    EXPECT_GT(child->live_blocks(), 0u);
    ctx->addJob(job, 0);
    job->release();
    ctx->startExecution(4, 3);
    ctx->waitFinalize();
    ctx->release();
  }
  EXPECT_EQ(1, runs[0].load());
  EXPECT_EQ(0u, child->live_blocks());
}

}  // namespace job_executor_test

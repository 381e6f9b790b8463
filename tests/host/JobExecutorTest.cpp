// Host job executor: every job runs once, the wait returns after all, the
// first failure is rethrown, jobs run with the starter's context.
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

// KoltUtils::Parallel: runThrows / run, keep, nested contexts, partitioner,
// parallel-for jobs, context adoption and the cancel flag inside jobs.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <stdexcept>
#include <vector>

#include "Execution/Context.h"
#include "KoltUtils/Parallel.h"
#include "zfnhost/TestHooks.h"

namespace parallel_context_test {

namespace P = KoltUtils::Parallel;

namespace {

// Runs jobs through the worker pool and checks what they leave behind. Except for the partitioner
// test, a test builds a P::Context, pushes heap jobs into it, drops its own reference to each and
// starts them with run or runThrows, which return once the jobs are done. Jobs report through raw
// pointers to atomics or row counters, or through their own fields, so that storage must outlive
// the context. The job types cover failure and repetition, nested waiting, and the execution
// context a worker sees.
struct CountJob : P::JobBase {
  CountJob(std::atomic<int>* counter, int repeats, bool fail, std::atomic<int>* destroyed)
      : counter(counter), left(repeats), fail(fail), destroyed(destroyed) {}
  ~CountJob() override {
    if (destroyed) destroyed->fetch_add(1);
  }
  int run() override {
    // Counted before the throw, so a failing job still shows up as having run.
    counter->fetch_add(1);
    if (fail) throw std::logic_error("job failure");
    // The decrement comes first: with repeats = 5, four runs return keep and the fifth returns 2,
    // which ends the job. With repeats = 1 the first run already ends it.
    return --left > 0 ? keep : 2;
  }
  std::atomic<int>* counter;
  int left;
  bool fail;
  std::atomic<int>* destroyed;
};

// Pushes a nested context of `width` jobs and waits for it: on a small pool
// this only finishes because waiting callers run their own queued jobs.
struct NestingJob : P::JobBase {
  NestingJob(std::atomic<int>* leaves, int depth, int width) : leaves(leaves), depth(depth), width(width) {}
  int run() override {
    if (depth == 0) {
      leaves->fetch_add(1);
      return 2;
    }
    P::Context inner(3);
    for (int i = 0; i < width; ++i) {
      auto* j = new NestingJob(leaves, depth - 1, width);
      KOLT_PARALLEL_PUSH(inner, j);
      // Gives up the creator's reference; the context holds its own, so the job lives on until
      // inner goes out of scope.
      j->release();
    }
    inner.runThrows(4);
    return 2;
  }
  std::atomic<int>* leaves;
  int depth;
  int width;
};

struct ContextProbe : P::JobBase {
  int run() override {
    // Read before createSelf, so seen shows a context that was already in place and not one made
    // by the call below.
    seen = Execution::Context::self();
    Execution::Context& c = Execution::Context::createSelf();
    created = &c;
    norq::Transaction* t = c.getTransaction();
    cancel = t != nullptr && t->get_cancel_flag();
    return 2;
  }
  Execution::Context* seen = nullptr;
  Execution::Context* created = nullptr;
  bool cancel = false;
};

}  // namespace

TEST(ParallelContext, RunThrowsRunsEveryJobAndRethrowsTheFailure) {
  std::atomic<int> counter{0};
  std::atomic<int> destroyed{0};
  {
    P::Context ctx(3);
    for (int i = 0; i < 20; ++i) {
      // Only job 7 throws. The other 19 must still run, which is why the counter is expected to
      // reach 20 even though runThrows raises.
      auto* job = new CountJob(&counter, 1, i == 7, &destroyed);
      KOLT_PARALLEL_PUSH(ctx, job);
      job->release();
    }
    // Failing or not, a pushed job stays counted.
    EXPECT_EQ(20u, ctx.jobCount());
    EXPECT_THROW(ctx.runThrows(4), std::logic_error);
    EXPECT_EQ(20, counter.load());
    EXPECT_EQ(0, destroyed.load()) << "the context holds its jobs until it ends";
  }
  EXPECT_EQ(20, destroyed.load());
}

TEST(ParallelContext, RunDropsFailures) {
  std::atomic<int> counter{0};
  P::Context ctx(3);
  for (int i = 0; i < 8; ++i) {
    auto* job = new CountJob(&counter, 1, true, nullptr);
    KOLT_PARALLEL_PUSH(ctx, job);
    job->release();
  }
  EXPECT_NO_THROW(ctx.run(4));
  EXPECT_EQ(8, counter.load());
}

TEST(ParallelContext, KeepRunsAJobAgainUntilItFinishes) {
  std::atomic<int> counter{0};
  P::Context ctx(3);
  for (int i = 0; i < 4; ++i) {
    auto* job = new CountJob(&counter, 5, false, nullptr);
    KOLT_PARALLEL_PUSH(ctx, job);
    job->release();
  }
  ctx.runThrows(4);
  // 4 jobs with 5 runs each.
  EXPECT_EQ(20, counter.load());
}

TEST(ParallelContext, NestedWaitsDoNotDeadlock) {
  std::atomic<int> leaves{0};
  P::Context ctx(3);
  // 4 x 4 x 4 leaves, each level waiting for the next.
  for (int i = 0; i < 4; ++i) {
    // Depth 2 puts two more levels under the outer context, and only jobs at depth 0 count as
    // leaves.
    auto* j = new NestingJob(&leaves, 2, 4);
    KOLT_PARALLEL_PUSH(ctx, j);
    j->release();
  }
  ctx.runThrows(4);
  EXPECT_EQ(64, leaves.load());
}

TEST(ParallelContext, JobsAdoptTheStartersContextAndCancelFlag) {
  zfnhost::test::setCancelFlag(true);
  Execution::Context& mine = Execution::Context::createSelf();
  std::vector<ContextProbe*> probes;
  {
    P::Context ctx(3);
    for (int i = 0; i < 8; ++i) {
      auto* p = new ContextProbe();
      // A second reference keeps the probe readable after the context has ended; the release in
      // the loop below matches it.
      p->addReference();
      probes.push_back(p);
      KOLT_PARALLEL_PUSH(ctx, p);
      p->release();
    }
    ctx.runThrows(4);
  }
  for (auto* p : probes) {
    EXPECT_EQ(&mine, p->seen);
    EXPECT_EQ(&mine, p->created);
    EXPECT_TRUE(p->cancel);
    // The push macro records where the job was pushed.
    EXPECT_STRNE("", p->pushFile());
    EXPECT_GT(p->pushLine(), 0);
    p->release();
  }
  zfnhost::test::setCancelFlag(false);
  ASSERT_NE(nullptr, mine.getTransaction());
  // The context was created while the flag was set and now reports it as cleared, so the flag is
  // read live and not copied at creation.
  EXPECT_FALSE(mine.getTransaction()->get_cancel_flag());
}

TEST(ParallelContext, SimpleBlockPartitionerCoversTheRangeOnce) {
  struct Case {
    // The cases include an empty range, a block larger than the range, and a block size of 0,
    // which must still cover all 9 rows and come to an end.
    unsigned start, count, block;
  } cases[] = {{0, 0, 4}, {0, 10, 3}, {5, 10, 10}, {7, 1, 100}, {0, 1000, 1}, {3, 9, 0}};
  for (const auto& c : cases) {
    P::SimpleBlockPartitioner<unsigned> part(c.start, c.count, c.block);
    std::vector<int> hits(c.count, 0);
    // last starts at the range start and then follows each block's end, so a gap or an overlap
    // fails at once, whatever sizes the partitioner picks.
    unsigned b = 0, e = 0, last = c.start;
    while (part.getNextBlock(b, e)) {
      EXPECT_EQ(last, b);
      EXPECT_LT(b, e);
      for (unsigned i = b; i < e; ++i) ++hits[i - c.start];
      last = e;
    }
    for (unsigned i = 0; i < c.count; ++i) EXPECT_EQ(1, hits[i]) << "row " << i;
    // Asking again after the end must keep returning false.
    EXPECT_FALSE(part.getNextBlock(b, e));
  }
}

TEST(ParallelContext, ParallelForJobsHandOutChunksInOrder) {
  struct Body : P::__parallelFor::Body<unsigned> {
    explicit Body(std::vector<std::atomic<int>>* rows) : rows(rows) {}
    void run(unsigned from, unsigned to) override {
      for (unsigned i = from; i < to; ++i) (*rows)[i].fetch_add(1);
    }
    std::vector<std::atomic<int>>* rows;
  };
  const unsigned n = 300000;
  std::vector<std::atomic<int>> rows(n);
  P::__parallelFor::Range<unsigned> range;
  range.begin = 0;
  range.end = n;
  // 300000 is not a multiple of 64000: four full grains cover 256000 rows and leave 44000.
  range.grain = 64000;
  range.total = n;
  unsigned hint = P::NumCoresHint::get(P::num_cores_hint);
  ASSERT_GE(hint, 1u);
  // At least two jobs, so that the range is shared out even when the hint is 1.
  unsigned jobs = std::max(2u, hint);
  P::Context ctx(3);
  for (unsigned i = 1; i <= jobs; ++i) {
    // Each job owns its Body, but all of them point to the same range and rows, so both must stay
    // alive until runThrows returns. Job numbers run from 1 to jobs.
    auto* j = new P::__parallelFor::ForJob<unsigned>(std::make_unique<Body>(&rows), &range, i, jobs);
    KOLT_PARALLEL_PUSH(ctx, j);
    j->release();
  }
  ctx.runThrows(4);
  // Exactly 1 catches a skipped row as well as one handed out twice.
  for (unsigned i = 0; i < n; ++i) ASSERT_EQ(1, rows[i].load()) << "row " << i;
}

}  // namespace parallel_context_test

// Parallel contexts and jobs on the host's one worker pool (see
// Execution/JobExecutor.h for its scheduling).
//
//   KoltUtils::Parallel::Context ctx(3);
//   MyJob* job = new MyJob(...);          // count 1 (the creator's)
//   KOLT_PARALLEL_PUSH(ctx, job);          // the context takes its own count
//   job->release();
//   ctx.runThrows(4);                      // all jobs ended; first failure rethrown
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <ostream>

#include "Execution/JobExecutor.h"
#include "zfnhost/Export.h"

namespace KoltUtils {
namespace Parallel {

// Base of the plug-ins' jobs. Counted: created with one reference, the last
// release destroys it.
class ZFNHOST_API JobBase {
public:
  // Results of run().
  static constexpr int keep = 1;      // run the job again (it is re-queued at the back)
  static constexpr int finished = 2;  // the job has ended

  JobBase();
  // Virtual operations in slot order.
  virtual int run() = 0;
  // First execution (default: runEx()).
  virtual int firstRun();
  // Further executions (default: run()).
  virtual int runEx();
  virtual int getPriority() const;
  virtual bool isTransactional() const;
  virtual int getPreferredNumaNode() const;
  virtual int getPreferredAffinityType() const;
  virtual uint64_t getNextExecutionTime() const;
  virtual void getDetails(std::ostream& os) const;
  virtual void getMethod(std::ostream& os) const;
  virtual ~JobBase();

  void addReference() { m_refs.fetch_add(1, std::memory_order_relaxed); }
  void release();

  // Source position of the push (diagnostics).
  const char* pushFile() const { return m_file; }
  int pushLine() const { return m_line; }
  const char* pushFunction() const { return m_function; }

protected:
  // Destroys the job at the last release (default: delete this).
  virtual void destroy();

private:
  friend class Context;
  friend struct ParallelAccess;
  std::atomic<int> m_refs{1};
  bool m_started = false;
  const char* m_file = "";
  int m_line = 0;
  const char* m_function = "";
};

struct ParallelBatch;

// A context that collects jobs and runs them on the pool. The destructor
// waits for running jobs and releases all of them.
class ZFNHOST_API Context {
public:
  explicit Context(Execution::JobPriority priority = 3);
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  // Takes a counted reference of the job and records the push position.
  void __pushJob(JobBase* job, const char* file, int line, const char* function);

  // Runs all pushed jobs concurrently (the calling thread runs some), returns
  // when all have ended; failures are dropped.
  void run(Execution::JobExecutionProperties properties = 4);
  // The same, then rethrows the first job failure on the calling thread.
  void runThrows(Execution::JobExecutionProperties properties = 4);

  size_t jobCount() const;

private:
  ParallelBatch* m_batch;
};

inline void __pushHelper(Context& context, JobBase* job, const char* file, int line, const char* function) {
  context.__pushJob(job, file, line, function);
}

enum NumCoresHintKind { num_cores_hint = 0 };

// Core-count hint (ZFN_CORES or the hardware thread count; at least 1).
struct ZFNHOST_API NumCoresHint {
  static unsigned get(NumCoresHintKind kind = num_cores_hint);
};

// Hands out blocks [begin, end) of [start, start + count) in increasing order
// through one atomic 64-bit counter.
template <class I>
class SimpleBlockPartitioner {
public:
  SimpleBlockPartitioner(I start, I count, I blockSize)
      : m_start(start), m_count(count), m_block(blockSize == 0 ? 1 : blockSize), m_next(0) {}
  bool getNextBlock(I& begin, I& end) {
    uint64_t from = m_next.fetch_add(static_cast<uint64_t>(m_block), std::memory_order_relaxed);
    if (from >= static_cast<uint64_t>(m_count)) return false;
    uint64_t to = std::min<uint64_t>(static_cast<uint64_t>(m_count), from + m_block);
    begin = static_cast<I>(m_start + from);
    end = static_cast<I>(m_start + to);
    return true;
  }

private:
  I m_start;
  I m_count;
  I m_block;
  std::atomic<uint64_t> m_next;
};

namespace __parallelFor {

// Shared row range of a parallel for: rows [begin, begin + total) handed out
// in chunks of `grain` through `next`.
template <class I>
struct Range {
  I begin = 0;
  I end = 0;
  I grain = 1;
  I total = 0;
  std::atomic<uint64_t> next{0};
};

// A body of a parallel for: run(from, to) over rows [from, to).
template <class I>
class Body {
public:
  virtual ~Body() = default;
  virtual void run(I from, I to) = 0;
};

// The parallel-for job: owns its copy of the body; each execution takes the
// next chunk of the shared range and asks to be run again, until the range
// is exhausted.
template <class I>
class ForJob : public JobBase {
public:
  ForJob(std::unique_ptr<Body<I>> body, Range<I>* range, unsigned number, unsigned jobCount)
      : m_body(std::move(body)), m_range(range), m_number(number), m_jobCount(jobCount) {}

  int run() override {
    uint64_t grain = m_range->grain == 0 ? 1 : m_range->grain;
    uint64_t start = m_range->next.fetch_add(grain, std::memory_order_relaxed);
    uint64_t total = m_range->total;
    if (start >= total) return finished;
    uint64_t stop = std::min<uint64_t>(total, start + grain);
    m_body->run(static_cast<I>(m_range->begin + start), static_cast<I>(m_range->begin + stop));
    return keep;
  }
  void getMethod(std::ostream& os) const override { os << "parallel for"; }
  void getDetails(std::ostream& os) const override { os << "job " << m_number << " of " << m_jobCount; }
  unsigned number() const { return m_number; }
  unsigned jobCount() const { return m_jobCount; }

private:
  std::unique_ptr<Body<I>> m_body;
  Range<I>* m_range;
  unsigned m_number;
  unsigned m_jobCount;
};

}  // namespace __parallelFor

}  // namespace Parallel
}  // namespace KoltUtils

// Pushes a job into a parallel context with the source position.
#define KOLT_PARALLEL_PUSH(context, job) \
  ::KoltUtils::Parallel::__pushHelper((context), (job), __FILE__, __LINE__, __PRETTY_FUNCTION__)

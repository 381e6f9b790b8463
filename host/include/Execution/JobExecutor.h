// The host's job executor: one process-wide pool of worker threads.
//
// The pool has (hint - 1) workers, where the hint is ZFN_CORES from the
// environment or the hardware thread count; it is created on first use. A
// caller waiting for its jobs runs queued jobs of its own context instead of
// blocking, so jobs that wait for nested jobs never deadlock. A job runs with
// the execution context of the thread that started it. Priorities, execution
// properties, affinity and NUMA hints are accepted and ignored.
#pragma once

#include <atomic>
#include <cstdint>
#include <ostream>

#include "Execution/Context.h"
#include "qtk/allocator.h"
#include "zfnhost/Export.h"

namespace Execution {

typedef int JobPriority;
typedef int JobExecutionProperties;

class JobObject;
class JobContext;

// Base of the plug-ins' job nodes, counted through qtk::allocated_refcounted
// (count 0 when built; the last release destroys the node and frees it to its
// allocator). Build nodes with qtk::create_refcounted<Node>(allocator, 0, ...)
// (constructor arguments: allocator, context-local-storage inheritance).
class ZFNHOST_API JobNode : public qtk::allocated_refcounted {
public:
  JobNode(qtk::allocator& allocator, int inheritance);
  virtual ~JobNode();
  JobNode(const JobNode&) = delete;
  JobNode& operator=(const JobNode&) = delete;

  // The job's work; a failure leaves as an exception (the context keeps the
  // first one).
  virtual void run(Context& context, JobObject& job) = 0;
  virtual void getMethod(std::ostream& os) const;
  virtual void getDetails(std::ostream& os) const;
  virtual const char* getName() const;
  // Host defaults, not used by the executor's scheduling.
  virtual void onError(Context& context, JobObject& job);
  virtual void toStream(std::ostream& os) const;
  virtual int getPreferredNumaNode() const;
  virtual int getPreferredAffinityType() const;
  virtual uint64_t getNextExecutionTime() const;
  virtual bool restrictLLCache() const;

  qtk::allocator& getAllocator() const { return get_allocator(); }
};

// A job as the executor runs it: its node and its context.
class ZFNHOST_API JobObject {
public:
  virtual ~JobObject();
  JobNode& getNode() const { return *m_node; }
  JobObject(const JobObject&) = delete;
  JobObject& operator=(const JobObject&) = delete;

protected:
  explicit JobObject(JobNode* node);
  JobNode* m_node;  // one reference
};

// Counted handle of a job (createJob gives one reference to the caller).
class ZFNHOST_API JobObjectForHandle : public JobObject {
public:
  explicit JobObjectForHandle(JobNode* node);
  ~JobObjectForHandle() override;
  void addReference() { m_refs.fetch_add(1, std::memory_order_relaxed); }
  void release();

private:
  std::atomic<int> m_refs{1};
};

struct JobBatch;  // the pool's record of one group of jobs

// A group of jobs that start together and are waited for together.
class ZFNHOST_API JobContext {
public:
  // Adds a job (takes its own reference).
  void addJob(JobObjectForHandle* job, int flags = 0);
  // Queues every added job that has not been started.
  void startExecution(JobExecutionProperties properties = 4, JobPriority priority = 3);
  // Returns when every started job has ended (running queued jobs of this
  // context meanwhile), then rethrows the first job failure, if any.
  void waitFinalize();
  // Ends the context (waits for its running jobs first).
  void release();
  const char* getName() const;

private:
  friend class JobExecutor;
  explicit JobContext(const char* name);
  ~JobContext();
  JobBatch* m_batch;
};

class ZFNHOST_API JobExecutor {
public:
  static JobExecutor& getInstance();
  // Cores offered to the caller (the configured hint; policy is ignored).
  unsigned concurrencyHint(int policy = 0) const;
  JobContext* createContext(const char* name);
  // A job handle of `node` (takes a reference on the node); the caller owns
  // one reference of the handle.
  JobObjectForHandle* createJob(JobNode* node, int flags = 0);

private:
  JobExecutor() = default;
};

}  // namespace Execution

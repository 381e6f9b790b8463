// The process-wide worker pool behind Execution::JobExecutor and
// KoltUtils::Parallel::Context.
//
// A Batch is one group of tasks started and waited for together. The pool
// keeps a FIFO of batches that have queued tasks; workers take the next task
// of the first such batch. A thread waiting for a batch runs that batch's
// queued tasks itself and otherwise sleeps until a task of it ends or is
// re-queued, so nested waits never deadlock. Every task runs with the
// execution context of the thread that started its batch.
//
// When the workers and one waiting thread fit on the process's CPUs, one
// idle worker at a time watches for the next batch for a short while before
// it sleeps (yielding its CPU between looks): a caller that starts batch
// after batch with a little work of its own in between then finds a worker
// awake instead of one it has to wake, on a CPU that was not left idle.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Execution/Context.h"

namespace zfnhost {
namespace detail {

class Task {
public:
  virtual ~Task() = default;
  // Runs the task once; true asks for another run (re-queued at the back).
  virtual bool execute(Execution::Context& context) = 0;
};

class Pool;

class Batch {
public:
  explicit Batch(std::string name) : m_name(std::move(name)) {}
  ~Batch();
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;

  // Adds a task that the next start() queues.
  void add(std::unique_ptr<Task> task);
  // Queues every added task; they run with the calling thread's context.
  void start();
  // Returns when every started task has ended; runs queued tasks meanwhile.
  void wait();
  // The first failure since the last call, or null.
  std::exception_ptr takeError();
  size_t taskCount() const { return m_tasks.size(); }
  const std::string& name() const { return m_name; }

private:
  friend class Pool;
  std::string m_name;
  std::vector<std::unique_ptr<Task>> m_tasks;  // owned, in order of adding
  std::vector<Task*> m_pending;                // added, not started
  bool m_started = false;                      // start() has queued tasks
  // The fields below are guarded by the pool's mutex.
  std::deque<Task*> m_queue;
  size_t m_outstanding = 0;  // queued or running
  bool m_ready = false;      // listed in the pool's ready FIFO
  Execution::Context* m_starter = nullptr;
  std::exception_ptr m_error;
  std::condition_variable m_changed;
};

class Pool {
public:
  static Pool& instance();
  ~Pool();
  unsigned workerCount() const { return static_cast<unsigned>(m_threads.size()); }

  void submit(Batch& batch, std::vector<Task*>&& tasks, Execution::Context* starter);
  void wait(Batch& batch);

private:
  Pool();
  void workerLoop();
  // An idle worker's watch for the next batch (called and returns with the
  // lock held): true when a batch came or the pool stops meanwhile.
  bool watch(std::unique_lock<std::mutex>& lock);
  // Runs the first queued task of `batch`; called and returns with the lock held.
  void runOne(Batch& batch, std::unique_lock<std::mutex>& lock);

  std::mutex m_mutex;
  std::condition_variable m_work;
  std::deque<Batch*> m_readyBatches;
  std::vector<std::thread> m_threads;
  bool m_stop = false;
  bool m_watch = false;     // the workers and one waiting thread fit on the process's CPUs
  unsigned m_watching = 0;  // workers watching now (guarded by the mutex)
  // Bumped whenever tasks are queued (a submit or a re-queued task), under
  // the mutex; read by the watching worker without it.
  std::atomic<std::uint64_t> m_submits{0};
};

// The core-count hint (ZFN_CORES or the hardware thread count, at least 1).
unsigned coreHint();

}  // namespace detail
}  // namespace zfnhost

// Per-session FIFO thread pool (session singleton 11). A pool without workers
// runs each task on the thread that adds it.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "core_common/CoreAllocator.h"
#include "core_common/CoreCondition.h"
#include "core_common/CoreMutex.h"
#include "core_common/CoreSingleton.h"
#include "core_common/CoreTask.h"
#include "core_common/CoreThread.h"

namespace CORE {

enum ThreadAffinity { NO_AFFINITY = 0, SPREAD_ON_CPUS = 1, SPREAD_ON_CORE = 2 };

// The pool's queue, worker list, workers, threads and affinity strategy come
// from the engine memory manager: they count to the pool's session.
class ThreadPoolAffinityStrategy {
public:
  CORE_MEMMGR_OPERATORS
  virtual unsigned long long getMaskForThread(std::size_t) { return 0; }
  virtual ~ThreadPoolAffinityStrategy() = default;
};

class CoreThreadPool;

class ThreadPoolThread : public AbstractThread {
public:
  CORE_MEMMGR_OPERATORS
  ThreadPoolThread(CoreSession& session, CoreThreadPool& pool, unsigned long long mask);
  void operator()() override;

private:
  CoreThreadPool& m_pool;
  unsigned long long m_affinityMask;
};

struct ThreadPoolWorker {
  CORE_MEMMGR_OPERATORS
  ThreadPoolWorker(CoreThreadPool& pool, double limit, ThreadPoolThread* t)
      : m_pool(pool), m_threadTimeLimit(limit), m_pThreadPoolThread(t) {}
  bool isFinished() const { return m_finished.getState(); }
  void waitForFinish() { m_finished.waitNoReset(); }

  CoreThreadPool& m_pool;
  double m_threadTimeLimit;
  ThreadPoolThread* m_pThreadPoolThread;
  CoreCondition m_finished{false, L"ThreadPoolWorkerFinish"};
  bool m_busy = false;           // running a task (pool lock)
  bool m_stopRequested = false;  // asked to leave by a reduction (pool lock)
};

class CoreThreadPool {
public:
  CoreThreadPool(std::size_t nrOfThreads, ThreadAffinity affinity);
  virtual ~CoreThreadPool();
  CoreThreadPool(const CoreThreadPool&) = delete;
  CoreThreadPool& operator=(const CoreThreadPool&) = delete;

  TaskHandle add(CoreTask& task);
  void waitUntilTasksFinished(const TaskHandleVector& handles);
  void waitUntilAllTasksFinished();

  std::size_t getNrOfThreads();
  std::size_t getNrOfWorkingThreads();
  std::size_t getNrOfIdleThreads();
  std::size_t getNrOfWaitingTasks();
  std::size_t getNrOfFinishedTasks();

  std::size_t increaseNumberOfThreadsBy(std::size_t n);
  std::size_t reduceToMinimalNumberOfThreads();
  void setNewThreadsAllowed(bool allowed);
  void addAsWorkerThread(ThreadPoolThread* pTPT);

  const wchar_t* getLockName() const { return m_poolLock.getDescription(); }
  // Takes or releases the pool lock (the memory manager's collection holds it).
  void lockPool(bool acquire) {
    if (acquire)
      m_poolLock.lock();
    else
      m_poolLock.unlock();
  }
  static std::wstring createObjectName(const wchar_t* prefix, std::size_t nrOfThreads);

private:
  struct TaskAndHandle {
    CoreTask* task;
    TaskHandle handle;
  };
  using TaskQueue = std::deque<TaskAndHandle, CoreAllocator<TaskAndHandle>>;
  using ThreadPoolWorkerVector = std::vector<ThreadPoolWorker*, CoreAllocator<ThreadPoolWorker*>>;
  void executeTask(TaskAndHandle& t);
  void workerLoop(ThreadPoolWorker& w);

  TaskQueue m_waitingTasks;
  ThreadPoolWorkerVector m_workers;
  std::size_t m_nRunningTasks;
  std::size_t m_nFinishedTasks;
  CoreMutex m_poolLock;
  CoreCondition m_newWorkerAdded;
  CoreCondition m_allTasksFinished;
  CoreCondition m_startTaskOrFinishThread;
  bool m_stopAllThreads;
  bool m_newThreadsAllowed;
  ThreadPoolAffinityStrategy* m_affinitySetter;
};

class ThreadPoolSessionSingleton : public SessionSingleton<11>, public CoreThreadPool {
public:
  ThreadPoolSessionSingleton() : CoreThreadPool(0, NO_AFFINITY) {}
  CORE_MEMMGR_OPERATORS
};

ThreadAffinity getThreadAffinityFromBlackBoard(const wchar_t* section, ThreadAffinity defaultAffinity);

}  // namespace CORE

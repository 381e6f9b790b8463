#include "core_common/CoreThreadPool.h"

#include <iostream>
#include <new>
#include <stdexcept>

#include "core_common/CoreException.h"
#include "core_common/CoreMessage.h"
#include "core_common/CoreRuntimeDefs.h"
#include "core_common/CoreRuntimeHooks.h"
#include "core_common/CoreSession.h"

namespace CORE {

namespace {
const char* const kPoolSrc = "core_common/core_threadpool";

void taskError(int line, const wchar_t* a, const std::wstring& b = std::wstring()) {
  try {
    CoreMessage(MSGMGR_ERROR_LEVEL, static_cast<unsigned long>(line), kPoolSrc) << a << b;
  } catch (...) {
    std::wcerr << L"CoreThreadPool::executeTask(): fatal exception occured" << std::endl;
  }
}
}  // namespace

std::wstring CoreThreadPool::createObjectName(const wchar_t* prefix, std::size_t nrOfThreads) {
  std::size_t sid = CoreSession::hasSession() ? CoreSession::getSession().getId() : 0;
  return std::wstring(prefix) + L"_S" + std::to_wstring(sid) + L"_T" + std::to_wstring(nrOfThreads);
}

ThreadPoolThread::ThreadPoolThread(CoreSession& session, CoreThreadPool& pool, unsigned long long mask)
    : AbstractThread("ThreadPoolThread", session), m_pool(pool), m_affinityMask(mask) {}

void ThreadPoolThread::operator()() { m_pool.addAsWorkerThread(this); }

CoreThreadPool::CoreThreadPool(std::size_t nrOfThreads, ThreadAffinity)
    : m_nRunningTasks(0),
      m_nFinishedTasks(0),
      m_poolLock(createObjectName(L"ThreadPool", nrOfThreads).c_str()),
      m_newWorkerAdded(false, createObjectName(L"NewWorkerAdded_TP", nrOfThreads).c_str()),
      m_allTasksFinished(true, createObjectName(L"AllTasksFinished_TP", nrOfThreads).c_str()),
      m_startTaskOrFinishThread(true, createObjectName(L"StartTaskOrFinishThread_TP", nrOfThreads).c_str()),
      m_stopAllThreads(false),
      m_newThreadsAllowed(true),
      m_affinitySetter(new ThreadPoolAffinityStrategy()) {
  increaseNumberOfThreadsBy(nrOfThreads);
}

CoreThreadPool::~CoreThreadPool() {
  std::size_t nWorkers;
  {
    CoreMutex::Locker l(m_poolLock);
    m_stopAllThreads = true;
    // Dropped tasks never run: their handles are set and marked cancelled so
    // that no caller waits on them forever.
    for (auto& t : m_waitingTasks) {
      t.handle.m_finished->cancelled = true;
      t.handle.m_finished->finished.signal();
    }
    m_waitingTasks.clear();
    nWorkers = m_workers.size();
    for (std::size_t i = 0; i < nWorkers; ++i) m_startTaskOrFinishThread.signal();
  }
  for (;;) {
    {
      CoreMutex::Locker l(m_poolLock);
      if (m_nRunningTasks == 0) break;
    }
    m_allTasksFinished.waitNoReset(10);
  }
  for (ThreadPoolWorker* w : m_workers) {
    // A worker may be about to wait again: keep the wake-up event set.
    while (!w->isFinished()) {
      m_startTaskOrFinishThread.signal();
      w->m_finished.waitNoReset(10);
    }
    delete w->m_pThreadPoolThread;
    delete w;
  }
  m_workers.clear();
  delete m_affinitySetter;
}

TaskHandle CoreThreadPool::add(CoreTask& task) {
  TaskHandle h;
  CoreMutex::Locker l(m_poolLock);
  m_waitingTasks.push_back(TaskAndHandle{&task, h});
  m_allTasksFinished.reset();
  if (m_workers.size() != m_nRunningTasks) m_startTaskOrFinishThread.signal();
  while (m_workers.empty() && !m_waitingTasks.empty()) {
    TaskAndHandle t = m_waitingTasks.front();
    m_waitingTasks.pop_front();
    m_poolLock.unlock();
    executeTask(t);
    m_poolLock.lock();
    ++m_nFinishedTasks;
  }
  if (m_waitingTasks.empty() && m_nRunningTasks == 0) m_allTasksFinished.signal();
  return h;
}

void CoreThreadPool::executeTask(TaskAndHandle& t) {
  try {
    (*t.task)();
  } catch (const CoreException& e) {
    t.handle.m_finished->failed = true;
    taskError(459, L"CoreThreadPool::executeTask(): caught CoreException: ", e.getMessage());
  } catch (const wchar_t* s) {
    t.handle.m_finished->failed = true;
    taskError(464, L"CoreThreadPool::executeTask(): caught C-string exception: ", s ? s : L"<null>");
  } catch (const std::bad_alloc&) {
    t.handle.m_finished->failed = true;
    taskError(469, L"CoreThreadPool::executeTask(): caught std::bad_alloc");
  } catch (const std::exception& e) {
    t.handle.m_finished->failed = true;
    taskError(474, L"CoreThreadPool::executeTask(): caught std::exception: ", RT::widen(e.what()));
  } catch (int i) {
    t.handle.m_finished->failed = true;
    taskError(478, L"CoreThreadPool::executeTask(): caught int exception: ", std::to_wstring(i));
  } catch (...) {
    t.handle.m_finished->failed = true;
    taskError(483, L"CoreThreadPool::executeTask(): caught unknown exception");
  }
  t.handle.m_finished->finished.signal();
}

void CoreThreadPool::waitUntilTasksFinished(const TaskHandleVector& handles) {
  for (const auto& h : handles) h.wait();
}

void CoreThreadPool::waitUntilAllTasksFinished() { m_allTasksFinished.waitNoReset(); }

std::size_t CoreThreadPool::getNrOfThreads() {
  CoreMutex::Locker l(m_poolLock);
  return m_workers.size();
}
std::size_t CoreThreadPool::getNrOfWorkingThreads() {
  CoreMutex::Locker l(m_poolLock);
  return m_nRunningTasks;
}
std::size_t CoreThreadPool::getNrOfIdleThreads() {
  CoreMutex::Locker l(m_poolLock);
  return m_workers.size() - m_nRunningTasks;
}
std::size_t CoreThreadPool::getNrOfWaitingTasks() {
  CoreMutex::Locker l(m_poolLock);
  return m_waitingTasks.size();
}
std::size_t CoreThreadPool::getNrOfFinishedTasks() {
  CoreMutex::Locker l(m_poolLock);
  return m_nFinishedTasks;
}

void CoreThreadPool::setNewThreadsAllowed(bool allowed) {
  CoreMutex::Locker l(m_poolLock);
  m_newThreadsAllowed = allowed;
}

std::size_t CoreThreadPool::increaseNumberOfThreadsBy(std::size_t n) {
  std::size_t k;
  {
    CoreMutex::Locker l(m_poolLock);
    if (m_stopAllThreads || !m_newThreadsAllowed) return m_workers.size();
    k = m_workers.size();
  }
  for (std::size_t i = 0; i < n; ++i) {
    unsigned long long mask = m_affinitySetter->getMaskForThread(k + i);
    auto* t = new ThreadPoolThread(CoreSession::getSession(), *this, mask);
    bool joined = false;
    if (!t->isFinished()) {
      t->run();
      for (;;) {
        if (m_newWorkerAdded.wait(20)) {
          joined = true;
          break;
        }
        if (t->isFinished()) break;
      }
    }
    if (!joined) {
      // The pool refused the worker: its thread has ended and no worker owns it.
      delete t;
    }
  }
  CoreMutex::Locker l(m_poolLock);
  return m_workers.size();
}

void CoreThreadPool::addAsWorkerThread(ThreadPoolThread* pTPT) {
  ThreadPoolWorker* w;
  // Read before the pool lock: the supervisor may be created here, under the
  // session's singleton lock, which is taken before pool locks.
  const CoreRuntimeHooks& hooks = getCoreRuntimeHooks();
  const double limit = hooks.remainingOptimizeTime ? hooks.remainingOptimizeTime() : RT::DOUBLE_MAXV;
  {
    CoreMutex::Locker l(m_poolLock);
    if (m_stopAllThreads || !m_newThreadsAllowed) return;
    w = new ThreadPoolWorker(*this, limit, pTPT);
    m_workers.push_back(w);
  }
  m_newWorkerAdded.signal();
  if (hooks.setThreadLocalOptimizeTime) hooks.setThreadLocalOptimizeTime(w->m_threadTimeLimit);
  try {
    workerLoop(*w);
  } catch (...) {
    try {
      CoreMessage(MSGMGR_ERROR_LEVEL, 221, kPoolSrc) << L"ThreadPoolWorker::run(): caught unknown exception";
    } catch (...) {
      std::wcerr << L"ThreadPoolWorker::run(): fatal exception occured" << std::endl;
    }
  }
  if (hooks.restoreThreadLocalOptimizeTime) hooks.restoreThreadLocalOptimizeTime();
  // A pool thread gives its session back when its body ends; a donated thread
  // returns to its caller without a session of its own.
  if (!pTPT) CoreSession::setSession(nullptr);
  w->m_finished.signal();
}

void CoreThreadPool::workerLoop(ThreadPoolWorker& w) {
  for (;;) {
    m_poolLock.lock();
    if (m_stopAllThreads || w.m_stopRequested) {
      m_poolLock.unlock();
      return;
    }
    if (m_waitingTasks.empty()) {
      m_startTaskOrFinishThread.reset();
      m_poolLock.unlock();
      m_startTaskOrFinishThread.waitNoReset();
      continue;
    }
    TaskAndHandle t = m_waitingTasks.front();
    m_waitingTasks.pop_front();
    ++m_nRunningTasks;
    w.m_busy = true;
    if (m_waitingTasks.empty()) m_startTaskOrFinishThread.reset();
    m_poolLock.unlock();
    executeTask(t);
    m_poolLock.lock();
    --m_nRunningTasks;
    w.m_busy = false;
    ++m_nFinishedTasks;
    if (m_nRunningTasks == 0 && m_waitingTasks.empty()) m_allTasksFinished.signal();
    m_poolLock.unlock();
  }
}

std::size_t CoreThreadPool::reduceToMinimalNumberOfThreads() {
  // Only idle workers are asked to leave; busy ones finish their task and stay.
  ThreadPoolWorkerVector leaving;
  {
    CoreMutex::Locker l(m_poolLock);
    if (m_workers.empty()) return 0;
    for (ThreadPoolWorker* w : m_workers)
      if (!w->m_busy) {
        w->m_stopRequested = true;
        leaving.push_back(w);
      }
    for (std::size_t i = 0; i < leaving.size(); ++i) m_startTaskOrFinishThread.signal();
  }
  AbstractThread::sleep(25);
  for (ThreadPoolWorker* w : leaving)
    while (!w->isFinished()) {
      m_startTaskOrFinishThread.signal();
      w->m_finished.waitNoReset(10);
    }
  {
    CoreMutex::Locker l(m_poolLock);
    ThreadPoolWorkerVector kept;
    for (ThreadPoolWorker* w : m_workers)
      if (!w->m_stopRequested) kept.push_back(w);
    m_workers.swap(kept);
    if (m_waitingTasks.empty())
      m_startTaskOrFinishThread.reset();
    else
      m_startTaskOrFinishThread.signal();
  }
  for (ThreadPoolWorker* w : leaving) {
    delete w->m_pThreadPoolThread;
    delete w;
  }
  CoreMutex::Locker l(m_poolLock);
  return m_workers.size();
}

ThreadAffinity getThreadAffinityFromBlackBoard(const wchar_t* section, ThreadAffinity defaultAffinity) {
  const CoreRuntimeHooks& hooks = getCoreRuntimeHooks();
  if (!hooks.hasProfileValue || !hooks.profileValue || !hooks.hasProfileValue(section, L"sAffinity"))
    return defaultAffinity;
  std::wstring v;
  hooks.profileValue(section, L"sAffinity", L"", v);
  if (RT::caseEqual(v, L"SPREADCPU")) return SPREAD_ON_CPUS;
  if (RT::caseEqual(v, L"SPREADCORE")) return SPREAD_ON_CORE;
  if (RT::caseEqual(v, L"NOAFFINITY")) return NO_AFFINITY;
  CoreMessage(MSGMGR_WARN_LEVEL, 504, kPoolSrc) << L"Unkown affinity parameter " << v;
  return defaultAffinity;
}

}  // namespace CORE

// Engine threads: created suspended, they run their body with the creating
// session as current session and report exceptions instead of ending the process.
#pragma once

#include <atomic>

#include "core_common/CoreCondition.h"
#include "core_common/CoreTypes.h"

namespace CORE {

class CoreSession;
using CoreProcessId = unsigned int;

CoreProcessId getPid();

class AbstractThread {
public:
  AbstractThread(const char* threadName, CoreSession& session);
  virtual ~AbstractThread();
  AbstractThread(const AbstractThread&) = delete;
  AbstractThread& operator=(const AbstractThread&) = delete;

  virtual void operator()() = 0;

  void run();
  void stop() { m_bIsStopped = true; }
  bool isStopped() const { return m_bIsStopped; }
  bool isFinished() const { return m_finishEvent.getState(); }
  bool isStarted() const { return m_startEvent.getState(); }
  void wait(int milliSecs);
  static void sleep(long long milliSeconds);
  const wchar_t* getUniqueName() const { return mp_uniqueName; }
  unsigned long long getId() const { return m_systemThreadId; }

  static void* WaitForStartAndExecute(void* v);

private:
  void setUniqueIdentifiers();

  std::atomic<unsigned long long> m_systemThreadId;
  std::atomic<bool> m_bIsStopped;
  std::atomic<bool> m_neverRun{false};
  void* mp_thread;
  CoreCondition m_createdEvent;
  CoreCondition m_startEvent;
  CoreCondition m_finishEvent;
  wchar_t* mp_uniqueName;
  CoreSession& m_rSession;
};

}  // namespace CORE

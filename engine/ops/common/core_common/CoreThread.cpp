#include "core_common/CoreThread.h"

#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include "core_common/CoreException.h"
#include "core_common/CoreMessage.h"
#include "core_common/CoreRuntimeDefs.h"
#include "core_common/CoreSession.h"

namespace CORE {

namespace {
const wchar_t* const kThreadSrc = L"core_common/core_thread";
const char* const kThreadUnit = "core_common/core_thread";

std::wstring hostName() {
  char buf[4097] = {0};
  if (gethostname(buf, sizeof buf - 1) != 0) return std::wstring();
  return RT::widen(buf);
}

void threadError(int line, const wchar_t* a, const std::wstring& b = std::wstring()) {
  try {
    CoreMessage(MSGMGR_ERROR_LEVEL, static_cast<unsigned long>(line), kThreadUnit) << a << b;
  } catch (...) {
  }
}
}  // namespace

CoreProcessId getPid() { return static_cast<CoreProcessId>(::getpid()); }

AbstractThread::AbstractThread(const char*, CoreSession& session)
    : m_systemThreadId(0),
      m_bIsStopped(false),
      mp_thread(nullptr),
      m_createdEvent(false, L"CreatedEvent"),
      m_startEvent(false, L"StartEvent"),
      m_finishEvent(false, L"FinishEvent"),
      mp_uniqueName(nullptr),
      m_rSession(session) {
  mp_thread = new std::thread(&AbstractThread::WaitForStartAndExecute, this);
  while (!m_createdEvent.getState() && !m_finishEvent.getState()) m_createdEvent.waitNoReset(100);
}

AbstractThread::~AbstractThread() {
  auto* t = static_cast<std::thread*>(mp_thread);
  if (t->get_id() == std::this_thread::get_id()) {
    coreRelAssertReport(L"static_cast<std::thread*>(mp_thread)->get_id() != std::this_thread::get_id()", kThreadSrc,
                        276);
    t->detach();
  } else {
    if (m_startEvent.getState()) {
      if (!m_finishEvent.getState()) m_finishEvent.waitNoReset(500);
    } else {
      // The body only ends after run(): a thread that was never started is let go
      // without running its body (the derived object is already gone).
      m_bIsStopped = true;
      m_neverRun = true;
      m_startEvent.signal();
    }
    if (t->joinable()) t->join();
  }
  delete t;
  delete[] mp_uniqueName;
}

void AbstractThread::run() { m_startEvent.signal(); }

void AbstractThread::wait(int milliSecs) {
  if (milliSecs == 0)
    m_finishEvent.waitNoReset();
  else
    m_finishEvent.waitNoReset(milliSecs);
}

void AbstractThread::sleep(long long milliSeconds) {
  if (milliSeconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliSeconds));
}

void AbstractThread::setUniqueIdentifiers() {
  m_systemThreadId = static_cast<unsigned long long>(getThreadId());
  std::wstring name = L"H" + hostName() + L"_P" + std::to_wstring(getPid()) + L"_T" +
                      std::to_wstring(static_cast<unsigned long long>(m_systemThreadId));
  mp_uniqueName = coreHeapCopy(name.c_str());
}

void* AbstractThread::WaitForStartAndExecute(void* v) {
  auto* thr = static_cast<AbstractThread*>(v);
  try {
    CoreSession::setSession(&thr->m_rSession);
    thr->setUniqueIdentifiers();
    thr->m_createdEvent.signal();
    thr->m_startEvent.waitNoReset();
    if (!thr->m_neverRun) (*thr)();
  } catch (const CoreException& e) {
    threadError(201, L"<THREAD> CoreException: ", e.getMessage());
  } catch (const wchar_t* s) {
    threadError(207, L"<THREAD> C-string exception: ", s ? s : L"<null>");
  } catch (const std::bad_alloc&) {
    threadError(213, L"<THREAD> caught std::bad_alloc");
  } catch (const std::exception& e) {
    threadError(219, L"<THREAD> std::exception: ", RT::widen(e.what()));
  } catch (int i) {
    threadError(225, L"<THREAD> int exception: ", std::to_wstring(i));
  } catch (...) {
    threadError(231, L"<THREAD> unknown exception");
  }
  try {
    CoreSession::setSession(nullptr);
  } catch (...) {
  }
  thr->m_finishEvent.signal();
  return nullptr;
}

}  // namespace CORE

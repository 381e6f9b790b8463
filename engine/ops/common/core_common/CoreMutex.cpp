#include "core_common/CoreMutex.h"

#include <cwchar>
#include <system_error>

#include "core_common/CoreSession.h"

namespace CORE {

wchar_t* coreHeapCopy(const wchar_t* text) {
  if (!text) return nullptr;
  std::size_t n = std::wcslen(text);
  auto* p = new wchar_t[n + 1];
  std::wmemcpy(p, text, n + 1);
  return p;
}

CoreMutex::CoreMutex(const wchar_t* description) : mp_mutex(new pthread_mutex_t), m_pDescription(nullptr) {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(mp_mutex, &attr);
  pthread_mutexattr_destroy(&attr);
  if (!description)
    coreRelAssertReport(L"description", L"core_common/core_mutex", 17);
  else
    m_pDescription = coreHeapCopy(description);
}

CoreMutex::~CoreMutex() {
  pthread_mutex_destroy(mp_mutex);
  delete mp_mutex;
  delete[] m_pDescription;
}

void CoreMutex::lock() {
  int rc = pthread_mutex_lock(mp_mutex);
  if (rc != 0) throw std::system_error(rc, std::system_category(), "CoreMutex::lock");
  m_owner.store(pthread_self(), std::memory_order_relaxed);
  ++m_nHolds;
}

void CoreMutex::unlock() {
  if (!pthread_equal(m_owner.load(std::memory_order_relaxed), pthread_self()) || m_nHolds == 0) return;
  if (--m_nHolds == 0) m_owner.store(0, std::memory_order_relaxed);
  (void)pthread_mutex_unlock(mp_mutex);
}

}  // namespace CORE

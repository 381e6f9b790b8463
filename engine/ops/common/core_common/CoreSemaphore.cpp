#include "core_common/CoreSemaphore.h"

namespace CORE {

CoreSemaphore::CoreSemaphore(unsigned long long nInitialCount)
    : m_mutex(L"CoreSemaphore"), m_condition(false, nullptr), m_nCount(0) {
  CoreMutex::Locker l(m_mutex);
  m_nCount = nInitialCount;
}

void CoreSemaphore::wait() {
  m_mutex.lock();
  while (m_nCount == 0) {
    m_mutex.unlock();
    m_condition.wait();
    m_mutex.lock();
  }
  --m_nCount;
  // Units left over: pass the wake-up on, so a waiter whose event was consumed
  // by another one does not sleep past an available unit.
  bool more = m_nCount > 0;
  m_mutex.unlock();
  if (more) m_condition.signal();
}

void CoreSemaphore::release() {
  m_mutex.lock();
  ++m_nCount;
  m_mutex.unlock();
  m_condition.signal();
}

}  // namespace CORE

// Named recursive mutex of the engine. An unlock by a thread that does not
// hold the mutex has no effect.
#pragma once

#include <pthread.h>

#include <atomic>

namespace CORE {

class CoreMutex {
public:
  explicit CoreMutex(const wchar_t* description);
  ~CoreMutex();
  CoreMutex(const CoreMutex&) = delete;
  CoreMutex& operator=(const CoreMutex&) = delete;

  void lock();
  void unlock();
  const wchar_t* getDescription() const { return m_pDescription; }

  class Locker {
  public:
    explicit Locker(CoreMutex& m) : m_pMutex(&m) { m_pMutex->lock(); }
    explicit Locker(CoreMutex* m) : m_pMutex(m) { m_pMutex->lock(); }
    ~Locker() { m_pMutex->unlock(); }
    Locker(const Locker&) = delete;
    Locker& operator=(const Locker&) = delete;

  private:
    CoreMutex* m_pMutex;
  };

private:
  pthread_mutex_t* mp_mutex;
  wchar_t* m_pDescription;
  // Holder and hold count, so that an unlock by another thread is ignored
  // without touching the system mutex.
  std::atomic<pthread_t> m_owner{0};
  unsigned long m_nHolds = 0;
};

// Copies a wide text onto the general heap (null stays null).
wchar_t* coreHeapCopy(const wchar_t* text);

}  // namespace CORE

// Named recursive mutex of the engine. An unlock by a thread that does not
// hold the mutex has no effect.
#pragma once

#include <pthread.h>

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
};

// Copies a wide text onto the general heap (null stays null).
wchar_t* coreHeapCopy(const wchar_t* text);

}  // namespace CORE

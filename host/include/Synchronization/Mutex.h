// Named mutexes and read-write locks. Names and component numbers are for
// diagnostics only. Neither lock is recursive.
#pragma once

#include <mutex>
#include <shared_mutex>

#include "zfnhost/Export.h"

namespace Execution {
class Context;
}

namespace Synchronization {

class ZFNHOST_API Mutex {
public:
  explicit Mutex(const char* name = "", int component = 0);
  ~Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void lock() { m_mutex.lock(); }
  void unlock() { m_mutex.unlock(); }
  bool tryLock() { return m_mutex.try_lock(); }
  bool try_lock() { return m_mutex.try_lock(); }
  const char* getName() const { return m_name; }

  // Scoped lock of a mutex.
  class ScopedLock {
  public:
    explicit ScopedLock(Mutex& m) : m_m(m) { m_m.lock(); }
    ~ScopedLock() { m_m.unlock(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

  private:
    Mutex& m_m;
  };

private:
  std::mutex m_mutex;
  const char* m_name;
};

class ZFNHOST_API ReadWriteLock {
public:
  explicit ReadWriteLock(const char* name = "", bool deadlockDetection = false);
  ~ReadWriteLock();
  ReadWriteLock(const ReadWriteLock&) = delete;
  ReadWriteLock& operator=(const ReadWriteLock&) = delete;

  void lockExclusive() { m_lock.lock(); }
  void unlockExclusive() { m_lock.unlock(); }
  void lockShared() { m_lock.lock_shared(); }
  void unlockShared() { m_lock.unlock_shared(); }
  // std::shared_lock / std::unique_lock compatible names.
  void lock() { m_lock.lock(); }
  void unlock() { m_lock.unlock(); }
  void lock_shared() { m_lock.lock_shared(); }
  void unlock_shared() { m_lock.unlock_shared(); }
  const char* getName() const { return m_name; }

private:
  std::shared_mutex m_lock;
  const char* m_name;
};

// Locks on construction, unlocks on destruction; may live on the heap.
class ZFNHOST_API LockedScope {
public:
  explicit LockedScope(Mutex& mutex, Execution::Context* context = nullptr);
  ~LockedScope();
  LockedScope(const LockedScope&) = delete;
  LockedScope& operator=(const LockedScope&) = delete;

private:
  Mutex& m_mutex;
};

// Shared and exclusive scopes of a read-write lock.
class ZFNHOST_API SharedLockedScope {
public:
  explicit SharedLockedScope(ReadWriteLock& lock) : m_lock(lock) { m_lock.lockShared(); }
  ~SharedLockedScope() { m_lock.unlockShared(); }
  SharedLockedScope(const SharedLockedScope&) = delete;
  SharedLockedScope& operator=(const SharedLockedScope&) = delete;

private:
  ReadWriteLock& m_lock;
};

class ZFNHOST_API ExclusiveLockedScope {
public:
  explicit ExclusiveLockedScope(ReadWriteLock& lock) : m_lock(lock) { m_lock.lockExclusive(); }
  ~ExclusiveLockedScope() { m_lock.unlockExclusive(); }
  ExclusiveLockedScope(const ExclusiveLockedScope&) = delete;
  ExclusiveLockedScope& operator=(const ExclusiveLockedScope&) = delete;

private:
  ReadWriteLock& m_lock;
};

}  // namespace Synchronization

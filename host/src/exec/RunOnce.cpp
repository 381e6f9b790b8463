// Run-once and the named locks.
#include "Execution/RunOnce.h"

#include <condition_variable>
#include <mutex>

#include "Synchronization/Mutex.h"

namespace {
std::mutex g_onceMutex;
std::condition_variable g_onceDone;
}  // namespace

namespace Execution {

void runOnceSlow(RunOnceFunction function, void* argument, RunOnceFlag& flag) {
  std::unique_lock<std::mutex> lock(g_onceMutex);
  for (;;) {
    int s = flag.state.load(std::memory_order_acquire);
    if (s == 2) return;
    if (s == 0) break;
    g_onceDone.wait(lock);
  }
  flag.state.store(1, std::memory_order_relaxed);
  lock.unlock();
  try {
    function(argument);
  } catch (...) {
    lock.lock();
    flag.state.store(0, std::memory_order_release);
    g_onceDone.notify_all();
    throw;
  }
  lock.lock();
  flag.state.store(2, std::memory_order_release);
  g_onceDone.notify_all();
}

}  // namespace Execution

namespace Synchronization {

Mutex::Mutex(const char* name, int) : m_name(name ? name : "") {}
Mutex::~Mutex() = default;

ReadWriteLock::ReadWriteLock(const char* name, bool) : m_name(name ? name : "") {}
ReadWriteLock::~ReadWriteLock() = default;

LockedScope::LockedScope(Mutex& mutex, Execution::Context*) : m_mutex(mutex) { m_mutex.lock(); }
LockedScope::~LockedScope() { m_mutex.unlock(); }

}  // namespace Synchronization

/*
 * Queues type-erased objects under a mutex and destroys them on one background thread, started on
 * first need. When stopping has begun, or the thread or queue entry cannot be had, the caller's
 * thread destroys the object instead. The destructor sets the stop flag, wakes the thread and
 * joins it.
 */
#include "services/kibLateRelease.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace ZFN_KIB {

namespace {

using Release = std::pair<void*, void (*)(void*)>;

class LateReleaser {
public:
  ~LateReleaser() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
    for (const Release& r : m_queue) r.second(r.first);
  }

  void hand(void* object, void (*destroy)(void*)) noexcept {
    try {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (!m_stopping) {
        if (!m_thread.joinable()) m_thread = std::thread([this] { run(); });
        m_queue.emplace_back(object, destroy);
        m_wake.notify_one();
        return;
      }
    } catch (...) {  // no thread or no room in the queue: freed here
    }
    destroy(object);
  }

private:
  void run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
      m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
      // The queue can be empty here only when stopping, so everything queued is destroyed before
      // the thread ends.
      if (m_queue.empty()) return;
      const Release r = m_queue.front();
      m_queue.pop_front();
      // Destruction runs unlocked, so callers can queue more objects meanwhile.
      lock.unlock();
      r.second(r.first);
      lock.lock();
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<Release> m_queue;
  std::thread m_thread;
  bool m_stopping = false;
};

LateReleaser& releaser() {
  static LateReleaser r;
  return r;
}

}  // namespace

void kibReleaseLaterErased(void* object, void (*destroy)(void*)) noexcept { releaser().hand(object, destroy); }

}  // namespace ZFN_KIB

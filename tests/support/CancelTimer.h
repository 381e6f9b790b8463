// The host's cancel of a running call, raised from another thread: the
// calling thread's transaction gets its cancel flag after a delay unless the
// call has ended by then. The long-call tests of both libraries time their
// calls against it.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <limits>
#include <thread>

#include <Execution/Context.h>

namespace zfntest {

// How long after the cancel a call may still run: a second; under the
// sanitizers, which run the same work five to ten times slower between two
// polls, three.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr double kStopWithin = 3.0;
#else
inline constexpr double kStopWithin = 1.0;
#endif

// Whether the address sanitizer runs the test: its redzones and the
// quarantine of freed blocks make the process far larger than what a call
// takes, so that a limit only a few MiB above a call's need cannot hold there.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitized = true;
#else
inline constexpr bool kAddressSanitized = false;
#endif

class CancelTimer {
public:
  // after > 0: the flag is raised `after` seconds from now; 0: never. The
  // flag is cleared first, and again when the timer ends.
  explicit CancelTimer(double after)
      : m_transaction(Execution::Context::createSelf().ensureTransaction()), m_start(Clock::now()) {
    m_transaction.set_cancel_flag(false);
    if (after > 0)
      m_thread = std::thread([this, after] {
        const auto until = m_start + std::chrono::duration<double>(after);
        while (!m_done.load() && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!m_done.load()) m_transaction.set_cancel_flag(true);
      });
  }
  ~CancelTimer() { stop(); }
  CancelTimer(const CancelTimer&) = delete;
  CancelTimer& operator=(const CancelTimer&) = delete;

  // Ends the timer (the call has returned): seconds since it started.
  double stop() {
    if (!m_stopped) {
      m_seconds = std::chrono::duration<double>(Clock::now() - m_start).count();
      m_done.store(true);
      if (m_thread.joinable()) m_thread.join();
      m_transaction.set_cancel_flag(false);
      m_stopped = true;
    }
    return m_seconds;
  }

private:
  using Clock = std::chrono::steady_clock;
  norq::Transaction& m_transaction;
  Clock::time_point m_start;
  std::atomic<bool> m_done{false};
  std::thread m_thread;
  bool m_stopped = false;
  double m_seconds = 0;
};

// The host's cancel of a running call raised from another thread at a
// moment of the call's own instead of the clock's: once `event()` holds
// (asked every millisecond: a node of its allocators has taken a size, a job
// of a step has started), and then, with `delay` > 0, that many seconds
// later (never for a delay of infinity: the call is only timed), unless the
// call has ended by then. The flag is cleared first, and again when the
// watch ends.
class CancelOnEvent {
public:
  explicit CancelOnEvent(std::function<bool()> event, double delay = 0)
      : m_transaction(Execution::Context::createSelf().ensureTransaction()) {
    m_transaction.set_cancel_flag(false);
    m_thread = std::thread([this, event = std::move(event), delay] {
      while (!m_done.load() && !event()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (m_done.load()) return;
      m_eventAt = Clock::now();
      m_event.store(true);
      if (delay == std::numeric_limits<double>::infinity()) return;
      const auto until = m_eventAt + std::chrono::duration<double>(delay);
      while (!m_done.load() && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (m_done.load()) return;
      m_cancelledAt = Clock::now();
      m_transaction.set_cancel_flag(true);
      m_cancelled.store(true);
    });
  }
  ~CancelOnEvent() { stop(); }
  CancelOnEvent(const CancelOnEvent&) = delete;
  CancelOnEvent& operator=(const CancelOnEvent&) = delete;

  // Ends the watch (the call has returned): the seconds from the cancel to
  // now, or a negative number when the call ended before the cancel.
  double stop() {
    if (!m_stopped) {
      const Clock::time_point end = Clock::now();
      m_done.store(true);
      if (m_thread.joinable()) m_thread.join();
      m_transaction.set_cancel_flag(false);
      m_seconds = m_cancelled.load() ? std::chrono::duration<double>(end - m_cancelledAt).count() : -1.0;
      m_sinceEvent = m_event.load() ? std::chrono::duration<double>(end - m_eventAt).count() : -1.0;
      m_stopped = true;
    }
    return m_seconds;
  }
  // After stop: the seconds from the event to the end, negative without one.
  double sinceEvent() const { return m_sinceEvent; }

private:
  using Clock = std::chrono::steady_clock;
  norq::Transaction& m_transaction;
  std::atomic<bool> m_done{false}, m_event{false}, m_cancelled{false};
  Clock::time_point m_eventAt, m_cancelledAt;
  std::thread m_thread;
  bool m_stopped = false;
  double m_seconds = -1.0, m_sinceEvent = -1.0;
};

}  // namespace zfntest

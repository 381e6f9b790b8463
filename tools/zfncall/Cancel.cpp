#include "Cancel.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>

#include "Execution/Context.h"

namespace zfncall {

namespace {

// Seconds a cancelled call may take to return before zfncall ends anyway.
constexpr double kStopGraceSeconds = 1.5;
constexpr auto kWatchStep = std::chrono::milliseconds(20);

// Read by the signal handler: only lock-free atomics and fixed buffers.
std::atomic<norq::Transaction*> g_running{nullptr};
std::atomic<int> g_signal{0};
// While the outputs move into place: a signal waits in g_held.
std::atomic<bool> g_holding{false};
std::atomic<int> g_held{0};
// The temporaries of the outputs being written: removed when a signal ends
// zfncall. A slot's path is complete before its flag is set.
constexpr int kWritingSlots = 64;
std::atomic<bool> g_writing[kWritingSlots];
char g_writingPath[kWritingSlots][PATH_MAX + 1];

void say(const char* text) {
  const ssize_t n = ::write(STDERR_FILENO, text, std::strlen(text));
  (void)n;
}

// Async-signal-safe: the temporaries of the outputs being written go.
void removeFilesBeingWritten() {
  for (int k = 0; k < kWritingSlots; ++k)
    if (g_writing[k].load()) ::unlink(g_writingPath[k]);
}

void onSignal(int sig) {
  int none = 0;
  if (g_holding.load()) {
    g_held.compare_exchange_strong(none, sig);
    return;
  }
  norq::Transaction* t = g_running.load();
  if (t != nullptr && g_signal.compare_exchange_strong(none, sig)) {
    t->set_cancel_flag(true);
    say("zfncall: stopping the call (a second signal ends zfncall at once)\n");
    return;
  }
  removeFilesBeingWritten();
  ::_exit(128 + sig);
}

}  // namespace

void installStopHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
    // A file-size limit (ulimit -f) makes a write fail with EFBIG instead of
    // ending zfncall, so that the output's temporary is removed.
    ::signal(SIGXFSZ, SIG_IGN);
  });
}

HeldStops::HeldStops() { g_holding.store(true); }

HeldStops::~HeldStops() {
  g_holding.store(false);
  if (const int sig = g_held.exchange(0)) ::raise(sig);
}

void addFileBeingWritten(const std::string& path) {
  if (path.empty() || path.size() > PATH_MAX) return;
  for (int k = 0; k < kWritingSlots; ++k)
    if (!g_writing[k].load()) {
      std::memcpy(g_writingPath[k], path.c_str(), path.size() + 1);
      g_writing[k].store(true);
      return;
    }
}

void clearFilesBeingWritten() {
  for (int k = 0; k < kWritingSlots; ++k) g_writing[k].store(false);
}

// A thread that raises the cancel when the time limit has passed, and ends
// zfncall when the call has not returned within the grace after a cancel.
struct CallStopScope::Watch {
  std::string function;
  double timeout;
  double shownTimeout;
  norq::Transaction* transaction;
  std::mutex mutex;
  std::condition_variable wake;
  bool done = false;
  std::string reason;
  std::atomic<bool> stopped{false};
  std::thread thread;

  void run() {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    Clock::time_point cancelledAt{};
    bool cancelled = false;
    std::unique_lock<std::mutex> lock(mutex);
    while (!wake.wait_for(lock, kWatchStep, [&] { return done; })) {
      const auto now = Clock::now();
      if (!cancelled && timeout > 0 && std::chrono::duration<double>(now - start).count() >= timeout) {
        cancelled = true;
        cancelledAt = now;
        std::ostringstream text;
        text << "the --timeout of " << shownTimeout << " s";
        reason = text.str();
        stopped.store(true);
        transaction->set_cancel_flag(true);
      } else if (!cancelled && g_signal.load() != 0) {
        cancelled = true;
        cancelledAt = now;
        reason = g_signal.load() == SIGINT ? "SIGINT" : "SIGTERM";
        stopped.store(true);
      }
      if (cancelled && std::chrono::duration<double>(now - cancelledAt).count() >= kStopGraceSeconds) {
        removeFilesBeingWritten();
        std::cerr << "zfncall: " << function << " did not stop within " << kStopGraceSeconds << " s of the cancel ("
                  << reason << "); zfncall ends\n";
        std::cerr.flush();
        ::_exit(1);
      }
    }
  }
};

CallStopScope::CallStopScope(std::string function, double timeoutSeconds, double shownTimeout) : m_watch(new Watch) {
  installStopHandlers();
  m_watch->function = std::move(function);
  m_watch->timeout = timeoutSeconds;
  m_watch->shownTimeout = shownTimeout != 0 ? shownTimeout : timeoutSeconds;
  m_watch->transaction = &Execution::Context::createSelf().ensureTransaction();
  m_watch->transaction->set_cancel_flag(false);
  g_signal.store(0);
  g_running.store(m_watch->transaction);
  m_watch->thread = std::thread([w = m_watch] { w->run(); });
}

CallStopScope::~CallStopScope() {
  g_running.store(nullptr);
  {
    std::lock_guard<std::mutex> lock(m_watch->mutex);
    m_watch->done = true;
  }
  m_watch->wake.notify_all();
  m_watch->thread.join();
  m_watch->transaction->set_cancel_flag(false);
  delete m_watch;
}

std::string CallStopScope::reason() const {
  std::lock_guard<std::mutex> lock(m_watch->mutex);
  if (m_watch->reason.empty() && g_signal.load() != 0) return g_signal.load() == SIGINT ? "SIGINT" : "SIGTERM";
  return m_watch->reason;
}

bool CallStopScope::stopped() const { return m_watch->stopped.load() || g_signal.load() != 0; }

namespace {
double steadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

struct InputDeadline::Watch {
  std::mutex mutex;
  std::condition_variable wake;
  bool done = false;
  std::thread thread;
};

InputDeadline::InputDeadline(std::string function, double timeoutSeconds)
    : m_seconds(timeoutSeconds), m_startSeconds(steadySeconds()) {
  if (timeoutSeconds <= 0) return;
  m_watch = new Watch;
  m_watch->thread = std::thread([w = m_watch, function = std::move(function), timeoutSeconds] {
    std::unique_lock<std::mutex> lock(w->mutex);
    if (w->wake.wait_for(lock, std::chrono::duration<double>(timeoutSeconds), [&] { return w->done; })) return;
    std::cerr << "zfncall: " << function << ": the inputs were not read within the --timeout of " << timeoutSeconds
              << " s; zfncall ends\n";
    std::cerr.flush();
    ::_exit(1);
  });
}

InputDeadline::~InputDeadline() {
  if (m_watch == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(m_watch->mutex);
    m_watch->done = true;
  }
  m_watch->wake.notify_all();
  m_watch->thread.join();
  delete m_watch;
}

double InputDeadline::remaining() const {
  if (m_seconds <= 0) return 0;
  return std::max(m_seconds - (steadySeconds() - m_startSeconds), 1e-3);
}

}  // namespace zfncall

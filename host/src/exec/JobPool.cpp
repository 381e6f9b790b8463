// The worker pool (see JobPool.h).
#include "JobPool.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>

#include "HostSettings.h"
#include "zfnhost/TestHooks.h"

namespace zfnhost {
namespace detail {

namespace {
// How long an idle worker watches for the next batch before it sleeps.
constexpr auto kWatch = std::chrono::microseconds(300);
std::atomic<unsigned> g_coreHint{0};
std::once_flag g_coresOnce;
}  // namespace

void loadCoresEnvironment() {
  unsigned hw = std::thread::hardware_concurrency();
  unsigned hint = hw == 0 ? 1 : hw;
  if (auto v = envText("ZFN_CORES")) {
    auto n = parseUnsigned(*v);
    if (n && *n >= 1 && *n <= 4096) {
      hint = static_cast<unsigned>(*n);
    } else {
      std::fprintf(stderr, "zfnhost: ignoring ZFN_CORES='%s' (not a count from 1 to 4096)\n", v->c_str());
    }
  }
  g_coreHint.store(hint);
}

unsigned coreHint() {
  std::call_once(g_coresOnce, loadCoresEnvironment);
  return g_coreHint.load(std::memory_order_relaxed);
}

}  // namespace detail

namespace test {
void setCoreHint(unsigned hint) {
  detail::coreHint();  // the environment is read first, so it does not overwrite the value later
  detail::g_coreHint.store(hint);
}
}  // namespace test

namespace detail {

Batch::~Batch() {
  if (m_started) {
    try {
      wait();
    } catch (...) {
    }
  }
}

void Batch::add(std::unique_ptr<Task> task) {
  m_pending.push_back(task.get());
  m_tasks.push_back(std::move(task));
}

void Batch::start() {
  if (m_pending.empty()) return;
  std::vector<Task*> tasks;
  tasks.swap(m_pending);
  m_started = true;
  Pool::instance().submit(*this, std::move(tasks), &Execution::Context::createSelf());
}

void Batch::wait() { Pool::instance().wait(*this); }

std::exception_ptr Batch::takeError() {
  std::exception_ptr e;
  std::swap(e, m_error);
  return e;
}

Pool& Pool::instance() {
  static Pool pool;
  return pool;
}

Pool::Pool() {
  unsigned hint = coreHint();
  unsigned workers = hint > 1 ? hint - 1 : 0;
  m_threads.reserve(workers);
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  if (workers > 0 && sched_getaffinity(0, sizeof(cpus), &cpus) == 0)
    m_watch = static_cast<unsigned>(CPU_COUNT(&cpus)) > workers;
  for (unsigned i = 0; i < workers; ++i) m_threads.emplace_back([this] { workerLoop(); });
}

Pool::~Pool() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
  }
  m_work.notify_all();
  for (auto& t : m_threads) t.join();
}

void Pool::submit(Batch& batch, std::vector<Task*>&& tasks, Execution::Context* starter) {
  if (tasks.empty()) return;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    batch.m_starter = starter;
    for (Task* t : tasks) batch.m_queue.push_back(t);
    m_submits.fetch_add(1, std::memory_order_release);
    batch.m_outstanding += tasks.size();
    if (!batch.m_ready) {
      batch.m_ready = true;
      m_readyBatches.push_back(&batch);
    }
  }
  // One wake-up per task (at most one per worker): a small batch does not
  // wake every idle worker only for most of them to find nothing to run.
  const std::size_t wake = std::min<std::size_t>(tasks.size(), m_threads.size());
  for (std::size_t i = 0; i < wake; ++i) m_work.notify_one();
}

void Pool::runOne(Batch& batch, std::unique_lock<std::mutex>& lock) {
  Task* task = batch.m_queue.front();
  batch.m_queue.pop_front();
  if (batch.m_queue.empty() && batch.m_ready) {
    batch.m_ready = false;
    m_readyBatches.erase(std::find(m_readyBatches.begin(), m_readyBatches.end(), &batch));
  }
  Execution::Context* starter = batch.m_starter;
  lock.unlock();

  bool again = false;
  std::exception_ptr error;
  {
    Execution::Context::Adopt adopt(starter);
    try {
      again = task->execute(*starter);
    } catch (...) {
      error = std::current_exception();
      again = false;
    }
  }

  lock.lock();
  if (error && !batch.m_error) batch.m_error = error;
  if (again) {
    batch.m_queue.push_back(task);
    m_submits.fetch_add(1, std::memory_order_release);
    if (!batch.m_ready) {
      batch.m_ready = true;
      m_readyBatches.push_back(&batch);
    }
    m_work.notify_one();
    batch.m_changed.notify_all();
  } else {
    // After this the waiter may destroy the batch once the lock is released.
    if (--batch.m_outstanding == 0) batch.m_changed.notify_all();
  }
}

void Pool::wait(Batch& batch) {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    if (!batch.m_queue.empty()) {
      runOne(batch, lock);
    } else if (batch.m_outstanding == 0) {
      return;
    } else {
      batch.m_changed.wait(lock);
    }
  }
}

bool Pool::watch(std::unique_lock<std::mutex>& lock) {
  ++m_watching;
  const std::uint64_t seen = m_submits.load(std::memory_order_acquire);
  lock.unlock();
  const auto until = std::chrono::steady_clock::now() + kWatch;
  bool submitted = false;
  for (unsigned look = 1;; ++look) {
    if (m_submits.load(std::memory_order_acquire) != seen) {
      submitted = true;
      break;
    }
    sched_yield();
    if (look % 16 == 0 && std::chrono::steady_clock::now() > until) break;
  }
  lock.lock();
  --m_watching;
  // a batch submitted after the last look is seen here, under the mutex
  return submitted || !m_readyBatches.empty() || m_stop;
}

void Pool::workerLoop() {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    if (m_stop) return;
    if (m_readyBatches.empty()) {
      if (m_watch && m_watching == 0 && watch(lock)) continue;
      m_work.wait(lock);
      continue;
    }
    runOne(*m_readyBatches.front(), lock);
  }
}

}  // namespace detail
}  // namespace zfnhost

// The session's FIFO thread pool: every task runs, order of start, failures
// reported on the handle, destruction with pending tasks cancels their handles.
#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <cwchar>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "SessionTestScope.h"
#include "core_common/CoreMemoryManager.h"
#include "core_common/CoreSemaphore.h"
#include "core_common/CoreThreadPool.h"

namespace thread_pool_test {

using namespace CORE;

namespace {
struct CountTask : CoreTask {
  explicit CountTask(std::atomic<int>& c) : counter(c) {}
  void operator()() override { ++counter; }
  std::atomic<int>& counter;
};

struct OrderTask : CoreTask {
  OrderTask(std::vector<int>& o, std::mutex& m, int i) : order(o), lock(m), id(i) {}
  void operator()() override {
    std::lock_guard<std::mutex> g(lock);
    order.push_back(id);
  }
  std::vector<int>& order;
  std::mutex& lock;
  int id;
};

struct GateTask : CoreTask {
  explicit GateTask(CoreCondition& g) : gate(g) {}
  void operator()() override {
    started = true;
    gate.waitNoReset();
  }
  CoreCondition& gate;
  std::atomic<bool> started{false};
};

struct ThrowTask : CoreTask {
  void operator()() override { throw std::runtime_error("task broke"); }
};

// Bytes of the session's blocks in use after a collection: the used bytes
// of every size class of every heap of the calling thread's session, as the
// memory manager's report lists them ("size | nr mem | nr mem pct% | nr mem
// pct%", the last pair the blocks in use).
CoreSizeType usedBytes(CoreMemoryManager& mm) {
  mm.GarbageCollection(false);
  std::wostringstream report;
  mm.report(report);
  std::wistringstream lines(report.str());
  std::wstring line;
  CoreSizeType used = 0;
  while (std::getline(lines, line)) {
    std::wistringstream row(line);
    unsigned long long size = 0, total = 0, totalBytes = 0, free = 0, freeBytes = 0, nr = 0, bytes = 0;
    wchar_t bar1 = 0, bar2 = 0, bar3 = 0;
    std::wstring freeShare;
    if (row >> size >> bar1 >> total >> totalBytes >> bar2 >> free >> freeBytes >> freeShare >> bar3 >> nr >> bytes &&
        bar1 == L'|' && bar2 == L'|' && bar3 == L'|')
      used += bytes;
  }
  return used;
}
}  // namespace

TEST(ThreadPool, WithoutWorkersTasksRunOnTheAddingThread) {
  SessionTestScope scope;
  CoreThreadPool pool(0, NO_AFFINITY);
  EXPECT_EQ(std::wstring(pool.getLockName()), L"ThreadPool_S" + std::to_wstring(scope.session->getId()) + L"_T0");
  std::atomic<int> c{0};
  CountTask t(c);
  TaskHandle h = pool.add(t);
  EXPECT_TRUE(h.isFinished());
  EXPECT_FALSE(h.hasFailed());
  EXPECT_EQ(c.load(), 1);
  EXPECT_EQ(pool.getNrOfFinishedTasks(), 1u);
  EXPECT_EQ(pool.getNrOfWorkingThreads(), 0u);
  pool.waitUntilAllTasksFinished();
}

TEST(ThreadPool, AllTasksRunAndStartInOrder) {
  SessionTestScope scope;
  {
    CoreThreadPool pool(4, NO_AFFINITY);
    EXPECT_EQ(pool.getNrOfThreads(), 4u);
    std::atomic<int> c{0};
    std::vector<CountTask> tasks(200, CountTask(c));
    TaskHandleVector hs;
    for (auto& t : tasks) hs.push_back(pool.add(t));
    pool.waitUntilTasksFinished(hs);
    pool.waitUntilAllTasksFinished();
    EXPECT_EQ(c.load(), 200);
    EXPECT_EQ(pool.getNrOfFinishedTasks(), 200u);
  }
  {
    CoreThreadPool pool(1, NO_AFFINITY);
    std::vector<int> order;
    std::mutex m;
    std::vector<OrderTask> tasks;
    for (int i = 0; i < 20; ++i) tasks.emplace_back(order, m, i);
    TaskHandleVector hs;
    for (auto& t : tasks) hs.push_back(pool.add(t));
    pool.waitUntilTasksFinished(hs);
    std::vector<int> expected;
    for (int i = 0; i < 20; ++i) expected.push_back(i);
    EXPECT_EQ(order, expected);
  }
}

TEST(ThreadPool, FailedTaskIsReportedOnItsHandle) {
  SessionTestScope scope;
  MessageCapture cap(scope.msgMgr());
  CoreThreadPool pool(2, NO_AFFINITY);
  ThrowTask bad;
  std::atomic<int> c{0};
  CountTask good(c);
  TaskHandle hb = pool.add(bad);
  TaskHandle hg = pool.add(good);
  hb.wait();
  hg.wait();
  EXPECT_TRUE(hb.hasFailed());
  EXPECT_FALSE(hb.isCancelled());
  EXPECT_FALSE(hg.hasFailed());
  pool.waitUntilAllTasksFinished();
  EXPECT_TRUE(cap.contains("CoreThreadPool::executeTask(): caught std::exception: task broke"));
}

TEST(ThreadPool, DestroyingThePoolCancelsPendingTasks) {
  SessionTestScope scope;
  CoreCondition gate(false, L"gate");
  GateTask blocker(gate);
  std::atomic<int> c{0};
  std::vector<CountTask> pending(5, CountTask(c));
  TaskHandleVector hs;
  std::thread waiter;
  std::atomic<bool> waiterDone{false};
  {
    auto* pool = new CoreThreadPool(1, NO_AFFINITY);
    TaskHandle hb = pool->add(blocker);
    for (auto& t : pending) hs.push_back(pool->add(t));
    while (!blocker.started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Somebody waits on a task that will never run.
    waiter = std::thread([&] {
      hs.back().wait();
      waiterDone = true;
    });
    std::thread releaser([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      gate.signal();
    });
    delete pool;  // drops the five pending tasks, waits for the running one
    releaser.join();
    EXPECT_TRUE(hb.isFinished());
    EXPECT_FALSE(hb.isCancelled());
  }
  waiter.join();
  EXPECT_TRUE(waiterDone);
  for (auto& h : hs) {
    EXPECT_TRUE(h.isFinished());
    EXPECT_TRUE(h.isCancelled());
  }
  EXPECT_EQ(c.load(), 0);
}

TEST(ThreadPool, GrowShrinkAndSessionSingleton) {
  SessionTestScope scope;
  auto& pool = scope.session->getSessionSingleton<ThreadPoolSessionSingleton>();
  EXPECT_EQ(pool.getNrOfThreads(), 0u);
  EXPECT_EQ(pool.increaseNumberOfThreadsBy(3), 3u);
  EXPECT_EQ(pool.reduceToMinimalNumberOfThreads(), 0u);
  EXPECT_EQ(pool.increaseNumberOfThreadsBy(1), 1u);
  CoreCondition gate(false, L"gate");
  GateTask busy(gate);
  TaskHandle h = pool.add(busy);
  while (!busy.started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(pool.reduceToMinimalNumberOfThreads(), 1u);  // the busy worker stays
  gate.signal();
  h.wait();
  std::atomic<int> c{0};
  CountTask t(c);
  pool.add(t).wait();
  EXPECT_EQ(c.load(), 1);
  pool.setNewThreadsAllowed(false);
  EXPECT_EQ(pool.increaseNumberOfThreadsBy(3), 1u);
}

TEST(ThreadPool, WorkersRunInThePoolSession) {
  SessionTestScope scope;
  struct SessionTask : CoreTask {
    void operator()() override { seen = CoreSession::getCurrentSessionOrNull(); }
    CoreSession* seen = nullptr;
  } t;
  CoreThreadPool pool(1, NO_AFFINITY);
  pool.add(t).wait();
  EXPECT_EQ(t.seen, scope.session);
}

// The pool's queue, worker list, workers, threads and affinity strategy come
// from the engine memory manager and so count to the pool's session. A pool
// of eight workers: each worker is made on its own thread, whose heap takes an
// allocation unit for it, and the session's blocks in use grow by at least
// the workers, threads and strategy. 200,000 tasks queued behind a busy
// worker grow the session's accounting by at least the queue's entries.
// Before, all of it came from the general heap, outside the session's
// accounting (its figure stayed at one unit).
TEST(ThreadPool, QueueAndWorkersCountToTheSession) {
  SessionTestScope scope;
  CoreMemoryManager& mm = CoreMemoryManager::get();
  mm.GarbageCollection(true);
  const CoreSizeType empty = mm.getAllocatedMemorySize(*scope.session);
  constexpr std::size_t kWorkers = 8;
  const CoreSizeType idle = usedBytes(mm);
  {
    CoreThreadPool pool(kWorkers, NO_AFFINITY);
    ASSERT_EQ(pool.getNrOfThreads(), kWorkers);
    EXPECT_GE(mm.getAllocatedMemorySize(*scope.session), empty + kWorkers * CORE_ALLOCATION_SIZE);
    const CoreSizeType used = usedBytes(mm);
    EXPECT_GE(used, idle + kWorkers * (sizeof(ThreadPoolWorker) + sizeof(ThreadPoolThread) + sizeof(void*)) +
                        sizeof(ThreadPoolAffinityStrategy));
  }
  mm.GarbageCollection(true);
  const CoreSizeType before = mm.getAllocatedMemorySize(*scope.session);
  CoreThreadPool pool(1, NO_AFFINITY);
  CoreCondition gate(false, L"gate");
  GateTask busy(gate);
  TaskHandle first = pool.add(busy);
  while (!busy.started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::atomic<int> c{0};
  CountTask t(c);
  constexpr std::size_t kQueued = 200000;
  for (std::size_t i = 0; i < kQueued; ++i) pool.add(t);
  EXPECT_EQ(pool.getNrOfWaitingTasks(), kQueued);
  EXPECT_GE(mm.getAllocatedMemorySize(*scope.session), before + kQueued * (sizeof(CoreTask*) + sizeof(TaskHandle)));
  gate.signal();
  pool.waitUntilAllTasksFinished();
  first.wait();
  EXPECT_EQ(c.load(), int(kQueued));
}

TEST(Synchronization, RecursiveMutexConditionAndSemaphore) {
  CoreMutex m(L"m");
  m.lock();
  m.lock();
  m.lock();
  std::atomic<bool> got{false};
  std::thread t([&] {
    m.unlock();  // not the owner: no effect
    m.lock();
    got = true;
    m.unlock();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  m.unlock();
  m.unlock();
  EXPECT_FALSE(got);
  m.unlock();
  t.join();
  EXPECT_TRUE(got);

  CoreCondition e(true, nullptr);
  e.wait();
  EXPECT_FALSE(e.getState());
  EXPECT_FALSE(e.wait(0));
  e.signal();
  EXPECT_TRUE(e.waitNoReset(0));
  EXPECT_TRUE(e.getState());

  CoreSemaphore s(2);
  s.wait();
  s.wait();
  std::atomic<int> passed{0};
  std::thread w1([&] {
    s.wait();
    ++passed;
  }),
      w2([&] {
        s.wait();
        ++passed;
      });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(passed.load(), 0);
  s.release();
  s.release();
  w1.join();
  w2.join();
  EXPECT_EQ(passed.load(), 2);
}

}  // namespace thread_pool_test

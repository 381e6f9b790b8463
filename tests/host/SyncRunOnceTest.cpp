// Run-once under contention, failed initialisation, and the named locks.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "Execution/RunOnce.h"
#include "Synchronization/Mutex.h"

namespace sync_run_once_test {

namespace {
// Checks run-once calls and named locks by letting threads compete and then reading shared
// counters. The run-once tests pass plain functions with a context pointer and a flag, and judge
// the result by call counts that live for the whole process. The lock tests join their threads
// before the final checks, so those reads cannot race.
std::atomic<int> g_calls{0};
std::atomic<bool> g_done{false};
void slowInit(void*) {
  g_calls.fetch_add(1);
  // The pause sits between counting and finishing, so a caller that returned without waiting would
  // find g_done still false.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  g_done.store(true);
}
int g_attempts = 0;
void failFirst(int* value) {
  // The count rises before the throw, so the failed call counts too: the first call gives 1 and
  // throws, the second gives 2 and stores 42.
  if (++g_attempts == 1) throw std::runtime_error("first attempt fails");
  *value = 42;
}
}  // namespace

TEST(SyncRunOnce, RunsExactlyOnceAndLateCallersWait) {
  static Execution::RunOnceFlag flag;  // zero storage: not run
  EXPECT_FALSE(flag.done());
  std::atomic<int> sawUnfinished{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      Execution::runOnceUnchecked(&slowInit, nullptr, flag);
      if (!g_done.load()) sawUnfinished.fetch_add(1);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(1, g_calls.load());
  EXPECT_EQ(0, sawUnfinished.load()) << "every caller returns only after the function has run";
  EXPECT_TRUE(flag.done());
  Execution::runOnceUnchecked(&slowInit, nullptr, flag);
  EXPECT_EQ(1, g_calls.load());
}

TEST(SyncRunOnce, AnExceptionLeavesTheFlagUnset) {
  static Execution::RunOnceFlag flag;
  int value = 0;
  EXPECT_THROW(Execution::runOnceUnchecked(&failFirst, &value, flag), std::runtime_error);
  EXPECT_FALSE(flag.done());
  Execution::runOnceUnchecked(&failFirst, &value, flag);
  EXPECT_TRUE(flag.done());
  EXPECT_EQ(42, value);
  EXPECT_EQ(2, g_attempts);
}

TEST(SyncLocks, MutexAndLockedScopeExcludeOtherThreads) {
  Synchronization::Mutex m("ZFN_TEST::Mutex", 38);
  EXPECT_STREQ("ZFN_TEST::Mutex", m.getName());
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20000; ++i) {
        // Thread 0 takes ScopedLock on even i and thread 1 on odd i, so both guard kinds compete
        // for the same mutex.
        if ((i + t) % 2 == 0) {
          Synchronization::Mutex::ScopedLock lock(m);
          ++counter;
        } else {
          auto* scope = new Synchronization::LockedScope(m, nullptr);  // may live on the heap
          ++counter;
          delete scope;
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  // 4 threads times 20000 rounds; counter is a plain long, so overlapping increments could lose
  // some.
  EXPECT_EQ(80000, counter);
  EXPECT_TRUE(m.tryLock());
  m.unlock();
}

TEST(SyncLocks, ReadWriteLockSharesReadersAndExcludesWriters) {
  Synchronization::ReadWriteLock rw("ZFN_TEST::RW", false);
  rw.lockShared();
  rw.lockShared();  // two readers at once
  std::atomic<bool> writerIn{false};
  std::thread writer([&] {
    Synchronization::ExclusiveLockedScope w(rw);
    writerIn.store(true);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(writerIn.load());
  // Both shared holds must go before the join, since the writer waits for them.
  rw.unlockShared();
  rw.unlockShared();
  writer.join();
  EXPECT_TRUE(writerIn.load());
}

}  // namespace sync_run_once_test

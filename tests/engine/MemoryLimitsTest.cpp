// Memory limits of a run (process limit, session limiter) and the memory watcher.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "SessionTestScope.h"
#include "core_common/CoreMemoryManager.h"
#include "core_common/CoreProcessMemory.h"
#include "core_supervisor/CoreMemoryLimits.h"
#include "core_supervisor/CoreOutputItf.h"

namespace memory_limits_test {

using namespace CORE;

namespace {
// Lifts the process-wide limit when the test ends, also when a failed ASSERT leaves it early.
struct ProcessLimitReset {
  ~ProcessLimitReset() { CoreMemoryManager::get().setProcessMemoryLimitInBytes(COREUINT64_UNDEFINED); }
};

// The user pointer is the test's int counter. With countingFree it holds units taken minus units
// given back, so a request that never gets here leaves it unchanged.
void* countingAlloc(std::size_t size, const void*, void* user) {
  ++*static_cast<int*>(user);
  return std::malloc(size);
}
void countingFree(void* p, std::size_t, const void*, void* user) {
  --*static_cast<int*>(user);
  std::free(p);
}
}  // namespace

TEST(MemoryLimits, NoKeyChangesNothing) {
  SessionTestScope scope;
  ProcessLimitReset reset;
  activateMemoryLimitsOnRequest();
  EXPECT_EQ(CoreMemoryManager::get().getProcessMemoryLimitInBytes(), COREUINT64_UNDEFINED);
  EXPECT_FALSE(SessionMemoryLimiter::isInstalled(*scope.session));
}

TEST(MemoryLimits, ProcessLimitInKiB) {
  SessionTestScope scope;
  ProcessLimitReset reset;
  scope.superVisor().setProfileValue(L"general", L"nProcessMemoryLimit", CoreInt(1048576));
  activateMemoryLimitsOnRequest();
  EXPECT_EQ(CoreMemoryManager::get().getProcessMemoryLimitInBytes(), 1073741824ULL);
  // The process limit and the session limiter are separate: this key sets the first and installs
  // nothing for the second.
  EXPECT_FALSE(SessionMemoryLimiter::isInstalled(*scope.session));
}

TEST(MemoryLimits, LimiterCountsAndRefuses) {
  SessionTestScope scope;
  int live = 0;
  const int start = live;
  SessionAllocator& a = scope.session->getSessionSingleton<SessionAllocator>();
  // Set before the limiter is made: the limiter passes accepted requests on to these callbacks and
  // puts them back when it is destroyed.
  a.setAllocDeallocCallbacks(&countingAlloc, &live, &countingFree, &live);
  {
    // nMaxNbAllocations = 3: requests 1 to 3 pass, every later one is refused,
    // even after memory was released.
    auto* lim = new SessionMemoryLimiter(3, COREINT_UNDEFINED);
    EXPECT_TRUE(SessionMemoryLimiter::isInstalled(*scope.session));
    const int base = live;  // the limiter object itself may have taken a heap unit
    std::vector<void*> blocks;
    for (int i = 0; i < 3; ++i) blocks.push_back(a.allocate(100, nullptr));
    for (void* b : blocks) EXPECT_NE(b, nullptr);
    // Each accepted request reached countingAlloc once, on top of what the limiter object itself
    // may have caused.
    EXPECT_EQ(live, base + 3);
    // The fourth request is over the limit of 3. The caller gets null, and countingAlloc isn't
    // called, as the balance below confirms.
    EXPECT_EQ(a.allocate(100, nullptr), nullptr);
    for (void* b : blocks) a.deallocate(b, 100, nullptr);
    EXPECT_EQ(a.allocate(1, nullptr), nullptr);
    // A refused request stays counted in both counters: five requests, and
    // bytes requested (3 x 100 + 100 + 1) minus bytes released (3 x 100).
    EXPECT_EQ(lim->getNbAllocations(), 5);
    EXPECT_EQ(lim->getBytesCurrentlyAllocated(), 101);
    // Three units were taken and three given back. Had a refused request been passed on, the
    // balance would be higher.
    EXPECT_EQ(live, base);
    delete lim;
  }
  // The callbacks from before the limiter are back.
  EXPECT_FALSE(SessionMemoryLimiter::isInstalled(*scope.session));
  SessionAllocator::AllocFunc af;
  SessionAllocator::DeallocFunc df;
  void *au, *du;
  // Function and user pointer are compared, since the right function with a foreign user pointer
  // would count into the wrong place.
  a.getAllocDeallocCallbacks(af, au, df, du);
  EXPECT_EQ(af, &countingAlloc);
  EXPECT_EQ(au, &live);
  EXPECT_EQ(df, &countingFree);
  {
    // Bytes: 2000000 allows one unit of 1 MiB, not two (2,097,152 >
    // 2,000,000), and the refused 1,048,576 bytes stay counted.
    SessionMemoryLimiter lim(COREINT_UNDEFINED, 2000000);
    void* u1 = a.allocate(1048576, nullptr);
    EXPECT_NE(u1, nullptr);
    // 1,048,576 + 1,048,576 = 2,097,152 is over 2,000,000, so this is refused by bytes although
    // the number of allocations is unlimited here.
    EXPECT_EQ(a.allocate(1048576, nullptr), nullptr);
    EXPECT_EQ(lim.getBytesCurrentlyAllocated(), 2097152);
    EXPECT_EQ(lim.getNbAllocations(), 2);
    // Releases lower the byte counter by the released sizes only.
    a.deallocate(u1, 1048576, nullptr);
    EXPECT_EQ(lim.getBytesCurrentlyAllocated(), 1048576);
    // The refused unit still counts, so another 1 MiB is refused.
    EXPECT_EQ(a.allocate(1048576, nullptr), nullptr);
    EXPECT_EQ(lim.getBytesCurrentlyAllocated(), 2097152);
  }
  {
    // A fresh limiter: 900,000 bytes fit and come back out on release.
    SessionMemoryLimiter lim(COREINT_UNDEFINED, 2000000);
    void* u2 = a.allocate(900000, nullptr);
    EXPECT_NE(u2, nullptr);
    EXPECT_EQ(lim.getBytesCurrentlyAllocated(), 900000);
    a.deallocate(u2, 900000, nullptr);
    EXPECT_EQ(lim.getBytesCurrentlyAllocated(), 0);
  }
  {
    // Zero is a real limit, unlike COREINT_UNDEFINED, which switches a limit off.
    SessionMemoryLimiter lim(0, COREINT_UNDEFINED);  // nothing at all
    EXPECT_EQ(a.allocate(8, nullptr), nullptr);
  }
  // One unit may still be held because of the limiter object made on the heap; a larger rest would
  // mean units that never came back.
  EXPECT_LE(live - start, 1);
}

TEST(MemoryLimits, ActivatedLimiterLivesWithTheSession) {
  SessionTestScope scope;
  ProcessLimitReset reset;
  // 1 TiB is high enough that the limiter is installed but refuses nothing here. The cast comes
  // before the shift because 40 places don't fit a 32-bit int.
  scope.superVisor().setProfileValue(L"general", L"nMaxMemoryInBytesToAllocate", CoreInt(1) << 40);
  activateMemoryLimitsOnRequest();
  ASSERT_TRUE(SessionMemoryLimiter::isInstalled(*scope.session));
  SessionAllocator::AllocFunc af;
  SessionAllocator::DeallocFunc df;
  void *au, *du;
  // The limiter registers itself as the user pointer of its callbacks. That makes the pointer its
  // identity in the comparison below and allows the later cast to SessionMemoryLimiter.
  scope.session->getSessionSingleton<SessionAllocator>().getAllocDeallocCallbacks(af, au, df, du);
  // A second request keeps the one limiter (no stacking).
  activateMemoryLimitsOnRequest();
  void* au2;
  scope.session->getSessionSingleton<SessionAllocator>().getAllocDeallocCallbacks(af, au2, df, du);
  EXPECT_EQ(au, au2);
  // Engine allocations of the session pass through it.
  auto* lim = static_cast<SessionMemoryLimiter*>(au);
  const CoreInt before = lim->getNbAllocations();
  std::vector<void*> big;
  // 2 << 20 is 2,097,152 bytes, far above the largest pooled block of 1024, so each call has to
  // ask the session allocator. The check allows for more requests than these three.
  for (int i = 0; i < 3; ++i) big.push_back(CoreMemoryManager::get().occupy(2 << 20));
  EXPECT_GE(lim->getNbAllocations(), before + 3);
  // The size must be the one that was requested, as the accounting is lowered by it.
  for (void* p : big) CoreMemoryManager::release(p, 2 << 20);
}

namespace {
// Atomic because the test changes the value while the watcher's thread reads it.
std::atomic<double> g_freePercent{50.0};
double fakeFree() { return g_freePercent.load(); }

// Stands in for a user interface: it registers with the message manager for its own lifetime and
// keeps what sendMsg gets. Warnings arrive on the watcher's thread, so the lists are guarded by
// the lock.
struct GuiRecorder : CoreOutputItf {
  GuiRecorder() { getMsgMgr().setOutputItf(this); }
  ~GuiRecorder() override { getMsgMgr().deleteOutputItf(this); }
  bool isStop() override { return false; }
  bool sendMsg(const wchar_t*, const wchar_t*, const CoreGuiMsg& msg, GUIMSG_LEVEL level,
               const CoreGuiMsgParams& p) override {
    std::lock_guard<std::mutex> g(lock);
    numbers.push_back(msg.msgNo);
    levels.push_back(level);
    texts.push_back(msg.defaultText ? msg.defaultText : L"");
    // A message without parameters adds an empty text, which keeps the four lists at equal length
    // and one index valid for all of them.
    firstParam.push_back(p.size() ? p.getParam(0).toString() : L"");
    return true;
  }
  bool sendResult(const CoreMsgResult&) override { return true; }
  bool sendProgress(unsigned long long) override { return true; }
  bool sendSysInfo(unsigned long long) override { return true; }
  std::size_t count() {
    std::lock_guard<std::mutex> g(lock);
    return numbers.size();
  }
  std::mutex lock;
  std::vector<unsigned long long> numbers;
  std::vector<GUIMSG_LEVEL> levels;
  std::vector<std::wstring> texts, firstParam;
};

// Matches the level exactly, which separates the warning from the debug message with nearly the
// same text. The capture's lock is held because the watcher may add entries meanwhile.
int countContaining(MessageCapture& cap, const std::string& part, int level) {
  std::lock_guard<std::mutex> g(cap.lock);
  int n = 0;
  for (auto& e : cap.entries)
    if (e.level == level && e.text.find(part) != std::string::npos) ++n;
  return n;
}

// Polls for up to 400 x 5 ms, about two seconds, and asks once more after the last sleep. The
// condition may be evaluated many times, so it must not change anything.
template <class Pred>
bool waitFor(Pred p) {
  for (int i = 0; i < 400; ++i) {
    if (p()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return p();
}
}  // namespace

TEST(MemoryWatcher, WarnsOnceBelowThresholdAndRearms) {
  SessionTestScope scope;
  MessageCapture cap(scope.msgMgr());
  // The message about recovered memory comes at debug level and would not reach the capture at a
  // lower setting.
  scope.msgMgr().setLevel(MSGMGR_DEBUG2_LEVEL);
  GuiRecorder gui;
  auto previous = COREHelpers::setFreeMemoryQuery(&fakeFree);
  g_freePercent = 1.0;  // exactly at the threshold: no warning
  {
    // Looks every 10 ms and warns below 1 percent. Construction only announces the watcher; run()
    // starts the looking.
    CoreMemUsageNotificationThread watcher(10, 1);
    EXPECT_EQ(watcher.getPeriod(), 10);
    EXPECT_EQ(watcher.getThreshold(), 1);
    EXPECT_TRUE(cap.contains("Starting memory notification thread with threshold = 1%"));
    watcher.run();
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_EQ(gui.count(), 0u);
    g_freePercent = 0.5;
    ASSERT_TRUE(waitFor([&] { return gui.count() == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(40));  // further periods below stay silent
    EXPECT_EQ(gui.count(), 1u);
    EXPECT_EQ(countContaining(cap, "Only 0.5% free memory available.", MSGMGR_WARN_LEVEL), 1);
    g_freePercent = 3.0;
    // Waiting for this message is essential: it shows that the watcher saw 3 percent and armed
    // itself again. If the value fell to 0.25 before that, both low values would count as one
    // phase and no second warning would come.
    ASSERT_TRUE(
        waitFor([&] { return countContaining(cap, "Only 3% free memory available", MSGMGR_DEBUG2_LEVEL) == 1; }));
    g_freePercent = 0.25;  // armed again
    ASSERT_TRUE(waitFor([&] { return gui.count() == 2; }));
  }
  // The inner block has already destroyed the watcher, so no thread is using the fake query when
  // the earlier one returns.
  COREHelpers::setFreeMemoryQuery(previous);
  std::lock_guard<std::mutex> g(gui.lock);
  EXPECT_EQ(gui.numbers[0], 777u);
  EXPECT_EQ(gui.levels[0], GUIMSG_WARN_LEVEL);
  EXPECT_EQ(gui.texts[0], L"Only 0.5% free memory available.");
  EXPECT_EQ(gui.firstParam[0], L"0.5");
  EXPECT_EQ(gui.firstParam[1], L"0.25");
}

TEST(MemoryWatcher, DestroyedWhileWaitingWakesAtOnce) {
  SessionTestScope scope;
  auto previous = COREHelpers::setFreeMemoryQuery(&fakeFree);
  g_freePercent = 50.0;
  auto t0 = std::chrono::steady_clock::now();
  {
    CoreMemUsageNotificationThread watcher(60000, 1);
    watcher.run();
    // Gives the new thread time to reach its wait, which is the state this test is about.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  // The period is 60,000 ms, so staying under 5,000 is possible only if the destructor wakes the
  // waiting thread.
  EXPECT_LT(ms, 5000);
  {
    CoreMemUsageNotificationThread neverStarted(1000, 1);  // created, never run: ends without its body
  }
  COREHelpers::setFreeMemoryQuery(previous);
}

TEST(MemoryWatcher, SystemQueryGivesAPercentage) {
  // No fake is installed here, so this asks the real system; only the range can be checked, since
  // the value varies by machine.
  double p = COREHelpers::getAvailableMemoryPercentage();
  EXPECT_GE(p, 0.0);
  EXPECT_LE(p, 100.0);
}

}  // namespace memory_limits_test

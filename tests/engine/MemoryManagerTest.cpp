// Engine memory manager: size classes, pages, cross-thread releases,
// accounting, garbage collection, clearing and reports.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "MemoryTestEnv.h"
#include "core_common/CoreAllocator.h"
#include "core_common/CoreMemoryManager.h"
#include "core_common/CoreString.h"
#include "core_supervisor/CoreGuiMsgParams.h"
#include "core_supervisor/CoreModuleManager.h"
#include "core_supervisor/CoreOptionValues.h"
#include "core_supervisor/CoreOptions.h"

namespace memory_manager_test {

using namespace CORE;

namespace {

// Finds the page header by clearing the low address bits, which works because pages are aligned to
// their own size. With pages of 16,384 bytes a block at 0x7C040 gives 0x7C000. Valid only for
// pooled blocks: a direct block has no such header.
CorePage* pageOf(void* p) {
  return reinterpret_cast<CorePage*>(reinterpret_cast<std::uintptr_t>(p) & ~std::uintptr_t(CORE_PAGE_SIZE - 1));
}

// Starts a fresh environment for each test and stops it afterwards. Binding a thread to a session
// is left to the test, which must also unbind it.
class MemoryManagerTest : public ::testing::Test {
protected:
  void SetUp() override { env.start(); }
  void TearDown() override { env.stop(); }
  // Fetched anew on each call, so no test keeps a manager from before start().
  CoreMemoryManager& mm() { return *CoreMemoryManager::getMemMgr(); }
  EngineTestEnv env;
};

}  // namespace

TEST_F(MemoryManagerTest, SizeClassesAndZeroSize) {
  env.bind(&env.sessionA);
  void* z1 = mm().occupy(0);
  void* z2 = mm().occupy(0);
  EXPECT_NE(z1, nullptr);
  EXPECT_EQ(z1, z2);
  // Both requests share one address, so releasing it with size 0 has nothing to give back, and one
  // call is enough here.
  mm().freeMem(z1, 0);
  struct Case {
    CoreSizeType request, blockSize;
  };
  // Requests are rounded up to the next class: 9 gives 16, 33 gives 48, 257 gives 320. 1024 is the
  // largest pooled size.
  const Case cases[] = {{1, 8}, {8, 8}, {9, 16}, {33, 48}, {257, 320}, {1024, 1024}};
  for (const Case& c : cases) {
    void* p = mm().occupy(c.request);
    EXPECT_EQ(pageOf(p)->size, c.blockSize) << c.request;
    EXPECT_EQ(pageOf(p)->heap, CoreMemoryManager::currentHeap());
    std::memset(p, 0xAB, c.request);
    // A release names the requested size, not the block size; the manager derives the class from
    // it again.
    mm().freeMem(p, c.request);
  }
  // 23 classes with the listed blocks per page.
  const CoreSizeType perPage[NR_OF_SIZE_CLASSES] = {2040, 1020, 510, 340, 255, 170, 127, 102, 85, 72, 63, 51,
                                                    42,   36,   31,  28,  25,  23,  21,  19,  18, 17, 15};
  // A page has 16,320 bytes for blocks: 16320 / 8 = 2040, and 16320 / 1024 = 15 with the rest
  // unused.
  for (CoreSizeType c = 0; c < NR_OF_SIZE_CLASSES; ++c) EXPECT_EQ(MEM_FOR_COREPAGE / g_coreSizeClasses[c], perPage[c]);
  env.unbind();
}

TEST_F(MemoryManagerTest, DirectBlockAccounting) {
  env.bind(&env.sessionA);
  CoreSessionData* rec = mm().findSessionData(&env.sessionA);
  ASSERT_NE(rec, nullptr);
  const CoreSizeType before = rec->nbBytesAllocatedDirectly;
  // One byte above the largest class, so the block bypasses the pages.
  void* p = mm().occupy(1025);
  // 1025 requested bytes plus an 8-byte header make 1033.
  EXPECT_EQ(rec->nbBytesAllocatedDirectly - before, 1033u);
  // The header right before the block holds the owning session.
  EXPECT_EQ(*reinterpret_cast<CoreSession**>(static_cast<char*>(p) - 8), &env.sessionA);
  mm().freeMem(p, 1025);
  EXPECT_EQ(rec->nbBytesAllocatedDirectly, before);
  // The peak keeps its value after the release.
  EXPECT_GE(rec->nbBytesAllocatedDirectlyPeak, 1033u);
  env.unbind();
}

TEST_F(MemoryManagerTest, FirstUnitHighestPageAndPageGrowth) {
  env.bind(&env.sessionA);
  CoreSessionData* rec = mm().findSessionData(&env.sessionA);
  // Binding creates the record but takes no unit yet; the first request does.
  EXPECT_EQ(rec->nbAllocationUnits, 0u);
  std::vector<void*> blocks;
  blocks.push_back(mm().occupy(1024));
  EXPECT_EQ(rec->nbAllocationUnits, 1u);
  CoreHeapInfo* heap = CoreMemoryManager::currentHeap();
  void* unit = heap->pageManager->m_Allocations.at(0);
  // Rounding the unit's address down to a page boundary gives the base for counting pages. The
  // page at the base itself isn't used, which leaves 63 of 64.
  const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(unit) & ~std::uintptr_t(CORE_PAGE_SIZE - 1);
  // Pages are handed out from the top of the unit, so the first one is number 63.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(pageOf(blocks[0])), base + 63 * CORE_PAGE_SIZE);
  // The first 64 bytes of a page are its header; blocks start behind it.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(blocks[0]), base + 63 * CORE_PAGE_SIZE + 64);
  for (int i = 1; i < 15; ++i) blocks.push_back(mm().occupy(1024));
  // 15 blocks of 1024 fill one page, so only one of the 63 is gone.
  EXPECT_EQ(heap->pageManager->getNbFreePages(), 62u);
  blocks.push_back(mm().occupy(1024));  // 16th: second page, same unit
  EXPECT_EQ(heap->pageManager->getNbFreePages(), 61u);
  EXPECT_EQ(rec->nbAllocationUnits, 1u);
  while (blocks.size() < 15 * 63 + 1) blocks.push_back(mm().occupy(1024));  // the 64th page needs a second unit
  // 15 x 63 = 945 blocks fill the first unit; block 946 needs the second.
  EXPECT_EQ(rec->nbAllocationUnits, 2u);
  EXPECT_EQ(mm().getAllocatedMemorySize(), 2u * CORE_ALLOCATION_SIZE);
  for (void* p : blocks) mm().freeMem(p, 1024);
  // With true, empty units go back to the session allocator as well. The peak below still shows
  // two.
  mm().GarbageCollection(true);
  EXPECT_EQ(rec->nbAllocationUnits, 0u);
  EXPECT_EQ(mm().getAllocatedMemorySizePeak(), 2u * CORE_ALLOCATION_SIZE);
  env.unbind();
}

TEST_F(MemoryManagerTest, LifoAndCrossThreadQueue) {
  env.bind(&env.sessionA);
  void* a = mm().occupy(64);
  void* b = mm().occupy(64);
  mm().freeMem(a, 64);
  mm().freeMem(b, 64);
  EXPECT_EQ(mm().occupy(64), b);  // last in, first out
  EXPECT_EQ(mm().occupy(64), a);
  // Drain the class's free list so the next request must look elsewhere.
  std::vector<void*> held;
  CoreHeapInfo* heap = CoreMemoryManager::currentHeap();
  // The index is the size in steps of 8 bytes (64 / 8 = 8), not the number of the size class. The
  // loop below takes blocks until this list is empty, which also uses up the whole page.
  CoreFixedSizeInfo* fsi = heap->fixedSizeManagers[8];
  while (fsi->next) held.push_back(mm().occupy(64));
  // Another thread releases a: it goes to the locked list, not to a free list.
  std::thread([&] {
    env.bindThread(&env.sessionA);
    void* own = mm().occupy(64);
    // The block's page belongs to the first thread's heap, so the release is queued there and the
    // releasing thread can't reuse it.
    mm().freeMem(a, 64);
    EXPECT_NE(mm().occupy(64), a);  // B never reuses it
    mm().freeMem(own, 64);
    env.unbindThread();
  }).join();
  // The released block is itself the list element, so its address is the head of the queue.
  EXPECT_EQ(fsi->locked->next.load(), static_cast<MemElement*>(a));
  const CoreSizeType freePagesBefore = heap->pageManager->getNbFreePages();
  EXPECT_EQ(mm().occupy(64), a);  // the owner takes the locked list over before a new page
  // An unchanged number of free pages proves that the block came from the queue and not from a new
  // page.
  EXPECT_EQ(heap->pageManager->getNbFreePages(), freePagesBefore);
  mm().freeMem(a, 64);
  mm().freeMem(b, 64);
  for (void* p : held) mm().freeMem(p, 64);
  env.unbind();
}

TEST_F(MemoryManagerTest, CollectionReturnsPagesAndUnits) {
  env.bind(&env.sessionA);
  CoreSessionData* rec = mm().findSessionData(&env.sessionA);
  CoreHeapInfo* heap = CoreMemoryManager::currentHeap();
  // Index 1 is the 8-byte class.
  CoreFixedSizeInfo* fsi = heap->fixedSizeManagers[1];
  // A class with an empty free list reports all its blocks as in use.
  std::vector<void*> v;
  // Exactly one full page: 2040 x 8 = 16,320 bytes.
  for (int i = 0; i < 2040; ++i) v.push_back(mm().occupy(8));
  EXPECT_EQ(fsi->next, nullptr);
  // The collection returns the number of blocks still in use; here nothing is free, so the page
  // must stay.
  EXPECT_EQ(fsi->garbageCollection(), 2040u);
  EXPECT_NE(fsi->pages, nullptr);
  // Blocks released by another thread count as free after a collection.
  std::thread([&] {
    // This thread is not bound to a session at all; the page header is enough to find the owner.
    // The join comes before the next collection, so all 1000 releases are counted.
    for (int i = 0; i < 1000; ++i) mm().freeMem(v[i], 8);
  }).join();
  // 2040 - 1000 = 1040. The collection takes the queued blocks over before it counts.
  EXPECT_EQ(fsi->garbageCollection(), 1040u);
  for (int i = 1000; i < 2040; ++i) mm().freeMem(v[i], 8);
  mm().GarbageCollection(false);
  EXPECT_EQ(fsi->pages, nullptr);
  // The only page is back, so all 63 usable pages of the unit are free.
  EXPECT_EQ(heap->pageManager->getNbFreePages(), 63u);
  EXPECT_EQ(rec->nbAllocationUnits, 1u);  // without bFreeMem the unit stays
  mm().GarbageCollection(true);
  EXPECT_EQ(rec->nbAllocationUnits, 0u);
  env.unbind();
}

TEST_F(MemoryManagerTest, BindingStackAndDeregisteredHeapDeleted) {
  env.bind(&env.sessionA);
  CoreHeapInfo* first = CoreMemoryManager::currentHeap();
  env.bind(&env.sessionA);  // same session again: no new heap
  EXPECT_EQ(CoreMemoryManager::currentHeap(), first);
  std::thread([&] {
    env.bindThread(&env.sessionB);
    void* p = mm().occupy(100);
    mm().freeMem(p, 100);
    // The heap outlives its thread, since other threads may still hold blocks from it. Only a
    // collection that finds it empty deletes it.
    env.unbindThread();  // leaves a deregistered heap in B's record
  }).join();
  CoreSessionData* recB = mm().findSessionData(&env.sessionB);
  ASSERT_NE(recB, nullptr);
  ASSERT_EQ(recB->m_heaps.size(), 1u);
  EXPECT_TRUE((*recB->m_heaps.begin())->heapDeregistered);
  env.messages.clear();
  // The deletion is reported at debug level, and the messages were cleared just before, so the
  // text found below stems from this collection.
  env.debugLevel = MSGMGR_DEBUG2_LEVEL;
  mm().GarbageCollectSession(env.sessionB, true);
  EXPECT_TRUE(recB->m_heaps.empty());
  EXPECT_TRUE(env.hasMessage(L"  deleted empty heap for thread "));
  env.unbind();
  EXPECT_EQ(CoreMemoryManager::currentHeap(), nullptr);
}

TEST_F(MemoryManagerTest, ClearSessionRules) {
  env.bind(&env.sessionA);
  env.messages.clear();
  // The calling thread is bound to this session and its heap is in use, so clearing is refused.
  EXPECT_FALSE(mm().clearSession(env.sessionA));
  EXPECT_TRUE(env.hasMessage(L"<MemMgr> can't clear own session!"));
  // A session with a bound thread is refused and its record detached.
  std::atomic<int> stage{0};
  std::thread t([&] {
    env.bindThread(&env.sessionB);
    void* p = mm().occupy(24);
    stage = 1;
    while (stage != 2) std::this_thread::yield();
    mm().freeMem(p, 24);
    env.unbindThread();
  });
  while (stage != 1) std::this_thread::yield();
  // The environment answers the manager's question for assigned threads from this map; the test
  // sets the number by hand.
  env.threadCount[&env.sessionB] = 1;
  // Fetched before the clearing, because the refused call takes the session out of the record.
  CoreSessionData* recB = mm().findSessionData(&env.sessionB);
  EXPECT_FALSE(mm().clearSession(env.sessionB));
  // The record stays for the block still in use but no longer points to the session, which may be
  // gone by the time the block is released.
  EXPECT_EQ(recB->m_pSession, nullptr);
  EXPECT_TRUE(env.hasMessage(L" assigned threads! Can't clear session!"));
  mm().GarbageCollectionAllSessions(true);
  EXPECT_EQ(recB->m_pSession, nullptr);  // still there
  // From here the collections may remove the detached record, so recB is not used again.
  stage = 2;
  t.join();
  env.threadCount[&env.sessionB] = 0;
  // A session whose threads all left is cleared.
  std::thread([&] {
    env.bindThread(&env.sessionC);
    void* p = mm().occupy(24);
    mm().freeMem(p, 24);
    env.unbindThread();
  }).join();
  EXPECT_TRUE(mm().clearSession(env.sessionC));
  EXPECT_EQ(mm().findSessionData(&env.sessionC), nullptr);
  EXPECT_TRUE(mm().clearSession(env.sessionC));  // unknown: true
  env.unbind();
}

TEST_F(MemoryManagerTest, ProcessLimit) {
  env.bind(&env.sessionA);
  CoreSessionData* rec = mm().findSessionData(&env.sessionA);
  mm().setProcessMemoryLimitInBytes(1);
  // A pooled request fails because it needs a new unit, the next one because a direct block goes
  // over the limit too.
  EXPECT_THROW(mm().occupy(8), std::bad_alloc);
  EXPECT_THROW(mm().occupy(5000), std::bad_alloc);
  // A refused request must leave the counters as they were, or later limits and reports would be
  // wrong.
  EXPECT_EQ(rec->nbAllocationUnits, 0u);
  EXPECT_EQ(rec->nbBytesAllocatedDirectly, 0u);
  mm().setProcessMemoryLimitInBytes(COREUINT64_UNDEFINED);
  // Shows that the failed requests left the heap usable.
  void* p = mm().occupy(8);
  mm().freeMem(p, 8);
  env.unbind();
}

TEST_F(MemoryManagerTest, ReportTexts) {
  env.bind(&env.sessionA);
  std::wostringstream os;
  // No thread was ever bound to this session, so the manager has no record of it.
  mm().report(env.sessionD, os);
  EXPECT_NE(os.str().find(L"no data for session "), std::wstring::npos);
  EXPECT_NE(os.str().find(L" available!"), std::wstring::npos);
  void* p = mm().occupy(40);
  std::wostringstream os2;
  mm().report(os2);
  const std::wstring r = os2.str();
  EXPECT_NE(r.find(L"size |      nr         mem |      nr         mem rel. |      nr         mem rel.\n"),
            std::wstring::npos);
  // 40 bytes take a block of 48. One page holds 340 of them (16,320 bytes): 339 are free (16,272
  // bytes) and one is in use. The free share of 99.7 percent is printed as 99, the used share as
  // 1, so both add up to 100.
  EXPECT_NE(r.find(L"  48 |     340       16320 |     339       16272  99% |       1          48   1%\n"),
            std::wstring::npos)
      << r;
  EXPECT_NE(r.find(L"1 MB (1+0) currently allocated"), std::wstring::npos) << r;
  mm().freeMem(p, 40);
  env.unbind();
}

TEST_F(MemoryManagerTest, AllocatorAndStrings) {
  env.bind(&env.sessionA);
  {
    CoreString s(L"a fairly long engine string that needs a pooled block of the memory manager");
    s += s;
    // 5000 ints of 4 bytes are 20,000 bytes, far above the pooled sizes.
    std::vector<int, CoreAllocator<int>> v(5000, 7);  // a direct block
    EXPECT_EQ(v[4999], 7);
    EXPECT_GT(mm().getAllocatedMemorySize(), 0u);
  }
  // The string and the vector are gone by now; the collection returns the unit that their pooled
  // blocks came from.
  mm().GarbageCollection(true);
  EXPECT_EQ(mm().getAllocatedMemorySize(), 0u);
  // One unit for the pooled blocks and the direct block existed together, so the peak must exceed
  // a single unit.
  EXPECT_GT(mm().getAllocatedMemorySizePeak(), CORE_ALLOCATION_SIZE);
  env.unbind();
}

// Six threads of one session allocate, release their own blocks and pass about one in five to
// their neighbour, which releases it. Marks in the blocks reveal overlaps, and in the end nothing
// may be left.
TEST_F(MemoryManagerTest, StressManyThreadsCrossFrees) {
  constexpr int kThreads = 6;
  constexpr int kOps = 40000;
  // outbox[t] holds blocks for thread t to release and is guarded by locks[t].
  std::vector<std::vector<std::pair<void*, CoreSizeType>>> outbox(kThreads);
  std::vector<std::mutex> locks(kThreads);
  std::atomic<long> live{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      env.bindThread(&env.sessionA);
      // Fixed seeds repeat the same sizes on each run; the interleaving of the threads still
      // varies.
      std::mt19937 rng(1234 + t);
      std::vector<std::pair<void*, CoreSizeType>> mine;
      for (int i = 0; i < kOps; ++i) {
        // Every 50th request ranges up to 3000 bytes, so direct blocks are mixed in with the
        // pooled ones.
        const CoreSizeType size = 1 + rng() % (i % 50 == 0 ? 3000 : 1024);
        auto* p = static_cast<unsigned char*>(mm().occupy(size));
        p[0] = static_cast<unsigned char>(t);
        // For size 1 both marks hit the same byte and this one wins, which is why the check later
        // reads only the last byte.
        p[size - 1] = static_cast<unsigned char>(size);
        ++live;
        if (rng() % 5 == 0) {
          std::lock_guard<std::mutex> g(locks[(t + 1) % kThreads]);
          outbox[(t + 1) % kThreads].emplace_back(p, size);
        } else {
          mine.emplace_back(p, size);
        }
        if (mine.size() > 200) {
          for (auto& [q, s] : mine) {
            EXPECT_EQ(static_cast<unsigned char*>(q)[s - 1], static_cast<unsigned char>(s));
            mm().freeMem(q, s);
            --live;
          }
          mine.clear();
        }
        if (i % 97 == 0) {
          std::vector<std::pair<void*, CoreSizeType>> in;
          {
            std::lock_guard<std::mutex> g(locks[t]);
            // The swap empties the box under the lock; the releases follow without it, so the
            // neighbour isn't held up.
            in.swap(outbox[t]);
          }
          for (auto& [q, s] : in) {
            mm().freeMem(q, s);
            --live;
          }
        }
      }
      for (auto& [q, s] : mine) {
        mm().freeMem(q, s);
        --live;
      }
      env.unbindThread();
    });
  }
  // After the joins no thread uses the outboxes, so what is left in them is released without
  // locks.
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t)
    for (auto& [q, s] : outbox[t]) {
      mm().freeMem(q, s);
      --live;
    }
  EXPECT_EQ(live.load(), 0);
  // The main thread is not bound in this test, so the session is named explicitly.
  mm().GarbageCollectSession(env.sessionA, true);
  EXPECT_EQ(mm().getAllocatedMemorySize(env.sessionA), 0u);
  CoreSessionData* rec = mm().findSessionData(&env.sessionA);
  ASSERT_NE(rec, nullptr);
  // All worker threads have left and all blocks are back, so each heap was empty and could be
  // deleted.
  EXPECT_TRUE(rec->m_heaps.empty());
  EXPECT_GT(rec->nbBytesAllocatedTotalPeak, 0u);
}

}  // namespace memory_manager_test

namespace memory_manager_test {

// The profile store, the option value list, the GUI message parameters and
// their list, and the module manager live on the memory manager, their texts
// and containers too: each, made alone on a session without other engine
// memory, shows in the manager's accounting and gives it back.
TEST_F(MemoryManagerTest, EngineObjectsLiveOnTheManager) {
  env.bind(&env.sessionA);
  // The baseline must be zero; otherwise the growth checked below could be memory from before.
  mm().GarbageCollection(true);
  ASSERT_EQ(mm().getAllocatedMemorySize(), 0u);
  const std::wstring longText(3000, L'x');
  const std::vector<std::function<void()>> makers = {
      [&] {
        auto* store = new CoreOptionManager();
        store->setProfileValue(L"section", L"key", longText.c_str());
        EXPECT_GT(mm().getAllocatedMemorySize(), 0u);
        // Written in small letters and read in capitals: section and key are found regardless of
        // case.
        EXPECT_EQ(store->getProfileValue(L"SECTION", L"KEY", L""), longText);
        delete store;
      },
      [&] {
        auto* list = new OptionValues();
        list->setValue(L"name", longText.c_str());
        EXPECT_GT(mm().getAllocatedMemorySize(), 0u);
        delete list;
      },
      [&] {
        CoreGuiMsgParameter* p = CoreGuiMsgParameter::makeText(GUIMSG_PARAM_CHAR_C_PTR, longText.c_str());
        EXPECT_GT(mm().getAllocatedMemorySize(), 0u);
        EXPECT_EQ(p->toString().size(), 256u);  // the first 256 characters
        auto* params = new CoreGuiMsgParams();
        // The list takes the parameter over: nothing here deletes p, yet the memory must be back
        // at zero afterwards.
        params->addParam(p);
        *params << 7L;
        // The copy lives until the end of the block and so outlasts params; it needs parameters of
        // its own.
        CoreGuiMsgParams copy(*params);
        EXPECT_TRUE(copy == *params);
        delete params;
      },
      [&] {
        auto* modules = new CoreModuleManager();
        EXPECT_GT(mm().getAllocatedMemorySize(), 0u);
        delete modules;
      },
  };
  for (size_t i = 0; i < makers.size(); ++i) {
    // Names the index of the maker in a failure message, as all of them share the same checks.
    SCOPED_TRACE(i);
    makers[i]();
    // Released blocks still leave their unit with the heap; only this collection brings the size
    // back to zero.
    mm().GarbageCollection(true);
    EXPECT_EQ(mm().getAllocatedMemorySize(), 0u);
  }
  env.unbind();
}

}  // namespace memory_manager_test

namespace memory_manager_test {

// An option value list keeps its names on the memory manager too, however
// long: a name of 300,000 characters (far past a string's inline buffer, and
// past one of the manager's 1 MiB allocation units) takes its 300,000
// characters of the manager's memory, and the list gives them back.
TEST_F(MemoryManagerTest, OptionValueNamesLiveOnTheManager) {
  env.bind(&env.sessionA);
  mm().GarbageCollection(true);
  ASSERT_EQ(mm().getAllocatedMemorySize(), 0u);
  const std::wstring longName(300000, L'n');
  auto* list = new OptionValues();
  list->setValue(longName.c_str(), 7L);
  // A lower bound, because headers and the list itself come on top.
  EXPECT_GE(mm().getAllocatedMemorySize(), longName.size() * sizeof(CoreChar));
  CoreInt32 v = 0;
  EXPECT_TRUE(list->getIntValue(longName.c_str(), v));
  EXPECT_EQ(v, 7);
  // The whole name is compared, so a shortened copy would be noticed.
  EXPECT_EQ(std::wstring(list->getName(0)), longName);
  delete list;
  mm().GarbageCollection(true);
  EXPECT_EQ(mm().getAllocatedMemorySize(), 0u);
  env.unbind();
}

}  // namespace memory_manager_test

// The engine's one process-wide allocator.
//
// Each thread bound to a session has its own heap (CoreHeapInfo) found through a
// thread-local pointer, so allocating and releasing a small block on one's own
// heap takes no lock. Blocks of 1 to 1024 bytes come from 23 size classes on
// 16 KiB pages carved 63 at a time from 1 MiB units of the session allocator;
// larger blocks go straight to the session allocator behind an 8-byte header
// naming the allocating session. A block released by another thread is queued
// on the owner heap's locked list of its class. A block must be released with
// the size it was allocated with. Memory is accounted per session (units,
// direct bytes and their peaks).
//
// Lock order: the global mutex, then a session record's mutex, then a size
// class's locked-record mutex.
#pragma once

#include <atomic>
#include <iosfwd>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "core_common/CoreRuntimeHooks.h"
#include "core_common/CoreTypes.h"

namespace CORE {

inline constexpr CoreSizeType COREMEMMGR_MAXOBJECTSIZE = 1024;
inline constexpr CoreSizeType CORE_PAGE_SIZE = 16384;
inline constexpr CoreSizeType CORE_ALLOCATION_SIZE = 1048576;
inline constexpr CoreSizeType NR_OF_PAGES_PER_ALLOCATION = 63;
inline constexpr CoreSizeType NR_OF_COREFIXEDSIZEINFOS = 129;
inline constexpr CoreSizeType NR_OF_SIZE_CLASSES = 23;
inline constexpr CoreSizeType CACHE_ALIGNMENT = 64;
inline constexpr CoreSizeType MEM_FOR_COREPAGE = CORE_PAGE_SIZE - CACHE_ALIGNMENT;
inline constexpr CoreSizeType CORE_DIRECT_HEADER = 8;

// Block sizes of the 23 classes, ascending.
extern const CoreSizeType g_coreSizeClasses[NR_OF_SIZE_CLASSES];

struct CoreHeapInfo;
struct CoreSessionData;

// A free block seen as a list node (its first 8 bytes).
struct MemElement {
  MemElement* next;
};

// Header in the first 64 bytes of every 16 KiB page.
struct CorePage {
  CoreSizeType size;             // block size of the class using the page; 0 while free
  CoreSizeType nrOfObjects;      // blocks on the page
  CoreSizeType nrOfFreeObjects;  // exact only right after a collection of its class
  CorePage* prevPage;
  CorePage* nextPage;
  CoreHeapInfo* heap;  // owner heap
};

// Short lock of a locked record: held only for a list push or a splice, so a
// spin with yield beats a system mutex and keeps the record in one cache line.
class CoreSpinLock {
public:
  void lock() {
    while (m_flag.exchange(true, std::memory_order_acquire)) {
      while (m_flag.load(std::memory_order_relaxed)) yieldCpu();
    }
  }
  void unlock() { m_flag.store(false, std::memory_order_release); }

private:
  static void yieldCpu();
  std::atomic<bool> m_flag{false};
};

// Locked record of one size class of one heap: blocks released by other
// threads. Exactly one cache line.
struct alignas(64) CoreLockedFixedSizeInfo {
  std::atomic<MemElement*> next{nullptr};
  MemElement* last = nullptr;
  CoreSpinLock lock;  // "CoreLockedFixedSizeInfo"
  CorePage* nextPage = nullptr;
  CorePage* lastPage = nullptr;
  unsigned char alignment[24];

  void addElement(void* p);
  void addElementWithoutLock(void* p);
  bool peekEmpty() const { return next.load(std::memory_order_relaxed) == nullptr; }
};
static_assert(sizeof(CoreLockedFixedSizeInfo) == 64, "one cache line");

// One size class of one heap.
struct CoreFixedSizeInfo {
  MemElement* next = nullptr;  // free list head (owner thread only)
  CoreLockedFixedSizeInfo* locked = nullptr;
  CoreSizeType size = 0;      // block size
  CorePage* pages = nullptr;  // page list
  // Blocks of the newest page not handed out yet: carved one by one on demand
  // (the page's blocks are not threaded into the free list up front). Owner
  // thread only, like the free list.
  char* bumpNext = nullptr;
  char* bumpEnd = nullptr;

  // Threads the blocks not yet carved into the free list (collections count
  // free blocks on the free list).
  void flushBump();
  // Puts the locked list in front of the free list (under the locked mutex).
  void copyLockedToFree();
  // Recounts the free blocks per page, gives wholly free pages back to the page
  // manager; returns the blocks in use of the class.
  CoreSizeType garbageCollection();
};

// Pages and allocation units of one heap.
class PageManager {
public:
  using AllocationsVector = std::vector<void*>;

  explicit PageManager(CoreHeapInfo* heap) : m_heap(heap) {}
  ~PageManager();
  PageManager(const PageManager&) = delete;
  PageManager& operator=(const PageManager&) = delete;

  void allocatePages();
  // Returns units whose 63 pages are all free; true when no unit is left.
  bool clear(bool reportMemoryLeaks);
  void rebuildFreePagesList();

  CorePage* getPage() {
    CorePage* p = m_freePages.back();
    m_freePages.pop_back();
    return p;
  }
  void freePage(CorePage* p) { m_freePages.push_back(p); }
  CoreSizeType getNbFreePages() const { return m_freePages.size(); }
  CoreSizeType getNbAllocations() const { return m_Allocations.size(); }

  CoreHeapInfo* m_heap;
  AllocationsVector m_Allocations;
  std::vector<CorePage*> m_freePages;

private:
  void releaseUnit(void* unit);
};

// One heap: the size classes of one thread for one session binding.
struct CoreHeapInfo {
  CoreHeapInfo();
  ~CoreHeapInfo();
  CoreHeapInfo(const CoreHeapInfo&) = delete;
  CoreHeapInfo& operator=(const CoreHeapInfo&) = delete;

  CoreFixedSizeInfo* memoryOfFixedSizeInfos;              // 23 classes
  CoreLockedFixedSizeInfo* memoryOfLockedFixedSizeInfos;  // 23 locked records
  CoreFixedSizeInfo* fixedSizeManagers[NR_OF_COREFIXEDSIZEINFOS];
  CoreLockedFixedSizeInfo* lockedFixedSizeManagers[NR_OF_COREFIXEDSIZEINFOS];
  bool heapDeregistered = false;
  CoreThreadId threadId;
  PageManager* pageManager;
  CoreSessionData* sessionData = nullptr;
  CoreHeapInfo* previousHeap = nullptr;
  bool active = true;

  CoreSizeType garbageCollection();
  CoreSizeType garbageCollectionForSize(CoreSizeType size);
};

// Accounting record of one session.
struct CoreSessionData {
  explicit CoreSessionData(CoreSession* s) : m_pSession(s) {}
  CoreSession* m_pSession;
  std::set<CoreHeapInfo*> m_heaps;
  std::recursive_mutex m_lock;  // "MemMgrSessionData"
  CoreSizeType nbAllocationUnits = 0;
  CoreSizeType nbAllocationUnitsPeak = 0;
  CoreSizeType nbBytesAllocatedDirectly = 0;
  CoreSizeType nbBytesAllocatedDirectlyPeak = 0;
  CoreSizeType nbBytesAllocatedTotalPeak = 0;

  void raiseTotalPeak() {
    CoreSizeType t = nbAllocationUnits * CORE_ALLOCATION_SIZE + nbBytesAllocatedDirectly;
    if (t > nbBytesAllocatedTotalPeak) nbBytesAllocatedTotalPeak = t;
  }
};

class CoreMemoryManager {
public:
  static void Init();
  static void Clear();
  static CoreMemoryManager* getMemMgr() { return m_spMemMgr; }
  // The manager, created on first use when the library start has not made it
  // yet (allocation before start-up must not crash).
  static CoreMemoryManager& get() {
    if (!m_spMemMgr) Init();
    return *m_spMemMgr;
  }
  // Releases a block; after the manager has ended its memory is gone already,
  // so a late release does nothing.
  static void release(void* p, CoreSizeType size) {
    if (m_spMemMgr) m_spMemMgr->freeMem(p, size);
  }

  // size bytes; never null (exhaustion throws std::bad_alloc). Size 0 gives the
  // shared zero-size marker.
  void* occupy(CoreSizeType size);
  // Releases a block with the size it was allocated with; size 0 does nothing.
  void freeMem(void* p, CoreSizeType size);

  // Binds the calling thread to a session (pushes a heap) or, with null, unbinds
  // it (collects and deregisters the heap, back to the previous one).
  void setSession(CoreSession* pSession);

  void setProcessMemoryLimitInBytes(CoreUInt64 limit) { m_nProcessMemoryLimitInBytes = limit; }
  CoreUInt64 getProcessMemoryLimitInBytes() const { return m_nProcessMemoryLimitInBytes; }
  static CoreSizeType getPageSize() { return CORE_PAGE_SIZE; }

  // Accounting.
  CoreSizeType getAllocatedMemorySize() const;
  CoreSizeType getAllocatedMemorySizePeak() const;
  CoreSizeType getAllocatedMemorySize(const CoreSession& session) const;
  CoreSizeType getAllocatedMemorySizeAllSessions() const;

  // Garbage collection.
  void GarbageCollection(bool bFreeMem);
  void GarbageCollectSession(const CoreSession& session, bool bFreeMem);
  void GarbageCollectionAllSessions(bool bFreeMem);
  void GarbageCollectionForSize(CoreSizeType size, bool bFreeMem);
  bool clearSession(const CoreSession& session);

  // Reports.
  std::wostream& report(std::wostream& os) const;
  std::wostream& report(const CoreSession& session, std::wostream& os) const;
  std::wostream& reportAllSessions(std::wostream& os) const;
  void report() const;
  void report(const CoreSession& session) const;
  void reportAllSessions() const;
  void reportUndeletedMemory() const { reportAllSessions(); }

  // The calling thread's current heap (null until it is first bound).
  static CoreHeapInfo* currentHeap();
  // Zero-size marker.
  const void* zeroSizeMarker() const { return &m_pZeroSizePtr; }
  // Accounting record of a session (null when it has none); for diagnostics and tests.
  CoreSessionData* findSessionData(const CoreSession* session) const;

private:
  CoreMemoryManager();
  ~CoreMemoryManager();

  void* allocateDirectMemory(CoreSizeType size, CoreHeapInfo* pAllocatingHeap);
  void deallocateDirectMemory(void* p, CoreSizeType size, CoreHeapInfo* pDeallocatingHeap);
  void enhanceBufferOfSize(CoreHeapInfo* heap, CoreFixedSizeInfo* fsi);
  [[gnu::noinline]] void* occupySlow(CoreHeapInfo* heap, CoreFixedSizeInfo* fsi);
  [[gnu::noinline]] void* occupyOther(CoreSizeType size);
  void setSession(CoreHeapInfo* heap, CoreSession* pSession);
  void garbageCollectSession(CoreSessionData* record, bool bFreeMem, CoreSizeType& before, CoreSizeType& after,
                             CoreSizeType& objects);
  void checkLimit(CoreSizeType request) const;
  void popHeap(CoreHeapInfo* h);
  friend struct ThreadHeapGuard;

  friend class PageManager;

  static CoreMemoryManager* m_spMemMgr;
  mutable std::recursive_mutex* m_globalMutex;  // "MemMgr"
  std::map<const CoreSession*, CoreSessionData*>* m_sessions;
  // Records detached from their session by a refused clear: kept (with their
  // heaps) until the manager ends, out of the map so that a new session at the
  // same address gets a record of its own.
  std::vector<CoreSessionData*> m_detached;
  const void* m_pZeroSizePtr = nullptr;
  CoreUInt64 m_nProcessMemoryLimitInBytes = COREUINT64_UNDEFINED;
};

// report() of the manager.
void CoreMemMgrReport();
std::wostream& operator<<(std::wostream& os, const CoreMemoryManager& mgr);

}  // namespace CORE

// The engine memory manager: per-thread heaps, size classes, cross-thread
// releases, accounting, garbage collection and reports.
#include "core_common/CoreMemoryManager.h"

#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <iomanip>
#include <new>
#include <sstream>

#include "core_common/CoreProcessMemory.h"

namespace CORE {

namespace {

constexpr const char* kUnit = "core_common/core_memmgr";

// Messages raised while the manager holds its own locks are kept on the thread
// and written once the outermost locked operation has released them, so the
// message manager's lock is never taken inside a memory-manager lock.
struct DeferredMsg {
  MSGMGR_LEVEL level;
  unsigned long line;
  std::wstring text;
};
// Nesting depth of DeferMessages scopes on this thread. While it is above zero, MemMsg::end queues
// into t_deferred, which is created by the first queued message and deleted by the outermost
// scope.
thread_local int t_deferDepth = 0;
thread_local std::vector<DeferredMsg>* t_deferred = nullptr;

// Declare it before the lock guards of a function. Destructors run in reverse order, so the guards
// release their mutexes first and the queue is written afterwards. A nested scope, such as
// garbageCollectSession called from clearSession, just lowers the depth.
struct DeferMessages {
  DeferMessages() { ++t_deferDepth; }
  ~DeferMessages() {
    if (--t_deferDepth != 0 || !t_deferred) return;
    std::vector<DeferredMsg> msgs;
    msgs.swap(*t_deferred);
    delete t_deferred;
    t_deferred = nullptr;
    for (const DeferredMsg& m : msgs) {
      try {
        coreWriteMessage(m.level, kUnit, m.line, m.text.c_str());
      } catch (...) {
      }
    }
  }
};

// A message of the manager (module: the message manager itself).
class MemMsg {
public:
  MemMsg(MSGMGR_LEVEL level, unsigned long line) : m_level(level), m_line(line), m_on(coreMessageEnabled(level)) {}
  template <class T>
  MemMsg& operator<<(const T& v) {
    if (m_on) m_os << v;
    return *this;
  }
  // Non-template overloads win over the template on an exact match. Without this one and the
  // non-const one below, a session would be printed as a bare pointer value.
  MemMsg& operator<<(const CoreSession* s) {
    if (m_on) coreWriteSession(m_os, s);
    return *this;
  }
  MemMsg& operator<<(CoreSession* s) { return *this << static_cast<const CoreSession*>(s); }
  // Must be called explicitly, as no destructor writes the message. Inside a DeferMessages scope
  // the text is copied to the queue, since this object is gone when the queue is written.
  void end() {
    if (!m_on) return;
    if (t_deferDepth > 0) {
      if (!t_deferred) t_deferred = new std::vector<DeferredMsg>;
      t_deferred->push_back({m_level, m_line, m_os.str()});
      return;
    }
    coreWriteMessage(m_level, kUnit, m_line, m_os.str().c_str());
  }

private:
  MSGMGR_LEVEL m_level;
  unsigned long m_line;
  bool m_on;
  std::wostringstream m_os;
};

unsigned long long tid(CoreThreadId t) { return static_cast<unsigned long long>(t); }

// Current heap of the thread, valid only for the manager generation that made it.
// Both in one thread-local record: one look-up of the thread's data per call.
struct ThreadHeap {
  CoreHeapInfo* heap = nullptr;
  std::uint64_t generation = 0;
};
thread_local ThreadHeap t_heap;
// Starts at 1 while a fresh ThreadHeap has generation 0, so a thread that was never bound doesn't
// match. Clear increments it, which makes heapOfThread return null for heap pointers still cached
// in other threads instead of handing out deleted heaps.
std::atomic<std::uint64_t> g_generation{1};

inline CoreHeapInfo* heapOfThread() {
  const ThreadHeap& t = t_heap;
  return t.generation == g_generation.load(std::memory_order_relaxed) ? t.heap : nullptr;
}

// Rounds an address down to the start of its page, where the CorePage header lies. With pages of
// 0x4000 bytes, 0x12345678 gives 0x12344000. It holds for size-class blocks; a block from
// allocateDirectMemory has no such header.
inline CorePage* pageOf(const void* p) {
  return reinterpret_cast<CorePage*>(reinterpret_cast<std::uintptr_t>(p) & ~(std::uintptr_t(CORE_PAGE_SIZE) - 1));
}

// Maps a size to its 8-byte step: 1 to 8 give 1, 9 to 16 give 2, 1024 gives 128, and 0 gives 0.
// The result indexes the manager tables of a heap, not g_coreSizeClasses.
inline CoreSizeType classIndex(CoreSizeType size) { return (size + 7) / 8; }

}  // namespace

// Unbinds the heaps a thread still holds when it ends, so that a later session
// collection can delete them. A pthread key (not a thread_local object with a
// destructor, which would pin the shared library in memory) runs it; the key
// lives from Init to Clear.
struct ThreadHeapGuard {
  static void onThreadExit(void*);
};
static pthread_key_t g_threadExitKey;
static bool g_threadExitKeyValid = false;

// Must stay ascending and in multiples of 8: the CoreHeapInfo constructor gives each class the
// steps between its predecessor and itself, so a request is rounded up to the next entry, for
// example 65 bytes to 96.
const CoreSizeType g_coreSizeClasses[NR_OF_SIZE_CLASSES] = {8,   16,  32,  48,  64,  96,  128, 160, 192, 224, 256, 320,
                                                            384, 448, 512, 576, 640, 704, 768, 832, 896, 960, 1024};

CoreMemoryManager* CoreMemoryManager::m_spMemMgr = nullptr;

void CoreSpinLock::yieldCpu() { sched_yield(); }

// ---------------------------------------------------------------- locked records

void CoreLockedFixedSizeInfo::addElementWithoutLock(void* p) {
  // The link is stored in the released block itself, so the list needs no memory of its own. The
  // first element added to an empty list is its tail; remembering it in last lets copyLockedToFree
  // splice without walking.
  MemElement* e = static_cast<MemElement*>(p);
  MemElement* head = next.load(std::memory_order_relaxed);
  e->next = head;
  if (!head) last = e;
  next.store(e, std::memory_order_relaxed);
}

void CoreLockedFixedSizeInfo::addElement(void* p) {
  lock.lock();
  addElementWithoutLock(p);
  lock.unlock();
}

// Moves the whole locked list in front of the free list in constant time. With C, B, A locked
// (last is A) and X free, A is linked to X and next becomes C. The lock covers the locked list but
// not next, so the caller must be the heap's thread or know that the heap is idle.
void CoreFixedSizeInfo::copyLockedToFree() {
  locked->lock.lock();
  MemElement* head = locked->next.load(std::memory_order_relaxed);
  if (head) {
    locked->last->next = next;
    next = head;
    locked->next.store(nullptr, std::memory_order_relaxed);
    locked->last = nullptr;
  }
  locked->lock.unlock();
}

// ---------------------------------------------------------------- heaps

CoreHeapInfo::CoreHeapInfo() : threadId(getThreadId()) {
  pageManager = new PageManager(this);
  memoryOfFixedSizeInfos = new CoreFixedSizeInfo[NR_OF_SIZE_CLASSES];
  memoryOfLockedFixedSizeInfos = new CoreLockedFixedSizeInfo[NR_OF_SIZE_CLASSES];
  for (int c = int(NR_OF_SIZE_CLASSES) - 1; c >= 0; --c) {
    CoreFixedSizeInfo& fsi = memoryOfFixedSizeInfos[c];
    CoreLockedFixedSizeInfo& lfsi = memoryOfLockedFixedSizeInfos[c];
    fsi.next = nullptr;
    fsi.locked = &lfsi;
    fsi.size = g_coreSizeClasses[c];
    fsi.pages = nullptr;
    std::fill(std::begin(lfsi.alignment), std::end(lfsi.alignment), 0xCC);
    // Fills the table slots above the previous class up to this one. For 96 after 64, hi is 12 and
    // lo is 8, so slots 9 to 12, sizes 65 to 96, point to the 96-byte class.
    const CoreSizeType hi = classIndex(fsi.size);
    const CoreSizeType lo = c > 0 ? classIndex(g_coreSizeClasses[c - 1]) : 0;
    for (CoreSizeType i = hi; i > lo; --i) {
      fixedSizeManagers[i] = &fsi;
      lockedFixedSizeManagers[i] = &lfsi;
    }
  }
  // Slot 0 shares the smallest class, so a lookup for size 0, as in garbageCollectionForSize(0),
  // finds a valid manager.
  fixedSizeManagers[0] = fixedSizeManagers[1];
  lockedFixedSizeManagers[0] = lockedFixedSizeManagers[1];
}

// The page manager's destructor still reads threadId and sessionData of this heap. The session
// record therefore has to outlive the heap, which is why callers delete heaps before their record.
CoreHeapInfo::~CoreHeapInfo() {
  delete[] memoryOfLockedFixedSizeInfos;
  delete[] memoryOfFixedSizeInfos;
  delete pageManager;
}

// Threads the blocks not handed out yet onto the free list. With size 32 and three blocks left at
// b, they are linked b, b+32, b+64 and then the old head. An exhausted or never filled range has
// equal pointers and is left alone.
void CoreFixedSizeInfo::flushBump() {
  if (bumpNext == bumpEnd) return;
  // In front of the free list, in address order.
  MemElement* head = next;
  next = reinterpret_cast<MemElement*>(bumpNext);
  for (char* b = bumpNext; b != bumpEnd; b += size) {
    char* following = b + size;
    reinterpret_cast<MemElement*>(b)->next = following == bumpEnd ? head : reinterpret_cast<MemElement*>(following);
  }
  bumpNext = bumpEnd = nullptr;
}

// Counts the free blocks of each page of the class, returns pages whose blocks are all free to the
// page manager and reports how many blocks are in use. occupy and freeMem do not maintain the
// per-page count, so between collections it is out of date.
CoreSizeType CoreFixedSizeInfo::garbageCollection() {
  // Both steps come first because blocks in the locked list or the uncarved range are free but not
  // on the list counted below; without this they would pass for blocks in use.
  if (!locked->peekEmpty()) copyLockedToFree();
  flushBump();
  CoreSizeType nPages = 0;
  for (CorePage* pg = pages; pg; pg = pg->nextPage) {
    pg->nrOfFreeObjects = 0;
    ++nPages;
  }
  // An empty free list means that every block is in use. Pages of one class hold equally many
  // blocks, so three pages of 170 give 510.
  if (!next) return pages ? nPages * pages->nrOfObjects : 0;
  for (MemElement* e = next; e; e = e->next) pageOf(e)->nrOfFreeObjects += 1;
  // Filter the free list, keeping the order of the remaining blocks.
  MemElement** link = &next;
  // The blocks of fully free pages must leave the list before their pages do, since the links run
  // through those very blocks. link points at the pointer to patch, so removing the head needs no
  // special case.
  while (*link) {
    CorePage* pg = pageOf(*link);
    if (pg->nrOfFreeObjects == pg->nrOfObjects)
      *link = (*link)->next;
    else
      link = &(*link)->next;
  }
  CoreSizeType inUse = 0;
  CorePage* pg = pages;
  while (pg) {
    CorePage* nxt = pg->nextPage;
    if (pg->nrOfFreeObjects == pg->nrOfObjects) {
      if (pg->prevPage)
        pg->prevPage->nextPage = pg->nextPage;
      else
        pages = pg->nextPage;
      if (pg->nextPage) pg->nextPage->prevPage = pg->prevPage;
      CoreHeapInfo* owner = pg->heap;
      // A size of 0 is the mark of a free page that PageManager::clear and rebuildFreePagesList
      // look for. The owner was saved above because the heap pointer is cleared too.
      pg->size = pg->nrOfObjects = pg->nrOfFreeObjects = 0;
      pg->prevPage = pg->nextPage = nullptr;
      pg->heap = nullptr;
      owner->pageManager->freePage(pg);
    } else {
      inUse += pg->nrOfObjects - pg->nrOfFreeObjects;
    }
    pg = nxt;
  }
  return inUse;
}

// Adds up the blocks still in use over the size classes; directly allocated blocks are not
// included. The free lists have no lock, so run it on the heap's own thread or on an inactive
// heap.
CoreSizeType CoreHeapInfo::garbageCollection() {
  {
    MemMsg m(MSGMGR_DEBUG2_LEVEL, 679);
    m << L"  starting garbage collection for thread " << tid(threadId);
    m.end();
  }
  CoreSizeType total = 0;
  for (CoreSizeType c = 0; c < NR_OF_SIZE_CLASSES; ++c) {
    CoreFixedSizeInfo& fsi = memoryOfFixedSizeInfos[c];
    CoreSizeType n = fsi.garbageCollection();
    if (n) {
      MemMsg m(MSGMGR_DEBUG2_LEVEL, 689);
      m << L"    thread " << tid(threadId) << L", fsi-size " << fsi.size << L": " << n << L" objects remaining";
      m.end();
    }
    total += n;
  }
  {
    MemMsg m(MSGMGR_DEBUG2_LEVEL, 695);
    m << L"  finished garbage collection for thread " << tid(threadId) << L" (" << total << L" objects remaining)";
    m.end();
  }
  return total;
}

CoreSizeType CoreHeapInfo::garbageCollectionForSize(CoreSizeType size) {
  {
    MemMsg m(MSGMGR_DEBUG2_LEVEL, 703);
    m << L"  starting garbage collection for thread " << tid(threadId) << L" and size=" << size;
    m.end();
  }
  CoreSizeType n = fixedSizeManagers[classIndex(size)]->garbageCollection();
  {
    MemMsg m(MSGMGR_DEBUG2_LEVEL, 706);
    m << L"  finished garbage collection for thread " << tid(threadId) << L" and size=" << size;
    m.end();
  }
  return n;
}

// ---------------------------------------------------------------- page manager

void PageManager::releaseUnit(void* unit) {
  CoreSession* s = m_heap->sessionData ? m_heap->sessionData->m_pSession : nullptr;
  CoreSessionAllocatorCallbacks cb = coreSessionAllocator(s ? s : coreCurrentSession());
  cb.deallocate(unit, CORE_ALLOCATION_SIZE, __builtin_return_address(0), cb.deallocateUserData);
}

namespace {

// True when every system page in [from, to) is resident. A unit the
// allocator hands back from memory the process touched before needs no
// prefault: asking the system which pages are resident costs far less than a
// populate call that walks the pages one by one.
bool allResident(std::uintptr_t from, std::uintptr_t to, std::uintptr_t sysPage) {
  // The buffer is sized for system pages of 4096 bytes; larger ones need fewer entries. If it is
  // too small or mincore fails, the answer is false, which costs at most an unneeded populate
  // call.
  constexpr std::size_t kMaxPages = CORE_ALLOCATION_SIZE / 4096 + 1;
  const std::size_t n = (to - from) / sysPage;
  if (n > kMaxPages) return false;
  unsigned char resident[kMaxPages];
  if (mincore(reinterpret_cast<void*>(from), to - from, resident) != 0) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (!(resident[i] & 1)) return false;
  return true;
}

// Every page of a unit is written soon (its header at once, its blocks as they
// are handed out), so a fresh unit is faulted in with one call instead of one
// fault per system page. Only a hint: without kernel support nothing happens.
void prefault(void* unit) {
#ifdef MADV_POPULATE_WRITE
  static const std::uintptr_t sysPage = [] {
    const long n = sysconf(_SC_PAGESIZE);
    return std::uintptr_t(n > 0 ? n : 4096);
  }();
  // The start is rounded up and the end down, so the range covers whole system pages inside the
  // unit. A 1 MB unit at 0x10010 with 4096-byte pages gives 0x11000 to 0x110000.
  const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(unit) + sysPage - 1) & ~(sysPage - 1);
  const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(unit) + CORE_ALLOCATION_SIZE) & ~(sysPage - 1);
  if (to > from && !allResident(from, to, sysPage))
    (void)madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
  (void)unit;
#endif
}

}  // namespace

// Obtains one more unit and cuts it into free pages. The limit check and the allocation come
// before any change of state, and the unit is counted once it is registered, so a failure on the
// way leaves lists and counters as they were.
void PageManager::allocatePages() {
  CoreMemoryManager* mgr = CoreMemoryManager::m_spMemMgr;
  mgr->checkLimit(CORE_ALLOCATION_SIZE);
  CoreSession* s = m_heap->sessionData ? m_heap->sessionData->m_pSession : nullptr;
  CoreSessionAllocatorCallbacks cb = coreSessionAllocator(s ? s : coreCurrentSessionOrGlobal());
  void* unit = cb.allocate(CORE_ALLOCATION_SIZE, __builtin_return_address(0), cb.allocateUserData);
  if (!unit) throw std::bad_alloc();
  try {
    m_Allocations.push_back(unit);
    // Room for the pages of every unit is reserved while failure can still be undone; the
    // push_back loop at the end then cannot throw.
    m_freePages.reserve(m_Allocations.size() * NR_OF_PAGES_PER_ALLOCATION);
  } catch (...) {
    if (!m_Allocations.empty() && m_Allocations.back() == unit) m_Allocations.pop_back();
    cb.deallocate(unit, CORE_ALLOCATION_SIZE, __builtin_return_address(0), cb.deallocateUserData);
    throw;
  }
  if (CoreSessionData* rec = m_heap->sessionData) {
    std::lock_guard<std::recursive_mutex> g(rec->m_lock);
    rec->nbAllocationUnits += 1;
    rec->nbAllocationUnitsPeak = std::max(rec->nbAllocationUnitsPeak, rec->nbAllocationUnits);
    rec->raiseTotalPeak();
  }
  prefault(unit);
  // Pages must start at multiples of CORE_PAGE_SIZE for pageOf to work, while the unit may start
  // elsewhere. Counting from k = 1 skips to the next boundary: with 0x4000-byte pages and a unit
  // at 0x10010, base is 0x10000 and the first page 0x14000. clear and rebuildFreePagesList repeat
  // this calculation and have to agree with it.
  const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(unit) & ~(std::uintptr_t(CORE_PAGE_SIZE) - 1);
  for (CoreSizeType k = 1; k <= NR_OF_PAGES_PER_ALLOCATION; ++k) {
    CorePage* pg = reinterpret_cast<CorePage*>(base + k * CORE_PAGE_SIZE);
    *pg = CorePage{};
    m_freePages.push_back(pg);
  }
}

void PageManager::rebuildFreePagesList() {
  m_freePages.clear();
  m_freePages.reserve(m_Allocations.size() * NR_OF_PAGES_PER_ALLOCATION);
  for (void* unit : m_Allocations) {
    const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(unit) & ~(std::uintptr_t(CORE_PAGE_SIZE) - 1);
    for (CoreSizeType k = 1; k <= NR_OF_PAGES_PER_ALLOCATION; ++k) {
      CorePage* pg = reinterpret_cast<CorePage*>(base + k * CORE_PAGE_SIZE);
      if (pg->size == 0) m_freePages.push_back(pg);
    }
  }
}

// Gives units without a used page back to the allocator and returns true if none is left. One used
// page keeps its whole unit. A page counts as used until a collection has reset its size, so
// collect first to release what was freed since.
bool PageManager::clear(bool reportMemoryLeaks) {
  const CoreSizeType before = m_Allocations.size();
  AllocationsVector kept;
  // Reserved before the first unit is released, so that push_back cannot throw halfway and leave
  // m_Allocations naming released units.
  kept.reserve(before);
  for (void* unit : m_Allocations) {
    const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(unit) & ~(std::uintptr_t(CORE_PAGE_SIZE) - 1);
    bool used = false;
    for (CoreSizeType k = 1; k <= NR_OF_PAGES_PER_ALLOCATION; ++k) {
      CorePage* pg = reinterpret_cast<CorePage*>(base + k * CORE_PAGE_SIZE);
      if (pg->size == 0) continue;
      used = true;
      if (reportMemoryLeaks && pg->nrOfFreeObjects != pg->nrOfObjects) {
        MemMsg m(MSGMGR_DEBUG2_LEVEL, 530);
        m << L"[alloc " << unit << L", page " << static_cast<const void*>(pg) << L"] MEMORY_LEAK detected: "
          << (pg->nrOfObjects - pg->nrOfFreeObjects) << L" objects of size " << pg->size << L" still in use";
        m.end();
      }
    }
    if (used)
      kept.push_back(unit);
    else
      releaseUnit(unit);
  }
  m_Allocations.swap(kept);
  const CoreSizeType released = before - m_Allocations.size();
  if (released && m_heap->sessionData) {
    std::lock_guard<std::recursive_mutex> g(m_heap->sessionData->m_lock);
    m_heap->sessionData->nbAllocationUnits -= released;
  }
  rebuildFreePagesList();
  return m_Allocations.empty();
}

PageManager::~PageManager() {
  // Releases what is free and logs pages with blocks still in use. After its rebuild, m_freePages
  // holds one entry per free page, so the comparison below exposes the used ones.
  clear(true);
  const CoreSizeType units = m_Allocations.size();
  const CoreSizeType freePages = m_freePages.size();
  if (units * NR_OF_PAGES_PER_ALLOCATION != freePages) {
    const CoreSizeType leaking = units * NR_OF_PAGES_PER_ALLOCATION - freePages;
    MemMsg m(MSGMGR_ERROR_LEVEL, 495);
    m << L"<MemMgr> ~PageManager for thread " << tid(m_heap->threadId) << L": " << units << L" allocation units ("
      << units << L"MB) allocated, but only " << freePages << L" pages (" << freePages * 16 << L"KB) free => "
      << leaking << L" pages (" << leaking * 16 << L"KB) leaking!";
    m.end();
  }
  for (void* unit : m_Allocations) releaseUnit(unit);
  if (units && m_heap->sessionData) {
    std::lock_guard<std::recursive_mutex> g(m_heap->sessionData->m_lock);
    m_heap->sessionData->nbAllocationUnits -= units;
  }
  m_Allocations.clear();
  m_freePages.clear();
}

// ---------------------------------------------------------------- manager

CoreMemoryManager::CoreMemoryManager()
    : m_globalMutex(new std::recursive_mutex), m_sessions(new std::map<const CoreSession*, CoreSessionData*>) {}

void CoreMemoryManager::Init() {
  if (m_spMemMgr) return;
  m_spMemMgr = new CoreMemoryManager;
  if (!g_threadExitKeyValid)
    g_threadExitKeyValid = pthread_key_create(&g_threadExitKey, &ThreadHeapGuard::onThreadExit) == 0;
}

void CoreMemoryManager::Clear() {
  // The manager is deleted while the generation is still current, because the report in its
  // destructor asks heapOfThread for the calling thread's heap. The increment afterwards
  // invalidates the heap pointers cached by every thread.
  delete m_spMemMgr;
  m_spMemMgr = nullptr;
  g_generation.fetch_add(1);
  if (g_threadExitKeyValid) {
    pthread_key_delete(g_threadExitKey);
    g_threadExitKeyValid = false;
  }
}

CoreHeapInfo* CoreMemoryManager::currentHeap() { return heapOfThread(); }

CoreSessionData* CoreMemoryManager::findSessionData(const CoreSession* session) const {
  std::lock_guard<std::recursive_mutex> g(*m_globalMutex);
  auto it = m_sessions->find(session);
  return it == m_sessions->end() ? nullptr : it->second;
}

// The limit applies to the memory of the whole process, not to one session. With a limit of 100 MB
// and 99.5 MB in use, a request for 1 MB throws and one for 0.25 MB passes.
void CoreMemoryManager::checkLimit(CoreSizeType request) const {
  if (m_nProcessMemoryLimitInBytes == COREUINT64_UNDEFINED) return;
  if (m_nProcessMemoryLimitInBytes < COREHelpers::getCurrMemUsage() + request) throw std::bad_alloc();
}

void* CoreMemoryManager::occupy(CoreSizeType size) {
  // The common case first, with nothing to save: a block of a size class from
  // the bound heap's free list. Everything else (size 0, large blocks, an
  // unbound thread, an empty list) goes out of line.
  CoreHeapInfo* heap = heapOfThread();
  // size - 1 wraps to the largest value for size 0, so this one comparison sends both zero and too
  // large sizes to occupyOther.
  if (heap && size - 1 < COREMEMMGR_MAXOBJECTSIZE) {
    CoreFixedSizeInfo* fsi = heap->fixedSizeManagers[classIndex(size)];
    if (MemElement* e = fsi->next) {
      fsi->next = e->next;
      return e;
    }
    // A new heap hands out its newest page in order (blocks released by other
    // threads, when there are any, go first as in occupySlow).
    char* b = fsi->bumpNext;
    if (b != fsi->bumpEnd && fsi->locked->peekEmpty()) {
      fsi->bumpNext = b + fsi->size;
      return b;
    }
    return occupySlow(heap, fsi);
  }
  return occupyOther(size);
}

void* CoreMemoryManager::occupyOther(CoreSizeType size) {
  // Zero-size requests share the address of a member: it isn't null, but it isn't a block either.
  // freeMem ignores size 0 and so does not put it on a free list.
  if (size == 0) return const_cast<const void**>(&m_pZeroSizePtr);
  CoreHeapInfo* heap = heapOfThread();
  if (!heap) {
    // A thread that was never bound gets a heap of its current session (the
    // global one when it has none) so that no path dereferences a null heap.
    setSession(nullptr, coreCurrentSessionOrGlobal());
    heap = heapOfThread();
  }
  if (size > COREMEMMGR_MAXOBJECTSIZE) return allocateDirectMemory(size, heap);
  CoreFixedSizeInfo* fsi = heap->fixedSizeManagers[classIndex(size)];
  MemElement* e = fsi->next;
  if (!e) return occupySlow(heap, fsi);
  fsi->next = e->next;
  return e;
}

// Free list empty: blocks released by other threads first, then the rest of
// the newest page, then a new page.
void* CoreMemoryManager::occupySlow(CoreHeapInfo* heap, CoreFixedSizeInfo* fsi) {
  if (!fsi->locked->peekEmpty()) {
    fsi->copyLockedToFree();
    if (MemElement* e = fsi->next) {
      fsi->next = e->next;
      return e;
    }
  }
  if (fsi->bumpNext == fsi->bumpEnd) enhanceBufferOfSize(heap, fsi);
  void* p = fsi->bumpNext;
  fsi->bumpNext += fsi->size;
  return p;
}

// size must be the one given to occupy, or at least fall into the same class: it decides between
// direct memory and a page block and selects the list. Freeing a 100-byte block as 120 bytes still
// finds the 128-byte class; as 130 bytes it would not.
void CoreMemoryManager::freeMem(void* p, CoreSizeType size) {
  if (size == 0 || !p) return;
  if (size > COREMEMMGR_MAXOBJECTSIZE) {
    deallocateDirectMemory(p, size, heapOfThread());
    return;
  }
  CorePage* pg = pageOf(p);
  // The owner comes from the page header, not from the calling thread. If it is the current heap,
  // the block is pushed without a lock and is the next one handed out for its class. Otherwise,
  // also when the owner is an earlier heap of the same thread, it goes to the owner's locked list.
  CoreHeapInfo* owner = pg->heap;
  const CoreSizeType idx = classIndex(size);
  if (owner == heapOfThread()) {
    CoreFixedSizeInfo* fsi = owner->fixedSizeManagers[idx];
    MemElement* e = static_cast<MemElement*>(p);
    e->next = fsi->next;
    fsi->next = e;
  } else {
    owner->lockedFixedSizeManagers[idx]->addElement(p);
  }
}

void CoreMemoryManager::enhanceBufferOfSize(CoreHeapInfo* heap, CoreFixedSizeInfo* fsi) {
  PageManager* pm = heap->pageManager;
  if (pm->getNbFreePages() == 0) pm->allocatePages();
  CorePage* pg = pm->getPage();
  pg->heap = heap;
  pg->size = fsi->size;
  pg->prevPage = nullptr;
  pg->nextPage = fsi->pages;
  if (fsi->pages) fsi->pages->prevPage = pg;
  fsi->pages = pg;
  // The division rounds down and the rest stays unused: if MEM_FOR_COREPAGE were 16320, a page
  // would hold 170 blocks of 96 bytes, or 15 of 1024 with 960 bytes left over.
  const CoreSizeType n = MEM_FOR_COREPAGE / fsi->size;
  pg->nrOfObjects = pg->nrOfFreeObjects = n;
  // The blocks are carved on demand; a collection threads what is left.
  fsi->flushBump();
  char* first = reinterpret_cast<char*>(pg) + CACHE_ALIGNMENT;
  fsi->bumpNext = first;
  fsi->bumpEnd = first + n * fsi->size;
}

void* CoreMemoryManager::allocateDirectMemory(CoreSizeType size, CoreHeapInfo* pAllocatingHeap) {
  // Adding the header to a size near the maximum would wrap to a small number and yield a block
  // far shorter than asked for.
  if (size > CORESIZETYPE_MAX - CORE_DIRECT_HEADER) throw std::bad_alloc();
  const CoreSizeType n = size + CORE_DIRECT_HEADER;
  checkLimit(n);
  CoreSessionData* rec = pAllocatingHeap->sessionData;
  CoreSession* s = rec->m_pSession;
  CoreSessionAllocatorCallbacks cb = coreSessionAllocator(s ? s : coreCurrentSessionOrGlobal());
  void* block = cb.allocate(n, __builtin_return_address(0), cb.allocateUserData);
  if (!block) throw std::bad_alloc();
  {
    std::lock_guard<std::recursive_mutex> g(rec->m_lock);
    // The header is counted as well. deallocateDirectMemory subtracts size plus header again, so
    // the counter returns to zero if each block is freed with the size it was allocated with.
    rec->nbBytesAllocatedDirectly += n;
    rec->nbBytesAllocatedDirectlyPeak = std::max(rec->nbBytesAllocatedDirectlyPeak, rec->nbBytesAllocatedDirectly);
    rec->raiseTotalPeak();
    *static_cast<CoreSession**>(block) = rec->m_pSession;
  }
  // The bytes in front of the returned pointer hold the allocating session, which
  // deallocateDirectMemory reads to find the right record and callbacks.
  return static_cast<char*>(block) + CORE_DIRECT_HEADER;
}

// Looks for the record that was charged for the block. The record of the calling thread's heap is
// tried first and needs no global lock; a block from another session takes the look-up in
// m_sessions.
void CoreMemoryManager::deallocateDirectMemory(void* p, CoreSizeType size, CoreHeapInfo* pDeallocatingHeap) {
  void* header = static_cast<char*>(p) - CORE_DIRECT_HEADER;
  CoreSession* allocating = *static_cast<CoreSession**>(header);
  const CoreSizeType n = size + CORE_DIRECT_HEADER;
  if (pDeallocatingHeap && pDeallocatingHeap->sessionData) {
    CoreSessionData* rec = pDeallocatingHeap->sessionData;
    std::unique_lock<std::recursive_mutex> g(rec->m_lock);
    if (rec->m_pSession == allocating) {
      rec->nbBytesAllocatedDirectly -= n;
      g.unlock();
      CoreSessionAllocatorCallbacks cb = coreSessionAllocator(allocating ? allocating : coreCurrentSession());
      cb.deallocate(header, n, __builtin_return_address(0), cb.deallocateUserData);
      return;
    }
  }
  CoreSessionData* found = nullptr;
  {
    std::lock_guard<std::recursive_mutex> gg(*m_globalMutex);
    auto it = m_sessions->find(allocating);
    if (it != m_sessions->end() && it->second->m_pSession == allocating) {
      found = it->second;
      // Lock order is the global mutex first, then the record, as in clearSession and the
      // collections; taking them the other way round could deadlock.
      std::lock_guard<std::recursive_mutex> g(found->m_lock);
      found->nbBytesAllocatedDirectly -= n;
    }
  }
  if (found) {
    CoreSessionAllocatorCallbacks cb = coreSessionAllocator(allocating ? allocating : coreCurrentSession());
    cb.deallocate(header, n, __builtin_return_address(0), cb.deallocateUserData);
    return;
  }
  MemMsg m(MSGMGR_WARN_LEVEL, 808);
  m << L"deallocateDirectMemory of size " << size
    << L" called, but allocating session is no longer available. Session should have been reported as leaking during "
       L"earlier destruction.";
  m.end();
}

// Binding to the session already bound does nothing, null leaves the current heap, and another
// session pushes a heap on top of it. A thread without a heap gets one even for null.
void CoreMemoryManager::setSession(CoreSession* pSession) {
  CoreHeapInfo* h = heapOfThread();
  if (h && h->sessionData && h->sessionData->m_pSession == pSession) return;
  if (h && !pSession) {
    popHeap(h);
    return;
  }
  setSession(h, pSession);
}

// Leaves the thread's current heap: back to the previous one; the heap is
// collected on its own thread and deregistered. Done under the heap's record
// mutex so that a session collection running on another thread never walks the
// heap while its thread still works on it.
void CoreMemoryManager::popHeap(CoreHeapInfo* h) {
  DeferMessages defer;
  CoreHeapInfo* prev = h->previousHeap;
  t_heap.heap = prev;
  if (prev) {
    // This guard ends with the block, before the lock of h's record is taken, so the two guards
    // are not held together.
    std::lock_guard<std::recursive_mutex> g(prev->sessionData->m_lock);
    prev->active = true;
  }
  std::lock_guard<std::recursive_mutex> g(h->sessionData->m_lock);
  h->previousHeap = nullptr;
  h->garbageCollection();
  // Blocks still in use remain valid: the heap stays in its record's m_heaps, and
  // garbageCollectSession deletes it once a later collection finds no object left. Clearing active
  // allows other threads to collect it.
  h->heapDeregistered = true;
  h->active = false;
}

// Pushes a new heap for pSession on the calling thread's heap stack.
void CoreMemoryManager::setSession(CoreHeapInfo* h, CoreSession* pSession) {
  CoreHeapInfo* heap = new CoreHeapInfo;
  // Heaps of a thread form a stack through previousHeap. The covered heap is marked inactive
  // because its thread no longer allocates from it, which lets a collection from another thread
  // work on it.
  heap->previousHeap = h;
  if (h) {
    std::lock_guard<std::recursive_mutex> g(h->sessionData->m_lock);
    h->active = false;
  }
  CoreSessionData* rec = nullptr;
  {
    std::lock_guard<std::recursive_mutex> g(*m_globalMutex);
    auto it = m_sessions->find(pSession);
    if (it == m_sessions->end() || it->second->m_pSession != pSession) {
      // A record detached by a refused clear keeps its key; a new binding of
      // that session address gets a fresh record.
      if (it != m_sessions->end()) {
        CoreSessionData* detached = it->second;
        m_sessions->erase(it);
        m_detached.push_back(detached);
      }
      rec = new CoreSessionData(pSession);
      m_sessions->emplace(pSession, rec);
    } else {
      rec = it->second;
    }
  }
  heap->sessionData = rec;
  {
    std::lock_guard<std::recursive_mutex> g(rec->m_lock);
    rec->m_heaps.insert(heap);
  }
  t_heap.heap = heap;
  t_heap.generation = g_generation.load(std::memory_order_relaxed);
  // pthread calls the key's destructor for non-null values; this merely supplies one, as
  // onThreadExit ignores its argument.
  if (g_threadExitKeyValid) pthread_setspecific(g_threadExitKey, this);
  if (coreCurrentSession()) {
    MemMsg m(MSGMGR_DEBUG2_LEVEL, 993);
    m << L"created new heap for thread " << tid(heap->threadId);
    m.end();
  }
}

void ThreadHeapGuard::onThreadExit(void*) {
  CoreMemoryManager* mgr = CoreMemoryManager::getMemMgr();
  // After Clear there is no manager and nothing to unbind. Otherwise popHeap moves t_heap to the
  // previous heap each time, so the loop ends below the bottom of the stack.
  if (!mgr) return;
  while (CoreHeapInfo* h = heapOfThread()) mgr->popHeap(h);
}

// ---------------------------------------------------------------- accounting

static CoreSizeType inUse(const CoreSessionData& r) {
  return r.nbAllocationUnits * CORE_ALLOCATION_SIZE + r.nbBytesAllocatedDirectly;
}

CoreSizeType CoreMemoryManager::getAllocatedMemorySize() const {
  CoreHeapInfo* h = heapOfThread();
  if (!h || !h->sessionData) return 0;
  std::lock_guard<std::recursive_mutex> g(h->sessionData->m_lock);
  return inUse(*h->sessionData);
}

CoreSizeType CoreMemoryManager::getAllocatedMemorySizePeak() const {
  CoreHeapInfo* h = heapOfThread();
  if (!h || !h->sessionData) return 0;
  std::lock_guard<std::recursive_mutex> g(h->sessionData->m_lock);
  return h->sessionData->nbBytesAllocatedTotalPeak;
}

CoreSizeType CoreMemoryManager::getAllocatedMemorySize(const CoreSession& session) const {
  if (&session == coreCurrentSession()) return getAllocatedMemorySize();
  {
    std::lock_guard<std::recursive_mutex> gg(*m_globalMutex);
    auto it = m_sessions->find(&session);
    if (it != m_sessions->end()) {
      std::lock_guard<std::recursive_mutex> g(it->second->m_lock);
      return inUse(*it->second);
    }
  }
  MemMsg m(MSGMGR_WARN_LEVEL, 1215);
  m << L"<MemMgr::getAllocatedMemorySize> no data for session " << &session << L" available!";
  m.end();
  return 0;
}

// Detached records are included, so memory left behind by a refused clearSession still shows in
// the sum.
CoreSizeType CoreMemoryManager::getAllocatedMemorySizeAllSessions() const {
  std::lock_guard<std::recursive_mutex> gg(*m_globalMutex);
  CoreSizeType sum = 0;
  for (auto& kv : *m_sessions) {
    std::lock_guard<std::recursive_mutex> g(kv.second->m_lock);
    sum += inUse(*kv.second);
  }
  for (CoreSessionData* r : m_detached) {
    std::lock_guard<std::recursive_mutex> g(r->m_lock);
    sum += inUse(*r);
  }
  return sum;
}

// ---------------------------------------------------------------- collection

void CoreMemoryManager::garbageCollectSession(CoreSessionData* rec, bool bFreeMem, CoreSizeType& before,
                                              CoreSizeType& after, CoreSizeType& objects) {
  DeferMessages defer;
  {
    MemMsg m(MSGMGR_DEBUG_LEVEL, 1119);
    m << L"<MemMgr> starting garbage collection for session " << rec->m_pSession;
    m.end();
  }
  objects = after = before = 0;
  // Held for the whole walk, so no other thread can add or leave a heap of this session meanwhile.
  // The mutex has to be recursive because PageManager::clear locks it again.
  std::lock_guard<std::recursive_mutex> g(rec->m_lock);
  before = rec->nbAllocationUnits;
  const CoreThreadId self = getThreadId();
  for (auto it = rec->m_heaps.begin(); it != rec->m_heaps.end();) {
    CoreHeapInfo* heap = *it;
    if (heap->active && !pthread_equal(heap->threadId, self)) {
      // The current heap of another running thread: its free lists belong to
      // that thread, so it is never collected from here.
      ++it;
      continue;
    }
    const CoreSizeType remaining = heap->garbageCollection();
    objects += remaining;
    if (bFreeMem) heap->pageManager->clear(false);
    // A heap goes once its thread has left it and nothing in it is in use. Its destructor gives
    // the units back, so this can lower the unit count even when bFreeMem is false.
    if (remaining == 0 && heap->heapDeregistered) {
      it = rec->m_heaps.erase(it);
      const CoreThreadId t = heap->threadId;
      delete heap;
      MemMsg m(MSGMGR_DEBUG2_LEVEL, 1138);
      m << L"  deleted empty heap for thread " << tid(t);
      m.end();
    } else {
      ++it;
    }
  }
  after = rec->nbAllocationUnits;
  if (bFreeMem) {
    MemMsg m(MSGMGR_DEBUG_LEVEL, 1148);
    m << L"<MemMgr> finished garbage collection for session " << rec->m_pSession << L". Freed " << (before - after)
      << L" allocations (" << after << L" MB currently allocated, " << objects << L" objects remaining)";
    m.end();
  } else {
    MemMsg m(MSGMGR_DEBUG_LEVEL, 1146);
    m << L"<MemMgr> finished garbage collection for session " << rec->m_pSession << L"(" << before
      << L" MB currently allocated, " << objects << L" objects remaining)";
    m.end();
  }
}

void CoreMemoryManager::GarbageCollection(bool bFreeMem) {
  CoreHeapInfo* h = heapOfThread();
  if (!h || !h->sessionData) return;
  const CoreRuntimeHooks& hooks = getCoreRuntimeHooks();
  // The hook brackets the collection and must be called with false on every way out, hence the
  // catch block that releases it and rethrows.
  if (hooks.sessionPoolLock) hooks.sessionPoolLock(true);
  try {
    CoreSizeType b, a, o;
    garbageCollectSession(h->sessionData, bFreeMem, b, a, o);
  } catch (...) {
    if (hooks.sessionPoolLock) hooks.sessionPoolLock(false);
    throw;
  }
  if (hooks.sessionPoolLock) hooks.sessionPoolLock(false);
}

void CoreMemoryManager::GarbageCollectSession(const CoreSession& session, bool bFreeMem) {
  if (&session == coreCurrentSession()) {
    GarbageCollection(bFreeMem);
    return;
  }
  bool found = false;
  {
    DeferMessages defer;
    std::lock_guard<std::recursive_mutex> gg(*m_globalMutex);
    auto it = m_sessions->find(&session);
    if (it != m_sessions->end()) {
      found = true;
      CoreSizeType b, a, o;
      garbageCollectSession(it->second, bFreeMem, b, a, o);
    }
  }
  if (!found) {
    MemMsg m(MSGMGR_ERROR_LEVEL, 1071);
    m << L"<MemMgr::GarbageCollectSession> no data for session " << &session << L" available!";
    m.end();
  }
}

void CoreMemoryManager::GarbageCollectionAllSessions(bool bFreeMem) {
  {
    MemMsg m(MSGMGR_DEBUG_LEVEL, 1084);
    m << L"<MemMgr> starting global garbage collection";
    m.end();
  }
  CoreSizeType sumBefore = 0, sumAfter = 0, sumObjects = 0;
  {
    DeferMessages defer;
    std::lock_guard<std::recursive_mutex> gg(*m_globalMutex);
    auto collect = [&](CoreSessionData* rec) {
      CoreSizeType b, a, o;
      garbageCollectSession(rec, bFreeMem, b, a, o);
      sumBefore += b;
      sumAfter += a;
      sumObjects += o;
    };
    for (auto it = m_sessions->begin(); it != m_sessions->end();) {
      CoreSessionData* rec = it->second;
      collect(rec);
      bool empty;
      {
        // The inner block ends the guard before the record is deleted, because the mutex is a
        // member of the record.
        std::lock_guard<std::recursive_mutex> g(rec->m_lock);
        empty = rec->m_heaps.empty() && rec->nbBytesAllocatedDirectly == 0;
      }
      // A record with direct bytes is kept even without heaps, since deallocateDirectMemory must
      // still find it to free them. The record of the null session is kept as well.
      if (rec->m_pSession && empty) {
        it = m_sessions->erase(it);
        delete rec;
      } else {
        ++it;
      }
    }
    // Detached records are collected but stay in m_detached until the manager is destroyed.
    for (CoreSessionData* rec : m_detached) collect(rec);
  }
  if (bFreeMem) {
    MemMsg m(MSGMGR_DEBUG_LEVEL, 1113);
    m << L"<MemMgr> finished global garbage collection. Freed " << (sumBefore - sumAfter) << L" allocations ("
      << sumAfter << L" MB currently allocated, " << sumObjects << L" objects remaining)";
    m.end();
  } else {
    MemMsg m(MSGMGR_DEBUG_LEVEL, 1111);
    m << L"<MemMgr> finished global garbage collection. (" << sumAfter << L" MB currently allocated, " << sumObjects
      << L" objects remaining)";
    m.end();
  }
}

void CoreMemoryManager::GarbageCollectionForSize(CoreSizeType size, bool bFreeMem) {
  {
    MemMsg m(MSGMGR_DEBUG2_LEVEL, 1154);
    m << L"<MemMgr> starting garbage collection for size " << size;
    m.end();
  }
  CoreHeapInfo* h = heapOfThread();
  // Works on the calling thread's heap alone. Sizes served by direct allocation have no free list,
  // so for them just the two messages appear.
  if (h && size <= COREMEMMGR_MAXOBJECTSIZE) {
    h->garbageCollectionForSize(size);
    if (bFreeMem) h->pageManager->clear(false);
  }
  {
    MemMsg m(MSGMGR_DEBUG2_LEVEL, 1163);
    m << L"<MemMgr> finished garbage collection for size " << size;
    m.end();
  }
}

// Returns true once no record exists for the session, including when there was none to begin with.
// It refuses the caller's own session, and while threads are bound it detaches the record instead
// of deleting it.
bool CoreMemoryManager::clearSession(const CoreSession& session) {
  if (&session == coreCurrentSession()) {
    MemMsg m(MSGMGR_ERROR_LEVEL, 1000);
    m << L"<MemMgr> can't clear own session!";
    m.end();
    return false;
  }
  {
    MemMsg m(MSGMGR_INFO_LEVEL, 1003);
    m << L"<MemMgr> clearing session " << &session;
    m.end();
  }
  DeferMessages defer;
  std::lock_guard<std::recursive_mutex> gg(*m_globalMutex);
  auto it = m_sessions->find(&session);
  if (it == m_sessions->end()) return true;
  CoreSessionData* rec = it->second;
  // Bound threads are checked before anything is collected: the heap of a
  // thread that is still bound is never touched from here.
  const CoreRuntimeHooks& hooks = getCoreRuntimeHooks();
  CoreInt threads = hooks.sessionThreadCount ? hooks.sessionThreadCount(session) : 0;
  // If the hook is missing or reports none, heaps not yet deregistered stand in for bound threads.
  // A thread that pushed two heaps for the session counts twice; what matters below is whether the
  // number is zero.
  if (threads == 0) {
    std::lock_guard<std::recursive_mutex> g(rec->m_lock);
    for (CoreHeapInfo* h : rec->m_heaps)
      if (!h->heapDeregistered) ++threads;
  }
  if (threads == 0) {
    CoreSizeType b, a, o;
    garbageCollectSession(rec, true, b, a, o);
  } else {
    MemMsg m(MSGMGR_ERROR_LEVEL, 1019);
    m << L"<MemMgr> session " << &session << L" has still " << threads << L" assigned threads! Can't clear session!";
    m.end();
  }
  CoreSizeType direct;
  {
    std::lock_guard<std::recursive_mutex> g(rec->m_lock);
    direct = rec->nbBytesAllocatedDirectly;
  }
  if (direct != 0) {
    MemMsg m(MSGMGR_ERROR_LEVEL, 1022);
    m << L"<MemMgr> clearSession(" << &session << L") can't delete directly allocated memory! " << direct
      << L" bytes will leak!";
    m.end();
  }
  if (threads == 0) {
    // Heaps that survived the collection still hold blocks in use or were not deregistered. They
    // are deleted together with their units, so any pointer into them becomes invalid.
    for (CoreHeapInfo* h : rec->m_heaps) {
      h->pageManager->clear(true);
      delete h;
    }
    rec->m_heaps.clear();
    m_sessions->erase(it);
    delete rec;
    MemMsg m(MSGMGR_INFO_LEVEL, 1032);
    m << L"<MemMgr> session " << &session << L" successfully cleared";
    m.end();
    return true;
  }
  {
    std::lock_guard<std::recursive_mutex> g(rec->m_lock);
    // A detached record has a null session, so it no longer matches when a new session appears at
    // the same address. Keeping it in m_detached leaves its heaps valid for the threads still
    // bound and its memory in the totals.
    rec->m_pSession = nullptr;
  }
  m_sessions->erase(it);
  m_detached.push_back(rec);
  return false;
}

CoreMemoryManager::~CoreMemoryManager() {
  // Collecting first returns the free units and drops empty heaps; whatever is still counted after
  // that is reported before it is torn down.
  GarbageCollectionAllSessions(true);
  if (getAllocatedMemorySizeAllSessions() != 0) reportAllSessions();
  std::vector<CoreSessionData*> all;
  for (auto& kv : *m_sessions) all.push_back(kv.second);
  for (CoreSessionData* r : m_detached) all.push_back(r);
  for (CoreSessionData* rec : all) {
    for (CoreHeapInfo* h : rec->m_heaps) {
      h->pageManager->clear(true);
      delete h;
    }
    rec->m_heaps.clear();
    delete rec;
  }
  delete m_sessions;
  delete m_globalMutex;
}

// ---------------------------------------------------------------- reports

namespace {

const wchar_t* kSep = L"-----+---------------------+--------------------------+-------------------------\n";

void reportHeapHeader(std::wostream& os) {
  os << L"-----+--------TOTAL--------+-----------FREE-----------+----------USED-----------\n"
     << L"size |      nr         mem |      nr         mem rel. |      nr         mem rel.\n"
     << kSep;
}

CoreSizeType percent(CoreSizeType part, CoreSizeType total) {
  if (total == 0) return 0;
  // part * 100 could overflow here, so the total is divided instead; a total below 100 would give
  // a divisor of 0 and uses 1. The usual path rounds down: 3 of 8 gives 300 / 8 = 37.
  if (part >= (~CoreSizeType(0)) / 100) return part / (total / 100 ? total / 100 : 1);
  return part * 100 / total;
}

void reportSession(std::wostream& os, CoreSessionData& rec, CoreSizeType& sessionFreeMem,
                   CoreSizeType& sessionTotalMem) {
  sessionFreeMem = sessionTotalMem = 0;
  std::lock_guard<std::recursive_mutex> g(rec.m_lock);
  os << L"heaps for session ";
  coreWriteSession(os, rec.m_pSession);
  if (rec.m_heaps.empty()) {
    os << L" - none\n";
    return;
  }
  os << L":\n";
  CoreSizeType freePages = 0;
  for (CoreHeapInfo* h : rec.m_heaps) {
    os << L"HEAP " << tid(h->threadId);
    if (h->heapDeregistered) os << L" (heap deregistered)";
    if (h->active) os << L" (active)";
    CoreSizeType heapFree = 0, heapTotal = 0;
    bool rows = false;
    for (CoreSizeType c = 0; c < NR_OF_SIZE_CLASSES; ++c) {
      CoreFixedSizeInfo& fsi = h->memoryOfFixedSizeInfos[c];
      if (!fsi.pages) continue;
      CoreSizeType nPages = 0;
      for (CorePage* p = fsi.pages; p; p = p->nextPage) ++nPages;
      // Blocks in the locked list are not counted here, so they appear as used until the owning
      // heap takes them over.
      CoreSizeType nFree = 0;
      for (MemElement* e = fsi.next; e; e = e->next) ++nFree;
      nFree += CoreSizeType(fsi.bumpEnd - fsi.bumpNext) / fsi.size;  // not carved yet
      const CoreSizeType total = nPages * (MEM_FOR_COREPAGE / fsi.size);
      const CoreSizeType freeBytes = nFree * fsi.size, totalBytes = total * fsi.size;
      CoreSizeType fp = 100, up = 0;
      if (total >= nFree) {
        fp = percent(nFree, total);
        up = 100 - fp;
      }
      if (!rows) os << L"\n" << kSep;
      rows = true;
      os << std::setw(4) << fsi.size << L" | " << std::setw(7) << total << L" " << std::setw(11) << totalBytes << L" | "
         << std::setw(7) << nFree << L" " << std::setw(11) << freeBytes << L" " << std::setw(3) << fp << L"% | "
         << std::setw(7) << (total - nFree) << L" " << std::setw(11) << (totalBytes - freeBytes) << L" " << std::setw(3)
         << up << L"%\n";
      heapFree += freeBytes;
      heapTotal += totalBytes;
    }
    if (!rows) {
      os << L" - zero size\n";
    } else {
      CoreSizeType fp = 100, up = 0;
      if (heapTotal >= heapFree) {
        fp = percent(heapFree, heapTotal);
        up = 100 - fp;
      }
      os << kSep << L" sum | " << std::setw(16) << heapTotal / 1024 << L" KB | " << std::setw(16) << heapFree / 1024
         << L" KB " << std::setw(3) << fp << L"% | " << std::setw(16) << (heapTotal - heapFree) / 1024 << L" KB "
         << std::setw(3) << up << L"%\n"
         << kSep;
    }
    sessionFreeMem += heapFree;
    sessionTotalMem += heapTotal;
    freePages += h->pageManager->getNbFreePages();
  }
  if (sessionTotalMem != 0)
    os << sessionFreeMem / 1024 << L" KB out of " << sessionTotalMem / 1024 << L" KB free. " << freePages << L" out of "
       << rec.nbAllocationUnits * NR_OF_PAGES_PER_ALLOCATION << L" pages free [MemMgr-internal]\n";
  const CoreSizeType used = inUse(rec);
  if (used != 0 || rec.nbBytesAllocatedTotalPeak != 0)
    os << used / 1048576 << L" MB (" << rec.nbAllocationUnits << L"+" << rec.nbBytesAllocatedDirectly / 1048576
       << L") currently allocated, " << rec.nbBytesAllocatedTotalPeak / 1048576 << L" MB (" << rec.nbAllocationUnitsPeak
       << L"+" << rec.nbBytesAllocatedDirectlyPeak / 1048576 << L") allocated at peak\n";
}

}  // namespace

std::wostream& CoreMemoryManager::report(std::wostream& os) const {
  os << L"\n\n";
  reportHeapHeader(os);
  CoreHeapInfo* h = heapOfThread();
  if (h && h->sessionData) {
    CoreSizeType f, t;
    reportSession(os, *h->sessionData, f, t);
  }
  return os;
}

std::wostream& CoreMemoryManager::report(const CoreSession& session, std::wostream& os) const {
  if (&session == coreCurrentSession()) return report(os);
  os << L"\n\n";
  reportHeapHeader(os);
  std::lock_guard<std::recursive_mutex> gg(*m_globalMutex);
  auto it = m_sessions->find(&session);
  if (it != m_sessions->end()) {
    CoreSizeType f, t;
    reportSession(os, *it->second, f, t);
  } else {
    os << L"no data for session ";
    coreWriteSession(os, &session);
    os << L" available!";
  }
  return os;
}

std::wostream& CoreMemoryManager::reportAllSessions(std::wostream& os) const {
  os << L"\n";
  reportHeapHeader(os);
  CoreSizeType sumFree = 0, sumTotal = 0, units = 0, direct = 0, unitPeak = 0, directPeak = 0, totalPeak = 0;
  {
    std::lock_guard<std::recursive_mutex> gg(*m_globalMutex);
    std::vector<CoreSessionData*> all;
    for (auto& kv : *m_sessions) all.push_back(kv.second);
    for (CoreSessionData* r : m_detached) all.push_back(r);
    for (CoreSessionData* rec : all) {
      CoreSizeType f, t;
      reportSession(os, *rec, f, t);
      os << L"--------------------------------------------------------------------------------\n";
      sumFree += f;
      sumTotal += t;
      std::lock_guard<std::recursive_mutex> g(rec->m_lock);
      units += rec->nbAllocationUnits;
      direct += rec->nbBytesAllocatedDirectly;
      // Peaks of different sessions need not coincide in time. Two sessions that each peaked at 10
      // MB give 20 MB here, an upper bound for the common peak.
      unitPeak += rec->nbAllocationUnitsPeak;
      directPeak += rec->nbBytesAllocatedDirectlyPeak;
      totalPeak += rec->nbBytesAllocatedTotalPeak;
    }
  }
  if (sumTotal != 0)
    os << sumFree / 1024 << L" KB (" << percent(sumFree, sumTotal) << L"%) out of " << sumTotal / 1024
       << L" KB free in object space [MemMgr-internal]\n";
  os << L"TOTAL: " << (units * 1048576 + direct) / 1048576 << L" MB (" << units << L"+" << direct / 1048576
     << L") currently allocated, " << totalPeak / 1048576 << L" MB (" << unitPeak << L"+" << directPeak / 1048576
     << L") allocated at peak\n";
  const CoreRuntimeHooks& hooks = getCoreRuntimeHooks();
  if (heapOfThread() && hooks.isStandalone && hooks.isStandalone()) {
    CoreUInt64 curr = 0, peak = 0;
    COREHelpers::getCurrMemAndPeakMemUsage(curr, peak);
    os << L"[whole process: " << curr / 1048576 << L" MB currently allocated";
    if (peak != 0) os << L", " << peak / 1048576 << L" MB allocated at peak";
    os << L"]\n";
  }
  return os;
}

void CoreMemoryManager::report() const {
  std::wostringstream os;
  report(os);
  coreWriteMessage(MSGMGR_INFO_LEVEL, kUnit, 1530, os.str().c_str());
}

void CoreMemoryManager::report(const CoreSession& session) const {
  std::wostringstream os;
  {
    std::lock_guard<std::recursive_mutex> gg(*m_globalMutex);
    // The called report locks the same recursive mutex again. The block ends before the message is
    // written, so the message manager isn't called with this guard held.
    report(session, os);
  }
  coreWriteMessage(MSGMGR_INFO_LEVEL, kUnit, 1538, os.str().c_str());
}

void CoreMemoryManager::reportAllSessions() const {
  std::wostringstream os;
  reportAllSessions(os);
  coreWriteMessage(MSGMGR_INFO_LEVEL, kUnit, 1546, os.str().c_str());
}

void CoreMemMgrReport() {
  // Does nothing before Init and after Clear, when there is no manager.
  if (CoreMemoryManager* m = CoreMemoryManager::getMemMgr()) m->report();
}

std::wostream& operator<<(std::wostream& os, const CoreMemoryManager& mgr) { return mgr.report(os); }

}  // namespace CORE

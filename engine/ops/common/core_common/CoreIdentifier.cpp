// The shared-string pool and pooled identifiers.
#include "core_common/CoreIdentifier.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <iomanip>
#include <istream>
#include <ostream>
#include <sstream>

#include "core_common/CoreRuntimeHooks.h"

namespace CORE {

namespace {

// Passed as the unit name with each message this code writes.
constexpr const char* kUnit = "core_common/core_sharedstringmgr";
constexpr CoreUInt64 kInitialBuckets = 4096;
constexpr CoreUInt64 kMaxBuckets = CoreUInt64(1) << 33;
using Counter = unsigned int;
constexpr Counter kCounterMax = UINT_MAX;

// wcscmp of a stored text against the first keyLen characters of a key.
int cmpBounded(const CoreChar* stored, const CoreChar* key, CoreSizeType keyLen) {
  for (CoreSizeType i = 0;; ++i) {
    const CoreChar a = stored[i];
    const CoreChar b = i < keyLen ? key[i] : 0;
    if (a != b) return a < b ? -1 : 1;
    if (a == 0) return 0;
  }
}

// Codes are sign-extended before they are added, and overflow wraps. "ab" gives 97 * 33 + 98 =
// 3299, which selects bucket 3299 of 4096 and cache slot 3299 & 2047 = 1251.
CoreUInt64 hashBounded(const CoreChar* text, CoreSizeType len) {
  CoreUInt64 h = 0;
  for (CoreSizeType i = 0; i < len; ++i)
    h = h * 33 + static_cast<CoreUInt64>(static_cast<std::int64_t>(static_cast<std::int32_t>(text[i])));
  return h;
}

// Position of the first entry not ordered before (hash, key[0..len)).
StringStorage::Bucket::const_iterator lowerBound(const StringStorage::Bucket& b, CoreUInt64 hash, const CoreChar* key,
                                                 CoreSizeType len) {
  // The searched value 0 is a dummy; the real key is captured by the lambda. Texts are compared
  // only when the hashes are equal.
  return std::lower_bound(b.begin(), b.end(), 0, [&](const HashValuePair& e, int) {
    if (e.first != hash) return e.first < hash;
    return cmpBounded(e.second, key, len) < 0;
  });
}

// Fallback pool when the session layer installed no hook: one per memory
// manager lifetime (its blocks live in the manager's heaps).
CoreSharedStringMgrWithMutexSessionSingleton& (*g_poolHook)() = nullptr;
CoreSharedStringMgrWithMutexSessionSingleton* g_fallbackPool = nullptr;
// Tells whether g_fallbackPool still belongs to the current memory manager; both variables change
// together under g_fallbackMutex.
const CoreMemoryManager* g_fallbackOwner = nullptr;
std::mutex g_fallbackMutex;

}  // namespace

// ------------------------------------------------------------------ storage

bool HashValuePairCompare::operator()(const HashValuePair& a, const HashValuePair& b) const {
  if (a.first != b.first) return a.first < b.first;
  return std::wcscmp(a.second, b.second) < 0;
}

StringStorage::StringStorage() : m_stringStorageHashTableSize(kInitialBuckets), m_strings(kInitialBuckets) {}

// Capacity grows in steps of four entries instead of the vector's own growth. The reserve comes
// before the search because a reallocation would invalidate the iterator.
void StringStorage::insertSorted(Bucket& b, const HashValuePair& entry) {
  if (b.size() % 4 == 0) b.reserve(b.size() + 4);
  auto it = std::lower_bound(b.begin(), b.end(), entry, HashValuePairCompare());
  b.insert(it, entry);
}

// Moves only the (hash, pointer) pairs; the texts stay where they are, so pointers held by
// identifiers remain valid. The new table is complete before the swap, so a failed allocation
// leaves the old one in use. Sizes go 4096, 32768 and so on up to 2^33.
void StringStorage::grow() {
  const CoreUInt64 oldCount = m_stringStorageHashTableSize;
  const CoreUInt64 newCount = std::min(oldCount * 8, kMaxBuckets);
  {
    std::wostringstream os;
    os << L"Resizing String-Sharing from " << oldCount << L" to " << newCount;
    coreWriteMessage(MSGMGR_INFO_LEVEL, kUnit, 123, os.str().c_str());
  }
  Buckets fresh(newCount);
  // The member still holds the old bucket count here, so the index is taken with newCount.
  for (const Bucket& b : m_strings)
    for (const HashValuePair& e : b) insertSorted(fresh[e.first % newCount], e);
  m_strings.swap(fresh);
  m_stringStorageHashTableSize = newCount;
  coreWriteMessage(MSGMGR_INFO_LEVEL, kUnit, 136, L"Resizing String-Sharing done ");
}

// Does not look for duplicates: the caller must have searched first, under the same lock. At most
// one growth happens per insert, and at kMaxBuckets the buckets simply get longer.
void StringStorage::insert(const HashValuePair& entry) {
  if (m_strings[entry.first % m_stringStorageHashTableSize].size() >= 32 && m_stringStorageHashTableSize < kMaxBuckets)
    grow();
  // The index is computed again because grow() may have changed the table size.
  insertSorted(m_strings[entry.first % m_stringStorageHashTableSize], entry);
  ++m_size;
}

// Matches by address, not by text, so just the very block that is being released can be removed.
// CORESIZETYPE_MAX makes the comparison run to the text's terminator.
bool StringStorage::erase(const HashValuePair& entry) {
  Bucket& b = m_strings[entry.first % m_stringStorageHashTableSize];
  for (auto it = lowerBound(b, entry.first, entry.second, CORESIZETYPE_MAX); it != b.end() && it->first == entry.first;
       ++it) {
    if (it->second == entry.second) {
      b.erase(it);
      --m_size;
      return true;
    }
  }
  return false;
}

CoreChar* StringStorage::find(CoreUInt64 hash, const CoreChar* text) const {
  const Bucket& b = m_strings[hash % m_stringStorageHashTableSize];
  auto it = lowerBound(b, hash, text, CORESIZETYPE_MAX);
  // The lower bound may be a later entry with another hash or text, so both are checked before it
  // counts as a hit.
  if (it != b.end() && it->first == hash && std::wcscmp(it->second, text) == 0) return it->second;
  return nullptr;
}

// ------------------------------------------------------------------ pool

CoreSharedStringMgr<unsigned int, true>::CoreSharedStringMgr() : m_emptyString(nullptr) {
  // The empty text lives outside the table, so it is not counted in size(). It also marks free
  // slots in the cache.
  m_emptyString = getMemForLen(0);
  m_emptyString[0] = 0;
  getCounter(m_emptyString) = 1;
  try {
    m_buffer.assign(CACHE_SIZE, HashValuePair(0, m_emptyString));
  } catch (...) {
    // The destructor does not run when a constructor throws, so the block has to be freed here.
    deleteMem(m_emptyString);
    throw;
  }
}

CoreSharedStringMgr<unsigned int, true>::~CoreSharedStringMgr() {
  // A size above zero means that references were not given back or that a count is saturated.
  if (m_strings.size() != 0) {
    std::wostringstream os;
    os << L"~CoreSharedStringMgr() called but still strings are referenced: " << getSharingInfo();
    coreWriteMessage(MSGMGR_WARN_LEVEL, kUnit, 291, os.str().c_str());
  }
  deleteMem(m_emptyString);
}

CoreUInt64 CoreSharedStringMgr<unsigned int, true>::hash(const CoreChar* text) {
  return hashBounded(text, std::wcslen(text));
}

// Returns the address just behind the counter, where getCounter() finds the count at index -1.
// Count and terminator are not set here; the caller must write both. With 4-byte characters,
// length 5 takes 4 + 6 * 4 = 28 bytes.
CoreChar* CoreSharedStringMgr<unsigned int, true>::getMemForLen(CoreSizeType length) {
  char* block =
      static_cast<char*>(CoreMemoryManager::get().occupy(sizeof(CounterType) + (length + 1) * sizeof(CoreChar)));
  return reinterpret_cast<CoreChar*>(block + sizeof(CounterType));
}

void CoreSharedStringMgr<unsigned int, true>::deleteMem(CoreChar* pooled) {
  // The block size is derived from the text again, so a pooled text must never be altered and must
  // hold no inner NUL. Both interning methods ensure the latter by measuring with wcsnlen.
  const CoreSizeType len = std::wcslen(pooled);
  CoreMemoryManager::release(reinterpret_cast<char*>(pooled) - sizeof(CounterType),
                             sizeof(CounterType) + (len + 1) * sizeof(CoreChar));
}

// A count that reached its maximum stays there: the text is then kept for the
// rest of the pool's life instead of wrapping to 0 and being freed while used.
void CoreSharedStringMgr<unsigned int, true>::raise(CoreChar* pooled) {
  // A plain increment, not an atomic one: the callers hold m_mutex.
  CounterType& c = getCounter(pooled);
  if (c < kCounterMax) ++c;
}

CoreChar* CoreSharedStringMgr<unsigned int, true>::incForNewRefCountedString(const CoreChar* text) {
  // The empty text is handed out without counting, which fits decOrDeleteRefCountedString ignoring
  // it.
  if (!text || text[0] == 0) return m_emptyString;
  // Texts longer than the limit are stored cut; hash and comparisons use the
  // text actually stored, so equal inputs share one entry and a release finds it.
  const CoreSizeType len = ::wcsnlen(text, MAX_PLAIN_LENGTH);
  const CoreUInt64 h = hashBounded(text, len);
  std::lock_guard<std::recursive_mutex> g(m_mutex);
  // The mask works as a modulo because CACHE_SIZE is a power of two.
  HashValuePair& cache = m_buffer[h & (CACHE_SIZE - 1)];
  // Different texts can share a hash, so the text is compared as well. A hit avoids the bucket
  // search.
  if (cache.first == h && cmpBounded(cache.second, text, len) == 0 && cache.second != m_emptyString) {
    raise(cache.second);
    return cache.second;
  }
  CoreChar* pooled = nullptr;
  {
    // The bucket reference ends with this block, because the insert below may replace the whole
    // table.
    const StringStorage::Bucket& b = m_strings.bucket(h);
    auto it = lowerBound(b, h, text, len);
    if (it != b.end() && it->first == h && cmpBounded(it->second, text, len) == 0) pooled = it->second;
  }
  if (pooled) {
    raise(pooled);
  } else {
    pooled = getMemForLen(len);
    std::wmemcpy(pooled, text, len);
    pooled[len] = 0;
    getCounter(pooled) = 1;
    // Inserting can allocate and fail; the new block is not yet in the table then and would have
    // no owner.
    try {
      m_strings.insert(HashValuePair(h, pooled));
    } catch (...) {
      deleteMem(pooled);
      throw;
    }
  }
  // The cache holds no reference of its own, so the slot has to be cleared when the text is freed.
  cache = HashValuePair(h, pooled);
  return pooled;
}

CoreChar* CoreSharedStringMgr<unsigned int, true>::incForNewRefCountedString(const CoreChar* text,
                                                                             CoreSizeType length) {
  // Null, length 0 and a leading NUL all end up as the shared empty text.
  const CoreSizeType n = text ? ::wcsnlen(text, length) : 0;
  if (n == 0) return m_emptyString;
  // The copy is made before locking, which keeps allocation out of the locked section and gives
  // find() a terminated text. If the text is already pooled, the copy is discarded. This path
  // neither reads nor fills the cache.
  CoreChar* block = getMemForLen(n);
  std::wmemcpy(block, text, n);
  block[n] = 0;
  const CoreUInt64 h = hashBounded(block, n);
  CoreChar* keep = nullptr;
  {
    std::lock_guard<std::recursive_mutex> g(m_mutex);
    CoreChar* found = m_strings.find(h, block);
    if (found) {
      raise(found);
      keep = found;
    } else {
      getCounter(block) = 1;
      m_strings.insert(HashValuePair(h, block));
      return block;
    }
  }
  deleteMem(block);
  return keep;
}

void CoreSharedStringMgr<unsigned int, true>::incRefCountedString(CoreChar* pooled) {
  // Null occurs for an identifier that was moved from.
  if (!pooled) return;
  std::lock_guard<std::recursive_mutex> g(m_mutex);
  raise(pooled);
}

void CoreSharedStringMgr<unsigned int, true>::decOrDeleteRefCountedString(CoreChar* pooled) {
  if (!pooled || pooled == m_emptyString) return;
  bool removed = false;
  {
    std::lock_guard<std::recursive_mutex> g(m_mutex);
    CounterType& c = getCounter(pooled);
    if (c == kCounterMax) return;  // saturated: kept
    if (c == 0) return;            // not a live text of this pool
    if (--c == 0) {
      // Hashing and erasing both read the text, so they must come before the block is freed.
      const CoreUInt64 h = hash(pooled);
      m_strings.erase(HashValuePair(h, pooled));
      HashValuePair& cache = m_buffer[h & (CACHE_SIZE - 1)];
      // Without this a later lookup could return the freed block from the cache.
      if (cache.second == pooled) cache = HashValuePair(0, m_emptyString);
      removed = true;
    }
  }
  // Freed after unlocking: neither the table nor the cache leads to the block any more.
  if (removed) deleteMem(pooled);
}

CoreSharingInfo CoreSharedStringMgr<unsigned int, true>::getSharingInfo() const {
  std::lock_guard<std::recursive_mutex> g(m_mutex);
  CoreSharingInfo info;
  info.nrOfItems = m_strings.size();
  // An estimate from fixed sizes per bucket, entry and cache slot. An unused pool already gives 24
  // * 4096 + 16 * 2048 = 131072 bytes.
  CoreUInt64 mem = 24 * m_strings.bucketCount() + 16 * m_strings.size() + 16 * CACHE_SIZE;
  double unshared = 0, refs = 0;
  m_strings.forEach([&](const HashValuePair& e) {
    const CoreSizeType len = ::wcsnlen(e.second, MAX_PLAIN_LENGTH);
    mem += 4 * len + 8;
    const double count = getCounter(e.second);
    // What the references would take as separate copies. "abc" with count 5 adds 5 * 4 * 4 = 80
    // here, but 4 * 3 + 8 = 20 to mem.
    unshared += count * 4.0 * double(std::wcslen(e.second) + 1);
    refs += count;
  });
  info.memConsumption = mem;
  // Below 1, sharing takes less memory than separate copies would; the table's own overhead is
  // included.
  info.totalCompressionRate = unshared > 0 ? double(mem) / unshared : 0.0;
  info.avgShareRate = info.nrOfItems ? refs / double(info.nrOfItems) : 1.0;
  return info;
}

void CoreSharedStringMgr<unsigned int, true>::dumpAllStrings(MSGMGR_LEVEL level) const {
  std::lock_guard<std::recursive_mutex> g(m_mutex);
  std::wostringstream os;
  unsigned long line = 389;
  os << L"<CoreSharedStringMgr> " << (m_strings.size() + 1) << L" stored shared strings:";
  os << L"\n??? x \"\"";
  int counter = 0;
  m_strings.forEach([&](const HashValuePair& e) {
    os << L"\n"
       << std::setw(3) << std::setfill(L' ') << getCounter(e.second) << L" x \"" << e.second << L"\" [@0x" << std::hex
       << reinterpret_cast<std::uintptr_t>(e.second) << std::dec << L"]";
    // Splits the output into several messages: the first carries 1001 texts, later full ones 1000,
    // because the counter restarts at 1.
    if (counter == 1000) {
      coreWriteMessage(level, kUnit, line, os.str().c_str());
      os.str(L"");
      line = 400;
      os << L"\n";
      counter = 1;
    } else {
      ++counter;
    }
  });
  coreWriteMessage(level, kUnit, line, os.str().c_str());
}

// The shift drops fractions, so anything under 1 MiB prints as 0.
std::wostream& operator<<(std::wostream& os, const CoreSharingInfo& info) {
  return os << L"NrOfStrings: " << info.nrOfItems << L" memory: " << (info.memConsumption >> 20)
            << L" MB avg.shareRate: " << info.avgShareRate << L" compression: " << info.totalCompressionRate;
}

bool CoreRefCountedString::operator<(const CoreRefCountedString& other) const {
  if (this == &other) return false;
  return std::wcscmp(static_cast<const CoreChar*>(*this), static_cast<const CoreChar*>(other)) < 0;
}

// ------------------------------------------------------------------ finding the pool

void setSharedStringPoolHook(CoreSharedStringMgrWithMutexSessionSingleton& (*hook)()) { g_poolHook = hook; }

void destroyFallbackSharedStringPool() {
  std::lock_guard<std::mutex> g(g_fallbackMutex);
  // The pool is deleted only while the manager it was made under is current; otherwise just the
  // pointers are dropped.
  if (g_fallbackPool && g_fallbackOwner == CoreMemoryManager::getMemMgr()) delete g_fallbackPool;
  g_fallbackPool = nullptr;
  g_fallbackOwner = nullptr;
}

// Identifiers do not store their pool and ask here on each copy and release. The result must
// therefore be the pool that made the pointer, so the hook must not change while identifiers are
// alive.
CoreSharedStringMgrWithMutexSessionSingleton& getSharedStringPool() {
  if (g_poolHook) return g_poolHook();
  std::lock_guard<std::mutex> g(g_fallbackMutex);
  const CoreMemoryManager* mgr = &CoreMemoryManager::get();
  if (!g_fallbackPool || g_fallbackOwner != mgr) {
    // A pool of an ended memory manager lives in freed heaps: start afresh.
    g_fallbackPool = new CoreSharedStringMgrWithMutexSessionSingleton;
    // Set after the allocation, so that if it throws, the next call tries again.
    g_fallbackOwner = mgr;
  }
  return *g_fallbackPool;
}

// ------------------------------------------------------------------ identifier

CoreIdentifier::CoreIdentifier(const CoreChar* text)
    : m_charPtr(getSharedStringPool().incForNewRefCountedString(text)) {}

CoreIdentifier::CoreIdentifier(const CoreString& text)
    : m_charPtr(getSharedStringPool().incForNewRefCountedString(text.c_str())) {}

CoreIdentifier::CoreIdentifier(const CoreChar* text, CoreSizeType length)
    : m_charPtr(getSharedStringPool().incForNewRefCountedString(text, length)) {}

CoreIdentifier::CoreIdentifier(const CoreChar* pooledText, const CoreIdentifierFromVedivodoKey&)
    : m_charPtr(const_cast<CoreChar*>(pooledText)) {
  // No lookup takes place: the pointer must come from the current pool, since the count is read
  // directly in front of it.
  getSharedStringPool().incRefCountedString(m_charPtr);
}

CoreIdentifier::CoreIdentifier(const CoreIdentifier& other) : m_charPtr(other.m_charPtr) {
  // The empty text is not counted, which saves finding and locking the pool.
  if (m_charPtr && m_charPtr[0] != 0) getSharedStringPool().incRefCountedString(m_charPtr);
}

CoreIdentifier::~CoreIdentifier() { release(); }

// Leaves m_charPtr unchanged, so the caller must overwrite it at once or be the destructor.
void CoreIdentifier::release() {
  if (!m_charPtr || m_charPtr[0] == 0) return;
  getSharedStringPool().decOrDeleteRefCountedString(m_charPtr);
}

CoreIdentifier& CoreIdentifier::operator=(const CoreIdentifier& other) {
  // Equal pointers mean the same text, and this object already holds its own reference to it.
  if (this == &other || m_charPtr == other.m_charPtr) return *this;
  CoreSharedStringMgrWithMutexSessionSingleton& pool = getSharedStringPool();
  // Take the new reference first, so that releasing the old text can never free
  // the one being assigned.
  if (other.m_charPtr) pool.incRefCountedString(other.m_charPtr);
  release();
  m_charPtr = other.m_charPtr;
  return *this;
}

CoreIdentifier& CoreIdentifier::operator=(CoreIdentifier&& other) {
  if (this == &other) return *this;
  // Safe even if both share one text: each has its own reference, so the count cannot reach zero
  // here.
  release();
  m_charPtr = other.m_charPtr;
  // Null makes the other's destructor do nothing. It needs a new value before empty() or a text
  // comparison, which dereference the pointer.
  other.m_charPtr = nullptr;
  return *this;
}

CoreSharingInfo CoreIdentifier::getSharingInfo() { return getSharedStringPool().getSharingInfo(); }

void CoreIdentifier::dumpAllIdentifiers() { getSharedStringPool().dumpAllStrings(MSGMGR_INFO_LEVEL); }

std::wostream& operator<<(std::wostream& os, const CoreIdentifier& id) {
  const CoreChar* p = id.c_str();
  if (!p) {
    // A null pointer marks the stream as failed instead of being read as text.
    os.setstate(std::ios_base::badbit);
    return os;
  }
  return os << p;
}

std::wistream& operator>>(std::wistream& is, CoreIdentifier& id) {
  std::wstring word;
  is >> word;
  // If no word could be read, word is empty and id becomes the empty text.
  id = CoreIdentifier(word.c_str());
  return is;
}

}  // namespace CORE

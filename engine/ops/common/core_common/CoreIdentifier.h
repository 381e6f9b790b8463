// Pooled shared strings. Each session keeps one shared-string pool (session
// singleton 2) that stores every distinct text once with a 32-bit reference
// count in front of it; CoreIdentifier is a handle of one pointer into that
// pool. Identifiers of one session are equal exactly when their pointers are,
// and order by text. Null and empty texts share one empty text.
//
// Identifiers are copied, assigned and destroyed on threads whose current
// session is the session that made them, and before that session ends.
#pragma once

#include <iosfwd>
#include <mutex>
#include <utility>
#include <vector>

#include "core_common/CoreAllocator.h"
#include "core_common/CoreMsgLevel.h"
#include "core_common/CoreString.h"

namespace CORE {

// Statistics of a pool.
struct CoreSharingInfo {
  CoreUInt64 nrOfItems = 0;
  CoreUInt64 memConsumption = 0;
  double avgShareRate = 1.0;
  double totalCompressionRate = 0.0;
};
// "NrOfStrings: " n " memory: " MiB " MB avg.shareRate: " r " compression: " c
std::wostream& operator<<(std::wostream& os, const CoreSharingInfo& info);

// Reference-counted object whose 32-bit count lies directly in front of it.
class CoreRefCounted {
public:
  using CounterType = unsigned int;
  CounterType& getCounter() { return reinterpret_cast<CounterType*>(this)[-1]; }
  const CounterType& getCounter() const { return reinterpret_cast<const CounterType*>(this)[-1]; }
};

// A pooled text seen as a reference-counted object: its own address is the
// first character.
class CoreRefCountedString : public CoreRefCounted {
public:
  operator const CoreChar*() const { return reinterpret_cast<const CoreChar*>(this); }
  bool operator<(const CoreRefCountedString& other) const;
};

// Hash of a text: h = h * 33 + (signed) code, modulo 2^64.
using HashValuePair = std::pair<CoreUInt64, CoreChar*>;

struct HashValuePairCompare {
  bool operator()(const HashValuePair& a, const HashValuePair& b) const;
};

// The pool's hash table: sorted buckets, grown eight-fold when a bucket reaches 32 entries.
class StringStorage {
public:
  using Bucket = std::vector<HashValuePair, CoreAllocator<HashValuePair>>;
  using Buckets = std::vector<Bucket, CoreAllocator<Bucket>>;

  StringStorage();
  void insert(const HashValuePair& entry);
  void grow();
  bool erase(const HashValuePair& entry);
  // The entry equal to (hash, text), or null.
  CoreChar* find(CoreUInt64 hash, const CoreChar* text) const;
  CoreSizeType size() const { return m_size; }
  CoreUInt64 bucketCount() const { return m_stringStorageHashTableSize; }
  template <class F>
  void forEach(F&& f) const {
    for (const Bucket& b : m_strings)
      for (const HashValuePair& e : b) f(e);
  }
  // Bucket index of a hash (for tests).
  CoreUInt64 bucketOf(CoreUInt64 hash) const { return hash % m_stringStorageHashTableSize; }
  CoreSizeType bucketSize(CoreUInt64 index) const { return m_strings[index].size(); }
  const Bucket& bucket(CoreUInt64 hash) const { return m_strings[hash % m_stringStorageHashTableSize]; }

private:
  static void insertSorted(Bucket& b, const HashValuePair& entry);
  CoreUInt64 m_stringStorageHashTableSize;
  Buckets m_strings;
  CoreSizeType m_size = 0;
};

template <class CounterT, bool Locking>
class CoreSharedStringMgr;

// The shared-string pool (texts up to 100,000 characters are stored whole;
// longer texts given as plain text are stored cut to their first 100,000
// characters, and are hashed and matched on the text actually stored).
template <>
class CoreSharedStringMgr<unsigned int, true> {
public:
  using CounterType = unsigned int;
  static constexpr CoreSizeType MAX_PLAIN_LENGTH = 100000;
  static constexpr CoreSizeType CACHE_SIZE = 2048;

  CoreSharedStringMgr();
  virtual ~CoreSharedStringMgr();
  CoreSharedStringMgr(const CoreSharedStringMgr&) = delete;
  CoreSharedStringMgr& operator=(const CoreSharedStringMgr&) = delete;

  CORE_MEMMGR_OPERATORS

  // Pooled pointer for the text with its count raised (new entry with count 1).
  CoreChar* incForNewRefCountedString(const CoreChar* text);
  // Interns at most length characters (up to the first NUL); not cut at 100,000.
  CoreChar* incForNewRefCountedString(const CoreChar* text, CoreSizeType length);
  // Raises the count of a pooled text (also of the shared empty text).
  void incRefCountedString(CoreChar* pooled);
  // Drops one reference; removes the text when none is left.
  void decOrDeleteRefCountedString(CoreChar* pooled);
  CoreSharingInfo getSharingInfo() const;
  void dumpAllStrings(MSGMGR_LEVEL level) const;

  CoreChar* emptyString() const { return m_emptyString; }
  static CoreUInt64 hash(const CoreChar* text);
  static CounterType& getCounter(const CoreChar* pooled) {
    return const_cast<CounterType*>(reinterpret_cast<const CounterType*>(pooled))[-1];
  }
  static CoreChar* getMemForLen(CoreSizeType length);
  static void deleteMem(CoreChar* pooled);
  std::recursive_mutex& mutex() const { return m_mutex; }
  const StringStorage& storage() const { return m_strings; }
  const HashValuePair& cacheEntry(CoreSizeType i) const { return m_buffer[i]; }

private:
  static void raise(CoreChar* pooled);
  mutable std::recursive_mutex m_mutex;  // "CoreSharedStringMgr"
  StringStorage m_strings;
  CoreChar* m_emptyString;
  std::vector<HashValuePair, CoreAllocator<HashValuePair>> m_buffer;
};

// The session singleton of slot 2.
class CoreSharedStringMgrWithMutexSessionSingleton : public CoreSharedStringMgr<unsigned int, true> {
public:
  static constexpr int SINGLETON_ID = 2;
  ~CoreSharedStringMgrWithMutexSessionSingleton() override = default;
};

// The pool of the calling thread's current session. Comes from the hook
// installed with setSharedStringPoolHook (the session layer returns its slot 2,
// creating the pool on first use); without a hook one process-wide pool serves.
CoreSharedStringMgrWithMutexSessionSingleton& getSharedStringPool();
void setSharedStringPoolHook(CoreSharedStringMgrWithMutexSessionSingleton& (*hook)());
// Ends the process-wide fallback pool (before the memory manager ends).
void destroyFallbackSharedStringPool();

// Tag of the constructor that adopts a pointer already in the current pool.
struct CoreIdentifierFromVedivodoKey {};

class CoreIdentifier {
public:
  CoreIdentifier(const CoreChar* text = nullptr);
  CoreIdentifier(const CoreString& text);
  CoreIdentifier(const CoreChar* text, CoreSizeType length);
  CoreIdentifier(const CoreChar* pooledText, const CoreIdentifierFromVedivodoKey&);
  CoreIdentifier(const CoreIdentifier& other);
  CoreIdentifier(CoreIdentifier&& other) noexcept : m_charPtr(other.m_charPtr) { other.m_charPtr = nullptr; }
  ~CoreIdentifier();
  CoreIdentifier& operator=(const CoreIdentifier& other);
  CoreIdentifier& operator=(CoreIdentifier&& other);

  operator const CoreChar*() const { return m_charPtr; }
  const CoreChar* c_str() const { return m_charPtr; }
  bool empty() const { return m_charPtr[0] == 0; }

  bool operator==(const CoreIdentifier& o) const { return m_charPtr == o.m_charPtr; }
  bool operator!=(const CoreIdentifier& o) const { return m_charPtr != o.m_charPtr; }
  bool operator==(const CoreChar* s) const { return std::wcscmp(m_charPtr, s ? s : L"") == 0; }
  bool operator!=(const CoreChar* s) const { return !(*this == s); }
  bool operator==(const CoreString& s) const { return std::wcscmp(m_charPtr, s.c_str()) == 0; }
  bool operator!=(const CoreString& s) const { return !(*this == s); }
  bool operator==(const CoreStringNoMemMgr& s) const { return std::wcscmp(m_charPtr, s.c_str()) == 0; }
  bool operator!=(const CoreStringNoMemMgr& s) const { return !(*this == s); }
  bool operator<(const CoreIdentifier& o) const { return std::wcscmp(m_charPtr, o.m_charPtr) < 0; }
  bool operator>(const CoreIdentifier& o) const { return std::wcscmp(m_charPtr, o.m_charPtr) > 0; }

  static CoreSharingInfo getSharingInfo();
  static void dumpAllIdentifiers();

private:
  void release();
  CoreChar* m_charPtr;
};

std::wostream& operator<<(std::wostream& os, const CoreIdentifier& id);
std::wistream& operator>>(std::wistream& is, CoreIdentifier& id);

}  // namespace CORE

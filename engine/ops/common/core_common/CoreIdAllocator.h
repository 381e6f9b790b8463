// Numeric ids with a reference count per id; an id becomes free again when its
// last holder releases it (handed out again only with reuse allowed).
#pragma once

#include <vector>

#include "core_common/CoreAllocator.h"
#include "core_common/CoreMutex.h"
#include "core_common/CoreTypes.h"

namespace CORE {

class CoreIdAllocator {
public:
  using RefCounters = std::vector<unsigned char, CoreAllocator<unsigned char>>;

  explicit CoreIdAllocator(bool allowIdReuse);
  virtual ~CoreIdAllocator();
  CoreIdAllocator(const CoreIdAllocator&) = delete;
  CoreIdAllocator& operator=(const CoreIdAllocator&) = delete;

  CORE_MEMMGR_OPERATORS

  CoreId generate();
  void incRefCounter(CoreId id);
  void release(CoreId id);
  void setAllowIdReuse(bool allow);
  bool getAllowIdReuse() const { return m_allowIdReuse; }
  void setCount(CoreId count);
  CoreId getCount() const { return m_count; }
  void setThreadSafe(bool safe);

  // For diagnostics and tests.
  CoreSizeType tableSize() const { return m_usedIds.size(); }
  unsigned refCount(CoreId id) const { return id < m_usedIds.size() ? m_usedIds[id] : 0; }
  const wchar_t* mutexDescription() const { return m_pMutex ? m_pMutex->getDescription() : nullptr; }

private:
  CoreId m_count = 0;
  bool m_allowIdReuse;
  CoreId m_scanStart = COREID_MAX;
  CoreMutex* m_pMutex = nullptr;  // "ID-Allocator" while thread-safe
  RefCounters m_usedIds;
};

}  // namespace CORE

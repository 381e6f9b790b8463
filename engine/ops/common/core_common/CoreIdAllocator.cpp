/*
 * Hands out ids from 1 upwards and keeps a holder count for each in a table indexed by id.
 * generate looks for a free slot from m_scanStart on and otherwise extends the range; release
 * lowers m_scanStart when reuse is allowed.
 */
#include "core_common/CoreIdAllocator.h"

namespace CORE {

namespace {
struct MaybeLock {
  explicit MaybeLock(CoreMutex* m) : m_(m) {
    if (m_) m_->lock();
  }
  ~MaybeLock() {
    if (m_) m_->unlock();
  }
  CoreMutex* m_;
};
}  // namespace

CoreIdAllocator::CoreIdAllocator(bool allowIdReuse) : m_allowIdReuse(allowIdReuse), m_usedIds(100, 0) {
  setThreadSafe(true);
}

CoreIdAllocator::~CoreIdAllocator() { delete m_pMutex; }

CoreId CoreIdAllocator::generate() {
  MaybeLock g(m_pMutex);
  if (m_scanStart <= m_count) {
    while (m_scanStart <= m_count) {
      if (m_usedIds[m_scanStart] == 0) {
        m_usedIds[m_scanStart] = 1;
        return m_scanStart;
      }
      ++m_scanStart;
    }
  }
  const CoreId n = m_count + 1;
  // Doubling keeps growth rare: id 100 enlarges the table from 100 to 200 slots.
  if (n >= m_usedIds.size()) m_usedIds.resize(m_usedIds.size() * 2, 0);
  m_count = n;
  ++m_usedIds[n];
  return n;
}

void CoreIdAllocator::incRefCounter(CoreId id) {
  MaybeLock g(m_pMutex);
  // A count already at 255 stays there: it never wraps to "free".
  if (id < m_usedIds.size() && m_usedIds[id] < 255) ++m_usedIds[id];
}

void CoreIdAllocator::release(CoreId id) {
  MaybeLock g(m_pMutex);
  if (id >= m_usedIds.size() || m_usedIds[id] == 0) return;
  // Starting the scan at the lowest freed id lets generate find it: after the last release of 3,
  // the next call returns 3.
  if (--m_usedIds[id] == 0 && m_allowIdReuse && id < m_scanStart) m_scanStart = id;
}

void CoreIdAllocator::setAllowIdReuse(bool allow) {
  MaybeLock g(m_pMutex);
  m_allowIdReuse = allow;
}

void CoreIdAllocator::setCount(CoreId count) {
  MaybeLock g(m_pMutex);
  m_count = count;
  if (count >= m_usedIds.size()) m_usedIds.resize(CoreSizeType(count) + 1, 0);
}

// Takes no lock itself, so switch only while no other thread uses the allocator.
void CoreIdAllocator::setThreadSafe(bool safe) {
  if (!safe) {
    delete m_pMutex;
    m_pMutex = nullptr;
  } else if (!m_pMutex) {
    m_pMutex = new CoreMutex(L"ID-Allocator");
  }
}

}  // namespace CORE

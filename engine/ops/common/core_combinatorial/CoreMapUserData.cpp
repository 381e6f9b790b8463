/*
 * Maps object ids to pointer slots by subtracting the smallest id. The constructor takes the id
 * range, allocates one slot per id in it, gaps included, and sets the offset that both index
 * operators subtract. An empty context leaves the map without slots, so reads give null and
 * writable access throws.
 */
#include "core_combinatorial/CoreMapUserData.h"

#include <stdexcept>

#include "core_common/CoreMemoryManager.h"
#include "core_ctx/CoreCtx.h"

namespace COREHelpers {

namespace MapUserDataDetail {
// What a fresh context reports as its id range before any object is added.
constexpr CORE::CoreId NO_MIN_ID = CORE::CoreId(0xFFFFFFFEu);
constexpr CORE::CoreId NO_MAX_ID = 0;
}  // namespace MapUserDataDetail

using namespace MapUserDataDetail;

MapUserData::MapUserData(const CORE::CoreCtx& ctx, bool clear, bool bMultiThreadSafe) {
  if (bMultiThreadSafe) m_pMutex = new CORE::CoreMutex(L"MapUserData");
  CORE::CoreId minId = ctx.getIdMin();
  CORE::CoreId maxId = ctx.getIdMax();
  if (minId == NO_MIN_ID || maxId == NO_MAX_ID) {
    // The context's range is unset (or a lone id 0): walk every object.
    minId = NO_MIN_ID;
    maxId = NO_MAX_ID;
    bool any = false;
    for (CORE::CoreCtxConstIterator it(ctx); it.ok(); ++it) {
      const CORE::CoreId id = it->getId();
      if (id < minId) minId = id;
      if (id > maxId) maxId = id;
      any = true;
    }
    if (!any) return;
  }
  if (maxId < minId) return;
  // Both ends count: ids 5 to 9 give 5 slots, and with offset 5 the object of id 7 uses m_map[2].
  m_size = CORE::CoreUInt(maxId) - CORE::CoreUInt(minId) + 1;
  try {
    m_map = static_cast<void**>(CORE::CoreMemoryManager::get().occupy(m_size * sizeof(void*)));
  } catch (...) {
    m_size = 0;
    // The destructor does not run when a constructor throws, so the mutex has to be freed here.
    delete m_pMutex;
    throw;
  }
  m_offset = CORE::CoreInt(minId);
  if (clear)
    for (CORE::CoreUInt k = 0; k < m_size; ++k) m_map[k] = nullptr;
}

MapUserData::~MapUserData() {
  if (m_map) CORE::CoreMemoryManager::release(m_map, m_size * sizeof(void*));
  m_map = nullptr;
  m_offset = 0;
  m_size = 0;
  delete m_pMutex;
  m_pMutex = nullptr;
}

void* MapUserData::operator[](const CORE::CoreObject& obj) const {
  const CORE::CoreId id = obj.getId();
  return hasSlot(id) ? m_map[CORE::CoreInt(id) - m_offset] : nullptr;
}

void*& MapUserData::operator[](const CORE::CoreObject& obj) {
  const CORE::CoreId id = obj.getId();
  if (!hasSlot(id)) throw std::out_of_range("MapUserData: the object's id has no slot");
  return m_map[CORE::CoreInt(id) - m_offset];
}

void* MapUserData::at(const CORE::CoreObject& obj, bool bLock) const {
  if (bLock && m_pMutex) {
    // The guard covers only the read of the slot; it is released on return, before the caller uses
    // the pointer.
    CORE::CoreMutex::Locker guard(m_pMutex);
    return (*this)[obj];
  }
  return (*this)[obj];
}

}  // namespace COREHelpers

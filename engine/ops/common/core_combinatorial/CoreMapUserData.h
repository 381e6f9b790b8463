// One untyped pointer of user data per object of a context, addressed by
// object id, without touching the objects. The slots cover the id range the
// context holds when the map is built; objects added later outside that range
// have no slot. The map does not own what the slots point to.
//
// A map built multi-thread safe carries a mutex (described "MapUserData") for
// callers that share it between threads; the map itself takes no lock except
// in at(obj, true).
#pragma once

#include "core_common/CoreAllocator.h"
#include "core_common/CoreMutex.h"
#include "core_common/CoreTypes.h"

namespace CORE {
class CoreCtx;
class CoreObject;
}  // namespace CORE

namespace COREHelpers {

class MapUserData {
public:
  CORE_MEMMGR_OPERATORS

  // Builds the slots for the id range of ctx; with clear every slot is null,
  // otherwise the slots are left as allocated.
  MapUserData(const CORE::CoreCtx& ctx, bool clear, bool bMultiThreadSafe);
  virtual ~MapUserData();
  MapUserData(const MapUserData&) = delete;
  MapUserData& operator=(const MapUserData&) = delete;

  // Whether the map has slots (false for a context without objects).
  bool isInitialized() const { return m_map != nullptr; }
  // The slot value of the object's id; null when the id has no slot.
  void* operator[](const CORE::CoreObject& obj) const;
  // The slot of the object's id; std::out_of_range when it has none.
  void*& operator[](const CORE::CoreObject& obj);
  // The slot value, read under the map's mutex when bLock and the map has one.
  void* at(const CORE::CoreObject& obj, bool bLock) const;

  CORE::CoreInt getOffset() const { return m_offset; }
  CORE::CoreUInt getSize() const { return m_size; }
  CORE::CoreMutex* getMutex() const { return m_pMutex; }

private:
  bool hasSlot(CORE::CoreId id) const {
    return m_map != nullptr && CORE::CoreInt(id) >= m_offset && CORE::CoreUInt(CORE::CoreInt(id) - m_offset) < m_size;
  }

  void** m_map = nullptr;  // slot of id k at m_map[k - m_offset]
  CORE::CoreInt m_offset = CORE::COREINT_UNDEFINED;
  CORE::CoreUInt m_size = 0;
  CORE::CoreMutex* m_pMutex = nullptr;
};

}  // namespace COREHelpers

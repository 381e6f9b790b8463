// Small generic pieces of the runtime: fatal messages for integers that a
// 32-bit environment cannot read, and typed deletion through the memory manager.
#pragma once

#include "core_common/CoreMemoryManager.h"
#include "core_common/CoreTypes.h"

namespace CORE {

// "Impossible to read " value " on 32-Bit-environment" as a fatal message
// (throws L"MSGMGR_FATAL"); never returns normally.
[[noreturn]] void MsgFatalInvalidInt(CoreInt64 value);
[[noreturn]] void MsgFatalInvalidInt(CoreUInt64 value);

// Destroys the object and returns its storage (of the object's size) to the
// memory manager; null does nothing.
template <class T>
void CoreDelete(T* object) {
  if (!object) return;
  object->~T();
  CoreMemoryManager::release(object, sizeof(T));
}

// Makes an object in memory of the memory manager (to be ended with CoreDelete).
template <class T, class... Args>
T* CoreNew(Args&&... args) {
  void* p = CoreMemoryManager::get().occupy(sizeof(T));
  try {
    return ::new (p) T(static_cast<Args&&>(args)...);
  } catch (...) {
    CoreMemoryManager::release(p, sizeof(T));
    throw;
  }
}

}  // namespace CORE

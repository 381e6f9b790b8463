// The user modules registered in one session and the calling thread's stack
// of current modules.
#pragma once

#include <vector>

#include "core_common/CoreAllocator.h"
#include "core_common/CoreMutex.h"
#include "core_module/CoreBasicModule.h"

namespace CORE {

// Copying is disabled because the destructor deletes the registered modules, and two managers with
// the same pointers would delete them twice.
class CoreModuleManager {
public:
  CORE_MEMMGR_OPERATORS
  using ModulesContainer = std::vector<CoreUserModule*, CoreAllocator<CoreUserModule*>>;
  CoreModuleManager() : m_mutexModules(L"ModuleManager"), m_nextModuleInstanceID(2) {}
  // Modules still registered are logged as errors through getMsgMgr, so the session's message
  // manager must still be usable here.
  ~CoreModuleManager() { clear(); }
  CoreModuleManager(const CoreModuleManager&) = delete;
  CoreModuleManager& operator=(const CoreModuleManager&) = delete;

  bool insertModule(CoreUserModule& module);
  bool removeModule(CoreUserModule& module);
  CoreBasicModule* getModuleByName(const CoreChar* name) const;
  CoreSizeType getNumOfModules() const;
  CoreInt getNextModuleInstanceID();
  const CoreBasicModule* getCurrentModule() const;
  void setCurrentModule(CoreBasicModule& m) const;
  void resetCurrentModule() const;
  void clear();

private:
  ModulesContainer m_modules;
  // Mutable so that the const lookups can lock it too.
  mutable CoreMutex m_mutexModules;
  CoreInt m_nextModuleInstanceID;
};

}  // namespace CORE

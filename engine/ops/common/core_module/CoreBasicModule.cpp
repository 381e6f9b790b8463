#include "core_module/CoreBasicModule.h"

#include <stdexcept>

#include "core_common/CoreRuntimeHooks.h"

namespace CORE {

CoreBasicModule::CoreBasicModule(const wchar_t* pcModuleName, long long instanceID)
    : m_moduleID(pcModuleName ? pcModuleName : L""), m_nInstanceID(instanceID) {
  if (instanceID != RT::INT_UNDEF) return;
  const auto nextId = getCoreRuntimeHooks().nextModuleInstanceId;
  if (!nextId) throw std::logic_error("no module instance id: engine runtime is not initialised");
  m_nInstanceID = nextId();
}

}  // namespace CORE

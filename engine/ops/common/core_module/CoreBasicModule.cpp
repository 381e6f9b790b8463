#include "core_module/CoreBasicModule.h"

#include "core_common/CoreSession.h"
#include "core_supervisor/CoreSuperVisor.h"

namespace CORE {

CoreBasicModule::CoreBasicModule(const wchar_t* pcModuleName, long long instanceID)
    : m_moduleID(pcModuleName ? pcModuleName : L""), m_nInstanceID(instanceID) {
  if (instanceID == RT::INT_UNDEF)
    m_nInstanceID = CoreSession::getSession().getSessionSingleton<CoreSuperVisor>().getNextModuleInstanceID();
}

}  // namespace CORE

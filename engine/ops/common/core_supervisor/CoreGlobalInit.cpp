#include "core_supervisor/CoreGlobalInit.h"

#include <string>

#include "core_common/CoreSessionMemory.h"
#include "core_common/CoreStaticObject.h"
#include "core_helpers/CoreStartupHandlers.h"
#include "core_supervisor/CoreMsgMgr.h"
#include "core_supervisor/CoreSessionHooks.h"

namespace CORE {

void GlobalInit(GlobalMode globalMode) {
  setGlobalMode(globalMode);
  installSessionHooks();
  CoreMessageManager::Init(globalMode);
  SessionMemory::init();
  CoreSession::Init();
  bool cwdChanged = true;
  std::wstring cwd;
  if (globalMode == standalone) {
    SessionMemory::setThreadSession(nullptr);
    cwdChanged = initCWD(cwd);
    installSignalHandler();
    installNewHandler();
  }
  CoreSession::createGlobalSession();
  if (globalMode == standalone && !cwdChanged) {
    CoreMessageManager& m = getMsgMgr();
    m.initMessage(m, MSGMGR_INFO_LEVEL, 102, L"core_common/core_session")
        << L"couldn't set cwd to '" << cwd.c_str() << L"' -> output goes to local dir" << MsgEndline;
  }
}

void GlobalClear() {
  CoreSession* global = CoreSession::getGlobalSession();
  if (!CoreSession::hasSession() && global) CoreSession::setSession(global);
  CoreStaticObjectManager::Clear();
  SessionMemory::garbageCollectAll();
  if (global) global->clear(true, true);
  SessionMemory::clear();
  CoreSession::deleteGlobalSession();
  if (getGlobalMode() == standalone) uninstallNewHandler();
  CoreMessageManager::Clear();
  CoreSession::Clear();
  uninstallSessionHooks();
}

}  // namespace CORE

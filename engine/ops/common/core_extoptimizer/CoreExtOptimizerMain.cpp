#include "core_extoptimizer/CoreExtOptimizerMain.h"

#include "core_common/CoreSession.h"
#include "core_common/CoreThreadPool.h"
#include "core_extlib/CoreRuntimeExports.h"
#include "core_helpers/CoreZipArchive.h"
#include "core_supervisor/CoreMsgMgr.h"
#include "core_supervisor/CoreSuperVisor.h"

namespace CORE_EXT {

namespace {
const wchar_t* const kFrameSrc = L"core_extlib/core_extoptimizermain";

CORE::CoreSuperVisor& frameSuperVisor() {
  return CORE::CoreSession::getSession().getSessionSingleton<CORE::CoreSuperVisor>();
}
}  // namespace

CoreExtOptimizerMain::CoreExtOptimizerMain(long long nMaxRuntime, threadFuncCallback pThreadFuncCallback,
                                           void* pThreadFuncCallbackUserData)
    : CORE::CoreMainFunction(true),
      m_isMultiSessionExecution(std::wstring(frameSuperVisor().getProfileValue(L"LIBRARY", L"sExecutionMode",
                                                                               L"multisession")) == L"multisession"),
      m_nMaxRuntime(nMaxRuntime),
      m_pThreadFuncCallback(pThreadFuncCallback),
      m_pThreadFuncCallbackUserData(pThreadFuncCallbackUserData) {}

bool CoreExtOptimizerMain::beforeMain(bool& startMain) {
  initThreading();
  CORE::CoreSuperVisor& sv = frameSuperVisor();
  sv.setProfileValue(L"GENERAL", L"sInvokeMode", L"binary");
  if (!sv.hasProfileValue(L"LIBRARY", L"nTIMELIMIT"))
    sv.setProfileValue(L"LIBRARY", L"nTIMELIMIT", static_cast<CORE::CoreInt>(m_nMaxRuntime));
  if (sv.getProfileValue(L"LIBRARY", L"bConsoleOut", false)) CORE::getMsgMgr().setConsoleOut(CORE::ON);
  startMain = true;
  return true;
}

void CoreExtOptimizerMain::initThreading() {
  CORE::CoreSuperVisor& sv = frameSuperVisor();
  const CORE::CoreInt n =
      sv.getProfileValue(L"GENERAL", L"nSlot_reserved", CORE::CoreInt(0), CORE::COREINT_MIN, CORE::COREINT_MAX);
  if (n <= 0) return;
  CORE::CoreSession& session = CORE::CoreSession::getSession();
  if (m_pThreadFuncCallback) {
    CORE::CoreMessageManager& m = CORE::getMsgMgr();
    m.initMessage(m, CORE::MSGMGR_INFO_LEVEL, __LINE__, kFrameSrc)
        << L"requesting " << n << L" threads per callback" << CORE::MsgEndline;
    for (CORE::CoreInt i = 0; i < n; ++i)
      m_pThreadFuncCallback(&CORE_EXT::newThreadForThreadPool, &session, m_pThreadFuncCallbackUserData);
  } else if (!m_isMultiSessionExecution) {
    session.getSessionSingleton<CORE::ThreadPoolSessionSingleton>().increaseNumberOfThreadsBy(
        static_cast<std::size_t>(n));
  }
  CORE::getMsgMgr().setThreadIdOut(CORE::ON);
}

void CoreExtOptimizerMain::teardown() {
  const CORE::CoreString stamp = CORE::CoreSession::getSession().getTimestamp();
  CORE::CoreSuperVisor& sv = frameSuperVisor();
  if (!sv.getProfileValue(L"GENERAL", L"bTraceOut", true) &&
      sv.getProfileValue(L"LIBRARY", L"nDataDump", CORE::CoreInt(0), CORE::COREINT_MIN, CORE::COREINT_MAX) == 0)
    return;
  const CORE::CoreString archive = getZipFileName();
  const CORE::CoreString directory = sv.getProfileValue(L"GENERAL", L"sTraceDir", L".");
  const CORE::CoreString pattern = L"*" + stamp + L"*";
  const bool remove = !sv.getProfileValue(L"GENERAL", L"bKeepFilesAfterArchiving", false);
  COREHelpers::zipFiles(directory, archive, pattern, remove);
}

CORE::CoreString getZipFileName() {
  CORE::CoreSession* s = CORE::CoreSession::getCurrentSessionOrNull();
  if (!s) return L"<no session>";
  return CORE::CoreString(s->getTimestamp()) + L".zip";
}

}  // namespace CORE_EXT

#include "core_supervisor/CoreMainFunction.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <new>
#include <stdexcept>
#include <sstream>
#include <string>

#include "core_common/CoreException.h"
#include "core_common/CoreMemoryManager.h"
#include "core_common/CoreProcessMemory.h"
#include "core_common/CoreRunInfoObserver.h"
#include "core_common/CoreSession.h"
#include "core_common/CoreSingleton.h"
#include "core_common/CoreThread.h"
#include "core_common/CoreTime.h"
#include "core_helpers/CoreProcProcessInfo.h"
#include "core_helpers/CoreSysInfo.h"
#include "core_supervisor/CoreMemoryLimits.h"
#include "core_supervisor/CoreMsgMgr.h"
#include "core_supervisor/CoreOptionValues.h"
#include "core_supervisor/CorePerformanceValues.h"
#include "core_supervisor/CoreSuperVisor.h"
#include "core_version/CoreVersion.h"

namespace CORE {

namespace {
const wchar_t* const kMainSrc = L"core_supervisor/core_mainscript";
const wchar_t* const kHelperSrc = L"core_supervisor/core_mainscript_helpers";
CoreMainScript* g_pMainScript = nullptr;

CoreSuperVisor& sv() { return CoreSession::getSession().getSessionSingleton<CoreSuperVisor>(); }

void info(const std::wstring& text, MSGMGR_LEVEL level = MSGMGR_INFO_LEVEL) {
  CoreMessageManager& m = getMsgMgr();
  m.initMessage(m, level, __LINE__, kHelperSrc) << text << MsgEndline;
}

std::wstring str(const CoreString& s) { return std::wstring(s.c_str()); }

void mainError(const std::wstring& text) {
  CoreMessageManager& m = getMsgMgr();
  m.initMessage(sv(), MSGMGR_ERROR_LEVEL, __LINE__, kMainSrc) << text << MsgEndline;
}

bool isYoq(const std::wstring& product) { return RT::caseEqual(product, L"YOQ"); }

// Owns the memory watcher of one run: created (not yet running) when the frame
// asks for it, started by run(), stopped and deleted when the scope ends.
class MemUsageThreadDestroyHelper {
public:
  explicit MemUsageThreadDestroyHelper(bool create) {
    if (!create) return;
    CoreSuperVisor& s = sv();
    const CoreInt period = s.getProfileValue(L"GENERAL", L"nMemoryThreadFrq", CoreInt(1000), COREINT_MIN, COREINT_MAX);
    const CoreInt threshold =
        s.getProfileValue(L"GENERAL", L"nMemoryThresholdPercentage", CoreInt(1), COREINT_MIN, COREINT_MAX);
    m_pThread = new CoreMemUsageNotificationThread(period, threshold);
  }
  ~MemUsageThreadDestroyHelper() { delete m_pThread; }
  MemUsageThreadDestroyHelper(const MemUsageThreadDestroyHelper&) = delete;
  MemUsageThreadDestroyHelper& operator=(const MemUsageThreadDestroyHelper&) = delete;
  void run() {
    if (m_pThread) m_pThread->run();
  }

private:
  CoreMemUsageNotificationThread* m_pThread = nullptr;
};

bool l_isApplicationTarvo() {
  std::wstring p = sv().getProfileValue(L"general", L"sPRODUCT_NAME", L"YOQ");
  return RT::caseEqual(p, L"RADODOVAR") || RT::caseEqual(p, L"DADODUZE");
}
}  // namespace

// ---------------------------------------------------------------- main script

void CoreMainScript::setZ3RKProperties() { Singleton<Z3RK_AppProperties>::Instance().setAll(L"<not available>"); }

void setMainScript(CoreMainScript* pScript) { g_pMainScript = pScript; }
CoreMainScript& getMainScript() { return *g_pMainScript; }
bool hasMainScript() { return g_pMainScript != nullptr; }

bool isToolMode() { return RT::caseEqual(sv().getProfileValue(L"general", L"sApplication", L"test"), L"tool"); }

void MonitorBreakpoint() {
  CoreMessageManager& m = getMsgMgr();
  m.initMessage(m, MSGMGR_DEBUG_LEVEL, 20, L"core_supervisor/core_absmonitor") << L"Watch point reached" << MsgEndline;
}

// ---------------------------------------------------------------- frame

void CoreMainFunction::setModeDependentParameter() { m_runMemoryNotificationThread = getGlobalMode() != library; }

void CoreMainFunction::setParameter() {
  if (m_runMemoryNotificationThread)
    m_runMemoryNotificationThread = sv().getProfileValue(L"GENERAL", L"bMemUsageNotification", true);
}

void CoreMainFunction::printBuildAndHostInfosIfRequested() {
  (void)sv().getProfileValue(L"general", L"bSkipTraceSysInfos", L"");
  printBuildInfosToTrace();
  printHostAndSysInfosToTrace();
}

CoreMainFunctionExecuteReturn CoreMainFunction::execute() {
  CoreMainFunctionExecuteReturn result = CORE_MAIN_FAILED;
  if (!hasMainScript()) {
    // Nothing to run: the frame reports it and fails instead of touching a null script.
    mainError(L"<!> no main script set");
    return CORE_MAIN_FAILED;
  }
  bool run = setup();
  setModeDependentParameter();
  if (!m_printBuildInfosAfterCommunicationIsInitialized) printBuildAndHostInfosIfRequested();
  if (!run) {
    teardown();
    return result;
  }
  run = initCommunication();
  getMsgMgr().setTraceParametersFromOptions();
  if (m_printBuildInfosAfterCommunicationIsInitialized) printBuildAndHostInfosIfRequested();
  if (run) {
    setYOQRelease();
    setBufferedKRPCRead();
    run = getMainScript().setOptions();
    setParameter();
    if (run) {
      sv().showOptions(false);
      activateMemoryLimitsOnRequest();
      // In console mode a client may watch the run's run information live.
      registerSendRunInfoToNetworkObserver(true);
      auto handled = [&](const std::wstring& text, bool oom, CoreMainFunctionExecuteReturn code) {
        try {
          mainError(text);
          getMainScript().onException(oom);
        } catch (const std::logic_error& e) {
          std::cerr << "session-management is dead! [" << e.what() << "]" << std::endl;
        }
        result = code;
      };
      try {
        bool startMain = false;
        run = beforeMain(startMain);
        if (sv().isKWIBConnected() && !isToolMode()) sendSessionInformation();
        result = run ? CORE_MAIN_SUCCESS : CORE_MAIN_FAILED;
        if (startMain) {
          MemUsageThreadDestroyHelper watcher(m_runMemoryNotificationThread);
          watcher.run();
          if (run) {
            run = getMainScript().startMain();
            result = run ? CORE_MAIN_SUCCESS : CORE_MAIN_FAILED;
          }
        }
      } catch (const std::bad_alloc& e) {
        handled(L"<!> OUT-OF-MEMORY EXCEPTION: " + RT::widen(e.what()), true, CORE_MAIN_EXCEPTION_BAD_ALLOC);
      } catch (const CoreException& e) {
        handled(std::wstring(L"<!> CORE EXCEPTION: ") + e.getMessage(), false, CORE_MAIN_EXCEPTION_CORE);
      } catch (const wchar_t* s) {
        handled(std::wstring(L"<!> C-STRING EXCEPTION: ") + (s ? s : L"<null>"), false, CORE_MAIN_EXCEPTION_CHAR);
      } catch (const std::exception& e) {
        handled(L"<!> STL EXCEPTION: " + RT::widen(e.what()), false, CORE_MAIN_EXCEPTION);
      } catch (int i) {
        handled(L"<!> INTEGER EXCEPTION: " + std::to_wstring(i), false, CORE_MAIN_EXCEPTION_INT);
      } catch (...) {
        handled(L"<!> UNKNOWN EXCEPTION", false, CORE_MAIN_EXCEPTION_ALL);
      }
    }
    checkValuesAndReport();
    {
      const std::wstring perfFile = sv().getProfileValue(L"general", L"sPerformanceFile", L"");
      setGeneralPerformanceValuesTraceAndDumpAllValues(run, perfFile.empty() ? nullptr : perfFile.c_str());
    }
    setAndSendPerfValues();
  }
  traceAndSendFinishMessage(run);
  teardown();
  return result;
}

// ---------------------------------------------------------------- run reports

void printBuildInfosToTrace() {
  info(L" * " + str(getFileDescriptionString()) + L" [" + str(getOptIDString()) + L"/" + str(getInternalNameString()) +
       L"]");
  info(L" * " + str(getCopyrightString()));
  info(L" *");
  info(L" * Version        : " + str(getVersionString()) + (isDebugBuild() ? L" [debug]" : L""));
  info(L" * Platform       : " + str(getPlatformVersionString()));
  info(L" * Product version: " + str(getProductVersionString()));
  info(L" * Interface      : " + str(getInterfaceString()));
  info(L" * Build date     : " + str(getBuildTimestampString()) + L" [" + std::to_wstring(getBuildTimeEpoch()) + L"]");
  info(L" * Build machine  : " + str(getBuildMachineString()));
  info(L" * Latest change  : " + str(getLatestChangeString()));
  info(L" * Patch          : " + str(getPatchInfoString()));
  info(L" * ZOBO release     : " + str(getZoboReleaseString()));
  info(L" * ZOBO changelist  : " + str(getZoboChangeListVersionString()));
  info(L" * Perforce branch: " + str(getP4BranchString()));
  info(L" *");
}

void printHostAndSysInfosToTrace() {
  info(L" * Hostname       : " + str(COREHelpers::getHostName()));
  info(L" * OS version     : " + str(COREHelpers::getOSVersionString()));
  info(L" * Linux info     : " + str(COREHelpers::getOSVersionDetails()));
  info(L" * PID            : " + std::to_wstring(getPid()));
  info(L" * CWD            : " + str(COREHelpers::GetCWD()));
  info(L" * Program Dir    : " + str(COREHelpers::getCurrentProgramDir()));
  COREHelpers::printDiskSpaceInfo();
  COREHelpers::printMemInfos();
  COREHelpers::printCPUInfos();
  COREHelpers::printUnixResourceLimits();
}

void sendSessionInformation() {
  CoreMessageManager& m = getMsgMgr();
  OptionValues v;
  std::wstring file = m.getTraceFileName(), stamp = m.getTraceFileTimeStamp();
  v.setValue(L"filename", file.c_str());
  v.setValue(L"timestamp", stamp.c_str());
  v.setValue(L"grid_timestamp", sv().getProfileValue(L"general", L"sMainGridTimestamp", L""));
  v.setValue(L"pid", static_cast<CoreInt32>(getPid()));
  std::wstring proc = str(COREHelpers::getProcessName());
  v.setValue(L"processname", proc.c_str());
  std::wstring host = str(COREHelpers::getHostName());
  v.setValue(L"hostname", host.c_str());
  sv().getCommunication().sendOption(L"session", v, false);
}

void checkValuesAndReport() {
  CoreUInt64 curr = 0, peak = 0;
  COREHelpers::getCurrMemAndPeakMemUsage(curr, peak);
  CoreSuperVisor& s = sv();
  s.checkUpperBound(L"nPEAK_MEMORY_linuxx86_64", static_cast<CoreInt>(peak >> 10), 1.1);
  std::wstring text = L"Current check values:";
  const wchar_t* const sections[][2] = {{L"CHECK_EQUAL", L"CURRENT_CHECK_EQUAL"},
                                        {L"CHECK_UPPERBOUND", L"CURRENT_CHECK_UPPERBOUND"},
                                        {L"CHECK_LOWERBOUND", L"CURRENT_CHECK_LOWERBOUND"}};
  for (const auto& sec : sections) {
    text += std::wstring(L"\n[") + sec[0] + L"]\n";
    for (auto it = s.getValueIterator(sec[1]); it.ok(); ++it)
      text += std::wstring(it.key()) + L" = " + it.value() + L"\n";
  }
  info(text);
}

void setAndSendPerfValues() {
  CoreSuperVisor& s = sv();
  CoreUInt64 curr = 0, peak = 0;
  COREHelpers::getCurrMemAndPeakMemUsage(curr, peak);
  CoreMemoryManager* mm = CoreMemoryManager::getMemMgr();
  s.setPerfMonValue(L"nCPU_TIME", getCPUTime());
  s.setPerfMonValue(L"nREAL_TIME", getRealTime());
  s.setPerfMonValue(L"nCPU_TIME_MS", getCPUTimeMS());
  s.setPerfMonValue(L"nREAL_TIME_MS", getRealTimeMS());
  s.setPerfMonValue(L"nPEAK_MEMORY", static_cast<CoreInt>(peak >> 10));
  s.setPerfMonValue(L"nPEAK_RESIDENT_SET", static_cast<CoreInt>(COREHelpers::getPeakResidentSetSize() >> 10));
  s.setPerfMonValue(L"nPEAK_MEMORY_MEMMGR", static_cast<CoreInt>(mm ? mm->getAllocatedMemorySizePeak() >> 10 : 0));
  std::wstring text = L"Performance Monitor values:\n";
  for (auto it = s.getValueIterator(L"opt_perf_info"); it.ok(); ++it)
    text += std::wstring(it.key()) + L"\t" + it.value() + L"\n";
  info(text);
  if (s.isKWIBConnected()) s.getCommunication().sendPerfInfos();
  COREHelpers::ProcProcessInfo ppi;
  if (COREHelpers::getProcProcessInfo(ppi, 0)) {
    std::wostringstream os;
    os << L"proc-process-infos:\n" << ppi;
    info(os.str(), MSGMGR_DEBUG2_LEVEL);
  }
}

void traceFinishMessage(bool bOK) {
  info(std::wstring(L"* ***********************\n") +
       (bOK ? L"* Finished->SUCCESS ...\n" : L"* Finished->FAILED ...\n") + L"* ***********************\n");
}

void traceAndSendFinishMessage(bool bOK) {
  traceFinishMessage(bOK);
  if (sv().isKWIBConnected()) {
    OptionValues v;
    v.setValue(L"result", bOK);
    sv().getCommunication().sendOption(L"stop", v, false);
  }
}

// ---------------------------------------------------------------- release settings

void setYOQRelease() {
  CoreSuperVisor& s = sv();
  const wchar_t* g = L"general";
  if (s.hasProfileValue(g, L"sYOQ_RELEASE")) return;
  if (s.hasProfileValue(g, L"sPRODUCT_NAME")) {
    std::wstring product = s.getProfileValue(g, L"sPRODUCT_NAME", L"");
    std::wstring release = s.getProfileValue(g, L"sPRODUCT_RELEASE", L"715");
    if (isYoq(product)) {
      s.setProfileValue(g, L"sYOQ_RELEASE", release.c_str());
    } else if (l_isApplicationTarvo()) {
      s.setProfileValue(g, L"sYOQ_RELEASE", L"715");
      info(L"Running in Tarvo mode, setting compatibility to Pemvo YOQ release 715");
    }
    return;
  }
  info(L"[general] sYOQ_RELEASE and sPRODUCT_NAME not defined", MSGMGR_WARN_LEVEL);
}

void setBufferedKRPCRead() {
  CoreSuperVisor& s = sv();
  const wchar_t* g = L"general";
  std::wstring product = s.getProfileValue(g, L"sPRODUCT_NAME", L"YOQ");
  std::wstring release = s.getProfileValue(g, L"sFND_RELEASE", L"000");
  std::wstring patch = s.getProfileValue(g, L"sFND_PATCHLEVEL", L"0000");
  if (patch.size() > 4) patch = patch.substr(patch.size() - 4);
  bool supported = (release == L"701" && patch >= L"0012") || (release == L"702" && patch >= L"0010") ||
                   (release == L"731" && patch >= L"0005") || release > L"731";
  bool apply = ((product == L"DEZERIR" || product == L"GORM") && supported) || l_isApplicationTarvo();
  if (!apply) return;
  if (std::wstring(s.getProfileValue(g, L"sKRPC_GET_FUNCTION_INTERFACE", L"")).empty()) {
    s.setProfileValue(g, L"sKRPC_GET_FUNCTION_INTERFACE", L"KWIB_GET_FUNCTION_INTERFACE");
    info(
        L"Found application with supported Toskel release/patch: switching to buffered Quarn calls for function "
        L"interfaces");
  }
  if (std::wstring(s.getProfileValue(g, L"sKRPC_GET_UNICODE_STRUCTURE", L"")).empty()) {
    s.setProfileValue(g, L"sKRPC_GET_UNICODE_STRUCTURE", L"KWIB_GET_UNICODE_STRUCTURE");
    info(L"Found application with supported Toskel release/patch: switchting to buffered Quarn calls for structures");
  }
}

}  // namespace CORE

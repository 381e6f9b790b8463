// The frame of one stand-alone run: set-up, host communication, trace
// parameters, reports, release settings, options, the main script's work under
// an exception guard, check and performance values, finish message, tear-down.
#pragma once

#include "core_common/CoreAllocator.h"

namespace CORE {

enum CoreMainFunctionExecuteReturn : int {
  CORE_MAIN_FAILED = 0,
  CORE_MAIN_SUCCESS = 1,
  CORE_MAIN_EXCEPTION_BAD_ALLOC = 21,
  CORE_MAIN_EXCEPTION_CORE = 22,
  CORE_MAIN_EXCEPTION_CHECK = 23,
  CORE_MAIN_EXCEPTION_CHAR = 24,
  CORE_MAIN_EXCEPTION_STD = 25,
  CORE_MAIN_EXCEPTION_INT = 26,
  CORE_MAIN_EXCEPTION = 27,
  CORE_MAIN_EXCEPTION_ALL = 29,
  CORE_MAIN_UNKNOWN = -1
};

// The work of a run (one per process).
class CoreMainScript {
public:
  CoreMainScript() = default;
  virtual ~CoreMainScript() = default;
  CoreMainScript(const CoreMainScript&) = delete;
  CoreMainScript& operator=(const CoreMainScript&) = delete;
  virtual bool startMain() = 0;
  virtual void setZ3RKProperties();
  virtual bool setOptions() { return true; }
  virtual void onException(bool /*outOfMemory*/) {}
};

void setMainScript(CoreMainScript* pScript);
CoreMainScript& getMainScript();
bool hasMainScript();
bool isToolMode();

class CoreMainFunction {
public:
  explicit CoreMainFunction(bool printBuildInfosAfterCommunicationIsInitialized)
      : m_printBuildInfosAfterCommunicationIsInitialized(printBuildInfosAfterCommunicationIsInitialized) {}
  virtual ~CoreMainFunction() = default;
  CoreMainFunction(const CoreMainFunction&) = delete;
  CoreMainFunction& operator=(const CoreMainFunction&) = delete;
  CORE_MEMMGR_OPERATORS

  virtual bool setup() { return true; }
  virtual bool initCommunication() { return true; }
  virtual bool beforeMain(bool& startMain) = 0;
  virtual void teardown() {}
  virtual void callAfterException() {}

  CoreMainFunctionExecuteReturn execute();
  void printBuildAndHostInfosIfRequested();
  void setModeDependentParameter();
  void setParameter();
  bool runsMemoryNotificationThread() const { return m_runMemoryNotificationThread; }

private:
  bool m_printBuildInfosAfterCommunicationIsInitialized;
  bool m_runMemoryNotificationThread = false;
};

// Writes "Watch point reached" at debug level.
void MonitorBreakpoint();

// Run reports.
void printBuildInfosToTrace();
void printHostAndSysInfosToTrace();
void sendSessionInformation();
void checkValuesAndReport();
void setAndSendPerfValues();
void traceFinishMessage(bool bOK);
void traceAndSendFinishMessage(bool bOK);

// Release compatibility settings.
void setYOQRelease();
void setBufferedKRPCRead();

}  // namespace CORE

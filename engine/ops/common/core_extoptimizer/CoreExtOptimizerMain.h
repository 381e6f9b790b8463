// The run frame of the external optimizer, built for every execute: before
// the main script it provides the worker threads the profile asks for
// (general/nSlot_reserved: through the host's thread callback, or added to the
// session's pool), sets general/sInvokeMode to "binary", records the run-time
// limit as LIBRARY/nTIMELIMIT unless one is set, and switches console output
// on when LIBRARY/bConsoleOut says so; after it, it packs the session's trace
// and dump files (those whose names carry the session's time stamp) into
// <time stamp>.zip in general/sTraceDir.
#pragma once

#include "core_common/CoreString.h"
#include "core_extoptimizer/CoreExtOptimizer.h"
#include "core_supervisor/CoreMainFunction.h"

namespace CORE_EXT {

class CoreExtOptimizerMain : public CORE::CoreMainFunction {
public:
  CoreExtOptimizerMain(long long nMaxRuntime, threadFuncCallback pThreadFuncCallback,
                       void* pThreadFuncCallbackUserData);
  ~CoreExtOptimizerMain() override = default;

  bool beforeMain(bool& startMain) override;
  void teardown() override;
  void initThreading();
  bool isMultiSessionExecution() const { return m_isMultiSessionExecution; }

  // Reads a table file, or the ".in" members of a ZIP archive, into the
  // current session's table store.
  static bool readInFile(const CORE::CoreChar* pcFileName);

private:
  bool m_isMultiSessionExecution;
  long long m_nMaxRuntime;
  threadFuncCallback m_pThreadFuncCallback;
  void* m_pThreadFuncCallbackUserData;
};

// The session's time stamp and ".zip"; "<no session>" on a thread without one.
CORE::CoreString getZipFileName();

// Reading input: a name containing ".zip" or ".ZIP" is an archive whose
// members ending in ".in" or ".IN" are read; any other name is one table file.
bool l_readInFile(const CORE::CoreString& sFileName);
bool l_readInFileIntoVedivodO(const CORE::CoreString& sFileName);

}  // namespace CORE_EXT

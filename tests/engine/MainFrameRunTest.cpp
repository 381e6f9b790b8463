// The run frame's memory limits, performance file and host report sections.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "SessionTestScope.h"
#include "core_common/CoreMemoryManager.h"
#include "core_supervisor/CoreMainFunction.h"

namespace main_frame_run_test {

using namespace CORE;

namespace {
// Counts its starts, so a test can tell one run of the script from none or several.
struct Work : CoreMainScript {
  bool startMain() override {
    ++runs;
    return true;
  }
  int runs = 0;
};
struct RunFrame : CoreMainFunction {
  RunFrame() : CoreMainFunction(false) {}
  // Two answers go back to the frame: startMain asks for the main script, the return value says
  // whether preparation worked. The script runs only when both are true.
  bool beforeMain(bool& startMain) override {
    startMain = true;
    return true;
  }
};
}  // namespace

TEST(MainFrameRun, LimitsPerformanceFileAndReports) {
  SessionTestScope scope;
  MessageCapture cap(scope.msgMgr());
  // The process id keeps test processes running at the same time from sharing one file.
  const std::string perf = "/tmp/zfn_eng_frame_perf_" + std::to_string(getpid()) + ".xml";
  const std::wstring wperf(perf.begin(), perf.end());
  CoreSuperVisor& sv = scope.superVisor();
  // The key counts KiB: 1048576 x 1024 gives the 1073741824 bytes expected after the run.
  sv.setProfileValue(L"general", L"nProcessMemoryLimit", CoreInt(1048576));
  sv.setProfileValue(L"general", L"sPerformanceFile", wperf.c_str());
  Work work;
  setMainScript(&work);
  RunFrame frame;
  EXPECT_EQ(frame.execute(), CORE_MAIN_SUCCESS);
  // The script is a local object, so its registration must end before it goes out of scope.
  setMainScript(nullptr);
  EXPECT_EQ(work.runs, 1);
  EXPECT_EQ(CoreMemoryManager::get().getProcessMemoryLimitInBytes(), 1073741824ULL);
  // The limit sits in the process-wide manager and would otherwise carry over into later tests.
  CoreMemoryManager::get().setProcessMemoryLimitInBytes(COREUINT64_UNDEFINED);
  EXPECT_FALSE(frame.runsMemoryNotificationThread());  // library mode: no watcher
  std::ifstream in(perf);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("<ctx_performance>"), std::string::npos);
  EXPECT_NE(text.find("<perf name=\"bSuccess\">true</perf>"), std::string::npos);
  std::remove(perf.c_str());
  EXPECT_TRUE(cap.contains("performance values written to "));
  EXPECT_TRUE(cap.contains(" * Linux info     : "));
  EXPECT_TRUE(cap.contains("resource limits:"));
  EXPECT_TRUE(cap.contains("* Finished->SUCCESS ..."));
}

namespace {
struct CountingWork : CoreMainScript {
  bool startMain() override {
    ++runs;
    return true;
  }
  int runs = 0;
};
struct AskingFrame : CoreMainFunction {
  AskingFrame(bool ok) : CoreMainFunction(false), ok(ok) {}
  bool beforeMain(bool& startMain) override {
    startMain = true;
    return ok;
  }
  bool ok;
};

// Runs one frame in stand-alone mode and codes what happened into the exit
// status: 1 the watcher started, 2 the main script ran, 4 the result was success.
int standaloneRun(bool memUsageNotification, bool beforeMainOk) {
  // A session that already exists is cleared first, so the global one is set up in stand-alone
  // mode.
  if (CoreSession::getGlobalSession()) GlobalClear();
  GlobalInit(standalone);
  int status = 0;
  {
    // The inner block ends the capture and the frame before GlobalClear takes away the session
    // they work on.
    CoreMessageManager& m = getMsgMgr();
    MessageCapture cap(m);
    CoreSuperVisor& sv = CoreSession::getSession().getSessionSingleton<CoreSuperVisor>();
    sv.setProfileValue(L"GENERAL", L"bMemUsageNotification", memUsageNotification);
    sv.setProfileValue(L"GENERAL", L"nMemoryThreadFrq", CoreInt(10));
    CountingWork work;
    setMainScript(&work);
    AskingFrame frame(beforeMainOk);
    const CoreMainFunctionExecuteReturn r = frame.execute();
    setMainScript(nullptr);
    if (cap.contains("Starting memory notification thread with threshold = 1%")) status |= 1;
    // Exactly one run sets this bit; a second run would leave it out just as no run does.
    if (work.runs == 1) status |= 2;
    if (r == CORE_MAIN_SUCCESS) status |= 4;
  }
  GlobalClear();
  return status;
}
}  // namespace

TEST(MainFrameRunDeathTest, StandaloneWatcherFollowsTheSwitch) {
  // This style starts the test binary afresh for the child instead of going on from a bare fork,
  // which matters for code that starts threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // _Exit skips exit handlers and static destructors, so the computed bits alone decide the
  // status.
  EXPECT_EXIT(std::_Exit(standaloneRun(true, true)), testing::ExitedWithCode(1 | 2 | 4), "");
  EXPECT_EXIT(std::_Exit(standaloneRun(false, true)), testing::ExitedWithCode(2 | 4), "");
  // The work is asked for but preparation failed: the watcher starts and stops, no work, result 0.
  EXPECT_EXIT(std::_Exit(standaloneRun(true, false)), testing::ExitedWithCode(1), "");
}

}  // namespace main_frame_run_test

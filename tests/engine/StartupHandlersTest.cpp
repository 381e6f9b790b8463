// Stand-alone start-up: working directory choice, signal handler, out-of-memory
// handler with its emergency reserve, and the host report texts of a run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>

#include "SessionTestScope.h"
#include "core_helpers/CoreStartupHandlers.h"
#include "core_helpers/CoreSysInfo.h"
#include "core_supervisor/CoreMainFunction.h"

namespace startup_handlers_test {

using namespace CORE;
namespace fs = std::filesystem;

namespace {
// Environment variables and the working directory restored at scope end.
struct EnvAndCwd {
  // Both variables are cleared after saving, so a test starts from the same state whatever
  // environment the test program was launched in.
  EnvAndCwd() {
    char buf[PATH_MAX];
    cwd = getcwd(buf, sizeof buf) ? buf : "/";
    for (const char* n : {"SIDE_INFO", "Z3RK_WORKDIR"}) {
      // The value is copied before unsetenv, which may invalidate the pointer from getenv. The
      // flag tells an unset variable from one set to the empty string.
      const char* v = std::getenv(n);
      saved.push_back({n, v ? std::string(v) : std::string(), v != nullptr});
      unsetenv(n);
    }
  }
  // Puts back empty values as empty and unset ones as unset. ADD_FAILURE is used because the
  // ASSERT macros return from the function and cannot be used in a destructor.
  ~EnvAndCwd() {
    for (auto& s : saved) s.set ? (void)setenv(s.name, s.value.c_str(), 1) : (void)unsetenv(s.name);
    if (chdir(cwd.c_str()) != 0) ADD_FAILURE() << "cannot return to " << cwd;
  }
  struct Var {
    const char* name;
    std::string value;
    bool set;
  };
  std::vector<Var> saved;
  std::string cwd;
};

// The process id keeps test programs running at the same time apart. An existing directory is
// accepted, and the caller removes it.
fs::path scratchDir(const char* tag) {
  fs::path p = fs::temp_directory_path() / (std::string("zfn_eng_") + tag + "_" + std::to_string(getpid()));
  fs::create_directories(p);
  return p;
}
}  // namespace

// Z3RK_WORKDIR wins over SIDE_INFO, and an empty value counts as unset for both. A SIDE_INFO path
// containing /data/sideinfo is cut there and gets /log instead, so /usr/x/data/sideinfo/abc gives
// /usr/x/log; another path is taken as it stands.
TEST(StartupHandlers, WorkingDirectoryCandidates) {
  EnvAndCwd restore;
  struct Case {
    const char* sideInfo;  // null: unset
    const char* workDir;
    const wchar_t* expected;
  } cases[] = {
      {nullptr, nullptr, L"../log/"},
      {"/usr/x/data/sideinfo/abc", nullptr, L"/usr/x/log"},
      {"/opt/work", nullptr, L"/opt/work"},
      {"/data/sideinfo", nullptr, L"/log"},
      {"/opt/work", "/tmp/w", L"/tmp/w"},
      {"/opt/work", "", L"/opt/work"},
      {"", "", L"../log/"},
  };
  for (const Case& c : cases) {
    c.sideInfo ? (void)setenv("SIDE_INFO", c.sideInfo, 1) : (void)unsetenv("SIDE_INFO");
    c.workDir ? (void)setenv("Z3RK_WORKDIR", c.workDir, 1) : (void)unsetenv("Z3RK_WORKDIR");
    std::wstring dir;
    // Whether a candidate exists depends on the host, so the result only decides if the directory
    // must be restored. The chosen text is compared in either case.
    const bool changed = initCWD(dir);
    EXPECT_EQ(dir, c.expected);
    if (changed && chdir(restore.cwd.c_str()) != 0) FAIL();
  }
}

TEST(StartupHandlers, WorkingDirectoryChangeAndFailure) {
  EnvAndCwd restore;
  fs::path dir = scratchDir("cwd");
  setenv("Z3RK_WORKDIR", dir.c_str(), 1);
  std::wstring chosen;
  EXPECT_TRUE(initCWD(chosen));
  // The temporary directory may be reached through a symbolic link, while the current path comes
  // back resolved; canonical makes the two comparable.
  EXPECT_EQ(fs::current_path(), fs::canonical(dir));
  // Back to the start, so that the failed change below can be seen to leave the directory alone
  // and the scratch directory is not in use when removed.
  if (chdir(restore.cwd.c_str()) != 0) FAIL();
  setenv("Z3RK_WORKDIR", (dir / "missing").c_str(), 1);
  EXPECT_FALSE(initCWD(chosen));  // nothing is created
  // The candidate is reported even when the change fails.
  EXPECT_EQ(chosen, (dir / "missing").wstring());
  EXPECT_EQ(fs::current_path(), fs::path(restore.cwd));
  fs::remove_all(dir);
}

TEST(StartupHandlers, SignalTexts) {
  EXPECT_STREQ(signalText(SIGINT), L"<!> Ctrl-c signal");
  EXPECT_STREQ(signalText(SIGILL), L"<!> Illegal instruction");
  EXPECT_STREQ(signalText(SIGABRT), L"<!> Abnormal termination");
  EXPECT_STREQ(signalText(SIGFPE), L"<!> Floating-point error");
  EXPECT_STREQ(signalText(SIGSEGV), L"<!> Segmentation fault");
  EXPECT_STREQ(signalText(SIGTERM), L"<!> Termination request");
  // SIGUSR1 stands for the signals without a text of their own.
  EXPECT_STREQ(signalText(SIGUSR1), L"<!> Unknown signal");
}

// Each statement runs in a child process, so neither the handlers nor the raised signals touch the
// test program. The threadsafe style starts the program afresh for the child instead of only
// forking.
TEST(StartupHandlersDeathTest, SignalsEndTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        installSignalHandler();
        std::raise(SIGINT);
      },
      testing::ExitedWithCode(1), "<!> Ctrl-c signal");
  // Unlike SIGINT, which ends in exit status 1, SIGTERM must still show to the parent as death by
  // that signal after the text is written.
  EXPECT_EXIT(
      {
        installSignalHandler();
        std::raise(SIGTERM);
      },
      testing::KilledBySignal(SIGTERM), "<!> Termination request");
  // SIGPIPE is ignored: the write fails with EPIPE and the process goes on.
  EXPECT_EXIT(
      {
        installSignalHandler();
        int fds[2];
        if (pipe(fds) != 0) std::_Exit(2);
        close(fds[0]);
        ssize_t r = write(fds[1], "x", 1);
        std::_Exit(r < 0 && errno == EPIPE ? 0 : 3);
      },
      testing::ExitedWithCode(0), "");
}

TEST(StartupHandlers, NewHandlerReportsOnceThenReserveIsGone) {
  SessionTestScope scope;
  MessageCapture cap(scope.msgMgr());
  EXPECT_FALSE(holdsEmergencyReserve());
  installNewHandler();
  EXPECT_TRUE(holdsEmergencyReserve());
  // The handler is fetched and called directly, so the test need not exhaust memory.
  std::new_handler h = std::get_new_handler();
  ASSERT_NE(h, nullptr);
  // The first call gives up the reserve and throws, as operator new expects from a handler that
  // cannot free enough memory.
  EXPECT_THROW(h(), std::bad_alloc);
  EXPECT_FALSE(holdsEmergencyReserve());
  // The four are the failure, current usage, peak usage and the announced throw; the first and
  // last are also checked by position.
  ASSERT_GE(cap.entries.size(), 4u);
  EXPECT_NE(cap.entries.front().text.find("<NewHandler> new failed!"), std::string::npos);
  EXPECT_EQ(cap.entries.front().level, MSGMGR_ERROR_LEVEL);
  EXPECT_TRUE(cap.contains("<NewHandler> current memory usage: "));
  EXPECT_TRUE(cap.contains("<NewHandler>    peak memory usage: "));
  EXPECT_NE(cap.entries.back().text.find("<NewHandler> throwing bad_alloc"), std::string::npos);
  // A second event ends the process with status 3822 and no message (the
  // parent sees the status modulo 256).
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child repeats the test up to this statement, first call included, so its reserve is spent
  // too. 3822 & 0xFF is 238.
  EXPECT_EXIT(h(), testing::ExitedWithCode(3822 & 0xFF), "");
  uninstallNewHandler();
  EXPECT_EQ(std::get_new_handler(), nullptr);
  uninstallNewHandler();  // without a reserve: nothing more
  EXPECT_FALSE(holdsEmergencyReserve());
}

// The directory named does not exist, so the start cannot move the child elsewhere. Status 5 means
// that the signal handler or new handler was not installed, or that the new handler outlived
// GlobalClear. _Exit leaves without running static destructors.
TEST(StartupHandlersDeathTest, StandaloneStartInstallsAndEndRemoves) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Run in a child: the stand-alone start takes over process-wide state.
  EXPECT_EXIT(
      {
        if (CoreSession::getGlobalSession()) GlobalClear();
        setenv("Z3RK_WORKDIR", "/nonexistent/zfn/dir", 1);
        GlobalInit(standalone);
        struct sigaction sa {};
        sigaction(SIGTERM, nullptr, &sa);
        const bool handler = (sa.sa_flags & SA_SIGINFO) != 0 && std::get_new_handler() != nullptr;
        GlobalClear();
        const bool removed = std::get_new_handler() == nullptr;
        std::_Exit(handler && removed ? 0 : 5);
      },
      testing::ExitedWithCode(0), "");
}

// ---------------------------------------------------------------- host report

TEST(HostReport, ReleaseFiles) {
  SessionTestScope scope;
  fs::path etc = scratchDir("etc");
  // Rewriting a name replaces its content, but the other files stay. The steps therefore also
  // check precedence: SuSE-release is used although redhat-release exists, and os-release before
  // both.
  auto write = [&](const char* name, const std::string& text) { std::ofstream(etc / name) << text; };
  EXPECT_EQ(COREHelpers::getOSVersionStringFrom(etc.wstring()), CoreString(L"<unknown linux distribution>"));
  write("redhat-release", "Red Hat Enterprise Linux release 9.2 (Plow)\n");
  EXPECT_EQ(COREHelpers::getOSVersionStringFrom(etc.wstring()),
            CoreString(L"Red Hat Enterprise Linux release 9.2 (Plow) [/etc/redhat-release]"));
  // VERSION and PATCHLEVEL are joined to 12.3 after the first line.
  write("SuSE-release", "SUSE Linux Enterprise Server 12\nVERSION = 12\nPATCHLEVEL = 3\n");
  EXPECT_EQ(COREHelpers::getOSVersionStringFrom(etc.wstring()),
            CoreString(L"SUSE Linux Enterprise Server 12, 12.3 [/etc/SuSE-release]"));
  // The same keys in the other order give the unknown text: for this file the order of the lines
  // counts.
  write("SuSE-release", "SLES\nPATCHLEVEL = 3\nVERSION = 12\n");
  EXPECT_EQ(COREHelpers::getOSVersionStringFrom(etc.wstring()),
            CoreString(L"<unknown SuSE version> [/etc/SuSE-release]"));
  // Here VERSION_ID stands before PRETTY_NAME and both are still found, so the order does not
  // matter for os-release.
  write("os-release", "VERSION_ID=\"12\"\nNAME=\"Debian\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n");
  EXPECT_EQ(COREHelpers::getOSVersionStringFrom(etc.wstring()),
            CoreString(L"Debian GNU/Linux 12 (bookworm), 12 [/etc/os-release]"));
  write("os-release", "PRETTY_NAME=\"Debian\"\nVERSION_ID=12\n");  // unquoted: missing, no fallback
  EXPECT_EQ(COREHelpers::getOSVersionStringFrom(etc.wstring()),
            CoreString(L"<unknown linux distribution> [/etc/os-release]"));
  fs::remove_all(etc);
}

TEST(HostReport, VersLineCutting) {
  const CoreString text = L"A=\"1\"\nB=\"2\"\n";
  // The position is both input and output: a search starts there and leaves it at the end tag, or
  // at npos on failure.
  CoreSizeType pos = 0;
  EXPECT_EQ(COREHelpers::getInfoFromVersLine(L"B=\"", text, pos, L"\""), CoreString(L"2"));
  // The first line takes indices 0 to 5 with its newline, B="2 takes 6 to 9, and the closing quote
  // is at 10.
  EXPECT_EQ(pos, 10u);  // at the end tag
  // A=" occurs only before index 10, so a search going forward from there misses it.
  EXPECT_EQ(COREHelpers::getInfoFromVersLine(L"A=\"", text, pos, L"\""), CoreString());
  EXPECT_EQ(pos, CoreString::npos);
  EXPECT_EQ(COREHelpers::getInfoFromVersLine(L"B", text, pos, L"\""), CoreString());  // stays failed
  pos = 0;
  // An empty start tag matches at the position itself, so the text up to the newline is returned.
  EXPECT_EQ(COREHelpers::getInfoFromVersLine(L"", text, pos, L"\n"), CoreString(L"A=\"1\""));
}

TEST(HostReport, LinesAndReports) {
  SessionTestScope scope;
  // Bytes are divided by 1048576 and rounded down: 1572864 is 1.5 MB and prints 1, while 1048575
  // is one byte short of 1 MB and prints 0.
  EXPECT_EQ(COREHelpers::freeDiskSpaceLine(1572864), L"* free disk space: 1 MB");
  EXPECT_EQ(COREHelpers::freeDiskSpaceLine(1048575), L"* free disk space: 0 MB");
  EXPECT_EQ(COREHelpers::rlimitLine(L"  open files              ", 1024, 1), L"  open files               1024");
  // The last argument is the divisor for the unit in the label: 8388608 / 1024 = 8192.
  EXPECT_EQ(COREHelpers::rlimitLine(L"  data seg size   (kbytes)", 8388608, 1024), L"  data seg size   (kbytes) 8192");
  // RLIM_INFINITY is a marker, not a size, so it is shown as a word and not divided.
  EXPECT_EQ(COREHelpers::rlimitLine(L"  stack size      (kbytes)", RLIM_INFINITY, 1024),
            L"  stack size      (kbytes) unlimited");
  const CoreString details = COREHelpers::getOSVersionDetails();
  EXPECT_FALSE(details.empty());
  EXPECT_NE(details.back(), L'\n');
  EXPECT_FALSE(COREHelpers::getProcessName().empty());
  EXPECT_NE(COREHelpers::getProcessName(), CoreString(L"<unknown>"));
  MessageCapture cap(scope.msgMgr());
  // Only labels are checked below, since the values differ from host to host.
  printHostAndSysInfosToTrace();
  EXPECT_TRUE(cap.contains(" * OS version     : "));
  EXPECT_TRUE(cap.contains("* free disk space: "));
  EXPECT_TRUE(cap.contains("\n *\n * Memory information:\n *"));
  EXPECT_TRUE(cap.contains("\n *\n * CPU information:\n *"));
  EXPECT_TRUE(cap.contains("resource limits:"));
  EXPECT_TRUE(cap.contains("  open files               "));
  EXPECT_FALSE(cap.contains("OS version     : Linux\n"));
  // the available-memory block is the file itself: no first line, no prefix
  MessageCapture available(scope.msgMgr());
  COREHelpers::printMemInfos_Available();
  // Held to the end of the test, because text below refers into the captured entries.
  std::lock_guard<std::mutex> g(available.lock);
  ASSERT_FALSE(available.entries.empty());
  // (after the line header: the file's first line, not an empty one)
  const std::string& text = available.entries.front().text;
  const std::size_t first = text.find("MemTotal:");
  ASSERT_NE(first, std::string::npos) << text;
  EXPECT_LT(first, text.find('\n')) << text;
}

}  // namespace startup_handlers_test

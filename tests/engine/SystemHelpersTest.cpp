// Operating-system helpers of the runtime: child processes (bounded waits, no
// zombies), the daemon switch, shared libraries, the Unicode library check,
// the command line, stream filters (Base64 against texts of Python's base64),
// timers, the time analyzer, process figures against /proc as Python reads it.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "SessionTestScope.h"
#include "charrt/QzvIcuSearchPath.h"
#include "core_common/CoreProcessMemory.h"
#include "core_common/CoreSharedLib.h"
#include "core_common/CoreUtfConverter.h"
#include "core_helpers/CoreCommandLine.h"
#include "core_helpers/CoreDaemon.h"
#include "core_helpers/CoreIcuCheck.h"
#include "core_helpers/CoreProcProcessInfo.h"
#include "core_helpers/CoreProcess.h"
#include "core_helpers/CoreStreamFilters.h"
#include "core_helpers/CoreTimer.h"
#include "core_supervisor/CoreOptionValues.h"
#include "vedivodo/rm_timeanalyzer.h"

extern "C" void __lsan_disable() __attribute__((weak));

namespace system_helpers_test {

using namespace CORE;

std::string systemSlurp(const std::string& f) {
  std::ifstream in(f, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The child processes of this test process that are zombies.
int zombieChildren() {
  int n = 0;
  const std::string me = std::to_string(::getpid());
  DIR* d = ::opendir("/proc");
  while (dirent* e = ::readdir(d)) {
    std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    std::string state, ppid;
    rest >> state >> ppid;
    if (ppid == me && state == "Z") ++n;
  }
  ::closedir(d);
  return n;
}

struct Processes : ::testing::Test {
  SessionTestScope scope{L"processes"};
  std::string dir;
  void SetUp() override {
    char tmpl[] = "/tmp/zfn_proc_XXXXXX";
    dir = ::mkdtemp(tmpl);
    scope.superVisor().setProfileValue(L"general", L"sAllowedProgramDirs", CORE::coreCharWiden(dir.c_str()).c_str());
  }
  void TearDown() override { std::system(("rm -rf " + dir).c_str()); }
  // A whitelisted name for a shell script in the allowed directory.
  std::string script(const std::string& name, const std::string& body) {
    const std::string path = dir + "/" + name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), 0755);
    return path;
  }
  static CoreString wide(const std::string& s) {
    return CORE::CoreUTF8ToUTF32(reinterpret_cast<const unsigned char*>(s.c_str()));
  }
};

TEST_F(Processes, StartCaptureAndExitCodes) {
  script("optimizer", "read line; echo \"got $line\"; echo err 1>&2; ls /proc/self/fd | wc -l; exit 3");
  std::unique_ptr<CoreProcess> p(CoreProcess::Create());
  CoreProcessStartupInfo info;
  info.filename = L"optimizer";
  info.directory = wide(dir);
  info.stdIn = L"hello\n";
  info.recordStdOut = true;
  ASSERT_TRUE(p->start(info));
  p->waitForExit(10);
  EXPECT_FALSE(p->isAlive());
  EXPECT_EQ(p->getExitCode(), 3u);
  const std::wstring out = p->getStdOut().c_str();
  EXPECT_NE(out.find(L"got hello"), std::wstring::npos) << std::string(CORE::coreCharNarrow(out.c_str()).c_str());
  EXPECT_NE(out.find(L"err"), std::wstring::npos);
  // Only 0 to 2 were inherited (ls itself holds one more for the directory it reads).
  EXPECT_NE(out.find(L"\n4\n"), std::wstring::npos) << std::string(CORE::coreCharNarrow(out.c_str()).c_str());
  EXPECT_EQ(p->getStartupInfo().filename, L"optimizer");
  // A child killed by a signal: 128 + the signal.
  script("cplex", "sleep 30");
  std::unique_ptr<CoreProcess> q(CoreProcess::Create());
  ASSERT_TRUE(q->start(L"cplex", {}, wide(dir)));
  EXPECT_TRUE(q->isAlive());
  EXPECT_EQ(q->getExitCode(), CoreProcess::NO_EXIT_CODE);
  const auto t0 = std::chrono::steady_clock::now();
  q->waitForExit(0);  // one poll
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
  EXPECT_TRUE(q->kill());
  EXPECT_FALSE(q->isAlive());
  EXPECT_EQ(q->getExitCode(), 128u + SIGKILL);
  q.reset();
  p.reset();
  EXPECT_EQ(zombieChildren(), 0);
}

// Each read of the output (at most 4095 bytes) is a text of its own: a NUL
// byte ends what is taken of that read, and the next read goes on. The child
// writes its 4103 bytes at once (cat of one file), so the first read takes
// the first 4095: "ab", NUL and 4092 bytes c, then "tail", NUL, "zz\n".
TEST_F(Processes, ANulByteEndsTheTextOfItsReadOnly) {
  const std::string bytes = std::string("ab") + '\0' + std::string(4092, 'c') + "tail" + '\0' + "zz\n";
  ASSERT_EQ(bytes.size(), 4095u + 8u);
  std::ofstream(dir + "/out.bin", std::ios::binary) << bytes;
  script("talwex", "exec cat " + dir + "/out.bin");
  std::unique_ptr<CoreProcess> p(CoreProcess::Create());
  CoreProcessStartupInfo info;
  info.filename = L"talwex";
  info.directory = wide(dir);
  info.recordStdOut = true;
  ASSERT_TRUE(p->start(info));
  p->waitForExit(10);
  ASSERT_FALSE(p->isAlive());
  EXPECT_EQ(p->getExitCode(), 0u);
  EXPECT_EQ(std::wstring(p->getStdOut().c_str()), L"abtail");
}

TEST_F(Processes, WhatMayNotStart) {
  scope.msgMgr().setLevel(MSGMGR_DEBUG2_LEVEL);
  MessageCapture cap(scope.msgMgr());
  std::unique_ptr<CoreProcess> p(CoreProcess::Create());
  script("notlisted", "exit 0");
  EXPECT_FALSE(p->start(L"notlisted", {}, wide(dir)));
  EXPECT_TRUE(cap.contains("is not an allowed executable"));
  EXPECT_FALSE(p->start(L"Optimizer", {}, wide(dir)));
  EXPECT_FALSE(p->start(L"optimizer/", {}, wide(dir)));
  EXPECT_FALSE(p->start(L"optimizer", {}, wide(dir)));  // no such file
  EXPECT_TRUE(cap.contains("is not a valid file"));
  // A listed name outside the allowed directories, also reached through a link.
  char other[] = "/tmp/zfn_proc_other_XXXXXX";
  const std::string outside = ::mkdtemp(other);
  std::ofstream(outside + "/gurobi_cl") << "#!/bin/sh\nexit 0\n";
  ::chmod((outside + "/gurobi_cl").c_str(), 0755);
  ::symlink((outside + "/gurobi_cl").c_str(), (dir + "/gurobi_cl").c_str());
  EXPECT_FALSE(p->start(L"gurobi_cl", {}, wide(dir)));
  EXPECT_TRUE(cap.contains("does not lie in a directory programs may be started from"));
  std::system(("rm -rf " + outside).c_str());
  // A listed file that cannot be executed: the start fails with 238, reported by the parent.
  std::ofstream(dir + "/zelqd") << "not a program\n";
  ::chmod((dir + "/zelqd").c_str(), 0755);
  EXPECT_FALSE(p->start(L"zelqd", {}, wide(dir)));
  EXPECT_EQ(p->getExitCode(), 238u);
  EXPECT_EQ(p->getId(), CoreProcess::NO_PROCESS);
  EXPECT_TRUE(cap.contains("execve("));
  EXPECT_TRUE(cap.contains("/zelqd failed. exit-code: 238, waitid("));
  EXPECT_TRUE(cap.contains(") returned: 0, status: 1 EXITED"));
  // A working directory that does not exist: reported, the program runs in the inherited one.
  script("brufa", "exit 0");
  CoreProcessStartupInfo info;
  info.filename = L"brufa";
  info.directory = wide(dir);
  info.workingDirectory = L"/no/such/dir";
  EXPECT_TRUE(p->start(info));
  p->waitForExit(10);
  EXPECT_EQ(p->getExitCode(), 0u);
  EXPECT_TRUE(cap.contains("couldn't set cwd to '/no/such/dir'"));
  // A handle made for an id: not alive, kill without a signal.
  std::unique_ptr<CoreProcess> idOnly(CoreProcess::Create(1234));
  EXPECT_EQ(idOnly->getId(), 1234u);
  EXPECT_FALSE(idOnly->isAlive());
  EXPECT_TRUE(idOnly->kill());
  EXPECT_EQ(int2HexStr(-1), L"0xFFFFFFFF");
  EXPECT_EQ(int2HexStr(256), L"0x00000100");
}

TEST_F(Processes, WaitLoopTracesEveryPollAndAFailedOne) {
  scope.msgMgr().setLevel(MSGMGR_DEBUG2_LEVEL);
  MessageCapture cap(scope.msgMgr());
  // A normal end and an end by a signal, as each poll traces them.
  script("optimizer", "exit 1");
  std::unique_ptr<CoreProcess> p(CoreProcess::Create());
  ASSERT_TRUE(p->start(L"optimizer", {}, wide(dir)));
  p->waitForExit(10);
  EXPECT_EQ(p->getExitCode(), 1u);
  script("cplex", "sleep 30");
  std::unique_ptr<CoreProcess> q(CoreProcess::Create());
  ASSERT_TRUE(q->start(L"cplex", {}, wide(dir)));
  q->waitForExit(0);
  ::kill(static_cast<pid_t>(q->getId()), SIGTERM);
  q->waitForExit(10);
  // A child reaped elsewhere while the handle waits: the failed waitpid is
  // reported, the wait ends and the child counts as gone (exit code 255).
  // With SIGCHLD ignored the kernel reaps the child itself the moment it
  // ends, so the handle's next poll finds no child, whatever the load.
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ASSERT_EQ(::sigaction(SIGCHLD, &ignore, &previous), 0);
  script("gurobi_cl", "sleep 0.4; exit 4");
  std::unique_ptr<CoreProcess> r(CoreProcess::Create());
  const bool started = r->start(L"gurobi_cl", {}, wide(dir));
  const auto t0 = std::chrono::steady_clock::now();
  if (started) r->waitForExit(10);
  ::sigaction(SIGCHLD, &previous, nullptr);
  ASSERT_TRUE(started);
  EXPECT_FALSE(r->isAlive());
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));
  EXPECT_EQ(r->getExitCode(), 255u);
  const auto pidText = [](CoreProcess& h) { return std::to_string(h.getId()); };
  const std::string lines[] = {
      "<CoreProcess> waitpid(" + pidText(*p) + ") returned: " + pidText(*p) + ", status: 0x00000100 EXITED",
      "<CoreProcess> waitpid(" + pidText(*q) + ") returned: 0, status: 0xFFFFFFFF",
      "<CoreProcess> waitpid(" + pidText(*q) + ") returned: " + pidText(*q) + ", status: 0x0000000F SIGNALED",
      "<CoreProcess> waitpid(" + pidText(*r) + ") returned: -1, status: 0xFFFFFFFF",
      "waitpid() returned error: [error-code 10] ",
      "<CoreProcess> wait-loop finished.",
  };
  for (const std::string& line : lines) EXPECT_TRUE(cap.contains(line)) << line;
}

TEST_F(Processes, LongInputAndDestructionWhileRunning) {
  script("hildor", "wc -c");
  std::unique_ptr<CoreProcess> p(CoreProcess::Create());
  CoreProcessStartupInfo info;
  info.filename = L"hildor";
  info.directory = wide(dir);
  info.stdIn = CoreString(100000, L'x');
  info.recordStdOut = true;
  ASSERT_TRUE(p->start(info));
  // wc waits for the end of its input, which comes when the handle closes it:
  // destroying the handle neither blocks nor leaves the child's pipes open.
  const auto t0 = std::chrono::steady_clock::now();
  p.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(6));
  int status = 0;
  while (::waitpid(-1, &status, 0) > 0) {
  }
  EXPECT_EQ(zombieChildren(), 0);
}

TEST(Daemon, Switch) {
  char a0[] = "-serviceprog", a1[] = "-Service", a2[] = "-servic", a3[] = "x";
  char* one[] = {a0};
  EXPECT_FALSE(CoreDaemon::isServiceRequested(1, one));
  char* two[] = {a3, a2};
  EXPECT_FALSE(CoreDaemon::isServiceRequested(2, two));
  char* three[] = {a3, a1};
  EXPECT_TRUE(CoreDaemon::isServiceRequested(2, three));
  CoreDaemon d;
  d.setExecuteFunction([](int argc, char**) { return argc * 10; });
  EXPECT_EQ(d.execute(2, two), 20);
  // The daemon path in a child of its own: the launcher ends with 0, the
  // daemon finds 0 to 2 on /dev/null.
  char marker[] = "/tmp/zfn_daemon_XXXXXX";
  const int fd = ::mkstemp(marker);
  ::close(fd);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (__lsan_disable) __lsan_disable();  // the launcher ends with exit(0): no leak check of the copied test process
    static std::string s_marker = marker;
    CoreDaemon dd;
    dd.setExecuteFunction([](int, char**) {
      char target[256] = {0};
      const ssize_t n = ::readlink("/proc/self/fd/1", target, sizeof target - 1);
      std::ofstream(s_marker) << (n > 0 ? target : "none");
      return 0;
    });
    ::_exit(dd.execute(2, three));
  }
  int status = -1;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  for (int i = 0; i < 50 && systemSlurp(marker).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(systemSlurp(marker), "/dev/null");
  std::remove(marker);
}

// Program path and directory when the program's link cannot be read or
// resolved: each step's message in order, the two file-type tests included
// (their "no such file" lines are at debug level, the rest as the helpers say).
TEST(ProgramPaths, UnknownProgramTracesEveryStep) {
  SessionTestScope scope(L"programpath");
  scope.msgMgr().setLevel(CORE::MSGMGR_DEBUG_LEVEL);
  static std::string link;
  COREHelpers::setProgramLinkTestHook([]() { return link.c_str(); });
  struct Restore {
    ~Restore() { COREHelpers::setProgramLinkTestHook(nullptr); }
  } restore;
  char dir[] = "/tmp/zfn_exe_XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  const std::string dangling = std::string(dir) + "/dangling";
  ASSERT_EQ(::symlink((std::string(dir) + "/gone").c_str(), dangling.c_str()), 0);
  const std::string exeDir = std::string(dir) + "/bin";
  ASSERT_EQ(::mkdir(exeDir.c_str(), 0700), 0);
  std::ofstream(exeDir + "/tool") << "x";
  const std::string toTool = std::string(dir) + "/tool-link";
  ASSERT_EQ(::symlink((exeDir + "/tool").c_str(), toTool.c_str()), 0);
  const std::string noDir = "retrieved program/exe-dir '' is not a directory - will be skipped (program-path: '')";
  struct Case {
    std::string link;
    std::vector<std::pair<int, std::string>> lines;  // level, text
    std::string result;
  };
  const std::vector<Case> cases = {
      {std::string(dir) + "/missing",
       {{CORE::MSGMGR_ERROR_LEVEL, "readlink() failed: returned length -1"},
        {CORE::MSGMGR_DEBUG_LEVEL, "<isFile> '': no such file or directory"},
        {CORE::MSGMGR_WARN_LEVEL, "program/exe-dir is not available"},
        {CORE::MSGMGR_DEBUG_LEVEL, "<isDirectory> '': no such file or directory"},
        {CORE::MSGMGR_WARN_LEVEL, noDir}},
       ""},
      {toTool, {}, exeDir},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    link = c.link;
    MessageCapture cap(scope.msgMgr());
    EXPECT_EQ(std::string(CORE::coreCharNarrow(COREHelpers::getCurrentProgramDir().c_str()).c_str()), c.result);
    std::vector<std::pair<int, std::string>> seen;
    for (const auto& e : cap.entries)
      for (const auto& want : c.lines)
        if (e.text.find(want.second) != std::string::npos) seen.push_back({e.level, want.second});
    EXPECT_EQ(seen, c.lines);
    if (c.lines.empty()) {
      EXPECT_EQ(cap.entries.size(), 0u);
    }
  }
  // A link that resolves to nothing: an empty path from the resolver, then the same two tests.
  link = dangling;
  {
    MessageCapture cap(scope.msgMgr());
    EXPECT_TRUE(COREHelpers::getCurrentProgramDir().empty());
    EXPECT_TRUE(cap.contains("<isFile> '': no such file or directory"));
    EXPECT_TRUE(cap.contains("<isDirectory> '': no such file or directory"));
    EXPECT_TRUE(cap.contains(noDir));
  }
  std::remove(toTool.c_str());
  std::remove((exeDir + "/tool").c_str());
  ::rmdir(exeDir.c_str());
  std::remove(dangling.c_str());
  ::rmdir(dir);
}

TEST(SharedLibraries, LoadAndLookUp) {
  SessionTestScope scope(L"sharedlib");
  EXPECT_EQ(COREHelpers::buildPlatformSpecificSharedLibName(L"foo"), L"libfoo.so");
  EXPECT_EQ(COREHelpers::buildPlatformSpecificSharedLibName(L""), L"lib.so");
  EXPECT_TRUE(COREHelpers::unloadSharedLibrary(nullptr));
  MessageCapture cap(scope.msgMgr());
  EXPECT_EQ(COREHelpers::loadSharedLibrary(L"/no/such/libx.so"), nullptr);
  EXPECT_TRUE(cap.contains(" with error: "));
  void* h = COREHelpers::loadSharedLibrary(CORE::coreCharWiden(ZFN_Z3RK_LIBRARY));
  ASSERT_NE(h, nullptr);
  EXPECT_NE(COREHelpers::loadSymbol(h, "CreateTestVedivodO"), nullptr);
  EXPECT_EQ(COREHelpers::loadSymbol(h, "noSuchSymbol"), nullptr);
  const std::wstring file = COREHelpers::getFullPathOfLoadedSharedLibrary(h).c_str();
  EXPECT_NE(file.find(L"libz3rk.so"), std::wstring::npos);
  EXPECT_TRUE(COREHelpers::getFullPathOfLoadedSharedLibrary(nullptr).empty());
  // Loaded without global binding: not in the global scope.
  EXPECT_EQ(COREHelpers::loadSymbolOfLoadedSharedLibrary("getJExtLibVersion", L""), nullptr);
  EXPECT_FALSE(COREHelpers::getFullPathOfLoadedSharedLibraryBySymbol("malloc", L"").empty());
  EXPECT_TRUE(COREHelpers::unloadSharedLibrary(h));
}

TEST(IcuCheck, FindsTheFilesOrFallsBack) {
  SessionTestScope scope(L"icu");
  char tmpl[] = "/tmp/zfn_icu_XXXXXX";
  const std::string d = ::mkdtemp(tmpl);
  ::mkdir((d + "/a").c_str(), 0755);
  ::mkdir((d + "/b").c_str(), 0755);
  const std::string uc = charrt::kIcuLibraryNames[0], data = charrt::kIcuLibraryNames[1],
                    i18n = charrt::kIcuLibraryNames[2];
  for (const std::string& n : {uc, data}) std::ofstream(d + "/b/" + n) << "x";
  std::ofstream(d + "/real") << "x";
  ::symlink((d + "/real").c_str(), (d + "/a/" + i18n).c_str());
  const char* old = std::getenv("LD_LIBRARY_PATH");
  const std::string keep = old ? old : "";
  ::setenv("LD_LIBRARY_PATH", (d + "/a::" + d + "/b").c_str(), 1);
  ::unsetenv("NLSUI_7BIT_FALLBACK");
  MessageCapture cap(scope.msgMgr());
  EXPECT_TRUE(COREHelpers::checkICULibs());
  EXPECT_TRUE(cap.contains("library directory '' couldn't be read"));
  EXPECT_EQ(std::getenv("NLSUI_7BIT_FALLBACK"), nullptr);
  EXPECT_FALSE(charrt::getIcuSearchPath().empty());
  ::setenv("LD_LIBRARY_PATH", (d + "/a").c_str(), 1);
  ::setenv("NLSUI_7BIT_FALLBACK", "other", 1);
  EXPECT_FALSE(COREHelpers::checkICULibs());
  EXPECT_TRUE(cap.contains(
      "please check the installation - these ICU-libs couldn't be found in the program-dir or the paths in "
      "LD_LIBRARY_PATH: " +
      data + " " + uc + "\n"));
  EXPECT_FALSE(cap.contains("compiled with ICU version"));
  EXPECT_STREQ(std::getenv("NLSUI_7BIT_FALLBACK"), "NLSUI_7BIT_FALLBACK");
  ::unsetenv("NLSUI_7BIT_FALLBACK");
  if (old)
    ::setenv("LD_LIBRARY_PATH", keep.c_str(), 1);
  else
    ::unsetenv("LD_LIBRARY_PATH");
  std::system(("rm -rf " + d).c_str());
}

TEST(CommandLineTest, ParseAndProfileValues) {
  SessionTestScope scope(L"cmdline");
  std::wstring prog = L"/opt/app/run";
  std::wstring args[] = {
      L"input.txt",          L"-trace:5",         L"/quiet",   L"-trace:7", L"-value[general]nMsgLimit=500",
      L"-Value[general]x=1", L"-value[general]x", L"-value[]="};
  CoreChar* argv[] = {prog.data(),    args[0].data(), args[1].data(), args[2].data(), args[3].data(),
                      args[4].data(), args[5].data(), args[6].data(), args[7].data(), nullptr};
  CommandLine cl;
  MessageCapture cap(scope.msgMgr());
  EXPECT_EQ(cl.parse(10, argv), 9u);  // the null argument is not accepted
  EXPECT_STREQ(cl.getProgramName(), L"run");
  EXPECT_STREQ(cl.getProgramDir(), L"/opt/app");
  EXPECT_EQ(cl.getNumOfArgs(), 1u);
  EXPECT_STREQ(cl.getCmd(L"trace"), L"7");
  EXPECT_STREQ(cl.getCmd(L"quiet"), L"");
  EXPECT_TRUE(cl.isCmd(L"Value[general]x=1"));
  EXPECT_EQ(cl.getCmd(cl.getNumOfCmds()), nullptr);
  ASSERT_EQ(cl.getOptions().size(), 2u);
  EXPECT_TRUE(cap.contains("command-line profile-value not well formed - will be ignored [arg == '-value[general]x']"));
  cl.setProfileValuesFromCommandLine();
  EXPECT_STREQ(scope.superVisor().getProfileValue(L"general", L"nMsgLimit", L""), L"500");
  std::wstring bare = L"tool";
  CoreChar* argv2[] = {bare.data()};
  CommandLine c2;
  c2.parse(1, argv2);
  EXPECT_STREQ(c2.getProgramDir(), L"./");
  CommandLine copy(cl);
  EXPECT_STREQ(copy.getCmd(L"trace"), L"7");
  char n0[] = "\xc3\xa9t\xc3\xa9";
  char* narrow[] = {n0};
  CoreChar** w = CopyCharArgToCoreChar(1, narrow);
  EXPECT_STREQ(w[0], L"\u00e9t\u00e9");
  EXPECT_EQ(w[1], nullptr);
  DeleteCoreCharArg(1, w);
  CoreChar** none = CopyCharArgToCoreChar(0, narrow);
  EXPECT_EQ(none[0], nullptr);
  DeleteCoreCharArg(0, none);
}

// Base64 against Python's base64 module (texts kept below, made by
// base64.encodebytes, which also writes lines of 76 characters).
TEST(StreamFilters, Base64AndTrace) {
  struct Case {
    std::string bytes, python;
  };
  std::string b57;
  for (int i = 0; i < 57; ++i) b57 += static_cast<char>(i * 7);
  const Case cases[] = {
      {"a", "YQ==\n"},
      {"ab", "YWI=\n"},
      {"abc", "YWJj\n"},
      {std::string("\xff\xfe\x00", 3), "//4A\n"},
      {b57, "AAcOFRwjKjE4P0ZNVFtiaXB3foWMk5qhqK+2vcTL0tng5+71/AMKERgfJi00O0JJUFdeZWxzeoGI\n"},
  };
  for (const Case& c : cases) {
    std::stringbuf out;
    {
      COREHelpers::Base64Codec codec;
      COREHelpers::FilterOStreamBuf<COREHelpers::Base64Codec> fb(out, codec);
      std::ostream os(&fb);
      os.write(c.bytes.data(), static_cast<std::streamsize>(c.bytes.size()));
      os.flush();
    }
    // The encoder ends every text with a line feed; after a full line the text ends with an empty line.
    const std::string expect = c.bytes.size() % 57 == 0 ? c.python + "\n" : c.python;
    EXPECT_EQ(out.str(), expect);
    std::string spaced;
    for (char ch : out.str()) spaced += std::string(1, ch) + (ch == '\n' ? "" : " ");
    std::stringbuf in(spaced);
    COREHelpers::Base64Codec decoder;
    COREHelpers::FilterIStreamBuf<COREHelpers::Base64Codec> ib(in, decoder);
    std::istream is(&ib);
    const std::string back((std::istreambuf_iterator<char>(is)), std::istreambuf_iterator<char>());
    EXPECT_EQ(back, c.bytes);
  }
  char tmpl[] = "/tmp/zfn_trace_XXXXXX";
  const int fd = ::mkstemp(tmpl);
  ::close(fd);
  std::stringbuf sink;
  {
    COREHelpers::TraceFilter filter(tmpl, true);
    COREHelpers::FilterOStreamBuf<COREHelpers::TraceFilter> fb(sink, filter);
    std::ostream os(&fb);
    os << "ab\ncd\nef";
    os.flush();
  }
  EXPECT_EQ(sink.str(), "ab\ncd\nef");
  const std::string trace = systemSlurp(tmpl);
  EXPECT_EQ(trace[0], '#');
  EXPECT_NE(trace.find("| ab\n|"), std::string::npos);
  EXPECT_NE(trace.find("| ef\n#"), std::string::npos);
  std::filebuf file;
  file.open(tmpl, std::ios::in);
  COREHelpers::TraceReader reader;
  COREHelpers::FilterIStreamBuf<COREHelpers::TraceReader> rb(file, reader);
  std::istream is(&rb);
  const std::string back((std::istreambuf_iterator<char>(is)), std::istreambuf_iterator<char>());
  EXPECT_EQ(back, "ab\ncd\nef\n");
  std::remove(tmpl);
  EXPECT_TRUE(COREHelpers::getCallstack().empty());
  COREHelpers::StackFrame f;
  f.address = reinterpret_cast<const void*>(0x1010);
  f.symboladdr = reinterpret_cast<const void*>(0x1000);
  f.symbolname = L"fn";
  f.filename = L"a.cpp";
  f.src_loc = L":7";
  std::wostringstream os;
  os << f;
  EXPECT_EQ(os.str(), L"[0x1010] a.cpp:7 (fn+0x10)");
}

TEST(Timers, StopwatchAndBudget) {
  SessionTestScope scope(L"timers");
  COREHelpers::Timer t;
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  t.stop();
  const CoreInt ms = t.getElapsedRealTimeMS();
  EXPECT_GE(ms, 29);
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  t.stop();
  EXPECT_EQ(t.getElapsedRealTimeMS(), ms);  // a second stop changes nothing
  EXPECT_DOUBLE_EQ(t.getElapsedRealTime(), static_cast<double>(ms) / 1000.0);
  COREHelpers::LimitedTimer lt(10.0);
  EXPECT_LE(lt.getRemainingTime(), 10.0);
  EXPECT_GT(lt.getRemainingTime(), 9.0);
  lt.start(-1.0);
  EXPECT_EQ(lt.getRemainingTime(), 0.0);
  for (double unlimited : {CORE::COREDOUBLE_MAX, 1.7976931348623157e308})
    EXPECT_EQ(COREHelpers::LimitedTimer(unlimited).getRemainingTime(), unlimited);
  lt.start(5.0);
  lt.pause();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  lt.resume();
  lt.resume();
  EXPECT_LT(lt.getElapsedTime(), 0.025);  // the paused span does not count
}

struct Weights : CORE::CoreMsgResult {
  const wchar_t* getOptimizerName() const override { return L"opt"; }
  CoreSizeType size() const override { return 3; }
  double getResult(CoreSizeType i) const override { return 1.5 * static_cast<double>(i); }
  const wchar_t* getResultName(CoreSizeType i) const override { return i == 0 ? L"a" : (i == 1 ? L"b" : L"c"); }
};

TEST(TimeAnalyzer, TreeAndTables) {
  SessionTestScope scope(L"analyzer");
  auto& a = scope.session->getSessionSingleton<COREHelpers::CoreTimeAnalyzer>();
  const auto root = a.createNewNode(COREHelpers::CoreTimeAnalyzer::NT_AGGREGATED, L"root");
  const auto child = a.createNewNode(COREHelpers::CoreTimeAnalyzer::NT_ELEMENTARY, L"child");
  EXPECT_EQ(a.getNodeInfo(child)->parent, root);
  Weights w;
  a.notifyResult(w);
  a.deactivate();
  a.notifyResult(w);
  a.setWeights(w);
  a.closeNode();
  EXPECT_EQ(a.getActualNode(), root);
  a.closeNode(root);
  EXPECT_EQ(a.getActualNode(), -1);
  RM::VedivodO& rm = RM::VedivodO::current();
  a.fillTables(rm);
  EXPECT_EQ(rm.getTable(L"NODE_INFO")->getNbOfRows(), 2u);
  ASSERT_EQ(rm.getTable(L"RESULT_INFO")->getNbOfRows(), 3u);
  EXPECT_EQ(rm.getTable(L"RESULT_INFO")->getRow(2).getInt(3), 2);
  EXPECT_EQ(rm.getTable(L"WEIGHT_INFO")->getNbOfRows(), 3u);
  a.fillTables(rm);  // again: the tables are replaced
  EXPECT_EQ(rm.getTable(L"NODE_INFO")->getNbOfRows(), 2u);
  a.reset();
  EXPECT_GT(a.createNewNode(COREHelpers::CoreTimeAnalyzer::NT_NOTHING, L"after"), child);
}

namespace {
// "VmRSS:" of /proc/self/status in bytes; 0 when it cannot be read.
double residentFromStatus() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return 1024.0 * std::strtod(line.c_str() + 6, nullptr);
  return 0.0;
}
}  // namespace

// The figures read from /proc against what Python reads for this process.
TEST(ProcessFigures, AgainstPython) {
  SessionTestScope scope(L"figures");
  const std::string cmd = "/usr/bin/python3 -c \"import os,resource;p=" + std::to_string(::getpid()) +
                          ";s=open('/proc/%d/statm'%p).read().split();"
                          "st=dict(l.split(':',1) for l in open('/proc/%d/status'%p));"
                          "print(os.sysconf('SC_PAGE_SIZE'),s[1],st['VmPeak'].split()[0],"
                          "open('/proc/%d/stat'%p).read().split(')')[0].split('(')[1])\"";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(cmd.c_str(), "r"), ::pclose);
  ASSERT_NE(pipe, nullptr);
  char buf[512] = {0};
  ASSERT_NE(std::fgets(buf, sizeof buf, pipe.get()), nullptr);
  std::istringstream in(buf);
  unsigned long long page = 0, residentPages = 0, peakKb = 0;
  std::string comm;
  in >> page >> residentPages >> peakKb >> comm;
  const CoreUInt64 rss = COREHelpers::getProcessResidentSetSize();
  EXPECT_NEAR(static_cast<double>(rss), static_cast<double>(residentPages * page), 0.05 * static_cast<double>(rss));
  // The current memory figures against the process's own status file, read
  // here ("VmRSS:", the resident set the kernel reports, in KiB) just before
  // and after them: each lies between the two readings, give or take what the
  // process did meanwhile.
  const double statusBefore = residentFromStatus();
  const double current = static_cast<double>(COREHelpers::getCurrMemUsage());
  const double consumption = static_cast<double>(COREHelpers::getProcessMemConsumption());
  const double statusAfter = residentFromStatus();
  ASSERT_GT(statusBefore, 0.0);
  ASSERT_GT(statusAfter, 0.0);
  const double slack = 0.05 * std::max(statusBefore, statusAfter);
  for (const double figure : {current, consumption}) {
    EXPECT_GE(figure, std::min(statusBefore, statusAfter) - slack);
    EXPECT_LE(figure, std::max(statusBefore, statusAfter) + slack);
  }
  EXPECT_NEAR(static_cast<double>(COREHelpers::getPeakMemUsage()), static_cast<double>(peakKb * 1024),
              0.05 * static_cast<double>(peakKb * 1024));
  COREHelpers::ProcProcessInfo ppi;
  ASSERT_TRUE(COREHelpers::getProcProcessInfo(ppi, 0));
  EXPECT_EQ(std::string(CORE::coreCharNarrow(ppi.comm.c_str()).c_str()), comm);
  EXPECT_GE(COREHelpers::getPeakResidentSetSize(), rss / 2);
  const double free = COREHelpers::getAvailableMemoryPercentage();
  EXPECT_GE(free, 0.0);
  EXPECT_LE(free, 100.0);
  EXPECT_FALSE(COREHelpers::GetCWD().empty());
  const CoreString dirOfProgram = COREHelpers::getCurrentProgramDir();
  EXPECT_EQ(dirOfProgram + L"/engine_tests", COREHelpers::getCurrentProgramPath());
  // The snapshot and its two printers.
  COREHelpers::CoreMemAndTimeSessionInfo info;
  info.cputimeMS = 1500;
  info.realtimeMS = 999;
  info.realtime = 0;
  info.currMem = 1048575;
  info.peakMem = 3 << 20;
  std::wostringstream os;
  os.precision(6);
  os << info;
  EXPECT_EQ(os.str(), L" cpu_time: 1.5 real_time: 0.999 current_memory: 0 MB peak_memory: 3 MB");
  EXPECT_EQ(os.precision(), 6);
  CORE::OptionValues bag;
  COREHelpers::operator<<(bag, info);
  CORE::CoreInt32 kib = 0;
  ASSERT_TRUE(bag.getIntValue(L"current_memory", kib));
  EXPECT_EQ(kib, 1023);
}

namespace {
// 100 x (MemFree + SwapFree) / (MemTotal + SwapTotal) of /proc/meminfo, the
// counts the kernel's sysinfo reports; -1 when they cannot be read.
double freePercentFromMeminfo() {
  std::ifstream meminfo("/proc/meminfo");
  std::map<std::string, double> kb;
  std::string key;
  double value = 0;
  std::string line;
  while (std::getline(meminfo, line)) {
    std::istringstream in(line);
    if (in >> key >> value) kb[key] = value;
  }
  if (!kb.count("MemFree:") || !kb.count("MemTotal:")) return -1;
  return 100.0 * (kb["MemFree:"] + kb["SwapFree:"]) / (kb["MemTotal:"] + kb["SwapTotal:"]);
}
}  // namespace

// The free share sums RAM and swap on both sides of the quotient. By hand:
// 4 GiB of RAM with 1 GiB free and no swap, 25; with 4 GiB of swap of which
// 2 GiB are free, (1 + 2) / (4 + 4) = 37.5, where RAM alone (25), the free
// swap left out (12.5) or the total swap left out (75) would differ; free
// memory over a total of zero, +inf; counts whose sum passes 32 bits. The
// machine's own figure lies between two readings of /proc/meminfo.
TEST(ProcessFigures, FreeMemorySumsRamAndSwap) {
  constexpr CoreUInt64 G = CoreUInt64(1) << 30;
  struct Case {
    CoreUInt64 freeRam, freeSwap, totalRam, totalSwap;
    double percent;
  };
  const Case cases[] = {{1 * G, 0, 4 * G, 0, 25.0},
                        {1 * G, 2 * G, 4 * G, 4 * G, 37.5},
                        {0, 3 * G, 2 * G, 4 * G, 50.0},
                        {3 * G, 0, 3 * G, 1 * G, 75.0},
                        {4 * G, 4 * G, 4 * G, 4 * G, 100.0}};
  for (const Case& c : cases)
    EXPECT_EQ(COREHelpers::availableMemoryPercentageOf(c.freeRam, c.freeSwap, c.totalRam, c.totalSwap), c.percent)
        << c.freeRam << " " << c.freeSwap << " " << c.totalRam << " " << c.totalSwap;
  const double overTotalZero = COREHelpers::availableMemoryPercentageOf(1, 0, 0, 0);
  EXPECT_TRUE(std::isinf(overTotalZero) && overTotalZero > 0) << overTotalZero;
  const double before = freePercentFromMeminfo();
  const double machine = COREHelpers::getAvailableMemoryPercentage();
  const double after = freePercentFromMeminfo();
  ASSERT_GE(before, 0.0);
  // the free memory of a busy machine moves a little between the readings
  EXPECT_GE(machine, std::min(before, after) - 0.5);
  EXPECT_LE(machine, std::max(before, after) + 0.5);
}

}  // namespace system_helpers_test

// Trace file names (directory, prefix, session time stamp, ".log"), the
// byte-order mark and banner, switching off and renaming.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "SessionTestScope.h"

namespace trace_file_test {

using namespace CORE;

namespace {
std::string slurp(const std::wstring& name) {
  std::ifstream f(RT::toUtf8(name), std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}
bool exists(const std::wstring& name) {
  struct stat st {};
  return ::stat(RT::toUtf8(name).c_str(), &st) == 0;
}
}  // namespace

TEST(TraceFile, NameFromDirectoryPrefixAndTimestamp) {
  SessionTestScope scope(L"trace");
  CoreMessageManager& m = scope.msgMgr();
  EXPECT_EQ(m.getTraceFileName(), L"NO_TRACEFILE_OPEN");  // trace output is off in library mode
  std::string dir = "/tmp/zfn_e2_trace_" + std::to_string(::getpid());
  ::mkdir(dir.c_str(), 0700);
  CoreSuperVisor& sv = scope.superVisor();
  sv.setProfileValue(L"general", L"sTraceDir", RT::fromUtf8(dir).c_str());
  sv.setProfileValue(L"general", L"sTracePrefix", L"run_");
  m.setTraceOut(ON);
  std::wstring expected = RT::fromUtf8(dir) + L"/run_" + scope.session->getTimestamp() + L".log";
  EXPECT_EQ(m.getTraceFileName(), expected);
  EXPECT_EQ(m.getTraceFileTimeStamp(), scope.session->getTimestamp());
  m.initMessage(m, MSGMGR_WARN_LEVEL, 9, L"x.cpp") << L"into the file" << MsgEndline;
  std::string text = slurp(expected);
  EXPECT_EQ(text.rfind("\xEF\xBB\xBF\n****", 0), 0u);
  EXPECT_NE(text.find("* logfile name   : " + RT::toUtf8(expected)), std::string::npos);
  EXPECT_NE(text.find("<w> S"), std::string::npos);
  EXPECT_NE(text.find("into the file\n"), std::string::npos);

  std::wstring renamed = RT::fromUtf8(dir) + L"/renamed.log";
  EXPECT_TRUE(m.changeTraceFileNameTo(renamed.c_str()));
  EXPECT_FALSE(exists(expected));
  std::string r = slurp(renamed);
  EXPECT_EQ(r.find("\xEF\xBB\xBF", 3), std::string::npos);  // no second byte-order mark
  EXPECT_NE(r.find("* logfile reopened : "), std::string::npos);

  m.setTraceOut(OFF);  // switching off discards the file
  EXPECT_FALSE(exists(renamed));
  EXPECT_EQ(m.getTraceFileName(), L"NO_TRACEFILE_OPEN");
  ::rmdir(dir.c_str());
}

TEST(TraceFile, MissingDirectoryFallsBackToWorkingDirectory) {
  SessionTestScope scope(L"trace2");
  CoreMessageManager& m = scope.msgMgr();
  CoreSuperVisor& sv = scope.superVisor();
  sv.setProfileValue(L"general", L"sTraceDir", L"/nonexistent/zfn_dir");
  m.setTraceOut(ON);
  std::wstring expected = std::wstring(L"mobrat_trace") + scope.session->getTimestamp() + L".log";
  EXPECT_EQ(m.getTraceFileName(), expected);
  EXPECT_STREQ(sv.getProfileValue(L"general", L"sTraceDir", L"?"), L".");
  EXPECT_NE(
      slurp(expected).find("<e> wanted trace-directory '/nonexistent/zfn_dir' does not exist! Using CWD instead."),
      std::string::npos);
  m.setTraceOut(OFF);
  EXPECT_FALSE(exists(expected));
}

// A file that cannot be created keeps its name until trace output is switched
// off; switching off then forgets it, as for a file that was written.
TEST(TraceFile, FailedOpenIsForgottenWhenSwitchedOff) {
  SessionTestScope scope(L"trace3");
  CoreMessageManager& m = scope.msgMgr();
  CoreSuperVisor& sv = scope.superVisor();
  sv.setProfileValue(L"general", L"sTracePrefix", L"zfn_no_such_dir_for_traces/run_");
  m.setTraceOut(ON);
  const std::wstring wanted =
      std::wstring(L"zfn_no_such_dir_for_traces/run_") + scope.session->getTimestamp() + L".log";
  EXPECT_EQ(m.getTraceFileName(), wanted);
  EXPECT_FALSE(exists(wanted));
  m.setTraceOut(OFF);
  EXPECT_EQ(m.getTraceFileName(), L"NO_TRACEFILE_OPEN");
}

// A failed open leaves the failed file attached: the name and time-stamp
// queries, messages and switching on again neither retry it nor repeat the
// console error; switching off and on forms the name anew and retries.
TEST(TraceFile, FailedOpenIsNotRetriedUntilSwitchedOffAndOn) {
  SessionTestScope scope(L"trace4");
  CoreMessageManager& m = scope.msgMgr();
  CoreSuperVisor& sv = scope.superVisor();
  sv.setProfileValue(L"general", L"sTracePrefix", L"zfn_no_such_dir_for_traces/run_");
  const std::wstring wanted =
      std::wstring(L"zfn_no_such_dir_for_traces/run_") + scope.session->getTimestamp() + L".log";
  const std::string error = "<e> <MsgMgr> trace-file couldn't be opened!";
  auto count = [&](const std::string& out) {
    size_t n = 0;
    for (size_t at = out.find(error); at != std::string::npos; at = out.find(error, at + 1)) ++n;
    return n;
  };
  testing::internal::CaptureStdout();
  m.setTraceOut(ON);
  EXPECT_EQ(count(testing::internal::GetCapturedStdout()), 1u);
  // A prefix that would work now is not taken up by the queries.
  sv.setProfileValue(L"general", L"sTracePrefix", L"zfn_trace4_");
  const std::wstring retried = std::wstring(L"zfn_trace4_") + scope.session->getTimestamp() + L".log";
  testing::internal::CaptureStdout();
  EXPECT_EQ(m.getTraceFileName(), wanted);
  EXPECT_EQ(m.getTraceFileTimeStamp(), scope.session->getTimestamp());
  EXPECT_EQ(m.getTraceFileName(), wanted);
  m.initMessage(m, MSGMGR_WARN_LEVEL, 9, L"x.cpp") << L"into no file" << MsgEndline;
  m.setTraceOut(ON);
  EXPECT_EQ(count(testing::internal::GetCapturedStdout()), 0u);
  EXPECT_FALSE(exists(retried));
  m.setTraceOut(OFF);
  m.setTraceOut(ON);
  EXPECT_EQ(m.getTraceFileName(), retried);
  EXPECT_TRUE(exists(retried));
  m.setTraceOut(OFF);
  EXPECT_FALSE(exists(retried));
}

TEST(TraceFile, SessionTimestampForm) {
  SessionTestScope scope(L"stamp");
  // library mode: date_time_pid_thread_session
  std::wstring ts = scope.session->getTimestamp();
  std::wstring shape = L"????????_??????_" + std::to_wstring(::getpid()) + L"_" +
                       std::to_wstring(static_cast<unsigned long long>(getThreadId())) + L"_" +
                       std::to_wstring(scope.session->getId());
  EXPECT_TRUE(shapeMatch(ts, shape)) << RT::toUtf8(ts);
}

}  // namespace trace_file_test

// Message manager: level tags, switchable line headers, level filtering,
// fatal messages, messages without an open message, level names.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "SessionTestScope.h"
#include "core_common/CoreAssert.h"
#include "core_common/CoreUtils.h"

namespace message_manager_test {

using namespace CORE;

TEST(MessageManager, LevelTags) {
  const struct {
    unsigned level;
    const wchar_t* tag;
  } cases[] = {{0, L"<-> "}, {1, L"<!> "}, {2, L"<e> "}, {3, L"<w> "}, {4, L"<i> "},
               {5, L"<0> "}, {6, L"<1> "}, {7, L"<2> "}, {8, L"<?> "}, {4294967295u, L"<?> "}};
  for (const auto& c : cases) EXPECT_STREQ(msgLevelTag(c.level), c.tag) << c.level;
}

TEST(MessageManager, LineHeaderFollowsTheSwitches) {
  SessionTestScope scope;
  CoreMessageManager& m = scope.msgMgr();
  MessageCapture cap(m);
  // Library defaults: session id, time, file and line, scope.
  m.initMessage(m, MSGMGR_INFO_LEVEL, 42, L"dir\\sub/file.cpp") << L"hello" << MsgEndline;
  std::string sid = std::to_string(scope.session->getId());
  ASSERT_EQ(cap.entries.size(), 1u);
  EXPECT_TRUE(shapeMatch(cap.entries[0].text, "S" + sid + " ??:??:?? sub/file.cpp(42) 'MsgMgr' hello\n"))
      << cap.entries[0].text;
  EXPECT_EQ(cap.entries[0].file, "dir\\sub/file.cpp");  // the callback gets the whole file text

  m.setThreadIdOut(ON);
  m.setDateStamped(ON);
  m.setMilliSecsOut(ON);
  m.initMessage(m, MSGMGR_INFO_LEVEL, 7, L"a/b/c.cpp") << L"x" << MsgEndline;
  std::string tid = std::to_string(static_cast<unsigned long long>(getThreadId()));
  EXPECT_TRUE(
      shapeMatch(cap.entries[1].text, "<#" + tid + "> S" + sid + " ??.??.???? ??:??:??.??? c.cpp(7) 'MsgMgr' x\n"))
      << cap.entries[1].text;

  m.setThreadIdOut(OFF);
  m.setSessionIdOut(OFF);
  m.setDateStamped(OFF);
  m.setTimeStamped(OFF);
  m.setFileAndLine(OFF);
  m.setShowScope(OFF);
  m.initMessage(m, MSGMGR_INFO_LEVEL, 1, nullptr) << L"plain" << MsgEndline;
  EXPECT_EQ(cap.entries[2].text, "plain\n");
  m.setFileAndLine(ON);
  m.initMessage(m, MSGMGR_INFO_LEVEL, 3, nullptr) << L"nofile" << MsgEndline;
  EXPECT_EQ(cap.entries[3].text, "<unknown>(3) nofile\n");
}

TEST(MessageManager, LevelFilterFatalAndErrors) {
  SessionTestScope scope;
  CoreMessageManager& m = scope.msgMgr();
  MessageCapture cap(m);
  m.setLevel(MSGMGR_WARN_LEVEL);
  EXPECT_FALSE(m.errorsOccured());
  m.initMessage(m, MSGMGR_WARN_LEVEL, 1, L"f") << L"at level" << MsgEndline;
  m.initMessage(m, MSGMGR_INFO_LEVEL, 1, L"f") << L"too verbose" << MsgEndline;
  m.initMessage(m, MSGMGR_NO_LEVEL, 1, L"f") << L"never" << MsgEndline;
  EXPECT_TRUE(cap.contains("at level"));
  EXPECT_FALSE(cap.contains("too verbose"));
  EXPECT_FALSE(cap.contains("never"));
  EXPECT_EQ(m.getState(), MSGMGR_NOT_INIT);
  m.setLevel(MSGMGR_NO_LEVEL);
  m.initMessage(m, MSGMGR_ERROR_LEVEL, 1, L"f") << L"suppressed error" << MsgEndline;
  EXPECT_TRUE(m.errorsOccured());
  EXPECT_FALSE(cap.contains("suppressed error"));
  // A fatal message throws after it was written, also when it is suppressed.
  try {
    m.initMessage(m, MSGMGR_FATAL_LEVEL, 1, L"f") << L"fatal" << MsgEndline;
    FAIL() << "no exception";
  } catch (const wchar_t* e) {
    EXPECT_STREQ(e, L"MSGMGR_FATAL");
  }
  EXPECT_EQ(m.getState(), MSGMGR_NOT_INIT);
}

TEST(MessageManager, ValueKindsAndOutputWithoutOpenMessage) {
  SessionTestScope scope;
  CoreMessageManager& m = scope.msgMgr();
  m.setFileAndLine(OFF);
  m.setTimeStamped(OFF);
  m.setShowScope(OFF);
  m.setSessionIdOut(OFF);
  MessageCapture cap(m);
  const wchar_t* nullText = nullptr;
  const unsigned char utf8[] = {'a', 'b', 'c', 0xC3, 0xA9, 0};
  m.initMessage(m, MSGMGR_INFO_LEVEL, 1, L"f")
      << nullText << 4294967295u << L" " << -5 << L" " << utf8 << L" " << *scope.session << MsgEndline;
  EXPECT_EQ(cap.entries.back().text,
            "4294967295 -5 abc\xC3\xA9 test[" + std::to_string(scope.session->getId()) + "]\n");
  size_t before = cap.entries.size();
  m << L"stray";
  MsgEndline(m);
  ASSERT_GE(cap.entries.size(), before + 2);
  EXPECT_NE(cap.entries[before].text.find("Release-Assertion failed"), std::string::npos);
  // the assertion switched file and line on for the module: the dummy
  // message's header shows them
  EXPECT_EQ(cap.entries.back().text, "<MsgMgr>(0) <MsgMgr operator<< > opening dummy message for output\nstray\n");
  EXPECT_EQ(cap.entries.back().file, "<MsgMgr>");
  // The dummy message holds no lock: another thread can write at once.
  std::thread t([&] {
    CoreSession::setSession(scope.session);
    m.initMessage(m, MSGMGR_INFO_LEVEL, 1, L"f") << L"other thread" << MsgEndline;
    CoreSession::setSession(nullptr);
  });
  t.join();
  EXPECT_TRUE(cap.contains("other thread"));
}

TEST(MessageManager, LevelNames) {
  const struct {
    const wchar_t* text;
    MSGMGR_LEVEL level;
  } cases[] = {{L"debug2", MSGMGR_DEBUG2_LEVEL},
               {L"xxdebug1yy", MSGMGR_DEBUG1_LEVEL},
               {L"WARN and info", MSGMGR_INFO_LEVEL},
               {L"Debug", MSGMGR_INFO_LEVEL},
               {L"", MSGMGR_INFO_LEVEL},
               {L"mute", MSGMGR_NO_LEVEL},
               {L"ERROR", MSGMGR_ERROR_LEVEL}};
  for (const auto& c : cases) EXPECT_EQ(CoreMessageManager::string2Level(c.text), c.level) << c.text;
}

TEST(MessageManager, ProfileSettingsReachEveryChannel) {
  SessionTestScope scope;
  CoreSuperVisor& sv = scope.superVisor();
  CoreMessageManager& m = scope.msgMgr();
  sv.setProfileValue(L"general", L"sMsgLevel", L"debug2");
  sv.setProfileValue(L"general", L"bShowThreadId", true);
  m.setTraceParametersFromOptions();
  EXPECT_EQ(m.getLevel(m), MSGMGR_DEBUG2_LEVEL);
  EXPECT_EQ(m.getLevel(sv), MSGMGR_DEBUG2_LEVEL);
  EXPECT_TRUE(m.isThreadIdOut(sv));
  EXPECT_EQ(m.getTraceCallbackLevel(), MSGMGR_INFO_LEVEL);
}

}  // namespace message_manager_test

namespace message_manager_test {

// Messages as bare text: no session id, time, file and line or scope.
void withoutLineHeaders(CoreMessageManager& m) {
  m.setSessionIdOut(OFF);
  m.setTimeStamped(OFF);
  m.setFileAndLine(OFF);
  m.setShowScope(OFF);
}

// What the message manager writes on the console while f runs: standard
// output goes to a scratch file meanwhile, with console output on.
std::string consoleOf(CoreMessageManager& m, const std::function<void()>& f) {
  std::fflush(stdout);
  char name[] = "/tmp/msgmgr-console-XXXXXX";
  const int fd = ::mkstemp(name);
  if (fd < 0) return "<no scratch file>";
  const int saved = ::dup(1);
  ::dup2(fd, 1);
  m.setConsoleOut(m, ON);
  f();
  m.setConsoleOut(m, OFF);
  std::fflush(stdout);
  ::dup2(saved, 1);
  ::close(saved);
  std::string out(4096, '\0');
  const ssize_t n = ::pread(fd, out.data(), out.size(), 0);
  ::close(fd);
  ::unlink(name);
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

// A release assertion on the console: red before its message, the default
// colour after it, as bytes (narrow output keeps reaching standard output
// afterwards); the module's level comes back, and from then on the
// manager's own module shows file and line in its headers.
TEST(MessageManager, AssertionInRedAndFileAndLineForTheRestOfTheSession) {
  SessionTestScope scope;
  CoreMessageManager& m = scope.msgMgr();
  withoutLineHeaders(m);
  m.setLevel(m, MSGMGR_FATAL_LEVEL);
  const std::string out = consoleOf(m, [] {
    _corerelassert(L"a == b", L"src/x.cpp", 42, true);
    std::fputs("after\n", stdout);
  });
  const std::size_t red = out.find("\x1b[31m"), text = out.find("Release-Assertion failed: a == b"),
                    back = out.find("\x1b[39m");
  ASSERT_NE(red, std::string::npos) << out;
  ASSERT_NE(text, std::string::npos) << out;
  ASSERT_NE(back, std::string::npos) << out;
  EXPECT_LT(red, text);
  EXPECT_LT(text, back);
  EXPECT_EQ(out.substr(back), "\x1b[39mafter\n");
  EXPECT_EQ(m.getLevel(m), MSGMGR_FATAL_LEVEL);
  EXPECT_TRUE(m.isFileAndLine(m));
  m.setLevel(m, MSGMGR_INFO_LEVEL);
}

// The console writes tag and text in seven-bit form: every character outside
// ASCII becomes '?', no UTF-8 bytes reach standard output.
TEST(MessageManager, ConsoleWritesSevenBitText) {
  SessionTestScope scope;
  CoreMessageManager& m = scope.msgMgr();
  withoutLineHeaders(m);
  const std::string out =
      consoleOf(m, [&] { m.initMessage(m, MSGMGR_WARN_LEVEL, 1, nullptr) << L"caf\u00e9 \u20ac!" << MsgEndline; });
  EXPECT_EQ(out, "<w> caf? ?!\n");
}

// A text file copied into the trace is one message: the first line, the
// file's lines with their prefix, each ending in its line feed, and nothing
// after the last one; a missing file leaves the first line alone, then the
// warning.
TEST(MessageManager, FileCopiedIntoTheTraceIsOneMessage) {
  SessionTestScope scope;
  CoreMessageManager& m = scope.msgMgr();
  withoutLineHeaders(m);
  const std::string path = "/tmp/zfn_trace_copy_" + std::to_string(::getpid()) + ".txt";
  {
    std::FILE* f = std::fopen(path.c_str(), "w");
    std::fputs("one\ntwo\n", f);
    std::fclose(f);
  }
  const std::wstring wpath(path.begin(), path.end());
  MessageCapture cap(m);
  EXPECT_TRUE(printFileIntoTrace(wpath.c_str(), L"head", L" * ", MSGMGR_INFO_LEVEL));
  EXPECT_FALSE(printFileIntoTrace(L"/tmp/zfn_no_such_file", L"head", L"", MSGMGR_INFO_LEVEL));
  std::remove(path.c_str());
  ASSERT_EQ(cap.entries.size(), 3u);
  EXPECT_EQ(cap.entries[0].text, "head\n * one\n * two\n");
  EXPECT_EQ(cap.entries[1].text, "head\n");
  EXPECT_EQ(cap.entries[2].text, "printFileIntoTrace(): couldn't open file '/tmp/zfn_no_such_file'\n");
}

}  // namespace message_manager_test

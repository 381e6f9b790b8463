// Trace topics: levels from the configuration text, the session check, the
// line sink with topic name and level, trace scopes and the profiler.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "Diagnose/Profiler.h"
#include "Diagnose/TraceTopic.h"
#include "Execution/Context.h"
#include "zfnhost/TestHooks.h"

namespace trace_topic_test {

namespace {

// Constant-initialised like a plug-in's exported topic.
constinit rte::diag_topic TRACE_T_ALPHA("ZFN_TEST_ALPHA");
// The hyphen is part of the name, so the configuration parser must not split there. constinit
// fixes the value at compile time, which makes the topics independent of the order in which static
// objects are built.
constinit Diagnose::TraceTopic TRACE_T_BETA("ZFN_TEST-BETA");
constinit Diagnose::TraceTopic TRACE_T_GAMMA("ZFN_TEST_GAMMA");

// A file that cannot be opened gives an empty string, not an error. Checks that some text is
// absent would then pass too, so a test also needs one that finds text.
std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct TraceTopics : ::testing::Test {
  std::string path;
  void SetUp() override {
    // Process id and test name keep test processes running at the same time from writing to the
    // same file.
    path = ::testing::TempDir() + "zfn_trace_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".log";
    // Removes a leftover file before the sink is pointed at the path, so old lines cannot satisfy
    // a search.
    std::remove(path.c_str());
    zfnhost::test::setTraceFile(path);
  }
  // Topics, sink and session level are global to the process. Without this the next test would
  // start with registered topics and old levels. The sink is turned away from the file before the
  // file is deleted.
  void TearDown() override {
    TRACE_T_ALPHA.destroy();
    TRACE_T_BETA.destroy();
    TRACE_T_GAMMA.destroy();
    zfnhost::test::setTraceFile("");
    zfnhost::test::setTraceConfig("");
    zfnhost::test::setSessionTraceLevel(-1);
    std::remove(path.c_str());
  }
};

}  // namespace

TEST_F(TraceTopics, LevelsFromTheEnvironmentText) {
  EXPECT_EQ(-1, TRACE_T_ALPHA.getLevel()) << "unregistered topics stay at -1";
  ::setenv("ZFN_TRACE", "ZFN_TEST_ALPHA:3, ZFN_TEST-BETA=5,*:1,BROKEN:x,:4", 1);
  ::setenv("ZFN_TRACE_FILE", path.c_str(), 1);
  zfnhost::test::reloadEnvironment();
  // Other linked code may have registered topics of its own, so only differences from this count
  // are checked.
  size_t before = zfnhost::test::registeredTopicCount();
  TRACE_T_ALPHA.init(-1);
  TRACE_T_BETA.init(-1);
  TRACE_T_GAMMA.init(-1);
  EXPECT_EQ(before + 3, zfnhost::test::registeredTopicCount());
  // The malformed entries BROKEN:x and :4 are skipped without harming the valid ones, and both ':'
  // and '=' separate name and level.
  EXPECT_EQ(3, TRACE_T_ALPHA.getLevel());
  EXPECT_EQ(5, TRACE_T_BETA.getLevel());
  EXPECT_EQ(1, TRACE_T_GAMMA.getLevel()) << "'*' covers topics not named";
  TRACE_T_GAMMA.destroy();
  EXPECT_EQ(-1, TRACE_T_GAMMA.getLevel());
  EXPECT_EQ(before + 2, zfnhost::test::registeredTopicCount());
  ::unsetenv("ZFN_TRACE");
  ::unsetenv("ZFN_TRACE_FILE");
  zfnhost::test::reloadEnvironment();
  // Reloading sets the level again for topics already registered: ALPHA falls from 3 to 0 without
  // a new init(). Level 0 is thus distinct from -1, the level of an unregistered topic.
  EXPECT_EQ(0, TRACE_T_ALPHA.getLevel()) << "without configuration a topic gets level 0";
}

TEST_F(TraceTopics, ConfigurationTable) {
  // A named entry beats '*' even when it comes later, names are case-sensitive, and 128 is
  // refused, not clamped. The value -1 is accepted as a level.
  struct Case {
    const char* config;
    int alpha;
  } cases[] = {
      {"ZFN_TEST_ALPHA:2", 2},
      {"ZFN_TEST_ALPHA=4", 4},
      {"*=3", 3},
      {"*:1,ZFN_TEST_ALPHA:5", 5},
      {"ZFN_TEST_ALPHA:-1", -1},
      {"zfn_test_alpha:3", 0},
      {"ZFN_TEST_ALPHA:128", 0},
      {"", 0},
  };
  // One registration serves all rows, since each setTraceConfig() replaces the levels in place. If
  // an old level survived, the lower-case row would show the -1 of the row before it.
  TRACE_T_ALPHA.init(-1);
  for (const auto& c : cases) {
    zfnhost::test::setTraceConfig(c.config);
    EXPECT_EQ(c.alpha, TRACE_T_ALPHA.getLevel()) << c.config;
  }
}

TEST_F(TraceTopics, LinesCarryTopicAndLevelAndPassOnlyAllowedLevels) {
  zfnhost::test::setTraceConfig("ZFN_TEST_ALPHA:2");
  TRACE_T_ALPHA.init(-1);
  ZFN_TRACE_LINE(TRACE_T_ALPHA, 1) << "error line " << 42 << ' ' << 2.5 << std::endl;
  ZFN_TRACE_LINE(TRACE_T_ALPHA, 2) << "warning line";
  ZFN_TRACE_LINE(TRACE_T_ALPHA, 3) << "progress line";
  ZFN_TRACE_LINE(TRACE_T_ALPHA, 5) << "detail line";
  // Both limits must allow a line: the topic still passes level 2, but the session now stops it.
  zfnhost::test::setSessionTraceLevel(1);  // the session wants errors only
  EXPECT_TRUE(TRACE_T_ALPHA.check_session_level(1));
  EXPECT_FALSE(TRACE_T_ALPHA.check_session_level(2));
  ZFN_TRACE_LINE(TRACE_T_ALPHA, 2) << "session refuses";
  {
    // Building the stream directly goes past the level checks of the macro, so level 5 is written
    // although the topic allows 2 and the session 1. The block ends the stream's life before the
    // file is read.
    Diagnose::TraceStream forced(TRACE_T_ALPHA, 5, __FILE__, __LINE__, 1, 0);
    forced << "forced";
  }
  std::string text = readFile(path);
  // The source file appears by its bare name directly after the level, although __FILE__ may hold
  // a whole path.
  EXPECT_NE(std::string::npos, text.find("ZFN_TEST_ALPHA:1 TraceTopicTest.cpp:"));
  EXPECT_NE(std::string::npos, text.find("error line 42 2.5\n"));
  EXPECT_NE(std::string::npos, text.find("ZFN_TEST_ALPHA:2 "));
  EXPECT_NE(std::string::npos, text.find("warning line"));
  EXPECT_EQ(std::string::npos, text.find("progress line"));
  EXPECT_EQ(std::string::npos, text.find("detail line"));
  EXPECT_EQ(std::string::npos, text.find("session refuses"));
  EXPECT_NE(std::string::npos, text.find("forced"));
  // Each line starts with a UTC time stamp.
  ASSERT_GT(text.size(), 27u);
  // In a stamp such as 2026-12-17 11:04:05.000123 these positions hold the first hyphen, the space
  // and the point. The size check before them keeps the indexing in range.
  EXPECT_EQ('-', text[4]);
  EXPECT_EQ(' ', text[10]);
  EXPECT_EQ('.', text[19]);
}

TEST_F(TraceTopics, ScopeWritesEntryAndExitAtLevelFour) {
  zfnhost::test::setTraceConfig("ZFN_TEST-BETA:4,ZFN_TEST_GAMMA:3");
  TRACE_T_BETA.init(-1);
  TRACE_T_GAMMA.init(-1);
  int object = 0;
  {
    // The exit line is written when the scope object is destroyed, so the block must close before
    // the file is read. The object address is optional and yields the "Arg this" line.
    Diagnose::TraceScope scope(TRACE_T_BETA, "void Api::call(int)", __FILE__, __LINE__, &object);
    ZFN_TRACE_LINE(TRACE_T_BETA, 3) << "inside";
  }
  { Diagnose::TraceScope quiet(TRACE_T_GAMMA, "void Api::quiet()", __FILE__, __LINE__); }
  std::string text = readFile(path);
  size_t enter = text.find("Enter void Api::call(int)");
  size_t arg = text.find("Arg this = 0x");
  size_t inside = text.find("inside");
  size_t exit = text.find("Exit void Api::call(int)");
  // A failed find gives npos, the largest value, which could satisfy a less-than check by
  // accident. A missing "inside" needs no check of its own, as it could not be less than exit.
  ASSERT_NE(std::string::npos, enter);
  ASSERT_NE(std::string::npos, arg);
  ASSERT_NE(std::string::npos, exit);
  EXPECT_LT(enter, arg);
  EXPECT_LT(arg, inside);
  EXPECT_LT(inside, exit);
  EXPECT_NE(std::string::npos, text.find("ZFN_TEST-BETA:4 "));
  // GAMMA stands at 3, one below the level of scope lines, so neither its entry nor its exit is
  // written.
  EXPECT_EQ(std::string::npos, text.find("Api::quiet"));
}

TEST(TraceProfiler, SectionsRecordOnlyWhenEnabled) {
  // This test has no fixture, so it clears the shared records itself, before and after, and
  // switches the profiler off at the end.
  Diagnose::Profiler::reset();
  zfnhost::test::setProfilerEnabled(false);
  { Diagnose::ProfilerSection s("executeLag"); }
  EXPECT_EQ("", Diagnose::Profiler::report());
  zfnhost::test::setProfilerEnabled(true);
  EXPECT_TRUE(Diagnose::Profiler::enabled());
  { Diagnose::ProfilerSection s("executeLag"); }
  { Diagnose::ProfilerSection s("executeLag"); }
  std::string report = Diagnose::Profiler::report();
  // Sections with the same name are added up in one entry. The count of 2 also shows that the
  // section run while disabled was not recorded later.
  EXPECT_NE(std::string::npos, report.find("executeLag: count=2")) << report;
  zfnhost::test::setProfilerEnabled(false);
  Diagnose::Profiler::reset();
}

TEST_F(TraceTopics, AFailedInsertionKeepsTheLine) {
  zfnhost::test::setTraceConfig("ZFN_TEST_ALPHA:3");
  TRACE_T_ALPHA.init(-1);
  const char* nothing = nullptr;
  // Inserting a null char pointer can put a stream into a failed state in which later insertions
  // do nothing. The text before it must still reach the file; whether "after" appears is left
  // open.
  ZFN_TRACE_LINE(TRACE_T_ALPHA, 3) << "before " << nothing << "after";
  std::string text = readFile(path);
  EXPECT_NE(std::string::npos, text.find("before ")) << text;
}

}  // namespace trace_topic_test

// Profile value helpers and the message limiter, in a real engine session.
#include <gtest/gtest.h>

#include "SessionTestScope.h"
#include <cstdio>
#include <fstream>
#include <iterator>

#include "core_supervisor/CoreMsgLimiter.h"
#include "core_supervisor/CorePerformanceValues.h"
#include "core_supervisor/CoreProfileHelpers.h"

namespace text_profile_limiter_test {

using namespace CORE;

// Drives the numbered profile readers, the message-limit lookup, the limiters and the
// performance-value table against a live session. Each test opens a SessionTestScope first and
// then works through the current profile or the scope's message manager. Profile entries written
// by one step are read by the next, so the set, read and delete calls depend on their order. Where
// output matters, a MessageCapture collects it, and its entries are cleared before checks that
// must not see earlier text.
TEST(TextProfileHelpersTest, NumberedListsDefaultsAndDeletion) {
  SessionTestScope scope(L"profile-helpers");
  CoreOptions& o = currentProfile();
  o.setProfileValue(L"s", L"Tol1", L"1e-6");
  o.setProfileValue(L"s", L"Tol2", L"1e-9");
  o.setProfileValue(L"s", L"Tol4", L"1");
  // Numbering starts at 1 and stops at the first gap: Tol4 lies behind the missing Tol3, so two
  // values come back.
  const CoreDoubleVector tol = getNumberedDoubleProfileValues(L"s", L"Tol");
  ASSERT_EQ(tol.size(), 2u);
  EXPECT_DOUBLE_EQ(tol[1], 1e-9);
  EXPECT_TRUE(getNumberedBoolProfileValues(L"s", L"Flag").empty());
  o.setProfileValue(L"s", L"Name1", L"a");
  o.setProfileValue(L"s", L"Name2", L"");
  o.setProfileValue(L"s", L"Name3", L"c");
  const CoreStringList names = getNumberedStringProfileValues(L"s", L"Name");
  EXPECT_EQ(names, (CoreStringList{L"a", L"", L"c"}));
  o.setProfileValue(L"s", L"N1", CoreInt(-4));
  EXPECT_EQ(getNumberedIntProfileValues(L"s", L"N"), (CoreIntVector{-4}));
  o.setProfileValue(L"GENERAL", L"NMSGLIMIT", CoreInt(10));
  // A default does not displace a value already set, and names match without regard to case:
  // GENERAL/NMSGLIMIT holds 10, so neither 50 nor the fallback 100 is returned.
  setProfileValueAsDefault(L"general", L"nMsgLimit", CoreInt(50));
  EXPECT_EQ(readMessageLimitFromBlackboard(100), 10);
  deleteProfileValue(L"general", L"nMsgLimit");
  // After the deletion neither 10 nor 50 is left, and the caller's fallback applies.
  EXPECT_EQ(readMessageLimitFromBlackboard(100), 100);
  o.setProfileValue(L"general", L"nMsgLimit", CoreInt(0));
  // Zero, like the negative value below, means no limit and is mapped to the largest integer.
  EXPECT_EQ(readMessageLimitFromBlackboard(100), COREINT_MAX);
  o.setProfileValue(L"general", L"nMsgLimit", CoreInt(-5));
  EXPECT_EQ(readMessageLimitFromBlackboard(100), COREINT_MAX);
  deleteProfileSection(L"s");
  EXPECT_FALSE(o.hasProfileValue(L"s", L"Tol1"));
  // Deleting a section or key that was never set is tolerated.
  deleteProfileSection(L"nothing");
  deleteProfileValue(L"general", L"missing");
  deleteProfileValue(L"general", L"nMsgLimit");
}

TEST(TextMsgLimiterTest, LimitsAndSummary) {
  SessionTestScope scope(L"limiter");
  MessageCapture cap(scope.msgMgr());
  {
    MsgLimiter lim(scope.msgMgr(), MSGMGR_ERROR_LEVEL, 3);
    // Rows 0 to 2 use up the limit of 3; rows 3 and 4 are swallowed but counted, which gives the 2
    // in the summary.
    for (int i = 0; i < 5; ++i) lim.initMessage(__LINE__, L"x.cpp") << L"row problem " << i << MsgEndline;
    lim.reportIfSuppressed(L"infeasible rows");
    EXPECT_TRUE(cap.contains("row problem 2"));
    EXPECT_FALSE(cap.contains("row problem 3"));
    EXPECT_TRUE(cap.contains("Suppressed 2 messages: infeasible rows"));
    lim.reportIfSuppressed(CoreString());
    // Reporting leaves the counter as it is, so it still reads 2 after two reports.
    EXPECT_EQ(lim.getSuppressed(), 2);
  }
  {
    MsgLimiter exact(scope.msgMgr(), MSGMGR_ERROR_LEVEL, 2);
    for (int i = 0; i < 2; ++i) exact.initMessage(__LINE__, L"x.cpp") << L"exact" << MsgEndline;
    // The first limiter's summary is still captured and would defeat the negative check below.
    cap.entries.clear();
    exact.reportIfSuppressed(L"none");
    EXPECT_FALSE(cap.contains("Suppressed"));
  }
  currentProfile().setProfileValue(L"general", L"nMsgLimit", CoreInt(1));
  {
    MsgLimiter one(scope.msgMgr(), MSGMGR_ERROR_LEVEL, 10);
    // The profile's limit of 1 wins over the 10 passed to the constructor.
    EXPECT_EQ(one.getMaximum(), 1);
  }
  currentProfile().setProfileValue(L"general", L"nMsgLimit", CoreInt(0));
  {
    MsgLimiter all(scope.msgMgr(), MSGMGR_ERROR_LEVEL, 10);
    EXPECT_EQ(all.getMaximum(), COREINT_MAX);
  }
  // Removed so that the container's own default of 4 can show in the next check.
  deleteProfileValue(L"general", L"nMsgLimit");
  MsgLimiterContainer c(4);
  // The first access creates limiter 7 with the container's default, which fixes its limit.
  EXPECT_EQ(c.getWarn(7).getMaximum(), 4);
  cap.entries.clear();
  c.setLimit(7, MSGMGR_WARN_LEVEL, 5);
  EXPECT_EQ(c.getWarn(7).getMaximum(), 4);
  EXPECT_TRUE(cap.contains("Could not set message limit for msg-limiter 7 since it has already been created"));
  // Limiter 8 has not been asked for yet, so the new limit of 5 is taken up.
  c.setLimit(8, MSGMGR_WARN_LEVEL, 5);
  EXPECT_EQ(c.getWarn(8).getMaximum(), 5);
}

TEST(TextPerformanceValuesTest, GeneralValuesTableAndFile) {
  SessionTestScope scope(L"perf");
  MessageCapture cap(scope.msgMgr());
  setGeneralPerformanceValues(true);
  const TypeValueMap map = getAllPerformanceValues();
  for (const wchar_t* n : {L"nCPU_TIME", L"nREAL_TIME", L"nCPU_TIME_MS", L"nREAL_TIME_MS", L"nPEAK_MEMORY",
                           L"nPEAK_RESIDENT_SET", L"nPEAK_MEMORY_MEMMGR", L"bSuccess", L"tracefile"})
    EXPECT_EQ(map.count(n), 1u) << n;
  // The key was stored as bSuccess; the map finds it in another case too.
  EXPECT_EQ(map.at(L"bsuccess"), CoreString(L"true"));
  const char* path = "/tmp/zfn_engine_perf.xml";
  TypeValueMap values;
  values.emplace(L"a<b", L"x\"y");
  EXPECT_TRUE(writePerformanceValuesToFile(L"/tmp/zfn_engine_perf.xml", values));
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  // Searching backwards from position 0 is a prefix test. It ends before the exe value, which
  // depends on the test binary.
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\"?>\n<ctx_performance>\n<performance exe=\"", 0), 0u);
  EXPECT_NE(
      text.find(
          "\" ini=\"[no_inifile]\">\n<perf name=\"a&lt;b\">x&quot;y</perf>\n</performance>\n</ctx_performance>\n"),
      std::string::npos);
  std::remove(path);
  EXPECT_FALSE(writePerformanceValuesToFile(L"/no/such/dir/p.xml", values));
  cap.entries.clear();
  // Without a file name the table goes to the trace and no file is reported.
  setGeneralPerformanceValuesTraceAndDumpAllValues(false, nullptr);
  EXPECT_TRUE(cap.contains("Performance values:\n"));
  EXPECT_FALSE(cap.contains("performance values written to"));
}

}  // namespace text_profile_limiter_test

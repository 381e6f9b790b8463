// Framework exceptions, the progress indicator layout and the host's
// progress hook.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "ZFN/ZFNBase.h"
#include "ZFN/ZFNException.h"
#include "ZFN/ZFNProgressIndicator.h"
#include "zfnhost/TestHooks.h"

namespace framework_exception_test {

using tulm::ZFNTech::ZFNAssertionException;
using tulm::ZFNTech::ZFNBaseException2;
using tulm::ZFNTech::ZFNException;
using tulm::ZFNTech::ZFNNonFatalException;

namespace {
struct PluginNonFatal : ZFNNonFatalException {
  using ZFNNonFatalException::ZFNNonFatalException;
};
}  // namespace

TEST(FrameworkExceptions, RootAnswersAndNonFatalMark) {
  ZFNBaseException2 root("root text");
  EXPECT_STREQ("root text", root.what());
  EXPECT_EQ(0, root.getZFNBaseExceptionIntValue(1));
  EXPECT_EQ(nullptr, root.getZFNBaseExceptionStringValue(1));
  EXPECT_EQ(nullptr, root.getZFNBaseExceptionPtrValue(1));
  ZFNNonFatalException nf("failed");
  EXPECT_EQ(1, nf.getZFNBaseExceptionIntValue(1));
  EXPECT_EQ(0, nf.getZFNBaseExceptionIntValue(2));
  EXPECT_EQ(0, ZFNException("x").getZFNBaseExceptionIntValue(1));
}

TEST(FrameworkExceptions, DerivedExceptionsAreCaughtAsTheRoot) {
  try {
    throw PluginNonFatal(std::string("plug-in error"));
  } catch (const ZFNBaseException2& e) {
    EXPECT_STREQ("plug-in error", e.what());
    EXPECT_EQ(1, e.getZFNBaseExceptionIntValue(1));
    EXPECT_NE(nullptr, dynamic_cast<const ZFNNonFatalException*>(&e));
  }
}

TEST(FrameworkExceptions, AssertionCarriesTheCondition) {
  bool valid = false;
  try {
    ZFN_ASSERT(valid);
    FAIL() << "no assertion";
  } catch (const ZFNAssertionException& e) {
    EXPECT_STREQ("valid", e.condition());
    EXPECT_NE(std::string::npos, std::string(e.what()).find("valid"));
    EXPECT_GT(e.line(), 0);
  }
  EXPECT_NO_THROW(ZFN_ASSERT(!valid));
}

TEST(FrameworkProgress, IndicatorLayoutAndHostHook) {
  static_assert(offsetof(tulm::ZFNProgressIndicator, component) == 0);
  static_assert(offsetof(tulm::ZFNProgressIndicator, functionName) == 257);
  static_assert(offsetof(tulm::ZFNProgressIndicator, indicatorId) == 514);
  static_assert(offsetof(tulm::ZFNProgressIndicator, callback) > 514 + 64);
  struct Area : ZFNBase {
  } area;
  EXPECT_EQ(nullptr, area.progressHook());
  zfnhost::fillZFNBase(&area);
  ASSERT_NE(nullptr, area.progressHook());
  // the partition runner fills all six slots
  EXPECT_NE(nullptr, area.AssignRunId);
  EXPECT_NE(nullptr, area.StartPartitionRun);
  EXPECT_NE(nullptr, area.RunPartitionStep);
  EXPECT_NE(nullptr, area.FinishPartitionRun);
  EXPECT_NE(nullptr, area.AbortPartitionRun);
  EXPECT_NE(nullptr, area.GetPartitionId);

  tulm::ZFNProgressIndicator ind;
  std::memset(&ind, 0, sizeof ind);
  std::strcpy(ind.component, "ZFNKIB");
  std::strcpy(ind.functionName, "SVM");
  std::strcpy(ind.indicatorId, "P1");
  ind.active = true;
  zfnhost::test::clearProgressLog();
  area.progressHook()(&area, &ind);
  ASSERT_NE(nullptr, ind.callback);
  tulm::ZFNProgressRecord rec{"2026-12-17 11:04:05.000123", 1500, 3, 10, "n/a", "fold 3"};
  ind.callback(&ind, ind.functionName, ind.indicatorId, &rec);
  auto log = zfnhost::test::progressLog();
  ASSERT_EQ(1u, log.size());
  EXPECT_NE(std::string::npos, log[0].find("ZFNKIB SVM P1"));
  EXPECT_NE(std::string::npos, log[0].find("step=3/10"));
  EXPECT_NE(std::string::npos, log[0].find("fold 3"));
}

}  // namespace framework_exception_test

// Supervisor services: performance and check values, optimize time limits,
// modules, option value lists, release settings, the main-function frame and
// the ready-made output interfaces.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "SessionTestScope.h"
#include "core_extlib/CoreOutputInterfaces.h"
#include "core_supervisor/CoreMainFunction.h"
#include "core_supervisor/CoreOptionValues.h"

namespace supervisor_test {

using namespace CORE;

TEST(Supervisor, PerformanceValuesSaturate) {
  SessionTestScope scope;
  CoreSuperVisor& sv = scope.superVisor();
  sv.addPerfMonValue(L"n", CoreInt(5));
  sv.addPerfMonValue(L"n", CoreInt(7));
  EXPECT_STREQ(sv.getProfileValue(L"opt_perf_info", L"n", L"?"), L"12");
  EXPECT_EQ(CoreSuperVisor::saveAdd(COREINT_MAX - 1000, CoreInt(2000)), COREINT_MAX);
  EXPECT_EQ(CoreSuperVisor::saveAdd(COREINT_MAX, CoreInt(-5)), COREINT_MAX);
  EXPECT_EQ(CoreSuperVisor::saveAdd(CoreInt(3), COREINT_MIN), COREINT_MIN);
  EXPECT_EQ(CoreSuperVisor::saveAdd(1.7e308, 1e308), COREDOUBLE_MAX);
  sv.setPerfMonValue(L"t", L"abc");
  sv.setPerfMonValue(L"t", CoreInt(3));
  EXPECT_STREQ(sv.getProfileValue(L"opt_perf_info", L"t", L"?"), L"3");
}

TEST(Supervisor, CheckValues) {
  SessionTestScope scope;
  MessageCapture cap(scope.msgMgr());
  CoreSuperVisor& sv = scope.superVisor();
  EXPECT_TRUE(sv.checkEqual(L"free", CoreInt(1)));
  EXPECT_STREQ(sv.getProfileValue(L"CURRENT_CHECK_EQUAL", L"free", L"?"), L"1");
  sv.setProfileValue(L"CHECK_EQUAL", L"i", CoreInt(6));
  EXPECT_FALSE(sv.checkEqual(L"i", CoreInt(5)));
  EXPECT_TRUE(cap.contains("CHECK_EQUAL 'i' failed: 5 != 6!"));
  sv.setProfileValue(L"CHECK_EQUAL", L"d", 0.5000001);
  EXPECT_TRUE(sv.checkEqual(L"d", 0.5, 1e-6));
  sv.setProfileValue(L"CHECK_EQUAL", L"r", 1.0);
  EXPECT_TRUE(sv.checkEqual(L"r", 1.5, 0.5));   // relative difference 0.5 / 1.25 = 0.4
  EXPECT_FALSE(sv.checkEqual(L"r", 1.5, 0.4));  // the tolerance is strict
  sv.setProfileValue(L"CHECK_UPPERBOUND", L"u", CoreInt(100));
  EXPECT_TRUE(sv.checkUpperBound(L"u", CoreInt(100), 1.0));
  EXPECT_FALSE(sv.checkUpperBound(L"u", CoreInt(101), 1.0));
  sv.setProfileValue(L"CHECK_LOWERRBOUND", L"l", CoreInt(100));
  EXPECT_FALSE(sv.checkLowerBound(L"l", CoreInt(99), 1.0));
  EXPECT_TRUE(cap.contains("CHECK_LOWERRBOUND 'l' failed: 99 < 100*1!"));
  sv.setProfileValue(L"CHECK_LOWERBOUND", L"w", CoreInt(100));
  EXPECT_TRUE(sv.checkLowerBound(L"w", CoreInt(1), 1.0));
  sv.setProfileValue(L"CHECK_LOWERRBOUND", L"dl", CoreInt(2));
  EXPECT_FALSE(sv.checkLowerBound(L"dl", 1.5, 1.0, 0.4));
}

TEST(Supervisor, OptimizeTimeLimits) {
  SessionTestScope scope;
  CoreSuperVisor& sv = scope.superVisor();
  EXPECT_EQ(sv.getOptimizeTime(), 0);
  EXPECT_GT(sv.getRemainingTime(), 9.0e12);
  EXPECT_TRUE(sv.setOptimizeTime(10));
  EXPECT_FALSE(sv.setOptimizeTime(20));
  EXPECT_EQ(sv.getOptimizeTime(), 10);
  sv.setThreadLocalOptimizeTime(30);
  EXPECT_LE(sv.getRemainingTime(), 10.0);
  sv.setThreadLocalOptimizeTime(5);
  EXPECT_LE(sv.getRemainingTime(), 5.0);
  std::thread([&] {
    CoreSession::setSession(scope.session);
    EXPECT_GT(sv.getRemainingTime(), 5.0);  // limits are per thread
    CoreSession::setSession(nullptr);
  }).join();
  sv.restoreThreadLocalOptimizeTime();
  EXPECT_GT(sv.getRemainingTime(), 5.0);
  sv.restoreThreadLocalOptimizeTime();
  EXPECT_EQ(sv.getTimeStampList(), nullptr);
  sv.restoreThreadLocalOptimizeTime();
}

namespace {
struct TestModule : CoreUserModule {
  explicit TestModule(const wchar_t* n) : CoreUserModule(n) {}
};
}  // namespace

TEST(Supervisor, ModulesAndTheirIds) {
  SessionTestScope scope;
  MessageCapture cap(scope.msgMgr());
  CoreSuperVisor& sv = scope.superVisor();
  auto* a = new TestModule(L"A");
  auto* b = new TestModule(L"B");
  EXPECT_EQ(a->getInstanceID(), 2);
  EXPECT_EQ(b->getInstanceID(), 3);
  EXPECT_TRUE(sv.insertModule(*a));
  EXPECT_FALSE(sv.insertModule(*a));
  EXPECT_TRUE(sv.insertModule(*b));
  EXPECT_EQ(sv.getModuleByName(L"B"), b);
  EXPECT_EQ(&sv.getCurrentModule(), static_cast<const CoreBasicModule*>(&sv));
  sv.setCurrentModule(*a);
  EXPECT_EQ(&sv.getCurrentModule(), static_cast<const CoreBasicModule*>(a));
  sv.resetCurrentModule();
  sv.getModuleManager().clear();  // both left over: B reported first
  auto& e = cap.entries;
  ASSERT_GE(e.size(), 2u);
  EXPECT_NE(e[e.size() - 2].text.find("module 'B' wasn't destroyed properly!"), std::string::npos);
  EXPECT_NE(e[e.size() - 1].text.find("module 'A' wasn't destroyed properly!"), std::string::npos);
}

TEST(Supervisor, OptionValueLists) {
  SessionTestScope scope;
  OptionValues v;
  v.setValue(L"a", L"text");
  v.setValue(L"a", 5);
  const CoreChar* t = L"x";
  EXPECT_FALSE(v.getStringValue(L"a", t));
  EXPECT_EQ(t, nullptr);
  CoreInt32 n = 0;
  EXPECT_TRUE(v.getIntValue(L"a", n));
  EXPECT_EQ(n, 5);
  v.setValue(L"big", 3000000000L);
  v.getIntValue(L"big", n);
  EXPECT_EQ(n, -1294967296);
  v.setValue(L"A", true);
  v.setValue(L"ab", 1.0);
  EXPECT_STREQ(v.getName(0), L"A");
  EXPECT_STREQ(v.getName(1), L"a");
  EXPECT_EQ(v.getType(L"missing"), OptionValues::VALTYPE_UNDEFINED);
  EXPECT_EQ(OptionValues::ValueEntry().getKWIBType(), L'X');
  EXPECT_TRUE(OptionValues::ValueEntry::text(L"ABC") == OptionValues::ValueEntry::text(L"abc"));
}

TEST(Supervisor, ReleaseSettings) {
  SessionTestScope scope;
  CoreSuperVisor& sv = scope.superVisor();
  sv.setProfileValue(L"general", L"sPRODUCT_NAME", L"yoq");
  setYOQRelease();
  EXPECT_STREQ(sv.getProfileValue(L"general", L"sYOQ_RELEASE", L"?"), L"715");
  sv.setProfileValue(L"general", L"sPRODUCT_NAME", L"DEZERIR");
  sv.setProfileValue(L"general", L"sFND_RELEASE", L"702");
  sv.setProfileValue(L"general", L"sFND_PATCHLEVEL", L"00010");
  setBufferedKRPCRead();
  EXPECT_STREQ(sv.getProfileValue(L"general", L"sKRPC_GET_FUNCTION_INTERFACE", L"?"), L"KWIB_GET_FUNCTION_INTERFACE");
  EXPECT_STREQ(sv.getProfileValue(L"general", L"sKRPC_GET_UNICODE_STRUCTURE", L"?"), L"KWIB_GET_UNICODE_STRUCTURE");
}

namespace {
struct Script : CoreMainScript {
  bool startMain() override {
    ++calls;
    if (throwInt) throw 7;
    if (throwNull) throw static_cast<const wchar_t*>(nullptr);
    return true;
  }
  void onException(bool oom) override { exceptions += oom ? 100 : 1; }
  int calls = 0, exceptions = 0;
  bool throwInt = false, throwNull = false;
};
struct Frame : CoreMainFunction {
  Frame() : CoreMainFunction(false) {}
  bool setup() override { return setupOk; }
  bool beforeMain(bool& start) override {
    start = true;
    return true;
  }
  void teardown() override { ++teardowns; }
  bool setupOk = true;
  int teardowns = 0;
};
}  // namespace

TEST(Supervisor, MainFunctionFrame) {
  SessionTestScope scope;
  MessageCapture cap(scope.msgMgr());
  Script script;
  setMainScript(&script);
  Frame f;
  EXPECT_EQ(f.execute(), CORE_MAIN_SUCCESS);
  EXPECT_TRUE(cap.contains("* Finished->SUCCESS ..."));
  EXPECT_TRUE(cap.contains("Performance Monitor values:\n"));
  EXPECT_FALSE(f.runsMemoryNotificationThread());  // never in library mode
  script.throwInt = true;
  EXPECT_EQ(f.execute(), CORE_MAIN_EXCEPTION_INT);
  EXPECT_TRUE(cap.contains("<!> INTEGER EXCEPTION: 7"));
  script.throwInt = false;
  script.throwNull = true;
  EXPECT_EQ(f.execute(), CORE_MAIN_EXCEPTION_CHAR);
  EXPECT_TRUE(cap.contains("<!> C-STRING EXCEPTION: <null>"));
  EXPECT_EQ(script.exceptions, 2);
  f.setupOk = false;
  int before = script.calls;
  EXPECT_EQ(f.execute(), CORE_MAIN_FAILED);
  EXPECT_EQ(script.calls, before);
  EXPECT_EQ(f.teardowns, 4);
  setMainScript(nullptr);
}

namespace {
struct Recording : CoreOutputItf {
  Recording() { getMsgMgr().setOutputItf(this); }
  ~Recording() override { getMsgMgr().deleteOutputItf(this); }
  bool isStop() override { return stop; }
  bool sendMsg(const wchar_t*, const wchar_t*, const CoreGuiMsg& msg, GUIMSG_LEVEL,
               const CoreGuiMsgParams& p) override {
    numbers.push_back(msg.msgNo);
    params.push_back(p);
    return true;
  }
  bool sendResult(const CoreMsgResult&) override { return true; }
  bool sendProgress(unsigned long long) override { return true; }
  bool sendSysInfo(unsigned long long) override { return true; }
  std::vector<unsigned long long> numbers;
  std::vector<CoreGuiMsgParams> params;
  bool stop = false;
};
}  // namespace

TEST(Supervisor, OutputInterfaces) {
  SessionTestScope scope;
  CoreMessageManager& m = scope.msgMgr();
  MessageCapture cap(m);
  Recording rec;
  {
    COREHelpers::CoreFilterOutputItf filter(2, 77, L"none", false);
    CoreGuiMsgParams none;
    for (int i = 0; i < 4; ++i) m.sendGuiMsg(m, L"", CoreGuiMsg(10, L"ten"), GUIMSG_WARN_LEVEL, none);
    EXPECT_TRUE(filter.isMessageFiltered(10));
    ASSERT_EQ(rec.numbers.size(), 3u);
    EXPECT_EQ(rec.numbers[2], 77u);
    EXPECT_EQ(rec.params[2].getParam(0).toString(), L"2");
    EXPECT_EQ(rec.params[2].getParam(1).toString(), L"10");
    m.sendGuiMsg(m, L"", CoreGuiMsg(2000, nullptr), GUIMSG_INFO_LEVEL, none);
    EXPECT_EQ(rec.numbers.back(), 2000u);
  }
  EXPECT_TRUE(cap.contains("<GUI MSG> Warn id : 10: ten [class : <default>] - no params\n"));
  {
    COREHelpers::CoreMuteOutputInterface mute(false);
    CoreGuiMsgParams none;
    size_t n = rec.numbers.size();
    m.sendGuiMsg(m, L"", CoreGuiMsg(5, nullptr), GUIMSG_INFO_LEVEL, none);
    EXPECT_EQ(rec.numbers.size(), n);
  }
  rec.stop = true;
  COREHelpers::CorePassThroughOutputInterface pass;
  EXPECT_TRUE(m.checkForUserStop());  // the lower interface is asked too
  EXPECT_EQ(m.getNrOfOutputItf(), 2u);
  EXPECT_EQ(m.getOutputItf(2), nullptr);
}

TEST(Supervisor, GuiMessageParameters) {
  RuntimeTestScope runtime;
  CoreGuiMsgParams p;
  p << CoreInt32(7) << L"abc" << true << static_cast<unsigned char>(65) << L'A' << 0.1 << 2.0
    << 18446744073709551615ULL;
  std::wostringstream os;
  os << p;
  // expected: python3 '%.17g' % 0.1
  EXPECT_EQ(os.str(),
            L" 0 : 7\n 1 : abc\n 2 : 1\n 3 : 65\n 4 : A\n 5 : 0.10000000000000001\n 6 : 2\n"
            L" 7 : 18446744073709551615\n");
  CoreGuiMsgParams q;
  q << 5L;
  CoreGuiMsgParams r;
  r << CoreInt32(5);
  EXPECT_FALSE(q == r);
  p = p;
  EXPECT_EQ(p.size(), 8u);
  CoreGuiMsgParams longText;
  longText << std::wstring(300, L'x');
  EXPECT_EQ(longText.getParam(0).toString().size(), 256u);
}

}  // namespace supervisor_test

namespace supervisor_test {

// The option listing is one information message closed with its line feed:
// the closing banner is followed by the line feed the close adds.
TEST(Supervisor, OptionListingEndsWithTheClosingLineFeed) {
  SessionTestScope scope;
  CoreSuperVisor& sv = scope.superVisor();
  sv.setProfileValue(L"general", L"nSomething", CoreInt(3));
  MessageCapture cap(scope.msgMgr());
  sv.showOptions(false);
  std::string listing;
  for (const auto& e : cap.entries)
    if (e.text.find("MOBRAT - OPTIONS") != std::string::npos) listing = e.text;
  ASSERT_FALSE(listing.empty());
  EXPECT_NE(listing.find("nSomething = 3\n"), std::string::npos) << listing;
  const std::string end = "* ************************** MOBRAT OPTIONS - END **************************** *\n\n";
  ASSERT_GE(listing.size(), end.size());
  EXPECT_EQ(listing.substr(listing.size() - end.size()), end) << listing;
}

}  // namespace supervisor_test

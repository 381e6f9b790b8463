// The monitoring-agent binding against two stand-in agents (wexap_stub/): the
// complete one records every call with its arguments, the other lacks
// WEXAP_checkActiveParameter and is refused. Without an agent every operation
// is a no-op.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "SessionTestScope.h"
#include "core_common/CoreWexap.h"
#include "wexap_stub/WexapStub.h"

namespace wexap_test {

using namespace CORE;

// Runs CoreWexap against shared libraries picked by directory and checks what reached them.
// AgentScope points the binding at a directory and undoes that when it ends, while LoadedStub
// opens the same wexap.so by path. The dynamic loader gives both the same instance, so the log
// read through LoadedStub holds the calls the binding made. In the thread test the stub calls
// probe, which leaves the session it sees in two globals for the test to compare.
const std::string kStubDir = ZFN_WEXAP_STUB_DIR;

// Widens byte by byte without decoding, so it suits ASCII paths only.
CoreString wide(const std::string& s) { return CoreString(s.begin(), s.end()); }

// The stub, loaded by the test as well, with an empty log (a library that was
// unloaded before may keep its state, as under the address sanitizer).
struct LoadedStub {
  explicit LoadedStub(const std::string& dir) : handle(::dlopen((dir + "/wexap.so").c_str(), RTLD_NOW)) {
    // Clears the recorded calls but not initResult; a test that changes that has to set it back
    // itself.
    if (handle) log()->calls.clear();
  }
  ~LoadedStub() {
    if (handle) ::dlclose(handle);
  }
  // Looks the accessor up by name and calls the result unchecked, so it needs a loaded handle.
  WexapStubLog* log() const { return reinterpret_cast<WexapStubLog* (*)()>(::dlsym(handle, "wexapStubLog"))(); }
  // F is the full function pointer type. The cast checks nothing, so it must match the stub's
  // signature.
  template <class F>
  F fn(const char* name) const {
    return reinterpret_cast<F>(::dlsym(handle, name));
  }
  void* handle;
};

bool isLoaded(const std::string& dir) {
  // RTLD_NOLOAD finds the library only if it is already resident, but a hit still takes a
  // reference. Without the dlclose below, asking would itself keep the library loaded.
  void* h = ::dlopen((dir + "/wexap.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (h) ::dlclose(h);
  return h != nullptr;
}

// What the probe saw: the session current on the agent's thread.
CoreSession* g_seenInResource = reinterpret_cast<CoreSession*>(1);
// The value 1 is neither null nor a real session, so a probe that never ran can be told from one
// that saw no session.
CoreSession* g_seenAfter = reinterpret_cast<CoreSession*>(1);
void probe(const char* phase) {
  if (std::string(phase) == "resource")
    g_seenInResource = CoreSession::getCurrentSessionOrNull();
  else
    g_seenAfter = CoreSession::getCurrentSessionOrNull();
}

struct AgentScope {
  explicit AgentScope(const std::string& dir) { CoreWexap::setLibraryDirectory(wide(dir)); }
  // Also runs when an ASSERT leaves the test early, so the next test starts unbound. After a
  // test's own exit() this is a second one, which must do no harm.
  ~AgentScope() {
    CoreWexap::exit();
    CoreWexap::setLibraryDirectory(CoreString());
  }
};

TEST(Wexap, WithoutAgentEveryCallIsANoOp) {
  SessionTestScope scope;
  char tmpl[] = "/tmp/zfn_wexap_XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  {
    // The directory exists but is empty, so there is no wexap.so to load.
    AgentScope agent(tmpl);
    EXPECT_FALSE(CoreWexap::init(L"component"));
    EXPECT_FALSE(CoreWexap::init(L"sys", L"component", L"m", L"h", L"p", L"l"));
    EXPECT_FALSE(CoreWexap::isActive());
    EXPECT_EQ(CoreWexap::startTiming(u"p", u"f", 1), ~CoreUInt(0));
    CoreWexap::stopTiming(3);
    CoreWexap::initResource(u"r", 1);
    CoreWexap::initContext(u"ctx");
    CoreWexap::reportCurrMemUsage();
    {
      CoreWexap::TimingWrapper t("prefix", "function", 2);
      EXPECT_EQ(t.getRecId(), ~CoreUInt(0));
      CoreWexap::ResourceCallbackWrapper_MemUsage m(1, 1000, 0);
    }
  }
  ::rmdir(tmpl);
}

TEST(Wexap, CompleteAgentReceivesCallsAndArguments) {
  SessionTestScope scope;
  const std::string dir = kStubDir + "/wexap_full";
  AgentScope agent(dir);
  // Opened before init so that clearing the log cannot drop the init record. This handle also
  // keeps the library mapped after CoreWexap::exit, so the log can still be read then.
  LoadedStub stub(dir);
  ASSERT_NE(stub.handle, nullptr);
  ASSERT_TRUE(CoreWexap::init(L"SYS", L"z3rk", L"http", L"agent.example", L"4711", L"3"));
  WexapStubLog& log = *stub.log();
  ASSERT_EQ(log.calls.size(), 1u);
  // Refers into the calls vector and is valid only until the clear below.
  const WexapStubCall& init = log.calls[0];
  EXPECT_EQ(init.entry, "ProcInitWithParam");
  const std::vector<std::u16string> texts{
      u"z3rk",          u"system_name", u"SYS",  u"datasending_method", u"http", u"agent_host",
      u"agent.example", u"agent_port",  u"4711", u"lib_trace_level",    u"3"};
  EXPECT_EQ(init.texts, texts);
  // The 5 matches the name and value pairs: eleven texts are the component plus 5 * 2.
  EXPECT_EQ(init.numbers, (std::vector<long long>{-2, 5}));
  EXPECT_TRUE(CoreWexap::isActive());

  log.calls.clear();
  CoreWexap::initContext(u"guid-1");
  const CoreUInt id = CoreWexap::startTiming(u"pre", u"fun", 0x10007);  // level passed as 16 bits
  CoreWexap::stopTiming(id);
  CoreWexap::initResource(u"Res", -5);
  {
    // Narrow names: each byte one unit, C3 BC stays two units.
    CoreWexap::TimingWrapper t("\xC3\xBC", "f", 1);
  }
  // Four direct calls, plus the start and end made by the TimingWrapper as its block closes.
  ASSERT_EQ(log.calls.size(), 6u);
  EXPECT_EQ(log.calls[0].entry, "initContext");
  EXPECT_EQ(log.calls[0].texts, std::vector<std::u16string>{u"guid-1"});
  EXPECT_EQ(log.calls[1].entry, "startTiming");
  EXPECT_EQ(log.calls[1].texts, (std::vector<std::u16string>{u"pre", u"fun"}));
  // Only the low 16 bits arrive: 0x10007 & 0xFFFF = 7.
  EXPECT_EQ(log.calls[1].numbers[0], 7);
  EXPECT_EQ(static_cast<long long>(id), log.calls[1].numbers[1]);
  EXPECT_EQ(log.calls[2].entry, "endTiming");
  EXPECT_EQ(log.calls[2].numbers[0], static_cast<long long>(id));
  EXPECT_EQ(log.calls[3].entry, "initializeResource");
  EXPECT_EQ(log.calls[3].texts, std::vector<std::u16string>{u"Res"});
  EXPECT_EQ(log.calls[3].numbers, (std::vector<long long>{-5, 1}));
  EXPECT_EQ(log.calls[4].texts, (std::vector<std::u16string>{std::u16string{0x00C3, 0x00BC}, u"f"}));
  EXPECT_EQ(log.calls[5].entry, "endTiming");
  // The wrapper ends its timing with the id the agent returned for its own start.
  EXPECT_EQ(log.calls[5].numbers[0], log.calls[4].numbers[1]);

  // The memory guard: register, report, and at its end 0, the peak, deregister.
  log.calls.clear();
  {
    CoreWexap::ResourceCallbackWrapper_MemUsage guard(9, 1000, 250);
    ASSERT_EQ(log.calls.size(), 2u);
    EXPECT_EQ(log.calls[0].entry, "registerResourceCallBack");
    EXPECT_EQ(log.calls[0].numbers, (std::vector<long long>{9, 1000, 250}));
    EXPECT_EQ(log.calls[1].texts, std::vector<std::u16string>{u"CurrMemUsage"});
    EXPECT_GT(log.calls[1].numbers[0], 0);
  }
  // Two calls from the guard's constructor and three from its destructor.
  ASSERT_EQ(log.calls.size(), 5u);
  EXPECT_EQ(log.calls[2].texts, std::vector<std::u16string>{u"CurrMemUsage"});
  EXPECT_EQ(log.calls[2].numbers[0], 0);
  EXPECT_EQ(log.calls[3].texts, std::vector<std::u16string>{u"PeakMemUsage"});
  EXPECT_GT(log.calls[3].numbers[0], 0);
  EXPECT_EQ(log.calls[4].entry, "deregisterResourceCallBack");

  log.calls.clear();
  CoreWexap::exit();
  ASSERT_EQ(log.calls.size(), 1u);
  EXPECT_EQ(log.calls[0].entry, "ProcExit");
  EXPECT_FALSE(CoreWexap::isActive());
  // The library is still mapped through the test's handle, yet the binding answers as if there
  // were no agent.
  EXPECT_EQ(CoreWexap::startTiming(u"p", u"f", 1), ~CoreUInt(0));
}

TEST(Wexap, AgentThreadHoldsTheSessionOnlyForTheCall) {
  SessionTestScope scope;
  const std::string dir = kStubDir + "/wexap_full";
  AgentScope agent(dir);
  {
    // The block ends the guard and closes the test's handle before exit() below, so the test holds
    // no reference of its own while the binding lets go.
    LoadedStub stub(dir);
    ASSERT_TRUE(CoreWexap::init(L"z3rk"));
    stub.fn<void (*)(WexapStubProbe)>("wexapStubSetProbe")(&probe);
    auto runOnThread = stub.fn<bool (*)(std::uint32_t)>("wexapStubRunCallbackOnThread");
    EXPECT_EQ(stub.log()->calls[0].entry, "ProcInit");
    EXPECT_EQ(stub.log()->calls[0].numbers, std::vector<long long>{-2});
    // Called while scope.session is current, and this hands that session to the binding; the
    // second half leaves it out and the probe sees null.
    CoreWexap::initContext(u"ctx");
    // The id 3 is the one passed to runOnThread below, which selects this registration.
    CoreWexap::ResourceCallbackWrapper_MemUsage guard(3, 100, 0);
    g_seenInResource = g_seenAfter = reinterpret_cast<CoreSession*>(1);
    ASSERT_TRUE(runOnThread(3));
    EXPECT_EQ(g_seenInResource, scope.session);  // bound for the call
    // and given back (a thread that gives its session back falls to the global one)
    EXPECT_NE(g_seenAfter, scope.session);
    EXPECT_TRUE(g_seenAfter == nullptr || g_seenAfter == CoreSession::getGlobalSession());
    stub.fn<void (*)(WexapStubProbe)>("wexapStubSetProbe")(nullptr);
  }
  CoreWexap::exit();
  // A new binding without a context: the old session is forgotten.
  LoadedStub stub(dir);
  ASSERT_TRUE(CoreWexap::init(L"z3rk"));
  stub.fn<void (*)(WexapStubProbe)>("wexapStubSetProbe")(&probe);
  CoreWexap::ResourceCallbackWrapper_MemUsage guard(4, 100, 0);
  g_seenInResource = reinterpret_cast<CoreSession*>(1);
  ASSERT_TRUE(stub.fn<bool (*)(std::uint32_t)>("wexapStubRunCallbackOnThread")(4));
  // Null rather than the marker 1 shows that the probe ran and found no session.
  EXPECT_EQ(g_seenInResource, nullptr);
  stub.fn<void (*)(WexapStubProbe)>("wexapStubSetProbe")(nullptr);
}

TEST(Wexap, IncompleteOrRefusingAgentLeavesTheBindingInactive) {
  SessionTestScope scope;
  const std::string incomplete = kStubDir + "/wexap_incomplete";
  {
    AgentScope agent(incomplete);
    EXPECT_FALSE(CoreWexap::init(L"z3rk"));  // WEXAP_checkActiveParameter is missing
    EXPECT_FALSE(CoreWexap::isActive());
    EXPECT_TRUE(isLoaded(incomplete));  // left loaded by the failed init
    EXPECT_EQ(CoreWexap::startTiming(u"p", u"f", 1), ~CoreUInt(0));
    CoreWexap::exit();
    // Meaningful only because the test holds no handle of its own here.
    EXPECT_FALSE(isLoaded(incomplete));  // exit unloads it all the same
  }
  const std::string full = kStubDir + "/wexap_full";
  // Loaded ahead of init so that initResult is set in the very instance the binding will use.
  void* own = ::dlopen((full + "/wexap.so").c_str(), RTLD_NOW);
  ASSERT_NE(own, nullptr);
  reinterpret_cast<WexapStubLog* (*)()>(::dlsym(own, "wexapStubLog"))()->initResult = 3;
  {
    AgentScope agent(full);
    EXPECT_FALSE(CoreWexap::init(L"z3rk"));  // the agent answered non-zero
    EXPECT_FALSE(CoreWexap::isActive());
  }
  // The library may keep its state after dlclose, and a leftover 3 would make later inits fail.
  reinterpret_cast<WexapStubLog* (*)()>(::dlsym(own, "wexapStubLog"))()->initResult = 0;
  ::dlclose(own);
}

}  // namespace wexap_test

// What the runtime below the supervisor (sessions, the thread pool, modules,
// contexts) gets from the supervisor layer through the hooks GlobalInit
// installs: messages to the right session's message manager, profile values,
// module bookkeeping and the host channel's state.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>

#include "SessionTestScope.h"
#include "core_common/CoreMessage.h"
#include "core_common/CoreRunInfo.h"
#include "core_common/CoreThreadPool.h"
#include "core_ctx/CoreCtx.h"
#include "core_supervisor/CoreOptionValues.h"

namespace runtime_layers_test {

using namespace CORE;

// Two sessions exist here and only the manager of `other` is captured, so the two texts can be
// found only if they were sent to the session being bound, not to the scope's own.
TEST(RuntimeLayers, BindingMessagesGoToTheBoundSession) {
  SessionTestScope scope(L"layers");
  CoreSession other(L"other");
  CoreMessageManager& m = other.getSessionSingleton<CoreMessageManager>();
  // Raised before the thread starts, so that the level filter does not hold back the binding
  // messages.
  m.setLevel(m, MSGMGR_DEBUG2_LEVEL);
  MessageCapture cap(m);
  // The binding is made and undone on a thread of its own. join() comes before the checks, so both
  // messages have been written by the time the capture is read.
  std::thread t([&] {
    CoreSession::setSession(&other);
    // The message about the removal still has to reach `other`, the session that is being left.
    CoreSession::setSession(nullptr);
  });
  t.join();
  EXPECT_TRUE(cap.contains("CoreSession other[" + std::to_string(other.getId()) + "] assigned to thread "));
  EXPECT_TRUE(cap.contains("CoreSession other[" + std::to_string(other.getId()) + "] removed from thread "));
}

TEST(RuntimeLayers, MessagesOfTheRuntimeFollowTheLevelButErrorsAlwaysArrive) {
  SessionTestScope scope(L"layers");
  CoreMessageManager& m = scope.msgMgr();
  MessageCapture cap(m);
  m.setLevel(m, MSGMGR_WARN_LEVEL);
  CoreMessage(MSGMGR_INFO_LEVEL, 1, "test/layers") << L"info " << 1;
  CoreMessage(MSGMGR_WARN_LEVEL, 2, "test/layers") << L"warning " << 2;
  EXPECT_FALSE(cap.contains("info 1"));
  EXPECT_TRUE(cap.contains("warning 2"));
  EXPECT_FALSE(m.errorsOccured());
  // With the level at FATAL the error below is under the threshold, yet it must set the flag. The
  // check just before showed the flag clear after a warning, so only the error can have set it.
  m.setLevel(m, MSGMGR_FATAL_LEVEL);
  CoreMessage(MSGMGR_ERROR_LEVEL, 3, "test/layers") << L"error " << 3;
  EXPECT_TRUE(m.errorsOccured());  // noted although not written at this level
}

namespace {
// Notes whether the session's run-information manager (slot 12, ended before
// the supervisor in slot 3) was still there when the module ended.
struct LeftOverModule : CoreUserModule {
  // The parameter hides the member of the same name: the initializer binds the member reference to
  // the caller's bool.
  LeftOverModule(const wchar_t* name, CoreSession& s, bool& sawRunInfo)
      : CoreUserModule(name), session(s), sawRunInfo(sawRunInfo) {}
  // The result goes out through the reference, because the module no longer exists when the test
  // looks at it.
  ~LeftOverModule() override { sawRunInfo = session.peekSingleton(CoreRunInformationManager::getUniqueSingletonID()); }
  CoreSession& session;
  bool& sawRunInfo;
};
}  // namespace

TEST(RuntimeLayers, SessionClearDropsTheSupervisorsModulesFirst) {
  SessionTestScope scope(L"layers");
  MessageCapture cap(scope.msgMgr());
  // Created up front, since otherwise the module would find no run-information manager whatever
  // the order of destruction.
  scope.session->getSessionSingleton<CoreRunInformationManager>();
  bool sawRunInfo = false;
  // The test never deletes the module: clear() has to. As the flag starts false, finding it true
  // also proves that the destructor ran.
  auto* module = new LeftOverModule(L"M", *scope.session, sawRunInfo);
  EXPECT_GE(module->getInstanceID(), 2);
  EXPECT_TRUE(scope.superVisor().insertModule(*module));
  scope.session->clear(true, true);
  EXPECT_TRUE(cap.contains("module 'M' wasn't destroyed properly!"));
  EXPECT_TRUE(sawRunInfo);
}

TEST(RuntimeLayers, ThreadAffinityFromTheProfile) {
  SessionTestScope scope(L"layers");
  // Every case passes SPREAD_ON_CORE as the fallback, so the value alone cannot tell a recognized
  // "SPREADCORE" from the rejected "round-robin"; `warned` does.
  const struct {
    const wchar_t* value;  // null: no key
    ThreadAffinity expected;
    bool warned;
  } cases[] = {{nullptr, SPREAD_ON_CORE, false},       {L"spreadcpu", SPREAD_ON_CPUS, false},
               {L"SPREADCORE", SPREAD_ON_CORE, false}, {L"NoAffinity", NO_AFFINITY, false},
               {L"round-robin", SPREAD_ON_CORE, true}, {L"", SPREAD_ON_CORE, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : L"<no key>");
    // Removes the key of the previous case, so that each case sees its own value or none.
    scope.superVisor().clearProfileValues();
    if (c.value) scope.superVisor().setProfileValue(L"pool", L"sAffinity", c.value);
    MessageCapture cap(scope.msgMgr());
    EXPECT_EQ(getThreadAffinityFromBlackBoard(L"pool", SPREAD_ON_CORE), c.expected);
    EXPECT_EQ(cap.contains("Unkown affinity parameter "), c.warned);
  }
}

namespace {
// Reports a connected host at all times; the other two overrides do nothing, as the test needs
// only that state.
struct HostChannel : CoreCommunication {
  bool isKWIBConnected() const override { return true; }
  void sendPerfInfos() override {}
  void sendOption(const CoreChar*, const OptionValues&, bool) override {}
};
}  // namespace

TEST(RuntimeLayers, ContextIsNotRestoredWhileKWIBIsConnected) {
  HostChannel channel;  // outlives the session that refers to it
  SessionTestScope scope(L"layers");
  scope.superVisor().setCommunication(channel);
  MessageCapture cap(scope.msgMgr());
  CoreBasicCtx ctx;
  std::wistringstream dump(L"");
  EXPECT_FALSE(ctx.restore(dump, true));
  EXPECT_TRUE(cap.contains("refused to restore context from stream, since KWIB is connected"));
  // The path need not exist: the refusal is expected, not a complaint about the file.
  EXPECT_FALSE(ctx.restore(L"/no/such/dump.txt", true));
  EXPECT_TRUE(cap.contains("refused to restore context from '/no/such/dump.txt', since KWIB is connected"));
}

}  // namespace runtime_layers_test

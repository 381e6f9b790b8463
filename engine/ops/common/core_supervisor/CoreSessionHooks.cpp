#include "core_supervisor/CoreSessionHooks.h"

#include <string>

#include "core_common/CoreIdentifier.h"
#include "core_common/CoreRuntimeDefs.h"
#include "core_common/CoreRuntimeHooks.h"
#include "core_common/CoreSession.h"
#include "core_common/CoreThreadPool.h"
#include "core_common/CoreUtils.h"
#include "core_common/SessionCounter.h"
#include "core_ctx/CoreContextManager.h"
#include "core_supervisor/CoreMsgMgr.h"
#include "core_supervisor/CoreSuperVisor.h"

namespace CORE {

namespace {

// Slot 2: the session's shared-string pool.
class SharedStringPoolSlot : public SessionSingleton<2> {
public:
  CORE_MEMMGR_OPERATORS
  CoreSharedStringMgrWithMutexSessionSingleton pool;
};

// Slot 10: the session's named counters.
class SessionCounterSlot : public SessionSingleton<10> {
public:
  CORE_MEMMGR_OPERATORS
  SessionCounter counter;
};

CoreSession* hookCurrent() { return CoreSession::getCurrentSessionOrNull(); }
CoreSession* hookCurrentOrGlobal() { return &CoreSession::getSession(); }

CoreSessionAllocatorCallbacks hookAllocator(CoreSession* s) {
  CoreSessionAllocatorCallbacks cb;
  if (!s) {
    cb.allocate = &allocateWithMalloc;
    cb.deallocate = &deallocateWithFree;
    return cb;
  }
  SessionAllocator& a = s->getSessionSingleton<SessionAllocator>();
  SessionAllocator::AllocFunc af;
  SessionAllocator::DeallocFunc df;
  a.getAllocDeallocCallbacks(af, cb.allocateUserData, df, cb.deallocateUserData);
  cb.allocate = reinterpret_cast<CoreAllocateCallback>(af);
  cb.deallocate = reinterpret_cast<CoreDeallocateCallback>(df);
  return cb;
}

CoreInt hookThreadCount(const CoreSession& s) { return static_cast<CoreInt>(s.getNbOfThreads()); }
void hookWriteSession(std::wostream& os, const CoreSession* s) { os << s; }

// The message manager of a session (null: of the current session).
CoreMessageManager& msgMgrOf(CoreSession* session) {
  return session ? session->getSessionSingleton<CoreMessageManager>() : getMsgMgr();
}

bool hookMessageEnabled(CoreSession* session, MSGMGR_LEVEL level) {
  CoreMessageManager& m = msgMgrOf(session);
  return level != MSGMGR_NO_LEVEL && static_cast<int>(level) <= static_cast<int>(m.getLevel(m));
}

void hookWriteMessage(CoreSession* session, MSGMGR_LEVEL level, const char* file, unsigned long line,
                      const CoreChar* text) {
  try {
    std::wstring f = RT::widen(file);
    CoreMessageManager& m = msgMgrOf(session);
    m.initMessage(m, level, line, f.c_str()) << (text ? text : L"") << MsgEndline;
  } catch (...) {
  }
}

// The manager's own module shows file and line in its headers from the
// first assertion on, for the rest of the session; the message is written
// at the error level whatever the module's level, in red on the console.
void hookWriteAssertion(const CoreChar* prefix, const CoreChar* cond, const CoreChar* file, unsigned long line) {
  try {
    CoreMessageManager& m = getMsgMgr();
    m.setFileAndLine(m, ON);
    MSGMGR_LEVEL level = m.getLevel(m);
    m.setLevel(m, MSGMGR_ERROR_LEVEL);
    const ConsoleColor colour;
    colour.setTextColorRed();
    std::wstring f = file ? file : L"";
    try {
      m.initMessage(m, MSGMGR_ERROR_LEVEL, line, f.c_str())
          << (prefix ? prefix : L"") << (cond ? cond : L"") << MsgEndline;
    } catch (...) {
    }
    colour.setTextColorDefault();
    m.setLevel(m, level);
  } catch (...) {
  }
}

SessionCounter* hookSessionCounter() {
  return &CoreSession::getSession().getSessionSingleton<SessionCounterSlot>().counter;
}

CoreSuperVisor& superVisor() { return CoreSession::getSession().getSessionSingleton<CoreSuperVisor>(); }

void hookProfileValue(const CoreChar* section, const CoreChar* key, const CoreChar* def, std::wstring& out) {
  const CoreChar* v = superVisor().getProfileValue(section, key, def);
  out = v ? v : L"";
}

bool hookHasProfileValue(const CoreChar* section, const CoreChar* key) {
  return superVisor().hasProfileValue(section, key);
}

void hookSetProfileValue(const CoreChar* section, const CoreChar* key, const CoreChar* value) {
  superVisor().setProfileValue(section, key, value);
}

void hookTraceFileName(std::wstring& out) { out = getMsgMgr().getTraceFileName(); }
void hookTraceOutOff() { getMsgMgr().setTraceOut(OFF); }

CoreDouble hookRemainingTime() { return superVisor().getRemainingTime(); }
void hookSetThreadTime(CoreDouble seconds) { superVisor().setThreadLocalOptimizeTime(seconds); }
void hookRestoreThreadTime() { superVisor().restoreThreadLocalOptimizeTime(); }
CoreInt hookNextModuleId() { return superVisor().getNextModuleInstanceID(); }

void hookClearModules(CoreSession& session) {
  if (auto* sv = static_cast<CoreSuperVisor*>(session.peekSingleton(CoreSuperVisor::getUniqueSingletonID())))
    sv->getModuleManager().clear();
}

CoreContextManager* contextManager() { return superVisor().GetCtxMgr(); }
bool kwibConnected() { return superVisor().isKWIBConnected(); }

const CoreChar* hookTimestamp() { return CoreSession::getSession().getTimestamp(); }

void hookPoolLock(bool acquire) {
  CoreSession* s = CoreSession::getCurrentSessionOrNull();
  if (!s) return;
  auto* base = s->peekSingleton(11);
  if (!base) return;
  auto* pool = static_cast<CoreThreadPool*>(static_cast<ThreadPoolSessionSingleton*>(base));
  pool->lockPool(acquire);
}

bool hookStandalone() { return getGlobalMode() == standalone; }

bool hookConsole() {
  CoreMessageManager& m = getMsgMgr();
  return m.isConsoleOut(m);
}

CoreSharedStringMgrWithMutexSessionSingleton& hookPool() {
  return CoreSession::getSession().getSessionSingleton<SharedStringPoolSlot>().pool;
}

}  // namespace

void installSessionHooks() {
  CoreRuntimeHooks h;
  h.currentSession = &hookCurrent;
  h.currentSessionOrGlobal = &hookCurrentOrGlobal;
  h.sessionAllocator = &hookAllocator;
  h.sessionThreadCount = &hookThreadCount;
  h.writeSession = &hookWriteSession;
  h.messageEnabled = &hookMessageEnabled;
  h.writeMessage = &hookWriteMessage;
  h.writeAssertion = &hookWriteAssertion;
  h.sessionCounter = &hookSessionCounter;
  h.profileValue = &hookProfileValue;
  h.sessionTimestamp = &hookTimestamp;
  h.sessionPoolLock = &hookPoolLock;
  h.isStandalone = &hookStandalone;
  h.consoleOutput = &hookConsole;
  h.hasProfileValue = &hookHasProfileValue;
  h.setProfileValue = &hookSetProfileValue;
  h.traceFileName = &hookTraceFileName;
  h.traceOutOff = &hookTraceOutOff;
  h.remainingOptimizeTime = &hookRemainingTime;
  h.setThreadLocalOptimizeTime = &hookSetThreadTime;
  h.restoreThreadLocalOptimizeTime = &hookRestoreThreadTime;
  h.nextModuleInstanceId = &hookNextModuleId;
  h.clearSessionModules = &hookClearModules;
  setCoreRuntimeHooks(h);
  setSharedStringPoolHook(&hookPool);
  CoreSessionContextAccess access;
  access.contextManager = &contextManager;
  access.isKWIBConnected = &kwibConnected;
  setSessionContextAccess(access);
}

void uninstallSessionHooks() {
  setCoreRuntimeHooks(CoreRuntimeHooks{});
  setSharedStringPoolHook(nullptr);
  setSessionContextAccess(CoreSessionContextAccess{});
}

}  // namespace CORE

#include "core_common/CoreSessionMemory.h"

#include <string>

#include "core_common/CoreIdentifier.h"
#include "core_common/CoreMemoryManager.h"
#include "core_common/CoreRuntimeHooks.h"
#include "core_common/CoreSession.h"
#include "core_common/CoreThreadPool.h"
#include "core_common/SessionCounter.h"
#include "core_supervisor/CoreMsgMgr.h"
#include "core_supervisor/CoreSuperVisor.h"

namespace CORE {

void SessionMemory::init() { CoreMemoryManager::Init(); }
void SessionMemory::clear() { CoreMemoryManager::Clear(); }

void SessionMemory::setThreadSession(CoreSession* s) {
  if (auto* mm = CoreMemoryManager::getMemMgr()) mm->setSession(s);
}
void SessionMemory::garbageCollectAll() {
  if (auto* mm = CoreMemoryManager::getMemMgr()) mm->GarbageCollectionAllSessions(true);
}
void SessionMemory::garbageCollectSession(CoreSession& s) {
  if (auto* mm = CoreMemoryManager::getMemMgr()) mm->GarbageCollectSession(s, true);
}
std::size_t SessionMemory::allocatedBytes(CoreSession& s) {
  auto* mm = CoreMemoryManager::getMemMgr();
  return mm ? mm->getAllocatedMemorySize(s) : 0;
}
void SessionMemory::report(CoreSession& s) {
  if (auto* mm = CoreMemoryManager::getMemMgr()) mm->report(s);
}
void SessionMemory::clearSession(CoreSession& s) {
  // Never collect the heap of a thread that is still bound to the session.
  if (s.getNbOfThreads() != 0) return;
  if (auto* mm = CoreMemoryManager::getMemMgr()) mm->clearSession(s);
}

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

bool hookMessageEnabled(MSGMGR_LEVEL level) {
  CoreMessageManager& m = getMsgMgr();
  return level != MSGMGR_NO_LEVEL && static_cast<int>(level) <= static_cast<int>(m.getLevel(m));
}

void hookWriteMessage(MSGMGR_LEVEL level, const char* file, unsigned long line, const CoreChar* text) {
  try {
    std::wstring f = RT::widen(file);
    CoreMessageManager& m = getMsgMgr();
    m.initMessage(m, level, line, f.c_str()) << (text ? text : L"") << MsgEndline;
  } catch (...) {
  }
}

void hookWriteAssertion(const CoreChar* prefix, const CoreChar* cond, const CoreChar* file, unsigned long line) {
  try {
    CoreMessageManager& m = getMsgMgr();
    bool fileAndLine = m.isFileAndLine(m);
    MSGMGR_LEVEL level = m.getLevel(m);
    m.setFileAndLine(m, ON);
    if (static_cast<int>(level) < MSGMGR_ERROR_LEVEL) m.setLevel(m, MSGMGR_ERROR_LEVEL);
    std::wstring f = file ? file : L"";
    try {
      m.initMessage(m, MSGMGR_ERROR_LEVEL, line, f.c_str()) << (prefix ? prefix : L"") << (cond ? cond : L"")
                                                            << MsgEndline;
    } catch (...) {
    }
    m.setLevel(m, level);
    m.setFileAndLine(m, fileAndLine ? ON : OFF);
  } catch (...) {
  }
}

SessionCounter* hookSessionCounter() {
  return &CoreSession::getSession().getSessionSingleton<SessionCounterSlot>().counter;
}

void hookProfileValue(const CoreChar* section, const CoreChar* key, const CoreChar* def, std::wstring& out) {
  const CoreChar* v = CoreSession::getSession().getSessionSingleton<CoreSuperVisor>().getProfileValue(section, key, def);
  out = v ? v : L"";
}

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
  setCoreRuntimeHooks(h);
  setSharedStringPoolHook(&hookPool);
}

void uninstallSessionHooks() {
  setCoreRuntimeHooks(CoreRuntimeHooks{});
  setSharedStringPoolHook(nullptr);
}

}  // namespace CORE

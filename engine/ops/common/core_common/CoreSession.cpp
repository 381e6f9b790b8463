#include "core_common/CoreSession.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <cwchar>
#include <stdexcept>
#include <string>

#include "core_common/CoreAssert.h"
#include "core_common/CoreMessage.h"
#include "core_common/CoreRuntimeHooks.h"
#include "core_common/CoreSessionMemory.h"
#include "core_common/CoreThread.h"

namespace CORE {

namespace {
GlobalMode g_globalMode = standalone;
CoreSession* g_pGlobalSession = nullptr;
const wchar_t* const kSessionSrc = L"core_common/core_session";
const char* const kSessionUnit = "core_common/core_session";

long long systemTimeMS() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}
}  // namespace

thread_local CoreSession* CoreSession::m_sTLSSession = nullptr;
std::size_t CoreSession::m_snNextSessionID = 0;
std::set<const CoreSession*>* CoreSession::m_spSessions = nullptr;
CoreMutex* CoreSession::m_spMutex = nullptr;

GlobalMode getGlobalMode() { return g_globalMode; }
void setGlobalMode(GlobalMode globalMode) { g_globalMode = globalMode; }

void coreRelAssertReport(const wchar_t* expr, const wchar_t* file, int line) {
  if (CoreSession* s = CoreSession::getCurrentSessionOrNull()) s->countAssertion();
  _corerelassert(expr, file, static_cast<unsigned long>(line), true);
}

// ---------------------------------------------------------------- registry

void CoreSession::Init() {
  if (!m_spMutex) m_spMutex = new CoreMutex(L"CoreSession");
  if (!m_spSessions) m_spSessions = new std::set<const CoreSession*>();
}

void CoreSession::Clear() {
  m_sTLSSession = nullptr;
  delete m_spMutex;
  delete m_spSessions;
  m_spMutex = nullptr;
  m_spSessions = nullptr;
}

CoreSession* CoreSession::getGlobalSession() { return g_pGlobalSession; }

void CoreSession::createGlobalSession() {
  if (g_pGlobalSession) return;
  g_pGlobalSession = new CoreSession(L"GlobalSession");
  setSession(g_pGlobalSession);
}

void CoreSession::deleteGlobalSession() {
  delete g_pGlobalSession;
  g_pGlobalSession = nullptr;
}

bool CoreSession::isSessionActive(const CoreSession* pSession) {
  if (!m_spMutex || !m_spSessions) return false;
  CoreMutex::Locker l(m_spMutex);
  return m_spSessions->count(pSession) != 0;
}

// ---------------------------------------------------------------- one session

CoreSession::CoreSession(const wchar_t* pcName)
    : m_pcName(nullptr),
      m_nSessionCreationTime(0),
      m_nID(0),
      m_nNbOfThreads(0),
      m_mutexNbOfThreads(L"SessionThreadCounter"),
      m_mutexSessionSingletonCreate(L"SessionSingletonCreate"),
      m_pParentSession(nullptr) {
  for (auto& s : m_id2Singleton) s.store(nullptr);
  m_pcName = coreHeapCopy(pcName ? pcName : L"");
  if (!m_spMutex) Init();
  {
    CoreMutex::Locker l(m_spMutex);
    m_nID = m_snNextSessionID++;
    m_spSessions->insert(this);
  }
  m_nSessionCreationTime = systemTimeMS();
  std::time_t t = static_cast<std::time_t>(m_nSessionCreationTime / 1000);
  std::tm tmv{};
  localtime_r(&t, &tmv);
  wchar_t buf[128];
  int n = std::swprintf(buf, 128, L"%04d%02d%02d_%02d%02d%02d_%u", tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday,
                        tmv.tm_hour, tmv.tm_min, tmv.tm_sec, getPid());
  if (g_globalMode == library && n > 0)
    std::swprintf(buf + n, 128 - n, L"_%llu_%zu", static_cast<unsigned long long>(getThreadId()), m_nID);
  std::wcsncpy(m_pcTimestamp, buf, 63);
  m_pcTimestamp[63] = 0;
  m_pParentSession = m_sTLSSession;
}

CoreSession::~CoreSession() {
  if (m_sTLSSession) CoreMessage(MSGMGR_DEBUG2_LEVEL, 159, kSessionUnit) << L"destructing CoreSession " << *this;
  if (m_spMutex) {
    CoreMutex::Locker l(m_spMutex);
    m_spSessions->erase(this);
  }
  clear(false, this != g_pGlobalSession);
  delete[] m_pcName;
}

std::size_t CoreSession::getNbOfThreads() const {
  CoreMutex::Locker l(m_mutexNbOfThreads);
  return m_nNbOfThreads;
}

void CoreSession::destroySlot(unsigned int slot) {
  // The slot is emptied after the destructor: a singleton's destruction may
  // still reach itself through the session (objects of the supervisor's
  // contexts return their ids to its allocator).
  SessionSingletonBase* p = m_id2Singleton[slot].load(std::memory_order_acquire);
  if (!p) return;
  p->deleteInstance();
  m_id2Singleton[slot].store(nullptr, std::memory_order_release);
}

void CoreSession::clear(bool bLeaveMsgMgrAndAllocator, bool bClearSession) {
  if (auto clearModules = getCoreRuntimeHooks().clearSessionModules) clearModules(*this);
  for (int slot = 63; slot >= 2; --slot) destroySlot(static_cast<unsigned int>(slot));
  if (bClearSession && this != g_pGlobalSession) {
    SessionMemory::garbageCollectSession(*this);
    std::size_t left = SessionMemory::allocatedBytes(*this);
    if (left != 0) {
      CoreMessage(MSGMGR_ERROR_LEVEL, 191, kSessionUnit, this)
          << L"clear for CoreSession " << *this << L" called but still " << static_cast<unsigned long long>(left)
          << L" bytes allocated => will be freed!";
      SessionMemory::report(*this);
    }
    if (m_sTLSSession != this) {
      if (!m_sTLSSession) handleMissingSession();
      // The memory manager keeps the heaps of threads still bound to the session.
      SessionMemory::clearSession(*this);
    }
  }
  if (!bLeaveMsgMgrAndAllocator) {
    destroySlot(1);
    destroySlot(0);
  }
}

// ---------------------------------------------------------------- current session

CoreSession& CoreSession::getSession() {
  CoreSession* s = m_sTLSSession;
  return s ? *s : *handleMissingSession();
}

bool CoreSession::hasSession() { return m_sTLSSession != nullptr; }
CoreSession* CoreSession::getCurrentSessionOrNull() { return m_sTLSSession; }
bool CoreSession::hasGlobalSession() { return m_sTLSSession == g_pGlobalSession; }

CoreSession* CoreSession::handleMissingSession() {
  // Without a global session (outside GlobalInit/GlobalClear) no thread can be
  // served: stop instead of looping.
  if (!g_pGlobalSession) throw std::logic_error("no CoreSession available: engine runtime is not initialised");
  do {
    try {
      setSession(g_pGlobalSession);
    } catch (...) {
    }
    coreRelAssertReport(L"false && \"thread has no assigned CoreSession!\"", kSessionSrc, 328);
  } while (!m_sTLSSession);
  return m_sTLSSession;
}

void CoreSession::setSession(CoreSession* pSession) {
  CoreSession* old = m_sTLSSession;
  CoreSession* G = g_pGlobalSession;
  if (old && pSession && old != G) throw std::logic_error("setSession: thread has already an assigned CoreSession!");
  CoreSession* target = (!old && !pSession) ? G : pSession;
  if (target == old) return;
  if (target) {
    m_sTLSSession = target;
    {
      CoreMutex::Locker l(target->m_mutexNbOfThreads);
      ++target->m_nNbOfThreads;
    }
    SessionMemory::setThreadSession(target);
    CoreMessage(MSGMGR_DEBUG2_LEVEL, 253, kSessionUnit, target)
        << L"CoreSession " << *target << L" assigned to thread " << static_cast<unsigned long long>(getThreadId());
    return;
  }
  // Removal: the thread falls back to the global session.
  if (old == G) return;
  CoreMessage(MSGMGR_DEBUG2_LEVEL, 237, kSessionUnit, old)
      << L"CoreSession " << *old << L" removed from thread " << static_cast<unsigned long long>(getThreadId());
  m_sTLSSession = G;
  {
    CoreMutex::Locker l(old->m_mutexNbOfThreads);
    --old->m_nNbOfThreads;
  }
  // The thread's heap for old is dropped; it is back on the global session's heap.
  SessionMemory::setThreadSession(nullptr);
  if (G)
    CoreMessage(MSGMGR_DEBUG2_LEVEL, 253, kSessionUnit, G)
        << L"CoreSession " << *G << L" assigned to thread " << static_cast<unsigned long long>(getThreadId());
}

std::wostream& operator<<(std::wostream& os, const CoreSession& s) {
  os << (s.getName() ? s.getName() : L"<null>") << L"[" << s.getId() << L"]";
  return os;
}

std::wostream& operator<<(std::wostream& os, const CoreSession* s) {
  if (!s) return os << L"<null>";
  return os << *s;
}

// ---------------------------------------------------------------- session allocator

SessionAllocator::SessionAllocator()
    : m_allocateCallback(&allocateWithMalloc),
      m_pAllocateCallbackUserData(nullptr),
      m_deallocateCallback(&deallocateWithFree),
      m_pDeallocateCallbackUserData(nullptr) {}

void SessionAllocator::setAllocDeallocCallbacks(AllocFunc allocFunc, void* allocUserData, DeallocFunc deallocFunc,
                                                void* deallocUserData) {
  if (!allocFunc) coreRelAssertReport(L"allocFunc", kSessionSrc, 351);
  if (!deallocFunc) coreRelAssertReport(L"deallocFunc", kSessionSrc, 352);
  // A missing callback keeps the C library for that direction, so allocation
  // and release never go through a null pointer.
  m_allocateCallback = allocFunc ? allocFunc : &allocateWithMalloc;
  m_pAllocateCallbackUserData = allocFunc ? allocUserData : nullptr;
  m_deallocateCallback = deallocFunc ? deallocFunc : &deallocateWithFree;
  m_pDeallocateCallbackUserData = deallocFunc ? deallocUserData : nullptr;
}

void SessionAllocator::getAllocDeallocCallbacks(AllocFunc& allocFunc, void*& allocUserData, DeallocFunc& deallocFunc,
                                                void*& deallocUserData) const {
  allocFunc = m_allocateCallback;
  allocUserData = m_pAllocateCallbackUserData;
  deallocFunc = m_deallocateCallback;
  deallocUserData = m_pDeallocateCallbackUserData;
}

void* SessionAllocator::allocate(std::size_t size, const void* caller) const {
  return m_allocateCallback(size, caller, m_pAllocateCallbackUserData);
}

void SessionAllocator::deallocate(void* block, std::size_t size, const void* caller) const {
  m_deallocateCallback(block, size, caller, m_pDeallocateCallbackUserData);
}

void* SessionAllocator::allocateWithMalloc(std::size_t size, const void*, void*) { return std::malloc(size); }
void SessionAllocator::deallocateWithFree(void* block, std::size_t, const void*, void*) { std::free(block); }

}  // namespace CORE

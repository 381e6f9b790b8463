// Thread-bound engine sessions with their 64 singleton slots and the global
// session "GlobalSession". The runtime's start and end (GlobalInit,
// GlobalClear) are in core_supervisor/CoreGlobalInit.h.
//
// Slots: 0 message manager, 1 session allocator, 2 shared-string pool,
// 3 supervisor, 4 relational table store, 5 host-language connector,
// 6 time analyzer, 8 callback connection, 9 context-solution manager,
// 10 session counter, 11 thread pool, 12 run-information manager,
// 13 static-object deleter.
#pragma once

#include <atomic>
#include <cstddef>
#include <ostream>
#include <set>

#include "core_common/CoreMutex.h"
#include "core_common/CoreSessionStaticObjectDeleter.h"
#include "core_common/CoreSingleton.h"

namespace CORE {

enum GlobalMode : int { standalone = 1, library = 2 };

GlobalMode getGlobalMode();
// Set by GlobalInit before anything else.
void setGlobalMode(GlobalMode globalMode);

// Temporary release-assertion report (expression, source, line): written as an
// error message of the current session, counted per session; execution goes on.
void coreRelAssertReport(const wchar_t* expr, const wchar_t* file, int line);

class CoreSession {
public:
  explicit CoreSession(const wchar_t* pcName);
  ~CoreSession();
  CoreSession(const CoreSession&) = delete;
  CoreSession& operator=(const CoreSession&) = delete;

  const wchar_t* getName() const { return m_pcName; }
  const wchar_t* getTimestamp() const { return m_pcTimestamp; }
  long long getSessionCreationTime() const { return m_nSessionCreationTime; }
  std::size_t getId() const { return m_nID; }
  std::size_t getNbOfThreads() const;
  CoreSession* getParentSession() const { return m_pParentSession; }
  unsigned long long getNbOfAssertions() const { return m_nAssertions.load(); }
  void countAssertion() { ++m_nAssertions; }

  void clear(bool bLeaveMsgMgrAndAllocator, bool bClearSession);

  template <class T>
  T& getSessionSingleton();
  // The singleton in slot N if it exists, else null (never creates).
  SessionSingletonBase* peekSingleton(unsigned int slot) const {
    return m_id2Singleton[slot].load(std::memory_order_acquire);
  }

  static CoreSession& getSession();
  static bool hasSession();
  static CoreSession* getCurrentSessionOrNull();
  static void setSession(CoreSession* pSession);
  static bool hasGlobalSession();
  static bool isSessionActive(const CoreSession* pSession);
  static CoreSession* getGlobalSession();
  static void Init();
  static void Clear();
  // The global session "GlobalSession": made (if there is none) and bound to
  // the calling thread at the runtime's start, deleted at its end.
  static void createGlobalSession();
  static void deleteGlobalSession();

private:
  static CoreSession* handleMissingSession();
  void destroySlot(unsigned int slot);

  std::atomic<SessionSingletonBase*> m_id2Singleton[64];
  wchar_t* m_pcName;
  long long m_nSessionCreationTime;
  wchar_t m_pcTimestamp[64];
  std::size_t m_nID;
  std::size_t m_nNbOfThreads;
  mutable CoreMutex m_mutexNbOfThreads;
  CoreMutex m_mutexSessionSingletonCreate;
  CoreSession* m_pParentSession;
  std::atomic<unsigned long long> m_nAssertions{0};

  static thread_local CoreSession* m_sTLSSession;
  static std::size_t m_snNextSessionID;
  static std::set<const CoreSession*>* m_spSessions;
  static CoreMutex* m_spMutex;
};

std::wostream& operator<<(std::wostream& os, const CoreSession& s);
std::wostream& operator<<(std::wostream& os, const CoreSession* s);

template <class T>
T& CoreSession::getSessionSingleton() {
  const unsigned int n = T::getUniqueSingletonID();
  SessionSingletonBase* p = m_id2Singleton[n].load(std::memory_order_acquire);
  if (!p) {
    CoreMutex::Locker l(m_mutexSessionSingletonCreate);
    p = m_id2Singleton[n].load(std::memory_order_acquire);
    if (!p) {
      p = SessionSingletonBase::createInstance<T>();
      m_id2Singleton[n].store(p, std::memory_order_release);
    }
  }
  return *static_cast<T*>(p);
}

// Raw-memory callbacks of a session (slot 1): malloc/free unless the caller
// installed its own.
class SessionAllocator : public SessionSingleton<1> {
public:
  using AllocFunc = void* (*)(std::size_t size, const void* caller, void* userData);
  using DeallocFunc = void (*)(void* block, std::size_t size, const void* caller, void* userData);

  SessionAllocator();
  void setAllocDeallocCallbacks(AllocFunc allocFunc, void* allocUserData, DeallocFunc deallocFunc,
                                void* deallocUserData);
  void getAllocDeallocCallbacks(AllocFunc& allocFunc, void*& allocUserData, DeallocFunc& deallocFunc,
                                void*& deallocUserData) const;
  void* allocate(std::size_t size, const void* caller) const;
  void deallocate(void* block, std::size_t size, const void* caller) const;

  static void* allocateWithMalloc(std::size_t size, const void* caller, void* userData);
  static void deallocateWithFree(void* block, std::size_t size, const void* caller, void* userData);

private:
  AllocFunc m_allocateCallback;
  void* m_pAllocateCallbackUserData;
  DeallocFunc m_deallocateCallback;
  void* m_pDeallocateCallbackUserData;
};

template <class T>
void CoreSessionStaticObjectDeleter::registerSessionSpecificStaticObject(T& obj) {
  auto& d = CoreSession::getSession().getSessionSingleton<CoreSessionStaticObjectDeleter>();
  d.add(&obj, [](void* p) { delete static_cast<T*>(p); });
}

}  // namespace CORE

// Test stand-in for the session layer of the runtime core: fake sessions bound
// per thread, messages captured in memory, per-session counters. Installed
// through the core's hooks for the duration of a test and then restored.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core_common/CoreIdentifier.h"
#include "core_common/CoreMemoryManager.h"
#include "core_common/CoreRuntimeHooks.h"
#include "core_common/SessionCounter.h"

namespace CORE {
class CoreSession;
}

// Holds what the installed hooks report and record. The hooks capture nothing: they find the
// environment through current() and the calling thread's session through tls(), so just one
// environment can be installed at a time and it must outlive any thread that may still call a
// hook. The call order is start(), bind() on each thread that needs a session, unbind() there,
// then stop().
struct EngineTestEnv {
  struct Message {
    CORE::MSGMGR_LEVEL level;
    std::string file;
    unsigned long line;
    std::wstring text;
  };

  // Four distinct addresses that stand for sessions (never read through), each
  // aligned as any object may need: a reference to a misaligned one is
  // undefined behaviour, which the sanitizer reports where the type is complete.
  alignas(16) char storage[64] = {};
  // Offsets 0, 16, 32 and 48 give each session its own address, and writeSession prints that
  // offset as the session's name.
  CORE::CoreSession& sessionA = *reinterpret_cast<CORE::CoreSession*>(&storage[0]);
  CORE::CoreSession& sessionB = *reinterpret_cast<CORE::CoreSession*>(&storage[16]);
  CORE::CoreSession& sessionC = *reinterpret_cast<CORE::CoreSession*>(&storage[32]);
  CORE::CoreSession& sessionD = *reinterpret_cast<CORE::CoreSession*>(&storage[48]);

  // The hooks take it for messages, threadCount and counters. They read debugLevel and profile
  // without it, so set those two before other threads run.
  std::mutex lock;
  std::vector<Message> messages;
  // A session without an entry counts as 0 threads, since the hook's lookup inserts a zero.
  std::map<const CORE::CoreSession*, CORE::CoreInt> threadCount;
  // Owned here: made on a session's first request and deleted in stop(). Threads without a session
  // share the entry under the null key.
  std::map<const CORE::CoreSession*, CORE::SessionCounter*> counters;
  CORE::MSGMGR_LEVEL debugLevel = CORE::MSGMGR_INFO_LEVEL;
  std::map<std::wstring, std::wstring> profile;
  bool ownsManager = false;
  CORE::CoreRuntimeHooks savedHooks;

  static EngineTestEnv*& current() {
    static EngineTestEnv* env = nullptr;
    return env;
  }
  static CORE::CoreSession*& tls() {
    thread_local CORE::CoreSession* s = nullptr;
    return s;
  }

  void start() {
    current() = this;
    savedHooks = CORE::getCoreRuntimeHooks();
    // Has to be asked before Init(), as afterwards a manager left by someone else could not be
    // told from our own. stop() clears the manager only if none existed here.
    ownsManager = CORE::CoreMemoryManager::getMemMgr() == nullptr;
    CORE::CoreMemoryManager::Init();
    CORE::CoreRuntimeHooks h;
    h.currentSession = [] { return tls(); };
    // There is no global session to fall back on, so an unbound thread gets null from this hook
    // too.
    h.currentSessionOrGlobal = [] { return tls(); };
    h.sessionThreadCount = [](const CORE::CoreSession& s) {
      std::lock_guard<std::mutex> g(current()->lock);
      return current()->threadCount[&s];
    };
    h.writeSession = [](std::wostream& os, const CORE::CoreSession* s) {
      if (!s) {
        os << L"<null>";
        return;
      }
      // sessionB, at offset 16, prints as S16[1].
      os << L"S" << (reinterpret_cast<const char*>(s) - current()->storage) << L"[1]";
    };
    h.messageEnabled = [](CORE::CoreSession*, CORE::MSGMGR_LEVEL level) { return level <= current()->debugLevel; };
    h.writeMessage = [](CORE::CoreSession*, CORE::MSGMGR_LEVEL level, const char* file, unsigned long line,
                        const CORE::CoreChar* text) {
      std::lock_guard<std::mutex> g(current()->lock);
      current()->messages.push_back({level, file, line, text});
    };
    h.writeAssertion = [](const CORE::CoreChar* prefix, const CORE::CoreChar* cond, const CORE::CoreChar* file,
                          unsigned long line) {
      std::lock_guard<std::mutex> g(current()->lock);
      // The file field is the fixed text "assert"; the real file name ends the text after " @ ",
      // where hasMessage() can find it.
      current()->messages.push_back(
          {CORE::MSGMGR_ERROR_LEVEL, "assert", line, std::wstring(prefix) + cond + L" @ " + file});
    };
    h.sessionCounter = []() -> CORE::SessionCounter* {
      std::lock_guard<std::mutex> g(current()->lock);
      // A reference into the map, so that assigning c below stores the new counter for later
      // calls.
      CORE::SessionCounter*& c = current()->counters[tls()];
      if (!c) c = new CORE::SessionCounter;
      return c;
    };
    h.profileValue = [](const CORE::CoreChar* section, const CORE::CoreChar* key, const CORE::CoreChar* def,
                        std::wstring& out) {
      // Entries are keyed "section/key", for example L"general/sMsgLevel"; an absent one yields
      // the caller's default.
      auto it = current()->profile.find(std::wstring(section) + L"/" + key);
      out = it == current()->profile.end() ? std::wstring(def) : it->second;
    };
    h.sessionTimestamp = []() -> const CORE::CoreChar* { return L"20261217_110000_42"; };
    CORE::setCoreRuntimeHooks(h);
    CORE::setSharedStringPoolHook(nullptr);
  }

  // Takes things down while the hooks still work: string pool, heaps and counters go first, then
  // the previous hooks return, and current() is cleared last because the hooks dereference it.
  void stop() {
    CORE::destroyFallbackSharedStringPool();
    while (CORE::CoreMemoryManager::currentHeap()) CORE::CoreMemoryManager::getMemMgr()->setSession(nullptr);
    tls() = nullptr;
    for (auto& kv : counters) {
      // Each counter is deleted with its own session bound, so a session lookup made during the
      // deletion gets the one it was created under.
      tls() = const_cast<CORE::CoreSession*>(kv.first);
      delete kv.second;
    }
    tls() = nullptr;
    counters.clear();
    if (ownsManager) CORE::CoreMemoryManager::Clear();
    CORE::setCoreRuntimeHooks(savedHooks);
    current() = nullptr;
  }

  // The thread's session is set before the manager is told, and unbind() goes the other way round,
  // so a hook called from within setSession() sees the session in both cases.
  void bind(CORE::CoreSession* s) {
    tls() = s;
    CORE::CoreMemoryManager::getMemMgr()->setSession(s);
  }
  void unbind() {
    CORE::CoreMemoryManager::getMemMgr()->setSession(nullptr);
    tls() = nullptr;
  }
  void bindThread(CORE::CoreSession* s) { bind(s); }
  void unbindThread() { unbind(); }

  bool hasMessage(const std::wstring& part) {
    std::lock_guard<std::mutex> g(lock);
    for (const Message& m : messages)
      if (m.text.find(part) != std::wstring::npos) return true;
    return false;
  }
};

// A test fixture with the stand-in installed and the test's thread bound to
// session A.
class EngineTestEnvFixture : public ::testing::Test {
protected:
  void SetUp() override {
    env.start();
    env.bind(&env.sessionA);
  }
  // The thread must let go of its session before stop() tears down the manager that unbind()
  // calls.
  void TearDown() override {
    env.unbind();
    env.stop();
  }
  EngineTestEnv env;
};

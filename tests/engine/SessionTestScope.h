// Test helpers: a session bound to the calling thread for the life of a scope,
// and a capture of the messages that reach the session's UTF-8 trace callback.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "core_common/CoreSession.h"
#include "core_supervisor/CoreGlobalInit.h"
#include "core_supervisor/CoreMsgMgr.h"
#include "core_supervisor/CoreSuperVisor.h"

// The engine runtime in library mode for the life of a scope (started and
// ended here unless it runs already), as the library's load hook starts it.
struct RuntimeTestScope {
  RuntimeTestScope() : owner(CORE::CoreSession::getGlobalSession() == nullptr) {
    if (owner) CORE::GlobalInit(CORE::library);
  }
  ~RuntimeTestScope() {
    if (owner) CORE::GlobalClear();
  }
  bool owner;
};

struct SessionTestScope : RuntimeTestScope {
  explicit SessionTestScope(const wchar_t* name = L"test") : session(new CORE::CoreSession(name)) {
    CORE::CoreSession::setSession(session);
  }
  ~SessionTestScope() {
    session->clear(true, true);
    CORE::CoreSession::setSession(nullptr);
    delete session;
  }
  CORE::CoreMessageManager& msgMgr() { return session->getSessionSingleton<CORE::CoreMessageManager>(); }
  CORE::CoreSuperVisor& superVisor() { return session->getSessionSingleton<CORE::CoreSuperVisor>(); }
  CORE::CoreSession* session;
};

// Whether text has the shape: same length, '?' stands for one decimal digit,
// every other character for itself.
template <class S>
bool shapeMatch(const S& text, const S& shape) {
  if (text.size() != shape.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (shape[i] == '?') {
      if (text[i] < '0' || text[i] > '9') return false;
    } else if (text[i] != shape[i]) {
      return false;
    }
  }
  return true;
}

// Collects every message up to a level (header and text, without level tag).
struct MessageCapture {
  struct Entry {
    int level;
    std::string text;
    std::string file;
    int line;
  };
  explicit MessageCapture(CORE::CoreMessageManager& m, CORE::MSGMGR_LEVEL upTo = CORE::MSGMGR_DEBUG2_LEVEL) : mgr(m) {
    mgr.setTraceCallbackUTF8(&MessageCapture::callback, this);
    mgr.setTraceCallbackLevel(upTo);
  }
  ~MessageCapture() { mgr.setTraceCallbackUTF8(nullptr, nullptr); }
  static void callback(int level, const char* text, const char* file, int line, void* user) {
    auto* self = static_cast<MessageCapture*>(user);
    std::lock_guard<std::mutex> g(self->lock);
    self->entries.push_back({level, text, file, line});
  }
  bool contains(const std::string& part) {
    std::lock_guard<std::mutex> g(lock);
    for (auto& e : entries)
      if (e.text.find(part) != std::string::npos) return true;
    return false;
  }
  CORE::CoreMessageManager& mgr;
  std::mutex lock;
  std::vector<Entry> entries;
};

#include "core_common/CoreRuntimeHooks.h"

#include <cstdlib>
#include <ostream>

namespace CORE {

namespace {
CoreRuntimeHooks g_hooks;
}

void* allocateWithMalloc(CoreSizeType size, const void*, void*) { return std::malloc(size); }
void deallocateWithFree(void* p, CoreSizeType, const void*, void*) { std::free(p); }

void setCoreRuntimeHooks(const CoreRuntimeHooks& hooks) { g_hooks = hooks; }
const CoreRuntimeHooks& getCoreRuntimeHooks() { return g_hooks; }

CoreSession* coreCurrentSession() { return g_hooks.currentSession ? g_hooks.currentSession() : nullptr; }

CoreSession* coreCurrentSessionOrGlobal() {
  if (g_hooks.currentSessionOrGlobal) return g_hooks.currentSessionOrGlobal();
  return coreCurrentSession();
}

CoreSessionAllocatorCallbacks coreSessionAllocator(CoreSession* session) {
  if (g_hooks.sessionAllocator) {
    CoreSessionAllocatorCallbacks cb = g_hooks.sessionAllocator(session);
    if (cb.allocate && cb.deallocate) return cb;
  }
  CoreSessionAllocatorCallbacks cb;
  cb.allocate = &allocateWithMalloc;
  cb.deallocate = &deallocateWithFree;
  return cb;
}

bool coreMessageEnabled(MSGMGR_LEVEL level, CoreSession* session) {
  if (level == MSGMGR_NO_LEVEL) return false;
  if (!g_hooks.writeMessage) return false;
  return g_hooks.messageEnabled ? g_hooks.messageEnabled(session, level) : true;
}

void coreWriteMessage(MSGMGR_LEVEL level, const char* file, unsigned long line, const CoreChar* text,
                      CoreSession* session) {
  if (level != MSGMGR_NO_LEVEL && g_hooks.writeMessage)
    g_hooks.writeMessage(session, level, file, line, text ? text : L"");
  if (level == MSGMGR_FATAL_LEVEL) throw static_cast<const wchar_t*>(L"MSGMGR_FATAL");
}

void coreWriteSession(std::wostream& os, const CoreSession* session) {
  if (g_hooks.writeSession) {
    g_hooks.writeSession(os, session);
    return;
  }
  if (!session)
    os << L"<null>";
  else
    os << L"session@" << static_cast<const void*>(session);
}

}  // namespace CORE

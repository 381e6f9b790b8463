// The narrow interface through which the engine runtime below the supervisor
// (memory manager, strings, assertions, file helpers, sessions, threads, the
// thread pool, modules) reaches what the layers above it own: the session
// services, the message manager and the supervisor's profile, modules and
// time limits.
//
// core_common includes no folder above it: the supervisor layer installs these
// function pointers when the runtime starts (setCoreRuntimeHooks, from
// GlobalInit) and the runtime calls them. Every pointer may stay null; the
// fallbacks are:
//   - no session (all memory is accounted under the null session),
//   - allocation units from malloc/free,
//   - messages dropped,
//   - assertions written to std::wcerr as for a thread without session,
//   - no profile values (defaults), no time limit, no module bookkeeping.
#pragma once

#include <iosfwd>
#include <string>

#include "core_common/CoreMsgLevel.h"
#include "core_common/CoreTypes.h"

namespace CORE {

class CoreSession;     // the session layer's session (opaque here)
class SessionCounter;  // named per-session counters (SessionCounter.h)

// Allocation callbacks of a session (its SessionAllocator, session singleton 1).
using CoreAllocateCallback = void* (*)(CoreSizeType size, const void* callerAddress, void* userData);
using CoreDeallocateCallback = void (*)(void* p, CoreSizeType size, const void* callerAddress, void* userData);

struct CoreSessionAllocatorCallbacks {
  CoreAllocateCallback allocate = nullptr;
  void* allocateUserData = nullptr;
  CoreDeallocateCallback deallocate = nullptr;
  void* deallocateUserData = nullptr;
};

// The default callbacks of a session allocator: malloc and free.
void* allocateWithMalloc(CoreSizeType size, const void* callerAddress, void* userData);
void deallocateWithFree(void* p, CoreSizeType size, const void* callerAddress, void* userData);

struct CoreRuntimeHooks {
  // Calling thread's current session, or null. Must neither create nor bind a session.
  CoreSession* (*currentSession)() = nullptr;
  // Calling thread's current session; a thread without one is given the global
  // session (handleMissingSession, with its release assertion).
  CoreSession* (*currentSessionOrGlobal)() = nullptr;
  // Allocation callbacks of a session (its SessionAllocator, created on first use).
  CoreSessionAllocatorCallbacks (*sessionAllocator)(CoreSession* session) = nullptr;
  // Number of threads currently bound to a session (m_nNbOfThreads).
  CoreInt (*sessionThreadCount)(const CoreSession& session) = nullptr;
  // Writes a session as: name (or "<null>") "[" id "]"; "<null>" for a null pointer.
  void (*writeSession)(std::wostream& os, const CoreSession* session) = nullptr;
  // Whether a message of this level of the message manager's own module of a
  // session (null: the current session) passes.
  // Null: every level but MSGMGR_NO_LEVEL passes (the text is built and handed on).
  bool (*messageEnabled)(CoreSession* session, MSGMGR_LEVEL level) = nullptr;
  // Writes one complete message of the message manager's own module of a
  // session (null: the current session; file = source unit, line = source
  // line). Must not throw; the caller throws L"MSGMGR_FATAL" itself after a
  // fatal-level message.
  void (*writeMessage)(CoreSession* session, MSGMGR_LEVEL level, const char* file, unsigned long line,
                       const CoreChar* text) = nullptr;
  // Writes a failed assertion on a thread that has a session: switch file and
  // line on in the header of the manager's own module, force its level to
  // error for this message, red console colour, one error-level message made of
  // prefix + cond with file and line in the header, colour back, level back.
  // prefix is L"Release-Assertion failed: " or L"Assertion failed: ".
  void (*writeAssertion)(const CoreChar* prefix, const CoreChar* cond, const CoreChar* file,
                         unsigned long line) = nullptr;
  // The current session's SessionCounter (session singleton 10, created on first use).
  SessionCounter* (*sessionCounter)() = nullptr;
  // Text profile value of the current session's supervisor (section and key
  // compare without regard to case); writes the value or the default into out.
  void (*profileValue)(const CoreChar* section, const CoreChar* key, const CoreChar* defaultValue,
                       std::wstring& out) = nullptr;
  // Whether the current session's profile holds the key (section and key
  // compare without regard to case).
  bool (*hasProfileValue)(const CoreChar* section, const CoreChar* key) = nullptr;
  // Sets a text profile value in the current session's supervisor.
  void (*setProfileValue)(const CoreChar* section, const CoreChar* key, const CoreChar* value) = nullptr;
  // The name of the current session's trace file (opened first when tracing is
  // on and none is open), or "NO_TRACEFILE_OPEN".
  void (*traceFileName)(std::wstring& out) = nullptr;
  // Switches the current session's trace output off: the trace file is
  // closed and removed.
  void (*traceOutOff)() = nullptr;
  // The supervisor's optimize time left for the calling thread, in seconds.
  CoreDouble (*remainingOptimizeTime)() = nullptr;
  // Gives the calling thread a time limit of its own (seconds), and takes it back.
  void (*setThreadLocalOptimizeTime)(CoreDouble seconds) = nullptr;
  void (*restoreThreadLocalOptimizeTime)() = nullptr;
  // The next instance id of a module of the current session (2, 3, ...).
  CoreInt (*nextModuleInstanceId)() = nullptr;
  // First step of a session's clear: the session's modules are dropped (its
  // supervisor's module manager is cleared, when the session has a supervisor).
  void (*clearSessionModules)(CoreSession& session) = nullptr;
  // Time-stamp text of the current session (m_pcTimestamp).
  const CoreChar* (*sessionTimestamp)() = nullptr;
  // Takes (true) or releases (false) the current session's thread-pool lock
  // (m_poolLock) if the session has a thread pool; GarbageCollection holds it.
  void (*sessionPoolLock)(bool acquire) = nullptr;
  // Whether the process runs as an executable of its own (GlobalMode standalone).
  bool (*isStandalone)() = nullptr;
  // Whether the current session's message manager writes to the console (for ConsoleColor).
  bool (*consoleOutput)() = nullptr;
};

// Installs the hooks (copied). Called by the session layer at library start,
// before any other thread runs; calling it again replaces them.
void setCoreRuntimeHooks(const CoreRuntimeHooks& hooks);
// The hooks in force.
const CoreRuntimeHooks& getCoreRuntimeHooks();

// Convenience wrappers over the hooks with their fallbacks.
CoreSession* coreCurrentSession();
CoreSession* coreCurrentSessionOrGlobal();
CoreSessionAllocatorCallbacks coreSessionAllocator(CoreSession* session);
bool coreMessageEnabled(MSGMGR_LEVEL level, CoreSession* session = nullptr);
// Writes a message of the message manager's own module of a session (null:
// the current session); a fatal-level message throws the wide text
// L"MSGMGR_FATAL" (const wchar_t*) afterwards, also when it was dropped.
void coreWriteMessage(MSGMGR_LEVEL level, const char* file, unsigned long line, const CoreChar* text,
                      CoreSession* session = nullptr);
void coreWriteSession(std::wostream& os, const CoreSession* session);

}  // namespace CORE

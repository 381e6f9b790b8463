// The C runtime interface of libz3rk: tracing, worker threads, version texts
// and clean-up of old work directories. No exception leaves these functions;
// failures are written as one line on standard error.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "core_common/CoreFileUtils.h"
#include "core_common/CoreMemoryManager.h"
#include "core_common/CoreSession.h"
#include "core_common/CoreThreadPool.h"
#include "core_common/CoreUtfConverter.h"
#include "core_extlib/CoreRuntimeExports.h"
#include "core_supervisor/CoreMsgMgr.h"
#include "core_version/CoreVersion.h"

using namespace CORE;

namespace {

// Flushed at once so that the line is out even if the process ends abnormally right after it.
void printFailure(const char* text, const std::string& detail = std::string()) {
  std::fprintf(stderr, "%s%s\n", text, detail.c_str());
  std::fflush(stderr);
}

// Goes through c_str(), so text behind an embedded zero is dropped. The result is an own
// std::string and outlives the temporary narrow string.
std::string narrow(const CoreChar* s) {
  CoreAsciiString n = coreCharNarrow(s);
  return std::string(n.c_str());
}

// Copies text (narrowed, '?' for characters without a narrow form) to buffer
// at offset, cut so that a terminating zero always fits.
void convertStringToBuffer(const CoreChar* text, char* buffer, std::size_t bufferSize, std::size_t bufferOffset) {
  // This test also covers bufferSize 0. Without it the subtraction for room below would wrap round
  // to a huge unsigned value and the copy would no longer be bounded.
  if (!buffer || bufferOffset >= bufferSize) return;
  std::string n = narrow(text);
  std::size_t len = std::strlen(n.c_str());
  // One byte is kept back for the terminating zero. With bufferSize 8, offset 4 and the text
  // "abcdef", room is 3: "abc" goes to indexes 4 to 6 and the zero to index 7.
  std::size_t room = bufferSize - bufferOffset - 1;
  if (len > room) len = room;
  std::memcpy(buffer + bufferOffset, n.c_str(), len);
  buffer[bufferOffset + len] = 0;
}

// A thread without a session, or with the global one, works in a temporary
// session "dummy" for the duration of the call.
class TemporarySession {
public:
  // Binds a new session only when one is needed; on a thread with a session of its own, m_pSession
  // stays null and the destructor does nothing.
  TemporarySession() {
    if (!CoreSession::hasSession() || CoreSession::hasGlobalSession()) {
      m_pSession = new CoreSession(L"dummy");
      CoreSession::setSession(m_pSession);
    }
  }
  ~TemporarySession() {
    if (!m_pSession) return;
    try {
      // The session is cleared while it is still bound to the thread, then unbound, then deleted.
      // What clear or setSession throws is swallowed, because a destructor must not throw, and the
      // delete below runs in either case.
      m_pSession->clear(true, true);
      CoreSession::setSession(nullptr);
    } catch (...) {
    }
    delete m_pSession;
  }
  // A copy would hold the same pointer, and the session would be cleared and deleted twice.
  TemporarySession(const TemporarySession&) = delete;
  TemporarySession& operator=(const TemporarySession&) = delete;

private:
  // Null means that the thread's own session is in use and there is nothing to undo.
  CoreSession* m_pSession = nullptr;
};

// Works on the session bound to the calling thread. The callers here first check hasSession() or
// have just bound one.
CoreThreadPool& sessionPool() { return CoreSession::getSession().getSessionSingleton<ThreadPoolSessionSingleton>(); }

}  // namespace

namespace CORE_EXT {

// Binds the calling thread to the session passed as user data and hands it to that session's pool.
// Returns 225 for null user data and 226 when the thread already has a session. The result 0
// covers the rest: an inactive session, a finished worker and a caught exception.
unsigned long newThreadForThreadPool(void* pThreadFuncUserData) {
  if (!pThreadFuncUserData) return 225;
  auto* s = static_cast<CoreSession*>(pThreadFuncUserData);
  // Checked before the session is bound or used: a thread that arrives when its session is no
  // longer active just ends, without an error code.
  if (!CoreSession::isSessionActive(s)) return 0;
  if (CoreSession::hasSession()) return 226;
  try {
    CoreSession::setSession(s);
    CoreMessageManager& m = getMsgMgr();
    m.initMessage(m, MSGMGR_INFO_LEVEL, __LINE__, L"core_extlib/core_exports")
        << L"newThreadForThreadPool: received thread " << static_cast<unsigned long long>(getThreadId())
        << L" as worker" << MsgEndline;
    // The pool is found through the session bound above, so setSession has to come first. When the
    // call returns, the thread is unbound and goes back to its host without a session.
    sessionPool().addAsWorkerThread(nullptr);
    CoreSession::setSession(nullptr);
  } catch (...) {
    printFailure("newThreadForThreadPool: fatal exception occurred");
  }
  return 0;
}

}  // namespace CORE_EXT

extern "C" {

Z3RK_EXPORT void setTraceLevel(int tLevel) {
  // The cast lets one comparison check both ends of the range 0 to 7: -1 becomes 4294967295 and is
  // rejected like 8. A rejected level or a missing session is ignored without a message.
  if (!CoreSession::hasSession() || static_cast<unsigned>(tLevel) > 7u) return;
  try {
    getMsgMgr().setLevel(static_cast<MSGMGR_LEVEL>(tLevel));
  } catch (const std::logic_error& e) {
    printFailure("caught logic_error in MsgMgr.setLevel: ", e.what());
  } catch (...) {
    printFailure("caught unknown exception in MsgMgr.setLevel");
  }
}

Z3RK_EXPORT void setTraceFile(bool b) {
  // The setting belongs to the session's message manager, so without a session there is nothing to
  // switch and the call has no effect.
  if (!CoreSession::hasSession()) return;
  try {
    getMsgMgr().setTraceOut(b ? ON : OFF);
  } catch (const std::logic_error& e) {
    printFailure("caught logic_error in MsgMgr.setTraceOut: ", e.what());
  } catch (...) {
    printFailure("caught unknown exception in MsgMgr.setTraceOut");
  }
}

Z3RK_EXPORT void setConsoleOut(bool b) {
  if (!CoreSession::hasSession()) return;
  try {
    getMsgMgr().setConsoleOut(b ? ON : OFF);
  } catch (const std::logic_error& e) {
    printFailure("caught logic_error in MsgMgr.setConsoleOut: ", e.what());
  } catch (...) {
    printFailure("caught unknown exception in MsgMgr.setConsoleOut");
  }
}

// Passes on the result of the pool's reduction. -1 stands both for a missing session and for an
// exception; only the exception also writes a line on standard error.
Z3RK_EXPORT int releaseIdleThreads() {
  if (!CoreSession::hasSession()) return -1;
  try {
    return static_cast<int>(sessionPool().reduceToMinimalNumberOfThreads());
  } catch (...) {
    printFailure("caught exception in releaseIdleThreads");
    return -1;
  }
}

Z3RK_EXPORT int getNrOfThreads() {
  if (!CoreSession::hasSession()) return -1;
  try {
    return static_cast<int>(sessionPool().getNrOfThreads());
  } catch (...) {
    printFailure("caught exception in getNrOfThreads");
    return -1;
  }
}

void setProcessMemoryLimitInBytes(std::size_t newLimit) {
  // Without a memory manager the limit is dropped, not kept for later.
  if (auto* mm = CoreMemoryManager::getMemMgr()) mm->setProcessMemoryLimitInBytes(newLimit);
}

Z3RK_EXPORT void getPatchInfoString(char* output, std::size_t bufferSize) {
  try {
    TemporarySession ts;
    // The inner handlers run while the temporary session is still bound. Exceptions from creating
    // that session, from a handler itself or of other kinds reach the outer catch.
    try {
      CoreString p = CORE::getPatchInfoString();
      if (bufferSize != 0) convertStringToBuffer(p.c_str(), output, bufferSize, 0);
    } catch (const std::logic_error& e) {
      printFailure("caught logic_error in getPatchInfoString: ", e.what());
    } catch (const wchar_t* s) {
      printFailure("caught C-string exception in getPatchInfoString: ", narrow(s));
    }
  } catch (...) {
    printFailure("caught unknown exception in getPatchInfoString");
  }
}

static void versionText(char* output, std::size_t bufferSize) {
  try {
    // The text is written in two steps: the file name with a blank, then the version directly
    // behind it, starting on the first part's terminating zero.
    CoreString first = CORE::getOriginalFilenameString() + L" ";
    if (bufferSize == 0) return;
    convertStringToBuffer(first.c_str(), output, bufferSize, 0);
    std::size_t p = std::strlen(output);
    CoreString v = CORE::getVersionString();
    // If the first part already filled the buffer, p is bufferSize - 1. The second copy then has
    // no room and only writes the zero again, so the result is a cut but terminated text.
    if (p < bufferSize) convertStringToBuffer(v.c_str(), output, bufferSize, p);
  } catch (const std::logic_error& e) {
    printFailure("caught logic_error in getVersionString: ", e.what());
  } catch (const wchar_t* s) {
    printFailure("caught C-string exception in getVersionString: ", narrow(s));
  }
}

// Uses the same handlers as versionText. Other exceptions pass on to the exported function, which
// catches everything.
static void versionJson(char* output, std::size_t bufferSize) {
  try {
    CoreString j = CORE_EXT::getVersionStringJSON();
    if (bufferSize != 0) convertStringToBuffer(j.c_str(), output, bufferSize, 0);
  } catch (const std::logic_error& e) {
    printFailure("caught logic_error in getVersionString: ", e.what());
  } catch (const wchar_t* s) {
    printFailure("caught C-string exception in getVersionString: ", narrow(s));
  }
}

Z3RK_EXPORT void getVersionString(char* output, std::size_t bufferSize) {
  try {
    TemporarySession ts;
    versionText(output, bufferSize);
  } catch (...) {
    printFailure("caught unknown exception in getVersionString");
  }
}

void getVersionStringFormatted(char* output, std::size_t bufferSize, int format) {
  try {
    TemporarySession ts;
    // 1 selects the plain text and 2 the JSON form. With another value nothing is written, so the
    // caller's buffer keeps its old content.
    if (format == 1)
      versionText(output, bufferSize);
    else if (format == 2)
      versionJson(output, bufferSize);
  } catch (...) {
    printFailure("caught unknown exception in getVersionString");
  }
}

Z3RK_EXPORT void getJExtLibVersion(char* output, std::size_t bufferSize) {
  try {
    // Unlike the other version functions, this one makes no temporary session. A thread without a
    // session gets an empty string.
    if (CoreSession::hasSession() && bufferSize != 0) {
      CoreStringNoMemMgr v = CORE::getJExtLibVersionString();
      convertStringToBuffer(v.c_str(), output, bufferSize, 0);
    } else if (bufferSize != 0 && output) {
      output[0] = 0;
    }
  } catch (const std::logic_error& e) {
    printFailure("caught logic_error in getJExtLibVersion: ", e.what());
  } catch (const wchar_t* s) {
    printFailure("caught C-string exception in getJExtLibVersion: ", narrow(s));
  } catch (...) {
    printFailure("caught unknown exception in getJExtLibVersion");
  }
}

Z3RK_EXPORT void deleteFileByRetentionPeriod(int nRetentionPeriod, const char* directory) {
  if (!directory) return;
  if (nRetentionPeriod < 0) {
    // A negative period would put the bound in the future and remove every
    // directory: refused.
    printFailure("deleteFileByRetentionPeriod: negative retention period refused");
    return;
  }
  try {
    TemporarySession ts;
    try {
      long long now = static_cast<long long>(std::time(nullptr));
      // Computed in 64 bits, because from 24856 days on the number of seconds no longer fits into
      // a 32-bit int.
      long long span = static_cast<long long>(nRetentionPeriod) * 86400LL;
      // A period that reaches back beyond the epoch is clamped to 0 instead of giving a negative
      // time. With now = 1000000, 7 days (604800 s) give the bound 395200, while 12 days (1036800
      // s) give 0.
      std::time_t bound = static_cast<std::time_t>(span > now ? 0 : now - span);
      std::tm day{};
      localtime_r(&bound, &day);
      // The pattern gives two digits for the day, two for the month and four for the year in local
      // time: eight characters and a zero, which fit into the 16 bytes.
      char dateText[16];
      std::strftime(dateText, sizeof dateText, "%d%m%Y", &day);
      CoreStringNoMemMgr dir = CoreUTF8ToUTF32NoMemMgr(directory);
      CoreString date = coreCharWiden(dateText);
      deleteFilesByDate(date.c_str(), dir.c_str());
    } catch (const std::bad_alloc&) {
      printFailure("caught bad_alloc exception");
    } catch (const std::logic_error& e) {
      printFailure("caught logic_error in deleteFileByRetentionPeriod: ", e.what());
    } catch (const wchar_t* s) {
      printFailure("caught C-string exception in deleteFileByRetentionPeriod: ", narrow(s));
    }
  } catch (...) {
    printFailure("caught unknown exception in deleteFileByRetentionPeriod");
  }
}

}  // extern "C"

/*
 * Puts one engine session behind the optimizer interface and provides the C function that creates
 * such objects. The constructor binds the session to the calling thread, installs the callbacks
 * and creates the table store and the output interface; clear() undoes this, both for the
 * destructor and for a creation that fails. Parameter calls go to the supervisor of the thread's
 * current session. Input and runs go through CoreExtOptimizerMain under optimizerGuarded, which
 * turns exceptions into return codes. The thread callback is only stored and reaches the engine
 * with the next execute, so it must be set before that.
 */
#include "core_extoptimizer/CoreExtOptimizerImpl.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

#include "core_common/CoreException.h"
#include "core_common/CoreMemoryManager.h"
#include "core_common/CoreSession.h"
#include "core_extoptimizer/CoreExtOptimizerMain.h"
#include "core_extoptimizer/CoreExtOutputItf.h"
#include "core_supervisor/CoreMsgMgr.h"
#include "core_supervisor/CoreSuperVisor.h"
#include "vedivodo_extlib/vedivodo_extlib_rmitf.h"

namespace CORE_EXT {

namespace {
const wchar_t* const kOptimizerSrc = L"core_extlib/core_extoptimizer";

// Looks up the session bound to the calling thread, not the optimizer's own m_pCoreSession. The
// parameter methods therefore belong on the thread that created the optimizer.
CORE::CoreSuperVisor& optimizerSuperVisor() {
  return CORE::CoreSession::getSession().getSessionSingleton<CORE::CoreSuperVisor>();
}

std::wstring optimizerWiden(const char* text) {
  const CORE::CoreString w = CORE::coreCharWiden(text);
  return std::wstring(w.begin(), w.end());
}

std::string optimizerNarrow(const std::wstring& text) {
  const CORE::CoreAsciiString n = CORE::coreCharNarrow(text.c_str());
  return std::string(n.begin(), n.end());
}

void optimizerError(const std::wstring& text, unsigned long long line) {
  CORE::CoreMessageManager& m = CORE::getMsgMgr();
  m.initMessage(m, CORE::MSGMGR_ERROR_LEVEL, line, kOptimizerSrc) << text << CORE::MsgEndline;
}

// Runs f, reporting what it throws the way a run reports it; the code of the
// exception kind, or -1 when nothing was thrown.
template <class F>
int optimizerGuarded(F&& f) {
  try {
    f();
    // Callers recognise success by a negative value, so this scheme needs exception codes that are
    // not negative.
    return -1;
  } catch (const CORE::CheckException& e) {
    optimizerError(std::wstring(L"<!> CheckException: ") + e.getMessage(), __LINE__);
    return CORE::CORE_MAIN_EXCEPTION_CHECK;
  } catch (const CORE::CoreException& e) {
    optimizerError(std::wstring(L"<!> CORE EXCEPTION: ") + e.getMessage(), __LINE__);
    return CORE::CORE_MAIN_EXCEPTION_CORE;
  } catch (const std::bad_alloc&) {
    // Gives no message, since building one would need memory again. The handler has to stand
    // before the one for std::exception, the base class of bad_alloc, or it would never be
    // reached.
    return CORE::CORE_MAIN_EXCEPTION_BAD_ALLOC;
  } catch (const wchar_t* s) {
    // A thrown pointer may be null, and appending null to a wstring is undefined, hence the
    // substitute text.
    optimizerError(std::wstring(L"<!> C-STRING EXCEPTION: ") + (s ? s : L"<null>"), __LINE__);
    return CORE::CORE_MAIN_EXCEPTION_CHAR;
  } catch (const std::exception& e) {
    optimizerError(L"<!> STL EXCEPTION: " + optimizerWiden(e.what()), __LINE__);
    return CORE::CORE_MAIN_EXCEPTION_STD;
  } catch (...) {
    optimizerError(L"<!> General exception with no further info.", __LINE__);
    return CORE::CORE_MAIN_EXCEPTION_ALL;
  }
}
}  // namespace

void l_splitParameterNameIntoSectionAndName(const std::wstring& name, std::wstring& section, std::wstring& key) {
  // The defaults hold for names that cannot be split. "A/B" gives section A and key B, and "A/B/C"
  // gives A and "B/C". "B" gives LIBRARY and B, and "A/" stays whole as the key in LIBRARY. "/B"
  // gives an empty section and key B.
  section = L"LIBRARY";
  key = name;
  const std::size_t slash = name.find(L'/');
  if (name.empty() || slash == std::wstring::npos || slash + 1 == name.size()) return;
  section = name.substr(0, slash);
  key = name.substr(slash + 1);
}

CoreExtOptimizerImpl::CoreExtOptimizerImpl(const char* pcApp, traceCallback traceCb, void* traceUserData,
                                           allocateCallback allocCb, void* allocUserData, deallocateCallback deallocCb,
                                           void* deallocUserData) {
  // Checked before a session exists, so nothing has to be undone. CreateOptimizer reports the
  // logic_error and returns null.
  if (!pcApp) throw std::logic_error("basic_string: construction from null is not valid");
  m_sApp = pcApp;
  m_pCoreSession = new CORE::CoreSession(L"CoreExtOptimizer");
  try {
    CORE::CoreSession::setSession(m_pCoreSession);
  } catch (...) {
    // The thread holds a session of its own: this one never was bound.
    delete m_pCoreSession;
    // clear() is not used on this path: its setSession(nullptr) would unbind the session that the
    // thread already had.
    m_pCoreSession = nullptr;
    throw;
  }
  try {
    // If only one of the two callbacks is given, both are ignored without a message.
    if (allocCb && deallocCb)
      m_pCoreSession->getSessionSingleton<CORE::SessionAllocator>().setAllocDeallocCallbacks(
          allocCb, allocUserData, deallocCb, deallocUserData);
    CORE::CoreMessageManager& msg = m_pCoreSession->getSessionSingleton<CORE::CoreMessageManager>();
    if (traceCb) {
      msg.setTraceCallbackUTF8(traceCb, traceUserData);
      // Kept here in addition to the message manager, because reportDirect must reach the host
      // without going through the session.
      m_pTraceCallback = traceCb;
      m_pTraceCallbackUserData = traceUserData;
    }
    m_pVedivodO = RM_EXT::createVedivodOInstance();
    m_pOutputItf = new CoreExtOutputItf(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    msg.setConsoleOut(CORE::OFF);
    m_sZipFileName = optimizerNarrow(std::wstring(CORE_EXT::getZipFileName().c_str()));
  } catch (...) {
    // A creation that fails leaves no session behind.
    clear();
    // The destructor does not run for an object whose constructor throws, so the clean-up has to
    // happen here before the exception goes on.
    throw;
  }
}

CoreExtOptimizerImpl::~CoreExtOptimizerImpl() {
  try {
    // The memory report comes before clear(), while the session still exists. A bad_alloc or
    // logic_error from it is reported and does not keep clear() from running.
    if (CORE::CoreMemoryManager* mm = CORE::CoreMemoryManager::getMemMgr()) mm->report();
  } catch (const std::bad_alloc&) {
    reportDirect("~CoreExtOptimizerImpl caught std::bad_alloc", "~CoreExtOptimizerImpl caught std::bad_alloc",
                 __LINE__);
  } catch (const std::logic_error& e) {
    reportDirect("~CoreExtOptimizerImpl caught std::logic_error",
                 std::string("~CoreExtOptimizerImpl caught std::logic_error ") + e.what(), __LINE__);
  }
  clear();
}

// Reports without the message manager, so it also works while the session is being taken down. The
// callback receives the fixed text only; the details in stderrLine appear only when no callback is
// set.
void CoreExtOptimizerImpl::reportDirect(const char* callbackText, const std::string& stderrLine, int line) const {
  if (m_pTraceCallback)
    m_pTraceCallback(CORE::MSGMGR_FATAL_LEVEL, callbackText, __FILE__, line, m_pTraceCallbackUserData);
  else
    std::fprintf(stderr, "%s\n", stderrLine.c_str());
}

// Releases in reverse order of creation: output interface, table store, session. Pointers are set
// to null once their object is gone, so a second call does not release it twice.
void CoreExtOptimizerImpl::clear() {
  delete m_pOutputItf;
  m_pOutputItf = nullptr;
  try {
    RM_EXT::deleteVedivodOInstance(m_pVedivodO);
    m_pVedivodO = nullptr;
    if (m_pCoreSession) {
      // The session is emptied while it is still the thread's current one, and unbound before the
      // delete so that the thread keeps no pointer to a deleted session.
      m_pCoreSession->clear(true, true);
      CORE::CoreSession::setSession(nullptr);
      delete m_pCoreSession;
      m_pCoreSession = nullptr;
    }
  } catch (const std::bad_alloc&) {
    reportDirect("clear caught std::bad_alloc", "clearcaught std::bad_alloc", __LINE__);
  } catch (const std::logic_error& e) {
    reportDirect("clear caught std::logic_error", std::string("clear caught std::logic_error ") + e.what(), __LINE__);
  }
}

const char* CoreExtOptimizerImpl::getSessionId() {
  // Fetched once and kept in the member, so the returned pointer stays valid as long as the
  // optimizer lives, and later calls give the same text.
  if (m_sessionId.empty()) m_sessionId = optimizerNarrow(CORE::getMsgMgr().getTraceFileTimeStamp());
  return m_sessionId.c_str();
}

void CoreExtOptimizerImpl::setParameter(const char* name, const char* value) {
  if (!name) return;
  try {
    std::wstring section, key;
    l_splitParameterNameIntoSectionAndName(optimizerWiden(name), section, key);
    // A null value is passed on as null and not turned into an empty string, so the supervisor can
    // tell the two apart.
    if (value) {
      const std::wstring v = optimizerWiden(value);
      optimizerSuperVisor().setProfileValue(section.c_str(), key.c_str(), v.c_str());
    } else {
      optimizerSuperVisor().setProfileValue(section.c_str(), key.c_str(), static_cast<const CORE::CoreChar*>(nullptr));
    }
  } catch (const std::logic_error&) {
  }
}

bool CoreExtOptimizerImpl::getParameter(const char* name, char* valueBuffer, std::size_t valueBufferSize) const {
  // Clearing the whole buffer first gives an empty string on each path that returns false, and
  // supplies the terminating zero for the copy below.
  if (valueBuffer && valueBufferSize) std::memset(valueBuffer, 0, valueBufferSize);
  if (!name) return false;
  try {
    std::wstring section, key;
    l_splitParameterNameIntoSectionAndName(optimizerWiden(name), section, key);
    CORE::CoreSuperVisor& sv = optimizerSuperVisor();
    if (!sv.hasProfileValue(section.c_str(), key.c_str())) return false;
    const std::string v = optimizerNarrow(sv.getProfileValue(section.c_str(), key.c_str(), L""));
    // Copies at most valueBufferSize - 1 bytes: the value "abcdef" in a buffer of 4 becomes "abc"
    // and a zero. The result is true for a cut value too, and also without a buffer, so a host can
    // merely ask whether a parameter is set.
    if (valueBuffer && valueBufferSize) std::memcpy(valueBuffer, v.data(), std::min(v.size(), valueBufferSize - 1));
    return true;
  } catch (const std::logic_error&) {
    return false;
  }
}

bool CoreExtOptimizerImpl::setParameterFromFile(const char* paramFileName) {
  if (!paramFileName) return false;
  return optimizerSuperVisor().readIniFile(optimizerWiden(paramFileName).c_str(), false);
}

void CoreExtOptimizerImpl::traceParameter() { optimizerSuperVisor().showOptions(false); }

void CoreExtOptimizerImpl::setMessageCallback(messageCallback cb, void* userData) {
  m_pOutputItf->setMessageCallback(cb, userData);
}
void CoreExtOptimizerImpl::setCheckForStopCallback(checkForStopCallback cb, void* userData) {
  m_pOutputItf->setCheckForStopCallback(cb, userData);
}
void CoreExtOptimizerImpl::setProgressInfoCallback(progressInfoCallback cb, void* userData) {
  m_pOutputItf->setProgressInfoCallback(cb, userData);
}

void CoreExtOptimizerImpl::setThreadFunctionCallback(threadFuncCallback cb, void* userData) {
  // Only replacing one callback by another is refused; the first one then stays in force. Passing
  // null is accepted and clears both fields, after which a new callback can be set.
  if (m_pThreadFuncCallback && cb) {
    optimizerError(L"Setting the thread function callback more than once is not allowed", __LINE__);
    return;
  }
  m_pThreadFuncCallback = cb;
  m_pThreadFuncCallbackUserData = cb ? userData : nullptr;
}

bool CoreExtOptimizerImpl::getInputDataFromFile(const char* inputFilePath) {
  bool ok = false;
  const int code = optimizerGuarded([&] {
    const std::wstring name = optimizerWiden(inputFilePath);
    ok = CoreExtOptimizerMain::readInFile(name.c_str());
  });
  // True needs both: no exception and a successful read. The kind of exception is not returned; it
  // shows only in the messages of optimizerGuarded.
  return code < 0 && ok;
}

int CoreExtOptimizerImpl::execute(int nMaxRuntime) {
  int result = CORE::CORE_MAIN_FAILED;
  const int code = optimizerGuarded([&] {
    // A new frame is made for each run and destroyed inside the guarded call, so exceptions from
    // its construction are turned into codes as well. It takes the thread callback as it is set at
    // this moment.
    CoreExtOptimizerMain frame(static_cast<long long>(nMaxRuntime), m_pThreadFuncCallback,
                               m_pThreadFuncCallbackUserData);
    result = static_cast<int>(frame.execute());
  });
  // The frame's own result counts only when nothing was thrown. After a bad_alloc, for example,
  // the caller gets CORE_MAIN_EXCEPTION_BAD_ALLOC and not the preset CORE_MAIN_FAILED.
  return code < 0 ? result : code;
}

}  // namespace CORE_EXT

extern "C" CORE_EXT::CoreExtOptimizer* CreateOptimizer(const char* pcApp, CORE_EXT::traceCallback traceCallback,
                                                       void* traceCallbackUserData,
                                                       CORE_EXT::allocateCallback allocateCallback,
                                                       void* allocateCallbackUserData,
                                                       CORE_EXT::deallocateCallback deallocateCallback,
                                                       void* deallocateCallbackUserData) {
  try {
    // Ownership passes to the host, which gives the object back through release().
    return new CORE_EXT::CoreExtOptimizerImpl(pcApp, traceCallback, traceCallbackUserData, allocateCallback,
                                              allocateCallbackUserData, deallocateCallback, deallocateCallbackUserData);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "CreateOptimizer: caught std::bad_alloc\n");
  } catch (const std::logic_error& e) {
    std::fprintf(stderr, "CreateOptimizer: caught std::logic_error %s\n", e.what());
  }
  // Reached only after one of the handlers above. The constructor has by then undone its own work,
  // so the host has nothing to release.
  return nullptr;
}

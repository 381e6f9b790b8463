/*
 * Builds log messages one at a time per manager and delivers them to the console, the trace file
 * and a callback. initMessage takes the message lock, filters by the module's channel and writes
 * the header into m_buffer; exitMessage delivers the text and releases the lock, so every opened
 * message must be ended on its own thread. Channels hold output settings per module, copied from
 * the manager's own. Standalone managers share one trace file, others have their own. Init must
 * precede the first manager and Clear must follow the last. Locks are taken in the order message,
 * output, trace.
 */
#include "core_supervisor/CoreMsgMgr.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <iostream>
#include <locale>

#include "core_common/CoreCodeCvt.h"
#include "core_common/CoreSession.h"
#include "core_common/CoreThread.h"
#include "core_supervisor/CoreSuperVisor.h"

namespace CORE {

namespace {
const wchar_t* const kMsgSrc = L"core_supervisor/core_msgmgr";

// Process-wide defaults and shared output state.
MSGMGR_SWITCH cnTraceOut = ON;
// These defaults are copied into a manager's own channel when it is constructed; changing them
// later does not affect existing managers.
MSGMGR_LEVEL cnMsgLvl = MSGMGR_INFO_LEVEL;
MSGMGR_SWITCH cnConsoleOut = OFF;
MSGMGR_SWITCH cnSessionIdOut = OFF;
// Null before Init and after Clear, which is why users test it first. It serializes the output of
// all managers in the process.
CoreMutex* s_pMutexGlobalTraceOut = nullptr;
// Set by Init in both modes; it allows a failure to open the trace file to be reported on the
// console.
bool s_bConsole = false;
TraceOutInfo* s_pTraceOut = nullptr;
// Number of managers attached to s_pTraceOut, changed under the global mutex.
long long s_nGlobalTraceOutUsers = 0;

const wchar_t* const s_pcTraceFileName = L"mobrat_trace";
const wchar_t* const s_pcTraceFileExt = L".log";
const wchar_t* const s_pcNoTraceFile = L"NO_TRACEFILE_OPEN";

// The console is the process's standard output in seven-bit form: what the
// ASCII conversion of the console's locale writes ('?' for every character
// outside ASCII). The bytes are written here rather than through the wide
// standard output: that stream is synchronised with C's stdout, so it
// ignores the conversion facet, and its first write makes stdout a wide
// stream, after which glibc drops every byte the host or the engine's own
// reports write to stdout (their output would be lost).
void writeConsole(const std::wstring& s) {
  std::string a(s.size(), '?');
  for (std::size_t i = 0; i < s.size(); ++i)
    if (s[i] >= 0 && s[i] < 128) a[i] = static_cast<char>(s[i]);
  std::fwrite(a.data(), 1, a.size(), stdout);
  std::fflush(stdout);
}

// The standalone console: the standard wide output gets the classic locale
// with the seven-bit conversion.
void createStandaloneConsole() {
  // Init may run more than once, but the locale is set just the first time.
  static bool made = false;
  if (made) return;
  made = true;
  std::wcout.imbue(std::locale(std::locale::classic(), new CoreASCIICodeCvt));
}

void writeFile(std::FILE* f, const std::wstring& s) {
  std::string u = RT::toUtf8(s);
  std::fwrite(u.data(), 1, u.size(), f);
  // Flushing after each message keeps the file up to date even if the process ends abruptly.
  std::fflush(f);
}

// The returned text ends with a newline; the banners rely on it to start their next line.
std::wstring asciiTime() {
  std::time_t t = std::time(nullptr);
  std::tm tmv{};
  localtime_r(&t, &tmv);
  char buf[64];
  std::strftime(buf, sizeof buf, "%a %b %e %H:%M:%S %Y\n", &tmv);
  return RT::widen(buf);
}

// stat follows symbolic links, so a link to a directory is accepted. Any failure, such as a
// missing path or no permission, counts as no directory.
bool isDirectory(const std::wstring& p) {
  struct stat st {};
  return ::stat(RT::toUtf8(p).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool fileExists(const std::wstring& p) {
  struct stat st {};
  return ::stat(RT::toUtf8(p).c_str(), &st) == 0;
}
}  // namespace

const wchar_t* msgLevelTag(unsigned int level) {
  // Indexed by the numeric level, so the order must match the values of MSGMGR_LEVEL: 3 gives "<w>
  // ", and 8 or more gives "<?> ".
  static const wchar_t* const tags[] = {L"<-> ", L"<!> ", L"<e> ", L"<w> ", L"<i> ", L"<0> ", L"<1> ", L"<2> "};
  return level < 8 ? tags[level] : L"<?> ";
}

CoreMessageManager& getMsgMgr() { return CoreSession::getSession().getSessionSingleton<CoreMessageManager>(); }

// The lock is not deleted here; it belongs to whoever created it and must outlive this object.
TraceOutInfo::~TraceOutInfo() {
  if (stream) std::fclose(stream);
  delete[] pcTraceFileName;
}

// ---------------------------------------------------------------- process-wide

void CoreMessageManager::Init(GlobalMode mode) {
  // A repeated Init keeps the existing mutex and trace output, since running managers may hold
  // pointers to them.
  if (!s_pMutexGlobalTraceOut) s_pMutexGlobalTraceOut = new CoreMutex(L"MsgMgrGlobalTraceOut");
  if (mode == library) {
    // Library mode starts silent: neither trace file nor console, and messages carry the session
    // id.
    cnTraceOut = OFF;
    cnMsgLvl = MSGMGR_INFO_LEVEL;
    cnConsoleOut = OFF;
    cnSessionIdOut = ON;
  } else {
    createStandaloneConsole();
  }
  s_bConsole = true;
  if (!s_pTraceOut) s_pTraceOut = new TraceOutInfo(s_pMutexGlobalTraceOut);
}

void CoreMessageManager::Clear() {
  // Managers sharing the trace output must be gone by now; remaining ones are reported on stderr,
  // as no manager can be relied on for logging here.
  if (s_nGlobalTraceOutUsers != 0)
    std::fprintf(stderr, "CoreMessageManager::Clear() called but still %lld MsgMgr-instances active!\n",
                 s_nGlobalTraceOutUsers);
  // The trace output goes before the mutex it refers to.
  delete s_pTraceOut;
  s_pTraceOut = nullptr;
  s_bConsole = false;
  delete s_pMutexGlobalTraceOut;
  s_pMutexGlobalTraceOut = nullptr;
}

// ---------------------------------------------------------------- one manager

CoreMessageManager::CoreMessageManager()
    : CoreBasicModule(L"MsgMgr", 0),
      m_nState(MSGMGR_NOT_INIT),
      m_pcCurFile(nullptr),
      m_nCurLine(0),
      m_nCurLevel(MSGMGR_NO_LEVEL),
      m_pCurModule(nullptr),
      m_pFreezor(new CoreMutex(L"MsgMgr Freezor")),
      m_bDummyMessage(false),
      m_bErrorsOccured(false),
      m_pTraceCallbackUTF8(nullptr),
      m_pTraceCallbackUserData(nullptr),
      m_nTraceCallbackLevel(MSGMGR_INFO_LEVEL),
      m_pTraceOut(nullptr),
      m_pOwnTraceLock(nullptr),
      m_mutexChannels(L"CoreChannelHandler") {
  // Sharing needs both standalone mode and a finished Init. In every other case the manager gets a
  // trace output and lock of its own, and m_pOwnTraceLock being set tells the destructor so.
  if (getGlobalMode() == standalone && s_pTraceOut) {
    CoreMutex::Locker l(s_pMutexGlobalTraceOut);
    m_pTraceOut = s_pTraceOut;
    ++s_nGlobalTraceOutUsers;
  } else {
    m_pOwnTraceLock = new CoreMutex(L"MsgMgrSessionTraceOut");
    m_pTraceOut = new TraceOutInfo(m_pOwnTraceLock);
  }
  CoreChannelInfo ch{cnTraceOut, cnConsoleOut,     OFF, ON, ON, OFF, ON, OFF, ON, cnSessionIdOut,
                     cnMsgLvl,   GUIMSG_INFO_LEVEL};
  // In standalone mode a child session starts with the settings of its parent's manager instead of
  // the process defaults.
  if (getGlobalMode() == standalone) {
    CoreSession* cur = CoreSession::getCurrentSessionOrNull();
    CoreSession* parent = cur ? cur->getParentSession() : nullptr;
    if (parent) {
      // The cast is unchecked, so index 0 must be the message manager's singleton slot.
      auto* pm = static_cast<CoreMessageManager*>(parent->peekSingleton(0));
      CoreChannelInfo pch;
      if (pm && pm != this && pm->getChannel(*pm, pch)) ch = pch;
    }
  }
  // The manager's own entry is the template for openChannel and the fallback for modules without a
  // channel.
  m_channels[this] = ch;
}

CoreMessageManager::~CoreMessageManager() {
  if (m_pOwnTraceLock) {
    delete m_pTraceOut;
    delete m_pOwnTraceLock;
  } else if (s_pMutexGlobalTraceOut) {
    CoreMutex::Locker l(s_pMutexGlobalTraceOut);
    --s_nGlobalTraceOutUsers;
  }
  m_channels.erase(this);
  // Entries left over belong to modules whose channel was never closed. Plain printf is used
  // because this manager is being taken down.
  if (!m_channels.empty()) {
    std::printf("<CoreChannelhandler> dtor called but still %zu channels open!\n", m_channels.size());
    std::fflush(stdout);
  }
  delete m_pFreezor;
}

// ---------------------------------------------------------------- messages

void CoreMessageManager::openDummyMessage() {
  // Gives text written without an open message an error-level message to land in, so that it is
  // not lost.
  coreRelAssertReport(L"0 && CL(\"<MsgMgr operator<< > output without an open message!\")", kMsgSrc, 101);
  initMessage(*this, MSGMGR_ERROR_LEVEL, 0, L"<MsgMgr>");
  if (m_nState != MSGMGR_SKIP) m_buffer << L"<MsgMgr operator<< > opening dummy message for output\n";
  // The dummy message does not hold the message lock, so a caller that never
  // ends it cannot block other threads.
  m_bDummyMessage = true;
  m_pFreezor->unlock();
}

// Called with the message lock held for the new message while an older one is still open. It ends
// the old one, reports both origins, and returns with the state back at MSGMGR_NOT_INIT so that
// initMessage can go on.
void CoreMessageManager::closeOpenMessageForNewOne(const CoreBasicModule& module, unsigned long long line,
                                                   const wchar_t* file) {
  // The origin is saved first because exitMessage clears these members.
  const wchar_t* oldFile = m_pcCurFile ? m_pcCurFile : L"";
  unsigned long long oldLine = m_nCurLine;
  std::wstring oldModule = m_pCurModule ? m_pCurModule->getModuleID() : L"";
  std::wstring oldFileS = oldFile;
  // The old message never got its final newline, so it is added here; a skipped message needs
  // none.
  if (m_nState == MSGMGR_INIT) {
    try {
      m_buffer << L'\n';
    } catch (...) {
    }
  }
  // The lock level taken for the new message stays; exitMessage releases the
  // old message's level (none for a dummy message).
  try {
    // Ending a fatal message throws a wide string. It is swallowed here so that the new message
    // can still be opened.
    exitMessage();
  } catch (const wchar_t*) {
  }
  std::fprintf(stderr, "<MsgMgr> two messages open! 1st msg from %s(%llu), 2nd msg from %s(%llu)\n",
               RT::toUtf8(oldFileS).c_str(), oldLine, RT::toUtf8(file ? file : L"").c_str(), line);
  std::fflush(stderr);
  // This nested call finds no open message, so it cannot come back into this method. It locks once
  // more and the exitMessage below undoes that, leaving the single level that the new message
  // needs.
  initMessage(*this, MSGMGR_ERROR_LEVEL, __LINE__, kMsgSrc)
      << L"<MsgMgr> two messages were opened in the same thread! the old one was closed:\n"
      << L"1st msg from " << oldFileS << L"(" << oldLine << L") '" << oldModule << L"'\n"
      << L"2nd msg from " << (file ? file : L"") << L"(" << line << L") '" << module.getModuleID() << L"'\n"
      << L"possible causes: msg_endl missing; Core(Rel)Assert or exception during open message" << L'\n';
  exitMessage();
}

// The lock taken here is kept until exitMessage, so other threads wait for as long as the message
// is open. One thread may take it several times, which requires m_pFreezor to be re-entrant.
CoreMessageManager& CoreMessageManager::initMessage(const CoreBasicModule& module, MSGMGR_LEVEL level,
                                                    unsigned long long line, const wchar_t* file) {
  m_pFreezor->lock();
  // Recorded before filtering, so an error counts even when its channel mutes it.
  if (!m_bErrorsOccured && (level == MSGMGR_FATAL_LEVEL || level == MSGMGR_ERROR_LEVEL)) m_bErrorsOccured = true;
  if (m_nState != MSGMGR_NOT_INIT) closeOpenMessageForNewOne(module, line, file);
  m_nState = MSGMGR_INIT;
  m_bDummyMessage = false;
  m_nCurLevel = level;
  m_pCurModule = &module;
  m_pcCurFile = file;
  m_nCurLine = line;
  CoreChannelInfo ch{};
  if (!getChannel(module, ch)) getChannel(*this, ch);  // a module without a channel logs like the manager
  // Higher numbers are more detailed: a channel at 4 lets levels 1 to 4 through. A skipped message
  // still holds the lock and must be ended like any other.
  if (level == 0 || static_cast<int>(level) > static_cast<int>(ch.nOutputLevel))
    m_nState = MSGMGR_SKIP;
  else
    outputHeader(ch, module.getModuleID());
  return *this;
}

CoreMessageManager& CoreMessageManager::initOneTimeMessage(const CoreBasicModule& module, MSGMGR_LEVEL level,
                                                           unsigned long long line, const wchar_t* file) {
  m_pFreezor->lock();
  // The pair of file and line identifies the message, so each source position gets through once
  // per manager.
  bool fresh = m_oneTimeMessages.insert({file, line}).second;
  if (fresh) {
    // initMessage takes its own lock level; keeping this one as well would leave the lock held
    // after exitMessage.
    m_pFreezor->unlock();
    return initMessage(module, level, line, file);
  }
  if (m_nState != MSGMGR_NOT_INIT) closeOpenMessageForNewOne(module, line, file);
  // A repeat is opened as skipped rather than refused, so the caller can write and end it as usual
  // and the lock stays balanced.
  m_nState = MSGMGR_SKIP;
  m_bDummyMessage = false;
  m_nCurLevel = level;
  m_pCurModule = &module;
  m_pcCurFile = file;
  m_nCurLine = line;
  return *this;
}

void CoreMessageManager::outputHeader(const CoreChannelInfo& ch, const wchar_t* scope) {
  using namespace std::chrono;
  // One clock reading serves date, time and milliseconds, so they cannot disagree. For
  // 1700000000123 ms, t is 1700000000 and the fraction is printed as .123.
  auto now = system_clock::now();
  long long ms = duration_cast<milliseconds>(now.time_since_epoch()).count();
  std::time_t t = static_cast<std::time_t>(ms / 1000);
  std::tm tmv{};
  localtime_r(&t, &tmv);
  wchar_t buf[64];
  if (ch.nThreadIdOut == ON) m_buffer << L"<#" << static_cast<unsigned long long>(getThreadId()) << L"> ";
  if (ch.nSessionIdOut == ON) {
    CoreSession* s = CoreSession::getCurrentSessionOrNull();
    m_buffer << L"S" << (s ? s->getId() : 0) << L" ";
  }
  if (ch.nDateStamped == ON) {
    // tm_mon counts from 0 and tm_year from 1900, hence the offsets.
    std::swprintf(buf, 64, L"%02d.%02d.%04d ", tmv.tm_mday, tmv.tm_mon + 1, tmv.tm_year + 1900);
    m_buffer << buf;
  }
  if (ch.nTimeStamped == ON) {
    std::swprintf(buf, 64, L"%02d:%02d:%02d", tmv.tm_hour, tmv.tm_min, tmv.tm_sec);
    m_buffer << buf;
    // Milliseconds extend the time stamp, so they have no effect while the time is switched off.
    if (ch.nMilliSecsOut == ON) {
      std::swprintf(buf, 64, L".%03d", static_cast<int>(ms % 1000));
      m_buffer << buf;
    }
    m_buffer << L" ";
  }
  if (ch.nFileAndLine == ON) {
    const wchar_t* f = m_pcCurFile;
    if (!f) {
      m_buffer << L"<unknown>";
    } else {
      // Cuts the path to its last part, so "a/b.cpp" gives "b.cpp". The slash is tried only when
      // there is no backslash.
      const wchar_t* b = std::wcsrchr(f, L'\\');
      if (!b) b = std::wcsrchr(f, L'/');
      m_buffer << (b ? b + 1 : f);
    }
    m_buffer << L"(" << m_nCurLine << L") ";
  }
  if (ch.nShowScope == ON) m_buffer << L"'" << (scope ? scope : L"") << L"' ";
}

// Function and user data change together under the message lock, so no message sees a new function
// with the old data. The callback itself runs with the message and output locks held.
void CoreMessageManager::setTraceCallbackUTF8(traceCallbackUTF8 cb, void* userData) {
  CoreMutex::Locker l(m_pFreezor);
  m_pTraceCallbackUTF8 = cb;
  m_pTraceCallbackUserData = userData;
}

void CoreMessageManager::setTraceCallbackLevel(MSGMGR_LEVEL l) {
  CoreMutex::Locker l2(m_pFreezor);
  m_nTraceCallbackLevel = l;
}

CoreMessageManager& CoreMessageManager::exitMessage() {
  CoreChannelInfo ch{};
  // The channel is read again, so switches changed while the message was open apply to its
  // delivery. Its level was already judged in initMessage.
  bool haveChannel = m_pCurModule && (getChannel(*m_pCurModule, ch) || getChannel(*this, ch));
  MSGMGR_LEVEL level = m_nCurLevel;
  if (m_nState == MSGMGR_INIT && haveChannel) {
    // Running out of memory loses this message's text, but the reset and the unlock below still
    // take place.
    try {
      std::wstring text = m_buffer.str();
      const wchar_t* tag = ch.nLevelOut == ON ? msgLevelTag(level) : L"";
      // Held across all outputs so that messages of different managers do not mix. With the shared
      // trace output the trace lock below guards the same data, always taken second.
      if (s_pMutexGlobalTraceOut) s_pMutexGlobalTraceOut->lock();
      try {
        if (ch.nConsoleOut == ON) writeConsole(tag + text);
        if (ch.nTraceOut == ON) {
          CoreMutex::Locker l(m_pTraceOut->lock);
          // The trace file is opened by the first message that needs it. The failed flag stops
          // later messages from trying and reporting again.
          if (!m_pTraceOut->stream && !m_pTraceOut->failed && !openTraceLocked() && s_bConsole)
            writeConsole(L"<e> <MsgMgr> trace-file couldn't be opened!\n");
          if (m_pTraceOut->stream) writeFile(m_pTraceOut->stream, tag + text);
        }
        // The callback receives the text without the level tag, since the level is passed as a
        // number, and it gets the full file path.
        if (m_pTraceCallbackUTF8 && level <= m_nTraceCallbackLevel) {
          std::string u = RT::toUtf8(text);
          std::string f = RT::toUtf8(m_pcCurFile ? m_pcCurFile : L"");
          m_pTraceCallbackUTF8(static_cast<int>(level), u.c_str(), f.c_str(), static_cast<int>(m_nCurLine),
                               m_pTraceCallbackUserData);
        }
      } catch (...) {
        // This lock is taken by hand, so it must be released before the exception travels on.
        if (s_pMutexGlobalTraceOut) s_pMutexGlobalTraceOut->unlock();
        throw;
      }
      if (s_pMutexGlobalTraceOut) s_pMutexGlobalTraceOut->unlock();
    } catch (const std::bad_alloc&) {
    }
  }
  // The state is reset before the unlock; otherwise the next thread would take this message for
  // one left open.
  m_nState = MSGMGR_NOT_INIT;
  m_nCurLevel = MSGMGR_NO_LEVEL;
  m_nCurLine = 0;
  m_pcCurFile = nullptr;
  m_pCurModule = nullptr;
  // str empties the text and clear resets the stream's error flags; both are needed for a fresh
  // start.
  m_buffer.str(std::wstring());
  m_buffer.clear();
  bool dummy = m_bDummyMessage;
  m_bDummyMessage = false;
  // A dummy message gave up its lock in openDummyMessage, so unlocking again would release a level
  // that is not held.
  if (!dummy) m_pFreezor->unlock();
  // Thrown last, after the reset and the unlock, so the manager stays usable for whoever catches
  // it. This happens even when the message was muted.
  if (level == MSGMGR_FATAL_LEVEL) throw static_cast<const wchar_t*>(L"MSGMGR_FATAL");
  return *this;
}

std::wostream& CoreMessageManager::getMessageManagerSlowDownThreadsOutputStringStream(const CoreBasicModule& module,
                                                                                      MSGMGR_LEVEL level,
                                                                                      unsigned long long line,
                                                                                      const wchar_t* file) {
  // The caller writes straight into the buffer and keeps the message lock until
  // releaseMsgMgrStream. Text written into a skipped message is discarded there.
  initMessage(module, level, line, file);
  return m_buffer;
}

void CoreMessageManager::releaseMsgMgrStream(const CoreBasicModule&) { exitMessage(); }

void CoreMessageManager::writeValue(const CoreSession& s) { m_buffer << s; }

void MsgEndline(CoreMessageManager& m) {
  // A skipped message gets no newline but still goes through exitMessage, which releases the lock.
  if (m.getState() != MSGMGR_SKIP) m << L'\n';
  m.exitMessage();
}

// Ends the message as it stands, without adding a newline.
void MsgFlush(CoreMessageManager& m) { m.exitMessage(); }

// ---------------------------------------------------------------- channels

void CoreMessageManager::openChannel(const CoreBasicModule& module) {
  // The manager's own entry is made by its constructor and is the source of the copy below.
  if (&module == static_cast<const CoreBasicModule*>(this)) return;
  CoreMutex::Locker l(m_mutexChannels);
  // The new channel takes the manager's settings of this moment; opening a channel again resets it
  // to them.
  m_channels[&module] = m_channels[this];
}

// The pointer is compared but never dereferenced, so it may belong to a module already deleted.
void CoreMessageManager::closeChannel(const CoreBasicModule* module) {
  CoreMutex::Locker l(m_mutexChannels);
  m_channels.erase(module);
}

// Returns a copy, so callers can use the settings without holding the lock. When false is
// returned, out is untouched.
bool CoreMessageManager::getChannel(const CoreBasicModule& module, CoreChannelInfo& out) const {
  CoreMutex::Locker l(m_mutexChannels);
  auto it = m_channels.find(&module);
  if (it == m_channels.end()) return false;
  out = it->second;
  return true;
}

CoreSizeType CoreMessageManager::getNrOfChannels() const {
  CoreMutex::Locker l(m_mutexChannels);
  return m_channels.size();
}

// Searches for the names inside the text, in table order. "debug1" and "debug2" stand before
// "debug", which would otherwise match them too. Mixed case such as "Warn" matches nothing and
// gives the info level, as does null.
MSGMGR_LEVEL CoreMessageManager::string2Level(const wchar_t* text) {
  static const struct {
    const wchar_t* name;
    MSGMGR_LEVEL level;
  } names[] = {{L"mute", MSGMGR_NO_LEVEL},       {L"fatal", MSGMGR_FATAL_LEVEL},   {L"error", MSGMGR_ERROR_LEVEL},
               {L"warn", MSGMGR_WARN_LEVEL},     {L"info", MSGMGR_INFO_LEVEL},     {L"debug1", MSGMGR_DEBUG1_LEVEL},
               {L"debug2", MSGMGR_DEBUG2_LEVEL}, {L"debug", MSGMGR_DEBUG_LEVEL},   {L"MUTE", MSGMGR_NO_LEVEL},
               {L"FATAL", MSGMGR_FATAL_LEVEL},   {L"ERROR", MSGMGR_ERROR_LEVEL},   {L"WARN", MSGMGR_WARN_LEVEL},
               {L"INFO", MSGMGR_INFO_LEVEL},     {L"DEBUG1", MSGMGR_DEBUG1_LEVEL}, {L"DEBUG2", MSGMGR_DEBUG2_LEVEL},
               {L"DEBUG", MSGMGR_DEBUG_LEVEL}};
  if (!text) return MSGMGR_INFO_LEVEL;
  for (const auto& n : names)
    if (std::wcsstr(text, n.name)) return n.level;
  return MSGMGR_INFO_LEVEL;
}

// fn works on the stored entry under the channel lock, unlike the copy from getChannel, so it
// should stay short.
template <class Fn>
void CoreMessageManager::forAllChannels(Fn fn) {
  CoreMutex::Locker l(m_mutexChannels);
  for (auto& c : m_channels) fn(c.second);
}

// Does nothing for a module without a channel; no entry is created for it.
template <class Fn>
void CoreMessageManager::forChannel(const CoreBasicModule& m, Fn fn) {
  CoreMutex::Locker l(m_mutexChannels);
  auto it = m_channels.find(&m);
  if (it != m_channels.end()) fn(it->second);
}

// A module without a channel reads as OFF, although its messages are written with the manager's
// settings.
MSGMGR_SWITCH CoreMessageManager::channelSwitch(const CoreBasicModule& m, MSGMGR_SWITCH CoreChannelInfo::*f) const {
  CoreChannelInfo ch{};
  return getChannel(m, ch) ? ch.*f : OFF;
}

// Generates the query for one switch. The setters further down come in pairs, one for a single
// module and one for all channels. TraceOut has no generated setter because switching it also
// opens or removes the file.
#define ZFN_SWITCH(Name, Field)                                       \
  bool CoreMessageManager::is##Name(const CoreBasicModule& m) const { \
    return channelSwitch(m, &CoreChannelInfo::Field) == ON;           \
  }
ZFN_SWITCH(TraceOut, nTraceOut)
ZFN_SWITCH(ConsoleOut, nConsoleOut)
ZFN_SWITCH(ThreadIdOut, nThreadIdOut)
ZFN_SWITCH(LevelOut, nLevelOut)
ZFN_SWITCH(FileAndLine, nFileAndLine)
ZFN_SWITCH(DateStamped, nDateStamped)
ZFN_SWITCH(TimeStamped, nTimeStamped)
ZFN_SWITCH(MilliSecsOut, nMilliSecsOut)
ZFN_SWITCH(ShowScope, nShowScope)
ZFN_SWITCH(SessionIdOut, nSessionIdOut)
#undef ZFN_SWITCH

#define ZFN_SETTER(Name, Field)                                                   \
  void CoreMessageManager::set##Name(const CoreBasicModule& m, MSGMGR_SWITCH s) { \
    forChannel(m, [s](CoreChannelInfo& c) { c.Field = s; });                      \
  }                                                                               \
  void CoreMessageManager::set##Name(MSGMGR_SWITCH s) {                           \
    forAllChannels([s](CoreChannelInfo& c) { c.Field = s; });                     \
  }
ZFN_SETTER(ConsoleOut, nConsoleOut)
ZFN_SETTER(ThreadIdOut, nThreadIdOut)
ZFN_SETTER(LevelOut, nLevelOut)
ZFN_SETTER(FileAndLine, nFileAndLine)
ZFN_SETTER(DateStamped, nDateStamped)
ZFN_SETTER(TimeStamped, nTimeStamped)
ZFN_SETTER(MilliSecsOut, nMilliSecsOut)
ZFN_SETTER(ShowScope, nShowScope)
ZFN_SETTER(SessionIdOut, nSessionIdOut)
#undef ZFN_SETTER

MSGMGR_LEVEL CoreMessageManager::getLevel(const CoreBasicModule& m) const {
  CoreChannelInfo ch{};
  return getChannel(m, ch) ? ch.nOutputLevel : MSGMGR_NO_LEVEL;
}

void CoreMessageManager::setLevel(const CoreBasicModule& m, MSGMGR_LEVEL l) {
  forChannel(m, [l](CoreChannelInfo& c) { c.nOutputLevel = l; });
}

// The manager's own channel is included, so channels opened later inherit the new level as well.
void CoreMessageManager::setLevel(MSGMGR_LEVEL l) {
  forAllChannels([l](CoreChannelInfo& c) { c.nOutputLevel = l; });
}

void CoreMessageManager::setTraceParametersFromOptions() {
  CoreSuperVisor& sv = CoreSession::getSession().getSessionSingleton<CoreSuperVisor>();
  const wchar_t* g = L"general";
  // An option that is not set leaves the current setting alone; the same holds for the switches
  // below.
  if (sv.hasProfileValue(g, L"sMsgLevel")) {
    std::wstring v = sv.getProfileValue(g, L"sMsgLevel", L"info");
    // Logged before the change, so it is filtered by the old level.
    initMessage(*this, MSGMGR_INFO_LEVEL, __LINE__, kMsgSrc) << L"setting message level to " << v << MsgEndline;
    setLevel(v.c_str());
  }
  struct {
    const wchar_t* key;
    void (CoreMessageManager::*set)(MSGMGR_SWITCH);
  } const first[] = {{L"bShowScope", &CoreMessageManager::setShowScope},
                     {L"bShowDate", &CoreMessageManager::setDateStamped},
                     {L"bShowTime", &CoreMessageManager::setTimeStamped},
                     {L"bShowMilliSeconds", &CoreMessageManager::setMilliSecsOut},
                     {L"bShowFile", &CoreMessageManager::setFileAndLine},
                     {L"bShowThreadId", &CoreMessageManager::setThreadIdOut},
                     {L"bConsoleOut", &CoreMessageManager::setConsoleOut}},
          second[] = {{L"bLevelOut", &CoreMessageManager::setLevelOut},
                      {L"bShowSessionId", &CoreMessageManager::setSessionIdOut}};
  for (const auto& k : first)
    if (sv.hasProfileValue(g, k.key)) (this->*k.set)(sv.getProfileValue(g, k.key, true) ? ON : OFF);
  // Switching on opens the trace file right here rather than at the next message.
  if (sv.hasProfileValue(g, L"bTraceOut")) setTraceOut(sv.getProfileValue(g, L"bTraceOut", true) ? ON : OFF);
  for (const auto& k : second)
    if (sv.hasProfileValue(g, k.key)) (this->*k.set)(sv.getProfileValue(g, k.key, true) ? ON : OFF);
  // Unlike the settings above this is assigned in any case: without the option it becomes the info
  // level, replacing a value from setTraceCallbackLevel.
  m_nTraceCallbackLevel = string2Level(sv.getProfileValue(g, L"sTraceCallbackMsgLevel", L"info"));
}

// ---------------------------------------------------------------- trace file

bool CoreMessageManager::openTrace() {
  if (m_pTraceOut->stream) return true;
  CoreMutex::Locker l(m_pTraceOut->lock);
  return openTraceLocked();
}

// The caller must hold m_pTraceOut->lock. The stream is tested again because another thread may
// have opened it while the caller waited for that lock. On failure the failed flag is set, and
// reporting is left to the caller.
bool CoreMessageManager::openTraceLocked() {
  if (m_pTraceOut->stream) return true;
  CoreSession& session = CoreSession::getSession();
  std::wstring name;
  bool dirFound = true;
  std::wstring wantedDir;
  // Without a supervisor there are no options to read, so the default prefix is used in the
  // current directory.
  auto* sv = static_cast<CoreSuperVisor*>(session.peekSingleton(3));
  if (!sv) {
    name = s_pcTraceFileName;
  } else {
    if (sv->hasProfileValue(L"general", L"sTraceDir")) {
      wantedDir = sv->getProfileValue(L"general", L"sTraceDir", L".");
      // An empty, overlong or missing directory is replaced by the current one. The option is
      // corrected to "." and the banner tells the reader about it.
      if (wantedDir.size() <= 4095 && !wantedDir.empty() && isDirectory(wantedDir)) {
        name = wantedDir + L"/";
      } else {
        sv->setProfileValue(L"general", L"sTraceDir", L".");
        dirFound = false;
      }
    }
    name += sv->getProfileValue(L"general", L"sTracePrefix", s_pcTraceFileName);
  }
  // With directory "logs", the default prefix and a timestamp T, the name becomes
  // "logs/mobrat_traceT.log".
  name += session.getTimestamp();
  name += s_pcTraceFileExt;
  delete[] m_pTraceOut->pcTraceFileName;
  // Stored before the open attempt, so the name can be queried even if that fails.
  m_pTraceOut->pcTraceFileName = coreHeapCopy(name.c_str());
  // Mode "wb" empties an existing file of the same name.
  std::FILE* f = std::fopen(RT::toUtf8(name).c_str(), "wb");
  if (!f) {
    m_pTraceOut->failed = true;
    return false;
  }
  m_pTraceOut->stream = f;
  // The byte order mark must be the first character, so that readers recognize the file as UTF-8.
  std::wstring banner = L"\xFEFF";
  banner += L"\n************************************************************";
  banner += L"\n* logfile opened : " + asciiTime() + L"* logfile name   : " + name;
  banner += L"\n************************************************************\n\n";
  if (!dirFound) banner += L"<e> wanted trace-directory '" + wantedDir + L"' does not exist! Using CWD instead.\n\n";
  writeFile(f, banner);
  return true;
}

// Replaces just the stored name; no file is opened or renamed. changeTraceFileNameTo does the real
// renaming.
void CoreMessageManager::setTraceFileName(const wchar_t* name) {
  CoreMutex::Locker l(m_pTraceOut->lock);
  delete[] m_pTraceOut->pcTraceFileName;
  m_pTraceOut->pcTraceFileName = coreHeapCopy(name);
}

std::wstring CoreMessageManager::getTraceFileName() {
  CoreMutex::Locker l(m_pTraceOut->lock);
  // A file that could not be created stays attached as failed: not retried
  // (nor reported again) until trace output is switched off and on.
  if (!m_pTraceOut->stream && !m_pTraceOut->failed && isTraceOut(*this)) {
    if (!openTraceLocked() && s_bConsole) writeConsole(L"<e> <MsgMgr> trace-file couldn't be opened!\n");
  }
  return m_pTraceOut->pcTraceFileName ? m_pTraceOut->pcTraceFileName : s_pcNoTraceFile;
}

std::wstring CoreMessageManager::getTraceFileTimeStamp() {
  // Called for its side effect: it opens the trace file if output is on and none is open yet.
  getTraceFileName();
  return CoreSession::getSession().getTimestamp();
}

void CoreMessageManager::setTraceOut(MSGMGR_SWITCH s) {
  // The switches change before the trace lock is taken, so the channel lock is not held during
  // file operations.
  forAllChannels([s](CoreChannelInfo& c) { c.nTraceOut = s; });
  CoreMutex::Locker l(m_pTraceOut->lock);
  if (s == ON) {
    if (!m_pTraceOut->stream && !m_pTraceOut->failed) {
      if (!openTraceLocked() && s_bConsole) writeConsole(L"<e> <MsgMgr> trace-file couldn't be opened!\n");
    }
  } else if (m_pTraceOut->stream || m_pTraceOut->failed) {
    // A file that could not be created counts as attached: switching off
    // forgets its name as well. Only a file this manager wrote is removed.
    m_pTraceOut->failed = false;
    if (m_pTraceOut->stream) {
      // Closed before it is removed from disk; switching trace output off therefore discards the
      // log written so far.
      std::fclose(m_pTraceOut->stream);
      m_pTraceOut->stream = nullptr;
      if (m_pTraceOut->pcTraceFileName) std::remove(RT::toUtf8(m_pTraceOut->pcTraceFileName).c_str());
    }
    delete[] m_pTraceOut->pcTraceFileName;
    m_pTraceOut->pcTraceFileName = coreHeapCopy(s_pcNoTraceFile);
  }
}

bool CoreMessageManager::changeTraceFileNameTo(const wchar_t* newName) {
  if (!newName) return false;
  // Keeps the other threads' messages of this manager out until the renaming is finished. The
  // messages below lock it again on this thread.
  CoreMutex::Locker msgLock(m_pFreezor);
  // May open the trace file first, so that there is something to rename.
  std::wstring oldName = getTraceFileName();
  std::wstring nn = newName;
  initMessage(*this, MSGMGR_INFO_LEVEL, __LINE__, kMsgSrc) << L"renaming tracefile to '" << nn << L"'" << MsgEndline;
  if (fileExists(nn)) {
    initMessage(*this, MSGMGR_INFO_LEVEL, __LINE__, kMsgSrc)
        << L"deleting existing target '" << nn << L"'" << MsgEndline;
    // A failed delete is logged and the renaming is still attempted.
    if (std::remove(RT::toUtf8(nn).c_str()) != 0)
      initMessage(*this, MSGMGR_ERROR_LEVEL, __LINE__, kMsgSrc)
          << L"couldn't delete existing target '" << nn << L"'!" << MsgEndline;
  }
  // The messages below are written while the trace is held: its locks are
  // taken in the order every message takes them (message, output, trace).
  struct OutputLock {
    explicit OutputLock(CoreMutex* m) : m_p(m) {
      // The pointer is null when Init has not run; then there is no common output to lock.
      if (m_p) m_p->lock();
    }
    ~OutputLock() {
      if (m_p) m_p->unlock();
    }
    CoreMutex* m_p;
  } output(s_pMutexGlobalTraceOut);
  CoreMutex::Locker l(m_pTraceOut->lock);
  if (m_pTraceOut->stream) {
    // Written before the file is closed, so it becomes the last entry under the old name. From the
    // close to the reopening no message may be written: exitMessage would find no stream and open
    // a new trace file.
    initMessage(*this, MSGMGR_INFO_LEVEL, __LINE__, kMsgSrc) << L"closing '" << oldName << L"'" << MsgEndline;
    std::fclose(m_pTraceOut->stream);
    m_pTraceOut->stream = nullptr;
  }
  if (fileExists(oldName) && std::rename(RT::toUtf8(oldName).c_str(), RT::toUtf8(nn).c_str()) != 0) {
    // errno is saved at once, as the fopen and the logging below may overwrite it.
    int err = errno;
    // Goes on with the old file in append mode, so the earlier entries are kept and the error
    // lands behind them.
    m_pTraceOut->stream = std::fopen(RT::toUtf8(oldName).c_str(), "ab");
    initMessage(*this, MSGMGR_ERROR_LEVEL, __LINE__, kMsgSrc)
        << L"<changeTraceFileNameTo> renaming failed: " << L"[error-code " << err << L"] " << std::strerror(err)
        << MsgEndline;
    return false;
  }
  delete[] m_pTraceOut->pcTraceFileName;
  m_pTraceOut->pcTraceFileName = coreHeapCopy(newName);
  // Append mode again, because the renamed file already holds the earlier messages.
  m_pTraceOut->stream = std::fopen(RT::toUtf8(nn).c_str(), "ab");
  if (m_pTraceOut->stream) {
    std::wstring banner = L"\n**************************************************************";
    banner += L"\n* logfile reopened : " + asciiTime() + L"* logfile name     : " + nn;
    banner += L"\n**************************************************************\n\n";
    writeFile(m_pTraceOut->stream, banner);
  }
  return true;
}

// ---------------------------------------------------------------- output interfaces

CoreOutputItf* CoreMessageManager::restoreOutputItf() {
  // Takes the most recently added interface off the stack and hands it back; the object itself is
  // not deleted.
  if (m_outputItfStack.empty()) return nullptr;
  CoreOutputItf* p = m_outputItfStack.back();
  m_outputItfStack.pop_back();
  return p;
}

bool CoreMessageManager::deleteOutputItf(CoreOutputItf* itf) {
  for (auto it = m_outputItfStack.begin(); it != m_outputItfStack.end(); ++it)
    if (*it == itf) {
      // Removes the pointer from the stack, wherever it stands, without deleting the object.
      m_outputItfStack.erase(it);
      return true;
    }
  return false;
}

bool CoreMessageManager::sendGuiMsg(const CoreBasicModule& module, const wchar_t* msgClass, const CoreGuiMsg& msg,
                                    GUIMSG_LEVEL level, const CoreGuiMsgParams& params) {
  CoreChannelInfo ch{};
  if (!getChannel(module, ch)) getChannel(*this, ch);
  // A message filtered out by the GUI level is reported as success, as is one sent with no
  // interface present.
  if (static_cast<int>(level) > static_cast<int>(ch.nGuiMsgLevel)) return true;
  initMessage(module, MSGMGR_INFO_LEVEL, __LINE__, kMsgSrc) << L"<GUI MSG>";
  switch (level) {
    case GUIMSG_WARN_LEVEL:
      *this << L" Warn id : ";
      break;
    case GUIMSG_INFO_LEVEL:
      *this << L" Info id : ";
      break;
    case GUIMSG_ERROR_LEVEL:
      *this << L" Error id : ";
      break;
    default:
      break;
  }
  *this << msg.msgNo;
  if (msg.defaultText) *this << L": " << msg.defaultText;
  *this << L" [class : " << ((msgClass && *msgClass) ? msgClass : L"<default>") << L"]";
  if (params.size() > 0)
    *this << L"\n" << params;
  else
    *this << L" - no params\n";
  // The log entry is finished before the interface is called, so anything the interface logs
  // starts a message of its own.
  exitMessage();
  if (m_outputItfStack.empty()) return true;
  CoreMutex::Locker l(m_pFreezor);
  // Only the top of the stack receives the message, and its result is passed on. The message lock
  // is held during the call.
  return m_outputItfStack.back()->sendMsg(module.getModuleID(), msgClass ? msgClass : L"", msg, level, params);
}

// The progress is logged even when no interface is there to receive it.
bool CoreMessageManager::sendGuiProgress(const wchar_t* scriptName, unsigned long long count) {
  initMessage(*this, MSGMGR_INFO_LEVEL, __LINE__, kMsgSrc)
      << L"* Sending progress number " << count << L" to OutputInterface" << L" from ["
      << (scriptName ? scriptName : L"") << L"]" << MsgEndline;
  if (m_outputItfStack.empty()) return true;
  CoreMutex::Locker l(m_pFreezor);
  return m_outputItfStack.back()->sendProgress(count);
}

bool CoreMessageManager::sendGuiSysInfo(unsigned long long count) {
  if (m_outputItfStack.empty()) return true;
  CoreMutex::Locker l(m_pFreezor);
  return m_outputItfStack.back()->sendSysInfo(count);
}

bool CoreMessageManager::sendResult(const CoreMsgResult& result) {
  if (m_outputItfStack.empty()) return true;
  CoreMutex::Locker l(m_pFreezor);
  return m_outputItfStack.back()->sendResult(result);
}

bool CoreMessageManager::checkForUserStop() {
  if (m_outputItfStack.empty()) return false;
  CoreMutex::Locker l(m_pFreezor);
  bool stop = false;
  // Asks each interface on the stack, not just the top one as the send methods do; a single stop
  // request is enough.
  for (CoreOutputItf* i : m_outputItfStack)
    if (i->isStop()) stop = true;
  return stop;
}

bool CoreMessageManager::checkForStop() {
  CoreSuperVisor& sv = CoreSession::getSession().getSessionSingleton<CoreSuperVisor>();
  // Used-up time stops the run without asking the interfaces; zero remaining already counts as
  // used up.
  if (sv.getRemainingTime() <= 0) return true;
  return checkForUserStop();
}

}  // namespace CORE

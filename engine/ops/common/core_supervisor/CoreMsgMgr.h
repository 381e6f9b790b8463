// The session's leveled message manager (session singleton 0, module "MsgMgr").
// A message is opened with initMessage(module, level, line, file), filled with
// << and closed with MsgEndline; a fatal message throws L"MSGMGR_FATAL" after
// it has been written. Finished lines go to the console, the trace file and
// the caller's UTF-8 callback.
#pragma once

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core_common/CoreMsgLevel.h"
#include "core_common/CoreMutex.h"
#include "core_common/CoreRuntimeDefs.h"
#include "core_common/CoreSingleton.h"
#include "core_module/CoreBasicModule.h"
#include "core_supervisor/CoreOutputItf.h"

namespace CORE {

class CoreSession;
class CoreException;
enum GlobalMode : int;

enum MSGMGR_SWITCH : unsigned int { OFF = 0, ON = 1 };
enum MSGMGR_STATE : unsigned int { MSGMGR_NOT_INIT = 0, MSGMGR_INIT = 1, MSGMGR_SKIP = 2 };

// Level tag written in front of a line when level output is on.
const wchar_t* msgLevelTag(unsigned int level);

struct CoreChannelInfo {
  MSGMGR_SWITCH nTraceOut;
  MSGMGR_SWITCH nConsoleOut;
  MSGMGR_SWITCH nThreadIdOut;
  MSGMGR_SWITCH nLevelOut;
  MSGMGR_SWITCH nFileAndLine;
  MSGMGR_SWITCH nDateStamped;
  MSGMGR_SWITCH nTimeStamped;
  MSGMGR_SWITCH nMilliSecsOut;
  MSGMGR_SWITCH nShowScope;
  MSGMGR_SWITCH nSessionIdOut;
  MSGMGR_LEVEL nOutputLevel;
  GUIMSG_LEVEL nGuiMsgLevel;
};

// One trace file: owned per manager in library mode, shared in standalone mode.
struct TraceOutInfo {
  explicit TraceOutInfo(CoreMutex* l) : lock(l) {}
  ~TraceOutInfo();
  CoreMutex* lock;
  std::FILE* stream = nullptr;
  bool failed = false;  // an attempt to open failed; no retry until switched off and on
  wchar_t* pcTraceFileName = nullptr;
};

using traceCallbackUTF8 = void (*)(int level, const char* text, const char* file, int line, void* userData);

class CoreMessageManager : public CoreBasicModule, public SessionSingleton<0> {
public:
  CoreMessageManager();
  ~CoreMessageManager() override;

  static void Init(GlobalMode mode);
  static void Clear();

  // --- message life cycle
  CoreMessageManager& initMessage(const CoreBasicModule& module, MSGMGR_LEVEL level, unsigned long long line,
                                  const wchar_t* file);
  CoreMessageManager& initMessage(const CoreBasicModule& module, unsigned int level, unsigned long long line,
                                  const wchar_t* file) {
    return initMessage(module, static_cast<MSGMGR_LEVEL>(level), line, file);
  }
  CoreMessageManager& initOneTimeMessage(const CoreBasicModule& module, MSGMGR_LEVEL level, unsigned long long line,
                                         const wchar_t* file);
  CoreMessageManager& exitMessage();
  std::wostream& getMessageManagerSlowDownThreadsOutputStringStream(const CoreBasicModule& module, MSGMGR_LEVEL level,
                                                                    unsigned long long line, const wchar_t* file);
  void releaseMsgMgrStream(const CoreBasicModule& module);

  template <class T>
  CoreMessageManager& operator<<(const T& value) {
    if (m_nState == MSGMGR_SKIP) return *this;
    if (m_nState == MSGMGR_NOT_INIT) openDummyMessage();
    try {
      writeValue(value);
    } catch (const std::bad_alloc&) {
    } catch (...) {
      m_buffer << L"<MSGMGR EXCEPTION> corrupted output operator called!";
    }
    return *this;
  }

  bool errorsOccured() const { return m_bErrorsOccured; }
  // Waits for a message in progress on another thread: once this returns, the
  // old callback is not called any more.
  void setTraceCallbackUTF8(traceCallbackUTF8 cb, void* userData);
  MSGMGR_STATE getState() const { return m_nState; }

  // --- channels
  void openChannel(const CoreBasicModule& module);
  void closeChannel(const CoreBasicModule& module) { closeChannel(&module); }
  void closeChannel(const CoreBasicModule* module);  // by address only
  bool getChannel(const CoreBasicModule& module, CoreChannelInfo& out) const;
  CoreSizeType getNrOfChannels() const;
  static MSGMGR_LEVEL string2Level(const wchar_t* text);

  // --- switches (one module / all channels)
  bool isTraceOut(const CoreBasicModule& m) const;
  bool isConsoleOut(const CoreBasicModule& m) const;
  bool isThreadIdOut(const CoreBasicModule& m) const;
  bool isLevelOut(const CoreBasicModule& m) const;
  bool isFileAndLine(const CoreBasicModule& m) const;
  bool isDateStamped(const CoreBasicModule& m) const;
  bool isTimeStamped(const CoreBasicModule& m) const;
  bool isMilliSecsOut(const CoreBasicModule& m) const;
  bool isShowScope(const CoreBasicModule& m) const;
  bool isSessionIdOut(const CoreBasicModule& m) const;
  MSGMGR_LEVEL getLevel(const CoreBasicModule& m) const;

  void setConsoleOut(const CoreBasicModule& m, MSGMGR_SWITCH s);
  void setThreadIdOut(const CoreBasicModule& m, MSGMGR_SWITCH s);
  void setLevelOut(const CoreBasicModule& m, MSGMGR_SWITCH s);
  void setFileAndLine(const CoreBasicModule& m, MSGMGR_SWITCH s);
  void setDateStamped(const CoreBasicModule& m, MSGMGR_SWITCH s);
  void setTimeStamped(const CoreBasicModule& m, MSGMGR_SWITCH s);
  void setMilliSecsOut(const CoreBasicModule& m, MSGMGR_SWITCH s);
  void setShowScope(const CoreBasicModule& m, MSGMGR_SWITCH s);
  void setSessionIdOut(const CoreBasicModule& m, MSGMGR_SWITCH s);
  void setLevel(const CoreBasicModule& m, MSGMGR_LEVEL l);
  void setLevel(const CoreBasicModule& m, const wchar_t* text) { setLevel(m, string2Level(text)); }

  void setConsoleOut(MSGMGR_SWITCH s);
  void setThreadIdOut(MSGMGR_SWITCH s);
  void setLevelOut(MSGMGR_SWITCH s);
  void setFileAndLine(MSGMGR_SWITCH s);
  void setDateStamped(MSGMGR_SWITCH s);
  void setTimeStamped(MSGMGR_SWITCH s);
  void setMilliSecsOut(MSGMGR_SWITCH s);
  void setShowScope(MSGMGR_SWITCH s);
  void setSessionIdOut(MSGMGR_SWITCH s);
  void setLevel(MSGMGR_LEVEL l);
  void setLevel(const wchar_t* text) { setLevel(string2Level(text)); }
  void setTraceParametersFromOptions();
  MSGMGR_LEVEL getTraceCallbackLevel() const { return m_nTraceCallbackLevel; }
  void setTraceCallbackLevel(MSGMGR_LEVEL l);

  // --- trace file
  bool openTrace();
  void setTraceFileName(const wchar_t* name);
  std::wstring getTraceFileName();
  std::wstring getTraceFileTimeStamp();
  bool changeTraceFileNameTo(const wchar_t* name);
  void setTraceOut(MSGMGR_SWITCH s);

  // --- output interfaces
  void setOutputItf(CoreOutputItf* itf) { m_outputItfStack.push_back(itf); }
  CoreOutputItf* restoreOutputItf();
  bool deleteOutputItf(CoreOutputItf* itf);
  CoreOutputItf* getOutputItf() const { return m_outputItfStack.empty() ? nullptr : m_outputItfStack.back(); }
  bool hasOutputItf() const { return !m_outputItfStack.empty(); }
  CoreSizeType getNrOfOutputItf() const { return m_outputItfStack.size(); }
  CoreOutputItf* getOutputItf(CoreSizeType i) const {
    return i < m_outputItfStack.size() ? m_outputItfStack[i] : nullptr;
  }
  bool sendGuiMsg(const CoreBasicModule& module, const wchar_t* msgClass, const CoreGuiMsg& msg, GUIMSG_LEVEL level,
                  const CoreGuiMsgParams& params);
  bool sendGuiProgress(const wchar_t* scriptName, unsigned long long count);
  bool sendGuiSysInfo(unsigned long long count);
  bool sendResult(const CoreMsgResult& result);
  bool checkForUserStop();
  bool checkForStop();

private:
  template <class Fn>
  void forAllChannels(Fn fn);
  template <class Fn>
  void forChannel(const CoreBasicModule& m, Fn fn);
  MSGMGR_SWITCH channelSwitch(const CoreBasicModule& m, MSGMGR_SWITCH CoreChannelInfo::*f) const;
  void openDummyMessage();
  void outputHeader(const CoreChannelInfo& ch, const wchar_t* scope);
  void closeOpenMessageForNewOne(const CoreBasicModule& module, unsigned long long line, const wchar_t* file);
  bool openTraceLocked();

  void writeValue(const wchar_t* v) {
    if (v) m_buffer << v;
  }
  void writeValue(const char* v) {
    if (v) m_buffer << v;
  }
  void writeValue(const unsigned char* v) {
    if (v) m_buffer << RT::fromUtf8(reinterpret_cast<const char*>(v));
  }
  void writeValue(const std::string& v) { m_buffer << v.c_str(); }
  void writeValue(unsigned int v) { m_buffer << static_cast<unsigned long>(v); }
  void writeValue(const CoreSession& s);
  void writeValue(wchar_t c) { m_buffer << c; }
  void writeValue(char c) { m_buffer << c; }
  template <class T>
  void writeValue(const T& v) {
    m_buffer << v;
  }

  MSGMGR_STATE m_nState;
  const wchar_t* m_pcCurFile;
  unsigned long long m_nCurLine;
  MSGMGR_LEVEL m_nCurLevel;
  const CoreBasicModule* m_pCurModule;
  CoreMutex* m_pFreezor;
  std::wostringstream m_buffer;
  bool m_bDummyMessage;  // the open message holds no level of the message lock
  bool m_bErrorsOccured;
  std::vector<CoreOutputItf*> m_outputItfStack;
  traceCallbackUTF8 m_pTraceCallbackUTF8;
  void* m_pTraceCallbackUserData;
  MSGMGR_LEVEL m_nTraceCallbackLevel;
  TraceOutInfo* m_pTraceOut;
  CoreMutex* m_pOwnTraceLock;
  std::map<const CoreBasicModule*, CoreChannelInfo> m_channels;
  mutable CoreMutex m_mutexChannels;
  std::set<std::pair<const wchar_t*, unsigned long long>> m_oneTimeMessages;
};

void MsgEndline(CoreMessageManager& m);
void MsgFlush(CoreMessageManager& m);
inline void operator<<(CoreMessageManager& m, void (*manip)(CoreMessageManager&)) { manip(m); }

// The current session's message manager.
CoreMessageManager& getMsgMgr();

}  // namespace CORE

/*
 * Exchanges options, messages, progress and function module calls between the current session and
 * the application through four registered callbacks. Outgoing reports are gathered as name and
 * value pairs, packed by invokeOption into fixed-size UTF-16 records and handed to the option
 * callback. Answers to GET_PARAMETER take the opposite path: storeAnswer unpacks them into the
 * supervisor's profile, where later code reads them by section and key. Metadata and data calls
 * for a module go straight to their own callbacks and return the pointer received. The callbacks
 * have to be registered before lateInit runs, since it fetches the initial sections through them.
 */
#include "vedivodo_extlib/vedivodo_extlib_callbackconnection.h"

#include <cstring>
#include <ctime>
#include <cwchar>
#include <memory>
#include <sstream>

#include "core_common/CoreProcessMemory.h"
#include "core_common/CoreSession.h"
#include "core_common/CoreUtfConverter.h"
#include "core_supervisor/CoreMsgMgr.h"
#include "vedivodo/rm_messages.h"

namespace RM_EXT {

using CORE::CoreString;

namespace {
const wchar_t* const kCallbackSrc = L"vedivodo_extlib/vedivodo_extlib_callbackconnection";

RM::RMMessage connectionMessage(CORE::MSGMGR_LEVEL level) { return RM::RMMessage(level, kCallbackSrc); }

CORE::CoreSuperVisor& connectionSuperVisor() {
  return CORE::CoreSession::getSession().getSessionSingleton<CORE::CoreSuperVisor>();
}

// UTF-16 units of a text cut after at most maxUnits units, never inside a pair.
CORE::CoreUTF16String cutUtf16(const CoreString& text, std::size_t maxUnits, bool& cut) {
  // The limit applies to UTF-16 units, not characters, so the text is converted first: a character
  // beyond U+FFFF counts as two.
  CORE::CoreUTF16String u = CORE::CoreUTF32ToUTF16(text.c_str());
  cut = u.size() > maxUnits;
  if (cut) {
    std::size_t n = maxUnits;
    // With maxUnits 33 and a high surrogate as the 33rd unit, n drops to 32, so the result can be
    // one unit shorter than the limit.
    if (n > 0 && u[n - 1] >= 0xD800 && u[n - 1] <= 0xDBFF) --n;  // a high surrogate without its partner
    u.resize(n);
  }
  return u;
}

// Writes 2 * size + 2 bytes without checking, so the caller must have cut or measured the text
// before. Three units take 8 bytes; whatever follows them in the field stays as it was.
void putUtf16(char* field, const CORE::CoreUTF16String& u) {
  std::memcpy(field, u.data(), 2 * u.size());
  std::memset(field + 2 * u.size(), 0, 2);
}

}  // namespace

// ---------------------------------------------------------------- text fields

bool copyQZVString(char* outputBuffer, std::size_t outputBufferSize, const CoreString& inputBuffer) {
  const CORE::CoreUTF16String u = CORE::CoreUTF32ToUTF16(inputBuffer.c_str());
  // The terminator counts too: five units need 12 bytes. On failure the buffer is left untouched,
  // whereas copyQZVStringCut shortens the text to fit.
  if (2 * (u.size() + 1) > outputBufferSize) return false;
  putUtf16(outputBuffer, u);
  return true;
}

// Needs room for at least the 2-byte terminator. A buffer of 12 or 13 bytes keeps five units, as
// the odd byte is not used; the caller is not told that text was lost.
void copyQZVStringCut(char* outputBuffer, std::size_t outputBufferSize, const CoreString& inputBuffer) {
  bool cut = false;
  const CORE::CoreUTF16String u = cutUtf16(inputBuffer, outputBufferSize / 2 - 1, cut);
  putUtf16(outputBuffer, u);
}

// Reads up to the first zero unit or the end of the buffer, so a completely filled field without a
// terminator is still read within its bounds.
CoreString readQZVString(const char* buffer, std::size_t bufferSize) {
  CORE::CoreUTF16String u;
  // Adding 1 to k instead of subtracting from bufferSize keeps a size of 0 from wrapping around.
  // An odd last byte is skipped: 7 bytes give at most three units.
  for (std::size_t k = 0; k + 1 < bufferSize; k += 2) {
    char16_t c;
    // Copying the bytes lets the buffer start at any address; reading through a char16_t pointer
    // would require alignment.
    std::memcpy(&c, buffer + k, 2);
    if (c == 0) break;
    u += c;
  }
  return CORE::CoreUTF16ToUTF32(u.c_str());
}

// ---------------------------------------------------------------- life

CallbackConnection::CallbackConnection() : m_mutex(L"CallbackConnection") { init(); }

void CallbackConnection::init() {
  m_lastStopStatusCheck = static_cast<CORE::CoreInt>(std::time(nullptr));
  m_stopStatusCheckInterval = connectionSuperVisor().getProfileValue(
      L"general", L"nStopStatusCheckInterval", CORE::CoreInt(10), CORE::COREINT_MIN, CORE::COREINT_MAX);
  // The message manager now refers to this object, so clear() has to withdraw it before the
  // object's life ends.
  CORE::getMsgMgr().setOutputItf(this);
}

void CallbackConnection::clear() { CORE::getMsgMgr().deleteOutputItf(this); }

CallbackConnection::~CallbackConnection() {
  // An exception that left a destructor would end the process, so anything thrown while reporting
  // or deregistering stops here.
  try {
    connectionMessage(CORE::MSGMGR_DEBUG_LEVEL) << L"<CallbackConnection> ~CallbackConnection called";
    clear();
  } catch (...) {
  }
}

// Replaces all four callbacks at once; a null passed in a later call drops the one set before. The
// user data pointers are not looked into, only handed back with their own callback, so what they
// point to must stay valid as long as calls can occur.
void CallbackConnection::setBinaryConnectorCallbacks(
    functionMetadataCallback pFunctionMetadataCallback, void* pFunctionMetadataCallbackUserData,
    functionDataCallback pFunctionDataCallback, void* pFunctionDataCallbackUserData, optionCallback pOptionCallback,
    void* pOptionCallbackUserData, isConnectedCallback pIsConnectedCallback, void* pIsConnectedCallbackUserData) {
  m_pFunctionMetadataCallback = pFunctionMetadataCallback;
  m_pFunctionMetadataCallbackUserData = pFunctionMetadataCallbackUserData;
  m_pFunctionDataCallback = pFunctionDataCallback;
  m_pFunctionDataCallbackUserData = pFunctionDataCallbackUserData;
  m_pOptionCallback = pOptionCallback;
  m_pOptionCallbackUserData = pOptionCallbackUserData;
  m_pIsConnectedCallback = pIsConnectedCallback;
  m_pIsConnectedCallbackUserData = pIsConnectedCallbackUserData;
}

// Without a callback to ask, the connection counts as connected.
bool CallbackConnection::isKWIBConnected() const {
  return m_pIsConnectedCallback ? m_pIsConnectedCallback(m_pIsConnectedCallbackUserData) : true;
}

// ---------------------------------------------------------------- options

void CallbackConnection::invokeOption(OptionType operation, const CoreString& section,
                                      const CORE::OptionValues* pValues, bool /*bAsynchronous*/) {
  // The loop below fills one record per entry without a bounds check, so size() has to match the
  // number of entries in getValues(). Null pValues gives a table without options, as lateInit uses
  // to request a section.
  std::unique_ptr<OptionTable> request(new OptionTable(pValues ? static_cast<std::int32_t>(pValues->size()) : 0));
  // Without an option callback nothing is sent, and nothing is reported.
  const bool sending = m_pOptionCallback != nullptr;
  bool cut = false;
  putUtf16(request->sect, cutUtf16(section, 33, cut));  // a 33-unit name ends in pad0
  if (cut && sending)
    connectionMessage(CORE::MSGMGR_WARN_LEVEL)
        << L"<CallbackConnection> section name '" << section << L"' cut to 33 characters";
  if (pValues) {
    std::int32_t i = 0;
    for (const auto& [name, entry] : pValues->getValues()) {
      Option& o = request->options[i++];
      // putUtf16 writes just the text and its terminator; clearing the record first keeps leftover
      // memory out of the rest of the fixed fields that the application receives.
      std::memset(&o, 0, sizeof o);
      putUtf16(o.name, cutUtf16(CoreString(name.c_str()), 32, cut));
      if (cut && sending)
        connectionMessage(CORE::MSGMGR_WARN_LEVEL)
            << L"<CallbackConnection> option name '" << name << L"' cut to 32 characters";
      // The letter in swtch tells the receiver the kind of value, while getType decides which of
      // i_val, f_val and s_val is filled. The other two stay zero.
      o.swtch = static_cast<char16_t>(entry.getKWIBType());
      o.i_val = 0;
      o.f_val = 0.0;
      switch (entry.getType()) {
        case CORE::OptionValues::VALTYPE_INT:
          entry.getIntValue(o.i_val);
          break;
        case CORE::OptionValues::VALTYPE_DOUBLE:
          entry.getDoubleValue(o.f_val);
          break;
        case CORE::OptionValues::VALTYPE_BOOL: {
          bool b = false;
          entry.getBoolValue(b);
          // A boolean travels as text, X or a blank; storeAnswer reads the same convention back.
          putUtf16(o.s_val, CORE::CoreUTF16String(1, b ? u'X' : u' '));
          break;
        }
        case CORE::OptionValues::VALTYPE_STRING: {
          const CORE::CoreChar* text = nullptr;
          entry.getStringValue(text);
          // 255 units and the terminator take 512 bytes, which s_val must be able to hold. A null
          // text is replaced before a CoreString is built from it.
          putUtf16(o.s_val, cutUtf16(CoreString(text ? text : L""), 255, cut));
          if (cut && sending)
            connectionMessage(CORE::MSGMGR_WARN_LEVEL)
                << L"<CallbackConnection> value of option '" << name << L"' cut to 255 characters";
          break;
        }
        default:
          break;
      }
    }
  }
  if (!m_pOptionCallback) return;
  const CORE::CoreAsciiString narrow = CORE::coreCharNarrow(section.c_str());
  // The callback gets a pointer into the request, which is freed right after the call, so it must
  // copy whatever it wants to keep.
  OptionTable* answer = m_pOptionCallback(operation, narrow.c_str(), request.get(), m_pOptionCallbackUserData);
  request.reset();
  // A GET_PARAMETER answer becomes the property of this method and is deleted even if storing it
  // throws. The callback must therefore return a table of its own made with new, not the request.
  // For other operations the returned pointer is neither read nor freed.
  if (operation == GET_PARAMETER && answer) {
    std::unique_ptr<OptionTable> owned(answer);
    storeAnswer(*owned);
  }
}

// Stores each option under a key made of a type letter and its name: an F option "gap" becomes
// "fgap". The section comes from the answer itself, not from the request, so an answer can write
// into a section other than the one asked for.
void CallbackConnection::storeAnswer(const OptionTable& answer) {
  // A 33-unit name has its terminator in pad0, so the read spans both fields and relies on pad0
  // directly following sect.
  const CoreString section = readQZVString(answer.sect, sizeof answer.sect + sizeof answer.pad0);
  if (answer.optionSize <= 0 || !answer.options) return;
  CORE::CoreSuperVisor& sv = connectionSuperVisor();
  CORE::CoreInt listElements = 0;
  for (std::int32_t i = 0; i < answer.optionSize; ++i) {
    const Option& o = answer.options[i];
    const CoreString name = readQZVString(o.name, sizeof o.name);
    const CoreString sval = readQZVString(o.s_val, sizeof o.s_val);
    switch (o.swtch) {
      case u'F':
        sv.setProfileValue(section.c_str(), (L"f" + name).c_str(), o.f_val);
        break;
      case u'B':
        // Just the first character decides, and only a capital X means true; a blank or no text at
        // all gives false.
        sv.setProfileValue(section.c_str(), (L"b" + name).c_str(), !sval.empty() && sval[0] == L'X');
        break;
      case u'I':
        sv.setProfileValue(section.c_str(), (L"n" + name).c_str(), static_cast<CORE::CoreInt>(o.i_val));
        break;
      case u'S': {
        // A name that is one character and an unsigned number is a list element.
        bool isList = false;
        CORE::CoreInt number = 0;
        if (!name.empty()) {
          // Kept in a variable because end points into its characters and is read after the
          // conversion.
          const CoreString rest = name.substr(1);
          wchar_t* end = nullptr;
          const unsigned long v = std::wcstoul(rest.c_str(), &end, 10);
          // The name is a list element if the conversion consumed everything after the first
          // character. For "p0012" that is 12; for "path" it stops at once at the a, so the option
          // is stored as "spath".
          isList = end && *end == 0;
          number = static_cast<CORE::CoreInt>(v);
        }
        if (isList) {
          // The key is the bare number, without letter or leading zeros: "p0012" is stored as
          // "12".
          sv.setProfileValue(section.c_str(), std::to_wstring(number).c_str(), sval.c_str());
          ++listElements;
        } else {
          sv.setProfileValue(section.c_str(), (L"s" + name).c_str(), sval.c_str());
        }
        break;
      }
      default:
        break;
    }
  }
  // Counts the list options of this answer, so two with the same number count twice. An answer
  // without any leaves an existing nCount alone.
  if (listElements > 0) sv.setProfileValue(section.c_str(), L"nCount", listElements);
}

// Fetches the settings in two steps: section "init" first, then every section it names.
// storeAnswer puts an s before text options, so an option "section1" arrives here as key
// "ssection1", and its value is the name of the section to request. Sections named only by later
// answers are not followed, as the list is fixed before the loop.
void CallbackConnection::lateInit() {
  connectionMessage(CORE::MSGMGR_DEBUG2_LEVEL) << L"retrieving section init.";
  invokeOption(GET_PARAMETER, L"init", nullptr);
  connectionMessage(CORE::MSGMGR_DEBUG2_LEVEL) << L"finished receiving section init.";
  // The walk works on a copy: an answer may itself write into section "init".
  std::vector<std::pair<std::wstring, std::wstring>> entries;
  for (auto it = connectionSuperVisor().getValueIterator(L"init"); it.ok(); ++it)
    entries.emplace_back(it.key(), it.value());
  for (const auto& [name, value] : entries) {
    // The key must have something after "ssection", in any letter case; the bare 8-character word
    // is skipped like any other entry.
    if (name.size() <= 8 || ::wcsncasecmp(name.c_str(), L"ssection", 8) != 0) {
      connectionMessage(CORE::MSGMGR_WARN_LEVEL) << L"skipping wrong section entry " << name << L" (" << value << L")";
      continue;
    }
    // This section has just been received, so an entry pointing back to it is passed over without
    // a warning.
    if (::wcscasecmp(value.c_str(), L"init") == 0) continue;
    connectionMessage(CORE::MSGMGR_DEBUG2_LEVEL) << L"retrieving section " << value << L" (" << name << L")";
    invokeOption(GET_PARAMETER, CoreString(value.c_str()), nullptr);
  }
}

// ---------------------------------------------------------------- reports

bool CallbackConnection::sendMsg(const wchar_t* pcScope, const wchar_t* pcMsgClass, const CORE::CoreGuiMsg& guiMsg,
                                 CORE::GUIMSG_LEVEL nLevel, const CORE::CoreGuiMsgParams& params) {
  CORE::OptionValues bag;
  bag.setValue(L"scope", pcScope);
  bag.setValue(L"arbgb", pcMsgClass);
  bag.setValue(L"msgnr", static_cast<long long>(guiMsg.msgNo));
  bag.setValue(L"msglvl", static_cast<CORE::CoreInt32>(nLevel));
  bag.setValue(L"msgtxt", guiMsg.defaultText);
  for (CORE::CoreSizeType i = 0; i < params.size(); ++i) {
    wchar_t name[16];
    // Parameters are numbered from 1 although getParam counts from 0: the first is p0001. Four
    // digits are a minimum width; the buffer has room for up to 14.
    std::swprintf(name, 16, L"p%04llu", static_cast<unsigned long long>(i + 1));
    const std::wstring text = params.getParam(i).toString();
    bag.setValue(name, text.c_str());
  }
  invokeOption(MESSAGE, L"message", &bag);
  // The result says nothing about delivery: it is true even when no option callback is set and
  // nothing was sent.
  return true;
}

bool CallbackConnection::sendProgress(unsigned long long nProgressNr) {
  CORE::CoreSuperVisor& sv = connectionSuperVisor();
  const double remaining = sv.getRemainingTime();
  const double overall = static_cast<double>(sv.getOptimizeTime());
  // The share of the optimize time used so far, 0 to 100 (100 without a limit).
  long percentage = 100;
  if (overall > 0) {
    // With a limit of 200 and 50 remaining, (200 - 50) / 200 * 100 gives 75. A remaining time
    // above the limit would turn negative and is raised to 0 below.
    double used = (overall - remaining) / overall * 100.0;
    // Written as a negated comparison so that a NaN also becomes 0; converting a NaN to long would
    // be undefined.
    if (!(used >= 0.0)) used = 0.0;
    if (used > 100.0) used = 100.0;
    // The fraction is dropped, so 99.9 is reported as 99.
    percentage = static_cast<long>(used);
  }
  CORE::OptionValues bag;
  bag.setValue(L"nr", static_cast<long long>(nProgressNr));
  bag.setValue(L"percentage", percentage);
  invokeOption(PROGRESS, L"progress", &bag);
  return true;
}

bool CallbackConnection::sendSysInfo(unsigned long long nProgressNr) {
  // Taken once, so that the log line and the values sent to the application describe the same
  // moment.
  const COREHelpers::CoreMemAndTimeSessionInfo info = COREHelpers::getMemAndTimeSessionInfo();
  std::wostringstream text;
  text << L"Sending SysInfo to GUI - nr: " << nProgressNr << info;
  connectionMessage(CORE::MSGMGR_INFO_LEVEL) << text.str();
  CORE::OptionValues bag;
  bag.setValue(L"nr", static_cast<long long>(nProgressNr));
  COREHelpers::operator<<(bag, info);
  invokeOption(SYS_INFO, L"opt_sys_info", &bag);
  return true;
}

// Sends whatever the profile section "opt_perf_info" holds at this moment, under the same keys. An
// empty section still results in a call, with a table of no options.
void CallbackConnection::sendPerfInfos() {
  CORE::OptionValues bag;
  for (auto it = connectionSuperVisor().getValueIterator(L"opt_perf_info"); it.ok(); ++it)
    bag.setValue(it.key(), it.value());
  invokeOption(PERF_INFO, L"opt_perf_info", &bag);
}

void CallbackConnection::sendOption(const CORE::CoreChar* section, const CORE::OptionValues& values,
                                    bool bAsynchronous) {
  invokeOption(SET_PARAMETER, CoreString(section ? section : L""), &values, bAsynchronous);
}

// ---------------------------------------------------------------- function modules

FunctionMetadata* CallbackConnection::getFuMoSignature(const CoreString& fuMoName) {
  connectionMessage(CORE::MSGMGR_INFO_LEVEL)
      << L"<CallbackConnection> Receiving metadata via callback for " << fuMoName;
  if (!m_pFunctionMetadataCallback) {
    connectionMessage(CORE::MSGMGR_ERROR_LEVEL) << L"<CallbackConnection> missing metadata-callback, exiting";
    return nullptr;
  }
  bool last = true;
  const CORE::CoreAsciiString narrow = CORE::coreCharNarrow(fuMoName.c_str());
  // The callback takes a narrow name, and the converted copy lives until the call returns. Callers
  // get null both for a missing callback and for an empty result, each already reported as an
  // error.
  FunctionMetadata* m = m_pFunctionMetadataCallback(narrow.c_str(), m_pFunctionMetadataCallbackUserData, last);
  if (!m)
    connectionMessage(CORE::MSGMGR_ERROR_LEVEL) << L"<CallbackConnection> metadata-callback returned no metadata, "
                                                   L"exiting";
  return m;
}

FunctionData* CallbackConnection::callKOBLFunctionModule(const CoreString& fuMoName, const FunctionData& inputData) {
  connectionMessage(CORE::MSGMGR_INFO_LEVEL) << L"<CallbackConnection> Receiving data via callback for " << fuMoName;
  if (!m_pFunctionDataCallback) {
    connectionMessage(CORE::MSGMGR_ERROR_LEVEL) << L"<CallbackConnection> missing data-callback, exiting";
    return nullptr;
  }
  bool last = true;
  const CORE::CoreAsciiString narrow = CORE::coreCharNarrow(fuMoName.c_str());
  // Unlike in getFuMoSignature, a null from the callback is passed on without a message, so the
  // caller has to test for it and report it.
  return m_pFunctionDataCallback(narrow.c_str(), &inputData, m_pFunctionDataCallbackUserData, last);
}

}  // namespace RM_EXT

// ---------------------------------------------------------------- registration

void setAndActivateBinaryCallbacks(RM_EXT::functionMetadataCallback pFunctionMetadataCallback,
                                   void* pFunctionMetadataCallbackUserData,
                                   RM_EXT::functionDataCallback pFunctionDataCallback,
                                   void* pFunctionDataCallbackUserData, RM_EXT::optionCallback pOptionCallback,
                                   void* pOptionCallbackUserData, RM_EXT::isConnectedCallback pIsConnectedCallback,
                                   void* pIsConnectedCallbackUserData) {
  CORE::CoreSession& session = CORE::CoreSession::getSession();
  CORE::CoreSuperVisor& sv = session.getSessionSingleton<CORE::CoreSuperVisor>();
  sv.setProfileValue(L"general", L"sInvokeMode", L"binary");
  RM_EXT::CallbackConnection& conn = session.getSessionSingleton<RM_EXT::CallbackConnection>();
  // Comes before setCommunication and lateInit: the supervisor then receives a connection that can
  // already reach the application, and lateInit's first request finds its option callback.
  conn.setBinaryConnectorCallbacks(pFunctionMetadataCallback, pFunctionMetadataCallbackUserData, pFunctionDataCallback,
                                   pFunctionDataCallbackUserData, pOptionCallback, pOptionCallbackUserData,
                                   pIsConnectedCallback, pIsConnectedCallbackUserData);
  sv.setCommunication(conn);
  conn.lateInit();
}

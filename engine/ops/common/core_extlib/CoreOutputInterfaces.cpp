/*
 * Implements layers that sit on the session's output interface and decide whether a report travels
 * on. A layer installs itself on construction, remembers the interface it covered and forwards to
 * it whatever it does not stop. The filters override sendMsg alone and end in the pass-through
 * version, so results, progress and system info still reach the layer below. A stopped report
 * returns true, just as an unhandled one at the bottom does, so the sender can't tell the
 * difference.
 */
#include "core_extlib/CoreOutputInterfaces.h"

#include <algorithm>
#include <string>

#include "core_common/CoreAssert.h"
#include "core_common/CoreSession.h"
#include "core_ctx/CoreObject.h"
#include "core_supervisor/CoreMsgMgr.h"
#include "core_supervisor/CoreSuperVisor.h"

using namespace CORE;

namespace COREHelpers {

namespace {
const wchar_t* const kItfSrc = L"core_helpers/core_outputitf";
// The one object filter of the process, null outside the span between InitFilterObjOutputItf and
// DestructFilterObjOutputItf.
CoreFilterObjOutputItf* sp_filterObjItf = nullptr;
}  // namespace

CorePassThroughOutputInterface::CorePassThroughOutputInterface() {
  CoreMessageManager& m = getMsgMgr();
  // The covered interface has to be fetched before setOutputItf installs this one; afterwards the
  // layer would find itself and forward to itself without end.
  m_pNextOutputInterface = m.hasOutputItf() ? m.getOutputItf() : nullptr;
  m.setOutputItf(this);
}

// The restore call does not say which layer is leaving, so layers must be destroyed in the reverse
// order of their construction.
CorePassThroughOutputInterface::~CorePassThroughOutputInterface() { getMsgMgr().restoreOutputItf(); }

bool CorePassThroughOutputInterface::sendMsg(const wchar_t* scope, const wchar_t* msgClass, const CoreGuiMsg& msg,
                                             GUIMSG_LEVEL level, const CoreGuiMsgParams& params) {
  return m_pNextOutputInterface ? m_pNextOutputInterface->sendMsg(scope, msgClass, msg, level, params) : true;
}
bool CorePassThroughOutputInterface::sendResult(const CoreMsgResult& r) {
  return m_pNextOutputInterface ? m_pNextOutputInterface->sendResult(r) : true;
}
bool CorePassThroughOutputInterface::sendProgress(unsigned long long n) {
  return m_pNextOutputInterface ? m_pNextOutputInterface->sendProgress(n) : true;
}
bool CorePassThroughOutputInterface::sendSysInfo(unsigned long long n) {
  return m_pNextOutputInterface ? m_pNextOutputInterface->sendSysInfo(n) : true;
}

bool CoreMuteOutputInterface::sendMsg(const wchar_t* scope, const wchar_t* msgClass, const CoreGuiMsg& msg,
                                      GUIMSG_LEVEL level, const CoreGuiMsgParams& params) {
  // Tracing goes to the message manager's debug output, not to the covered interface, so the
  // report stays swallowed either way.
  if (m_bTraceCaughtOutput) {
    CoreMessageManager& m = getMsgMgr();
    m.initMessage(m, MSGMGR_DEBUG_LEVEL, __LINE__, kItfSrc)
        << L"<CoreMuteOutputItf> caught gui-msg #" << msg.msgNo << L": " << (msg.defaultText ? msg.defaultText : L"")
        << L" [" << (scope ? scope : L"") << L", " << (msgClass ? msgClass : L"") << L", " << static_cast<int>(level)
        << L", " << params << L"]" << MsgEndline;
  }
  return true;
}

bool CoreMuteOutputInterface::sendResult(const CoreMsgResult& r) {
  if (m_bTraceCaughtOutput) {
    CoreMessageManager& m = getMsgMgr();
    m.initMessage(m, MSGMGR_DEBUG_LEVEL, __LINE__, kItfSrc)
        << L"<CoreMuteOutputItf> caught result-msg [" << r.getOptimizerName() << L"]:";
    for (CoreSizeType i = 0; i < r.size(); ++i) m << L"\n" << r.getResultName(i) << L"\t" << r.getResult(i);
    MsgEndline(m);
  }
  return true;
}

bool CoreMuteOutputInterface::sendProgress(unsigned long long n) {
  if (m_bTraceCaughtOutput) {
    CoreMessageManager& m = getMsgMgr();
    m.initMessage(m, MSGMGR_DEBUG_LEVEL, __LINE__, kItfSrc)
        << L"<CoreMuteOutputItf> caught progress-msg #" << n << MsgEndline;
  }
  return true;
}

bool CoreMuteOutputInterface::sendSysInfo(unsigned long long n) {
  if (m_bTraceCaughtOutput) {
    CoreMessageManager& m = getMsgMgr();
    m.initMessage(m, MSGMGR_DEBUG_LEVEL, __LINE__, kItfSrc)
        << L"<CoreMuteOutputItf> caught sysinfo-msg #" << n << MsgEndline;
  }
  return true;
}

// Every message number starts with the limit maxNbMsg; entries in the given section then override
// single numbers.
CoreFilterOutputItf::CoreFilterOutputItf(CoreUInt32 maxNbMsg, CoreUInt64 msgIdFiltered, const wchar_t* section,
                                         bool bFilterDuplicates)
    : m_msgIdFiltered(msgIdFiltered),
      m_bFilterDuplicates(bFilterDuplicates),
      m_vMaxNrOfMsgs(MAX_MSG_ID, maxNbMsg),
      m_vNrOfRequestedMsgs(MAX_MSG_ID, 0) {
  CoreSuperVisor& sv = CoreSession::getSession().getSessionSingleton<CoreSuperVisor>();
  for (auto it = sv.getValueIterator(section ? section : L""); it.ok(); ++it) {
    std::wstring name = it.key();
    // The prefix has nine characters and case does not matter. A name must be longer than that to
    // carry a number: "nMaxNbMsg17" with value 5 sets the limit of message 17 to 5.
    if (name.size() <= 9 || !RT::caseEqual(name.substr(0, 9), L"nMaxNbMsg")) continue;
    auto no = static_cast<CoreUInt64>(RT::atoCI(name.c_str() + 9));
    if (no < MAX_MSG_ID) m_vMaxNrOfMsgs[no] = static_cast<CoreUInt32>(RT::atoCI(it.value()));
  }
}

bool CoreFilterOutputItf::isMessageFiltered(CoreUInt64 msgNo) const {
  if (msgNo >= MAX_MSG_ID) return false;
  // With a limit of 3, counts 0 to 3 give false. The answer turns true at count 4, the value
  // sendMsg sets when it announces the limit. A limit of 0 is filtered from the start.
  return m_vMaxNrOfMsgs[msgNo] == 0 || m_vMaxNrOfMsgs[msgNo] < m_vNrOfRequestedMsgs[msgNo];
}

bool CoreFilterOutputItf::sendMsg(const wchar_t* scope, const wchar_t* msgClass, const CoreGuiMsg& msg,
                                  GUIMSG_LEVEL level, const CoreGuiMsgParams& params) {
  CoreMessageManager& m = getMsgMgr();
  CoreUInt64 id = msg.msgNo;
  if (id >= MAX_MSG_ID) {
    m.initMessage(m, MSGMGR_WARN_LEVEL, __LINE__, kItfSrc)
        << L"<FilterOutputItf> got message with id " << id << L" which is outside of the supported range (<"
        << MAX_MSG_ID << L") - letting it pass" << MsgEndline;
    // Numbers outside the tables are forwarded without being counted or checked for duplicates.
    return CorePassThroughOutputInterface::sendMsg(scope, msgClass, msg, level, params);
  }
  CoreUInt32 max = m_vMaxNrOfMsgs[id];
  // A reference, so the changes below update the stored count.
  CoreUInt32& n = m_vNrOfRequestedMsgs[id];
  // This test must precede the one for the reached limit. A limit of 0 would otherwise match a
  // count of 0 and send an announcement for a message that is meant to be silent.
  if (max == 0 || max < n) {
    ++n;
    m.initMessage(m, MSGMGR_INFO_LEVEL, __LINE__, kItfSrc)
        << L"<FilterOutputItf> MSG " << id << L" blocked (number)" << MsgEndline;
    return true;
  }
  // With a limit of 2, messages one and two pass and leave the count at 2. The third is replaced
  // by the announcement and sets the count to 3; from the fourth on, the test above blocks
  // silently. The announcement's own number is exempt, since reaching its limit would otherwise
  // trigger another announcement of itself.
  if (max == n && id != m_msgIdFiltered) {
    n = max + 1;
    m.initMessage(m, MSGMGR_INFO_LEVEL, __LINE__, kItfSrc)
        << L"<FilterOutputItf> MSG " << id << L" blocked (max msg-count==" << max << L" reached)" << MsgEndline;
    CoreGuiMsgParams p;
    // The order matters to the announcement's text: first the limit, then the number of the
    // blocked message.
    p << static_cast<CoreUInt32>(max) << static_cast<unsigned long long>(id);
    return m.sendGuiMsg(m, L"", CoreGuiMsg(m_msgIdFiltered, nullptr), GUIMSG_INFO_LEVEL, p);
  }
  // Runs before the count is raised, so a dropped duplicate does not use up the limit. Two
  // messages are duplicates when number, level and parameters all agree; scope and class are not
  // compared.
  if (m_bFilterDuplicates) {
    auto& sent = m_mSentMsgs[id];
    for (const auto& d : sent)
      if (d.level == level && d.params == params) {
        m.initMessage(m, MSGMGR_INFO_LEVEL, __LINE__, kItfSrc)
            << L"<FilterOutputItf> MSG " << id << L" blocked (duplicate)" << MsgEndline;
        return true;
      }
    sent.push_back(MsgData{level, params});
  }
  ++n;
  return CorePassThroughOutputInterface::sendMsg(scope, msgClass, msg, level, params);
}

void InitFilterObjOutputItf() {
  if (sp_filterObjItf)
    _corerelassert(L"sp_filterObjItf==0 && \"Duplicated initialization of output interface!\"", kItfSrc, __LINE__,
                   true);
  sp_filterObjItf = new CoreFilterObjOutputItf();
}

void DestructFilterObjOutputItf() {
  // The destructor also takes the layer off the output stack, so layers installed after it must be
  // gone by then. Without a filter this does nothing.
  delete sp_filterObjItf;
  sp_filterObjItf = nullptr;
}

void SupressGuiMessagesOf(CoreIdentifier id) {
  // Without an installed filter the request is dropped and not remembered for a later one.
  if (sp_filterObjItf) sp_filterObjItf->suppress(id);
}

void SupressGuiMessagesOf(const CoreObject& obj) {
  if (sp_filterObjItf) sp_filterObjItf->suppress(obj.getName());
}

}  // namespace COREHelpers

void CoreFilterObjOutputItf::suppress(const CoreIdentifier& id) {
  // Guards the list against canPass searching it in another thread while push_back may move its
  // elements.
  CoreMutex::Locker l(m_mutex);
  m_guidsToSuppress.push_back(id);
}

bool CoreFilterObjOutputItf::canPass(const CoreGuiMsgParameter& param) {
  // Other parameter types can't hold a name, so they pass without taking the lock.
  if (param.getType() != GUIMSG_PARAM_CHAR_C_PTR) return true;
  CoreMutex::Locker l(m_mutex);
  CoreIdentifier id(param.pValue);
  return std::find(m_guidsToSuppress.begin(), m_guidsToSuppress.end(), id) == m_guidsToSuppress.end();
}

bool CoreFilterObjOutputItf::canPass(const CoreGuiMsgParams& params) {
  // One suppressed name is enough to stop the message; a message without parameters passes.
  for (CoreSizeType i = 0; i < params.size(); ++i)
    if (!canPass(params.getParam(i))) return false;
  return true;
}

bool CoreFilterObjOutputItf::sendMsg(const wchar_t* scope, const wchar_t* msgClass, const CoreGuiMsg& msg,
                                     GUIMSG_LEVEL level, const CoreGuiMsgParams& params) {
  if (!canPass(params)) return true;
  return CorePassThroughOutputInterface::sendMsg(scope, msgClass, msg, level, params);
}

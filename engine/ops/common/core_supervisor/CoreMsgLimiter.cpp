/*
 * Counts messages and mutes those beyond a limit, with a container that keeps one limiter per pair
 * of id and level. A limiter is created on first use, and its limit is fixed from then on.
 */
#include "core_supervisor/CoreMsgLimiter.h"

#include "core_supervisor/CoreMsgMgr.h"
#include "core_supervisor/CoreProfileHelpers.h"

namespace CORE {

MsgLimiter::MsgLimiter(const CoreBasicModule& module, MSGMGR_LEVEL level, long long nMaxNbMsgs)
    : m_mod(module), m_nLevel(level), m_nMaxNbMsgs(readMessageLimitFromBlackboard(nMaxNbMsgs)) {}

// With a limit of 2 the third message opens at MSGMGR_NO_LEVEL, which the message manager skips.
// It still has to be ended, because opening it took the message lock.
CoreMessageManager& MsgLimiter::initMessage(unsigned long line, const wchar_t* file) {
  ++m_nReceivedMsgs;
  const MSGMGR_LEVEL level = m_nReceivedMsgs > m_nMaxNbMsgs ? MSGMGR_NO_LEVEL : m_nLevel;
  return getMsgMgr().initMessage(m_mod, level, line, file);
}

// With 5 received and a limit of 3 it reports 2, at the limiter's own level.
void MsgLimiter::reportIfSuppressed(const CoreString& description) const {
  if (m_nReceivedMsgs <= m_nMaxNbMsgs) return;
  CoreMessageManager& m = getMsgMgr().initMessage(m_mod, m_nLevel, 1180, L"core_common/core_utils");
  m << L"Suppressed " << getSuppressed() << L" messages";
  if (!description.empty()) m << L": " << description.c_str();
  m << MsgEndline;
}

std::pair<MsgLimiter*, bool> MsgLimiterContainer::createMsgLimiter(CoreInt id, MSGMGR_LEVEL level, CoreInt nLimit) {
  const Key key(id, level);
  auto it = m_msgLimiters.find(key);
  if (it != m_msgLimiters.end()) return {&it->second, false};
  // Built in place; std::map nodes do not move, so the returned pointer survives later insertions.
  auto ins = m_msgLimiters.emplace(std::piecewise_construct, std::forward_as_tuple(key),
                                   std::forward_as_tuple(getMsgMgr(), level, nLimit));
  return {&ins.first->second, true};
}

// Works only before the first use of this id and level; an existing limiter keeps its limit and a
// warning is logged.
void MsgLimiterContainer::setLimit(CoreInt id, MSGMGR_LEVEL level, CoreInt nLimit) {
  if (createMsgLimiter(id, level, nLimit).second) return;
  CoreMessageManager& m = getMsgMgr();
  m.initMessage(m, MSGMGR_WARN_LEVEL, 1190, L"core_common/core_utils")
      << L"Could not set message limit for msg-limiter " << id
      << L" since it has already been created with the default limit" << MsgEndline;
}

MsgLimiter& MsgLimiterContainer::getMsgLimiter(CoreInt id, MSGMGR_LEVEL level) {
  return *createMsgLimiter(id, level, m_nDefaultLimit).first;
}

}  // namespace CORE

// Message limiter: lets the first N messages of one kind through at their
// level, mutes the rest and writes one summary of how many it swallowed.
// N is [general] nMsgLimit when set, else the creator's; 0 or below: no limit.
#pragma once

#include <map>

#include "core_common/CoreAllocator.h"
#include "core_common/CoreMsgLevel.h"
#include "core_common/CoreString.h"

namespace CORE {

class CoreBasicModule;
class CoreMessageManager;

class MsgLimiter {
public:
  MsgLimiter(const CoreBasicModule& module, MSGMGR_LEVEL level, long long nMaxNbMsgs);
  // Counts and opens one message (muted beyond the limit); end it with MsgEndline.
  CoreMessageManager& initMessage(unsigned long line, const wchar_t* file);
  void reportIfSuppressed(const CoreString& description) const;
  CoreInt getReceived() const { return m_nReceivedMsgs; }
  CoreInt getSuppressed() const { return m_nReceivedMsgs > m_nMaxNbMsgs ? m_nReceivedMsgs - m_nMaxNbMsgs : 0; }
  CoreInt getRemaining() const { return m_nReceivedMsgs < m_nMaxNbMsgs ? m_nMaxNbMsgs - m_nReceivedMsgs : 0; }
  CoreInt getMaximum() const { return m_nMaxNbMsgs; }

private:
  const CoreBasicModule& m_mod;
  MSGMGR_LEVEL m_nLevel;
  CoreInt m_nMaxNbMsgs;
  CoreInt m_nReceivedMsgs = 0;
};

class MsgLimiterContainer {
public:
  using Key = std::pair<CoreInt, MSGMGR_LEVEL>;
  using Map = std::map<Key, MsgLimiter, std::less<Key>, CoreAllocator<std::pair<const Key, MsgLimiter>>>;
  explicit MsgLimiterContainer(CoreInt defaultLimit) : m_nDefaultLimit(defaultLimit) {}
  std::pair<MsgLimiter*, bool> createMsgLimiter(CoreInt id, MSGMGR_LEVEL level, CoreInt nLimit);
  void setLimit(CoreInt id, MSGMGR_LEVEL level, CoreInt nLimit);
  MsgLimiter& getMsgLimiter(CoreInt id, MSGMGR_LEVEL level);
  MsgLimiter& getError(CoreInt id) { return getMsgLimiter(id, MSGMGR_ERROR_LEVEL); }
  MsgLimiter& getWarn(CoreInt id) { return getMsgLimiter(id, MSGMGR_WARN_LEVEL); }
  MsgLimiter& getInfo(CoreInt id) { return getMsgLimiter(id, MSGMGR_INFO_LEVEL); }

private:
  CoreInt m_nDefaultLimit;
  Map m_msgLimiters;
};

}  // namespace CORE

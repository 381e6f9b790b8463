// Ready-made output interfaces, each a layer on the session's output-interface
// stack: pass-through, mute, object filter and message-number filter.
#pragma once

#include <map>
#include <vector>

#include "core_common/CoreAllocator.h"
#include "core_common/CoreIdentifier.h"
#include "core_common/CoreMutex.h"
#include "core_supervisor/CoreOutputItf.h"

namespace CORE {
class CoreObject;
}

namespace COREHelpers {

// Pushes itself on the stack and forwards every report to the interface it covered.
class CorePassThroughOutputInterface : public CORE::CoreOutputItf {
public:
  CorePassThroughOutputInterface();
  ~CorePassThroughOutputInterface() override;
  CORE_MEMMGR_OPERATORS
  bool isStop() override { return false; }
  bool sendMsg(const wchar_t* scope, const wchar_t* msgClass, const CORE::CoreGuiMsg& msg, CORE::GUIMSG_LEVEL level,
               const CORE::CoreGuiMsgParams& params) override;
  bool sendResult(const CORE::CoreMsgResult& result) override;
  bool sendProgress(unsigned long long count) override;
  bool sendSysInfo(unsigned long long count) override;
  CORE::CoreOutputItf* getNextOutputInterface() const { return m_pNextOutputInterface; }

private:
  CORE::CoreOutputItf* m_pNextOutputInterface;
};

// Swallows every report; traces what it swallowed when asked to.
class CoreMuteOutputInterface : public CorePassThroughOutputInterface {
public:
  explicit CoreMuteOutputInterface(bool bTraceCaughtOutput) : m_bTraceCaughtOutput(bTraceCaughtOutput) {}
  bool sendMsg(const wchar_t* scope, const wchar_t* msgClass, const CORE::CoreGuiMsg& msg, CORE::GUIMSG_LEVEL level,
               const CORE::CoreGuiMsgParams& params) override;
  bool sendResult(const CORE::CoreMsgResult& result) override;
  bool sendProgress(unsigned long long count) override;
  bool sendSysInfo(unsigned long long count) override;

private:
  bool m_bTraceCaughtOutput;
};

// Limits GUI messages per message number (0 to 1999), optionally drops
// repeated ones, and announces a reached limit with a substitute message.
class CoreFilterOutputItf : public CorePassThroughOutputInterface {
public:
  static constexpr unsigned MAX_MSG_ID = 2000;
  CoreFilterOutputItf(CORE::CoreUInt32 maxNbMsg, CORE::CoreUInt64 msgIdFiltered, const wchar_t* section,
                      bool bFilterDuplicates);
  bool sendMsg(const wchar_t* scope, const wchar_t* msgClass, const CORE::CoreGuiMsg& msg, CORE::GUIMSG_LEVEL level,
               const CORE::CoreGuiMsgParams& params) override;
  bool isMessageFiltered(CORE::CoreUInt64 msgNo) const;

private:
  struct MsgData {
    CORE::GUIMSG_LEVEL level;
    CORE::CoreGuiMsgParams params;
  };
  CORE::CoreUInt64 m_msgIdFiltered;
  bool m_bFilterDuplicates;
  std::map<CORE::CoreUInt64, std::vector<MsgData>> m_mSentMsgs;
  std::vector<CORE::CoreUInt32> m_vMaxNrOfMsgs;
  std::vector<CORE::CoreUInt32> m_vNrOfRequestedMsgs;
};

void InitFilterObjOutputItf();
void DestructFilterObjOutputItf();
void SupressGuiMessagesOf(CORE::CoreIdentifier id);
void SupressGuiMessagesOf(const CORE::CoreObject& obj);

}  // namespace COREHelpers

// Drops GUI messages whose text parameters name a suppressed object.
class CoreFilterObjOutputItf : public COREHelpers::CorePassThroughOutputInterface {
public:
  CoreFilterObjOutputItf() : m_mutex(L"CoreFilterObjOutputItf") {}
  void suppress(const CORE::CoreIdentifier& id);
  bool canPass(const CORE::CoreGuiMsgParams& params);
  bool canPass(const CORE::CoreGuiMsgParameter& param);
  bool sendMsg(const wchar_t* scope, const wchar_t* msgClass, const CORE::CoreGuiMsg& msg, CORE::GUIMSG_LEVEL level,
               const CORE::CoreGuiMsgParams& params) override;

private:
  std::vector<CORE::CoreIdentifier> m_guidsToSuppress;
  CORE::CoreMutex m_mutex;
};

// The external optimizer's output interface: GUI messages become calls of the
// host's message callback (a flat record of UTF-8 texts, twelve parameter
// slots), stop checks ask the host's stop callback at most once per 5000 ms
// of session time, progress numbers go to the progress callback. Results and
// system information are accepted and dropped.
#pragma once

#include <string>

#include "core_common/CoreAllocator.h"
#include "core_extoptimizer/CoreExtOptimizer.h"
#include "core_supervisor/CoreOutputItf.h"

namespace CORE {
class CoreMessageManager;
}

namespace CORE_EXT {

struct CoreExtMessageParam {
  std::string m_msgParamValue;  // UTF-8
  int m_msgParamType = 0;       // CORE::GUIMSG_PARAM_TYPE; 0 while the slot is empty
};

struct CoreExtMessageCallbackData {
  static constexpr int kNbParams = 12;
  std::string m_msgClass;
  int m_msgId = 0;
  MsgType m_msgType = Info;
  CoreExtMessageParam m_msgParams[kNbParams];
  std::string m_msgDefaultText;
};

// Fills the record from one GUI message (the scope is not used).
void l_collectMessageData(const wchar_t* scope, const wchar_t* msgClass, const CORE::CoreGuiMsg& msg,
                          CORE::GUIMSG_LEVEL level, const CORE::CoreGuiMsgParams& params,
                          CoreExtMessageCallbackData& data);

class CoreExtOutputItf : public CORE::CoreOutputItf {
public:
  // The host is asked at most once within this many milliseconds of session time.
  static constexpr long long kStopCheckIntervalMS = 5000;

  // Pushes itself on the output-interface stack of the current session's message manager.
  CoreExtOutputItf(messageCallback msgCb, void* msgUserData, checkForStopCallback stopCb, void* stopUserData,
                   progressInfoCallback progressCb, void* progressUserData);
  ~CoreExtOutputItf() override;
  CORE_MEMMGR_OPERATORS

  bool isStop() override;
  bool sendMsg(const wchar_t* scope, const wchar_t* msgClass, const CORE::CoreGuiMsg& msg, CORE::GUIMSG_LEVEL level,
               const CORE::CoreGuiMsgParams& params) override;
  bool sendResult(const CORE::CoreMsgResult&) override { return true; }
  bool sendProgress(unsigned long long count) override;
  bool sendSysInfo(unsigned long long) override { return true; }

  void setMessageCallback(messageCallback cb, void* userData) {
    m_pMessageCallback = cb;
    m_pMessageCallbackUserData = userData;
  }
  void setCheckForStopCallback(checkForStopCallback cb, void* userData) {
    m_pCheckForStopCallback = cb;
    m_pCheckForStopCallbackUserData = userData;
  }
  void setProgressInfoCallback(progressInfoCallback cb, void* userData) {
    m_pProgressInfoCallback = cb;
    m_pProgressInfoCallbackUserData = userData;
  }

private:
  messageCallback m_pMessageCallback;
  void* m_pMessageCallbackUserData;
  checkForStopCallback m_pCheckForStopCallback;
  void* m_pCheckForStopCallbackUserData;
  progressInfoCallback m_pProgressInfoCallback;
  void* m_pProgressInfoCallbackUserData;
  long long m_elapsedTimeAfterPreviousCheckForStopMS;
  CORE::CoreMessageManager* m_pMsgMgr;
};

}  // namespace CORE_EXT

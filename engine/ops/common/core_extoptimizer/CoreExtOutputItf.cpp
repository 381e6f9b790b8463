#include "core_extoptimizer/CoreExtOutputItf.h"

#include "core_common/CoreSession.h"
#include "core_common/CoreTime.h"
#include "core_common/CoreUtfConverter.h"
#include "core_supervisor/CoreMsgMgr.h"

namespace CORE_EXT {

namespace {
std::string itfUtf8(const wchar_t* text) {
  const CORE::CoreUTF8String u = CORE::CoreUTF32ToUTF8(text ? text : L"");
  return std::string(u.begin(), u.end());
}
}  // namespace

void l_collectMessageData(const wchar_t*, const wchar_t* msgClass, const CORE::CoreGuiMsg& msg,
                          CORE::GUIMSG_LEVEL level, const CORE::CoreGuiMsgParams& params,
                          CoreExtMessageCallbackData& data) {
  data.m_msgClass = itfUtf8(msgClass);
  data.m_msgId = static_cast<int>(static_cast<std::uint32_t>(msg.msgNo & 0xFFFFFFFFull));
  data.m_msgDefaultText = itfUtf8(msg.defaultText);
  data.m_msgType = level == CORE::GUIMSG_WARN_LEVEL ? Warning : level == CORE::GUIMSG_ERROR_LEVEL ? Error : Info;
  for (CORE::CoreSizeType i = 0; i < params.size() && i < CoreExtMessageCallbackData::kNbParams; ++i) {
    const CORE::CoreGuiMsgParameter& p = params.getParam(i);
    data.m_msgParams[i].m_msgParamValue = itfUtf8(p.toString().c_str());
    data.m_msgParams[i].m_msgParamType = static_cast<int>(p.getType());
  }
}

CoreExtOutputItf::CoreExtOutputItf(messageCallback msgCb, void* msgUserData, checkForStopCallback stopCb,
                                   void* stopUserData, progressInfoCallback progressCb, void* progressUserData)
    : m_pMessageCallback(msgCb),
      m_pMessageCallbackUserData(msgUserData),
      m_pCheckForStopCallback(stopCb),
      m_pCheckForStopCallbackUserData(stopUserData),
      m_pProgressInfoCallback(progressCb),
      m_pProgressInfoCallbackUserData(progressUserData),
      m_elapsedTimeAfterPreviousCheckForStopMS(0),
      m_pMsgMgr(&CORE::CoreSession::getSession().getSessionSingleton<CORE::CoreMessageManager>()) {
  m_pMsgMgr->setOutputItf(this);
}

CoreExtOutputItf::~CoreExtOutputItf() { m_pMsgMgr->deleteOutputItf(this); }

bool CoreExtOutputItf::isStop() {
  const long long now = CORE::getRealTimeMS();
  if (!m_pCheckForStopCallback) return false;
  if (now - m_elapsedTimeAfterPreviousCheckForStopMS <= kStopCheckIntervalMS) return false;
  m_elapsedTimeAfterPreviousCheckForStopMS = now;
  return m_pCheckForStopCallback(m_pCheckForStopCallbackUserData) > 0;
}

bool CoreExtOutputItf::sendMsg(const wchar_t* scope, const wchar_t* msgClass, const CORE::CoreGuiMsg& msg,
                               CORE::GUIMSG_LEVEL level, const CORE::CoreGuiMsgParams& params) {
  if (!m_pMessageCallback) return true;
  CoreExtMessageCallbackData d;
  l_collectMessageData(scope, msgClass, msg, level, params, d);
  const CoreExtMessageParam* p = d.m_msgParams;
  m_pMessageCallback(
      d.m_msgClass.c_str(), d.m_msgId, d.m_msgType, p[0].m_msgParamValue.c_str(), p[0].m_msgParamType,
      p[1].m_msgParamValue.c_str(), p[1].m_msgParamType, p[2].m_msgParamValue.c_str(), p[2].m_msgParamType,
      p[3].m_msgParamValue.c_str(), p[3].m_msgParamType, p[4].m_msgParamValue.c_str(), p[4].m_msgParamType,
      p[5].m_msgParamValue.c_str(), p[5].m_msgParamType, p[6].m_msgParamValue.c_str(), p[6].m_msgParamType,
      p[7].m_msgParamValue.c_str(), p[7].m_msgParamType, p[8].m_msgParamValue.c_str(), p[8].m_msgParamType,
      p[9].m_msgParamValue.c_str(), p[9].m_msgParamType, p[10].m_msgParamValue.c_str(), p[10].m_msgParamType,
      p[11].m_msgParamValue.c_str(), p[11].m_msgParamType, d.m_msgDefaultText.c_str(), m_pMessageCallbackUserData);
  return true;
}

bool CoreExtOutputItf::sendProgress(unsigned long long count) {
  if (m_pProgressInfoCallback)
    m_pProgressInfoCallback(static_cast<unsigned int>(count & 0xFFFFFFFFull), m_pProgressInfoCallbackUserData);
  return true;
}

}  // namespace CORE_EXT

// One message of the current session's message manager, written under the
// manager's own module when the object goes out of scope and ended with a
// line break like every engine message.
#pragma once

#include <sstream>

#include "core_common/CoreMsgLevel.h"
#include "core_common/CoreSession.h"
#include "core_supervisor/CoreMsgMgr.h"

namespace VORPEX {

class VorpexMessage {
public:
  explicit VorpexMessage(CORE::MSGMGR_LEVEL level) : m_level(level) {}
  ~VorpexMessage() {
    try {
      if (!CORE::CoreSession::hasSession()) return;
      CORE::CoreMessageManager& mgr = CORE::CoreSession::getSession().getSessionSingleton<CORE::CoreMessageManager>();
      const std::wstring text = m_text.str();
      mgr.initMessage(mgr, m_level, 0, L"vorpex") << text.c_str() << CORE::MsgEndline;
    } catch (...) {
    }
  }
  VorpexMessage(const VorpexMessage&) = delete;
  VorpexMessage& operator=(const VorpexMessage&) = delete;

  template <class T>
  VorpexMessage& operator<<(const T& value) {
    m_text << value;
    return *this;
  }

private:
  CORE::MSGMGR_LEVEL m_level;
  std::wostringstream m_text;
};

}  // namespace VORPEX

// One message of the current session's message manager, written under the
// manager's own module when the object goes out of scope and ended with a
// line break like every engine message. A unit that names its own source
// position passes it; the others write under "vorpex".
#pragma once

#include <sstream>

#include "core_common/CoreMsgLevel.h"
#include "core_common/CoreSession.h"
#include "core_supervisor/CoreMsgMgr.h"

namespace VORPEX {

class VorpexMessage {
public:
  explicit VorpexMessage(CORE::MSGMGR_LEVEL level) : m_level(level) {}
  VorpexMessage(CORE::MSGMGR_LEVEL level, const wchar_t* file, unsigned long long line)
      : m_level(level), m_file(file), m_line(line) {}
  ~VorpexMessage() {
    try {
      if (!CORE::CoreSession::hasSession()) return;
      CORE::CoreMessageManager& mgr = CORE::CoreSession::getSession().getSessionSingleton<CORE::CoreMessageManager>();
      const std::wstring text = m_text.str();
      mgr.initMessage(mgr, m_level, m_line, m_file) << text.c_str() << CORE::MsgEndline;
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
  const wchar_t* m_file = L"vorpex";
  unsigned long long m_line = 0;
  std::wostringstream m_text;
};

}  // namespace VORPEX

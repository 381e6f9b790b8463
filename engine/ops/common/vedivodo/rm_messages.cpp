/*
 * Passes collected text to the session's message manager, when a message object is destroyed or at
 * once for a fatal text.
 */
#include "vedivodo/rm_messages.h"

#include "core_common/CoreSession.h"
#include "core_supervisor/CoreMsgMgr.h"

namespace RM {

RMMessage::~RMMessage() {
  // An exception leaving a destructor would end the program, so a failed write is dropped.
  try {
    if (!CORE::CoreSession::hasSession()) return;
    CORE::CoreMessageManager& mgr = CORE::getMsgMgr();
    const std::wstring text = m_text.str();
    mgr.initMessage(mgr, m_level, m_line, m_file) << text.c_str() << CORE::MsgEndline;
  } catch (...) {
  }
}

void rmFatal(const std::wstring& text, const wchar_t* sourceFile, unsigned long sourceLine) {
  CORE::CoreMessageManager& mgr = CORE::getMsgMgr();
  mgr.initMessage(mgr, CORE::MSGMGR_FATAL_LEVEL, sourceLine, sourceFile) << text.c_str() << CORE::MsgEndline;
}

}  // namespace RM

#include "core_common/CoreMessage.h"

#include "core_common/CoreRuntimeHooks.h"

namespace CORE {

// Errors are handed on whatever the level in force: the message manager notes
// that errors occurred also when it does not write them.
CoreMessage::CoreMessage(MSGMGR_LEVEL level, unsigned long line, const char* file, CoreSession* session)
    : m_level(level),
      m_line(line),
      m_file(file),
      m_session(session),
      m_on(level == MSGMGR_ERROR_LEVEL ? getCoreRuntimeHooks().writeMessage != nullptr
                                       : coreMessageEnabled(level, session)) {}

CoreMessage::~CoreMessage() {
  if (!m_on) return;
  try {
    const CoreRuntimeHooks& hooks = getCoreRuntimeHooks();
    if (hooks.writeMessage) hooks.writeMessage(m_session, m_level, m_file, m_line, m_text.str().c_str());
  } catch (...) {
  }
}

}  // namespace CORE

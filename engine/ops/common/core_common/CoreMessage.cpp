#include "core_common/CoreMessage.h"

#include "core_common/CoreRuntimeHooks.h"

namespace CORE {

namespace {
// Errors are handed on whatever the level in force: the message manager notes
// that errors occurred also when it does not write them.
bool handedOn(MSGMGR_LEVEL level, CoreSession* session) {
  if (level == MSGMGR_ERROR_LEVEL) return getCoreRuntimeHooks().writeMessage != nullptr;
  try {
    return coreMessageEnabled(level, session);
  } catch (...) {
    return false;
  }
}
}  // namespace

CoreMessage::CoreMessage(MSGMGR_LEVEL level, unsigned long line, const char* file, CoreSession* session)
    : m_level(level), m_line(line), m_file(file), m_session(session), m_on(handedOn(level, session)) {}

CoreMessage::~CoreMessage() {
  if (!m_on) return;
  try {
    const CoreRuntimeHooks& hooks = getCoreRuntimeHooks();
    if (hooks.writeMessage) hooks.writeMessage(m_session, m_level, m_file, m_line, m_text.str().c_str());
  } catch (...) {
  }
}

}  // namespace CORE

// One message of the message manager's own module, for the runtime below the
// supervisor: filled with << as a message of the manager is, and written
// through the runtime hooks (CoreRuntimeHooks.h) when the builder ends, for a
// temporary at the end of the full expression:
//   CoreMessage(MSGMGR_ERROR_LEVEL, 191, "core_common/core_session") << L"still " << n << L" bytes";
// The text is built only when the level passes. Building never throws (a value
// that cannot be written is left out), nor does writing: fatal messages, which
// throw, go through coreWriteMessage.
#pragma once

#include <sstream>

#include "core_common/CoreMsgLevel.h"

namespace CORE {

class CoreSession;

class CoreMessage {
public:
  // session: whose message manager writes the message (null: the current session's).
  CoreMessage(MSGMGR_LEVEL level, unsigned long line, const char* file, CoreSession* session = nullptr);
  ~CoreMessage();
  CoreMessage(const CoreMessage&) = delete;
  CoreMessage& operator=(const CoreMessage&) = delete;

  template <class T>
  CoreMessage& operator<<(const T& value) {
    if (m_on) {
      try {
        m_text << value;
      } catch (...) {
      }
    }
    return *this;
  }

private:
  MSGMGR_LEVEL m_level;
  unsigned long m_line;
  const char* m_file;
  CoreSession* m_session;
  bool m_on;
  std::wostringstream m_text;
};

}  // namespace CORE

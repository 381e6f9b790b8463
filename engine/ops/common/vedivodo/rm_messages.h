// One message of the current session's message manager (written when the
// object goes out of scope); the table store's messages begin with "<RM> ".
#pragma once

#include <sstream>

#include "core_common/CoreMsgLevel.h"

namespace RM {

class RMMessage {
public:
  explicit RMMessage(CORE::MSGMGR_LEVEL level, const wchar_t* sourceFile = L"vedivodo", unsigned long sourceLine = 0)
      : m_level(level), m_file(sourceFile), m_line(sourceLine) {}
  ~RMMessage();
  RMMessage(const RMMessage&) = delete;
  RMMessage& operator=(const RMMessage&) = delete;
  template <class T>
  RMMessage& operator<<(const T& value) {
    m_text << value;
    return *this;
  }

private:
  CORE::MSGMGR_LEVEL m_level;
  const wchar_t* m_file;
  unsigned long m_line;
  std::wostringstream m_text;
};

// A fatal message of a source and line: written, then the message manager throws.
void rmFatal(const std::wstring& text, const wchar_t* sourceFile = L"vedivodo", unsigned long sourceLine = 0);

}  // namespace RM

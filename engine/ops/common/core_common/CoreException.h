// The engine exception: a wide message text held outside the engine memory
// manager, so it can be built, copied and destroyed without a session.
#pragma once

#include <ostream>

#include "core_common/CoreString.h"

namespace CORE {

class CoreException {
public:
  explicit CoreException(const CoreChar* pcMessage = nullptr) : m_strMessage(pcMessage ? pcMessage : L"") {}
  const CoreChar* getMessage() const { return m_strMessage.c_str(); }
  const CoreChar* what() const { return m_strMessage.c_str(); }
  bool operator==(const CoreException& o) const { return m_strMessage == o.m_strMessage; }
  bool operator!=(const CoreException& o) const { return !(*this == o); }

protected:
  CoreStringNoMemMgr m_strMessage;
};

// A failed check that the caller must not go on from.
class CheckException : public CoreException {
public:
  explicit CheckException(const CoreChar* pcMessage = nullptr) : CoreException(pcMessage) {}
};

// Writes the message text and nothing else.
std::wostream& operator<<(std::wostream& os, const CoreException& e);

}  // namespace CORE

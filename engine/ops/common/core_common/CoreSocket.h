// Socket descriptors and the wording of socket errors: the failing step's own
// text, ": ", then "Socket error [error-code N] " and the system's description
// of N.
#pragma once

#include <ostream>

#include "core_common/CoreString.h"
#include "core_common/CoreTypes.h"

namespace CORE {

// A socket descriptor; -1 stands for no socket.
using CoreSocket = CoreInt32;
inline constexpr CoreSocket CORE_NO_SOCKET = -1;

// Closes the descriptor (the variable is left as it is); the result of close.
CoreInt closeCoreSocket(CoreSocket& coreSocket);
// Nothing to do on this platform; they bracket socket use on every platform.
void InitializeWinSockets();
void ShutdownWinSockets();

class SocketError {
public:
  // The text for the current errno.
  SocketError();
  explicit SocketError(CoreInt32 nError);
  const CoreString& getMessage() const { return m_str; }
  operator const CoreChar*() const { return m_str.c_str(); }

private:
  CoreString m_str;
};

std::wostream& operator<<(std::wostream& os, const SocketError& e);

}  // namespace CORE

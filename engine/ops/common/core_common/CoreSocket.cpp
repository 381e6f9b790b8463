#include "core_common/CoreSocket.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace CORE {

CoreInt closeCoreSocket(CoreSocket& coreSocket) { return ::close(coreSocket); }

void InitializeWinSockets() {}
void ShutdownWinSockets() {}

SocketError::SocketError() : SocketError(errno) {}

SocketError::SocketError(CoreInt32 nError) {
  char buf[256];
  // The GNU form answers a pointer to the text (buf or a static string).
  const char* text = ::strerror_r(nError, buf, sizeof buf);
  m_str = L"Socket error [error-code ";
  m_str += coreCharWiden(std::to_string(nError).c_str());
  m_str += L"] ";
  m_str += coreCharWiden(text ? text : "");
}

std::wostream& operator<<(std::wostream& os, const SocketError& e) { return os << e.getMessage(); }

}  // namespace CORE

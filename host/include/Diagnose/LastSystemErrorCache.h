// Saves the thread's last system error (errno) and puts it back, so that
// building an exception never disturbs it.
#pragma once

#include <cerrno>

namespace Diagnose {

class LastSystemErrorCache {
public:
  LastSystemErrorCache() noexcept : m_saved(errno) {}
  // Puts the saved value back; `where` names the place (for diagnostics).
  void restore(const char* where) noexcept {
    (void)where;
    errno = m_saved;
  }
  int saved() const noexcept { return m_saved; }

private:
  int m_saved;
};

}  // namespace Diagnose

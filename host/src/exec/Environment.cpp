// Re-reading the environment settings (test API).
#include "HostSettings.h"
#include "zfnhost/TestHooks.h"

namespace zfnhost {
namespace test {
void reloadEnvironment() {
  detail::loadClockEnvironment();
  detail::loadTraceEnvironment();
  detail::loadProfilerEnvironment();
  detail::loadCoresEnvironment();
}
}  // namespace test
}  // namespace zfnhost

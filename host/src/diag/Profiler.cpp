// Profiler sections: (label -> count, total microseconds), recorded only
// while profiling is on.
#include "Diagnose/Profiler.h"

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <sstream>

#include "../exec/HostSettings.h"
#include "zfnhost/TestHooks.h"

namespace {

std::atomic<bool> g_enabled{false};
std::once_flag g_envOnce;
std::mutex g_mutex;

struct Stat {
  uint64_t count = 0;
  uint64_t micros = 0;
};
std::map<std::string, Stat>& stats() {
  static auto* m = new std::map<std::string, Stat>();
  return *m;
}

uint64_t steadyMicros() {
  auto t = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(t).count());
}

}  // namespace

namespace zfnhost {
namespace detail {
// Profiling is on for any text other than an empty one or exactly "0"; an unset variable turns it
// off.
void loadProfilerEnvironment() {
  auto v = envText("ZFN_PROFILE");
  g_enabled.store(v && !v->empty() && *v != "0");
}
}  // namespace detail
namespace test {
void setProfilerEnabled(bool enabled) {
  // Uses up the once flag with an empty function, so a later first call of enabled() cannot
  // overwrite this explicit setting with the environment's.
  std::call_once(g_envOnce, [] {});
  g_enabled.store(enabled);
}
}  // namespace test
}  // namespace zfnhost

namespace Diagnose {

bool Profiler::enabled() {
  std::call_once(g_envOnce, zfnhost::detail::loadProfilerEnvironment);
  return g_enabled.load(std::memory_order_relaxed);
}

void Profiler::record(const char* label, uint64_t micros) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Stat& s = stats()[label ? label : ""];
  ++s.count;
  s.micros += micros;
}

std::string Profiler::report() {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::ostringstream os;
  for (const auto& [label, s] : stats()) os << label << ": count=" << s.count << " total_us=" << s.micros << '\n';
  return os.str();
}

void Profiler::reset() {
  std::lock_guard<std::mutex> lock(g_mutex);
  stats().clear();
}

ProfilerSection::ProfilerSection(const char* label)
    : m_label(label), m_start(Profiler::enabled() ? steadyMicros() + 1 : 0) {}

ProfilerSection::~ProfilerSection() {
  // Only the state at the start counts: a section begun while profiling was on is recorded even if
  // it was switched off since.
  if (m_start == 0) return;
  try {
    Profiler::record(m_label, steadyMicros() + 1 - m_start);
  } catch (...) {
  }
}

}  // namespace Diagnose

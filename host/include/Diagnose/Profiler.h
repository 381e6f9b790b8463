// Profiler sections: scoped timers that record (label -> count, total time)
// only while profiling is switched on (ZFN_PROFILE=1 in the environment or
// zfnhost::test::setProfilerEnabled). Off, a section costs one flag test.
#pragma once

#include <cstdint>
#include <string>

#include "zfnhost/Export.h"

namespace Diagnose {

class ZFNHOST_API Profiler {
public:
  static bool enabled();
  // Adds one timed run of `label`.
  static void record(const char* label, uint64_t micros);
  // "label: count=N total_us=T" lines, sorted by label; empty when nothing was recorded.
  static std::string report();
  static void reset();
};

class ZFNHOST_API ProfilerSection {
public:
  explicit ProfilerSection(const char* label);
  ~ProfilerSection();
  ProfilerSection(const ProfilerSection&) = delete;
  ProfilerSection& operator=(const ProfilerSection&) = delete;

private:
  const char* m_label;
  uint64_t m_start;  // 0 when profiling is off
};

}  // namespace Diagnose

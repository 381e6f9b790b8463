// The host's job list and allocator report while a piece of a test runs:
// the jobs handed to job contexts (context name, method, details) and the
// allocator nodes created (names, or the full report with bytes), in order.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <Execution/JobExecutor.h>
#include <ZFN/ZFNBase.h>
#include <gtest/gtest.h>
#include <zfnhost/TestHooks.h>

namespace zfntest {

// The jobs added while f runs. A failure of f ends the run and is not reported.
inline std::vector<zfnhost::test::JobRecord> jobsOf(const std::function<void()>& f) {
  zfnhost::test::clearJobLog();
  zfnhost::test::setJobLogEnabled(true);
  try {
    f();
  } catch (...) {
  }
  zfnhost::test::setJobLogEnabled(false);
  std::vector<zfnhost::test::JobRecord> jobs = zfnhost::test::jobLog();
  zfnhost::test::clearJobLog();
  return jobs;
}

// What the allocator log holds after f runs with it on (`read` takes it
// out). A failure of f ends the run and is not reported.
template <class Read>
inline auto allocatorLogOf(const std::function<void()>& f, Read read) {
  zfnhost::test::clearAllocatorLog();
  zfnhost::test::setAllocatorLogEnabled(true);
  try {
    f();
  } catch (...) {
  }
  zfnhost::test::setAllocatorLogEnabled(false);
  auto taken = read();
  zfnhost::test::clearAllocatorLog();
  return taken;
}

// The allocator nodes created while f runs.
inline std::vector<std::string> allocatorsOf(const std::function<void()>& f) {
  return allocatorLogOf(f, [] { return zfnhost::test::allocatorLog(); });
}

// The allocator report of the nodes created while f runs (path, name, peak
// bytes, bytes at the end), taken after f returns.
inline std::vector<zfnhost::test::AllocatorRecord> allocatorReportOf(const std::function<void()>& f) {
  return allocatorLogOf(f, [] { return zfnhost::test::allocatorReport(); });
}

// The allocator nodes created while f runs (`all`), and those created
// before the area's progress hook is first handed an indicator
// (`beforeIndicator`; `indicatorSeen` tells whether it was). The area's
// own hook still runs.
struct NodesAroundIndicator {
  std::vector<std::string> all, beforeIndicator;
  bool indicatorSeen = false;
};
inline NodesAroundIndicator nodesAroundIndicator(ZFNBase& area, const std::function<void()>& f) {
  static NodesAroundIndicator* seen = nullptr;
  static ZFNProgressHook chained = nullptr;
  NodesAroundIndicator out;
  seen = &out;
  chained = area.m_zfnProgressHook;
  area.m_zfnProgressHook = [](void* a, tulm::ZFNProgressIndicator* indicator) {
    if (!seen->indicatorSeen) seen->beforeIndicator = zfnhost::test::allocatorLog();
    seen->indicatorSeen = true;
    if (chained) chained(a, indicator);
  };
  out.all = allocatorsOf(f);
  area.m_zfnProgressHook = chained;
  seen = nullptr;
  return out;
}

// The most bytes any node called `name` of `report` held (0 when none is).
inline uint64_t peakBytesOf(const std::vector<zfnhost::test::AllocatorRecord>& report, const std::string& name) {
  uint64_t peak = 0;
  for (const auto& r : report)
    if (r.name == name && r.peakBytes > peak) peak = r.peakBytes;
  return peak;
}

// True when the report has a node called `name` that held some bytes.
inline ::testing::AssertionResult holdsBytes(const std::vector<zfnhost::test::AllocatorRecord>& report,
                                             const std::string& name) {
  if (peakBytesOf(report, name) > 0) return ::testing::AssertionSuccess();
  auto r = ::testing::AssertionFailure();
  r << "no node \"" << name << "\" that held bytes among:";
  for (const auto& a : report) r << "\n  " << a.path << " peak " << a.peakBytes << " end " << a.endBytes;
  return r;
}

// True when some job of `jobs` has this method (and, when given, these
// details and this context).
inline ::testing::AssertionResult hasJob(const std::vector<zfnhost::test::JobRecord>& jobs, const std::string& method,
                                         const char* details = nullptr, const char* context = nullptr) {
  for (const auto& j : jobs)
    if (j.method == method && (!details || j.details == details) && (!context || j.context == context))
      return ::testing::AssertionSuccess();
  auto r = ::testing::AssertionFailure();
  r << "no job with method \"" << method << "\"";
  if (details) r << ", details \"" << details << "\"";
  if (context) r << ", context \"" << context << "\"";
  r << " among:";
  for (const auto& j : jobs) r << "\n  [" << j.context << "] " << j.method << " | " << j.details;
  return r;
}

// The host's core hint for one scope (the library's worker count is the hint
// less one, at least 1); the hint before is restored at the end.
struct CoreHint {
  unsigned before = Execution::JobExecutor::getInstance().concurrencyHint(0);
  explicit CoreHint(unsigned hint) { zfnhost::test::setCoreHint(hint); }
  ~CoreHint() { zfnhost::test::setCoreHint(before); }
  CoreHint(const CoreHint&) = delete;
  CoreHint& operator=(const CoreHint&) = delete;
};

}  // namespace zfntest

// The host's job list and allocator report while a piece of a test runs:
// the jobs handed to job contexts (context name, method, details) and the
// names of the allocator nodes created, in order.
#pragma once

#include <functional>
#include <string>
#include <vector>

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

// The allocator nodes created while f runs. A failure of f ends the run and is not reported.
inline std::vector<std::string> allocatorsOf(const std::function<void()>& f) {
  zfnhost::test::clearAllocatorLog();
  zfnhost::test::setAllocatorLogEnabled(true);
  try {
    f();
  } catch (...) {
  }
  zfnhost::test::setAllocatorLogEnabled(false);
  std::vector<std::string> names = zfnhost::test::allocatorLog();
  zfnhost::test::clearAllocatorLog();
  return names;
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

}  // namespace zfntest

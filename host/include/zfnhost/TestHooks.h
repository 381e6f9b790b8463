// Test API of the host layer: fixes clocks, sets the cancel flag and trace
// settings, makes bulk writes fail and records the job list and allocator
// report, so that tests and zfncall get reproducible runs without touching
// a plug-in. The environment settings (ZFN_NOW_US, ZFN_TODAY, ZFN_TRACE,
// ZFN_TRACE_FILE, ZFN_CORES, ZFN_PROFILE) are read on first use and again
// by reloadEnvironment().
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zfnhost/Export.h"

namespace zfnhost {
namespace test {

// Fixes the wall clock at `micros` since 1970-01-01 UTC (all clocks follow).
ZFNHOST_API void setNowMicros(uint64_t micros);
// Fixes today's date (UTC): the date part of the UTC clock becomes this day.
ZFNHOST_API void setToday(int year, unsigned month, unsigned day);
// Back to the real clock (and no fixed date).
ZFNHOST_API void resetClock();

// Sets the cancel flag of the calling thread's transaction (made when absent).
ZFNHOST_API void setCancelFlag(bool value);
// Sets the cancel flag of the calling thread's transaction (made when absent)
// at the polls-th poll (Execution::pollCancelFlag) of that transaction from
// now, by any of its threads; 0 withdraws a setting not yet reached.
ZFNHOST_API void setCancelAtPoll(uint64_t polls);

// Applies a trace configuration text ("TOPIC:level,..." / "TOPIC=level",
// "*" for all) to every registered topic and to topics registered later.
ZFNHOST_API void setTraceConfig(const std::string& config);
// Sends trace lines to a file (empty: standard error).
ZFNHOST_API void setTraceFile(const std::string& path);
// Trace level wanted by the calling thread's session (-1: all).
ZFNHOST_API void setSessionTraceLevel(int level);
// Number of registered trace topics.
ZFNHOST_API size_t registeredTopicCount();

ZFNHOST_API void setProfilerEnabled(bool enabled);

// Sets the core-count hint that the job executor reports (0 included); the
// worker pool keeps its threads. reloadEnvironment() restores the setting.
ZFNHOST_API void setCoreHint(unsigned hint);

// The next `count` bulk writes (KoltCommonObjects::ColumnBase::setNative, on
// any column) report failure and change nothing; 0 withdraws what is left.
ZFNHOST_API void failBulkWrites(uint64_t count);

// Progress records received by the host's progress hook, one text each.
ZFNHOST_API std::vector<std::string> progressLog();
ZFNHOST_API void clearProgressLog();

// Partition runs: with a seed other than 0 every step's result rows (all
// partitions' rows together) come back in an order shuffled by that seed and
// the step's number, instead of partition order; 0 restores partition order.
ZFNHOST_API void setShuffledPartitionResults(uint64_t seed);

// The host's job list: while it is on, every job handed to a job context
// (Execution::JobContext::addJob, KoltUtils::Parallel::Context::__pushJob) is
// recorded with its context's name and the texts its getMethod and
// getDetails write, in the order the jobs were added.
struct JobRecord {
  std::string context;  // "KoltUtils::Parallel" for the parallel contexts
  std::string method;
  std::string details;
};
ZFNHOST_API void setJobLogEnabled(bool enabled);
ZFNHOST_API std::vector<JobRecord> jobLog();
ZFNHOST_API void clearJobLog();

// The allocator report: while it is on, every node created under the
// allocator tree (allocator::create_child) is recorded in creation order with
// its path from the root ("GlobalAllocator/.../name"), its name, the most
// bytes it held (its children's included) and the bytes it holds now, or held
// when it was destroyed.
struct AllocatorRecord {
  std::string path;
  std::string name;
  uint64_t peakBytes = 0;
  uint64_t endBytes = 0;
  bool destroyed = false;  // endBytes were taken when the node ended
};
ZFNHOST_API void setAllocatorLogEnabled(bool enabled);
// The names of the recorded nodes, in creation order.
ZFNHOST_API std::vector<std::string> allocatorLog();
// The recorded nodes, in creation order; a node still alive reports its
// counters as they are now.
ZFNHOST_API std::vector<AllocatorRecord> allocatorReport();
// The nodes made before the report was last cleared that took memory while
// it was on, in the order of their paths: the most bytes each held since the
// clear (its children's included) and the bytes it holds now, or held when
// it ended.
ZFNHOST_API std::vector<AllocatorRecord> allocatorsUsedReport();
ZFNHOST_API void clearAllocatorLog();

// Re-reads the environment settings.
ZFNHOST_API void reloadEnvironment();

}  // namespace test
}  // namespace zfnhost

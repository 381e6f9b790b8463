// What a call did, for an operator: the host's job list (--jobs FILE) and
// allocator report (--allocators FILE) of the call, written as CSV files
// once it has ended, whether it succeeded or not.
#pragma once

#include <string>

namespace zfncall {

struct CallOptions;

// The report files of one call. While the object lives, the host records the
// jobs and allocator nodes that the options ask for; write() puts them in
// their files. A file is replaced, or, with CallOptions::addToJobs / addToAllocators, added
// to (its header only when it is empty), so that the calls of a run or batch
// can share one.
class CallReports {
public:
  explicit CallReports(const CallOptions& o);
  ~CallReports();
  CallReports(const CallReports&) = delete;
  CallReports& operator=(const CallReports&) = delete;

  // Writes the files (WriteError naming the file on failure).
  void write();

  // Empties a report file that the calls of a run or batch add to (UsageError
  // when it cannot be written).
  static void start(const std::string& path, const char* option);

private:
  std::string m_jobs, m_allocators;
  bool m_addJobs, m_addAllocators;
};

}  // namespace zfncall

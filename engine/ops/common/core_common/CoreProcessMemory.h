// Process memory and time figures, program paths and the posix error message
// of the runtime.
//
// Memory from /proc: getProcessMemConsumption and getCurrMemUsage are the
// resident set of the process (the shared pages /proc/<pid>/statm reports are
// part of it and are not added a second time); getProcessPeakMemConsumption
// and getPeakMemUsage the peak virtual size ("VmPeak:"); the peak resident
// set comes from getrusage. Nothing is cached, and the current figure
// allocates nothing through the engine memory manager (the memory manager
// asks for it before its own allocations when a process limit is set).
#pragma once

#include <ostream>
#include <utility>

#include "core_common/CoreString.h"
#include "core_common/CoreTypes.h"

namespace COREHelpers {

// ---- session snapshot
struct CoreMemAndTimeSessionInfo {
  CORE::CoreUInt64 cputime = 0;     // process CPU seconds
  CORE::CoreUInt64 realtime = 0;    // seconds since the current session was created
  CORE::CoreUInt64 cputimeMS = 0;   // the same in milliseconds
  CORE::CoreUInt64 realtimeMS = 0;  // the same in milliseconds
  CORE::CoreUInt64 currMem = 0;     // bytes the session has allocated through the memory manager
  CORE::CoreUInt64 peakMem = 0;     // their peak
};
struct PrintMemAndTimeSessionInfo {};
CoreMemAndTimeSessionInfo getMemAndTimeSessionInfo();
// " cpu_time: 1.23 real_time: 4.56 current_memory: 7 MB peak_memory: 8 MB"
// (seconds with the stream's format at precision 3, memory in MiB).
std::wostream& operator<<(std::wostream& os, const CoreMemAndTimeSessionInfo& info);
std::wostream& operator<<(std::wostream& os, const PrintMemAndTimeSessionInfo&);

// ---- process figures in bytes (0 when they cannot be read)
// statm of a process file ("/proc/self/statm"): the first three numbers, each
// times the page size; false (with a warning) when it cannot be read.
bool l_getProcessMemConsumptionFromProc(const char* procStatmFile, CORE::CoreUInt64& programSize,
                                        CORE::CoreUInt64& residentSetSize, CORE::CoreUInt64& sharedPagesSize);
CORE::CoreUInt64 getProcessMemConsumption();
CORE::CoreUInt64 getProcessMemConsumption(unsigned nPID);
CORE::CoreUInt64 getProcessResidentSetSize();
CORE::CoreUInt64 getProcessPeakMemConsumption();
CORE::CoreUInt64 getCurrMemUsage();
CORE::CoreUInt64 getPeakMemUsage();
CORE::CoreUInt64 getResidentSetSize();
CORE::CoreUInt64 getPeakResidentSetSize();
void getCurrMemAndPeakMemUsage(CORE::CoreUInt64& curr, CORE::CoreUInt64& peak);
// Free RAM plus free swap over total RAM plus total swap, times 100 (NaN when
// the system cannot say).
CORE::CoreDouble getAvailableMemoryPercentage();
// That figure from the four counts (in one unit), each sum taken in 64 bits:
// 100 x free / total, guarded as the engine divides (a free count over a zero
// total is +inf).
CORE::CoreDouble availableMemoryPercentageOf(CORE::CoreUInt64 freeRam, CORE::CoreUInt64 freeSwap,
                                             CORE::CoreUInt64 totalRam, CORE::CoreUInt64 totalSwap);
// Bytes the process can still take: what the machine can still give
// ("MemAvailable:" of /proc/meminfo, at most its RAM), less for the process's
// control group its limit less what the group holds, for an address-space
// limit (RLIMIT_AS) that limit less the address space taken, and for the
// memory manager's process limit that limit less the current use.
CORE::CoreUInt64 getProcessMemoryAvailable();

// ---- paths
// The current working directory; empty (with an error message) when unknown.
CORE::CoreString GetCWD();
// The running program's absolute, link-free path; empty when unknown.
CORE::CoreString getCurrentProgramPath();
// Test hook of the program path: while a hook is set, the link it names is
// read in place of "/proc/self/exe" (null restores it).
using ProgramLinkHook = const char* (*)();
void setProgramLinkTestHook(ProgramLinkHook hook);
// The directory of that program, without a final "/"; empty (with a warning)
// when it is not available.
CORE::CoreString getCurrentProgramDir();

// Error-level message: text, "[error-code ", number, "] " and strerror of the number.
void outputPosixError(const CORE::CoreString& text, int errorCode);

}  // namespace COREHelpers

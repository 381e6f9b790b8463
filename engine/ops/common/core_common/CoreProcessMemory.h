// Process memory figures and the posix error message used by the runtime core.
#pragma once

#include "core_common/CoreString.h"
#include "core_common/CoreTypes.h"

namespace COREHelpers {

// Current memory use of the process in bytes: resident plus shared size from
// /proc/self/statm, each times the system page size (0 when it cannot be read).
CORE::CoreUInt64 getCurrMemUsage();
// Current use as above and the peak virtual size ("VmPeak:" of /proc/self/status) in bytes.
void getCurrMemAndPeakMemUsage(CORE::CoreUInt64& curr, CORE::CoreUInt64& peak);
// Peak virtual size ("VmPeak:") and peak resident set ("VmHWM:") of the process in bytes.
CORE::CoreUInt64 getPeakMemUsage();
CORE::CoreUInt64 getPeakResidentSetSize();
// Full path of the running program (/proc/self/exe), empty when unknown.
CORE::CoreStringNoMemMgr getCurrentProgramPath();
// Error-level message: text, "[error-code ", number, "] " and strerror of the number.
void outputPosixError(const CORE::CoreString& text, int errorCode);

}  // namespace COREHelpers

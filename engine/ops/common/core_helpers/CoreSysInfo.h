// Machine and process descriptions for the trace header of a run: host name,
// distribution and kernel texts, process name, free disk space, the CPU and
// memory tables of /proc, and the process's resource limits.
#pragma once

#include <string>

#include "core_common/CoreString.h"
#include "core_common/CoreTypes.h"

namespace COREHelpers {

CORE::CoreString getHostName();
// Distribution name and version from the release files under /etc, with the
// file's name in brackets, or "<unknown linux distribution>".
CORE::CoreString getOSVersionString();
// The same from the release files of another directory (tests).
CORE::CoreString getOSVersionStringFrom(const std::wstring& etcDir);
// "/proc/version" without its last line end, or "<no further details available>".
CORE::CoreString getOSVersionDetails();
// The command name of the own process ("<unknown>" when unreadable).
CORE::CoreString getProcessName();
// Cuts the value behind searchName (null: at pos) up to endTag out of releaseinfo;
// pos is the start of the search and, on return, where endTag was found
// (CoreString::npos when nothing was found).
CORE::CoreString getInfoFromVersLine(const CORE::CoreChar* searchName, const CORE::CoreString& releaseinfo,
                                     CORE::CoreSizeType& pos, const CORE::CoreChar* endTag);

bool getFreeDiskSpace(CORE::CoreInt64& nFreeBytes);
void printDiskSpaceInfo();
void printCPUInfos();
void printMemInfos();
void printMemInfos_Available();
void printUnixResourceLimits();
void printRLimit(int resource, const CORE::CoreChar* pcName, CORE::CoreInt divisorForLimit);
// The text of one free-disk-space line (whole MiB, truncated).
std::wstring freeDiskSpaceLine(CORE::CoreInt64 nFreeBytes);
// The text of one resource-limit line for a soft limit (RLIM_INFINITY: "unlimited").
std::wstring rlimitLine(const CORE::CoreChar* pcName, unsigned long long softLimit, CORE::CoreInt divisor);

}  // namespace COREHelpers

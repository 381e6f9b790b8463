// The status record of a process as /proc/<pid>/stat gives it, and its text
// form as labelled lines.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "core_common/CoreString.h"
#include "core_common/CoreTypes.h"

namespace COREHelpers {

struct ProcProcessInfo {
  long long pid = 0;
  CORE::CoreStringNoMemMgr comm;
  wchar_t state = L' ';
  long long ppid = 0, pgrp = 0, session = 0, tty_nr = 0, tpgid = 0;
  unsigned long long flags = 0, minflt = 0, cminflt = 0, majflt = 0, cmajflt = 0, utime = 0, stime = 0;
  long long cutime = 0, cstime = 0, priority = 0, nice = 0, null = 0, itrealvalue = 0;
  unsigned long long starttime = 0, vsize = 0;
  long long rss = 0;
  unsigned long long rlim = 0, startcode = 0, endcode = 0, startstack = 0, kstkesp = 0, kstkeip = 0, signal = 0,
                     blocked = 0, sigignore = 0, sigcatch = 0, wchan = 0, nswap = 0, cnswap = 0;
  long long exit_signal = 0, processor = 0;
};

// Reads /proc/self/stat (nPID 0) or /proc/<nPID>/stat; false (with a warning)
// when the file cannot be opened, the record then unchanged.
bool getProcProcessInfo(ProcProcessInfo& ppi, unsigned nPID);
using ProcProcessInfoVector = std::vector<ProcProcessInfo>;
// The records of all processes under /proc (false, reported, when /proc
// cannot be read; a process that ends meanwhile is left out with a warning).
bool getAllLinuxProcesses(ProcProcessInfoVector& vPPI);
// Fills the record from one stat line. The command name is taken up to the
// last closing parenthesis, so names with blanks keep the later fields in place;
// a name shorter than one character reads "<unknown>".
void parseProcStatLine(const std::string& line, ProcProcessInfo& ppi);
// 38 lines, each label padded to 34 characters followed by the value.
std::wostream& operator<<(std::wostream& os, const ProcProcessInfo& ppi);

}  // namespace COREHelpers

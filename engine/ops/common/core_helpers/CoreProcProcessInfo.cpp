#include "core_helpers/CoreProcProcessInfo.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include <fstream>
#include <iomanip>
#include <sstream>

#include "core_common/CoreMessage.h"
#include "core_common/CoreProcessMemory.h"

namespace COREHelpers {

namespace {
const long long kPageSize = ::sysconf(_SC_PAGESIZE) > 0 ? ::sysconf(_SC_PAGESIZE) : 4096;

std::wostream& label(std::wostream& os, const wchar_t* text) {
  std::wstring l(text);
  if (l.size() < 34) l.append(34 - l.size(), L' ');
  return os << l;
}
template <class T>
void plain(std::wostream& os, const wchar_t* l, T v) {
  label(os, l) << v << L"\n";
}
void hex(std::wostream& os, const wchar_t* l, unsigned long long v) {
  label(os, l);
  if (v == 0)
    os << L"0";
  else
    os << L"0x" << std::hex << v << std::dec;
  os << L"\n";
}
template <class T>
void ticks(std::wostream& os, const wchar_t* l, T v) {
  label(os, l) << v << L"\t[" << v / 100 << L"s]\n";
}
void kbytes(std::wostream& os, const wchar_t* l, long long shown, unsigned long long kib) {
  label(os, l) << shown << L"\t[" << kib << L"K]\n";
}
void kbytesU(std::wostream& os, const wchar_t* l, unsigned long long shown, unsigned long long kib) {
  label(os, l) << shown << L"\t[" << kib << L"K]\n";
}
}  // namespace

void parseProcStatLine(const std::string& line, ProcProcessInfo& p) {
  const std::size_t open = line.find('(');
  const std::size_t close = line.rfind(')');
  std::string rest;
  if (open != std::string::npos && close != std::string::npos && close > open) {
    std::istringstream head(line.substr(0, open));
    head >> p.pid;
    const std::string name = line.substr(open + 1, close - open - 1);
    p.comm = name.empty() ? CORE::CoreStringNoMemMgr(L"<unknown>") : CORE::coreCharWidenNoMemMgr(name.c_str());
    rest = line.substr(close + 1);
  } else {
    std::istringstream head(line);
    std::string word;
    head >> p.pid >> word;
    p.comm = L"<unknown>";
    std::getline(head, rest);
  }
  std::istringstream in(rest);
  char st = ' ';
  in >> st;
  p.state = static_cast<wchar_t>(static_cast<unsigned char>(st));
  in >> p.ppid >> p.pgrp >> p.session >> p.tty_nr >> p.tpgid >> p.flags >> p.minflt >> p.cminflt >> p.majflt >>
      p.cmajflt >> p.utime >> p.stime >> p.cutime >> p.cstime >> p.priority >> p.nice >> p.null >> p.itrealvalue >>
      p.starttime >> p.vsize >> p.rss >> p.rlim >> p.startcode >> p.endcode >> p.startstack >> p.kstkesp >> p.kstkeip >>
      p.signal >> p.blocked >> p.sigignore >> p.sigcatch >> p.wchan >> p.nswap >> p.cnswap >> p.exit_signal >>
      p.processor;
}

bool getProcProcessInfo(ProcProcessInfo& ppi, unsigned nPID) {
  const std::string path = "/proc/" + (nPID == 0 ? std::string("self") : std::to_string(nPID)) + "/stat";
  std::ifstream f(path);
  std::string line;
  if (!f.good() || !std::getline(f, line)) {
    CORE::CoreMessage(CORE::MSGMGR_WARN_LEVEL, __LINE__, "core_helpers/core_procinfo")
        << L"couldn't access status of process via " << path.c_str();
    return false;
  }
  ProcProcessInfo read;
  parseProcStatLine(line, read);
  ppi = read;
  return true;
}

bool getAllLinuxProcesses(ProcProcessInfoVector& vPPI) {
  vPPI.clear();
  DIR* d = ::opendir("/proc");
  if (!d) {
    outputPosixError(L"getAllLinuxProcesses(): opendir(/proc) failed: ", errno);
    return false;
  }
  while (const dirent* e = ::readdir(d)) {
    const unsigned long pid = std::strtoul(e->d_name, nullptr, 10);
    if (pid == 0) continue;
    ProcProcessInfo ppi;
    if (getProcProcessInfo(ppi, static_cast<unsigned>(pid)))
      vPPI.push_back(ppi);
    else
      CORE::CoreMessage(CORE::MSGMGR_WARN_LEVEL, __LINE__, "core_helpers/core_procinfo")
          << L"getAllLinuxProcesses(): couldn't retrieve process-infos for process " << pid;
  }
  ::closedir(d);
  return true;
}

std::wostream& operator<<(std::wostream& os, const ProcProcessInfo& p) {
  label(os, L"ProcessName (comm)") << p.comm << L"\n";
  plain(os, L"Process ID (pid)", p.pid);
  label(os, L"State ID") << p.state << L"\n";
  plain(os, L"Parent PID", p.ppid);
  plain(os, L"Process group ID", p.pgrp);
  plain(os, L"Session ID", p.session);
  plain(os, L"TTY number", p.tty_nr);
  plain(os, L"Process group ID of tty", p.tpgid);
  hex(os, L"Flags", p.flags);
  plain(os, L"Minor page faults", p.minflt);
  plain(os, L"Minor page faults of childs", p.cminflt);
  plain(os, L"Major page faults", p.majflt);
  plain(os, L"Major page faults of childs", p.cmajflt);
  ticks(os, L"Nr. of jiffies in user mode", p.utime);
  ticks(os, L"Nr. of jiffies in kernel mode", p.stime);
  ticks(os, L"#jiffies in user mode of childs", p.cutime);
  ticks(os, L"#jiffies in kernel mode of childs", p.cstime);
  plain(os, L"Priority (stdandard nice + 15)", p.priority);
  plain(os, L"Nice value", p.nice);
  ticks(os, L"Time in jiffies til next SIGALRM", p.itrealvalue);
  ticks(os, L"Starttime of process since boot", p.starttime);
  kbytesU(os, L"Virtual memory size in bytes", p.vsize, p.vsize >> 10);
  kbytes(os, L"Resident set size (#pages)", p.rss,
         static_cast<unsigned long long>(p.rss) * static_cast<unsigned long long>(kPageSize) >> 10);
  kbytesU(os, L"Current limit on RSS in bytes", p.rlim, p.rlim >> 10);
  hex(os, L"Start-address of code", p.startcode);
  hex(os, L"End-address of code", p.endcode);
  hex(os, L"Start-address of stack", p.startstack);
  hex(os, L"Current ESP (stack pointer)", p.kstkesp);
  hex(os, L"Current EIP (instruction pointer)", p.kstkeip);
  hex(os, L"Bitmap of pending signals", p.signal);
  hex(os, L"Bitmap of blocked signals", p.blocked);
  hex(os, L"Bitmap of ignored signals", p.sigignore);
  hex(os, L"Bitmap of catched signals", p.sigcatch);
  hex(os, L"Waiting channel (WCHAN)", p.wchan);
  plain(os, L"#swapped pages (not maintained)", p.nswap);
  plain(os, L"#swapped pages of childs", p.cnswap);
  plain(os, L"exit signal for parent on die", p.exit_signal);
  plain(os, L"CPU number last executed on", p.processor);
  return os;
}

}  // namespace COREHelpers

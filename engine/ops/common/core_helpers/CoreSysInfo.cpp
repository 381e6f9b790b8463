/*
 * Gathers facts about the machine and the process and either returns them as text or logs them as
 * info lines. Most come from files under /proc and /etc, the rest from system calls such as
 * gethostname, statvfs and getrlimit. A source that cannot be read yields a placeholder text, an
 * empty string, false or a logged line rather than an exception. The release files are cut up by
 * getInfoFromVersLine, whose position argument links one search to the next. Formatting of disk
 * space and limits is kept apart from the system calls, so it can be used with given numbers.
 */
#include "core_helpers/CoreSysInfo.h"

#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include "core_common/CoreMessage.h"
#include "core_common/CoreProcessMemory.h"
#include "core_common/CoreUtils.h"
#include "core_helpers/CoreProcProcessInfo.h"

namespace COREHelpers {

using CORE::CoreChar;
using CORE::CoreString;

namespace {
const char* const kSysSrc = "core_helpers/core_sysinfo";

// __LINE__ is expanded here, so every message sent through this helper carries the same line
// number.
void infoLine(const std::wstring& text) { CORE::CoreMessage(CORE::MSGMGR_INFO_LEVEL, __LINE__, kSysSrc) << text; }

bool readWhole(const std::wstring& file, CoreString& s) { return CORE::printFileIntoString(file.c_str(), s); }
}  // namespace

CoreString getHostName() {
  char buf[4097] = {0};
  // One byte less than the buffer is offered, and the buffer starts zeroed, so the name is
  // terminated even if it was cut off.
  if (::gethostname(buf, sizeof buf - 1) != 0) {
    // errno is saved first because the logging calls may change it.
    const int e = errno;
    CORE::CoreMessage(CORE::MSGMGR_ERROR_LEVEL, __LINE__, kSysSrc)
        << L"gethostname() failed: " << L"Socket error [error-code " << e << L"] " << std::strerror(e);
    return CoreString();
  }
  return CORE::coreCharWiden(buf);
}

// For VERSION_ID="15.4" and pos 0, the name ends at 12 and the quote is found at 16, so "15.4" is
// returned and pos becomes 16, on the end tag rather than behind it. Without an end tag the rest
// of the text is returned and pos becomes npos, which makes a following search by name fail. An
// empty releaseinfo leaves pos untouched.
CoreString getInfoFromVersLine(const CoreChar* searchName, const CoreString& releaseinfo, CORE::CoreSizeType& pos,
                               const CoreChar* endTag) {
  if (releaseinfo.empty()) return CoreString();
  std::size_t start = pos;
  if (searchName) {
    std::size_t f = pos == CoreString::npos ? CoreString::npos : releaseinfo.find(searchName, pos);
    if (f == CoreString::npos) {
      pos = CoreString::npos;
      return CoreString();
    }
    start = f + std::wcslen(searchName);
    pos = start;
  }
  // substr throws when the start lies beyond the end, which a null searchName with pos at npos
  // would cause.
  if (start > releaseinfo.size()) start = releaseinfo.size();
  std::size_t end = releaseinfo.find(endTag, start);
  pos = end;
  return releaseinfo.substr(start, end == CoreString::npos ? CoreString::npos : end - start);
}

// The first readable file decides, even if its values are missing; later files are not consulted
// then. The names in brackets are fixed texts that say /etc whatever etcDir is.
CoreString getOSVersionStringFrom(const std::wstring& etcDir) {
  CoreString text;
  if (readWhole(etcDir + L"/os-release", text)) {
    CORE::CoreSizeType pos = 0;
    CoreString version = getInfoFromVersLine(L"VERSION_ID=\"", text, pos, L"\"");
    // Back to the start, because the two keys may stand in either order.
    pos = 0;
    CoreString pretty = getInfoFromVersLine(L"PRETTY_NAME=\"", text, pos, L"\"");
    if (version.empty() || pretty.empty()) return L"<unknown linux distribution> [/etc/os-release]";
    return pretty + L", " + version + L" [/etc/os-release]";
  }
  text.clear();
  if (readWhole(etcDir + L"/SuSE-release", text)) {
    CORE::CoreSizeType pos = 0;
    // The empty search name matches at pos itself, so this takes the first line. pos is then
    // carried on, so VERSION must come after that line and PATCHLEVEL after VERSION.
    CoreString first = getInfoFromVersLine(L"", text, pos, L"\n");
    CoreString version = getInfoFromVersLine(L"VERSION = ", text, pos, L"\n");
    CoreString patch = getInfoFromVersLine(L"PATCHLEVEL = ", text, pos, L"\n");
    if (first.empty() || version.empty() || patch.empty()) return L"<unknown SuSE version> [/etc/SuSE-release]";
    return first + L", " + version + L"." + patch + L" [/etc/SuSE-release]";
  }
  text.clear();
  if (readWhole(etcDir + L"/redhat-release", text)) {
    CORE::CoreSizeType pos = 0;
    CoreString first = getInfoFromVersLine(L"", text, pos, L"\n");
    if (first.empty()) return L"<unknown Redhat version> [/etc/redhat-release]";
    return first + L" [/etc/redhat-release]";
  }
  text.clear();
  if (readWhole(etcDir + L"/lsb-release", text)) {
    CORE::CoreSizeType pos = 0;
    CoreString desc = getInfoFromVersLine(L"DISTRIB_DESCRIPTION=\"", text, pos, L"\"");
    if (desc.empty()) return L"<unknown linux distribution> [/etc/lsb-release]";
    return desc + L" [/etc/lsb-release]";
  }
  return L"<unknown linux distribution>";
}

CoreString getOSVersionString() { return getOSVersionStringFrom(L"/etc"); }

CoreString getOSVersionDetails() {
  CoreString text;
  if (!CORE::printFileIntoString(L"/proc/version", text)) return L"<no further details available>";
  // Drops the final line end. The check is needed because pop_back on an empty string is
  // undefined.
  if (!text.empty()) text.pop_back();
  return text;
}

CoreString getProcessName() {
  ProcProcessInfo ppi;
  // Process id 0 stands for the calling process here.
  if (!getProcProcessInfo(ppi, 0)) return L"<unknown>";
  return CoreString(ppi.comm.c_str());
}

bool getFreeDiskSpace(CORE::CoreInt64& nFreeBytes) {
  nFreeBytes = 0;
  struct statvfs st {};
  // Measures the file system of the current directory, so the answer depends on any earlier chdir.
  if (::statvfs(".", &st) != 0) {
    outputPosixError(L"getFreeDiskSpace(): statvfs(\".\") failed: ", errno);
    return false;
  }
  // f_bavail counts the blocks open to unprivileged users, in units of f_frsize. Both are widened
  // before multiplying: 1000 blocks of 4096 bytes give 4096000, which freeDiskSpaceLine shows as 3
  // MB.
  nFreeBytes = static_cast<CORE::CoreInt64>(st.f_bavail) * static_cast<CORE::CoreInt64>(st.f_frsize);
  return true;
}

std::wstring freeDiskSpaceLine(CORE::CoreInt64 nFreeBytes) {
  return L"* free disk space: " + std::to_wstring(nFreeBytes / 1048576) + L" MB";
}

void printDiskSpaceInfo() {
  CORE::CoreInt64 n = 0;
  infoLine(getFreeDiskSpace(n) ? freeDiskSpaceLine(n) : std::wstring(L"* disk space information not accessible"));
  infoLine(L"*");
}

void printCPUInfos() {
  // Unlike the memory tables, an unreadable file leaves no substitute line here.
  CORE::printFileIntoTrace(L"/proc/cpuinfo", L"\n *\n * CPU information:\n *", L" * ", CORE::MSGMGR_INFO_LEVEL);
}

void printMemInfos() {
  if (!CORE::printFileIntoTrace(L"/proc/meminfo", L"\n *\n * Memory information:\n *", L" * ", CORE::MSGMGR_INFO_LEVEL))
    infoLine(L"* memory information not accessible");
}

// Logs the same table as printMemInfos but without heading or line prefix; the out-of-memory
// handler uses this one.
void printMemInfos_Available() {
  if (!CORE::printFileIntoTrace(L"/proc/meminfo", nullptr, L"", CORE::MSGMGR_INFO_LEVEL))
    infoLine(L"memory information not accessible");
}

std::wstring rlimitLine(const CoreChar* pcName, unsigned long long softLimit, CORE::CoreInt divisor) {
  std::wstring line = std::wstring(pcName) + L" ";
  // Has to be tested before dividing, or "unlimited" would appear as a huge number.
  if (softLimit == static_cast<unsigned long long>(RLIM_INFINITY)) return line + L"unlimited";
  // A divisor of zero or less counts as 1, which avoids a division by zero. A limit of 8388608
  // with divisor 1024 prints 8192.
  const unsigned long long d = divisor > 0 ? static_cast<unsigned long long>(divisor) : 1ULL;
  return line + std::to_wstring(softLimit / d);
}

void printRLimit(int resource, const CoreChar* pcName, CORE::CoreInt divisorForLimit) {
  struct rlimit rl {};
  if (::getrlimit(resource, &rl) != 0) {
    std::wstring text = std::wstring(L"getrlimit(") + pcName + L"(" + std::to_wstring(resource) + L")) failed: ";
    outputPosixError(text.c_str(), errno);
    return;
  }
  // Reports the soft limit, the one the kernel enforces; the hard limit is not shown.
  infoLine(rlimitLine(pcName, static_cast<unsigned long long>(rl.rlim_cur), divisorForLimit));
}

void printUnixResourceLimits() {
  infoLine(L"resource limits:");
  // The divisor must fit the unit in the label: 1024 turns bytes into kbytes, while open files and
  // cpu seconds are printed undivided.
  printRLimit(RLIMIT_DATA, L"  data seg size   (kbytes)", 1024);
  printRLimit(RLIMIT_FSIZE, L"  file size       (kbytes)", 1024);
  printRLimit(RLIMIT_RSS, L"  max memory size (kbytes)", 1024);
  printRLimit(RLIMIT_NOFILE, L"  open files              ", 1);
  printRLimit(RLIMIT_STACK, L"  stack size      (kbytes)", 1024);
  printRLimit(RLIMIT_CPU, L"  cpu time       (seconds)", 1);
  printRLimit(RLIMIT_AS, L"  virtual memory  (kbytes)", 1024);
}

}  // namespace COREHelpers

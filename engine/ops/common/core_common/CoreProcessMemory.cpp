#include "core_common/CoreProcessMemory.h"

#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>

#include "core_common/CoreFileUtils.h"
#include "core_common/CoreMemoryManager.h"
#include "core_common/CoreMessage.h"
#include "core_common/CoreRuntimeHooks.h"
#include "core_common/CoreTime.h"
#include "core_common/CoreUtfConverter.h"

namespace COREHelpers {

using namespace CORE;

namespace {
const char* const kProcMemSrc = "core_helpers/core_sysinfo";
const CoreUInt64 kPageSize = ::sysconf(_SC_PAGESIZE) > 0 ? static_cast<CoreUInt64>(::sysconf(_SC_PAGESIZE)) : 4096;
std::atomic<ProgramLinkHook> g_programLinkHook{nullptr};
}  // namespace

void setProgramLinkTestHook(ProgramLinkHook hook) { g_programLinkHook.store(hook); }

// ---------------------------------------------------------------- snapshot

CoreMemAndTimeSessionInfo getMemAndTimeSessionInfo() {
  CoreMemAndTimeSessionInfo info;
  const CoreInt cpu = getCPUTimeMS();
  info.cputimeMS = cpu < 0 ? 0 : static_cast<CoreUInt64>(cpu);
  info.cputime = info.cputimeMS / 1000;
  const CoreInt real = getRealTimeMS();
  info.realtimeMS = real < 0 ? 0 : static_cast<CoreUInt64>(real);
  info.realtime = info.realtimeMS / 1000;
  info.currMem = CoreMemoryManager::get().getAllocatedMemorySize();
  info.peakMem = CoreMemoryManager::get().getAllocatedMemorySizePeak();
  return info;
}

std::wostream& operator<<(std::wostream& os, const CoreMemAndTimeSessionInfo& info) {
  const std::streamsize precision = os.precision(3);
  os << L" cpu_time: " << static_cast<double>(info.cputimeMS) / 1000.0 << L" real_time: "
     << static_cast<double>(info.realtimeMS) / 1000.0 << L" current_memory: "
     << static_cast<unsigned long long>(info.currMem >> 20) << L" MB" << L" peak_memory: "
     << static_cast<unsigned long long>(info.peakMem >> 20) << L" MB";
  os.precision(precision);
  return os;
}

std::wostream& operator<<(std::wostream& os, const PrintMemAndTimeSessionInfo&) {
  return os << getMemAndTimeSessionInfo();
}

// ---------------------------------------------------------------- /proc

bool l_getProcessMemConsumptionFromProc(const char* procStatmFile, CoreUInt64& programSize, CoreUInt64& residentSetSize,
                                        CoreUInt64& sharedPagesSize) {
  programSize = residentSetSize = sharedPagesSize = 0;
  std::FILE* f = std::fopen(procStatmFile, "r");
  if (!f) {
    wchar_t text[512];
    std::swprintf(text, 512, L"Can't open %s for process memory information.", procStatmFile);
    coreWriteMessage(MSGMGR_WARN_LEVEL, kProcMemSrc, __LINE__, text);
    return false;
  }
  unsigned long long size = 0, resident = 0, shared = 0;
  if (std::fscanf(f, "%llu %llu %llu", &size, &resident, &shared) != 3) size = resident = shared = 0;
  std::fclose(f);
  programSize = size * kPageSize;
  residentSetSize = resident * kPageSize;
  sharedPagesSize = shared * kPageSize;
  return true;
}

// The shared pages statm reports are resident pages too: the consumption is the resident set.
CoreUInt64 getProcessMemConsumption() {
  CoreUInt64 size = 0, resident = 0, shared = 0;
  l_getProcessMemConsumptionFromProc("/proc/self/statm", size, resident, shared);
  return resident;
}

CoreUInt64 getProcessMemConsumption(unsigned nPID) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%u/statm", nPID);
  CoreUInt64 size = 0, resident = 0, shared = 0;
  l_getProcessMemConsumptionFromProc(path, size, resident, shared);
  return resident;
}

CoreUInt64 getProcessResidentSetSize() {
  CoreUInt64 size = 0, resident = 0, shared = 0;
  l_getProcessMemConsumptionFromProc("/proc/self/statm", size, resident, shared);
  return resident;
}

CoreUInt64 getProcessPeakMemConsumption() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[512];
  CoreUInt64 v = 0;
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, "VmPeak:", 7) == 0) {
      v = std::strtoull(line + 7, nullptr, 10) * 1024;
      break;
    }
  }
  std::fclose(f);
  return v;
}

CoreUInt64 getCurrMemUsage() { return getProcessMemConsumption(); }
CoreUInt64 getPeakMemUsage() { return getProcessPeakMemConsumption(); }
CoreUInt64 getResidentSetSize() { return getProcessResidentSetSize(); }

CoreUInt64 getPeakResidentSetSize() {
  struct rusage ru {};
  if (::getrusage(RUSAGE_SELF, &ru) != 0) return 0;
  return static_cast<CoreUInt64>(ru.ru_maxrss) * 1024;
}

void getCurrMemAndPeakMemUsage(CoreUInt64& curr, CoreUInt64& peak) {
  curr = getCurrMemUsage();
  peak = getPeakMemUsage();
}

CoreDouble availableMemoryPercentageOf(CoreUInt64 freeRam, CoreUInt64 freeSwap, CoreUInt64 totalRam,
                                       CoreUInt64 totalSwap) {
  const double free = static_cast<double>(freeRam + freeSwap);
  const double total = static_cast<double>(totalRam + totalSwap);
  // The quotient guarded as the engine divides: an overflowing one is the engine's infinity.
  if (std::fabs(free) / COREDOUBLE_MAX > std::fabs(total)) return 100.0 * COREDOUBLE_MAX;
  return 100.0 * (free / total);
}

CoreDouble getAvailableMemoryPercentage() {
  struct sysinfo si {};
  if (::sysinfo(&si) != 0) return std::numeric_limits<double>::quiet_NaN();
  // The memory-unit factor cancels in the quotient.
  return availableMemoryPercentageOf(si.freeram, si.freeswap, si.totalram, si.totalswap);
}

namespace {
CoreUInt64 less(CoreUInt64 a, CoreUInt64 b) { return a > b ? a - b : 0; }

// The first number of a file ("max" or an unreadable file: none).
bool numberOfFile(const char* path, CoreUInt64& value) {
  std::FILE* f = std::fopen(path, "r");
  if (!f) return false;
  unsigned long long v = 0;
  const bool ok = std::fscanf(f, "%llu", &v) == 1;
  std::fclose(f);
  if (ok) value = v;
  return ok;
}

// "MemAvailable:" of /proc/meminfo in bytes.
bool machineMemoryAvailable(CoreUInt64& value) {
  std::FILE* f = std::fopen("/proc/meminfo", "r");
  if (!f) return false;
  char line[256];
  bool found = false;
  while (!found && std::fgets(line, sizeof line, f)) {
    unsigned long long kib = 0;
    if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1) {
      value = static_cast<CoreUInt64>(kib) * 1024;
      found = true;
    }
  }
  std::fclose(f);
  return found;
}
}  // namespace

CoreUInt64 getProcessMemoryAvailable() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  CoreUInt64 available = pages > 0 ? static_cast<CoreUInt64>(pages) * kPageSize : COREUINT64_UNDEFINED;
  CoreUInt64 value = 0;
  if (machineMemoryAvailable(value)) available = std::min(available, value);
  CoreUInt64 groupLimit = 0, groupUsage = 0;
  if (numberOfFile("/sys/fs/cgroup/memory.max", groupLimit) &&
      numberOfFile("/sys/fs/cgroup/memory.current", groupUsage))
    available = std::min(available, less(groupLimit, groupUsage));
  struct rlimit space {};
  if (::getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY) {
    CoreUInt64 size = 0, resident = 0, shared = 0;
    if (l_getProcessMemConsumptionFromProc("/proc/self/statm", size, resident, shared))
      available = std::min(available, less(static_cast<CoreUInt64>(space.rlim_cur), size));
  }
  if (const CoreMemoryManager* mm = CoreMemoryManager::getMemMgr()) {
    const CoreUInt64 limit = mm->getProcessMemoryLimitInBytes();
    if (limit != COREUINT64_UNDEFINED) available = std::min(available, less(limit, getCurrMemUsage()));
  }
  return available;
}

// ---------------------------------------------------------------- paths

CoreString GetCWD() {
  char buf[CoreMaxPath + 1];
  if (!::getcwd(buf, sizeof buf)) {
    outputPosixError(L"(_w)getcwd failed: ", errno);
    return CoreString();
  }
  return CoreUTF8ToUTF32(reinterpret_cast<const unsigned char*>(buf));
}

CoreString getCurrentProgramPath() {
  char buf[CoreMaxPath + 1];
  const ProgramLinkHook hook = g_programLinkHook.load();
  const ssize_t n = ::readlink(hook ? hook() : "/proc/self/exe", buf, sizeof buf);
  if (n <= 0) {
    std::wostringstream os;
    os << L"readlink() failed: returned length " << static_cast<long long>(n);
    coreWriteMessage(MSGMGR_ERROR_LEVEL, kProcMemSrc, __LINE__, os.str().c_str());
    return CoreString();
  }
  if (static_cast<CoreSizeType>(n) > CoreMaxPath) {
    std::wostringstream os;
    os << L"Buffer overflow in readlink(): path length (" << static_cast<long long>(n) << L") >= " << L" path size ("
       << (CoreMaxPath + 1) << L")";
    coreWriteMessage(MSGMGR_ERROR_LEVEL, kProcMemSrc, __LINE__, os.str().c_str());
    return CoreString();
  }
  buf[n] = 0;
  return CoreRealpath(CoreFilepath(static_cast<const char*>(buf)).wide());
}

CoreString getCurrentProgramDir() {
  const CoreString p = getCurrentProgramPath();
  CoreString d;
  // Both tests run also on an empty path: their "no such file" lines (debug
  // level) belong to the trace of an unknown program directory.
  if (isFile(p.c_str())) {
    const std::size_t slash = p.rfind(L'/');
    d = slash == CoreString::npos ? p : p.substr(0, slash);
  }
  if (d.empty()) coreWriteMessage(MSGMGR_WARN_LEVEL, kProcMemSrc, __LINE__, L"program/exe-dir is not available");
  if (!isDirectory(d.c_str())) {
    std::wostringstream os;
    os << L"retrieved program/exe-dir '" << std::wstring(d.c_str()) << L"' is not a directory - will be skipped "
       << L"(program-path: '" << std::wstring(p.c_str()) << L"')";
    coreWriteMessage(MSGMGR_WARN_LEVEL, kProcMemSrc, __LINE__, os.str().c_str());
    d.clear();
  }
  return d;
}

void outputPosixError(const CoreString& text, int errorCode) {
  char buf[256];
  const char* sys = strerror_r(errorCode, buf, sizeof buf);
  std::wostringstream os;
  os.write(text.data(), static_cast<std::streamsize>(text.size()));
  os << L"[error-code " << errorCode << L"] " << coreCharWidenNoMemMgr(sys);
  coreWriteMessage(MSGMGR_ERROR_LEVEL, "core_helpers/core_process", __LINE__, os.str().c_str());
}

}  // namespace COREHelpers

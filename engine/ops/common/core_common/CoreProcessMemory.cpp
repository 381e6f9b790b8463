#include "core_common/CoreProcessMemory.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "core_common/CoreRuntimeHooks.h"

namespace COREHelpers {

using namespace CORE;

CoreUInt64 getCurrMemUsage() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  unsigned long long size = 0, resident = 0, shared = 0;
  if (!f) {
    CoreStringNoMemMgr msg = L"Can't open /proc/self/statm for process memory information.";
    coreWriteMessage(MSGMGR_WARN_LEVEL, "core_helpers/core_process", __LINE__, msg.c_str());
    return 0;
  }
  if (std::fscanf(f, "%llu %llu %llu", &size, &resident, &shared) != 3) resident = shared = 0;
  std::fclose(f);
  const CoreUInt64 page = static_cast<CoreUInt64>(sysconf(_SC_PAGESIZE));
  return resident * page + shared * page;
}

void getCurrMemAndPeakMemUsage(CoreUInt64& curr, CoreUInt64& peak) {
  curr = getCurrMemUsage();
  peak = 0;
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return;
  char line[256];
  while (std::fgets(line, sizeof line, f)) {
    unsigned long long kb = 0;
    if (std::sscanf(line, "VmPeak: %llu", &kb) == 1) {
      peak = kb * 1024;
      break;
    }
  }
  std::fclose(f);
}

namespace {
CoreUInt64 statusValue(const char* key) {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  CoreUInt64 v = 0;
  const std::size_t n = std::strlen(key);
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, key, n) == 0) {
      v = std::strtoull(line + n, nullptr, 10) * 1024;
      break;
    }
  }
  std::fclose(f);
  return v;
}
}  // namespace

CoreUInt64 getPeakMemUsage() { return statusValue("VmPeak:"); }
CoreUInt64 getPeakResidentSetSize() { return statusValue("VmHWM:"); }

CoreStringNoMemMgr getCurrentProgramPath() {
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return CoreStringNoMemMgr();
  buf[n] = 0;
  return coreCharWidenNoMemMgr(buf);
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

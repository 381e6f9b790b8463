// The process's resident set as a memory test's starting point. Under the
// address sanitizer the blocks freed by earlier calls wait in its quarantine
// and stay resident; once a later call's frees push them out, the large ones
// are unmapped and the resident set falls below where the test started, so
// that a limit set a few MiB beyond that start leaves the call tens of MiB
// more room than the test means. The quarantine is drained first, so that
// what the call frees is all the quarantine holds while it runs.
#pragma once

#include <cstdint>
#include <cstdio>

#include <qtk/allocator.h>

#if defined(__SANITIZE_ADDRESS__)
extern "C" void __sanitizer_purge_allocator(void);
#endif

namespace zfntest {

inline std::uint64_t settledResidentBytes() {
#if defined(__SANITIZE_ADDRESS__)
  __sanitizer_purge_allocator();
#endif
  return qtk::process_resident_bytes();
}

// The most the process has held resident since the last resetPeakResident()
// (the kernel's high-water mark, which that call sets back to the resident
// set of the moment); 0 where it cannot be read.
inline void resetPeakResident() {
  if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}
inline std::uint64_t peakResidentBytes() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return 0;
  char line[256];
  unsigned long long kib = 0;
  while (std::fgets(line, sizeof line, f) != nullptr)
    if (std::sscanf(line, "VmHWM: %llu kB", &kib) == 1) break;
  std::fclose(f);
  return static_cast<std::uint64_t>(kib) * 1024;
}

}  // namespace zfntest

// The process's resident set as a memory test's starting point. Under the
// address sanitizer the blocks freed by earlier calls wait in its quarantine
// and stay resident; once a later call's frees push them out, the large ones
// are unmapped and the resident set falls below where the test started, so
// that a limit set a few MiB beyond that start leaves the call tens of MiB
// more room than the test means. The quarantine is drained first, so that
// what the call frees is all the quarantine holds while it runs.
#pragma once

#include <cstdint>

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

}  // namespace zfntest

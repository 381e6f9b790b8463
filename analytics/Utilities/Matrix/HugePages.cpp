/*
 * Shrinks a block to the whole 2 MB pages inside it and hints those to the Linux kernel.
 */
#include "Utilities/Matrix/HugePages.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace ZFN_KIB {

namespace {
constexpr std::size_t kHugePageBytes = std::size_t(2) << 20;
}  // namespace

void adviseHugePages(void* p, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (p == nullptr || bytes < 4 * kHugePageBytes) return;
  // The start rounds up, the end down: a block from 1 MB to 11 MB advises 2 to 10.
  const auto begin = (reinterpret_cast<std::uintptr_t>(p) + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(kHugePageBytes - 1);
  if (end > begin) (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)p;
  (void)bytes;
#endif
}

}  // namespace ZFN_KIB

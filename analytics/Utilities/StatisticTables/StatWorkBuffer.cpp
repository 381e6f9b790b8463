#include "Utilities/StatisticTables/StatWorkBuffer.h"

#include <cstdint>

#include <qtk/allocator.h>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace ZFN_KIB {
namespace statio {

namespace {
constexpr std::size_t kHugePage = std::size_t(2) << 20;

// Asks for huge pages on the whole 2 MB blocks inside [p, p + bytes); a
// refusal only costs speed.
void adviseHugePages(void* p, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (bytes < 4 * kHugePage) return;
  const auto begin = (reinterpret_cast<std::uintptr_t>(p) + kHugePage - 1) & ~(kHugePage - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(kHugePage - 1);
  if (end > begin) (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)p;
  (void)bytes;
#endif
}
}  // namespace

StatWorkBuffer::StatWorkBuffer(qtk::allocator& alloc, std::size_t length)
    : m_alloc(alloc), m_length(length), m_data(qtk::stl_allocator<double>(alloc).allocate(length == 0 ? 1 : length)) {
  adviseHugePages(m_data, m_length * sizeof(double));
}

StatWorkBuffer::~StatWorkBuffer() {
  qtk::stl_allocator<double>(m_alloc).deallocate(m_data, m_length == 0 ? 1 : m_length);
}

}  // namespace statio
}  // namespace ZFN_KIB

#include "Utilities/Matrix/HugePageArena.h"

#include <cstdint>
#include <cstdlib>
#include <new>

#include <qtk/allocator.h>

#include "Utilities/Matrix/HugePages.h"

namespace ZFN_KIB {

namespace {
constexpr std::size_t kPageBytes = std::size_t(2) << 20;
// the least block that the huge-page hint takes
constexpr std::size_t kLeastBlock = 4 * kPageBytes;
// the least block of a small working set
constexpr std::size_t kLeastSmallBlock = std::size_t(64) << 10;
// the largest block of a working set: a large one is not reserved at once,
// an array larger than this takes a block of its own
constexpr std::size_t kLargestSetBlock = 32 * kPageBytes;
std::size_t wholePages(std::size_t bytes) { return (bytes + kPageBytes - 1) / kPageBytes * kPageBytes; }
}  // namespace

HugePageArena::HugePageArena(std::size_t blockBytes)
    : m_blockBytes(wholePages(blockBytes < kLeastBlock ? kLeastBlock : blockBytes)) {}

HugePageArena::HugePageArena(std::size_t blockBytes, qtk::allocator& upstream, bool hugePages)
    : m_blockBytes(hugePages ? wholePages(blockBytes < kLeastBlock ? kLeastBlock : blockBytes)
                             : (blockBytes < kLeastSmallBlock ? kLeastSmallBlock : blockBytes)),
      m_upstream(&upstream),
      m_hugePages(hugePages) {}

HugePageArena::~HugePageArena() {
  for (void* b : m_blocks)
    if (m_upstream != nullptr)
      m_upstream->deallocate(b);
    else
      std::free(b);
}

std::unique_ptr<HugePageArena> HugePageArena::forWorkingSet(std::size_t bytes) {
  if (bytes < 2 * kPageBytes) return nullptr;
  return std::make_unique<HugePageArena>(bytes < kLargestSetBlock ? bytes : kLargestSetBlock);
}

std::unique_ptr<HugePageArena> HugePageArena::forWorkingSet(std::size_t bytes, qtk::allocator& upstream) {
  const bool huge = bytes >= 2 * kPageBytes;
  return std::make_unique<HugePageArena>(huge && bytes > kLargestSetBlock ? kLargestSetBlock : bytes, upstream, huge);
}

void* HugePageArena::do_allocate(std::size_t bytes, std::size_t alignment) {
  if (bytes == 0) bytes = 1;
  const auto aligned = [alignment](char* p) {
    const auto a = reinterpret_cast<std::uintptr_t>(p);
    return reinterpret_cast<char*>((a + alignment - 1) & ~(std::uintptr_t(alignment) - 1));
  };
  char* at = m_next != nullptr ? aligned(m_next) : nullptr;
  if (at == nullptr || at > m_end || static_cast<std::size_t>(m_end - at) < bytes) {
    // a new block; the free room of the last one is left behind
    const std::size_t wanted = bytes + alignment;
    const std::size_t size = wanted <= m_blockBytes ? m_blockBytes : m_hugePages ? wholePages(wanted) : wanted;
    char* start = nullptr;
    if (m_upstream == nullptr) {
      void* block = std::aligned_alloc(kPageBytes, size);
      if (block == nullptr) throw std::bad_alloc();
      m_blocks.push_back(block);
      start = static_cast<char*>(block);
    } else {
      // the node's blocks have a header in front: a page's room more, the
      // block's start rounded up to its page (raises the node's bad_alloc)
      m_blocks.reserve(m_blocks.size() + 1);
      void* block = m_upstream->allocate(m_hugePages ? size + kPageBytes : size);
      m_blocks.push_back(block);
      const auto a = reinterpret_cast<std::uintptr_t>(block);
      start = m_hugePages ? reinterpret_cast<char*>((a + kPageBytes - 1) & ~std::uintptr_t(kPageBytes - 1))
                          : static_cast<char*>(block);
    }
    if (m_hugePages) adviseHugePages(start, size);
    m_reserved += size;
    m_next = start;
    m_end = m_next + size;
    at = aligned(m_next);
  }
  m_next = at + bytes;
  m_last = at;
  return at;
}

void HugePageArena::do_deallocate(void* p, std::size_t, std::size_t) {
  // only the last allocation's room comes back
  if (p != nullptr && p == m_last) {
    m_next = m_last;
    m_last = nullptr;
  }
}

}  // namespace ZFN_KIB

/*
 * Hands out memory by moving a pointer through the current block. allocate tries that block first,
 * then either takes a dedicated block for a large request or opens a new current one. Each block
 * is recorded in m_blocks for the destructor to return.
 */
#include "Utilities/PrefixTree/PrefixTreeArena.h"

#include <cstdint>

namespace ZFN_KIB {

namespace {

constexpr std::size_t kLargestBlock = std::size_t{1} << 22;

}  // namespace

PrefixTreeArena::PrefixTreeArena(qtk::allocator& parent)
    : qtk::allocator("PrefixTreeArena", &parent), m_parent(parent) {}

PrefixTreeArena::~PrefixTreeArena() {
  for (void* b : m_blocks) m_parent.deallocate(b);
}

void* PrefixTreeArena::allocate(std::size_t bytes, std::size_t alignment) {
  if (alignment < 16) alignment = 16;
  auto aligned = [&](char* p) {
    const auto a = reinterpret_cast<std::uintptr_t>(p);
    return p + ((alignment - a % alignment) % alignment);
  };
  if (m_at != nullptr) {
    char* p = aligned(m_at);
    // Aligning may move p past m_end, and the negative distance would then cast to a huge size, so
    // the order is checked first.
    if (p <= m_end && static_cast<std::size_t>(m_end - p) >= bytes) {
      m_at = p + bytes;
      return p;
    }
  }
  // Leaves room for alignment padding: 100 bytes at alignment 16 need 116.
  const std::size_t need = bytes + alignment;
  m_blocks.reserve(m_blocks.size() + 1);  // before the block: a failure here leaks nothing
  if (need > m_next) {                    // a block of its own; the current one stays
    char* own = static_cast<char*>(m_parent.allocate(bytes, alignment));
    m_blocks.push_back(own);
    m_reserved += bytes;
    return own;
  }
  const std::size_t size = m_next;
  char* block = static_cast<char*>(m_parent.allocate(size, alignment));
  m_blocks.push_back(block);
  m_reserved += size;
  if (m_next < kLargestBlock) m_next *= 2;
  char* p = aligned(block);
  m_at = p + bytes;
  m_end = block + size;
  return p;
}

}  // namespace ZFN_KIB

// Append-only storage of trivially copyable values in blocks that never move:
// one writer at a time appends while other threads read what was committed
// (below size()). The first block is small; the others are large and asked
// for large pages. Blocks come from the engine memory manager.
#pragma once

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

#include "core_common/CoreMemoryManager.h"

namespace CORE {

template <class T>
class AppendOnlyBlocks {
  static_assert(std::is_trivially_copyable_v<T>);

public:
  AppendOnlyBlocks() = default;
  ~AppendOnlyBlocks();
  AppendOnlyBlocks(const AppendOnlyBlocks&) = delete;
  AppendOnlyBlocks& operator=(const AppendOnlyBlocks&) = delete;

  void append(const T* data, std::size_t n);
  std::size_t size() const { return m_size.load(std::memory_order_acquire); }
  // The elements from offset (below size()) to the end of their block or of the storage.
  std::pair<const T*, std::size_t> at(std::size_t offset) const;

private:
  static constexpr std::size_t kFirst = (std::size_t(64) << 10) / sizeof(T);
  static constexpr std::size_t kLarge = (std::size_t(8) << 20) / sizeof(T);
  static std::size_t blockOf(std::size_t offset) { return offset < kFirst ? 0 : 1 + (offset - kFirst) / kLarge; }
  static std::size_t startOf(std::size_t block) { return block == 0 ? 0 : kFirst + (block - 1) * kLarge; }
  static std::size_t lengthOf(std::size_t block) { return block == 0 ? kFirst : kLarge; }

  mutable std::mutex m_blocksLock;
  std::vector<T*> m_blocks;
  std::atomic<std::size_t> m_size{0};
};

template <class T>
AppendOnlyBlocks<T>::~AppendOnlyBlocks() {
  for (std::size_t i = 0; i < m_blocks.size(); ++i) CoreMemoryManager::release(m_blocks[i], lengthOf(i) * sizeof(T));
}

template <class T>
void AppendOnlyBlocks<T>::append(const T* data, std::size_t n) {
  std::size_t size = m_size.load(std::memory_order_relaxed);
  while (n > 0) {
    const std::size_t block = blockOf(size);
    if (block == m_blocks.size()) {
      const std::size_t bytes = lengthOf(block) * sizeof(T);
      T* p = static_cast<T*>(CoreMemoryManager::get().occupy(bytes));
      if (block > 0) {
        // Large pages where the system gives them on request: a history of
        // many megabytes then costs far fewer page faults.
        const std::uintptr_t huge = std::uintptr_t(1) << 21, at = reinterpret_cast<std::uintptr_t>(p);
        const std::uintptr_t from = (at + huge - 1) & ~(huge - 1), to = (at + bytes) & ~(huge - 1);
        if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
      }
      std::lock_guard<std::mutex> l(m_blocksLock);
      m_blocks.push_back(p);
    }
    const std::size_t inBlock = size - startOf(block);
    const std::size_t take = std::min(n, lengthOf(block) - inBlock);
    std::memcpy(static_cast<void*>(m_blocks[block] + inBlock), data, take * sizeof(T));
    data += take;
    n -= take;
    size += take;
  }
  m_size.store(size, std::memory_order_release);
}

template <class T>
std::pair<const T*, std::size_t> AppendOnlyBlocks<T>::at(std::size_t offset) const {
  const std::size_t size = this->size();
  if (offset >= size) return {nullptr, 0};
  const std::size_t block = blockOf(offset);
  const T* p;
  {
    std::lock_guard<std::mutex> l(m_blocksLock);
    p = m_blocks[block];
  }
  const std::size_t inBlock = offset - startOf(block);
  return {p + inBlock, std::min(lengthOf(block) - inBlock, size - offset)};
}

}  // namespace CORE

// A memory resource for the long-lived working set of one object (a trainer's
// per-row arrays, its columns presorted, its work space): many arrays of some
// hundred kilobytes each, read at random places. Carved side by side out of
// blocks advised for 2 MB pages, they take a few address translations where
// 4 KB pages would take thousands (which a virtual machine pays twice).
//
// Memory given back is kept until the arena ends, except the last allocation,
// which a growing array may take again; so the arena suits arrays sized once
// or grown now and then, not a stream of short-lived ones. One thread at a
// time.
//
// The blocks come from the heap, or from a named allocator node when one is
// given (the node then holds and counts the working set).
#pragma once

#include <cstddef>
#include <memory>
#include <memory_resource>
#include <vector>

namespace qtk {
class allocator;
}

namespace ZFN_KIB {

class HugePageArena final : public std::pmr::memory_resource {
public:
  // Blocks of at least `blockBytes` (rounded up to whole 2 MB pages).
  explicit HugePageArena(std::size_t blockBytes);
  // Blocks taken from `upstream`. With `hugePages` false, blocks of
  // `blockBytes` (at least 64 KB) without the 2 MB hint, for a small set.
  HugePageArena(std::size_t blockBytes, qtk::allocator& upstream, bool hugePages);
  ~HugePageArena() override;
  HugePageArena(const HugePageArena&) = delete;
  HugePageArena& operator=(const HugePageArena&) = delete;

  // Bytes held in blocks.
  std::size_t reserved() const { return m_reserved; }

  // The arena for a working set of about `bytes`: an arena when it fills
  // at least two 2 MB pages, else none (the caller takes the heap, where a
  // small working set wastes no 2 MB page). Its blocks hold the working set
  // up to 64 MB at a time.
  static std::unique_ptr<HugePageArena> forWorkingSet(std::size_t bytes);
  // The same in blocks of `upstream`, always an arena: a small working set
  // takes small blocks without the hint.
  static std::unique_ptr<HugePageArena> forWorkingSet(std::size_t bytes, qtk::allocator& upstream);

private:
  void* do_allocate(std::size_t bytes, std::size_t alignment) override;
  void do_deallocate(void* p, std::size_t bytes, std::size_t alignment) override;
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

  std::size_t m_blockBytes;
  qtk::allocator* m_upstream = nullptr;
  bool m_hugePages = true;
  std::vector<void*> m_blocks;  // as taken (from the heap or the upstream node)
  char* m_next = nullptr;       // the free room of the last block
  char* m_end = nullptr;
  char* m_last = nullptr;  // the last allocation, or null
  std::size_t m_reserved = 0;
};

}  // namespace ZFN_KIB

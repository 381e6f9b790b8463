// Node memory of one job building prefix-tree subtrees: an allocator node
// that hands out pieces of large blocks taken from its parent, so the nodes
// and their child lists cost no malloc and no update of the allocator
// tree's shared counters each; the parent counts the blocks. Freeing a
// piece does nothing: the blocks go back to the parent when the arena is
// destroyed, so every node made in it must be gone by then (torn down with
// PrefixTree::destoryPrefixTree; nobody else may hold one). One job uses an
// arena at a time; freeing pieces may happen on any thread.
//
//   PrefixTreeArena arena(allocator);              // one per job
//   tree.insertBelow(head, items, n, arena);       // new nodes from the arena
//   ...
//   PrefixTree<unsigned, double>::destoryPrefixTree(tree.root());  // before the arena
#pragma once

#include <cstddef>
#include <vector>

#include <qtk/allocator.h>

namespace ZFN_KIB {

class PrefixTreeArena final : public qtk::allocator {
public:
  explicit PrefixTreeArena(qtk::allocator& parent);
  ~PrefixTreeArena() override;
  PrefixTreeArena(const PrefixTreeArena&) = delete;
  PrefixTreeArena& operator=(const PrefixTreeArena&) = delete;

  // A piece of the current block (a new block when it does not fit; blocks
  // grow from 64 KB to 4 MB, a larger piece gets a block of its own). Raises
  // what the parent's allocate raises.
  void* allocate(std::size_t bytes, std::size_t alignment = 16) override;
  // Nothing: the memory returns with the arena.
  void deallocate(void*) noexcept override {}

  // Bytes taken from the parent so far.
  std::size_t reserved() const noexcept { return m_reserved; }

  // A T built from args in a piece of the arena behind a smart-pointer
  // header whose last release only destroys the T.
  template <class T, class... Args>
  qtk::smart_ptr<T> make(Args&&... args) {
    constexpr std::size_t align = alignof(T) < 16 ? 16 : alignof(T);
    constexpr std::size_t off = (sizeof(qtk::impl::smart_ptr_header) + align - 1) / align * align;
    char* mem = static_cast<char*>(allocate(off + sizeof(T), align));
    T* obj = ::new (mem + off) T(std::forward<Args>(args)...);
    auto* h = ::new (mem + off - sizeof(qtk::impl::smart_ptr_header)) qtk::impl::smart_ptr_header;
    h->count.store(0, std::memory_order_relaxed);  // the pointer below takes the first reference
    h->owner = this;
    h->object = obj;
    h->destroy = [](void* o) noexcept { static_cast<T*>(o)->~T(); };
    return qtk::smart_ptr<T>(h, obj);
  }

private:
  qtk::allocator& m_parent;
  std::vector<void*> m_blocks;
  char* m_at = nullptr;
  char* m_end = nullptr;
  std::size_t m_next = std::size_t{1} << 16;
  std::size_t m_reserved = 0;
};

}  // namespace ZFN_KIB

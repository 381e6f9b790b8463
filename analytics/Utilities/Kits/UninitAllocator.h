// Allocators that leave the new elements of a vector uninitialised: for
// buffers every element of which is written afterwards (in parallel jobs,
// which then also take the first touch of the fresh pages).
#pragma once

#include <memory>
#include <new>
#include <utility>

#include <qtk/allocator.h>

namespace ZFN_KIB {

template <class T>
struct UninitAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UninitAllocator<U>;
  };
  UninitAllocator() noexcept = default;
  template <class U>
  UninitAllocator(const UninitAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... A>
  void construct(U* p, A&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(args)...);
  }
};

// The same over a node of the host's allocator tree: the buffer is taken
// from (and counted in) that node.
template <class T>
struct NodeUninitAllocator : qtk::stl_allocator<T> {
  template <class U>
  struct rebind {
    using other = NodeUninitAllocator<U>;
  };
  NodeUninitAllocator(qtk::allocator& a) noexcept : qtk::stl_allocator<T>(a) {}  // NOLINT: implicit on purpose
  template <class U>
  NodeUninitAllocator(const NodeUninitAllocator<U>& o) noexcept : qtk::stl_allocator<T>(o.get_allocator()) {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... A>
  void construct(U* p, A&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(args)...);
  }
};

}  // namespace ZFN_KIB

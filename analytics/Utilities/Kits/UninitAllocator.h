// Allocators that leave the new elements of a vector uninitialised: for
// buffers every element of which is written afterwards (in parallel jobs,
// which then also take the first touch of the fresh pages).
#pragma once

#include <memory>
#include <new>
#include <utility>

#include <qtk/allocator.h>

namespace ZFN_KIB {

// The element construction of both: default construction leaves the value
// as it is; anything else constructs as usual.
template <class Base>
struct UninitConstruct : Base {
  using Base::Base;
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... A>
  void construct(U* p, A&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(args)...);
  }
};

template <class T>
struct UninitAllocator : UninitConstruct<std::allocator<T>> {
  template <class U>
  struct rebind {
    using other = UninitAllocator<U>;
  };
  UninitAllocator() noexcept = default;
  template <class U>
  UninitAllocator(const UninitAllocator<U>&) noexcept {}
};

// The same over a node of the host's allocator tree: the buffer is taken
// from (and counted in) that node.
template <class T>
struct NodeUninitAllocator : UninitConstruct<qtk::stl_allocator<T>> {
  template <class U>
  struct rebind {
    using other = NodeUninitAllocator<U>;
  };
  NodeUninitAllocator(qtk::allocator& a) noexcept  // NOLINT: implicit on purpose
      : UninitConstruct<qtk::stl_allocator<T>>(a) {}
  template <class U>
  NodeUninitAllocator(const NodeUninitAllocator<U>& o) noexcept
      : UninitConstruct<qtk::stl_allocator<T>>(o.get_allocator()) {}
};

}  // namespace ZFN_KIB

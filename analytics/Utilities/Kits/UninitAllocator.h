// An allocator that leaves the new elements of a vector uninitialised: for
// buffers every element of which is written afterwards (in parallel jobs,
// which then also take the first touch of the fresh pages).
#pragma once

#include <memory>
#include <new>
#include <utility>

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

}  // namespace ZFN_KIB

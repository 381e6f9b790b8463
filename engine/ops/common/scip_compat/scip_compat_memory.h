// Internal: the layer's own allocations through the registered memory
// functions (see SCIPSetMemoryCallbacks).
#pragma once

#include <cstddef>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "scip_compat/scip_compat.h"

namespace scip_compat {

// Raw memory; throws std::bad_alloc when the functions give null.
void* rawAlloc(std::size_t size);
void rawFree(void* p);

template <class T>
struct Alloc {
  using value_type = T;
  Alloc() = default;
  template <class U>
  Alloc(const Alloc<U>&) {}
  T* allocate(std::size_t n) { return static_cast<T*>(rawAlloc(n * sizeof(T))); }
  void deallocate(T* p, std::size_t) { rawFree(p); }
  template <class U>
  bool operator==(const Alloc<U>&) const {
    return true;
  }
  template <class U>
  bool operator!=(const Alloc<U>&) const {
    return false;
  }
};

template <class T>
using vec = std::vector<T, Alloc<T>>;
using str = std::basic_string<char, std::char_traits<char>, Alloc<char>>;

template <class T, class... A>
T* make(A&&... args) {
  void* p = rawAlloc(sizeof(T));
  try {
    return new (p) T(std::forward<A>(args)...);
  } catch (...) {
    rawFree(p);
    throw;
  }
}
template <class T>
void destroy(T* p) {
  if (!p) return;
  p->~T();
  rawFree(p);
}

}  // namespace scip_compat

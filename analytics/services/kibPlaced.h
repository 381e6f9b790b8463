// Objects placed in an allocator node: `new (node) T(...)` builds one in the
// node's memory, a plain `new T(...)` in the library's root node, and delete
// (a job's last release included) returns the memory to the node that holds
// it. Job objects, search candidates and their writers derive from it.
#pragma once

#include <cstddef>

#include <qtk/allocator.h>

namespace ZFN_KIB {

class KibPlaced {
public:
  static void* operator new(std::size_t bytes, qtk::allocator& a) { return a.allocate(bytes); }
  static void* operator new(std::size_t bytes) { return qtk::allocator::adaptor_allocator().allocate(bytes); }
  static void operator delete(void* p) noexcept { qtk::allocator::adaptor_allocator().deallocate(p); }
  static void operator delete(void* p, qtk::allocator& a) noexcept { a.deallocate(p); }
};

}  // namespace ZFN_KIB

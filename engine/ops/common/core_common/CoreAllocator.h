// Standard-container allocator over the engine memory manager. Stateless: all
// instances are equal; a block goes back with the element count it was taken with.
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

#include "core_common/CoreMemoryManager.h"

namespace CORE {

template <class T>
class CoreAllocator {
public:
  using value_type = T;
  using pointer = T*;
  using const_pointer = const T*;
  using reference = T&;
  using const_reference = const T&;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using propagate_on_container_move_assignment = std::true_type;
  using is_always_equal = std::true_type;
  template <class U>
  struct rebind {
    using other = CoreAllocator<U>;
  };

  CoreAllocator() noexcept = default;
  // Lets a container turn its allocator into one for another element type, such as its nodes;
  // there is no state to carry over.
  template <class U>
  CoreAllocator(const CoreAllocator<U>&) noexcept {}

  T* allocate(size_type n) { return static_cast<T*>(CoreMemoryManager::get().occupy(CoreSizeType(n) * sizeof(T))); }
  T* allocate(size_type n, const void*) { return allocate(n); }
  void deallocate(T* p, size_type n) noexcept { CoreMemoryManager::release(p, CoreSizeType(n) * sizeof(T)); }
  // Up to this count the byte size n * sizeof(T) stays within CORESIZETYPE_MAX; an 8-byte T gives
  // an eighth of it.
  size_type max_size() const noexcept { return CORESIZETYPE_MAX / sizeof(T); }
  T* address(T& r) const noexcept { return &r; }
  const T* address(const T& r) const noexcept { return &r; }
  // Global placement new is named explicitly because a class-level operator new, as
  // CORE_MEMMGR_OPERATORS declares, hides the placement form.
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  // Ends the object's lifetime only; the memory stays taken until deallocate.
  template <class U>
  void destroy(U* p) {
    p->~U();
  }
};

// Equality lets one instance release what another took, so a container can take over a buffer on
// move instead of moving its elements.
template <class T, class U>
bool operator==(const CoreAllocator<T>&, const CoreAllocator<U>&) noexcept {
  return true;
}
template <class T, class U>
bool operator!=(const CoreAllocator<T>&, const CoreAllocator<U>&) noexcept {
  return false;
}

// Class-level operator new/delete through the memory manager, for engine classes:
//   class Foo { public: CORE_MEMMGR_OPERATORS ... };
#define CORE_MEMMGR_OPERATORS                                                                           \
  static void* operator new(std::size_t size) { return ::CORE::CoreMemoryManager::get().occupy(size); } \
  static void operator delete(void* p, std::size_t size) { ::CORE::CoreMemoryManager::release(p, size); }

}  // namespace CORE

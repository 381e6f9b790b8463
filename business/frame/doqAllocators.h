// The library allocator "ZFN_DOQAllocator" and the named child allocator of
// each function area. Working buffers of the functions are drawn from them:
// while a function runs, its area's allocator is the calling thread's call
// allocator (CallMemory), and the library's containers (DOQVector,
// DOQString) take their memory from it.
#pragma once

#include <cstddef>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "qtk/allocator.h"

namespace businessFunctions {

qtk::allocator& getGlobalDOQAllocator();
// A new child of the library allocator (options 0 and 3): one per function
// area, made on the area's first call and kept until the library unloads.
qtk::refcounted_handle<qtk::allocator> createDOQChildAllocator(const char* name);

// Children made while the library loads.
qtk::allocator& loadTimeAllocator(const char* name);

// The child of the library allocator made under this name, or null when none
// has been made yet (for the library's own reports and its tests).
qtk::allocator* findDOQChildAllocator(const char* name);

// The allocator of the call running on this thread (its function area's
// child allocator, or that of the call a row job works for); the library
// allocator outside any call.
qtk::allocator& currentDOQAllocator();

// Makes `a` the calling thread's call allocator until the object ends, then
// restores the previous one. Not copyable; made once per call (openFunction)
// and once per row job on the job's thread.
class CallMemory {
public:
  explicit CallMemory(qtk::allocator& a) noexcept;
  ~CallMemory();
  CallMemory(const CallMemory&) = delete;
  CallMemory& operator=(const CallMemory&) = delete;
  qtk::allocator& allocator() const noexcept { return *m_current; }
  // So that `qtk::allocator& a = memory;` reads naturally.
  operator qtk::allocator&() const noexcept { return *m_current; }  // NOLINT: implicit on purpose

private:
  qtk::allocator* m_current;
  qtk::allocator* m_previous;
};

// Standard-library allocator over a node of the allocator tree; a default
// one takes the thread's call allocator at the time it is made.
template <class T>
class DOQAllocator {
public:
  using value_type = T;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;
  using is_always_equal = std::false_type;

  DOQAllocator() : m_alloc(&currentDOQAllocator()) {}
  DOQAllocator(qtk::allocator& a) noexcept : m_alloc(&a) {}  // NOLINT: implicit on purpose
  template <class U>
  DOQAllocator(const DOQAllocator<U>& o) noexcept : m_alloc(&o.node()) {}  // NOLINT

  T* allocate(std::size_t n) {
    return static_cast<T*>(m_alloc->allocate(n * sizeof(T), alignof(T) < 16 ? 16 : alignof(T)));
  }
  void deallocate(T* p, std::size_t) noexcept { m_alloc->deallocate(p); }
  qtk::allocator& node() const noexcept { return *m_alloc; }

  template <class U>
  bool operator==(const DOQAllocator<U>& o) const noexcept {
    return m_alloc == &o.node();
  }

private:
  qtk::allocator* m_alloc;
};

template <class T>
using DOQVector = std::vector<T, DOQAllocator<T>>;
using DOQString = std::basic_string<char, std::char_traits<char>, DOQAllocator<char>>;
template <class K, class V>
using DOQUnorderedMap = std::unordered_map<K, V, std::hash<K>, std::equal_to<K>, DOQAllocator<std::pair<const K, V>>>;

}  // namespace businessFunctions

// The library allocator "ZFN_DOQAllocator" and the named child allocator of
// each function area. Working buffers of the functions are drawn from them.
#pragma once

#include <vector>

#include "qtk/allocator.h"

namespace businessFunctions {

qtk::allocator& getGlobalDOQAllocator();
// A new child of the library allocator (options 0 and 3).
qtk::refcounted_handle<qtk::allocator> createDOQChildAllocator(const char* name);

// Children made while the library loads.
qtk::allocator& loadTimeAllocator(const char* name);

template <class T>
using DOQVector = std::vector<T, qtk::stl_allocator<T>>;

}  // namespace businessFunctions

// The named child allocator of a function area, created on the first call
// (thread-safe one-time initialisation of a function-local static).
#define DOQ_CHILD_ALLOCATOR(NAME)                                                                  \
  ([]() -> qtk::allocator& {                                                                       \
    static qtk::refcounted_handle<qtk::allocator> handle = ::businessFunctions::createDOQChildAllocator(NAME); \
    return *handle;                                                                                \
  }())

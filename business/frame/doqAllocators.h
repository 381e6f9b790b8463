// The library allocator "ZFN_DOQAllocator" and the named child allocator of
// each function area. Working buffers of the functions are drawn from them.
#pragma once

#include <vector>

#include "qtk/allocator.h"

namespace businessFunctions {

qtk::allocator& getGlobalDOQAllocator();
// A new child of the library allocator (options 0 and 3): one per function
// area, made on the area's first call and kept until the library unloads.
qtk::refcounted_handle<qtk::allocator> createDOQChildAllocator(const char* name);

// Children made while the library loads.
qtk::allocator& loadTimeAllocator(const char* name);

template <class T>
using DOQVector = std::vector<T, qtk::stl_allocator<T>>;

}  // namespace businessFunctions

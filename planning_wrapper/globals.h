// Library-wide services of the plug-in: its allocator.
#pragma once

#include "qtk/allocator.h"

namespace ZFNZAMOXIWrapper {

// The plug-in's allocator "ZFN_ZAMOXI_WRAPPER", a child of the host's global
// allocator, made once on first use and released when the library unloads.
qtk::allocator& getAllocator();

}  // namespace ZFNZAMOXIWrapper

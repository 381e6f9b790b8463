// The k-means unit's allocator "KIBKmeansAllocator": made once when the
// library is loaded and released when it is unloaded; the k-means
// validation takes all its working memory from it.
#pragma once

#include "services/kibDefines.h"

namespace ZFN_KIB {

extern KIBSubAllocator hAlloc;

}  // namespace ZFN_KIB

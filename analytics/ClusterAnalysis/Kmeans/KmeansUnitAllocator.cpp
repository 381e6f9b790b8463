/*
 * Defines the shared sub-allocator at namespace scope, so it has static storage.
 */
#include "ClusterAnalysis/Kmeans/KmeansUnitAllocator.h"

namespace ZFN_KIB {

KIBSubAllocator hAlloc("KIBKmeansAllocator");

}  // namespace ZFN_KIB

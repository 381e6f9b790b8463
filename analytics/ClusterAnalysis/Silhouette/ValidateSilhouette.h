// The silhouette measure of k-means validation: exact mean Euclidean
// distances over column-major data (attribute l of row j at l * n + j). The
// row's own zero distance counts in its own cluster's mean (divisor = the
// cluster size); s = 1 - u / t when t > u, 0 when equal, t / u - 1
// otherwise, u the own mean and t the smallest other mean (the largest
// double with one cluster).
#pragma once

#include <cstdint>

namespace ZFN_KIB {

double validateSilhouette(const double* data, const std::uint32_t* clusters, std::uint32_t n, std::uint32_t m,
                          int threads, std::uint32_t K);

}  // namespace ZFN_KIB

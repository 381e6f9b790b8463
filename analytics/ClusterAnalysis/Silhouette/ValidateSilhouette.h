// The silhouette measure of k-means validation: exact mean Euclidean
// distances over column-major data (attribute l of row j at l * n + j). The
// own cluster's mean runs over the row's other members (divisor = the
// cluster size less 1), and a row alone in its cluster has s = 0; otherwise
// s = 1 - u / t when t > u, 0 when equal, t / u - 1 otherwise, u the own
// mean and t the smallest other mean (the largest double with one cluster).
#pragma once

#include <cstdint>
#include <functional>

namespace qtk {
class allocator;
}

namespace ZFN_KIB {

// Work arrays from `allocator`. A failed row job is traced as
// "Silhouette::execute error" with its failure and passed on.
double validateSilhouette(const double* data, const std::uint32_t* clusters, std::uint32_t n, std::uint32_t m,
                          int threads, std::uint32_t K, qtk::allocator& allocator);

// Runs f; its failure is traced on the k-means topic as `what` followed by
// the failure's text, then passed on as it is.
void runTracingFailure(const char* what, const std::function<void()>& f);

}  // namespace ZFN_KIB

// The number of clusters by G-means: starting from one cluster, each cluster
// is split in two by a trial 2-means, its rows are projected on the line
// through the two centres, and the Anderson-Darling statistic (with the
// small-sample correction) of the standardised projections decides whether
// the cluster looks Gaussian (A*^2 < 1.092) or is split: then k grows by one
// and a trial k-means over all rows restarts the test. The search never
// ends above its maximum.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <qtk/allocator.h>

namespace ZFN_KIB {
namespace ad {

// A*^2 = A^2 (1 + 4/X - 25/X^2) of values already standardised (sorted in
// place), with the table normal CDF; +inf when a value lies beyond the table.
double andersonDarlingCorrected(std::span<double> z);

// Standardises (mean, sample deviation) into a copy in `allocator`, then
// andersonDarlingCorrected.
double andersonDarlingOfProjections(std::span<const double> y,
                                    qtk::allocator& allocator = qtk::allocator::adaptor_allocator());

struct GMeansSetup {
  int maxClusters = 2;
  int threads = 1;
};

// k of the search over n rows of d features (row-major).
int gmeansSearch(const double* block, std::uint32_t n, std::uint32_t d, const GMeansSetup& setup,
                 qtk::allocator& alloc);

}  // namespace ad
}  // namespace ZFN_KIB

/*
 * Fills the condensed distance array in parallel. getDisMatrix() first computes the column ranges
 * Gower needs, then cuts the positions into ranges, and each job runs hcFillDistances() for the
 * chosen distance code. A job works out its starting pair from its first position alone, so jobs
 * share only read-only input and write separate parts of the array.
 */
#include "ClusterAnalysis/HierarchicalAgglomerate/GetDisMatrix.h"

#include <algorithm>

#include <qtk/allocator.h>

#include "Utilities/Distance/Distance.h"
#include "Utilities/Matrix/ParallelRanges.h"
#include "services/kibCancel.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

namespace {

constexpr std::uint64_t kHcMinPositions = 1000;
constexpr std::uint64_t kHcCancelEvery = 4096;  // pairs between two polls of the cancel flag

using HcRanges = std::vector<double, qtk::stl_allocator<double>>;

// Positions [begin, end) of the condensed array for distance code D.
template <int D>
void hcFillDistances(const GetDisMatrix& m, const HcRanges& ranges, std::uint64_t begin, std::uint64_t end) {
  const std::uint64_t n = m.n;
  // Finds the pair at position begin: i is the first row whose last pair lies at or after it, and
  // j follows from the offset within that row. For n = 5 and begin = 5, row 0 ends at 3 and row 1
  // covers 4 to 6, so i = 1 and j = 2 + (5 - 4) = 3.
  std::uint64_t i = 0;
  while (condensedIndex(n, i, n - 1) < begin) ++i;
  std::uint64_t j = i + 1 + (begin - condensedIndex(n, i, i + 1));
  const auto p = static_cast<unsigned>(m.p), q = static_cast<unsigned>(m.q);
  const double power = static_cast<double>(m.power);
  for (std::uint64_t pos = begin; pos < end; ++pos) {
    if ((pos - begin) % kHcCancelEvery == 0) kibPollCancel();
    double d = 0.0;
    // The matrices are column-major, so a row's values lie n elements apart.
    const StridedIterator<double> x{m.numeric + i, n}, y{m.numeric + j, n};
    if constexpr (D == GOWER) {
      const StridedIterator<std::int32_t> cx{m.codes + i, n}, cy{m.codes + j, n};
      d = Distance<GOWER>::distance(x, y, ranges.data(), p, cx, cy, q, m.categoryWeight);
    } else if (p != 0) {
      d = Distance<D>::distance(x, y, p, power);
    }
    m.distances[pos] = d;
    // Past the last column index the walk moves to the next row's first pair: for n = 5, (1, 4) is
    // followed by (2, 3).
    if (++j == n) {
      ++i;
      j = i + 1;
    }
  }
}

}  // namespace

void GetDisMatrix::getDisMatrix() const {
  qtk::allocator& a = allocator ? *allocator : getGlobalKIBAllocator();
  HcRanges ranges{qtk::stl_allocator<double>(a)};
  // The ranges must cover whole columns, so they are computed once here before the jobs start.
  if (distanceCode == GOWER && p != 0) {
    ranges.resize(p);
    for (std::uint64_t k = 0; k < p; ++k) {
      const double* c = numeric + k * n;
      const auto [lo, hi] = std::minmax_element(c, c + n);
      ranges[k] = *hi - *lo;
    }
  }
  const std::uint64_t N = n * (n - 1) / 2;
  if (n < 2) return;
  // 100 rows give 4950 pairs. On 8 threads the minimum applies: h = 1000 and 5 jobs. On 4 threads
  // h = 1237, and the 2 pairs left over make a fifth job, so there can be more jobs than threads.
  const std::uint64_t h = std::max(kHcMinPositions, N / std::max<std::uint32_t>(1, threads));
  const std::uint64_t jobs = N / h + (N % h != 0 ? 1 : 0);
  const auto fill = [&](std::uint64_t b, std::uint64_t e) {
    switch (distanceCode) {
      case MANHATTAN:
        return hcFillDistances<MANHATTAN>(*this, ranges, b, e);
      case EUCLIDEAN:
        return hcFillDistances<EUCLIDEAN>(*this, ranges, b, e);
      case MINKOWSKI:
        return hcFillDistances<MINKOWSKI>(*this, ranges, b, e);
      case CHEBYSHEV:
        return hcFillDistances<CHEBYSHEV>(*this, ranges, b, e);
      case COSINE:
        return hcFillDistances<COSINE>(*this, ranges, b, e);
      case PEARSON_CORRELATION:
        return hcFillDistances<PEARSON_CORRELATION>(*this, ranges, b, e);
      case SQUARED_EUCLIDEAN:
        return hcFillDistances<SQUARED_EUCLIDEAN>(*this, ranges, b, e);
      case JACCARD:
        return hcFillDistances<JACCARD>(*this, ranges, b, e);
      case GOWER:
        return hcFillDistances<GOWER>(*this, ranges, b, e);
      default:
        KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "The distance function is invalid.");
    }
  };
  // Ranges of h positions from 0 on, the last one holding the remainder; a
  // lone range is a job too.
  runChunkedRanges(N, jobs, h, RangeJobTexts{"CalDisMatrixJob", fixedDetails(""), nullptr, &a},
                   [&](std::uint64_t b, std::uint64_t e, std::uint64_t) { fill(b, e); });
}

}  // namespace ZFN_KIB

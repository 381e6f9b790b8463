// Sorting a vector in `jobs` host jobs (runRanges): the vector is cut into
// jobs contiguous pieces, each sorted by a job of its own, and the sorted
// pieces are merged pairwise, round by round, each round's merges in jobs
// again. For a strict weak order under which equal elements are identical
// (or a total order, such as a key with the element's position as the tie
// break) the result is that of one std::sort, whatever the job count.
//
//   parallelSort(rows, jobs, "SortRowsJob", [&](std::uint32_t a, std::uint32_t b) {
//     return key[a] < key[b] || (key[a] == key[b] && a < b);
//   });
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "Utilities/Matrix/ParallelRanges.h"
#include "services/kibCancel.h"

namespace ZFN_KIB {

template <class T, class Less>
void parallelSort(std::vector<T>& v, std::uint64_t jobs, const char* method, Less less) {
  const std::uint64_t n = v.size();
  jobs = std::max<std::uint64_t>(1, std::min<std::uint64_t>(jobs, n / 2));
  if (jobs == 1) {
    kibPollCancel();
    std::sort(v.begin(), v.end(), less);
    return;
  }
  // Piece k is [bounds[k], bounds[k + 1]).
  std::vector<std::uint64_t> bounds(jobs + 1);
  for (std::uint64_t k = 0; k <= jobs; ++k) bounds[k] = n * k / jobs;
  runRanges(jobs, jobs, RangeJobTexts{method}, [&](std::uint64_t b, std::uint64_t e, std::uint64_t) {
    kibPollCancel();
    for (std::uint64_t k = b; k < e; ++k) std::sort(v.begin() + bounds[k], v.begin() + bounds[k + 1], less);
  });
  std::vector<T> other(n);
  std::vector<T>* from = &v;
  std::vector<T>* to = &other;
  while (bounds.size() > 2) {
    const std::uint64_t pieces = bounds.size() - 1, merges = (pieces + 1) / 2;
    runRanges(merges, merges, RangeJobTexts{method}, [&](std::uint64_t b, std::uint64_t e, std::uint64_t) {
      kibPollCancel();
      for (std::uint64_t m = b; m < e; ++m) {
        const std::uint64_t lo = bounds[2 * m], mid = bounds[std::min(2 * m + 1, pieces)],
                            hi = bounds[std::min(2 * m + 2, pieces)];
        std::merge(std::make_move_iterator(from->begin() + lo), std::make_move_iterator(from->begin() + mid),
                   std::make_move_iterator(from->begin() + mid), std::make_move_iterator(from->begin() + hi),
                   to->begin() + lo, less);
      }
    });
    std::vector<std::uint64_t> next;
    for (std::uint64_t k = 0; k < pieces; k += 2) next.push_back(bounds[k]);
    next.push_back(n);
    bounds.swap(next);
    std::swap(from, to);
  }
  if (from != &v) v.swap(*from);
}

}  // namespace ZFN_KIB

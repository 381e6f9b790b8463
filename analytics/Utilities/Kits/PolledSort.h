// Sorting a vector on the calling thread with the cancel polled throughout:
// blocks of a few ten thousand elements are sorted one by one, then merged
// pairwise, round by round, through a second vector of the same allocator.
// A sort of millions of rows by a comparison that reads table cells takes
// seconds under a checking build, and one std::sort polls nothing. For a
// strict weak order under which equal elements are identical (or a total
// order, such as a key with the row as the tie break) the result is that of
// one std::sort.
//
//   polledSort(rows, [&](std::uint32_t a, std::uint32_t b) {
//     return key[a] < key[b] || (key[a] == key[b] && a < b);
//   });
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

#include "services/kibCancel.h"

namespace ZFN_KIB {

template <class T, class Allocator, class Less>
void polledSort(std::vector<T, Allocator>& v, Less less) {
  constexpr std::size_t kBlock = std::size_t{1} << 15;
  // Elements merged between two polls.
  constexpr std::size_t kMergeStride = std::size_t{1} << 17;
  const std::size_t n = v.size();
  for (std::size_t b = 0; b < n; b += kBlock) {
    kibPollCancel();
    std::sort(v.begin() + b, v.begin() + std::min(n, b + kBlock), less);
  }
  if (n <= kBlock) return;
  kibPollCancel();
  std::vector<T, Allocator> other(n, v.get_allocator());
  std::vector<T, Allocator>* from = &v;
  std::vector<T, Allocator>* to = &other;
  for (std::size_t width = kBlock; width < n; width *= 2) {
    for (std::size_t lo = 0; lo < n; lo += 2 * width) {
      const std::size_t mid = std::min(n, lo + width), hi = std::min(n, lo + 2 * width);
      // The merge of [lo, mid) and [mid, hi), in slices: each slice takes
      // the next kMergeStride elements of the output.
      auto a = from->begin() + lo, aEnd = from->begin() + mid, b = from->begin() + mid, bEnd = from->begin() + hi;
      auto out = to->begin() + lo;
      while (a != aEnd || b != bEnd) {
        kibPollCancel();
        for (std::size_t k = 0; k < kMergeStride && (a != aEnd || b != bEnd); ++k) {
          if (b == bEnd || (a != aEnd && !less(*b, *a)))
            *out++ = std::move(*a++);
          else
            *out++ = std::move(*b++);
        }
      }
    }
    std::swap(from, to);
  }
  if (from != &v) v.swap(*from);
}

}  // namespace ZFN_KIB

// The host library's sort: an introsort (median-of-three quicksort, heapsort
// below the depth limit) that finishes runs of at most 16 elements with
// insertion sort. Ranges of up to 16 elements are therefore sorted stably
// (equal keys keep their order); larger ranges promise nothing about equal keys.
#pragma once

#include <algorithm>
#include <functional>
#include <iterator>
#include <utility>

namespace qtk {

namespace impl {

constexpr std::ptrdiff_t sort_threshold = 16;

template <class It, class Cmp>
void insertion_sort(It first, It last, Cmp& cmp) {
  if (first == last) return;
  for (It i = std::next(first); i != last; ++i) {
    auto v = std::move(*i);
    It j = i;
    while (j != first && cmp(v, *std::prev(j))) {
      *j = std::move(*std::prev(j));
      --j;
    }
    *j = std::move(v);
  }
}

template <class It, class Cmp>
void introsort_loop(It first, It last, int depth, Cmp& cmp) {
  while (last - first > sort_threshold) {
    if (depth == 0) {
      std::make_heap(first, last, cmp);
      std::sort_heap(first, last, cmp);
      return;
    }
    --depth;
    It mid = first + (last - first) / 2;
    // median of three moved to the front, then Hoare partition around it
    It a = first + 1, b = mid, c = last - 1;
    It med;
    if (cmp(*a, *b))
      med = cmp(*b, *c) ? b : (cmp(*a, *c) ? c : a);
    else
      med = cmp(*a, *c) ? a : (cmp(*b, *c) ? c : b);
    std::iter_swap(first, med);
    It lo = first + 1, hi = last;
    while (true) {
      while (cmp(*lo, *first)) ++lo;
      --hi;
      while (cmp(*first, *hi)) --hi;
      if (!(lo < hi)) break;
      std::iter_swap(lo, hi);
      ++lo;
    }
    introsort_loop(lo, last, depth, cmp);
    last = lo;
  }
}

}  // namespace impl

template <class It, class Cmp>
void sort(It first, It last, Cmp cmp) {
  const auto n = last - first;
  if (n < 2) return;
  if (n > impl::sort_threshold) {
    int depth = 0;
    for (auto k = n; k > 1; k >>= 1) depth += 2;
    impl::introsort_loop(first, last, depth, cmp);
  }
  impl::insertion_sort(first, last, cmp);
}

template <class It>
void sort(It first, It last) {
  qtk::sort(first, last, std::less<>());
}

}  // namespace qtk

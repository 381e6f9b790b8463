// Weighted quantile summaries of a leaf's values (built on a worker, merged
// across partitions on the coordinator, queried by rank for candidate split
// values) and the row sampler of every boosting iteration.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <qtk/allocator.h>

namespace ZFN_KIB {
namespace kwipo {
namespace gbdt {

struct QuantileSummary {
  struct Fragment {
    double value = 0;
    double rmin = 0;    // summed weight below value (lower bound)
    double rmax = 0;    // summed weight up to and including value (upper bound)
    double weight = 0;  // weight of value itself
  };
  std::vector<Fragment> fragments;  // ascending by value
  double eps = 0;
  double total = 0;

  // Summary of values[r] for the row numbers in [first, last), at most size
  // fragments (size >= 2); the values' sorted copy is taken from `work`.
  static QuantileSummary Summary(std::uint64_t size, const std::uint64_t* first, const std::uint64_t* last,
                                 const double* values, qtk::allocator& work = qtk::allocator::global_allocator());
  // The same summary of `count` values already in ascending order (every
  // value one fragment of weight 1, pruned to at most size fragments)
  // without building the unpruned fragments.
  static QuantileSummary OfSorted(std::uint64_t size, const double* sorted, std::uint64_t count);
  static QuantileSummary OfSorted(std::uint64_t size, const float* sorted, std::uint64_t count);
  // The fragment for a rank; cursor starts at fragments.data() and only
  // moves forward (non-decreasing ranks may share it). The summary must not
  // be empty.
  const Fragment* QueryFrag(double rank, const Fragment** cursor, const Fragment* end) const;
  // The merged summary of several (not pruned).
  static QuantileSummary Merge(const QuantileSummary* first, const QuantileSummary* last);
  // A summary's fragments, eps and total as Merge reads them, held elsewhere.
  struct View {
    const Fragment* fragments = nullptr;
    std::size_t count = 0;
    double eps = 0, total = 0;
  };
  // Merge of the summaries the views show, into `out` (whose fragments'
  // room is kept).
  static void MergeViews(const View* first, const View* last, QuantileSummary& out);

  void prune(std::uint64_t size);
};

// The order of summarised values: ascending, a value that is no number last.
inline bool valueBefore(double a, double b) { return a < b || (!std::isnan(a) && std::isnan(b)); }

// The row sampler of an iteration: Sampling marks `count` distinct rows of
// marks.size() rows with 1 (the others 0) by a partial Fisher-Yates shuffle
// drawn from a 32-bit Mersenne Twister seeded with `seed`. count must not
// exceed the number of rows. The shuffle's rows are taken from `work`.
struct Subsampling {
  void Sampling(std::uint64_t count, std::uint64_t seed, std::span<std::uint64_t> marks,
                qtk::allocator& work = qtk::allocator::global_allocator()) const;
};

}  // namespace gbdt
}  // namespace kwipo
}  // namespace ZFN_KIB

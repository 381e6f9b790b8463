/*
 * Stores the item sets of each size in flat arrays and finds them by binary search, and splits the
 * pairs of n elements into job ranges. A lookup first picks the level by set length, then the row
 * within it, and takes the count from the same row.
 */
#include "AssociationRules/Apriori/FreqItemSets.h"

#include <algorithm>

namespace ZFN_KIB {

void FreqLevel::append(const std::uint32_t* items, std::uint32_t count) {
  m_items.insert(m_items.end(), items, items + m_k);
  m_counts.push_back(count);
}

// Lower-bound search, valid only while the sets are in ascending order. In an empty level lo stays
// 0 and the size test gives npos before any row is read.
std::size_t FreqLevel::find(const std::uint32_t* items) const {
  std::size_t lo = 0, hi = size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (std::lexicographical_compare(at(mid), at(mid) + m_k, items, items + m_k))
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo < size() && std::equal(items, items + m_k, at(lo))) return lo;
  return npos;
}

double FreqItemSetsRep::support(const std::uint32_t* items, std::uint32_t k) const {
  if (k == 0 || k > m_levels.size()) return 0.0;
  const FreqLevel& level = m_levels[k - 1];
  const std::size_t i = level.find(items);
  return i == FreqLevel::npos ? 0.0 : support(level, i);
}

std::uint32_t FreqItemSetsRep::count(const std::uint32_t* items, std::uint32_t k) const {
  if (k == 0 || k > m_levels.size()) return 0;
  const FreqLevel& level = m_levels[k - 1];
  const std::size_t i = level.find(items);
  return i == FreqLevel::npos ? 0 : level.count(i);
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> calcEveryThreadJob(std::uint32_t n, std::uint32_t threads,
                                                                        std::uint32_t minShare) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> b;
  // No pairs give an empty list, so a caller has to test for that before taking size() - 1 as its
  // number of jobs.
  if (n < 2) return b;
  const std::uint64_t pairs = static_cast<std::uint64_t>(n) * (n - 1) / 2;
  const std::uint64_t w = minShare ? pairs / minShare : pairs;
  const std::pair<std::uint32_t, std::uint32_t> endMark{n - 2, n};
  if (w <= 1) {
    b.emplace_back(0, 1);
    b.push_back(endMark);
    return b;
  }
  const std::uint64_t u = std::min<std::uint64_t>(w, std::max<std::uint32_t>(threads, 1));
  // Since u is at most pairs / minShare, s never falls below minShare. For n = 6, threads = 2,
  // minShare = 5: 15 pairs, w = 3, u = 2, s = 7, and the multiples 0, 7, 14 give (0, 1), (1, 4),
  // (4, 5).
  const std::uint64_t s = pairs / u;
  // The multiples of s in row order: walk the rows, not the pairs.
  std::uint64_t first = 0;  // number of pair (i, i + 1)
  for (std::uint32_t i = 0; i + 1 < n; ++i) {
    const std::uint64_t rowLength = n - 1 - i;
    std::uint64_t m = (first + s - 1) / s * s;  // the first multiple in this row
    for (; m < first + rowLength; m += s) b.emplace_back(i, static_cast<std::uint32_t>(i + 1 + (m - first)));
    first += rowLength;
  }
  // The end mark replaces the last boundary, so the last job also takes the remainder: in the
  // example above, (4, 5) becomes (4, 6) and the jobs get 7 and 8 pairs. A lone boundary is the
  // start and must stay.
  if (b.size() == 1)
    b.push_back(endMark);
  else
    b.back() = endMark;
  return b;
}

}  // namespace ZFN_KIB

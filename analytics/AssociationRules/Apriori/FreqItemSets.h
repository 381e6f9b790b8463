// The frequent item sets of an Apriori search, one level per size: level k
// holds its sets of k (new) item numbers, each ascending, the sets in
// ascending lexicographic order, with their support counts. Supports are
// count / transactions. The levels and their arrays live in the search's
// allocator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include <qtk/allocator.h>
#include <qtk/containers.h>

namespace ZFN_KIB {

// Item numbers, counts or basket numbers in the search's allocator.
using ItemVector = qtk::vector<std::uint32_t>;

class FreqLevel {
public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  FreqLevel(std::uint32_t k, qtk::allocator& allocator) : m_k(k), m_items(allocator), m_counts(allocator) {}
  std::uint32_t length() const { return m_k; }
  std::size_t size() const { return m_counts.size(); }
  const std::uint32_t* at(std::size_t i) const { return m_items.data() + i * m_k; }
  std::uint32_t count(std::size_t i) const { return m_counts[i]; }
  // Appends a set (the caller keeps the ascending order of sets).
  void append(const std::uint32_t* items, std::uint32_t count);
  // Position of the set `items` (k items), or npos.
  std::size_t find(const std::uint32_t* items) const;

private:
  std::uint32_t m_k;
  ItemVector m_items;
  ItemVector m_counts;
};

class FreqItemSetsRep {
public:
  using Levels = qtk::vector<FreqLevel>;
  FreqItemSetsRep(std::uint32_t transactions, qtk::allocator& allocator)
      : m_transactions(transactions), m_levels(allocator) {}
  std::uint32_t transactions() const { return m_transactions; }
  Levels& levels() { return m_levels; }
  const Levels& levels() const { return m_levels; }
  // Support of a stored set of k items; 0 when it is not stored.
  double support(const std::uint32_t* items, std::uint32_t k) const;
  // Count of a stored set of k items; 0 when it is not stored.
  std::uint32_t count(const std::uint32_t* items, std::uint32_t k) const;
  double support(const FreqLevel& level, std::size_t i) const {
    return static_cast<double>(level.count(i)) / static_cast<double>(m_transactions);
  }

private:
  std::uint32_t m_transactions;
  Levels m_levels;
};

// The pair-range split of n elements' pairs (i, j), i < j, numbered in row
// order, into at most `threads` jobs of at least `minShare` pairs: the
// boundaries (row, column) of each job and the end mark (n - 2, n).
std::vector<std::pair<std::uint32_t, std::uint32_t>> calcEveryThreadJob(std::uint32_t n, std::uint32_t threads,
                                                                        std::uint32_t minShare);

// Position of pair (i, j), i < j < n, in row order (64-bit).
inline std::uint64_t pairIndex(std::uint64_t i, std::uint64_t j, std::uint64_t n) {
  return i * n - i * (i + 1) / 2 + (j - i - 1);
}

}  // namespace ZFN_KIB

/*
 * Builds a sparse matrix in two phases over padded rows. Each row first gets a slot range sized by
 * the caller's bound, entries are then appended in any column order, and compress sorts, merges
 * and packs them. reserve must run first: a fresh builder has no rows, so insert rejects every r.
 */
#include "RecommenderSystem/FRM/FRMData.h"

#include <algorithm>
#include <numeric>
#include <utility>

#include "services/kibDefines.h"

namespace ZFN_KIB {

namespace {

// Rows of at most this many entries are sorted in place by insertion.
constexpr std::size_t kInsertionRow = 16;

}  // namespace

void FRMSparseBuilder::reserve(std::uint64_t cols, const FRMRowCounts& bound) {
  m_cols = cols;
  m_start.assign(bound.size() + 1, 0);
  // Bounds 2, 0, 3 give starts 0, 2, 2, 5: row 1 has no room.
  for (std::size_t r = 0; r < bound.size(); ++r) m_start[r + 1] = m_start[r] + bound[r];
  m_used.assign(bound.size(), 0);
  m_index.assign(m_start.back(), 0);
  m_value.assign(m_start.back(), 0.0);
}

void FRMSparseBuilder::insert(std::uint64_t r, std::uint64_t col, double value) {
  // The row test comes first because the last test indexes with r.
  if (r >= m_used.size() || col >= m_cols || m_start[r] + m_used[r] >= m_start[r + 1])
    KIB_RAISE(ERR_KIB_FRM_EXCEPTION, "EXCEPT", "feature matrix row overflow: internal error");
  const std::uint64_t at = m_start[r] + m_used[r]++;
  m_index[at] = static_cast<std::int32_t>(col);
  m_value[at] = value;
}

void FRMSparseBuilder::compress(FRMSparseRows& out) const {
  const std::size_t rows = m_used.size();
  out.cols = m_cols;
  out.offsets.assign(rows + 1, 0);
  out.index.clear();
  out.value.clear();
  // Merging only shrinks rows, so this sum is enough; the 64-bit seed keeps it from wrapping at 32
  // bits.
  out.index.reserve(std::accumulate(m_used.begin(), m_used.end(), std::uint64_t{0}));
  out.value.reserve(out.index.capacity());
  qtk::vector<std::pair<std::int32_t, double>> row{qtk::stl_allocator<std::pair<std::int32_t, double>>(allocator())};
  for (std::size_t r = 0; r < rows; ++r) {
    row.clear();
    for (std::uint64_t e = m_start[r]; e < m_start[r] + m_used[r]; ++e) row.emplace_back(m_index[e], m_value[e]);
    const auto byColumn = [](const auto& a, const auto& b) { return a.first < b.first; };
    if (row.size() <= kInsertionRow) {
      // a few entries a row: a stable insertion sort, without the buffer a stable_sort takes per call
      for (std::size_t e = 1; e < row.size(); ++e)
        for (std::size_t f = e; f > 0 && byColumn(row[f], row[f - 1]); --f) std::swap(row[f], row[f - 1]);
    } else {
      // Stability keeps equal columns in insertion order, which fixes the order of their
      // floating-point sum.
      std::stable_sort(row.begin(), row.end(), byColumn);
    }
    for (std::size_t e = 0; e < row.size(); ++e) {
      // Entries (4, 1.0), (2, 0.5), (4, 2.0) become (2, 0.5), (4, 3.0).
      if (e > 0 && row[e].first == row[e - 1].first) {
        out.value.back() += row[e].second;
        continue;
      }
      out.index.push_back(row[e].first);
      out.value.push_back(row[e].second);
    }
    // Taken from the packed size, since merging can leave fewer entries than m_used[r].
    out.offsets[r + 1] = out.index.size();
  }
}

}  // namespace ZFN_KIB

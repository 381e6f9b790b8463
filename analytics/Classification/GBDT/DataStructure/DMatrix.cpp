#include "Classification/GBDT/DataStructure/DMatrix.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <utility>

#include <KoltCommonObjects/ColumnBase.h>
#include <KoltUtils/BitVector.h>

#include "Utilities/Matrix/ParallelRanges.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {
namespace gbdt {

DMatrix::DMatrix(Columns columns, Doubles labels, std::int32_t threads)
    : m_values(std::move(columns)),
      m_info(allocator()),
      m_host(qtk::stl_allocator<const KoltCommonObjects::ColumnBase*>(allocator())),
      m_columns(qtk::stl_allocator<ColData>(allocator())),
      m_threads(threads) {
  m_info.num_col = m_values.size();
  m_info.num_row = labels.size();
  m_info.labels = std::move(labels);
}

DMatrix::DMatrix(HostColumns hostColumns, Columns columns, Doubles labels)
    : m_values(std::move(columns)),
      m_info(allocator()),
      m_host(std::move(hostColumns)),
      m_columns(qtk::stl_allocator<ColData>(allocator())),
      m_threads(1) {
  if (m_host.size() != m_values.size()) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR);
  m_info.num_col = m_values.size();
  m_info.num_row = labels.size();
  m_info.labels = std::move(labels);
}

void readFeatureValues(const KoltCommonObjects::ColumnBase& col, std::uint64_t first, std::size_t count, double* out,
                       KoltUtils::BitVector& nulls) {
  // A NULL cell is missing; a cell holding a NaN is read as a NaN cell.
  constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();
  const double nan = nanCell();
  if (col.getNative(first, first + count, out, sizeof(double), nulls)) {
    for (std::size_t k = 0; k < count; ++k)
      if (out[k] != out[k]) out[k] = nan;
    const std::uint64_t* marks = nulls.data();
    for (std::size_t w = 0; w < nulls.wordCount(); ++w)
      for (std::uint64_t bits = marks[w]; bits != 0; bits &= bits - 1) {
        const std::size_t i = w * 64 + static_cast<std::size_t>(__builtin_ctzll(bits));
        if (i < count) out[i] = kMissing;
      }
    return;
  }
  for (std::size_t k = 0; k < count; ++k) {
    if (!col.isValid(first + k) || !col.get(first + k, out[k]))
      out[k] = kMissing;
    else if (out[k] != out[k])
      out[k] = nan;
  }
}

void DMatrix::readColumn(std::uint64_t col, std::uint64_t first, std::size_t count, double* out,
                         KoltUtils::BitVector& nulls) const {
  const KoltCommonObjects::ColumnBase* host = m_host.empty() ? nullptr : m_host[col];
  if (!host) {
    std::memcpy(out, m_values[col].data() + first, count * sizeof(double));
    return;
  }
  readFeatureValues(*host, first, count, out, nulls);
}

namespace {

// The rows of v, missing ones first in row order, then the numbers in
// ascending value order (equal values in row order), then the NaN cells in
// row order (the host's order of a column: NaN after every number), and
// their values.
void sortColumn(const Doubles& v, ColData& col) {
  const std::size_t n = v.size();
  col.sorted_rows.resize(n);
  std::size_t missing = 0, nanCells = 0;
  for (std::size_t r = 0; r < n; ++r)
    if (v[r] != v[r]) {
      if (isMissing(v[r]))
        col.sorted_rows[missing++] = static_cast<std::uint32_t>(r);
      else
        ++nanCells;
    }
  col.num_missing = missing;
  // (value, row) pairs ordered by value, then row: the order of a stable
  // sort by value.
  qtk::vector<std::pair<double, std::uint32_t>> present(col.sorted_rows.get_allocator());
  present.reserve(n - missing - nanCells);
  for (std::size_t r = 0; r < n; ++r)
    if (v[r] == v[r]) present.emplace_back(v[r], static_cast<std::uint32_t>(r));
  std::sort(present.begin(), present.end(), [](const auto& a, const auto& b) {
    return a.first < b.first || (!(b.first < a.first) && a.second < b.second);
  });
  col.sorted_values.resize(present.size() + nanCells);
  for (std::size_t k = 0; k < present.size(); ++k) {
    col.sorted_rows[missing + k] = present[k].second;
    col.sorted_values[k] = present[k].first;
  }
  if (nanCells == 0) return;
  std::size_t k = present.size();
  for (std::size_t r = 0; r < n; ++r)
    if (v[r] != v[r] && !isMissing(v[r])) {
      col.sorted_rows[missing + k] = static_cast<std::uint32_t>(r);
      col.sorted_values[k++] = v[r];
    }
}

}  // namespace

void DMatrix::init(bool buildColumns) {
  // Only a store of owned columns is sorted for training.
  if (buildColumns && !m_host.empty()) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR);
  if (buildColumns) {
    m_columns.assign(m_values.size(), ColData(allocator()));
    // min(columns, threads) jobs of the parallel context take the columns
    // one at a time.
    const std::uint64_t cols = m_values.size();
    const std::uint64_t threads = static_cast<std::uint64_t>(std::max(1, m_threads));
    runClaimedItems(
        cols, std::min(cols, threads),
        RangeJobTexts{"ColInitJob", fixedDetails("Initialise columns in simple matrix"), nullptr, &allocator()},
        [&](std::uint64_t c, std::uint64_t) { sortColumn(m_values[c], m_columns[c]); });
  }
  m_inited = true;
}

}  // namespace gbdt
}  // namespace ZFN_KIB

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

DMatrix::DMatrix(std::vector<std::vector<double>> columns, std::vector<double> labels, std::int32_t threads)
    : m_values(std::move(columns)), m_threads(threads) {
  m_info.num_col = m_values.size();
  m_info.num_row = labels.size();
  m_info.labels = std::move(labels);
}

DMatrix::DMatrix(std::vector<const KoltCommonObjects::ColumnBase*> hostColumns,
                 std::vector<std::vector<double>> columns, std::vector<double> labels)
    : m_values(std::move(columns)), m_host(std::move(hostColumns)), m_threads(1) {
  if (m_host.size() != m_values.size()) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR);
  m_info.num_col = m_values.size();
  m_info.num_row = labels.size();
  m_info.labels = std::move(labels);
}

void DMatrix::readColumn(std::uint64_t col, std::uint64_t first, std::size_t count, double* out,
                         KoltUtils::BitVector& nulls) const {
  const KoltCommonObjects::ColumnBase* host = m_host.empty() ? nullptr : m_host[col];
  if (!host) {
    std::memcpy(out, m_values[col].data() + first, count * sizeof(double));
    return;
  }
  constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();
  if (host->getNative(first, first + count, out, sizeof(double), nulls)) {
    const std::uint64_t* marks = nulls.data();
    for (std::size_t w = 0; w < nulls.wordCount(); ++w)
      for (std::uint64_t bits = marks[w]; bits != 0; bits &= bits - 1) {
        const std::size_t i = w * 64 + static_cast<std::size_t>(__builtin_ctzll(bits));
        if (i < count) out[i] = kMissing;
      }
    return;
  }
  for (std::size_t k = 0; k < count; ++k)
    if (!host->isValid(first + k) || !host->get(first + k, out[k])) out[k] = kMissing;
}

void DMatrix::init(bool buildColumns) {
  // Only a store of owned columns is sorted for training.
  if (buildColumns && !m_host.empty()) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR);
  if (buildColumns) {
    m_columns.assign(m_values.size(), ColData{});
    // min(columns, threads) jobs of the parallel context take the columns
    // one at a time.
    const std::uint64_t cols = m_values.size();
    const std::uint64_t threads = static_cast<std::uint64_t>(std::max(1, m_threads));
    runClaimedItems(cols, std::min(cols, threads),
                    RangeJobTexts{"ColInitJob", fixedDetails("Initialise columns in simple matrix")},
                    [&](std::uint64_t c, std::uint64_t) {
                      const std::vector<double>& v = m_values[c];
                      ColData& col = m_columns[c];
                      col.sorted_rows.resize(v.size());
                      std::iota(col.sorted_rows.begin(), col.sorted_rows.end(), 0u);
                      auto present = std::stable_partition(col.sorted_rows.begin(), col.sorted_rows.end(),
                                                           [&](std::uint32_t r) { return std::isnan(v[r]); });
                      col.num_missing = static_cast<std::uint64_t>(present - col.sorted_rows.begin());
                      std::stable_sort(present, col.sorted_rows.end(),
                                       [&](std::uint32_t a, std::uint32_t b) { return v[a] < v[b]; });
                      col.sorted_values.resize(v.size() - col.num_missing);
                      for (std::size_t k = 0; k < col.sorted_values.size(); ++k)
                        col.sorted_values[k] = v[col.sorted_rows[col.num_missing + k]];
                    });
  }
  m_inited = true;
}

}  // namespace gbdt
}  // namespace ZFN_KIB

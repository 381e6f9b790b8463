#include "Classification/GBDT/DataStructure/DMatrix.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

#include "services/kibRunItems.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {
namespace gbdt {

DMatrix::DMatrix(std::vector<std::vector<double>> columns, std::vector<double> labels, std::int32_t threads)
    : m_values(std::move(columns)), m_threads(threads) {
  m_info.num_col = m_values.size();
  m_info.num_row = labels.size();
  m_info.labels = std::move(labels);
}

void DMatrix::init(bool buildColumns) {
  if (buildColumns) {
    m_columns.assign(m_values.size(), ColData{});
    kibRunItems(KibJobTexts{"ColInitJob", "ColInitJob", "Initialise columns in simple matrix"},
                static_cast<std::uint32_t>(std::max(1, m_threads)), static_cast<std::uint32_t>(m_values.size()),
                getGlobalKIBAllocator(), [&](std::uint32_t c) {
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

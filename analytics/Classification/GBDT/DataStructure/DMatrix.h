// The column store of the boosted trees: the feature values of a coded table
// (one column per feature, NaN marking a missing cell and nanCell() a cell
// holding a NaN), the labels, and per column the rows in ascending value
// order with the missing rows first and the NaN cells last, so that the
// grower scans every level in one pass per column. The store's
// vectors come from the allocator its columns are in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <qtk/containers.h>

#include "Classification/GBDT/GBDTCtrlArgs.h"

namespace KoltCommonObjects {
class ColumnBase;
}
namespace KoltUtils {
class BitVector;
}

namespace ZFN_KIB {
namespace gbdt {

struct MetaInfo {
  explicit MetaInfo(qtk::allocator& allocator = qtk::allocator::adaptor_allocator())
      : root_index(qtk::stl_allocator<std::uint64_t>(allocator)),
        labels(qtk::stl_allocator<double>(allocator)),
        weights(qtk::stl_allocator<double>(allocator)),
        base_margin(qtk::stl_allocator<double>(allocator)) {}

  std::uint64_t num_row = 0;
  std::uint64_t num_col = 0;
  Indices root_index;  // empty: every row starts at root 0
  Doubles labels;
  Doubles weights;      // empty: weight 1
  Doubles base_margin;  // empty: the learner adds its base score

  double weight(std::uint64_t i) const { return i < weights.size() ? weights[i] : 1.0; }
};

struct ColData {
  explicit ColData(qtk::allocator& allocator)
      : sorted_rows(qtk::stl_allocator<std::uint32_t>(allocator)),
        sorted_values(qtk::stl_allocator<double>(allocator)) {}

  std::uint64_t num_missing = 0;
  qtk::vector<std::uint32_t> sorted_rows;  // missing rows first, then ascending values, NaN cells last
  // The values of sorted_rows[num_missing + k] at k, so that a scan in value
  // order reads them in sequence.
  Doubles sorted_values;
};

// Rows [first, first + count) of a host feature column into out: a NULL
// cell is missing (NaN), a cell holding a NaN is the NaN cell (a value);
// nulls is scratch space kept by the caller.
void readFeatureValues(const KoltCommonObjects::ColumnBase& col, std::uint64_t first, std::size_t count, double* out,
                       KoltUtils::BitVector& nulls);

class DMatrix {
public:
  using HostColumns = qtk::vector<const KoltCommonObjects::ColumnBase*>;

  // columns: num_col feature columns of num_row values each (NaN = missing,
  // nanCell() a NaN cell);
  // threads: the host jobs that sort the columns. The store works in the
  // allocator of `columns`.
  DMatrix(Columns columns, Doubles labels, std::int32_t threads = 1);
  // A store to predict with: feature column c is read from the host column
  // hostColumns[c] where that is set (a column taken as it is, not copied),
  // else it is columns[c]. Such a store is initialised with init(false).
  DMatrix(HostColumns hostColumns, Columns columns, Doubles labels);

  const MetaInfo& getInfo() const { return m_info; }
  MetaInfo& getInfo() { return m_info; }
  // Sorts every column (buildColumns) and makes the store usable.
  void init(bool buildColumns);
  bool inited() const { return m_inited; }
  bool columnsBuilt() const { return m_columns.size() == m_values.size(); }

  const ColData& getCol(std::uint64_t i) const { return m_columns[i]; }
  std::uint64_t getColSize(std::uint64_t i) const { return m_info.num_row - m_columns[i].num_missing; }
  double getColDensity(std::uint64_t i) const {
    return m_info.num_row == 0 ? 0.0 : static_cast<double>(getColSize(i)) / static_cast<double>(m_info.num_row);
  }
  // Rows [first, first + count) of feature column col into out, NaN for a
  // missing value (a NULL cell of a host column, whose cells holding a NaN
  // come as nanCell()); nulls is scratch space kept by the caller.
  void readColumn(std::uint64_t col, std::uint64_t first, std::size_t count, double* out,
                  KoltUtils::BitVector& nulls) const;

private:
  qtk::allocator& allocator() const { return m_values.get_allocator().get_allocator(); }

  Columns m_values;
  MetaInfo m_info;
  HostColumns m_host;  // empty, or per column (null: m_values)
  qtk::vector<ColData> m_columns;
  std::int32_t m_threads;
  bool m_inited = false;
};

}  // namespace gbdt
}  // namespace ZFN_KIB

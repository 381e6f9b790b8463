// DataDuplicator: copies a range of a host table's columns into one
// contiguous buffer of doubles, column by column (store type 0) or row by row
// (store type 1), in parallel host jobs for larger tables. Columns are read
// in bulk (getNative); NULL cells read as 0 (callers check for NULLs first).
#pragma once

#include <cstdint>
#include <vector>

#include <qtk/allocator.h>

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

// Share of rows [first, last] (inclusive) of one copy job; `none`: the
// share of a table without rows, which copies nothing.
struct DupShare {
  std::uint32_t first;
  std::uint32_t last;
  bool none = false;
};

// The split of `rows` rows over at most m jobs: one job for rows <= m, m = 1
// or rows < 100 (a table without rows too: its job finds no row); otherwise
// m jobs, the first rows % m of them one row longer.
std::vector<DupShare> duplicatorShares(std::uint32_t rows, int m);

template <class T, int StoreType>
class DataDuplicator {
public:
  DataDuplicator(const KoltCommonObjects::InternalTable& table, qtk::allocator& allocator);

  // Store type 0: copies the 1-based columns begin .. end-1 after `offset`
  // leading zero blocks of `rows` values; value (row r, column c) lands at
  // (offset + c - begin) * rows + r. Raises ERR_KIB_COMM_INTERNAL_ERR for a
  // begin of 0, an empty range or a column past the table.
  T* duplicate(std::uint32_t begin, std::uint32_t end, std::uint32_t offset);

  // Store type 1: copies `count` rows from row beginRow - 1 (1-based begin)
  // of columns firstColumn .. endColumn-1 (0-based), one row after another,
  // after `offset` leading zero rows.
  T* duplicate(std::uint32_t count, std::uint32_t beginRow, std::uint32_t offset, std::uint32_t firstColumn,
               std::uint32_t endColumn);

  std::uint32_t rows() const { return m_rows; }
  std::uint32_t columns() const { return m_columns; }
  const std::vector<T, qtk::stl_allocator<T>>& data() const { return m_data; }

private:
  const KoltCommonObjects::InternalTable& m_table;
  qtk::allocator& m_allocator;
  std::vector<T, qtk::stl_allocator<T>> m_data;
  std::uint32_t m_rows;
  std::uint32_t m_columns;
};

extern template class DataDuplicator<double, 0>;
extern template class DataDuplicator<double, 1>;

}  // namespace ZFN_KIB

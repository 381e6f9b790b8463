// Read-only views of a host table: a view maps its rows and columns to a
// table's rows and columns. Decorators stack on another view to keep or drop
// a range of columns (DataTableColFilterView), to keep listed columns
// (DataTableColSelectView) or to select and reorder rows
// (DataTableRowMappingView, for folds and bootstrap samples) without copying
// data. Typed reads go straight to the table's columns after the mapping;
// getNative reads a whole column range with one host call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <KoltCommonObjects/InternalTable.h>
#include <KoltUtils/BitVector.h>
#include <qtk/containers.h>
#include <qtk/string.h>

namespace KoltCommonObjects {
class ColumnDictBase;
}

namespace ZFN_KIB {
namespace Utility {

class DataTableViewBase {
public:
  virtual ~DataTableViewBase() = default;
  virtual std::uint64_t size() const = 0;
  virtual std::uint64_t getNumColumns() const = 0;
  virtual std::uint64_t tableRowIndex(std::uint64_t row) const = 0;
  virtual std::uint64_t tableColIndex(std::uint64_t col) const = 0;
  virtual const KoltCommonObjects::InternalTable* table() const = 0;

  // Typed read of view cell (col, row): false for a NULL cell, a cell past
  // the column's values, or a column outside the table.
  bool get(std::uint64_t col, std::uint64_t row, std::int32_t& value) const { return getImpl(col, row, value); }
  bool get(std::uint64_t col, std::uint64_t row, double& value) const { return getImpl(col, row, value); }
  bool get(std::uint64_t col, std::uint64_t row, qtk::basic_string<char>& value) const {
    return getImpl(col, row, value);
  }

  // Bulk read of `count` table rows from table row `row` (the view's row
  // mapping is not applied) of the column behind view column col:
  // elementBytes 4 gives int32, 8 gives doubles; nulls marks NULL rows.
  bool getNative(std::uint64_t col, std::uint64_t row, std::uint64_t count, void* buffer, std::size_t elementBytes,
                 KoltUtils::BitVector& nulls) const;
  // Name of the column behind col.
  const qtk::basic_string<char>& getColumnName(std::uint64_t col) const;
  // Host value-type code of the column behind col (the fixed-point codes read as TYPE_DECIMAL).
  int getColumnValueType(std::uint64_t col) const;
  // Dictionary of the column behind col (built on first use).
  KoltCommonObjects::ColumnDictBase* getDict(std::uint64_t col) const;

protected:
  const KoltCommonObjects::ColumnBase* columnOf(std::uint64_t col) const;

private:
  template <class V>
  bool getImpl(std::uint64_t col, std::uint64_t row, V& value) const {
    const KoltCommonObjects::InternalTable* t = table();
    const std::uint64_t c = tableColIndex(col);
    if (c >= t->getColumnCount()) return false;
    return t->getColumn(static_cast<std::size_t>(c))->get(tableRowIndex(row), value);
  }
};

// The whole table, unchanged.
class DataTableAdaptView : public DataTableViewBase {
public:
  explicit DataTableAdaptView(const KoltCommonObjects::InternalTable* table) : m_table(table) {}
  std::uint64_t size() const override { return m_table->size(); }
  std::uint64_t getNumColumns() const override { return static_cast<std::uint32_t>(m_table->getColumnCount()); }
  std::uint64_t tableRowIndex(std::uint64_t row) const override { return row; }
  std::uint64_t tableColIndex(std::uint64_t col) const override { return col; }
  const KoltCommonObjects::InternalTable* table() const override { return m_table; }

private:
  const KoltCommonObjects::InternalTable* m_table;
};

// A view over an inner view (which must outlive it).
class DataTableViewDecorator : public DataTableViewBase {
public:
  explicit DataTableViewDecorator(const DataTableViewBase* inner) : m_inner(inner) {}
  std::uint64_t size() const override { return m_inner->size(); }
  std::uint64_t getNumColumns() const override { return m_inner->getNumColumns(); }
  std::uint64_t tableRowIndex(std::uint64_t row) const override {
    return m_inner->tableRowIndex(innerViewRowIndex(row));
  }
  std::uint64_t tableColIndex(std::uint64_t col) const override {
    return m_inner->tableColIndex(innerViewColIndex(col));
  }
  const KoltCommonObjects::InternalTable* table() const override { return m_inner->table(); }
  virtual std::uint64_t innerViewRowIndex(std::uint64_t row) const { return row; }
  virtual std::uint64_t innerViewColIndex(std::uint64_t col) const { return col; }

protected:
  const DataTableViewBase* m_inner;
};

// Keeps (mode 0) or drops (any other mode) the inner columns first .. last-1.
class DataTableColFilterView : public DataTableViewDecorator {
public:
  DataTableColFilterView(const DataTableViewBase* inner, std::uint64_t first, std::uint64_t last, int mode)
      : DataTableViewDecorator(inner), m_first(first), m_last(last), m_mode(mode) {}
  std::uint64_t getNumColumns() const override {
    const std::uint64_t width = m_last - m_first;
    return m_mode == 0 ? width : m_inner->getNumColumns() - width;
  }
  std::uint64_t innerViewColIndex(std::uint64_t col) const override {
    if (m_mode == 0) return col + m_first;
    return col < m_first ? col : col + (m_last - m_first);
  }

private:
  std::uint64_t m_first;
  std::uint64_t m_last;
  int m_mode;
};

// Keeps the listed inner columns, in the listed order (e.g. a table without
// its excluded features; the table itself is not changed).
class DataTableColSelectView : public DataTableViewDecorator {
public:
  DataTableColSelectView(const DataTableViewBase* inner, std::vector<std::uint64_t> columns)
      : DataTableViewDecorator(inner), m_columns(std::move(columns)) {}
  std::uint64_t getNumColumns() const override { return m_columns.size(); }
  std::uint64_t innerViewColIndex(std::uint64_t col) const override { return m_columns[col]; }

private:
  std::vector<std::uint64_t> m_columns;
};

// Selects and orders inner rows (a row may repeat or be left out); the row
// list stays in the allocator it was made with (a call's sub-allocator).
class DataTableRowMappingView : public DataTableViewDecorator {
public:
  DataTableRowMappingView(const DataTableViewBase* inner, qtk::vector<std::uint64_t> rows)
      : DataTableViewDecorator(inner), m_rows(std::move(rows)) {}
  std::uint64_t size() const override { return m_rows.size(); }
  std::uint64_t innerViewRowIndex(std::uint64_t row) const override { return m_rows[row]; }
  const qtk::vector<std::uint64_t>& rows() const { return m_rows; }

private:
  qtk::vector<std::uint64_t> m_rows;
};

}  // namespace Utility
}  // namespace ZFN_KIB

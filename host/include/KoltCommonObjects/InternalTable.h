// A named, reference-counted table of reference-counted columns.
//
// Host choices: a table holds counted column pointers (a column may be
// shared by several tables); its row count is its longest column. Sorts are
// stable (equal keys keep their row order) with the column order of
// ColumnBase.h (NULLs last ascending, first descending).
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "KoltCommonObjects/ColumnBase.h"
#include "KoltUtils/BitVector.h"
#include "KoltUtils/RefCountable.h"
#include "qtk/string.h"
#include "zfnhost/Export.h"

namespace KoltCommonObjects {

class InternalTable;

class ZFNHOST_API InternalTableBase : public KoltUtils::RefCountable_TS {
public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  const qtk::string& getName() const noexcept { return m_name; }
  void setName(std::string_view name);
  // Rows: the longest column.
  std::uint32_t size() const noexcept { return static_cast<std::uint32_t>(size64()); }
  std::uint64_t size64() const noexcept;
  bool empty() const noexcept { return size64() == 0; }

  std::size_t getColumnCount() const noexcept { return m_columns.size(); }
  std::size_t columnCount() const noexcept { return m_columns.size(); }
  // Column at an index, or null past the end.
  ColumnBase* getColumn(std::size_t index) const noexcept {
    return index < m_columns.size() ? m_columns[index] : nullptr;
  }
  const std::vector<ColumnBase*>& getColumns() const noexcept { return m_columns; }
  // The column of exactly that name (the flag is accepted; names always
  // compare exactly), or null.
  ColumnBase* findColumn(std::string_view name, bool exact = true) const noexcept;
  // Index of the first column of that name, or npos.
  std::size_t findColumnIndex(std::string_view name) const noexcept;

protected:
  explicit InternalTableBase(std::string_view name);
  ~InternalTableBase() override;
  qtk::string m_name;
  std::vector<ColumnBase*> m_columns;
};

// One key of a multi-key sort.
struct SortKey {
  std::size_t column;
  bool ascending = true;
};

class ZFNHOST_API InternalTable : public InternalTableBase {
public:
  // New empty table holding one reference for the caller.
  static InternalTable* create(std::string_view name);
  // New table over existing columns (shared, each gets one more reference).
  static InternalTable* create(std::string_view name, const std::vector<ColumnBase*>& columns);
  // The same from any container of column pointers (qtk::vector ...).
  template <class Columns, class = decltype(std::declval<const Columns&>().begin())>
  static InternalTable* create(std::string_view name, const Columns& columns) {
    InternalTable* t = create(name);
    for (ColumnBase* c : columns)
      if (c) t->addColumn(c);
    return t;
  }

  // Appends and takes a reference / takes over the caller's reference.
  void addColumn(ColumnBase* column);
  void addColumnNoAddRef(ColumnBase* column);
  // Inserts before `position` (0 = front; the column count appends); takes a
  // reference. False for a null column or a position past the end.
  bool insertColumn(std::size_t position, ColumnBase* column);
  // Drops the table's reference on the column; false past the end.
  bool removeColumn(std::size_t index);
  bool swapColumns(std::size_t i, std::size_t j);

  // Every column gets `rows` values (new cells NULL).
  void resize(std::uint64_t rows);
  // Drops all rows, keeps the columns.
  void clear();

  // Independent deep copy under the same name (one reference).
  InternalTable* clone() const;

  // Sorted copy (one reference), or null on failure (bad column); the table
  // itself is unchanged; equal keys keep their row order.
  InternalTable* sort(std::size_t column, bool ascending) const;
  InternalTable* sort(std::string_view columnName, bool ascending) const;
  InternalTable* sort(const std::vector<SortKey>& keys) const;
  // The same from any container of (column, ascending) pairs.
  template <class Keys, class = decltype(std::declval<const Keys&>().begin()->second)>
  InternalTable* sort(const Keys& keys) const {
    std::vector<SortKey> k;
    for (const auto& p : keys) k.push_back(SortKey{static_cast<std::size_t>(p.first), static_cast<bool>(p.second)});
    return sort(k);
  }
  // The same order applied to this table; false on a bad column.
  bool sortInplace(const std::vector<SortKey>& keys);
  // Row order of a stable multi-key sort (empty for a bad column).
  std::vector<std::uint32_t> sortedRows(const std::vector<SortKey>& keys) const;

  // New table (named like this one, one reference) holding the listed rows
  // in the listed order, of the columns from `firstColumn` on; a row past a
  // column's end gives NULL. Reads only: calls on one table may run in
  // parallel.
  InternalTable* selectRows(const std::uint32_t* rows, std::size_t count, std::size_t firstColumn = 0) const;

  // One new table per part (named like this one, one reference each) holding
  // that part's rows in their order. rowToPart has one entry per row; false
  // (and nothing added) for a count mismatch or a part >= parts.
  bool splitRows(std::uint32_t parts, const std::uint32_t* rowToPart, std::size_t count,
                 std::vector<InternalTable*>& out) const;
  template <class RowToPart, class Out>
  bool split(std::uint32_t parts, const RowToPart& rowToPart, Out& out, bool keepOrder = true) const {
    (void)keepOrder;  // rows always keep their order
    std::vector<std::uint32_t> map(rowToPart.size());
    for (std::size_t i = 0; i < map.size(); ++i) {
      const auto v = rowToPart[i];
      if constexpr (std::is_signed_v<std::remove_cvref_t<decltype(v)>>) {
        if (v < 0) return false;
      }
      map[i] = static_cast<std::uint32_t>(v);
    }
    std::vector<InternalTable*> tables;
    if (!splitRows(parts, map.data(), map.size(), tables)) return false;
    for (InternalTable* t : tables) {
      if constexpr (std::is_pointer_v<typename Out::value_type>) {
        out.push_back(t);
      } else {
        out.emplace_back();
        out.back().adopt(t);
      }
    }
    return true;
  }

  // Removes the rows whose bit is set (bits past the vector keep their rows).
  void removeRows(const KoltUtils::BitVector& rows);

protected:
  explicit InternalTable(std::string_view name);
  ~InternalTable() override;
};

// Prints the table (header line of column names, one tab-separated line per
// row, NULL as "?") to qtk::getStandardOutput().
ZFNHOST_API void printItab(const InternalTableBase& table);
// The same lines to `os`.
ZFNHOST_API void printItab(const InternalTableBase& table, std::ostream& os);

}  // namespace KoltCommonObjects

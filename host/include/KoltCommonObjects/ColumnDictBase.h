// The value dictionary of a column: one id per distinct non-NULL value.
//
// Host choice: ids are positions 0 .. size()-1 in the column's ascending sort
// order (integers and decimals numerically, doubles numerically with NaN
// last, texts by unsigned bytes); NULL is not an entry. Built on the first
// createDictIf() and rebuilt on the first createDictIf() after a change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "qtk/string.h"
#include "zfnhost/Export.h"

namespace KoltCommonObjects {

class ColumnBase;

class ZFNHOST_API ColumnDictBase {
public:
  using ValueId = std::int32_t;
  static constexpr ValueId none = -1;

  virtual ~ColumnDictBase();

  // Number of positions (distinct non-NULL values).
  std::size_t size() const noexcept { return m_rows.size(); }
  // The id of the value in `row`, or none (NULL or past the column's end).
  ValueId valueId(std::uint64_t row) const noexcept;
  bool isValidId(ValueId id) const noexcept { return id >= 0 && static_cast<std::size_t>(id) < m_rows.size(); }
  // The value of an id; false for an invalid id (and, for int/double, for a
  // text column).
  bool getValue(ValueId id, std::int32_t& out) const;
  bool getValue(ValueId id, double& out) const;
  bool getValue(ValueId id, qtk::string& out) const;
  bool getValue(ValueId id, std::string& out) const;
  // Number of rows holding the id (0 for an invalid id) and their list in
  // ascending row order (empty for an invalid id).
  std::size_t rowCount(ValueId id) const noexcept;
  const std::vector<std::uint32_t>& rows(ValueId id) const noexcept;
  // The id whose value reads as `text` (numbers compare as their text form
  // is parsed), or none; `rowsOut` (optional) receives its rows.
  ValueId find(std::string_view text, const std::vector<std::uint32_t>** rowsOut = nullptr) const;

private:
  friend class ColumnBase;
  explicit ColumnDictBase(const ColumnBase& column) noexcept : m_column(&column) {}
  const ColumnBase* m_column;
  std::vector<std::uint32_t> m_firstRow;           // one row holding each id's value
  std::vector<std::vector<std::uint32_t>> m_rows;  // rows per id
  std::vector<ValueId> m_rowIds;                   // id per row (none for NULL)
  std::uint64_t m_version = ~std::uint64_t(0);
};

}  // namespace KoltCommonObjects

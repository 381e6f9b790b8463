// The cells a model text is read from. A model table keeps its JSON text in
// one text column, split over rows; a reader joins the rows' texts in its
// order and parses the whole. The parsed values keep their offsets in the
// joined text, so a number of the document can be traced back to the cell
// that holds it and refused as a data table's cell is: naming the model
// table, the column and the row the caller sees, and the number's member.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Json {
class Value;
}

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

class ModelTextCells {
public:
  // No text yet: the cells of column `column` of `table` are appended by the
  // reader in its order.
  ModelTextCells(const KoltCommonObjects::InternalTable& table, std::size_t column);

  // The texts of column `textColumn`, its rows in ascending order of the
  // index column (the host's stable sort: rows of one index in table order).
  static ModelTextCells inIndexOrder(const KoltCommonObjects::InternalTable& table, std::size_t indexColumn,
                                     std::size_t textColumn);

  // The text of 0-based row `row` of the column follows in the joined text.
  void append(std::uint64_t row, std::string_view cell);

  // The joined text, to be parsed whole.
  const std::string& text() const { return m_text; }

  // `number`, a value of the document parsed from text(), as a double when
  // it is finite; a NaN or an infinity (the special-float words the model
  // texts read) raises ERR_KIB_INVALID_VALUE naming `key`, the row whose
  // cell holds the number, the column and the table. A value that is no
  // number passes as 0 (the reader checks the type).
  double finiteNumber(const Json::Value& number, std::string_view key) const;

  // The same for every number under a member named one of `keys`, at any
  // depth below it (in arrays and objects), in the document's order; the
  // error names the innermost member that holds the number.
  // With `infinitiesPass`, only a NaN is refused there.
  void refuseNonFiniteNumbers(const Json::Value& document, std::initializer_list<std::string_view> keys,
                              bool infinitiesPass = false) const;

private:
  [[noreturn]] void raise(const Json::Value& number, std::string_view key) const;

  const KoltCommonObjects::InternalTable* m_table;
  std::size_t m_column;
  std::string m_text;
  // (offset in the text where the cell's text starts, 0-based row), in text order
  std::vector<std::pair<std::size_t, std::uint64_t>> m_cells;
};

}  // namespace ZFN_KIB

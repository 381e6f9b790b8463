// Model texts traced back to their cells.
#include "Utilities/Kits/ModelTextCells.h"

#include <algorithm>
#include <cmath>

#include <json/json.h>
#include <KoltCommonObjects/ColumnBase.h>
#include <KoltCommonObjects/InternalTable.h>

#include "services/KIBTableTypeVerifier.h"

namespace ZFN_KIB {

namespace {

// The type test comes first because asDouble throws on values such as arrays and objects; integers
// are finite by nature.
bool isNonFiniteNumber(const Json::Value& v) { return v.type() == Json::realValue && !std::isfinite(v.asDouble()); }

}  // namespace

ModelTextCells::ModelTextCells(const KoltCommonObjects::InternalTable& table, std::size_t column)
    : m_table(&table), m_column(column) {}

ModelTextCells ModelTextCells::inIndexOrder(const KoltCommonObjects::InternalTable& table, std::size_t indexColumn,
                                            std::size_t textColumn) {
  ModelTextCells cells(table, textColumn);
  const KoltCommonObjects::ColumnBase* texts = table.getColumn(textColumn);
  std::string cell;
  // r stays the row's number in the table, not its place in the sorted order, so an error can name
  // the row the caller sees.
  for (const std::uint32_t r : table.sortedRows({{indexColumn, true}})) {
    cell.clear();
    // A cell that get does not deliver adds neither text nor an offset entry.
    if (texts != nullptr && texts->get(r, cell)) cells.append(r, cell);
  }
  return cells;
}

void ModelTextCells::append(std::uint64_t row, std::string_view cell) {
  // The offset is taken before the text grows: cells of 10 and 5 characters start at 0 and 10.
  m_cells.emplace_back(m_text.size(), row);
  m_text.append(cell.data(), cell.size());
}

double ModelTextCells::finiteNumber(const Json::Value& number, std::string_view key) const {
  if (!number.isNumeric()) return 0.0;
  if (isNonFiniteNumber(number)) raise(number, key);
  return number.asDouble();
}

void ModelTextCells::refuseNonFiniteNumbers(const Json::Value& document, std::initializer_list<std::string_view> keys,
                                            bool infinitiesPass) const {
  const auto refused = [&keys](std::string_view name) {
    return std::find(keys.begin(), keys.end(), name) != keys.end();
  };
  // (value, under a refused member, the innermost member name), depth first
  struct Visit {
    const Json::Value* value;
    bool inside;
    std::string key;
  };
  std::vector<Visit> stack{{&document, false, std::string()}};
  while (!stack.empty()) {
    // Moved out before the pop, as the pushes below may reallocate the stack.
    Visit v = std::move(stack.back());
    stack.pop_back();
    const Json::Value& value = *v.value;
    if (value.isObject()) {
      const Json::Value::Members names = value.getMemberNames();
      // the last pushed is visited first: members in reverse for document order
      for (auto it = names.rbegin(); it != names.rend(); ++it)
        stack.push_back({&value[*it], v.inside || refused(*it), *it});
    } else if (value.isArray()) {
      // Elements inherit the array's member name and its refused state; counting down before use
      // ends at index 0 and skips an empty array.
      for (Json::ArrayIndex i = value.size(); i-- > 0;) stack.push_back({&value[i], v.inside, v.key});
    } else if (v.inside && isNonFiniteNumber(value) && !(infinitiesPass && !std::isnan(value.asDouble()))) {
      raise(value, v.key);
    }
  }
}

void ModelTextCells::raise(const Json::Value& number, std::string_view key) const {
  // the cell whose text holds the number's first character
  const std::ptrdiff_t at = number.getOffsetStart();
  // This row stands when the offset is negative or no cell was appended.
  std::uint64_t row = m_cells.empty() ? 0 : m_cells.front().second;
  for (const auto& [offset, r] : m_cells) {
    // The sign is tested before the cast, which would turn a negative offset into a huge one. With
    // cells starting at 0, 10 and 20, offset 12 passes the first two and stops at 20, giving the
    // second cell's row. An empty cell shares its start with the next, and the later one wins.
    if (at < 0 || static_cast<std::size_t>(at) < offset) break;
    row = r;
  }
  raiseNonFiniteCell(*m_table, m_column, row, number.asDouble(), key);
}

}  // namespace ZFN_KIB

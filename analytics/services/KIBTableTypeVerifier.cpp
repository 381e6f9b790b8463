// Table-type verification of host tables.
#include "services/KIBTableTypeVerifier.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

#include <KoltCommonObjects/ColumnBase.h>
#include <KoltCommonObjects/InternalTable.h>
#include <KoltTypes/KoltTypes.h>
#include <KoltUtils/BitVector.h>

#include "services/kibDefines.h"

namespace ZFN_KIB {

namespace {
// A parameter table's pattern: its last four columns are name, integer,
// double and text value ("SIdS", "[S][I][d][S]", "[IS]SIdS").
bool isParameterPattern(const std::string& pattern) {
  // The stored pattern carries anchors and brackets, so they are stripped before the ending is
  // compared: "^[IS]SIdS$" becomes "ISSIdS" and qualifies, while "^[IS][IdS]+$" becomes "ISIdS+"
  // and does not.
  std::string letters;
  for (char ch : pattern)
    if (ch != '[' && ch != ']' && ch != '^' && ch != '$') letters.push_back(ch);
  return letters.size() >= 4 && letters.compare(letters.size() - 4, 4, "SIdS") == 0;
}
}  // namespace

std::string columnTypeWord(const KoltCommonObjects::InternalTable& table) {
  std::string word;
  const std::size_t n = table.getColumnCount();
  word.reserve(n);
  for (std::size_t c = 0; c < n; ++c) {
    const KoltCommonObjects::ColumnBase* col = table.getColumn(c);
    // The scale is needed beside the code because a fixed-point column can count as integer,
    // floating point or neither depending on it.
    const KoltTypes::TypeDefinition& def = col->getTypeDefinition();
    word.push_back(columnTypeLetter(def.code, def.scale));
  }
  return word;
}

void TableVerifier::verify(const KoltCommonObjects::InternalTable* table) const {
  if (table == nullptr) {
    KIB_TRACE(TRACE_KIB_COMMONFUNCTION, 1) << "TableVerifier: "
                                           << "The input itab pointer for verifying is NULL.";
    KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "Table verification failed. Check trace for details.");
  }
  if (!matches(columnTypeWord(*table))) KIB_RAISE(ERR_KIB_COMM_UNMATCHED_TABLE_TYPE, "TAB", table->getName());
  // Runs only once the types match, so a table of the wrong type is reported as such before any
  // cell is read.
  if (m_refuse && !isParameterPattern(m_pattern)) refuseNonFiniteCells(*table, m_which);
}

void raiseNonFiniteCell(const KoltCommonObjects::InternalTable& table, std::size_t column, std::uint64_t row,
                        double value, std::string_view key) {
  std::ostringstream text;
  text << value;
  const qtk::string& name = table.getColumn(column)->getAttributeDefinitionBaseRef().getName();
  const std::string member = key.empty() ? std::string() : "\"" + std::string(key) + "\" in ";
  // row is 0-based and the message counts from 1. The host strings are rebuilt from pointer and
  // length to join the std::string text.
  KIB_RAISE(ERR_KIB_INVALID_VALUE, "VAL", text.str(), "MSG",
            member + "row " + std::to_string(row + 1) + " of column " + std::string(name.data(), name.size()) +
                " of table " + std::string(table.getName().data(), table.getName().size()) + " is not a finite number");
}

void refuseNonFiniteCells(const KoltCommonObjects::InternalTable& table, std::size_t column, NonFinite which,
                          const std::uint64_t* sourceRows) {
  const KoltCommonObjects::ColumnBase* col = table.getColumn(column);
  if (col == nullptr || !KoltTypes::isDoubleCode(col->getTypeDefinition().code)) return;
  const auto refused = [which](double v) {
    return which == NonFinite::Any ? !std::isfinite(v) : which == NonFinite::NaN ? std::isnan(v) : std::isinf(v);
  };
  // Reading in blocks keeps the buffer at a fixed size whatever the table's length. A column of
  // 9000 rows is read as 4096, 4096 and 808.
  constexpr std::uint64_t block = 4096;
  std::vector<double> values(block);
  KoltUtils::BitVector nulls;
  const std::uint64_t rows = col->size64();
  for (std::uint64_t first = 0; first < rows; first += block) {
    const std::uint64_t n = std::min(block, rows - first);
    if (!col->getNative(first, first + n, values.data(), sizeof(double), nulls)) break;
    for (std::uint64_t i = 0; i < n; ++i) {
      // The null bits are indexed from the start of the block, not of the column. They are
      // consulted only for a refused value, so whatever the buffer holds for a NULL cell raises
      // nothing.
      if (refused(values[i]) && !nulls.test(i))
        raiseNonFiniteCell(table, column, sourceRows != nullptr ? sourceRows[first + i] : first + i, values[i]);
    }
  }
}

void refuseNonFiniteCells(const KoltCommonObjects::InternalTable& table, NonFinite which) {
  // The first error comes from the lowest offending column, even if a later column has a bad cell
  // in an earlier row.
  for (std::size_t c = 0; c < table.getColumnCount(); ++c) refuseNonFiniteCells(table, c, which);
}

}  // namespace ZFN_KIB

/*
 * Fills six output tables from constant arrays that are compiled in through a generated include. A
 * descriptor array gives each table's name, row count and column arrays, and the constructor
 * stores the output pointers by the same index. execute() first checks all six outputs, then
 * resizes and fills them cell by cell, leaving out cells that hold a null marker.
 */
#include "OtherAlgorithms/AlgorithmInterface/KIBAlgorithmInterfaceDriverPop.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

#include <KoltCommonObjects/InternalTable.h>

#include "services/kibDefines.h"

namespace ZFN_KIB {

namespace algorithm_interface {
#include "catalogue/AlgorithmInterface/AlgorithmInterfaceData.inc"

// A cell equal to its kind's marker is never written. A real value of -2 in an integer column
// could therefore not be told from a missing one.
constexpr const char* kTextNull = "@_@";
constexpr std::int32_t kIntNull = -2;
constexpr double kDoubleNull = -2.0;

// One output column: its array and kind.
struct Column {
  // One pointer is set per used column. execute() tests ints, then doubles, and otherwise reads
  // texts, so a used column with none set would dereference null.
  const std::int32_t* ints = nullptr;
  const double* doubles = nullptr;
  const char* const* texts = nullptr;
};

struct Table {
  const char* name;
  std::size_t rows;
  std::size_t columns;
  // Eight is the width of the widest table; entries past `columns` stay all null and must not be
  // read.
  Column cells[8];
};

// The position here is the table index shared with m_tables, rowCount() and columnCount(), so
// reordering entries changes which output gets which data. The place in the inner braces picks the
// kind: {x} is integers, {nullptr, x} doubles, {nullptr, nullptr, x} texts.
const Table kTables[] = {
    {"category",
     category_rows,
     5,
     {{category_col0},
      {nullptr, nullptr, category_col1},
      {nullptr, nullptr, category_col2},
      {category_col3},
      {category_col4}}},
    {"function",
     function_rows,
     8,
     {{function_col0},
      {nullptr, nullptr, function_col1},
      {nullptr, nullptr, function_col2},
      {nullptr, nullptr, function_col3},
      {function_col4},
      {nullptr, nullptr, function_col5},
      {function_col6},
      {nullptr, nullptr, function_col7}}},
    {"tableType",
     tableType_rows,
     5,
     {{tableType_col0},
      {nullptr, nullptr, tableType_col1},
      {nullptr, nullptr, tableType_col2},
      {tableType_col3},
      {nullptr, nullptr, tableType_col4}}},
    {"funTableType", funTableType_rows, 3, {{funTableType_col0}, {funTableType_col1}, {funTableType_col2}}},
    {"argsRow",
     argsRow_rows,
     7,
     {{argsRow_col0},
      {nullptr, nullptr, argsRow_col1},
      {nullptr, nullptr, argsRow_col2},
      {argsRow_col3},
      {nullptr, argsRow_col4},
      {nullptr, nullptr, argsRow_col5},
      {argsRow_col6}}},
    {"tableColumn",
     tableColumn_rows,
     6,
     {{tableColumn_col0},
      {nullptr, nullptr, tableColumn_col1},
      {nullptr, nullptr, tableColumn_col2},
      {tableColumn_col3},
      {tableColumn_col4},
      {tableColumn_col5}}},
};

}  // namespace algorithm_interface

KIBAlgorithmInterfaceDriverPop::KIBAlgorithmInterfaceDriverPop(
    KoltCommonObjects::InternalTable* const (&tables)[kTables]) {
  for (std::size_t t = 0; t < kTables; ++t) m_tables[t] = tables[t];
}

// t indexes the array directly and must be below 6.
std::size_t KIBAlgorithmInterfaceDriverPop::rowCount(std::size_t t) { return algorithm_interface::kTables[t].rows; }
std::size_t KIBAlgorithmInterfaceDriverPop::columnCount(std::size_t t) {
  return algorithm_interface::kTables[t].columns;
}

// Plain kTables in this body is the class constant 6, since class scope is searched before the
// namespace; the descriptor array needs its qualifier.
void KIBAlgorithmInterfaceDriverPop::execute() {
  using namespace algorithm_interface;
  // Every table must take its columns: a narrow one is refused before any
  // table is written.
  for (std::size_t t = 0; t < kTables; ++t) {
    KoltCommonObjects::InternalTable* out = m_tables[t];
    if (out == nullptr)
      KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "",
                std::string("Output table ") + algorithm_interface::kTables[t].name + " is missing");
    // Wider tables pass, and their extra columns are not touched.
    if (out->getColumnCount() < algorithm_interface::kTables[t].columns)
      KIB_RAISE(
          ERR_KIB_COMM_UNMATCHED_TABLE_TYPE, "TAB",
          out->getName().empty() ? std::string(algorithm_interface::kTables[t].name) : std::string(out->getName()));
  }
  for (std::size_t t = 0; t < kTables; ++t) {
    const Table& table = algorithm_interface::kTables[t];
    KoltCommonObjects::InternalTable* out = m_tables[t];
    // Rows must exist before set() addresses them, and skipped cells keep what resize() left
    // there.
    for (std::size_t c = 0; c < table.columns; ++c) out->getColumn(c)->resize(table.rows);
    for (std::size_t r = 0; r < table.rows; ++r) {
      for (std::size_t c = 0; c < table.columns; ++c) {
        const Column& col = table.cells[c];
        KoltCommonObjects::ColumnBase* target = out->getColumn(c);
        if (col.ints != nullptr) {
          if (col.ints[r] != kIntNull) target->set(r, col.ints[r]);
        } else if (col.doubles != nullptr) {
          // The tolerance also takes -2.00000005 as null. The negated comparison lets a NaN
          // through as a value.
          if (!(std::fabs(col.doubles[r] - kDoubleNull) <= 1e-7)) target->set(r, col.doubles[r]);
        } else if (std::strcmp(col.texts[r], kTextNull) != 0) {
          target->set(r, std::string_view(col.texts[r]));
        }
      }
    }
  }
}

}  // namespace ZFN_KIB

// Host tables from CSV texts and layouts, and CSV text from host tables: what
// the command-line host and the end-to-end tests use to build a call's tables.
//
// Reading parses the text straight into the columns' typed storage (numbers
// with std::from_chars), in parallel chunks for large texts; writing formats
// numbers with std::to_chars (doubles in the shortest form that reads back to
// the same value).
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "zfnhost/Catalogue.h"
#include "zfnhost/Csv.h"
#include "zfnhost/Export.h"
#include "zfnhost/TableLayout.h"

namespace KoltCommonObjects {
class InternalTable;
class ColumnBase;
}  // namespace KoltCommonObjects

namespace zfnhost {

// How one column of a CSV text is read.
struct CsvColumnPlan {
  enum class Mode { Skip, Fixed, Infer };
  Mode mode = Mode::Infer;
  std::string name;                // name of the column made
  ColumnType type;                 // Fixed: the column's type
  std::vector<std::string> kinds;  // Infer: the kinds the catalogue allows here (empty: any)
};

// What the cells of an undeclared column showed.
struct CsvCellKinds {
  bool anyValue = false;  // at least one non-NULL cell
  bool canInt = true;     // every value is a 32-bit integer
  bool canBigint = true;  // every value is an integer of at most 18 digits
  bool canDouble = true;  // every value is a number (with a digit, not hexadecimal)
  uint64_t numbers = 0;   // values that are numbers
  uint64_t texts = 0;     // values that are not
};
// The kind an undeclared column takes ("I", "D", "S" or "F8_19_0"): integer,
// else double, else text, steered by the kinds the catalogue allows at its
// place (a "D" column of whole numbers is DOUBLE, an "S" column of digits is
// VARCHAR, whole numbers beyond 32 bits where "F8_19_0" is allowed are
// BIGINT, an all-NULL column takes the first allowed kind, else VARCHAR).
ZFNHOST_API std::string inferredKind(const CsvCellKinds& cells, const std::vector<std::string>& kinds);

// Reads the data rows of `text` (one plan per CSV column) into one new column
// per plan, null for a skipped one; the caller owns one reference of each.
// Cells are checked against fixed types; an undeclared column takes the type
// inferredKind() gives, but one of numbers save for at most one cell in 20
// is refused where numbers are allowed rather than read as text. Large texts
// are read in parallel chunks on `threads` threads (0: the host's core
// count). Throws CsvError naming the source, line
// and column; nothing is left allocated then.
ZFNHOST_API std::vector<KoltCommonObjects::ColumnBase*> readCsvColumns(const CsvText& text,
                                                                       const std::vector<CsvColumnPlan>& plans,
                                                                       unsigned threads = 0);

// A new table read from CSV as input table `param` (may be null), holding one
// reference for the caller: names and declared types ("NAME:TYPE") from the
// header, undeclared columns typed as inferredKind() says with the kinds the
// table's column rows allow at each place. With `layout` the columns take its
// names and types instead (the counts must agree). `actual` receives the
// table's layout. Throws CsvError.
ZFNHOST_API KoltCommonObjects::InternalTable* readCsvTable(const std::string& name, const CsvText& text,
                                                           const Parameter* param, const Layout* layout = nullptr,
                                                           Layout* actual = nullptr, unsigned threads = 0);

// A new empty table with the layout's columns; the caller owns one reference.
ZFNHOST_API KoltCommonObjects::InternalTable* createTable(const std::string& name, const Layout& layout);
// Layout of an existing table (names and types).
ZFNHOST_API Layout tableLayout(const KoltCommonObjects::InternalTable* table);
// Writes a table as CSV: typed header "NAME:TYPE" (INTEGER, DOUBLE, VARCHAR,
// or the host type's name), doubles in their shortest exact form, NULL as an
// empty cell. Large tables are formatted in parallel blocks.
ZFNHOST_API void writeTableCsv(std::ostream& out, const KoltCommonObjects::InternalTable* table);
// Drop one reference (null is ignored).
ZFNHOST_API void releaseTable(KoltCommonObjects::InternalTable* table);
ZFNHOST_API void releaseColumn(KoltCommonObjects::ColumnBase* column);

}  // namespace zfnhost

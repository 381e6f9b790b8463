// Host tables from CSV files and layouts, and CSV text from host tables: what
// the command-line host and the end-to-end tests use to build a call's tables.
#pragma once

#include <iosfwd>
#include <string>

#include "zfnhost/Catalogue.h"
#include "zfnhost/Csv.h"
#include "zfnhost/Export.h"
#include "zfnhost/TableLayout.h"

namespace KoltCommonObjects {
class InternalTable;
class ColumnBase;
}

namespace zfnhost {

// Column layout of a CSV file read as input table `param` (may be null):
// names and declared types from the header; an undeclared column takes the
// type its cells show (integer, else double, else text), steered by the
// kinds the table's column rows allow at that place (a "D" column of whole
// numbers is DOUBLE, an "S" column of digits is VARCHAR, whole numbers beyond
// 32 bits where "F8_19_0" is allowed are BIGINT, an all-NULL column takes the
// first allowed kind, else VARCHAR). Every cell is checked against
// its column's type. Throws CsvError naming the source, line and column.
ZFNHOST_API Layout csvLayout(const CsvData& csv, const Parameter* param, const std::string& source);
// Checks `csv` against a given layout (same column count; every cell fits);
// throws CsvError.
ZFNHOST_API void checkCsvAgainst(const CsvData& csv, const Layout& layout, const std::string& source);

// A new empty table with the layout's columns; the caller owns one reference.
ZFNHOST_API KoltCommonObjects::InternalTable* createTable(const std::string& name,
                                                          const Layout& layout);
// A new table holding the CSV's cells in the layout's columns (checked with
// checkCsvAgainst first); the caller owns one reference. Throws CsvError.
ZFNHOST_API KoltCommonObjects::InternalTable* tableFromCsv(const std::string& name,
                                                           const CsvData& csv,
                                                           const Layout& layout,
                                                           const std::string& source);
// A new column named `name` of type `type` holding column `index` of the CSV
// (cells checked against the type); the caller owns one reference. Throws
// CsvError.
ZFNHOST_API KoltCommonObjects::ColumnBase* columnFromCsv(const CsvData& csv, size_t index,
                                                         const std::string& name,
                                                         const ColumnType& type,
                                                         const std::string& source);
// Layout of an existing table (names and types).
ZFNHOST_API Layout tableLayout(const KoltCommonObjects::InternalTable* table);
// Writes a table as CSV: typed header "NAME:TYPE" (INTEGER, DOUBLE, VARCHAR,
// or the host type's name), doubles in 17 significant digits, NULL as empty.
ZFNHOST_API void writeTableCsv(std::ostream& out, const KoltCommonObjects::InternalTable* table);
// Drop one reference (null is ignored).
ZFNHOST_API void releaseTable(KoltCommonObjects::InternalTable* table);
ZFNHOST_API void releaseColumn(KoltCommonObjects::ColumnBase* column);

}  // namespace zfnhost

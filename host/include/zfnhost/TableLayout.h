// Column layouts of a call's tables, derived from the catalogue's column rows:
// the column types of explicit columns and pattern letters, the matching of an
// input table's columns to its pattern rows (which also names the groups of
// "/ispc_REFID:" suffixes), and the layout of an output table as a user would
// declare it. Pure data; TableIO.h builds host tables from it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "zfnhost/Catalogue.h"
#include "zfnhost/Export.h"

namespace zfnhost {

class ZFNHOST_API LayoutError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Value-type codes of the host's columns used by the calling side.
inline constexpr int16_t kCodeLongdate = 64;
inline constexpr int16_t kCodeInt = 73;
inline constexpr int16_t kCodeString = 83;
inline constexpr int16_t kCodeDouble = 100;
inline constexpr int16_t kCodeFixed8 = 240;
inline constexpr int16_t kCodeGeometry = 71;  // the host's geometry code (catalogue letter "G")

struct ColumnType {
  int16_t code = kCodeString;
  int16_t scale = 0;
  int32_t length = 0;  // texts: declared length, 0 = unbounded
  bool operator==(const ColumnType&) const = default;
};

struct ColumnSpec {
  std::string name;
  ColumnType type;
  bool operator==(const ColumnSpec&) const = default;
};
using Layout = std::vector<ColumnSpec>;

// Type of an explicit column row (1073/2003 int, 1100/2007 double, 1083 with
// 2009, 2011 or 2026 text). Throws LayoutError for other combinations.
ZFNHOST_API ColumnType explicitColumnType(int16_t valueType, int16_t sqlType, int16_t size);
// Type of one pattern token: "I", "D", "S", "L", "G", "F8_19_0" (and "d" as D).
ZFNHOST_API ColumnType patternTokenType(const std::string& token);
// Readable name of a type ("INTEGER", "DOUBLE", "VARCHAR(100)", ...).
ZFNHOST_API std::string columnTypeName(const ColumnType& t);

// A column-type pattern, split: each token is one column with its allowed
// kinds in order; `repeat` marks a "+" group (one or more columns).
struct PatternToken {
  std::vector<std::string> kinds;
  bool repeat = false;
};
struct Pattern {
  std::vector<PatternToken> tokens;
  std::string group;  // name after "/ispc_REFID:", empty when none
  std::string body;   // the pattern without that suffix
};
ZFNHOST_API Pattern parsePattern(const std::string& text);

// Which columns of an actual table each column row of its parameter covers.
struct RowSpan {
  size_t first = 0;
  size_t count = 0;
};
// Which columns each token of a table's column rows covers (explicit columns
// are one token each, derived rows none); nullopt when the count cannot fit.
struct TokenSpan {
  size_t row = 0;  // index of the column row
  PatternToken token;
  size_t first = 0;
  size_t count = 0;
};
ZFNHOST_API std::optional<std::vector<TokenSpan>> tokenSpans(const Parameter& table, size_t columnCount);
// Matches `columnCount` columns to a table parameter's column rows (explicit
// columns take one, pattern tokens one, "+" groups the rest). nullopt when the
// count cannot fit. Derived rows take nothing.
ZFNHOST_API std::optional<std::vector<RowSpan>> matchRows(const Parameter& table, size_t columnCount);
// The kinds allowed at each of `columnCount` columns (empty where unknown).
ZFNHOST_API std::vector<std::vector<std::string>> columnKinds(const Parameter& table, size_t columnCount);

// Layout of output parameter `outputIndex` (index into entry.parameters) given
// the actual layouts of the input tables (by parameter name):
// - explicit columns as the catalogue gives them;
// - derived rows expand the input group they name ("/ispc_I_TO_D_W" turns
//   integer columns into double, "/ispc_CN_PRFX:p" prefixes each name with p,
//   "/ispc_CNO_PRFX:p" names the columns p1, p2, ...);
// - a pattern row equal to an input table's pattern row (or whole pattern)
//   takes that input's columns and names, with types for results: a whole-
//   number column where the row allows a double but no text is DOUBLE;
// - a "+" row of an output whose documentation lists its columns one by one
//   takes the listed columns;
// - otherwise a single column whose kinds equal those of a single column of
//   the first input table (taken in order) takes that column's type (as for
//   a result) and name; every other token takes its first kind (double where
//   it allows both integer and double), a "+" group as many columns as an
//   input group of the same kinds (or, for numeric results, the first
//   numeric group) has, named like them when that group is the first input
//   table's (one column when there is none).
// Column names: the name the documentation gives a single column (see
// documentedColumns), else the mirrored input column's, else C1, C2, ... by
// the column's place in the table.
// Throws LayoutError when a named group is unknown or an input table does not
// fit its pattern.
ZFNHOST_API Layout deriveOutputLayout(const CatalogueEntry& entry, size_t outputIndex,
                                      const std::map<std::string, Layout>& inputs);

// Parses a user layout "COL TYPE, COL TYPE, ..." with types INTEGER (INT),
// DOUBLE, VARCHAR[(n)], NVARCHAR[(n)], BIGINT, TIMESTAMP. Throws LayoutError.
ZFNHOST_API Layout parseLayoutText(const std::string& text);

}  // namespace zfnhost

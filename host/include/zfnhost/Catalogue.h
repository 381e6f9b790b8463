// A plug-in's catalogue as the host reads it: every row that IntrospectAppFunc
// and the per-entry parameter and property functions hand out, copied into
// owned strings, with the parameter rows grouped into the call's parameters.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ZFN/ZFNCatalog.h"
#include "zfnhost/Export.h"

namespace zfnhost {

class ZFNHOST_API CatalogueError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// One parameter row, field by field.
struct ParamRow {
  std::string direction;
  int16_t typeCode = 0;
  int16_t scalarTag = 0;
  int16_t valueType = 0;
  int16_t sqlType = 0;
  int16_t spare1 = 0;
  int16_t size = 0;
  int32_t spare2 = 0;
  int32_t spare3 = 0;
  int32_t spare4 = 0;
  uint8_t spareFlag = 0;
  std::string text;
};

// Type code of the integer scalar rows some plug-ins use beside 26.
inline constexpr int16_t kTypeIntScalar = 22;

// One argument of a call: a table (with its column rows), a single column
// (a top-level explicit column row, 224, whose text may be "NAME/PARAMETER"),
// or a scalar (26, or 22 for an integer).
struct Parameter {
  std::string name;
  bool input = true;              // "IN"; false for "OUT"
  bool table = true;              // typeCode 225
  bool column = false;            // typeCode 224 at the top level
  int16_t valueType = 0;          // columns
  int16_t sqlType = 0;            // columns and scalars
  int16_t size = 0;               // columns and scalars: length
  std::vector<ParamRow> columns;  // column rows of a table
  bool scalar() const { return !table && !column; }
};

struct ZFNHOST_API CatalogueEntry {
  uint16_t index = 0;
  std::string name;
  uint16_t paramRowCount = 0;
  int32_t hostAttr = 0;
  int32_t signatureKind = 0;
  uint16_t propertyCount = 0;
  std::string functionTag;
  std::vector<ParamRow> rows;
  std::vector<std::pair<std::string, std::string>> properties;
  std::vector<Parameter> parameters;  // rows grouped, in call order

  size_t inputTableCount() const;
  size_t outputTableCount() const;
  size_t columnCount() const;  // column parameters
  size_t scalarCount() const;
  // Index into `parameters` of the parameter with this name, or -1.
  int findParameter(const std::string& name) const;
};

// Reads one parameter function's rows 1..count and one property function's
// pairs 1..count. A null text is read as the empty text.
ZFNHOST_API std::vector<ParamRow> readParamRows(ZFNParamFn fn, uint16_t count);
ZFNHOST_API std::vector<std::pair<std::string, std::string>> readProperties(ZFNPropFn fn, uint16_t count);
// Groups rows into parameters; throws CatalogueError for rows that break the
// catalogue's rules (a column row outside a table, a table whose size runs past
// the rows, an unknown type code or direction).
ZFNHOST_API std::vector<Parameter> groupParameters(const std::string& entryName, const std::vector<ParamRow>& rows);
// Reads the whole catalogue by index 1, 2, ... until the plug-in hands out a
// null parameter function.
ZFNHOST_API std::vector<CatalogueEntry> readCatalogue(ZFNIntrospectAppFuncFn introspect);

// The documented parameters of an entry: the records of the documentation
// pairs "<F>.tableParam.<T>.rows.<P>.${_MACRO_.functionParam.keys}", split
// into their items (name, value) in record order.
struct DocumentedParameter {
  std::string table;
  std::string name;
  std::vector<std::pair<std::string, std::string>> items;
};
ZFNHOST_API std::vector<DocumentedParameter> documentedParameters(const CatalogueEntry& e);
// Splits a record "{|a=1|,|b=x,y|}" into its items; an unreadable record
// gives no items.
ZFNHOST_API std::vector<std::pair<std::string, std::string>> splitDocRecord(const std::string& r);

// The documented columns of table `table` (its name in the parameter rows;
// the documentation's name may differ in case): the column records of
// "<F>.tableParam.<T>.descriptions.<column keys>", in order. `name` is the
// column name a description starts with ("STAT_NAME: ..."), else empty.
struct DocumentedColumn {
  std::string description;
  bool multi = false;  // isMultiColumns "Yes": a "+" group
  std::string regex;
  std::string name;
};
ZFNHOST_API std::vector<DocumentedColumn> documentedColumns(const CatalogueEntry& e, const std::string& table);
// The parameter-row name of the table that holds the documented parameters
// (the documentation's table name matched without regard to case), else empty.
ZFNHOST_API std::string documentedParameterTable(const CatalogueEntry& e);

}  // namespace zfnhost

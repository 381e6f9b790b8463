/*
 * Reads a plugin's function catalogue through its introspection callbacks and interprets the
 * documentation kept in the entries' properties. readCatalogue asks for one entry after another,
 * copies its parameter rows and properties, and has groupParameters fold the flat rows into
 * parameters. The counting and lookup methods work on those grouped parameters. The documentation
 * functions work on the properties instead: they pick out keys built from the entry's name and
 * split the values into records. Broken rows raise a CatalogueError, while broken documentation
 * just yields fewer or empty results.
 */
#include "zfnhost/Catalogue.h"

#include <cctype>

namespace zfnhost {

size_t CatalogueEntry::inputTableCount() const {
  size_t n = 0;
  for (const auto& p : parameters)
    if (p.table && p.input) ++n;
  return n;
}

size_t CatalogueEntry::outputTableCount() const {
  size_t n = 0;
  for (const auto& p : parameters)
    if (p.table && !p.input) ++n;
  return n;
}

size_t CatalogueEntry::columnCount() const {
  size_t n = 0;
  for (const auto& p : parameters)
    if (p.column) ++n;
  return n;
}

size_t CatalogueEntry::scalarCount() const {
  size_t n = 0;
  for (const auto& p : parameters)
    if (p.scalar()) ++n;
  return n;
}

// The match is exact and case-sensitive, and the first parameter of that name wins. The result is
// a zero-based position, or -1 if there is none.
int CatalogueEntry::findParameter(const std::string& pname) const {
  for (size_t i = 0; i < parameters.size(); ++i)
    if (parameters[i].name == pname) return static_cast<int>(i);
  return -1;
}

std::vector<ParamRow> readParamRows(ZFNParamFn fn, uint16_t count) {
  std::vector<ParamRow> rows;
  if (fn == nullptr) return rows;
  rows.reserve(count);
  // Positions passed to the callback start at 1. The counter is wider than uint16_t because with a
  // count of 65535 a 16-bit counter would wrap to 0 and the loop would never end.
  for (uint32_t pos = 1; pos <= count; ++pos) {
    // Reset for each row, so a callback that leaves a text unset gives an empty string and not the
    // previous row's text.
    const char* dir = nullptr;
    const char* text = nullptr;
    ParamRow r;
    fn(static_cast<uint16_t>(pos), &dir, &r.typeCode, &r.scalarTag, &r.valueType, &r.sqlType, &r.spare1, &r.size,
       &r.spare2, &r.spare3, &r.spare4, &r.spareFlag, &text);
    r.direction = dir ? dir : "";
    r.text = text ? text : "";
    rows.push_back(std::move(r));
  }
  return rows;
}

std::vector<std::pair<std::string, std::string>> readProperties(ZFNPropFn fn, uint16_t count) {
  std::vector<std::pair<std::string, std::string>> props;
  if (fn == nullptr) return props;
  props.reserve(count);
  // One-based and 32 bits wide for the same reason as in readParamRows.
  for (uint32_t pos = 1; pos <= count; ++pos) {
    const char* key = nullptr;
    const char* value = nullptr;
    fn(static_cast<uint16_t>(pos), &key, &value);
    props.emplace_back(key ? key : "", value ? value : "");
  }
  return props;
}

// Turns the flat row list into parameters. A table row is followed by as many column rows as its
// size says, and these go into the table's columns; a column or scalar parameter takes a single
// row. The first row that breaks this layout throws.
std::vector<Parameter> groupParameters(const std::string& entryName, const std::vector<ParamRow>& rows) {
  std::vector<Parameter> params;
  // Builds the error and leaves the throwing to the caller. Rows are numbered from 1 in the
  // message, so index 0 is reported as row 1.
  auto bad = [&](size_t i, const std::string& what) {
    return CatalogueError("catalogue entry " + entryName + ", parameter row " + std::to_string(i + 1) + ": " + what);
  };
  size_t i = 0;
  while (i < rows.size()) {
    const ParamRow& r = rows[i];
    if (r.direction != "IN" && r.direction != "OUT")
      throw bad(i, "expected a parameter row with direction IN or OUT, found \"" + r.direction + "\"");
    Parameter p;
    p.name = r.text;
    p.input = r.direction == "IN";
    if (r.typeCode == ZFN_TYPE_TABLE) {
      p.table = true;
      // The sign is tested first, since a negative size cast to size_t would become huge. With 4
      // rows, a table at index 0 may announce up to 3 columns: 0 + 1 + 3 is 4, which still fits.
      if (r.size < 0 || i + 1 + static_cast<size_t>(r.size) > rows.size())
        throw bad(i,
                  "table " + r.text + " announces " + std::to_string(r.size) + " column rows, more than the entry has");
      for (int16_t k = 0; k < r.size; ++k) {
        const ParamRow& c = rows[i + 1 + k];
        if (c.direction != "I/O") throw bad(i + 1 + k, "expected a column row of table " + r.text);
        if (c.typeCode != ZFN_TYPE_COLUMN && c.typeCode != ZFN_TYPE_PATTERN && c.typeCode != ZFN_TYPE_DERIVED)
          throw bad(i + 1 + k, "unknown column row type " + std::to_string(c.typeCode));
        p.columns.push_back(c);
      }
      // Steps over the table row and its columns: a table at index 0 with 2 columns continues at
      // index 3.
      i += 1 + static_cast<size_t>(r.size);
    } else if (r.typeCode == ZFN_TYPE_COLUMN) {
      p.table = false;
      p.column = true;
      p.valueType = r.valueType;
      p.sqlType = r.sqlType;
      p.size = r.size;
      ++i;
    } else if (r.typeCode == ZFN_TYPE_SCALAR || r.typeCode == kTypeIntScalar) {
      p.table = false;
      p.sqlType = r.sqlType;
      p.size = r.size;
      ++i;
    } else {
      throw bad(i, "unknown parameter type " + std::to_string(r.typeCode));
    }
    params.push_back(std::move(p));
  }
  return params;
}

// A null callback gives an empty catalogue. A malformed entry throws out of groupParameters, so
// the caller gets no partial list.
std::vector<CatalogueEntry> readCatalogue(ZFNIntrospectAppFuncFn introspect) {
  std::vector<CatalogueEntry> entries;
  if (introspect == nullptr) return entries;
  // The 32-bit counter lets the loop end after 0xFFFF; a uint16_t would wrap around.
  for (uint32_t idx = 1; idx <= 0xFFFF; ++idx) {
    const char* name = nullptr;
    // The output variables are fresh for each index, so an index for which the plugin sets no
    // parameter function leaves paramFn null.
    uint16_t outIndex = 0, rowCount = 0, propCount = 0;
    ZFNParamFn paramFn = nullptr;
    ZFNPropFn propFn = nullptr;
    int32_t hostAttr = 0, sigKind = 0;
    const char* tag = nullptr;
    introspect(1, &name, static_cast<uint16_t>(idx), &outIndex, &rowCount, &paramFn, &hostAttr, &sigKind, &propCount,
               &propFn, &tag);
    // A missing parameter function marks the end of the catalogue; later indexes are not asked
    // for.
    if (paramFn == nullptr) break;
    CatalogueEntry e;
    e.index = outIndex;
    e.name = name ? name : "";
    e.paramRowCount = rowCount;
    e.hostAttr = hostAttr;
    e.signatureKind = sigKind;
    e.propertyCount = propCount;
    e.functionTag = tag ? tag : "";
    e.rows = readParamRows(paramFn, rowCount);
    e.properties = readProperties(propFn, propCount);
    // Needs e.name for its error texts and e.rows as input, so both must be filled before this.
    e.parameters = groupParameters(e.name, e.rows);
    entries.push_back(std::move(e));
  }
  return entries;
}

// Splits "{|a=1,2|,|b=x|}" into a = "1,2" and b = "x". Text without the outer braces, or with a
// malformed item anywhere, gives an empty list, not the items read so far.
std::vector<std::pair<std::string, std::string>> splitDocRecord(const std::string& r) {
  std::vector<std::pair<std::string, std::string>> items;
  if (r.size() < 2 || r.front() != '{' || r.back() != '}') return items;
  std::string body = r.substr(1, r.size() - 2);
  // Items are "|name=value|" joined by ","; values may hold commas.
  size_t pos = 0;
  while (pos < body.size()) {
    if (body[pos] != '|') return {};
    size_t eq = body.find('=', pos + 1);
    if (eq == std::string::npos) return {};
    // Only the full sequence "|,|" ends an item, so a lone comma stays in the value.
    size_t close = body.find("|,|", eq + 1);
    size_t next;
    if (close == std::string::npos) {
      if (body.back() != '|' || body.size() - 1 < eq + 1) return {};
      close = body.size() - 1;
      next = body.size();
    } else {
      // Skips the closing bar and the comma, and lands on the bar that opens the next item. In the
      // body "|a=1,2|,|b=x|" close is 6 and next is 8.
      next = close + 2;
    }
    items.emplace_back(body.substr(pos + 1, eq - pos - 1), body.substr(eq + 1, close - eq - 1));
    pos = next;
  }
  return items;
}

// Collects the properties whose key reads entry, ".tableParam.", table, ".rows.", parameter,
// suffix. For entry F, the part "T.rows.P" between prefix and suffix gives table T and parameter
// P.
std::vector<DocumentedParameter> documentedParameters(const CatalogueEntry& e) {
  std::vector<DocumentedParameter> out;
  const std::string prefix = e.name + ".tableParam.";
  const std::string suffix = ".${_MACRO_.functionParam.keys}";
  for (const auto& [key, value] : e.properties) {
    // Guarantees a non-empty middle part and keeps the subtraction of lengths below from wrapping.
    if (key.size() <= prefix.size() + suffix.size()) continue;
    if (key.compare(0, prefix.size(), prefix) != 0) continue;
    if (key.compare(key.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
    std::string mid = key.substr(prefix.size(), key.size() - prefix.size() - suffix.size());
    size_t rows = mid.find(".rows.");
    if (rows == std::string::npos) continue;
    DocumentedParameter d;
    d.table = mid.substr(0, rows);
    // 6 is the length of ".rows.".
    d.name = mid.substr(rows + 6);
    d.items = splitDocRecord(value);
    out.push_back(std::move(d));
  }
  return out;
}

namespace {

// Compares without regard to case, byte by byte. The casts matter because std::toupper is
// undefined for negative char values.
bool sameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The documentation's name of table `table` of entry `e`, else empty.
std::string docTableName(const CatalogueEntry& e, const std::string& table) {
  // This property holds a comma-separated list of table names. The list's own spelling is
  // returned, because documentedColumns builds a property key from it and keys are compared
  // exactly.
  const std::string key = e.name + ".tableParam.sections";
  for (const auto& [k, v] : e.properties) {
    if (k != key) continue;
    size_t pos = 0;
    while (pos <= v.size()) {
      size_t comma = v.find(',', pos);
      std::string t = v.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
      if (sameText(t, table)) return t;
      if (comma == std::string::npos) break;
      pos = comma + 1;
    }
  }
  return {};
}

// The column name a description starts with: an identifier and ":".
std::string leadingName(const std::string& d) {
  size_t i = 0;
  while (i < d.size() && (std::isalnum(static_cast<unsigned char>(d[i])) || d[i] == '_')) ++i;
  // "KEY: the id" gives "KEY". A text that starts with a digit, or has another character before
  // the colon, as in "two words: x", gives no name.
  if (i == 0 || i >= d.size() || d[i] != ':' || std::isdigit(static_cast<unsigned char>(d[0]))) return {};
  return d.substr(0, i);
}

}  // namespace

// Gathers the column records of one table from every matching property. A table the documentation
// does not list gives an empty result.
std::vector<DocumentedColumn> documentedColumns(const CatalogueEntry& e, const std::string& table) {
  std::vector<DocumentedColumn> out;
  const std::string doc = docTableName(e, table);
  if (doc.empty()) return out;
  const std::string prefix = e.name + ".tableParam." + doc + ".descriptions.${_MACRO_.";
  for (const auto& [key, value] : e.properties) {
    if (key.compare(0, prefix.size(), prefix) != 0 || key.find("Column.keys}") == std::string::npos) continue;
    // Records "{|...|}" joined by ",".
    size_t pos = 0;
    while (pos < value.size()) {
      size_t close = value.find("|}", pos);
      // A malformed record ends the reading of this property, but the columns found before it are
      // kept.
      if (value[pos] != '{' || close == std::string::npos) break;
      DocumentedColumn c;
      for (const auto& [item, v] : splitDocRecord(value.substr(pos, close + 2 - pos))) {
        // The literal text "null" stands for no description, which also leaves the column's name
        // empty.
        if (item == "description") c.description = v == "null" ? "" : v;
        if (item == "isMultiColumns") c.multi = v == "Yes";
        if (item == "regex") c.regex = v;
      }
      c.name = leadingName(c.description);
      out.push_back(std::move(c));
      // Moves past "|}" and then past a separating comma, if there is one, to the next opening
      // brace.
      pos = close + 2;
      if (pos < value.size() && value[pos] == ',') ++pos;
    }
  }
  return out;
}

// Only the first documented parameter decides which table is meant. The name comes back in the
// catalogue's spelling, and only if it belongs to an input table.
std::string documentedParameterTable(const CatalogueEntry& e) {
  auto docs = documentedParameters(e);
  if (docs.empty()) return {};
  for (const auto& p : e.parameters)
    if (p.table && p.input && sameText(p.name, docs.front().table)) return p.name;
  return {};
}

}  // namespace zfnhost

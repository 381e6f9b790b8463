// Column types of CSV input files (no host tables involved).
#include <algorithm>
#include <set>

#include "zfnhost/TableIO.h"

namespace zfnhost {

namespace {

// Settles and checks the column types of CSV data already split into cells. csvLayout takes a
// column's type from its header where one is declared, otherwise infers it from the cells and the
// kinds the parameter allows. It then passes the finished layout through checkCsvAgainst, which
// can also be called alone with a ready layout. The first cell in row order that does not fit ends
// the work with a CsvError naming its line and column.
std::string cellError(const std::string& source, size_t line, const std::string& column,
                      const std::string& value, const char* type) {
  return source + " line " + std::to_string(line) + ", column " + column + ": \"" + value +
         "\" is not " + type;
}

// Whether a cell fits a type; texts always fit.
bool fits(const std::string& v, const ColumnType& t) {
  int32_t i;
  double d;
  switch (t.code) {
    case kCodeInt: return parseInt32(v, i);
    case kCodeDouble: return parseDouble(v, d, false);
    case kCodeFixed8:
    case kCodeLongdate: {
      // 64-bit integers (long dates as seconds).
      size_t k = (v.size() > 0 && (v[0] == '-' || v[0] == '+')) ? 1 : 0;
      // Refuses an empty text or a lone sign. Up to 18 digits cannot overflow 64 bits, so no value
      // check is needed; leading zeros count as digits.
      if (k == v.size() || v.size() - k > 18) return false;
      return std::all_of(v.begin() + static_cast<std::ptrdiff_t>(k), v.end(),
                         [](char c) { return c >= '0' && c <= '9'; });
    }
    default: return true;
  }
}

// The words complete the "is not" of cellError, as in "x" is not an INTEGER.
const char* article(const ColumnType& t) {
  switch (t.code) {
    case kCodeInt: return "an INTEGER";
    case kCodeDouble: return "a DOUBLE";
    case kCodeFixed8: return "a BIGINT";
    case kCodeLongdate: return "a TIMESTAMP (seconds)";
    default: return "a value of this column's type";
  }
}

}  // namespace

void checkCsvAgainst(const CsvData& csv, const Layout& layout, const std::string& source) {
  // Must come first: the loops below index the cells of each row by layout position.
  if (csv.header.size() != layout.size())
    throw CsvError(source + ": " + std::to_string(csv.header.size()) + " columns, the layout has " +
                   std::to_string(layout.size()));
  for (size_t r = 0; r < csv.rows.size(); ++r)
    for (size_t c = 0; c < layout.size(); ++c) {
      const CsvCell& cell = csv.rows[r][c];
      // A NULL cell has no text to test and is accepted for every type.
      if (cell && !fits(*cell, layout[c].type))
        throw CsvError(cellError(source, csv.rowLines[r], layout[c].name, *cell,
                                 article(layout[c].type)));
    }
}

Layout csvLayout(const CsvData& csv, const Parameter* param, const std::string& source) {
  const size_t n = csv.header.size();
  std::vector<std::vector<std::string>> hints(n);
  if (param) hints = columnKinds(*param, n);
  Layout layout;
  std::set<std::string> seen;
  for (size_t c = 0; c < n; ++c) {
    std::pair<std::string, CsvType> h;
    try {
      h = splitTypedHeader(csv.header[c]);
    } catch (const CsvError& e) {
      throw CsvError(source + " line 1: " + e.what());
    }
    // Names are compared after the type is split off, so one name declared with two types is still
    // a duplicate.
    if (!seen.insert(h.first).second)
      throw CsvError(source + " line 1: column name \"" + h.first + "\" appears twice");
    ColumnSpec spec{h.first, {kCodeString, 0, 0}};
    switch (h.second) {
      case CsvType::Integer: spec.type = {kCodeInt, 0, 0}; break;
      case CsvType::Double: spec.type = {kCodeDouble, 0, 0}; break;
      case CsvType::Varchar: spec.type = {kCodeString, 0, 0}; break;
      case CsvType::Bigint: spec.type = {kCodeFixed8, 0, 0}; break;
      case CsvType::Unknown: {
        // Each flag holds until a cell disproves it, so a column of NULLs keeps all of them true.
        bool allNull = true, canInt = true, canBigint = true, canDouble = true;
        for (const auto& row : csv.rows) {
          const CsvCell& cell = row[c];
          if (!cell) continue;
          allNull = false;
          int32_t i;
          double d;
          if (canInt && !parseInt32(*cell, i)) canInt = false;
          if (canBigint && !fits(*cell, {kCodeFixed8, 0, 0})) canBigint = false;
          if (canDouble && !parseDouble(*cell, d, true)) canDouble = false;
          if (!canInt && !canBigint && !canDouble) break;
        }
        // The narrowest kind wins: 1 and 2 give I, 1 and 2.5 give D. With only NULLs it stays
        // empty and the allowed kinds decide.
        std::string inferred = allNull ? "" : canInt ? "I" : canDouble ? "D" : "S";
        std::string chosen;
        const auto& kinds = hints[c];
        auto allows = [&](const char* k) { return std::find(kinds.begin(), kinds.end(), k) != kinds.end(); };
        if (!inferred.empty() && allows(inferred.c_str()))
          chosen = inferred;
        else if (!allNull && canBigint && allows("F8_19_0"))
          chosen = "F8_19_0";  // whole numbers beyond 32 bits
        // Takes the first allowed kind, in the order given, that the cells can be read as.
        for (size_t k = 0; chosen.empty() && k < kinds.size(); ++k) {
          const std::string& kind = kinds[k];
          if ((kind == "I" && canInt) || ((kind == "D" || kind == "d") && canDouble) || kind == "S")
            chosen = kind;
        }
        // Without a usable hint the cells alone decide, and a column of NULLs becomes text.
        if (chosen.empty()) chosen = inferred.empty() ? "S" : inferred;
        spec.type = patternTokenType(chosen);
        break;
      }
    }
    layout.push_back(spec);
  }
  // Declared types have not met their cells until here.
  checkCsvAgainst(csv, layout, source);
  return layout;
}

}  // namespace zfnhost

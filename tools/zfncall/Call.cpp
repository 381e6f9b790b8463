// zfncall call: builds the call's tables from CSV files (or standard input),
// checks them against the catalogue, warns about parameter names the entry
// does not document, calls the entry and writes the outputs asked for.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <memory>
#include <set>
#include <sstream>

#include "Cancel.h"
#include "CallReports.h"
#include "CallWindow.h"
#include "Commands.h"
#include "Common.h"
#include "DefaultLayouts.h"
#include "KeptStates.h"
#include "KoltCommonObjects/ColumnBase.h"
#include "KoltCommonObjects/InternalTable.h"
#include "Outputs.h"
#include "Progress.h"
#include "zfnhost/PlanningFixture.h"
#include "zfnhost/SqlRegistry.h"
#include "qtk/allocator.h"
#include "qtk/string.h"
#include "zfnhost/TableIO.h"

namespace zfncall {

using namespace zfnhost;
using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace {

const std::string kStdio = "-";

// "NAME=VALUE" -> (NAME, VALUE).
std::pair<std::string, std::string> splitAssignment(const std::string& s, const char* option) {
  auto eq = s.find('=');
  if (eq == std::string::npos || eq == 0) throw UsageError(std::string(option) + " \"" + s + "\": expected NAME=VALUE");
  return {s.substr(0, eq), s.substr(eq + 1)};
}

std::string kindName(const Parameter& p) {
  std::string dir = p.input ? "input" : "output";
  if (p.table) return dir + " table";
  if (p.column) return dir + " column";
  return "scalar";
}

bool sameText(const std::string& a, const std::string& b) { return a.size() == b.size() && editDistance(a, b) == 0; }

// Index of the parameter a command-line name means: the exact name, the short
// name of a column parameter, else the only name equal without regard to
// case; -1 when none.
int resolveParameter(const CatalogueEntry& e, const std::string& name) {
  int idx = e.findParameter(name);
  if (idx >= 0) return idx;
  int found = -1;
  for (size_t i = 0; i < e.parameters.size(); ++i)
    if (e.parameters[i].column && shortName(e.parameters[i].name) == name) {
      if (found >= 0)
        throw UsageError("\"" + name + "\" names several columns of " + e.name +
                         "; use the full name (zfncall describe shows them)");
      found = static_cast<int>(i);
    }
  if (found >= 0) return found;
  for (size_t i = 0; i < e.parameters.size(); ++i)
    if (sameText(e.parameters[i].name, name) || sameText(shortName(e.parameters[i].name), name)) {
      if (found >= 0) return -1;
      found = static_cast<int>(i);
    }
  return found;
}

// The host's memory limit (the root allocator's) for one call with
// --memory-limit; the one before it again afterwards.
class HostMemoryLimit {
public:
  explicit HostMemoryLimit(uint64_t bytes) : m_before(qtk::allocator::global_allocator().limit()), m_set(bytes != 0) {
    if (m_set) qtk::allocator::global_allocator().set_limit(bytes);
  }
  ~HostMemoryLimit() {
    if (m_set) qtk::allocator::global_allocator().set_limit(m_before);
  }
  HostMemoryLimit(const HostMemoryLimit&) = delete;
  HostMemoryLimit& operator=(const HostMemoryLimit&) = delete;

private:
  uint64_t m_before;
  bool m_set;
};

// Owns the tables and columns made for a call until the cells take them.
struct ObjectGuard {
  std::vector<InternalTable*> tables;
  std::vector<ColumnBase*> columns;
  InternalTable* take(InternalTable* t) {
    tables.erase(std::find(tables.begin(), tables.end(), t));
    return t;
  }
  ColumnBase* take(ColumnBase* c) {
    columns.erase(std::find(columns.begin(), columns.end(), c));
    return c;
  }
  ~ObjectGuard() {
    for (auto* t : tables) releaseTable(t);
    for (auto* c : columns) releaseColumn(c);
  }
};

std::string kindOfType(const ColumnType& t) {
  switch (t.code) {
    case kCodeInt:
      return "I";
    case kCodeDouble:
      return "D";
    case kCodeFixed8:
      return "F8_19_0";
    case kCodeLongdate:
      return "L";
    case kCodeGeometry:
      return "G";
    default:
      return "S";
  }
}

std::string kindsInWords(const std::vector<std::string>& kinds) {
  std::vector<std::string> words;
  for (const auto& k : kinds) {
    std::string w = columnTypeName(patternTokenType(k));
    if (std::find(words.begin(), words.end(), w) == words.end()) words.push_back(w);
  }
  return joinOr(words);
}

// An input table's columns against its catalogue rows: a column of a type
// the rows do not allow at its place is a type error naming the table, the
// column, the type found and the types allowed. Tables whose column count
// does not fit are left to the function.
void checkInputTypes(const Parameter& p, const Layout& layout) {
  auto spans = tokenSpans(p, layout.size());
  if (!spans) return;
  for (const auto& t : *spans)
    for (size_t k = 0; k < t.count; ++k) {
      const ColumnSpec& c = layout[t.first + k];
      std::string kind = kindOfType(c.type);
      bool ok = false;
      for (const auto& allowed : t.token.kinds) ok = ok || allowed == kind || (allowed == "d" && kind == "D");
      if (!ok)
        throw UsageError("input table " + p.name + ", column " + c.name + ": type " + columnTypeName(c.type) +
                         " found, " + kindsInWords(t.token.kinds) + " allowed here");
    }
}

// After a function refused a table's column types: the table's columns and
// what the catalogue allows, on standard error.
void explainTypeRefusal(const CatalogueEntry& e, const std::string& message, const CallArgs& args) {
  const std::string mark = "Data types of input table ";
  const size_t at = message.find(mark);
  if (at == std::string::npos) return;
  const size_t end = message.find(' ', at + mark.size());
  const std::string name = message.substr(at + mark.size(), end == std::string::npos ? end : end - at - mark.size());
  const int idx = e.findParameter(name);
  if (idx < 0 || !e.parameters[idx].table) return;
  // One cell per parameter, in parameter order.
  const InternalTable* t = args.table(static_cast<size_t>(idx));
  if (!t) return;
  std::string columns, allowed;
  for (const auto& c : tableLayout(t)) columns += (columns.empty() ? "" : ", ") + c.name + " " + columnTypeName(c.type);
  for (const auto& row : e.parameters[idx].columns) allowed += row.text;
  std::cerr << "zfncall: table " << name << " has the columns " << columns << "; its catalogue rows allow \"" << allowed
            << "\" (zfncall describe shows them in words; --layout " << name
            << "=\"COL TYPE, ...\" sets other types)\n";
}

// Whether a documented name like "[column name]_BIN_" covers `name`.
bool documentedNameCovers(const std::string& doc, const std::string& name) {
  if (doc == name) return true;
  const size_t open = doc.find('['), close = doc.find(']');
  if (open == std::string::npos || close == std::string::npos || close < open) return false;
  const std::string prefix = doc.substr(0, open), suffix = doc.substr(close + 1);
  if (prefix.empty() && suffix.empty()) return false;  // a placeholder alone names nothing
  return name.size() > prefix.size() + suffix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
         name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// How a note of data/codes.tsv starts on a documented parameter the function
// does not read, and on one it reads that its documentation does not list.
constexpr const char* kNotRead = "not read";
// How a note of data/codes.tsv on a parameter table starts when the function
// refuses the table without rows, though every parameter has a default.
constexpr const char* kNeedsRow = "needs a row";
constexpr const char* kReadUndocumented = "read ";

// The note of data/codes.tsv on a parameter row's name: the note on the name,
// else one on a name like "[name of target value]_PRIOR_" that covers it.
std::string noteOn(const std::string& stem, const std::string& function, const std::string& name) {
  std::string note = parameterNote(stem, function, name);
  if (!note.empty()) return note;
  for (const auto& [parameter, text] : parameterNotes(stem, function))
    if (documentedNameCovers(parameter, name)) return text;
  return {};
}

// Whether zfncall knows that the function reads a parameter its documentation
// does not list: describe lists it as read (data/accepts.tsv's "undocumented"
// rows), a note of data/codes.tsv on it (or on a name that covers it) says it
// is read, or it is the STATE_ID or STATE_DESCRIPTION of an entry that keeps
// its model in a state.
bool knownRead(const CatalogueEntry& e, const std::string& stem, const std::string& name) {
  // (a name it reads may be a template: "[column name]_BIN_")
  const auto read = undocumentedParametersRead(stem, e.name);
  return readsUndocumentedParameter(stem, e.name, name) ||
         std::any_of(read.begin(), read.end(),
                     [&name](const auto& r) { return documentedNameCovers(r.first, name); }) ||
         noteOn(stem, e.name, name).rfind(kReadUndocumented, 0) == 0 || name == "PROGRESS_INDICATOR_ID" ||
         ((name == "STATE_ID" || name == "STATE_DESCRIPTION") && keepsStateOf(e.name));
}

// The closest of `names` to `name`, and whether it is close enough to be the
// name meant: one it begins, or one within a few edits.
std::pair<std::string, bool> closestName(const std::string& name, const std::vector<std::string>& names) {
  const std::string closest = closestNames(name, names, 1).front();
  const bool begins = closest.size() > name.size() && editDistance(name, closest.substr(0, name.size())) == 0;
  return {closest, begins || editDistance(name, closest) <= std::max<size_t>(2, closest.size() / 4)};
}

// A row of a parameter that a note on it shows as the row to write: the value columns it fills
// (bits 1 INTARGS, 2 DOUBLEARGS, 4 STRINGARGS) and its text; "(PENALTY,,2.5,Custom)" fills
// DOUBLEARGS and STRINGARGS, with the text Custom. A cell in brackets stands for any value of its
// column: "(SMOOTHING_METHOD,[code],,[column])" fills INTARGS and STRINGARGS, with any text; in a
// row with such a cell an INTARGS number is the code the row is for ("(X_IMPUTATION_TYPE,101,,[text])"
// is the row of code 101 alone), where in a row of plain values it is an example.
struct PrescribedRow {
  int filled = 0;
  std::string text;
  std::string code;  // the INTARGS the row is for, empty for any
  bool fits(const std::string& rowText, const std::string& rowCode) const {
    return (text.empty() || text == rowText) && (code.empty() || code == rowCode);
  }
};

std::vector<PrescribedRow> prescribedRows(const std::string& note, const std::string& name) {
  std::vector<PrescribedRow> out;
  const std::string mark = "(" + name + ",";
  for (size_t at = note.find(mark); at != std::string::npos; at = note.find(mark, at + 1)) {
    const size_t end = note.find(')', at);
    if (end == std::string::npos) break;
    const std::string cells = note.substr(at + mark.size(), end - at - mark.size());
    std::vector<std::string> cell;
    for (size_t from = 0;;) {
      const size_t comma = cells.find(',', from);
      cell.push_back(cells.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
      if (comma == std::string::npos) break;
      from = comma + 1;
    }
    if (cell.size() != 3) continue;
    PrescribedRow row;
    for (int k = 0; k < 3; ++k)
      if (!cell[k].empty()) row.filled |= 1 << k;
    const auto placeholder = [](const std::string& c) { return c.size() > 1 && c.front() == '[' && c.back() == ']'; };
    row.text = placeholder(cell[2]) ? std::string() : cell[2];
    if (std::any_of(cell.begin(), cell.end(), placeholder) && !placeholder(cell[0])) row.code = cell[0];
    out.push_back(row);
  }
  return out;
}

// The rows the note on a parameter row's name shows, written with that name or with the name of
// the documented template that covers it ("([column_name]_IMPUTATION_TYPE,101,,[text])").
std::vector<PrescribedRow> notedRows(const std::string& stem, const std::string& function, const std::string& name) {
  const std::string note = noteOn(stem, function, name);
  std::vector<PrescribedRow> out = prescribedRows(note, name);
  if (!parameterNote(stem, function, name).empty()) return out;
  for (const auto& [parameter, text] : parameterNotes(stem, function))
    if (text == note && documentedNameCovers(parameter, name)) {
      const auto more = prescribedRows(note, parameter);
      out.insert(out.end(), more.begin(), more.end());
      break;
    }
  return out;
}

// The value columns the function reads a parameter from together (bits as PrescribedRow's) where
// a row that fills `given` of them lacks the others: accepts.tsv's INTARGS/DOUBLEARGS, or a row a
// note shows that fills them whatever its text ("(SEASON_START,1,0.95,)"); 0 where `given` is
// not part of such a set (a note's row with its own text, "(PENALTY,,2.5,Custom)", is the row for
// that text only).
int readTogetherBeyond(const std::string& stem, const std::string& function, const std::string& name, int given,
                       const std::string& rowCode) {
  if (given == 0) return 0;
  const int together = valueColumnsReadTogether(stem, function, name);
  if (together != 0) return (together & given) == given && together != given ? together : 0;
  for (const PrescribedRow& p : notedRows(stem, function, name))
    if (p.filled == given && p.code.empty()) return 0;  // (the row is one a note shows)
  for (const PrescribedRow& p : notedRows(stem, function, name))
    if (p.text.empty() && (p.code.empty() || p.code == rowCode) && (p.filled & given) == given && p.filled != given)
      return p.filled;
  return 0;
}

// "INTARGS and DOUBLEARGS" for the bits of value columns.
std::string valueColumnsNamed(int bits) {
  static const char* columns[] = {"INTARGS", "DOUBLEARGS", "STRINGARGS"};
  std::string out;
  for (int k = 0; k < 3; ++k)
    if (bits & (1 << k)) out += std::string(out.empty() ? "" : " and ") + columns[k];
  return out;
}

// The parameters whose rows had their value in a value column the function does not read them
// from, which zfncall warned about before the call (its line after a refusal says no more).
std::set<std::string>& warnedOtherColumn() {
  static std::set<std::string> names;
  return names;
}

// A warning for row `r` of a parameter the function reads (`type` its documented type, empty for
// one it reads without documenting it) whose row has its value in one value column only, not one
// the function reads it from: the function finds no value and applies its default, or refuses it
// ("PARTITION reads TRAINING_PERCENT from DOUBLEARGS; its row has the value in INTARGS only").
// After a refusal (`lead` "zfncall: ") the same line says why the function found no value.
bool warnValueInOtherColumn(const CatalogueEntry& e, const std::string& stem, const std::string& name,
                            const std::string& type, const InternalTable* params, size_t col, uint64_t r,
                            const char* lead = "zfncall: warning: ") {
  static const char* columns[] = {"", "INTARGS", "DOUBLEARGS", "STRINGARGS"};
  const int read = readValueColumn(stem, e.name, name, type);
  const int together = valueColumnsReadTogether(stem, e.name, name);
  if (params->getColumnCount() < col + 4) return false;
  std::string code;
  if (params->getColumn(col + 1)->isValid(r)) params->getColumn(col + 1)->get(r, code);
  int filled = 0, given = 0;
  for (int k = 1; k <= 3; ++k)
    if (params->getColumn(col + k)->isValid(r)) {
      ++filled;
      given = k;
    }
  if (filled == 1) {
    // (a row that gives one of the columns the function reads together: it needs the others too)
    const int needed = readTogetherBeyond(stem, e.name, name, 1 << (given - 1), code);
    if (needed != 0) {
      std::cerr << lead << e.name << " reads " << name << " from " << valueColumnsNamed(needed)
                << " together; its row has the value in " << columns[given] << " only (write it in "
                << valueColumnsNamed(needed) << ": a value in each)\n";
      warnedOtherColumn().insert(name);
      return true;
    }
  }
  // (the columns a note's row fills together whatever its values: "(SMOOTHING_METHOD,[code],,[column])")
  int noted = 0;
  for (const PrescribedRow& p : notedRows(stem, e.name, name))
    if (p.text.empty() && p.code.empty() && (p.filled & (p.filled - 1)) != 0) noted = p.filled;
  if (read == 0 && together == 0 && noted == 0) return false;
  const int reads = together != 0 ? together : noted != 0 ? noted : 1 << (read - 1);
  if (filled != 1 || (reads & (1 << (given - 1))) != 0) return false;
  // (a row a note of codes.tsv shows so is the function's own)
  std::string text;
  if (given == 3) params->getColumn(col + 3)->get(r, text);
  for (const PrescribedRow& p : notedRows(stem, e.name, name))
    if (p.filled == 1 << (given - 1) && p.fits(text, code)) return false;
  std::string where;
  for (int k = 1; k <= 3; ++k)
    if (reads & (1 << (k - 1))) where += std::string(where.empty() ? "" : " and ") + columns[k];
  std::cerr << lead << e.name << " reads " << name << " from " << where
            << (together != 0 || noted != 0 ? " together" : "") << "; its row has the value in " << columns[given]
            << " only (write it in " << where << ")\n";
  warnedOtherColumn().insert(name);
  return true;
}

// Warnings for parameter rows whose names the entry does not document, or that
// it documents and does not read.
// For an entry whose documentation lists no parameters: warnings against the names
// describe lists as read. A name close to one it reads gets that one; a name it
// reads from one value column whose row has its value in another only gets that column.
void warnUnreadNames(const CatalogueEntry& e, const std::string& stem, const InternalTable* params, bool perGroup) {
  const auto read = undocumentedParametersRead(stem, e.name);
  const size_t col = perGroup ? 1 : 0;
  if (read.empty() || !params || params->getColumnCount() <= col) return;
  std::vector<std::string> names;
  for (const auto& [name, column] : read) names.push_back(name);
  static const char* columns[] = {"", "INTARGS", "DOUBLEARGS", "STRINGARGS"};
  const ColumnBase* c = params->getColumn(col);
  std::set<std::string> told;
  for (uint64_t r = 0; r < c->size64(); ++r) {
    std::string name;
    if (!c->get(r, name) || told.count(name) || name == "PROGRESS_INDICATOR_ID") continue;
    // (a name it reads may be a template: "[column name]_BIN_")
    const auto it =
        std::find_if(read.begin(), read.end(), [&name](const auto& n) { return documentedNameCovers(n.first, name); });
    if (it == read.end()) {
      // A misspelling of a name it reads; a name far from all of them may reach the function
      // some other way than its parameter reader, and gets no word.
      const auto [closest, close] = closestName(name, names);
      if (!close || knownRead(e, stem, name)) continue;
      told.insert(name);
      std::cerr << "zfncall: warning: " << e.name << ": describe does not list the parameter " << name
                << " among the names the function reads (closest name it lists: " << closest << ")\n";
      continue;
    }
    const int reads = it->second;
    if (reads == 0 || params->getColumnCount() < col + 4 || params->getColumn(col + reads)->isValid(r)) continue;
    for (int k = 1; k <= 3; ++k)
      if (k != reads && params->getColumn(col + k)->isValid(r)) {
        told.insert(name);
        std::cerr << "zfncall: warning: " << e.name << " reads " << name << " from " << columns[reads]
                  << "; its row has the value in " << columns[k] << " only (write it in " << columns[reads] << ")\n";
        break;
      }
  }
}

// A row whose name is documented, or one zfncall knows the function reads,
// gets no word; a documented one that a note says the function does not read
// is warned about with that note; any other name is said to be one describe
// does not list, with the documented name closest to it.
void warnUndocumentedNames(const CatalogueEntry& e, const std::string& stem, const InternalTable* params, bool perGroup,
                           const std::vector<std::string>& dataColumns = {}) {
  auto docs = documentedParameters(e);
  if (docs.empty()) {
    warnUnreadNames(e, stem, params, perGroup);
    return;
  }
  if (!params) return;
  std::vector<std::string> names;
  for (const auto& d : docs) names.push_back(d.name);
  const size_t col = perGroup ? 1 : 0;
  if (params->getColumnCount() <= col) return;
  const ColumnBase* c = params->getColumn(col);
  std::set<std::string> told;
  for (uint64_t r = 0; r < c->size64(); ++r) {
    std::string name;
    if (!c->get(r, name) || told.count(name)) continue;
    bool known = false;
    for (const auto& d : names) known = known || documentedNameCovers(d, name);
    // (a placeholder alone, "[column_name]", names a column of the data: a row named after one is its)
    for (const auto& d : names)
      known = known || (d.size() > 2 && d.front() == '[' && d.back() == ']' &&
                        std::find(dataColumns.begin(), dataColumns.end(), name) != dataColumns.end());
    const std::string note = parameterNote(stem, e.name, name);
    if (known && note.rfind(kNotRead, 0) == 0) {
      told.insert(name);
      std::cerr << "zfncall: warning: " << e.name << " does not read the parameter " << name << note.substr(8) << "\n";
      continue;
    }
    if (known || knownRead(e, stem, name)) {
      // (a name it reads whose row has its value in a column it does not read it from)
      std::string type;
      for (const auto& d : docs)
        if (documentedNameCovers(d.name, name))
          for (const auto& [k, v] : d.items)
            if (k == "dataType") type = v;
      if (warnValueInOtherColumn(e, stem, name, type, params, col, r)) told.insert(name);
      continue;
    }
    told.insert(name);
    std::cerr << "zfncall: warning: " << e.name << ": describe does not list the parameter " << name
              << " (closest documented name: " << closestName(name, names).first << ")\n";
  }
}

// The value of a parameter row given by name, read from the value column `k`
// (1 INTARGS, 3 STRINGARGS) of a plain parameter table; false without one.
template <typename T>
bool parameterValue(const InternalTable* params, const std::string& name, size_t k, T& value) {
  if (!params || params->getColumnCount() < 4) return false;
  const ColumnBase* names = params->getColumn(0);
  for (uint64_t r = 0; r < names->size64(); ++r) {
    std::string n;
    if (names->get(r, n) && n == name && params->getColumn(k)->get(r, value)) return true;
  }
  return false;
}

// The group id of a row of a per-group table (its first column) as the
// library compares them: the number's text for an integer column, "" for NULL.
std::string groupIdOf(const ColumnBase* c, uint64_t r) {
  if (c->getValueType() == KoltTypes::TYPE_INT) {
    int32_t v = 0;
    return c->get(r, v) ? std::to_string(v) : std::string();
  }
  std::string id;
  return c->get(r, id) ? id : std::string();
}

// The value of a parameter row given by name for one group of a per-group
// parameter table (the plain table's columns after GROUP_ID), read from the
// value column `k` as for parameterValue: the group's own rows, or those of
// GROUP_ID KIB_MASSIVE_PROCESSING_SPECIAL_GROUP_ID when it has none.
template <typename T>
bool groupParameterValue(const InternalTable* params, const std::string& group, const std::string& name, size_t k,
                         T& value) {
  if (!params || params->getColumnCount() < 5) return false;
  const ColumnBase* ids = params->getColumn(0);
  bool own = false;
  for (uint64_t r = 0; r < ids->size64() && !own; ++r) own = groupIdOf(ids, r) == group;
  const std::string id = own ? group : std::string("KIB_MASSIVE_PROCESSING_SPECIAL_GROUP_ID");
  const ColumnBase* names = params->getColumn(1);
  for (uint64_t r = 0; r < names->size64(); ++r) {
    std::string n;
    if (groupIdOf(ids, r) == id && names->get(r, n) && n == name && params->getColumn(k + 1)->get(r, value))
      return true;
  }
  return false;
}

// The call's parameter table and its table named DATA (null where it has none).
std::pair<const InternalTable*, const InternalTable*> paramsAndData(const CatalogueEntry& e,
                                                                    const std::map<size_t, InternalTable*>& tables,
                                                                    int paramTable) {
  const InternalTable* params = paramTable >= 0 && tables.count(static_cast<size_t>(paramTable))
                                    ? tables.at(static_cast<size_t>(paramTable))
                                    : nullptr;
  const InternalTable* data = nullptr;
  for (const auto& [i, t] : tables)
    if (shortName(e.parameters[i].name) == "DATA") data = t;
  return {params, data};
}

// The boosted-tree trainers leave the rows whose label is NULL out of the
// training without a word; say how many there are (per group for the
// per-group forms, whose DATA begins with the group id).
void warnDroppedLabels(const CatalogueEntry& e, const std::map<size_t, InternalTable*>& tables, int paramTable) {
  static const std::set<std::string> kDropping = {
      "GBDT_ANY", "GBDTTRAIN", "MASSIVE_GBDTTRAIN", "MASSIVE_GBDTTRAIN__OVERLOAD_2_6", "HGBT_ANY", "MASSIVE_HGBT"};
  if (!kDropping.count(e.name)) return;
  const bool perGroup = e.name.rfind("MASSIVE_", 0) == 0, refusable = e.name.find("HGBT") == std::string::npos;
  const auto [params, data] = paramsAndData(e, tables, paramTable);
  if (!data || data->getColumnCount() <= (perGroup ? 1u : 0u)) return;
  // Per group (all rows as one group without group ids), in the order the
  // groups first appear: its label column (-1 where the function refuses a
  // NULL label itself), its rows and the NULLs among them.
  struct Count {
    long label = -1;
    uint64_t rows = 0, nulls = 0;
  };
  std::vector<std::string> order;
  std::map<std::string, Count> counts;
  const uint64_t n = data->getColumn(0)->size64();
  for (uint64_t r = 0; r < n; ++r) {
    const std::string id = perGroup ? groupIdOf(data->getColumn(0), r) : std::string();
    auto [at, fresh] = counts.try_emplace(id);
    Count& count = at->second;
    if (fresh) {
      order.push_back(id);
      const auto value = [&](const std::string& name, size_t k, auto& v) {
        return perGroup ? groupParameterValue(params, id, name, k, v) : parameterValue(params, name, k, v);
      };
      int32_t allowMissing = 1;
      if (!refusable || !value("ALLOW_MISSING_DEPENDENT", 1, allowMissing) || allowMissing != 0) {
        std::string label;
        count.label = static_cast<long>(data->getColumnCount() - 1);
        if (value("DEPENDENT_VARIABLE", 3, label)) {
          for (size_t c = perGroup ? 1 : 0; c < data->getColumnCount(); ++c)
            if (std::string(data->getColumn(c)->getName()) == label) count.label = static_cast<long>(c);
        }
      }
    }
    ++count.rows;
    if (count.label >= 0 && data->getColumn(static_cast<size_t>(count.label))->isNull(r)) ++count.nulls;
  }
  for (const std::string& group : order) {
    const Count& count = counts[group];
    if (count.nulls == 0) continue;
    std::cerr << "zfncall: warning: " << e.name << " leaves out the " << count.nulls << " of " << count.rows
              << " rows of "
              << (perGroup ? "group " + (group.empty() ? std::string("(empty id)") : group) + " of " : "")
              << "DATA whose label " << data->getColumn(static_cast<size_t>(count.label))->getName() << " is NULL\n";
  }
}

// The rows of DATA the GLM fit (GLM_ANY, GLMESTIMATE) leaves out by its HANDLE_MISSING (default
// 1): with 1 every row that holds a NULL after the ID, with 2 the rows whose label (both
// responses of a grouped binomial fit) is NULL and those whose other columns are all NULL;
// with 0 a NULL is refused. The line that says how many, for the call's end; empty when none.
std::string glmLeftOutRows(const CatalogueEntry& e, const std::map<size_t, InternalTable*>& tables, int paramTable) {
  if (e.name != "GLM_ANY" && e.name != "GLMESTIMATE") return {};
  const auto [params, data] = paramsAndData(e, tables, paramTable);
  if (!data || data->getColumnCount() < 2) return {};
  int32_t handleMissing = 1, groupResponse = 0;
  parameterValue(params, "HANDLE_MISSING", 1, handleMissing);
  if (handleMissing != 1 && handleMissing != 2) return {};
  std::string family = "gaussian", dependent;
  parameterValue(params, "FAMILY", 3, family);
  parameterValue(params, "GROUP_RESPONSE", 1, groupResponse);
  const bool grouped = family == "binomial" && groupResponse != 0;
  std::vector<size_t> responses = {1};
  if (grouped && data->getColumnCount() > 2) responses.push_back(2);
  if (!grouped && parameterValue(params, "DEPENDENT_VARIABLE", 3, dependent))
    for (size_t c = 1; c < data->getColumnCount(); ++c)
      if (std::string(data->getColumn(c)->getName()) == dependent) responses = {c};
  const auto isResponse = [&](size_t c) { return std::find(responses.begin(), responses.end(), c) != responses.end(); };
  const uint64_t n = data->getColumn(0)->size64();
  uint64_t left = 0, labelled = 0;
  for (uint64_t r = 0; r < n; ++r) {
    bool nullLabel = false, anyNull = false, allOthersNull = true, others = false;
    for (size_t c = 1; c < data->getColumnCount(); ++c) {
      const bool null = data->getColumn(c)->isNull(r);
      anyNull = anyNull || null;
      if (isResponse(c)) {
        nullLabel = nullLabel || null;
      } else {
        others = true;
        allOthersNull = allOthersNull && null;
      }
    }
    const bool out = handleMissing == 1 ? anyNull : nullLabel || (others && allOthersNull);
    left += out ? 1 : 0;
    labelled += out && nullLabel ? 1 : 0;
  }
  if (left == 0) return {};
  std::string label;
  for (size_t c : responses) label += (label.empty() ? "" : " and ") + std::string(data->getColumn(c)->getName());
  const bool two = responses.size() > 1;
  const std::string whose = two ? "whose responses " + label + " hold a NULL" : "whose label " + label + " is NULL";
  std::string line = "zfncall: warning: " + e.name + " left out the " + std::to_string(left) + " of " +
                     std::to_string(n) + " rows of DATA ";
  if (labelled == left)
    line += whose;
  else if (handleMissing == 1)
    line +=
        "that hold a NULL after the ID (HANDLE_MISSING 1, the default)" +
        (labelled ? (two ? ", the responses " + label + " holding a NULL in " : ", the label " + label + " NULL in ") +
                        std::to_string(labelled) + " of them"
                  : std::string());
  else
    line += whose + " or whose other columns are all NULL (HANDLE_MISSING 2)";
  return line + "\n";
}

// The random forest trains a regression forest for an INTEGER label unless
// CATEGORICAL_VARIABLE names it; a label of few distinct values is most
// likely a class label, so say how the kind was chosen.
void warnIntegerLabel(const CatalogueEntry& e, const std::map<size_t, InternalTable*>& tables, int paramTable) {
  if (e.name != "RANDOMFOREST_ANY" && e.name != "RANDOMFORESTTRAIN") return;
  const auto [params, data] = paramsAndData(e, tables, paramTable);
  int32_t hasId = 0;
  parameterValue(params, "HAS_ID", 1, hasId);
  const size_t first = hasId == 1 ? 1 : 0;
  if (!data || data->getColumnCount() < first + 2) return;
  const auto nameOf = [&](size_t c) { return std::string(data->getColumn(c)->getName()); };
  size_t label = data->getColumnCount() - 1;
  std::string name;
  if (parameterValue(params, "WEIGHT_VARIABLE", 3, name) && name == nameOf(label)) --label;
  if (parameterValue(params, "DEPENDENT_VARIABLE", 3, name))
    for (size_t c = first; c < data->getColumnCount(); ++c)
      if (nameOf(c) == name) label = c;
  const ColumnBase* column = data->getColumn(label);
  if (column->getValueType() != KoltTypes::TYPE_INT) return;
  if (params && params->getColumnCount() >= 4)
    for (uint64_t r = 0; r < params->size64(); ++r) {
      std::string n, v;
      if (params->getColumn(0)->get(r, n) && n == "CATEGORICAL_VARIABLE" && params->getColumn(3)->get(r, v) &&
          v == nameOf(label))
        return;
    }
  constexpr size_t kFewValues = 10;
  std::set<int32_t> values;
  for (uint64_t r = 0; r < column->size64() && values.size() <= kFewValues; ++r) {
    int32_t v = 0;
    if (!column->isNull(r) && column->get(r, v)) values.insert(v);
  }
  if (values.empty() || values.size() > kFewValues) return;
  std::cerr << "zfncall: warning: " << e.name << " trains a regression forest: its label " << nameOf(label)
            << " is an INTEGER column (" << values.size() << " distinct value" << (values.size() == 1 ? "" : "s")
            << ") that CATEGORICAL_VARIABLE does not name; the row CATEGORICAL_VARIABLE,,," << nameOf(label)
            << " trains a classification forest\n";
}

// Whether a column's name reads as an identifier's: one of its words (split at other
// characters than letters and digits, and where a lower-case letter meets an upper-case one,
// digits after it dropped) is ID, IDX, INDEX or ROWID ("ID", "user_id", "customerId", "ID2").
bool namedLikeId(const std::string& name) {
  std::vector<std::string> words(1);
  for (size_t k = 0; k < name.size(); ++k) {
    const unsigned char c = static_cast<unsigned char>(name[k]);
    if (!std::isalnum(c)) {
      words.emplace_back();
      continue;
    }
    if (k > 0 && std::isupper(c) && std::islower(static_cast<unsigned char>(name[k - 1]))) words.emplace_back();
    words.back() += static_cast<char>(std::toupper(c));
  }
  for (std::string w : words) {
    while (!w.empty() && std::isdigit(static_cast<unsigned char>(w.back()))) w.pop_back();
    if (w == "ID" || w == "IDX" || w == "INDEX" || w == "ROWID") return true;
  }
  return false;
}

// An entry whose HAS_ID is 0 unless a row says otherwise takes the data's first column as data
// (a feature, a variable); a first column that looks like an ID (an INTEGER, BIGINT or text
// column of distinct values, named like one) most likely is one, so say how the column is taken.
void warnIdTakenAsData(const CatalogueEntry& e, const std::string& stem, const std::map<size_t, InternalTable*>& tables,
                       int paramTable, bool perGroup) {
  const auto documented = documentedParameters(e);
  const bool readsHasId =
      readsUndocumentedParameter(stem, e.name, "HAS_ID") ||
      std::any_of(documented.begin(), documented.end(), [](const auto& d) { return d.name == "HAS_ID"; });
  if (!readsHasId || appliedDefault(stem, e, "HAS_ID") != "0") return;
  const InternalTable* params = paramTable >= 0 && tables.count(static_cast<size_t>(paramTable))
                                    ? tables.at(static_cast<size_t>(paramTable))
                                    : nullptr;
  const size_t nameColumn = perGroup ? 1 : 0;
  if (params && params->getColumnCount() > nameColumn)
    for (uint64_t r = 0; r < params->size64(); ++r) {
      std::string n;
      if (params->getColumn(nameColumn)->get(r, n) && n == "HAS_ID") return;
    }
  // The data: the first input table other than the parameter table.
  const InternalTable* data = nullptr;
  std::string dataName;
  for (const auto& [i, t] : tables)
    if (static_cast<int>(i) != paramTable && e.parameters[i].input && !data) {
      data = t;
      dataName = e.parameters[i].name;
    }
  const size_t first = perGroup ? 1 : 0;
  if (!data || data->getColumnCount() < first + 2 || data->size64() < 2) return;
  const ColumnBase* column = data->getColumn(first);
  const std::string name = std::string(column->getName());
  const int type = column->getValueType();
  const bool kind = type == KoltTypes::TYPE_INT || type == KoltTypes::TYPE_FIXED8 || KoltTypes::isTextCode(type);
  if (!kind || !namedLikeId(name)) return;
  std::set<std::string> seen;
  for (uint64_t r = 0; r < column->size64(); ++r) {
    std::string v;
    if (column->isNull(r) || !column->get(r, v) || !seen.insert(v).second) return;
  }
  std::cerr << "zfncall: warning: " << e.name << " takes the first column " << name << " of " << dataName
            << " as data, not as an ID: HAS_ID is 0 unless a row gives it, and " << name << " is "
            << (KoltTypes::isTextCode(type)   ? "a text"
                : type == KoltTypes::TYPE_INT ? "an INTEGER"
                                              : "a BIGINT")
            << " column of distinct values named like an ID; the row HAS_ID,1,, takes it as the ID\n";
}

// The names the library's functions take on several rows, every row read, wherever they
// read them: the categorical columns (by name or by position, also of the user and item
// tables), the excluded features, the accuracy measures, the reference metrics of a
// boosted-tree search, the items allowed on either side of a rule and the season starts.
const std::set<std::string>& namesTakenAsLists() {
  static const std::set<std::string> names = {"CATEGORICAL_VARIABLE",
                                              "USER_CATEGORICAL_VARIABLE",
                                              "ITEM_CATEGORICAL_VARIABLE",
                                              "CATEGORY_COL",
                                              "USER_CATEGORY_COL",
                                              "ITEM_CATEGORY_COL",
                                              "EXCLUDED_FEATURE",
                                              "USER_EXCLUDED_FEATURE",
                                              "ITEM_EXCLUDED_FEATURE",
                                              "MEASURE_NAME",
                                              "REF_METRIC",
                                              "LHS_RESTRICT",
                                              "RHS_RESTRICT",
                                              "SEASON_START"};
  return names;
}

// How describe says that a parameter may stand on several rows (its documentation, or a note).
constexpr const char* kSeveralRows = "may be given several times";

// Whether the function takes `name` on several rows: a name the library takes as a list, or
// one whose documentation or note says it may be given several times.
bool takenOnSeveralRows(const CatalogueEntry& e, const std::string& stem, const std::string& name) {
  if (namesTakenAsLists().count(name) || noteOn(stem, e.name, name).find(kSeveralRows) != std::string::npos)
    return true;
  for (const auto& d : documentedParameters(e))
    if (documentedNameCovers(d.name, name))
      for (const auto& [k, v] : d.items)
        if (k == "description" && v.find(kSeveralRows) != std::string::npos) return true;
  return false;
}

// Warnings for a parameter given on several rows (of one group) with different values, where
// zfncall does not know the function takes it as a list, and for a row that fills more than one
// value column, where the function reads one of them and no note shows the row so: the call
// runs, the function reading the rows as its parameter reader does.
void warnRepeatedRows(const CatalogueEntry& e, const std::string& stem, const InternalTable* params, bool perGroup) {
  const size_t col = perGroup ? 1 : 0;
  if (!params || params->getColumnCount() <= col) return;
  const ColumnBase* names = params->getColumn(col);
  static const char* const kValueColumns[] = {"INTARGS", "DOUBLEARGS", "STRINGARGS"};
  std::vector<std::string> documented;
  for (const auto& d : documentedParameters(e)) documented.push_back(d.name);
  std::map<std::string, std::vector<uint64_t>> rowsOf;
  std::vector<std::string> order;
  // A row's values as text, one cell after another ("" for NULL).
  const auto valuesOf = [&](uint64_t r) {
    std::string values;
    for (size_t v = 0; v < 3 && col + 1 + v < params->getColumnCount(); ++v) {
      std::string cell;
      if (params->getColumn(col + 1 + v)->isValid(r)) params->getColumn(col + 1 + v)->get(r, cell);
      values += cell + '\x1f';
    }
    return values;
  };
  for (uint64_t r = 0; r < names->size64(); ++r) {
    std::string name;
    if (!names->get(r, name)) continue;
    // an undocumented name has had its warning, or is read as the function reads it
    bool known = documented.empty();
    for (const auto& d : documented) known = known || documentedNameCovers(d, name);
    if (!known) continue;
    const std::string shown = name;
    if (perGroup) {
      name = groupIdOf(params->getColumn(0), r) + "\x1f" + name;
    }
    auto& rows = rowsOf[name];
    if (rows.empty()) order.push_back(name);
    rows.push_back(r);
    std::string filled;
    int count = 0, bits = 0;
    for (size_t v = 0; v < 3 && col + 1 + v < params->getColumnCount(); ++v)
      if (params->getColumn(col + 1 + v)->isValid(r)) {
        filled += std::string(count++ ? ", " : "") + kValueColumns[v];
        bits |= 1 << v;
      }
    std::string text;
    if (col + 3 < params->getColumnCount() && params->getColumn(col + 3)->isValid(r))
      params->getColumn(col + 3)->get(r, text);
    std::string code;
    if (col + 1 < params->getColumnCount() && params->getColumn(col + 1)->isValid(r))
      params->getColumn(col + 1)->get(r, code);
    const auto prescribed = notedRows(stem, e.name, shown);
    // a row that fills just the columns the function reads it from together is its row
    const int together = valueColumnsReadTogether(stem, e.name, shown);
    const bool asNoted =
        bits == together || std::any_of(prescribed.begin(), prescribed.end(),
                                        [&](const PrescribedRow& p) { return p.filled == bits && p.fits(text, code); });
    // (the columns a note's row fills together whatever its values: "(SMOOTHING_METHOD,[code],,[column])")
    int reads = together;
    for (const PrescribedRow& p : prescribed)
      if (reads == 0 && p.text.empty() && p.code.empty() && (p.filled & (p.filled - 1)) != 0) reads = p.filled;
    if (count > 1 && !asNoted) {
      std::cerr << "zfncall: warning: " << e.name << ": row " << r + 1 << " of the parameter table gives " << shown
                << " in more than one value column (" << filled << "); the function reads ";
      if (reads == 0) {
        std::cerr << "the column of the parameter's type\n";
      } else {
        std::vector<std::string> read;
        for (size_t v = 0; v < 3; ++v)
          if (reads & (1 << v)) read.emplace_back(kValueColumns[v]);
        std::cerr << "it from " << read[0];
        for (size_t i = 1; i < read.size(); ++i) std::cerr << (i + 1 == read.size() ? " and " : ", ") << read[i];
        std::cerr << " only\n";
      }
    }
  }
  for (const std::string& key : order) {
    const std::vector<uint64_t>& rows = rowsOf[key];
    if (rows.size() < 2) continue;
    const size_t cut = key.find('\x1f');
    const std::string shown = perGroup ? key.substr(cut + 1) : key;
    if (takenOnSeveralRows(e, stem, shown)) continue;
    if (std::all_of(rows.begin(), rows.end(), [&](uint64_t r) { return valuesOf(r) == valuesOf(rows.front()); }))
      continue;  // the same value again changes nothing
    std::string list;
    for (size_t i = 0; i < rows.size(); ++i)
      list += (i == 0 ? "" : i + 1 == rows.size() ? " and " : ", ") + std::to_string(rows[i] + 1);
    std::cerr << "zfncall: warning: " << e.name << ": the parameter " << shown
              << (perGroup ? " of group " + key.substr(0, cut) : std::string()) << " is given on rows " << list
              << " of the parameter table with different values, and describe does not say it may be given "
                 "several times\n";
  }
}

// Warnings for the parameter rows of a per-group call whose group id is the
// id of no group of the data tables: the function gives them to no group.
// Rows of the id every group reads (KIB_MASSIVE_PROCESSING_SPECIAL_GROUP_ID)
// are for all groups.
void warnUnmatchedGroups(const CatalogueEntry& e, const std::map<size_t, InternalTable*>& tables, int paramTable) {
  std::set<std::string> groups;
  std::string dataNames;
  for (const auto& [i, t] : tables) {
    if (static_cast<int>(i) == paramTable || !t || t->getColumnCount() == 0) continue;
    dataNames += (dataNames.empty() ? "" : ", ") + e.parameters[i].name;
    const ColumnBase* c = t->getColumn(0);
    std::string last;
    for (uint64_t r = 0; r < c->size64(); ++r) {  // a group's rows usually follow each other
      std::string id = groupIdOf(c, r);
      if (r == 0 || id != last) groups.insert(last = std::move(id));
    }
  }
  auto params = tables.find(static_cast<size_t>(paramTable));
  if (dataNames.empty() || params == tables.end() || params->second->getColumnCount() == 0) return;
  const ColumnBase* c = params->second->getColumn(0);
  std::set<std::string> told;
  for (uint64_t r = 0; r < c->size64(); ++r) {
    const std::string id = groupIdOf(c, r);
    if (groups.count(id) || id == "KIB_MASSIVE_PROCESSING_SPECIAL_GROUP_ID" || !told.insert(id).second) continue;
    std::cerr << "zfncall: warning: " << e.name << ": the parameter rows of "
              << (id.empty() ? std::string("an empty GROUP_ID") : "GROUP_ID " + id) << " match no group of "
              << dataNames << "; no group gets them (GROUP_ID KIB_MASSIVE_PROCESSING_SPECIAL_GROUP_ID gives a row "
              << "to every group)\n";
  }
}

// Whether a refusal's message is about the parameter row `name`: it names the row's parameter as
// a word, or the parameter whose search candidates the row gives ("Could not find parameter
// ENET_LAMBDA" for a row ENET_LAMBDA_VALUES or ENET_LAMBDA_RANGE).
bool refusalConcerns(const std::string& message, const std::string& name) {
  const auto namesWord = [&message](const std::string& word) {
    const auto identifier = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    for (size_t at = message.find(word); at != std::string::npos; at = message.find(word, at + 1))
      if ((at == 0 || !identifier(message[at - 1])) &&
          (at + word.size() == message.size() || !identifier(message[at + word.size()])))
        return true;
    return false;
  };
  if (name.empty()) return false;
  if (namesWord(name)) return true;
  for (const std::string suffix : {"_VALUES", "_RANGE"})
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
        namesWord(name.substr(0, name.size() - suffix.size())))
      return true;
  return false;
}

// After any refusal that names a parameter (or the parameter a search row gives candidates of):
// the rows of it whose value is in a value column the function does not read it from, each with
// the column it reads, unless the warning before the call said it ("FORECASTSMOOTHING reads
// LEVEL_START from DOUBLEARGS; its row has the value in INTARGS only"): the function found no
// value there, whatever its message calls that.
void explainRowsInOtherColumns(const CatalogueEntry& e, const std::string& stem, const std::string& message,
                               const InternalTable* params, bool perGroup) {
  const size_t base = perGroup ? 1 : 0;
  if (!params || params->getColumnCount() < base + 4) return;
  const auto docs = documentedParameters(e);
  const ColumnBase* names = params->getColumn(base);
  for (uint64_t r = 0; r < names->size64(); ++r) {
    std::string name;
    if (!names->get(r, name) || warnedOtherColumn().count(name) || !refusalConcerns(message, name)) continue;
    std::string type;
    bool documented = false;
    for (const auto& d : docs)
      if (documentedNameCovers(d.name, name)) {
        documented = true;
        for (const auto& [k, v] : d.items)
          if (k == "dataType") type = v;
      }
    if (!documented && !knownRead(e, stem, name)) continue;
    warnValueInOtherColumn(e, stem, name, type, params, base, r, "zfncall: ");
  }
}

// After a function refused a parameter whose value it found empty ("Value []
// of parameter X" or "Value NULL ..."): which value column it reads X from,
// when the row has its value in another one ("MULTIPLIER,1,," for a double
// parameter), on standard error.
void explainParameterRefusal(const CatalogueEntry& e, const std::string& stem, const std::string& message,
                             const InternalTable* params, bool perGroup) {
  const std::string of = " of parameter ";
  const size_t at = message.find(of);
  if (at == std::string::npos || !params ||
      (message.find("Value [] of") == std::string::npos && message.find("Value NULL of") == std::string::npos))
    return;
  const size_t start = at + of.size(), end = message.find(' ', start);
  const std::string name = message.substr(start, end == std::string::npos ? end : end - start);
  std::string type;
  for (const auto& d : documentedParameters(e))
    if (d.name == name)
      for (const auto& [k, v] : d.items)
        if (k == "dataType") type = v;
  const int read = readValueColumn(stem, e.name, name, type);
  const size_t base = perGroup ? 1 : 0;
  if (params->getColumnCount() < base + 4) return;
  static const char* columns[] = {"", "INTARGS", "DOUBLEARGS", "STRINGARGS"};
  const ColumnBase* names = params->getColumn(base);
  // (a row that gives some of the columns the function reads together)
  for (uint64_t r = 0; r < names->size64(); ++r) {
    std::string n;
    if (!names->get(r, n) || n != name) continue;
    int given = 0;
    for (int k = 1; k <= 3; ++k)
      if (params->getColumn(base + k)->isValid(r)) given |= 1 << (k - 1);
    std::string code;
    if (given & 1) params->getColumn(base + 1)->get(r, code);
    const int needed = readTogetherBeyond(stem, e.name, name, given, code);
    if (needed == 0) continue;
    if (warnedOtherColumn().count(name)) return;  // (the warning before the call said it)
    std::cerr << "zfncall: " << e.name << " reads " << name << " from " << valueColumnsNamed(needed)
              << " together; its row has the value in " << valueColumnsNamed(given) << " only (write it in "
              << valueColumnsNamed(needed) << ": a value in each)\n";
    return;
  }
  for (uint64_t r = 0; read != 0 && r < names->size64(); ++r) {
    std::string n;
    if (!names->get(r, n) || n != name || params->getColumn(base + read)->isValid(r)) continue;
    for (int k = 1; k <= 3; ++k)
      if (k != read && params->getColumn(base + k)->isValid(r)) {
        if (warnedOtherColumn().count(name)) return;  // (the warning before the call said it)
        std::cerr << "zfncall: " << e.name << " reads " << name << " from " << columns[read]
                  << "; its row has the value in " << columns[k] << " only (write it in " << columns[read] << ")\n";
        return;
      }
  }
  // The row fills the column the function reads the parameter from, and the function found no value:
  // here it read another column of that row (PENALTY's value beside the text Custom).
  for (uint64_t r = 0; r < names->size64(); ++r) {
    std::string n;
    if (!names->get(r, n) || n != name) continue;
    std::vector<std::string> filled, empty;
    std::string shown;
    for (int k = 1; k <= 3; ++k)
      if (params->getColumn(base + k)->isValid(r)) {
        filled.emplace_back(columns[k]);
        if (shown.empty()) params->getColumn(base + k)->get(r, shown);
      } else {
        empty.emplace_back(columns[k]);
      }
    if (filled.empty() || empty.empty()) return;
    // (a row a note shows with this text names the columns it reads beside it: "(PENALTY,,2.5,Custom)")
    int given = 0;
    for (int k = 1; k <= 3; ++k)
      if (params->getColumn(base + k)->isValid(r)) given |= 1 << (k - 1);
    std::string text;
    if (given & 4) params->getColumn(base + 3)->get(r, text);
    for (const PrescribedRow& p : notedRows(stem, e.name, name)) {
      if ((p.filled & given) != given || p.filled == given || (!p.text.empty() && p.text != text)) continue;
      empty.clear();
      for (int k = 1; k <= 3; ++k)
        if ((p.filled & ~given) & (1 << (k - 1))) empty.emplace_back(columns[k]);
      break;
    }
    std::cerr << "zfncall: " << e.name << " read " << name << " from " << joinOr(empty)
              << ", where its row has no value (the row gives "
              << (filled.size() == 1 ? filled[0] : filled[0] + " and " + filled[1]) << " only: " << shown
              << "); describe's notes on " << name << " say what it reads there\n";
    return;
  }
}

// After a refusal whose value slot holds the parameter's name ("Value CATEGORY_COL of parameter
// CATEGORY_COL is invalid."): the values the rows of that parameter give, on standard error.
void explainNamedValue(const CatalogueEntry& e, const std::string& message, const InternalTable* params,
                       bool perGroup) {
  const std::string lead = "Value ", of = " of parameter ";
  const size_t at = message.find(lead), mid = at == std::string::npos ? at : message.find(of, at);
  if (mid == std::string::npos || !params) return;
  const std::string value = message.substr(at + lead.size(), mid - at - lead.size());
  if (value.empty() || message.compare(mid + of.size(), value.size() + 1, value + " ") != 0) return;
  const size_t base = perGroup ? 1 : 0;
  if (params->getColumnCount() < base + 4) return;
  static const char* columns[] = {"", "INTARGS", "DOUBLEARGS", "STRINGARGS"};
  std::string given;
  for (uint64_t r = 0; r < params->getColumn(base)->size64(); ++r) {
    std::string n;
    if (!params->getColumn(base)->get(r, n) || n != value) continue;
    std::string cells;
    for (int k = 1; k <= 3; ++k) {
      std::string v;
      if (params->getColumn(base + k)->isValid(r) && params->getColumn(base + k)->get(r, v))
        cells += (cells.empty() ? "" : ", ") + v + " in " + columns[k];
    }
    given += (given.empty() ? "" : "; ") + std::string("row ") + std::to_string(r + 1) + ": " +
             (cells.empty() ? std::string("no value") : cells);
  }
  if (given.empty()) return;
  std::cerr << "zfncall: " << e.name << " names no value of " << value << " in its refusal; the rows of " << value
            << " give: " << given << " (zfncall describe " << e.name << " shows the values it takes)\n";
}

// What keeps a range text from reading as "[start, step, end]" of numbers, as the searches read
// it: "" where none of these faults is found (a number an integer parameter cannot take, say).
std::string rangeTextFault(const std::string& text) {
  const auto trim = [](const std::string& s) {
    const size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
  };
  const std::string whole = trim(text);
  if (whole.size() < 2 || whole.front() != '[' || whole.back() != ']') return "it is not in brackets";
  if (trim(whole.substr(1, whole.size() - 2)).empty()) return "it holds no values";
  std::vector<std::string> items;
  for (size_t from = 1;;) {
    const size_t comma = whole.find(',', from);
    items.push_back(trim(whole.substr(from, (comma == std::string::npos ? whole.size() - 1 : comma) - from)));
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  if (items.size() != 3)
    return "it holds " + std::to_string(items.size()) + (items.size() == 1 ? " value" : " values") +
           " where a range holds 3";
  if (items[0].empty() || items[2].empty())
    return std::string("its ") + (items[0].empty() ? "start" : "end") + " is empty";
  const char* roles[] = {"start", "step", "end"};
  double v[3] = {0, 0, 0};
  for (size_t i = 0; i < 3; ++i) {
    if (items[i].empty()) continue;
    char* stop = nullptr;
    errno = 0;
    v[i] = std::strtod(items[i].c_str(), &stop);
    const std::string its = std::string("its ") + roles[i] + " ";
    if (stop == items[i].c_str() || *stop != '\0') return its + items[i] + " is no number";
    if (errno == ERANGE) return its + items[i] + " is beyond the range of a double";
    if (std::isnan(v[i])) return its + "is nan, which has no order";
  }
  if (!(v[0] <= v[2])) return "its end is not at or above its start";
  if (!items[1].empty() && !(v[1] > 0)) return "its step is not above 0";
  return "";
}

// After a function refused a text it could not read, with the library's message giving the text
// and nothing else ("Invalid value:identity, .": a search's candidate list or range): the parameter
// whose row holds the text and the form its name takes, on standard error. After a cluster model
// that names no algorithm ("algorithm  is not supported currently"): what the model lacks.
void explainUnreadText(const CatalogueEntry& e, const std::string& message, const InternalTable* params,
                       bool perGroup) {
  if (message.find("algorithm  is not supported currently") != std::string::npos) {
    std::cerr << "zfncall: " << e.name << ": the model names no algorithm (its JSON text has no \"Algorithm\" of "
              << "KMEANS, DBSCAN or SOM, the cluster models the assignment takes)\n";
    return;
  }
  const std::string lead = "Invalid value:", tail = ", .";
  const size_t at = message.find(lead);
  if (at == std::string::npos || message.size() < tail.size() ||
      message.compare(message.size() - tail.size(), tail.size(), tail) != 0 || !params)
    return;
  const std::string text = message.substr(at + lead.size(), message.size() - tail.size() - at - lead.size());
  const size_t base = perGroup ? 1 : 0;
  if (params->getColumnCount() < base + 4) return;
  const ColumnBase* names = params->getColumn(base);
  for (uint64_t r = 0; r < names->size64(); ++r) {
    std::string n, v;
    if (!names->get(r, n) || !params->getColumn(base + 3)->get(r, v) || v != text) continue;
    const auto ends = [&n](const std::string& s) {
      return n.size() > s.size() && n.compare(n.size() - s.size(), s.size(), s) == 0;
    };
    std::cerr << "zfncall: " << e.name << " could not read the value " << text << " of " << n;
    if (ends("_VALUES"))
      std::cerr << (text.size() > 1 && text.front() == '{' && text.back() == '}'
                        ? ": a _VALUES row takes a list in braces of values parted by commas, none of them empty"
                        : ": a _VALUES row takes a list in braces, \"{" + text + "}\"");
    else if (ends("_RANGE")) {
      const std::string fault = rangeTextFault(text);
      std::cerr << ": " << (fault.empty() ? "" : fault + "; ")
                << "a _RANGE row takes \"[start, step, end]\" in brackets, numbers with end not below start and a "
                << "step above 0 (a random search may leave the step out: \"[start, , end]\")";
    }
    std::cerr << "\n";
    return;
  }
}

// After a function refused two columns of different types that must have the same one (an
// output's ID column and its input's: "Data type of column ID and column ID should be the
// same", "The type of ID in the input table must be the same as ..."): the tables and the types,
// on standard error. An ID is an input's first column; an output's copy of it is a column its
// catalogue rows allow both as INTEGER and as text.
void explainSameTypeRefusal(const CatalogueEntry& e, const std::string& message, const CallArgs& args, int paramTable) {
  if (message.find("should be the same") == std::string::npos && message.find("must be the same") == std::string::npos)
    return;
  std::vector<std::string> inputs, outputs;
  std::optional<ColumnType> idType;
  for (size_t i = 0; i < e.parameters.size(); ++i) {
    const Parameter& p = e.parameters[i];
    const InternalTable* t = p.table && static_cast<int>(i) != paramTable ? args.table(i) : nullptr;
    if (!t || t->getColumnCount() == 0) continue;
    const Layout layout = tableLayout(t);
    if (p.input) {
      inputs.push_back(p.name + " " + layout[0].name + " " + columnTypeName(layout[0].type));
      if (!idType) idType = layout[0].type;
      continue;
    }
    const auto kinds = columnKinds(p, layout.size());
    for (size_t c = 0; c < layout.size() && c < kinds.size() && idType; ++c) {
      const bool copy = std::find(kinds[c].begin(), kinds[c].end(), "I") != kinds[c].end() &&
                        std::find(kinds[c].begin(), kinds[c].end(), "S") != kinds[c].end();
      if (copy && layout[c].type.code != idType->code)
        outputs.push_back(p.name + " " + layout[c].name + " " + columnTypeName(layout[c].type));
    }
  }
  if (inputs.empty() || outputs.empty()) return;
  // a refusal of the ID's type: it names the ID, or the ID column by its name
  const std::string idName = inputs.front().substr(inputs.front().find(' ') + 1);
  const bool ofId = message.find("type of ID") != std::string::npos || message.find("ID column") != std::string::npos ||
                    message.find("column " + idName.substr(0, idName.find(' ')) + " ") != std::string::npos;
  if (!ofId) return;
  const auto join = [](const std::vector<std::string>& v) {
    std::string s;
    for (size_t k = 0; k < v.size(); ++k) s += (k == 0 ? "" : k + 1 == v.size() ? " and " : ", ") + v[k];
    return s;
  };
  std::cerr << "zfncall: " << e.name
            << " copies the ID into its outputs, whose columns must have its type: " << join(inputs) << " (the ID), "
            << join(outputs) << " (an output's ID column takes its input's type without --layout)\n";
}

// After a nearest-neighbour entry refused the type of its label: which
// column it took, and the types each FUNCTIONALITY takes, on standard error.
// KNN_CV_ANY's first column is the ID only with HAS_ID 1 (its default); the
// other forms always take the first column as the ID.
void explainLabelRefusal(const CatalogueEntry& e, const std::string& message, const CallArgs& args, int paramTable) {
  const bool search = e.name == "KNN_CV_ANY";
  if (!(search || e.name == "KNN" || e.name == "KNN_ANY" || e.name == "KNN__OVERLOAD_3_2") ||
      message.find("dependent variable type does not match functionality") == std::string::npos)
    return;
  const int at = e.findParameter("TRAINING_DATA");
  const InternalTable* data = at >= 0 ? args.table(static_cast<size_t>(at)) : nullptr;
  const InternalTable* params = paramTable >= 0 ? args.table(static_cast<size_t>(paramTable)) : nullptr;
  int32_t hasId = 1, functionality = 0;
  if (search) parameterValue(params, "HAS_ID", 1, hasId);
  parameterValue(params, "FUNCTIONALITY", 1, functionality);
  const size_t first = hasId == 1 ? 1 : 0;
  if (!data || data->getColumnCount() <= first) return;
  size_t label = first;
  std::string dependent, why = !search      ? "the column after the ID (the first column)"
                               : hasId == 1 ? "the first column after the ID (HAS_ID 1, the default)"
                                            : "the first column (HAS_ID 0)";
  if (parameterValue(params, "DEPENDENT_VARIABLE", 3, dependent))
    for (size_t c = first; c < data->getColumnCount(); ++c)
      if (std::string(data->getColumn(c)->getName()) == dependent) {
        label = c;
        why = "the column DEPENDENT_VARIABLE names";
      }
  const Layout layout = tableLayout(data);
  std::cerr << "zfncall: " << e.name << " took the column " << layout[label].name << " ("
            << columnTypeName(layout[label].type) << ") of TRAINING_DATA as its label: " << why << "; FUNCTIONALITY "
            << functionality << (functionality == 1 ? " (regression)" : " (classification)") << " takes "
            << (functionality == 1 ? "a DOUBLE label, or an INTEGER one that CATEGORICAL_VARIABLE does not name"
                                   : "an INTEGER or VARCHAR label")
            << "; a DEPENDENT_VARIABLE row takes another column\n";
}

// "A, B and C".
std::string andList(const std::vector<std::string>& v) {
  std::string s;
  for (size_t k = 0; k < v.size(); ++k) s += (k == 0 ? "" : k + 1 == v.size() ? " and " : ", ") + v[k];
  return s;
}

// After a function refused its parameter table for having no rows: the parameters describe
// shows required, or that it wants one row though every parameter has a default.
void explainEmptyParameters(const std::string& stem, const CatalogueEntry& e, const std::string& message,
                            const InternalTable* params) {
  if (!params || params->size64() != 0 ||
      message.find("Input table " + std::string(params->getName()) + " is empty") == std::string::npos)
    return;
  const std::vector<std::string> required = requiredParameters(stem, e);
  if (!required.empty()) {
    std::cerr << "zfncall: " << e.name << " refuses a parameter table without rows; it needs a row of "
              << andList(required) << " (describe shows " << (required.size() == 1 ? "it" : "them") << " required)\n";
    return;
  }
  std::cerr << "zfncall: " << e.name << " refuses a parameter table without rows, though every parameter has a "
            << "default; give it one row of a parameter it reads\n";
}

// After a per-group (MASSIVE_) call that succeeded: the groups that failed, when its error
// table is not written (the call succeeds whichever groups fail): how many of the groups of the
// data, and the first one's error; a failure before any group ran (the error row of
// KIB_MASSIVE_PROCESSING_SPECIAL_GROUP_ID) is said as such.
void warnFailedGroups(const CatalogueEntry& e, const std::map<size_t, InternalTable*>& inputs, int paramTable,
                      const CallArgs& args, const std::map<size_t, size_t>& outputCells,
                      const std::map<size_t, std::string>& outFiles, bool printRest) {
  if (e.name.rfind("MASSIVE_", 0) != 0) return;
  for (const auto& [i, k] : outputCells) {
    if (!sameText(e.parameters[i].name, "ErrorMsgTBL") || outFiles.count(i) || printRest) continue;
    const InternalTable* errors = args.table(k);
    if (!errors || errors->getColumnCount() < 4 || errors->size64() == 0) return;
    std::string firstGroup, firstMessage;
    int32_t firstCode = 0;
    errors->getColumn(0)->get(0, firstGroup);
    errors->getColumn(2)->get(0, firstCode);
    errors->getColumn(3)->get(0, firstMessage);
    std::cerr << "zfncall: warning: " << e.name;
    if (firstGroup == "KIB_MASSIVE_PROCESSING_SPECIAL_GROUP_ID") {
      std::cerr << " ran no group: " << firstCode << " \"" << firstMessage << "\"";
    } else {
      std::set<std::string> failed, groups;
      for (uint64_t r = 0; r < errors->size64(); ++r) failed.insert(groupIdOf(errors->getColumn(0), r));
      for (const auto& [j, t] : inputs) {
        if (static_cast<int>(j) == paramTable || !e.parameters[j].input || !t || t->getColumnCount() == 0) continue;
        const ColumnBase* c = t->getColumn(0);
        for (uint64_t r = 0; r < c->size64(); ++r) groups.insert(groupIdOf(c, r));
      }
      std::cerr << ": " << failed.size() << " of " << std::max(groups.size(), failed.size()) << " group"
                << (std::max(groups.size(), failed.size()) == 1 ? "" : "s") << " failed (the first, group "
                << (firstGroup.empty() ? std::string("(empty id)") : firstGroup) << ": " << firstCode << " \""
                << firstMessage << "\")";
    }
    std::cerr << "; the call succeeds, and --out " << e.parameters[i].name << "=FILE writes the error rows\n";
    return;
  }
}

// The input tables of a call other than its parameter table that have no rows, by name.
std::vector<std::string> emptyDataTables(const CatalogueEntry& e, const CallArgs& args, int paramTable) {
  std::vector<std::string> out;
  for (size_t i = 0; i < e.parameters.size(); ++i) {
    if (!e.parameters[i].input || !e.parameters[i].table || static_cast<int>(i) == paramTable) continue;
    const InternalTable* t = args.table(i);
    if (t && t->size64() == 0) out.push_back(e.parameters[i].name);
  }
  return out;
}

// Whether `value` is a member of the set of valid values describe shows ("{RMSE,MAE}"). (A range is
// not settled here: the message rounds a number, 1.0000001 as "1".)
bool amongShownValues(const std::string& valid, const std::string& value) {
  if (valid.size() < 2 || valid.front() != '{' || valid.back() != '}') return false;
  const std::string inner = valid.substr(1, valid.size() - 2);
  for (size_t at = 0; at <= inner.size();) {
    size_t next = inner.find(',', at);
    if (next == std::string::npos) next = inner.size();
    std::string item = inner.substr(at, next - at);
    const size_t first = item.find_first_not_of(" '"), last = item.find_last_not_of(" '");
    if (first != std::string::npos && item.substr(first, last - first + 1) == value) return true;
    at = next + 1;
  }
  return false;
}

// The value a call gives a parameter: its first row's value cells, as written ("1" of a row
// "ALPHA_MIN,,1,"), and "(its row)"; else the default describe shows and "(its default)";
// empty when neither gives one.
std::string givenValue(const CatalogueEntry& e, const std::string& stem, const std::string& name,
                       const InternalTable* params, bool perGroup) {
  const size_t col = perGroup ? 1 : 0;
  if (params && params->getColumnCount() > col) {
    for (uint64_t r = 0; r < params->getColumn(col)->size64(); ++r) {
      std::string row;
      if (!params->getColumn(col)->get(r, row) || row != name) continue;
      std::string cells;
      for (size_t v = 0; v < 3 && col + 1 + v < params->getColumnCount(); ++v) {
        std::string cell;
        if (params->getColumn(col + 1 + v)->isValid(r) && params->getColumn(col + 1 + v)->get(r, cell))
          cells += (cells.empty() ? "" : " and ") + cell;
      }
      if (!cells.empty()) return cells + " (its row)";
    }
  }
  const std::string shown = appliedDefault(stem, e, name);
  return shown.empty() ? std::string() : shown + " (its default)";
}

// After a refused value the message leaves without the valid ones ("Value [exact] of parameter
// TIE_METHOD is invalid. "): the valid values describe shows, and where another parameter sets
// a bound of them ("[ALPHA_MIN,1]"), the values the call gives both (the message's value is
// rounded: 0.9999999999 shows as 1).
void explainInvalidValue(const CatalogueEntry& e, const std::string& stem, const std::string& message,
                         const InternalTable* params, bool perGroup) {
  const std::string lead = "Value ", of = " of parameter ", tail = " is invalid.";
  const size_t at = message.find(lead), ofAt = message.find(of), end = message.find(tail);
  if (at == std::string::npos || ofAt == std::string::npos || end == std::string::npos || ofAt < at || end < ofAt)
    return;
  const std::string rest = message.substr(end + tail.size());
  if (rest.find_first_not_of(" ") != std::string::npos) return;  // the message gives its own reason
  std::string value = message.substr(at + lead.size(), ofAt - at - lead.size());
  if (value.size() >= 2 && value.front() == '[' && value.back() == ']') value = value.substr(1, value.size() - 2);
  const std::string name = message.substr(ofAt + of.size(), end - ofAt - of.size());
  if (value.empty() || value == "NULL") return;
  const std::string valid = shownValidValues(stem, e, name);
  if (valid.empty()) return;
  if (amongShownValues(valid, value)) {
    // (a value describe shows as valid, refused with the call's other rows or data: the notes say when)
    std::cerr << "zfncall: " << e.name << " refused " << name << " " << value << ", one of describe's valid values "
              << valid << ", with this call's other rows or data: zfncall describe " << e.name << " says under " << name
              << " where it is refused\n";
    return;
  }
  std::cerr << "zfncall: " << e.name << " takes " << name << " in " << valid << " (describe's valid values); " << value
            << " is not one of them";
  // (the parameters a bound names: "here ALPHA_MIN is 1 (its row) and ALPHA_MAX 0.9999999999 (its default)")
  std::vector<std::string> bounds;
  for (size_t at = 0; at < valid.size();) {
    const size_t from = valid.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ", at);
    if (from == std::string::npos) break;
    size_t to = valid.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_", from);
    if (to == std::string::npos) to = valid.size();
    const std::string bound = valid.substr(from, to - from);
    const auto& documented = documentedParameters(e);
    if (bound != name &&
        std::any_of(documented.begin(), documented.end(), [&](const auto& d) { return d.name == bound; }))
      bounds.push_back(bound);
    at = to;
  }
  if (!bounds.empty()) {
    std::vector<std::string> said;
    for (const std::string& n : bounds) {
      const std::string v = givenValue(e, stem, n, params, perGroup);
      if (!v.empty()) said.push_back(n + " is " + v);
    }
    const std::string own = givenValue(e, stem, name, params, perGroup);
    if (!own.empty()) said.push_back(name + " " + own);
    if (!said.empty()) std::cerr << "; here " << andList(said);
  }
  std::cerr << "\n";
}

// After a search refused a call without a parameter it needs ("Could not find parameter
// EVALUATION_METRIC"): the row to write, and a given row of a like name that does not serve.
void explainMissingParameter(const CatalogueEntry& e, const std::string& stem, const std::string& message,
                             const InternalTable* params, bool perGroup) {
  const std::string lead = "Could not find parameter ";
  const size_t at = message.find(lead);
  if (at == std::string::npos) return;
  std::string name = message.substr(at + lead.size());
  name = name.substr(0, name.find_first_of(" .\n"));
  if (name.empty()) return;
  std::string type;
  for (const auto& d : documentedParameters(e))
    if (d.name == name)
      for (const auto& [k, v] : d.items)
        if (k == "dataType") type = v;
  static const char* const kRows[] = {"", "NAME,VALUE,,", "NAME,,VALUE,", "NAME,,,VALUE"};
  const int column = readValueColumn(stem, e.name, name, type);
  std::string row = column >= 1 && column <= 3 ? kRows[column] : "NAME,...";
  row.replace(0, 4, name);
  // a row given under another name of the same last word (CV_METRIC for EVALUATION_METRIC)
  std::string like, likeValue;
  const size_t cut = name.rfind('_');
  const size_t base = perGroup ? 1 : 0;
  if (cut != std::string::npos && params && params->getColumnCount() >= base + 4) {
    const std::string word = name.substr(cut);
    const ColumnBase* names = params->getColumn(base);
    for (uint64_t r = 0; r < names->size64() && like.empty(); ++r) {
      std::string n;
      if (!names->get(r, n) || n == name || n.size() <= word.size() ||
          n.compare(n.size() - word.size(), word.size(), word) != 0)
        continue;
      like = n;
      for (int k = 3; k >= 1 && likeValue.empty(); --k) params->getColumn(base + k)->get(r, likeValue);
    }
  }
  const size_t value = row.find("VALUE");
  if (!likeValue.empty() && value != std::string::npos) row.replace(value, 5, likeValue);
  std::cerr << "zfncall: " << e.name << " needs the parameter row " << name << " here: write " << row;
  if (!like.empty()) std::cerr << " (the row " << like << " it was given is not read for " << name << ")";
  std::cerr << "\n";
}

// After a prediction said its model table is empty: the input tables that are.
void explainEmptyModelTable(const CatalogueEntry& e, const std::string& message, const CallArgs& args, int paramTable) {
  if (message.find("Model table is empty and state ID is not provided.") == std::string::npos) return;
  const std::vector<std::string> empty = emptyDataTables(e, args, paramTable);
  if (empty.empty()) return;
  std::cerr << "zfncall: " << e.name << ": the input table" << (empty.size() == 1 ? " " : "s ") << andList(empty)
            << (empty.size() == 1 ? " is" : " are") << " empty (no rows); a prediction needs rows to predict and "
            << "a model of rows or a STATE_ID row naming a kept model\n";
}

// After CHISQTESTFIT's bare internal error (its reason goes to the trace alone): the sum of the
// proportions, when they are what it refused.
void explainProportionSum(const CatalogueEntry& e, const std::string& message, const CallArgs& args, int paramTable) {
  if (e.name.rfind("CHISQTESTFIT", 0) != 0) return;
  const std::string bare = "Internal error.";
  if (message.size() < bare.size() || message.compare(message.size() - bare.size(), bare.size(), bare) != 0) return;
  const InternalTable* data = nullptr;
  for (size_t i = 0; i < e.parameters.size() && !data; ++i)
    if (e.parameters[i].table && e.parameters[i].input && static_cast<int>(i) != paramTable) data = args.table(i);
  if (!data || data->getColumnCount() < 3) return;
  const auto* p = data->getColumn(2);
  long double sum = 0;
  for (uint64_t r = 0; r < data->size64(); ++r) {
    double v = 0;
    if (p->isValid(r) && p->get(r, v)) sum += v;
  }
  // the test's own tolerance: three times the double epsilon
  if (std::fabs(static_cast<double>(sum) - 1.0) <= 6.661338147750939e-16) return;
  std::ostringstream said;
  said.precision(17);
  said << static_cast<double>(sum);
  std::cerr << "zfncall: " << e.name << ": the proportions (column " << p->getName() << " of " << data->getName()
            << ") sum to " << said.str() << "; they must sum to 1 within 6.661338147750939e-16\n";
}

// After a refusal of NULL cells ("Column X in table DATA contains NULL value(s). Remove such rows
// or set corresponding parameters."): which rows hold them, and the parameters of the entry that
// take such rows, or that it has none.
void explainNullCells(const CatalogueEntry& e, const std::string& stem, const std::string& message,
                      const CallArgs& args) {
  const std::string mark = " contains NULL value(s).", in = " in table ";
  const size_t end = message.find(mark), tab = message.rfind(in, end);
  if (end == std::string::npos || tab == std::string::npos) return;
  const std::string table = message.substr(tab + in.size(), end - tab - in.size());
  const size_t col = message.rfind("Column ", tab);
  std::string column = col == std::string::npos ? std::string() : message.substr(col + 7, tab - col - 7);
  const int idx = e.findParameter(table);
  std::string rows;
  if (idx >= 0 && e.parameters[idx].table && e.parameters[idx].input) {
    const InternalTable* t = args.table(static_cast<size_t>(idx));
    // a message that names the table alone ("Column $COL$ in table ..."): the first column holding one
    if (column == "$COL$") {
      column.clear();
      for (size_t c = 0; t && c < t->getColumnCount() && column.empty(); ++c)
        for (uint64_t r = 0; r < t->size64() && column.empty(); ++r)
          if (t->getColumn(c)->isNull(r)) column = t->getColumn(c)->getName();
    }
    uint64_t count = 0, first = 0;
    for (uint64_t r = 0; t && r < t->size64(); ++r) {
      bool null = false;
      for (size_t c = 0; c < t->getColumnCount(); ++c)
        if ((column.empty() || std::string(t->getColumn(c)->getName()) == column) && t->getColumn(c)->isNull(r))
          null = true;
      if (null && count++ == 0) first = r;
    }
    if (count > 0)
      rows = std::to_string(count) + (count == 1 ? " row" : " rows") + " of " + table + " (the first: row " +
             std::to_string(first + 1) + ") hold" + (count == 1 ? "s" : "") + " a NULL" +
             (column.empty() ? std::string() : " in " + column);
  }
  // the parameters describe lists (documented, or read) whose names speak of missing values
  std::vector<std::string> handling;
  const auto aboutNulls = [](const std::string& name) {
    return name.find("MISSING") != std::string::npos || name.find("NULL") != std::string::npos ||
           name.find("IMPUTATION") != std::string::npos;
  };
  for (const auto& d : documentedParameters(e))
    if (aboutNulls(d.name)) handling.push_back(d.name);
  for (const auto& [name, column] : undocumentedParametersRead(stem, e.name))
    if (aboutNulls(name) && std::find(handling.begin(), handling.end(), name) == handling.end())
      handling.push_back(name);
  std::cerr << "zfncall: " << e.name << ": " << (rows.empty() ? "" : rows + "; ");
  if (handling.empty())
    std::cerr << "describe lists no parameter of " << e.name << " for NULL cells: remove those rows, or fill them "
              << "first (MISSING_VALUE_HANDLING_ANY)\n";
  else
    std::cerr << "the parameters describe lists for missing values: " << andList(handling) << "\n";
}

// Lines after a call that succeeded with a result a common input turned into something else
// than its user most likely meant: what the call did, in one line each.
//  - NUMBERPERIODS without rows: a balance at or above FUTURE counts 0 periods (a loan in the
//    usual signs, PRESENT above 0 and PAYMENT below);
//  - MISSING_VALUE_HANDLING_ANY: the columns whose NULLs it filled (a label among them, too);
//  - COXPH_ANY: the rows of DATA it left out (STATS' n below the rows given).
void sayWhatTheCallDid(const CatalogueEntry& e, const CallArgs& args, const std::map<size_t, ColumnBase*>& columns,
                       const std::map<size_t, size_t>& outputCells) {
  const auto output = [&](const std::string& name) -> const InternalTable* {
    const int idx = e.findParameter(name);
    const auto cell = idx >= 0 ? outputCells.find(static_cast<size_t>(idx)) : outputCells.end();
    return cell != outputCells.end() ? args.table(cell->second) : nullptr;
  };
  const auto input = [&](const std::string& name) -> const InternalTable* {
    const int idx = e.findParameter(name);
    return idx >= 0 && e.parameters[idx].input && e.parameters[idx].table ? args.table(static_cast<size_t>(idx))
                                                                          : nullptr;
  };
  if (e.name == "NUMBERPERIODS") {
    const InternalTable* result = output("result");
    if (!result || result->size64() != 0) return;
    const auto cell = [&](const std::string& name, double& v) {
      for (const auto& [i, c] : columns)
        if (shortName(e.parameters[i].name) == name) return c->size64() > 0 && c->get(0, v);
      return false;
    };
    double rate = 0, present = 0, payment = 0, future = 0;
    if (!cell("RATE", rate) || !cell("PRESENT", present) || !cell("PAYMENT", payment)) return;
    if (!cell("FUTURE", future)) future = 0;
    if (rate == 0 || present < future) return;
    std::cerr << "zfncall: warning: NUMBERPERIODS wrote no rows: PRESENT " << present << " is not below FUTURE "
              << future << ", which counts 0 periods; the count runs in the signs of a saving, so a loan being paid "
              << "down is PRESENT " << -present << " and PAYMENT " << -payment << "\n";
    return;
  }
  if (e.name == "MISSING_VALUE_HANDLING_ANY") {
    const InternalTable* data = input("DATA");
    const InternalTable* result = output("RESULT");
    if (!data || !result) return;
    if (result->size64() != data->size64()) {
      std::cerr << "zfncall: MISSING_VALUE_HANDLING_ANY deleted " << data->size64() - result->size64() << " of "
                << data->size64() << " rows of DATA that held a NULL\n";
      return;
    }
    std::vector<std::string> filled;
    for (size_t c = 0; c < data->getColumnCount(); ++c) {
      const std::string name = std::string(data->getColumn(c)->getName());
      const ColumnBase* to = nullptr;
      for (size_t k = 0; k < result->getColumnCount() && !to; ++k)
        if (std::string(result->getColumn(k)->getName()) == name) to = result->getColumn(k);
      if (!to) continue;
      uint64_t count = 0;
      for (uint64_t r = 0; r < data->size64(); ++r) count += data->getColumn(c)->isNull(r) && !to->isNull(r) ? 1 : 0;
      if (count) filled.push_back(name + " (" + std::to_string(count) + ")");
    }
    if (filled.empty()) return;
    std::cerr << "zfncall: MISSING_VALUE_HANDLING_ANY filled the NULLs of the column"
              << (filled.size() == 1 ? " " : "s ") << andList(filled)
              << "; a row [column]_IMPUTATION_TYPE,0,, keeps a column's NULLs (a label's, for a "
              << "trainer that refuses or leaves out NULL labels)\n";
    return;
  }
  if (e.name == "COXPH_ANY") {
    const InternalTable* data = input("DATA");
    const InternalTable* stats = output("STATS");
    if (!data || !stats || stats->getColumnCount() < 2) return;
    for (uint64_t r = 0; r < stats->size64(); ++r) {
      std::string name, value;
      if (!stats->getColumn(0)->get(r, name) || name != "n" || !stats->getColumn(1)->get(r, value)) continue;
      char* stop = nullptr;
      const double n = std::strtod(value.c_str(), &stop);
      if (stop == value.c_str() || !(n >= 0) || n >= static_cast<double>(data->size64())) return;
      const uint64_t left = data->size64() - static_cast<uint64_t>(n);
      uint64_t nulls = 0;  // the rows with a NULL after the ID
      for (uint64_t row = 0; row < data->size64(); ++row) {
        bool null = false;
        for (size_t c = 1; c < data->getColumnCount() && !null; ++c) null = data->getColumn(c)->isNull(row);
        nulls += null ? 1 : 0;
      }
      std::cerr << "zfncall: warning: COXPH_ANY left out the " << left << " of " << data->size64() << " rows of DATA"
                << (nulls == left ? " that hold a NULL" : "") << " (STATS' n is " << value << ")\n";
      return;
    }
  }
}

// Before a Kaplan-Meier call whose status column holds 1 and 2 only, with EVENT_INDICATOR 1 (the
// default): that status 1 counts as the event, where R's coding (1 censored, 2 dead) means 2.
void warnStatusCoding(const CatalogueEntry& e, const std::map<size_t, InternalTable*>& tables, int paramTable) {
  if (e.name != "KMSURV_ANY") return;
  const auto [params, data] = paramsAndData(e, tables, paramTable);
  if (!data || data->getColumnCount() < 2 || data->getColumn(1)->getValueType() != KoltTypes::TYPE_INT) return;
  int32_t indicator = 1;
  const bool given = parameterValue(params, "EVENT_INDICATOR", 1, indicator);
  if (indicator != 1) return;
  const ColumnBase* status = data->getColumn(1);
  uint64_t ones = 0, twos = 0;
  for (uint64_t r = 0; r < status->size64(); ++r) {
    int32_t v = 0;
    if (status->isNull(r) || !status->get(r, v)) continue;
    if (v != 1 && v != 2) return;
    (v == 1 ? ones : twos) += 1;
  }
  if (ones == 0 || twos == 0) return;
  std::cerr << "zfncall: warning: KMSURV_ANY counts the " << ones << " rows of status 1 as events and the " << twos
            << " rows of status 2 as censored (EVENT_INDICATOR 1" << (given ? "" : ", the default")
            << "); every status of " << status->getName() << " is 1 or 2, as in R's coding of 1 censored and 2 "
            << "dead, for which the row EVENT_INDICATOR,2,, counts the deaths\n";
}

// A parameter table read from a file has the columns a host's parameter
// table has, and every row names its parameter. A search's selected
// parameters (its PARAM_NAME, INT_VALUE, DOUBLE_VALUE, STRING_VALUE output)
// are such a table too: the same four columns by position, whose types the
// input type check holds; value columns named in another order are refused.
void checkParameterTable(const Parameter& p, const Layout& layout, const InternalTable* t) {
  if (!hasParameterTableColumns(p)) return;
  const size_t nameColumn = parameterTableHeader(p).rfind("GROUP_ID,", 0) == 0 ? 1 : 0;
  const std::string want = "NAME,INTARGS,DOUBLEARGS,STRINGARGS";
  const std::string selected = "PARAM_NAME,INT_VALUE,DOUBLE_VALUE,STRING_VALUE";
  if (layout.size() != nameColumn + 4) return;  // the table's type check names it
  std::string have;
  for (size_t c = nameColumn; c < layout.size(); ++c) have += (have.empty() ? "" : ",") + layout[c].name;
  if (have != want && have != selected)
    throw UsageError(p.name + ": the columns of a parameter table are " + (nameColumn ? "a group column, " : "") +
                     want + ", not " + have + " (a search's selected parameters, " + selected +
                     ", are taken as they are)");
  const ColumnBase* names = t->getColumn(nameColumn);
  for (uint64_t r = 0; r < names->size64(); ++r) {
    std::string n;
    if (!names->get(r, n) || n.empty()) throw UsageError(p.name + ": row " + std::to_string(r + 1) + " has no NAME");
  }
}

// An empty parameter table for an entry whose parameters are all optional.
Layout emptyParameterLayout(const Parameter& p) {
  Layout l;
  const std::string header = parameterTableHeader(p);
  const ColumnType kinds[] = {{kCodeString, 0, 0}, {kCodeInt, 0, 0}, {kCodeDouble, 0, 0}, {kCodeString, 0, 0}};
  size_t pos = 0, k = 0;
  const bool group = header.rfind("GROUP_ID,", 0) == 0;
  while (pos <= header.size()) {
    size_t comma = header.find(',', pos);
    std::string name = header.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    ColumnType t = group && k == 0 ? ColumnType{kCodeString, 0, 0} : kinds[(group ? k - 1 : k) % 4];
    l.push_back({name, t});
    ++k;
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  return l;
}

// With the progress line on, the parameter table gets the row through which
// a database host asks for progress reports (PROGRESS_INDICATOR_ID, id
// "zfncall"), unless it has one: the trainers that report their stages then
// hand them to the host, and the line shows them.
void addProgressIndicatorRow(InternalTable* params) {
  if (params->getColumnCount() < 4 || !KoltTypes::isTextCode(params->getColumn(0)->getValueType()) ||
      !KoltTypes::isTextCode(params->getColumn(3)->getValueType()))
    return;
  const uint64_t rows = params->size64();
  for (uint64_t r = 0; r < rows; ++r) {
    std::string name;
    if (params->getColumn(0)->get(r, name) && name == "PROGRESS_INDICATOR_ID") return;
  }
  for (size_t c = 0; c < params->getColumnCount(); ++c) params->getColumn(c)->resize(rows + 1);
  params->getColumn(0)->set(rows, "PROGRESS_INDICATOR_ID");
  params->getColumn(3)->set(rows, "zfncall");
}

// An output's names made distinct, so that its CSV header reads back: a name
// an earlier column has gets "_2" (or the next number no column has), as the
// data column ID beside MULTIVARSTAT's ID column of row names.
void makeNamesDistinct(Layout& layout) {
  std::set<std::string> all, seen;
  for (const auto& c : layout) all.insert(c.name);
  for (auto& c : layout) {
    if (seen.insert(c.name).second) continue;
    std::string name;
    for (int k = 2; name.empty() || all.count(name); ++k) name = c.name + "_" + std::to_string(k);
    c.name = name;
    all.insert(name);
    seen.insert(name);
  }
}

// The entry with the pattern the function takes in each input table where it differs from the
// catalogue's rows (data/codes.tsv's "columns" rows) in place of those rows.
CatalogueEntry withTakenColumns(const std::string& stem, const CatalogueEntry& found) {
  CatalogueEntry e = found;
  for (Parameter& p : e.parameters) {
    const std::string taken = p.input && p.table ? takenColumns(stem, e.name, p.name) : std::string();
    if (taken.empty() || p.columns.empty()) continue;
    ParamRow row = p.columns.front();
    row.typeCode = ZFN_TYPE_PATTERN;
    row.text = taken;
    p.columns = {row};
  }
  return e;
}

// The output that holds what the entry makes, its model or its result: the first model table
// its documentation names ("MODEL", "JSONMODEL(PMMLMODEL)": the one outside the parentheses,
// written on request only), else its output RESULT or RESULTS; empty when none.
std::string modelOrResultOutput(const CatalogueEntry& e) {
  std::set<std::string> outputs;
  for (const auto& p : e.parameters)
    if (p.table && !p.input) outputs.insert(p.name);
  for (const auto& [k, v] : e.properties) {
    if (k != e.name + ".general.modelTable") continue;
    std::string name;
    int depth = 0;
    for (const char c : v + ",") {
      if (c == '(' || c == ')') depth += c == '(' ? 1 : -1;
      if (depth == 0 && (c == ',' || c == '(')) {
        if (outputs.count(name)) return name;
        name.clear();
      } else if (depth == 0 && c != ' ' && c != ')') {
        name += c;
      }
    }
  }
  for (const char* name : {"RESULT", "RESULTS"})
    if (outputs.count(name)) return name;
  return {};
}

}  // namespace

int cmdCall(const CallOptions& o, zfnhost::Plugin* loaded) {
  std::unique_ptr<zfnhost::Plugin> own;
  zfnhost::Plugin* plugin = loaded ? loaded : (own = loadPlugin(o.lib)).get();
  // The plug-in as zfncall's data tables know it (by what it is, not by its file's name).
  const std::string stem = libraryKey(*plugin);
  // The lines a function writes to the host's standard output while it runs
  // go to standard error: standard output carries the results.
  qtk::setStandardOutput(&std::cerr);
  // The calling connection of planning calls (owner, grants, kernels from the environment).
  zfnhost::test::setupPlanningFromEnvironment();
  for (const auto& s : o.registered) {
    auto [name, file] = splitAssignment(s, "--register");
    try {
      zfnhost::registerCsvTable(name, file);
    } catch (const std::exception& x) {
      throw UsageError("--register " + name + ": " + x.what());
    }
  }
  // The entry with the column types the function takes in an input where they differ from its
  // catalogue rows: the table is read and checked by them.
  const CatalogueEntry e = withTakenColumns(stem, findEntry(*plugin, o.lib, o.fn));
  const std::string& fn = e.name;

  auto names = [&](auto pred) {
    std::vector<std::string> v;
    for (const auto& p : e.parameters)
      if (pred(p)) v.push_back(p.name);
    return v;
  };
  auto list = [](const std::vector<std::string>& v) {
    std::string s;
    for (const auto& n : v) s += (s.empty() ? "" : ", ") + n;
    return s.empty() ? std::string("none") : s;
  };
  // NAME=VALUE options: each NAME a parameter that `accept` allows.
  auto collect = [&](const std::vector<std::string>& given, const char* option, auto accept, const char* what) {
    std::map<size_t, std::string> m;
    for (const auto& s : given) {
      auto [name, value] = splitAssignment(s, option);
      int idx = resolveParameter(e, name);
      if (idx < 0 && !pairedInputName(stem, fn, name).empty())
        idx = resolveParameter(e, pairedInputName(stem, fn, name));
      if (idx < 0 || !accept(e.parameters[idx]))
        throw UsageError(std::string(option) + " " + name + ": " + fn + " has no " + what + " of that name (" +
                         list(names(accept)) + ")");
      if (!m.emplace(static_cast<size_t>(idx), value).second)
        throw UsageError(std::string(option) + " " + name + " is given twice");
    }
    return m;
  };
  auto isInput = [](const Parameter& p) { return p.input && (p.table || p.column); };
  auto isOutput = [](const Parameter& p) { return !p.input && p.table; };
  auto isTable = [](const Parameter& p) { return p.table; };
  auto isScalar = [](const Parameter& p) { return p.scalar() && p.input; };
  auto inFiles = collect(o.ins, "--in", isInput, "input table or column");
  auto outFiles = collect(o.outs, "--out", isOutput, "output table");
  auto layoutTexts = collect(o.layouts, "--layout", isTable, "table");
  auto scalarValues = collect(o.scalars, "--scalar", isScalar, "scalar parameter");

  // Standard input and output serve one file each.
  size_t stdinUses = o.columnsFile == kStdio ? 1 : 0, stdoutUses = 0;
  for (const auto& [i, f] : inFiles)
    if (f == kStdio) ++stdinUses;
  if (stdinUses > 1) throw UsageError("standard input (\"-\") can serve one --in or --columns only");
  if (stdinUses && o.stdinTaken) throw UsageError("standard input (\"-\") holds the calls of run; name a file");
  for (const auto& [i, f] : outFiles)
    if (f == kStdio) ++stdoutUses;
  if (stdoutUses > 1) throw UsageError("standard output (\"-\") can take one --out only");
  if (stdoutUses && o.printAll)
    throw UsageError("--print-all prints to standard output, which --out ...=- already takes");

  // Every input must come from somewhere; a parameter table may be left out
  // when describe shows no parameter required.
  const int paramTable = parameterTableIndex(e);
  const bool needsRow =
      paramTable >= 0 && parameterNote(stem, e.name, e.parameters[paramTable].name).rfind(kNeedsRow, 0) == 0;
  const std::vector<std::string> required = requiredParameters(stem, e);
  bool emptyParams = false;
  std::vector<std::string> missing;
  for (size_t i = 0; i < e.parameters.size(); ++i) {
    const Parameter& p = e.parameters[i];
    if (!isInput(p) || inFiles.count(i) || (p.column && !o.columnsFile.empty())) continue;
    if (static_cast<int>(i) == paramTable && required.empty() && !needsRow) {
      emptyParams = true;
      continue;
    }
    missing.push_back(p.name);
  }
  if (!missing.empty()) {
    std::string msg = fn + " takes " + std::to_string(names(isInput).size()) + " inputs (" + list(names(isInput)) +
                      "), " + std::to_string(inFiles.size()) + " given; missing --in for " + list(missing);
    if (paramTable >= 0 && std::find(missing.begin(), missing.end(), e.parameters[paramTable].name) != missing.end())
      msg += required.empty()
                 ? " (it refuses a parameter table without rows, though every parameter has a default: one row of "
                   "a parameter it reads serves)"
                 : " (it sets the required parameters " + list(required) + ")";
    throw UsageError(msg);
  }
  for (size_t i = 0; i < e.parameters.size(); ++i)
    if (e.parameters[i].scalar() && e.parameters[i].input && !scalarValues.count(i))
      throw UsageError(fn + " needs --scalar " + e.parameters[i].name + "=VALUE");

  std::map<size_t, Layout> userLayouts;
  for (const auto& [idx, text] : layoutTexts) {
    try {
      userLayouts[idx] = parseLayoutText(text);
    } catch (const LayoutError& x) {
      throw UsageError("--layout " + e.parameters[idx].name + ": " + x.what());
    }
  }

  // Output files are checked before anything is read.
  {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& [i, f] : outFiles)
      if (f != kStdio) files.emplace_back("--out " + e.parameters[i].name, f);
    if (!o.jobsFile.empty()) files.emplace_back("--jobs", o.jobsFile);
    if (!o.allocatorsFile.empty()) files.emplace_back("--allocators", o.allocatorsFile);
    OutputSet::check(files);
  }

  // The timeout counts from here: reading the inputs (a pipe whose writer
  // never comes) is part of the call's time.
  std::optional<InputDeadline> inputDeadline;
  inputDeadline.emplace(fn, o.timeout);
  const uint64_t readLimit = o.memoryLimit != 0 ? o.memoryLimit : qtk::allocator::global_allocator().limit();
  ObjectGuard guard;
  std::map<size_t, InternalTable*> tables;
  std::map<size_t, ColumnBase*> columns;
  std::map<std::string, Layout> inputLayouts;
  std::map<std::string, std::shared_ptr<const CsvText>> texts;
  auto text = [&](const std::string& file) -> const CsvText& {
    auto it = texts.find(file);
    if (it == texts.end()) it = texts.emplace(file, CsvText::open(file, readLimit)).first;
    return *it->second;
  };

  // Inputs.
  for (size_t i = 0; i < e.parameters.size(); ++i) {
    const Parameter& p = e.parameters[i];
    if (!isInput(p)) continue;
    try {
      if (p.table) {
        Layout layout;
        InternalTable* t = nullptr;
        if (!inFiles.count(i)) {  // parameters all optional
          layout = emptyParameterLayout(p);
          t = createTable(p.name, layout);
        } else {
          auto ul = userLayouts.find(i);
          const CsvText& csv = text(inFiles[i]);
          const size_t told = csv.warnings().size();
          t = readCsvTable(p.name, csv, &p, ul != userLayouts.end() ? &ul->second : nullptr, &layout);
          const std::vector<std::string> warnings = csv.warnings();
          // A parameter table's group ids are compared as text: a text one among numbers is
          // KIB_MASSIVE_PROCESSING_SPECIAL_GROUP_ID or an id of its own, not a value read wrong.
          for (size_t w = told; w < warnings.size() && !o.quiet; ++w)
            if (static_cast<int>(i) != paramTable) std::cerr << "zfncall: warning: " << warnings[w] << "\n";
        }
        guard.tables.push_back(t);
        tables[i] = t;
        if (static_cast<int>(i) == paramTable && inFiles.count(i)) checkParameterTable(p, layout, t);
        checkInputTypes(p, layout);
        inputLayouts[p.name] = layout;
      } else {
        auto f = inFiles.find(i);
        const std::string& file = f != inFiles.end() ? f->second : o.columnsFile;
        const CsvText& csv = text(file);
        const std::vector<std::string> header = csvHeader(csv);
        size_t at = header.size();
        for (size_t c = 0; c < header.size() && at == header.size(); ++c) {
          std::string name;
          try {
            name = splitTypedHeader(header[c]).first;
          } catch (const CsvError& x) {
            throw CsvError(csv.source() + " line 1: " + x.what());
          }
          if (name == shortName(p.name) || name == p.name) at = c;
        }
        if (at == header.size() && f != inFiles.end() && header.size() == 1) at = 0;
        if (at == header.size())
          throw CsvError(csv.source() + ": no column " + shortName(p.name) + " for " + kindName(p) + " " + p.name);
        ColumnType type;
        try {
          type = explicitColumnType(p.valueType, p.sqlType, p.size);
        } catch (const LayoutError& x) {
          throw UsageError("input column " + p.name + ": " + x.what());
        }
        std::vector<CsvColumnPlan> plans(header.size());
        for (auto& plan : plans) plan.mode = CsvColumnPlan::Mode::Skip;
        plans[at] = {CsvColumnPlan::Mode::Fixed, shortName(p.name), type, {}};
        auto cols = readCsvColumns(csv, plans);
        guard.columns.push_back(cols[at]);
        columns[i] = cols[at];
      }
    } catch (const CsvError& x) {
      throw UsageError(kindName(p) + " " + p.name + ": " + x.what());
    }
  }
  if (!o.quiet && paramTable >= 0 && tables.count(static_cast<size_t>(paramTable)) && !emptyParams) {
    const bool perGroup = parameterTableHeader(e.parameters[paramTable]).rfind("GROUP_ID", 0) == 0;
    // (the columns of the inputs, which a placeholder name covers)
    std::vector<std::string> dataColumns;
    for (const auto& [at, t] : tables)
      if (static_cast<int>(at) != paramTable && t && e.parameters[at].input)
        for (const auto& c : tableLayout(t)) dataColumns.push_back(c.name);
    warnUndocumentedNames(e, stem, tables[static_cast<size_t>(paramTable)], perGroup, dataColumns);
    warnRepeatedRows(e, stem, tables[static_cast<size_t>(paramTable)], perGroup);
    if (perGroup) warnUnmatchedGroups(e, tables, paramTable);
  }
  if (!o.quiet) warnDroppedLabels(e, tables, paramTable);
  if (!o.quiet) warnStatusCoding(e, tables, paramTable);
  // (said once the call has run: a refusal leaves nothing out)
  const std::string leftOut = o.quiet ? std::string() : glmLeftOutRows(e, tables, paramTable);
  if (!o.quiet && !emptyParams) warnIntegerLabel(e, tables, paramTable);
  if (!o.quiet && paramTable >= 0)
    warnIdTakenAsData(e, stem, tables, paramTable,
                      parameterTableHeader(e.parameters[paramTable]).rfind("GROUP_ID", 0) == 0);
  const bool showProgress = !o.quiet && (o.progress || ProgressLine::stderrIsTerminal());
  if (showProgress && paramTable >= 0 && tables.count(static_cast<size_t>(paramTable)) &&
      parameterTableHeader(e.parameters[paramTable]).rfind("GROUP_ID", 0) != 0)
    addProgressIndicatorRow(tables[static_cast<size_t>(paramTable)]);

  // Output tables; a listed default layout may depend on a parameter's value.
  const InternalTable* paramsGiven = paramTable >= 0 && tables.count(static_cast<size_t>(paramTable)) && !emptyParams &&
                                             parameterTableHeader(e.parameters[paramTable]).rfind("GROUP_ID", 0) != 0
                                         ? tables[static_cast<size_t>(paramTable)]
                                         : nullptr;
  const ParameterValueOf parameterValue = [&](const std::string& name) -> std::optional<std::string> {
    if (!paramsGiven || paramsGiven->getColumnCount() < 4) return std::nullopt;
    const ColumnBase* names = paramsGiven->getColumn(0);
    for (uint64_t r = 0; r < names->size64(); ++r) {
      std::string n, value;
      if (!names->get(r, n) || n != name) continue;
      for (size_t k = 1; k <= 3; ++k)
        if (paramsGiven->getColumn(k)->get(r, value)) return value;
      return std::string();
    }
    return std::nullopt;
  };
  // A prediction with a kept model: the outputs follow the state's algorithm
  // when a call of this run created the state.
  KeptStates ownKept;
  KeptStates& kept = o.kept ? *o.kept : ownKept;
  std::string stateId;
  const KeptState* keptState = nullptr;
  bool deletedState = false;  // a delete call of the run dropped the state
  if (predictsWithState(fn) || deletesState(fn)) {
    const int state = e.findParameter("STATE");
    if (state >= 0 && tables.count(static_cast<size_t>(state))) stateId = stateIdOf(tables[static_cast<size_t>(state)]);
    auto k = kept.find(stateId);
    if (k != kept.end() && !k->second.deleted) keptState = &k->second;
    deletedState = k != kept.end() && k->second.deleted;
  }
  std::vector<std::string> unknownStateOutputs;  // outputs laid out without the state's algorithm
  for (size_t i = 0; i < e.parameters.size(); ++i) {
    const Parameter& p = e.parameters[i];
    if (!isOutput(p)) continue;
    Layout layout;
    auto ul = userLayouts.find(i);
    std::optional<Layout> fromState;
    if (ul == userLayouts.end() && predictsWithState(fn)) {
      if (keptState) fromState = keptStateOutputLayout(*plugin, o.lib, e, i, inputLayouts, *keptState, parameterValue);
      if (!fromState) unknownStateOutputs.push_back(p.name);
    }
    if (ul != userLayouts.end()) {
      layout = ul->second;
    } else if (fromState) {
      layout = *fromState;
    } else if (auto listed = listedOutputLayout(stem, e.name, p.name, inputLayouts, parameterValue)) {
      layout = *listed;
    } else {
      try {
        layout = deriveOutputLayout(e, i, inputLayouts);
        nameListedColumns(stem, e.name, p.name, inputLayouts, parameterValue, layout);
      } catch (const LayoutError& x) {
        throw UsageError(std::string(x.what()) + "; declare it with --layout " + p.name + "=\"COL TYPE, ...\"");
      }
    }
    if (ul == userLayouts.end()) makeNamesDistinct(layout);
    auto* t = createTable(p.name, layout);
    guard.tables.push_back(t);
    tables[i] = t;
  }

  // The cells, in parameter order; each takes over the guard's reference.
  CallArgs args;
  std::map<size_t, size_t> outputCells, scalarOutputCells;
  for (size_t i = 0; i < e.parameters.size(); ++i) {
    const Parameter& p = e.parameters[i];
    if (p.table) {
      size_t k = args.addTable(guard.take(tables[i]));
      if (!p.input) outputCells[i] = k;
    } else if (p.column) {
      if (!p.input) throw UsageError(fn + ": output column parameters are not supported");
      args.addColumn(guard.take(columns[i]));
    } else if (!p.input) {
      scalarOutputCells[i] = args.addIntOut();
    } else if (p.sqlType == ZFN_SQL_INT) {
      int32_t v = 0;
      if (!parseInt32(scalarValues[i], v))
        throw UsageError("--scalar " + p.name + ": \"" + scalarValues[i] + "\" is not an integer");
      args.addInt(v);
    } else {
      args.addText(scalarValues[i]);
    }
  }
  texts.clear();  // the inputs' bytes are no longer needed

  CallOutcome r;
  std::string stopReason;
  const double callTimeout = inputDeadline->remaining();
  inputDeadline.reset();
  bool reportsFailed = false;  // a --jobs or --allocators file could not be written
  // The stop scope lasts until the outputs are in place: the time limit and a
  // signal hold while they are written, which may take longer than the call.
  std::optional<CallStopScope> stop;
  stop.emplace(fn, callTimeout, o.timeout);
  {
    ProgressLine progress(fn, showProgress, o.progressAfter);
    const HostMemoryLimit memory(o.memoryLimit);
    CallReports reports(o);
    callWindowOpens(fn);
    r = plugin->call(fn, args);
    callWindowCloses(fn);
    stopReason = stop->reason();
    try {
      reports.write();
    } catch (const WriteError& x) {
      std::cerr << "zfncall: " << x.what() << "\n";
      reportsFailed = true;
    }
  }
  if (!r.ok() || !stopReason.empty()) stop.reset();
  if (r.status == CallOutcome::Status::NotFound || r.status == CallOutcome::Status::NoWrapper)
    throw UsageError(r.message);
  // A call that was cancelled is stopped, even when it returned success
  // inside the grace: what it wrote may be cut short, so no output is kept.
  if (r.ok() && !stopReason.empty()) {
    std::cerr << "zfncall: " << fn << " was stopped by " << stopReason
              << "; it returned after the cancel, and its outputs are not written\n";
    return kExitFunctionError;
  }
  if (!r.ok()) {
    std::cerr << "zfncall: " << fn << " failed: " << r.message << "\n";
    if (!stopReason.empty()) std::cerr << "zfncall: " << fn << " was stopped by " << stopReason << "\n";
    explainTypeRefusal(e, r.message, args);
    explainLabelRefusal(e, r.message, args, paramTable);
    explainSameTypeRefusal(e, r.message, args, paramTable);
    if (paramTable >= 0) explainEmptyParameters(stem, e, r.message, args.table(static_cast<size_t>(paramTable)));
    if (deletedState && predictsWithState(fn)) {
      std::cerr << "zfncall: state " << stateId << " was deleted by a DELETE_KIB_MODEL_STATE call earlier in this "
                << "run; a prediction needs a state that a CREATE_KIB_MODEL_STATE call made after that\n";
    } else if (!unknownStateOutputs.empty()) {
      std::cerr << "zfncall: the layout of " << unknownStateOutputs.front()
                << " follows the algorithm of the state, which ";
      if (!keptState)
        std::cerr << "zfncall knows only for a state that a CREATE_KIB_MODEL_STATE call of the same run made (state "
                  << (stateId.empty() ? std::string("without STATE_ID") : stateId) << " is not one)";
      else
        std::cerr << "is algorithm " << keptState->algorithm << ", whose prediction entry gives it no layout here";
      std::cerr << "; declare it with --layout " << unknownStateOutputs.front()
                << "=\"COL TYPE, ...\" as the algorithm's prediction entry writes it (zfncall describe shows it)\n";
    }
    if (paramTable >= 0) {
      const bool perGroup = parameterTableHeader(e.parameters[paramTable]).rfind("GROUP_ID", 0) == 0;
      explainRowsInOtherColumns(e, stem, r.message, args.table(static_cast<size_t>(paramTable)), perGroup);
      explainParameterRefusal(e, stem, r.message, args.table(static_cast<size_t>(paramTable)), perGroup);
      explainUnreadText(e, r.message, args.table(static_cast<size_t>(paramTable)), perGroup);
      explainNamedValue(e, r.message, args.table(static_cast<size_t>(paramTable)), perGroup);
      explainMissingParameter(e, stem, r.message, args.table(static_cast<size_t>(paramTable)), perGroup);
    }
    explainInvalidValue(e, stem, r.message, paramTable >= 0 ? args.table(static_cast<size_t>(paramTable)) : nullptr,
                        paramTable >= 0 && parameterTableHeader(e.parameters[paramTable]).rfind("GROUP_ID", 0) == 0);
    explainEmptyModelTable(e, r.message, args, paramTable);
    explainNullCells(e, stem, r.message, args);
    explainProportionSum(e, r.message, args, paramTable);
    return kExitFunctionError;
  }

  // The state a call made, for the calls of the run after it; a deleted one is known as deleted.
  if (createsState(fn)) {
    KeptState made;
    made.classic = fn != "CREATE_KIB_MODEL_STATE_ANY";
    int32_t algorithm = 0;
    if (const auto value = parameterValue("ALGORITHM"); value && parseInt32(*value, algorithm))
      made.algorithm = algorithm;
    for (size_t i = 0; i < e.parameters.size(); ++i)
      if (isInput(e.parameters[i]) && static_cast<int>(i) != paramTable && inputLayouts.count(e.parameters[i].name))
        made.models.push_back(inputLayouts[e.parameters[i].name]);
    const int state = e.findParameter("STATE");
    if (state >= 0 && outputCells.count(static_cast<size_t>(state))) {
      const std::string id = stateIdOf(args.table(outputCells[static_cast<size_t>(state)]));
      if (!id.empty()) kept[id] = std::move(made);
    }
  } else if (deletesState(fn) && !stateId.empty()) {
    kept[stateId] = KeptState{};
    kept[stateId].deleted = true;
  }

  std::cerr << leftOut;
  if (!o.quiet) sayWhatTheCallDid(e, args, columns, outputCells);
  if (!o.quiet) warnFailedGroups(e, tables, paramTable, args, outputCells, outFiles, outFiles.empty() || o.printAll);
  // A model or result that comes back without rows is said: a call that reads it next (a
  // prediction with an empty model) fails far from where it was made.
  if (!o.quiet)
    if (const std::string name = modelOrResultOutput(e); !name.empty()) {
      const int idx = e.findParameter(name);
      const auto cell = idx >= 0 ? outputCells.find(static_cast<size_t>(idx)) : outputCells.end();
      const InternalTable* t = cell != outputCells.end() ? args.table(cell->second) : nullptr;
      if (t && t->size64() == 0) {
        const std::vector<std::string> empty = emptyDataTables(e, args, paramTable);
        std::cerr << "zfncall: " << fn << " returned " << name << " empty (no rows)";
        if (!empty.empty())
          std::cerr << ": the input table" << (empty.size() == 1 ? " " : "s ") << andList(empty)
                    << (empty.size() == 1 ? " has" : " have") << " no rows";
        std::cerr << "\n";
      }
    }
  // A call on an empty data table that wrote every output empty: say why there are no rows.
  if (!o.quiet && modelOrResultOutput(e).empty() && !outputCells.empty()) {
    const std::vector<std::string> empty = emptyDataTables(e, args, paramTable);
    bool none = true;
    for (const auto& [i, k] : outputCells) none = none && args.table(k) && args.table(k)->size64() == 0;
    if (none && !empty.empty())
      std::cerr << "zfncall: " << fn << " wrote its outputs without rows: the input table"
                << (empty.size() == 1 ? " " : "s ") << andList(empty) << (empty.size() == 1 ? " has" : " have")
                << " no rows\n";
  }

  // Outputs: to their files, all replaced together once every one is
  // written and standard output has taken its part; without any --out (or
  // with --print-all) the others to standard output, each after a line
  // "# NAME". A stop (the --timeout, a signal) before the files move into
  // place leaves them as they were.
  const StopCheck stopped = [&stop] { return stop && stop->stopped(); };
  const bool printRest = outFiles.empty() || o.printAll;
  OutputSet written(stopped);
  std::cout.flush();
  StandardOutput standardOutput(stopped);
  try {
    for (const auto& [i, k] : outputCells) {
      auto f = outFiles.find(i);
      if (f != outFiles.end() && f->second != kStdio) written.write(f->second, args.table(k));
    }
    std::ostream& out = standardOutput.stream();
    for (const auto& [i, k] : outputCells) {
      const InternalTable* t = args.table(k);
      auto f = outFiles.find(i);
      if (f == outFiles.end()) {
        if (!printRest) continue;
        out << "# " << e.parameters[i].name << "\n";
        writeTableCsv(out, t);
        out << "\n";
      } else if (f->second == kStdio) {
        writeTableCsv(out, t);
      }
    }
    // Scalar outputs, one line "NAME=VALUE" each (on standard error when
    // standard output carries a table).
    for (const auto& [i, k] : scalarOutputCells)
      (stdoutUses ? std::cerr : out) << shortName(e.parameters[i].name) << "=" << args.intValue(k) << "\n";
    standardOutput.flush();
    // (the stop scope ends with the move: a signal after it finds no call)
    written.commit([&stop] { stop.reset(); });
  } catch (const WriteStopped&) {
    const std::string reason = stop->reason();
    std::cerr << "zfncall: " << fn << " was stopped by " << (reason.empty() ? std::string("a signal") : reason)
              << " while its outputs were written; its output files are not written"
              << (standardOutput.delivered() || written.deliveredInPlace()
                      ? " (what standard output, a device or a pipe took of them is cut short)"
                      : "")
              << "\n";
    return kExitFunctionError;
  } catch (const WriteError& x) {
    // The files stay as they were: the temporaries go with `written`.
    std::cerr << "zfncall: " << x.what() << "\n";
    return kExitFunctionError;
  }
  return reportsFailed ? kExitFunctionError : kExitOk;
}

}  // namespace zfncall

// zfncall describe: what a caller needs to call one entry — its tables under
// the names --in and --out take, each table's columns in words, the
// parameter table's CSV header and the documented parameters; where the
// catalogue has no texts, the signature, notes on its columns and the
// bundled example calls.
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <map>

#include "Commands.h"
#include "Common.h"
#include "DefaultLayouts.h"
#include "zfnhost/TableLayout.h"

namespace zfncall {

using namespace zfnhost;

namespace {

std::string kindWord(const std::string& k) {
  if (k == "I") return "INTEGER";
  if (k == "D" || k == "d") return "DOUBLE";
  if (k == "S") return "VARCHAR";
  if (k == "F8_19_0") return "BIGINT";
  if (k == "L") return "TIMESTAMP";
  if (k == "G") return "GEOMETRY";
  return k;
}

// "[ISF8_19_0][ID]+" -> "1 column INTEGER, VARCHAR or BIGINT; 1 or more columns INTEGER or DOUBLE".
std::string patternWords(const std::string& text) {
  Pattern p;
  try {
    p = parsePattern(text);
  } catch (const LayoutError&) {
    return "(unreadable pattern)";
  }
  std::string s;
  for (size_t i = 0; i < p.tokens.size();) {
    // Equal single tokens in a row are counted together ("SIDS" is not).
    size_t n = 1;
    while (!p.tokens[i].repeat && i + n < p.tokens.size() && !p.tokens[i + n].repeat &&
           p.tokens[i + n].kinds == p.tokens[i].kinds)
      ++n;
    std::vector<std::string> words;
    for (const auto& k : p.tokens[i].kinds) words.push_back(kindWord(k));
    if (!s.empty()) s += "; ";
    if (p.tokens[i].repeat)
      s += "1 or more columns ";
    else
      s += std::to_string(n) + (n == 1 ? " column " : " columns ");
    s += joinOr(words);
    i += n;
  }
  if (!p.group.empty()) s += " (group " + p.group + ")";
  return s;
}

// "/ispc_I_TO_D_W/ispc_CN_PRFX:EXPECTED_/ispc_ID:X" in words.
std::string derivedWords(const std::string& text) {
  const std::string mod = "/ispc_";
  std::string group, prefix, numbered;
  bool toDouble = false;
  for (size_t pos = 0; pos < text.size();) {
    if (text.compare(pos, mod.size(), mod) != 0) return text;
    pos += mod.size();
    if (text.compare(pos, 3, "ID:") == 0) {
      group = text.substr(pos + 3);
      break;
    }
    size_t next = text.find(mod, pos);
    std::string m = text.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
    pos = next == std::string::npos ? text.size() : next;
    if (m == "I_TO_D_W") toDouble = true;
    if (m.rfind("CN_PRFX:", 0) == 0) prefix = m.substr(8);
    if (m.rfind("CNO_PRFX:", 0) == 0) numbered = m.substr(9);
  }
  std::string s = "the columns of group " + group;
  if (toDouble) s += ", integers as DOUBLE";
  if (!prefix.empty()) s += ", each named " + prefix + "<column>";
  if (!numbered.empty()) s += ", named " + numbered + "1, " + numbered + "2, ...";
  return s;
}

std::string columnRowWords(const ParamRow& r) {
  if (r.typeCode == ZFN_TYPE_COLUMN) {
    try {
      return r.text + " " + columnTypeName(explicitColumnType(r.valueType, r.sqlType, r.size));
    } catch (const LayoutError&) {
      return r.text + " (value type " + std::to_string(r.valueType) + ", SQL type " + std::to_string(r.sqlType) + ")";
    }
  }
  if (r.typeCode == ZFN_TYPE_DERIVED) return derivedWords(r.text);
  return patternWords(r.text);
}

std::string trimQuotes(const std::string& s) {
  size_t a = s.find_first_not_of(" \t'\"");
  size_t b = s.find_last_not_of(" \t'\"");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// Notes on columns and example calls for the functions whose catalogue has
// no texts (data/notes.tsv and the example scripts, by gen_describe_notes.py).
struct DescribeNote {
  const char* library;
  const char* function;
  const char* column;
  const char* note;
};
struct DescribeExample {
  const char* library;
  const char* function;
  const char* script;
  const char* args;
};
#include "DescribeNotes.inc"

// What a function accepts beside its documented values (data/accepts.tsv).
struct AcceptedValue {
  const char* library;
  const char* function;
  const char* parameter;
  const char* value;
  const char* verdict;  // "accepted" or "refused"
  const char* message;
};
#include "AcceptedValues.inc"

// What the codes of a parameter mean (data/codes.tsv); `functions` is a
// regular expression over the entry names.
struct ParameterCode {
  const char* library;
  const char* functions;
  const char* parameter;
  const char* code;
  const char* meaning;
};
#include "ParameterCodes.inc"

// A row of codes.tsv whose code is this is a note on the parameter or output
// table named, not the meaning of a code.
constexpr const char* kNoteCode = "-";
// A row whose code is this gives the valid values as the function applies them, which describe's
// header line shows beside the documented ones (the parameter probe calls their edges).
constexpr const char* kValidCode = "valid";
// A row whose code is this gives the default the function applies ("none": it has none).
constexpr const char* kDefaultCode = "default";
// A row whose code is this gives the values of the parameter the documentation makes this one
// depend on for which the function reads it ("{1,3}" where the documentation says "{1}").
constexpr const char* kConditionCode = "condition";

// A row whose code is this gives the column types the function takes in an input table where they
// differ from its catalogue rows (a pattern, "[IS][ID]"): zfncall reads and checks the table by it.
constexpr const char* kColumnsCode = "columns";

bool codeRow(const char* code) {
  return code != std::string(kNoteCode) && code != std::string(kValidCode) && code != std::string(kDefaultCode) &&
         code != std::string(kConditionCode) && code != std::string(kColumnsCode);
}

bool codeRowOf(const ParameterCode& c, const std::string& stem, const std::string& function) {
  return stem == c.library && matchesPattern(c.functions, function);
}

// An input that takes another entry's output under a second name (data/pairs.tsv).
struct TablePair {
  const char* library;
  const char* functions;
  const char* input;
  const char* alias;
  const char* producer;
};
#include "TablePairs.inc"

// Whether codes.tsv gives the parameter's valid values as the function applies them: then they
// are the set, and no code beside them is taken.
bool hasAppliedValid(const std::string& stem, const std::string& function, const std::string& parameter) {
  for (const ParameterCode& c : kParameterCodes)
    if (parameter == c.parameter && c.code == std::string(kValidCode) && codeRowOf(c, stem, function)) return true;
  return false;
}

// Whether accepts.tsv has the function refuse the parameter's code.
bool refusedCode(const std::string& stem, const std::string& function, const std::string& parameter,
                 const std::string& code) {
  for (const AcceptedValue& a : kAcceptedValues)
    if (stem == a.library && function == a.function && parameter == a.parameter && code == a.value &&
        a.verdict == std::string("refused"))
      return true;
  return false;
}

// Whether a documented set of valid values ("{1,2,3,4}") lists the code; true
// for valid values that are no set.
bool validListsCode(const std::string& valid, const std::string& code) {
  if (valid.size() < 2 || valid.front() != '{' || valid.back() != '}') return true;
  const std::string body = valid.substr(1, valid.size() - 2);
  for (size_t pos = 0; pos <= body.size();) {
    const size_t comma = body.find(',', pos);
    if (trimQuotes(body.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos)) == code) return true;
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  return false;
}

// "1 tanh; 2 linear; ..." for the parameter of the function, empty when none;
// a code the valid values leave out (which the function takes) says so.
std::string codeWords(const std::string& stem, const std::string& function, const std::string& parameter,
                      const std::string& valid) {
  std::string s;
  for (const ParameterCode& c : kParameterCodes)
    if (parameter == c.parameter && codeRow(c.code) && codeRowOf(c, stem, function))
      s += (s.empty() ? "" : "; ") + std::string(c.code) + " " + c.meaning +
           (validListsCode(valid, c.code) || refusedCode(stem, function, parameter, c.code) ||
                    hasAppliedValid(stem, function, parameter)
                ? ""
                : " (not among the valid values, yet taken)");
  return s;
}

// The type of the value column the function reads the parameter from
// (accepts.tsv's "reads"), else the documented type.
std::string readType(const std::string& stem, const std::string& function, const std::string& parameter,
                     const std::string& dataType) {
  for (const AcceptedValue& a : kAcceptedValues) {
    if (stem != a.library || function != a.function || parameter != a.parameter || a.verdict != std::string("reads"))
      continue;
    const std::string column = a.value;
    if (column == "INTARGS") return "Integer";
    if (column == "DOUBLEARGS") return "Double";
    if (column == "STRINGARGS") return "Varchar";
  }
  return dataType;
}

// A documented set of codes ("{1,2,3,4}") with the codes codes.tsv names as
// taken beside them ("{1,2,3,4,5,6}"), whole numbers in order; other valid
// values as they are.
std::string takenCodes(const std::string& stem, const std::string& function, const std::string& parameter,
                       const std::string& valid) {
  if (valid.size() < 2 || valid.front() != '{' || valid.back() != '}') return valid;
  std::vector<std::string> extra;
  for (const ParameterCode& c : kParameterCodes)
    if (parameter == c.parameter && codeRow(c.code) && codeRowOf(c, stem, function) && !validListsCode(valid, c.code) &&
        !refusedCode(stem, function, parameter, c.code) && !hasAppliedValid(stem, function, parameter))
      extra.emplace_back(c.code);
  // A documented code the function refuses (accepts.tsv) is no valid value; one refused only for
  // the value column it was written in is (the reader found no value in the column it reads:
  // "Value [] of parameter X").
  std::vector<std::string> refused;
  const std::string emptyValue = "Value [] of parameter " + parameter + " ";
  for (const AcceptedValue& a : kAcceptedValues)
    if (stem == a.library && function == a.function && parameter == a.parameter &&
        a.verdict == std::string("refused") && validListsCode(valid, a.value) &&
        std::string(a.message).find(emptyValue) == std::string::npos)
      refused.emplace_back(a.value);
  if (extra.empty() && refused.empty()) return valid;
  std::vector<std::string> codes;
  const std::string body = valid.substr(1, valid.size() - 2);
  for (size_t pos = 0; pos <= body.size();) {
    const size_t comma = body.find(',', pos);
    const std::string code = trimQuotes(body.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
    if (std::find(refused.begin(), refused.end(), code) == refused.end()) codes.push_back(code);
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  codes.insert(codes.end(), extra.begin(), extra.end());
  const auto whole = [](const std::string& c) {
    return !c.empty() && c.find_first_not_of("-0123456789") == std::string::npos && c.size() < 10;
  };
  if (std::all_of(codes.begin(), codes.end(), whole))
    std::stable_sort(codes.begin(), codes.end(),
                     [](const std::string& a, const std::string& b) { return std::stol(a) < std::stol(b); });
  std::string s = "{";
  for (const std::string& c : codes) s += (s.size() > 1 ? "," : "") + c;
  return s + "}";
}

// The valid values of the parameter as the function applies them (a codes.tsv row "valid"), else
// the documented ones.
std::string appliedValid(const std::string& stem, const std::string& function, const std::string& parameter,
                         const std::string& valid, const char* code = kValidCode) {
  for (const ParameterCode& c : kParameterCodes)
    if (parameter == c.parameter && c.code == std::string(code) && codeRowOf(c, stem, function)) return c.meaning;
  return valid;
}

// The notes of codes.tsv on the function: name and note.
std::vector<std::pair<std::string, std::string>> codeNotes(const std::string& stem, const std::string& function) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const ParameterCode& c : kParameterCodes)
    if (c.code == std::string(kNoteCode) && codeRowOf(c, stem, function)) out.emplace_back(c.parameter, c.meaning);
  return out;
}

bool number(const std::string& s, double& v);
std::string spacedValue(const std::string& pair);

// "the function takes also 0, -1, outside the valid values; it refuses 3 (KIB
// error...); it reads the value from INTARGS, not DOUBLEARGS; without it, it
// behaves as with 2, not as with the default 0; no value changes its outputs".
std::string acceptedWords(const std::string& stem, const std::string& function, const std::string& parameter,
                          const std::string& dataType, const std::string& shown) {
  std::string taken, refused, reads, unread, without, most, optional, needed, without_;
  bool searching = false;
  // Refusals above the largest value taken are said by that value alone.
  long limit = -1;
  for (const AcceptedValue& a : kAcceptedValues)
    if (stem == a.library && function == a.function && parameter == a.parameter &&
        (a.verdict == std::string("limit") || a.verdict == std::string("limit-here")))
      limit = std::atol(a.value);
  for (const AcceptedValue& a : kAcceptedValues) {
    if (stem != a.library || function != a.function || parameter != a.parameter) continue;
    const std::string verdict = a.verdict, message = a.message;
    if (verdict == "accepted") {
      // a code the header line's set already holds (codes.tsv names it) is not said again
      if (shown.size() >= 2 && shown.front() == '{' && validListsCode(shown, a.value)) continue;
      taken += (taken.empty() ? "" : ", ") + std::string(a.value);
      if (!message.empty()) taken += " (" + message + ")";  // the forms of the entry that take it
    } else if (verdict == "refused") {
      double v = 0;
      if (limit >= 0 && number(a.value, v) && v > static_cast<double>(limit)) continue;
      refused += (refused.empty() ? "" : "; ") + std::string(a.value);
      if (!message.empty()) refused += " (" + message + ")";
    } else if (verdict == "limit" || verdict == "limit-here") {
      // "limit": the same bound with three times the rows of every input; a message "with
      // FORM: ..." names the form of the entry whose call it is
      std::string where = "in the entry sweep's call", above = message;
      if (above.rfind("with ", 0) == 0) {
        const size_t colon = above.find(": ");
        where = "in its call " + above.substr(0, colon);
        above = colon == std::string::npos ? std::string() : above.substr(colon + 2);
      }
      most = where + " it takes at most " + std::string(a.value) +
             (verdict == "limit" ? ", also with three times the rows of its inputs" : "") +
             (above.empty() ? "" : " (above it: " + above + ")");
    } else if (verdict == "optional") {
      optional = "it runs without it, though it is shown required";
    } else if (verdict == "needed" || verdict == "required-with") {
      // where: the sweep's call ("-"), a call that searches (a search's count), a call with another
      // parameter's value ("TRAINING_STYLE=1")
      const std::string why = message.empty() ? std::string() : " (" + message + ")";
      const std::string part =
          verdict == "required-with" ? "needed with " + spacedValue(a.value) + ": the call fails without it there" + why
          : a.value == std::string("-")
              ? "without it, the call fails" + why + ", though it is shown optional"
              : "in a call that searches, the call fails without it" + why + ", though it is shown optional";
      needed += (needed.empty() ? "" : "; ") + part;
    } else if (verdict == "reads") {
      const std::string documented = dataType == "Integer"  ? "INTARGS"
                                     : dataType == "Double" ? "DOUBLEARGS"
                                                            : "STRINGARGS";
      reads = "it reads the value from " + std::string(a.value) + ", not from " + documented;
    } else if (verdict == "unread") {
      // The values tried there are no values the function takes: a mode of it the call does not
      // use may read the parameter and refuse them.
      unread =
          "in the entry sweep's call it never looks the parameter up, and no value of it changes that "
          "call's outputs";
    } else if (verdict == "read-without") {
      without_ += (without_.empty() ? "" : ", ") + std::string(a.value);
    } else if (verdict == "read-with") {
      searching = true;
    } else if (verdict == "default") {
      const size_t semi = message.find(';');
      const std::string shown = semi == std::string::npos ? message : message.substr(semi + 1);
      without = a.value == std::string("-")
                    ? "without it, its outputs differ from those with the default " + shown
                    : "without it, it behaves as with " + std::string(a.value) + ", not as with the default " + shown;
    }
  }
  std::string s;
  auto add = [&s](const std::string& part) {
    if (!part.empty()) s += (s.empty() ? "" : "; ") + part;
  };
  if (!taken.empty()) add("the function takes also " + taken + ", outside the valid values");
  add(most);
  if (!refused.empty()) add("it refuses " + refused);
  add(optional);
  add(needed);
  add(reads);
  add(without);
  if (!unread.empty()) {
    // where the function does look it up: without another row of that call, or in a search
    if (!without_.empty()) unread += "; it looks it up in a call without " + without_;
    if (searching) unread += std::string(without_.empty() ? "; it" : ", and") + " looks it up in a call that searches";
    if (without_.empty() && !searching) unread += "; another mode of the function may read it";
  }
  add(unread);
  // The first part names the function.
  if (s.rfind("it ", 0) == 0) s = "the function " + s.substr(3);
  if (s.rfind("without it, it ", 0) == 0) s = "without it, the function " + s.substr(15);
  if (s.rfind("in the entry sweep's call it ", 0) == 0) s = "in the entry sweep's call the function " + s.substr(29);
  if (s.rfind("in its call with ", 0) == 0) s = "in the function's call with " + s.substr(17);
  return s;
}

// "TRAINING_STYLE=1" as "TRAINING_STYLE 1".
std::string spacedValue(const std::string& pair) {
  const size_t equals = pair.find('=');
  return equals == std::string::npos ? pair : pair.substr(0, equals) + " " + pair.substr(equals + 1);
}

// The parameters a function reads that its documentation does not list.
std::vector<std::pair<std::string, std::string>> undocumentedReads(const std::string& stem,
                                                                   const std::string& function) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const AcceptedValue& a : kAcceptedValues)
    if (stem == a.library && function == a.function && std::string(a.verdict) == "undocumented")
      out.emplace_back(a.parameter, std::string(a.value) + (*a.message ? std::string(": ") + a.message : ""));
  return out;
}

std::string joinComma(const std::vector<std::string>& items) {
  std::string s;
  for (const auto& i : items) s += (s.empty() ? "" : ", ") + i;
  return s;
}

// The valid values of the inputs codes.tsv gives them for (rows "valid", which
// probe_business.py calls at their edges, and the column types of an input table's pattern), and
// what the calls found beside them.
void printInputValues(std::ostream& out, const CatalogueEntry& e, const std::string& stem) {
  bool header = false;
  for (const auto& p : e.parameters) {
    if (p.table && !p.input) continue;
    const std::string name = p.column ? shortName(p.name) : p.name;
    const std::string valid = appliedValid(stem, e.name, name, "");
    // (a column type the input's pattern shows and the function refuses is said there too)
    const std::string accepted = acceptedWords(stem, e.name, name, "Double", valid);
    if (valid.empty() && accepted.empty()) continue;
    if (!header) out << "\nValid values of the inputs (every cell of the column, or the scalar):\n";
    header = true;
    out << "  " << name << (valid.empty() ? "" : "  valid " + valid) << "\n";
    if (!accepted.empty()) out << "      In fact " << accepted << ".\n";
  }
}

// NAME(INPUT, ...) -> OUTPUT(COLUMN, ...): inputs in call order, columns by
// the names --columns takes; then the notes on its columns and the example
// calls of the bundled scripts.
void printSignature(std::ostream& out, const CatalogueEntry& e, const std::string& lib, const std::string& stem) {
  std::vector<std::string> ins, outs;
  for (const auto& p : e.parameters) {
    if (!p.table || p.input) {
      ins.push_back(p.column ? shortName(p.name) : p.name);
      continue;
    }
    std::vector<std::string> cols;
    for (const auto& c : p.columns)
      if (c.typeCode == ZFN_TYPE_COLUMN) cols.push_back(c.text);
    outs.push_back(cols.empty() ? p.name : p.name + "(" + joinComma(cols) + ")");
  }
  out << "\nSignature (the catalogue has no texts for " << e.name << "):\n  " << e.name << "(" << joinComma(ins)
      << ") -> " << joinComma(outs) << "\n";
  for (const DescribeNote& n : kDescribeNotes)
    if (stem == n.library && e.name == n.function) out << "      " << n.column << ": " << n.note << "\n";
  printInputValues(out, e, stem);
  bool header = false;
  for (const DescribeExample& x : kDescribeExamples) {
    if (stem != x.library || e.name != x.function) continue;
    if (!header) out << "\nExample (as " << x.script << " calls it, paths from the source tree's root):\n";
    header = true;
    out << "  zfncall call " << lib << " " << e.name << " " << x.args << "\n";
  }
}

bool number(const std::string& s, double& v) {
  if (s.empty()) return false;
  char* end = nullptr;
  v = std::strtod(s.c_str(), &end);
  return end == s.c_str() + s.size();
}

}  // namespace

std::string pairedInputName(const std::string& stem, const std::string& function, const std::string& alias) {
  for (const TablePair& t : kTablePairs)
    if (stem == t.library && alias == t.alias && matchesPattern(t.functions, function)) return t.input;
  return {};
}

std::string takenColumns(const std::string& stem, const std::string& function, const std::string& table) {
  for (const ParameterCode& c : kParameterCodes)
    if (table == c.parameter && c.code == std::string(kColumnsCode) && codeRowOf(c, stem, function)) return c.meaning;
  return {};
}

std::string appliedDefault(const std::string& stem, const CatalogueEntry& e, const std::string& name) {
  std::string documented;
  for (const auto& d : documentedParameters(e))
    for (const auto& [k, v] : d.items)
      if (d.name == name && k == "defaultValue" && v != "null") documented = v;
  return appliedValid(stem, e.name, name, documented, kDefaultCode);
}

std::vector<std::string> requiredParameters(const std::string& stem, const CatalogueEntry& e) {
  std::vector<std::string> out;
  for (const auto& d : documentedParameters(e)) {
    const bool documentedRequired = std::any_of(d.items.begin(), d.items.end(), [](const auto& item) {
      return item.first == "optional" && item.second == "No";
    });
    const bool runsWithout = std::any_of(std::begin(kAcceptedValues), std::end(kAcceptedValues), [&](const auto& a) {
      return stem == a.library && e.name == a.function && d.name == a.parameter && a.verdict == std::string("optional");
    });
    if (documentedRequired && !runsWithout) out.push_back(d.name);
  }
  return out;
}

std::string parameterNote(const std::string& stem, const std::string& function, const std::string& name) {
  for (const auto& [parameter, note] : codeNotes(stem, function))
    if (parameter == name) return note;
  return {};
}

bool readsUndocumentedParameter(const std::string& stem, const std::string& function, const std::string& name) {
  for (const auto& [parameter, what] : undocumentedReads(stem, function))
    if (parameter == name) return true;
  return false;
}

std::vector<std::pair<std::string, int>> undocumentedParametersRead(const std::string& stem,
                                                                    const std::string& function) {
  static const char* columns[] = {"", "INTARGS", "DOUBLEARGS", "STRINGARGS"};
  std::vector<std::pair<std::string, int>> out;
  for (const AcceptedValue& a : kAcceptedValues) {
    if (stem != a.library || function != a.function || std::string(a.verdict) != "undocumented") continue;
    int column = 0;
    for (int k = 1; k <= 3; ++k)
      if (std::string(a.value) == columns[k]) column = k;
    out.emplace_back(a.parameter, column);
  }
  return out;
}

int readValueColumn(const std::string& stem, const std::string& function, const std::string& name,
                    const std::string& dataType) {
  static const char* columns[] = {"", "INTARGS", "DOUBLEARGS", "STRINGARGS"};
  for (const AcceptedValue& a : kAcceptedValues)
    if (stem == a.library && function == a.function && name == a.parameter && std::string(a.verdict) == "reads")
      for (int k = 1; k <= 3; ++k)
        if (std::string(a.value) == columns[k]) return k;
  return dataType == "Integer" ? 1 : dataType == "Double" ? 2 : dataType == "Varchar" ? 3 : 0;
}

DefaultCheck checkDefault(const std::string& defaultText, const std::string& valid) {
  const std::string d = trimQuotes(defaultText);
  if (valid.empty() || valid == "null") return DefaultCheck::Inside;
  double dv = 0;
  const bool numeric = number(d, dv);
  if (valid.size() >= 2 && valid.front() == '{' && valid.back() == '}') {
    std::string body = valid.substr(1, valid.size() - 2);
    for (size_t pos = 0; pos <= body.size();) {
      size_t comma = body.find(',', pos);
      std::string item = trimQuotes(body.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
      double iv = 0;
      if (numeric && number(item, iv) ? iv == dv : item == d) return DefaultCheck::Inside;
      if (comma == std::string::npos) break;
      pos = comma + 1;
    }
    return DefaultCheck::Outside;
  }
  const char open = valid.front(), close = valid.back();
  const size_t comma = valid.find(',');
  if ((open == '[' || open == '(') && (close == ']' || close == ')') && comma != std::string::npos) {
    if (!numeric) return DefaultCheck::Outside;
    const std::string lo = trimQuotes(valid.substr(1, comma - 1));
    const std::string hi = trimQuotes(valid.substr(comma + 1, valid.size() - comma - 2));
    double l = 0, h = 0;
    bool lowOk = lo == "-INF" || (number(lo, l) && (open == '[' ? dv >= l : dv > l));
    bool highOk = hi == "+INF" || hi == "INF" || (number(hi, h) && (close == ']' ? dv <= h : dv < h));
    return lowOk && highOk ? DefaultCheck::Inside : DefaultCheck::Outside;
  }
  return DefaultCheck::Unknown;
}

int cmdDescribe(const std::string& lib, const std::string& fn, bool raw) {
  auto plugin = loadPlugin(lib);
  const CatalogueEntry& e = findEntry(*plugin, lib, fn);
  // The plug-in as zfncall's data tables know it, by its class id (a copy or a link under
  // another name is the same plug-in).
  const std::string stem = libraryKey(*plugin);
  std::ostream& out = std::cout;
  out << e.name << "  (index " << e.index << " of " << lib << ")\n";
  if (stem.empty())
    out << lib << " is a plug-in zfncall does not know (class id " << classIdText(plugin->classId())
        << "): shown is its catalogue alone, without zfncall's notes, codes and output layouts\n";
  if (!e.functionTag.empty()) out << "tag: " << e.functionTag << "\n";

  const int paramTable = parameterTableIndex(e);
  bool patterns = false, listedAny = false;
  size_t width = 0;
  for (const auto& p : e.parameters) width = std::max(width, p.name.size() + (p.table && !p.input ? 6 : 5));
  out << "\nArguments, in call order (tables: --in NAME=FILE and --out NAME=FILE, \"-\" for standard\n"
         "input or output; columns: --in NAME=FILE or --columns FILE; scalars: --scalar NAME=VALUE):\n";
  for (size_t i = 0; i < e.parameters.size(); ++i) {
    const Parameter& p = e.parameters[i];
    const bool scalarOut = p.scalar() && !p.input;
    std::string opt = scalarOut ? shortName(p.name)
                                : (p.table    ? (p.input ? "--in " : "--out ")
                                   : p.column ? "--in "
                                              : "--scalar ") +
                                      p.name;
    out << "  " << opt << std::string(width + 2 > opt.size() ? width + 2 - opt.size() : 1, ' ');
    if (p.column) {
      out << "input column ";
      try {
        out << columnTypeName(explicitColumnType(p.valueType, p.sqlType, p.size));
      } catch (const LayoutError&) {
        out << "(value type " << p.valueType << ", SQL type " << p.sqlType << ")";
      }
      if (shortName(p.name) != p.name) out << "; by the name " << shortName(p.name) << " in --columns FILE";
      out << "\n";
      continue;
    }
    if (scalarOut) {
      out << "scalar output, integer; printed after the call as " << shortName(p.name) << "=VALUE\n";
      continue;
    }
    if (!p.table) {
      out << "scalar, " << (p.sqlType == ZFN_SQL_INT ? "integer" : "text");
      if (p.size) out << " of at most " << p.size << " characters";
      out << "\n";
      continue;
    }
    out << (p.input ? "input table" : "output table");
    if (static_cast<int>(i) == paramTable) out << " of parameters, CSV header " << parameterTableHeader(p);
    out << "\n";
    for (const auto& c : p.columns) {
      if (c.typeCode == ZFN_TYPE_PATTERN) patterns = true;
      out << "      " << (c.typeCode == ZFN_TYPE_PATTERN ? "\"" + c.text + "\": " : "") << columnRowWords(c) << "\n";
    }
    if (const std::string taken = p.input ? takenColumns(stem, e.name, p.name) : std::string(); !taken.empty()) {
      ParamRow row;
      row.typeCode = ZFN_TYPE_PATTERN;
      row.text = taken;
      out << "      the function takes \"" << taken
          << "\" (zfncall reads and checks the table by it): " << columnRowWords(row) << "\n";
    }
    for (const TablePair& t : kTablePairs)
      if (p.input && stem == t.library && p.name == t.input && matchesPattern(t.functions, e.name))
        out << "      " << p.name << ": " << t.producer << " (--in " << t.alias << "=FILE is taken too)\n";
    if (!p.input)
      for (const auto& [when, listed] : listedOutputLayoutTexts(stem, e.name, p.name)) {
        out << "      without --layout" << (when.empty() ? "" : ", " + when + " in the parameters") << ": " << listed
            << "\n";
        listedAny = listedAny || listed.find('{') != std::string::npos;
      }
  }

  // Properties other than the documentation pairs.
  const std::string docPrefix = e.name + ".";
  std::vector<std::pair<std::string, std::string>> plain;
  std::map<std::string, std::string> doc;
  for (const auto& [k, v] : e.properties) {
    if (k.rfind("_MACRO_.", 0) == 0) continue;
    if (k.rfind(docPrefix, 0) == 0)
      doc[k.substr(docPrefix.size())] = v;
    else
      plain.emplace_back(k, v);
  }
  if (doc.empty()) printSignature(out, e, lib, stem);
  if (!plain.empty()) {
    out << "\nProperties:\n";
    for (const auto& [k, v] : plain) out << "  " << k << " = " << v << "\n";
  }
  static const char* general[] = {"displayName",  "description",     "functionGroup", "isTrainFunction",
                                  "prerequisite", "mappingFunction", "modelTable"};
  bool header = false;
  for (const char* g : general) {
    auto it = doc.find(std::string("general.") + g);
    if (it == doc.end() || it->second == "null" || it->second.empty()) continue;
    if (!header) out << "\nDocumentation:\n";
    header = true;
    out << "  " << g << ": " << it->second << "\n";
  }
  auto params = documentedParameters(e);
  const auto notes = codeNotes(stem, e.name);
  if (!params.empty()) {
    const std::vector<std::string> requiredNames = requiredParameters(stem, e);
    out << "\nParameters (rows of " << (paramTable >= 0 ? e.parameters[paramTable].name : params.front().table)
        << "):\n";
    for (const auto& d : params) {
      std::map<std::string, std::string> items(d.items.begin(), d.items.end());
      auto val = [&](const char* k) {
        auto it = items.find(k);
        return it == items.end() || it->second == "null" ? std::string() : it->second;
      };
      out << "  " << d.name;
      // The header line gives the function's own type and codes, and the
      // documented ones beside them where they differ.
      const std::string type = readType(stem, e.name, d.name, val("dataType"));
      if (!val("dataType").empty())
        out << "  " << type << (type == val("dataType") ? "" : " (documented " + val("dataType") + ")");
      // required in the documentation, and a call runs without it (accepts.tsv): optional
      const bool required = std::find(requiredNames.begin(), requiredNames.end(), d.name) != requiredNames.end();
      out << (val("optional") != "No" ? "  optional" : required ? "  required" : "  optional (documented required)");
      const std::string documentedValid = val("validValues"), def = val("defaultValue");
      const std::string valid = appliedValid(stem, e.name, d.name, documentedValid);
      const std::string taken = takenCodes(stem, e.name, d.name, valid);
      if (!valid.empty())
        out << "  valid " << taken
            << (taken == documentedValid  ? ""
                : documentedValid.empty() ? " (none documented)"
                                          : " (documented " + documentedValid + ")");
      const std::string applied = appliedValid(stem, e.name, d.name, def, kDefaultCode);
      if (applied != def) {
        out << (applied == "none" ? "  no default" : "  default " + applied)
            << (def.empty() ? "" : " (documented " + def + ")");
      } else if (!def.empty()) {
        switch (checkDefault(def, taken)) {
          case DefaultCheck::Inside:
            out << "  default " << def;
            break;
          case DefaultCheck::Outside:
            out << "  default: " << def << " (not a single valid value)";
            break;
          case DefaultCheck::Unknown:
            out << "  default: " << def;
            break;
        }
      }
      // A dependency whose values the catalogue gives as "null" is shown as
      // the catalogue's text: it names no values the parameter is used for.
      const bool noValues = val("dependentAttributeValue").empty();
      // The values the function reads it for where they differ from the documented ones.
      const std::string condition = appliedValid(stem, e.name, d.name, val("dependentAttributeValue"), kConditionCode);
      const bool ownCondition = condition != val("dependentAttributeValue");
      if (!val("dependentAttributeName").empty())
        out << "  if " << val("dependentAttributeName") << " in "
            << (ownCondition ? condition + (noValues ? "" : " (documented " + val("dependentAttributeValue") + ")")
                : noValues   ? "null (the catalogue's text; it names no values)"
                             : val("dependentAttributeValue"));
      out << "\n";
      if (!val("description").empty()) out << "      " << val("description") << "\n";
      if (ownCondition && !val("dependentAttributeName").empty())
        out << "      Used only when " << val("dependentAttributeName") << " is " << condition
            << (val("dependencyDescription").empty()
                    ? ""
                    : " (the catalogue's text: \"" + val("dependencyDescription") + "\")")
            << ".\n";
      else if (!val("dependencyDescription").empty())
        out << "      "
            << (noValues && !val("dependentAttributeName").empty()
                    ? "The catalogue's dependency text: \"" + val("dependencyDescription") + "\""
                    : val("dependencyDescription"))
            << "\n";
      const std::string codes = codeWords(stem, e.name, d.name, valid);
      if (!codes.empty()) out << "      Codes: " << codes << ".\n";
      for (const auto& [name, note] : notes)
        if (name == d.name) out << "      Note: " << note << ".\n";
      const std::string accepted = acceptedWords(stem, e.name, d.name, val("dataType"), taken);
      if (!accepted.empty()) out << "      In fact " << accepted << ".\n";
    }
  }
  const auto undocumented = undocumentedReads(stem, e.name);
  bool notesHeader = false;
  for (const auto& [name, note] : notes) {
    if (std::any_of(params.begin(), params.end(), [&name](const auto& d) { return d.name == name; })) continue;
    if (std::any_of(undocumented.begin(), undocumented.end(), [&name](const auto& u) { return u.first == name; }))
      continue;
    if (!notesHeader) out << "\nNotes:\n";
    notesHeader = true;
    out << "  " << name << ": " << note << ".\n";
  }
  if (!undocumented.empty()) {
    out << "\nParameters the function " << (params.empty() ? "" : "also ")
        << "reads (not in its documentation; value column):\n";
    for (const auto& [name, what] : undocumented) {
      const std::string applied = appliedValid(stem, e.name, name, "", kDefaultCode);
      out << "  " << name << "  " << what << (applied.empty() ? "" : "  default " + applied) << "\n";
      const std::string codes = codeWords(stem, e.name, name, "");
      if (!codes.empty()) out << "      Codes: " << codes << ".\n";
      for (const auto& [noted, note] : notes)
        if (noted == name) out << "      Note: " << note << ".\n";
    }
  }
  if (listedAny)
    out << "\n\"{TABLE.N-M}\" in a layout without --layout stands for the columns N to M of input TABLE\n"
           "(\"N-\": to its last column; \"L\" is the last column, \"L-1\" the one before it), \":TYPE\"\n"
           "after it with that type (\":NUMBERS TYPE\": its number columns, text ones as they are);\n"
           "\"{TABLE.N=NAME}\" is column N of input TABLE under the name NAME,\n"
           "\"{TABLE.N-M=PRE_*}\" each column named PRE_ and its name; \"~NAME\" after N or N-M: where\n"
           "the call's parameter NAME names a column of TABLE, that column in place of the last one.\n";
  if (patterns)
    out << "\nColumn patterns: I INTEGER, D DOUBLE, S VARCHAR, F8_19_0 BIGINT, L TIMESTAMP, G GEOMETRY;\n"
           "\"[..]\" is one column of one of the listed types, \"+\" after it one or more such columns;\n"
           "\"/ispc_REFID:NAME\" names the columns a row matched as group NAME, which an output's\n"
           "\"/ispc_ID:NAME\" row repeats.\n";
  out << "\nStopping: zfncall call --timeout SECONDS cancels the call after that time, SIGINT (Ctrl-C) or\n"
         "SIGTERM at once; it then ends within a second with the cancel error (\"User canceled\") and exit\n"
         "code 1, and writes no --out file.\n";
  if (raw) {
    out << "\nAll property pairs (" << e.properties.size() << "):\n";
    for (const auto& [k, v] : e.properties) out << "  " << k << " = " << v << "\n";
  } else if (!doc.empty()) {
    out << "\n(" << e.properties.size() << " property pairs; --raw prints them all)\n";
  }
  return kExitOk;
}

}  // namespace zfncall

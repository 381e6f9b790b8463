// zfncall describe: what a caller needs to call one entry — its tables under
// the names --in and --out take, each table's columns in words, the
// parameter table's CSV header and the documented parameters; where the
// catalogue has no texts, the signature, notes on its columns and the
// bundled example calls.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>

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

// The rows of accepts.tsv on one function of a library, in the file's order. describe and a call's
// checks look up each parameter of the function, many times each: every lookup reads only the
// function's own rows. Made once, on first use (zfncall batch makes it before its first call, so
// that the process of each call has it).
const std::vector<std::reference_wrapper<const AcceptedValue>>& acceptedRowsOf(const std::string& stem,
                                                                               const std::string& function) {
  static const std::map<std::pair<std::string, std::string>, std::vector<std::reference_wrapper<const AcceptedValue>>>
      byFunction = [] {
        std::map<std::pair<std::string, std::string>, std::vector<std::reference_wrapper<const AcceptedValue>>> rows;
        for (const AcceptedValue& a : kAcceptedValues) rows[{a.library, a.function}].push_back(a);
        return rows;
      }();
  static const std::vector<std::reference_wrapper<const AcceptedValue>> none;
  const auto it = byFunction.find({stem, function});
  return it == byFunction.end() ? none : it->second;
}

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

// A row whose code is this says when the function needs the parameter where its documentation makes
// it optional ("where read": wherever the condition of its header line holds).
constexpr const char* kRequiredCode = "required";

// A row whose code is this gives the column types the function takes in an input table where they
// differ from its catalogue rows (a pattern, "[IS][ID]"): zfncall reads and checks the table by it.
constexpr const char* kColumnsCode = "columns";

bool codeRow(const char* code) {
  return code != std::string(kNoteCode) && code != std::string(kValidCode) && code != std::string(kDefaultCode) &&
         code != std::string(kConditionCode) && code != std::string(kColumnsCode) && code != std::string(kRequiredCode);
}

bool codeRowOf(const ParameterCode& c, const std::string& stem, const std::string& function) {
  return stem == c.library && matchesPattern(c.functions, function);
}

// The rows of codes.tsv that hold for one function of a library (codeRowOf), in the file's order:
// each function's rows are matched once, not once for each of its parameters.
const std::vector<std::reference_wrapper<const ParameterCode>>& codeRowsOf(const std::string& stem,
                                                                           const std::string& function) {
  static std::mutex lock;
  static std::map<std::pair<std::string, std::string>, std::vector<std::reference_wrapper<const ParameterCode>>>
      byFunction;
  const std::lock_guard<std::mutex> hold(lock);
  auto it = byFunction.find({stem, function});
  if (it == byFunction.end()) {
    std::vector<std::reference_wrapper<const ParameterCode>> rows;
    for (const ParameterCode& c : kParameterCodes)
      if (codeRowOf(c, stem, function)) rows.push_back(c);
    it = byFunction.emplace(std::make_pair(stem, function), std::move(rows)).first;
  }
  return it->second;  // (an entry of the map stays where it is)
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
  for (const ParameterCode& c : codeRowsOf(stem, function))
    if (parameter == c.parameter && c.code == std::string(kValidCode)) return true;
  return false;
}

std::pair<std::string, std::string> formsOf(const std::string& message);

// Whether accepts.tsv has the function refuse the parameter's code.
bool refusedCode(const std::string& stem, const std::string& function, const std::string& parameter,
                 const std::string& code) {
  for (const AcceptedValue& a : acceptedRowsOf(stem, function))
    if (parameter == a.parameter && code == a.value && a.verdict == std::string("refused")) return true;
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

// "1 tanh; 2 linear; ..." for the parameter of the function, empty when none (a code beside the
// documented valid values that the function takes is in the header line's set).
std::string codeWords(const std::string& stem, const std::string& function, const std::string& parameter) {
  std::string s;
  for (const ParameterCode& c : codeRowsOf(stem, function))
    if (parameter == c.parameter && codeRow(c.code))
      s += (s.empty() ? "" : "; ") + std::string(c.code) + " " + c.meaning;
  return s;
}

// The value column named (1 INTARGS, 2 DOUBLEARGS, 3 STRINGARGS), 0 for another text.
int valueColumnNamed(const std::string& name) {
  static const char* columns[] = {"", "INTARGS", "DOUBLEARGS", "STRINGARGS"};
  for (int k = 1; k <= 3; ++k)
    if (name == columns[k]) return k;
  return 0;
}

// The type of the value column the function reads the parameter from
// (accepts.tsv's "reads"), else the documented type.
std::string readType(const std::string& stem, const std::string& function, const std::string& parameter,
                     const std::string& dataType) {
  static const char* types[] = {"", "Integer", "Double", "Varchar"};
  const int column = readValueColumn(stem, function, parameter, "");
  return column ? types[column] : dataType;
}

// A documented set of codes ("{1,2,3,4}") with the codes codes.tsv names as
// taken beside them ("{1,2,3,4,5,6}"), whole numbers in order; other valid
// values as they are.
std::string takenCodes(const std::string& stem, const std::string& function, const std::string& parameter,
                       const std::string& valid) {
  if (valid.size() < 2 || valid.front() != '{' || valid.back() != '}') return valid;
  std::vector<std::string> extra;
  for (const ParameterCode& c : codeRowsOf(stem, function))
    if (parameter == c.parameter && codeRow(c.code) && !validListsCode(valid, c.code) &&
        !refusedCode(stem, function, parameter, c.code) && !hasAppliedValid(stem, function, parameter))
      extra.emplace_back(c.code);
  // A documented code the function refuses (accepts.tsv) is no valid value; one refused only for
  // the value column it was written in is (the reader found no value in the column it reads:
  // "Value [] of parameter X").
  std::vector<std::string> refused;
  const std::string emptyValue = "Value [] of parameter " + parameter + " ";
  for (const AcceptedValue& a : acceptedRowsOf(stem, function))
    if (parameter == a.parameter && a.verdict == std::string("refused") && validListsCode(valid, a.value) &&
        !hasAppliedValid(stem, function, parameter) &&  // (codes.tsv's set: a note says when it is refused)
        std::string(a.message).find(emptyValue) == std::string::npos &&
        formsOf(a.message).first.empty())  // (refused by some forms of the entry only: their note says so)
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
  for (const ParameterCode& c : codeRowsOf(stem, function))
    if (parameter == c.parameter && c.code == std::string(code)) return c.meaning;
  return valid;
}

// The notes of codes.tsv on the function: name and note.
std::vector<std::pair<std::string, std::string>> codeNotes(const std::string& stem, const std::string& function) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const ParameterCode& c : codeRowsOf(stem, function))
    if (c.code == std::string(kNoteCode)) out.emplace_back(c.parameter, c.meaning);
  return out;
}

bool number(const std::string& s, double& v);
std::string spacedValue(const std::string& pair);

// What the calls of the parameter probe found of one parameter (data/accepts.tsv), gathered for
// its header line and the notes under it.
struct Findings {
  bool optional = false;                  // shown required, and a call runs without it
  bool needed = false;                    // shown optional, and a call fails without it
  std::vector<std::string> optionalWith;  // shown required, and a call with this "NAME=VALUE" runs without it
  std::string neededInSearch;             // the same in a call that searches
  std::vector<std::pair<std::string, std::string>> requiredWith;  // ("OTHER=VALUE", message)
  std::vector<std::pair<std::string, std::string>> taken;         // a value beside the valid ones
  std::vector<std::pair<std::string, std::string>> refused;       // a valid value refused
  bool others = false;                                            // every value tried beyond the valid ones is taken
  std::string othersAs;                                           // as this value ("-": as none of the valid ones)
  std::string limitVerdict, limit, limitMessage;                  // the largest value an open range takes
  bool unread = false;                                            // never looked up, and no value changes anything
  std::vector<std::pair<std::string, std::string>> readWithout;   // looked up only without these rows (and
                                                                  // with the row of the second, if any)
  std::vector<std::string> readWith;                              // looked up only with these ("NAME=VALUE"; a search)
  bool defaulted = false;
  std::string defaultValue;              // the value whose outputs a call without it gives ("-": none tried)
  std::string condition;                 // the values of its dependency for which it is read, "any"
  bool explained = false;                // codes.tsv gives its set, and a note says when a value of it is refused
  bool checked = false;                  // checked where its condition leaves it without effect
  std::vector<std::string> checkedWith;  // the values of its dependency it is checked with there
};

Findings findingsOf(const std::string& stem, const std::string& function, const std::string& parameter) {
  Findings f;
  for (const AcceptedValue& a : acceptedRowsOf(stem, function)) {
    if (parameter != a.parameter) continue;
    const std::string verdict = a.verdict, value = a.value, message = a.message;
    if (verdict == "accepted")
      f.taken.emplace_back(value, message);
    else if (verdict == "refused")
      f.refused.emplace_back(value, message);
    else if (verdict == "others") {
      f.others = true;
      f.othersAs = value;
    } else if (verdict.rfind("limit", 0) == 0) {
      f.limitVerdict = verdict;
      f.limit = value;
      f.limitMessage = message;
    } else if (verdict == "optional")
      f.optional = true;
    else if (verdict == "optional-with")
      f.optionalWith.push_back(value);
    else if (verdict == "needed" && value == "-")
      f.needed = true;
    else if (verdict == "needed")
      f.neededInSearch = message;
    else if (verdict == "required-with")
      f.requiredWith.emplace_back(value, message);
    else if (verdict == "unread")
      f.unread = true;
    else if (verdict == "read-without")
      f.readWithout.emplace_back(value, message);
    else if (verdict == "read-with")
      f.readWith.push_back(value);
    else if (verdict == "default") {
      f.defaulted = true;
      f.defaultValue = value;
    } else if (verdict == "condition")
      f.condition = value;
    else if (verdict == "checked") {
      f.checked = true;
      f.checkedWith.push_back(value);
    }
  }
  return f;
}

// A note of codes.tsv that says what the function takes a value beside its valid ones as ("a value
// outside (0,1) is taken as 0.1") gives the mapping the code makes: the valid value whose outputs a
// call gave beside such a value ("as X", with that call's other rows) is not shown beside it.
Findings mappedByNote(Findings f, const std::string& stem, const std::string& function, const std::string& name) {
  const auto notes = codeNotes(stem, function);
  const bool maps = std::any_of(notes.begin(), notes.end(), [&name](const auto& n) {
    return n.first == name && n.second.find(" taken as ") != std::string::npos;
  });
  if (!maps) return f;
  for (auto& [value, message] : f.taken) {
    const auto [forms, as] = formsOf(message);
    if (as.rfind("as ", 0) == 0) message = forms.empty() ? std::string() : "with " + forms;
  }
  if (f.others && !f.othersAs.empty()) f.othersAs = "-";
  return f;
}

// Whether describe shows a documented parameter required: documented required and never run
// without it (unless only some values of another parameter need it), or documented optional and
// a call fails without it. zfncall's call asks for the parameter table of these.
bool shownRequired(const Findings& found, bool documentedOptional) {
  const bool requiredOnlyWith = !found.requiredWith.empty() && !found.optionalWith.empty();
  return documentedOptional ? found.needed : !found.optional && !requiredOnlyWith;
}

// "with ALGORITHM 1, 3: KIB error..." as ("ALGORITHM 1, 3", "KIB error..."): the forms of the entry
// a row holds for, where not all of them.
std::pair<std::string, std::string> formsOf(const std::string& message) {
  if (message.rfind("with ", 0) != 0) return {{}, message};
  const size_t colon = message.find(": ");
  if (colon == std::string::npos) return {message.substr(5), {}};
  return {message.substr(5, colon - 5), message.substr(colon + 2)};
}

// A refusal's message as a note shows it: the library's text after the entry's name.
std::string refusalText(const std::string& message) {
  const size_t failed = message.find("failed: ");
  return failed == std::string::npos ? message : message.substr(failed + 8);
}

// A limit's bound in words, for a range's end: "n" with "n the rows of DATA" ("DATA-1": "n-1").
std::pair<std::string, std::string> limitEnd(const Findings& f) {
  const size_t sign = f.limit.find_first_of("/+-", 1);
  const std::string table = f.limit.substr(0, sign), offset = sign == std::string::npos ? "" : f.limit.substr(sign);
  if (f.limitVerdict == "limit-rows") return {"n" + offset, "n the rows of " + table};
  if (f.limitVerdict == "limit-columns") return {"c" + offset, "c the columns of " + table};
  if (f.limitVerdict == "limit-with" || f.limitVerdict == "limit") return {f.limit, {}};
  return {};
}

// A range ("[1,+INF)") with the upper end the function applies, and the lower or upper end it
// refuses opened ("[0,1]" with 0 refused: "(0,1]"); other valid values as they are.
std::string appliedRange(const std::string& valid, const Findings& f, std::vector<std::string>& inRange) {
  const size_t comma = valid.find(',');
  if (valid.size() < 4 || comma == std::string::npos || (valid.front() != '[' && valid.front() != '(') ||
      (valid.back() != ']' && valid.back() != ')'))
    return valid;
  char open = valid.front(), close = valid.back();
  std::string lo = trimQuotes(valid.substr(1, comma - 1));
  std::string hiAndWords = valid.substr(comma + 1, valid.size() - comma - 2);
  // a range written with letters ends in its words: "[1,p], p the number of ..."
  std::string hi = trimQuotes(hiAndWords), words;
  const size_t close2 = valid.find_first_of("])", comma);
  if (close2 != std::string::npos && close2 + 1 < valid.size()) {
    hi = trimQuotes(valid.substr(comma + 1, close2 - comma - 1));
    close = valid[close2];
    words = valid.substr(close2 + 1);
  }
  for (const auto& [value, message] : f.refused) {
    double v = 0, l = 0, h = 0;
    if (!formsOf(message).first.empty() || !number(value, v)) continue;
    if (open == '[' && number(lo, l) && v == l) {
      open = '(';
      inRange.push_back(value);
    } else if (close == ']' && number(hi, h) && v == h) {
      close = ')';
      inRange.push_back(value);
    }
  }
  // a short range of whole numbers with a value inside it refused: the set of those it takes
  double l = 0, h = 0;
  if (words.empty() && number(lo, l) && number(hi, h) && l == std::floor(l) && h == std::floor(h) && h - l <= 12) {
    std::vector<long> refusedInside;
    for (const auto& [value, message] : f.refused) {
      double v = 0;
      if (formsOf(message).first.empty() && number(value, v) && v > l && v < h && v == std::floor(v))
        refusedInside.push_back(static_cast<long>(v));
    }
    if (!refusedInside.empty()) {
      std::string set;
      for (long x = static_cast<long>(l) + (open == '(' ? 1 : 0); x <= static_cast<long>(h) - (close == ')' ? 1 : 0);
           ++x)
        if (std::find(refusedInside.begin(), refusedInside.end(), x) == refusedInside.end())
          set += (set.empty() ? "" : ",") + std::to_string(x);
        else
          inRange.push_back(std::to_string(x));
      return "{" + set + "}";
    }
  }
  const auto [end, phrase] = limitEnd(f);
  if (!end.empty() && formsOf(f.limitMessage).first.empty()) {
    double h = 0, l = 0;
    const bool letters = !number(end, h);
    if (hi.find("INF") != std::string::npos || (!letters && number(hi, l) && h < l)) {
      hi = end;
      close = ']';
      if (!phrase.empty()) words += (words.empty() ? ", " : "; ") + phrase;
    }
  }
  return open + lo + "," + hi + close + words;
}

// The header line's condition: the values of the dependency for which the function reads the
// parameter, with the documented ones beside them where they differ; empty for none.
std::string conditionWords(const std::string& dependency, const std::string& documented, const std::string& own,
                           const Findings& f) {
  const bool noValues = documented.empty();
  std::string applied = own;
  if (applied == documented && !f.condition.empty()) applied = f.condition;
  // no documented dependency: the one codes.tsv gives ("SAMPLING_METHOD in {3}"), else the rows with
  // which, or without which, a call looks it up
  if (dependency.empty() && !own.empty()) return "  if " + own;
  if (dependency.empty()) {
    std::map<std::string, std::vector<std::string>> with;
    std::vector<std::string> modes = f.readWith;
    if (f.unread)  // a parameter the function reads only where another's value needs it
      for (const auto& [other, message] : f.requiredWith)
        if (std::find(modes.begin(), modes.end(), other) == modes.end()) modes.push_back(other);
    for (const std::string& w : modes) {
      const size_t equals = w.find('=');
      if (equals != std::string::npos) with[w.substr(0, equals)].push_back(w.substr(equals + 1));
    }
    std::string s;
    for (const auto& [name, values] : with) {
      std::string set;
      for (const std::string& v : values) set += (set.empty() ? "" : ",") + v;
      s += (s.empty() ? "  if " : " or ") + name + " in {" + set + "}";
    }
    for (const auto& [name, beside] : f.readWithout)
      s += (s.empty() ? "  if no " : " or no ") + name + " row" + (beside.empty() ? "" : " and a " + beside + " row");
    return s;
  }
  const std::string beside = noValues ? "" : " (documented if " + dependency + " in " + documented + ")";
  // "any", or "any, where ...": read whatever its value is
  if (applied.rfind("any", 0) == 0) return "  whatever " + dependency + applied.substr(3) + beside;
  // "NAME in {..}": another parameter than the documented one decides
  if (!applied.empty() && std::isupper(static_cast<unsigned char>(applied.front())) &&
      applied.find(" in ") != std::string::npos)
    return "  if " + applied + beside;
  // read for no value of it (a note says what reads it instead)
  if (applied == "none") return "  never read" + beside;
  // a condition in words ("is not 0", codes.tsv's)
  if (applied != documented && !applied.empty() && std::string("{[(").find(applied.front()) == std::string::npos)
    return "  if " + dependency + " " + applied + (noValues ? "" : " (documented " + documented + ")");
  if (applied != documented) {
    // "{0,-}": read with 0, and without a row of the dependency
    std::string set = applied, without;
    for (const std::string mark : {",-}", "{-}"}) {
      const size_t at = set.find(mark);
      if (at == std::string::npos) continue;
      set = mark == ",-}" ? set.substr(0, at) + "}" : std::string();
      without = (set.empty() ? "" : " or") + std::string(" without a ") + dependency + " row";
    }
    return (set.empty() ? "  read" : "  if " + dependency + " in " + set) + without +
           (noValues ? "" : " (documented " + documented + ")");
  }
  return "  if " + dependency + " in " + (noValues ? "null (the catalogue's text; it names no values)" : documented);
}

// The parameter the function reads one for and the values of it it reads it for: the documented
// dependency with its condition, or the one a condition of codes.tsv names on a parameter its
// documentation makes depend on nothing ("TRAINING_STYLE in {1}"); empty names for none.
std::pair<std::string, std::string> conditionOn(const std::string& dependency, const std::string& condition) {
  if (!dependency.empty() && condition.rfind(dependency + " in ", 0) != 0 &&
      (condition.find(" in ") == std::string::npos || !std::isupper(static_cast<unsigned char>(condition.front()))))
    return {dependency, condition};
  if (!dependency.empty() && condition.rfind(dependency + " in ", 0) == 0)
    return {dependency, condition.substr(dependency.size() + 4)};
  const size_t in = condition.find(" in ");
  if (in == std::string::npos || in == 0 || !std::isupper(static_cast<unsigned char>(condition.front()))) return {};
  return {condition.substr(0, in), condition.substr(in + 4)};
}

std::string joinComma(const std::vector<std::string>& items) {
  std::string s;
  for (const auto& i : items) s += (s.empty() ? "" : ", ") + i;
  return s;
}

// "with METHOD 0, 2" or "without a METHOD row" ("-"): the calls in which a parameter was checked,
// every value of its dependency that shows it (numbers in their order, an unknown text as "another
// text", last).
std::string checkedWhere(const std::string& dependency, const std::vector<std::string>& values) {
  std::vector<std::string> given;
  bool otherText = false;
  for (const std::string& v : values) {
    if (v == "zzz_unknown")
      otherText = true;
    else if (v != "-")
      given.push_back(v);
  }
  const auto numeric = [](const std::string& v) {
    double x = 0;
    return number(v, x) ? x : std::numeric_limits<double>::quiet_NaN();
  };
  if (std::none_of(given.begin(), given.end(), [&numeric](const std::string& v) { return std::isnan(numeric(v)); }))
    std::stable_sort(given.begin(), given.end(),
                     [&numeric](const std::string& x, const std::string& y) { return numeric(x) < numeric(y); });
  if (otherText) given.push_back("another text");
  const bool without = given.size() < values.size();
  return (given.empty() ? "" : "with " + dependency + " " + joinComma(given)) +
         (without && !given.empty() ? " and " : "") + (without ? "without a " + dependency + " row" : "");
}

// A header line with the quotes of the texts of its sets and defaults dropped ("{'true','false'}" as
// "{true,false}", "default 'ACCURACY'" as "default ACCURACY"): a row gives the text without them,
// and one in quotes is refused.
std::string unquotedTexts(const std::string& line) {
  static const std::regex inSet(R"(([{,]\s*)'([A-Za-z0-9_.+-]+)'(?=\s*[,}]))");
  static const std::regex afterDefault(R"((  default:? )'([A-Za-z0-9_.+-]+)'(?=\s|$))");
  std::string s = line, before;
  // (a set's items one after another: each match leaves the next one's comma to the following pass)
  while (before != s) {
    before = s;
    s = std::regex_replace(s, inSet, "$1$2");
  }
  return std::regex_replace(s, afterDefault, "$1$2");
}

// Whether a condition ("  if PARAM_SEARCH_STRATEGY in {random} (documented ...)", or
// "PARAM_SEARCH_STRATEGY in {random}") holds for the value "NAME=VALUE": NAME's set in it lists VALUE.
bool conditionLists(const std::string& condition, const std::string& pair) {
  const size_t equals = pair.find('=');
  if (equals == std::string::npos) return false;
  const std::string name = pair.substr(0, equals), value = pair.substr(equals + 1);
  // (the documented condition beside the applied one says nothing of what the function does)
  const std::string applied = condition.substr(0, condition.find(" (documented "));
  for (size_t at = applied.find(name + " in {"); at != std::string::npos; at = applied.find(name + " in {", at + 1)) {
    if (at > 0 && (std::isalnum(static_cast<unsigned char>(applied[at - 1])) || applied[at - 1] == '_')) continue;
    const size_t open = at + name.size() + 4, close = applied.find('}', open);
    if (close != std::string::npos && validListsCode(applied.substr(open, close - open + 1), value)) return true;
  }
  return false;
}

// Whether a parameter the function does not always need is needed wherever it reads it: codes.tsv
// says so (a row "required" whose meaning is "where read"), or every value of another parameter
// a call fails for without it is one the condition of its header line names, or a call that
// searches fails without it and the condition names the searches that read it.
bool requiredWhereRead(const std::string& stem, const std::string& function, const std::string& parameter,
                       const Findings& f, const std::string& conditionText) {
  if (appliedValid(stem, function, parameter, "", kRequiredCode) == "where read") return true;
  if (conditionText.rfind("  if ", 0) != 0) return false;
  if (!f.requiredWith.empty() && f.optionalWith.empty())
    return std::all_of(f.requiredWith.begin(), f.requiredWith.end(),
                       [&](const auto& r) { return conditionLists(conditionText, r.first); });
  return !f.neededInSearch.empty() && f.requiredWith.empty();
}

// The notes the calls give under a parameter, each a sentence in a user's words, beside the header
// line (`shown`: its valid values; `inHeader`: refused values the header already leaves out).
std::vector<std::string> foundNotes(const Findings& f, const std::string& shown,
                                    const std::vector<std::string>& inHeader, const std::string& dependency = {},
                                    bool saysNotRead = false, const std::string& condition = {},
                                    bool whereRead = false) {
  std::vector<std::string> notes;
  std::string taken;
  for (const auto& [value, message] : f.taken) {
    // a code the header line's set already holds (codes.tsv names it) is not said again
    if (shown.size() >= 2 && shown.front() == '{' && validListsCode(shown, value)) continue;
    const auto [forms, as] = formsOf(message);
    std::string note;
    if (!as.empty()) note += as;
    if (!forms.empty()) note += (note.empty() ? "" : ", ") + std::string("with ") + forms;
    // (the probe's made-up text stands for any text the function does not name)
    taken += (taken.empty() ? "" : ", ") + (value == "zzz_unknown" ? std::string("another text") : value) +
             (note.empty() ? "" : " (" + note + ")");
  }
  if (f.others && !f.othersAs.empty() && f.othersAs != "-")
    notes.push_back("Values beyond the valid ones are taken too, as " + f.othersAs);
  else if (f.others)
    notes.push_back("Values beyond the valid ones are taken too" + (taken.empty() ? "" : " (" + taken + ")"));
  else if (!taken.empty())
    notes.push_back("Taken also, beside the valid values: " + taken);
  std::string refused;
  // a value above the bound an open range takes is said by the bound
  double above = 0;
  const bool bounded = !f.limitVerdict.empty();
  if (bounded && !number(f.limit, above)) {
    above = -1e300;
    const size_t comma = shown.find(',');
    if (comma != std::string::npos) number(trimQuotes(shown.substr(1, comma - 1)), above);
  }
  for (const auto& [value, message] : f.refused) {
    double v = 0;
    if (std::find(inHeader.begin(), inHeader.end(), value) != inHeader.end()) continue;
    if (shown.size() >= 2 && shown.front() == '{' && !validListsCode(shown, value) && formsOf(message).first.empty())
      continue;  // the header's set leaves it out
    if (f.explained && shown.size() >= 2 && shown.front() == '{' && validListsCode(shown, value))
      continue;                                              // codes.tsv's note says when
    if (bounded && number(value, v) && v > above) continue;  // said by the bound
    // a row whose value is in another value column than the one read (the reader found no
    // value: "Value [] of parameter X"): no refusal of the value
    if (message.find("Value [] of parameter ") != std::string::npos) continue;
    const auto [forms, text] = formsOf(message);
    refused += (refused.empty() ? "" : "; ") + value + (forms.empty() ? "" : " with " + forms) +
               (text.empty() ? "" : " (" + refusalText(text) + ")");
  }
  if (!refused.empty()) notes.push_back("Refused: " + refused);
  if (!f.limitVerdict.empty()) {
    const auto [forms, text] = formsOf(f.limitMessage);
    const std::string why = text.empty() ? std::string() : " (" + refusalText(text) + ")";
    if (f.limitVerdict == "limit-data")
      notes.push_back("The largest value taken depends on the data: a larger one is refused" + why);
    else if (f.limitVerdict == "limit-by")
      notes.push_back("The largest value taken depends on " + f.limit + ": a larger one is refused" + why);
    else if (!forms.empty())
      notes.push_back("With " + forms + " at most " + limitEnd(f).first +
                      (limitEnd(f).second.empty() ? "" : ", " + limitEnd(f).second) + why);
  }
  // (required where read: the header line's "required where read" and condition say so)
  if (!f.neededInSearch.empty() && !whereRead)
    notes.push_back("Required in a call that searches (with a RESAMPLING_METHOD row): without it the call fails (" +
                    refusalText(f.neededInSearch) + ")");
  const auto [on, values] = conditionOn(dependency, condition);
  for (const auto& [other, message] : f.requiredWith) {
    // required where its condition holds: the header line's "required" and condition say so
    const size_t equals = other.find('=');
    if (equals != std::string::npos && !on.empty() && other.substr(0, equals) == on && !values.empty() &&
        values.front() == '{' && validListsCode(values, other.substr(equals + 1)))
      continue;
    if (whereRead && equals != std::string::npos && conditionLists(condition, other)) continue;
    notes.push_back("Required with " + spacedValue(other) + ": without it the call fails (" + refusalText(message) +
                    ")");
  }
  // (a condition of codes.tsv on a parameter its documentation makes depend on nothing names the
  // parameter it is read with in the header line: GBDT's CV_METRIC with FOLD_NUM above 1)
  const bool ownCondition = dependency.empty() && !condition.empty();
  for (const std::string& w : f.readWith)
    if (w.find('=') == std::string::npos && f.neededInSearch.empty() && !ownCondition)
      notes.push_back("Read only in a call that searches (with a RESAMPLING_METHOD row)");
  if (f.unread && f.readWith.empty() && f.readWithout.empty() && f.requiredWith.empty() && !saysNotRead)
    notes.push_back("Not read: no value of it changes the outputs");
  if (f.checked && !dependency.empty())
    notes.push_back(f.checkedWith.empty() ? "Checked with every " + dependency +
                                                ": an invalid value is refused also where it changes nothing"
                                          : "Checked also " + checkedWhere(dependency, f.checkedWith) +
                                                ", where it changes nothing: an invalid value is refused there too");
  return notes;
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
  for (const AcceptedValue& a : acceptedRowsOf(stem, function))
    if (std::string(a.verdict) == "undocumented")
      out.emplace_back(a.parameter, std::string(a.value) + (*a.message ? std::string(": ") + a.message : ""));
  return out;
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
    const Findings found = findingsOf(stem, e.name, name);
    std::vector<std::string> inHeader;
    const std::string shown = appliedRange(valid, found, inHeader);
    // a value of the set refused beside some values of the other inputs, which the input's note
    // tells, is no refusal of the value
    const bool noted = !parameterNote(stem, e.name, name).empty() ||
                       std::any_of(std::begin(kDescribeNotes), std::end(kDescribeNotes), [&](const DescribeNote& n) {
                         return stem == n.library && e.name == n.function && name == n.column;
                       });
    if (noted)
      for (const auto& [value, message] : found.refused)
        if (validListsCode(shown, value)) inHeader.push_back(value);
    const std::vector<std::string> notes = foundNotes(found, shown, inHeader);
    if (valid.empty() && notes.empty()) continue;
    if (!header) out << "\nValid values of the inputs (every cell of the column, or the scalar):\n";
    header = true;
    out << "  " << name << (valid.empty() ? "" : "  valid " + shown) << "\n";
    for (const std::string& note : notes) out << "      " << note << ".\n";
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
  for (const ParameterCode& c : codeRowsOf(stem, function))
    if (table == c.parameter && c.code == std::string(kColumnsCode)) return c.meaning;
  return {};
}

void compileFunctionPatterns() {
  acceptedRowsOf(std::string(), std::string());
  for (const ParameterCode& c : kParameterCodes) matchesPattern(c.functions, std::string());
  for (const TablePair& t : kTablePairs) matchesPattern(t.functions, std::string());
  compileLayoutPatterns();
}

// appliedDefault, from the function's documented parameters.
static std::string appliedDefaultOf(const std::string& stem, const CatalogueEntry& e,
                                    const std::vector<DocumentedParameter>& documentedParameters,
                                    const std::string& name) {
  std::string documented;
  for (const auto& d : documentedParameters)
    for (const auto& [k, v] : d.items)
      if (d.name == name && k == "defaultValue" && v != "null") documented = v;
  return appliedValid(stem, e.name, name, documented, kDefaultCode);
}

std::string appliedDefault(const std::string& stem, const CatalogueEntry& e, const std::string& name) {
  return appliedDefaultOf(stem, e, documentedParameters(e), name);
}

// Whether a call that sets none of the parameter's dependency fails without it: a call with a value
// of the dependency its condition lists fails for want of it, and that value is the dependency's
// default (CREATEMLP_ANY's LEARNING_RATE, read and needed with TRAINING_STYLE 1, the default).
static bool neededByDefault(const std::string& stem, const CatalogueEntry& e,
                            const std::vector<DocumentedParameter>& parameters, const DocumentedParameter& d,
                            const Findings& found) {
  std::string dependency, documented;
  for (const auto& [k, v] : d.items) {
    if (k == "dependentAttributeName" && v != "null") dependency = v;
    if (k == "dependentAttributeValue" && v != "null") documented = v;
  }
  const std::string applied = appliedValid(stem, e.name, d.name, documented, kConditionCode);
  const auto [on, values] =
      conditionOn(dependency, applied == documented && !found.condition.empty() ? found.condition : applied);
  if (on.empty() || values.empty() || values.front() != '{') return false;
  const std::string otherDefault = trimQuotes(appliedDefaultOf(stem, e, parameters, on));
  for (const auto& [other, message] : found.requiredWith) {
    const size_t equals = other.find('=');
    if (equals == std::string::npos || other.substr(0, equals) != on) continue;
    const std::string value = other.substr(equals + 1);
    double a = 0, b = 0;
    const bool isDefault = number(value, a) && number(otherDefault, b) ? a == b : value == otherDefault;
    if (isDefault && validListsCode(values, value)) return true;
  }
  return false;
}

std::vector<std::string> requiredParameters(const std::string& stem, const CatalogueEntry& e) {
  std::vector<std::string> out;
  const std::vector<DocumentedParameter> docs = documentedParameters(e);
  for (const auto& d : docs) {
    const bool documentedRequired = std::any_of(d.items.begin(), d.items.end(), [](const auto& item) {
      return item.first == "optional" && item.second == "No";
    });
    const Findings found = findingsOf(stem, e.name, d.name);
    // (documented required, but the function applies a default codes.tsv gives: a call runs without it)
    const std::string applied = appliedValid(stem, e.name, d.name, "", kDefaultCode);
    if (documentedRequired && !applied.empty() && applied != "none" && !neededByDefault(stem, e, docs, d, found))
      continue;
    if (shownRequired(found, !documentedRequired) || neededByDefault(stem, e, docs, d, found)) out.push_back(d.name);
  }
  return out;
}

std::string shownValidValues(const std::string& stem, const CatalogueEntry& e, const std::string& name) {
  for (const auto& d : documentedParameters(e)) {
    if (d.name != name) continue;
    std::string documentedValid;
    for (const auto& [k, v] : d.items)
      if (k == "validValues" && v != "null") documentedValid = v;
    const std::string valid = appliedValid(stem, e.name, d.name, documentedValid);
    if (valid.empty()) return {};
    const Findings found = mappedByNote(findingsOf(stem, e.name, d.name), stem, e.name, d.name);
    std::vector<std::string> inHeader;
    return appliedRange(takenCodes(stem, e.name, d.name, valid), found, inHeader);
  }
  return appliedValid(stem, e.name, name, std::string());
}

std::string parameterNote(const std::string& stem, const std::string& function, const std::string& name) {
  for (const auto& [parameter, note] : codeNotes(stem, function))
    if (parameter == name) return note;
  return {};
}

std::vector<std::pair<std::string, std::string>> parameterNotes(const std::string& stem, const std::string& function) {
  return codeNotes(stem, function);
}

bool readsUndocumentedParameter(const std::string& stem, const std::string& function, const std::string& name) {
  for (const auto& [parameter, what] : undocumentedReads(stem, function))
    if (parameter == name) return true;
  return false;
}

std::vector<std::pair<std::string, int>> undocumentedParametersRead(const std::string& stem,
                                                                    const std::string& function) {
  std::vector<std::pair<std::string, int>> out;
  for (const AcceptedValue& a : acceptedRowsOf(stem, function))
    if (std::string(a.verdict) == "undocumented") out.emplace_back(a.parameter, valueColumnNamed(a.value));
  return out;
}

int readValueColumn(const std::string& stem, const std::string& function, const std::string& name,
                    const std::string& dataType) {
  // (a documented parameter read from another column than its type's: "reads"; one the
  // documentation does not list: its "undocumented" row names the column)
  for (const AcceptedValue& a : acceptedRowsOf(stem, function))
    if (name == a.parameter &&
        (std::string(a.verdict) == "reads" || (dataType.empty() && std::string(a.verdict) == "undocumented")) &&
        valueColumnNamed(a.value) != 0)
      return valueColumnNamed(a.value);
  return dataType == "Integer" ? 1 : dataType == "Double" ? 2 : dataType == "Varchar" ? 3 : 0;
}

int valueColumnsReadTogether(const std::string& stem, const std::string& function, const std::string& name) {
  for (const AcceptedValue& a : acceptedRowsOf(stem, function)) {
    const std::string verdict = a.verdict, value = a.value;
    if (name != a.parameter || (verdict != "reads" && verdict != "undocumented") ||
        value.find('/') == std::string::npos)
      continue;
    int bits = 0;
    for (size_t from = 0;;) {
      const size_t slash = value.find('/', from);
      const int column = valueColumnNamed(value.substr(from, slash == std::string::npos ? slash : slash - from));
      if (column == 0) {
        bits = 0;
        break;
      }
      bits |= 1 << (column - 1);
      if (slash == std::string::npos) break;
      from = slash + 1;
    }
    if (bits != 0) return bits;
  }
  return 0;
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
    // an end given by another parameter ("[MIN_SUPPORT,1]") decides nothing by itself
    const bool lowKnown = lo == "-INF" || number(lo, l), highKnown = hi == "+INF" || hi == "INF" || number(hi, h);
    const bool lowOk = lo == "-INF" || (lowKnown && (open == '[' ? dv >= l : dv > l));
    const bool highOk = hi == "+INF" || hi == "INF" || (highKnown && (close == ']' ? dv <= h : dv < h));
    if ((lowKnown && !lowOk) || (highKnown && !highOk)) return DefaultCheck::Outside;
    return lowKnown && highKnown ? DefaultCheck::Inside : DefaultCheck::Unknown;
  }
  return DefaultCheck::Unknown;
}

namespace {

void describeEntry(const zfnhost::Plugin& loaded, const std::string& lib, const std::string& fn, bool raw) {
  const zfnhost::Plugin* plugin = &loaded;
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
  bool patterns = false, listedAny = false, numberedAny = false, kindsAny = false;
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
        numberedAny = numberedAny || listed.find("#+") != std::string::npos;
        kindsAny = kindsAny || listed.find(":[") != std::string::npos;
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
      Findings found = mappedByNote(findingsOf(stem, e.name, d.name), stem, e.name, d.name);
      found.explained = hasAppliedValid(stem, e.name, d.name) && !parameterNote(stem, e.name, d.name).empty();
      std::ostringstream head;
      head << "  " << d.name;
      // The header line gives what the function applies (its type, whether it needs the row,
      // its valid values and codes, its default, the values of another parameter it is read
      // for), and the documented ones beside them where they differ.
      const std::string type = readType(stem, e.name, d.name, val("dataType"));
      if (!val("dataType").empty())
        head << "  " << type << (type == val("dataType") ? "" : " (documented " + val("dataType") + ")");
      const bool documentedOptional = val("optional") != "No";
      // (a value of the parameter its condition names: the condition says it is not read there)
      std::string unless;
      for (const std::string& w : found.optionalWith)
        if (w.rfind(val("dependentAttributeName") + "=", 0) != 0 || val("dependentAttributeName").empty())
          unless += (unless.empty() ? " (not with " : " or ") + spacedValue(w);
      if (!unless.empty()) unless += ")";
      // (required only with another parameter's value, where a call with another value runs
      // without it: optional, the notes say where it is required)
      // (one rule for the header and for the parameters a call must give: requiredParameters)
      const bool required = std::find(requiredNames.begin(), requiredNames.end(), d.name) != requiredNames.end();
      const std::string dependency = val("dependentAttributeName");
      const std::string condition = appliedValid(stem, e.name, d.name, val("dependentAttributeValue"), kConditionCode);
      const std::string conditionText = conditionWords(dependency, val("dependentAttributeValue"), condition, found);
      // (needed wherever the function reads it, which the condition says: a call without that
      // value runs without it)
      const bool whereRead = !required && requiredWhereRead(stem, e.name, d.name, found, conditionText);
      // (codes.tsv's words on what may stand for it: "(or a VARIABLE_NUM row)")
      const std::string stands = appliedValid(stem, e.name, d.name, "", kRequiredCode);
      head << (required ? "  required" + (documentedOptional ? std::string(" (documented optional)") : unless) +
                              (stands.empty() || stands == "where read" ? std::string() : " " + stands)
               : whereRead ? std::string("  required where read") + (documentedOptional ? " (documented optional)" : "")
               : documentedOptional ? "  optional"
                                    : "  optional (documented required)");
      const std::string documentedValid = val("validValues"), def = val("defaultValue");
      const std::string valid = appliedValid(stem, e.name, d.name, documentedValid);
      std::vector<std::string> inHeader;
      const std::string taken = appliedRange(takenCodes(stem, e.name, d.name, valid), found, inHeader);
      std::ostringstream shown;  // its values, default and condition
      if (!valid.empty())
        shown << "  valid " << taken
              << (taken == documentedValid  ? ""
                  : documentedValid.empty() ? " (none documented)"
                                            : " (documented " + documentedValid + ")");
      std::string applied = appliedValid(stem, e.name, d.name, def, kDefaultCode);
      // a call fails without it: no default applies
      if (applied == def && required && unless.empty() && !def.empty()) applied = "none";
      if (applied == def && found.defaulted)
        applied = found.defaultValue == "-" ? "other than " + (def.empty() ? std::string("documented") : def)
                                            : found.defaultValue;
      if (applied != def) {
        shown << (applied == "none" ? "  no default" : "  default " + applied)
              << (def.empty() ? "" : " (documented " + def + ")");
      } else if (!def.empty()) {
        switch (checkDefault(def, taken)) {
          case DefaultCheck::Inside:
            shown << "  default " << def;
            break;
          case DefaultCheck::Outside:
            shown << "  default: " << def << " (not a single valid value)";
            break;
          case DefaultCheck::Unknown: {
            double v = 0;
            shown << (number(trimQuotes(def), v) ? "  default " : "  default: ") << def;
            break;
          }
        }
      }
      shown << conditionText;
      // (a parameter the function does not read has no values, default or condition of its own: its
      // note says what reads in its place)
      // (one whose condition says it is never read says so already)
      const bool notRead = parameterNote(stem, e.name, d.name).rfind("not read", 0) == 0 && condition != "none";
      if (notRead) {
        const std::string documented = (documentedValid.empty() ? "" : "valid " + documentedValid) +
                                       (!documentedValid.empty() && !def.empty() ? ", " : "") +
                                       (def.empty() ? "" : "default " + def);
        head << "  not read" << (documented.empty() ? "" : " (documented " + documented + ")");
      } else
        head << shown.str();
      // (the texts of a set as a row gives them: {true,false}, not the catalogue's {'true','false'})
      out << unquotedTexts(head.str()) << "\n";
      if (!val("description").empty()) out << "      " << val("description") << "\n";
      // The catalogue's text of the dependency where it says more than the header line's documented
      // condition (none where the header shows the function's own).
      const bool ownCondition =
          !dependency.empty() && conditionText != conditionWords(dependency, val("dependentAttributeValue"),
                                                                 val("dependentAttributeValue"), Findings{});
      const auto unspaced = [](std::string s) {
        s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
        return s;
      };
      const std::string said = val("dependencyDescription");
      const bool saysTheHeader =
          unspaced(said) ==
          unspaced("Used only when " + dependency + " is " +
                   (val("dependentAttributeValue").empty() ? std::string("null") : val("dependentAttributeValue")) +
                   ".");
      // (the catalogue's usual "Used only when X is {..}." under the function's own condition would
      // contradict it)
      if (!said.empty() && !saysTheHeader && !(ownCondition && said.rfind("Used only when ", 0) == 0))
        out << "      " << said << "\n";
      const std::string codes = codeWords(stem, e.name, d.name);
      if (!codes.empty()) out << "      Codes: " << codes << ".\n";
      for (const auto& [name, note] : notes)
        if (name == d.name) out << "      Note: " << note << ".\n";
      // (a note of codes.tsv that says the function does not read it says so already)
      const bool saysNotRead = parameterNote(stem, e.name, d.name).rfind("not read", 0) == 0;
      const std::string applies =
          condition == val("dependentAttributeValue") && !found.condition.empty() ? found.condition : condition;
      for (const std::string& note : foundNotes(found, taken, inHeader, dependency, saysNotRead, applies, whereRead))
        out << "      " << note << ".\n";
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
      // the valid values and the default codes.tsv gives it, which the probe calls
      const Findings found = mappedByNote(findingsOf(stem, e.name, name), stem, e.name, name);
      std::vector<std::string> inHeader;
      const std::string valid =
          appliedRange(takenCodes(stem, e.name, name, appliedValid(stem, e.name, name, "")), found, inHeader);
      const std::string def = appliedValid(stem, e.name, name, "", kDefaultCode);
      out << "  " << name << "  " << what << (valid.empty() ? "" : "  valid " + valid)
          << (def.empty()     ? ""
              : def == "none" ? "  no default"
                              : "  default " + def)
          << "\n";
      const std::string codes = codeWords(stem, e.name, name);
      if (!codes.empty()) out << "      Codes: " << codes << ".\n";
      for (const auto& [noted, note] : notes)
        if (noted == name) out << "      Note: " << note << ".\n";
      for (const std::string& note : foundNotes(found, valid, inHeader)) out << "      " << note << ".\n";
    }
  }
  if (listedAny)
    out << "\n\"{TABLE.N-M}\" in a layout without --layout stands for the columns N to M of input TABLE\n"
           "(\"N-\": to its last column; \"L\" is the last column, \"L-1\" the one before it), \":TYPE\"\n"
           "after it with that type (\":NUMBERS TYPE\": its number columns, text ones as they are);\n"
           "\"{TABLE.N=NAME}\" is column N of input TABLE under the name NAME,\n"
           "\"{TABLE.N-M=PRE_*}\" each column named PRE_ and its name; \"~NAME\" after N or N-M: where\n"
           "the call's parameter NAME names a column of TABLE, that column in place of the last one.\n";
  if (numberedAny)
    out << (listedAny ? "" : "\n")
        << "\"PRE_#+\" in names: that column and every one after it named PRE_1, PRE_2, ...\n";
  if (kindsAny)
    out << (listedAny || numberedAny ? "" : "\n")
        << "\"{TABLE.N:[IS]}\" in names: the name of column N of input TABLE, and its type where that is\n"
           "one of the bracket's (I INTEGER, S VARCHAR, D DOUBLE, F8_19_0 BIGINT).\n";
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
}

}  // namespace

int cmdDescribe(const std::string& lib, const std::vector<std::string>& fns, bool raw) {
  auto plugin = loadPlugin(lib);
  // Every name is looked up before anything is printed: an unknown one prints nothing.
  for (const auto& fn : fns) findEntry(*plugin, lib, fn);
  for (size_t i = 0; i < fns.size(); ++i) {
    if (i) std::cout << "\n";
    describeEntry(*plugin, lib, fns[i], raw);
  }
  return kExitOk;
}

}  // namespace zfncall

#include "DefaultLayouts.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "Common.h"

namespace zfncall {

namespace {

struct DefaultLayout {
  const char* library;
  const char* function;
  const char* output;
  const char* layout;
  const char* when;  // "NAME=VALUE", "NAME=*" (any value), or "" for every call
};
#include "DefaultLayouts.inc"

std::string trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

// Items at commas outside braces and parentheses.
std::vector<std::string> items(const std::string& text) {
  std::vector<std::string> out;
  std::string cur;
  int depth = 0;
  for (char c : text) {
    if (c == '(' || c == '{') ++depth;
    if (c == ')' || c == '}') --depth;
    if (c == ',' && depth == 0) {
      out.push_back(trim(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  out.push_back(trim(cur));
  return out;
}

// Parameter values alike: the same text, or the same number ("1" and "1.0").
bool sameValue(const std::string& a, const std::string& b) {
  if (a == b) return true;
  char *endA = nullptr, *endB = nullptr;
  const double x = std::strtod(a.c_str(), &endA), y = std::strtod(b.c_str(), &endB);
  return !a.empty() && !b.empty() && *endA == '\0' && *endB == '\0' && x == y;
}

bool holds(const DefaultLayout& d, const ParameterValueOf& parameterValue) {
  const std::string when = d.when;
  if (when.empty()) return true;
  const size_t equals = when.find('=');
  const auto value = parameterValue ? parameterValue(when.substr(0, equals)) : std::nullopt;
  return value && (when.substr(equals + 1) == "*" || sameValue(*value, when.substr(equals + 1)));
}

// A row's function: the name, or with a leading "^" a regular expression the whole name matches
// (the error tables every per-group or NOEXCEPTION form has).
bool namesFunction(const DefaultLayout& d, const std::string& function) {
  if (d.function[0] != '^') return function == d.function;
  return matchesPattern(d.function + 1, function);
}

// A row that names the columns of the catalogue's layout ("names: A, -, B") rather than
// giving a layout of its own.
constexpr const char* kNamesPrefix = "names: ";

bool namesOnly(const DefaultLayout& d) { return std::string(d.layout).rfind(kNamesPrefix, 0) == 0; }

// The end of a name in a "names:" row that numbers its column and every later one.
constexpr const char* kNumberedSuffix = "#+";

// The row for the call: one whose condition holds before the one without; a row for the
// function by name before one by expression. `names` picks the rows that only name columns.
const DefaultLayout* find(const std::string& library, const std::string& function, const std::string& output,
                          const ParameterValueOf& parameterValue, bool names = false) {
  const DefaultLayout *plain = nullptr, *byExpression = nullptr;
  for (const DefaultLayout& d : kDefaultLayouts) {
    if (library != d.library || output != d.output || !namesFunction(d, function) || namesOnly(d) != names) continue;
    if (d.function[0] == '^')
      byExpression = byExpression ? byExpression : &d;
    else if (*d.when == '\0')
      plain = &d;
    else if (holds(d, parameterValue))
      return &d;
  }
  return plain ? plain : byExpression;
}

bool isNumber(int16_t code) {
  return code == zfnhost::kCodeInt || code == zfnhost::kCodeDouble || code == zfnhost::kCodeFixed8 ||
         code == zfnhost::kCodeFixed16;
}

// The most columns a parameter-given width lays out.
constexpr long kMostParameterColumns = 100000;

// A column position of a listed item: "N", "L" (the last of `count`) or "L-k".
size_t position(const std::string& text, size_t count) {
  if (text.empty() || text[0] != 'L') return std::stoul(text);
  const size_t back = text.size() > 2 && text[1] == '-' ? std::stoul(text.substr(2)) : 0;
  return count > back ? count - back : 0;
}

}  // namespace

void compileLayoutPatterns() {
  for (const DefaultLayout& d : kDefaultLayouts)
    if (d.function[0] == '^') matchesPattern(d.function + 1, std::string());
}

std::vector<std::pair<std::string, std::string>> listedOutputLayoutTexts(const std::string& library,
                                                                         const std::string& function,
                                                                         const std::string& output) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const DefaultLayout& d : kDefaultLayouts)
    if (library == d.library && output == d.output && namesFunction(d, function)) {
      if (*d.when == '\0')
        out.insert(out.begin(), {"", d.layout});
      else
        out.emplace_back(d.when, d.layout);
    }
  return out;
}

void nameListedColumns(const std::string& library, const std::string& function, const std::string& output,
                       const std::map<std::string, zfnhost::Layout>& inputs, const ParameterValueOf& parameterValue,
                       zfnhost::Layout& layout) {
  const DefaultLayout* d = find(library, function, output, parameterValue, true);
  if (!d) return;
  const std::vector<std::string> names = items(std::string(d->layout).substr(std::string(kNamesPrefix).size()));
  for (size_t k = 0; k < names.size() && k < layout.size(); ++k) {
    const std::string& n = names[k];
    if (n.empty() || n == "-") continue;
    // PRE_#+: this column and every one after it, PRE_1, PRE_2, ... (the components of a
    // projection, as many as the data has variables)
    if (n.size() > 2 && n.compare(n.size() - 2, 2, kNumberedSuffix) == 0) {
      for (size_t j = k; j < layout.size(); ++j) layout[j].name = n.substr(0, n.size() - 2) + std::to_string(j - k + 1);
      break;
    }
    if (n.front() != '{') {
      layout[k].name = n;
      continue;
    }
    // {TABLE.N}: the name of column N of input TABLE, and its type where the column's own
    // cannot hold its values (an ID or a label the function copies: a text one in a number
    // column, or a BIGINT one in an INTEGER column, would come out NULL); {TABLE.N=NAME} the
    // same type under the name NAME
    const size_t equals = n.find('=');
    const std::string item = equals == std::string::npos ? n : n.substr(0, equals) + "}";
    const std::string rename =
        equals == std::string::npos ? std::string() : n.substr(equals + 1, n.size() - equals - 2);
    const size_t dot = item.rfind('.');
    const auto in = dot == std::string::npos ? inputs.end() : inputs.find(item.substr(1, dot - 1));
    const size_t column = dot == std::string::npos ? 0 : std::strtoul(item.c_str() + dot + 1, nullptr, 10);
    // {TABLE.N:[..]}: also the column's type where it is one of the bracket's kinds, the types the
    // catalogue lets the place take (an INTEGER ID copied where INTEGER or VARCHAR may stand)
    std::vector<std::string> kinds;
    if (const size_t colon = item.find(':', dot == std::string::npos ? 0 : dot); colon != std::string::npos) {
      const zfnhost::Pattern allowed = zfnhost::parsePattern(item.substr(colon + 1, item.size() - colon - 2));
      if (allowed.tokens.size() == 1) kinds = allowed.tokens.front().kinds;
    }
    if (!rename.empty()) layout[k].name = rename;
    if (in != inputs.end() && column >= 1 && column <= in->second.size()) {
      const zfnhost::ColumnSpec& source = in->second[column - 1];
      if (rename.empty()) layout[k].name = source.name;
      const int16_t own = layout[k].type.code;
      const bool allowed = std::any_of(kinds.begin(), kinds.end(), [&](const std::string& kind) {
        return zfnhost::patternTokenType(kind).code == source.type.code;
      });
      if (allowed || (source.type.code == zfnhost::kCodeString && own != zfnhost::kCodeString) ||
          (source.type.code == zfnhost::kCodeFixed8 && own == zfnhost::kCodeInt))
        layout[k].type = source.type;
    }
  }
}

std::optional<zfnhost::Layout> listedOutputLayout(const std::string& library, const std::string& function,
                                                  const std::string& output,
                                                  const std::map<std::string, zfnhost::Layout>& inputs,
                                                  const ParameterValueOf& parameterValue) {
  const DefaultLayout* d = find(library, function, output, parameterValue);
  if (!d) return std::nullopt;
  auto fail = [&](const std::string& why) -> UsageError {
    return UsageError("output " + output + ": " + why + "; declare it with --layout " + output + "=\"COL TYPE, ...\"");
  };
  zfnhost::Layout layout;
  for (const std::string& item : items(d->layout)) {
    if (item.empty() || item.front() != '{') {
      const zfnhost::Layout one = zfnhost::parseLayoutText(item);
      layout.insert(layout.end(), one.begin(), one.end());
      continue;
    }
    std::string body = item.substr(1, item.size() - 2);
    // {#NAME-k:TYPE=PRE_*}: as many columns as the call's parameter NAME gives, less k,
    // named PRE_1, PRE_2, ... (a width the function reads from its parameters)
    if (body.front() == '#') {
      const size_t colon = body.find(':'), equals = body.find('=');
      const size_t minus = body.find('-');
      if (colon == std::string::npos || equals == std::string::npos || colon > equals)
        throw fail("its listed layout " + item + " is not {#NAME-k:TYPE=PRE_*}");
      const std::string name = body.substr(1, std::min(minus, colon) - 1);
      const size_t less = minus < colon ? std::stoul(body.substr(minus + 1, colon - minus - 1)) : 0;
      const zfnhost::ColumnType type =
          zfnhost::parseLayoutText("X " + body.substr(colon + 1, equals - colon - 1)).front().type;
      const std::string pattern = body.substr(equals + 1);
      const auto given = parameterValue ? parameterValue(name) : std::nullopt;
      char* end = nullptr;
      const long width = given ? std::strtol(given->c_str(), &end, 10) : 0;
      // Without a usable value the catalogue's layout serves, and the function names the fault.
      if (!given || given->empty() || *end != '\0' || width <= static_cast<long>(less) ||
          width - static_cast<long>(less) > kMostParameterColumns)
        return std::nullopt;
      const size_t star = pattern.find('*');
      for (long k = 1; k <= width - static_cast<long>(less); ++k) {
        zfnhost::ColumnSpec c;
        c.name = star == std::string::npos ? pattern + std::to_string(k)
                                           : pattern.substr(0, star) + std::to_string(k) + pattern.substr(star + 1);
        c.type = type;
        layout.push_back(c);
      }
      continue;
    }
    // {TABLE.N-M:TYPE}, {TABLE.N=NAME}, {TABLE.N-M=PRE_*} (each column named PRE_ and its name)
    std::string rename;
    const size_t equals = body.find('=', body.rfind('.') == std::string::npos ? 0 : body.rfind('.'));
    if (equals != std::string::npos) {
      rename = body.substr(equals + 1);
      body.erase(equals);
    }
    const size_t dot = body.rfind('.'), colon = body.find(':', dot == std::string::npos ? 0 : dot);
    const std::string table = body.substr(0, dot);
    std::string range = body.substr(dot + 1, colon == std::string::npos ? std::string::npos : colon - dot - 1);
    // "~NAME": the column the call's parameter NAME names (a label, DEPENDENT_VARIABLE) in place of
    // the one the positions assume, the last one after the range
    std::string labelParameter;
    if (const size_t tilde = range.find('~'); tilde != std::string::npos) {
      labelParameter = range.substr(tilde + 1);
      range.erase(tilde);
    }
    auto in = inputs.find(table);
    if (in == inputs.end()) throw fail("its columns repeat input " + table + ", which the call does not have");
    const size_t count = in->second.size();
    // The dash between the two positions: the first one not inside "L-k".
    size_t dash = range.find('-');
    if (dash == 1 && range[0] == 'L' && dash + 1 < range.size() && std::isdigit(static_cast<unsigned char>(range[2])))
      dash = range.find('-', 2);
    const size_t first = position(range.substr(0, dash), count);
    const size_t last = dash == std::string::npos  ? first
                        : dash + 1 == range.size() ? count
                                                   : position(range.substr(dash + 1), count);
    // A range may be empty (N = M + 1): the function then sees no such columns and says so.
    if (first < 1 || last > count || first > last + 1)
      throw fail("its columns repeat columns " + range + " of input " + table + ", which has " + std::to_string(count));
    // ":TYPE" for every column; ":NUMBERS TYPE" for the number columns only (text ones keep theirs)
    std::optional<zfnhost::ColumnType> type;
    std::string typeText = colon == std::string::npos ? std::string() : body.substr(colon + 1);
    const std::string numbersPrefix = "NUMBERS ";
    const bool numbersOnly = typeText.rfind(numbersPrefix, 0) == 0;
    if (numbersOnly) typeText.erase(0, numbersPrefix.size());
    if (!typeText.empty()) type = zfnhost::parseLayoutText("X " + typeText).front().type;
    const size_t star = rename.find('*');
    if (!rename.empty() && star == std::string::npos && last != first)
      throw fail("a new name is for one column, not " + range);
    std::vector<size_t> positions;
    for (size_t c = first; c <= last; ++c) positions.push_back(c);
    const auto named = labelParameter.empty() || !parameterValue ? std::nullopt : parameterValue(labelParameter);
    size_t label = 0;
    for (size_t c = 1; named && c <= count; ++c)
      if (in->second[c - 1].name == *named) label = c;
    if (label != 0 && dash == std::string::npos) {
      positions = {label};  // the column named
    } else if (label != 0 && last + 1 <= count && label != last + 1) {
      // the columns of the range and the one after it, less the one named
      positions.push_back(last + 1);
      positions.erase(std::remove(positions.begin(), positions.end(), label), positions.end());
    }
    for (size_t c : positions) {
      zfnhost::ColumnSpec s = in->second[c - 1];
      if (type && (!numbersOnly || isNumber(s.type.code))) s.type = *type;
      if (star != std::string::npos)
        s.name = rename.substr(0, star) + s.name + rename.substr(star + 1);
      else if (!rename.empty())
        s.name = rename;
      layout.push_back(s);
    }
  }
  // a names row of the output names the listed layout's columns too
  nameListedColumns(library, function, output, inputs, parameterValue, layout);
  return layout;
}

}  // namespace zfncall

#include "zfnhost/TableLayout.h"

#include <algorithm>
#include <cctype>

namespace zfnhost {

namespace {

const std::string kRefId = "/ispc_REFID:";
const std::string kModifier = "/ispc_";

std::string trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Kind letter of a column type, for hints: I, D or S (others by their token).
std::string kindOf(const ColumnType& t) {
  switch (t.code) {
    case kCodeInt:
      return "I";
    case kCodeDouble:
      return "D";
    case kCodeLongdate:
      return "L";
    case kCodeGeometry:
      return "G";
    case kCodeFixed8:
      return "F8_19_0";
    default:
      return "S";
  }
}

// Tokens a column row contributes to matching: explicit columns one fixed
// token, pattern rows their tokens, derived rows none.
std::vector<PatternToken> rowTokens(const ParamRow& row) {
  if (row.typeCode == ZFN_TYPE_COLUMN)
    return {PatternToken{{kindOf(explicitColumnType(row.valueType, row.sqlType, row.size))}, false}};
  if (row.typeCode == ZFN_TYPE_PATTERN) return parsePattern(row.text).tokens;
  return {};
}

// The kind an output column of a pattern bracket gets: the first one, except
// that a bracket allowing integer and double gives double (a function that
// fills the given table in place must not lose its fractions to an integer
// column; a double column holds every integer result exactly).
std::string outputKind(const std::vector<std::string>& kinds) {
  bool hasInt = false, hasDouble = false;
  for (const auto& k : kinds) {
    if (k == "I") hasInt = true;
    if (k == "D" || k == "d") hasDouble = true;
  }
  return hasInt && hasDouble ? std::string("D") : kinds.front();
}

}  // namespace

ColumnType explicitColumnType(int16_t valueType, int16_t sqlType, int16_t size) {
  if (valueType == ZFN_VT_INT && sqlType == ZFN_SQL_INT) return {kCodeInt, 0, 0};
  if (valueType == ZFN_VT_DOUBLE && sqlType == ZFN_SQL_DOUBLE) return {kCodeDouble, 0, 0};
  if (valueType == ZFN_VT_STRING &&
      (sqlType == ZFN_SQL_STRING || sqlType == ZFN_SQL_STRING_2009 || sqlType == ZFN_SQL_TEXT))
    return {kCodeString, 0, sqlType == ZFN_SQL_TEXT ? 0 : size};
  // Decimals of 19 and 29 digits (8- and 16-byte fixed-point values), time stamps.
  if (valueType == kValueTypeDecimal && sqlType == kSqlTypeDecimal19) return {kCodeFixed8, 0, 0};
  if (valueType == kValueTypeDecimal && sqlType == kSqlTypeDecimal29) return {kCodeFixed16, 0, 0};
  if (valueType == kValueTypeTimestamp && sqlType == kSqlTypeTimestamp) return {kCodeLongdate, 0, 0};
  throw LayoutError("explicit column with value type " + std::to_string(valueType) + " and SQL type " +
                    std::to_string(sqlType) + " is not a known column type");
}

ColumnType patternTokenType(const std::string& token) {
  if (token == "I") return {kCodeInt, 0, 0};
  if (token == "D" || token == "d") return {kCodeDouble, 0, 0};
  if (token == "S") return {kCodeString, 0, 0};
  if (token == "L") return {kCodeLongdate, 0, 0};
  if (token == "G") return {kCodeGeometry, 0, 0};
  if (token == "F8_19_0") return {kCodeFixed8, 0, 0};
  throw LayoutError("unknown column-type token \"" + token + "\"");
}

std::string columnTypeName(const ColumnType& t) {
  switch (t.code) {
    case kCodeInt:
      return "INTEGER";
    case kCodeDouble:
      return "DOUBLE";
    case kCodeLongdate:
      return "TIMESTAMP";
    case kCodeGeometry:
      return "GEOMETRY";
    case kCodeFixed8:
      return t.scale == 0 ? "BIGINT" : "DECIMAL(19," + std::to_string(t.scale) + ")";
    case kCodeString:
      return t.length > 0 ? "VARCHAR(" + std::to_string(t.length) + ")" : "VARCHAR";
    default:
      return "TYPE" + std::to_string(t.code);
  }
}

Pattern parsePattern(const std::string& text) {
  Pattern p;
  std::string body = text;
  size_t ref = text.find(kRefId);
  if (ref != std::string::npos) {
    body = text.substr(0, ref);
    p.group = text.substr(ref + kRefId.size());
  }
  p.body = body;
  auto readToken = [&](size_t& i) -> std::string {
    if (body.compare(i, 7, "F8_19_0") == 0) {
      i += 7;
      return "F8_19_0";
    }
    char c = body[i];
    if (c == 'I' || c == 'D' || c == 'S' || c == 'L' || c == 'G' || c == 'd') {
      ++i;
      return std::string(1, c);
    }
    throw LayoutError("column-type pattern \"" + text + "\": unexpected \"" + std::string(1, c) + "\" at position " +
                      std::to_string(i + 1));
  };
  size_t i = 0;
  while (i < body.size()) {
    PatternToken tok;
    if (body[i] == '[') {
      ++i;
      while (i < body.size() && body[i] != ']') tok.kinds.push_back(readToken(i));
      if (i >= body.size()) throw LayoutError("column-type pattern \"" + text + "\": \"[\" without \"]\"");
      ++i;
      if (tok.kinds.empty()) throw LayoutError("column-type pattern \"" + text + "\": empty brackets");
      if (i < body.size() && body[i] == '+') {
        tok.repeat = true;
        ++i;
      }
    } else {
      tok.kinds.push_back(readToken(i));
    }
    p.tokens.push_back(std::move(tok));
  }
  return p;
}

std::optional<std::vector<TokenSpan>> tokenSpans(const Parameter& table, size_t columnCount) {
  std::vector<TokenSpan> spans;
  size_t fixed = 0, repeats = 0;
  for (size_t r = 0; r < table.columns.size(); ++r)
    for (auto& t : rowTokens(table.columns[r])) {
      (t.repeat ? repeats : fixed)++;
      spans.push_back({r, std::move(t), 0, 0});
    }
  if (repeats == 0 ? columnCount != fixed : columnCount < fixed + repeats) return std::nullopt;
  size_t extra = repeats == 0 ? 0 : columnCount - fixed - repeats;
  size_t pos = 0;
  for (auto& s : spans) {
    s.first = pos;
    s.count = 1;
    if (s.token.repeat) {
      s.count += extra;  // the first "+" group takes every column beyond the minimum
      extra = 0;
    }
    pos += s.count;
  }
  return spans;
}

std::optional<std::vector<RowSpan>> matchRows(const Parameter& table, size_t columnCount) {
  auto tokens = tokenSpans(table, columnCount);
  if (!tokens) return std::nullopt;
  std::vector<RowSpan> spans(table.columns.size());
  size_t pos = 0;
  for (size_t r = 0; r < spans.size(); ++r) {
    spans[r].first = pos;
    for (const auto& t : *tokens)
      if (t.row == r) spans[r].count += t.count;
    pos += spans[r].count;
  }
  return spans;
}

std::vector<std::vector<std::string>> columnKinds(const Parameter& table, size_t columnCount) {
  std::vector<std::vector<std::string>> kinds(columnCount);
  auto tokens = tokenSpans(table, columnCount);
  if (!tokens) return kinds;
  for (const auto& t : *tokens)
    for (size_t k = 0; k < t.count; ++k) kinds[t.first + k] = t.token.kinds;
  return kinds;
}

namespace {

bool allowsDouble(const std::vector<std::string>& kinds) {
  return std::find(kinds.begin(), kinds.end(), "D") != kinds.end() ||
         std::find(kinds.begin(), kinds.end(), "d") != kinds.end();
}

bool numericOnly(const std::vector<std::string>& kinds) {
  return std::find(kinds.begin(), kinds.end(), "S") == kinds.end();
}

// A whole-number column placed where a numeric result may be a double becomes
// DOUBLE: a function that fills the table with results must not lose their
// fractions. A place that also allows text holds a copy of the input and
// keeps its type.
ColumnType resultType(const ColumnType& t, const std::vector<std::string>& kinds) {
  if ((t.code == kCodeInt || (t.code == kCodeFixed8 && t.scale == 0)) && allowsDouble(kinds) && numericOnly(kinds))
    return {kCodeDouble, 0, 0};
  return t;
}

// Single columns of the first input table (the data), handed in order to the
// output places of the same kinds: an output column that stands where the
// data had a column of exactly these kinds (an ID, a value) takes that
// column's type and name.
class DataColumns {
public:
  DataColumns(const CatalogueEntry& entry, const std::map<std::string, Layout>& inputs) {
    for (const auto& p : entry.parameters) {
      if (!p.table || !p.input) continue;
      auto it = inputs.find(p.name);
      if (it == inputs.end()) return;
      if (auto spans = tokenSpans(p, it->second.size()))
        for (const auto& t : *spans)
          if (!t.token.repeat) m_columns.emplace_back(t.token.kinds, it->second[t.first]);
      return;
    }
  }
  // The next data column of exactly these kinds, or null.
  const ColumnSpec* take(const std::vector<std::string>& kinds) {
    for (size_t i = m_next; i < m_columns.size(); ++i)
      if (m_columns[i].first == kinds) {
        m_next = i + 1;
        return &m_columns[i].second;
      }
    return nullptr;
  }

private:
  std::vector<std::pair<std::vector<std::string>, ColumnSpec>> m_columns;
  size_t m_next = 0;
};

// The output's columns as the documentation lists them one by one, where the
// table has pattern rows only and the listed columns are an instance of them
// (each column's kinds allowed by its place); empty otherwise.
Layout documentedInstance(const CatalogueEntry& entry, const Parameter& out, DataColumns data) {
  for (const auto& row : out.columns)
    if (row.typeCode != ZFN_TYPE_PATTERN) return {};
  auto docs = documentedColumns(entry, out.name);
  if (docs.empty()) return {};
  for (const auto& d : docs)
    if (d.multi) return {};
  auto spans = tokenSpans(out, docs.size());
  if (!spans) return {};
  Layout l;
  for (const auto& t : *spans)
    for (size_t k = 0; k < t.count; ++k) {
      const DocumentedColumn& d = docs[t.first + k];
      std::vector<std::string> kinds;
      try {
        Pattern p = parsePattern(d.regex);
        if (p.tokens.size() != 1 || p.tokens[0].repeat) return {};
        for (const auto& kind : p.tokens[0].kinds)
          if (std::find(t.token.kinds.begin(), t.token.kinds.end(), kind) != t.token.kinds.end()) kinds.push_back(kind);
      } catch (const LayoutError&) {
        return {};
      }
      if (kinds.empty()) return {};
      std::string name = d.name;
      ColumnType type = patternTokenType(outputKind(kinds));
      if (const ColumnSpec* c = t.count == 1 && !t.token.repeat ? data.take(t.token.kinds) : nullptr) {
        type = resultType(c->type, t.token.kinds);
        if (name.empty()) name = c->name;
      }
      if (name.empty()) {
        name = "C";
        name += std::to_string(l.size() + 1);
      }
      l.push_back({name, type});
    }
  return l;
}

// Output tokens the documentation's column records stand for, one record per
// explicit column, pattern token or derived row; empty names where the
// records do not line up with the rows.
std::vector<std::string> documentedNames(const CatalogueEntry& entry, const Parameter& out) {
  size_t tokens = 0;
  for (const auto& row : out.columns)
    tokens += row.typeCode == ZFN_TYPE_PATTERN ? parsePattern(row.text).tokens.size() : 1;
  std::vector<std::string> names(tokens);
  auto docs = documentedColumns(entry, out.name);
  if (docs.size() != tokens) return names;
  for (size_t i = 0; i < tokens; ++i)
    if (!docs[i].multi) names[i] = docs[i].name;
  return names;
}

}  // namespace

Layout deriveOutputLayout(const CatalogueEntry& entry, size_t outputIndex,
                          const std::map<std::string, Layout>& inputs) {
  if (outputIndex >= entry.parameters.size() || !entry.parameters[outputIndex].table)
    throw LayoutError("no output table at position " + std::to_string(outputIndex + 1));
  const Parameter& out = entry.parameters[outputIndex];

  // What the inputs offer: named groups, pattern rows and whole patterns with
  // the columns they matched, and "+" groups with their columns.
  struct Offer {
    std::string body;
    Layout columns;
  };
  std::map<std::string, Layout> groups;
  std::map<std::string, std::string> unmatchedGroups;  // group -> reason
  std::vector<Offer> rowOffers, tableOffers;
  struct RepeatOffer {
    std::vector<std::string> kinds;
    Layout columns;
    bool data = false;  // a group of the first input table
  };
  std::vector<RepeatOffer> repeatOffers;

  bool firstInput = true;
  for (const auto& p : entry.parameters) {
    if (!p.table || !p.input) continue;
    const bool data = firstInput;
    firstInput = false;
    auto it = inputs.find(p.name);
    if (it == inputs.end()) continue;
    const Layout& cols = it->second;
    auto spans = tokenSpans(p, cols.size());
    std::string whole;
    bool patternOnly = !p.columns.empty();
    for (const auto& row : p.columns) {
      if (row.typeCode != ZFN_TYPE_PATTERN)
        patternOnly = false;
      else
        whole += parsePattern(row.text).body;
    }
    if (!spans) {
      for (const auto& row : p.columns)
        if (row.typeCode == ZFN_TYPE_PATTERN) {
          Pattern pat = parsePattern(row.text);
          if (!pat.group.empty())
            unmatchedGroups[pat.group] = "input table " + p.name + " has " + std::to_string(cols.size()) +
                                         " columns, which do not fit its column types";
        }
      if (patternOnly) tableOffers.push_back({whole, cols});
      continue;
    }
    auto part = [&](size_t first, size_t count) {
      return Layout(cols.begin() + static_cast<std::ptrdiff_t>(first),
                    cols.begin() + static_cast<std::ptrdiff_t>(first + count));
    };
    for (size_t r = 0; r < p.columns.size(); ++r) {
      const ParamRow& row = p.columns[r];
      if (row.typeCode != ZFN_TYPE_PATTERN) continue;
      size_t first = cols.size(), last = 0;
      for (const auto& t : *spans)
        if (t.row == r) {
          first = std::min(first, t.first);
          last = std::max(last, t.first + t.count);
          if (t.token.repeat) repeatOffers.push_back({t.token.kinds, part(t.first, t.count), data});
        }
      Layout rowColumns = first < last ? part(first, last - first) : Layout();
      Pattern pat = parsePattern(row.text);
      if (!pat.group.empty() && !groups.count(pat.group)) groups[pat.group] = rowColumns;
      rowOffers.push_back({pat.body, rowColumns});
    }
    if (patternOnly) tableOffers.push_back({whole, cols});
  }

  // Columns the documentation lists one by one where the rows are vague.
  DataColumns data(entry, inputs);
  Layout listed = documentedInstance(entry, out, data);
  bool vague = false;
  for (const auto& row : out.columns)
    if (row.typeCode == ZFN_TYPE_PATTERN)
      for (const auto& t : parsePattern(row.text).tokens) vague = vague || t.repeat;
  if (vague && !listed.empty()) return listed;

  const std::vector<std::string> docNames = documentedNames(entry, out);
  size_t tokenIndex = 0;
  Layout result;
  // Names: the documented one, else the given one, else C<place>.
  auto add = [&](const std::string& doc, const std::string& given, const ColumnType& t) {
    std::string name = !doc.empty() ? doc : given;
    if (name.empty()) {
      name = "C";  // built in steps: GCC 12 misreads "C" + to_string at -O3
      name += std::to_string(result.size() + 1);
    }
    result.push_back({std::move(name), t});
  };

  for (const auto& row : out.columns) {
    if (row.typeCode == ZFN_TYPE_COLUMN) {
      ++tokenIndex;
      result.push_back({row.text, explicitColumnType(row.valueType, row.sqlType, row.size)});
    } else if (row.typeCode == ZFN_TYPE_DERIVED) {
      ++tokenIndex;
      // "/ispc_A/ispc_B:x/ispc_ID:GROUP"
      bool toDouble = false;
      std::string namePrefix, numberPrefix, group;
      bool haveGroup = false;
      size_t pos = 0;
      const std::string& t = row.text;
      while (pos < t.size()) {
        if (t.compare(pos, kModifier.size(), kModifier) != 0)
          throw LayoutError("derived column \"" + t + "\" of output " + out.name +
                            " is not a list of /ispc_ modifiers");
        pos += kModifier.size();
        if (t.compare(pos, 3, "ID:") == 0) {
          group = t.substr(pos + 3);  // the group name runs to the end
          haveGroup = true;
          break;
        }
        size_t next = t.find(kModifier, pos);
        std::string mod = t.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
        pos = next == std::string::npos ? t.size() : next;
        if (mod == "I_TO_D_W")
          toDouble = true;
        else if (mod.compare(0, 8, "CN_PRFX:") == 0)
          namePrefix = mod.substr(8);
        else if (mod.compare(0, 9, "CNO_PRFX:") == 0)
          numberPrefix = mod.substr(9);
        else
          throw LayoutError("derived column \"" + t + "\" of output " + out.name + ": unknown modifier \"" + mod +
                            "\"");
      }
      if (!haveGroup)
        throw LayoutError("derived column \"" + t + "\" of output " + out.name + " names no group (/ispc_ID:)");
      auto g = groups.find(group);
      if (g == groups.end()) {
        auto why = unmatchedGroups.find(group);
        throw LayoutError("output " + out.name + ": cannot derive the columns of group \"" + group +
                          "\": " + (why != unmatchedGroups.end() ? why->second : std::string("no input declares it")));
      }
      size_t n = 0;
      for (const auto& c : g->second) {
        ColumnSpec s = c;
        ++n;
        if (toDouble && s.type.code == kCodeInt) s.type = {kCodeDouble, 0, 0};
        if (!numberPrefix.empty())
          s.name = numberPrefix + std::to_string(n);
        else
          s.name = namePrefix + s.name;
        result.push_back(std::move(s));
      }
    } else {
      Pattern pat = parsePattern(row.text);
      const Offer* match = nullptr;
      for (const auto& o : rowOffers)
        if (o.body == pat.body) {
          match = &o;
          break;
        }
      if (!match)
        for (const auto& o : tableOffers)
          if (o.body == pat.body) {
            match = &o;
            break;
          }
      // The row's columns: the matching input's, typed for a result.
      Parameter self;
      self.columns.push_back(row);
      std::optional<std::vector<TokenSpan>> mirrored;
      if (match) mirrored = tokenSpans(self, match->columns.size());
      if (mirrored) {
        for (const auto& t : *mirrored) {
          const std::string& doc = docNames[tokenIndex++];
          for (size_t k = 0; k < t.count; ++k) {
            const ColumnSpec& c = match->columns[t.first + k];
            add(t.token.repeat ? std::string() : doc, c.name, resultType(c.type, t.token.kinds));
          }
        }
        continue;
      }
      for (const auto& tok : pat.tokens) {
        const std::string& doc = docNames[tokenIndex++];
        ColumnType type = patternTokenType(outputKind(tok.kinds));
        if (!tok.repeat) {
          if (const ColumnSpec* c = data.take(tok.kinds))
            add(doc, c->name, resultType(c->type, tok.kinds));
          else
            add(doc, std::string(), type);
          continue;
        }
        // As wide as an input's "+" group: one of the same kinds, else, for
        // numeric results, the first numeric one; named like the data's
        // columns when the group is the first input table's (per-column
        // results); one column when no input has such a group.
        const RepeatOffer* ro = nullptr;
        for (const auto& r : repeatOffers)
          if (r.kinds == tok.kinds) {
            ro = &r;
            break;
          }
        if (!ro && numericOnly(tok.kinds))
          for (const auto& r : repeatOffers)
            if (numericOnly(r.kinds)) {
              ro = &r;
              break;
            }
        if (!ro) {
          add(std::string(), std::string(), type);
          continue;
        }
        for (const auto& c : ro->columns) add(std::string(), ro->data ? c.name : std::string(), type);
      }
    }
  }
  return result;
}

Layout parseLayoutText(const std::string& text) {
  Layout layout;
  size_t pos = 0;
  // Split at commas outside parentheses.
  std::vector<std::string> items;
  int depth = 0;
  std::string cur;
  for (; pos < text.size(); ++pos) {
    char c = text[pos];
    if (c == '(') ++depth;
    if (c == ')') --depth;
    if (c == ',' && depth == 0) {
      items.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  items.push_back(cur);
  for (const auto& raw : items) {
    std::string item = trim(raw);
    if (item.empty()) throw LayoutError("layout \"" + text + "\": empty column entry");
    // The type is the last word (with an optional "(n)"); the name is the rest.
    size_t split = item.find_last_of(" \t");
    size_t paren = item.find('(');
    if (paren != std::string::npos) split = item.find_last_of(" \t", paren);
    if (split == std::string::npos) throw LayoutError("layout entry \"" + item + "\": expected \"NAME TYPE\"");
    std::string name = trim(item.substr(0, split));
    std::string type = upper(trim(item.substr(split + 1)));
    ColumnType t;
    int32_t len = 0;
    size_t open = type.find('(');
    std::string word = trim(type.substr(0, open));
    if (open != std::string::npos) {
      if (type.back() != ')') throw LayoutError("layout entry \"" + item + "\": unclosed \"(\"");
      std::string num = trim(type.substr(open + 1, type.size() - open - 2));
      if (num.empty() || num.size() > 6 || num.find_first_not_of("0123456789") != std::string::npos)
        throw LayoutError("layout entry \"" + item + "\": bad length \"" + num + "\"");
      len = std::stoi(num);
    }
    if ((word == "INTEGER" || word == "INT") && open == std::string::npos)
      t = {kCodeInt, 0, 0};
    else if (word == "DOUBLE" && open == std::string::npos)
      t = {kCodeDouble, 0, 0};
    else if (word == "VARCHAR" || word == "NVARCHAR")
      t = {kCodeString, 0, len};
    else if (word == "BIGINT" && open == std::string::npos)
      t = {kCodeFixed8, 0, 0};
    else if (word == "TIMESTAMP" && open == std::string::npos)
      t = {kCodeLongdate, 0, 0};
    else if (word == "GEOMETRY" && open == std::string::npos)
      t = {kCodeGeometry, 0, 0};
    else
      throw LayoutError("layout entry \"" + item + "\": unknown type \"" + type +
                        "\" (use INTEGER, DOUBLE, VARCHAR(n), BIGINT, TIMESTAMP or GEOMETRY)");
    if (name.empty()) throw LayoutError("layout entry \"" + item + "\": missing column name");
    layout.push_back({name, t});
  }
  return layout;
}

}  // namespace zfnhost

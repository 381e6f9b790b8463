/*
 * Takes one tree text apart in a single forward pass and gives the result to the flat tree's
 * compiler. rfReadTree puts an RFTextReader on the caller's lists; its read checks the head,
 * collects the nodes in document order and then lays each node's children side by side. After that
 * flat.build asks for the nodes through childCount, child and entry, so read must have succeeded
 * first. Everything moves one shared cursor, m_at, and a layout that is not expected ends the
 * whole reading with false. Names and attribute values are views into the text, which has to
 * outlive the reader.
 */
#include "Classification/RandomForests/Scoring/RFTreeReader.h"

#include <array>
#include <initializer_list>
#include <cstdlib>
#include <utility>

#include <qtk/string.h>

#include "Classification/DecisionTree/Model/DcScoringWtTreeModel.h"
#include "services/kibCommonFunction.h"
#include "Utilities/PMML/PdTree/PdTreeExpr.h"
#include "Utilities/PMML/XmlParser.h"

namespace ZFN_KIB {
namespace rf {

// A node's score runs from the end of the score before it to its own end: scores "12" and "7" give
// m_raw "127" and m_ends {2, 3}, so node 1 is the piece from 2 to 3. `node` must lie in 0 to
// size() - 1, which is not checked here. The conversions cannot overflow, since scoreTaken has
// limited the digits.
void RFNodeScores::text(std::int32_t node, std::string& out) const {
  const auto n = static_cast<std::size_t>(node);
  const std::size_t from = n == 0 ? 0 : m_ends[n - 1];
  const std::string_view raw(m_raw.data() + from, m_ends[n] - from);
  // as a parsed node sets its score from the text and gives it back
  if (m_targetType == static_cast<std::int32_t>(PD_INT))
    out.assign(qtk::to_string(qtk::stoi(raw)));
  else if (m_targetType == static_cast<std::int32_t>(PD_DOUBLE))
    out.assign(qtk::to_string(qtk::stod(raw)));
  else
    out.assign(raw);
}

// 0 to 1024 pass unchanged; -5 and 1025 both become -1.
int rfDepthAllowance(int hint) { return hint < 0 || hint > kRfLargestHint ? -1 : hint; }

namespace {

// The longest list of allowed attributes, TreeModel's, has four names. A longer list needs this
// raised, or open refuses a tag that uses all of it.
constexpr std::size_t kRfMostAttributes = 4;
constexpr std::size_t kRfLongestInteger = 9;    // digits: no integer of the parser overflows
// Forty digits stay below 1e40, and with exponent 99 below 1e139, far under the double limit of
// about 1.8e308.
constexpr std::size_t kRfLongestMantissa = 40;  // digits: with two exponent digits no double overflows
constexpr std::size_t kRfLongestExponent = 2;
constexpr int kRfCompactNames = 1;  // the settings version of the forest's texts

bool rfSpace(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }
bool rfDigit(char c) { return c >= '0' && c <= '9'; }
bool rfNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || rfDigit(c) || c == '_' || c == ':' || c == '.' || c == '-';
}

// An integer the parser's conversion takes whole: sign, at most nine digits.
bool rfPlainInteger(std::string_view s) {
  // A lone sign and an empty text both leave no digits and fail. Leading zeros count as digits, so
  // "0000000001" is refused although its value is small.
  std::size_t i = !s.empty() && (s[0] == '-' || s[0] == '+') ? 1 : 0;
  const std::size_t digits = s.size() - i;
  if (digits == 0 || digits > kRfLongestInteger) return false;
  for (; i < s.size(); ++i)
    if (!rfDigit(s[i])) return false;
  return true;
}

// A decimal number the parser's conversion takes whole and finite.
bool rfPlainDouble(std::string_view s) {
  // `mantissa` counts the digits on both sides of the point: "-1.25e-3" has three, with one
  // exponent digit. "5." and ".5" pass, "." does not.
  std::size_t i = !s.empty() && (s[0] == '-' || s[0] == '+') ? 1 : 0, mantissa = 0;
  for (; i < s.size() && rfDigit(s[i]); ++i) ++mantissa;
  if (i < s.size() && s[i] == '.')
    for (++i; i < s.size() && rfDigit(s[i]); ++i) ++mantissa;
  if (mantissa == 0 || mantissa > kRfLongestMantissa) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    std::size_t exponent = 0;
    for (; i < s.size() && rfDigit(s[i]); ++i) ++exponent;
    if (exponent == 0 || exponent > kRfLongestExponent) return false;
  }
  // Leftover characters refuse the text: "0x1" stops at the x. Blanks at either end are refused as
  // well.
  return i == s.size();
}

// A number of a value type (as the parser converts it), or false.
bool rfNumber(std::string_view s, int valueType, double& out) {
  // PD_INT_AS_DOUBLE goes the decimal way below, so a continuous integer field may be tested
  // against 2.5.
  if (valueType == PD_INT) {
    if (!rfPlainInteger(s)) return false;
    out = static_cast<double>(qtk::stoi(s));
    return true;
  }
  if (!rfPlainDouble(s)) return false;
  // the text is followed by its closing quote, which ends the conversion
  char* end = nullptr;
  // strtod knows no length and needs a character after the number that stops it; for a member of a
  // set that is the delimiter's blank or the closing brace. Comparing `end` also refuses a number
  // cut short, as "1.5" would be in a locale whose decimal point is another character.
  out = std::strtod(s.data(), &end);
  return end == s.data() + s.size();
}

struct RFAttribute {
  std::string_view name, value;
};

// The lists stay the caller's and are emptied on construction, so two readers must not use one set
// at the same time.
class RFTextReader : public RFTreeSource {
public:
  RFTextReader(std::string_view text, const RFTreeReadFields& fields, RFTreeReadLists& lists)
      : m_text(text),
        m_fields(fields),
        m_dict(lists.dict),
        m_nodes(lists.nodes),
        m_children(lists.children),
        m_within(lists.within),
        m_positions(lists.positions),
        m_values(lists.values) {
    m_dict.clear();
    m_nodes.clear();
    m_children.clear();
    m_within.clear();
    m_positions.clear();
    m_values.clear();
  }

  bool read(RFNodeScores& scores);
  const qtk::vector<unsigned>& positions() const { return m_positions; }

  std::int32_t childCount(std::int32_t node) const override {
    return m_nodes[static_cast<std::size_t>(node)].childCount;
  }
  // `i` counts from 0 to childCount(node) - 1 and is not checked. The list is filled at the end of
  // read.
  std::int32_t child(std::int32_t node, std::int32_t i) const override {
    return m_children[static_cast<std::size_t>(m_nodes[static_cast<std::size_t>(node)].firstChild + i)];
  }
  Entry entry(std::int32_t node, PdSimpleTerm& term) const override;

private:
  using Attributes = std::array<RFAttribute, kRfMostAttributes>;

  void skipSpace() {
    while (m_at < m_text.size() && rfSpace(m_text[m_at])) ++m_at;
  }
  // substr cuts at the end of the text, so a tail that is too short just compares unequal. It
  // needs m_at to be at most the text's size, which holds because the cursor passes only
  // characters already seen.
  bool startsWith(std::string_view s) const { return std::string_view(m_text).substr(m_at, s.size()) == s; }
  // Whether the next tag opens element `name`.
  bool next(std::string_view name) {
    skipSpace();
    if (!startsWith("<") || std::string_view(m_text).substr(m_at + 1, name.size()) != name) return false;
    // The character after the name decides too, so that "Node" does not match the start of
    // "<Nodes".
    const std::size_t after = m_at + 1 + name.size();
    return after < m_text.size() && (rfSpace(m_text[after]) || m_text[after] == '/' || m_text[after] == '>');
  }
  // The start tag of `name` at `level`, its attributes (each of `allowed`
  // at most once, no other) and whether it is empty.
  bool open(std::string_view name, int level, std::initializer_list<std::string_view> allowed, Attributes& out,
            std::size_t& count, bool& empty);
  // Blanks may stand before the ">" but not after "</"; a longer name fails because its next
  // letter is not ">".
  bool close(std::string_view name) {
    skipSpace();
    if (!startsWith("</") || std::string_view(m_text).substr(m_at + 2, name.size()) != name) return false;
    m_at += 2 + name.size();
    skipSpace();
    if (!startsWith(">")) return false;
    ++m_at;
    return true;
  }
  // An element without content.
  bool leaf(std::string_view name, int level, std::initializer_list<std::string_view> allowed, Attributes& out,
            std::size_t& count) {
    // Only the self-closing form counts as empty: "<tp/>" is taken, "<tp></tp>" is not.
    bool empty = false;
    return open(name, level, allowed, out, count, empty) && empty;
  }
  // `found` tells an attribute that is absent from one with an empty value, as both give an empty
  // view.
  static std::string_view value(const Attributes& a, std::size_t count, std::string_view name, bool& found) {
    for (std::size_t i = 0; i < count; ++i)
      if (a[i].name == name) {
        found = true;
        return a[i].value;
      }
    found = false;
    return {};
  }
  bool readHead();
  bool readPredicate(RFReadNode& node, int level);
  bool readNodes(RFNodeScores& scores);
  bool scoreTaken(std::string_view s) const;

  const std::string_view m_text;
  const RFTreeReadFields& m_fields;
  std::size_t m_at = 0;
  int m_levels = 0;  // nesting levels the parser allows
  std::int32_t m_targetType = 0;
  qtk::vector<RFReadDictField>& m_dict;
  qtk::vector<RFReadNode>& m_nodes;
  qtk::vector<std::int32_t>& m_children;
  qtk::vector<std::int32_t>& m_within;
  qtk::vector<unsigned>& m_positions;
  qtk::string& m_values;
};

bool RFTextReader::open(std::string_view name, int level, std::initializer_list<std::string_view> allowed,
                        Attributes& out, std::size_t& count, bool& empty) {
  // Levels count from 0, so an allowance of 5 admits levels 0 to 4. While m_levels is still 0, no
  // tag opens.
  if (level >= m_levels || !next(name)) return false;
  m_at += 1 + name.size();
  count = 0;
  for (;;) {
    const std::size_t before = m_at;
    skipSpace();
    if (startsWith("/>")) {
      m_at += 2;
      empty = true;
      return true;
    }
    if (startsWith(">")) {
      ++m_at;
      empty = false;
      return true;
    }
    if (m_at == before || count == out.size()) return false;  // attributes are set apart by blanks
    const std::size_t from = m_at;
    while (m_at < m_text.size() && rfNameChar(m_text[m_at])) ++m_at;
    const std::string_view attribute(m_text.data() + from, m_at - from);
    bool known = false;
    // A name must be allowed and not yet taken. With no name character at all `attribute` is
    // empty, which matches no allowed name and is refused here.
    for (std::string_view a : allowed) known = known || a == attribute;
    for (std::size_t i = 0; i < count; ++i) known = known && out[i].name != attribute;
    if (!known || !startsWith("=\"")) return false;
    m_at += 2;
    const std::size_t start = m_at;
    // plain characters only: no references, line ends or bytes beyond ASCII
    while (m_at < m_text.size() && m_text[m_at] != '"') {
      // Where char is signed, bytes beyond ASCII are negative and fail the first test; where it is
      // unsigned they fail the second.
      const char c = m_text[m_at];
      if (c < ' ' || c > '~' || c == '<' || c == '&') return false;
      ++m_at;
    }
    if (m_at == m_text.size()) return false;
    out[count++] = {attribute, std::string_view(m_text.data() + start, m_at - start)};
    ++m_at;
  }
}

// On success the cursor stands before the first Node with TreeModel and PMML still open; read
// closes them after the nodes. The last field of the dictionary is taken as the target.
bool RFTextReader::readHead() {
  Attributes a;
  std::size_t n = 0;
  bool empty = false, found = false;
  if (!open("PMML", 0, {"version", "xmlns", "xmlns:xsi"}, a, n, empty) || empty ||
      value(a, n, "version", found).empty())
    return false;
  if (!open("Header", 1, {"copyright"}, a, n, empty) || empty) return false;
  if (!leaf("Application", 2, {"name", "version", "h"}, a, n) || value(a, n, "name", found) != "KIB" ||
      !close("Header"))
    return false;
  if (!open("DataDictionary", 1, {"nfields"}, a, n, empty) || empty) return false;
  while (next("DataField")) {
    // Names cannot repeat or be unknown, so a count of three means that all three are present. The
    // same reasoning serves "sp", "Node" and "sd".
    if (!leaf("DataField", 2, {"name", "optype", "dataType"}, a, n) || n != 3) return false;
    RFReadDictField f;
    f.name = value(a, n, "name", found);
    const std::string_view optype = value(a, n, "optype", found), type = value(a, n, "dataType", found);
    if (optype == "cat")
      f.optype = 0;
    else if (optype == "ordinal")
      f.optype = 1;
    else if (optype == "cont")
      f.optype = 2;
    else
      return false;
    if (type == "string")
      f.dataType = PD_TEXT;
    else if (type == "integer")
      f.dataType = PD_INT;
    else if (type == "double" || type == "float")
      f.dataType = PD_DOUBLE;
    else
      return false;
    if (f.name.empty() || (f.optype == 0 && f.dataType == PD_DOUBLE)) return false;
    // readPredicate finds a field by its name and stops at the first match, so a second field of
    // the same name could not be reached.
    for (const RFReadDictField& g : m_dict)
      if (g.name == f.name) return false;
    m_dict.push_back(f);
  }
  if (m_dict.empty() || !close("DataDictionary")) return false;
  if (!open("TreeModel", 1, {"model", "func", "alg", "nodes"}, a, n, empty) || empty ||
      value(a, n, "func", found) != (m_fields.classification ? "classification" : "regression"))
    return false;
  if (!open("MiningSchema", 2, {}, a, n, empty) || empty) return false;
  // The schema must repeat the dictionary in its order. With fields A, B and C, the entries for A
  // and B carry no usageType and C carries "predicted"; a missing or extra entry fails at the next
  // tag.
  for (std::size_t i = 0; i < m_dict.size(); ++i) {
    const bool target = i + 1 == m_dict.size();
    if (!leaf("MiningField", 3, {"name", "usageType"}, a, n) || value(a, n, "name", found) != m_dict[i].name)
      return false;
    const std::string_view usage = value(a, n, "usageType", found);
    if (target ? usage != "predicted" : found) return false;
  }
  if (!close("MiningSchema")) return false;
  m_targetType = m_dict.back().dataType;
  return true;
}

// `node` must be an element of m_nodes, because its index is computed from its address below. For
// "tp" the node keeps its default entry, Always.
bool RFTextReader::readPredicate(RFReadNode& node, int level) {
  Attributes a;
  std::size_t n = 0;
  bool found = false;
  if (next("tp")) return leaf("tp", level, {}, a, n);
  if (!leaf("sp", level, {"x", "op", "v"}, a, n) || n != 3) return false;
  const std::string_view field = value(a, n, "x", found), op = value(a, n, "op", found), text = value(a, n, "v", found);
  if (op == "eq")
    node.op = PD_OP_EQUAL;
  else if (op == "lt")
    node.op = PD_OP_LESS;
  else if (op == "ge")
    node.op = PD_OP_GREATER_OR_EQUAL;
  else if (op == "in")
    node.op = PD_OP_IN;
  else
    return false;  // the missing-value test is left to the parsed walk
  std::size_t d = 0;
  while (d < m_dict.size() && m_dict[d].name != field) ++d;
  if (d == m_dict.size()) return false;
  RFReadDictField& f = m_dict[d];
  if (f.variable < 0) {
    // the forest's check: a tree tests only the header's fields, typed alike
    std::size_t p = 0;
    while (p < m_fields.names.size() && m_fields.names[p] != f.name) ++p;
    if (p == m_fields.names.size() || m_fields.types[p] != f.dataType) return false;
    // Variables are numbered by first use in the tree. If the first test is on header field 1 and
    // the next on field 0, they become variables 0 and 1 and m_positions is {1, 0}; later tests of
    // the same field reuse the number.
    f.variable = static_cast<std::int32_t>(m_positions.size());
    m_positions.push_back(static_cast<unsigned>(p));
  }
  node.entry = Entry::Simple;
  node.variable = static_cast<unsigned>(f.variable);
  // Categorical and ordinal integers keep PD_INT and so need whole numbers as constants; a
  // continuous one is compared as a double.
  node.valueType = f.dataType == PD_INT && f.optype == 2 ? PD_INT_AS_DOUBLE : f.dataType;
  if (node.valueType == PD_TEXT) {
    if (node.op == PD_OP_LESS || node.op == PD_OP_GREATER_OR_EQUAL) return false;  // orders of texts: the walk
    if (node.op == PD_OP_IN && text.empty()) return false;
    // Offsets are kept instead of views because m_values may move its memory as it grows.
    node.valueFrom = static_cast<std::uint32_t>(m_values.size());
    m_values.append(text);
    node.valueTo = static_cast<std::uint32_t>(m_values.size());
    return true;
  }
  if (node.op != PD_OP_IN) return rfNumber(text, node.valueType, node.number);
  // a set of numbers: each member a number the parser takes whole
  if (text.size() < 2 || text.front() != '{' || text.back() != '}') return false;
  node.valueFrom = static_cast<std::uint32_t>(m_values.size());
  m_values.append(text);
  node.valueTo = static_cast<std::uint32_t>(m_values.size());
  // A trial run of entry checks the members; the term is dropped and built again when the compiler
  // asks for it. node.entry has to be Simple by now, or entry would return before looking at the
  // set.
  PdSimpleTerm members;
  return entry(static_cast<std::int32_t>(&node - m_nodes.data()), members) == Entry::Simple;
}

// A text target takes any score, even an empty one.
bool RFTextReader::scoreTaken(std::string_view s) const {
  if (m_targetType == PD_INT) return rfPlainInteger(s);
  if (m_targetType == PD_DOUBLE) return rfPlainDouble(s);
  return true;
}

// Nesting is kept in a list, not in recursion, so a deep tree does not use up the call stack. Each
// turn either opens one node or closes the innermost one.
bool RFTextReader::readNodes(RFNodeScores& scores) {
  // document order; `within` holds the nodes whose content is being read
  qtk::vector<std::int32_t>& within = m_within;
  Attributes a;
  std::size_t n = 0;
  bool empty = false, found = false;
  constexpr int kRootLevel = 2;  // below PMML and TreeModel
  for (;;) {
    // The root is at level 2 and its children at level 3; a node's predicate and "sd" entries lie
    // one level below the node.
    const int level = kRootLevel + static_cast<int>(within.size());
    // Once the root is closed the list is empty and nodes exist, which ends the loop. A second
    // root is therefore not read here and fails when read expects the end of TreeModel.
    if (within.empty() ? !m_nodes.empty() : !next("Node")) {
      if (within.empty()) return true;
      if (!close("Node")) return false;
      within.pop_back();
      continue;
    }
    if (!open("Node", level, {"id", "sc", "n"}, a, n, empty) || empty || n != 3) return false;
    const std::string_view score = value(a, n, "sc", found);
    if (!rfPlainInteger(value(a, n, "n", found)) || !scoreTaken(score)) return false;
    RFReadNode node;
    // The parent is already stored, so its number is smaller than the child's; only the root has
    // -1.
    node.parent = within.empty() ? -1 : within.back();
    m_nodes.push_back(node);
    // One end is added per node, which keeps m_ends parallel to m_nodes and lets a node number
    // find its score.
    scores.m_raw.append(score);
    scores.m_ends.push_back(static_cast<std::uint32_t>(scores.m_raw.size()));
    if (!readPredicate(m_nodes.back(), level + 1)) return false;
    // These entries are checked but not kept. They must come after the predicate and before the
    // first child, since after this loop only a Node or the closing tag is accepted.
    while (next("sd")) {
      if (!leaf("sd", level + 1, {"v", "n"}, a, n) || n != 2 || !rfPlainInteger(value(a, n, "n", found)) ||
          !scoreTaken(value(a, n, "v", found)))
        return false;
    }
    // Indexes are stored, not pointers, because adding nodes can move m_nodes.
    within.push_back(static_cast<std::int32_t>(m_nodes.size()) - 1);
  }
}

bool RFTextReader::read(RFNodeScores& scores) {
  const auto [digit, hint] = DT::getPmmlInfo(m_text);
  if (digit != kRfCompactNames) return false;
  // Must come before readHead, as open tests each level against it.
  m_levels = KoltBase::XmlParserError(rfDepthAllowance(hint)).maxLevel();
  if (!readHead() || !readNodes(scores) || m_nodes.empty() || !close("TreeModel") || !close("PMML")) return false;
  skipSpace();
  if (m_at != m_text.size()) return false;
  // children in document order, each node's together
  for (const RFReadNode& node : m_nodes)
    if (node.parent >= 0) ++m_nodes[static_cast<std::size_t>(node.parent)].childCount;
  // childCount holds the totals first, then is set to 0 and serves as the fill position. With
  // parents {-1, 0, 1, 1, 0} the counts are {2, 2, 0, 0, 0}, firstChild becomes {0, 2, 4, 4, 4}
  // and m_children ends as {1, 4, 2, 3}.
  std::int32_t first = 0;
  for (RFReadNode& node : m_nodes) {
    node.firstChild = first;
    first += node.childCount;
    node.childCount = 0;
  }
  m_children.resize(static_cast<std::size_t>(first));
  for (std::size_t i = 0; i < m_nodes.size(); ++i) {
    const std::int32_t parent = m_nodes[i].parent;
    if (parent < 0) continue;
    RFReadNode& p = m_nodes[static_cast<std::size_t>(parent)];
    m_children[static_cast<std::size_t>(p.firstChild + p.childCount++)] = static_cast<std::int32_t>(i);
  }
  scores.m_targetType = m_targetType;
  return true;
}

RFTreeSource::Entry RFTextReader::entry(std::int32_t index, PdSimpleTerm& term) const {
  const RFReadNode& node = m_nodes[static_cast<std::size_t>(index)];
  if (node.entry != Entry::Simple) return node.entry;
  // Starts from an empty term so that members left from an earlier node do not mix with this
  // one's.
  term = PdSimpleTerm{};
  term.variable = node.variable;
  term.op = node.op;
  term.valueType = node.valueType;
  term.number = node.number;
  const std::string_view text(m_values.data() + node.valueFrom, node.valueTo - node.valueFrom);
  if (node.valueType == PD_TEXT && node.op != PD_OP_IN) term.text.assign(text);
  if (node.op != PD_OP_IN) return Entry::Simple;
  // the members as the parser cuts the set: braces dropped, pieces between
  // " .~. ", empty pieces left out
  constexpr std::string_view kDelimiter = " .~. ";
  // "{3 .~. 5}" gives the body "3 .~. 5"; the delimiter is found at 1, the next piece starts at 6,
  // and the members are 3 and 5.
  const std::string_view body = text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string_view();
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = body.find(kDelimiter, from);
    const std::string_view piece = body.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from);
    if (!piece.empty()) {
      if (node.valueType == PD_TEXT) {
        term.texts.emplace_back(piece);
      } else {
        double x = 0.0;
        if (!rfNumber(piece, node.valueType, x)) return Entry::Other;
        term.numbers.push_back(x);
      }
    }
    if (at == std::string_view::npos) break;
    from = at + kDelimiter.size();
  }
  return Entry::Simple;
}

}  // namespace

bool rfReadTree(std::string_view text, const RFTreeReadFields& fields, RFTreeReadLists& lists, RFFlatTree& flat,
                RFNodeScores& scores) {
  // Scores are appended while reading, so what an earlier tree left must go first.
  scores.clear();
  RFTextReader reader(text, fields, lists);
  if (reader.read(scores)) {
    // the compiled tree's memory, once its nodes are known
    kibRequireMemory(flat.allocator(), static_cast<long double>(RFFlatTree::bytesFor(scores.size())),
                     "a compiled tree of " + std::to_string(scores.size()) + " nodes");
    if (flat.build(reader, reader.positions(), fields.types)) return true;
  }
  // Reached when the reader refuses the text, perhaps after some scores were added, and when the
  // compiler refuses the tree.
  flat.clear();
  scores.clear();
  return false;
}

}  // namespace rf
}  // namespace ZFN_KIB

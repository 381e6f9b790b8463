/*
 * Compiles a tree into flat arrays and finds the leaf of each row with them. A small adapter
 * numbers the nodes of a parsed tree; build() then reads nodes by number and lays them out breadth
 * first, so a first index and a count reach a node's children. A refused build leaves the tree
 * empty, which scoring takes as the sign to walk the parsed tree. After a build, bind() has to
 * fill the caller's constants for a block before leaves() compares rows with them; both leave the
 * tree unchanged.
 */
#include "Classification/RandomForests/Scoring/RFFlatTree.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "Classification/RandomForests/DataContainer/RFData.h"
#include "Utilities/PMML/PdTree/PdTreeModel.h"

namespace ZFN_KIB {
namespace rf {

namespace {

constexpr std::int32_t rfFlatTypeCode(RFDataType t) { return static_cast<std::int32_t>(t); }

// The predictor data type a predicate's value type reads; -1 for none.
std::int32_t rfFlatReadType(int valueType) {
  switch (valueType) {
    case PD_TEXT:
      return rfFlatTypeCode(RFDataType::String);
    case PD_INT:
    case PD_INT_AS_DOUBLE:
      return rfFlatTypeCode(RFDataType::Integer);
    case PD_DOUBLE:
      return rfFlatTypeCode(RFDataType::Double);
    default:
      return -1;
  }
}

}  // namespace

namespace {

// A parsed tree seen through node numbers (document order, as m_nodes),
// its lists in the given allocator.
class RFParsedSource : public RFTreeSource {
public:
  // Lays the child lists end to end in m_children, with the start of each in m_first. Child counts
  // 2, 0, 0 give m_first 0, 2, 2, 2: node 0 owns places 0 and 1, the others none, and the final
  // entry lets childCount() subtract for the last node too.
  RFParsedSource(const PdTreeModel& tree, qtk::allocator& allocator)
      : m_tree(tree),
        m_first(qtk::stl_allocator<std::int32_t>(allocator)),
        m_children(qtk::stl_allocator<std::int32_t>(allocator)) {
    qtk_adp::hash_map<const TreeNodeBase*, std::int32_t> index{
        qtk::stl_allocator<std::pair<const TreeNodeBase* const, std::int32_t>>(allocator)};
    index.reserve(tree.m_nodes.size());
    for (std::size_t i = 0; i < tree.m_nodes.size(); ++i) index.emplace(tree.m_nodes[i], static_cast<std::int32_t>(i));
    m_first.reserve(tree.m_nodes.size() + 1);
    for (const TreeNodeBase* node : tree.m_nodes) {
      m_first.push_back(static_cast<std::int32_t>(m_children.size()));
      for (const TreeNodeBase* child : node->m_children) {
        // A null child, or one that is not in m_nodes, becomes -1, on which build() gives up.
        const auto it = child == nullptr ? index.end() : index.find(child);
        m_children.push_back(it == index.end() ? -1 : it->second);
      }
    }
    m_first.push_back(static_cast<std::int32_t>(m_children.size()));
  }
  std::int32_t childCount(std::int32_t node) const override {
    const auto n = static_cast<std::size_t>(node);
    return m_first[n + 1] - m_first[n];
  }
  std::int32_t child(std::int32_t node, std::int32_t i) const override {
    return m_children[static_cast<std::size_t>(m_first[static_cast<std::size_t>(node)] + i)];
  }
  Entry entry(std::int32_t node, PdSimpleTerm& term) const override {
    const ExprBase* e = m_tree.m_nodes[static_cast<std::size_t>(node)]->m_predicate;
    if (e == nullptr) return Entry::Other;
    if (e->alwaysTrue()) return Entry::Always;
    return e->simpleTerm(term) ? Entry::Simple : Entry::Other;
  }

private:
  const PdTreeModel& m_tree;
  qtk::vector<std::int32_t> m_first;     // per node, then the end
  qtk::vector<std::int32_t> m_children;  // node numbers
};

}  // namespace

RFFlatTree::RFFlatTree(qtk::allocator& allocator)
    : m_nodes(qtk::stl_allocator<Node>(allocator)),
      m_splits(qtk::stl_allocator<Split>(allocator)),
      m_tests(qtk::stl_allocator<Test>(allocator)),
      m_constants(qtk::stl_allocator<double>(allocator)),
      m_texts(qtk::stl_allocator<char>(allocator)),
      m_textSlots(qtk::stl_allocator<TextSlot>(allocator)) {}

void RFFlatTree::clear() noexcept {
  m_nodes.clear();
  m_splits.clear();
  m_depth = 0;
  m_tests.clear();
  m_constants.clear();
  m_texts.clear();
  m_textSlots.clear();
}

bool RFFlatTree::build(const PdTreeModel& tree, std::span<const unsigned> positions,
                       std::span<const std::int32_t> predictorTypes) {
  // Compiling starts at number 0, so the root must be the first of m_nodes. The old tree is
  // cleared here because the other build() is not reached.
  if (tree.m_root == nullptr || tree.m_nodes.empty() || tree.m_nodes.front() != tree.m_root) {
    clear();
    return false;
  }
  return build(RFParsedSource(tree, m_nodes.get_allocator().get_allocator()), positions, predictorTypes);
}

bool RFFlatTree::build(const RFTreeSource& tree, std::span<const unsigned> positions,
                       std::span<const std::int32_t> predictorTypes) {
  clear();
  // Node and test are added together so that one index serves both lists. Their defaults describe
  // a leaf entered without a test.
  auto add = [&](std::int32_t node) {
    Node n;
    n.origin = node;
    m_nodes.push_back(n);
    m_tests.emplace_back();
  };
  auto fail = [this] {
    clear();
    return false;
  };
  add(0);
  qtk::vector<std::int32_t> depth(1, 0, qtk::stl_allocator<std::int32_t>(m_nodes.get_allocator()));
  PdSimpleTerm term;
  // breadth first: the children of each node take consecutive places
  for (std::size_t i = 0; i < m_nodes.size(); ++i) {
    // m_nodes is also the queue and grows inside this loop, so the number is copied and nodes are
    // reached by index. A root with children A and B, where A has C and D, gives root, A, B, C, D,
    // with A.first 3 and A.count 2.
    const std::int32_t parsed = m_nodes[i].origin;
    const std::int32_t children = tree.childCount(parsed);
    if (children == 0) continue;
    const std::size_t first = m_nodes.size();
    m_nodes[i].first = static_cast<std::int32_t>(first);
    m_nodes[i].count = children;
    for (std::int32_t k = 0; k < children; ++k) {
      const std::int32_t child = tree.child(parsed, k);
      if (child < 0) return fail();
      add(child);
      depth.push_back(depth[i] + 1);
      m_depth = std::max(m_depth, depth.back());
      Test& t = m_tests.back();
      const RFTreeSource::Entry entry = tree.entry(child, term);
      if (entry == RFTreeSource::Entry::Always) continue;
      if (entry != RFTreeSource::Entry::Simple || term.variable >= positions.size()) return fail();
      const unsigned field = positions[term.variable];
      // The row holds a value as its predictor's type dictates, so a test reading another type
      // could compare a text code with a number.
      if (field >= predictorTypes.size() || predictorTypes[field] != rfFlatReadType(term.valueType)) return fail();
      const bool text = term.valueType == PD_TEXT;
      t.field = static_cast<std::int32_t>(field);
      t.first = static_cast<std::int32_t>(m_constants.size());
      auto constant = [&](double number, std::string_view s) {
        if (text) {
          const auto from = static_cast<std::uint32_t>(m_texts.size());
          m_texts.append(s);
          // The slot is recorded before the push, while the size of m_constants is still this
          // constant's index; the number then pushed is a placeholder that bind() overwrites.
          m_textSlots.push_back({static_cast<std::int32_t>(m_constants.size()), t.field, from,
                                 static_cast<std::uint32_t>(m_texts.size())});
        }
        m_constants.push_back(number);
      };
      switch (term.op) {
        case PD_OP_EQUAL:
          t.op = TestOp::Equal;
          constant(term.number, term.text);
          break;
        case PD_OP_LESS:
        case PD_OP_GREATER_OR_EQUAL:
          // Codes follow the first appearance of a text in the block, not its sorted place, so <
          // on codes would not order the texts.
          if (text) return fail();  // orders of texts are left to the walk
          t.op = term.op == PD_OP_LESS ? TestOp::Less : TestOp::GreaterOrEqual;
          constant(term.number, term.text);
          break;
        case PD_OP_IN:
          t.op = TestOp::In;
          if (text)
            for (const std::string& s : term.texts) constant(0.0, s);
          else
            for (double x : term.numbers) constant(x, {});
          break;
        default:
          return fail();  // isMissing
      }
      t.count = static_cast<std::int32_t>(m_constants.size()) - t.first;
    }
    // "x < t" then "x >= t" on one number (orders of texts are not
    // compiled): a split
    const Test& left = m_tests[first];
    // With a single child, first + 1 is past the end; the fallback keeps the reference valid and
    // children == 2 then rules the split out.
    const Test& right = m_tests[first + 1 < m_tests.size() ? first + 1 : first];
    // The operators are checked before the constants are read, since an Always test has none.
    // Order matters as well: leafFrom() sends smaller values to the first child, so "x >= 3"
    // followed by "x < 3" stays a pair of tests.
    if (children == 2 && left.op == TestOp::Less && right.op == TestOp::GreaterOrEqual && left.field == right.field &&
        predictorTypes[static_cast<std::size_t>(left.field)] != rfFlatTypeCode(RFDataType::String) &&
        m_constants[static_cast<std::size_t>(left.first)] == m_constants[static_cast<std::size_t>(right.first)] &&
        !std::isnan(m_constants[static_cast<std::size_t>(left.first)])) {
      m_nodes[i].field = left.field;
      m_nodes[i].threshold = m_constants[static_cast<std::size_t>(left.first)];
    }
  }
  // a tree of splits only also gets the branch-free form
  bool splitsOnly = true;
  // A lone leaf passes too: it gets one split entry and a depth of 0, so leaves() answers the root
  // for each row.
  for (const Node& n : m_nodes) splitsOnly = splitsOnly && (n.first < 0 || n.field >= 0);
  if (splitsOnly) {
    m_splits.resize(m_nodes.size());
    for (std::size_t i = 0; i < m_nodes.size(); ++i) {
      const Node& n = m_nodes[i];
      Split& s = m_splits[i];
      if (n.first < 0) {
        // Nothing is >= NaN, so a row at a leaf gets s.first + 0, its own place, at further
        // levels.
        s.threshold = std::numeric_limits<double>::quiet_NaN();
        s.first = static_cast<std::int32_t>(i);
      } else {
        s.threshold = n.threshold;
        s.field = n.field;
        s.first = n.first;
      }
    }
  }
  return true;
}

void RFFlatTree::leaves(const double* rows, std::size_t stride, std::size_t count, const double* constants,
                        std::int32_t* out) const {
  if (m_splits.empty()) {
    for (std::size_t r = 0; r < count; ++r) out[r] = leafFrom(0, rows + r * stride, constants);
    return;
  }
  constexpr std::size_t kLanes = 16;  // rows walking side by side
  const Split* splits = m_splits.data();
  for (std::size_t r = 0; r < count; r += kLanes) {
    const std::size_t lanes = std::min(kLanes, count - r);
    const double* first = rows + r * stride;
    std::int32_t at[kLanes] = {};
    // Running each group to the full depth avoids a test for being finished; rows on shorter paths
    // stand still.
    for (std::int32_t level = 0; level < m_depth; ++level)
      for (std::size_t k = 0; k < lanes; ++k) {
        const Split& s = splits[at[k]];
        const double x = first[k * stride + static_cast<std::size_t>(s.field)];
        // With first 7 and threshold 3, x = 5 gives 8 and x = 2 gives 7. NaN would give 7 as well,
        // so the next line keeps such a row where it is.
        const std::int32_t next = s.first + (x >= s.threshold ? 1 : 0);
        at[k] = x == x ? next : at[k];
      }
    for (std::size_t k = 0; k < lanes; ++k) out[r + k] = m_nodes[static_cast<std::size_t>(at[k])].origin;
  }
}

void RFFlatTree::bind(const RFFlatRows& rows, qtk::vector<double>& constants) const {
  constants.assign(m_constants.begin(), m_constants.end());
  for (const TextSlot& slot : m_textSlots) {
    const auto& codes = rows.textCodes[static_cast<std::size_t>(slot.predictor)];
    const auto it = codes.find(std::string_view(m_texts.data() + slot.from, slot.to - slot.from));
    // Codes count up from 0 and a missing value is NaN, so -1 equals neither. This suffices for
    // Equal and In, the tests that texts are compiled to.
    constants[static_cast<std::size_t>(slot.constant)] = it == codes.end() ? -1.0 : it->second;
  }
}

}  // namespace rf
}  // namespace ZFN_KIB

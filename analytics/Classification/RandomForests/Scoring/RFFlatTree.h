// A parsed forest tree compiled into arrays for fast scoring, and the rows
// it scores held as doubles.
//
// The compiled tree takes the same path as PdTreeModel::walk: from the
// root, enter the first child whose test holds; stop at a node without
// such a child. A node whose two children are "field < t" and "field >= t"
// becomes a split (below t left, at or above right, a missing value or NaN
// stops); any other node keeps its children's tests (always, equal, less
// than, greater or equal, in), tried in order. Trees with other predicates
// (compounds, isMissing, ordering of texts) are not compiled: build()
// answers false and the caller walks the parsed tree.
//
// Rows: one row of all predictors after another; numbers as doubles, texts
// as codes of the block's own text dictionary, missing values as NaN. A
// compiled tree's text constants are turned into the block's codes by
// bind() before it scores the block.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <qtk/containers.h>
#include <qtk/string.h>

namespace ZFN_KIB {

class PdTreeModel;
struct PdSimpleTerm;

namespace rf {

// Texts looked up by their characters, without a copy.
struct RFTextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>()(s); }
};
using RFTextCodes = qtk_adp::hash_map<qtk::string, double, RFTextHash, std::equal_to<>>;

struct RFFlatRows {
  explicit RFFlatRows(qtk::allocator& allocator) : textCodes(qtk::stl_allocator<RFTextCodes>(allocator)) {}
  std::size_t fields = 0;
  std::size_t rows = 0;
  const double* values = nullptr;  // rows x fields, held by the maker of the rows
  // per predictor: text -> code (texts of the block only; empty for numeric
  // predictors), in the allocator of the rows
  qtk::vector<RFTextCodes> textCodes;
  const double* row(std::size_t r) const { return values + r * fields; }
};

// A tree as the compiler reads it: nodes numbered in document order (the
// root 0), each with its children in order and the test of entering it.
class RFTreeSource {
public:
  enum class Entry : std::uint8_t { Always, Simple, Other };
  virtual ~RFTreeSource() = default;
  // -1 for a child that is not a node of the tree.
  virtual std::int32_t childCount(std::int32_t node) const = 0;
  virtual std::int32_t child(std::int32_t node, std::int32_t i) const = 0;
  // Simple: `term` filled (its variable, operator, value type and constants).
  virtual Entry entry(std::int32_t node, PdSimpleTerm& term) const = 0;
};

// The arrays live in the allocator the tree is made with; clear() keeps
// their room, so one tree can be built again and again from one text to the
// next.
class RFFlatTree {
public:
  enum class TestOp : std::uint8_t { Always, Equal, Less, GreaterOrEqual, In };

  explicit RFFlatTree(qtk::allocator& allocator);

  // `positions`: the predictor position of each tree variable;
  // `predictorTypes`: each predictor's data type (an RFDataType code).
  // False, with the tree left empty, for a tree it does not cover.
  bool build(const PdTreeModel& tree, std::span<const unsigned> positions,
             std::span<const std::int32_t> predictorTypes);
  bool build(const RFTreeSource& tree, std::span<const unsigned> positions,
             std::span<const std::int32_t> predictorTypes);
  void clear() noexcept;
  // The bytes a tree of `nodes` nodes takes at least: per node its record,
  // entry test, place among the splits and one constant.
  static std::size_t bytesFor(std::size_t nodes) noexcept {
    return nodes * (sizeof(Node) + sizeof(Test) + sizeof(Split) + sizeof(double));
  }
  bool empty() const noexcept { return m_nodes.empty(); }
  qtk::allocator& allocator() const noexcept { return m_nodes.get_allocator().get_allocator(); }
  // Every inner node is a split: rows walk without branches.
  bool splitsOnly() const noexcept { return !m_splits.empty(); }
  // `constants` becomes the tree's constants with the texts as codes of
  // `rows` (a text absent from the block matches no row).
  void bind(const RFFlatRows& rows, qtk::vector<double>& constants) const;
  // The node (index into the parsed tree's m_nodes) the row ends at.
  std::int32_t leaf(const double* row, const double* constants) const { return leafFrom(0, row, constants); }
  // The leaves of `count` rows `stride` doubles apart. A tree of splits only
  // walks groups of rows level by level without branches (a row stays at a
  // leaf, and at a node where its value is missing or NaN).
  void leaves(const double* rows, std::size_t stride, std::size_t count, const double* constants,
              std::int32_t* out) const;

private:
  std::int32_t leafFrom(std::int32_t n, const double* row, const double* constants) const {
    for (;;) {
      const Node& node = m_nodes[static_cast<std::size_t>(n)];
      if (node.first < 0) return node.origin;
      if (node.field >= 0) {
        const double x = row[node.field];
        if (x < node.threshold)
          n = node.first;
        else if (x >= node.threshold)
          n = node.first + 1;
        else
          return node.origin;
        continue;
      }
      std::int32_t c = node.first;
      const std::int32_t end = node.first + node.count;
      while (c < end && !enters(m_tests[static_cast<std::size_t>(c)], row, constants)) ++c;
      if (c == end) return node.origin;
      n = c;
    }
  }

  struct Node {
    double threshold = 0.0;   // split nodes
    std::int32_t field = -1;  // >= 0: a split on this predictor; -1: children tried in order
    std::int32_t first = -1;  // first child (children are contiguous); -1: a leaf
    std::int32_t count = 0;   // children
    std::int32_t origin = 0;  // index in the parsed tree's m_nodes
  };
  // The test of entering a node: constants[first, first + count) hold its
  // value or set.
  struct Test {
    TestOp op = TestOp::Always;
    std::int32_t field = 0;
    std::int32_t first = 0;
    std::int32_t count = 0;
  };

  static bool enters(const Test& t, const double* row, const double* constants) {
    if (t.op == TestOp::Always) return true;
    const double x = row[t.field];
    const double* c = constants + t.first;
    switch (t.op) {
      case TestOp::Equal:
        return x == c[0];
      case TestOp::Less:
        return x < c[0];
      case TestOp::GreaterOrEqual:
        return x >= c[0];
      default:
        for (std::int32_t k = 0; k < t.count; ++k)
          if (x == c[k]) return true;
        return false;
    }
  }

  // A node of a tree of splits: below the threshold to `first`, at or
  // above to `first + 1`; a leaf has a NaN threshold and `first` itself.
  struct Split {
    double threshold = 0.0;
    std::int32_t field = 0;
    std::int32_t first = 0;
  };

  // A text constant: its index among the constants, the predictor it is
  // compared with and its characters in m_texts.
  struct TextSlot {
    std::int32_t constant = 0;
    std::int32_t predictor = 0;
    std::uint32_t from = 0, to = 0;
  };

  qtk::vector<Node> m_nodes;
  qtk::vector<Split> m_splits;  // parallel to m_nodes when every inner node is a split, else empty
  std::int32_t m_depth = 0;     // levels below the root
  qtk::vector<Test> m_tests;    // per node: the test of entering it (unused below split nodes)
  qtk::vector<double> m_constants;
  qtk::string m_texts;  // the text constants one after another
  qtk::vector<TextSlot> m_textSlots;
};

}  // namespace rf
}  // namespace ZFN_KIB

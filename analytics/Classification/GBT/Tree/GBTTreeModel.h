// The regression tree of the second boosted-tree engine: nodes with the
// predicate that routes a row from the parent into them, kept in one array
// per tree (node 0 the root), and the JSON form of a tree in the model table
// (ids numbered as the writer walks: siblings consecutive, the left subtree
// before the right one).
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <string>

#include <qtk/allocator.h>
#include <qtk/containers.h>

namespace Json {
class Value;
}

namespace ZFN_KIB {
namespace gbt {

struct Predicate {
  enum class Kind : std::uint8_t { None, LT, GE, EQ, IN };
  Kind kind = Kind::None;
  double x = 0.0;                   // threshold of LT and GE
  std::int32_t code = 0;            // EQ
  qtk::vector<std::int32_t> codes;  // IN: ascending, no repeats; in the tree's allocator

  // 1 a match, 0 no match, -1 the predicate is of the other kind.
  int test(double v) const {
    if (kind == Kind::LT) return v < x ? 1 : 0;
    if (kind == Kind::GE) return v < x ? 0 : 1;  // NaN passes
    return -1;
  }
  int test(std::int32_t c) const;
};

struct Node {
  std::int32_t split = -1;  // feature of the children's predicates; -1 when never split
  std::uint32_t n = 0;      // training rows that reached the node
  double G = 0.0;
  double H = 0.0;
  double gain = 0.0;
  double w = 0.0;  // output, already multiplied by ETA
  Predicate pred;
  std::int32_t left = -1;
  std::int32_t right = -1;
  std::int32_t parent = -1;
  bool leaf() const { return left < 0; }
};

// A tree's nodes, and the code sets of its IN predicates, live in the
// allocator the tree is made with.
struct TreeModel {
  explicit TreeModel(qtk::allocator& allocator) : nodes(qtk::stl_allocator<Node>(allocator)) {}
  // A copy of `other` whose nodes and code sets live in `allocator`.
  TreeModel(const TreeModel& other, qtk::allocator& allocator);
  TreeModel(const TreeModel&) = default;
  TreeModel(TreeModel&&) noexcept = default;
  TreeModel& operator=(const TreeModel&) = default;
  TreeModel& operator=(TreeModel&&) noexcept = default;

  qtk::vector<Node> nodes;  // [0] the root; children removed by the pruner stay unreachable
  std::uint32_t height = 0;
  std::uint32_t nnode = 0;
  // A read tree's refusal of a node output that is not finite, kept until a
  // row takes such an output: one for NaN, +inf and -inf each (the first of
  // its kind in the tree's text), empty where the text holds none.
  std::array<std::exception_ptr, 3> weightRefusals{};
  // Keeps `refusal` for outputs of the kind of `w` (the first one kept stays).
  void keepWeightRefusal(double w, std::exception_ptr refusal);
  // Rethrows the refusal kept for outputs of the kind of `w`, if any.
  void refuseWeight(double w) const;

  qtk::allocator& allocator() const { return nodes.get_allocator().get_allocator(); }
  // The codes as an IN set of this tree.
  qtk::vector<std::int32_t> codeSet() const {
    return qtk::vector<std::int32_t>(qtk::stl_allocator<std::int32_t>(allocator()));
  }

  // Longest root-to-leaf path in edges.
  std::uint32_t retrieveHeight() const;
  // {"height", "nnode", "nodes"}.
  void toJson(Json::Value& out) const;
  // Reads a tree written by toJson (or by the distributed trainer). False
  // with `why` for a tree that is no tree: no nodes, a child id outside the
  // array or visited twice, a missing or mistyped member.
  bool fromJson(const Json::Value& in, std::string& why);
  // Every inner node splits on a column 0 .. features - 1.
  bool splitsWithin(std::size_t features) const;
};

}  // namespace gbt
}  // namespace ZFN_KIB

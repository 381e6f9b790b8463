// The in-memory regression tree of the boosted model: a node list indexed by
// node id with per-node statistics. Bit 31 of a node's parent marks a left
// child; bit 31 of its split index sends missing values left; a split index
// of all ones marks a deleted node.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "Classification/GBDT/GBDTCtrlArgs.h"
#include "qtk/containers.h"

namespace ZFN_KIB {
namespace gbdt {

inline constexpr std::uint32_t kDefaultLeftBit = 1u << 31;
inline constexpr std::uint32_t kDeletedSplitIndex = 0xFFFFFFFFu;

struct RegressionNode {
  std::int32_t parent = -1;
  std::int32_t left = -1;
  std::int32_t right = -1;
  std::uint32_t sindex = 0;
  std::int32_t columnId = 0;  // matrix column of the split (memory only, importance accounting)
  double info = 0;            // threshold of an inner node, value of a leaf

  bool isLeaf() const { return left == -1; }
  bool isDeleted() const { return sindex == kDeletedSplitIndex; }
  std::uint32_t feature() const { return sindex & ~kDefaultLeftBit; }
  bool defaultLeft() const { return (sindex & kDefaultLeftBit) != 0; }
};

struct RegressionNodeStat {
  double lossChg = 0;
  double sumHess = 0;
  double baseWeight = 0;
  std::int32_t leafChildCnt = 0;
};

struct TreeParam {
  std::uint32_t numRoots = 1;
  std::uint32_t numNodes = 1;
  std::uint32_t numDeleted = 0;
  std::uint32_t sizeLeafVector = 0;
};

class RegressionTree {
public:
  // Nodes and statistics from allocator (the adaptor allocator by default).
  explicit RegressionTree(qtk::allocator& allocator = qtk::allocator::adaptor_allocator())
      : nodes(1, RegressionNode{}, qtk::stl_allocator<RegressionNode>(allocator)),
        deleted(qtk::stl_allocator<std::int32_t>(allocator)),
        stats(1, RegressionNodeStat{}, qtk::stl_allocator<RegressionNodeStat>(allocator)),
        leafVector(qtk::stl_allocator<double>(allocator)) {}

  // A node id for a new node: reuses the last deleted one, else appends.
  std::int32_t allocNode();
  void deleteNode(std::int32_t id);
  // Makes node `id` an inner node with two fresh leaf children.
  void addChilds(std::int32_t id);
  // Leaf reached from `root` for the feature values (NaN = missing, a
  // nanCell() goes right).
  std::int32_t getLeafIndex(const double* features, std::int32_t root = 0) const {
    return leafFor([features](std::uint32_t f) { return features[f]; }, root);
  }
  // The same walk reading the value of feature f as valueOf(f).
  template <class ValueOf>
  std::int32_t leafFor(const ValueOf& valueOf, std::int32_t root = 0) const {
    std::int32_t id = root;
    for (;;) {
      const RegressionNode& n = nodes[static_cast<std::size_t>(id)];
      if (n.isLeaf()) return id;
      const double v = valueOf(n.feature());
      if (isMissing(v))
        id = n.defaultLeft() ? n.left : n.right;
      else
        id = n.info + kTieEps > v ? n.left : n.right;  // a NaN cell goes right
    }
  }
  // Every child, root and feature position lies inside the tree / feature
  // count and the walk from each root ends (no cycle).
  bool isWellFormed(std::uint32_t numFeature) const;

  TreeParam param;
  qtk::vector<RegressionNode> nodes;
  qtk::vector<std::int32_t> deleted;
  qtk::vector<RegressionNodeStat> stats;
  qtk::vector<double> leafVector;
};

// The trees of a booster, in model order.
using TreeList = qtk::vector<std::unique_ptr<RegressionTree>>;

}  // namespace gbdt
}  // namespace ZFN_KIB

// The trees of a boosted model in the compact form prediction walks: each
// tree's live nodes renumbered breadth-first from its root so that a split's
// children sit side by side (left, left + 1). A group of rows steps through a
// tree together, level by level, without branches: a row on split n moves to
// left + 1 when its value is at or above the split point (threshold plus the
// tie margin), when it is a NaN cell, or when it is missing and the split
// sends missing values right, else to left; a row on a leaf stays there (its
// point is NaN). Every
// row takes as many steps as the tree is deep, so each ends on the leaf the
// node-by-node walk of RegressionTree reaches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Classification/GBDT/Tree/RegressionTree.h"

namespace ZFN_KIB {
namespace gbdt {

class TreeWalk {
public:
  // The most rows addLeafValues takes at once.
  static constexpr std::size_t kMaxRows = 256;

  // The walk form of trees[first, end), in allocator.
  TreeWalk(const TreeList& trees, std::size_t first, std::size_t end, qtk::allocator& allocator);

  std::size_t size() const { return m_roots.size(); }
  // For k < count (count <= kMaxRows), adds the leaf value tree t (0-based
  // in this walk) gives row k of `block` to sums[k * stride]; the block holds
  // kMaxRows rows column by column: feature f of row k at
  // block[f * kMaxRows + k] (NaN = missing, nanCell() a NaN cell).
  void addLeafValues(std::size_t t, const double* block, std::size_t count, double* sums, std::size_t stride) const;
  // The same walk; writes the node id (in the tree's own numbering) of the
  // leaf row k reaches to out[k * stride].
  void leafIds(std::size_t t, const double* block, std::size_t count, double* out, std::size_t stride) const;

private:
  // Steps rows 0 .. count - 1 through tree t: at[k] ends on row k's leaf step.
  void walk(std::size_t t, const double* block, std::size_t count, std::uint32_t* at) const;

  struct Step {
    double point;          // threshold + tie margin of a split, NaN on a leaf
    std::uint32_t offset;  // where the split's feature starts in a block
    std::uint32_t next;    // left child (right = left + 1; a leaf: itself); bit 31: a missing value goes right
  };
  static constexpr std::uint32_t kMissingRightBit = 1u << 31;

  qtk::vector<Step> m_steps;
  Doubles m_leafValues;                 // per step; 0 on splits
  qtk::vector<std::int32_t> m_nodeIds;  // per step: the node's id in its tree
  qtk::vector<std::uint32_t> m_roots;
  qtk::vector<std::uint32_t> m_depths;
};

}  // namespace gbdt
}  // namespace ZFN_KIB

/*
 * Flattens trees into one array of steps and runs blocks of rows through it. The constructor fills
 * steps, leaf values and node ids in parallel, so one step index reads all three, and records
 * where each tree starts and how deep it is. Both public lookups let walk find each row's final
 * step, then read either the value or the id there. The source trees must already have valid
 * links, as the constructor follows them unchecked.
 */
#include "Classification/GBDT/Tree/TreeWalk.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "Classification/GBDT/GBDTCtrlArgs.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {
namespace gbdt {

TreeWalk::TreeWalk(const TreeList& trees, std::size_t first, std::size_t end, qtk::allocator& allocator)
    : m_steps(qtk::stl_allocator<Step>(allocator)),
      m_leafValues(qtk::stl_allocator<double>(allocator)),
      m_nodeIds(qtk::stl_allocator<std::int32_t>(allocator)),
      m_roots(qtk::stl_allocator<std::uint32_t>(allocator)),
      m_depths(qtk::stl_allocator<std::uint32_t>(allocator)) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  // (node id, depth) in breadth-first order; each split's children are
  // queued together, so they get adjacent steps.
  qtk::vector<std::pair<std::int32_t, std::uint32_t>> queue{
      qtk::stl_allocator<std::pair<std::int32_t, std::uint32_t>>(allocator)};
  for (std::size_t t = first; t < end; ++t) {
    const RegressionTree& tree = *trees[t];
    const std::uint32_t root = static_cast<std::uint32_t>(m_steps.size());
    std::uint32_t depth = 0;
    queue.assign(1, {0, 0});
    for (std::size_t q = 0; q < queue.size(); ++q) {
      // Copied, not referenced: the emplace_back calls below may reallocate the queue.
      const auto [id, level] = queue[q];
      const RegressionNode& n = tree.nodes[static_cast<std::size_t>(id)];
      const std::uint32_t self = root + static_cast<std::uint32_t>(q);
      if (n.isLeaf()) {
        // A leaf points to itself with offset 0, so a row waiting on it still reads the block's
        // first column, without effect on its position.
        m_steps.push_back({kNaN, 0, self});
        m_leafValues.push_back(n.info);
        m_nodeIds.push_back(id);
        depth = std::max(depth, level);
        continue;
      }
      // The queue's size is the slot the left child is about to take: with root 10 and only the
      // root queued, left is 11 and right 12.
      const std::uint32_t left = root + static_cast<std::uint32_t>(queue.size());
      // (a block of that many features would not fit in memory either)
      const std::uint64_t offset = static_cast<std::uint64_t>(n.feature()) * kMaxRows;
      // Offsets must fit 32 bits: feature 16777215 gives 4294967040 and passes, 16777216 gives
      // 2^32 and raises. Bit 31 of next is kept for the missing direction.
      if (offset > 0xFFFFFFFFull || left >= kMissingRightBit)
        KIB_RAISE(ERR_KIB_INVALID_PARAMETER, "MSG", "the model has too many features or nodes to walk");
      m_steps.push_back(
          {n.info + kTieEps, static_cast<std::uint32_t>(offset), left | (n.defaultLeft() ? 0u : kMissingRightBit)});
      m_leafValues.push_back(0.0);
      m_nodeIds.push_back(id);
      queue.emplace_back(n.left, level + 1);
      queue.emplace_back(n.right, level + 1);
    }
    m_roots.push_back(root);
    m_depths.push_back(depth);
  }
}

void TreeWalk::walk(std::size_t t, const double* block, std::size_t count, std::uint32_t* at) const {
  const Step* steps = m_steps.data();
  std::fill_n(at, count, m_roots[t]);
  // A tree that is a single leaf has depth 0, so its rows stay on the root step.
  for (std::uint32_t level = m_depths[t]; level > 0; --level)
    for (std::size_t k = 0; k < count; ++k) {
      const Step& s = steps[at[k]];
      const double v = block[s.offset + k];
      // v >= point is false for a NaN v and on a leaf (NaN point): a missing
      // v takes the split's default branch, a NaN cell goes right on a split.
      const auto cell = static_cast<std::uint32_t>(isNanCell(v));
      // With point 2.5, v = 3 yields 1 and v = 2 yields 0. The terms are joined by OR, so the
      // result never exceeds 1 and moves at most to the right sibling.
      const std::uint32_t right = static_cast<std::uint32_t>(v >= s.point) |
                                  (static_cast<std::uint32_t>(v != v) & (cell ^ 1u) & (s.next >> 31)) |
                                  (cell & static_cast<std::uint32_t>(s.point == s.point));
      at[k] = (s.next & ~kMissingRightBit) + right;
    }
}

void TreeWalk::addLeafValues(std::size_t t, const double* block, std::size_t count, double* sums,
                             std::size_t stride) const {
  // Holds kMaxRows entries, so a larger count would write past its end.
  std::uint32_t at[kMaxRows];
  walk(t, block, count, at);
  const double* leaf = m_leafValues.data();
  for (std::size_t k = 0; k < count; ++k) sums[k * stride] += leaf[at[k]];
}

void TreeWalk::leafIds(std::size_t t, const double* block, std::size_t count, double* out, std::size_t stride) const {
  std::uint32_t at[kMaxRows];
  walk(t, block, count, at);
  for (std::size_t k = 0; k < count; ++k) out[k * stride] = static_cast<double>(m_nodeIds[at[k]]);
}

}  // namespace gbdt
}  // namespace ZFN_KIB

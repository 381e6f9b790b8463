/*
 * Grows, recycles and checks the node list of a tree. An id is a position in nodes and stats, so a
 * deleted node keeps its slot and its id waits in deleted until addChilds, through allocNode,
 * takes it again. isWellFormed changes nothing; it tests the links that walks such as leafFor
 * follow without bounds checks.
 */
#include "Classification/GBDT/Tree/RegressionTree.h"

#include <cmath>

#include "Classification/GBDT/GBDTCtrlArgs.h"

namespace ZFN_KIB {
namespace gbdt {

std::int32_t RegressionTree::allocNode() {
  if (param.numDeleted != 0 && !deleted.empty()) {
    const std::int32_t id = deleted.back();
    deleted.pop_back();
    --param.numDeleted;
    nodes[static_cast<std::size_t>(id)] = RegressionNode{};
    return id;
  }
  const std::int32_t id = static_cast<std::int32_t>(param.numNodes++);
  nodes.resize(param.numNodes);
  stats.resize(param.numNodes);
  leafVector.resize(static_cast<std::size_t>(param.numNodes) * param.sizeLeafVector);
  return id;
}

void RegressionTree::deleteNode(std::int32_t id) {
  // The parent's links stay as they are, so the caller must clear them, as the pruner does;
  // numNodes still counts the slot.
  nodes[static_cast<std::size_t>(id)].sindex = kDeletedSplitIndex;
  deleted.push_back(id);
  ++param.numDeleted;
}

void RegressionTree::addChilds(std::int32_t id) {
  const std::int32_t l = allocNode();
  const std::int32_t r = allocNode();
  // Taken only after both allocations, since a resize of nodes may move the list and leave an
  // earlier reference dangling.
  RegressionNode& n = nodes[static_cast<std::size_t>(id)];
  n.left = l;
  n.right = r;
  RegressionNode& ln = nodes[static_cast<std::size_t>(l)];
  RegressionNode& rn = nodes[static_cast<std::size_t>(r)];
  // For id 5 the left child stores 0x80000005 and the right child 5; masking bit 31 off gives the
  // parent's id.
  ln.parent = static_cast<std::int32_t>(static_cast<std::uint32_t>(id) | kDefaultLeftBit);
  rn.parent = id;
  ln.left = rn.left = -1;
  ln.right = rn.right = 0;
  ln.info = rn.info = 0;
}

bool RegressionTree::isWellFormed(std::uint32_t numFeature) const {
  const std::size_t count = nodes.size();
  if (count == 0 || param.numNodes != count || stats.size() != count || param.numRoots == 0 || param.numRoots > count)
    return false;
  // Every reachable node is visited once: children must be fresh ids.
  qtk::vector<char> seen(count, 0, nodes.get_allocator());
  qtk::vector<std::int32_t> stack(nodes.get_allocator());
  for (std::uint32_t r = 0; r < param.numRoots; ++r) {
    stack.push_back(static_cast<std::int32_t>(r));
    while (!stack.empty()) {
      const std::int32_t id = stack.back();
      stack.pop_back();
      // A second visit means a cycle or a shared child; refusing it also guarantees that the loop
      // ends.
      if (id < 0 || static_cast<std::size_t>(id) >= count || seen[static_cast<std::size_t>(id)]) return false;
      seen[static_cast<std::size_t>(id)] = 1;
      const RegressionNode& n = nodes[static_cast<std::size_t>(id)];
      if (n.isDeleted()) return false;
      if (n.isLeaf()) continue;
      if (n.feature() >= numFeature || n.right < 0) return false;
      stack.push_back(n.left);
      stack.push_back(n.right);
    }
  }
  return true;
}

}  // namespace gbdt
}  // namespace ZFN_KIB

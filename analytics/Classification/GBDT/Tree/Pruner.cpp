#include "Classification/GBDT/Tree/RegressionTree.h"
#include "Classification/GBDT/Tree/TreeUpdater.h"

namespace ZFN_KIB {
namespace gbdt {

namespace {

// Walks up from leaf n: a parent whose two children are leaves and whose
// loss change is below the minimum becomes a leaf, possibly up to the root.
void gbdtTryPrune(RegressionTree& tree, std::int32_t n, double learningRate, double minSplitLoss,
                  const TreeUpdater& owner) {
  for (;;) {
    const RegressionNode& node = tree.nodes[static_cast<std::size_t>(n)];
    if (node.parent == -1 || node.isDeleted()) return;
    const auto q = static_cast<std::int32_t>(static_cast<std::uint32_t>(node.parent) & ~kDefaultLeftBit);
    RegressionNodeStat& qs = tree.stats[static_cast<std::size_t>(q)];
    if (++qs.leafChildCnt <= 1) return;
    if (!(qs.lossChg < minSplitLoss)) return;
    RegressionNode& qn = tree.nodes[static_cast<std::size_t>(q)];
    owner.addImportance(qn.columnId, -qs.lossChg);
    if (!qn.isLeaf()) {
      if (static_cast<std::uint32_t>(qn.left) < tree.param.numNodes) tree.deleteNode(qn.left);
      if (static_cast<std::uint32_t>(qn.right) < tree.param.numNodes) tree.deleteNode(qn.right);
      qn.left = qn.right = -1;
      qn.info = qs.baseWeight * learningRate;
    }
    n = q;
  }
}

}  // namespace

void Pruner::update(const GradientList&, DMatrix&, TreeList& trees) {
  if (trees.empty()) return;
  const double lr = m_args.learningRate / static_cast<double>(trees.size());
  for (auto& tree : trees) {
    for (std::uint32_t i = 0; i < tree->param.numNodes; ++i) tree->stats[i].leafChildCnt = 0;
    for (std::uint32_t i = 0; i < tree->param.numNodes; ++i)
      if (tree->nodes[i].isLeaf()) gbdtTryPrune(*tree, static_cast<std::int32_t>(i), lr, m_args.minSplitLoss, *this);
  }
}

}  // namespace gbdt
}  // namespace ZFN_KIB

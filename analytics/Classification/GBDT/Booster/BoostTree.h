// The tree booster ("gbtree"): the ensemble of regression trees, one new tree
// per output group and boosting iteration grown by the grower and pruned,
// walked to give margins; saved to and loaded from the model table.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "Classification/GBDT/GBDTCtrlArgs.h"
#include "Classification/GBDT/Obj/Objective.h"
#include "Classification/GBDT/Tree/RegressionTree.h"
#include "Classification/GBDT/Tree/TreeUpdater.h"

namespace ZFN_KIB {
namespace gbdt {

class DMatrix;
class ItabIO;

// The trees, their group numbers, the per-group gradient copies, the walks'
// forms of the trees, the row blocks they read and the grower's working
// state come from the allocator the booster is made over.
class BoostTree {
public:
  explicit BoostTree(qtk::allocator& allocator)
      : m_allocator(&allocator),
        m_trees(qtk::stl_allocator<std::unique_ptr<RegressionTree>>(allocator)),
        m_treeInfo(qtk::stl_allocator<std::uint32_t>(allocator)),
        m_grower(allocator),
        m_pruner(allocator) {}

  std::uint32_t getNumTrees() const { return m_numTrees; }
  std::uint32_t numOutputGroup() const { return m_numOutputGroup; }
  std::uint32_t numFeature() const { return m_numFeature; }
  const RegressionTree& tree(std::size_t i) const { return *m_trees[i]; }
  // The output group tree i adds to.
  std::uint32_t treeGroup(std::size_t i) const { return m_treeInfo[i]; }

  void configure(GBDTCtrlArgs& args);
  // gradients: one pair per row and group, row-major.
  void boost(const GradientList& gradients, DMatrix& train);
  // Sum of leaf values per row and group (rows x groups); ntreeLimit 0 = all.
  void predict(const DMatrix& data, Doubles& out, std::uint32_t ntreeLimit) const;
  // Adds the leaf values of trees firstTree .. getNumTrees() - 1 to sums
  // (rows x groups, as predict writes them), tree by tree in model order, so
  // that sums kept across boosting rounds equal predict's.
  void addTreeSums(const DMatrix& data, std::span<double> sums, std::uint32_t firstTree) const;
  // The leaf each row reaches in each of the first T trees (T = ntreeLimit
  // when it is not 0 and below the tree count, else every tree; trees of
  // every group), as node ids of that tree: rows x T, row-major.
  void leafPredict(const DMatrix& data, Doubles& out, std::uint32_t ntreeLimit) const;

  void save(ItabIO& io) const;
  // Raises ERR_KIB_CLASSIFY_GBDT_LOAD_MODEL_FAIL for a model that is missing
  // blocks or whose trees reach outside themselves or the feature vector.
  void load(const ItabIO& io, GBDTCtrlArgs& args);

private:
  // A matrix whose feature count differs from the model's cannot be walked.
  void checkFeatureCount(const DMatrix& data) const;
  // Adds the leaf values of trees [firstTree, endTree) to sums (rows x
  // groups), tree by tree in model order, rows in order on the calling
  // thread.
  void sumTrees(const DMatrix& data, std::span<double> sums, std::size_t firstTree, std::size_t endTree) const;
  // Calls blockBody(first, count, block) for every group of at most
  // TreeWalk::kMaxRows rows in row order, `block` holding them column by
  // column (feature f of row k at block[f * TreeWalk::kMaxRows + k]); on the
  // calling thread.
  template <class BlockBody>
  void forRowBlocks(const DMatrix& data, const BlockBody& blockBody) const;

  qtk::allocator* m_allocator;
  GBDTCtrlArgs* m_args = nullptr;
  std::uint32_t m_numTrees = 0;
  std::uint32_t m_numFeature = 0;
  std::uint32_t m_numOutputGroup = 1;
  std::uint32_t m_sizeLeafVector = 0;
  TreeList m_trees;
  qtk::vector<std::uint32_t> m_treeInfo;
  Grower m_grower;
  Pruner m_pruner;
};

}  // namespace gbdt
}  // namespace ZFN_KIB

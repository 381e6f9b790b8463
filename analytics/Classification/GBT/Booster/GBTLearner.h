// One boosting fit of the second boosted-tree engine over a prepared Data
// and its sorted row lists, and the margins and predictions of its trees.
// The trees of iteration r for output k are tree r * K + k (K the classes
// for "multi:softmax", else 1). The grower builds every tree level by level;
// with GAMMA set the pruner then removes weak splits bottom-up.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <span>
#include <vector>

#include "Classification/GBT/GBTArgs.h"
#include "Classification/GBT/Obj/GBTObjective.h"
#include "Classification/GBT/Tree/GBTTreeModel.h"
#include "Utilities/ColumnEncoding/SimpleVectorMem.h"

namespace ZFN_KIB {
namespace gbt {

struct Data;
struct Indices;
class Metric;

// A tree updater: the learner runs its updaters, in their order, on every
// new tree of an iteration (tree number iteration x K + class).
class Tree {
public:
  virtual ~Tree() = default;
  // The row list the following iterations are restricted to, or null.
  virtual const RowList* getIndex() const { return nullptr; }
  virtual void update(std::span<const Gradients> gradients, std::uint32_t treeIndex, TreeModel& tree,
                      std::vector<double>* importance) = 0;
};

// The first tree updater: grows a whole tree from the iteration's gradients.
// Its row sample, per-column lists and keys and each tree's level state come
// from the allocator of the data (the call's node).
class Grower final : public Tree {
public:
  Grower(const GBTCtrlArgs& args, const Data& data, const Indices& master);
  ~Grower() override;
  // The row sample the following iterations train on, or null.
  const RowList* getIndex() const override { return m_hasSample ? &m_sample : nullptr; }
  void update(std::span<const Gradients> gradients, std::uint32_t treeIndex, TreeModel& tree,
              std::vector<double>* importance) override;

private:
  struct Level;
  void initTree(std::uint32_t treeIndex);
  void prepareLists();
  void sampleFeatures();
  RowList columnSample();
  template <class T>
  qtk::vector<T> list() const {
    return qtk::vector<T>(qtk::stl_allocator<T>(m_alloc));
  }

  const GBTCtrlArgs& m_args;
  const GBTCVArgs& m_cv;
  const GBTTrainArgs& m_train;
  const Data& m_data;
  const Indices& m_master;
  qtk::allocator& m_alloc;
  std::mt19937 m_gen;
  bool m_hasSample = false;
  RowList m_sample;
  qtk::vector<char> m_sampleMask;
  std::vector<std::vector<double>> m_candidates;  // sampling split points per column
  // the current tree's index set
  RowList m_features;
  RowList m_rows;
  // Per feature column, the ascending row list the trees scan (the master
  // set's, or its row sample's, made once; a NaN after every number) and
  // beside each entry its key: the category code, or for a number the list
  // position of the first entry of equal value (so keys compare as the
  // values do; a NaN takes the key of the number before it).
  qtk::vector<RowList> m_ownLists;
  qtk::vector<const RowList*> m_lists;
  qtk::vector<RowList> m_keys;
  // per column, the sampling split points as keys: the list position of the
  // first entry not below the point
  qtk::vector<RowList> m_candidateKeys;
  bool m_listsReady = false;
};

// Removes, bottom-up, the splits whose children gain less than GAMMA.
void pruneTree(TreeModel& tree, double gamma, std::vector<double>* importance);

// The second tree updater, made only when GAMMA is set: prunes every grown
// tree by the GAMMA of the call's arguments and takes the removed gains
// out of the importance.
class Pruner final : public Tree {
public:
  explicit Pruner(const GBTCtrlArgs& args) : m_args(args) {}
  void update(std::span<const Gradients>, std::uint32_t, TreeModel& tree, std::vector<double>* importance) override {
    pruneTree(tree, m_args.cv->gamma, importance);
  }

private:
  const GBTCtrlArgs& m_args;
};

// Where a row of the data ends in a tree: the weight of the leaf, or of the
// inner node at which neither child's predicate matched.
double routeRow(const TreeModel& tree, const Data& data, std::uint32_t row);

class Learner {
public:
  // The trees, the cached margins and each iteration's margins and
  // gradients come from allocator.
  Learner(const GBTCtrlArgs& args, qtk::allocator& allocator);
  ~Learner();

  // Training with indices, prediction without (the base score then comes
  // from the prediction options). Raises
  // ERR_KIB_CLASSIFY_GBT_INVALID_LOSS_FUNCTION for a label the objective
  // refuses.
  void init(const Data& data, const Indices* indices);
  // One boosting iteration over the row ids `rows`; iter counts from 0.
  void update(const Data& data, const RowList& rows, std::uint32_t iter);
  // Margins (K per position of rows) from the trees of iterations firstIter
  // and later, added to what out holds (sized to zeros when empty).
  void predictLink(const Data& data, const RowList& rows, std::uint32_t firstIter, bool addBase, Values& out) const;
  // predictLink with the base margin, then the link unless outputMargin.
  void predict(const Data& data, const RowList& rows, std::uint32_t firstIter, Values& out, bool outputMargin) const;

  qtk::vector<TreeModel>& trees() { return m_trees; }
  const qtk::vector<TreeModel>& trees() const { return m_trees; }
  const std::vector<double>& importance() const { return m_importance; }
  const Obj* objective() const { return m_obj; }
  const std::vector<const Metric*>& metrics() const { return m_metrics; }
  std::uint32_t treesPerIteration() const { return m_K; }

private:
  // Adds the margins of the trees of iterations firstIter and later to
  // out (K per position of rows).
  void addMargins(const Data& data, const RowList& rows, std::uint32_t firstIter, double* out) const;

  const GBTCtrlArgs& m_args;
  qtk::allocator& m_allocator;
  std::uint32_t m_K = 1;
  double m_baseMargin = 0.0;
  const Obj* m_obj = nullptr;
  std::vector<const Metric*> m_metrics;
  // the grower, then (GAMMA set) the pruner, both in the run's allocator
  std::vector<KibInPtr<Tree>> m_updaters;
  qtk::vector<TreeModel> m_trees;
  std::vector<double> m_importance;
  qtk::vector<double> m_cache;  // margins without the base, per row id and output
};

}  // namespace gbt
}  // namespace ZFN_KIB

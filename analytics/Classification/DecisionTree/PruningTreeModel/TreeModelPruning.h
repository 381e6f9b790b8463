// Pruning of a grown decision tree with held-out rows: reduced-error pruning
// and minimal cost-complexity pruning. Both number the nodes breadth-first and
// change the tree in place (a pruned node loses its children).
#pragma once

#include <cstdint>
#include <vector>

#include "Classification/DecisionTree/DecisionTreeCreateTreeModel.h"

namespace ZFN_KIB {

// Held-out rows that reached one node, by class (reduced-error pruning).
struct ErrorRatio {
  std::uint32_t total = 0;
  double error = 0.0;
  double subtreeError = 0.0;
  double chosenError = 0.0;
  std::vector<std::uint32_t> counts;
  void update(std::uint32_t classCode, std::uint32_t classCount) {
    if (counts.empty()) counts.assign(classCount, 0);
    ++total;
    ++counts[classCode];
  }
};

class TreeModelPruningBase {
public:
  virtual ~TreeModelPruningBase() = default;
  virtual void pruning(BasicDcTreeNode* root) = 0;
};

class TreeModelPruning : public TreeModelPruningBase {
public:
  explicit TreeModelPruning(const KIBDataContainer& heldOut) : m_heldOut(heldOut) {}
  void pruning(BasicDcTreeNode*) override {}
  // One double column per attribute field id (codes as doubles, nulls NaN); returns the row count.
  std::size_t copyTestDataFromKIBDataContainer();

protected:
  const KIBDataContainer& m_heldOut;
  std::vector<std::vector<double>> m_storage;
  std::vector<const double*> m_columns;
};

class ReducedErrorPruning : public TreeModelPruning {
public:
  ReducedErrorPruning(const KIBDataContainer& heldOut, std::int32_t numClasses)
      : TreeModelPruning(heldOut), m_classes(numClasses) {}
  void pruning(BasicDcTreeNode* root) override;

private:
  double recursionPruning(BasicDcTreeNode* node);
  std::int32_t m_classes;
  std::vector<ErrorRatio> m_errors;
};

struct MccAlgData {
  std::uint32_t nodeId = 0;
  std::uint32_t parentId = 0;
  std::int32_t leaves = 1;
  double subtreeRisk = 0.0;
  double g = 0.0;
  double gMin = 0.0;
};

class MinimalCostComplexity : public TreeModelPruning {
public:
  MinimalCostComplexity(const KIBDataContainer& heldOut, double minAlpha, double epsilon, std::vector<double> priors)
      : TreeModelPruning(heldOut), m_minAlpha(minAlpha), m_epsilon(epsilon), m_priors(std::move(priors)) {}
  void pruning(BasicDcTreeNode* root) override;

  struct Candidate {
    std::size_t length;
    std::int32_t leaves;
    double alpha;
    double risk;
  };
  const std::vector<Candidate>& candidates() const { return m_candidates; }
  const std::vector<std::uint32_t>& sequence() const { return m_sequence; }

private:
  void updateMccAlgData(std::size_t id);
  void chooseBestTreeModel();
  std::vector<double> scoring() const;
  double evaluate(const std::vector<double>& predictions) const;

  double m_minAlpha;
  double m_epsilon;
  std::vector<double> m_priors;
  std::vector<MccAlgData> m_data;
  std::vector<BasicDcTreeNode*> m_nodes;
  std::vector<Candidate> m_candidates;
  std::vector<std::uint32_t> m_sequence;
  BasicDcTreeNode* m_root = nullptr;
};

namespace DT {
// Prunes the tree with the held-out rows: method 0 reduced error, otherwise
// minimal cost complexity. Reduced-error pruning of a regression tree keeps the tree.
void pruningTreeModel(const DC_CR_TREE_ARGS& args, const KIBDataContainer& heldOut, DecisionTreeCreateTreeModel& tree);
}  // namespace DT

}  // namespace ZFN_KIB

// A grown decision tree and the learner that grows it: class labels, totals
// and priors, the split criterion, the root node, and the read-outs (rules,
// confusion counts, shape summary).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <qtk/containers.h>
#include <qtk/string.h>

#include "Classification/DecisionTree/DataContainer/KIBDataContainer.h"
#include "Classification/DecisionTree/DecisionTreeSplitCriterion.h"
#include "Classification/DecisionTree/Driver/DcTreeArgs.h"
#include "Classification/DecisionTree/Model/DcFieldsInformation.h"
#include "Classification/DecisionTree/Model/DecisionTreeNode.h"

namespace ZFN_KIB {

class DecisionTreeCreateTreeModel {
public:
  explicit DecisionTreeCreateTreeModel(const DT::DC_CR_TREE_ARGS& args) : args(args) {}
  ~DecisionTreeCreateTreeModel() { delete root; }
  DecisionTreeCreateTreeModel(const DecisionTreeCreateTreeModel&) = delete;
  DecisionTreeCreateTreeModel& operator=(const DecisionTreeCreateTreeModel&) = delete;

  std::int32_t getAlgorithmCode() const noexcept { return args.splitCriterion; }
  std::int32_t getNumOfClasses() const noexcept { return static_cast<std::int32_t>(classLabels.size()); }

  // Grows the subtree of the rows in `rows` (consumed) under `predicate` (owned by the new node).
  BasicDcTreeNode* treeGrowing(KIBDataContainer& rows, DecisionTreePredicateBase* predicate, BasicDcTreeNode* parent,
                               double rootWeight);
  double approximateLeftNodeProb(KIBDataContainer& rows, const NullsIndexSet& nulls, const RowList& left) const;

  // One rule per leaf, breadth-first: text and predicted-class probability
  // (0 for regression). The nodes' rule texts are made in the allocator of
  // `texts`.
  void extractRules(qtk::vector<qtk::string>& texts, qtk::vector<double>& values, const DcFieldsInformation& info);
  // Traces the tree's shape at level 3.
  void statTreeModelInfo() const;
  // k x k training counts (actual a, predicted p at a*k+p); empty for regression.
  std::vector<std::uint64_t> confusionCounts() const;

  DT::DC_CR_TREE_ARGS args;
  std::vector<std::string> classLabels;
  std::vector<std::uint32_t> classTotals;
  std::vector<double> priors;
  std::unique_ptr<DecisionTreeSplitCriterionBase> criterion;
  BasicDcTreeNode* root = nullptr;
  std::int32_t deepestDepth = 0;
  std::int32_t nodeCount = 1;
  double sampleVariance = 0.0;

private:
  void routeFirstBranch(KIBDataContainer& rows, FieldBase* split, DecisionTreePredicateBase* p0, RowList& out);
  // When every branch tests codes of a coded field for equality: the
  // branches' rows moved out of `rows` in one pass (children[i] for branch
  // i, exhausted[i] when branch i fixes the field to one code). Leaves
  // `children` empty for other branches.
  static void partitionByCodes(KIBDataContainer& rows, FieldBase* split,
                               const DECISIONTREE_SPLIT_INFO::Predicates& branches,
                               std::vector<std::unique_ptr<KIBDataContainer>>& children, std::vector<bool>& exhausted);
};

// Appends k distinct rows of 0..n-1 drawn with the Mersenne twister (seed > 0:
// that seed, else the host clock). Nothing when k > n.
void calcRandomRows(std::int32_t seed, std::uint32_t k, std::uint32_t n, RowList& rows);
// filter, then without the field's nulls when a categorical predicate accepts code 0.
bool cartFilterFirstBranch(const DecisionTreePredicateBase* predicate, const FieldBase* field, RowList& rows);

namespace DT {

class Learner {
public:
  // Grows the tree over the prepared container (consumed). priors: optional
  // values read from the parameter table, keyed by their parameter name
  // "<label>_PRIOR_" (a class without one weighs by its frequency). Null for a
  // classification tree whose target is not an integer categorical field.
  static DecisionTreeCreateTreeModel* training(KIBDataContainer& container, const std::map<std::string, double>* priors,
                                               const DC_CR_TREE_ARGS& args, const DcFieldsInformation& info);
};

// Drops attributes that can never split (flags: 1 = entirely null column).
void removeInvalidFields(KIBDataContainer& container, const std::vector<std::int8_t>& invalid);

}  // namespace DT

// Moves a random sample of k = n * fraction rows into a new container
// "SliceData" (caller owns it); null when nothing is to be held out.
KIBDataContainer* splitKIBDataContainer(std::int32_t seed, double fraction, KIBDataContainer* container);

}  // namespace ZFN_KIB

// Nodes of a decision tree. Each node holds the predicate under which its
// parent sends a row to it, its prediction and, for classification, its
// per-class score distribution. A node owns its predicate, its distribution
// and its children.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <qtk/containers.h>
#include <qtk/string.h>

#include "Classification/DecisionTree/Model/DecisionTreePredicate.h"
#include "services/kibPlaced.h"

namespace Json {
class Value;
}

namespace ZFN_KIB {

class DcFieldsInformation;
class TreeModel;
class PmmlTreeNode;

// A tree's distributions and nodes are made in an allocator node (`new
// (allocator) T(allocator)`: the training call's, or the scorer's that read
// the tree), their arrays and child lists in the same node; a plain `new`
// takes the library's.
class DecisionTreeScoreDistribution : public KibPlaced {
public:
  explicit DecisionTreeScoreDistribution(qtk::allocator& a = qtk::allocator::adaptor_allocator())
      : recordCounts(a), weightedCounts(a), probabilities(a) {}
  // n zeroed entries in the three arrays.
  void allocMemory(std::size_t n);
  std::size_t size() const { return probabilities.size(); }
  // Probability of class i, 0 outside the arrays.
  double probability(std::size_t i) const { return i < probabilities.size() ? probabilities[i] : 0.0; }
  // The first class with the largest probability (0 when empty).
  void updatePredictedClass();

  std::int32_t predictedClass = 0;
  double weight = 0.0;
  qtk::vector<std::uint32_t> recordCounts;
  qtk::vector<double> weightedCounts;
  qtk::vector<double> probabilities;
};

class BasicDcTreeNode : public KibPlaced {
public:
  explicit BasicDcTreeNode(qtk::allocator& a = qtk::allocator::adaptor_allocator()) : children(a) {}
  ~BasicDcTreeNode();
  // Replaces the predicate / distribution (ownership passes; the old one is destroyed).
  void setPredicate(DecisionTreePredicateBase* p);
  void setScoreDistribution(DecisionTreeScoreDistribution* sd);
  BasicDcTreeNode(const BasicDcTreeNode&) = delete;
  BasicDcTreeNode& operator=(const BasicDcTreeNode&) = delete;

  // Destroys every child and makes n empty slots.
  void setNumOfChild(std::size_t n);
  // Puts `node` (ownership passes) into slot i, destroying an earlier one;
  // null (nothing changed, the node not taken) when i is not a slot.
  BasicDcTreeNode* setChild(std::size_t i, BasicDcTreeNode* node);
  void clearChild();
  // True when the node has its children flag and at least one child.
  bool isInner() const { return hasChildren && !children.empty(); }
  BasicDcTreeNode* child(std::size_t i) const { return i < children.size() ? children[i] : nullptr; }
  std::size_t childCount() const { return children.size(); }
  // The node's probability of its predicted class (0 without distribution).
  double confidence() const;

  // Writes the node and its subtree (number of classes: 0 for regression).
  void jsonSerializeTreeNode(Json::Value& out, std::size_t numClasses) const;
  // Reads the node and its subtree; false when any node fails. The nodes,
  // predicates and distributions read are made in the node's allocator (the
  // one of its child list).
  bool jsonDeserializeTreeNode(const Json::Value& in);
  // Reads the node's own members.
  bool internalJsonDeserialize(const Json::Value& in);
  // Builds the PMML element of the node and its subtree in `model` (ids
  // from the model's counter, root first).
  PmmlTreeNode* pmmlWriteToTreeModel(TreeModel& model, const DcFieldsInformation& info,
                                     const std::vector<std::string>& classNames, int version = 1) const;

  bool hasChildren = true;
  std::uint32_t nodeId = 0;
  std::uint32_t recordCount = 0;
  std::int32_t depth = 1;
  double value = 0.0;
  std::string score = "UNKNOW";
  double risk = 1.0;
  qtk::string ruleText;
  DecisionTreePredicateBase* predicate = nullptr;              // owned
  DecisionTreeScoreDistribution* scoreDistribution = nullptr;  // owned, null for regression nodes
  BasicDcTreeNode* parent = nullptr;                           // not owned
  qtk::vector<BasicDcTreeNode*> children;                      // owned, null slots allowed

  qtk::allocator& allocator() const noexcept { return children.get_allocator().get_allocator(); }
};

}  // namespace ZFN_KIB

// Tree nodes: child slots, JSON form and PMML form.
#include "Classification/DecisionTree/Model/DecisionTreeNode.h"

#include <sstream>
#include <utility>

#include <json/json.h>

#include "Classification/DecisionTree/Model/DcFieldsInformation.h"
#include "Utilities/PMML/PmmlTreeModel.h"
#include "services/kibCancel.h"

namespace ZFN_KIB {

// Builds, reads and writes the nodes of a decision tree and manages what they own. Reading is
// recursive: jsonDeserializeTreeNode lets internalJsonDeserialize load a node's own members, then
// makes, links and reads its children. Both writers walk the same structure top down, a node
// before its children, and leave the form of a split to the predicate. Setters destroy what they
// replace, so a pointer handed over belongs to the node from then on. Probabilities have to be in
// place before updatePredictedClass runs, because confidence looks up the class it stored.
void DecisionTreeScoreDistribution::allocMemory(std::size_t n) {
  recordCounts.assign(n, 0);
  weightedCounts.assign(n, 0.0);
  probabilities.assign(n, 0.0);
}

// Starting below zero lets a class with probability 0 win when nothing is larger. The strict
// comparison keeps the first of equal values: 0.4, 0.4, 0.2 gives class 0.
void DecisionTreeScoreDistribution::updatePredictedClass() {
  double best = -1.0;
  predictedClass = 0;
  for (std::size_t i = 0; i < probabilities.size(); ++i)
    if (probabilities[i] > best) {
      best = probabilities[i];
      predictedClass = static_cast<std::int32_t>(i);
    }
}

BasicDcTreeNode::~BasicDcTreeNode() {
  clearChild();
  delete predicate;
  delete scoreDistribution;
}

void BasicDcTreeNode::setPredicate(DecisionTreePredicateBase* p) {
  // Setting the pointer the node already holds must not destroy it, hence the comparison.
  if (p != predicate) delete predicate;
  predicate = p;
}

void BasicDcTreeNode::setScoreDistribution(DecisionTreeScoreDistribution* sd) {
  if (sd != scoreDistribution) delete scoreDistribution;
  scoreDistribution = sd;
}

void BasicDcTreeNode::setNumOfChild(std::size_t n) {
  clearChild();
  children.assign(n, nullptr);
}

BasicDcTreeNode* BasicDcTreeNode::setChild(std::size_t i, BasicDcTreeNode* node) {
  if (i >= children.size()) return nullptr;
  if (children[i] != node) delete children[i];
  children[i] = node;
  return node;
}

void BasicDcTreeNode::clearChild() {
  for (BasicDcTreeNode* c : children) delete c;
  children.clear();
  children.shrink_to_fit();
}

double BasicDcTreeNode::confidence() const {
  if (!scoreDistribution) return 0.0;
  return scoreDistribution->probability(static_cast<std::size_t>(scoreDistribution->predictedClass));
}

// numClasses alone sets the length of both arrays. Classes beyond the stored distribution are
// written as 0, so the nodes with a distribution have arrays of equal length.
void BasicDcTreeNode::jsonSerializeTreeNode(Json::Value& out, std::size_t numClasses) const {
  // the model text of a deep tree takes seconds: each node polls the cancel
  kibPollCancel();
  out = Json::Value(Json::objectValue);
  out["Score"] = score;
  out["RecordCount"] = recordCount;
  if (scoreDistribution) {
    Json::Value counts(Json::arrayValue);
    Json::Value probs(Json::arrayValue);
    for (std::size_t i = 0; i < numClasses; ++i) {
      counts.append(i < scoreDistribution->recordCounts.size() ? scoreDistribution->recordCounts[i] : 0u);
      probs.append(scoreDistribution->probability(i));
    }
    Json::Value sd(Json::arrayValue);
    sd.append(std::move(counts));
    sd.append(std::move(probs));
    out["ScoreDistribution"] = std::move(sd);
  }
  // the predicate and the children in place: what a cancel leaves is all
  // in the caller's document
  Json::Value& pred = out["TreeNodePredicate"];
  // A node without a predicate, such as a root, is written as a true predicate, since
  // internalJsonDeserialize refuses a node that has none.
  if (predicate)
    predicate->jsonSerializePredInfo(pred);
  else
    DecisionTreeTruePredicate().jsonSerializePredInfo(pred);
  if (hasChildren && !children.empty()) {
    Json::Value& kids = out["Child"] = Json::Value(Json::arrayValue);
    for (const BasicDcTreeNode* c : children) {
      // An empty slot stays in the list as a JSON null, so later children keep their positions.
      Json::Value& one = kids.append(Json::Value());
      if (c) c->jsonSerializeTreeNode(one, numClasses);
    }
  }
}

bool BasicDcTreeNode::internalJsonDeserialize(const Json::Value& in) {
  if (!in.isObject()) return false;
  const Json::Value* scoreValue = in.find("Score", "Score" + 5);
  if (scoreValue != nullptr && !scoreValue->isNull()) {
    if (!scoreValue->isString()) return false;
    score = scoreValue->asString();
  } else {
    score.clear();
  }
  const Json::Value* countValue = in.find("RecordCount", "RecordCount" + 11);
  recordCount = 0;
  if (countValue != nullptr && !countValue->isNull()) {
    if (!countValue->isUInt()) return false;
    recordCount = countValue->asUInt();
  }
  const Json::Value* sd = in.find("ScoreDistribution", "ScoreDistribution" + 17);
  if (sd != nullptr && !sd->isNull()) {
    // The distribution is attached before its content is checked, so the node owns and frees it
    // when a check below fails.
    setScoreDistribution(new (allocator()) DecisionTreeScoreDistribution(allocator()));
    if (!sd->isArray() || sd->size() != 2) return false;
    const Json::Value& counts = (*sd)[0];
    const Json::Value& probs = (*sd)[1];
    // There may be more probabilities than counts; the surplus is ignored, as the count array
    // gives the number of classes.
    if (!counts.isArray() || !probs.isArray() || probs.size() < counts.size()) return false;
    const Json::ArrayIndex n = counts.size();
    scoreDistribution->allocMemory(n);
    for (Json::ArrayIndex i = 0; i < n; ++i) {
      if (!counts[i].isUInt() || !probs[i].isNumeric()) return false;
      scoreDistribution->recordCounts[i] = counts[i].asUInt();
      scoreDistribution->probabilities[i] = probs[i].asDouble();
    }
    scoreDistribution->updatePredictedClass();
  } else {
    // Without a distribution the node is a regression node and its value comes from the score
    // text: "3.5" gives 3.5, a text that is no number gives 0.
    std::istringstream is(score);
    double v = 0.0;
    if (!(is >> v)) v = 0.0;
    value = v;
  }
  const Json::Value* pred = in.find("TreeNodePredicate", "TreeNodePredicate" + 17);
  if (pred == nullptr) return false;
  setPredicate(DecisionTreePredicateBase::createFromJson(*pred, allocator()));
  return predicate != nullptr;
}

bool BasicDcTreeNode::jsonDeserializeTreeNode(const Json::Value& in) {
  if (!internalJsonDeserialize(in)) return false;
  const Json::Value* kids = in.find("Child", "Child" + 5);
  if (kids == nullptr || kids->isNull()) {
    hasChildren = false;
    return true;
  }
  if (!kids->isArray()) return false;
  setNumOfChild(kids->size());
  for (Json::ArrayIndex i = 0; i < kids->size(); ++i) {
    auto* node = new (allocator()) BasicDcTreeNode(allocator());
    // Parent and depth are set before the child is read, because its own children take their depth
    // from it: 1 at the root, then 2, 3 and so on.
    node->parent = this;
    node->depth = depth + 1;
    // The child enters its slot before it is read, so a failure deeper down leaves nothing outside
    // the tree's ownership.
    setChild(i, node);
    if (!node->jsonDeserializeTreeNode((*kids)[i])) return false;
  }
  return true;
}

PmmlTreeNode* BasicDcTreeNode::pmmlWriteToTreeModel(TreeModel& model, const DcFieldsInformation& info,
                                                    const std::vector<std::string>& classNames, int version) const {
  // The element is made before the recursion into the children, which numbers a parent ahead of
  // its subtree.
  PmmlTreeNode* node = model.newNode(static_cast<int>(recordCount), score);
  if (scoreDistribution) {
    for (std::size_t i = 0; i < classNames.size(); ++i) {
      const auto count = i < scoreDistribution->recordCounts.size() ? scoreDistribution->recordCounts[i] : 0u;
      node->m_scoreDistributions.emplace_back(version, classNames[i], static_cast<int>(count),
                                              scoreDistribution->probability(i));
    }
  }
  if (predicate) {
    // A predicate may have no PMML form and return null; the element then keeps the predicate it
    // was created with.
    if (PmmlPredicate* p = predicate->pmmlWritePredicateInfo(info, version)) node->setPredicate(p);
  }
  if (hasChildren)
    for (const BasicDcTreeNode* c : children)
      if (c)
        if (PmmlTreeNode* k = c->pmmlWriteToTreeModel(model, info, classNames, version)) node->m_children.push_back(k);
  return node;
}

}  // namespace ZFN_KIB

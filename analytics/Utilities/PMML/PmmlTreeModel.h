// PMML writer of decision trees (TreeModel element). Names come from the
// PDTSettings / PmmlSettings of the element's settings version, so the same
// classes write the standard names (version 0) or the short names (other
// versions; the library's own trees). toXML writes the full form, toXML_s
// the short form (score distributions without confidences); a model or node
// written with one of them writes its subtree with the same one.
//
// Use: create the TreeModel, append the root first and every other node
// after it (the model owns them), link each node into its parent's
// children, attach predicates (owned by their node) and score
// distributions, set m_nodeCount, and put the model in a PmmlDoc.
#pragma once

#include <string>
#include <vector>

#include "Utilities/PMML/Pmml.h"

namespace ZFN_KIB {

// Base of the tree elements: carries the PDTSettings of its version.
class PmmlTreeElement : public PmmlElement {
public:
  explicit PmmlTreeElement(int version) : PmmlElement(version), m_pdt(pdtSettingsOf(version)) {}
  const PDTSettings* m_pdt;
};

class PmmlPredicate : public PmmlTreeElement {
public:
  using PmmlTreeElement::PmmlTreeElement;
};

class SimplePredicate : public PmmlPredicate {
public:
  enum { EQUAL = 0, LESS_THAN = 1, GREATER_OR_EQUAL = 2, IN = 3, IS_MISSING = 4 };
  SimplePredicate(int version, std::string field, std::string value, int op)
      : PmmlPredicate(version), m_field(std::move(field)), m_value(std::move(value)), m_operator(op) {}
  int toXML(std::ostream& os) override;
  std::string m_field;
  std::string m_value;
  std::int32_t m_operator;
};

class CompoundPredicate : public PmmlPredicate {
public:
  enum { OR = 0, AND = 1, XOR = 2, SURROGATE = 3 };
  CompoundPredicate(int version, int booleanOperator) : PmmlPredicate(version), m_booleanOperator(booleanOperator) {}
  ~CompoundPredicate() override;
  CompoundPredicate(const CompoundPredicate&) = delete;
  CompoundPredicate& operator=(const CompoundPredicate&) = delete;
  int toXML(std::ostream& os) override;
  void add(PmmlPredicate* child);  // takes ownership
  std::int32_t m_booleanOperator;
  std::vector<PmmlPredicate*> m_children;
};

class TruePredicate : public PmmlPredicate {
public:
  explicit TruePredicate(int version) : PmmlPredicate(version) {}
  int toXML(std::ostream& os) override;
};

class ScoreDistribution : public PmmlTreeElement {
public:
  ScoreDistribution(int version, std::string value, int recordCount, double confidence)
      : PmmlTreeElement(version), m_value(std::move(value)), m_recordCount(recordCount), m_confidence(confidence) {}
  int toXML(std::ostream& os) override;
  int toXML_s(std::ostream& os) override;
  std::string m_value;
  std::int32_t m_recordCount;
  double m_confidence;

private:
  int write(std::ostream& os, bool full);
};

class PmmlTreeNode : public PmmlTreeElement {
public:
  PmmlTreeNode(int version, int id, int recordCount, std::string score)
      : PmmlTreeElement(version), m_id(id), m_recordCount(recordCount), m_score(std::move(score)) {}
  ~PmmlTreeNode() override;
  PmmlTreeNode(const PmmlTreeNode&) = delete;
  PmmlTreeNode& operator=(const PmmlTreeNode&) = delete;
  int toXML(std::ostream& os) override;
  int toXML_s(std::ostream& os) override;
  void setPredicate(PmmlPredicate* predicate);  // takes ownership

  std::int32_t m_id;
  std::int32_t m_recordCount;
  std::string m_score;
  PmmlPredicate* m_predicate = nullptr;  // owned
  std::vector<ScoreDistribution> m_scoreDistributions;
  std::vector<PmmlTreeNode*> m_children;  // not owned

private:
  int write(std::ostream& os, bool full);
};

class TreeModel : public PmmlModel {
public:
  TreeModel(int version, qtk::allocator* allocator, std::string modelName, std::string functionName,
            std::string algorithmName, PmmlDataDictionary* dictionary)
      : PmmlModel(version, allocator, dictionary ? dictionary->fieldCount() : 0, std::move(modelName),
                  std::move(functionName), std::move(algorithmName), dictionary),
        m_pdt(pdtSettingsOf(version)) {}
  ~TreeModel() override;
  TreeModel(const TreeModel&) = delete;
  TreeModel& operator=(const TreeModel&) = delete;
  int toXML(std::ostream& os) override;
  int toXML_s(std::ostream& os) override;
  void genMiningSchema(std::ostream& os);
  // Creates a node with the next id (counter + 1), appends it to the node
  // list and returns it.
  PmmlTreeNode* newNode(int recordCount, std::string score);
  // Appends an existing node (taking ownership).
  void addNode(PmmlTreeNode* node);

  const PDTSettings* m_pdt;
  std::vector<PmmlTreeNode*> m_nodes;  // owned; the root first
  std::int32_t m_nodeCount = 0;        // written as "nodes" when not 0
  std::int32_t m_nodeIdCounter = 0;

private:
  int write(std::ostream& os, bool full);
};

}  // namespace ZFN_KIB

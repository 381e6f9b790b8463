// Parser states that read a TreeModel element into a PdTreeModel: the model
// state (TreeModel, MiningSchema, the top-level Node) and one node state per
// Node (its predicate, score distributions and child nodes). Element names
// are accepted in both vocabularies ("SimplePredicate" or "sp", ...);
// attribute names follow the settings version.
#pragma once

#include <vector>

#include "Utilities/PMML/PdTree/PdTreeModel.h"

namespace ZFN_KIB {

class PmmlTreeNodeState;

class PmmlPdTreeModelState : public PmmlModelState {
public:
  PmmlPdTreeModelState(int version, PmmlCommon* common, qtk::vector<TreeNodeBase*>* nodes, VariableTable* variables,
                       qtk::allocator* allocator);
  void startModel(SAX::AttributeList* a);
  void startMiningSchema(SAX::AttributeList* a);
  void endMiningSchema(void*);
  void startNode(SAX::AttributeList* a);
  void endNode(void*) {}
  void endModel(void*) override {}

  // Creates, fills and registers a node from a Node element's attributes;
  // null (with an error line) when the target type has no node class.
  TreeNodeBase* makeNode(SAX::AttributeList* a);

  const PDTSettings* m_pdt;
  int m_phase = 0;
  PmmlMiningSchema* m_schema;
  PmmlCommon* m_common;
  qtk::vector<TreeNodeBase*>* m_nodes;
  VariableTable* m_variables;
  qtk::allocator* m_allocator;
  int m_targetDataType = 0;

private:
  static const KoltBase::XmlParserTagFnTableEntry aTagFnTable[];
  static const KoltBase::XmlTagSet* aTagFnSortedTable;
};

class PmmlTreeNodeState : public KoltBase::XmlParserState {
public:
  PmmlTreeNodeState(int version, PmmlPdTreeModelState* modelState, TreeNodeBase* node, qtk::allocator* allocator);
  void startNode(SAX::AttributeList* a);
  void endNode(void*) {}
  void startTrue(SAX::AttributeList* a);
  void endTrue(void*) {}
  void startSimplePredicate(SAX::AttributeList* a);
  void endSimplePredicate(void*) {}
  void startCompoundPredicate(SAX::AttributeList* a);
  void endCompoundPredicate(void*);
  void startScoreDistribution(SAX::AttributeList* a);
  void endScoreDistribution(void*) {}

private:
  // Attaches to the innermost open compound or as the node's predicate;
  // returns false (expression destroyed, error line) when not taken.
  bool attach(ExprBase* expr, const char* elementName);

  int m_version;
  const PmmlSettings* m_settings;
  const PDTSettings* m_pdt;
  PmmlPdTreeModelState* m_modelState;
  TreeNodeBase* m_node;
  qtk::allocator* m_allocator;
  std::vector<ExprBase*> m_openCompounds;
  static const KoltBase::XmlParserTagFnTableEntry aTagFnTable[];
  static const KoltBase::XmlTagSet* aTagFnSortedTable;
};

}  // namespace ZFN_KIB

/*
 * Turns the XML events of a TreeModel element into linked tree nodes. The end of the mining schema
 * fixes the target's data type, and that type picks the class of the nodes made afterwards. A Node
 * element starts a node state, which collects the predicate and score distribution and starts a
 * further state for a nested Node. Both kinds of state fill the same node list and variable table,
 * handed in from outside.
 */
#include "Utilities/PMML/PdTree/PmmlPdTreeParser.h"

#include <algorithm>
#include <memory>
#include <string_view>

#include <qtk/string.h>

namespace ZFN_KIB {

using KoltBase::XmlParserTagFnTableEntry;
using M = PmmlPdTreeModelState;
using N = PmmlTreeNodeState;

const XmlParserTagFnTableEntry PmmlPdTreeModelState::aTagFnTable[] = {
    {"treemodel", 0x7f, 0x7f, XML_START(M::startModel), nullptr, XML_END(M::endModel)},
    {"miningschema", 0x7f, 0x7f, XML_START(M::startMiningSchema), nullptr, XML_END(M::endMiningSchema)},
    {"node", 0x7f, 0x7f, XML_START(M::startNode), nullptr, XML_END(M::endNode)},
    {nullptr, 0, 0, nullptr, nullptr, nullptr}};
const KoltBase::XmlTagSet* PmmlPdTreeModelState::aTagFnSortedTable = nullptr;

PmmlPdTreeModelState::PmmlPdTreeModelState(int version, PmmlCommon* common, qtk::vector<TreeNodeBase*>* nodes,
                                           VariableTable* variables, qtk::allocator* allocator)
    : PmmlModelState(version, "treemodel"),
      m_pdt(pdtSettingsOf(version)),
      m_schema(&common->m_model.m_miningSchema),
      m_common(common),
      m_nodes(nodes),
      m_variables(variables),
      m_allocator(allocator) {
  setTagFnTable(aTagFnTable, aTagFnSortedTable);
}

void M::startModel(SAX::AttributeList*) {
  // The phase is 1 from the start of TreeModel to the end of its mining schema; a TreeModel that
  // starts within this span gets an error line.
  if (m_phase == 0)
    m_phase = 1;
  else
    addUnknownTagNameError("TreeModel");
}

void M::startMiningSchema(SAX::AttributeList*) {
  if (m_phase == 1) begin(new PmmlMiningSchemaState(m_version, *m_schema));
}

void M::endMiningSchema(void*) {
  if (m_phase != 1) return;
  // Back to 0, so a second schema in the same model neither reads fields nor changes the target
  // type.
  m_phase = 0;
  for (int i = 0; i < m_schema->m_fieldCount; ++i) {
    // The first predicted field settles the target. Its type comes from the dictionary field at
    // the same position; -1 marks a position the dictionary does not have, and makeNode then
    // refuses the nodes.
    if (m_schema->m_fields[static_cast<size_t>(i)].m_usage == FieldTypes::PREDICTED) {
      const PmmlDataFieldBase* f = m_common->m_dataDictionary.getField(i);
      m_targetDataType = f ? f->m_dataType : -1;
      break;
    }
  }
}

TreeNodeBase* M::makeNode(SAX::AttributeList* a) {
  // The guard holds the node while the conversions and push_back can throw. Afterwards the node
  // list is the owner, and the caller gets a borrowed pointer.
  std::unique_ptr<TreeNodeBase> node(TreeNodeBase::create(m_targetDataType, *m_allocator));
  if (!node) {
    addUnknownTagNameError("Node");
    return nullptr;
  }
  node->m_id = pmmlAttr(a, "id");
  node->m_recordCount = qtk::stoi(pmmlAttr(a, m_pdt->recordCount));
  node->setScore(pmmlAttr(a, m_pdt->score));
  // Registering at the start tag lists a parent before its children: a root with children A and B,
  // where A has a child C, gives root, A, C, B.
  m_nodes->push_back(node.get());
  return node.release();
}

void M::startNode(SAX::AttributeList* a) {
  if (!a) return;
  TreeNodeBase* node = makeNode(a);
  if (!node) return;
  begin(new PmmlTreeNodeState(m_version, this, node, m_allocator));
}

// ---- node state -------------------------------------------------------------------------

const XmlParserTagFnTableEntry PmmlTreeNodeState::aTagFnTable[] = {
    {"node", 0x7f, 0x7f, XML_START(N::startNode), nullptr, XML_END(N::endNode)},
    {"true", 0x7f, 0x7f, XML_START(N::startTrue), nullptr, XML_END(N::endTrue)},
    {"tp", 0x7f, 0x7f, XML_START(N::startTrue), nullptr, XML_END(N::endTrue)},
    {"simplepredicate", 0x7f, 0x7f, XML_START(N::startSimplePredicate), nullptr, XML_END(N::endSimplePredicate)},
    {"sp", 0x7f, 0x7f, XML_START(N::startSimplePredicate), nullptr, XML_END(N::endSimplePredicate)},
    {"compoundpredicate", 0x7f, 0x7f, XML_START(N::startCompoundPredicate), nullptr, XML_END(N::endCompoundPredicate)},
    {"cp", 0x7f, 0x7f, XML_START(N::startCompoundPredicate), nullptr, XML_END(N::endCompoundPredicate)},
    {"scoredistribution", 0x7f, 0x7f, XML_START(N::startScoreDistribution), nullptr, XML_END(N::endScoreDistribution)},
    {"sd", 0x7f, 0x7f, XML_START(N::startScoreDistribution), nullptr, XML_END(N::endScoreDistribution)},
    {nullptr, 0, 0, nullptr, nullptr, nullptr}};
const KoltBase::XmlTagSet* PmmlTreeNodeState::aTagFnSortedTable = nullptr;

PmmlTreeNodeState::PmmlTreeNodeState(int version, PmmlPdTreeModelState* modelState, TreeNodeBase* node,
                                     qtk::allocator* allocator)
    : m_version(version),
      m_settings(pmmlSettingsOf(version)),
      m_pdt(pdtSettingsOf(version)),
      m_modelState(modelState),
      m_node(node),
      m_allocator(allocator) {
  setTagFnTable(aTagFnTable, aTagFnSortedTable);
}

void N::startNode(SAX::AttributeList* a) {
  if (!a) return;
  TreeNodeBase* child = m_modelState->makeNode(a);
  if (!child) return;
  // Document order matters here, since the walk enters the first child whose predicate answers 1.
  m_node->m_children.push_back(child);
  begin(new PmmlTreeNodeState(m_version, m_modelState, child, m_allocator));
}

// The guard owns the expression from the start, so a refusal destroys it. It lets go only once a
// compound or the node has accepted the expression, which would otherwise be freed while in use.
bool N::attach(ExprBase* expr, const char* elementName) {
  std::unique_ptr<ExprBase> guard(expr);
  if (!expr) {
    addUnknownTagNameError(elementName);
    return false;
  }
  if (!m_openCompounds.empty()) {
    if (m_openCompounds.back()->addExpr(guard.get()) == 0) {
      addUnknownTagNameError(elementName);
      return false;
    }
    guard.release();
    return true;
  }
  if (m_node->m_predicate) {
    addUnknownTagNameError(elementName);
    return false;
  }
  m_node->m_predicate = guard.release();
  return true;
}

void N::startTrue(SAX::AttributeList*) { attach(new (*m_allocator) TrueExpr(m_version), "True"); }

void N::startSimplePredicate(SAX::AttributeList* a) {
  if (!a) return;
  const std::string field = pmmlAttr(a, m_pdt->field);
  const std::string opText = pmmlAttr(a, m_pdt->op);
  const std::string value = pmmlAttr(a, m_pdt->value);
  int op = 5;
  for (size_t i = 0; i < m_pdt->operators.size(); ++i)
    if (opText == m_pdt->operators[i]) {
      op = static_cast<int>(i);
      break;
    }
  const PmmlDataDictionary& dict = m_modelState->m_common->m_dataDictionary;
  const int d = dict.findField(field);
  if (d < 0 || op == 5) {
    // A field the dictionary does not declare, or an operator outside
    // the vocabulary: nothing to build a predicate from.
    addUnknownTagNameError("SimplePredicate");
    return;
  }
  const PmmlDataFieldBase* f = dict.getField(d);
  VariableTable& vars = *m_modelState->m_variables;
  int variable;
  // A field keeps the number of its first use: tests on age, income and age again get 0, 1 and 0.
  // The number is the position in the table, so table and name index must grow together. The entry
  // stays even if the predicate is refused below.
  const auto it = vars.indexByName.find(field);
  if (it != vars.indexByName.end()) {
    variable = it->second;
  } else {
    variable = static_cast<int>(vars.variables.size());
    VariableDescription v(*m_allocator);
    v.name = field;
    v.dataType = f->m_dataType;
    v.dictIndex = d;
    v.continuous = f->m_optype == FieldTypes::CONTINUOUS;
    vars.variables.push_back(std::move(v));
    vars.indexByName.emplace(field, variable);
  }
  int valueType = f->m_dataType;
  // A continuous integer field gets its own value type code for the expression; the variable's
  // description keeps the dictionary's type.
  if (valueType == FieldTypes::INTEGER && f->m_optype == FieldTypes::CONTINUOUS) valueType = PD_INT_AS_DOUBLE;
  if (!attach(m_node->createExpr(m_version, op, valueType, value, variable), "SimplePredicate")) return;
  // The field's value list (a predicate the tree did not take adds
  // nothing; isMissing carries no value). A set ("in") gives its members.
  VariableDescription& v = vars.variables[static_cast<size_t>(variable)];
  if (op == 4 || value.empty()) return;
  if (!v.continuous) {
    if (op != 3) {
      v.categories.push_back(value);
      return;
    }
    // The first and last characters are dropped and the rest is split, so [a .~. b] adds a and b:
    // the delimiter is found at 1, the next search starts at 6 and runs to the end. Empty members
    // are left out. The value is not empty here, which keeps substr(1) in range.
    static constexpr std::string_view delimiter = " .~. ";
    const std::string_view inner = std::string_view(value).substr(1, value.size() >= 2 ? value.size() - 2 : 0);
    std::size_t from = 0;
    while (from <= inner.size()) {
      const std::size_t at = std::min(inner.find(delimiter, from), inner.size());
      if (at > from) v.categories.emplace_back(inner.substr(from, at - from));
      from = at + delimiter.size();
    }
  } else if (op != 3) {
    const double threshold = qtk::stod(value);
    if (v.thresholds.empty() || threshold > v.thresholds.back()) v.thresholds.push_back(threshold);
  }
}

void N::startCompoundPredicate(SAX::AttributeList* a) {
  if (!a) return;
  const std::string bop = pmmlAttr(a, m_pdt->booleanOperator);
  int index = 4;
  for (size_t i = 0; i < m_pdt->booleanOperators.size(); ++i)
    if (bop == m_pdt->booleanOperators[i]) {
      index = static_cast<int>(i);
      break;
    }
  ExprBase* compound = m_node->createExpr(m_version, index);
  if (!attach(compound, "CompoundPredicate")) return;
  // The stack only borrows the compound, which attach has already given to its owner. In and(or(x,
  // y), z), x and y go to the inner compound, and z to the outer one once the inner is popped.
  m_openCompounds.push_back(compound);
}

void N::endCompoundPredicate(void*) {
  if (m_openCompounds.empty()) {
    addUnknownTagNameError("/CompoundPredicate");
    return;
  }
  m_openCompounds.pop_back();
}

// The share uses the record count the node got at its start tag: 30 of 120 gives 0.25, where
// integer division would give 0. The key is passed as text whatever the node's type.
void N::startScoreDistribution(SAX::AttributeList* a) {
  if (!a) return;
  const std::string value = pmmlAttr(a, m_pdt->value);
  const int count = qtk::stoi(pmmlAttr(a, m_pdt->recordCount));
  // In double arithmetic: a node with record count 0 gives its entries an
  // infinite probability (not a number for an entry of count 0).
  const double p = static_cast<double>(count) / static_cast<double>(m_node->m_recordCount);
  m_node->addSD(value, SDValue{count, p});
}

}  // namespace ZFN_KIB

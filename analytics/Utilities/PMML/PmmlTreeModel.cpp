/*
 * Streams a decision tree as nested XML, each element writing its own tag and then calling its
 * parts. The full and short forms share one write routine per class, and the flag passed down
 * decides whether confidences appear. The model's flat node list decides what is freed, while the
 * child links decide what is written. Output goes straight to the stream, so an exception midway
 * leaves a partial document there.
 */
#include "Utilities/PMML/PmmlTreeModel.h"

namespace ZFN_KIB {

namespace {
void attr(std::ostream& os, const std::string& name, const std::string& value) {
  os << name << "=\"" << value << "\" ";
}
}  // namespace

int SimplePredicate::toXML(std::ostream& os) {
  os << "<" << m_pdt->simplePredicate << " ";
  attr(os, m_pdt->field, encodeXMLEscape(m_field));
  // at() checks the index: an operator code outside the table, a negative one included, throws
  // std::out_of_range.
  attr(os, m_pdt->op, m_pdt->operators.at(static_cast<size_t>(m_operator)));
  if (m_operator != IS_MISSING) attr(os, m_pdt->value, encodeXMLEscape(m_value));
  os << "/>\n";
  return 0;
}

CompoundPredicate::~CompoundPredicate() {
  for (auto* c : m_children) delete c;
}

// Ownership passes on entry, not on success: if the list cannot grow, the child is freed before
// the exception goes on, so the caller must not delete it.
void CompoundPredicate::add(PmmlPredicate* child) {
  if (!child) return;
  try {
    m_children.push_back(child);
  } catch (...) {
    delete child;
    throw;
  }
}

int CompoundPredicate::toXML(std::ostream& os) {
  os << "<" << m_pdt->compoundPredicate << " ";
  attr(os, m_pdt->booleanOperator, m_pdt->booleanOperators.at(static_cast<size_t>(m_booleanOperator)));
  os << ">\n";
  for (auto* c : m_children) c->toXML(os);
  os << "</" << m_pdt->compoundPredicate << ">\n";
  return 0;
}

int TruePredicate::toXML(std::ostream& os) {
  os << "<" << m_pdt->truePredicate << "/>\n";
  return 0;
}

int ScoreDistribution::write(std::ostream& os, bool full) {
  os << "<" << m_pdt->scoreDistribution << " ";
  attr(os, m_pdt->value, encodeXMLEscape(m_value));
  os << m_pdt->recordCount << "=\"" << m_recordCount << "\" ";
  if (full) os << m_pdt->confidence << "=\"" << PmmlNum{m_confidence} << "\" ";
  os << "/>\n";
  return 0;
}
int ScoreDistribution::toXML(std::ostream& os) { return write(os, true); }
int ScoreDistribution::toXML_s(std::ostream& os) { return write(os, false); }

PmmlTreeNode::~PmmlTreeNode() { delete m_predicate; }

// The old predicate is freed at once, so pointers to it become invalid; null just clears the slot.
void PmmlTreeNode::setPredicate(PmmlPredicate* predicate) {
  delete m_predicate;
  m_predicate = predicate;
}

int PmmlTreeNode::write(std::ostream& os, bool full) {
  os << "<Node id=\"" << m_id << "\" ";
  attr(os, m_pdt->score, encodeXMLEscape(m_score));
  os << m_pdt->recordCount << "=\"" << m_recordCount << "\" >\n";
  if (m_predicate) m_predicate->toXML(os);
  for (auto& sd : m_scoreDistributions) full ? sd.toXML(os) : sd.toXML_s(os);
  for (auto* c : m_children)
    if (c) full ? c->toXML(os) : c->toXML_s(os);
  os << "</Node>\n";
  return 0;
}
int PmmlTreeNode::toXML(std::ostream& os) { return write(os, true); }
int PmmlTreeNode::toXML_s(std::ostream& os) { return write(os, false); }

// Node destructors leave their children alone, so this list is what frees the nodes; append a node
// only once.
TreeModel::~TreeModel() {
  for (auto* n : m_nodes) delete n;
}

PmmlTreeNode* TreeModel::newNode(int recordCount, std::string score) {
  auto* n = new PmmlTreeNode(m_version, m_nodeIdCounter + 1, recordCount, std::move(score));
  addNode(n);
  // Advanced only after the append succeeded, so a failed one uses up no id; a counter of 0 gives
  // the first node id 1.
  ++m_nodeIdCounter;
  return n;
}

void TreeModel::addNode(PmmlTreeNode* node) {
  try {
    m_nodes.push_back(node);
  } catch (...) {
    delete node;
    throw;
  }
}

void TreeModel::genMiningSchema(std::ostream& os) {
  os << "<MiningSchema>\n";
  const int n = m_dataDictionary ? m_dataDictionary->fieldCount() : 0;
  for (int i = 0; i < n; ++i) {
    os << "<MiningField name=\"" << encodeXMLEscape(m_dataDictionary->getField(i)->m_name) << "\"";
    // The last dictionary field is the target: with 3 fields, index 2 gets the mark.
    if (i == n - 1) os << " usageType=\"predicted\"";
    os << " />\n";
  }
  os << "</MiningSchema>\n";
}

int TreeModel::write(std::ostream& os, bool full) {
  os << "<TreeModel ";
  attr(os, m_settings->modelName, m_modelName);
  attr(os, m_settings->functionName, m_functionName);
  attr(os, m_settings->algorithmName, m_algorithmName);
  if (m_nodeCount != 0) os << "nodes=\"" << m_nodeCount << "\" ";
  os << ">\n";
  genMiningSchema(os);
  // Only the root is written here; other nodes are reached through child links, so an unlinked
  // node is owned but absent from the output.
  if (!m_nodes.empty() && m_nodes.front()) full ? m_nodes.front()->toXML(os) : m_nodes.front()->toXML_s(os);
  os << "</TreeModel>\n";
  return 0;
}
int TreeModel::toXML(std::ostream& os) { return write(os, true); }
int TreeModel::toXML_s(std::ostream& os) { return write(os, false); }

}  // namespace ZFN_KIB

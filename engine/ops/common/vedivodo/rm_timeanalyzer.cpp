/*
 * Records a run as flat vectors of steps, results and weights, and copies them into three store
 * tables on request. One current-node marker ties the calls together: creating a node moves it
 * down, closing a node moves it to that node's parent, and a node argument of -1 means the marker.
 * The order of create and close calls therefore decides where results and weights are filed.
 */
#include "vedivodo/rm_timeanalyzer.h"

#include <ctime>

namespace COREHelpers {

using namespace RM;

CoreTimeAnalyzer::CoreTimeAnalyzer() : m_optStartTime(getTime()) {}

CoreTime CoreTimeAnalyzer::getTime() { return static_cast<CoreTime>(std::time(nullptr)); }

TimeAnalyzerNode CoreTimeAnalyzer::createNewNode(NodeType type, const CORE::CoreChar* name, TimeAnalyzerNode parent,
                                                 const CORE::CoreMsgResult*) {
  NodeInfo n;
  n.start = getTime();
  n.nodeId = m_nextNodeId;
  // Resolved before the marker moves below; afterwards -1 would make the node its own parent. On a
  // fresh analyzer the first node gets parent -1, and a second one created while it is open gets
  // parent 1.
  n.parent = resolve(parent);
  n.type = type;
  n.name = name ? name : L"";
  // Identifiers run from 1 to COREINT_MAX - 1 and then start at 1 again, so they fit the INT
  // columns and never equal the reserved -1.
  m_nextNodeId = m_nextNodeId + 1 == CORE::COREINT_MAX ? 1 : m_nextNodeId + 1;
  m_nodes.push_back(n);
  m_actualNode = n.nodeId;
  return n.nodeId;
}

void CoreTimeAnalyzer::closeNode(TimeAnalyzerNode node) {
  const TimeAnalyzerNode id = resolve(node);
  for (NodeInfo& n : m_nodes)
    if (n.nodeId == id) {
      n.end = getTime();
      // The marker follows the closed node, not the current one: closing node 1 while its child 2
      // is open makes 1's parent current and leaves 2 with end -1.
      m_actualNode = n.parent;
      return;
    }
}

void CoreTimeAnalyzer::notifyResult(const CORE::CoreMsgResult& result, TimeAnalyzerNode node) {
  // The active switch stops results only; nodes and weights are recorded regardless.
  if (!m_active) return;
  ResultInfo r;
  r.time = getTime();
  r.node = resolve(node);
  for (CORE::CoreSizeType i = 0; i < result.size(); ++i) r.values.push_back(result.getResult(i));
  m_results.push_back(r);
}

void CoreTimeAnalyzer::setWeights(const CORE::CoreMsgResult& weights, TimeAnalyzerNode node) {
  const TimeAnalyzerNode id = resolve(node);
  for (CORE::CoreSizeType i = 0; i < weights.size(); ++i) {
    WeightInfo w;
    w.node = id;
    w.value = weights.getResult(i);
    w.criterionIndex = i;
    const wchar_t* name = weights.getResultName(i);
    w.name = name ? name : L"";
    m_weights.push_back(w);
  }
}

// The identifier counter, the active switch and the start time survive, so nodes created later
// continue the numbering.
void CoreTimeAnalyzer::reset() {
  m_actualNode = -1;
  m_nodes.clear();
  m_results.clear();
  m_weights.clear();
}

const CoreTimeAnalyzer::NodeInfo* CoreTimeAnalyzer::getNodeInfo(TimeAnalyzerNode node) const {
  for (const NodeInfo& n : m_nodes)
    if (n.nodeId == node) return &n;
  return nullptr;
}

void CoreTimeAnalyzer::fillTables(VedivodO& rm) const {
  auto make = [&](const wchar_t* name, std::initializer_list<std::pair<const wchar_t*, FIELD_TYPE>> columns,
                  CoreSizeType rows) -> Table& {
    // Needed because createTable refuses an existing name and hands back the old table with its
    // old columns and rows.
    if (rm.hasTable(name)) rm.deleteViewsAndTable(name);
    RowStructure rs;
    for (const auto& [n, t] : columns) rs.addColumn(Column(n, t));
    return rm.createTable(name, rs, rows);
  };
  Table& nodes =
      make(L"NODE_INFO", {{L"NODE", INT}, {L"START", INT}, {L"END", INT}, {L"PARENT", INT}, {L"NAME", STRING}},
           m_nodes.size());
  const CoreSizeType nNode = nodes.getIndexOf(L"NODE"), nStart = nodes.getIndexOf(L"START"),
                     nEnd = nodes.getIndexOf(L"END"), nParent = nodes.getIndexOf(L"PARENT"),
                     nName = nodes.getIndexOf(L"NAME");
  for (const NodeInfo& n : m_nodes) {
    Row& r = nodes.addRow();
    r.set(nNode, CORE::CoreInt(n.nodeId));
    r.set(nStart, CORE::CoreInt(n.start));
    r.set(nEnd, CORE::CoreInt(n.end));
    r.set(nParent, CORE::CoreInt(n.parent));
    r.set(nName, n.name);
  }
  // Each value gets its own row: a result with three values gives three rows with INDEX 0 to 2 and
  // the same NODE and TIME, and one without values gives none.
  CoreSizeType values = 0;
  for (const ResultInfo& r : m_results) values += r.values.size();
  Table& results = make(L"RESULT_INFO", {{L"NODE", INT}, {L"TIME", INT}, {L"VALUE", REAL}, {L"INDEX", INT}}, values);
  const CoreSizeType rNode = results.getIndexOf(L"NODE"), rTime = results.getIndexOf(L"TIME"),
                     rValue = results.getIndexOf(L"VALUE"), rIndex = results.getIndexOf(L"INDEX");
  for (const ResultInfo& res : m_results)
    for (CoreSizeType j = 0; j < res.values.size(); ++j) {
      Row& r = results.addRow();
      r.set(rNode, CORE::CoreInt(res.node));
      r.set(rTime, CORE::CoreInt(res.time));
      r.set(rValue, res.values[j]);
      r.set(rIndex, static_cast<CORE::CoreInt>(j));
    }
  Table& weights =
      make(L"WEIGHT_INFO", {{L"NODE", INT}, {L"VALUE", REAL}, {L"NAME", STRING}, {L"INDEX", INT}}, m_weights.size());
  const CoreSizeType wNode = weights.getIndexOf(L"NODE"), wValue = weights.getIndexOf(L"VALUE"),
                     wName = weights.getIndexOf(L"NAME"), wIndex = weights.getIndexOf(L"INDEX");
  for (const WeightInfo& w : m_weights) {
    Row& r = weights.addRow();
    r.set(wNode, CORE::CoreInt(w.node));
    r.set(wValue, w.value);
    r.set(wName, w.name);
    r.set(wIndex, static_cast<CORE::CoreInt>(w.criterionIndex));
  }
}

}  // namespace COREHelpers

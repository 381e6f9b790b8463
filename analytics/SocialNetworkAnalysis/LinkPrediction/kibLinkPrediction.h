// LINKPREDICTION and LINKPREDICTION_ANY: scores of the node pairs of an
// undirected graph (edge table "[IS][IS]") that are not linked, by common
// neighbours (METHOD 1), Jaccard (2), Adamic/Adar (3) or Katz (4, BETA);
// pairs scoring below MIN_SCORE are left out (predictionAlgorithms.h).
// Result "[IS][IS]d": node 1 (the node seen first), node 2, score, with the
// node columns of the graph's type. LEAVE_TRACE 1 traces the steps and the
// tables; THREAD_NUMBER and NORMALIZATION are checked only.
#pragma once

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

class KIBLinkPredictionDriverPop {
public:
  KIBLinkPredictionDriverPop(KoltCommonObjects::InternalTable* graph, KoltCommonObjects::InternalTable* params,
                             KoltCommonObjects::InternalTable* result)
      : m_graph(graph), m_params(params), m_result(result) {}
  void execute();
  void checkTableType() const;
  static void printTbl(const KoltCommonObjects::InternalTable* table);

private:
  KoltCommonObjects::InternalTable* m_graph;
  KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_result;
  bool m_leaveTrace = false;
};

// The checks link prediction and PageRank make of an edge table: a NULL
// cell (ERR_KIB_COMM_NULL_VALUES_IN_TABLE), no rows
// (ERR_KIB_COMM_TABLE_EMPTY), then the two id columns of different types
// (ERR_KIB_COMM_COL_TYPE_NOT_MATCH); `fallbackName` stands for an unnamed
// table.
void checkEdgeTable(const KoltCommonObjects::InternalTable* edges, const char* fallbackName);
// Raises ERR_KIB_COMM_COL_TYPE_NOT_MATCH when the two columns' types differ
// (240, 241, 242 counted as 66); unnamed columns are "Column 1" / "Column 2".
void checkSameIdType(const KoltCommonObjects::InternalTable* a, std::size_t ca,
                     const KoltCommonObjects::InternalTable* b, std::size_t cb);

}  // namespace ZFN_KIB

/*
 * Runs link prediction from the input tables to the result table. execute checks the tables, then
 * the parameters, codes the node ids as indices, has the chosen method collect index pairs and
 * scores in one result object, and turns the indices back into ids while writing. The coding
 * relies on the table check before it, which rules out null cells and id columns of differing
 * types. The edge and type checks are free functions so that other graph procedures can use them
 * too.
 */
#include "SocialNetworkAnalysis/LinkPrediction/kibLinkPrediction.h"

#include <limits>
#include <memory>
#include <sstream>

#include <KoltCommonObjects/InternalTable.h>

#include "SocialNetworkAnalysis/GraphNodeCoding.h"
#include "SocialNetworkAnalysis/LinkPrediction/adjacencyList.h"
#include "SocialNetworkAnalysis/LinkPrediction/predictionAlgorithms.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

void checkSameIdType(const KoltCommonObjects::InternalTable* a, std::size_t ca,
                     const KoltCommonObjects::InternalTable* b, std::size_t cb) {
  const auto* x = a->getColumn(ca);
  const auto* y = b->getColumn(cb);
  // Types are compared after normalising, so a column of code 241 matches one of code 66 or 242.
  if (graphNormalisedType(x->getValueType()) == graphNormalisedType(y->getValueType())) return;
  const std::string n1 = x->getName().empty() ? "Column 1" : std::string(x->getName().data(), x->getName().size());
  const std::string n2 = y->getName().empty() ? "Column 2" : std::string(y->getName().data(), y->getName().size());
  KIB_RAISE(ERR_KIB_COMM_COL_TYPE_NOT_MATCH, "COL1", n1, "COL2", n2);
}

void checkEdgeTable(const KoltCommonObjects::InternalTable* edges, const char* fallbackName) {
  const std::string name = edges->getName().empty() ? std::string(fallbackName)
                                                    : std::string(edges->getName().data(), edges->getName().size());
  const std::uint64_t rows = edges->size64();
  for (std::size_t c = 0; c < edges->getColumnCount(); ++c) {
    const auto* column = edges->getColumn(c);
    // Every column is checked, not just the two ids, and one with fewer cells than the table has
    // rows counts as holding nulls. An empty table passes this loop and is reported below.
    if (column->size64() < rows || column->hasNulls())
      KIB_RAISE(ERR_KIB_COMM_NULL_VALUES_IN_TABLE, "COL", column->getName(), "TAB", name);
  }
  if (rows == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", name);
  checkSameIdType(edges, 0, edges, 1);
}

void KIBLinkPredictionDriverPop::printTbl(const KoltCommonObjects::InternalTable* table) {
  // Leaves before walking the table when the trace level is off, as the loops format every cell.
  if (!::Diagnose::traceEnabled(TRACE_KIB_LINKPREDICTION, 1)) return;
  std::ostringstream head;
  for (std::size_t c = 0; c < table->getColumnCount(); ++c) {
    const auto* column = table->getColumn(c);
    const int code = column->getValueType();
    head << "\t\t" << column->getName()
         << (code == 73    ? "(INT)"
             : code == 83  ? "(STRING)"
             : code == 100 ? "(DOUBLE)"
                           : "(other type)");
  }
  KIB_TRACE(TRACE_KIB_LINKPREDICTION, 1) << head.str();
  for (std::uint64_t r = 0; r < table->size64(); ++r) {
    std::ostringstream line;
    for (std::size_t c = 0; c < table->getColumnCount(); ++c) {
      const auto* column = table->getColumn(c);
      const int code = column->getValueType();
      line << "\t\t";
      if (column->isNull(r)) {
        line << "NULL";
      } else if (code == 73) {
        std::int32_t v = 0;
        column->get(r, v);
        line << v;
      } else if (code == 83) {
        std::string v;
        column->get(r, v);
        line << v;
      } else if (code == 100) {
        double v = 0;
        column->get(r, v);
        line << v;
      } else {
        line << "n/a";
      }
    }
    KIB_TRACE(TRACE_KIB_LINKPREDICTION, 1) << line.str();
  }
}

void KIBLinkPredictionDriverPop::checkTableType() const {
  KIB_TRACE(TRACE_KIB_LINKPREDICTION, 3) << "checking table type ... [BEGIN]";
  TableVerifier verifier("[IS][IS]");
  verifier.verify(m_graph);
  verifier.setRegExp("SIdS");
  verifier.verify(m_params);
  verifier.setRegExp("[IS][IS]d");
  verifier.verify(m_result);
  checkEdgeTable(m_graph, "GraphTable");
  checkSameIdType(m_result, 0, m_result, 1);
  // The edge check has matched the graph's two columns and the line above the result's two, so
  // this one comparison ties all four together. Writing depends on it, since both result columns
  // receive ids of the one kind the coding holds.
  checkSameIdType(m_graph, 1, m_result, 1);
  KIB_TRACE(TRACE_KIB_LINKPREDICTION, 3) << "checking table type ... [DONE]";
}

void KIBLinkPredictionDriverPop::execute() {
  {
    // LEAVE_TRACE is read on its own ahead of the table check, so that the input tables can be
    // traced even when that check then raises an error.
    KibParameters<int> trace(m_params);
    trace.registerParameter("LEAVE_TRACE", 0, new rangeChecker<int>(0, 1, true, true));
    m_leaveTrace = trace["LEAVE_TRACE"] == 1;
  }
  const auto say = [&](const char* text) {
    if (m_leaveTrace) {
      KIB_TRACE(TRACE_KIB_LINKPREDICTION, 1) << text;
    }
  };
  say("start execute");
  if (m_leaveTrace) {
    say("start print input table ==========");
    printTbl(m_graph);
    say("end print input table ==========");
    say("start print param table ==========");
    printTbl(m_params);
    say("end print param table ==========");
  }
  say("start checkTableType()");
  checkTableType();
  say("done checkTableType()");
  say("start checkParameters()");
  KIB_TRACE(TRACE_KIB_LINKPREDICTION, 3) << "checking parameters ... [BEGIN]";
  KibParameters<int> ip(m_params);
  ip.registerParameter("THREAD_NUMBER", 1, new rangeChecker<int>(1, 512, true, true));
  // METHOD is the one parameter registered without a default.
  ip.registerParameter("METHOD", new rangeChecker<int>(1, 4, true, true));
  ip.registerParameter("NORMALIZATION", 1, new rangeChecker<int>(1, 2, true, true));
  KibParameters<double> dp(m_params);
  // at least 0; an infinite minimum is taken (no finite score reaches it)
  dp.registerParameter("MIN_SCORE", 0.0,
                       new rangeChecker<double>(0.0, std::numeric_limits<double>::infinity(), true, true));
  // Both ends are excluded, unlike the other ranges: 0 and 1 themselves are not accepted.
  dp.registerParameter("BETA", 0.005, new rangeChecker<double>(0.0, 1.0, false, false));
  const int threads = ip["THREAD_NUMBER"];
  const int method = ip["METHOD"];
  const double minScore = dp["MIN_SCORE"];
  const double beta = dp["BETA"];
  KIB_TRACE(TRACE_KIB_LINKPREDICTION, 3) << "checking parameters ... [DONE]";
  say("done checkParameters()");
  // Declared before the coding, the result and the neighbour sets, which allocate from it, so that
  // it is destroyed after them.
  KIBSubAllocator sub("KIBLinkPrediction");

  const GraphNodeCoding nodes(m_graph, sub.get());
  // Held as long double because the products below would wrap in 32 bits from 65536 nodes on.
  const long double n = nodes.nodeCount();
  // Katz holds dense n x n matrices; the list methods with MIN_SCORE 0 write every unlinked pair
  if (method == 4)
    kibRequireMemory(sub.get(), 40.0L * n * n, "Katz scores of " + std::to_string(nodes.nodeCount()) + " nodes");
  else if (minScore <= 0)
    kibRequireMemory(sub.get(), 16.0L * n * (n - 1),
                     "the scores of all node pairs of " + std::to_string(nodes.nodeCount()) + " nodes (MIN_SCORE 0)");
  LinkPredictionResult found(sub.get());
  say("start predict");
  // Katz works from the coded edges directly; the other methods need the neighbour sets, which are
  // released at the end of their branch while the scores stay in found.
  if (method == 4) {
    KatzBMethod(threads, minScore, found, beta).predictBasedOnMatrix(nodes);
  } else {
    AdjacencyList graph(sub.get());
    graph.loadGraph(nodes);
    std::unique_ptr<PredictAlgorithm> algorithm;
    if (method == 1)
      algorithm = std::make_unique<CommonNeighbourMethod>(threads, minScore, found);
    else if (method == 2)
      algorithm = std::make_unique<JaccardMethod>(threads, minScore, found);
    else
      algorithm = std::make_unique<AdamicAdarMethod>(threads, minScore, found);
    algorithm->predictBasedOnList(graph);
  }
  say("done predict");
  say("start writeResult()");
  KIB_TRACE(TRACE_KIB_LINKPREDICTION, 3) << "writing result table ... [BEGIN]";
  const std::uint64_t k = found.score.size();
  auto* first = m_result->getColumn(0);
  auto* second = m_result->getColumn(1);
  auto* score = m_result->getColumn(2);
  // All three columns get their final size before the first cell is written. With no pairs found
  // they are resized to 0, the loop does not run and the empty result is no error.
  bool ok = first->resize(k) && second->resize(k) && score->resize(k);
  // The first cell that cannot be written ends the loop through ok, and the error is raised once
  // after it.
  for (std::uint64_t r = 0; ok && r < k; ++r)
    ok = nodes.write(*first, r, found.node1[r]) && nodes.write(*second, r, found.node2[r]) &&
         score->set(r, found.score[r]);
  if (!ok) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "Writing data failed. Check trace for details.");
  KIB_TRACE(TRACE_KIB_LINKPREDICTION, 3) << "writing result table ... [DONE]";
  say("done writeResult()");
  if (m_leaveTrace) {
    say("start print result table ==========");
    printTbl(m_result);
    say("end print result table ==========");
  }
  say("done execute()");
}

}  // namespace ZFN_KIB

// The time analyzer (session singleton 6): the course of a run as a tree of
// timed steps with the results and criterion weights they reached, written
// into the tables "NODE_INFO", "RESULT_INFO" and "WEIGHT_INFO" of a store.
// Times are calendar seconds. A node that was never closed has the end time
// -1; closing an identifier that names no node changes nothing.
#pragma once

#include <vector>

#include "core_common/CoreAllocator.h"
#include "core_common/CoreSingleton.h"
#include "core_supervisor/CoreOutputItf.h"
#include "vedivodo/rm_vedivodo.h"

namespace COREHelpers {

using CoreTime = CORE::CoreInt64;
using TimeAnalyzerNode = CORE::CoreInt64;

class CoreTimeAnalyzer : public CORE::SessionSingleton<6> {
  friend class CORE::SessionSingletonBase;

public:
  enum NodeType : unsigned { NT_ELEMENTARY = 0, NT_AGGREGATED = 1, NT_NOTHING = 2 };
  struct NodeInfo {
    CoreTime start = 0;
    CoreTime end = -1;
    TimeAnalyzerNode nodeId = -1;
    TimeAnalyzerNode parent = -1;
    NodeType type = NT_NOTHING;
    CORE::CoreString name;
  };
  struct ResultInfo {
    CoreTime time = 0;
    std::vector<CORE::CoreDouble, CORE::CoreAllocator<CORE::CoreDouble>> values;
    TimeAnalyzerNode node = -1;
  };
  struct WeightInfo {
    TimeAnalyzerNode node = -1;
    CORE::CoreDouble value = 0;
    CORE::CoreSizeType criterionIndex = 0;
    CORE::CoreString name;
  };
  using NodeVector = std::vector<NodeInfo, CORE::CoreAllocator<NodeInfo>>;
  using ResultVector = std::vector<ResultInfo, CORE::CoreAllocator<ResultInfo>>;
  using WeightVector = std::vector<WeightInfo, CORE::CoreAllocator<WeightInfo>>;

  CORE_MEMMGR_OPERATORS
  ~CoreTimeAnalyzer() override = default;

  // parent -1: the current node. The new node becomes current.
  TimeAnalyzerNode createNewNode(NodeType type, const CORE::CoreChar* name, TimeAnalyzerNode parent = -1,
                                 const CORE::CoreMsgResult* newWeights = nullptr);
  void closeNode(TimeAnalyzerNode node = -1);
  void notifyResult(const CORE::CoreMsgResult& result, TimeAnalyzerNode node = -1);
  void setWeights(const CORE::CoreMsgResult& weights, TimeAnalyzerNode node = -1);
  void reset();
  // Creates the three tables in rm (a table of one of the names that exists
  // already is replaced).
  void fillTables(RM::VedivodO& rm) const;
  const NodeInfo* getNodeInfo(TimeAnalyzerNode node) const;
  static CoreTime getTime();

  TimeAnalyzerNode getActualNode() const { return m_actualNode; }
  CoreTime getOptStartTime() const { return m_optStartTime; }
  bool isActive() const { return m_active; }
  void activate() { m_active = true; }
  void deactivate() { m_active = false; }
  const NodeVector& getNodes() const { return m_nodes; }
  const ResultVector& getResults() const { return m_results; }
  const WeightVector& getWeights() const { return m_weights; }

private:
  CoreTimeAnalyzer();
  TimeAnalyzerNode resolve(TimeAnalyzerNode node) const { return node == -1 ? m_actualNode : node; }

  TimeAnalyzerNode m_actualNode = -1;
  CoreTime m_optStartTime;
  bool m_active = true;
  NodeVector m_nodes;
  ResultVector m_results;
  WeightVector m_weights;
  TimeAnalyzerNode m_nextNodeId = 1;
};

}  // namespace COREHelpers

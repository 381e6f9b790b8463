// Progress and stop callbacks of a running back end.
//
// A back end that holds a node callback (VorpexSolver::getNodeCallback()) fills
// a zeroed VorpexNodeInfo after each processed branch-and-bound node and calls
// the callback with it; the callback decides whether the node is worth a
// report (first node, first solution, each further solution, periodic interim
// report by time or node count) and writes it as trace lines and run
// information of the calling thread's session.
// A back end that holds a stop callback asks checkForStop() on its events and
// ends the solve as soon as possible when it answers true (status
// SOLSTAT_ABORT_SOLUTION or SOLSTAT_ABORT_NOSOLUTION).
#pragma once

#include <cstdint>
#include <ostream>

#include "vorpex/vorpex_helpers.h"
#include "vorpex/vorpex_types.h"

namespace CORE {
class CoreUserModule;
}

namespace VORPEX {

struct VorpexNodeInfo {
  double bestObjectiveValue = 0.0;     // best solution's value; 0 while there is none
  double bestObjectiveBound = 0.0;     // best bound; 0 while there is no solution
  uint64_t nrOfNodesSolved = 0;        // nodes processed so far
  uint64_t nrOfNodesLeft = 0;          // open nodes
  uint64_t nrOfInfeasibleIntVars = 0;  // fractional integer variables while no solution exists
  uint64_t nrOfSolutions = 0;          // solutions found so far
};

class VorpexNodeCallback {
public:
  CORE_MEMMGR_OPERATORS
  VorpexNodeCallback();
  virtual ~VorpexNodeCallback();
  VorpexNodeCallback(const VorpexNodeCallback&) = delete;
  VorpexNodeCallback& operator=(const VorpexNodeCallback&) = delete;

  // Clears both node records and restarts both timers (before a solve).
  virtual void init();
  // The entry of the back end, once per processed node.
  void operator()(const VorpexNodeInfo& nodeInfo);
  // Chooses and writes the report of the newest node.
  virtual void onNodeSolved();
  // Called after every ten-line report; does nothing here.
  virtual void sendResult() const {}

  void setReportTimeFrequency(int64_t seconds) { m_reportTimeFrequency = seconds; }
  int64_t getReportTimeFrequency() const { return m_reportTimeFrequency; }
  // At least 1.
  void setReportNodeFrequency(uint64_t nodes) { m_reportNodeFrequency = nodes == 0 ? 1 : nodes; }
  uint64_t getReportNodeFrequency() const { return m_reportNodeFrequency; }
  double getBestObjectiveValue() const { return m_nodeInfo.bestObjectiveValue; }
  double getBestObjectiveBound() const { return m_nodeInfo.bestObjectiveBound; }
  uint64_t getNrOfSolutions() const { return m_nodeInfo.nrOfSolutions; }
  uint64_t getNrOfNodesSolved() const { return m_nodeInfo.nrOfNodesSolved; }
  uint64_t getNrOfNodesLeft() const { return m_nodeInfo.nrOfNodesLeft; }
  uint64_t getNrOfInfeasibleIntVars() const { return m_nodeInfo.nrOfInfeasibleIntVars; }
  double getSolvingRealTime() const { return m_solveTimer.getElapsedRealTime(); }
  double getSolvingCpuTime() const { return m_solveTimer.getElapsedCPUTime(); }

protected:
  void reportFirstNodeSolved();
  void reportFirstSolution();
  void reportNewSolution();
  void reportCurrentNode(const VorpexSolverResult& result);
  VorpexSolverResult createCurrentResult() const;
  bool isTimeToReport() const;
  bool isNodeToReport() const;
  // Seconds on the report timer (tests replace it to simulate elapsed time).
  virtual double reportTimerSeconds() const { return m_reportTimer.getElapsedRealTime(); }
  void line(const std::wstring& text) const;

  int64_t m_reportTimeFrequency = 120;
  uint64_t m_reportNodeFrequency = UINT64_MAX - 1;
  bool m_displayRelativeGap = true;
  bool m_displayAbsoluteGap = true;
  VorpexNodeInfo m_nodeInfo;
  VorpexNodeInfo m_lastNodeInfo;
  COREHelpers::Timer m_solveTimer;
  COREHelpers::Timer m_reportTimer;
  CORE::CoreUserModule* m_moduleForTracing = nullptr;
};

class VorpexStopCallback {
public:
  CORE_MEMMGR_OPERATORS
  virtual ~VorpexStopCallback() = default;
  // True when a stop was requested (the session's message manager asks the
  // calling application's output interface).
  virtual bool checkForStop() const;
};

// A time in seconds as "59.50s", "7200.00s (2.00h)".
struct FormatTime {
  double fTime;
};
std::wostream& operator<<(std::wostream& os, const FormatTime& t);

}  // namespace VORPEX

// PAGERANK and PAGERANK_ANY: ranks of the nodes of a directed graph (edge
// table "[IS][IS]": source, target) by power iteration of
//   r <- d P' r + (1 - d) / n
// over the dense transition matrix P: P(s, t) = (edge rows s -> t) /
// (edge rows leaving s), a row of 1 / n for a node without edges leaving
// it. Every rank starts at INIT_RANK; the iteration stops when the mean
// absolute change of a step is at most THRESHOLD (that step is not
// applied), after MAX_ITERATION applied steps (0: no limit but
// kMaxStepsWithoutLimit, for a damping of 1 that need not converge), or when
// the call is cancelled. Result "Sd": node (integer ids as text), rank, in
// order of first appearance.
#pragma once

#include <cstdint>

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

class KIBPageRankDriverPop {
public:
  static constexpr std::uint64_t kMaxStepsWithoutLimit = 100000;

  KIBPageRankDriverPop(KoltCommonObjects::InternalTable* edges, KoltCommonObjects::InternalTable* params,
                       KoltCommonObjects::InternalTable* result)
      : m_edges(edges), m_params(params), m_result(result) {}
  void execute();
  // Thread count from THREAD_RATIO t: 0 gives 1, 0 < t <= 1 ceil(cores t),
  // anything else cores.
  static int threadsFromRatio(double ratio, int cores);
  bool converged() const { return m_converged; }
  std::uint64_t steps() const { return m_steps; }

private:
  KoltCommonObjects::InternalTable* m_edges;
  KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_result;
  double m_damping = 0.85;
  double m_initRank = 0.25;
  int m_maxIteration = 0;
  int m_threads = 1;
  bool m_converged = false;
  double m_threshold = 1e-6;
  double m_inverseN = 0.0;
  std::uint64_t m_steps = 0;
};

}  // namespace ZFN_KIB

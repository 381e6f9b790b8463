// Square assignment with forbidden arcs: n producers are paired with n
// consumers, one to one, at least total cost. Costs may be negative; single
// producer-consumer arcs can be forbidden.
//
// The solver starts from a greedy assignment and enlarges it by shortest
// augmenting paths in the residual graph, found with a label-correcting search.
// optimize1 runs that search with one FIFO queue, optimize2 with two queues
// (nodes labelled for the first time in a phase wait behind improved ones).
// Both reach the same least total; among assignments of equal total they may
// return different ones.
//
// Usage: construct with n, setCost / setForbiddenArc in any order, call one of
// the solves, read getConsumer and getTotalCost. A solve may be repeated after
// further changes; it never changes the costs or the forbidden arcs.
//
// The caller keeps the costs small enough that the sum along any alternating
// path (at most 2n arcs) stays inside the signed 64-bit range.
#pragma once

#include <vector>

#include "core_common/CoreAllocator.h"
#include "core_common/CoreTypes.h"

namespace COREHelpers {

using CORE::CoreInt;
using IntVec = std::vector<CoreInt, CORE::CoreAllocator<CoreInt>>;
using CharVec = std::vector<CORE::CoreChar, CORE::CoreAllocator<CORE::CoreChar>>;

class Hungar {
public:
  CORE_MEMMGR_OPERATORS

  // n zero costs, every arc admissible, every producer on consumer 0.
  // A negative n throws std::length_error.
  explicit Hungar(CoreInt nbPairs);
  ~Hungar();
  Hungar(const Hungar&) = delete;
  Hungar& operator=(const Hungar&) = delete;

  // Out-of-range indices are ignored.
  void setCost(CoreInt nProducer, CoreInt nConsumer, CoreInt nCost);
  void setForbiddenArc(CoreInt nProducer, CoreInt nConsumer);

  // 1 when every producer got a consumer over admissible arcs, 0 when no
  // complete assignment exists.
  CoreInt optimize1();
  CoreInt optimize2();

  // The consumer of a producer; 0 for an index out of range.
  CoreInt getConsumer(CoreInt producer) const;
  // Sum of the costs of the pairs (0 for n = 0), whatever the last solve
  // returned: after a solve that returned 0 it sums the pairs made before the
  // failure and the older ones of the other producers; before any solve the
  // initial pairs (every producer on consumer 0).
  CoreInt getTotalCost() const;
  // Whether the last solve failed (false before any solve).
  bool lastSolveFailed() const { return m_failed; }

  CoreInt getNbPairs() const { return nbPairs; }

private:
  CoreInt solve(bool twoQueues);

  CoreInt nbPairs;
  std::vector<IntVec, CORE::CoreAllocator<IntVec>> cost;
  std::vector<CharVec, CORE::CoreAllocator<CharVec>> isAdmissible;
  IntVec consumer;
  bool m_failed = false;
};

}  // namespace COREHelpers

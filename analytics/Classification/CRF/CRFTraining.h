// Training of the linear-chain CRF: the objective (negative log-likelihood
// of the training labels plus (lambda / 2) |x|^2, gradient = expected minus
// empirical feature counts plus lambda x) evaluated over the documents in
// host jobs, and its minimisation by L-BFGS under a strong Wolfe line search
// with the average-improvement convergence test.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "Classification/CRF/CRFArgs.h"
#include "Classification/CRF/CRFCliqueSet.h"
#include "Classification/CRF/CRFMeta.h"

#include <qtk/allocator.h>

#include "Utilities/Optimization/State.h"

namespace ZFN_KIB {

namespace CRF {

// Start offset of every feature's weight block in the flat vector (one
// entry per feature plus the total at the end).
Offsets weightOffsets(const CRFMeta& meta, qtk::allocator& allocator = qtk::allocator::adaptor_allocator());

class CRFObjectiveFunction {
public:
  // Per-weight sums of the objective, in the call's allocator.
  using Counts = std::vector<double, qtk::stl_allocator<double>>;

  CRFObjectiveFunction(const CRFMeta& meta, const CRFArgs& args, qtk::allocator& allocator);

  // Value and gradient at the state's point (both written by the first).
  void updateObjective(State& state);
  void updateGradient(State&) {}
  // The objective and gradient at x (for tests and the optimizer).
  double evaluate(std::span<const double> x, ZFN_KIB::OptimVector& gradient);

  const Counts& empirical() const { return m_empirical; }
  std::uint64_t jobCount() const { return m_jobCount; }
  double logLikelihood = 0;

private:
  void calculateEmpirical();

  const CRFMeta& m_meta;
  const CRFArgs& m_args;
  qtk::allocator& m_allocator;
  AssignmentMaps m_maps;
  Offsets m_offset;
  std::uint64_t m_weightCount = 0;
  std::uint64_t m_jobCount = 1;
  Counts m_empirical;
  std::vector<Counts, qtk::stl_allocator<Counts>> m_jobExpected;  // one block of expected counts per job
  Counts m_jobLogLikelihood;
};

class CRFModel {
public:
  CRFModel(const CRFMeta& meta, const CRFArgs& args, qtk::allocator& allocator)
      : weights(allocator), m_meta(meta), m_args(args), m_allocator(allocator) {}
  // Trains from all-zero weights.
  void trainModel();

  // the weights, in the call's allocator
  OptimVector weights;
  std::int32_t iterationCount = 1;
  double objectiveValue = 0;
  std::int32_t outcomeCode = 0;
  std::vector<double> objectiveHistory;

private:
  const CRFMeta& m_meta;
  const CRFArgs& m_args;
  qtk::allocator& m_allocator;
};

}  // namespace CRF
}  // namespace ZFN_KIB

// PrunedDP: the exact segment-neighbourhood search. For every number of
// change points r = 0 .. Kmax - 1 it finds the segmentation of the first
// series with the smallest total cost (costMatrix row r), by dynamic
// programming with functional pruning (each candidate keeps the set of
// segment parameters, as Segments, for which it can still be optimal), and
// then picks r by AIC, BIC, mBIC, Oracle or a custom penalty. Segment models
// (negative log-likelihoods in one parameter): Normal_M (change in mean),
// Poisson, Exponential and NegBinomial (with the dispersion). Writes
// changePoints and totalLoss (the chosen criterion); getSummary gives kMax.
// The cost and back-pointer matrices and each row's candidates, summaries
// and parameter sets come from the detector's allocator.
#pragma once

#include <cstdint>
#include <vector>

#include <qtk/containers.h>

#include "TimeSeries/ChangePointDetection/Detection.h"

namespace ZFN_KIB::cpd {

class PrunedDP : public Detection<PrunedDP> {
public:
  PrunedDP(const DetectionConfig& config, qtk::allocator& allocator)
      : Detection(config, allocator), m_costMatrix(allocator), m_lastChange(allocator) {}

  // The programme for segment model C, then the choice for the penalty.
  template <Cost C>
  void solve(const Penalty& penalty);
  using Detection::solve;

  // After solve: costMatrix[r * n + t] = the smallest cost of samples
  // 0 .. t in r + 1 segments (DBL_MAX when no segmentation reaches it).
  const qtk::vector<double>& costMatrix() const { return m_costMatrix; }
  // The chosen number of change points for a penalty (stores totalLoss).
  std::uint64_t getPartitionIdx(Penalty penalty);
  // The r change points of the best segmentation with r change points,
  // increasing (the first sample of each new segment).
  qtk::vector<std::uint64_t> getBreaks(std::uint64_t r) const;

private:
  template <Cost C>
  void runProgramme();
  double oracleNoiseVariance() const;
  std::uint64_t oracleChoice();

  std::uint64_t m_n = 0;
  std::uint64_t m_kMax = 0;
  qtk::vector<double> m_costMatrix;
  qtk::vector<std::uint64_t> m_lastChange;
};

}  // namespace ZFN_KIB::cpd

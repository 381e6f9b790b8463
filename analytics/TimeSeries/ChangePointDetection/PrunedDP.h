// PrunedDP: the exact segment-neighbourhood search. For every number of
// change points r = 0 .. Kmax - 1 it finds the segmentation of the first
// series with the smallest total cost (costMatrix row r), by dynamic
// programming with functional pruning (each candidate keeps the set of
// segment parameters, as Segments, for which it can still be optimal), and
// then picks r by AIC, BIC, mBIC, Oracle or a custom penalty. Segment models
// (negative log-likelihoods in one parameter): Normal_M (change in mean),
// Poisson, Exponential and NegBinomial (with the dispersion). Writes
// changePoints and totalLoss (the chosen criterion); getSummary gives kMax.
#pragma once

#include <cstdint>
#include <vector>

#include "TimeSeries/ChangePointDetection/Detection.h"

namespace ZFN_KIB::cpd {

class PrunedDP : public Detection<PrunedDP> {
public:
  using Detection::Detection;

  // The programme for segment model C, then the choice for the penalty.
  template <Cost C>
  void solve(const Penalty& penalty);
  using Detection::solve;

  // After solve: costMatrix[r * n + t] = the smallest cost of samples
  // 0 .. t in r + 1 segments (DBL_MAX when no segmentation reaches it).
  const std::vector<double>& costMatrix() const { return m_costMatrix; }
  // The chosen number of change points for a penalty (stores totalLoss).
  std::uint64_t getPartitionIdx(Penalty penalty);
  // The r change points of the best segmentation with r change points,
  // increasing (the first sample of each new segment).
  std::vector<std::uint64_t> getBreaks(std::uint64_t r) const;

private:
  template <Cost C>
  void runProgramme();
  double oracleNoiseVariance() const;
  std::uint64_t oracleChoice();

  std::uint64_t m_n = 0;
  std::uint64_t m_kMax = 0;
  std::vector<double> m_costMatrix;
  std::vector<std::uint64_t> m_lastChange;
};

}  // namespace ZFN_KIB::cpd

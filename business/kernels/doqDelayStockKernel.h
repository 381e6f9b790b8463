// DELAYSTOCK's closing stock: for every period i the demand of the following
// periods that its cover (in days) spans, the period where the cover ends
// prorated by days, and cover beyond the last period priced at the last
// period's demand per day.
//
// The walk over the following periods is taken step by step for its first
// kStepsBeforeSearch periods (the sums of the walk as written); a longer walk
// goes on with a search tree over the periods' days and demands, so that a
// cover spanning much of the series costs a logarithm of the periods instead
// of one step per period. Where a walk goes on past those steps its sums are
// added in the tree's order, which may change their last bits.
#pragma once

#include "frame/doqAllocators.h"
#include <cstddef>
#include <cstdint>
#include <vector>

namespace businessFunctions {

class DelayStockCover {
public:
  static constexpr std::size_t kStepsBeforeSearch = 256;

  // The periods' demands and days (n values each, borrowed).
  DelayStockCover(const double* demand, const double* days, std::size_t n);
  // The closing stock of period i with the given cover in days.
  double closing(std::size_t i, double cover) const;

private:
  // The first period k >= from at which the walk stops for `cover` days
  // left at `from` (n when it runs past the last period); spent receives the
  // days of the periods from .. k - 1 and demand their demand.
  std::size_t stopFrom(std::size_t from, double cover, double& spent, double& demand) const;

  const double* m_demand;
  const double* m_days;
  std::size_t m_n;
  // Implicit tree over [0, m_leaves): per node the sum of its days, the
  // largest running sum of its days from its first period (NaN when one is
  // NaN) and the sum of its demands.
  std::size_t m_leaves = 1;
  DOQVector<double> m_daySum, m_dayPeak, m_demandSum;
};

}  // namespace businessFunctions

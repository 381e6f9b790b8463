// Maximum-likelihood Weibull fit of a censored sample: per row an exact
// failure (both bounds, R - L <= 1e-7), a right-censored time (R NULL), a
// left-censored time (L NULL) or an interval (R - L > 1e-7). Nelder-Mead
// from the log moments of the given left bounds (or the user's SHAPE and
// SCALE), both parameters bounded below by 1e-6.
#pragma once

#include "Statistics/DistributionFitting/MLEBase.h"

namespace ZFN_KIB {

class MLEWeibullCensored final : public MLEBaseCensored {
public:
  MLEWeibullCensored(const DistrFitValues& left, const DistrFitRows& nullLeft, const DistrFitValues& right,
                     const DistrFitRows& nullRight, DistrFitMap& result, DistrFitMap& statistics,
                     const DistrFitMap* startValues, std::uint32_t rows, std::uint64_t budgetMicroseconds)
      : MLEBaseCensored(left, nullLeft, right, nullRight, result, statistics, startValues, rows),
        m_budget(budgetMicroseconds) {}
  void getStartPos() override;
  void optimize() override;
  // The censored sample buffer (see DistrFitAdaptedModels.h).
  DistrFitValues sampleBuffer() const;

private:
  std::uint64_t m_budget;
};

}  // namespace ZFN_KIB

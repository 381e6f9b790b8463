// DISTRFIT, DISTRFIT_ANY (kind 1: a plain sample "[Id]") and
// DISTRFITCENSORED, DISTRFITCENSORED_ANY (kind 2: left and right bounds
// "[Id][Id]", NULL for an open side): fits a named distribution and writes
// the result "SS" (DISTRIBUTIONNAME, then the estimates by name, as texts of
// 17 significant digits at most) and the statistics "S[Id]" (LOGLIKELIHOOD
// of a maximum-likelihood fit; median ranking writes none).
//
// Parameters: DISTRIBUTIONNAME (mandatory, any letter case), OPTIMAL_METHOD
// (0 maximum likelihood, 1 median ranking; default 1 for a plain WEIBULL
// sample, else 0, as the censored entries document),
// GETMODE_METHOD (TRIANGULAR: 0 moments, 1 most frequent value),
// OPTIMIZER_TIME_BUDGET (seconds of the Nelder-Mead search of GAMMA and
// WEIBULL, 1 .. 4294, default 5) and optional start values in the double
// column under the distribution's parameter names (all or none; names
// compare exactly).
//
// A censored row needs a bound above 0 on at least one side; a bound not
// above 0 is refused, and so is a row with both bounds NULL.
#pragma once

#include <string>

#include "Statistics/DistributionFitting/MLEBase.h"

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

class KIBDistributionFitDriverPop {
public:
  KIBDistributionFitDriverPop(int kind, KoltCommonObjects::InternalTable* data,
                              KoltCommonObjects::InternalTable* params, KoltCommonObjects::InternalTable* result,
                              KoltCommonObjects::InternalTable* statistics)
      : m_kind(kind), m_data(data), m_params(params), m_result(result), m_statistics(statistics) {}
  void execute();
  // A copy with every byte upper-cased by the C library under the process
  // locale.
  static std::string _toUpper(std::string text);
  // Reads the start values of the distribution into `start`: true when all
  // were given, false when none; some of them raise
  // ERR_KIB_DISTRIBUTION_PARAMETER, a distribution that cannot be fitted
  // ERR_KIB_DISTRIBUTION_UNKNOWN_NAME.
  bool getStartPos(DistrFitMap& start) const;

private:
  int m_kind;
  KoltCommonObjects::InternalTable* m_data;
  KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_result;
  KoltCommonObjects::InternalTable* m_statistics;
  int m_type = 19;
  int m_optimalMethod = 0;
  int m_modeMethod = 0;
  std::uint32_t m_rows = 0;
  std::int64_t m_budget = 0;
};

}  // namespace ZFN_KIB

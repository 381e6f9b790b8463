// The cross-validated choice of the polynomial degree (POLYNOMIALREGRESSION_ANY
// with "RESAMPLING_METHOD"): every candidate degree ("POLYNOMIAL_NUM",
// "POLYNOMIAL_NUM_RANGE" or "POLYNOMIAL_NUM_VALUES" under a grid or random
// "PARAM_SEARCH_STRATEGY"; "ALG" rides along fixed) is fitted on the
// training rows of each fold or bootstrap sample and scored by the RMSE of
// its predictions on the held-out rows; the smallest mean RMSE wins, the
// first listed among equals. The search core of Utilities/CrossValidation
// runs the tasks.
//
// Include Utilities/EigenCommon/EigenCommon.h first (this header needs Eigen).
#pragma once

#include <cstdint>

#include <Eigen/Core>

#include "Utilities/CrossValidation/SearchRegistration.h"

namespace KoltCommonObjects {
class InternalTable;
}
namespace tulm {
struct ZFNProgressIndicator;
}
namespace qtk {
class allocator;
}

namespace ZFN_KIB::transformed {

struct DegreeSearchOutcome {
  bool timedOut = false;
  bool found = false;
  int degree = 1;
};

class PolynomialDegreeSearch {
public:
  using Table = KoltCommonObjects::InternalTable;

  // Reads the search settings; `fixedDegree` is the call's degree, used when
  // no degree list or range is searched. Raises "not supported evaluation
  // metric" for a metric other than RMSE and the parameter errors of the
  // degree list or range.
  PolynomialDegreeSearch(const Table* params, const CV::SearchSettings& settings, int alg, int fixedDegree);
  ~PolynomialDegreeSearch();

  // True when a degree list or range is searched (the call's own degree is
  // then not required).
  bool searchesDegree() const { return m_searched; }

  // Refuses stratified resampling ("regression does not support stratify"),
  // a candidate degree of 0 ("Coordinate are invalid", from its training).
  // Runs the search on x and y (one value per row of the data table), appends the "timeout", test and
  // "EVAL_RESULTS_" rows to the statistics table and writes the chosen
  // degree into the selected-parameter table (cleared first) when a
  // candidate won. The jobs' designs, models and predictions come from
  // `training`, the driver's training allocator.
  DegreeSearchOutcome run(const Table* data, const Eigen::Ref<const Eigen::VectorXd>& x,
                          const Eigen::Ref<const Eigen::VectorXd>& y, std::uint32_t threads, Table* statistics,
                          Table* selected, tulm::ZFNProgressIndicator* progress, qtk::allocator& training);

private:
  CV::SearchSettings m_settings;
  int m_alg;
  CV::CandidateMap m_candidates;
  bool m_searched = false;
};

}  // namespace ZFN_KIB::transformed

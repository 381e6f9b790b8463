// Parameter search of the ALS recommender: with RESAMPLING_METHOD ("cv" or
// "bootstrap") FACTOR_NUMBER, REGULARIZATION and (implicit feedback) ALPHA
// are chosen by the lowest mean RMSE over the resamples of the mapped
// rating rows, searched over their _RANGE or _VALUES forms under
// PARAM_SEARCH_STRATEGY; without RESAMPLING_METHOD nothing is searched and
// the plain parameters are used. The search loads each fold's ratings once
// (ALSDataLoader), before the fold's tasks train (ALSModelTrainer) and score
// (ALSModelEvaluator) their candidates; RType is the rating type of the
// mapped rows (int or double), which the fold data and the task models
// keep.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "RecommenderSystem/ALS/ALSRatings.h"
#include "Utilities/FactorModel/ALSModelParameter.h"
#include "Utilities/CrossValidation/CVCore.h"

namespace KoltCommonObjects {
class InternalTable;
}
namespace tulm {
struct ZFNProgressIndicator;
}

namespace ZFN_KIB {

template <class RType>
class ALSParameterSelector {
public:
  // What the search templates are run with.
  struct ALSPrmSlcCfg;

  ALSParameterSelector(const ALSRatingRows& rows, int nUser, int nItem, const KoltCommonObjects::InternalTable* params,
                       qtk::allocator& allocator);
  ~ALSParameterSelector();

  // Searches when asked; fills STATISTICS and CV_PARAMETERS (either may be null).
  void run(KoltCommonObjects::InternalTable* statistics, KoltCommonObjects::InternalTable* cvParameters,
           tulm::ZFNProgressIndicator* progress);

  const ALSModelParameter& parameter() const noexcept { return m_param; }
  bool timedOut() const noexcept { return m_timedOut; }

private:
  bool initialize();
  template <class T>
  bool readParameterRange(const std::string& name);

  const ALSRatingRows& m_rows;
  int m_nUser;
  int m_nItem;
  const KoltCommonObjects::InternalTable* m_params;
  qtk::allocator& m_allocator;
  ALSModelParameter m_param;
  bool m_timedOut = false;
  CV::SearchSettings m_settings;
  std::size_t m_searchThreads = 1;
  std::vector<std::string> m_order;
  std::map<std::string, std::unique_ptr<CV::CandidateParameter>> m_candidates;
};

extern template class ALSParameterSelector<std::int32_t>;
extern template class ALSParameterSelector<double>;

}  // namespace ZFN_KIB

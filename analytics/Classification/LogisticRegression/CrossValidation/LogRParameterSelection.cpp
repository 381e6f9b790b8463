// The parameter search of logistic regression: ENET_ALPHA and ENET_LAMBDA as
// fixed, listed (_VALUES) or ranged (_RANGE) candidates, k-fold or bootstrap
// resampling through the search kit with the logistic-regression loader,
// trainer and evaluator, and the rows and tables written afterwards.
#include "Utilities/EigenCommon/EigenCommon.h"

#include <KoltCommonObjects/InternalTable.h>

#include "Classification/LogisticRegression/KIBLogisticRegression.h"
#include "Classification/LogisticRegression/LogRData.h"
#include "Classification/LogisticRegression/LogREvaluator.h"
#include "Classification/LogisticRegression/LogRModelTrainer.h"
#include "services/DataTableView.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"
#include "Utilities/CrossValidation/ElasticNetSearch.h"

namespace ZFN_KIB {
namespace LOGR {

namespace {

// The search configuration: each fold's data are loaded once for all
// candidates; each task trains on its own copy of nothing shared but the
// read-only fold data and option records.
struct LogRSearchCfg {
  static constexpr int LoadOption = 1;
  using LoadArgs = LogRDataLoader::Args;
  using TrainArgs = LogRModelTrainer::Args;
  using EvaluateArgs = LogREvaluator::Args;
  using Model = LogRModelPtr;

  static std::unique_ptr<LogRTrainData> loadTrainData(const DataTableViewBase& v, const LoadArgs* a) {
    return LogRDataLoader(*a->allocator).loadTrainData(&v, a);
  }
  static std::unique_ptr<LogRPredictData> loadPredictData(const DataTableViewBase& v, const LoadArgs* a) {
    return LogRDataLoader(*a->allocator).loadPredictData(&v, a);
  }
  static std::unique_ptr<LogRCompareData> loadCompareData(const DataTableViewBase& v, const LoadArgs* a) {
    return LogRDataLoader(*a->allocator).loadCompareData(&v, a);
  }
  static Model train(const LogRTrainData& d, const KoltCommonObjects::InternalTable* params, const TrainArgs& a,
                     std::size_t threads) {
    return LogRModelTrainer(*a.allocator)(&d, params, &a, threads);
  }
  static double evaluate(const Model& m, const LogRPredictData& p, const LogRCompareData& c, const EvaluateArgs& a,
                         std::size_t threads) {
    return LogREvaluator()(*m, p, c, &a, threads);
  }
};

}  // namespace

void KIBLogisticRegression::forcePenaltyMethod() {
  if (m_options.method == METHOD_COORDINATE_DESCENT || m_options.method == METHOD_PROXIMAL_GRADIENT) return;
  m_options.method = m_options.method == METHOD_LBFGS ? METHOD_OWLQN : METHOD_COORDINATE_DESCENT;
}

void KIBLogisticRegression::buildParameterGroup() {
  const LogROptions& o = m_options;
  if (o.search.resamplingMethod == 0) {
    if (o.enetLambda > 0 && o.enetAlpha > 0) forcePenaltyMethod();
    return;
  }
  CV::buildElasticNetCandidates(m_tables.params, o.search.searchStrategy, o.enetLambda, o.enetAlpha, m_enet,
                                m_allocator);
  const bool lambdaSearched = m_enet.lambdaSearched, alphaSearched = m_enet.alphaSearched;
  if (lambdaSearched || alphaSearched) m_options.searchedParametersPresent = 1;
  if ((lambdaSearched && alphaSearched) || (lambdaSearched && o.enetAlpha > 0) ||
      (!lambdaSearched && o.enetLambda > 0 && (alphaSearched || o.enetAlpha > 0)))
    forcePenaltyMethod();
}

void KIBLogisticRegression::runParameterSelector(const std::vector<std::string>& classMap,
                                                 const std::vector<bool>& flags) {
  const LogROptions& o = m_options;
  const Utility::DataTableAdaptView view(m_tables.input);
  const LogRDataLoader::Args load{&m_options, &classMap, &flags, true, &m_allocator};
  const LogRModelTrainer::Args train{&m_options, m_tables.params, &m_allocator};
  const LogREvaluator::Args eval{&m_options, &classMap, &m_allocator};
  const auto threads = static_cast<std::size_t>(std::max(1, o.threads));
  const CV::ElasticNetSearchOutcome outcome = CV::runElasticNetSearch<LogRSearchCfg>(
      m_allocator, o.search, o.evalMetric == EVAL_NLL, m_progress, view, &load, &train, &eval, m_enet.root(), threads,
      {m_statistics, m_optimal, m_tables.params});
  m_timedOut = outcome.timedOut;
  m_hasOptimal = outcome.hasOptimal;
}

}  // namespace LOGR
}  // namespace ZFN_KIB

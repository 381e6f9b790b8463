// The parameter search of multi-class logistic regression: the search kit's
// k-fold or bootstrap run over the multi-class loader, trainer and
// evaluator, with the elastic-net candidates and output rows shared with the
// binary family (Utilities/CrossValidation/ElasticNetSearch.h).
#include "Utilities/EigenCommon/EigenCommon.h"

#include "Classification/LogisticRegression/LogROptions.h"
#include "Classification/LogisticRegressionMultipleClass/KIBMCLRTrainDriverPop.h"
#include "Classification/LogisticRegressionMultipleClass/MCLRDataLoader.h"
#include "Classification/LogisticRegressionMultipleClass/MCLREvaluator.h"
#include "Classification/LogisticRegressionMultipleClass/MCLRModelTrainer.h"
#include "services/DataTableView.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {
namespace mclr {

namespace {

// Each fold's data are loaded once for all candidates; the tasks share only
// the read-only fold data and the settings.
struct MCLRSearchCfg {
  static constexpr int LoadOption = 1;
  using LoadArgs = MCLRDataLoader::Args;
  using TrainArgs = MCLRModelTrainer::Args;
  using EvaluateArgs = MCLREvaluator::Args;
  using Model = std::unique_ptr<MCLRModel>;

  static std::unique_ptr<MCLRTrainData> loadTrainData(const DataTableViewBase& v, const LoadArgs* a) {
    return MCLRDataLoader(*a->args->allocator).loadTrainData(&v, a);
  }
  static std::unique_ptr<MCLRPredictData> loadPredictData(const DataTableViewBase& v, const LoadArgs* a) {
    return MCLRDataLoader(*a->args->allocator).loadPredictData(&v, a);
  }
  static std::unique_ptr<MCLRCompareData> loadCompareData(const DataTableViewBase& v, const LoadArgs* a) {
    return MCLRDataLoader(*a->args->allocator).loadCompareData(&v, a);
  }
  static Model train(const MCLRTrainData& d, const KoltCommonObjects::InternalTable* params, const TrainArgs& a,
                     std::size_t threads) {
    return MCLRModelTrainer(*a.args->allocator)(d, params, a, threads, false);
  }
  static double evaluate(const Model& m, const MCLRPredictData& p, const MCLRCompareData& c, const EvaluateArgs& a,
                         std::size_t threads) {
    return MCLREvaluator()(*m, p, c, a, threads);
  }
};

}  // namespace

void KIBMCLRTrainDriverPop::runParameterSelector(const std::vector<bool>& marks) {
  KIB_TRACE(TRACE_KIB_LOGISTICREGRESSION, 3) << "cross validation begin...";
  CvtLabel2Int coder;
  const Utility::DataTableAdaptView view(m_tables.input);
  const MCLRDataLoader::Args load{&m_args, &marks, &coder, true};
  const MCLRModelTrainer::Args train{&m_args};
  const MCLREvaluator::Args eval{&m_args, &coder};
  const auto threads = static_cast<std::size_t>(std::max(1, m_args.threads));
  const CV::ElasticNetSearchOutcome outcome = CV::runElasticNetSearch<MCLRSearchCfg>(
      m_allocator, m_args.search, m_args.evalKind == LOGR::EVAL_NLL, nullptr, view, &load, &train, &eval, m_enet.root(),
      threads, {m_statistics, m_cvParameters, m_tables.params});
  m_timedOut = outcome.timedOut;
  m_hasOptimal = outcome.hasOptimal;
  KIB_TRACE(TRACE_KIB_LOGISTICREGRESSION, 3) << "cross validation end...";
}

}  // namespace mclr
}  // namespace ZFN_KIB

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
#include "Utilities/CrossValidation/ParameterSearch.h"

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
  using Model = std::unique_ptr<LogRModel>;

  static std::unique_ptr<LogRTrainData> loadTrainData(const DataTableViewBase& v, const LoadArgs* a) {
    return LogRDataLoader(getGlobalKIBAllocator()).loadTrainData(&v, a);
  }
  static std::unique_ptr<LogRPredictData> loadPredictData(const DataTableViewBase& v, const LoadArgs* a) {
    return LogRDataLoader(getGlobalKIBAllocator()).loadPredictData(&v, a);
  }
  static std::unique_ptr<LogRCompareData> loadCompareData(const DataTableViewBase& v, const LoadArgs* a) {
    return LogRDataLoader(getGlobalKIBAllocator()).loadCompareData(&v, a);
  }
  static Model train(const LogRTrainData& d, const KoltCommonObjects::InternalTable* params, const TrainArgs& a,
                     std::size_t threads) {
    return LogRModelTrainer(getGlobalKIBAllocator())(&d, params, &a, threads);
  }
  static double evaluate(const Model& m, const LogRPredictData& p, const LogRCompareData& c, const EvaluateArgs& a,
                         std::size_t threads) {
    return LogREvaluator()(*m, p, c, &a, threads);
  }
};

bool logrSearchHasRow(const KoltCommonObjects::InternalTable* params, std::string_view name) {
  std::string s;
  for (std::uint64_t r = 0; r < params->size64(); ++r)
    if (params->getColumn(0)->get(r, s) && s == name) return true;
  return false;
}

[[noreturn]] void logrSearchParameterError(const std::string& text) {
  KIB_RAISE(ERR_KIB_COMM_PARAMETER_INVALID, "VAL", "", "PARA", "", "APPEND", text);
}

}  // namespace

void KIBLogisticRegression::forcePenaltyMethod() {
  if (m_options.method == METHOD_COORDINATE_DESCENT || m_options.method == METHOD_PROXIMAL_GRADIENT) return;
  m_options.method = m_options.method == METHOD_LBFGS ? METHOD_OWLQN : METHOD_COORDINATE_DESCENT;
}

bool KIBLogisticRegression::registerParameterValuesOrRange(const std::string& name,
                                                           KibParameters<qtk::string>& strings) {
  const KoltCommonObjects::InternalTable* params = m_tables.params;
  const std::string rangeName = name + "_RANGE", valuesName = name + "_VALUES";
  const bool r = logrSearchHasRow(params, rangeName), v = logrSearchHasRow(params, valuesName),
             b = logrSearchHasRow(params, name);
  if ((v && (r || b)) || (r && b))
    logrSearchParameterError("Only one of " + name + ", " + rangeName + ", " + valuesName + " can exist.");
  if (r) {
    strings.registerParameter(rangeName);
    const qtk::string& text = strings[rangeName];
    CV::ParameterRange<double> range = CV::extractRange<double>(std::string_view(text.data(), text.size()));
    double step = range.step;
    if (m_options.search.searchStrategy == 1) {
      if (!range.hasStep) logrSearchParameterError("Step must be provided in " + rangeName + " for grid search.");
    } else {
      step = range.max > range.min ? range.max - range.min : 1.0;
    }
    m_candidates[name] = std::make_unique<CV::CandidateContinuousParameter<double>>(name, range.min, range.max, step);
  } else if (v) {
    strings.registerParameter(valuesName);
    const qtk::string& text = strings[valuesName];
    m_candidates[name] = std::make_unique<CV::CandidateDiscreteParameter<double>>(
        name, CV::extractValues<double>(std::string_view(text.data(), text.size())));
  } else {
    return false;
  }
  m_searchedNames.push_back(name);
  m_options.searchedParametersPresent = 1;
  return true;
}

void KIBLogisticRegression::buildParameterGroup() {
  const LogROptions& o = m_options;
  if (o.search.resamplingMethod == 0) {
    if (o.enetLambda > 0 && o.enetAlpha > 0) forcePenaltyMethod();
    return;
  }
  KibParameters<qtk::string> strings(m_tables.params);
  bool lambdaSearched = false, alphaSearched = false;
  if (o.search.searchStrategy != 0) lambdaSearched = registerParameterValuesOrRange("ENET_LAMBDA", strings);
  if (!lambdaSearched)
    m_candidates["ENET_LAMBDA"] = std::make_unique<CV::CandidateFixedParameter<double>>("ENET_LAMBDA", o.enetLambda);
  if (o.search.searchStrategy != 0) alphaSearched = registerParameterValuesOrRange("ENET_ALPHA", strings);
  if (!alphaSearched)
    m_candidates["ENET_ALPHA"] = std::make_unique<CV::CandidateFixedParameter<double>>("ENET_ALPHA", o.enetAlpha);
  if ((lambdaSearched && alphaSearched) || (lambdaSearched && o.enetAlpha > 0) ||
      (!lambdaSearched && o.enetLambda > 0 && (alphaSearched || o.enetAlpha > 0)))
    forcePenaltyMethod();
  m_groups.push_back(std::make_unique<CV::ParameterGroup>(m_candidates.at("ENET_LAMBDA").get(),
                                                          std::vector<const CV::ParameterGroup*>{}));
  const CV::ParameterGroup* lambdaGroup = m_groups.back().get();
  m_groups.push_back(std::make_unique<CV::ParameterGroup>(m_candidates.at("ENET_ALPHA").get(),
                                                          std::vector<const CV::ParameterGroup*>{lambdaGroup}));
}

void KIBLogisticRegression::runParameterSelector(const std::vector<std::string>& classMap,
                                                 const std::vector<bool>& flags) {
  const LogROptions& o = m_options;
  const CV::SearchSettings& s = o.search;
  std::unique_ptr<CV::ParameterSelector> selector;
  const CV::ParameterGroup* root = m_groups.back().get();
  std::uint64_t count = root->count();
  if (s.searchStrategy == 2) {
    selector = std::make_unique<CV::RandomParameterSelector>(s.seed);
    count = s.randomSearchTimes;
  } else {
    selector = std::make_unique<CV::SequentialParameterSelector>();
  }
  CV::ParameterMultipleSearch<LogRSearchCfg> search;
  if (o.evalMetric == EVAL_NLL)
    search.setEvaluateResultCmp([](const double& best, const double& candidate) { return best > candidate; });
  const std::uint64_t repeats = std::max<std::uint64_t>(1, s.repeatTimes);
  const std::uint64_t total = s.resamplingMethod == 1 ? repeats * s.foldNum * count : repeats * count;
  search.startGuards(s.timeout, m_progress, static_cast<std::int32_t>(total));

  const Utility::DataTableAdaptView view(m_tables.input);
  const std::uint64_t columns = view.getNumColumns();
  const std::uint64_t label = columns - 1;
  const std::uint64_t strat = s.stratified ? label : columns;
  const LogRDataLoader::Args load{&m_options, &classMap, &flags, true};
  const LogRModelTrainer::Args train{&m_options, m_tables.params};
  const LogREvaluator::Args eval{&m_options, &classMap};
  const auto threads = static_cast<std::size_t>(std::max(1, o.threads));
  if (s.resamplingMethod == 1)
    search.kFoldSearch(view, strat, label, columns, s.foldNum, repeats, &load, &train, &eval, root, selector.get(),
                       count, s.seed, threads);
  else
    search.bootstrapSearch(view, strat, label, columns, repeats, &load, &train, &eval, root, selector.get(), count,
                           s.seed, threads);
  search.choose();
  m_timedOut = search.finishGuards();
  if (m_statistics != nullptr) CV::writeTimeoutInformation(m_timedOut, m_statistics);
  m_hasOptimal = search.hasOptimal();
  if (m_hasOptimal) {
    m_optimal->resize(0);
    search.saveOptimalParameter(m_optimal, 3);
    m_tables.params->resize(0);
    search.saveOptimalParameter(m_tables.params, 7);
    if (m_statistics != nullptr)
      CV::writeOptimalParameterResult(search.optimalResult(), s.evaluationMetric, repeats, m_statistics);
  }
  if (m_statistics != nullptr)
    CV::writeStatisticsJson(search.results(), s.evaluationMetric, repeats, m_statistics, 1000);
}

}  // namespace LOGR
}  // namespace ZFN_KIB

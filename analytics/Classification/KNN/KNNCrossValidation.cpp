#include "Classification/KNN/KNNCrossValidation.h"

#include <algorithm>
#include <climits>

#include <KoltCommonObjects/InternalTable.h>
#include <KoltTypes/KoltTypes.h>
#include <qtk/smartptr_handle.h>

#include "Classification/KNN/KNNModelAdapter.h"
#include "Utilities/CrossValidation/ParameterSearch.h"
#include "Utilities/CrossValidation/SearchRegistration.h"
#include "services/DataTableView.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {
namespace KNN {

static_assert(sizeof(std::size_t) == sizeof(std::uint64_t), "row positions are 64-bit");

namespace {

using KoltCommonObjects::InternalTable;

std::string knnCvName(const qtk::string& s) { return std::string(s.data(), s.size()); }

template <class T>
std::function<bool(const std::vector<T>&)> allValues(bool (*ok)(T)) {
  return [ok](const std::vector<T>& v) { return std::all_of(v.begin(), v.end(), ok); };
}

// The data table without its ID, dependent first, ATTRIBUTE_NUM attributes.
void shapeTable(InternalTable* t, const InternalTable* params) {
  KibParameters<int> ip(params);
  KibParameters<qtk::string> sp(params);
  ip.registerParameter("HAS_ID", 1, new rangeChecker<int>(0, 1, true, true));
  const bool hasId = ip["HAS_ID"] == 1;
  std::string idName;
  if (hasId && t->getColumnCount() > 0) {
    idName = knnCvName(t->getColumn(0)->getName());
    t->removeColumn(0);
  }
  if (sp.checkItem("DEPENDENT_VARIABLE")) {
    sp.registerParameter("DEPENDENT_VARIABLE");
    const std::string dep = knnCvName(sp["DEPENDENT_VARIABLE"]);
    if (hasId && dep == idName) CV::throwInvalidParameter(dep + " is ID column");
    const std::size_t at = t->findColumnIndex(dep);
    if (at == InternalTable::npos || at >= t->getColumnCount()) CV::throwInvalidParameter(dep + " is not found");
    for (std::size_t c = at; c > 0; --c) t->swapColumns(c - 1, c);
  }
  const int available = static_cast<int>(t->getColumnCount()) - 1;
  ip.registerParameter("ATTRIBUTE_NUM", available, new rangeChecker<int>(1, INT_MAX, true, true));
  const int attributes = ip["ATTRIBUTE_NUM"];
  if (attributes > available) CV::throwInvalidParameter("ATTRIBUTE_NUM is invalid");
  while (static_cast<int>(t->getColumnCount()) > attributes + 1) t->removeColumn(t->getColumnCount() - 1);
  const std::uint64_t rows = t->getColumnCount() == 0 ? 0 : t->getColumn(0)->size64();
  if (rows == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", t->getName());
  for (std::size_t c = 0; c < t->getColumnCount(); ++c)
    if (t->getColumn(c)->size64() != rows || t->getColumn(c)->hasNulls())
      KIB_RAISE(ERR_KIB_COMM_NULL_VALUES_IN_TABLE, "COL", t->getColumn(c)->getName(), "TAB", t->getName());
}

bool positive(int v) { return v > 0; }
bool nonNegative(double v) { return v >= 0.0; }
bool positiveD(double v) { return v > 0.0; }
bool zeroOrOne(int v) { return v == 0 || v == 1; }

}  // namespace

KNNCrossValidation::Cfg::Model KNNCrossValidation::Cfg::train(const LoadArgs& data, const std::size_t* first,
                                                              const std::size_t* last, const InternalTable* params,
                                                              const TrainArgs& args, std::size_t) {
  const auto count = static_cast<std::uint64_t>(last - first);
  ModelTrainer_param param;
  param.readParameters(params, count);
  const int votingSwitch = readVotingSwitch(params, args.functionality);
  const AttrData& a = data.data->attributes;
  auto model = qtk::make_smart<KNN::Model>(*data.allocator, a.rows, count, a.numContinuous, a.numCategorical, param,
                                           reinterpret_cast<const std::uint64_t*>(first), *data.allocator);
  model->setDependent(args.functionality, &data.data->classCodes, &data.data->values, votingSwitch);
  return model;
}

double KNNCrossValidation::Cfg::evaluate(const Model& model, const LoadArgs& data, const std::size_t* first,
                                         const std::size_t* last, const EvaluateArgs& args, std::size_t threads) {
  const auto n = static_cast<std::uint64_t>(last - first);
  const KnnVector<double> predicted =
      model->predict(data.data->attributes.rows, n, nullptr, static_cast<std::uint32_t>(threads == 0 ? 1 : threads),
                     reinterpret_cast<const std::uint64_t*>(first), *data.allocator);
  if (args.functionality == REGRESSION) {
    if (args.metric != CV::METRIC_RMSE) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "not supported evaluation metric");
    const CV::RemapIterator<const double*> actual(data.data->values.data(), first);
    return CV::RmseMeasure<CV::RemapIterator<const double*>, const double*>()(actual, predicted.data(), n, 1, 1, 1);
  }
  std::vector<int> actual(n), guessed(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    actual[i] = data.data->classCodes[first[i]];
    guessed[i] = static_cast<int>(predicted[i]);
  }
  if (args.metric == CV::METRIC_ACCURACY)
    return CV::AccuracyMeasure<const int*, const int*>()(actual.data(), guessed.data(), n, 1, 1);
  if (args.metric == CV::METRIC_F1_SCORE)
    return CV::FScoreMeasure<const int*, const int*>(1.0, *data.allocator)(actual.data(), guessed.data(), n, 1, 1);
  KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "not supported evaluation metric");
}

void KNNCrossValidation::execute() {
  KIB_TRACE(TRACE_KIB_KNN, 3) << "KNNCrossValidation::execute begin";
  KIBSubAllocator sub("KIBKNNCVAllocator");
  // a value that is not finite would be a neighbour of every row of the
  // other folds at distance NaN: refused, naming its column and row
  TableVerifier("[IdS][IdS]+").refuseNonFinite().verify(m_data);
  TableVerifier verifier("SIdS");
  verifier.verify(m_params);
  verifier.setRegExp("SS");
  verifier.verify(m_statistics);
  verifier.setRegExp("SIdS");
  verifier.verify(m_optimal);

  qtk::smartptr_handle<InternalTable> shaped;
  shaped.adopt(m_data->clone());
  if (!shaped) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", std::string("copying the input table failed"));
  InternalTable* t = shaped.get();
  shapeTable(t, m_params);

  // Parameters, in the order that fixes which message comes first.
  KibParameters<int> ip(m_params);
  KibParameters<double> dp(m_params);
  KibParameters<qtk::string> sp(m_params);
  CV::CandidateMap candidates;
  ip.registerParameter("METHOD", 0, new rangeChecker<int>(0, 1, true, true));
  candidates["METHOD"] = std::make_unique<CV::CandidateFixedParameter<int>>("METHOD", ip["METHOD"]);
  ip.registerParameter("FUNCTIONALITY", 0, new rangeChecker<int>(0, 1, true, true));
  const Functionality functionality = ip["FUNCTIONALITY"] != 0 ? REGRESSION : CLASSIFICATION;
  std::uint32_t threads = 1;
  if (dp.checkItem("THREAD_RATIO")) {
    dp.registerParameter("THREAD_RATIO", 0.0);
    const double r = dp["THREAD_RATIO"];
    if (r >= 0.0 && r <= 1.0) {
      threads = static_cast<std::uint32_t>(static_cast<double>(getSysNumsCore()) * r);
      if (threads == 0) threads = 1;
    }
  }
  const std::size_t cols = t->getColumnCount();
  std::vector<std::uint8_t> flags(cols, 0);
  std::vector<int> types(cols);
  Utility::DataTableAdaptView view(t);
  for (std::size_t c = 0; c < cols; ++c) types[c] = view.getColumnValueType(c);
  if (sp.getArgValues("CATEGORICAL_VARIABLE"))
    for (const auto& name : sp.getParameterVec("CATEGORICAL_VARIABLE")) {
      const std::size_t c = t->findColumnIndex(std::string_view(name.data(), name.size()));
      if (c < cols && types[c] == KoltTypes::TYPE_INT) flags[c] = 1;
    }
  if (functionality == CLASSIFICATION) {
    if (types[0] == KoltTypes::TYPE_INT) flags[0] = 1;
    if (types[0] == KoltTypes::TYPE_DOUBLE)
      CV::throwInvalidParameter("dependent variable type does not match functionality");
  } else if (!(types[0] == KoltTypes::TYPE_DOUBLE || (types[0] == KoltTypes::TYPE_INT && flags[0] == 0))) {
    CV::throwInvalidParameter("dependent variable type does not match functionality");
  }
  const CV::SearchSettings cv = CV::getParameters(m_params, nullptr);
  if (cv.resamplingMethod == 0) CV::throwInvalidParameter("RESAMPLING_METHOD is invalid");
  if (functionality == REGRESSION) {
    if (cv.evaluationMetric != CV::METRIC_RMSE) CV::throwInvalidParameter("EVALUATION_METRIC is invalid");
    if (cv.stratified) CV::throwInvalidParameter("RESAMPLING_METHOD is invalid");
  } else if (cv.evaluationMetric != CV::METRIC_ACCURACY && cv.evaluationMetric != CV::METRIC_F1_SCORE) {
    CV::throwInvalidParameter("EVALUATION_METRIC is invalid");
  }
  const CV::ParameterSearchStrategy strategy = cv.searchStrategy;
  CV::registerSearchParameterValuesOrRange<int>(
      "K_NEAREST_NEIGHBOURS", strategy, sp, ip,
      [](KibParameters<int>& p) { p.registerParameter("K_NEAREST_NEIGHBOURS", 1); }, allValues<int>(positive),
      [](const CV::ParameterRange<int>& r) { return r.min > 0; }, candidates);
  CV::registerSearchParameterValuesOrRange<double>(
      "CATEGORY_WEIGHTS", strategy, sp, dp,
      [](KibParameters<double>& p) { p.registerParameter("CATEGORY_WEIGHTS", 0.707); }, allValues<double>(nonNegative),
      [](const CV::ParameterRange<double>& r) { return r.min >= 0.0; }, candidates);
  const std::string votingName = functionality == CLASSIFICATION ? "VOTING_TYPE" : "AGGREGATE_TYPE";
  CV::registerSearchParameterValues<int>(
      votingName, strategy, sp, ip, [votingName](KibParameters<int>& p) { p.registerParameter(votingName, 1); },
      allValues<int>(zeroOrOne), candidates);
  auto [levels, single] = CV::readSearchParameterValues<int>(
      "DISTANCE_LEVEL", strategy, sp, ip, [](KibParameters<int>& p) { p.registerParameter("DISTANCE_LEVEL", 2); });
  if (std::find(levels.begin(), levels.end(), 5) != levels.end())
    CV::throwInvalidParameter("values of DISTANCE_LEVEL is invalid");
  const auto minkowski = std::find(levels.begin(), levels.end(), 3);
  const bool withMinkowski = minkowski != levels.end();
  if (withMinkowski) levels.erase(minkowski);
  if (!levels.empty()) {
    if (single)
      candidates["DISTANCE_LEVEL"] = std::make_unique<CV::CandidateFixedParameter<int>>("DISTANCE_LEVEL", levels[0]);
    else
      candidates["DISTANCE_LEVEL"] = std::make_unique<CV::CandidateDiscreteParameter<int>>("DISTANCE_LEVEL", levels);
  }
  if (withMinkowski) {
    if (single)
      candidates["DISTANCE_LEVEL_MINKOW"] = std::make_unique<CV::CandidateFixedParameter<int>>("DISTANCE_LEVEL", 3);
    else
      candidates["DISTANCE_LEVEL_MINKOW"] =
          std::make_unique<CV::CandidateDiscreteParameter<int>>("DISTANCE_LEVEL", std::vector<int>{3});
    CV::registerSearchParameterValuesOrRange<double>(
        "MINKOWSKI_POWER", strategy, sp, dp,
        [](KibParameters<double>& p) { p.registerParameter("MINKOWSKI_POWER", 3.0); }, allValues<double>(positiveD),
        [](const CV::ParameterRange<double>& r) { return r.min > 0.0; }, candidates);
  }

  // The candidate tree, bottom-up: distance groups, K, weight, voting, METHOD.
  std::vector<std::unique_ptr<CV::ParameterGroup>> groups;
  auto group = [&](const char* key, std::vector<const CV::ParameterGroup*> successors) {
    groups.push_back(std::make_unique<CV::ParameterGroup>(candidates.at(key).get(), std::move(successors)));
    return groups.back().get();
  };
  std::vector<const CV::ParameterGroup*> distances;
  if (candidates.count("DISTANCE_LEVEL") != 0) distances.push_back(group("DISTANCE_LEVEL", {}));
  if (candidates.count("DISTANCE_LEVEL_MINKOW") != 0)
    distances.push_back(group("DISTANCE_LEVEL_MINKOW", {group("MINKOWSKI_POWER", {})}));
  const CV::ParameterGroup* root = group(
      "METHOD", {group(votingName.c_str(), {group("CATEGORY_WEIGHTS", {group("K_NEAREST_NEIGHBOURS", distances)})})});

  std::unique_ptr<CV::ParameterSelector> selector;
  std::size_t count = root->count();
  if (strategy == 2) {
    selector = std::make_unique<CV::RandomParameterSelector>(cv.seed);
    count = cv.randomSearchTimes;
  } else {
    selector = std::make_unique<CV::SequentialParameterSelector>();
  }

  CV::ParameterMultipleSearch<Cfg> search(sub.get());
  if (cv.evaluationMetric == CV::METRIC_RMSE)
    search.setEvaluateResultCmp([](const double& best, const double& candidate) { return best > candidate; });
  const std::size_t perCandidate = cv.resamplingMethod == 1 ? cv.foldNum * cv.repeatTimes : cv.repeatTimes;
  search.startGuards(cv.timeout, m_progress, perCandidate * count);
  const qtk::smart_ptr<TrainingData> data = loadTrainingData(view, flags, functionality, sub.get());
  const Cfg::LoadArgs load{data.get(), &sub.get()};
  const Cfg::TrainArgs trainArgs{functionality};
  const Cfg::EvaluateArgs evalArgs{cv.evaluationMetric, functionality};
  const std::uint64_t strat = cv.stratified ? 0 : view.getNumColumns();
  if (cv.resamplingMethod == 1)
    search.kFoldSearch(view, strat, cv.foldNum, cv.repeatTimes, &load, &trainArgs, &evalArgs, root, selector.get(),
                       count, cv.seed, threads);
  else
    search.bootstrapSearch(view, strat, cv.repeatTimes, &load, &trainArgs, &evalArgs, root, selector.get(), count,
                           cv.seed, threads);
  search.choose();
  const bool timedOut = search.finishGuards();
  CV::writeTimeoutInformation(timedOut, m_statistics);
  if (search.hasOptimal()) {
    m_optimal->resize(0);
    search.saveOptimalParameter(m_optimal, 3);
    CV::writeOptimalParameterResult(search.optimalResult(), cv.evaluationMetric, cv.repeatTimes, m_statistics);
  }
  CV::writeStatisticsJson(search.results(), cv.evaluationMetric, cv.repeatTimes, m_statistics, 1000);
  KIB_TRACE(TRACE_KIB_KNN, 3) << "KNNCrossValidation::execute end";
}

}  // namespace KNN
}  // namespace ZFN_KIB

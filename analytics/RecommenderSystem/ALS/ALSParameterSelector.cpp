/*
 * Searches for the ALS parameters with the lowest error under resampling. run calls initialize,
 * which reads the search settings and enters one candidate per parameter, whether fixed, ranged or
 * listed, in m_candidates and m_order. It then chains the candidates into groups, puts the mapped
 * ratings into a table and lets the CV search load, train and evaluate through the static
 * functions of ALSPrmSlcCfg. A winning parameter set replaces m_param, and the results go to
 * whichever output tables were given. Without a resampling method run returns at once and m_param
 * stays as constructed.
 */
#include "RecommenderSystem/ALS/ALSParameterSelector.h"

#include <cmath>
#include <limits>
#include <type_traits>
#include <vector>

#include <KoltCommonObjects/InternalTable.h>
#include <KoltTypes/KoltTypes.h>
#include <qtk/smartptr_handle.h>

#include "services/DataTableView.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"
#include "RecommenderSystem/ALS/ALSModelEvaluator.h"
#include "RecommenderSystem/ALS/ALSModelTrainer.h"
#include "Utilities/CrossValidation/ParameterSearch.h"

namespace ZFN_KIB {

namespace {

[[noreturn]] void alsPrmslcRaise(const std::string& text) {
  KIB_TRACE(TRACE_KIB_ALS, 1) << text;
  KIB_RAISE(ERR_KIB_ALS_PRMSLC_ERROR, "ERROR", text);
}

}  // namespace

// Load option 1: each fold's training matrices, evaluation indices and
// ratings are loaded once, before the fold's tasks; the tasks only read them.
template <class RType>
struct ALSParameterSelector<RType>::ALSPrmSlcCfg {
  static constexpr int LoadOption = 1;
  using Loader = ALSDataLoader<RType>;
  // The user and item counts, and the search's allocator the loads use.
  struct LoadArgs : Loader::LoadArgs {
    // Carried with the arguments because the load functions are static and cannot reach the
    // selector's members. run must set it before the search starts, as the loads dereference it.
    qtk::allocator* allocator = nullptr;
  };
  using TrainArgs = std::int32_t;
  using EvaluateArgs = std::int32_t;
  using Model = std::unique_ptr<ALSModel<RType>>;

  static std::unique_ptr<typename Loader::TrainData> loadTrainData(const DataTableViewBase& v, const LoadArgs* a) {
    return Loader(*a->allocator).loadTrainData(v, *a);
  }
  static std::unique_ptr<typename Loader::PredictData> loadPredictData(const DataTableViewBase& v, const LoadArgs* a) {
    return Loader(*a->allocator).loadPredictData(v, *a);
  }
  static std::unique_ptr<typename Loader::CompareData> loadCompareData(const DataTableViewBase& v, const LoadArgs* a) {
    return Loader(*a->allocator).loadCompareData(v, *a);
  }
  // The third argument is ignored, as is its counterpart in evaluate: all the settings come from
  // the params table.
  static Model train(const typename Loader::TrainData& d, const KoltCommonObjects::InternalTable* params,
                     const TrainArgs&, std::size_t threads) {
    return ALSModelTrainer<RType>()(d, params, threads);
  }
  static double evaluate(const Model& m, const typename Loader::PredictData& p, const typename Loader::CompareData& c,
                         const EvaluateArgs&, std::size_t threads) {
    return ALSModelEvaluator<RType>()(*m, p, c, threads);
  }
};

// m_param starts with the values of the given table, and run replaces it only when the search
// finds an optimum.
template <class RType>
ALSParameterSelector<RType>::ALSParameterSelector(const ALSRatingRows& rows, int nUser, int nItem,
                                                  const KoltCommonObjects::InternalTable* params,
                                                  qtk::allocator& allocator)
    : m_rows(rows), m_nUser(nUser), m_nItem(nItem), m_params(params), m_allocator(allocator), m_param(params) {}

template <class RType>
ALSParameterSelector<RType>::~ALSParameterSelector() = default;

// Enters a range or a value list as the candidate for this parameter and returns true. False means
// that neither applies, and the caller then registers a fixed value in its place.
template <class RType>
template <class T>
bool ALSParameterSelector<RType>::readParameterRange(const std::string& name) {
  // Without a search strategy the range and value entries are not even looked up, so the parameter
  // is taken as fixed.
  if (m_settings.searchStrategy == 0) return false;
  KibParameters<qtk::string> sp(m_params);
  KibParameters<T> tp(m_params);
  const std::string rangeName = name + "_RANGE", valuesName = name + "_VALUES";
  // The plain name is looked up both as type T and as text, so either form conflicts with a range
  // or a list.
  const bool plain = tp.checkItem(name) || sp.checkItem(name);
  const bool range = sp.checkItem(rangeName), values = sp.checkItem(valuesName);
  if (int(plain) + int(range) + int(values) > 1)
    alsPrmslcRaise("Only one of " + name + ", " + rangeName + ", and " + valuesName + " can exist.");
  if (range) {
    sp.registerParameter(rangeName);
    const std::string text(sp[rangeName].data(), sp[rangeName].size());
    CV::ParameterRange<T> r = CV::extractRange<T>(text);
    if (m_settings.searchStrategy == 1 && !r.hasStep)
      alsPrmslcRaise("Step must be provided in " + rangeName + " for grid search.");
    // Random search takes the full width as its step, replacing any step given: a range from 2 to
    // 10 gets 8. When max is not above min the step is 1, which keeps it from being zero or
    // negative.
    if (m_settings.searchStrategy == 2) r.step = r.max > r.min ? static_cast<T>(r.max - r.min) : static_cast<T>(1);
    m_candidates[name] = std::make_unique<CV::CandidateContinuousParameter<T>>(name, r.min, r.max, r.step);
    m_order.push_back(name);
    return true;
  }
  if (values) {
    sp.registerParameter(valuesName);
    const std::string text(sp[valuesName].data(), sp[valuesName].size());
    m_candidates[name] = std::make_unique<CV::CandidateDiscreteParameter<T>>(name, CV::extractValues<T>(text));
    m_order.push_back(name);
    return true;
  }
  return false;
}

template <class RType>
bool ALSParameterSelector<RType>::initialize() {
  m_settings = CV::getParameters(m_params, nullptr);
  // Leaves before any candidate is entered, and run then stops too. The checks below therefore
  // apply only when resampling was asked for.
  if (m_settings.resamplingMethod == 0) return false;
  if (m_settings.stratified) alsPrmslcRaise("Invalid RESAMPLING_METHOD: stratify is not supported.");
  if (m_settings.evaluationMetric != CV::METRIC_RMSE)
    alsPrmslcRaise("Invalid EVALUATION_METRIC: only RMSE is supported.");
  KibParameters<int> ip(m_params);
  KibParameters<double> dp(m_params);
  dp.registerParameter("THREAD_RATIO", 0.0);
  const double ratio = dp["THREAD_RATIO"];
  // The share of cores is rounded up: a ratio of 0.3 on 8 cores gives 2.4 and so 3 threads. A
  // ratio of 0 or one outside the range up to 1 gives a single thread.
  m_searchThreads = (ratio > 0.0 && ratio <= 1.0) ? static_cast<std::size_t>(std::ceil(getSysNumsCore() * ratio)) : 1;
  if (m_searchThreads == 0) m_searchThreads = 1;
  // Reads one parameter with its default and range check and enters it as a candidate with a
  // single value, so that fixed parameters sit in the same chain as the searched ones.
  auto fixedInt = [&](const char* name, int def, ParameterChecker<int>* check) {
    ip.registerParameter(name, def, check);
    m_candidates[name] = std::make_unique<CV::CandidateFixedParameter<int>>(name, ip[name]);
    m_order.push_back(name);
  };
  auto fixedDouble = [&](const char* name, double def, ParameterChecker<double>* check) {
    // A null check registers the value without a range test. THREAD_RATIO uses this, since an
    // out-of-range ratio falls back to one thread above and is not an error.
    if (check != nullptr)
      dp.registerParameter(name, def, check);
    else
      dp.registerParameter(name, def);
    m_candidates[name] = std::make_unique<CV::CandidateFixedParameter<double>>(name, dp[name]);
    m_order.push_back(name);
  };
  fixedDouble("THREAD_RATIO", 0.0, nullptr);
  fixedInt("PARALLEL_BLOCK_SIZE", 1, new btChecker<int>(1, true));
  fixedInt("SEED", 0, new btChecker<int>(0, true));
  fixedInt("MAX_ITERATION", 20, new btChecker<int>(1, true));
  fixedDouble("EXIT_THRESHOLD", 0.0, new btChecker<double>(0.0, true));
  fixedInt("EXIT_INTERVAL", 5, new btChecker<int>(1, true));
  fixedInt("IMPLICIT_TRAIN", 0, new rangeChecker<int>(0, 1, true, true));
  fixedInt("LINEAR_SYSTEM_SOLVER", 0, new rangeChecker<int>(0, 1, true, true));
  fixedInt("CG_MAX_ITERATION", 3, new btChecker<int>(1, true));
  fixedDouble("CG_EXIT_THRESHOLD", 1e-8, new btChecker<double>(0.0, true));
  // Can be read only now that fixedInt has registered IMPLICIT_TRAIN.
  const bool implicit = ip["IMPLICIT_TRAIN"] == 1;
  // The fixed form is entered only if no range or list was, so the name gets into m_order once and
  // a searched candidate is not overwritten.
  if (!readParameterRange<int>("FACTOR_NUMBER")) fixedInt("FACTOR_NUMBER", 8, new btChecker<int>(1, true));
  if (!readParameterRange<double>("REGULARIZATION"))
    fixedDouble("REGULARIZATION", 0.01, new rangeChecker<double>(0.0, std::numeric_limits<double>::max(), true, true));
  // ALPHA joins the search only for implicit feedback; otherwise its range and list entries are
  // neither read nor checked.
  if (implicit && !readParameterRange<double>("ALPHA"))
    fixedDouble("ALPHA", 1.0, new rangeChecker<double>(0.0, std::numeric_limits<double>::max(), true, true));
  return true;
}

template <class RType>
void ALSParameterSelector<RType>::run(KoltCommonObjects::InternalTable* statistics,
                                      KoltCommonObjects::InternalTable* cvParameters,
                                      tulm::ZFNProgressIndicator* progress) {
  if (!initialize()) return;
  // One group per candidate, each the successor of the next; the last is the root.
  std::vector<std::unique_ptr<CV::ParameterGroup>> groups;
  for (const std::string& name : m_order) {
    std::vector<const CV::ParameterGroup*> next;
    // Each group points to the one made before it, so the last reaches them all. The raw pointers
    // stay valid when the vector grows, because the groups live on the heap, but groups must
    // outlive the search.
    if (!groups.empty()) next.push_back(groups.back().get());
    groups.push_back(std::make_unique<CV::ParameterGroup>(m_candidates.at(name).get(), std::move(next)));
  }
  // The list cannot be empty here: whenever initialize returns true it has entered several fixed
  // parameters.
  const CV::ParameterGroup& root = *groups.back();
  std::unique_ptr<CV::ParameterSelector> selector;
  if (m_settings.searchStrategy == 2)
    selector = std::make_unique<CV::RandomParameterSelector>(m_settings.seed);
  else
    selector = std::make_unique<CV::SequentialParameterSelector>();
  // Random search tries as many parameter sets as the settings ask for; otherwise the chain of
  // groups gives the number.
  const std::size_t count =
      m_settings.searchStrategy == 2 ? static_cast<std::size_t>(m_settings.randomSearchTimes) : root.count();
  const auto repeats = static_cast<std::size_t>(m_settings.repeatTimes);
  const bool kFold = m_settings.resamplingMethod == 1;
  const std::uint64_t rows = m_rows.size();
  // With 5 folds and 4 rows some fold would have no row to evaluate on. Bootstrap has no folds and
  // skips this test.
  if (kFold && m_settings.foldNum > rows)
    alsPrmslcRaise(
        "Not enough data for resampling: FOLD_NUM should be no larger than number of valid samples. FOLD_NUM: " +
        std::to_string(m_settings.foldNum) + ", number of valid samples: " + std::to_string(rows) + ".");
  const std::size_t folds = kFold ? static_cast<std::size_t>(m_settings.foldNum) : 1;

  // The mapped rows as a table the folds are views of: user index, item
  // index, rating (RType); one stratum, and the target range is the empty
  // range at the rating column, which the comparison data read.
  qtk::smartptr_handle<KoltCommonObjects::InternalTable> mapped;
  mapped.adopt(KoltCommonObjects::InternalTable::create("PREPROCESSED_DATA"));
  const auto addColumn = [&](const char* name, int type, const void* values, std::size_t bytes) {
    KoltCommonObjects::ColumnBase* c = KoltCommonObjects::ColumnBase::create(name, KoltTypes::TypeDefinition(type));
    c->resize(rows);
    if (rows > 0 && !c->setNative(0, rows, values, bytes)) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR);
    mapped->addColumnNoAddRef(c);
  };
  // The order of these calls fixes the column positions: user 0, item 1 and rating 2, the last
  // being what kRatingColumn refers to.
  addColumn("MAPED_USER", KoltTypes::TYPE_INT, m_rows.users.data(), sizeof(int));
  addColumn("MAPED_ITEM", KoltTypes::TYPE_INT, m_rows.items.data(), sizeof(int));
  if constexpr (std::is_same_v<RType, std::int32_t>) {
    // integer ratings are exact in the mapped rows' doubles
    qtk::vector<std::int32_t> ratings(m_rows.ratings.begin(), m_rows.ratings.end(), m_allocator);
    addColumn("RATING", KoltTypes::TYPE_INT, ratings.data(), sizeof(std::int32_t));
  } else {
    addColumn("RATING", KoltTypes::TYPE_DOUBLE, m_rows.ratings.data(), sizeof(double));
  }
  Utility::DataTableAdaptView view(mapped.get());
  // One past the last column index, here 3, so it names no column and stands for the absence of a
  // stratum column.
  const std::uint64_t noStrata = mapped->getColumnCount();
  constexpr std::size_t kRatingColumn = 2;

  typename ALSPrmSlcCfg::LoadArgs load;
  // The counts are those of the full data, the same for every fold, even if a fold lacks some
  // users or items.
  load.users = m_nUser;
  load.items = m_nItem;
  load.allocator = &m_allocator;
  const std::int32_t unused = 0;
  CV::ParameterMultipleSearch<ALSPrmSlcCfg> search(m_allocator);
  // True when the candidate's error is strictly lower, as with 0.9 against 0.8. Equal scores give
  // false, and so does a NaN candidate, because comparisons with NaN are false.
  search.setEvaluateResultCmp([](const double& best, const double& candidate) { return best > candidate; });
  // The last argument is the total number of tasks: 12 parameter sets, 5 folds and 2 repeats make
  // 120. Bootstrap counts as one fold.
  search.startGuards(m_settings.timeout, progress, count * folds * repeats);
  if (kFold)
    search.kFoldSearch(view, noStrata, kRatingColumn, kRatingColumn, folds, repeats, &load, &unused, &unused, &root,
                       selector.get(), count, m_settings.seed, m_searchThreads);
  else
    search.bootstrapSearch(view, noStrata, kRatingColumn, kRatingColumn, repeats, &load, &unused, &unused, &root,
                           selector.get(), count, m_settings.seed, m_searchThreads);
  search.choose();
  // Taken before the output is written, since the statistics report whether the search timed out.
  m_timedOut = search.finishGuards();
  // The winner passes through a temporary table because ALSModelParameter is built from one.
  // Without an optimum m_param keeps its earlier values.
  if (search.hasOptimal()) {
    qtk::smartptr_handle<KoltCommonObjects::InternalTable> chosen;
    chosen.adopt(CV::createParameterTable());
    search.saveOptimalParameter(chosen.get(), 7);
    m_param = ALSModelParameter(chosen.get());
  }
  // The table is optional. The timeout entry and the results gathered are written even without an
  // optimum; only the optimal parameter entry depends on one.
  if (statistics != nullptr) {
    CV::writeTimeoutInformation(m_timedOut, statistics);
    if (search.hasOptimal())
      CV::writeOptimalParameterResult(search.optimalResult(), CV::METRIC_RMSE, repeats, statistics);
    CV::writeStatisticsJson(search.results(), CV::METRIC_RMSE, repeats, statistics, 1000);
  }
  // Without a search strategy each parameter had a single value, so there is no selection to
  // report and the table is left untouched.
  if (m_settings.searchStrategy != 0 && search.hasOptimal() && cvParameters != nullptr)
    search.saveOptimalParameter(cvParameters, 3);
}

template class ALSParameterSelector<std::int32_t>;
template class ALSParameterSelector<double>;

}  // namespace ZFN_KIB

#include "RecommenderSystem/ALS/ALSParameterSelector.h"

#include <cmath>
#include <vector>

#include <KoltCommonObjects/InternalTable.h>
#include <KoltTypes/KoltTypes.h>
#include <qtk/smartptr_handle.h>

#include "services/DataTableView.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"
#include "Utilities/CrossValidation/ParameterSearch.h"

namespace ZFN_KIB {

namespace {

[[noreturn]] void alsPrmslcRaise(const std::string& text) {
  KIB_TRACE(TRACE_KIB_ALS, 1) << text;
  KIB_RAISE(ERR_KIB_ALS_PRMSLC_ERROR, "ERROR", text);
}

struct ALSFoldData {
  const ALSRatingRows* rows = nullptr;
  int nUser = 0;
  int nItem = 0;
  qtk::allocator* allocator = nullptr;
};

// A trained fold model with the rating matrix it was trained on.
struct ALSFoldModel {
  std::unique_ptr<ALSRatingMatrix> ratings;
  std::unique_ptr<ALSModel<double>> model;
};

struct ALSSearchConfig {
  using LoadArgs = ALSFoldData;
  using TrainArgs = int;
  using EvaluateArgs = int;
  using Model = ALSFoldModel;
  static constexpr int LoadOption = 0;

  static Model train(const LoadArgs& data, const std::size_t* begin, const std::size_t* end,
                     const KoltCommonObjects::InternalTable* params, const TrainArgs&, std::size_t threads) {
    ALSModelParameter p(params);
    p.threadNumber = static_cast<int>(std::max<std::size_t>(1, threads));
    p.quietTrace = true;
    const std::vector<std::size_t> rows(begin, end);
    Model m;
    m.ratings = std::make_unique<ALSRatingMatrix>();
    buildALSRatingMatrix(*data.rows, &rows, data.nUser, data.nItem, p.implicitTrain, *m.ratings);
    m.model = std::make_unique<ALSModel<double>>(m.ratings->rowMajor, m.ratings->colMajor, p, *data.allocator);
    m.model->train();
    return m;
  }

  static double evaluate(const Model& m, const LoadArgs& data, const std::size_t* begin, const std::size_t* end,
                         const EvaluateArgs&, std::size_t threads) {
    const auto n = static_cast<std::size_t>(end - begin);
    if (n == 0) CV::throwInternalError("not enough data for resampling");
    std::vector<int> users(n), items(n);
    for (std::size_t k = 0; k < n; ++k) {
      users[k] = data.rows->users[begin[k]];
      items[k] = data.rows->items[begin[k]];
    }
    const qtk::vector<double> predicted =
        m.model->predict(users.data(), items.data(), static_cast<int>(n), static_cast<int>(threads), *data.allocator);
    const ALSModelParameter& p = m.model->getParameter();
    double sum = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
      const double r = data.rows->ratings[begin[k]];
      const double x = predicted[k];
      if (!p.implicitTrain) {
        sum += (r - x) * (r - x);
      } else {
        const double pref = r > 0 ? 1.0 : 0.0;
        sum += (1.0 + p.alpha * std::abs(r)) * (pref - x) * (pref - x);
      }
    }
    return std::sqrt(sum / static_cast<double>(n));
  }
};

}  // namespace

ALSParameterSelector::ALSParameterSelector(const ALSRatingRows& rows, int nUser, int nItem,
                                           const KoltCommonObjects::InternalTable* params, qtk::allocator& allocator)
    : m_rows(rows), m_nUser(nUser), m_nItem(nItem), m_params(params), m_allocator(allocator), m_param(params) {}

ALSParameterSelector::~ALSParameterSelector() = default;

template <class T>
bool ALSParameterSelector::readParameterRange(const std::string& name) {
  if (m_settings.searchStrategy == 0) return false;
  KibParameters<qtk::string> sp(m_params);
  KibParameters<T> tp(m_params);
  const std::string rangeName = name + "_RANGE", valuesName = name + "_VALUES";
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

bool ALSParameterSelector::initialize() {
  m_settings = CV::getParameters(m_params, nullptr);
  if (m_settings.resamplingMethod == 0) return false;
  if (m_settings.stratified) alsPrmslcRaise("Invalid RESAMPLING_METHOD: stratify is not supported.");
  if (m_settings.evaluationMetric != CV::METRIC_RMSE)
    alsPrmslcRaise("Invalid EVALUATION_METRIC: only RMSE is supported.");
  KibParameters<int> ip(m_params);
  KibParameters<double> dp(m_params);
  dp.registerParameter("THREAD_RATIO", 0.0);
  const double ratio = dp["THREAD_RATIO"];
  m_searchThreads = (ratio > 0.0 && ratio <= 1.0) ? static_cast<std::size_t>(std::ceil(getSysNumsCore() * ratio)) : 1;
  if (m_searchThreads == 0) m_searchThreads = 1;
  auto fixedInt = [&](const char* name, int def, ParameterChecker<int>* check) {
    ip.registerParameter(name, def, check);
    m_candidates[name] = std::make_unique<CV::CandidateFixedParameter<int>>(name, ip[name]);
    m_order.push_back(name);
  };
  auto fixedDouble = [&](const char* name, double def, ParameterChecker<double>* check) {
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
  const bool implicit = ip["IMPLICIT_TRAIN"] == 1;
  if (!readParameterRange<int>("FACTOR_NUMBER")) fixedInt("FACTOR_NUMBER", 8, new btChecker<int>(1, true));
  if (!readParameterRange<double>("REGULARIZATION"))
    fixedDouble("REGULARIZATION", 0.01, new btChecker<double>(0.0, true));
  if (implicit && !readParameterRange<double>("ALPHA")) fixedDouble("ALPHA", 1.0, new btChecker<double>(0.0, true));
  return true;
}

void ALSParameterSelector::run(KoltCommonObjects::InternalTable* statistics,
                               KoltCommonObjects::InternalTable* cvParameters, tulm::ZFNProgressIndicator* progress) {
  if (!initialize()) return;
  // One group per candidate, each the successor of the next; the last is the root.
  std::vector<std::unique_ptr<CV::ParameterGroup>> groups;
  for (const std::string& name : m_order) {
    std::vector<const CV::ParameterGroup*> next;
    if (!groups.empty()) next.push_back(groups.back().get());
    groups.push_back(std::make_unique<CV::ParameterGroup>(m_candidates.at(name).get(), std::move(next)));
  }
  const CV::ParameterGroup& root = *groups.back();
  std::unique_ptr<CV::ParameterSelector> selector;
  if (m_settings.searchStrategy == 2)
    selector = std::make_unique<CV::RandomParameterSelector>(m_settings.seed);
  else
    selector = std::make_unique<CV::SequentialParameterSelector>();
  const std::size_t count =
      m_settings.searchStrategy == 2 ? static_cast<std::size_t>(m_settings.randomSearchTimes) : root.count();
  const auto repeats = static_cast<std::size_t>(m_settings.repeatTimes);
  const bool kFold = m_settings.resamplingMethod == 1;
  const std::uint64_t rows = m_rows.size();
  if (kFold && m_settings.foldNum > rows)
    alsPrmslcRaise(
        "Not enough data for resampling: FOLD_NUM should be no larger than number of valid samples. FOLD_NUM: " +
        std::to_string(m_settings.foldNum) + ", number of valid samples: " + std::to_string(rows) + ".");
  const std::size_t folds = kFold ? static_cast<std::size_t>(m_settings.foldNum) : 1;

  // The search reads only the row count of the mapped rows.
  qtk::smartptr_handle<KoltCommonObjects::InternalTable> mapped;
  mapped.adopt(KoltCommonObjects::InternalTable::create("PREPROCESSED_DATA"));
  KoltCommonObjects::ColumnBase* userColumn =
      KoltCommonObjects::ColumnBase::create("MAPED_USER", KoltTypes::TypeDefinition(KoltTypes::TYPE_INT));
  userColumn->resize(rows);
  if (rows > 0) userColumn->setNative(0, rows, m_rows.users.data(), sizeof(int));
  mapped->addColumnNoAddRef(userColumn);
  Utility::DataTableAdaptView view(mapped.get());
  const std::uint64_t noStrata = mapped->getColumnCount();

  const ALSFoldData load{&m_rows, m_nUser, m_nItem, &m_allocator};
  const int unused = 0;
  CV::ParameterMultipleSearch<ALSSearchConfig> search(m_allocator);
  search.setEvaluateResultCmp([](const double& best, const double& candidate) { return best > candidate; });
  search.startGuards(m_settings.timeout, progress, static_cast<std::int32_t>(count * folds * repeats));
  if (kFold)
    search.kFoldSearch(view, noStrata, folds, repeats, &load, &unused, &unused, &root, selector.get(), count,
                       m_settings.seed, m_searchThreads);
  else
    search.bootstrapSearch(view, noStrata, repeats, &load, &unused, &unused, &root, selector.get(), count,
                           m_settings.seed, m_searchThreads);
  search.choose();
  m_timedOut = search.finishGuards();
  if (search.hasOptimal()) {
    qtk::smartptr_handle<KoltCommonObjects::InternalTable> chosen;
    chosen.adopt(CV::createParameterTable());
    search.saveOptimalParameter(chosen.get(), 7);
    m_param = ALSModelParameter(chosen.get());
  }
  if (statistics != nullptr) {
    CV::writeTimeoutInformation(m_timedOut, statistics);
    if (search.hasOptimal())
      CV::writeOptimalParameterResult(search.optimalResult(), CV::METRIC_RMSE, repeats, statistics);
    CV::writeStatisticsJson(search.results(), CV::METRIC_RMSE, repeats, statistics, 1000);
  }
  if (m_settings.searchStrategy != 0 && search.hasOptimal() && cvParameters != nullptr)
    search.saveOptimalParameter(cvParameters, 3);
}

template bool ALSParameterSelector::readParameterRange<int>(const std::string&);
template bool ALSParameterSelector::readParameterRange<double>(const std::string&);

}  // namespace ZFN_KIB

/*
 * Chooses the model's settings by resampling. The run turns the settings into a chain of candidate
 * groups, codes all of DATA once, and lets the search core train and evaluate candidates on
 * subsets of sample positions through the static methods of the configuration struct. The
 * candidate with the lowest RMSE replaces the selector's own parameters and is written to the
 * result tables. Without a resampling method the run returns at once and the parameters stay as
 * read from the table.
 */
#include "RecommenderSystem/FRM/FRMParameterSelector.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <KoltCommonObjects/InternalTable.h>

#include "RecommenderSystem/FRM/FRMDataPreprocessor.h"
#include "RecommenderSystem/FRM/FRMModel.h"
#include "Utilities/CrossValidation/ParameterSearch.h"
#include "Utilities/CrossValidation/SearchRegistration.h"
#include "services/DataTableView.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

namespace {

// Borrowed pointers that every training and evaluation call receives; the coded data and the
// allocator must outlive the search.
struct FRMSearchData {
  const FRMData* data = nullptr;
  qtk::allocator* allocator = nullptr;  // the call's: the candidates' models live in it
};

// The search core's configuration: rows are sample positions of the coded
// DATA.
struct FRMPrmSlcCfg {
  using LoadArgs = const FRMSearchData*;
  using TrainArgs = int;
  using EvaluateArgs = int;
  using Model = qtk::smart_ptr<FRMModel>;
  static constexpr int LoadOption = 0;

  // Trains one candidate on one set of positions. The step size must be settled first because
  // trainCore_ takes it as an argument; pretuneStepsize returns a set LEARNING_RATE as it is and
  // otherwise runs its trials on these rows.
  static Model train(const LoadArgs& load, const std::size_t* begin, const std::size_t* end,
                     const KoltCommonObjects::InternalTable* params, const TrainArgs&, std::size_t threads) {
    const FRMModelParameter p(params);
    Model model = qtk::make_smart<FRMModel>(*load->allocator, *load->data, p, *load->allocator);
    model->suppressIterTrace();
    // A copy of its own is needed, since training permutes the positions and the range passed in
    // is read-only.
    FRMModel::Rows rows(begin, end, qtk::stl_allocator<std::uint64_t>(*load->allocator));
    const auto t = static_cast<std::uint32_t>(std::max<std::size_t>(threads, 1));
    const double step = model->pretuneStepsize(rows, t);
    model->trainCore_(rows, step, t, false, true);
    return model;
  }

  // Gives the RMSE over the held-out positions: errors of 3 and 4 yield sqrt(25 / 2), about 3.54.
  static double evaluate(const Model& model, const LoadArgs& load, const std::size_t* begin, const std::size_t* end,
                         const EvaluateArgs&, std::size_t threads) {
    const FRMModel::Rows rows(begin, end, qtk::stl_allocator<std::uint64_t>(*load->allocator));
    // An empty set would otherwise divide zero by zero below.
    if (rows.empty()) CV::throwInternalError("not enough data for resampling");
    const FRMModel::Scores p = model->predictCore(
        *load->data, rows, static_cast<std::uint32_t>(std::max<std::size_t>(threads, 1)), *load->allocator);
    double sse = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // Predictions follow the order of the list, while targets are looked up by sample position,
      // hence the two different indices.
      const double d = load->data->target[rows[i]] - p[i];
      sse += d * d;
    }
    return std::sqrt(sse / static_cast<double>(rows.size()));
  }
};

template <class T>
void addFixed(CV::CandidateMap& m, const std::string& name, T value) {
  m[name] = std::make_unique<CV::CandidateFixedParameter<T>>(name, value);
}

// NAME, NAME_RANGE or NAME_VALUES of a searched parameter (only under a
// search strategy); the plain value otherwise.
template <class T>
void addSearched(CV::CandidateMap& m, const std::string& name, T value, std::uint32_t strategy,
                 KibParameters<qtk::string>& sp) {
  // Without a search strategy the range and value entries are ignored, and their conflicts are not
  // reported either.
  if (strategy == 0) return addFixed(m, name, value);
  const std::string rangeName = name + "_RANGE", valuesName = name + "_VALUES";
  // The three spellings exclude each other, so two or more of them raise an error before any is
  // parsed.
  const int present = int(sp.checkItem(name)) + int(sp.checkItem(rangeName)) + int(sp.checkItem(valuesName));
  if (present > 1) frmFail("Only one of " + name + ", " + rangeName + ", and " + valuesName + " can exist.");
  if (sp.checkItem(rangeName)) {
    sp.registerParameter(rangeName);
    const std::string text(sp[rangeName].data(), sp[rangeName].size());
    CV::ParameterRange<T> r = CV::extractRange<T>(text);
    if (strategy == 1 && !r.hasStep) frmFail("Step must be provided in " + rangeName + " for grid search.");
    // Random search needs no step from the user, so the width of the range takes its place,
    // overriding a given step: 0.1 to 0.9 gives 0.8. A range of a single point gets 1, which keeps
    // the step positive.
    if (strategy == 2) r.step = r.max > r.min ? r.max - r.min : T(1);
    m[name] = std::make_unique<CV::CandidateContinuousParameter<T>>(name, r.min, r.max, r.step);
    return;
  }
  if (sp.checkItem(valuesName)) {
    sp.registerParameter(valuesName);
    const std::string text(sp[valuesName].data(), sp[valuesName].size());
    m[name] = std::make_unique<CV::CandidateDiscreteParameter<T>>(name, CV::extractValues<T>(text));
    return;
  }
  // With neither a range nor a list, the parameter stays fixed at its given or default value.
  addFixed(m, name, value);
}

}  // namespace

// The settings are read and checked here, so a bad one raises its error before run is called. The
// views and the table are kept as pointers and must stay alive until run has finished.
FRMParameterSelector::FRMParameterSelector(const Utility::DataTableViewBase* data,
                                           const Utility::DataTableViewBase* userInfo,
                                           const Utility::DataTableViewBase* itemInfo, const Table* parameters,
                                           qtk::allocator& allocator)
    : m_data(data),
      m_userInfo(userInfo),
      m_itemInfo(itemInfo),
      m_table(parameters),
      m_allocator(allocator),
      m_parameters(parameters) {}

void FRMParameterSelector::run(Table* statistics, Table* cvParameters, tulm::ZFNProgressIndicator* progress) {
  const CV::SearchSettings s = CV::getParameters(m_table, nullptr);
  if (s.resamplingMethod == 0) return;
  if (s.stratified) frmFail("Invalid RESAMPLING_METHOD: stratify is not supported.");
  if (s.evaluationMetric != CV::METRIC_RMSE) frmFail("Invalid EVALUATION_METRIC: only RMSE is supported.");
  const std::uint32_t threads = FRMModelParameter::readThreadNumber(m_table);
  const FRMModelParameter& p = m_parameters;

  // Candidates in the order of their groups: fixed settings, then the
  // searched ones.
  CV::CandidateMap candidates;
  // The map finds candidates by name; this list separately fixes the order in which they are
  // chained into groups, so each name added to one must be added to the other.
  std::vector<std::string> order;
  auto fixedInt = [&](const char* name, std::int32_t v) {
    addFixed<int>(candidates, name, v);
    order.emplace_back(name);
  };
  auto fixedDouble = [&](const char* name, double v) {
    addFixed<double>(candidates, name, v);
    order.emplace_back(name);
  };
  fixedInt("METHOD", p.method);
  fixedInt("MAX_ITERATION", p.maxIteration);
  fixedDouble("INITIALIZATION", p.initialization);
  fixedDouble("SGD_EXIT_THRESHOLD", p.sgdExitThreshold);
  fixedDouble("EPSILON", p.epsilon);
  fixedInt("SGD_STEPSIZE_DECREASE_INTERVAL", p.stepsizeDecreaseInterval);
  fixedInt("SGD_EXIT_INTERVAL", p.sgdExitInterval);
  fixedInt("SGD_PRETUNE_MAX_ITERATION", p.pretuneMaxIteration);
  fixedInt("SGD_PRETUNE_MAX_TRIAL", p.pretuneMaxTrial);
  // The value was read as an int, so narrowing it back loses nothing.
  fixedInt("SGD_PRETUNE_MIN_SAMPLE", static_cast<std::int32_t>(p.pretuneMinSample));
  fixedDouble("SGD_PRETUNE_SAMPLE_PROPORTION", p.pretuneSampleProportion);
  fixedDouble("SGD_PRETUNE_STEPSIZE_INIT", p.pretuneStepsizeInit);
  fixedInt("SEED", p.seed);
  KibParameters<qtk::string> sp(m_table);
  addSearched<int>(candidates, "FACTOR_NUMBER", p.factorNumber, s.searchStrategy, sp);
  addSearched<double>(candidates, "LEARNING_RATE", p.learningRate, s.searchStrategy, sp);
  addSearched<double>(candidates, "LINEAR_REGULARIZATION", p.linearRegularization, s.searchStrategy, sp);
  addSearched<double>(candidates, "REGULARIZATION", p.regularization, s.searchStrategy, sp);
  order.insert(order.end(), {"FACTOR_NUMBER", "LEARNING_RATE", "LINEAR_REGULARIZATION", "REGULARIZATION"});
  // Momentum takes part only for the two methods that use it; for the others it would multiply the
  // candidates without changing a model.
  if (p.method == 1 || p.method == 2) {
    addSearched<double>(candidates, "MOMENTUM", p.momentum, s.searchStrategy, sp);
    order.emplace_back("MOMENTUM");
  }
  // Each group links to the one made before it, so the last group reaches all the others and
  // serves as the root. A name missing from the map makes at() throw here.
  std::vector<std::unique_ptr<CV::ParameterGroup>> groups;
  for (const auto& name : order) {
    std::vector<const CV::ParameterGroup*> next;
    if (!groups.empty()) next.push_back(groups.back().get());
    groups.push_back(std::make_unique<CV::ParameterGroup>(candidates.at(name).get(), next));
  }
  const CV::ParameterGroup* root = groups.back().get();

  std::unique_ptr<CV::ParameterSelector> selector;
  if (s.searchStrategy == 2)
    selector = std::make_unique<CV::RandomParameterSelector>(s.seed);
  else
    selector = std::make_unique<CV::SequentialParameterSelector>();
  // Random search tries a requested number of candidates, whereas the sequential selector goes
  // through as many as the root group counts.
  const std::size_t count = s.searchStrategy == 2 ? static_cast<std::size_t>(s.randomSearchTimes) : root->count();
  const bool kFold = s.resamplingMethod == 1;
  const auto repeats = static_cast<std::size_t>(s.repeatTimes);
  // Bootstrap counts as a single fold, which keeps the progress total below valid for both kinds
  // of resampling.
  const std::size_t folds = kFold ? static_cast<std::size_t>(s.foldNum) : 1;
  if (kFold && s.foldNum > m_data->size())
    frmFail("Not enough data for resampling: FOLD_NUM should be no larger than number of valid samples. FOLD_NUM: " +
            std::to_string(s.foldNum) + ", number of valid samples: " + std::to_string(m_data->size()) + ".");

  // Every fold codes its rows with the identifiers, categories and means of
  // all of DATA.
  qtk::smart_ptr<FRMMetadata> md =
      FRMDataPreprocessor::processMetadataTrain(m_data, m_userInfo, m_itemInfo, m_table, threads, m_allocator);
  const qtk::smart_ptr<FRMData> coded =
      FRMDataPreprocessor::processData(m_data, m_userInfo, m_itemInfo, m_table, *md, threads, false, m_allocator);
  // The search uses the coded rows alone, so the metadata is released before the candidates'
  // models take memory.
  md.reset();
  const FRMSearchData searchData{coded.get(), &m_allocator};
  const FRMPrmSlcCfg::LoadArgs load = &searchData;
  // Training and evaluation need no arguments of their own, but the search core takes a pointer
  // for each; both get this placeholder.
  const int unused = 0;
  CV::ParameterMultipleSearch<FRMPrmSlcCfg> search(m_allocator);
  // Lower RMSE is better. The comparison is strict, so a tie keeps the current best, and a NaN
  // candidate does not replace it.
  search.setEvaluateResultCmp([](const double& best, const double& candidate) { return best > candidate; });
  // The total is one unit per candidate, fold and repeat: 20 candidates, 5 folds and 2 repeats
  // make 200. A repeat count of 0 is taken as 1 so the total does not vanish. The guards start
  // before the search and are finished after the choice.
  search.startGuards(s.timeout, progress, count * folds * std::max<std::size_t>(repeats, 1));
  // An index one past the last column stands for no stratification column, in keeping with the
  // rejection of stratified methods above.
  const std::uint64_t noStrata = m_data->getNumColumns();
  if (kFold)
    search.kFoldSearch(*m_data, noStrata, folds, repeats, &load, &unused, &unused, root, selector.get(), count, s.seed,
                       threads);
  else
    search.bootstrapSearch(*m_data, noStrata, repeats, &load, &unused, &unused, root, selector.get(), count, s.seed,
                           threads);
  search.choose();
  m_timedOut = search.finishGuards();
  // A search may end without an optimum; the parameters then stay as they were read.
  if (search.hasOptimal()) {
    // The table is given back through release(), not delete, also when a later call throws.
    std::unique_ptr<Table, void (*)(Table*)> chosen(CV::createParameterTable(), [](Table* t) { t->release(); });
    search.saveOptimalParameter(chosen.get(), 7);
    // The thread settings are not among the candidates, so rereading the chosen table would reset
    // the count to its default of 1.
    const std::int32_t keepThreads = m_parameters.threadNumber;
    m_parameters = FRMModelParameter(chosen.get());
    m_parameters.threadNumber = keepThreads;
  }
  // The timeout note and the statistics are written even without an optimum; only the optimal
  // entry depends on one.
  if (statistics) {
    CV::writeTimeoutInformation(m_timedOut, statistics);
    if (search.hasOptimal())
      CV::writeOptimalParameterResult(search.optimalResult(), CV::METRIC_RMSE, repeats, statistics);
    CV::writeStatisticsJson(search.results(), CV::METRIC_RMSE, repeats, statistics, 1000);
  }
  // Chosen values are reported only after a real search, as plain resampling has just the fixed
  // settings to evaluate.
  if (s.searchStrategy != 0 && search.hasOptimal() && cvParameters) search.saveOptimalParameter(cvParameters, 3);
}

}  // namespace ZFN_KIB

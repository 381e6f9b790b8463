// The parameter search of CREATEMLP_ANY: activations, weight initialisation
// and hidden layer sizes (and, for stochastic training, learning rate,
// momentum and mini-batch size) as fixed, listed or ranged candidates,
// k-fold or bootstrap resampling with each fold coded once, and the rows
// written afterwards.
#include <KoltCommonObjects/InternalTable.h>

#include "Classification/NeuralNetwork/MLP/MLPCreateModelDriver.h"
#include "services/DataTableView.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"
#include "Utilities/CrossValidation/ParameterSearch.h"
#include "Utilities/CrossValidation/SearchRegistration.h"

namespace ZFN_KIB {
namespace NN_MLP {

namespace {

// Borrowed pointers only: the column list and the allocator belong to the driver and must outlive
// the search that loads folds through them.
struct MLPLoadArgs {
  const std::vector<ColumnInformation>* columns;
  std::uint64_t targetCount;
  qtk::allocator* allocator;  // the driver's: the folds' rows live there
};

using Rows = RowData;

// The static hooks through which the generic search loads folds, trains a candidate and scores it.
// They keep no state, so whatever they need arrives in the three argument records.
struct MLPSearchCfg {
  static constexpr int LoadOption = 1;
  using LoadArgs = MLPLoadArgs;
  using TrainArgs = ModelTrainer::Args;
  using EvaluateArgs = ModelEvaluator::Args;
  using Model = qtk::smart_ptr<NN_MLP::Model>;

  static std::unique_ptr<Rows> loadTrainData(const DataTableViewBase& v, const LoadArgs* a) {
    return std::make_unique<Rows>(DataLoader(*a->allocator).load(v, a->columns->data()));
  }
  static std::unique_ptr<Rows> loadPredictData(const DataTableViewBase& v, const LoadArgs* a) {
    return std::make_unique<Rows>(DataLoader(*a->allocator).load(v, a->columns->data()));
  }
  static std::unique_ptr<Rows> loadCompareData(const DataTableViewBase& v, const LoadArgs* a) {
    // Target columns are the last ones, so their descriptions start targetCount before the end:
    // with 5 columns and 2 targets the view's first column is described by entry 3. Starting at
    // entry 0 would code targets with the descriptions of inputs.
    return std::make_unique<Rows>(
        DataLoader(*a->allocator).load(v, a->columns->data() + (a->columns->size() - a->targetCount)));
  }
  static Model train(const Rows& d, const KoltCommonObjects::InternalTable* params, const TrainArgs& a,
                     std::size_t threads) {
    return ModelTrainer(a.allocator != nullptr ? *a.allocator : getGlobalKIBAllocator())(d, params, a, threads, nullptr,
                                                                                         nullptr, nullptr);
  }
  static double evaluate(const Model& m, const Rows& predict, const Rows& compare, const EvaluateArgs& a,
                         std::size_t threads) {
    // Rows are stored flat, so the row count is the size divided by the coded width, which can
    // exceed the number of table columns. With output width 3 and input width 4, 30 target values
    // mean 10 rows and need 40 input values.
    const std::uint64_t rows = compare.size() / a.outputWidth;
    if (predict.size() / a.inputWidth != rows)
      NN::throwInternalError("predict data size does not match compare data size");
    const std::vector<double> out = m->predict(predict.data(), rows, threads, getGlobalKIBAllocator());
    return ModelEvaluator::score(out, compare, a);
  }
};

// Both bounds are inclusive, and an empty list passes.
bool inRange(const std::vector<int>& values, int lo, int hi) {
  for (const int v : values)
    if (v < lo || v > hi) return false;
  return true;
}

}  // namespace

// Checks the metric, turns the parameter table into candidates, chains them into a search tree,
// runs the resampling and writes the outcome. When no optimum is found, `found` is false and both
// the selected-parameter table and the parameter table keep their rows.
void CreateModelDriver::runPrmSlc(const Utility::DataTableViewBase& view, bool& timedOut, bool& found) {
  const CV::SearchSettings& s = m_search;
  const std::uint32_t metric = s.evaluationMetric;
  if (m_coding.classification) {
    if (metric != CV::METRIC_ACCURACY && metric != CV::METRIC_F1_SCORE && metric != CV::METRIC_AUC_1VSREST &&
        metric != CV::METRIC_AUC_PAIRWISE)
      KIB_RAISE(ERR_KIB_INVALID_PARAMETER, "MSG", "EVALUATION_METRIC is invalid");
  } else {
    if (s.stratified) KIB_RAISE(ERR_KIB_INVALID_PARAMETER, "MSG", "regression does not support stratify");
    if (metric != CV::METRIC_RMSE) KIB_RAISE(ERR_KIB_INVALID_PARAMETER, "MSG", "EVALUATION_METRIC is invalid");
  }
  KoltCommonObjects::InternalTable* params = m_params.get();
  KibParameters<qtk::basic_string<char>> strings(params);
  KibParameters<int> ints(params);
  KibParameters<double> doubles(params);
  CV::CandidateMap candidates;
  const CV::ParameterSearchStrategy strategy = s.searchStrategy;
  CV::registerSearchParameterValues<int>(
      "HIDDEN_LAYER_ACTIVE_FUNC", strategy, strings, ints, {},
      [](const std::vector<int>& v) { return inRange(v, 1, 13); }, candidates);
  {
    auto [values, plain] = CV::readSearchParameterValues<int>("OUTPUT_LAYER_ACTIVE_FUNC", strategy, strings, ints);
    // Checked before the split below, so a fixed value and a listed one obey the same limits.
    if (!inRange(values, 1, 13))
      KIB_RAISE(ERR_KIB_INVALID_PARAMETER, "MSG", std::string("values of OUTPUT_LAYER_ACTIVE_FUNCis invalid"));
    if (plain)
      candidates["OUTPUT_LAYER_ACTIVE_FUNC"] =
          std::make_unique<CV::CandidateFixedParameter<int>>("OUTPUT_LAYER_ACTIVE_FUNC", values.front());
    else
      candidates["OUTPUT_LAYER_ACTIVE_FUNC"] =
          std::make_unique<CV::CandidateDiscreteParameter<int>>("OUTPUT_LAYER_ACTIVE_FUNC", std::move(values));
  }
  // The callback registers 0 as the default; the activation functions above are given no default
  // here.
  CV::registerSearchParameterValues<int>(
      "WEIGHT_INIT", strategy, strings, ints, [](KibParameters<int>& p) { p.registerParameter("WEIGHT_INIT", 0); },
      [](const std::vector<int>& v) { return inRange(v, 0, 4); }, candidates);
  // With strategy 0 the list is not even looked at and HIDDEN_LAYER_SIZE is read instead. In a
  // search the two settings exclude each other, because both would fill the same candidate.
  if (strategy != 0 && strings.checkItem("HIDDEN_LAYER_SIZE_VALUES")) {
    if (strings.checkItem("HIDDEN_LAYER_SIZE"))
      CV::throwInvalidParameter("HIDDEN_LAYER_SIZE and HIDDEN_LAYER_SIZE_VALUES cannot coexist");
    strings.registerParameter("HIDDEN_LAYER_SIZE_VALUES");
    const auto& text = strings["HIDDEN_LAYER_SIZE_VALUES"];
    std::vector<std::string> values = CV::extractValues<std::string>(std::string_view(text.data(), text.size()));
    // unique removes only neighbouring duplicates, hence the sort. Entries compare as text, so
    // "5", "10", "5" becomes "10", "5". A repeated entry would otherwise be a candidate twice.
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    candidates["HIDDEN_LAYER_SIZE"] =
        std::make_unique<CV::CandidateDiscreteParameter<std::string>>("HIDDEN_LAYER_SIZE", std::move(values));
  } else {
    strings.registerParameter("HIDDEN_LAYER_SIZE");
    const auto& text = strings["HIDDEN_LAYER_SIZE"];
    candidates["HIDDEN_LAYER_SIZE"] = std::make_unique<CV::CandidateFixedParameter<std::string>>(
        "HIDDEN_LAYER_SIZE", std::string(text.data(), text.size()));
  }
  std::vector<std::string> order{"HIDDEN_LAYER_ACTIVE_FUNC", "OUTPUT_LAYER_ACTIVE_FUNC", "WEIGHT_INIT",
                                 "HIDDEN_LAYER_SIZE"};
  // These three are searched only in stochastic training; in batch mode they are neither read nor
  // added to the tree.
  if (!m_batch) {
    const auto positive = [](const std::vector<double>& v) {
      return std::all_of(v.begin(), v.end(), [](double x) { return x > 0; });
    };
    // A range is tested by its lower end, a list by each value. Zero is refused in both, for the
    // momentum too.
    const auto positiveStart = [](const CV::ParameterRange<double>& r) { return r.min > 0; };
    CV::registerSearchParameterValuesOrRange<double>("LEARNING_RATE", strategy, strings, doubles, {}, positive,
                                                     positiveStart, candidates);
    CV::registerSearchParameterValuesOrRange<double>("MOMENTUM_FACTOR", strategy, strings, doubles, {}, positive,
                                                     positiveStart, candidates);
    CV::registerSearchParameterValuesOrRange<int>(
        "MINI_BATCH_SIZE", strategy, strings, ints,
        [](KibParameters<int>& p) { p.registerParameter("MINI_BATCH_SIZE", 1); },
        [](const std::vector<int>& v) { return std::all_of(v.begin(), v.end(), [](int x) { return x > 0; }); },
        [](const CV::ParameterRange<int>& r) { return r.min > 0; }, candidates);
    order.insert(order.end(), {"LEARNING_RATE", "MOMENTUM_FACTOR", "MINI_BATCH_SIZE"});
  }
  // Leaf first: the root is the last parameter of `order`.
  std::vector<std::unique_ptr<CV::ParameterGroup>> groups;
  // Each group gets the previous one as its only child, so the tree is a chain; its root is
  // HIDDEN_LAYER_SIZE in batch mode and MINI_BATCH_SIZE otherwise. Children are raw pointers, so
  // `groups` must stay alive until the search is over. A name in `order` without a candidate makes
  // at() throw.
  for (const std::string& name : order) {
    std::vector<const CV::ParameterGroup*> next;
    if (!groups.empty()) next.push_back(groups.back().get());
    groups.push_back(std::make_unique<CV::ParameterGroup>(candidates.at(name).get(), std::move(next)));
  }
  const CV::ParameterGroup* root = groups.back().get();
  std::unique_ptr<CV::ParameterSelector> selector;
  std::uint64_t count = root->count();
  // Random search draws as many combinations as the caller asked for, so the size of the tree no
  // longer sets the count.
  if (s.searchStrategy == 2) {
    selector = std::make_unique<CV::RandomParameterSelector>(s.seed);
    count = s.randomSearchTimes;
  } else {
    selector = std::make_unique<CV::SequentialParameterSelector>();
  }
  CV::ParameterMultipleSearch<MLPSearchCfg> search(m_allocator);
  // RMSE is an error, so the smaller value wins: a candidate of 0.5 beats a best of 0.8.
  if (metric == CV::METRIC_RMSE)
    search.setEvaluateResultCmp([](const double& best, const double& candidate) { return best > candidate; });
  // A repeat setting of 0 still gives one round.
  const std::uint64_t repeats = std::max<std::uint64_t>(1, s.repeatTimes);
  // The number of evaluations announced for progress. With 2 repeats, 5 folds and 6 candidates
  // k-fold makes 60, while bootstrap has no folds and makes 12.
  const std::uint64_t total = s.resamplingMethod == 1 ? repeats * s.foldNum * count : repeats * count;
  search.startGuards(s.timeout, m_progress, total);
  const std::uint64_t columns = view.getNumColumns(), k = m_coding.targetCount;
  // Stratification uses the last column, the target. Without it the index is `columns`, one past
  // the last valid column.
  const std::uint64_t strat = s.stratified ? columns - 1 : columns;
  const MLPLoadArgs load{&m_coding.columns, k, &m_allocator};
  const ModelTrainer::Args train{
      m_coding.inputWidth,   m_coding.outputWidth, m_batch, static_cast<std::uint64_t>(m_maxIteration),
      m_coding.targetRanges, &m_allocator};
  const ModelEvaluator::Args eval{m_coding.classification, m_coding.inputWidth, m_coding.outputWidth, metric,
                                  &m_allocator};
  // Both methods get the same split: inputs end and targets begin at columns - k, so 5 columns
  // with 1 target split at 4.
  if (s.resamplingMethod == 1)
    search.kFoldSearch(view, strat, columns - k, columns, s.foldNum, repeats, &load, &train, &eval, root,
                       selector.get(), count, s.seed, m_threads);
  else
    search.bootstrapSearch(view, strat, columns - k, columns, repeats, &load, &train, &eval, root, selector.get(),
                           count, s.seed, m_threads);
  search.choose();
  timedOut = search.finishGuards();
  // Written whether or not an optimum was found, as are the statistics at the end.
  CV::writeTimeoutInformation(timedOut, m_statistic);
  found = search.hasOptimal();
  if (found) {
    m_selParams->resize(0);
    search.saveOptimalParameter(m_selParams, 3);
    // This empties the driver's own parameter table before the chosen values go in, so any other
    // setting has to be read from it before this point.
    params->resize(0);
    search.saveOptimalParameter(params, 7);
    CV::writeOptimalParameterResult(search.optimalResult(), metric, repeats, m_statistic);
  }
  CV::writeStatisticsJson(search.results(), metric, repeats, m_statistic, 1000);
}

}  // namespace NN_MLP
}  // namespace ZFN_KIB

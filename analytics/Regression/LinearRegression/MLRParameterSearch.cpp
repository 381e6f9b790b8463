/*
 * Scores candidate settings of a regression by k-fold or bootstrap resampling and reports the one
 * chosen by root mean squared error. Parameters become candidates, the candidates are chained into
 * groups, and a selector walks the groups while the search engine calls MLRSearchConfig to load,
 * train and evaluate each resample. The check of the parameter forms and the search itself
 * register candidates through the same function, so both refuse the same input. The loader, the
 * fold settings and the views are borrowed by pointer and have to live until the search has ended.
 */
#include "Utilities/EigenCommon/EigenCommon.h"

#include "Regression/LinearRegression/MLRParameterSearch.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <Eigen/SparseCore>

#include <KoltCommonObjects/InternalTable.h>
#include <qtk/allocator.h>

#include "Regression/LinearRegression/DataLoader.h"
#include "Regression/LinearRegression/MLRModelTrainer.h"
#include "Regression/LinearRegression/MLRTrainData.h"
#include "services/DataTableView.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"
#include "Utilities/CrossValidation/ParameterSearch.h"
#include "Utilities/CrossValidation/SearchRegistration.h"

namespace ZFN_KIB::MLR {

namespace {

// One fold's training data with the settings its load wrote (variableNum
// is the fold's column count before any selection).
struct MLRFoldTrain {
  // The loaded design, which train reads for each candidate tried on this fold.
  MLRLoaded<MLRTrainData> data;
  // A copy for this fold, because the loads share one settings object and the next load may
  // overwrite its variableNum.
  MLR_ARGUMENT argument;
  qtk::allocator* allocator = nullptr;  // the driver's: the fold's fits work in it
};

// What the load callbacks need, all borrowed: the loader, the settings and name buffers behind
// args, and the allocator belong to mlrSearchParameters or its caller.
struct MLRSearchLoad {
  MLRDataLoader* loader;
  MLRDataLoader::Args args;
  qtk::allocator* allocator;
};

// Reads one value of a candidate's parameter table. The fallback covers settings that are not
// searched, such as ENET_LAMBDA under a least-squares solver, where only ALG is a candidate.
double mlrParameter(const KoltCommonObjects::InternalTable* params, const char* name, double fallback) {
  KibParameters<double> dp(params);
  dp.registerParameter(name, fallback);
  return dp[name];
}

// The callbacks and types ParameterMultipleSearch is instantiated with. Training and evaluation
// need no extra arguments, so both argument types are a plain int that is passed as 0 and ignored.
struct MLRSearchConfig {
  using LoadArgs = MLRSearchLoad;
  using TrainArgs = int;
  using EvaluateArgs = int;
  using TrainData = MLRFoldTrain;
  using PredictData = MLRPredictData;
  using CompareData = MLRCompareData;
  using Model = Eigen::VectorXd;  // one coefficient per column of the fold's full coding
  static constexpr int LoadOption = 1;

  static std::unique_ptr<TrainData> loadTrainData(const Utility::DataTableViewBase& view, const LoadArgs* load) {
    auto fold = std::make_unique<MLRFoldTrain>();
    fold->data = load->loader->loadTrainData(view, load->args, 0);
    // Has to follow the load, which writes the fold's variableNum into the shared settings; copied
    // earlier, train would size its coefficient vector with an older count.
    fold->argument = *load->args.argument;
    fold->allocator = load->allocator;
    return fold;
  }
  static MLRLoaded<PredictData> loadPredictData(const Utility::DataTableViewBase& view, const LoadArgs* load) {
    return load->loader->loadPredictData(view, load->args, 0);
  }
  static MLRLoaded<CompareData> loadCompareData(const Utility::DataTableViewBase& view, const LoadArgs* load) {
    return load->loader->loadCompareData(view, load->args, 0);
  }

  // Fits one candidate on one fold and returns the coefficients spread over the full coding, so
  // that evaluate can multiply them with a held-out design that has had no columns removed.
  static Model train(const TrainData& fold, const KoltCommonObjects::InternalTable* params, const TrainArgs&,
                     std::size_t threads) {
    // Worked on as a copy: the fold is const and is used again for other candidates.
    MLR_ARGUMENT a = fold.argument;
    a.enetLambda = mlrParameter(params, "ENET_LAMBDA", a.enetLambda);
    a.enetAlpha = mlrParameter(params, "ENET_ALPHA", a.enetAlpha);
    a.threadNumber = static_cast<std::uint32_t>(std::max<std::size_t>(threads, 1));
    const MLRModel model = MLRModelTrainer(*fold.allocator)(*fold.data, a);
    // The intercept is not part of variableNum: 6 coded columns give 7 coefficients with an
    // intercept and 6 without.
    const auto columns = static_cast<Eigen::Index>(a.variableNum + (a.noIntercept == 0 ? 1 : 0));
    // Without selection the coefficients already stand in column order and need no spreading.
    if (a.variableSelection == 0 && model.coefficients.size() == columns) return model.coefficients;
    Eigen::VectorXd beta = Eigen::VectorXd::Zero(columns);
    for (std::size_t k = 0; k < model.activeColumns.size(); ++k) {
      const auto s = static_cast<Eigen::Index>(model.activeColumns[k]);
      // After a selection coefficient k belongs to column activeColumns[k]: active columns 0, 3
      // and 5 send coefficients 0, 1 and 2 to beta[0], beta[3] and beta[5], and the rest stay 0.
      // Without selection the column number itself is the index.
      beta[s] = model.coefficients[a.variableSelection > 0 ? static_cast<Eigen::Index>(k) : s];
    }
    return beta;
  }

  // The root mean squared error on the held-out rows.
  static double evaluate(const Model& beta, const PredictData& predict, const CompareData& compare, const EvaluateArgs&,
                         std::size_t threads) {
    Eigen::VectorXd prediction;
    dense_sparse_matrix::DSMatrix::matrixVectorProduct(predict.X, beta, prediction,
                                                       &qtk::allocator::adaptor_allocator(),
                                                       static_cast<std::uint32_t>(std::max<std::size_t>(threads, 1)));
    const auto m = static_cast<double>(compare.response.size());
    // An empty held-out part would otherwise give 0 / 0, a NaN that cannot be ranked against other
    // errors.
    if (m == 0) CV::throwInternalError("not enough data for resampling");
    // Residuals 3 and 4 on two rows give 5 / sqrt(2), about 3.54.
    return std::sqrt((compare.response - prediction).squaredNorm()) / std::sqrt(m);
  }
};

// Raises with the offending value, the parameter's name and the reason; it does not return, so
// callers need no branch after it.
[[noreturn]] void mlrRefuse(const std::string& value, const std::string& name, const std::string& text) {
  KIB_RAISE(ERR_KIB_COMM_PARAMETER_INVALID, "VAL", value, "PARA", name, "APPEND", text);
}

// NAME, NAME_RANGE or NAME_VALUES under a search strategy, at most one of
// them; a value list is a candidate in its written order, repeats included
// (the order decides ties).
void mlrRegisterSearched(const std::string& name, CV::ParameterSearchStrategy strategy, KibParameters<qtk::string>& sp,
                         KibParameters<double>& dp, const CV::PlainRegistration<double>& registerPlain,
                         const std::function<bool(const std::vector<double>&)>& valuesChecker,
                         const std::function<bool(const CV::ParameterRange<double>&)>& rangeChecker,
                         CV::CandidateMap& candidates) {
  const std::string rangeName = name + "_RANGE", valuesName = name + "_VALUES";
  // Under strategy 0 both flags stay false, so the _RANGE and _VALUES forms are neither read nor
  // refused and the plain parameter is used.
  const bool range = strategy != 0 && sp.checkItem(rangeName), values = strategy != 0 && sp.checkItem(valuesName);
  // Counts the forms present: range with values gives 2, as does either of them with the plain
  // name, and both are refused. The plain name alone gives 0, because it only counts beside a
  // search form.
  if (int(range) + int(values) + int((range || values) && dp.checkItem(name)) > 1)
    mlrRefuse(CV::searchFormValues(sp.table(), name), name,
              "Only one of " + name + ", " + rangeName + ", " + valuesName + " can exist.");
  if (range) {
    sp.registerParameter(rangeName);
    const qtk::string& text = sp[rangeName];
    CV::ParameterRange<double> r = CV::extractRange<double>(std::string_view(text.data(), text.size()));
    if (strategy == 1 && !r.hasStep)
      mlrRefuse(std::string(text.data(), text.size()), rangeName,
                "Step must be provided in " + rangeName + " for grid search.");
    if (rangeChecker && !rangeChecker(r)) CV::throwInvalidParameter("range of " + name + " is invalid");
    // Only reached without a step when the strategy is not grid search. The step becomes the width
    // of the range, 5 for 0 to 5, or 1 when both ends are equal, so it is never 0.
    if (!r.hasStep) r.step = r.max > r.min ? r.max - r.min : 1.0;
    candidates[name] = std::make_unique<CV::CandidateContinuousParameter<double>>(name, r.min, r.max, r.step);
    return;
  }
  if (values) {
    sp.registerParameter(valuesName);
    const qtk::string& text = sp[valuesName];
    std::vector<double> list = CV::extractValues<double>(std::string_view(text.data(), text.size()));
    if (valuesChecker && !valuesChecker(list)) CV::throwInvalidParameter("values of " + name + " is invalid");
    candidates[name] = std::make_unique<CV::CandidateDiscreteParameter<double>>(name, std::move(list));
    return;
  }
  // The caller's function registers the plain parameter with its default and checker; the
  // resulting value is the single candidate.
  registerPlain(dp);
  candidates[name] = std::make_unique<CV::CandidateFixedParameter<double>>(name, dp[name]);
}

// Fills the map with the candidates of one call and raises on a form it refuses. ALG is present
// for each solver, the other names only for the elastic net, so a least-squares call has exactly
// one setting to score.
void mlrRegisterCandidates(const KoltCommonObjects::InternalTable* params, const MLR_ARGUMENT& argument,
                           const CV::SearchSettings& settings, CV::CandidateMap& candidates) {
  candidates["ALG"] = std::make_unique<CV::CandidateFixedParameter<int>>("ALG", argument.algorithm);
  if (!mlrIsElasticNet(argument.algorithm)) return;
  KibParameters<qtk::string> sp(params);
  KibParameters<double> dp(params);
  // Written as !(x >= 0) so that a NaN is refused too; an empty list also fails.
  const auto nonNegative = [](const std::vector<double>& v) {
    for (double x : v)
      if (!(x >= 0)) return false;
    return !v.empty();
  };
  // The same pattern for the closed interval from 0 to 1, ends included.
  const auto unit = [](const std::vector<double>& v) {
    for (double x : v)
      if (!(x >= 0 && x <= 1)) return false;
    return !v.empty();
  };
  mlrRegisterSearched(
      "ENET_LAMBDA", settings.searchStrategy, sp, dp,
      // An absent ENET_LAMBDA is refused by the driver's parameter step.
      [](KibParameters<double>& p) { p.registerParameter("ENET_LAMBDA", 0.0, new btChecker<double>(0.0, true)); },
      nonNegative, [](const CV::ParameterRange<double>& r) { return r.min >= 0; }, candidates);
  mlrRegisterSearched(
      "ENET_ALPHA", settings.searchStrategy, sp, dp,
      [](KibParameters<double>& p) {
        p.registerParameter("ENET_ALPHA", 1.0, new rangeChecker<double>(0.0, 1.0, true, true));
      },
      unit, [](const CV::ParameterRange<double>& r) { return r.min >= 0 && r.max <= 1; }, candidates);
  // Carried through the search as fixed candidates (the trainer takes its
  // iteration limit and threshold from the settings read before).
  KibParameters<int> ip(params);
  ip.registerParameter("MAX_ITERATION", 100000, new btChecker<int>(1, true));
  candidates["MAX_ITERATION"] =
      std::make_unique<CV::CandidateFixedParameter<int>>("MAX_ITERATION", ip["MAX_ITERATION"]);
  dp.registerParameter("EXIT_THRESHOLD", 1e-5, new btChecker<double>(0.0, false));
  candidates["EXIT_THRESHOLD"] =
      std::make_unique<CV::CandidateFixedParameter<double>>("EXIT_THRESHOLD", dp["EXIT_THRESHOLD"]);
}

}  // namespace

// A dry run of the registration: the candidates are thrown away, and what counts is that a refused
// form raises here, before a search is started. Without resampling nothing is checked.
void mlrCheckSearchForms(const KoltCommonObjects::InternalTable* params, const MLR_ARGUMENT& argument,
                         const CV::SearchSettings& settings) {
  if (settings.resamplingMethod == 0) return;
  CV::CandidateMap candidates;
  mlrRegisterCandidates(params, argument, settings, candidates);
}

// Tells whether a search form of either elastic-net parameter is given; ENET_ALPHA_RANGE alone is
// enough for true. Both resampling and a search strategy must be on, since the forms are not read
// otherwise.
bool mlrLambdaFromSearch(const KoltCommonObjects::InternalTable* params, const CV::SearchSettings& settings) {
  if (settings.resamplingMethod == 0 || settings.searchStrategy == 0) return false;
  KibParameters<qtk::string> sp(params);
  for (const char* name : {"ENET_LAMBDA_VALUES", "ENET_LAMBDA_RANGE", "ENET_ALPHA_VALUES", "ENET_ALPHA_RANGE"})
    if (sp.checkItem(name)) return true;
  return false;
}

// Runs the whole search and fills the statistics table and, when given, the optimal table. The
// caller's settings stay unchanged; the chosen lambda and alpha come back in the outcome.
MLRSearchOutcome mlrSearchParameters(const KoltCommonObjects::InternalTable* table, const MLRColumnLayout& layout,
                                     const MLR_ARGUMENT& argument, const KoltCommonObjects::InternalTable* params,
                                     const CV::SearchSettings& settings, KoltCommonObjects::InternalTable* statistics,
                                     KoltCommonObjects::InternalTable* optimal, tulm::ZFNProgressIndicator* progress,
                                     qtk::allocator& allocator) {
  KIB_TRACE(TRACE_KIB_LR, 3) << "Information: cross validation start....";
  if (settings.stratified) KIB_RAISE(ERR_KIB_INVALID_PARAMETER, "MSG", "regression does not support stratify");
  CV::CandidateMap candidates;
  mlrRegisterCandidates(params, argument, settings, candidates);
  std::vector<std::unique_ptr<CV::ParameterGroup>> groups;
  for (const char* name : {"ALG", "ENET_LAMBDA", "ENET_ALPHA", "MAX_ITERATION", "EXIT_THRESHOLD"}) {
    // Skips the elastic-net names for the other solvers. ALG is registered in each case, so groups
    // is not empty when its last element is taken as the root.
    if (candidates.count(name) == 0) continue;
    std::vector<const CV::ParameterGroup*> next;
    // Each group points to the one before it, so the last one reaches the whole chain. The groups
    // are held by unique_ptr so that these raw pointers stay valid when the vector grows.
    if (!groups.empty()) next.push_back(groups.back().get());
    groups.push_back(std::make_unique<CV::ParameterGroup>(candidates.at(name).get(), next));
  }
  const CV::ParameterGroup* root = groups.back().get();
  std::unique_ptr<CV::ParameterSelector> selector;
  if (settings.searchStrategy == 2)
    selector = std::make_unique<CV::RandomParameterSelector>(settings.seed);
  else
    selector = std::make_unique<CV::SequentialParameterSelector>();
  const std::size_t count =
      settings.searchStrategy == 2 ? static_cast<std::size_t>(settings.randomSearchTimes) : root->count();
  const auto repeats = static_cast<std::size_t>(settings.repeatTimes);
  const bool kFold = settings.resamplingMethod == 1;
  // Bootstrap has no folds; 1 keeps the total handed to startGuards right.
  const std::size_t folds = kFold ? static_cast<std::size_t>(settings.foldNum) : 1;

  CV::ParameterMultipleSearch<MLRSearchConfig> search(allocator);
  // True when the candidate's error is smaller; an equal error does not count as better.
  search.setEvaluateResultCmp([](const double& best, const double& candidate) { return best > candidate; });
  // Folds of the view (response, features); each fold is coded from its
  // own training rows. The loads write the fold's column count into a copy.
  MLR_ARGUMENT foldArgument = argument;
  // Runs parallel to columns, with the response first and never categorical: response 4 and
  // features 1 and 2, of which 2 is categorical, give columns 4, 1, 2 and flags false, false,
  // true.
  std::vector<bool> categorical{false};
  std::vector<std::uint64_t> columns{layout.response};
  for (std::size_t c : layout.features) {
    columns.push_back(c);
    categorical.push_back(layout.categorical.count(c) != 0);
  }
  const Utility::DataTableAdaptView whole(table);
  // Keeps the address of whole, which therefore has to be declared first and outlive it.
  const Utility::DataTableColSelectView view(&whole, std::move(columns));
  MLRFeatureNames foldNames;
  MLRDataLoader loader(allocator);
  const MLRSearchConfig::LoadArgs load{&loader, {&foldArgument, &categorical, &foldNames, true}, &allocator};
  const int unused = 0;
  // One stratum of all rows (the stratum column is beyond the view).
  const std::uint64_t noStratum = view.getNumColumns();
  const std::size_t threads = std::max<std::uint32_t>(argument.threadNumber, 1);
  // The total counts fits: 5 folds, 2 repeats and 6 settings announce 60.
  search.startGuards(settings.timeout, progress, folds * repeats * count);
  if (kFold)
    search.kFoldSearch(view, noStratum, 0, 1, folds, repeats, &load, &unused, &unused, root, selector.get(), count,
                       settings.seed, threads);
  else
    search.bootstrapSearch(view, noStratum, 0, 1, repeats, &load, &unused, &unused, root, selector.get(), count,
                           settings.seed, threads);
  search.choose();
  MLRSearchOutcome outcome;
  outcome.timedOut = search.finishGuards();
  // Start from the caller's values, which stand if the search ends without an optimum or a writer
  // is missing.
  outcome.lambda = argument.enetLambda;
  outcome.alpha = argument.enetAlpha;
  CV::writeTimeoutInformation(outcome.timedOut, statistics);
  if (search.hasOptimal()) {
    outcome.chosen = true;
    if (optimal != nullptr) {
      // Rows from earlier content are dropped first, in the table and in each column, so only the
      // chosen parameters remain.
      optimal->resize(0);
      for (std::size_t c = 0; c < optimal->getColumnCount(); ++c) optimal->getColumn(c)->resize(0);
      search.saveOptimalParameter(optimal, 3);
    }
    // The cast passes over writers of other types, such as an int one, and the names then pick
    // lambda and alpha out of the double ones.
    for (const auto& writer : search.optimalResult().writers)
      if (const auto* w = dynamic_cast<const CV::ParameterWriter<double>*>(writer.get())) {
        if (w->name() == "ENET_LAMBDA") outcome.lambda = w->value();
        if (w->name() == "ENET_ALPHA") outcome.alpha = w->value();
      }
    CV::writeOptimalParameterResult(search.optimalResult(), CV::METRIC_RMSE, repeats, statistics);
  }
  // Written even when no optimum was found, after the timeout information and any optimal result.
  CV::writeStatisticsJson(search.results(), CV::METRIC_RMSE, repeats, statistics, 1000);
  KIB_TRACE(TRACE_KIB_LR, 3) << "Information: cross validation finished....";
  return outcome;
}

}  // namespace ZFN_KIB::MLR

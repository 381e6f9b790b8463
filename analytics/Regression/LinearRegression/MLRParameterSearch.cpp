#include "Utilities/EigenCommon/EigenCommon.h"

#include "Regression/LinearRegression/MLRParameterSearch.h"

#include <cmath>
#include <vector>

#include <Eigen/SparseCore>

#include <KoltCommonObjects/InternalTable.h>
#include <qtk/allocator.h>

#include "Regression/LinearRegression/MLRModelTrainer.h"
#include "Regression/LinearRegression/MLRTrainData.h"
#include "Regression/LinearRegression/MLRVariableSelection.h"
#include "services/DataTableView.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"
#include "Utilities/CrossValidation/ParameterSearch.h"
#include "Utilities/CrossValidation/SearchRegistration.h"

namespace ZFN_KIB::MLR {

namespace {

struct MLRSearchData {
  const MLRTrainData* data;
  const MLR_ARGUMENT* argument;
};

// The rows of the training data (bootstrap rows may repeat), unscaled.
void mlrCopyRows(const MLRTrainData& full, const std::size_t* begin, const std::size_t* end, MLRTrainData& out) {
  const auto m = static_cast<Eigen::Index>(end - begin);
  const auto& X = full.X;
  out.X.colDense.resize(m, X.colDense.cols());
  out.y.resize(m);
  std::vector<std::vector<int>> positions(static_cast<std::size_t>(X.colDense.rows()));
  for (Eigen::Index i = 0; i < m; ++i) {
    const auto r = static_cast<Eigen::Index>(begin[i]);
    out.X.colDense.row(i) = X.colDense.row(r);
    out.y[i] = full.y[r];
    positions[begin[i]].push_back(static_cast<int>(i));
  }
  out.X.colSparse.resize(m, X.colSparse.cols());
  std::vector<Eigen::Triplet<double, int>> entries;
  for (Eigen::Index j = 0; j < X.colSparse.outerSize(); ++j)
    for (dense_sparse_matrix::DSMatrix::SparseCol::InnerIterator it(X.colSparse, j); it; ++it)
      for (int i : positions[static_cast<std::size_t>(it.row())])
        entries.emplace_back(i, static_cast<int>(j), it.value());
  out.X.colSparse.setFromTriplets(entries.begin(), entries.end());
  out.X.colSparse.makeCompressed();
}

double mlrParameter(const KoltCommonObjects::InternalTable* params, const char* name, double fallback) {
  KibParameters<double> dp(params);
  dp.registerParameter(name, fallback);
  return dp[name];
}

struct MLRSearchConfig {
  using LoadArgs = const MLRSearchData*;
  using TrainArgs = int;
  using EvaluateArgs = int;
  using Model = Eigen::VectorXd;  // one coefficient per column of the full design
  static constexpr int LoadOption = 0;

  static Model train(const LoadArgs& load, const std::size_t* trnBegin, const std::size_t* trnEnd,
                     const KoltCommonObjects::InternalTable* params, const TrainArgs&, std::size_t threads) {
    qtk::allocator& allocator = qtk::allocator::adaptor_allocator();
    MLR_ARGUMENT a = *load->argument;
    a.enetLambda = mlrParameter(params, "ENET_LAMBDA", a.enetLambda);
    a.enetAlpha = mlrParameter(params, "ENET_ALPHA", a.enetAlpha);
    a.threadNumber = static_cast<std::uint32_t>(std::max<std::size_t>(threads, 1));
    MLRTrainData fold(allocator);
    mlrCopyRows(*load->data, trnBegin, trnEnd, fold);
    fold.standardize(a);
    if (a.variableSelection > 0) mlrSelectVariables(fold, a);
    const MLRModel model = MLRModelTrainer(allocator)(fold, a);
    Eigen::VectorXd beta = Eigen::VectorXd::Zero(static_cast<Eigen::Index>(load->data->X.cols()));
    for (std::size_t k = 0; k < model.activeColumns.size(); ++k) {
      const auto s = static_cast<Eigen::Index>(model.activeColumns[k]);
      beta[s] = model.coefficients[a.variableSelection > 0 ? static_cast<Eigen::Index>(k) : s];
    }
    if (a.variableSelection == 0 && model.coefficients.size() == beta.size()) beta = model.coefficients;
    return beta;
  }

  // The root mean squared error on the evaluation rows.
  static double evaluate(const Model& beta, const LoadArgs& load, const std::size_t* evaBegin,
                         const std::size_t* evaEnd, const EvaluateArgs&, std::size_t threads) {
    const MLRTrainData& full = *load->data;
    Eigen::VectorXd prediction;
    dense_sparse_matrix::DSMatrix::matrixVectorProduct(full.X, beta, prediction, &qtk::allocator::adaptor_allocator(),
                                                       static_cast<std::uint32_t>(std::max<std::size_t>(threads, 1)));
    const auto m = static_cast<double>(evaEnd - evaBegin);
    if (m == 0) CV::throwInternalError("not enough data for resampling");
    double sum = 0.0;
    for (const std::size_t* r = evaBegin; r != evaEnd; ++r) {
      const double e = full.y[static_cast<Eigen::Index>(*r)] - prediction[static_cast<Eigen::Index>(*r)];
      sum += e * e;
    }
    return std::sqrt(sum) / std::sqrt(m);
  }
};

void mlrRegisterCandidates(const KoltCommonObjects::InternalTable* params, const MLR_ARGUMENT& argument,
                           const CV::SearchSettings& settings, CV::CandidateMap& candidates) {
  candidates["ALG"] = std::make_unique<CV::CandidateFixedParameter<int>>("ALG", argument.algorithm);
  if (!mlrIsElasticNet(argument.algorithm)) return;
  KibParameters<qtk::string> sp(params);
  KibParameters<double> dp(params);
  const auto nonNegative = [](const std::vector<double>& v) {
    for (double x : v)
      if (!(x >= 0)) return false;
    return !v.empty();
  };
  const auto unit = [](const std::vector<double>& v) {
    for (double x : v)
      if (!(x >= 0 && x <= 1)) return false;
    return !v.empty();
  };
  CV::registerSearchParameterValuesOrRange<double>(
      "ENET_LAMBDA", settings.searchStrategy, sp, dp,
      [](KibParameters<double>& p) { p.registerParameter("ENET_LAMBDA", new btChecker<double>(0.0, true)); },
      nonNegative, [](const CV::ParameterRange<double>& r) { return r.min >= 0; }, candidates);
  CV::registerSearchParameterValuesOrRange<double>(
      "ENET_ALPHA", settings.searchStrategy, sp, dp,
      [](KibParameters<double>& p) {
        p.registerParameter("ENET_ALPHA", 1.0, new rangeChecker<double>(0.0, 1.0, true, true));
      },
      unit, [](const CV::ParameterRange<double>& r) { return r.min >= 0 && r.max <= 1; }, candidates);
}

}  // namespace

bool mlrLambdaFromSearch(const KoltCommonObjects::InternalTable* params, const CV::SearchSettings& settings) {
  if (settings.resamplingMethod == 0 || settings.searchStrategy == 0) return false;
  KibParameters<qtk::string> sp(params);
  for (const char* name : {"ENET_LAMBDA_VALUES", "ENET_LAMBDA_RANGE", "ENET_ALPHA_VALUES", "ENET_ALPHA_RANGE"})
    if (sp.checkItem(name)) return true;
  return false;
}

MLRSearchOutcome mlrSearchParameters(const KoltCommonObjects::InternalTable* table, const MLRTrainData& data,
                                     const MLR_ARGUMENT& argument, const KoltCommonObjects::InternalTable* params,
                                     const CV::SearchSettings& settings, KoltCommonObjects::InternalTable* statistics,
                                     KoltCommonObjects::InternalTable* optimal, tulm::ZFNProgressIndicator* progress) {
  KIB_TRACE(TRACE_KIB_LR, 3) << "Information: cross validation start....";
  if (settings.stratified) KIB_RAISE(ERR_KIB_INVALID_PARAMETER, "MSG", "regression does not support stratify");
  CV::CandidateMap candidates;
  mlrRegisterCandidates(params, argument, settings, candidates);
  std::vector<std::unique_ptr<CV::ParameterGroup>> groups;
  for (const char* name : {"ALG", "ENET_LAMBDA", "ENET_ALPHA"}) {
    if (candidates.count(name) == 0) continue;
    std::vector<const CV::ParameterGroup*> next;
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
  const std::size_t folds = kFold ? static_cast<std::size_t>(settings.foldNum) : 1;

  CV::ParameterMultipleSearch<MLRSearchConfig> search;
  search.setEvaluateResultCmp([](const double& best, const double& candidate) { return best > candidate; });
  const MLRSearchData loaded{&data, &argument};
  const MLRSearchConfig::LoadArgs load = &loaded;
  const int unused = 0;
  // One stratum of all rows (the stratum column is beyond the table).
  Utility::DataTableAdaptView view(table);
  const std::uint64_t noStratum = table->getColumnCount();
  const std::size_t threads = std::max<std::uint32_t>(argument.threadNumber, 1);
  search.startGuards(settings.timeout, progress, static_cast<std::int32_t>(folds * repeats * count));
  if (kFold)
    search.kFoldSearch(view, noStratum, folds, repeats, &load, &unused, &unused, root, selector.get(), count,
                       settings.seed, threads);
  else
    search.bootstrapSearch(view, noStratum, repeats, &load, &unused, &unused, root, selector.get(), count,
                           settings.seed, threads);
  search.choose();
  MLRSearchOutcome outcome;
  outcome.timedOut = search.finishGuards();
  outcome.lambda = argument.enetLambda;
  outcome.alpha = argument.enetAlpha;
  CV::writeTimeoutInformation(outcome.timedOut, statistics);
  if (search.hasOptimal()) {
    outcome.chosen = true;
    if (optimal != nullptr) {
      optimal->resize(0);
      for (std::size_t c = 0; c < optimal->getColumnCount(); ++c) optimal->getColumn(c)->resize(0);
      search.saveOptimalParameter(optimal, 3);
    }
    for (const auto& writer : search.optimalResult().writers)
      if (const auto* w = dynamic_cast<const CV::ParameterWriter<double>*>(writer.get())) {
        if (w->name() == "ENET_LAMBDA") outcome.lambda = w->value();
        if (w->name() == "ENET_ALPHA") outcome.alpha = w->value();
      }
    CV::writeOptimalParameterResult(search.optimalResult(), CV::METRIC_RMSE, repeats, statistics);
  }
  CV::writeStatisticsJson(search.results(), CV::METRIC_RMSE, repeats, statistics, 1000);
  KIB_TRACE(TRACE_KIB_LR, 3) << "Information: cross validation finished....";
  return outcome;
}

}  // namespace ZFN_KIB::MLR

/*
 * Picks a GLM's link and, for coordinate descent, its elastic-net alpha and lambda by resampling.
 * execute() turns the parameter table into named candidates, chains them into one group and gives
 * the search engine a Config: train() fits a copy of the selected rows under one candidate
 * combination, and evaluate() turns that fit into a single loss. Both read the same full data
 * through LoadArgs and address it by row index, with response and design stored column by column.
 * The candidate names registered here must match those execute() chains and those train() reads
 * back from its parameter table.
 */
#include "Regression/GLM/GLMCrossValidation.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <KoltCommonObjects/InternalTable.h>
#include <qtk/allocator.h>

#include "Regression/GLM/GLMEstimation.h"
#include "Regression/GLM/GLMPrediction.h"
#include "Regression/GLM/GLMSerialisation.h"
#include "Utilities/CrossValidation/ParameterSearch.h"
#include "Utilities/Kits/StringKit.h"
#include "services/DataTableView.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

namespace {

// Link names a LINK_VALUES list may contain. The comparison is exact, case included, and a name
// not found here is dropped without an error.
constexpr const char* kGlmLinkNames[] = {"identity",   "log",        "logit",   "probit",       "sqrt",
                                         "comploglog", "reciprocal", "inverse", "inversesquare"};

// No default is registered here, so the callers first confirm with glmHasParam that the row
// exists. The text is copied out because the reader is local.
std::string glmParamText(const KoltCommonObjects::InternalTable* params, const std::string& name) {
  KibParameters<qtk::string> sp(params);
  sp.registerParameter(name);
  return std::string(sp[name].data(), sp[name].size());
}

// Whether the table has a row of the name, looked up as the reads of the
// search are (the parameter reader's trace shows it with or without the row).
bool glmHasParam(const KoltCommonObjects::InternalTable* params, const std::string& name) {
  {
    KibParameters<qtk::string> lookup(params);
    lookup.registerParameter(name, qtk::string());
  }
  KibParameters<qtk::string> sp(params);
  return sp.checkItem(name);
}

// Names of a brace list: quoted texts as the search core reads them, or bare
// names separated by commas.
std::vector<std::string> glmNameList(const std::string& text) {
  // {logit, probit} starts with neither quote character and is split at the commas. {"logit",
  // "probit"} and an empty {} go on to the search core's reader, which receives the trimmed text
  // with its braces still on.
  const std::string_view t = impl_kib::trimView(text);
  if (t.size() >= 2 && t.front() == '{' && t.back() == '}') {
    const std::string_view inner = impl_kib::trimView(t.substr(1, t.size() - 2));
    if (!inner.empty() && inner.front() != '"' && inner.front() != '\'') {
      std::vector<std::string> out;
      for (const qtk::string& s : impl_kib::splitStr<true, false>(inner, ",")) out.emplace_back(s.data(), s.size());
      return out;
    }
  }
  return CV::extractValues<std::string>(t);
}

}  // namespace

// ---- one fold ------------------------------------------------------------------------

struct GLMCrossValidation::Config::FoldFit {
  // args holds pointers to response and design of this same object, so a FoldFit must stay at one
  // address; Model therefore keeps it behind a pointer, and moving a Model leaves those pointers
  // valid. The estimator is declared last so that it is destroyed before the data it was built
  // from.
  explicit FoldFit(qtk::allocator& a) : response(a), design(a) {}
  GLMVector response, design;
  GLMFitArgs args;
  std::unique_ptr<GLMEstimation> estimator;
};

// Defined here, after FoldFit is complete, because destroying a unique_ptr needs the full type.
GLMCrossValidation::Config::Model::Model() = default;
GLMCrossValidation::Config::Model::Model(Model&&) noexcept = default;
GLMCrossValidation::Config::Model::~Model() = default;

// Builds one fit: copies the training rows, overrides the caller's arguments with the candidate
// values found in params, then runs the estimator. The caller's arguments are left unchanged.
GLMCrossValidation::Config::Model GLMCrossValidation::Config::train(const LoadArgs& load, const std::size_t* trnBegin,
                                                                    const std::size_t* trnEnd, const Table* params,
                                                                    const TrainArgs&, std::size_t) {
  const GLMFitArgs& full = *load.args;
  qtk::allocator& alloc = *load.allocator;
  Model model;
  model.fit = std::make_unique<FoldFit>(alloc);
  FoldFit& f = *model.fit;
  f.args = full;
  // every row once, in data order (bootstrap samples repeat rows)
  qtk::vector<std::size_t> rows(trnBegin, trnEnd, alloc);
  // unique() removes only neighbouring duplicates, so the sort has to come first: rows 4, 1, 4, 2
  // become 1, 2, 4 and m is 3, not 4.
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  const std::uint64_t n = full.numRows, m = rows.size();
  // A grouped binomial response holds two blocks of n values, trials and then successes, so 200
  // values for 100 rows give 2 blocks. The max() avoids a division by zero when there are no rows.
  const std::uint64_t blocks = full.response->size() / std::max<std::uint64_t>(n, 1);
  f.response.assign(blocks * m, 0.0);
  // The block stride shrinks from n to m. With n = 5 and rows 1, 2, 4, the last value of the
  // second block moves from index 5 + 4 = 9 to index 3 + 2 = 5.
  for (std::uint64_t b = 0; b < blocks; ++b)
    for (std::uint64_t i = 0; i < m; ++i) f.response[b * m + i] = (*full.response)[b * n + rows[i]];
  f.design.assign(full.numCovariates * m, 0.0);
  for (std::uint64_t j = 0; j < full.numCovariates; ++j)
    for (std::uint64_t i = 0; i < m; ++i) f.design[j * m + i] = (*full.design)[j * n + rows[i]];
  // Until here the copied arguments still point at the full data. Both pointers and the row count
  // have to change together, since the row count is also the stride of the two arrays.
  f.args.response = &f.response;
  f.args.design = &f.design;
  f.args.numRows = m;
  // the fold is only scored: no tests, no intervals
  f.args.outputStatistics = false;
  f.args.significanceLevel = -1.0;
  {
    // The link travels as text: the candidate's LINK row is used, with the caller's link as the
    // default.
    KibParameters<qtk::string> sp(params);
    sp.registerParameter("LINK", qtk::string(GLMSerialisation::getLinkName(full.link)));
    f.args.link = GLMSerialisation::getLink(sp["LINK"]);
  }
  if (full.solver == SOLVER_COORDINATE_DESCENT) {
    KibParameters<double> dp(params);
    dp.registerParameter("ENET_ALPHA", full.enetAlpha);
    dp.registerParameter("ENET_LAMBDA", full.enetLambda);
    f.args.enetAlpha = dp["ENET_ALPHA"];
    f.args.enetLambda = dp["ENET_LAMBDA"];
    // One penalty value makes Enet::solve skip its path: the factor stays 1 and the single pass
    // uses ENET_LAMBDA itself. With two or more it would derive its own largest lambda from the
    // data and ignore the candidate.
    f.args.numLambda = 1;
  }
  f.estimator = createGLMEstimator(f.args, alloc);
  f.estimator->init();
  f.estimator->estimate();
  f.estimator->summary();
  return model;
}

// Returns a mean loss over the evaluation rows, where smaller is better for each of the three
// accepted metrics; the comparison set in execute() relies on that.
double GLMCrossValidation::Config::evaluate(const Model& model, const LoadArgs& load, const std::size_t* evaBegin,
                                            const std::size_t* evaEnd, const EvaluateArgs& metric, std::size_t) {
  if (metric != CV::METRIC_RMSE && metric != CV::METRIC_MAE && metric != CV::METRIC_ERROR_RATE)
    KIB_RAISE(ERR_KIB_COMM_PARAMETER_INVALID, "VAL", CV::convertToStr(metric), "PARA", "EVALUATION_METRIC", "APPEND",
              "");
  const std::uint64_t m = static_cast<std::uint64_t>(evaEnd - evaBegin);
  // Also keeps the mean below from dividing by zero.
  if (m == 0) CV::throwInternalError("not enough data for resampling");
  const GLMFitArgs& full = *load.args;
  qtk::allocator& alloc = *load.allocator;
  const GLMEstimation& est = *model.fit->estimator;
  const std::uint64_t n = full.numRows;
  GLMVector design(full.numCovariates * m, 0.0, alloc);
  // The indices are used as given, without the sorting and merging done in train(), so a repeated
  // row would count each time it appears.
  for (std::uint64_t j = 0; j < full.numCovariates; ++j)
    for (std::uint64_t i = 0; i < m; ++i) design[j * m + i] = (*full.design)[j * n + evaBegin[i]];
  GLMPredArgs pa;
  // Family, link and solver come from the fitted estimator, not from load.args: the link may be a
  // candidate that differs from the caller's, and the coefficients only make sense with the link
  // they were fitted under.
  pa.family = est.family;
  pa.link = est.link;
  pa.solver = est.solver;
  pa.predictType = GLM_PREDICT_RESPONSE;
  pa.numRows = m;
  pa.numCovariates = full.numCovariates;
  pa.numThresholds = full.numThresholds;
  pa.residualDegree = est.residualDegree;
  pa.phi = est.phi;
  pa.coefficients = est.coefficients;
  pa.design = &design;
  GLMPrediction prediction(pa, alloc);
  prediction.predict();
  // Grouped rows are scored on the proportion scale, the scale of a predicted binomial mean: 20
  // trials with 5 successes give y = 0.25.
  const bool grouped = full.response->size() == 2 * n;
  double sum = 0.0;
  for (std::uint64_t i = 0; i < m; ++i) {
    const std::size_t row = evaBegin[i];
    const double y = grouped ? (*full.response)[n + row] / (*full.response)[row] : (*full.response)[row];
    const double yhat = prediction.predictions[i];
    if (metric == CV::METRIC_RMSE)
      sum += (yhat - y) * (yhat - y);
    else if (metric == CV::METRIC_MAE)
      sum += std::fabs(yhat - y);
    else
      sum += std::trunc(yhat) != std::trunc(y) ? 1.0 : 0.0;  // both truncated to whole numbers
  }
  const double mean = sum / static_cast<double>(m);
  // The root is taken once, after averaging: errors of 3 and 4 give sqrt(25 / 2), about 3.54.
  return metric == CV::METRIC_RMSE ? std::sqrt(mean) : mean;
}

// ---- candidates ------------------------------------------------------------------

void GLMCrossValidation::registerPrmValues(const std::string& name, const Table* parameters,
                                           const std::vector<double>& allowed, const std::pair<double, double>* bounds,
                                           CV::CandidateMap& candidates) {
  // An empty allowed list, a null bounds pointer or bounds with first above second each switch
  // their filter off. Values that fail a filter are dropped silently: 0, 0.5, 1.5 within 0 to 1
  // leaves 0 and 0.5.
  const std::string text = glmParamText(parameters, name + "_VALUES");
  std::vector<double> kept;
  for (double v : CV::extractValues<double>(text)) {
    if (!allowed.empty() && std::find(allowed.begin(), allowed.end(), v) == allowed.end()) continue;
    if (bounds != nullptr && bounds->first <= bounds->second && (v < bounds->first || v > bounds->second)) continue;
    kept.push_back(v);
  }
  candidates[name] = std::make_unique<CV::CandidateDiscreteParameter<double>>(name, std::move(kept));
}

void GLMCrossValidation::registerPrmRange(const std::string& name, const Table* parameters, double upper, bool random,
                                          CV::CandidateMap& candidates) {
  // Outer braces are rewritten as square brackets before the range is parsed, so both spellings
  // are accepted.
  std::string text = glmParamText(parameters, name + "_RANGE");
  const std::size_t first = text.find_first_not_of(" \t");
  if (first != std::string::npos && text[first] == '{') text[first] = '[';
  const std::size_t last = text.find_last_not_of(" \t");
  if (last != std::string::npos && text[last] == '}') text[last] = ']';
  CV::ParameterRange<double> r = CV::extractRange<double>(text);
  // The range is clipped to 0 and upper. With upper 1, a range from 0.2 to 1.5 without a step
  // becomes 0.2 to 1; a random search then gets step 0.8, a sequential one step 1. When lo and hi
  // coincide the step is 1, so that it does not become 0.
  const double lo = std::max(r.min, 0.0), hi = std::min(r.max, upper);
  double step = r.step;
  if (!r.hasStep) step = random ? (hi > lo ? hi - lo : 1.0) : 1.0;
  candidates[name] = std::make_unique<CV::CandidateContinuousParameter<double>>(name, lo, hi, step);
}

// For each elastic-net parameter a _VALUES row wins over a _RANGE row, and with neither the
// caller's current value becomes a fixed candidate. An entry is thus made for each name execute()
// chains, whose at() would throw on a missing one.
void GLMCrossValidation::registerCandidates(CV::CandidateMap& candidates) const {
  const bool random = m_settings.searchStrategy == 2;
  if (m_args.solver == SOLVER_COORDINATE_DESCENT) {
    const std::pair<double, double> unit(0.0, 1.0);
    auto place = [&](const char* name, const std::pair<double, double>* bounds, double upper, double current) {
      const std::string n(name);
      if (glmHasParam(m_parameters, n + "_VALUES"))
        registerPrmValues(n, m_parameters, {}, bounds, candidates);
      else if (glmHasParam(m_parameters, n + "_RANGE"))
        registerPrmRange(n, m_parameters, upper, random, candidates);
      else
        candidates[n] = std::make_unique<CV::CandidateFixedParameter<double>>(n, current);
    };
    // Alpha splits the penalty into alpha * lambda and (1 - alpha) * lambda, so a value above 1
    // would make the ridge part negative. Lambda has no such ceiling.
    place("ENET_ALPHA", &unit, 1.0, m_args.enetAlpha);
    place("ENET_LAMBDA", nullptr, std::numeric_limits<double>::max(), m_args.enetLambda);
  }
  if (glmHasParam(m_parameters, "LINK_VALUES")) {
    std::vector<std::string> links;
    for (const std::string& l : glmNameList(glmParamText(m_parameters, "LINK_VALUES")))
      if (std::find(std::begin(kGlmLinkNames), std::end(kGlmLinkNames), l) != std::end(kGlmLinkNames))
        links.push_back(l);
    candidates["LINK"] = std::make_unique<CV::CandidateDiscreteParameter<std::string>>("LINK", std::move(links));
  } else {
    candidates["LINK"] =
        std::make_unique<CV::CandidateFixedParameter<std::string>>("LINK", GLMSerialisation::getLinkName(m_args.link));
  }
}

// ---- the search ------------------------------------------------------------------

std::size_t GLMCrossValidation::workers() const {
  {
    KibParameters<double> lookup(m_parameters);
    lookup.registerParameter("THREAD_RATIO", 0.0);
  }
  // THREAD_RATIO, when present, takes precedence over THREAD_NUMBER. The product is truncated and
  // raised to at least one worker: 16 cores at 0.3 give 4, at 0.05 they give 1.
  KibParameters<double> dp(m_parameters);
  if (dp.checkItem("THREAD_RATIO")) {
    dp.registerParameter("THREAD_RATIO", 0.0, new rangeChecker<double>(0.0, 1.0, true, true));
    const double ratio = dp["THREAD_RATIO"];
    const double count = std::trunc(static_cast<double>(getSysNumsCore()) * ratio);
    return ratio > 0 && count >= 1 ? static_cast<std::size_t>(count) : 1;
  }
  KibParameters<int> ip(m_parameters);
  ip.registerParameter("THREAD_NUMBER", 1, new rangeChecker<int>(1, 512, true, true));
  return static_cast<std::size_t>(ip["THREAD_NUMBER"]);
}

void GLMCrossValidation::execute() {
  const std::size_t threads = workers();
  std::unique_ptr<CV::ParameterSelector> selector;
  if (m_settings.searchStrategy == 2)
    selector = std::make_unique<CV::RandomParameterSelector>(m_settings.seed);
  else
    selector = std::make_unique<CV::SequentialParameterSelector>();
  CV::ParameterMultipleSearch<Config> search(m_allocator);
  // The comparison returns true when the candidate should replace the best so far: best 0.40
  // against candidate 0.35 is true, and a tie keeps the earlier one.
  const CV::EvaluationMetric metric = m_settings.evaluationMetric;
  if (metric == CV::METRIC_ERROR_RATE || metric == CV::METRIC_RMSE || metric == CV::METRIC_MAE)
    search.setEvaluateResultCmp([](const double& best, const double& candidate) { return best > candidate; });

  // The groups below hold raw pointers into this map, so it must outlive them and must not lose
  // entries while the search runs.
  CV::CandidateMap candidates;
  registerCandidates(candidates);
  std::vector<std::unique_ptr<CV::ParameterGroup>> groups;
  // Each new group links to the one before it, so the last group reaches the whole chain and
  // serves as the root. Groups are held by pointer so that growth of the vector does not move
  // them.
  auto chain = [&](const char* name) {
    std::vector<const CV::ParameterGroup*> next;
    if (!groups.empty()) next.push_back(groups.back().get());
    groups.push_back(std::make_unique<CV::ParameterGroup>(candidates.at(name).get(), next));
  };
  chain("LINK");
  if (m_args.solver == SOLVER_COORDINATE_DESCENT) {
    chain("ENET_ALPHA");
    chain("ENET_LAMBDA");
  }
  const CV::ParameterGroup* root = groups.back().get();
  const std::size_t count =
      m_settings.searchStrategy == 2 ? static_cast<std::size_t>(m_settings.randomSearchTimes) : root->count();
  const std::size_t repeats = static_cast<std::size_t>(m_settings.repeatTimes);
  const bool kFold = m_settings.resamplingMethod == 1;
  // A bootstrap run counts as one fold, which keeps the total for the progress guard right: 5
  // folds, 2 repeats and 12 combinations make 120 fits, 10 bootstrap repeats of 12 also 120.
  const std::size_t folds = kFold ? static_cast<std::size_t>(m_settings.foldNum) : 1;
  const Config::LoadArgs load{&m_args, &m_allocator};
  const Config::TrainArgs trainArgs = 0;
  Utility::DataTableAdaptView view(m_data);
  // One past the last zero-based column index, so it matches no column of the data.
  const std::uint64_t noStrata = m_data->getColumnCount();
  search.startGuards(m_settings.timeout, m_progress, folds * repeats * count);
  if (kFold)
    search.kFoldSearch(view, noStrata, folds, repeats, &load, &trainArgs, &metric, root, selector.get(), count,
                       m_settings.seed, threads);
  else
    search.bootstrapSearch(view, noStrata, repeats, &load, &trainArgs, &metric, root, selector.get(), count,
                           m_settings.seed, threads);
  search.choose();
  const bool timedOut = search.finishGuards();
  CV::writeTimeoutInformation(timedOut, m_statistics);
  // Without an optimum the optimal-parameter table is not even emptied; the timeout information
  // and the statistics JSON are written either way.
  if (search.hasOptimal()) {
    m_optimalParameters->resize(0);
    search.saveOptimalParameter(m_optimalParameters, 7);
    CV::writeOptimalParameterResult(search.optimalResult(), metric, repeats, m_statistics);
  }
  CV::writeStatisticsJson(search.results(), metric, repeats, m_statistics, 1000);
}

}  // namespace ZFN_KIB

/*
 * Chooses a polynomial degree by cross-validation or bootstrap, taking the candidate with the
 * lowest root mean squared error. The constructor checks the parameters and turns them into
 * candidate objects; `run` then hands these to the generic search, which calls back into
 * `PdsConfig` to fit a degree on some rows and score it on others. The callbacks reach the data
 * through one `PdsData` on the stack of `run`, and their working buffers come from the training
 * allocator. The outcome goes to the returned struct and to the result tables.
 */
#include "Utilities/EigenCommon/EigenCommon.h"

#include "Regression/NonLinearRegression/PolynomialDegreeSearch.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <KoltCommonObjects/InternalTable.h>
#include <qtk/allocator.h>

#include "Regression/NonLinearRegression/TransformedModel.h"
#include "Regression/RegressionLeastSquares.h"
#include "services/DataTableView.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"
#include "Utilities/CrossValidation/ParameterSearch.h"
#include "Utilities/Matrix/DenseMatrix.h"

namespace ZFN_KIB::transformed {

namespace {

constexpr const char* kDegree = "POLYNOMIAL_NUM";

// Marked noreturn because the raise ends the call; the checks that use it need no return of their
// own afterwards.
[[noreturn]] void pdsRefuse(const std::string& value, const std::string& text) {
  KIB_RAISE(ERR_KIB_COMM_PARAMETER_INVALID, "VAL", value, "PARA", std::string(kDegree), "APPEND", text);
}

// Borrowed pointers only: x, y and the allocator belong to the caller of `run` and must stay alive
// until the search has ended. `pdsBuffer` dereferences the allocator, so it has to be set before
// any job starts.
struct PdsData {
  const Eigen::Ref<const Eigen::VectorXd>* x = nullptr;
  const Eigen::Ref<const Eigen::VectorXd>* y = nullptr;
  int alg = 1;
  qtk::allocator* allocator = nullptr;  // the driver's training allocator
};

// A job's working values: buffers of the training allocator.
using PdsBuffer = std::vector<double, qtk::stl_allocator<double>>;

PdsBuffer pdsBuffer(const PdsData& data, std::size_t size) {
  return PdsBuffer(size, 0.0, qtk::stl_allocator<double>(*data.allocator));
}

// The search core's configuration: rows are positions into x and y. The
// jobs' designs, models and predictions come from the training allocator.
struct PdsConfig {
  using LoadArgs = const PdsData*;
  using TrainArgs = int;
  using EvaluateArgs = int;
  using Model = PdsBuffer;
  static constexpr int LoadOption = 0;

  // Fits one candidate degree on the rows listed in [begin, end) and returns its coefficients. The
  // list holds positions, not values, so a row that a bootstrap sample draws twice is copied twice
  // and counts double in the fit.
  static Model train(const LoadArgs& data, const std::size_t* begin, const std::size_t* end,
                     const KoltCommonObjects::InternalTable* params, const TrainArgs&, std::size_t) {
    KibParameters<int> ip(params);
    ip.registerParameter(kDegree, 1);
    ip.registerParameter("ALG", data->alg);
    // The loaded design holds the intercept and x: a degree of 0 has no room
    // for the x column.
    if (ip[kDegree] == 0) impl_kib::matrixError("Coordinate are invalid");
    const auto m = static_cast<Eigen::Index>(end - begin);
    const auto degree = static_cast<std::uint32_t>(ip[kDegree]);
    // One column per power plus the intercept: degree 3 gives p = 4. The request below is computed
    // in long double, so a huge m * p cannot overflow an integer before the check sees it.
    const auto p = static_cast<Eigen::Index>(degree) + 1;
    // the candidate's data, design and decomposition, asked for first
    kibRequireMemory(*data->allocator,
                     8.0L * (static_cast<long double>(m) * static_cast<long double>(p) + 3.0L * m) +
                         RegressionHelper::leastSquaresBytes(static_cast<std::uint64_t>(m),
                                                             static_cast<std::uint64_t>(p), ip["ALG"]),
                     "the design and least squares of " + std::string(kDegree) + " " + std::to_string(degree) + " on " +
                         std::to_string(m) + " rows (ALG " + std::to_string(ip["ALG"]) + ")");
    // These four buffers are the 8 * (m * p + 3 * m) bytes asked for above. For 1000 rows and
    // degree 3 that is 56000 bytes, before the solver's own share.
    PdsBuffer featureBuffer = pdsBuffer(*data, static_cast<std::size_t>(m));
    PdsBuffer yBuffer = pdsBuffer(*data, static_cast<std::size_t>(m));
    PdsBuffer xBuffer = pdsBuffer(*data, static_cast<std::size_t>(m * p));
    PdsBuffer responseBuffer = pdsBuffer(*data, static_cast<std::size_t>(m));
    Eigen::Map<Eigen::MatrixXd> features(featureBuffer.data(), m, 1);
    Eigen::Map<Eigen::VectorXd> y(yBuffer.data(), m);
    for (Eigen::Index i = 0; i < m; ++i) {
      // Gathers the scattered rows into contiguous columns, leaving the shared x and y unchanged
      // for the other jobs.
      features(i, 0) = (*data->x)[static_cast<Eigen::Index>(begin[i])];
      y[i] = (*data->y)[static_cast<Eigen::Index>(begin[i])];
    }
    // The maps own nothing: they are views of the buffers, which therefore must not be resized or
    // released before the solve is done.
    Eigen::Map<Eigen::MatrixXd> X(xBuffer.data(), m, p);
    Eigen::Map<Eigen::VectorXd> response(responseBuffer.data(), m);
    buildLinearisedDesignInto(Kind::Polynomial, features, y, degree, X, response, 1, data->allocator);
    const Eigen::VectorXd beta = RegressionHelper::solveLeastSquares(X, response, ip["ALG"], 1, *data->allocator);
    Model model = pdsBuffer(*data, static_cast<std::size_t>(beta.size()));
    // Copies the solution out of Eigen's own storage into a buffer of the training allocator,
    // which is what the search keeps as the model.
    Eigen::Map<Eigen::VectorXd>(model.data(), beta.size()) = beta;
    return model;
  }

  // Scores a model on the rows in [begin, end). Predictions are compared with the untransformed y,
  // so the scores of different degrees are on one scale.
  static double evaluate(const Model& model, const LoadArgs& data, const std::size_t* begin, const std::size_t* end,
                         const EvaluateArgs&, std::size_t) {
    const auto m = static_cast<Eigen::Index>(end - begin);
    // An empty evaluation set would end in 0 / 0 below, and a NaN score cannot be ranked.
    if (m == 0) CV::throwInternalError("not enough data for resampling");
    PdsBuffer featureBuffer = pdsBuffer(*data, static_cast<std::size_t>(m));
    PdsBuffer predictedBuffer = pdsBuffer(*data, static_cast<std::size_t>(m));
    Eigen::Map<Eigen::MatrixXd> features(featureBuffer.data(), m, 1);
    for (Eigen::Index i = 0; i < m; ++i) features(i, 0) = (*data->x)[static_cast<Eigen::Index>(begin[i])];
    const Eigen::VectorXd beta =
        Eigen::Map<const Eigen::VectorXd>(model.data(), static_cast<Eigen::Index>(model.size()));
    Eigen::Map<Eigen::VectorXd> predicted(predictedBuffer.data(), m);
    predict(Kind::Polynomial, features, beta, predicted);
    double sum = 0;
    for (Eigen::Index i = 0; i < m; ++i) {
      const double d = predicted[i] - (*data->y)[static_cast<Eigen::Index>(begin[i])];
      sum += d * d;
    }
    // Equals the root of the mean square: errors of 3 and 4 give sqrt(25) / sqrt(2), about 3.54.
    return std::sqrt(sum) / std::sqrt(static_cast<double>(m));
  }
};

}  // namespace

PolynomialDegreeSearch::PolynomialDegreeSearch(const Table* params, const CV::SearchSettings& settings, int alg,
                                               int fixedDegree)
    : m_settings(settings), m_alg(alg) {
  // `evaluate` computes this one metric and the comparison in `run` assumes that lower is better,
  // so another metric is refused before any candidate is built.
  if (settings.evaluationMetric != CV::METRIC_RMSE)
    KIB_RAISE(ERR_KIB_INVALID_PARAMETER, "MSG", "not supported evaluation metric");
  // A single fixed value, so the solver choice travels with each candidate without adding
  // combinations.
  m_candidates["ALG"] = std::make_unique<CV::CandidateFixedParameter<int>>("ALG", alg);
  KibParameters<qtk::string> sp(params);
  const std::string rangeName = std::string(kDegree) + "_RANGE", valuesName = std::string(kDegree) + "_VALUES";
  const bool plain = sp.checkItem(kDegree), range = sp.checkItem(rangeName), values = sp.checkItem(valuesName);
  // Without a search strategy, or without a range or value list, the degree is the one given. This
  // return comes before the conflict check, so the forms are compared only when a search is really
  // requested.
  if (settings.searchStrategy == 0 || (!range && !values)) {
    m_candidates[kDegree] = std::make_unique<CV::CandidateFixedParameter<int>>(kDegree, fixedDegree);
    return;
  }
  // Counts the forms present. A range alone gives 1 and passes; a range next to a plain degree
  // gives 2 and is refused.
  if (int(plain) + int(range) + int(values) > 1)
    pdsRefuse(CV::searchFormValues(params, kDegree),
              "Only one of POLYNOMIAL_NUM, POLYNOMIAL_NUM_RANGE, POLYNOMIAL_NUM_VALUES can exist.");
  m_searched = true;
  if (range) {
    sp.registerParameter(rangeName);
    const std::string text(sp[rangeName].data(), sp[rangeName].size());
    CV::ParameterRange<int> r = CV::extractRange<int>(text);
    if (settings.searchStrategy == 1 && !r.hasStep)
      pdsRefuse(text, "Step must be provided in POLYNOMIAL_NUM_RANGE for grid search.");
    // Random search replaces the step, given or not, by the width of the range: 2 to 6 gives 4.
    // Equal bounds give 1, so the step is not zero.
    if (settings.searchStrategy == 2) r.step = r.max > r.min ? r.max - r.min : 1;
    // A negative degree has no design to build (0 fails in the solver).
    if (r.min < 0) pdsRefuse(text, "Degrees must not be negative.");
    m_candidates[kDegree] = std::make_unique<CV::CandidateContinuousParameter<int>>(kDegree, r.min, r.max, r.step);
    return;
  }
  sp.registerParameter(valuesName);
  const std::string text(sp[valuesName].data(), sp[valuesName].size());
  std::vector<int> degrees = CV::extractValues<int>(text);
  // One negative entry refuses the whole list. In `train` the degree is cast to unsigned, where -1
  // would become 4294967295. Zero passes here and is rejected in `train`.
  if (std::any_of(degrees.begin(), degrees.end(), [](int d) { return d < 0; }))
    pdsRefuse(text, "Degrees must not be negative.");
  m_candidates[kDegree] = std::make_unique<CV::CandidateDiscreteParameter<int>>(kDegree, std::move(degrees));
}

PolynomialDegreeSearch::~PolynomialDegreeSearch() = default;

// Runs the steps in a fixed order: build the groups and selector, set the comparison and guards,
// search, choose, close the guards, then write the tables. The views x and y are read by position,
// so they must cover the same rows as `data`.
DegreeSearchOutcome PolynomialDegreeSearch::run(const Table* data, const Eigen::Ref<const Eigen::VectorXd>& x,
                                                const Eigen::Ref<const Eigen::VectorXd>& y, std::uint32_t threads,
                                                Table* statistics, Table* selected,
                                                tulm::ZFNProgressIndicator* progress, qtk::allocator& training) {
  // Refused when the search starts, after the call's data checks.
  if (m_settings.stratified) KIB_RAISE(ERR_KIB_INVALID_PARAMETER, "MSG", "regression does not support stratify");
  // The groups hold pointers to the candidates and to each other, so `algGroup` is declared before
  // `root` and both live until the search is over.
  const CV::ParameterGroup algGroup(m_candidates.at("ALG").get(), {});
  const CV::ParameterGroup root(m_candidates.at(kDegree).get(), {&algGroup});
  std::unique_ptr<CV::ParameterSelector> selector;
  if (m_settings.searchStrategy == 2)
    selector = std::make_unique<CV::RandomParameterSelector>(m_settings.seed);
  else
    selector = std::make_unique<CV::SequentialParameterSelector>();
  // Random search draws a configured number of candidates; otherwise the count follows from the
  // candidate group itself.
  const std::size_t count =
      m_settings.searchStrategy == 2 ? static_cast<std::size_t>(m_settings.randomSearchTimes) : root.count();
  const auto repeats = static_cast<std::size_t>(m_settings.repeatTimes);
  const bool kFold = m_settings.resamplingMethod == 1;
  // Bootstrap counts as one fold, so the same product gives the total work for both methods: 4
  // candidates with 5 folds and 2 repeats make 40 fits, with bootstrap 8.
  const std::size_t folds = kFold ? static_cast<std::size_t>(m_settings.foldNum) : 1;

  // Rows of the data table, no stratification column.
  Utility::DataTableAdaptView view(data);
  // Column indices end at the count less one, so the count itself matches no column.
  const std::uint64_t noStrata = data->getColumnCount();

  const PdsData rows{&x, &y, m_alg, &training};
  const PdsConfig::LoadArgs load = &rows;
  const int unused = 0;
  CV::ParameterMultipleSearch<PdsConfig> search(training);
  // True when the candidate has the strictly lower error. A tie gives false, and so does a NaN
  // candidate.
  search.setEvaluateResultCmp([](const double& best, const double& candidate) { return best > candidate; });
  search.startGuards(m_settings.timeout, progress, count * folds * repeats);
  if (kFold)
    search.kFoldSearch(view, noStrata, folds, repeats, &load, &unused, &unused, &root, selector.get(), count,
                       m_settings.seed, threads);
  else
    search.bootstrapSearch(view, noStrata, repeats, &load, &unused, &unused, &root, selector.get(), count,
                           m_settings.seed, threads);
  search.choose();
  DegreeSearchOutcome outcome;
  // Asked after the choice, so a search that ran out of time can still report the best candidate
  // it had finished.
  outcome.timedOut = search.finishGuards();
  CV::writeTimeoutInformation(outcome.timedOut, statistics);
  // Without an optimum, `selected` is not touched and the degree in the outcome is not assigned;
  // callers must look at `found` first.
  if (search.hasOptimal()) {
    outcome.found = true;
    // The optimum carries a writer per parameter, so the degree is picked out by name from among
    // them. The cast relies on the degree candidates all being built for int.
    for (const auto& writer : search.optimalResult().writers)
      if (writer->name() == kDegree) outcome.degree = static_cast<const CV::ParameterWriter<int>&>(*writer).value();
    if (selected != nullptr) {
      // Emptied first so that rows already in the table do not mix with the new result.
      selected->resize(0);
      search.saveOptimalParameter(selected, 3);
    }
    CV::writeOptimalParameterResult(search.optimalResult(), CV::METRIC_RMSE, repeats, statistics);
  }
  // Written outside the branch above, so the statistics of the candidates tried are reported even
  // when none was chosen.
  CV::writeStatisticsJson(search.results(), CV::METRIC_RMSE, repeats, statistics, 1000);
  return outcome;
}

}  // namespace ZFN_KIB::transformed

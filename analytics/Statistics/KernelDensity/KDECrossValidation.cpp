/*
 * Chooses a kernel bandwidth by leave-one-out search, scoring each candidate by the negative
 * log-likelihood of the held-out rows. The execute method checks the tables first, then the
 * parameters, then builds the BANDWIDTH candidates, and loads the data only once all of these have
 * passed. The search template is instantiated with Cfg, whose train and evaluate work on lists of
 * row positions into that one loaded data set. The best candidate goes to the parameter table, and
 * the timeout state and scores go to the statistics table.
 */
#include "Statistics/KernelDensity/KDECrossValidation.h"

#include <algorithm>
#include <cmath>

#include <KoltCommonObjects/InternalTable.h>

#include "Statistics/KernelDensity/ModelInternalTableAdapter.h"
#include "Utilities/CrossValidation/ParameterSearch.h"
#include "Utilities/CrossValidation/SearchRegistration.h"
#include "services/DataTableView.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {
namespace KDE {

// The casts of position pointers in train and evaluate rely on this: with a narrower size_t they
// would read two positions as one.
static_assert(sizeof(std::size_t) == sizeof(std::uint64_t), "row positions are 64-bit");

KDECrossValidation::Cfg::Model KDECrossValidation::Cfg::train(const LoadArgs& data, const std::size_t* first,
                                                              const std::size_t* last,
                                                              const KoltCommonObjects::InternalTable* params,
                                                              const TrainArgs&, std::size_t) {
  // The positions form a half-open range, so last - first is the number of training rows:
  // positions 4, 7, 9 give 3.
  return ModelTrainer()(data, static_cast<std::uint64_t>(last - first), params,
                        reinterpret_cast<const std::uint64_t*>(first));
}

// Lower is better. The predicted values are summed, not averaged, and the sign is flipped: log
// densities -1.5 and -2.0 score 3.5.
double KDECrossValidation::Cfg::evaluate(const Model& model, const LoadArgs& data, const std::size_t* first,
                                         const std::size_t* last, const EvaluateArgs& args, std::size_t threads) {
  const qtk::vector<double> density =
      model->predict(data.values.data(), static_cast<std::uint64_t>(last - first), threads == 0 ? 1 : threads, nullptr,
                     reinterpret_cast<const std::uint64_t*>(first));
  if (args.metric != CV::METRIC_NLL) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "not supported evaluation metric");
  double score = 0.0;
  for (const double v : density) score += v;
  return -score;
}

void KDECrossValidation::execute() {
  KIB_TRACE(TRACE_KIB_KDE, 3) << "KDECrossValidation::execute begin";
  m_allocator = KIBSubAllocator("KIBKDECVAllocator").handle();
  KIB_TRACE(TRACE_KIB_KDE, 5) << "KDECrossValidation::checkTable";
  TableVerifier("[IdS][Id]+").verify(m_fitting);
  TableVerifier("SIdS").verify(m_params);
  TableVerifier("SS").verify(m_statistics);
  TableVerifier("SIdS").verify(m_cvParams);
  const std::uint64_t rows = m_fitting->getColumn(0)->size64();
  if (rows == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", m_fitting->getName());
  impl_kib::checkNulls(m_fitting);

  KIB_TRACE(TRACE_KIB_KDE, 3) << "KDECrossValidation::readParameters";
  KibParameters<int> ip(m_params);
  ip.registerParameter("HAS_ID", 1, new rangeChecker<int>(0, 1, true, true));
  const int hasId = ip["HAS_ID"];
  // The table pattern admits text in the first column only, so this one test is enough to keep
  // text out of the features.
  if (hasId == 0 && KoltTypes::isTextCode(m_fitting->getColumn(0)->getValueType()))
    KIB_RAISE(ERR_KIB_INVALID_COLUMN_TYPE, "VAL",
              std::string(m_fitting->getColumn(0)->getName().c_str()) +
                  " is a string column, and with HAS_ID 0 every column is a feature");
  const std::uint32_t threads = kdeThreadsFromRatio(m_params, 1);
  Utility::DataTableAdaptView whole(m_fitting);
  // The view starts at column hasId: 1 leaves the ID column out, 0 keeps column 0 as a feature.
  Utility::DataTableColFilterView view(&whole, static_cast<std::uint64_t>(hasId), whole.getNumColumns(), 0);
  const CV::SearchSettings cv = CV::getParameters(m_params, &view);
  if (cv.resamplingMethod != 1) CV::throwInvalidParameter("RESAMPLING_METHOD is invalid");
  if (cv.evaluationMetric != CV::METRIC_NLL) CV::throwInvalidParameter("EVALUATION_METRIC is invalid");
  // One fold per row: 10 rows need FOLD_NUM 10. A single row with FOLD_NUM 1 passes this test, so
  // the row count is tested separately below.
  if (cv.foldNum != rows) CV::throwInvalidParameter("FOLD_NUM is invalid");
  if (rows < 2) KIB_RAISE(ERR_KIB_DISTRIBUTION_ROWSIZE);  // leave-one-out needs a second row to train on

  KibParameters<qtk::string> sp(m_params);
  KibParameters<double> dp(m_params);
  CV::CandidateMap candidates;
  CV::registerSearchParameterValuesOrRange<double>(
      "BANDWIDTH", cv.searchStrategy, sp, dp, [](KibParameters<double>& p) { p.registerParameter("BANDWIDTH", 0.0); },
      [](const std::vector<double>& v) {
        // Written as a negated comparison so that NaN is refused along with zero and negative
        // values.
        for (const double x : v)
          if (!(x > 0.0)) return false;
        // An infinite bandwidth spreads every kernel to nothing: a search
        // whose only candidate it is scores no finite likelihood and chooses
        // nothing, so it is refused as KDE_ANY refuses it (a list that also
        // holds a finite candidate scores it, and chooses a finite one).
        if (!v.empty() && std::all_of(v.begin(), v.end(), [](double x) { return std::isinf(x); }))
          kibParametersThrow("[inf]", "BANDWIDTH");
        return true;
      },
      // a range ending at infinity has no grid (its point count is no
      // number) and draws nothing but infinite bandwidths, whose likelihood
      // is 0: refused as a range whose start is not above 0
      [](const CV::ParameterRange<double>& r) { return r.min > 0.0 && std::isfinite(r.max); }, candidates);

  // A grid takes every point of its range: asked for as memory before the
  // candidates are counted and made, naming the range (its points may be
  // more than any count holds: [0.5,1e-300,1e300] has 1e+600).
  if (cv.searchStrategy == 1 && sp.checkItem("BANDWIDTH_RANGE")) {
    // A random search skips this block because its number of draws is fixed by randomSearchTimes,
    // not by the range. The count is a long double because a value such as 1e600 is far above the
    // largest double, about 1.8e308.
    const long double points = candidates.at("BANDWIDTH")->points();
    const qtk::string& range = sp["BANDWIDTH_RANGE"];
    kibRequireMemory(*m_allocator, CV::searchListBytes(rows, points, cv.foldNum * cv.repeatTimes, 1),
                     "parameter search of " + CV::candidateCountText(points) + " candidates of BANDWIDTH_RANGE " +
                         std::string(range.data(), range.size()) + " over " + std::to_string(rows) + " rows");
  }

  KIB_TRACE(TRACE_KIB_KDE, 3) << "KDECrossValidation::buildPrmGrp.";
  // The group gets a raw pointer to a candidate that the map owns, so the map must outlive the
  // search.
  const CV::ParameterGroup group(candidates.at("BANDWIDTH").get(), {});
  std::unique_ptr<CV::ParameterSelector> selector;
  // This is the grid size, and a random search replaces it with its number of draws.
  std::size_t count = group.count();
  if (cv.searchStrategy == 2) {
    selector = CV::makeIn<CV::RandomParameterSelector>(*m_allocator, cv.seed);
    count = cv.randomSearchTimes;
  } else {
    selector = CV::makeIn<CV::SequentialParameterSelector>(*m_allocator);
  }

  CV::ParameterMultipleSearch<Cfg> search(*m_allocator);
  // Matches the sign used in evaluate: with a best of 12.0, a candidate at 9.5 wins, while an
  // equal or NaN score does not.
  search.setEvaluateResultCmp([](const double& best, const double& candidate) { return best > candidate; });
  // The total is one step per fold, repeat and candidate: 10 folds, 2 repeats and 5 candidates
  // make 100.
  search.startGuards(cv.timeout, m_progress, cv.foldNum * cv.repeatTimes * count);
  // Loaded once for the whole search; folds differ only in the positions passed to train and
  // evaluate.
  const auto data = DataLoader()(view, 1, m_allocator.get());
  const Cfg::TrainArgs trainArgs;
  const Cfg::EvaluateArgs evalArgs{cv.evaluationMetric};
  search.kFoldSearch(view, view.getNumColumns(), cv.foldNum, cv.repeatTimes, data.get(), &trainArgs, &evalArgs, &group,
                     selector.get(), count, cv.seed, threads);
  search.choose();
  const bool timedOut = search.finishGuards();
  CV::writeTimeoutInformation(timedOut, m_statistics);
  // Without an optimum the parameter table keeps its old rows, since it is emptied only here, just
  // before the new result is saved. The statistics below are written either way.
  if (search.hasOptimal()) {
    m_cvParams->resize(0);
    search.saveOptimalParameter(m_cvParams, 3);
    CV::writeOptimalParameterResult(search.optimalResult(), CV::METRIC_NLL, cv.repeatTimes, m_statistics);
  }
  CV::writeStatisticsJson(search.results(), CV::METRIC_NLL, cv.repeatTimes, m_statistics, 1000);
  KIB_TRACE(TRACE_KIB_KDE, 3) << "KDECrossValidation::execute end";
  m_allocator.reset();
}

}  // namespace KDE
}  // namespace ZFN_KIB

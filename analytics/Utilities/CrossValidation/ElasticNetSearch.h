// The search of ENET_LAMBDA and ENET_ALPHA shared by the binary and the
// multi-class logistic regression: each parameter given as one value (a fixed
// candidate), as NAME_VALUES (a list) or NAME_RANGE (a range), the two
// candidate groups (ENET_ALPHA's the root, ENET_LAMBDA's its successor), and
// the k-fold or bootstrap run with the rows and tables written afterwards:
// the "timeout" row, the chosen searched parameters (kinds range and list)
// into the optimal-parameter table, every chosen parameter into the driver's
// private parameter table, the "TEST_" rows and the "EVAL_RESULTS_" rows.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <KoltCommonObjects/InternalTable.h>

#include "Utilities/CrossValidation/ParameterSearch.h"
#include "Utilities/CrossValidation/SearchRegistration.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {
namespace CV {

struct ElasticNetCandidates {
  CandidateMap candidates;
  std::vector<std::unique_ptr<ParameterGroup>> groups;
  bool lambdaSearched = false;
  bool alphaSearched = false;
  const ParameterGroup* root() const { return groups.back().get(); }
};

// Registers name as a searched candidate when name + "_RANGE" or name +
// "_VALUES" is given under a search strategy (true), raising
// ERR_KIB_COMM_PARAMETER_INVALID "Only one of NAME, NAME_RANGE, NAME_VALUES
// can exist." for two forms and "Step must be provided in NAME_RANGE for grid
// search." for a grid range without a step (a random search steps by
// max - min, or 1).
// The candidate is made in `allocator` (the driver's).
bool registerElasticNetValuesOrRange(const KoltCommonObjects::InternalTable* params, const std::string& name,
                                     ParameterSearchStrategy strategy, KibParameters<qtk::string>& strings,
                                     CandidateMap& candidates, qtk::allocator& allocator);

// Both candidates and their groups, made in `allocator` (the driver's);
// lambda and alpha are the plain values taken by a fixed candidate.
void buildElasticNetCandidates(const KoltCommonObjects::InternalTable* params, ParameterSearchStrategy strategy,
                               double lambda, double alpha, ElasticNetCandidates& out, qtk::allocator& allocator);

struct ElasticNetSearchTables {
  KoltCommonObjects::InternalTable* statistics = nullptr;  // may be null
  KoltCommonObjects::InternalTable* optimal = nullptr;     // the chosen searched parameters
  KoltCommonObjects::InternalTable* params = nullptr;      // the driver's private parameter table
};

struct ElasticNetSearchOutcome {
  bool timedOut = false;
  bool hasOptimal = false;
};

// Runs the search of Cfg over view (class column last) in `allocator` (the
// driver's: the selector, the candidates, the resamples and the jobs) and
// writes its rows; lowerIsBetter for NLL (a tie keeps the earlier candidate).
template <class Cfg>
ElasticNetSearchOutcome runElasticNetSearch(qtk::allocator& allocator, const SearchSettings& s, bool lowerIsBetter,
                                            tulm::ZFNProgressIndicator* progress, const DataTableViewBase& view,
                                            const typename Cfg::LoadArgs* load, const typename Cfg::TrainArgs* train,
                                            const typename Cfg::EvaluateArgs* eval, const ParameterGroup* root,
                                            std::size_t threads, const ElasticNetSearchTables& tables) {
  std::unique_ptr<ParameterSelector> selector;
  std::uint64_t count = root->count();
  if (s.searchStrategy == 2) {
    selector = makeIn<RandomParameterSelector>(allocator, s.seed);
    count = s.randomSearchTimes;
  } else {
    selector = makeIn<SequentialParameterSelector>(allocator);
  }
  ParameterMultipleSearch<Cfg> search(allocator);
  if (lowerIsBetter)
    search.setEvaluateResultCmp([](const double& best, const double& candidate) { return best > candidate; });
  const std::uint64_t repeats = std::max<std::uint64_t>(1, s.repeatTimes);
  const std::uint64_t total = s.resamplingMethod == 1 ? repeats * s.foldNum * count : repeats * count;
  search.startGuards(s.timeout, progress, total);
  const std::uint64_t columns = view.getNumColumns();
  const std::uint64_t label = columns - 1;
  const std::uint64_t strat = s.stratified ? label : columns;
  if (s.resamplingMethod == 1)
    search.kFoldSearch(view, strat, label, columns, s.foldNum, repeats, load, train, eval, root, selector.get(), count,
                       s.seed, threads);
  else
    search.bootstrapSearch(view, strat, label, columns, repeats, load, train, eval, root, selector.get(), count, s.seed,
                           threads);
  search.choose();
  ElasticNetSearchOutcome outcome;
  outcome.timedOut = search.finishGuards();
  if (tables.statistics != nullptr) writeTimeoutInformation(outcome.timedOut, tables.statistics);
  outcome.hasOptimal = search.hasOptimal();
  if (outcome.hasOptimal) {
    tables.optimal->resize(0);
    search.saveOptimalParameter(tables.optimal, 3);
    tables.params->resize(0);
    search.saveOptimalParameter(tables.params, 7);
    if (tables.statistics != nullptr)
      writeOptimalParameterResult(search.optimalResult(), s.evaluationMetric, repeats, tables.statistics);
  }
  if (tables.statistics != nullptr)
    writeStatisticsJson(search.results(), s.evaluationMetric, repeats, tables.statistics, 1000);
  return outcome;
}

}  // namespace CV
}  // namespace ZFN_KIB

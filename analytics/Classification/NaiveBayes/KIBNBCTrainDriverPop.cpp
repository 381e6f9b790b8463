/*
 * Trains a naive Bayes model from a data table and writes it as JSON or PMML rows, on request
 * after resampling. execute checks and rearranges the columns, and readCrossValidation turns the
 * parameters into one settings record. runParameterSelect then searches for the best smoothing and
 * leaves it in the member laplace, which runModelEvaluation measures and the final training on all
 * rows uses. Both resampling steps share NbSearchCfg and nbRunSearch; they differ in the candidate
 * tree and in whether fold records are kept. Label lists live in the allocator node m_node, so
 * that node must outlast evaluationResults.
 */
#include "Classification/NaiveBayes/KIBNBCTrainDriverPop.h"

#include <cmath>
#include <limits>
#include <optional>
#include <sstream>

#include <Basis/Timer.h>
#include <KoltCommonObjects/InternalTable.h>

#include "Classification/NaiveBayes/KIBNBCPredictDriverPop.h"
#include "Classification/NaiveBayes/NaiveBayesEngine.h"
#include "Classification/NaiveBayes/NaiveBayesModelText.h"
#include "Utilities/CrossValidation/CVCore.h"
#include "Utilities/CrossValidation/ParameterSearch.h"
#include "Utilities/Kits/ModelEvaluationUtility.h"
#include "Utilities/StatisticKernels/BasicStatFunc.h"
#include "services/DataTableView.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

namespace {

using NbTable = KoltCommonObjects::InternalTable;

// Lets a unique_ptr give up its table through release() instead of delete.
struct NbTableRelease {
  void operator()(NbTable* t) const {
    if (t != nullptr) t->release();
  }
};
using NbTablePtr = std::unique_ptr<NbTable, NbTableRelease>;

// The text value of the first row with this name. An unknown name and a table of fewer than four
// columns both give an empty text, so callers that must tell absence apart ask
// naiveBayesNamesParameter first.
std::string nbRowText(const NbTable* params, std::string_view name) {
  const auto* c = params->getColumn(0);
  std::string text;
  for (std::uint64_t r = 0; r < c->size64(); ++r)
    if (c->get(r, text) && text == name) {
      std::string value;
      if (params->getColumnCount() > 3) params->getColumn(3)->get(r, value);
      return value;
    }
  return {};
}

bool nbIsIntegerColumn(const KoltCommonObjects::ColumnBase* c) { return KoltTypes::isIntegerCode(c->getValueType()); }
bool nbIsStringColumn(const KoltCommonObjects::ColumnBase* c) { return KoltTypes::isTextCode(c->getValueType()); }
bool nbIsDoubleColumn(const KoltCommonObjects::ColumnBase* c) { return KoltTypes::isDoubleCode(c->getValueType()); }

// One fold's table (training rows, or held-out rows with an ID column in
// front and without the label), read by every task of the fold.
struct NbFoldTable {
  // Owns the fold's table, which is released together with the fold.
  NbTablePtr table;
};

// The table rows behind a view's rows.
std::vector<std::size_t> nbViewRows(const Utility::DataTableViewBase& view) {
  // A view counts its own rows from 0, while the selection in loadFoldTable works on rows of the
  // underlying table, so the positions are translated here.
  std::vector<std::size_t> rows(view.size());
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = view.tableRowIndex(i);
  return rows;
}

// The allocator the folds' true labels are read into.
struct NbLoadArgs {
  qtk::allocator* allocator;
};

// Asks for a fold's copy of the view's rows before it is made: each cell of
// a row (a text 32 bytes, a double or a large integer 8, an integer 4), and
// the held-out rows' ID column; refused naming the fold's rows.
void nbRequireFold(const Utility::DataTableViewBase& view, const NbLoadArgs* load, bool forPrediction) {
  const KoltCommonObjects::InternalTable* table = view.table();
  // Example with a double, an integer and a text label over 1000 rows: a training row takes 8 + 4
  // + 32 = 44 bytes, 44000 in all. A held-out row takes 4 for the ID, 8 and 4, that is 16 bytes,
  // 16000 in all.
  long double perRow = forPrediction ? 4.0L : 0.0L;
  for (std::size_t c = 0; c < table->getColumnCount(); ++c) {
    // The label is the last column and is not copied into the held-out table, so it is not
    // counted. This has to stay in step with loadFoldTable.
    if (forPrediction && c + 1 == table->getColumnCount()) break;
    const int type = table->getColumn(c)->getValueType();
    perRow += KoltTypes::isTextCode(type) ? 32.0L : type == KoltTypes::TYPE_INT ? 4.0L : 8.0L;
  }
  kibRequireMemory(*load->allocator, perRow * static_cast<long double>(view.size()),
                   std::string(forPrediction ? "the held-out rows of a fold (" : "the training rows of a fold (") +
                       std::to_string(view.size()) + " rows)");
}

// Borrowed by the search's tasks, so what the pointers refer to must live until the search is
// over. The flags in `categorical` follow the column order of the training table, the label's flag
// last.
struct NbTrainArgs {
  const std::vector<bool>* categorical;
  std::int32_t threads;
  qtk::allocator* allocator;
};

// The evaluation's fold records: one per candidate and result slot, the
// slot of a task filled by that task alone (its validity is the search's
// evaluated flag of the slot).
using NbRecordRow = qtk::vector<NBC::EvaluationResult>;
using NbRecords = qtk::vector<NbRecordRow>;

// A null `records` means selection: one measure is computed and the labels are dropped. Otherwise
// all three measures and the labels go into the task's slot.
struct NbEvaluateArgs {
  std::string metricName;
  std::int32_t threads;
  // Set in the evaluation: every fold's measures and labels are kept.
  NbRecords* records = nullptr;
};

// Declared ahead because NbSearchCfg::evaluate calls it; the definition stands below.
double nbMetricValue(const NBC::EvaluationResult& r, const std::string& metricName);

// The configuration of the shared search: folds loaded once for all
// candidates; a task trains on the candidate's LAPLACE and DISCRETIZATION
// and scores the held-out rows by the chosen metric (the selection) or by
// all three with the labels kept (the evaluation, `records` set).
struct NbSearchCfg {
  using LoadArgs = NbLoadArgs;
  using TrainArgs = NbTrainArgs;
  using EvaluateArgs = NbEvaluateArgs;
  using TrainData = NbFoldTable;
  using PredictData = NbFoldTable;
  using CompareData = NBC::LabelList;
  using Model = std::unique_ptr<CNaiveBayesTandP>;
  static constexpr int LoadOption = 1;

  static std::unique_ptr<TrainData> loadTrainData(const Utility::DataTableViewBase& view, const LoadArgs* load) {
    // The memory request comes before the copy, so an oversized fold is refused with a message
    // about its rows and not halfway through copying.
    nbRequireFold(view, load, false);
    return std::make_unique<TrainData>(
        TrainData{NbTablePtr(NBC::loadFoldTable(view.table(), nbViewRows(view), false))});
  }
  static std::unique_ptr<PredictData> loadPredictData(const Utility::DataTableViewBase& view, const LoadArgs* load) {
    nbRequireFold(view, load, true);
    return std::make_unique<PredictData>(
        PredictData{NbTablePtr(NBC::loadFoldTable(view.table(), nbViewRows(view), true))});
  }
  // Reads the held-out labels as text, whatever their column type, so that they can be compared
  // with the class names the engine predicts.
  static std::unique_ptr<CompareData> loadCompareData(const Utility::DataTableViewBase& view, const LoadArgs* load) {
    // a text for each held-out row's label
    kibRequireMemory(*load->allocator, 32.0L * static_cast<long double>(view.size()),
                     "the labels of a fold's " + std::to_string(view.size()) + " held-out rows");
    auto truth =
        std::make_unique<CompareData>(view.size(), std::string(), qtk::stl_allocator<std::string>(*load->allocator));
    qtk::string text;
    for (std::uint64_t r = 0; r < view.size(); ++r) {
      // Column 0 of this view has to be the label; nbRunSearch passes columns - 1 and columns to
      // the search for that purpose.
      view.get(0, r, text);
      (*truth)[r].assign(text.data(), text.size());
    }
    return truth;
  }

  // Trains one candidate on one fold. `params` holds the candidate's own values, not the caller's
  // parameter table, so LAPLACE and DISCRETIZATION are read anew for each task.
  static Model train(const TrainData& fold, const NbTable* params, const TrainArgs& args, std::size_t) {
    KibParameters<double> dp(params);
    dp.registerParameter("LAPLACE", 0.0);
    KibParameters<int> ip(params);
    ip.registerParameter("DISCRETIZATION", 0);
    const double laplace = dp["LAPLACE"];
    // Values up to 1e-10 stand for no smoothing, because execute raises a lower search bound of 0
    // to 1e-10. The final training and the reported value apply the same cut, so that all three
    // agree on the model meant.
    return NBC::trainFold(*args.allocator, fold.table.get(), laplace <= 1e-10 ? 0.0 : laplace,
                          ip["DISCRETIZATION"] != 0, *args.categorical, args.threads);
  }

  static double evaluate(const Model& engine, const PredictData& predict, const CompareData& truth,
                         const EvaluateArgs& args, std::size_t, const CV::JobInf& task) {
    if (args.records == nullptr)
      return nbMetricValue(NBC::evaluateFold(*engine, predict.table.get(), truth, args.metricName, false, args.threads),
                           args.metricName);
    // The slot must already exist: runModelEvaluation sizes the records for all candidates and
    // slots before the search starts. Resizing them while tasks run would leave this reference
    // dangling.
    NBC::EvaluationResult& kept = (*args.records)[task.candidate][task.slot];
    kept = NBC::evaluateFold(*engine, predict.table.get(), truth, args.metricName, true, args.threads,
                             NBC::kEvaluationSizeMismatch);
    // The search gets the chosen measure in this mode too, although the evaluation later picks its
    // candidate from the kept records.
    return nbMetricValue(kept, args.metricName);
  }
};

// How many candidates a search runs, and over how many folds and repeats.
struct NbSearchShape {
  // Sequential search visits each combination of the tree; random search draws a set number, which
  // need not be distinct.
  std::size_t candidates;
  std::size_t folds;  // 1 for bootstrap
  std::size_t repeats;
  // The number of tasks for one candidate: 5 folds with 3 repeats make 15 slots, a bootstrap with
  // 3 repeats makes 3.
  std::size_t slots() const { return folds * repeats; }
};

// Used both to size the records and to run the search. The two must agree, or a task would write
// outside its candidate's row.
NbSearchShape nbSearchShape(const NBCCrossValidation_t& s, const CV::ParameterGroup* root) {
  return {s.gridSearch ? root->count() : static_cast<std::size_t>(s.randomSearchTimes),
          s.resamplingMethod == 2 ? 1 : static_cast<std::size_t>(s.foldNumber),
          static_cast<std::size_t>(std::max(s.repeatTimes, 1))};
}

// Runs the shared search over the candidates of `root`: k-fold or bootstrap
// as the settings say, the label last, the tasks reported to `progress`.
// Returns true when the time limit stopped it; the caller chooses.
bool nbRunSearch(CV::ParameterMultipleSearch<NbSearchCfg>& search, const NbTable* data, const NBCCrossValidation_t& s,
                 const CV::ParameterGroup* root, const NbTrainArgs& train, const NbEvaluateArgs& evaluate,
                 tulm::ZFNProgressIndicator* progress) {
  std::unique_ptr<CV::ParameterSelector> selector;
  if (s.gridSearch)
    selector = std::make_unique<CV::SequentialParameterSelector>();
  else
    selector = std::make_unique<CV::RandomParameterSelector>(s.seed);
  const NbSearchShape shape = nbSearchShape(s, root);
  const std::size_t count = shape.candidates, repeats = shape.repeats, folds = shape.folds;
  const bool bootstrap = s.resamplingMethod == 2;
  Utility::DataTableAdaptView view(data);
  const std::uint64_t columns = data->getColumnCount();
  // The label column is the one to stratify by; one past the last column means no stratification.
  const std::uint64_t strat = s.stratified ? columns - 1 : columns;
  const NbLoadArgs loadArg{train.allocator};
  const auto threads = static_cast<std::size_t>(std::max(s.threadCount, 1));
  // Gets the total number of tasks, so that progress can be measured: 10 candidates, 5 folds and 2
  // repeats are 100 tasks. It must precede the search, and finishGuards must follow it.
  search.startGuards(s.timeout, progress, repeats * folds * count);
  if (bootstrap)
    search.bootstrapSearch(view, strat, columns - 1, columns, repeats, &loadArg, &train, &evaluate, root,
                           selector.get(), count, s.seed, threads);
  else
    search.kFoldSearch(view, strat, columns - 1, columns, folds, repeats, &loadArg, &train, &evaluate, root,
                       selector.get(), count, s.seed, threads);
  return search.finishGuards();
}

// The evaluation's choice: each candidate's mean record (the fold measures
// summed and divided by the number of folds, a NaN included; the last
// non-zero measure kind), the first valid candidate best until a later one's
// mean record ranks above it. A candidate is valid when every fold was
// evaluated. Returns the best candidate's index and mean record, its labels
// the folds' own in slot order; none when no candidate is valid.
std::optional<std::pair<std::size_t, NBC::EvaluationResult>> nbChooseEvaluation(const CV::SearchResults& results,
                                                                                const NbRecords& records,
                                                                                qtk::allocator& allocator) {
  std::optional<std::pair<std::size_t, NBC::EvaluationResult>> best;
  for (std::size_t c = 0; c < results.size() && c < records.size(); ++c) {
    const CV::FoldSlots& folds = results[c].folds;
    // A candidate without any slot is passed over, which also keeps the division below from being
    // by zero.
    if (folds.empty()) continue;
    bool valid = true;
    NBC::EvaluationResult mean(allocator);
    for (std::size_t f = 0; f < folds.size() && valid; ++f) {
      // One fold left unevaluated, for example at the time limit, rules the whole candidate out; a
      // mean over fewer folds would not be comparable with the others.
      valid = folds[f].second;
      if (!valid) break;
      const NBC::EvaluationResult& r = records[c][f];
      if (r.metric != 0) mean.metric = r.metric;
      mean.f1Score += r.f1Score;
      mean.accuracy += r.accuracy;
      mean.auc += r.auc;
    }
    if (!valid) continue;
    // Counts the slots of all repeats, so 5 folds with 2 repeats divide by 10.
    const double n = static_cast<double>(folds.size());
    mean.f1Score /= n;
    mean.accuracy /= n;
    mean.auc /= n;
    // less is strict, so of equally ranked candidates the earliest stays.
    if (!best || NBC::EvaluationResult::less(best->second, mean)) best.emplace(c, std::move(mean));
  }
  // Labels are gathered only once the winner is known, which spares copying those of the other
  // candidates. As k-fold holds out every row once per repeat, a confusion matrix over 3 repeats
  // counts each row three times.
  if (best)
    for (const NBC::EvaluationResult& r : records[best->first])
      for (std::size_t l = 0; l < 2; ++l)
        best->second.labelLists[l].insert(best->second.labelLists[l].end(), r.labelLists[l].begin(),
                                          r.labelLists[l].end());
  return best;
}

// The candidate tree of a search: LAPLACE (the searched values, or the one
// value of an evaluation), then one-value groups of DISCRETIZATION,
// THREAD_NUMBER, PARAM_SELECTION_MEASURE, EVALUATION_SEED and
// RANDOM_SEARCH_TIMES, each node the only successor of the next; the last
// node is the root. Every candidate carries all six values.
class NbCandidateTree {
public:
  NbCandidateTree(std::unique_ptr<CV::CandidateParameter> laplace, bool discretization, const NBCCrossValidation_t& s) {
    // The first group added is the leaf and the last one becomes the root. The groups after
    // LAPLACE have one value each, so the tree has as many combinations as there are LAPLACE
    // values.
    add(std::move(laplace));
    add(std::make_unique<CV::CandidateDiscreteParameter<int>>("DISCRETIZATION",
                                                              std::vector<int>{discretization ? 1 : 0}));
    add(std::make_unique<CV::CandidateDiscreteParameter<int>>("THREAD_NUMBER", std::vector<int>{s.threadCount}));
    add(std::make_unique<CV::CandidateDiscreteParameter<std::string>>("PARAM_SELECTION_MEASURE",
                                                                      std::vector<std::string>{s.metricName}));
    add(std::make_unique<CV::CandidateDiscreteParameter<int>>("EVALUATION_SEED", std::vector<int>{s.seed}));
    add(std::make_unique<CV::CandidateDiscreteParameter<int>>("RANDOM_SEARCH_TIMES",
                                                              std::vector<int>{s.randomSearchTimes}));
  }
  // Valid only while the tree lives. Callers declare the tree before the search that uses it, so
  // that the tree is destroyed later.
  const CV::ParameterGroup* root() const { return m_groups.back().get(); }

private:
  void add(std::unique_ptr<CV::CandidateParameter> candidate) {
    // Takes the previously added group as the only successor, and none for the first, which ends
    // the chain.
    std::vector<const CV::ParameterGroup*> next;
    if (!m_groups.empty()) next.push_back(m_groups.back().get());
    m_candidates.push_back(std::move(candidate));
    // The group keeps a plain pointer to its candidate, so the candidate is stored first. Both
    // vectors hold owning pointers, so their growth moves no candidate or group.
    m_groups.push_back(std::make_unique<CV::ParameterGroup>(m_candidates.back().get(), std::move(next)));
  }

  // Declared before m_groups and therefore destroyed after it, so no group is left pointing at a
  // dead candidate.
  std::vector<std::unique_ptr<CV::CandidateParameter>> m_candidates;
  std::vector<std::unique_ptr<CV::ParameterGroup>> m_groups;
};

double nbMetricValue(const NBC::EvaluationResult& r, const std::string& metricName) {
  // Any name other than AUC and F1_SCORE means accuracy, the same reading as in evaluateFold.
  return metricName == "AUC" ? r.auc : metricName == "F1_SCORE" ? r.f1Score : r.accuracy;
}

void nbAppendStat(NbTable* t, const std::string& name, const std::string& value) {
  const std::uint64_t row = t->size64();
  t->resize(row + 1);
  t->getColumn(0)->set(row, name);
  t->getColumn(1)->set(row, value);
}

void nbAppendStat(NbTable* t, const std::string& name, double value) {
  const std::uint64_t row = t->size64();
  t->resize(row + 1);
  t->getColumn(0)->set(row, name);
  // The value column may be text or numeric; a text column gets the number in the same formatting
  // as the other results.
  if (KoltTypes::isTextCode(t->getColumn(1)->getValueType()))
    t->getColumn(1)->set(row, CV::formatResultDouble(value));
  else
    t->getColumn(1)->set(row, value);
}

void nbSetCell(NbTable* t, std::size_t c, std::uint64_t r, const std::string& v) {
  // Leaves out cells beyond the table's last column, so narrower tables can be filled with the
  // same calls.
  if (c < t->getColumnCount()) t->getColumn(c)->set(r, v);
}

}  // namespace

// Fills the settings by one of two routes. With crossValidate already set by the caller, the fold
// count, measure and LAPLACE bounds come from their own parameters; otherwise the general
// resampling parameters decide, and this method may itself switch on crossValidate and
// searchParameters. Returning with crossValidate false means plain training.
void KIBNBCTrainDriverPop::readCrossValidation(std::uint32_t rows, NBCCrossValidation_t& s) {
  if (crossValidate) {
    KibParameters<int> ip(m_parameters);
    // A fold needs at least one row, hence the upper bound. execute has already refused fewer than
    // 10 rows, so the range from 2 to rows is not empty.
    ip.registerParameter(NBCCrossValidation::NR_FOLD, 2, new rangeChecker<int>(2, static_cast<int>(rows), true, true));
    s.foldNumber = static_cast<std::uint32_t>(ip[NBCCrossValidation::NR_FOLD]);
    s.gridSearch = true;
    s.resamplingMethod = 1;
    KibParameters<qtk::string> sp(m_parameters);
    sp.registerParameter(
        "PARAM_SELECTION_MEASURE", qtk::string(ModelEvaluationUtility::ACCURACY),
        new discreteChecker<qtk::string>(std::vector<qtk::string>{qtk::string(ModelEvaluationUtility::F1_SCORE),
                                                                  qtk::string(ModelEvaluationUtility::ACCURACY)}));
    s.metricName = std::string(sp["PARAM_SELECTION_MEASURE"].c_str());
    // This code is later cast to CV::EvaluationMetric for the statistics. It is not the numbering
    // of EvaluationResult::metric, where 2 is AUC and 1 is F1.
    s.metricCode = s.metricName == "F1_SCORE" ? 2 : 0;
    s.repeatTimes = 1;
    ip.registerParameter("EVALUATION_SEED", 0, new btChecker<int>(0, true));
    s.seed = ip["EVALUATION_SEED"];
    if (searchParameters) {
      KibParameters<double> dp(m_parameters);
      dp.registerParameter(NBCCrossValidation::MIN_LAPLACE, 0.0, new btChecker<double>(0.0, true));
      dp.registerParameter(NBCCrossValidation::LAPLACE_STEP, 0.1, new btChecker<double>(0.0, false));
      s.rangeMin = dp[NBCCrossValidation::MIN_LAPLACE];
      s.rangeStep = dp[NBCCrossValidation::LAPLACE_STEP];
      // Registered only after MIN_LAPLACE has been read, because that value is the lower bound of
      // its check.
      dp.registerParameter(NBCCrossValidation::MAX_LAPLACE, 100.0, new btChecker<double>(s.rangeMin, false));
      s.rangeMax = dp[NBCCrossValidation::MAX_LAPLACE];
    }
    return;
  }
  // No fold table: "loocv" is refused as an invalid method.
  const CV::SearchSettings common = CV::getParameters(m_parameters, nullptr);
  // No resampling was asked for: crossValidate stays false and execute goes straight to training.
  if (common.resamplingMethod == 0) return;
  crossValidate = true;
  s.resamplingMethod = static_cast<std::int32_t>(common.resamplingMethod);
  s.stratified = common.stratified;
  // Only k-fold sets foldNumber. Bootstrap leaves it at 0, which later suppresses the lists of
  // per-fold measures.
  if (common.resamplingMethod == 1) {
    if (common.foldNum == 1) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "Please set FOLD_NUM parameter.");
    s.foldNumber = static_cast<std::uint32_t>(common.foldNum);
  }
  if (common.searchStrategy == 0) {
    // Without a search strategy the evaluation still runs through the shared search. Sequential
    // selection makes it visit the one candidate of its tree, where a random count of 0 would
    // visit none.
    s.gridSearch = true;
    s.randomSearchTimes = 0;
  } else {
    searchParameters = true;
    s.gridSearch = common.searchStrategy == 1;
    const bool range = naiveBayesNamesParameter(m_parameters, "LAPLACE_RANGE");
    const bool values = naiveBayesNamesParameter(m_parameters, "LAPLACE_VALUES");
    if (range && values)
      KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG",
                "Both of LAPLACE_RANGE and LAPLACE_VALUES are defined, please retain only one of them.\n");
    if (range) {
      const CV::ParameterRange<double> r = CV::extractRange<double>(nbRowText(m_parameters, "LAPLACE_RANGE"));
      s.rangeMin = r.min;
      s.rangeMax = r.max;
      // A grid cannot be laid out without a step, so that case is refused. Random search goes on
      // with 0.1, since the candidate's constructor takes a step in either case.
      if (r.hasStep)
        s.rangeStep = r.step;
      else if (s.gridSearch)
        KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG",
                  "Step size must be provided for grid search, please provide step size via LAPLACE_RANGE "
                  "parameter.\n");
      else
        s.rangeStep = 0.1;
    } else if (values) {
      s.useValueList = true;
      s.valueList = CV::extractValues<double>(nbRowText(m_parameters, "LAPLACE_VALUES"));
    } else {
      // A strategy without any LAPLACE values leaves nothing to search, so only the evaluation of
      // the given LAPLACE remains.
      searchParameters = false;
    }
    s.randomSearchTimes = static_cast<std::int32_t>(common.randomSearchTimes);
  }
  switch (common.evaluationMetric) {
    case CV::METRIC_F1_SCORE:
      s.metricName = "F1_SCORE";
      break;
    case CV::METRIC_AUC:
      s.metricName = "AUC";
      break;
    case CV::METRIC_ACCURACY:
      s.metricName = "ACCURACY";
      break;
    default:
      KIB_RAISE(ERR_KIB_COMM_PARAMETER_INVALID, "VAL", CV::convertToStr(common.evaluationMetric), "PARA",
                "EVALUATION_METRIC", "APPEND", "Evaluation Metric should be one of ACCRACY, F1_SCORE, AUC.");
  }
  s.metricCode = static_cast<std::int32_t>(common.evaluationMetric);
  s.repeatTimes = static_cast<std::int32_t>(common.repeatTimes);
  s.seed = common.seed;
  s.timeout = static_cast<std::int32_t>(common.timeout);
  KibParameters<qtk::string> sp(m_parameters);
  sp.registerParameter("PROGRESS_INDICATOR_ID", qtk::string(""));
  s.progressIndicatorId = std::string(sp["PROGRESS_INDICATOR_ID"].c_str());
}

// Chooses the smoothing with the best mean of the selected measure. The result goes into both the
// settings and the member laplace, from which the evaluation and the final training read it.
void KIBNBCTrainDriverPop::runParameterSelect(const NbTable* data, NBCCrossValidation_t& s,
                                              const std::vector<bool>& categorical, qtk::allocator& allocator) {
  std::unique_ptr<CV::CandidateParameter> laplaceCandidates;
  if (s.useValueList) {
    if (s.valueList.empty()) CV::throwInvalidParameter("LAPLACE_VALUES is empty");
    for (const double c : s.valueList) {
      // Written as a negated comparison so that NaN is refused too; c < 0 would let it pass.
      if (!(c >= 0)) CV::throwInvalidParameter("LAPLACE must not be negative");
      if (std::isinf(c)) CV::throwInvalidParameter("LAPLACE must be a finite number");
    }
    laplaceCandidates = std::make_unique<CV::CandidateDiscreteParameter<double>>("LAPLACE", s.valueList);
  } else {
    // The negated forms also refuse a NaN step or bound. Random search skips this check, as its
    // step may be a mere default.
    if (s.gridSearch && (!(s.rangeStep > 0) || !(s.rangeMax >= s.rangeMin)))
      CV::throwInvalidParameter("LAPLACE_RANGE is invalid");
    if (!(s.rangeMin >= 0)) CV::throwInvalidParameter("LAPLACE must not be negative");
    laplaceCandidates =
        std::make_unique<CV::CandidateContinuousParameter<double>>("LAPLACE", s.rangeMin, s.rangeMax, s.rangeStep);
  }
  const NbCandidateTree tree(std::move(laplaceCandidates), discretization, s);
  const NbTrainArgs train{&categorical, s.threadCount, &allocator};
  // No records are passed, so each task computes the selection measure alone and keeps no labels.
  const NbEvaluateArgs evaluate{s.metricName, s.threadCount};
  CV::ParameterMultipleSearch<NbSearchCfg> search(allocator);
  // The time-limit flag is not needed here: a search cut short may still have a usable candidate,
  // and the check for an optimum below covers the case of none.
  nbRunSearch(search, data, s, tree.root(), train, evaluate, progress);
  // Has to run before hasOptimal and optimalResult are asked.
  search.choose();
  if (!search.hasOptimal())
    KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "No result is returned. Please set TIMEOUT parameter to a larger value\n");
  // The optimum carries a writer for each of the six parameters; the cast keeps those holding a
  // double, and the name then picks LAPLACE.
  for (const auto& writer : search.optimalResult().writers)
    if (const auto* w = dynamic_cast<const CV::ParameterWriter<double>*>(writer.get()))
      if (w->name() == "LAPLACE") s.chosenLaplace = w->value();
  s.chosenDiscretization = discretization;
  laplace = s.chosenLaplace;
  // Only the two-column layout takes the search statistics. They are written before the
  // evaluation, whose nbAppendStat calls add rows below those already there.
  if (m_statistics != nullptr && m_statistics->getColumnCount() == 2)
    CV::writeStatisticsJson(search.results(), static_cast<CV::EvaluationMetric>(s.metricCode),
                            static_cast<std::size_t>(std::max(s.repeatTimes, 1)), m_statistics, 1000);
}

// Measures the fixed laplace and discretization by resampling and writes the statistics and
// optimal-parameter tables. The model is not trained here; execute does that afterwards on all
// rows.
void KIBNBCTrainDriverPop::runModelEvaluation(const NbTable* data, NBCCrossValidation_t& s,
                                              const std::vector<bool>& categorical, qtk::allocator& allocator) {
  const NbCandidateTree tree(
      std::make_unique<CV::CandidateDiscreteParameter<double>>("LAPLACE", std::vector<double>{laplace}), discretization,
      s);
  // With random selection the shape still has randomSearchTimes candidates, all with the same
  // LAPLACE because the tree offers one value. The records need a row for each of them.
  const NbSearchShape shape = nbSearchShape(s, tree.root());
  // Sized in full before the search, since tasks assign to slots by index and nothing is appended
  // while they run.
  NbRecords records(shape.candidates, NbRecordRow(shape.slots(), NBC::EvaluationResult(allocator), allocator),
                    allocator);
  const NbTrainArgs train{&categorical, s.threadCount, &allocator};
  const NbEvaluateArgs evaluate{s.metricName, s.threadCount, &records};
  CV::ParameterMultipleSearch<NbSearchCfg> search(allocator);
  const bool timedOut = nbRunSearch(search, data, s, tree.root(), train, evaluate, progress);
  auto chosen = nbChooseEvaluation(search.results(), records, allocator);
  if (!chosen)
    KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "No result is returned. Please set TIMEOUT parameter to a larger value\n");
  s.chosenLaplace = laplace;
  s.chosenDiscretization = discretization;
  // The chosen candidate's first folds (the first repeat's), and its mean
  // record with the labels of all its folds.
  evaluationResults.clear();
  // Bootstrap has no folds to list. For k-fold the limit foldNumber keeps the first repeat: with 5
  // folds and 3 repeats, slots 0 to 4 of 15.
  if (s.resamplingMethod != 2)
    for (std::size_t f = 0; f < shape.slots() && f < s.foldNumber; ++f)
      evaluationResults.push_back(records[chosen->first][f]);
  NBC::EvaluationResult& combined = chosen->second;
  if (m_statistics == nullptr) return;
  // A search from 0 may have chosen its lower bound 1e-10, which is reported as the 0 it was
  // trained with.
  const double reported = s.chosenLaplace <= 1e-10 ? 0.0 : s.chosenLaplace;
  if (m_statistics->getColumnCount() == 2) {
    // Checked before any evaluation row is written, as the block below fills four columns of these
    // types.
    if (m_optimal != nullptr) TableVerifier("SIdS").verify(m_optimal);
    nbAppendStat(m_statistics, "CONFUSIONMATRIX", combined.getCVMatrix());
    // These lists describe the folds of the first repeat, whereas the confusion matrix above pools
    // the labels of all repeats.
    if (s.foldNumber > 1) {
      auto listOf = [&](auto get, const char* name) {
        std::ostringstream text;
        std::vector<double> values;
        bool first = true;
        for (const auto& r : evaluationResults) {
          // Example: AUC values 0.9, NaN and 0.8 give the list 0.9,0.8 but a mean of 1.7 / 3 =
          // 0.567.
          const double v = get(r);
          // A fold without an area (one class only) is left out of the list
          // and counts as 0 in the mean and the deviation.
          values.push_back(std::isnan(v) ? 0.0 : v);
          if (std::isnan(v)) continue;
          if (!first) text << ',';
          text << v;
          first = false;
        }
        double mean = 0, dev = 0;
        STAT::statMean(values.begin(), values.end(), 1, mean);
        STAT::statStandardDeviation(values.begin(), values.end(), 1, dev);
        nbAppendStat(m_statistics, name, text.str());
        nbAppendStat(m_statistics, std::string(name) + ".MEAN", mean);
        nbAppendStat(m_statistics, std::string(name) + ".DEV", dev);
      };
      listOf([](const NBC::EvaluationResult& r) { return r.accuracy; }, "ACCURACY");
      listOf([](const NBC::EvaluationResult& r) { return r.f1Score; }, "F1_SCORE");
      listOf([](const NBC::EvaluationResult& r) { return r.auc; }, "AUC");
    }
    CV::writeTimeoutInformation(timedOut, m_statistics);
    if (m_optimal != nullptr) {
      // One row per parameter in the four-column shape of a parameter table: LAPLACE in the double
      // column, DISCRETIZATION in the integer column. The cells that do not apply are set to null
      // explicitly.
      m_optimal->resize(2);
      m_optimal->getColumn(0)->set(0, std::string_view("LAPLACE"));
      m_optimal->getColumn(1)->setNull(0);
      m_optimal->getColumn(2)->set(0, reported);
      m_optimal->getColumn(3)->setNull(0);
      m_optimal->getColumn(0)->set(1, std::string_view("DISCRETIZATION"));
      m_optimal->getColumn(1)->set(1, static_cast<std::int32_t>(s.chosenDiscretization ? 1 : 0));
      m_optimal->getColumn(2)->setNull(1);
      m_optimal->getColumn(3)->setNull(1);
    }
    return;
  }
  // The three-column layout of the model evaluation function.
  const std::string matrix = combined.getCVMatrix();
  if (m_statistics->getColumnCount() >= 3) {
    // Grows the table to three rows if needed but never shrinks it, so a larger table handed in
    // keeps its further rows.
    m_statistics->resize(std::max<std::uint64_t>(m_statistics->size64(), 3));
    auto put = [&](std::uint64_t row, const char* name, const std::string& value) {
      m_statistics->getColumn(0)->set(row, static_cast<std::int32_t>(0));
      nbSetCell(m_statistics, 1, row, name);
      nbSetCell(m_statistics, 2, row, value);
    };
    put(2, "CONFUSIONMATRIX", matrix);
    put(0, "ACCURACY", CV::formatResultDouble(combined.accuracy));
    // getCVMatrix has run by now, so this is the F-measure of the pooled labels' report and not
    // the mean over the folds.
    put(1, "F1_SCORE", CV::formatResultDouble(combined.f1Score));
  }
  if (m_optimal != nullptr && m_optimal->getColumnCount() >= 3) {
    // Here too the table only grows; the parameters are told apart by their row number in the
    // first column.
    m_optimal->resize(std::max<std::uint64_t>(m_optimal->size64(), 2));
    m_optimal->getColumn(0)->set(0, static_cast<std::int32_t>(0));
    nbSetCell(m_optimal, 1, 0, "LAPLACE");
    nbSetCell(m_optimal, 2, 0, CV::formatResultDouble(reported));
    m_optimal->getColumn(0)->set(1, static_cast<std::int32_t>(1));
    nbSetCell(m_optimal, 1, 1, "DISCRETIZATION");
    nbSetCell(m_optimal, 2, 1, s.chosenDiscretization ? "1" : "0");
  }
}

// Runs the whole training. The order matters: the ID column goes first, then the label moves to
// the end, and only then are columns checked, flagged and counted, because all later steps take
// the last column as the label.
void KIBNBCTrainDriverPop::execute() {
  TableVerifier v("[ISdF8_19_0][ISd]+");
  v.verify(m_data);
  v.setRegExp("SIdS");
  v.verify(m_parameters);
  v.setRegExp("IS");
  v.verify(m_model);

  // Work on a table of its own over the caller's columns (only read): the
  // caller's table keeps its columns and order.
  std::vector<KoltCommonObjects::ColumnBase*> shared;
  for (std::size_t c = 0; c < m_data->getColumnCount(); ++c) shared.push_back(m_data->getColumn(c));
  NbTablePtr dataCopy(NbTable::create(m_data->getName(), shared));
  NbTable* data = dataCopy.get();
  if (data == nullptr) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "Has problem when removing ID column");
  KibParameters<int> ip(m_parameters);
  ip.registerParameter("HAS_ID", 0, new rangeChecker<int>(0, 1, true, true));
  std::string idName;
  if (ip["HAS_ID"] != 0 && data->getColumnCount() >= 1) {
    // Remembered so that naming the removed column as the label gets its own message instead of
    // the one for an unknown column.
    idName = std::string(data->getColumn(0)->getName());
    if (!data->removeColumn(0)) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "Has problem when removing ID column");
  }
  if (naiveBayesNamesParameter(m_parameters, "DEPENDENT_VARIABLE")) {
    KibParameters<qtk::string> sp(m_parameters);
    sp.registerParameter("DEPENDENT_VARIABLE");
    const std::string dependent(sp["DEPENDENT_VARIABLE"].c_str());
    if (!idName.empty() && dependent == idName)
      KIB_RAISE(ERR_KIB_COMM_PARAMETER_INVALID, "VAL", dependent, "PARA", "DEPENDENT_VARIABLE", "APPEND",
                "ID column cannot be the dependent variable column");
    // The column count serves as the mark for not found. The first column of that name is taken.
    std::size_t at = data->getColumnCount();
    for (std::size_t c = 0; c < data->getColumnCount(); ++c)
      if (std::string(data->getColumn(c)->getName()) == dependent) {
        at = c;
        break;
      }
    // A name that is no column of the data is refused, not ignored: the
    // model would silently be trained on another class column.
    if (at == data->getColumnCount())
      KIB_RAISE(ERR_KIB_COMM_PARAMETER_INVALID, "VAL", dependent, "PARA", "DEPENDENT_VARIABLE", "APPEND",
                "no column of the data table has this name");
    // Neighbour swaps carry the label to the end and keep the order of the others: A, B, C, D with
    // label B becomes A, C, D, B. One swap with the last column would change the feature order to
    // A, D, C, B.
    for (std::size_t c = at; c + 1 < data->getColumnCount(); ++c) data->swapColumns(c, c + 1);
  }
  const std::size_t columns = data->getColumnCount();
  const std::uint32_t rows = columns == 0 ? 0 : data->getColumn(0)->size();
  const std::string tableName = m_data->getName().empty() ? std::string("DataTable") : std::string(m_data->getName());
  // Comes before the resampling parameters are read, whose fold range relies on having at least
  // this many rows.
  if (rows < 10) KIB_RAISE(ERR_KIB_CLASSIFY_LACK_OF_TRAINNING_DATA, "VAL", 10);
  if (columns < 2) KIB_RAISE(ERR_KIB_COMM_UNMATCHED_TABLE_TYPE, "TAB", tableName);
  for (std::size_t c = 0; c < columns; ++c)
    if (data->getColumn(c)->hasNulls())
      KIB_RAISE(ERR_KIB_COMM_NULL_VALUES_IN_COL, "COL", static_cast<int>(c));  // its position, as prediction does
  const auto* first = data->getColumn(0);
  if (!nbIsIntegerColumn(first) && !nbIsStringColumn(first) && !nbIsDoubleColumn(first))
    KIB_RAISE(ERR_KIB_COMM_UNSUPPORTED_COL_TYPE, "COL", first->getName());
  const auto* dependentColumn = data->getColumn(columns - 1);
  // The label must have discrete classes, so a double column is refused here although it is
  // accepted as a feature.
  if (!nbIsIntegerColumn(dependentColumn) && !nbIsStringColumn(dependentColumn))
    KIB_RAISE(ERR_KIB_COMM_UNMATCHED_TABLE_TYPE, "TAB", tableName, "",
              "dependent column type must be integer or string");

  ip.registerParameter("IS_SPLIT_MODEL", 1);
  ip.registerParameter("DISCRETIZATION", 0);
  ip.registerParameter("MODEL_FORMAT", 0);
  isSplitModel = ip["IS_SPLIT_MODEL"] != 0;
  discretization = ip["DISCRETIZATION"] != 0;
  modelFormat = ip["MODEL_FORMAT"] != 0 ? 1 : 0;
  KibParameters<double> dp(m_parameters);
  // An infinite smoothing makes every conditional probability NaN, a model
  // no prediction can read: refused like a negative one.
  dp.registerParameter("LAPLACE", 0.0,
                       new rangeChecker<double>(0.0, std::numeric_limits<double>::infinity(), true, false));
  laplace = dp["LAPLACE"];
  threadCount = naiveBayesThreads(m_parameters);
  // A NaN attribute value would make its class's mean and deviation NaN, and
  // every later prediction fail; an infinite one makes the mean infinite.
  // Discretized, values are only ranked: an infinity falls in an end interval,
  // a NaN in none.
  for (std::size_t c = 0; c + 1 < columns; ++c)
    refuseNonFiniteCells(*data, c, discretization ? NonFinite::NaN : NonFinite::Any);

  // Results of an earlier call hold labels in the current node's allocator. They must be gone
  // before emplace destroys that node and builds a new one.
  evaluationResults.clear();
  m_node.emplace("kib-nbc-allocator");
  // The node is a member, not a local, because evaluationResults keeps label lists in it after
  // this method returns.
  qtk::allocator& sub = m_node->get();
  // Indexed by the rearranged columns: without the ID, the label last.
  std::vector<bool> categorical(columns, false);
  {
    KibParameters<qtk::string> sp(m_parameters);
    // Only integer features can be flagged by name; a listed name that matches no integer feature
    // changes nothing.
    const bool named = sp.registerParameterVec("CATEGORICAL_VARIABLE");
    for (const auto& name : named ? sp.getParameterVec("CATEGORICAL_VARIABLE") : std::vector<qtk::string>())
      for (std::size_t c = 0; c + 1 < columns; ++c)
        if (std::string(data->getColumn(c)->getName()) == std::string(name.c_str()) &&
            nbIsIntegerColumn(data->getColumn(c)))
          categorical[c] = true;
    // An integer label is a set of class codes, not a quantity, so it is flagged without being
    // listed.
    if (nbIsIntegerColumn(dependentColumn)) categorical[columns - 1] = true;
  }

  NBCCrossValidation_t settings;
  // May switch on crossValidate and searchParameters, so both are tested only after this call.
  readCrossValidation(rows, settings);
  if (crossValidate) {
    settings.laplace = laplace;
    settings.threadCount = threadCount;
    settings.modelFormat = modelFormat;
    // Keeps the lower search bound above zero. A candidate at this bound is trained and reported
    // as exactly 0, so a range from 0 still covers no smoothing.
    if (settings.rangeMin <= 1e-10) settings.rangeMin = 1e-10;
    if (searchParameters) {
      // seed 0: the host clock's seconds, so a fixed host clock fixes the folds
      if (settings.seed == 0) settings.seed = static_cast<std::int32_t>(rte::timer::s());
      runParameterSelect(data, settings, categorical, sub);
    }
    // The search is done at this point; the evaluation works with the laplace it left behind.
    searchParameters = false;
    runModelEvaluation(data, settings, categorical, sub);
  }
  // Brings a chosen lower bound of 1e-10 back to 0, as for the fold models, so that the written
  // model matches the one evaluated.
  if (laplace <= 1e-10) laplace = 0.0;

  // The written model is trained on all rows; the fold engines served only to choose and measure.
  CNaiveBayesTandP engine(sub, laplace, discretization);
  engine.train(data, rows, static_cast<std::uint32_t>(columns), categorical, threadCount);
  // Format 0 is JSON, anything else PMML, whose writer also needs the table and the categorical
  // flags.
  const std::string text =
      modelFormat == 0 ? naiveBayesJsonText(engine, sub) : naiveBayesPmmlText(engine, data, categorical, sub);
  writeNaiveBayesModelRows(m_model, text, isSplitModel);
}

}  // namespace ZFN_KIB

// Cross-validated parameter search of decision-tree training: the searched
// tree parameters and their candidates, the search over k-fold or bootstrap
// resamples, each task growing a tree on its training rows and scoring its
// evaluation rows, and the report.
#include <cmath>
#include <limits>
#include <sstream>

#include <KoltCommonObjects/InternalTable.h>
#include <qtk/smartptr_handle.h>

#include "Classification/DecisionTree/DataContainer/KIBDataContainer.h"
#include "Classification/DecisionTree/Driver/DcMetrics.h"
#include "Classification/DecisionTree/Driver/DcTreeParameters.h"
#include "Classification/DecisionTree/Driver/DcTreeTraining.h"
#include "Classification/DecisionTree/Model/DcScoringWtTreeModel.h"
#include "Classification/DecisionTree/Model/DecisionTreeJsonModel.h"
#include "services/DataTableView.h"
#include "Utilities/CrossValidation/ParameterSearch.h"
#include "Classification/DecisionTree/TreeSearchRegistration.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace ZFN_KIB {
namespace DT {

namespace {

// train passes the search's size_t row ids to the loader as uint64_t pointers through
// reinterpret_cast, so ids of another width would make it read wrong rows.
static_assert(sizeof(std::size_t) == sizeof(std::uint64_t), "row ids are 64-bit");

// The table is shared by the tasks and not copied: a fold is only a range of row ids into it. Its
// last column holds the target, and the columns before it are the attributes.
struct CvLoad {
  const InternalTable* data = nullptr;
};

// Settings for both halves of a task, training and scoring. args holds the base values that a
// candidate's own values replace, while params stays the caller's table, so a candidate's choices
// reach the tree only through the arguments train builds.
struct CvArgs {
  DC_CR_TREE_ARGS args;
  std::vector<std::int8_t> categorical;
  const InternalTable* params = nullptr;
  int seed = 0;
  DcMetric metric = DcMetric::ErrorRate;
  int threadsPerCandidate = 1;
  qtk::allocator* allocator = nullptr;  // the driver's: every task's container and tree work in it
};

// Ties the generic search to decision trees. A model travels from train to evaluate as JSON text,
// and the empty text means that no tree came out, which evaluate turns into the metric's worst
// value.
struct CvCfg {
  using LoadArgs = CvLoad;
  using TrainArgs = CvArgs;
  using EvaluateArgs = CvArgs;
  using Model = std::string;
  static constexpr int LoadOption = 0;

  // Grows one candidate's tree on the rows first to last (last excluded) and returns its JSON
  // text. It works on its own copy of the arguments, since tasks share t.
  static Model train(const LoadArgs& load, const std::size_t* first, const std::size_t* last,
                     const InternalTable* candidate, const TrainArgs& t, std::size_t) {
    // The candidate's values with the defaults and checks of a tree's own
    // parameters: a value outside them ends the call.
    DC_CR_TREE_ARGS a = readParameters(candidate, t.args);
    // The copied arguments carry the thread count of the whole search; a task may use only its own
    // share.
    a.threads = t.threadsPerCandidate;
    // Leaf and parent minimums are searched independently, so some combinations cannot fit
    // together. Such a candidate returns the empty text and scores worst, so the other candidates
    // still run.
    if (a.minRecordsOfParent < twoLeavesRecords(a.minRecordsOfLeaf)) return {};
    if (a.needDiscretization) {
      // Read only when there is something to discretize. A candidate without this parameter keeps
      // the base value, and 0 and 1 are the accepted values.
      KibParameters<int> ip(candidate);
      ip.registerParameter("DISCRETIZATION_TYPE", t.args.discretizationType, new rangeChecker<int>(0, 1, true, true));
      a.discretizationType = ip["DISCRETIZATION_TYPE"];
    }
    // A failure while the fold loads or its tree grows (the cancel, an
    // invalid value, no memory) ends the call; only a fold without a model
    // text scores the worst value.
    std::vector<std::int8_t> invalid;
    auto container = loadTrainingContainer(load.data, reinterpret_cast<const std::uint64_t*>(first),
                                           reinterpret_cast<const std::uint64_t*>(last), t.categorical, a.threads,
                                           *t.allocator, invalid, a, "ThreadData");
    // A classification tree needs at least two classes to separate; with fewer there is nothing to
    // grow, and the fold counts as one without a model.
    if (!a.isRegression && a.numClasses < 2) return {};
    GrownTree grown;
    growTree(*container, invalid, a, t.params, t.params, t.seed, a.threads, *t.allocator, grown, "TDDefs");
    if (!grown.tree || grown.tree->root == nullptr) return {};
    // The model text describes its fields from the grown tree's dictionary, transformations
    // included, because the scorer in evaluate sees nothing of the training container and must
    // rebuild the coding from the text alone.
    std::vector<DtModelField> fields;
    for (std::size_t i = 0; i < grown.dict->size(); ++i) {
      const FieldBase* f = grown.dict->field(i);
      const FieldDefinition& d = f->getDefinition();
      fields.push_back(
          {static_cast<std::int32_t>(d.id), d.name, d.opType, d.dataType, f->getTransformation(), {}, 0, 0});
    }
    fillSource(fields);
    // Regression passes 0 as the class count, since only a classification tree has class labels to
    // write.
    return writeTreeJson(fields, *grown.tree->root, grown.tree->getAlgorithmCode(),
                         a.isRegression ? 0 : grown.tree->classLabels.size(), grown.info);
  }

  // Scores the evaluation rows with the model text and compares them with the target column. Row r
  // of the scoring table, of the pairs and of the true values must all mean data row first[r], so
  // the three are filled in the same order.
  static double evaluate(const Model& model, const LoadArgs& load, const std::size_t* first, const std::size_t* last,
                         const EvaluateArgs& e, std::size_t) {
    if (model.empty()) return worstMetric(e.metric);
    const InternalTable* data = load.data;
    const std::size_t n = static_cast<std::size_t>(last - first);
    const std::size_t ncol = data->getColumnCount();
    // Scoring table: an id and the attribute columns of the evaluation rows,
    // named F_<position>: the scoring takes them by position.
    qtk::smartptr_handle<InternalTable> table;
    table.adopt(InternalTable::create("FeatureTable"));
    ColumnBase* id = ColumnBase::create("ID", KoltTypes::TypeDefinition(KoltTypes::TYPE_INT, 0));
    // The ids are just the positions 0 to n - 1 and serve to complete the table layout; results
    // are matched by position.
    for (std::size_t r = 0; r < n; ++r) id->set(r, static_cast<std::int32_t>(r));
    table->addColumnNoAddRef(id);
    // Stops before the last column: the target must not reach the scorer as an attribute.
    for (std::size_t c = 0; c + 1 < ncol; ++c) {
      const ColumnBase* src = data->getColumn(c);
      const int type = src->getValueType();
      // Integers and strings keep their type; a column of another type is read as double.
      const int outType =
          (type == KoltTypes::TYPE_INT || type == KoltTypes::TYPE_STRING) ? type : KoltTypes::TYPE_DOUBLE;
      ColumnBase* col = ColumnBase::create("F_" + std::to_string(c), KoltTypes::TypeDefinition(outType, 0));
      col->resize(n);
      for (std::size_t r = 0; r < n; ++r) {
        const std::size_t row = first[r];
        // A row id beyond the end of a column counts as a null, like a stored null, instead of
        // being read.
        if (row >= src->size64() || src->isNull(row)) {
          col->setNull(r);
        } else if (outType == KoltTypes::TYPE_INT) {
          std::int32_t v = 0;
          src->get(row, v);
          col->set(r, v);
        } else if (outType == KoltTypes::TYPE_STRING) {
          std::string v;
          src->get(row, v);
          col->set(r, v);
        } else {
          double v = 0;
          src->get(row, v);
          col->set(r, v);
        }
      }
      table->addColumnNoAddRef(col);
    }
    // the fold's scorer, its pairs and the true values in the search's node
    qtk::allocator& alloc = *e.allocator;
    DcScoringWtTreeModel scorer(e.threadsPerCandidate, 0, alloc);
    scorer.deserialize(model);
    // With more than two classes the scorer returns a pair for every class, otherwise one pair per
    // row. 50 rows and 3 classes give 150 pairs, from which evalMetric works out 3 per row again.
    const int verbose = scorer.classLabels().size() > 2 ? 1 : 0;
    DcScoringPairs pairs{qtk::stl_allocator<DcScoringPair>(alloc)};
    scorer.predict(table.get(), pairs, verbose, e.threadsPerCandidate);
    // True values as texts (and numbers for regression).
    TrueValues truth(alloc);
    // Both vectors get one entry per row whatever the target type, so that an index means the same
    // row in each.
    truth.texts.reserve(n);
    truth.numbers.reserve(n);
    const ColumnBase* target = data->getColumn(ncol - 1);
    const int ttype = target->getValueType();
    for (std::size_t r = 0; r < n; ++r) {
      const std::size_t row = first[r];
      if (ttype == KoltTypes::TYPE_INT) {
        std::int32_t v = 0;
        target->get(row, v);
        truth.texts.push_back(std::to_string(v));
        truth.numbers.push_back(v);
      } else if (ttype == KoltTypes::TYPE_STRING) {
        std::string v;
        target->get(row, v);
        truth.texts.push_back(v);
        // A text target has no numeric value; the zero only keeps the vectors equally long, and
        // the classification metrics compare the texts.
        truth.numbers.push_back(0.0);
      } else {
        double v = 0;
        target->get(row, v);
        std::ostringstream os;
        os << v;
        truth.texts.push_back(os.str());
        // The number keeps the full value for the regression metrics, while the stream above
        // writes the text with its default six significant digits: 0.1234567 becomes 0.123457.
        truth.numbers.push_back(v);
      }
    }
    return evalMetric(e.metric, truth, pairs);
  }
};

}  // namespace

// Builds the candidates, runs the resampled search over them and writes the report into
// statistics. The chosen table is rewritten only when the search found an optimum.
void runParameterSearch(const DcTreeParameters& prm, const DC_CR_TREE_ARGS& args,
                        const std::vector<std::int8_t>& categorical, const InternalTable* data,
                        const InternalTable* params, InternalTable* statistics, InternalTable* chosen,
                        tulm::ZFNProgressIndicator* progress, qtk::allocator& allocator, DcMetric metric) {
  // Resampling method: 1 k-fold, 2 stratified k-fold, 3 bootstrap, 4 stratified bootstrap.
  int method = 0;
  // Regression has no classes to balance, so its stratified methods fall back to the plain ones:
  // stratified_cv becomes 1 and stratified_bootstrap becomes 3.
  if (prm.resamplingMethod == "cv")
    method = 1;
  else if (prm.resamplingMethod == "stratified_cv")
    method = args.isRegression ? 1 : 2;
  else if (prm.resamplingMethod == "bootstrap")
    method = 3;
  else if (prm.resamplingMethod == "stratified_bootstrap")
    method = args.isRegression ? 3 : 4;
  int folds = 0;
  KibParameters<int> ip(params);
  if (method == 1 || method == 2) {
    // More folds than records would leave some folds empty. The inner maximum keeps the range
    // valid for tiny tables: one record gives the range 2 to 2.
    ip.registerParameter("FOLD_NUM", new rangeChecker<int>(2, std::max(2, args.numRecords), true, true));
    folds = ip["FOLD_NUM"];
  }
  ip.registerParameter("REPEAT_TIMES", 1, new btChecker<int>(1, true));
  ip.registerParameter("TIME_OUT", 0, new btChecker<int>(0, true));
  const int repeats = ip["REPEAT_TIMES"];
  const int timeout = ip["TIME_OUT"];
  KibParameters<qtk::string> sp(params);
  // Accepted in all upper or all lower case only; a mixed form such as Grid is not in the list.
  sp.registerParameter(
      "PARAM_SEARCH_STRATEGY", qtk::string("me"),
      new discreteChecker<qtk::string>(std::vector<qtk::string>{"ME", "GRID", "RANDOM", "me", "grid", "random"}));
  const std::string strategy(sp["PARAM_SEARCH_STRATEGY"].data(), sp["PARAM_SEARCH_STRATEGY"].size());
  const bool me = strategy == "me" || strategy == "ME";
  const bool grid = strategy == "grid" || strategy == "GRID";
  const bool chaid = args.algorithm == DcTreeAlgorithm::CHAID;

  CV::CandidateMap candidates;
  bool searched = false;
  // Places one tree parameter in the candidate map. A list of values is tried first and a range
  // only when there is no list; with neither, or under the me strategy, the single default becomes
  // the only candidate. When smallest is given, it receives the lowest value a candidate can take.
  auto place = [&](const std::string& name, auto defaultValue, auto bound, auto* smallest) {
    using T = decltype(defaultValue);
    bool done = false;
    if (!me) {
      done = DT::registerTreeParamValues<T>(name, sp, &bound, candidates, smallest, allocator) ||
             DT::registerTreeParamRange<T>(name, sp, &bound, grid, candidates, smallest, allocator);
    }
    if (done) {
      searched = true;
    } else {
      candidates[name] = CV::makeIn<CV::CandidateDiscreteParameter<T>>(allocator, name, std::vector<T>{defaultValue});
      if (smallest != nullptr) *smallest = defaultValue;
    }
  };
  // Typed null pointers, because the auto* parameter of place cannot deduce a type from a bare
  // nullptr.
  int* noInt = nullptr;
  double* noDouble = nullptr;
  if (args.needDiscretization) place("DISCRETIZATION_TYPE", args.discretizationType, 0, noInt);
  // Leaf sizes go first: the lower bound for parent sizes is derived from the smallest leaf size
  // that place reports back here.
  int leafMin = args.minRecordsOfLeaf;
  place("MIN_RECORDS_OF_LEAF", args.minRecordsOfLeaf, chaid ? 0 : 1, &leafMin);
  // Only the smallest leaf size counts, so a parent size that suits some leaf candidate is kept.
  // Pairings with larger leaves that do not fit are turned away in train.
  const int parentBound = std::max(2, twoLeavesRecords(leafMin));
  place("MIN_RECORDS_OF_PARENT", std::max(parentBound, args.minRecordsOfParent), parentBound, noInt);
  place("MAX_DEPTH", args.maxDepth, 1, noInt);
  place("SPLIT_THRESHOLD", args.splitThreshold, 0.0, noDouble);
  if (chaid) {
    place("MAX_BRANCH", args.maxBranch, 2, noInt);
    place("MERGE_THRESHOLD", args.mergeThreshold, 0.0, noDouble);
  }

  // The candidate chain: each group's successor is the group built before it.
  std::vector<std::unique_ptr<CV::ParameterGroup>> groups;
  // Groups hold raw pointers to their candidates and to the preceding group. Growing the vector
  // moves only the owning pointers, so those addresses stay valid, and both containers outlive the
  // search declared after them.
  auto chain = [&](const char* name) {
    std::vector<const CV::ParameterGroup*> next;
    if (!groups.empty()) next.push_back(groups.back().get());
    groups.push_back(CV::makeIn<CV::ParameterGroup>(allocator, candidates.at(name).get(), next));
  };
  chain("MIN_RECORDS_OF_PARENT");
  chain("MIN_RECORDS_OF_LEAF");
  chain("MAX_DEPTH");
  chain("SPLIT_THRESHOLD");
  // These conditions must match the ones around place: at throws for a name that was never placed.
  if (args.needDiscretization) chain("DISCRETIZATION_TYPE");
  if (chaid) {
    chain("MAX_BRANCH");
    chain("MERGE_THRESHOLD");
  }
  const CV::ParameterGroup* root = groups.back().get();
  // Drawing at random makes sense only if some parameter really has candidates. If none has, the
  // run is sequential with a count of 1, even under the random strategy, and scores just the
  // defaults.
  const bool random = searched && !grid;
  std::size_t count = root->count();
  if (random) {
    ip.registerParameter("RANDOM_SEARCH_TIMES", new btChecker<int>(0, false));
    count = static_cast<std::size_t>(ip["RANDOM_SEARCH_TIMES"]);
  }
  if (!searched) count = 1;

  CvLoad load{data};
  CvArgs cv;
  cv.args = args;
  cv.categorical = categorical;
  cv.params = params;
  cv.seed = prm.seed;
  cv.metric = metric;
  // Shares the threads among the candidates, with one added to the quotient: 8 threads and 3
  // candidates give 8 / 3 + 1 = 3 each, 8 threads and 20 candidates give 1.
  cv.threadsPerCandidate = std::max(1, args.threads / static_cast<int>(std::max<std::size_t>(1, count)) + 1);
  cv.allocator = &allocator;

  std::unique_ptr<CV::ParameterSelector> selector;
  if (random)
    selector = CV::makeIn<CV::RandomParameterSelector>(allocator, prm.seed);
  else
    selector = CV::makeIn<CV::SequentialParameterSelector>(allocator);

  CV::ParameterMultipleSearch<CvCfg> search(allocator);
  // The comparison returns true when the candidate beats the best so far. Error-like metrics need
  // the smaller value to win; the AUCs keep the search's own comparison.
  if (!dcMetricInfo(metric).largerIsBetter)
    search.setEvaluateResultCmp([](const double& best, const double& candidate) { return best > candidate; });
  // The number of tasks announced to the guards: 5 folds, 2 repeats and 12 candidates make 120. A
  // bootstrap has one resample per repeat, so its fold factor is 1.
  const std::size_t total =
      (method <= 2 ? static_cast<std::size_t>(folds) : 1) * static_cast<std::size_t>(repeats) * count;
  search.startGuards(timeout, progress, total);
  Utility::DataTableAdaptView view(data);
  // Stratification goes by the target, the last column. The column count itself is one past the
  // last index and so names no column.
  const std::uint64_t stratCol = (method == 2 || method == 4) ? data->getColumnCount() - 1 : data->getColumnCount();
  const std::size_t threads = static_cast<std::size_t>(std::max(1, args.threads));
  if (method <= 2)
    search.kFoldSearch(view, stratCol, static_cast<std::size_t>(folds), static_cast<std::size_t>(repeats), &load, &cv,
                       &cv, root, selector.get(), count, prm.seed, threads);
  else
    search.bootstrapSearch(view, stratCol, static_cast<std::size_t>(repeats), &load, &cv, &cv, root, selector.get(),
                           count, prm.seed, threads);
  // The optimum is picked before the guards end, and the timeout mark is written ahead of the
  // results in the report.
  search.choose();
  const bool timedOut = search.finishGuards();

  CV::writeTimeoutInformation(timedOut, statistics);
  const CV::EvaluationMetric reported = dcMetricInfo(metric).reported;
  // Without an optimum the chosen table stays as it was. If no parameter was searched it is
  // emptied but gets no rows, since the defaults were not a choice.
  if (search.hasOptimal()) {
    chosen->resize(0);
    if (searched) search.saveOptimalParameter(chosen, 7);
    CV::writeOptimalParameterResult(search.optimalResult(), reported, static_cast<std::size_t>(repeats), statistics);
  }
  CV::writeStatisticsJson(search.results(), reported, static_cast<std::size_t>(repeats), statistics, 1000);
}

}  // namespace DT
}  // namespace ZFN_KIB

#include "Classification/RandomForests/RFTrainingDriverPop.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include <Basis/Timer.h>

#include <KoltCommonObjects/InternalTable.h>
#include <qtk/smartptr_handle.h>

#include "Utilities/Matrix/ParallelRanges.h"
#include "Classification/RandomForests/Scoring/RFModelTable.h"
#include "DataPreProcessing/MissingValues/MissingValueHandler.h"
#include "Utilities/Kits/ModelEvaluationUtility.h"
#include "Utilities/Kits/TableProcess.h"
#include "Utilities/PMML/Pmml.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"
#include "services/kibStepCharge.h"

using KoltCommonObjects::InternalTable;

namespace ZFN_KIB {

// Every list, map and tree of a run lives in the run's allocator.
struct RFTrainingDriverPop::Run {
  explicit Run(qtk::allocator& a)
      : data(a),
        weights(a),
        classRows(qtk::stl_allocator<std::pair<const std::uint32_t, qtk::vector<std::uint32_t>>>(a)),
        sorted(a),
        trees(a),
        importance(a),
        markers(a),
        sourceRows(a) {}
  rf::RFData data;
  rf::RFTreeArgs args;
  int allowMissingDependent = 1;
  int calculateOob = 1;
  int scaleImportance = 1;
  double sampleFraction = 1.0;
  std::uint32_t threads = 1;
  std::size_t featureColumns = 0;
  std::vector<std::int8_t> categorical;
  qtk::vector<double> weights;  // cumulative distribution; empty: unweighted
  rf::RFGroups classRows;
  std::map<std::uint32_t, std::uint32_t> strata;
  bool hasStrata = false;
  std::map<std::uint32_t, double> priors;
  qtk::vector<qtk::vector<std::uint32_t>> sorted;
  qtk::vector<KibInPtr<rf::RFTree>> trees;
  qtk::vector<qtk::vector<double>> importance;
  qtk::vector<qtk::vector<char>> markers;
  // the caller's row of each row of the cleaned table; empty: no row went
  qtk::vector<std::uint64_t> sourceRows;
};

namespace {

constexpr const char* kRfWeightVariable = "WEIGHT_VARIABLE";

std::string rfColumnName(const InternalTable* t, std::size_t k) {
  const auto& n = t->getColumn(k)->getName();
  return std::string(n.data(), n.size());
}

// The host's clock (fixed clocks repeat a run exactly).
std::int64_t rfClockSeconds() { return static_cast<std::int64_t>(rte::timer::s()); }

// The class code of a STRATA or PRIORS row's label, or -1 (null or unknown).
int rfLabelCode(const InternalTable* params, std::uint64_t row, const rf::RFField& target) {
  std::string label;
  if (target.dataType == rf::RFDataType::String) {
    if (params->getColumn(3)->isNull(row)) return -1;
    params->getColumn(3)->get(row, label);
  } else {
    if (params->getColumn(1)->isNull(row)) return -1;
    std::int64_t v = 0;
    params->getColumn(1)->get(row, v);
    label = std::to_string(v);
  }
  const auto it = std::find(target.categories.begin(), target.categories.end(), label);
  return it == target.categories.end() ? -1 : static_cast<int>(it - target.categories.begin());
}

// (class code, number) of the rows named `name` whose label is known and
// whose number is not null, in table order.
std::vector<std::pair<int, double>> rfClassRows(const InternalTable* params, std::string_view name,
                                                const rf::RFField& target) {
  std::vector<std::pair<int, double>> out;
  std::string text;
  for (std::uint64_t r = 0; r < params->size64(); ++r) {
    if (params->getColumn(0)->isNull(r)) continue;
    params->getColumn(0)->get(r, text);
    if (text != name || params->getColumn(2)->isNull(r)) continue;
    const int code = rfLabelCode(params, r, target);
    if (code < 0) continue;
    double v = 0.0;
    params->getColumn(2)->get(r, v);
    out.emplace_back(code, v);
  }
  return out;
}

bool rfHasRows(const InternalTable* params, std::string_view name) {
  std::string text;
  for (std::uint64_t r = 0; r < params->size64(); ++r) {
    if (params->getColumn(0)->isNull(r)) continue;
    params->getColumn(0)->get(r, text);
    if (text == name) return true;
  }
  return false;
}

}  // namespace

RFTrainingDriverPop::RFTrainingDriverPop(qtk::allocator& allocator, InternalTable* data, InternalTable* params,
                                         InternalTable* model, InternalTable* importance, InternalTable* oob,
                                         InternalTable* confusion)
    : m_allocator(allocator),
      m_data(data),
      m_params(params),
      m_model(model),
      m_importance(importance),
      m_oob(oob),
      m_confusion(confusion) {}

RFTrainingDriverPop::~RFTrainingDriverPop() = default;

std::map<std::uint32_t, std::uint32_t> RFTrainingDriverPop::trackStrata(const InternalTable* params,
                                                                        const rf::RFField& target,
                                                                        std::uint32_t sampleSize, bool& hasStrata) {
  std::map<std::uint32_t, std::uint32_t> counts;
  hasStrata = rfHasRows(params, "STRATA");
  if (!hasStrata) return counts;
  std::uint64_t total = 0;
  for (const auto& [code, fraction] : rfClassRows(params, "STRATA", target)) {
    if (fraction < 0.0 || fraction > 1.0) continue;
    const auto count = static_cast<std::uint32_t>(std::floor(fraction * sampleSize));
    total += count;
    counts.emplace(static_cast<std::uint32_t>(code), count);
  }
  if (total > sampleSize)
    KIB_RAISE(ERR_KIB_CLASSIFY_RF_INVALID_STRATA, "VAL", std::to_string(total), "VAL", static_cast<int>(sampleSize));
  std::uint64_t remaining = sampleSize - total;
  const std::uint32_t classes = static_cast<std::uint32_t>(target.categories.size());
  if (counts.size() < classes) {
    const std::uint64_t share = remaining / (classes - counts.size());
    for (std::uint32_t k = 0; k < classes; ++k)
      if (counts.emplace(k, static_cast<std::uint32_t>(share)).second) remaining -= share;
  }
  const std::uint64_t each = remaining / classes, extra = remaining % classes;
  for (std::uint32_t k = 0; k < classes; ++k) counts[k] += static_cast<std::uint32_t>(each + (k < extra ? 1 : 0));
  return counts;
}

std::map<std::uint32_t, double> RFTrainingDriverPop::trackPriors(const InternalTable* params,
                                                                 const rf::RFField& target) {
  std::map<std::uint32_t, double> priors;
  if (!rfHasRows(params, "PRIORS")) return priors;
  double sum = 0.0;
  for (const auto& [code, prior] : rfClassRows(params, "PRIORS", target)) {
    if (prior < 0.0 || prior >= 1.0) continue;
    priors.emplace(static_cast<std::uint32_t>(code), prior);
    sum += prior;
  }
  if (sum > 1.0000000000000222) {
    KIB_TRACE(TRACE_KIB_RANDOMFOREST, 1) << "the sum of priors = " << sum << ", lareger than 1";
    KIB_RAISE(ERR_KIB_CLASSIFY_RF_INVALID_PRIORS, "VAL", sum);
  }
  const double remaining = 1.0 - sum;
  const std::size_t classes = target.categories.size();
  if (remaining > rf::kRfTolerance) {
    if (priors.size() == classes) {
      for (auto& [code, p] : priors) p += remaining / static_cast<double>(classes);
    } else {
      const double share = remaining / static_cast<double>(classes - priors.size());
      for (std::uint32_t k = 0; k < classes; ++k) priors.emplace(k, share);
    }
  }
  // classes still without a prior weigh 0 in the trees
  return priors;
}

qtk::vector<double> RFTrainingDriverPop::prepareData(InternalTable* data) {
  impl_kib::removeID(data, m_params);
  std::size_t n = data->getColumnCount();
  if (n == 0) KIB_RAISE(ERR_KIB_COMM_UNMATCHED_TABLE_TYPE, "TAB", m_data->getName());
  qtk::string dependent(rfColumnName(data, n - 1));
  std::string weightName;
  kibTraceParameterLookup(kRfWeightVariable, 3, m_params);  // a column name in STRINGARGS
  if (n > 1 && rfHasRows(m_params, kRfWeightVariable)) {
    KibParameters<qtk::string> sp(m_params);
    sp.registerParameter(kRfWeightVariable, qtk::string(""));
    weightName.assign(sp[kRfWeightVariable].data(), sp[kRfWeightVariable].size());
    if (weightName == rfColumnName(data, n - 1)) dependent = qtk::string(rfColumnName(data, n - 2));
  }
  if (impl_kib::adjustDependent<false, true>(data, m_params, dependent) == 1) {
    KIB_TRACE(TRACE_KIB_RANDOMFOREST, 1) << "Cannot find defined dependent variable " << dependent;
    KIB_RAISE(ERR_KIB_COMM_DEPENDENT_NOT_FOUND, "VAR", dependent);
  }
  qtk::vector<double> weights(m_allocator);
  if (!weightName.empty() && weightName != std::string(dependent.data(), dependent.size())) {
    for (std::size_t k = 0; k + 1 < n; ++k) {
      const KoltCommonObjects::ColumnBase* c = data->getColumn(k);
      if (rfColumnName(data, k) != weightName) continue;
      if (c->getValueType() == KoltTypes::TYPE_STRING) break;  // a text column stays a feature
      weights.assign(data->size64(), 0.0);
      for (std::uint64_t r = 0; r < data->size64(); ++r) {
        double v = 0.0;
        if (!c->isNull(r) && c->get(r, v) && v > 0.0) weights[r] = v;
      }
      data->removeColumn(k);
      break;
    }
  }
  return weights;
}

void RFTrainingDriverPop::tableTypeChecker(const InternalTable* data) const {
  TableVerifier v("[IdS]+[IdS]");
  v.verify(data);
  v.setRegExp("SIdS");
  v.verify(m_params);
  v.setRegExp("IIS");
  v.verify(m_model);
  v.setRegExp("Sd");
  v.verify(m_importance);
  v.setRegExp("Id");
  v.verify(m_oob);
  v.setRegExp(m_confusion->getColumnCount() == 2 ? "IS" : "SSI");
  v.verify(m_confusion);
}

void RFTrainingDriverPop::getArguments(Run& run) const {
  KibParameters<int> ip(m_params);
  KibParameters<double> dp(m_params);
  ip.registerParameter("ALLOW_MISSING_DEPENDENT", 1, new rangeChecker<int>(0, 1, true, true));
  ip.registerParameter("SEED", 0, new btChecker<int>(0, true));
  // every tree's slot, importance vector and out-of-bag marks are asked for
  // before the trees grow (createTrees), so any count is taken
  ip.registerParameter("TREES_NUM", 100, new btChecker<int>(1, true));
  ip.registerParameter("MAX_DEPTH", 56, new rangeChecker<int>(-1, 56, true, true));
  ip.registerParameter("CALCULATE_OOB", 1, new rangeChecker<int>(0, 1, true, true));
  ip.registerParameter("SCALE_IMPORTANCE", 1, new rangeChecker<int>(0, 1, true, true));
  dp.registerParameter("SPLIT_THRESHOLD", 1e-5, new btChecker<double>(0.0, true));
  dp.registerParameter("SAMPLE_FRACTION", 1.0, new rangeChecker<double>(0.0, 1.0, true, true));
  run.allowMissingDependent = ip["ALLOW_MISSING_DEPENDENT"];
  run.args.seed = ip["SEED"];
  run.args.treesNum = ip["TREES_NUM"];
  run.args.maxDepth = ip["MAX_DEPTH"];
  run.calculateOob = ip["CALCULATE_OOB"];
  run.scaleImportance = ip["SCALE_IMPORTANCE"];
  run.args.splitThreshold = dp["SPLIT_THRESHOLD"];
  run.sampleFraction = dp["SAMPLE_FRACTION"];
}

void RFTrainingDriverPop::dupToDataContainer(InternalTable* data, qtk::vector<double>& weights, Run& run) const {
  const std::size_t n = data->getColumnCount();
  auto flags = impl_kib::retrieveCategorical(data, m_params);
  run.categorical.assign(flags.begin(), flags.end());
  run.categorical.resize(n, 0);
  std::vector<rf::RFFieldKind> kinds(n);
  for (std::size_t k = 0; k < n; ++k) {
    const int type = data->getColumn(k)->getValueType();
    if (type == KoltTypes::TYPE_STRING) run.categorical[k] = 1;
    if (KoltTypes::isDoubleCode(type)) run.categorical[k] = 0;  // every double type, float included
    getDataTypeOfColumn(data->getColumn(k));                    // raises for an unsupported column type
    kinds[k] = run.categorical[k] ? rf::RFFieldKind::Categorical : rf::RFFieldKind::Continuous;
  }
  qtk::vector<double>* wp = weights.empty() ? nullptr : &weights;
  // A regression label (a double column) that is not a finite number makes
  // the forest score every row NaN: refused, naming its row.
  refuseNonFiniteCells(*data, n - 1, NonFinite::Any, run.sourceRows.empty() ? nullptr : run.sourceRows.data());
  if (run.allowMissingDependent == 1) {
    impl_kib::removeMissingRows(data, n - 1, n, wp);
  } else if (data->getColumn(n - 1)->hasNulls()) {
    KIB_RAISE(ERR_KIB_COMM_NULL_VALUES_IN_COL, "COL", rfColumnName(data, n - 1));
  }
  impl_kib::removeAllMissingRows(data, 0, n - 1, wp);
  run.data.rows = static_cast<std::uint32_t>(data->size64());
  // Every column is copied into its field (its nulls recorded), then the
  // categorical fields are coded: two visits of all fields, each in the
  // container's jobs from two threads on.
  run.data.features.reserve(n - 1);
  for (std::size_t k = 0; k + 1 < n; ++k) run.data.features.emplace_back(m_allocator);
  const auto field = [&](std::uint32_t k) -> rf::RFField& {
    return k + 1 < n ? run.data.features[k] : run.data.target;
  };
  const auto fields = static_cast<std::uint32_t>(n);
  rf::visitFields(run.threads, fields, m_allocator,
                  [&](std::uint32_t k) { rf::copyField(data, k, kinds[k], field(k)); });
  if (run.data.rows <= 1 && run.categorical[n - 1]) KIB_RAISE(ERR_KIB_CLASSIFY_LACK_OF_LABEL, "VAL", 2);
  if (run.data.rows == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", m_data->getName());
  rf::visitFields(run.threads, fields, m_allocator, [&](std::uint32_t k) { rf::codeField(data, k, field(k)); });
  run.featureColumns = n - 1;
}

void RFTrainingDriverPop::initCrTreeArgs(Run& run) const {
  const auto p = static_cast<std::int32_t>(run.data.valid.size());
  const bool classification = run.data.classification();
  KibParameters<int> ip(m_params);
  const int tryDefault = classification ? static_cast<int>(std::floor(std::sqrt(double(p)))) : std::max(1, p / 3);
  ip.registerParameter("TRY_NUM", tryDefault,
                       new rangeChecker<int>(1, static_cast<int>(run.featureColumns), true, true));
  ip.registerParameter("NODE_SIZE", classification ? 1 : (run.data.rows < 20 ? 1 : 5), new btChecker<int>(1, true));
  run.args.tryNum = ip["TRY_NUM"];
  run.args.nodeSize = ip["NODE_SIZE"];
  if (run.args.maxDepth < 0) run.args.maxDepth = static_cast<std::int32_t>(run.data.rows);
  run.args.numClasses = classification ? static_cast<std::int32_t>(run.data.target.categories.size()) : 0;
  if (classification && run.args.numClasses < 2) KIB_RAISE(ERR_KIB_CLASSIFY_LACK_OF_LABEL, "VAL", 2);
  if (run.args.tryNum > p && p != 0) {
    KIB_TRACE(TRACE_KIB_RANDOMFOREST, 1) << "Parameter TRY_NUM = " << run.args.tryNum
                                         << ", larger than the number of valid features = " << p;
    KIB_RAISE(ERR_KIB_CLASSIFY_RF_INVALID_TRY_NUM, "VAL", run.args.tryNum, "VAL", p);
  }
  const std::uint32_t m = classification ? static_cast<std::uint32_t>(run.args.numClasses) : 1u;
  const auto drawn = static_cast<std::uint32_t>(std::floor(run.data.rows * run.sampleFraction + 0.5));
  run.args.numRows = run.data.rows;
  run.args.sampleSize = std::max(m, drawn);
  run.args.threadNum = static_cast<std::int32_t>(run.threads);
}

namespace {

// The expected number of distinct rows among `draws` drawn from `rows` with
// replacement.
long double rfDistinctRows(std::uint32_t rows, std::uint32_t draws) {
  if (rows == 0) return 0.0L;
  return rows * (1.0L - std::pow(1.0L - 1.0L / rows, static_cast<long double>(draws)));
}

// The heap bytes of a block of `count` elements of `size` bytes.
long double rfHeap(std::uint64_t size, std::uint64_t count) {
  return static_cast<long double>(rf::rfHeapBytes(size * count));
}

}  // namespace

void RFTrainingDriverPop::createTrees(Run& run) const {
  KIB_TRACE(TRACE_KIB_RANDOMFOREST, 3) << "begin trees grow";
  const rf::RFData& data = run.data;
  const auto trees = static_cast<std::uint32_t>(run.args.treesNum);
  const std::string named = "TREES_NUM " + std::to_string(run.args.treesNum);
  const std::uint32_t jobs = std::max<std::uint32_t>(1, std::min(run.threads, trees));
  {
    // What follows from the sizes, before any of it is taken: the sorted row
    // lists of the continuous fields, every job's working set of a tree (its
    // draw counts, drawn rows, their sorted lists and sides), and per tree its
    // slot, class counts, importance, out-of-bag marks and error sums and its
    // text's handle. The nodes are asked for as the trees grow them.
    const std::uint64_t rows = data.rows, features = data.features.size();
    long double continuous = 0.0L;
    for (std::uint32_t f : data.valid) continuous += data.features[f].categorical() ? 0.0L : 1.0L;
    const auto drawn = static_cast<std::uint64_t>(rfDistinctRows(data.rows, run.args.sampleSize));
    const std::uint64_t classes = data.classification() ? static_cast<std::uint64_t>(run.args.numClasses) : 0;
    const long double oobJobs = std::max<std::uint32_t>(1, std::min(run.threads, data.rows));
    const long double sorted = continuous * (24.0L + rfHeap(4, rows));
    const long double working =
        rfHeap(4, rows) + 2.0L * rfHeap(4, drawn) + rfHeap(1, rows) + continuous * (24.0L + rfHeap(4, drawn));
    const long double perTree = 8.0L + rfHeap(sizeof(rf::RFTree), 1) + rfHeap(4, classes) + rfHeap(8, classes) + 24.0L +
                                rfHeap(8, features) + 32.0L +
                                (run.calculateOob == 1 ? 24.0L + rfHeap(1, rows) + 8.0L * oobJobs + 4.0L : 0.0L);
    kibRequireMemory(m_allocator, sorted + jobs * working + trees * perTree,
                     named + " over " + std::to_string(data.rows) + " rows");
  }
  run.sorted.assign(data.valid.size(), qtk::vector<std::uint32_t>(m_allocator));
  // min(workers, continuous fields) jobs of the parallel context, one field per claim
  std::vector<std::uint32_t> continuous;
  for (std::uint32_t v = 0; v < data.valid.size(); ++v)
    if (!data.features[data.valid[v]].categorical()) continuous.push_back(v);
  if (!continuous.empty())
    runClaimedItems(
        continuous.size(), std::min<std::uint64_t>(std::max<std::uint64_t>(run.threads, 1), continuous.size()),
        namedJob("RFTrainingDriverPop::SortFieldJob"), [&](std::uint64_t item, std::uint64_t) {
          const std::uint32_t v = continuous[item];
          const rf::RFField& f = data.features[data.valid[v]];
          auto& list = run.sorted[v];
          list.resize(data.rows);
          for (std::uint32_t r = 0; r < data.rows; ++r) list[r] = r;
          std::sort(list.begin(), list.end(),
                    [&f](std::uint32_t a, std::uint32_t b) { return rf::lessNanLast(f.values[a], f.values[b]); });
        });
  run.trees.resize(trees);
  run.importance.resize(trees);
  if (run.calculateOob == 1) run.markers.resize(trees);
  std::atomic<std::uint32_t> grown{0};
  std::atomic<std::uint64_t> grownNodes{0};
  KibStepCharge nodes(m_allocator,
                      [&] { return named + " (the nodes of " + std::to_string(grown.load()) + " trees grown)"; });
  const std::function<void(std::uint64_t)> charge = [&nodes](std::uint64_t bytes) { nodes(bytes); };
  rf::RFGrowInputs in;
  in.data = &data;
  in.args = &run.args;
  in.sorted = &run.sorted;
  in.weights = &run.weights;
  in.classRows = &run.classRows;
  in.strata = &run.strata;
  in.hasStrata = run.hasStrata;
  in.priors = &run.priors;
  in.charge = &charge;
  in.allocator = &m_allocator;
  // A tree's importance and out-of-bag marks are taken when it is grown.
  const auto growOne = [&](std::uint32_t t) {
    run.importance[t] = qtk::vector<double>(data.features.size(), 0.0, m_allocator);
    if (run.calculateOob == 1) run.markers[t] = qtk::vector<char>(data.rows, 0, m_allocator);
    run.trees[t] = rf::growTree(in, t, run.importance[t], run.calculateOob == 1 ? &run.markers[t] : nullptr);
    grownNodes += static_cast<std::uint64_t>(run.trees[t]->nodeCount);
    return ++grown;
  };
  // The nodes do not follow from the sizes, but a tree shows what a tree of
  // this data takes: the first tree is grown before the others, and its
  // nodes and model text (held in the run's node and copied into the model
  // table) with every tree's marks and importance are asked for at that
  // rate for all the others, so that a forest far beyond the memory is
  // refused before it takes any of it; once 16 trees are grown, at their
  // rate again.
  const auto askAtTheRate = [&](std::uint32_t at, std::uint64_t grownNodes, const char* rate) {
    qtk::string text{qtk::stl_allocator<char>(m_allocator)};
    rf::treeText(data, *run.trees[at], text);
    const long double nodesPerTree = static_cast<long double>(grownNodes) / grown.load();
    const long double textPerTree =
        static_cast<long double>(text.size()) / std::max<std::int32_t>(1, run.trees[at]->nodeCount) * nodesPerTree;
    const long double perTextTree = rfHeap(1, static_cast<std::uint64_t>(textPerTree) + 1) + textPerTree;
    const long double marks = rfHeap(8, data.features.size()) + (run.calculateOob == 1 ? rfHeap(1, data.rows) : 0.0L);
    const long double left = trees - grown.load();
    kibRequireMemory(m_allocator,
                     static_cast<long double>(nodes.taken()) / grown.load() * left + left * marks + perTextTree * trees,
                     named + " (the nodes of " + std::to_string(trees) +
                         " trees, their marks and their model texts, at the rate of " + rate + ")");
  };
  constexpr std::uint32_t kProbeTrees = 16;
  // The other trees' jobs wait for the first tree's request.
  std::mutex probeMutex;
  std::condition_variable probeDone;
  bool probed = trees <= 1, probeFailed = false;
  // min(workers, trees) jobs of the parallel context, one tree per claim
  runClaimedItems(trees, std::min<std::uint64_t>(std::max<std::uint64_t>(run.threads, 1), trees),
                  namedJob("RFTrainingDriverPop::BuildTreeModelJob"), [&](std::uint64_t item, std::uint64_t) {
                    const auto t = static_cast<std::uint32_t>(item);
                    if (t == 0) {
                      try {
                        growOne(0);
                        if (trees > 1) askAtTheRate(0, grownNodes.load(), "the first tree");
                      } catch (...) {
                        {
                          const std::lock_guard<std::mutex> lock(probeMutex);
                          probed = probeFailed = true;
                        }
                        probeDone.notify_all();
                        throw;
                      }
                      {
                        const std::lock_guard<std::mutex> lock(probeMutex);
                        probed = true;
                      }
                      probeDone.notify_all();
                      return;
                    }
                    {
                      std::unique_lock<std::mutex> lock(probeMutex);
                      while (!probed) {
                        probeDone.wait_for(lock, std::chrono::milliseconds(50));
                        lock.unlock();
                        kibPollCancel();
                        lock.lock();
                      }
                      if (probeFailed) return;
                    }
                    if (growOne(t) == kProbeTrees && trees > kProbeTrees)
                      askAtTheRate(t, grownNodes.load(), "the 16 trees grown");
                  });
  KIB_TRACE(TRACE_KIB_RANDOMFOREST, 3) << "end trees grow";
}

void RFTrainingDriverPop::saveVarImp(const Run& run) const {
  qtk::vector<double> total(run.data.features.size(), 0.0, m_allocator);
  for (const auto& v : run.importance)
    for (std::size_t f = 0; f < total.size(); ++f) total[f] += v[f];
  double divisor = static_cast<double>(run.args.treesNum);
  if (run.scaleImportance == 1) {
    double sum = 0.0;
    for (double v : total) sum += v;
    divisor = sum < rf::kRfTolerance ? 1.0 : sum;
  }
  const std::uint64_t base = m_importance->size64();
  for (std::size_t f = 0; f < total.size(); ++f) {
    m_importance->getColumn(0)->set(base + f, run.data.features[f].name);
    m_importance->getColumn(1)->set(base + f, total[f] / divisor);
  }
}

void RFTrainingDriverPop::calcOOB(const Run& run) const {
  KIB_TRACE(TRACE_KIB_RANDOMFOREST, 3) << "begin oob calculation";
  const rf::RFData& data = run.data;
  const std::size_t trees = run.trees.size(), rows = data.rows;
  const std::size_t classes = static_cast<std::size_t>(run.args.numClasses);
  qtk::vector<std::uint32_t> counts(trees, 0, m_allocator);
  // the cancel is polled every so many trees looked at (each a walk from
  // the root in the loop of the jobs below): millions of rows of a forest
  // grown deep on distinct texts take seconds
  constexpr std::uint64_t kTreesBetweenPolls = std::uint64_t{1} << 16;
  KibCancelCounter countPoll(kTreesBetweenPolls * 64);
  for (std::size_t r = 0; r < rows; ++r, countPoll.add(trees))
    for (std::size_t t = 0; t < trees; ++t)
      if (run.markers[t][r]) {
        for (std::size_t u = t; u < trees; ++u) ++counts[u];
        break;
      }
  const std::uint32_t jobs = std::max<std::uint32_t>(1, std::min<std::uint32_t>(run.threads, data.rows));
  qtk::vector<qtk::vector<double>> errors(jobs, qtk::vector<double>(trees, 0.0, m_allocator), m_allocator);
  qtk::vector<qtk::vector<std::uint64_t>> confusion(jobs, qtk::vector<std::uint64_t>(classes * classes, 0, m_allocator),
                                                    m_allocator);
  // Classification and regression jobs name themselves by their kind; one
  // job per range of rows in the parallel context, the first (rows mod jobs)
  // ranges one row longer.
  const char* oobJob = classes > 0 ? "Classification OOB calculation Job" : "Regression OOB calculation Job";
  runRanges(rows, jobs, RangeSplit::firstLonger, RangeJobTexts{oobJob, fixedDetails(oobJob), nullptr, &m_allocator},
            [&](std::uint64_t first, std::uint64_t end, std::uint64_t j) {
              qtk::vector<double>& err = errors[j];
              // one vote count of the job, cleared for each row
              qtk::vector<std::uint32_t> votes(classes, 0, m_allocator);
              KibCancelCounter poll(kTreesBetweenPolls);
              for (std::size_t r = first; r < end; ++r) {
                poll.add(trees);
                const auto row = static_cast<std::uint32_t>(r);
                if (classes > 0) {
                  std::fill(votes.begin(), votes.end(), 0u);
                  std::size_t predicted = 0;
                  bool voted = false;
                  const auto actual = static_cast<std::size_t>(data.target.code(row));
                  for (std::size_t t = 0; t < trees; ++t) {
                    if (run.markers[t][r]) {
                      ++votes[rf::retrieveNode(run.trees[t]->root.get(), data, row)->predicted];
                      predicted =
                          static_cast<std::size_t>(std::max_element(votes.begin(), votes.end()) - votes.begin());
                      voted = true;
                    } else if (!voted) {
                      continue;
                    }
                    if (predicted != actual) err[t] += 1.0;
                  }
                  if (voted) ++confusion[j][actual * classes + predicted];
                } else {
                  const double y = data.target.values[row];
                  double k = 0.0, sum = 0.0, e = 0.0;
                  for (std::size_t t = 0; t < trees; ++t) {
                    if (run.markers[t][r]) {
                      k += 1.0;
                      sum += rf::retrieveNode(run.trees[t]->root.get(), data, row)->mean;
                      e = (y - sum / k) * (y - sum / k);
                      err[t] += e;
                    } else if (k > 0.0) {
                      err[t] += e;
                    }
                  }
                }
              }
            });
  for (std::size_t j = 1; j < jobs; ++j)
    for (std::size_t t = 0; t < trees; ++t) errors[0][t] += errors[j][t];
  for (std::size_t j = 1; j < jobs; ++j)
    for (std::size_t c = 0; c < confusion[0].size(); ++c) confusion[0][c] += confusion[j][c];
  const std::uint64_t base = m_oob->size64();
  for (std::size_t t = 0; t < trees; ++t) {
    double e = counts[t] ? errors[0][t] / counts[t] : 0.0;
    if (classes == 0) e = std::sqrt(e);
    m_oob->getColumn(0)->set(base + t, static_cast<std::int32_t>(t));
    m_oob->getColumn(1)->set(base + t, e);
  }
  if (classes > 0) {
    const auto& labels = data.target.categories;
    if (m_confusion->getColumnCount() == 2) {
      std::string text;
      // the JSON writer reads standard lists: copies of the classes' counts and labels
      const std::vector<std::uint64_t> matrix(confusion[0].begin(), confusion[0].end());
      std::vector<std::string> names;
      for (const qtk::string& label : labels) names.push_back(label.std_string());
      ModelEvaluationUtility::confusionMatrix2JSON(matrix, names, text);
      qtk::basic_string<char> piece;
      std::uint64_t row = m_confusion->size64();
      std::int32_t k = 0;
      for (unsigned offset = 0; offset < text.size(); ++row) {
        offset += splitStringBlock(text, piece, offset, rf::kRfPieceBytes);
        m_confusion->getColumn(0)->set(row, k++);
        m_confusion->getColumn(1)->set(row, std::string_view(piece.data(), piece.size()));
      }
    } else {
      std::uint64_t row = m_confusion->size64();
      for (std::size_t a = 0; a < classes; ++a)
        for (std::size_t b = 0; b < classes; ++b, ++row) {
          m_confusion->getColumn(0)->set(row, labels[a]);
          m_confusion->getColumn(1)->set(row, labels[b]);
          m_confusion->getColumn(2)->set(row, static_cast<std::int32_t>(confusion[0][a * classes + b]));
        }
    }
  }
  KIB_TRACE(TRACE_KIB_RANDOMFOREST, 3) << "end oob calculation";
}

void RFTrainingDriverPop::savePmmlModel(const Run& run) const {
  KIB_TRACE(TRACE_KIB_RANDOMFOREST, 3) << "begin pmml serialisation";
  const std::string header = rf::forestHeaderText(run.data);
  // every tree's text in the run's node, and its copy in the model table,
  // asked for as they come
  qtk::vector<qtk::string> texts(run.trees.size(), qtk::string(qtk::stl_allocator<char>(m_allocator)),
                                 qtk::stl_allocator<qtk::string>(m_allocator));
  std::atomic<std::uint32_t> written{0};
  KibStepCharge charge(m_allocator, [&] {
    return "TREES_NUM " + std::to_string(run.args.treesNum) + " (the model texts of " + std::to_string(written.load()) +
           " trees)";
  });
  // min(workers, trees) jobs of the parallel context take the trees one at a time
  runClaimedItems(texts.size(), std::min<std::uint64_t>(std::max<std::uint64_t>(run.threads, 1), texts.size()),
                  RangeJobTexts{"RFTrainingDriverPop::SerializePmmlModelJob"}, [&](std::uint64_t t, std::uint64_t) {
                    rf::treeText(run.data, *run.trees[t], texts[t]);
                    charge(rf::rfHeapBytes(texts[t].size() + 1) + texts[t].size());
                    ++written;
                  });
  rf::writeForestTable(m_model, header, texts);
  KIB_TRACE(TRACE_KIB_RANDOMFOREST, 3) << "end pmml serialisation";
}

void RFTrainingDriverPop::execute() {
  KIB_TRACE(TRACE_KIB_RANDOMFOREST, 3) << "begin rf training";
  // every cleaning step works on a copy: the caller's table stays as it is;
  // the copy is held while the forest grows, beside every column's field
  // (its values and NULL marks, 9 bytes a row), so both are asked for first
  kibRequireTableCopy(m_allocator, *m_data, "the training data's copy and fields", 1.0L,
                      9.0L * static_cast<long double>(m_data->getColumnCount()));
  qtk::smartptr_handle<InternalTable> copy;
  copy.adopt(m_data->clone());
  if (!copy) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR);
  InternalTable* data = copy.get();
  Run run(m_allocator);
  {
    // NULL_VALUE_ELIMINATE 2 deletes the rows holding a NULL: the rows kept
    // remember their places in the caller's table, the rows a refusal names
    auto handler = MVH::imputeMissings(data, m_params, m_allocator);
    if (handler && handler->deletedRows().any()) {
      const KoltUtils::BitVector& deleted = handler->deletedRows();
      run.sourceRows.reserve(data->size64());
      for (std::uint64_t r = 0; r < m_data->size64(); ++r)
        if (r >= deleted.size() || !deleted.test(r)) run.sourceRows.push_back(r);
    }
  }
  qtk::vector<double> weights = prepareData(data);
  tableTypeChecker(data);
  getArguments(run);
  run.threads = std::max<std::uint32_t>(1, impl_kib::readNumThreads(m_params, "THREAD_NUMBER", 0.0));
  dupToDataContainer(data, weights, run);

  // weights to a cumulative distribution
  if (!weights.empty()) {
    for (std::size_t i = 1; i < weights.size(); ++i) weights[i] += weights[i - 1];
    const double total = weights.back();
    if (total < rf::kRfTolerance)
      weights.clear();
    else
      for (double& w : weights) w /= total;
  }
  run.weights = std::move(weights);

  run.classRows = rf::groupRows(run.data, m_allocator);
  qtk::rng_48 generator;
  generator.sRand(static_cast<std::uint64_t>(run.args.seed != 0 ? run.args.seed : rfClockSeconds()));
  rf::fillNulls(run.data, run.classRows, generator, run.threads, &m_allocator);
  for (std::uint32_t f = 0; f < run.data.features.size(); ++f)
    if (run.data.features[f].nullCount < run.data.rows) run.data.valid.push_back(f);
  initCrTreeArgs(run);
  if (run.data.classification()) {
    run.strata = trackStrata(m_params, run.data.target, run.args.sampleSize, run.hasStrata);
    run.priors = trackPriors(m_params, run.data.target);
  }
  createTrees(run);
  saveVarImp(run);
  if (run.calculateOob == 1) calcOOB(run);
  savePmmlModel(run);
  KIB_TRACE(TRACE_KIB_RANDOMFOREST, 3) << "end rf training";
}

}  // namespace ZFN_KIB

/*
 * Trains a boosted-tree model on a clone of the caller's data and writes the model table plus the
 * optional importance, confusion and cross-validation tables. execute() brings the clone into
 * shape with the label as last column, then codes features and labels into numbers, which also
 * decides between regression, binary and multi-class. The settings go into local structs that args
 * points to, and cross-validation may replace some of them before the final training. The coded
 * columns are then moved into the learner's store, so whatever reads them from the coder has to
 * run earlier.
 */
#include "Classification/GBDT/Driver/KIBGBDTTrainDriverPop.h"
#include "Utilities/Kits/Constants.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <KoltCommonObjects/InternalTable.h>
#include <qtk/smartptr_handle.h>

#include "Classification/GBDT/Booster/Learner.h"
#include "Classification/GBDT/DataStructure/Cat2Cont.h"
#include "Classification/GBDT/DataStructure/DMatrix.h"
#include "Classification/GBDT/DataStructure/ItabIO.h"
#include "Classification/GBDT/Driver/GBDTCrossValidation.h"
#include "Classification/GBDT/GBDTCtrlArgs.h"
#include "Utilities/Kits/TableProcess.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

using KoltCommonObjects::InternalTable;

namespace {

// Applied twice by execute(): to the caller's table, and again once rows with a missing label are
// gone, since that removal can take a table below the limit.
constexpr std::uint64_t kGbdtMinRows = 6;

void gbdtCheckRows(const InternalTable* data) {
  // A table without columns counts as 0 rows, which keeps getColumn(0) from being asked for a
  // column that does not exist.
  const std::uint64_t rows = data->getColumnCount() == 0 ? 0 : data->getColumn(0)->size64();
  if (rows < kGbdtMinRows) KIB_RAISE(ERR_KIB_CLASSIFY_LACK_OF_TRAINNING_DATA, "VAL", std::to_string(kGbdtMinRows));
}

void gbdtCheckTables(const InternalTable* data, const InternalTable* params, const InternalTable* cv,
                     const InternalTable* model, const InternalTable* importance, const InternalTable* confusion,
                     const InternalTable* statistics) {
  // The pattern needs at least two columns, one feature and the label behind it; later code relies
  // on this when it takes column count minus 1 as the number of features.
  TableVerifier v("[IdS]+[IdS]");
  v.verify(data);
  v.setRegExp("SIdS");
  v.verify(params);
  v.setRegExp("ISS");
  v.verify(model);
  if (cv) {
    // The layout of the CV table depends on the statistics table: four columns when one is given,
    // two when not.
    v.setRegExp(statistics ? "SIdS" : "SS");
    v.verify(cv);
  }
  if (importance) {
    v.setRegExp("Sd");
    v.verify(importance);
  }
  if (confusion) {
    v.setRegExp("SSI");
    v.verify(confusion);
  }
  if (statistics) {
    v.setRegExp("SS");
    v.verify(statistics);
  }
}

// The boosting settings of the parameter table.
void gbdtReadBoostArgs(const InternalTable* params, gbdt::GBDTTask task, gbdt::GBDTBoostArgs& b) {
  // The values already in b serve as defaults, so a setting missing from the parameter table keeps
  // what the struct was built with.
  KibParameters<int> ip(params);
  ip.registerParameter("ITER_NUM", b.iterNum, new btChecker<int>(1, true));
  ip.registerParameter("MAX_TREE_DEPTH", b.maxTreeDepth, new btChecker<int>(0, true));
  b.iterNum = ip["ITER_NUM"];
  b.maxTreeDepth = ip["MAX_TREE_DEPTH"];
  KibParameters<double> dp(params);
  dp.registerParameter("LEARNING_RATE", b.learningRate, new rangeChecker<double>(0, 1, true, true));
  dp.registerParameter("LAMBDA", b.lambda, new rangeChecker<double>(0, 1, true, true));
  dp.registerParameter("ALPHA", b.alpha, new rangeChecker<double>(0, 1, true, true));
  dp.registerParameter("MIN_SPLIT_LOSS", b.minSplitLoss, new btChecker<double>(0, true));
  dp.registerParameter("MIN_LEAF_SAMPLE_WEIGHT", b.minLeafSampleWeight, new btChecker<double>(0, true));
  dp.registerParameter("MAX_W_IN_SPLIT", b.maxWInSplit, new btChecker<double>(0, true));
  // The three sampling rates exclude 0 but allow 1: a rate of 0 would leave no rows or columns to
  // grow a tree from, while 1 uses all of them.
  dp.registerParameter("ROW_SAMPLE_RATE", b.rowSampleRate, new rangeChecker<double>(0, 1, false, true));
  dp.registerParameter("COL_SAMPLE_RATE_SPLIT", b.colSampleRateSplit, new rangeChecker<double>(0, 1, false, true));
  dp.registerParameter("COL_SAMPLE_RATE_TREE", b.colSampleRateTree, new rangeChecker<double>(0, 1, false, true));
  b.learningRate = dp["LEARNING_RATE"];
  b.lambda = dp["LAMBDA"];
  b.alpha = dp["ALPHA"];
  b.minSplitLoss = dp["MIN_SPLIT_LOSS"];
  b.minLeafSampleWeight = dp["MIN_LEAF_SAMPLE_WEIGHT"];
  b.maxWInSplit = dp["MAX_W_IN_SPLIT"];
  b.rowSampleRate = dp["ROW_SAMPLE_RATE"];
  b.colSampleRateSplit = dp["COL_SAMPLE_RATE_SPLIT"];
  b.colSampleRateTree = dp["COL_SAMPLE_RATE_TREE"];
  // SCALE_POS_W has a meaning only with one positive class. For the other tasks it is not even
  // read, and the neutral weight 1 is set, so a stray row in the parameter table has no effect.
  if (task == gbdt::GBDTTask::Binary) {
    dp.registerParameter("SCALE_POS_W", b.scalePosW, new btChecker<double>(0, false));
    b.scalePosW = dp["SCALE_POS_W"];
  } else {
    b.scalePosW = 1;
  }
}

// Accepted when the name before its first "@" is in the set; "ERROR_RATE"
// with a suffix needs a threshold strictly between 0 and 1.
template <class Set>
bool gbdtValidateMetric(const Set& set, const std::string& name) {
  // Without an "@", find() returns npos and substr(0, npos) yields the whole name, so plain and
  // suffixed names share one path.
  const std::size_t at = name.find('@');
  const std::string base = name.substr(0, at);
  if (base == "ERROR_RATE" && at != std::string::npos) {
    std::istringstream in(name.substr(at + 1));
    double t = 0;
    if (!(in >> t) || !(t > 0 && t < 1)) return false;
  }
  return set.count(base) != 0;
}

// The tuning metric first, then the accepted REF_METRIC values.
std::vector<std::string> gbdtReadMetrics(const InternalTable* params, gbdt::GBDTTask task,
                                         const std::string& objective) {
  const bool regression = task == gbdt::GBDTTask::Regression;
  auto valid = [&](const std::string& name) {
    return regression ? gbdtValidateMetric(gbdt::METRIC_RG, name) : gbdtValidateMetric(gbdt::METRIC_CL, name);
  };
  // Validation and the duplicate check work on the bare names; the prefix is added only when a
  // name is stored. For a multi-class run "ERROR_RATE" is checked as such and kept as
  // "Multi_ERROR_RATE".
  const std::string prefix = task == gbdt::GBDTTask::MultiClass ? "Multi_" : "";
  KibParameters<qtk::string> sp(params);
  sp.registerParameter("CV_METRIC", qtk::string(task == gbdt::GBDTTask::Regression ? "RMSE" : "ERROR_RATE"));
  const std::string cvMetric(sp["CV_METRIC"]);
  if (!valid(cvMetric)) {
    KIB_TRACE(TRACE_KIB_GBDT, 1) << "Not supported cross validation metric " << cvMetric << " for objective function "
                                 << objective;
    KIB_RAISE(ERR_KIB_CLASSIFY_GBDT_NOT_SUPPORT_METRIC, "METRIC", cvMetric, "OBJ", objective);
  }
  std::vector<std::string> metrics{prefix + cvMetric};
  // Seeded with the tuning metric, so a REF_METRIC row that repeats it does not get it evaluated
  // twice.
  std::set<std::string> taken{cvMetric};
  if (sp.registerParameterVec("REF_METRIC")) {
    std::vector<std::string> refs;
    for (const auto& r : sp.getParameterVec("REF_METRIC")) refs.emplace_back(r);
    // Sorting makes the order of the reference metrics independent of the row order in the
    // parameter table. Unlike a bad CV_METRIC, an unsupported reference is skipped without an
    // error.
    std::sort(refs.begin(), refs.end());
    for (const std::string& r : refs)
      if (taken.insert(r).second && valid(r)) metrics.push_back(prefix + r);
  }
  return metrics;
}

std::string gbdtObjective(const InternalTable* params, gbdt::GBDTTask task) {
  if (task == gbdt::GBDTTask::Binary) return "binary:logistic";
  if (task == gbdt::GBDTTask::MultiClass) return "multi:softmax";
  // REGRESSION_TYPE is looked at only here, after both classification tasks have returned, so its
  // value cannot affect or fail a classification run.
  KibParameters<qtk::string> sp(params);
  sp.registerParameter("REGRESSION_TYPE", qtk::string("LINEAR"),
                       new discreteChecker<qtk::string>(std::vector<qtk::string>{"LINEAR", "LOGISTIC"}));
  return sp["REGRESSION_TYPE"] == "LOGISTIC" ? "reg:logistic" : "reg:linear";
}

void gbdtWriteImportance(const InternalTable* data, const InternalTable* params, const gbdt::Doubles& importance,
                         std::uint32_t trees, InternalTable* out) {
  KibParameters<int> ip(params);
  ip.registerParameter("SCALE_IMPORTANCE", 1, new rangeChecker<int>(0, 1, true, true));
  // Unscaled importance is the average per tree; 0 trees count as 1 to avoid dividing by zero.
  double divisor = static_cast<double>(trees == 0 ? 1 : trees);
  // Scaled importance is each feature's share of the total. Raw values 3 and 1 become 0.75 and
  // 0.25, where the unscaled form after 2 trees gives 1.5 and 0.5. If no split contributed, the
  // sum is near 0 and the divisor 1 keeps the values finite.
  if (ip["SCALE_IMPORTANCE"] == 1) {
    double sum = 0;
    for (double v : importance) sum += v;
    divisor = sum < gbdt::kTieEps ? 1.0 : sum;
  }
  out->resize(importance.size());
  for (std::size_t c = 0; c < 2; ++c) out->getColumn(c)->resize(importance.size());
  for (std::size_t i = 0; i < importance.size(); ++i) {
    // importance[i] belongs to data column i; this matches because the label sits behind all the
    // features.
    out->getColumn(0)->set(i, data->getColumn(i)->getName());
    out->getColumn(1)->set(i, importance[i] / divisor);
  }
}

// The label of class code c.
const qtk::string& gbdtLabel(const gbdt::TextMap& labels, std::size_t c) {
  // The map is keyed by the decimal text of the code, so code 2 is found under "2". The returned
  // reference points into the map and lives only as long as the map does.
  const auto it = labels.find(std::string_view(std::to_string(c)));
  if (it == labels.end()) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR);
  return it->second;
}

void gbdtWriteConfusion(const gbdt::LearnerImpl& learner, const gbdt::DMatrix& store, const gbdt::TextMap& labels,
                        std::uint32_t k, qtk::allocator& allocator, InternalTable* out) {
  // The predictions are for the rows the learner was trained on, so the matrix shows the fit to
  // the training data and not the quality on unseen rows.
  gbdt::Doubles preds(qtk::stl_allocator<double>{allocator});
  learner.predict(store, preds, false, 0);
  qtk::vector<std::uint64_t> counts(static_cast<std::size_t>(k) * k, 0, qtk::stl_allocator<std::uint64_t>(allocator));
  const gbdt::Doubles& y = store.getInfo().labels;
  for (std::size_t r = 0; r < y.size(); ++r) {
    std::size_t predicted = 0;
    // Two classes have one value per row, compared with the threshold for class 1; with more
    // classes, row r has k values starting at r * k. A later class must lead by more than kTieEps,
    // so near ties stay with the lower code, the same rule prediction uses.
    if (k == 2) {
      predicted = preds[r] >= gbdt::kBinaryThreshold ? 1 : 0;
    } else {
      for (std::size_t j = 1; j < k; ++j)
        if (preds[r * k + j] - gbdt::kTieEps > preds[r * k + predicted]) predicted = j;
    }
    // Actual class selects the block, predicted class the place in it: with k = 3, actual 1 and
    // predicted 2 count in cell 1 * 3 + 2 = 5. The output rows below use the same formula, and
    // pairs that never occurred are written with count 0.
    ++counts[static_cast<std::size_t>(y[r]) * k + predicted];
  }
  const std::size_t rows = counts.size();
  out->resize(rows);
  for (std::size_t c = 0; c < 3; ++c) out->getColumn(c)->resize(rows);
  for (std::size_t i = 0; i < k; ++i)
    for (std::size_t j = 0; j < k; ++j) {
      const std::size_t row = i * k + j;
      out->getColumn(0)->set(row, gbdtLabel(labels, i));
      out->getColumn(1)->set(row, gbdtLabel(labels, j));
      out->getColumn(2)->set(row, static_cast<std::int64_t>(counts[row]));
    }
}

}  // namespace

void KIBGBDTTrainDriverPop::execute() {
  KIB_TRACE(TRACE_KIB_GBDT, 3) << "begin gbdt training";
  // The run's own allocator: the coded table, the column store, the
  // learner's trees, predictions and gradients, the grower's state, the
  // cross-validation's folds and the model's rows come from it.
  KIBSubAllocator allocator("KIBGBDTTrain");
  // Tested before the clone, so a table that is too small is refused without being copied.
  gbdtCheckRows(m_data);
  // The caller's table stays as it is.
  qtk::smartptr_handle<InternalTable> copy;
  copy.adopt(m_data->clone());
  InternalTable* data = copy.get();
  {
    // The ID column has to go before the type check and the label lookup, or it would be verified
    // and trained on as a feature.
    KibParameters<int> ip(m_params);
    ip.registerParameter("HAS_ID", 0, new rangeChecker<int>(0, 1, true, true));
    if (ip["HAS_ID"] == 1) impl_kib::removeID(data, m_params);
  }
  gbdtCheckTables(data, m_params, m_cv, m_model, m_importance, m_confusion, m_statistics);
  qtk::string dependent;
  // The default label is the last column; taking its name only after the ID removal means it
  // refers to the table that is trained on.
  if (data->getColumnCount() > 0) dependent = data->getColumn(data->getColumnCount() - 1)->getName();
  if (impl_kib::adjustDependent<false, false>(data, m_params, dependent) == 1) {
    KIB_TRACE(TRACE_KIB_GBDT, 1) << "Cannot find defined dependent variable " << dependent;
    KIB_RAISE(ERR_KIB_COMM_DEPENDENT_NOT_FOUND, "VAR", dependent);
  }
  // A label of a regression that is not a finite number leaves no tree
  // finite: refused, naming its row of the caller's table.
  refuseNonFiniteCells(*data, data->getColumnCount() - 1);
  // Each setting is read where the run first needs it, so of a bad setting
  // and bad data the user sees the one met first.
  KibParameters<int> ip(m_params);
  ip.registerParameter("ALLOW_MISSING_DEPENDENT", 1, new rangeChecker<int>(0, 1, true, true));
  const std::size_t labelPos = data->getColumnCount() - 1;
  // Training needs a label in every row: rows without one are either dropped or, with the
  // parameter at 0, make the run fail.
  if (ip["ALLOW_MISSING_DEPENDENT"] == 1) {
    impl_kib::removeMissingRows(data, qtk::vector<std::uint64_t>{labelPos});
  } else if (data->getColumn(labelPos)->hasNulls()) {
    KIB_RAISE(ERR_KIB_COMM_NULL_VALUES_IN_COL, "COL", data->getColumn(labelPos)->getName());
  }
  gbdtCheckRows(data);

  ip.registerParameter("CALCULATE_IMPORTANCE", 1, new rangeChecker<int>(0, 1, true, true));
  // Both the parameter and an output table are needed. Otherwise the coder gets a null index
  // pointer and no importance is collected or written.
  const bool withImportance = ip["CALCULATE_IMPORTANCE"] != 0 && m_importance;
  gbdt::Indices featureIndex{qtk::stl_allocator<std::uint64_t>(allocator.get())};
  gbdt::Cat2Cont coder(data, withImportance ? &featureIndex : nullptr, allocator);
  const auto flags = impl_kib::retrieveCategorical(data, m_params);
  // The task follows from the coded label, not from a parameter. The label map then holds the
  // classes, and a classification with fewer than two has nothing to separate.
  const gbdt::GBDTTask task = coder.genContTab(std::vector<std::int8_t>(flags.begin(), flags.end()));
  if (task != gbdt::GBDTTask::Regression && coder.labelMap().size() < 2)
    KIB_RAISE(ERR_KIB_CLASSIFY_LACK_OF_LABEL, "VAL", "2");

  gbdt::GBDTLearnArgs learn;
  gbdt::GBDTBoostArgs boost;
  gbdt::GBDTCtrlArgs args;
  args.numThreads = static_cast<std::int32_t>(impl_kib::readNumThreads(m_params, 1.0));
  args.numClass = static_cast<std::uint32_t>(coder.labelMap().size());
  // args only points to these locals, so they must stay alive as long as the learner uses args,
  // and a change made through args shows up in learn and boost.
  args.learnArgs = &learn;
  args.boostArgs = &boost;
  ip.registerParameter("DEFAULT_SPLIT_DIR", 0, new rangeChecker<int>(0, 2, true, true));
  ip.registerParameter("SEED", 0);
  ip.registerParameter("FOLD_NUM", 0, new btChecker<int>(0, true));
  // Every fold needs a row.
  if (static_cast<std::uint64_t>(ip["FOLD_NUM"]) > data->getColumn(0)->size64())
    KIB_RAISE(ERR_KIB_COMM_PARAMETER_INVALID, "VAL", std::to_string(ip["FOLD_NUM"]), "PARA", "FOLD_NUM", "APPEND",
              "It must not exceed the number of rows.");
  learn.defaultSplitDir = static_cast<std::uint8_t>(ip["DEFAULT_SPLIT_DIR"]);
  learn.seed = ip["SEED"];
  learn.foldNum = static_cast<std::uint32_t>(ip["FOLD_NUM"]);
  learn.objective = gbdtObjective(m_params, task);
  // Metrics matter only to cross-validation, so without at least 2 folds a wrong CV_METRIC is not
  // noticed.
  if (learn.foldNum > 1) learn.metrics = gbdtReadMetrics(m_params, task, learn.objective);
  gbdtReadBoostArgs(m_params, task, boost);
  // Row indexes of the model table are 32-bit and every tree takes at least
  // 16 rows: a model that could not be stored is refused before training.
  const std::uint64_t groups = args.numClass > 2 ? args.numClass : 1;
  const std::uint64_t leading = 17 + coder.featureNames().size() + coder.labelMap().size();
  // The iteration count is widened to 64 bits before multiplying, so the product cannot wrap. 100
  // iterations need at least 1600 tree rows for regression or two classes, but 100 * 3 * 16 = 4800
  // for three classes, which grow one tree per class.
  if (static_cast<std::uint64_t>(boost.iterNum) * groups * 16 + leading > 0x7FFFFFFFull)
    KIB_RAISE(ERR_KIB_COMM_PARAMETER_INVALID, "VAL", std::to_string(boost.iterNum), "PARA", "ITER_NUM", "APPEND",
              "The model table cannot hold that many trees.");

  if (learn.foldNum > 1) {
    KIB_TRACE(TRACE_KIB_GBDT, 3) << "begin gbdt cross-validation";
    // Must run while the coder still owns the columns and labels it is pointed at. The best grid
    // point comes back through args, so boost, including iterNum for the loop below, may differ
    // afterwards.
    gbdt::runCrossValidation({&coder.columns(), &coder.labels()}, m_params, args, m_cv, m_statistics, allocator);
    KIB_TRACE(TRACE_KIB_GBDT, 3) << "end gbdt cross-validation";
  }
  KIB_TRACE(TRACE_KIB_GBDT, 3) << "begin gbdt learning";
  const std::size_t features = data->getColumnCount() - 1;
  gbdt::Doubles importance{qtk::stl_allocator<double>(allocator.get())};
  // Connected after cross-validation on purpose: set earlier, args would carry this buffer into
  // the fold learners and their trees could add to the final model's importance.
  if (withImportance) {
    importance.assign(features, 0.0);
    learn.importance = &importance;
    learn.featureIndex = &featureIndex;
  }
  // The coder's columns and labels are moved from here on; its feature names and label map remain
  // and are still needed for the model and the confusion matrix.
  gbdt::DMatrix store(std::move(coder.columns()), std::move(coder.labels()), args.numThreads);
  gbdt::LearnerImpl learner(&store, allocator.get());
  // Settings first, then the empty model, then one update per boosting iteration; an update relies
  // on both earlier steps.
  learner.configure(args);
  learner.initModel();
  for (std::int32_t i = 0; i < boost.iterNum; ++i) learner.singleUpdate(store);
  KIB_TRACE(TRACE_KIB_GBDT, 3) << "end gbdt learning";

  // The two maps go in front of the learner's rows, each with a header carrying its entry count,
  // because prediction rebuilds the coding of the data from them. A regression writes a label map
  // of 0 entries. flush() comes last, after the learner has added its part.
  gbdt::ItabIO io(m_model, allocator);
  io.writeHeader("FEATURE_MAP", coder.featureNames().size());
  io.writeKeys(coder.featureNames());
  io.writeHeader("LABEL_MAP", coder.labelMap().size());
  io.writeBlock(coder.labelMap());
  learner.save(io);
  io.flush();

  if (withImportance) gbdtWriteImportance(data, m_params, importance, learner.booster().getNumTrees(), m_importance);
  // A regression has no classes and so never gets a confusion matrix; its CALCULATE_CONFUSION
  // value is not even read.
  if (m_confusion && args.numClass > 1) {
    ip.registerParameter("CALCULATE_CONFUSION", 1, new rangeChecker<int>(0, 1, true, true));
    if (ip["CALCULATE_CONFUSION"] == 1) {
      KIB_TRACE(TRACE_KIB_GBDT, 3) << "begin gbdt confusion matrix";
      gbdtWriteConfusion(learner, store, coder.labelMap(), args.numClass, allocator, m_confusion);
      KIB_TRACE(TRACE_KIB_GBDT, 3) << "end gbdt confusion matrix";
    }
  }
  KIB_TRACE(TRACE_KIB_GBDT, 3) << "end gbdt training";
}

}  // namespace ZFN_KIB

/*
 * Trains a boosted-tree model from a table and writes it as JSON rows, with optional importance,
 * confusion, statistics and chosen-parameter tables. The caller's data is cloned, cleaned and
 * turned into a prepared store, whose class count picks the task and thereby the objective,
 * defaults and metrics. An optional cross-validation then overwrites the searchable parameters,
 * which is why it must precede both the header's base score and the final learner. That learner is
 * trained on all prepared rows, and its trees feed the model, importance and confusion outputs.
 */
#include "Classification/GBT/Driver/KIBGBTTrainDriverPop.h"

#include <algorithm>
#include <set>
#include <span>

#include <KoltCommonObjects/InternalTable.h>
#include <json/json.h>
#include <qtk/smartptr_handle.h>

#include "Classification/GBT/Booster/GBTLearner.h"
#include "Classification/GBT/DataStructure/GBTData.h"
#include "Utilities/Kits/ModelTextWriter.h"
#include "Utilities/Kits/TableProcess.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

using KoltCommonObjects::InternalTable;

namespace gbt {

// Maps a class code back to the label of the data, as text. Labels are kept as strings or integers
// depending on the dependent column's kind, and a code past the end gives an empty string.
std::string classLabel(const Data& d, std::size_t code) {
  if (d.dependentKind() == 'S') return code < d.strClassLabels.size() ? d.strClassLabels[code] : std::string();
  return code < d.intClassLabels.size() ? std::to_string(d.intClassLabels[code]) : std::string();
}

namespace {

// Fills args.train, args.cv and the objective. It runs after the data is prepared because the task
// comes from the number of classes, and the row count limits the folds and the split method.
void readArguments(const InternalTable* params, GBTTask task, std::uint32_t rows, GBTCtrlArgs& args) {
  GBTTrainArgs& t = *args.train;
  GBTCVArgs& c = *args.cv;
  KibParameters<int> ip(params);
  KibParameters<double> dp(params);
  KibParameters<qtk::string> sp(params);
  ip.registerParameter("SEED", 0);
  ip.registerParameter("CALCULATE_IMPORTANCE", 1, new rangeChecker<int>(0, 1, true, true));
  ip.registerParameter("FOLD_NUM", 0, new btChecker<int>(0, true));
  t.seed = ip["SEED"];
  t.calculateImportance = ip["CALCULATE_IMPORTANCE"] == 1;
  // More folds than rows would leave folds without a test row: FOLD_NUM 10 on 6 rows becomes 6.
  t.foldNum = std::min<std::uint32_t>(static_cast<std::uint32_t>(ip["FOLD_NUM"]), rows);
  sp.registerParameter("SPLIT_METHOD", qtk::string("exact"),
                       new discreteChecker<qtk::string>(std::vector<qtk::string>{"exact", "sketch", "sampling"}));
  const std::string method(sp["SPLIT_METHOD"]);
  t.splitMethod = SplitMethod::Exact;
  // Up to 127 rows the split stays exact whatever SPLIT_METHOD says. SKETCH_EPS is registered only
  // when sketching is really used.
  if (rows > 127 && method == "sketch") {
    t.splitMethod = SplitMethod::Sketch;
    dp.registerParameter("SKETCH_EPS", 0.1, new rangeChecker<double>(0, 1, false, false));
    t.sketchEps = dp["SKETCH_EPS"];
  } else if (rows > 127 && method == "sampling") {
    t.splitMethod = SplitMethod::Sampling;
  }
  std::string metric;
  if (task == GBTTask::MultiClass) {
    args.objective = "multi:softmax";
    metric = "ERROR_RATE";
  } else if (task == GBTTask::Regression) {
    args.objective = "reg:linear";
    metric = "RMSE";
  } else {
    args.objective = "binary:logistic";
    metric = "ERROR_RATE";
  }
  t.metrics.clear();
  // Metrics are needed for cross-validation alone. With FOLD_NUM 0 or 1 the list stays empty and
  // EVALUATION_METRIC is not even checked.
  if (t.foldNum > 1) {
    static const std::set<std::string> kClassification = {"RMSE", "MAE", "NLL", "ERROR_RATE", "AUC"};
    static const std::set<std::string> kRegression = {"RMSE", "MAE"};
    const std::string prefix = task == GBTTask::MultiClass ? "Multi_" : "";
    const auto& allowed = task == GBTTask::Regression ? kRegression : kClassification;
    sp.registerParameter("EVALUATION_METRIC", qtk::string(metric));
    const std::string first(sp["EVALUATION_METRIC"]);
    if (!allowed.count(first)) {
      KIB_TRACE(TRACE_KIB_GBT, 1) << "Not supported cross validation metric " << first << " for objective function "
                                  << args.objective;
      KIB_RAISE(ERR_KIB_CLASSIFY_GBT_NOT_SUPPORT_METRIC, "METRIC", first, "OBJ", args.objective);
    }
    // The first entry decides the search in crossValidate, so the evaluation metric must stay
    // ahead of the reference metrics.
    t.metrics.push_back(prefix + first);
    if (sp.registerParameterVec("REF_METRIC")) {
      std::vector<std::string> refs;
      for (const auto& r : sp.getParameterVec("REF_METRIC")) refs.emplace_back(r);
      // Sorting brings duplicates together, so comparing with the previous name is enough to drop
      // them. With RMSE as the evaluation metric, references RMSE, MAE, MAE add just MAE. An
      // unsupported reference is ignored, unlike an unsupported evaluation metric, which raises an
      // error.
      std::sort(refs.begin(), refs.end());
      std::string previous;
      bool havePrevious = false;
      for (const auto& r : refs) {
        const bool skip = (havePrevious && r == previous) || r == first;
        previous = r;
        havePrevious = true;
        if (!skip && allowed.count(r)) t.metrics.push_back(prefix + r);
      }
    }
  }
  ip.registerParameter("ITER_NUM", 10, new btChecker<int>(1, true));
  ip.registerParameter("NODE_SIZE", 1, new btChecker<int>(1, true));
  ip.registerParameter("MAX_DEPTH", 6, new btChecker<int>(0, true));
  c.iterNum = static_cast<std::uint32_t>(ip["ITER_NUM"]);
  c.nodeSize = static_cast<std::uint32_t>(ip["NODE_SIZE"]);
  c.maxDepth = static_cast<std::uint32_t>(ip["MAX_DEPTH"]);
  dp.registerParameter("ETA", 0.3, new rangeChecker<double>(0, 1, true, true));
  dp.registerParameter("LAMBDA", 1.0, new btChecker<double>(0, true));
  dp.registerParameter("ALPHA", 0.0, new btChecker<double>(0, true));
  dp.registerParameter("GAMMA", 0.0, new btChecker<double>(0, true));
  dp.registerParameter("MIN_CHILD_HESSIAN", 1.0, new btChecker<double>(0, true));
  dp.registerParameter("NODE_WEIGHT_CONSTRAINT", 0.0, new btChecker<double>(0, true));
  dp.registerParameter("ROW_SAMPLE_RATE", 1.0, new rangeChecker<double>(0, 1, false, true));
  dp.registerParameter("COL_SAMPLE_RATE_BYSPLIT", 1.0, new rangeChecker<double>(0, 1, false, true));
  dp.registerParameter("COL_SAMPLE_RATE_BYTREE", 1.0, new rangeChecker<double>(0, 1, false, true));
  // A binary base score must lie strictly between 0 and 1, as a probability at either end has
  // infinite log-odds. The other tasks take any number and start from 0.
  if (task == GBTTask::Binary)
    dp.registerParameter("BASE_SCORE", 0.5, new rangeChecker<double>(0, 1, false, false));
  else
    dp.registerParameter("BASE_SCORE", 0.0);
  c.eta = dp["ETA"];
  c.lambda = dp["LAMBDA"];
  c.alpha = dp["ALPHA"];
  c.gamma = dp["GAMMA"];
  c.minChildHessian = dp["MIN_CHILD_HESSIAN"];
  c.nodeWeightConstraint = dp["NODE_WEIGHT_CONSTRAINT"];
  c.rowSampleRate = dp["ROW_SAMPLE_RATE"];
  c.colSampleRateBySplit = dp["COL_SAMPLE_RATE_BYSPLIT"];
  c.colSampleRateByTree = dp["COL_SAMPLE_RATE_BYTREE"];
  c.baseScore = dp["BASE_SCORE"];
}

void setText(InternalTable* t, std::size_t col, std::uint64_t row, const std::string& s) {
  t->getColumn(col)->set(row, std::string_view(s));
}

// Writes the header as the first row with index -1, then tree k in row k + 1 with id k + 2 and
// index k. readModel depends on this numbering: one header, and tree indexes running from 0 to
// rows - 2 without gaps. The casts need the tree count to fit in 32 bits, which execute checks
// before training.
void writeModel(InternalTable* model, const Json::Value& header, std::span<const TreeModel> trees) {
  const std::uint64_t rows = trees.size() + 1;
  model->resize(rows);
  for (std::size_t c = 0; c < 3; ++c) model->getColumn(c)->resize(rows);
  model->getColumn(0)->set(0, std::int32_t{1});
  model->getColumn(1)->set(0, std::int32_t{-1});
  setText(model, 2, 0, ModelTextWriter::writeCompactJson(header));
  for (std::size_t k = 0; k < trees.size(); ++k) {
    Json::Value t;
    trees[k].toJson(t);
    model->getColumn(0)->set(k + 1, static_cast<std::int32_t>(k + 2));
    model->getColumn(1)->set(k + 1, static_cast<std::int32_t>(k));
    setText(model, 2, k + 1, ModelTextWriter::writeCompactJson(t));
  }
}

}  // namespace

// Estimates the bytes one training row costs. Two classes or a regression count as one score per
// row, and there are no more sorters than features and at least one. For 10 features and 4
// threads, two classes give 120 + 64 + 21 + 40 = 245 bytes, three give 120 + 64 + 21 + 120 + 16 =
// 341. Floating point keeps the product with a large row count from overflowing.
long double boostingStateBytesPerRow(std::uint64_t featureCount, std::uint32_t nclass, std::uint32_t threads) {
  const long double features = static_cast<long double>(featureCount);
  const long double classes = nclass > 2 ? nclass : 1;
  const long double sorters = std::max<long double>(1, std::min<long double>(threads, features));
  return 12.0L * features + 16.0L * sorters + 21.0L + 40.0L * classes + (classes > 1 ? 16.0L : 0.0L);
}

}  // namespace gbt

// The order of steps matters: the table is cleaned before it is prepared, the prepared store
// supplies the class count for the arguments, and cross-validation settles the parameters before
// the final training.
void KIBGBTTrainDriverPop::execute() {
  using namespace gbt;
  KIB_TRACE(TRACE_KIB_GBT, 3) << "begin gbt training";
  KIBSubAllocator allocator("KIBGBTTrain");
  auto rowsOf = [](const InternalTable* t) { return t->getColumnCount() == 0 ? 0 : t->getColumn(0)->size64(); };
  // Checked before the clone, so that a hopeless table costs no copy. The count is repeated below,
  // once rows without a label are gone.
  if (rowsOf(m_data) < 4) KIB_RAISE(ERR_KIB_CLASSIFY_LACK_OF_TRAINNING_DATA, "VAL", "4");
  // the caller's table stays as it is: its copy is asked for first
  kibRequireTableCopy(allocator.get(), *m_data, "the training data's copy");
  qtk::smartptr_handle<InternalTable> copy;
  // The steps below remove columns and rows, so they work on this clone. The handle owns it, also
  // when one of them throws.
  copy.adopt(m_data->clone());
  InternalTable* data = copy.get();
  {
    KibParameters<int> ip(m_params);
    ip.registerParameter("HAS_ID", 0, new rangeChecker<int>(0, 1, true, true));
    // The ID has to go before the columns are verified and prepared, or it would be trained on as
    // a feature.
    if (ip["HAS_ID"] == 1) impl_kib::removeID(data, m_params);
  }
  TableVerifier v("[IdS]+[IdS]");
  v.verify(data);
  v.setRegExp("SIdS");
  v.verify(m_params);
  v.setRegExp("IIS");
  v.verify(m_model);
  const std::pair<InternalTable*, const char*> outs[] = {
      {m_importance, "Sd"}, {m_confusion, "SSI"}, {m_stats, "SS"}, {m_cv, "SIdS"}};
  // Each of these four tables is optional, and a null one is neither verified nor, later, written.
  for (const auto& [t, p] : outs)
    if (t) {
      v.setRegExp(p);
      v.verify(t);
    }
  qtk::string dependent(data->getColumn(data->getColumnCount() - 1)->getName());
  // The last column is the default dependent variable. Everything after this call takes the
  // dependent variable to be the last column.
  if (impl_kib::adjustDependent<false, false>(data, m_params, dependent) == 1) {
    KIB_TRACE(TRACE_KIB_GBT, 1) << "Cannot find defined dependent variable " << dependent;
    KIB_RAISE(ERR_KIB_COMM_DEPENDENT_NOT_FOUND, "VAR", dependent);
  }
  // A label of a regression that is not a finite number leaves no tree
  // finite: refused, naming its row of the caller's table.
  refuseNonFiniteCells(*data, data->getColumnCount() - 1);
  // A row without a label cannot be learned from. Missing values in the other columns do not
  // remove a row here.
  impl_kib::removeMissingRows(data, qtk::vector<std::uint64_t>{data->getColumnCount() - 1});
  if (rowsOf(data) < 4) KIB_RAISE(ERR_KIB_CLASSIFY_LACK_OF_TRAINNING_DATA, "VAL", "4");
  if (rowsOf(data) > 0x7FFFFFF0ull) KIB_RAISE(ERR_KIB_CLASSIFY_GBT, "MSG", "too many training rows");

  Json::Value header(Json::objectValue);
  header["ver"] = "1.8.4";
  Data prepared;
  prepared.allocator = &allocator.get();
  prepared.table = data;
  prepared.paramTable = m_params;
  // Besides building the store, this receives the header that is later written as the model's
  // first row, so the same object must be kept until writeModel.
  prepared.execute(header);
  // Releasing the clone before boosting avoids holding the data twice. The pointer `data` must not
  // be used after this.
  copy.reset_(nullptr);  // the prepared store holds the training data from here on

  GBTTrainArgs train;
  GBTCVArgs cvArgs;
  GBTCtrlArgs args;
  args.train = &train;
  args.cv = &cvArgs;
  args.threads = impl_kib::readNumThreads(m_params, "THREAD_NUMBER", 1.0);
  args.nclass = prepared.nclass;
  {
    // the boosting state, asked for before any of it is made
    const long double rows = static_cast<long double>(prepared.storedRows());
    const long double perRow = boostingStateBytesPerRow(prepared.features(), args.nclass, args.threads);
    kibRequireMemory(allocator.get(), perRow * rows,
                     "the boosting state of " + std::to_string(prepared.storedRows()) + " rows of " +
                         std::to_string(prepared.features()) + " features");
  }
  const Indices indices = makeIndices(prepared, args.threads, allocator);
  // A class count of 0 or 1 stands for a regression.
  const GBTTask task = args.nclass <= 1   ? GBTTask::Regression
                       : args.nclass == 2 ? GBTTask::Binary
                                          : GBTTask::MultiClass;
  readArguments(m_params, task, prepared.nrows, args);
  // One tree is grown per round, or one per class and round from three classes on, plus the header
  // row: 100 rounds with 3 classes make 301 rows. The product is taken in 64 bits, as it could
  // wrap in 32.
  if (static_cast<std::uint64_t>(cvArgs.iterNum) * (args.nclass > 2 ? args.nclass : 1) + 1 > 0x7FFFFFFFull)
    KIB_RAISE(ERR_KIB_COMM_PARAMETER_INVALID, "VAL", std::to_string(cvArgs.iterNum), "PARA", "ITER_NUM", "APPEND",
              "The model would hold too many trees.");

  if (train.foldNum > 1) {
    KIB_TRACE(TRACE_KIB_GBT, 3) << "begin gbt cross-validation";
    // args.cv points to cvArgs, so the winning candidate's values are in cvArgs when this returns.
    crossValidate(prepared, indices, m_params, args, m_stats, m_cv);
    KIB_TRACE(TRACE_KIB_GBT, 3) << "end gbt cross-validation";
  }
  Json::Value& param = header["param"];
  param["obj"] = args.objective;
  // BASE_SCORE can be searched, so it is read only now. Written earlier, the header could disagree
  // with the score the trees were grown from.
  param["bs"] = Json::Value(cvArgs.baseScore);

  KIB_TRACE(TRACE_KIB_GBT, 3) << "begin gbt learning";
  Learner learner(args, allocator.get());
  learner.init(prepared, &indices);
  for (std::uint32_t r = 0; r < cvArgs.iterNum; ++r) learner.update(prepared, indices.rows, r);
  KIB_TRACE(TRACE_KIB_GBT, 3) << "end gbt learning";
  writeModel(m_model, header, learner.trees());

  if (train.calculateImportance && m_importance) {
    KibParameters<int> ip(m_params);
    ip.registerParameter("SCALE_IMPORTANCE", 1, new rangeChecker<int>(0, 1, true, true));
    std::vector<double> imp = learner.importance();
    double divisor = 1;
    if (ip["SCALE_IMPORTANCE"] == 1) {
      // Scaling makes the importances sum to 1: 3 and 1 become 0.75 and 0.25. A sum below kSetEps,
      // as when no split was made, divides by 1 instead.
      double sum = 0;
      for (const double x : imp) sum += x;
      divisor = sum < kSetEps ? 1.0 : sum;
    } else {
      // Unscaled importance is the average per tree: 3 and 1 over 8 trees become 0.375 and 0.125.
      divisor = learner.trees().empty() ? 1.0 : static_cast<double>(learner.trees().size());
    }
    m_importance->resize(imp.size());
    for (std::size_t c = 0; c < 2; ++c) m_importance->getColumn(c)->resize(imp.size());
    for (std::size_t i = 0; i < imp.size(); ++i) {
      setText(m_importance, 0, i, prepared.names[i]);
      m_importance->getColumn(1)->set(i, imp[i] / divisor);
    }
  }
  if (args.nclass > 1 && m_confusion) {
    KibParameters<int> ip(m_params);
    ip.registerParameter("CALCULATE_CONFUSION_MATRIX", 1, new rangeChecker<int>(0, 1, true, true));
    if (ip["CALCULATE_CONFUSION_MATRIX"] == 1) {
      KIB_TRACE(TRACE_KIB_GBT, 3) << "begin gbt confusion matrix";
      // every training row through all trees, also after a row sample
      Values p{qtk::stl_allocator<double>(allocator.get())};
      // Predictions come back in the order of indices.rows, not by row number, so the label below
      // is looked up through indices.rows[i].
      learner.predict(prepared, indices.rows, 0, p, false);
      const std::size_t K = args.nclass;
      std::vector<std::int64_t> counts(K * K, 0);
      for (std::size_t i = 0; i < indices.rows.size(); ++i) {
        const auto a = static_cast<std::size_t>(prepared.y[indices.rows[i]]);
        std::size_t q = 0;
        if (K == 2) {
          // The same rule as in prediction: 0.5 and NaN both count as class 1.
          q = p[i] < 0.5 ? 0 : 1;
        } else {
          // A strict comparison gives ties to the lowest class: scores 0.4, 0.4 and 0.2 choose
          // class 0.
          for (std::size_t k = 1; k < K; ++k)
            if (p[i * K + k] > p[i * K + q]) q = k;
        }
        ++counts[a * K + q];
      }
      // Every pair of actual and predicted class gets a row, also with a count of 0. With 3
      // classes, actual 1 predicted as 2 is row 1 * 3 + 2 = 5.
      m_confusion->resize(K * K);
      for (std::size_t c = 0; c < 3; ++c) m_confusion->getColumn(c)->resize(K * K);
      for (std::size_t a = 0; a < K; ++a)
        for (std::size_t q = 0; q < K; ++q) {
          const std::size_t row = a * K + q;
          setText(m_confusion, 0, row, classLabel(prepared, a));
          setText(m_confusion, 1, row, classLabel(prepared, q));
          m_confusion->getColumn(2)->set(row, counts[row]);
        }
      KIB_TRACE(TRACE_KIB_GBT, 3) << "end gbt confusion matrix";
    }
  }
  KIB_TRACE(TRACE_KIB_GBT, 3) << "end gbt training";
}

}  // namespace ZFN_KIB

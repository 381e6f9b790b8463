/*
 * Carries out one step of a distributed logistic regression on one partition, keeping its matrix
 * and labels in a state that outlives the call. The first step builds that state from a copy of
 * the data, the second adds indicator columns and measures squared deviations from the means it is
 * sent, and a third rescales the dense block in place; they have to run in this order before a
 * loss is asked for. Loss and gradient answers are plain sums over the partition's rows, with no
 * penalty and no division by the row count.
 */
#include "Utilities/EigenCommon/EigenCommon.h"

#include "Classification/LogisticRegression/ScaleOut/LogRScaleOutWorker.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <span>

#include <Eigen/SparseCore>
#include <KoltCommonObjects/InternalTable.h>
#include <KoltTypes/KoltTypes.h>
#include <qtk/containers.h>
#include <qtk/smartptr_handle.h>

#include "Classification/LogisticRegression/LogRObjective.h"
#include "Classification/LogisticRegression/ScaleOut/LogRHelper.h"
#include "Utilities/Kits/ModelTextWriter.h"
#include "Utilities/Kits/PartitionStepCycle.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {
namespace LogR {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;
using DSMatrix = dense_sparse_matrix::DSMatrix;

namespace {

[[noreturn]] void workerError(const std::string& msg) { KIB_RAISE(ERR_KIB_KWIPO_LOGR, "MSG", msg); }

std::string workerColumnName(const InternalTable* t, std::size_t c) {
  const auto& n = t->getColumn(c)->getName();
  return std::string(n.data(), n.size());
}

std::string workerText(const InternalTable* t, std::size_t col, std::uint64_t row) {
  std::string s;
  if (t == nullptr || col >= t->getColumnCount() || !t->getColumn(col)->get(row, s))
    workerError(std::string("the step table has no value in row ") + std::to_string(row) + ", column " +
                std::to_string(col));
  return s;
}

Json::Value workerNames(const std::vector<std::string>& names) {
  Json::Value inner(Json::arrayValue);
  for (const auto& n : names) inner.append(n);
  Json::Value outer(Json::arrayValue);
  outer.append(inner);
  return outer;
}

std::span<const double> workerSpan(const Eigen::VectorXd& v) { return {v.data(), static_cast<std::size_t>(v.size())}; }
// A row vector of the state (or of the call) as the products read and write it.
Eigen::Map<Eigen::VectorXd> workerMap(qtk::vector<double>& v) {
  // The map shares the vector's memory, so an assign that reallocates leaves an older map
  // dangling; the steps make a fresh one after each assign.
  return {v.data(), static_cast<Eigen::Index>(v.size())};
}

}  // namespace

// Writes a one-row answer: the integer 0 in the first column, the JSON text in the second. Steps
// that return without calling this (standardize, finalize, an unknown name) leave the output as
// they found it.
void LogRScaleOut_Worker::answer(const std::string& json) {
  m_output->resize(1);
  for (std::size_t c = 0; c < m_output->getColumnCount(); ++c) m_output->getColumn(c)->resize(1);
  if (m_output->getColumnCount() < 2) workerError("the output table needs two columns");
  m_output->getColumn(0)->set(0, static_cast<std::int32_t>(0));
  m_output->getColumn(1)->set(0, json);
}

// Derives the state key from run id and partition, then dispatches on the step name. init and
// variance parse their own requests and write their own answers; the loss and gradient steps share
// the answer at the end.
void LogRScaleOut_Worker::execute() {
  KIBSubAllocator sub("LogRScaleout_Worker");
  m_allocator = &sub.get();
  // Clears m_allocator on every way out, exceptions included. Declared after sub, it is destroyed
  // first, so the member does not outlive the allocator it points to.
  struct Release {
    qtk::allocator*& a;
    ~Release() { a = nullptr; }
  } release{m_allocator};
  qtk::allocator& a = sub.get();
  const std::string runId = workerText(m_step, 0, 0);
  const std::string step = workerText(m_step, 1, 0);
  const int partition = partitionOfRun(m_base, runId, &ZFN_KIB__ERR_KIB_KWIPO_LOGR);
  m_partitionText = std::to_string(partition);
  const std::string stateId = partitionStateKey(runId, partition);
  if (step == "init") {
    init(stateId);
    return;
  }
  static const std::set<std::string> known = {"variance", "standardize", "objective", "gradient",
                                              "fval",     "fval_grad",   "sub_obj",   "finalize"};
  if (!known.count(step)) return;
  ZFNStateExclusivePtr<LogRState> state = m_base.GetStateExclusive<LogRState>(stateId);
  if (step == "finalize") {
    // A missing state is accepted, so finalize also works on a partition whose init did not get as
    // far as creating one.
    if (state.IsValid() && state.get() != nullptr) m_base.DeleteState(state);
    return;
  }
  if (!state.IsValid() || state.get() == nullptr)
    workerError("no state of the distributed run for partition " + m_partitionText);
  LogRState& s = *state;
  if (step == "variance") {
    variance(s);
    return;
  }
  Json::Value request;
  const std::string text = workerText(m_input, 1, 0);
  if (step != "gradient") Helper::parseJsonModel(text, request);
  const auto threads = static_cast<std::uint32_t>(std::max(1, s.threads));
  const auto P = static_cast<Eigen::Index>(s.X.cols());
  // the request's coefficients, and the steps' row vectors, in the call's allocator
  qtk::vector<double> bBuffer(a);
  // Copies the named request member into bBuffer and returns a view that holds until the next
  // call. The length must equal the column count of X, or the product would not match coefficients
  // to columns.
  auto coefficients = [&](const char* member) {
    const std::vector<double> b = Helper::readVector(request, member);
    if (static_cast<Eigen::Index>(b.size()) != P)
      workerError("partition " + m_partitionText + ": " + std::to_string(P) + " coefficients expected, " +
                  std::to_string(b.size()) + " given");
    bBuffer.assign(b.begin(), b.end());
    return Eigen::Map<const Eigen::VectorXd>(bBuffer.data(), P);
  };
  Json::Value out(Json::objectValue);
  if (step == "standardize") {
    const std::vector<double> stds = Helper::readVector(request, "VARIANCE");
    s.stds.assign(stds.begin(), stds.end());
    // The numbers sent as VARIANCE serve directly as divisors, without a root: mean 4 and divisor
    // 2 turn 10 into (10 - 4) / 2 = 3. Columns whose divisor is zero, negative or not a number
    // keep their raw values. Indicator columns are not scaled. The block is overwritten, so a
    // second pass would shift and scale it again.
    for (std::size_t j = 0; j < s.stds.size() && j < static_cast<std::size_t>(s.X.colDense.cols()); ++j)
      if (s.stds[j] > 0 && j < s.means.size())
        s.X.colDense.col(static_cast<Eigen::Index>(j)) =
            ((s.X.colDense.col(static_cast<Eigen::Index>(j)).array() - s.means[j]) / s.stds[j]).matrix();
    return;
  }
  if (step == "objective" || step == "sub_obj") {
    const Eigen::Map<const Eigen::VectorXd> b = coefficients(step == "objective" ? "COEFFICIENT" : "Z");
    if (step == "sub_obj") s.coefficients.assign(b.data(), b.data() + b.size());
    // Predictor and probabilities go into the state because the gradient step builds its residual
    // from s.prob. The gradient therefore belongs to the point of the latest objective or sub_obj
    // step.
    s.z.assign(static_cast<std::size_t>(s.X.rows()), 0.0);
    DSMatrix::matrixVectorProduct(s.X, b, workerMap(s.z), &a, threads);
    s.prob.assign(s.z.size(), 0.0);
    out["PARTIAL_OBJ"] = LOGR::ObjectFunction::calculateLogExpByParallel(workerMap(s.z), workerMap(s.y), threads, a,
                                                                         workerMap(s.prob), true);
  } else if (step == "gradient") {
    // Before any objective step prob is empty, which this catches; a partition without rows
    // passes, as both sizes are 0.
    if (s.prob.size() != s.y.size())
      workerError("partition " + m_partitionText + ": the gradient needs an objective step first");
    s.res.assign(s.y.size(), 0.0);
    workerMap(s.res) = workerMap(s.prob) - workerMap(s.y);
    Eigen::VectorXd g;
    // The gradient of the summed loss is X transposed times (probability - label); probability 0.8
    // with label 1 enters as -0.2.
    DSMatrix::matrixVectorProductATV(s.X, workerMap(s.res), g, &a, threads);
    out["PARTIAL_GRAD"] = Helper::vectorValue(workerSpan(g));
  } else {
    const Eigen::Map<const Eigen::VectorXd> b = coefficients("BETA");
    const bool gradient = step == "fval_grad";
    const auto rows = static_cast<std::size_t>(s.y.size());
    kibRequireMemory(a, 8.0L * rows * (gradient ? 2 : 1), "the row probabilities of partition " + m_partitionText);
    // fval and fval_grad use buffers of the call, so they leave the s.prob that a later gradient
    // step reads untouched.
    qtk::vector<double> probBuffer(rows, 0.0, qtk::stl_allocator<double>(a));
    const auto n = static_cast<Eigen::Index>(rows);
    Eigen::Map<Eigen::VectorXd> prob(probBuffer.data(), n);
    qtk::vector<double> zBuffer(static_cast<std::size_t>(s.X.rows()), 0.0, qtk::stl_allocator<double>(a));
    DSMatrix::matrixVectorProduct(s.X, b, workerMap(zBuffer), &a, threads);
    out["FVAL"] =
        LOGR::ObjectFunction::calculateLogExpByParallel(workerMap(zBuffer), workerMap(s.y), threads, a, prob, true);
    if (gradient) {
      qtk::vector<double> rBuffer(rows, 0.0, qtk::stl_allocator<double>(a));
      Eigen::Map<Eigen::VectorXd> r(rBuffer.data(), n);
      r = prob - workerMap(s.y);
      Eigen::VectorXd g;
      DSMatrix::matrixVectorProductATV(s.X, r, g, &a, threads);
      out["GRAD"] = Helper::vectorValue(workerSpan(g));
    }
  }
  answer(ModelTextWriter::writeCompactJson(out));
}

// Settles labels, thread count and column roles in the call's own memory first, so a bad label or
// a missing column raises before a state exists. Then it creates and fills the state and answers
// with names, categories, row count and column sums.
void LogRScaleOut_Worker::init(const std::string& stateId) {
  Json::Value request;
  Helper::parseJsonModel(workerText(m_input, 1, 0), request);
  // The worker reorders its own copy of the partition.
  qtk::smartptr_handle<InternalTable> copy;
  copy.adopt(m_data->clone());
  InternalTable* data = copy.get();
  if (request["HAS_ID"].asInt() == 1 && data->getColumnCount() > 0) data->removeColumn(0);
  const std::string dependent = request["DEPENDENT_VARIABLE"].asString();
  // a partition of the label column alone fits the intercept only
  if (data->getColumnCount() < 1) workerError("partition " + m_partitionText + ": the data need a label column");
  // The code below takes the last column as the label, so a dependent variable found elsewhere is
  // moved there; an empty name accepts the last column as it is.
  if (!dependent.empty() && dependent != workerColumnName(data, data->getColumnCount() - 1)) {
    std::size_t found = data->getColumnCount();
    for (std::size_t c = 0; c < data->getColumnCount(); ++c)
      if (workerColumnName(data, c) == dependent) {
        found = c;
        break;
      }
    if (found == data->getColumnCount()) KIB_RAISE(ERR_KIB_COMM_COL_NOT_FOUND, "COL", dependent);
    ColumnBase* col = data->getColumn(found);
    // The extra reference keeps the column alive while removeColumn gives up the table's own;
    // addColumnNoAddRef then passes that extra reference to the table.
    col->addReference();
    data->removeColumn(found);
    data->addColumnNoAddRef(col);
  }
  const std::uint64_t n = data->size64();
  const std::size_t labelCol = data->getColumnCount() - 1;
  impl_kib::checkNulls(data, "DATA (partition " + m_partitionText + ")");
  qtk::vector<double> y(n, 0.0, qtk::stl_allocator<double>(*m_allocator));
  const std::string map0 = request["CLASS_MAP0"].asString(), map1 = request["CLASS_MAP1"].asString();
  const bool textLabel = data->getColumn(labelCol)->getValueType() == KoltTypes::TYPE_STRING;
  for (std::uint64_t r = 0; r < n; ++r) {
    double v = -1;
    if (textLabel) {
      std::string s;
      data->getColumn(labelCol)->get(r, s);
      // The match is exact: with map0 "no" and map1 "yes", "yes" becomes 1 while "Yes" becomes -1
      // and is rejected below.
      v = s == map0 ? 0.0 : (s == map1 ? 1.0 : -1.0);
    } else {
      std::int32_t i = -1;
      data->getColumn(labelCol)->get(r, i);
      v = i == 0 || i == 1 ? i : -1.0;
    }
    if (v < 0)
      KIB_RAISE(ERR_KIB_CLASSIFY_INVALID_VALUE, "APPEND", "The value of CLASS_MAP0 or CLASS_MAP1 is incorrect.");
    y[r] = v;
  }
  double ratio = request["THREAD_RATIO"].asDouble();
  // A ratio outside 0 to 1 counts as 1, and at least one thread remains: 8 cores at 0.3 give 2, at
  // 0 give 1.
  if (ratio < 0 || ratio > 1) ratio = 1;
  const auto threads = std::max(1, static_cast<int>(std::max(1, getSysNumsCore()) * ratio));
  std::set<std::string> declared;
  if (request.isMember("CATEGORICAL_VARIABLE") && request["CATEGORICAL_VARIABLE"].isArray() &&
      request["CATEGORICAL_VARIABLE"].size() > 0)
    for (const auto& v : request["CATEGORICAL_VARIABLE"][0]) declared.insert(v.asString());
  std::vector<std::size_t> continuous, categorical;
  for (std::size_t c = 0; c < labelCol; ++c) {
    const int code = data->getColumn(c)->getValueType();
    // Text columns are categorical by type, integer columns when declared; a declared column of
    // another type stays continuous.
    if (code == KoltTypes::TYPE_STRING || (code == KoltTypes::TYPE_INT && declared.count(workerColumnName(data, c))))
      categorical.push_back(c);
    else
      continuous.push_back(c);
  }

  ZFNStateExclusivePtr<LogRState> handle = m_base.CreateState<LogRState>(stateId, "logistic regression", *m_allocator);
  if (!handle.IsValid()) workerError("the host created no state for partition " + m_partitionText);
  qtk::allocator& a = handle.allocator();
  // The object lives in the handle's allocator. Until attach succeeds it belongs to this function,
  // hence the destructor call and deallocation by hand on refusal.
  auto* state = new (a.allocate(sizeof(LogRState), alignof(LogRState) < 16 ? 16 : alignof(LogRState))) LogRState(a);
  if (!handle.attach(state)) {
    state->~LogRState();
    a.deallocate(state);
    workerError("the host refused the state of partition " + m_partitionText);
  }
  LogRState& s = *state;
  s.y.assign(y.begin(), y.end());
  // Swapping with an empty vector releases the label buffer before the large blocks are allocated;
  // clear() could keep its capacity.
  qtk::vector<double>(*m_allocator).swap(y);
  s.threads = threads;
  s.dependent = dependent;
  // the dense block and each categorical column's row lists
  kibRequireMemory(a, 8.0L * n * (continuous.size() + 1) + 4.0L * n * categorical.size(),
                   "the partition " + m_partitionText + " of a distributed logistic regression");
  const auto N = static_cast<Eigen::Index>(n);
  s.X.colDense.resize(N, static_cast<Eigen::Index>(continuous.size() + 1));
  if (n > 0) s.X.colDense.col(0).setOnes();
  std::vector<std::string> continuousNames, categoricalNames;
  for (std::size_t j = 0; j < continuous.size(); ++j) {
    const ColumnBase* col = data->getColumn(continuous[j]);
    continuousNames.push_back(workerColumnName(data, continuous[j]));
    for (std::uint64_t r = 0; r < n; ++r) {
      double v = 0;
      col->get(r, v);
      s.X.colDense(static_cast<Eigen::Index>(r), static_cast<Eigen::Index>(j + 1)) = v;
    }
  }
  Json::Value distinct(Json::arrayValue);
  for (const std::size_t c : categorical) {
    categoricalNames.push_back(workerColumnName(data, c));
    LogRState::RowLists rows(a);
    const ColumnBase* col = data->getColumn(c);
    const bool integer = col->getValueType() == KoltTypes::TYPE_INT;
    for (std::uint64_t r = 0; r < n; ++r) {
      std::string text;
      if (integer) {
        std::int32_t v = 0;
        col->get(r, v);
        text = std::to_string(v);
      } else {
        col->get(r, text);
      }
      rows.try_emplace(std::move(text), a).first->second.push_back(static_cast<std::uint32_t>(r));
    }
    Json::Value values(Json::arrayValue);
    for (const auto& [text, list] : rows) values.append(text);
    distinct.append(values);
    // Stored in the order of CATEGORY_VARIABLE; variance pairs entry v with the v-th list of its
    // request by position alone.
    s.categoryRows.push_back(std::move(rows));
  }
  Json::Value out(Json::objectValue);
  out["CONTINUOUS_VARIABLE"] = workerNames(continuousNames);
  out["CATEGORY_VARIABLE"] = workerNames(categoricalNames);
  if (!categorical.empty()) out["DISTINCT_CATEGORY"] = distinct;
  out["TOTAL_ROW"] = static_cast<Json::UInt64>(n);
  qtk::vector<double> sums(continuous.size() + 1, 0.0, qtk::stl_allocator<double>(*m_allocator));
  // Entry 0 sums the column of ones and so equals the row count, which keeps SUM aligned with the
  // dense columns.
  for (Eigen::Index j = 0; j < s.X.colDense.cols(); ++j) sums[static_cast<std::size_t>(j)] = s.X.colDense.col(j).sum();
  out["SUM"] = Helper::vectorValue(sums);
  answer(ModelTextWriter::writeCompactJson(out));
}

// Completes the matrix by turning the row lists into indicator columns laid out by the request's
// categories. It must run before standardize, because the deviations are taken from the raw
// values.
void LogRScaleOut_Worker::variance(LogRState& s) {
  Json::Value request;
  Helper::parseJsonModel(workerText(m_input, 1, 0), request);
  const std::vector<double> means = Helper::readVector(request, "MEAN");
  s.means.assign(means.begin(), means.end());
  qtk::allocator& a = *m_allocator;
  qtk::vector<std::vector<std::string>> global(a);
  if (request.isMember("DISTINCT_CATEGORY"))
    for (const auto& list : request["DISTINCT_CATEGORY"]) {
      global.emplace_back();
      for (const auto& v : list) global.back().push_back(v.asString());
    }
  const auto dense = static_cast<std::size_t>(s.X.colDense.cols());
  qtk::vector<double> partial(std::min(dense, s.means.size()), 0.0, qtk::stl_allocator<double>(a));
  // These are sums, so they can be added across partitions before any division: values 1 and 5
  // with mean 4 give 9 + 1 = 10.
  for (std::size_t j = 0; j < partial.size(); ++j)
    partial[j] = (s.X.colDense.col(static_cast<Eigen::Index>(j)).array() - s.means[j]).square().sum();
  // one entry a row for each variable (each row holds one of its categories)
  kibRequireMemory(
      a, static_cast<long double>(sizeof(Eigen::Triplet<double, int>)) * s.X.colDense.rows() * s.categoryRows.size(),
      "the indicator entries of partition " + m_partitionText);
  qtk::vector<Eigen::Triplet<double, int>> triplets(a);
  triplets.reserve(static_cast<std::size_t>(s.X.colDense.rows()) * s.categoryRows.size());
  int column = 0;
  for (std::size_t v = 0; v < s.categoryRows.size(); ++v) {
    const std::vector<std::string> none;
    const auto& categories = v < global.size() ? global[v] : none;
    // The first category of each variable gets no column and acts as the baseline. For A, B, C the
    // columns are B = 0 and C = 1, and the next variable starts at 2.
    for (std::size_t k = 1; k < categories.size(); ++k, ++column) {
      const auto it = s.categoryRows[v].find(categories[k]);
      // The loop header advances the column number, so a category absent from this partition still
      // takes up an empty column. Partitions given the same lists thus agree on the coefficient
      // order.
      if (it == s.categoryRows[v].end()) continue;
      for (const std::uint32_t r : it->second) triplets.emplace_back(static_cast<int>(r), column, 1.0);
    }
  }
  s.X.colSparse.resize(s.X.colDense.rows(), column);
  s.X.colSparse.setFromTriplets(triplets.begin(), triplets.end());
  Json::Value out(Json::objectValue);
  out["TOTAL_CATEGORY"] = static_cast<Json::UInt>(column);
  out["TOTAL_CONTINUOUS"] = static_cast<Json::Int>(dense);
  out["PARTIAL_VARIANCE"] = Helper::vectorValue(partial);
  answer(ModelTextWriter::writeCompactJson(out));
}

}  // namespace LogR
}  // namespace ZFN_KIB

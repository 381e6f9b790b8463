#include "Classification/GBT/Driver/KIBGBTPredictDriverPop.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include <KoltCommonObjects/InternalTable.h>

#include "Classification/GBT/Booster/GBTLearner.h"
#include "Classification/GBT/DataStructure/GBTData.h"
#include "Classification/GBT/Obj/GBTObjective.h"
#include "Utilities/Kits/JsonRead.h"
#include "Utilities/Kits/ModelTextCells.h"
#include "Utilities/Kits/ModelTextWriter.h"
#include "Utilities/Kits/TableProcess.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

using KoltCommonObjects::InternalTable;

namespace gbt {

namespace {

// `why` names the fault for the reader of the code; the trace and the error
// carry the model's name alone.
[[noreturn]] void modelFail(const InternalTable* model, [[maybe_unused]] const std::string& why) {
  const std::string name(model->getName());
  KIB_TRACE(TRACE_KIB_GBT, 1) << "Read model " << name << " fails";
  KIB_RAISE(ERR_KIB_COMM_READ_MODEL_FAIL, "MOD", name);
}

// The objective and base score of the header row, whose text `cells` holds.
void readHeaderParameters(const InternalTable* model, const ModelTextCells& cells, GBTModel& out) {
  const Json::Value* param = jsonMember(out.header, "param");
  const Json::Value* obj = param ? jsonMember(*param, "obj") : nullptr;
  const Json::Value* bs = param ? jsonMember(*param, "bs") : nullptr;
  const Json::Value* nclass = jsonMember(out.header, "nclass");
  if (!obj || !obj->isString() || !findObjective(obj->asString()) || !bs || !bs->isNumeric())
    modelFail(model, "a header without a known objective or base score");
  if (!nclass || !nclass->isUInt() || nclass->asUInt() == 0) modelFail(model, "a header without nclass");
  out.objective = obj->asString();
  // the base score starts every row's sum: one that is not finite makes
  // every prediction alike (NaN, or the one class)
  out.baseScore = cells.finiteNumber(*bs, "bs");
}

}  // namespace

void readModel(const InternalTable* model, GBTModel& out, Data* prepare) {
  TableVerifier("IIS").verify(model);
  const std::uint64_t rows = model->getColumn(0)->size64();
  if (rows == 0) modelFail(model, "no rows");
  if (rows > 0x7FFFFFFFull) modelFail(model, "too many rows");
  out.trees.assign(rows - 1, TreeModel(out.trees.get_allocator().get_allocator()));
  std::vector<char> filled(rows - 1, 0);
  bool haveHeader = false;
  out.tableName = std::string(model->getName());
  for (std::uint64_t r = 0; r < rows; ++r) {
    kibPollCancel();  // a row is a tree's whole text
    std::int64_t index = 0;
    std::string text;
    if (!model->getColumn(1)->isValid(r) || !model->getColumn(1)->get(r, index) || !model->getColumn(2)->isValid(r) ||
        !model->getColumn(2)->get(r, text))
      modelFail(model, "a row without TREE_INDEX or MODEL_CONTENT");
    ModelTextCells cells(*model, 2);
    cells.append(r, text);
    Json::Value value;
    if (!ModelTextWriter::parseJson(cells.text(), value) || !value.isObject())
      modelFail(model, "a text that is no JSON object");
    if (index == -1) {
      if (haveHeader) modelFail(model, "two header rows");
      haveHeader = true;
      out.header = std::move(value);
      // the data is matched to the model's features when its header is met,
      // before the rows that follow it are read
      if (prepare != nullptr) {
        prepare->modelName = out.tableName;
        prepare->execute(out.header);
      }
      readHeaderParameters(model, cells, out);
      continue;
    }
    if (index < 0 || static_cast<std::uint64_t>(index) >= rows - 1)
      modelFail(model, "a TREE_INDEX outside 0 .. rows - 2");
    const auto k = static_cast<std::size_t>(index);
    if (filled[k]) modelFail(model, "two rows of one tree");
    std::string why;
    if (!out.trees[k].fromJson(value, why)) modelFail(model, why);
    // a row that ends in a node takes its output: one that is not finite
    // makes that prediction NaN or infinite (or a class of no score), and is
    // refused, naming its cell, when a row takes it (a split's threshold may
    // be infinite, the midpoint next to an infinite feature value)
    for (const Json::Value& node : *jsonMember(value, "nodes")) {
      const Json::Value* w = jsonMember(node, "w");
      if (w == nullptr || !w->isNumeric() || std::isfinite(w->asDouble())) continue;
      try {
        cells.finiteNumber(*w, "w");
      } catch (...) {
        out.trees[k].keepWeightRefusal(w->asDouble(), std::current_exception());
      }
    }
    filled[k] = 1;
  }
  if (!haveHeader) modelFail(model, "no header row");
}

void readPredictArguments(const InternalTable* params, GBTCtrlArgs& args) {
  args.threads = impl_kib::readNumThreads(params, "THREAD_NUMBER", 1.0);
  KibParameters<int> ip(params);
  ip.registerParameter("VERBOSE", 0, new rangeChecker<int>(0, 1, true, true));
  ip.registerParameter("MISSING_REPLACEMENT", 1, new rangeChecker<int>(1, 2, true, true));
  ip.registerParameter("PREDICT_MARGIN", 0, new rangeChecker<int>(0, 1, true, true));
  args.predict->verbose = ip["VERBOSE"] == 1;
  args.predict->missingReplacement = static_cast<std::uint32_t>(ip["MISSING_REPLACEMENT"]);
  args.predict->margin = ip["PREDICT_MARGIN"] == 1;
}

qtk::smart_ptr<Data> makePredictData(qtk::allocator& work, const InternalTable* data, const GBTCtrlArgs& args) {
  auto prepared = qtk::make_smart<Data>(work);
  prepared->allocator = &work;
  prepared->table = data;
  prepared->missingReplacement = args.predict->missingReplacement;
  return prepared;
}

void predictWithModel(qtk::allocator& work, const InternalTable* data, const GBTModel& model, GBTCtrlArgs& args,
                      InternalTable* result) {
  const auto prepared = makePredictData(work, data, args);
  prepared->modelName = model.tableName;
  Json::Value header = model.header;
  prepared->execute(header);
  predictPrepared(work, *prepared, data, model, args, result);
}

void predictPrepared(qtk::allocator& work, Data& d, const InternalTable* data, const GBTModel& model, GBTCtrlArgs& args,
                     InternalTable* result) {
  args.nclass = d.nclass;
  args.objective = model.objective;
  args.predict->baseScore = model.baseScore;
  for (const TreeModel& t : model.trees)
    if (!t.splitsWithin(d.features())) {
      // a split on a column the model does not have
      KIB_TRACE(TRACE_KIB_GBT, 1) << "Read model " << model.tableName << " fails";
      KIB_RAISE(ERR_KIB_COMM_READ_MODEL_FAIL, "MOD", model.tableName);
    }
  const std::size_t n = d.nrows;
  const std::size_t K = d.nclass;
  const bool verbose = args.predict->verbose && K > 1;
  const std::size_t blocks = verbose ? K : 1;
  const std::size_t out = n * blocks;
  result->resize(out);
  for (std::size_t c = 0; c < 3; ++c) result->getColumn(c)->resize(out);
  for (std::size_t k = 0; k < blocks; ++k)
    for (std::size_t i = 0; i < n; ++i) impl_kib::copyCell(data->getColumn(0), i, result->getColumn(0), k * n + i);

  const auto learnerObject = qtk::make_smart<Learner>(work, args, work);
  Learner& learner = *learnerObject;
  learner.init(d, nullptr);
  // the learner's copies of the trees in the call's allocator
  learner.trees().clear();
  learner.trees().reserve(model.trees.size());
  for (const TreeModel& t : model.trees) learner.trees().emplace_back(t, work);
  RowList rows(d.storedRows(), qtk::stl_allocator<std::uint32_t>(work));
  std::iota(rows.begin(), rows.end(), 0u);
  Values p{qtk::stl_allocator<double>(work)};
  learner.predict(d, rows, 0, p, args.predict->margin);
  // the copies of rows with missing values averaged into their rows
  const std::size_t f = K >= 3 ? K : 1;
  for (const auto& [r, copies] : d.expandedRows) {
    for (const auto q : copies)
      for (std::size_t k = 0; k < f; ++k) p[r * f + k] += p[q * f + k];
    for (std::size_t k = 0; k < f; ++k) p[r * f + k] /= static_cast<double>(copies.size() + 1);
  }
  p.resize(n * f);
  auto* score = result->getColumn(1);
  auto* conf = result->getColumn(2);
  if (K <= 1) {
    for (std::size_t i = 0; i < n; ++i) {
      std::string text;
      convert(p[i], text);
      score->set(i, std::string_view(text));
      conf->setNull(i);
    }
    return;
  }
  std::vector<std::string> labels(K);
  for (std::size_t k = 0; k < K; ++k) labels[k] = classLabel(d, k);
  if (K == 2) {
    // label 1 from 0.5 on (NaN included), its value as it is, label 0 with
    // 1 - value; raw scores (PREDICT_MARGIN) go through the same rule
    for (std::size_t i = 0; i < n; ++i) {
      const double v = p[i];
      if (verbose) {
        score->set(i, std::string_view(labels[0]));
        conf->set(i, 1.0 - v);
        score->set(n + i, std::string_view(labels[1]));
        conf->set(n + i, v);
      } else {
        const bool one = !(v < 0.5);
        score->set(i, std::string_view(labels[one ? 1 : 0]));
        conf->set(i, one ? v : 1.0 - v);
      }
    }
    return;
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (verbose) {
      for (std::size_t k = 0; k < K; ++k) {
        score->set(k * n + i, std::string_view(labels[k]));
        conf->set(k * n + i, p[i * K + k]);
      }
      continue;
    }
    std::size_t best = 0;
    for (std::size_t k = 1; k < K; ++k)
      if (p[i * K + k] > p[i * K + best]) best = k;
    score->set(i, std::string_view(labels[best]));
    conf->set(i, p[i * K + best]);
  }
}

}  // namespace gbt

void KIBGBTPredictDriverPop::execute() {
  using namespace gbt;
  KIB_TRACE(TRACE_KIB_GBT, 3) << "begin GBT prediction";
  if (m_data->getColumnCount() == 0 || m_data->getColumn(0)->size64() == 0) return;
  KIBSubAllocator allocator("KIBGBTPredict");
  TableVerifier v("[IdS]+");
  v.verify(m_data);
  v.setRegExp("IIS");
  v.verify(m_model);
  v.setRegExp("SIdS");
  v.verify(m_params);
  v.setRegExp("[IdS]Sd");
  v.verify(m_result);
  GBTPredictArgs predict;
  GBTCtrlArgs args;
  args.predict = &predict;
  readPredictArguments(m_params, args);
  // The call's work lives in its node: the parsed model, the prepared data
  // and the learner.
  const auto model = qtk::make_smart<GBTModel>(allocator.get(), allocator.get());
  const auto prepared = makePredictData(allocator.get(), m_data, args);
  readModel(m_model, *model, prepared.get());
  predictPrepared(allocator.get(), *prepared, m_data, *model, args, m_result);
  KIB_TRACE(TRACE_KIB_GBT, 3) << "end GBT prediction";
}

}  // namespace ZFN_KIB

#include "Classification/DecisionTree/Driver/DcScoringDriverPop.h"

#include "Classification/DecisionTree/Model/PredictWithModel.h"
#include "Utilities/Kits/TableProcess.h"

#include <cmath>

#include <json/json.h>

#include <KoltCommonObjects/InternalTable.h>
#include <qtk/smartptr_handle.h>

#include "services/KIBTableTypeVerifier.h"
#include "Utilities/Kits/ModelTextWriter.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace ZFN_KIB {

namespace {

std::string nameOr(const InternalTable* t, const char* fallback) {
  const std::string name(t->getName().data(), t->getName().size());
  return name.empty() ? std::string(fallback) : name;
}

}  // namespace

DcScoringDriverPop::DcScoringDriverPop(qtk::allocator&, InternalTable* data, InternalTable* params,
                                       InternalTable* model, InternalTable* result)
    : DcScoringDriverPop(data, params, model, result) {}

DcScoringDriverPop::DcScoringDriverPop(InternalTable* data, InternalTable* params, InternalTable* model,
                                       InternalTable* result)
    : m_data(data), m_params(params), m_model(model), m_result(result) {}

void DcScoringDriverPop::TableTypeChecker() {
  KIB_TRACE(TRACE_KIB_DECISIONTREE, 3) << "DcScoringDriverPop: Begin TableTypeChecker()";
  TableVerifier("SIdS").verify(m_params);
  TableVerifier(m_model->getColumnCount() == 3 ? "ISd" : "IS").verify(m_model);
  KIB_TRACE(TRACE_KIB_DECISIONTREE, 3) << "DcScoringDriverPop: End TableTypeChecker()";
}

void DcScoringDriverPop::IOTableTypeChecker() {
  KIB_TRACE(TRACE_KIB_DECISIONTREE, 3) << "DcScoringDriverPop: Begin IOTableTypeChecker()";
  const ColumnBase* first = m_data->getColumn(0);
  if (first == nullptr || first->size64() == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", nameOr(m_data, "DataTable"));
  TableVerifier("[IS][IdS]+").verify(m_data);
  TableVerifier("SIdS").verify(m_params);
  TableVerifier(m_result->getColumnCount() == 3 ? "[IS][Sd]d" : "[IS][Sd]").verify(m_result);
  KIB_TRACE(TRACE_KIB_DECISIONTREE, 3) << "DcScoringDriverPop: End IOTableTypeChecker()";
}

int DcScoringDriverPop::getThreadNum(const InternalTable* params) {
  KibParameters<double> dp(params);
  if (dp.checkItem("THREAD_RATIO")) {
    dp.registerParameter("THREAD_RATIO", 0.0);
    const double ratio = dp["THREAD_RATIO"];
    const int workers = std::max(1, getSysNumsCore());
    if (ratio == 0.0) return 1;
    if (!(ratio > 0.0 && ratio <= 1.0)) return workers;
    return std::max(1, static_cast<int>(std::ceil(workers * ratio)));
  }
  KibParameters<int> ip(params);
  ip.registerParameter("THREAD_NUMBER", 1, new rangeChecker<int>(1, 512, true, true));
  return ip["THREAD_NUMBER"];
}

void DcScoringDriverPop::getArguments() {
  KIB_TRACE(TRACE_KIB_DECISIONTREE, 3) << "DcScoringDriverPop: Begin getArguments()";
  m_threads = getThreadNum(m_params);
  KibParameters<int> ip(m_params);
  ip.registerParameter("VERBOSE", 0, new rangeChecker<int>(0, 1, true, true));
  ip.registerParameter("JSON_TREE_MODEL_VERSION", 2);
  m_verbose = m_result->getColumnCount() > 2 ? ip["VERBOSE"] : 0;
  m_jsonVersion = ip["JSON_TREE_MODEL_VERSION"];
  KIB_TRACE(TRACE_KIB_DECISIONTREE, 3) << "DcScoringDriverPop: End getArguments()";
}

void DcScoringDriverPop::getStringFromModelTable() {
  KIB_TRACE(TRACE_KIB_DECISIONTREE, 3) << "DcScoringDriverPop: Begin getStringFromModelTable()";
  m_modelText.clear();
  const ColumnBase* first = m_model->getColumn(0);
  const std::uint64_t n = first ? first->size64() : 0;
  std::string piece;
  if (n > 1) {
    qtk::smartptr_handle<InternalTable> sorted;
    sorted.adopt(m_model->sort(0, true));
    if (!sorted) KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "Internal table sort fail!!!");
    const ColumnBase* text = sorted->getColumn(1);
    for (std::uint64_t r = 0; r < n; ++r)
      if (r < text->size64() && !text->isNull(r) && text->get(r, piece)) m_modelText += piece;
  } else if (n == 1) {
    const ColumnBase* text = m_model->getColumn(1);
    if (text->size64() > 0 && !text->isNull(0) && text->get(0, piece)) m_modelText = piece;
  }
  if (m_modelText.empty()) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", nameOr(m_model, "TreeModelTable"));
  KIB_TRACE(TRACE_KIB_DECISIONTREE, 3) << "DcScoringDriverPop: End getStringFromModelTable()";
}

bool DcScoringDriverPop::useOldVersion() const {
  if (m_jsonVersion > 2) return false;
  Json::Value doc;
  if (!ModelTextWriter::parseJson(m_modelText, doc) || !doc.isObject()) return false;
  const Json::Value* v = doc.find("CurrentVersion", "CurrentVersion" + 14);
  return v != nullptr && v->isString() && v->asString() == "VERSION1.2";
}

void DcScoringDriverPop::saveScoringResult(const DcScoringPairs& pairs) {
  const std::uint64_t n = m_data->size64();
  const std::uint64_t m = pairs.size();
  const std::uint64_t k = n == 0 ? 0 : m / n;
  ColumnBase* ids = m_result->getColumn(0);
  ids->resize(m);
  for (std::uint64_t j = 0; j < k; ++j)
    if (!m_data->getColumn(0)->writeTo(0, n, *ids, j * n)) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR);
  ColumnBase* labels = m_result->getColumn(1);
  labels->resize(m);
  const bool textLabels = labels->getValueType() == KoltTypes::TYPE_STRING;
  auto putLabel = [&](std::uint64_t row, const std::string& label) {
    if (textLabels) {
      labels->set(row, label);
      return;
    }
    char* end = nullptr;
    const double v = std::strtod(label.c_str(), &end);
    if (label.empty() || end == nullptr || *end != '\0')
      labels->setNull(row);
    else
      labels->set(row, v);
  };
  if (m_result->getColumnCount() == 2) {
    for (std::uint64_t i = 0; i < m; ++i) putLabel(i, pairs[i].first);
    return;
  }
  ColumnBase* conf = m_result->getColumn(2);
  std::vector<double> confidences(m);
  for (std::uint64_t j = 0; j < k; ++j)
    for (std::uint64_t r = 0; r < n; ++r) {
      const auto& p = pairs[r * k + j];
      putLabel(j * n + r, p.first);
      confidences[j * n + r] = p.second;
    }
  // The confidences in one bulk write (cell by cell when the column refuses it).
  if (!conf->resize(m) || (m > 0 && !conf->setNative(0, m, confidences.data(), sizeof(double))))
    for (std::uint64_t i = 0; i < m; ++i) conf->set(i, confidences[i]);
}

void DcScoringDriverPop::executeOldVersion() {
  TableVerifier("[IS][IdS]+").verify(m_data);
  TableVerifier("SIdS").verify(m_params);
  TableVerifier("IS").verify(m_model);
  const bool twoColumns = m_result->getColumnCount() == 2;
  TableVerifier(twoColumns ? "[IS]S" : "[IS]Sd").verify(m_result);
  KIBSubAllocator sub("KibDecisionTreeAlloc");
  PredictWithModel model(sub.get());

  outMessage("Begin to get the parameters...");
  model.threadNumber = static_cast<std::int32_t>(impl_kib::readNumThreads(m_params, 0.0));
  KibParameters<int> ip(m_params);
  ip.registerParameter("IS_OUTPUT_PROBABILITY", 0);
  // Only two ways of handling nulls exist: 0 refuses them, 1 sends them to the first child.
  ip.registerParameter("HANDLING_NULL_METHOD", 1, new rangeChecker<int>(0, 1, true, true));
  model.outputProbability = ip["IS_OUTPUT_PROBABILITY"];
  model.handlingNullMethod = ip["HANDLING_NULL_METHOD"];
  outMessage("Ok, finished getting the parameters...");
  if (twoColumns && model.outputProbability != 0)
    KIB_RAISE(ERR_KIB_COMM_PARAMETER_INVALID, "VAL", model.outputProbability, "PARA", "OUT_PUT_PROBABILITY", "APPEND",
              "the number of columns of result table is 2, so you cannot output probability");

  outMessage("Begin to read the tree model!");
  Json::Value doc;
  if (!ModelTextWriter::parseJson(m_modelText, doc) || !doc.isObject()) {
    KIB_TRACE(TRACE_KIB_DECISIONTREE, 1) << "JSON: can not parse the source string of model !";
    KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "JSON: can not parse the source string of model !");
  }
  model.readModel(doc);
  if (m_data->getColumnCount() != model.columnCount())
    KIB_RAISE(ERR_KIB_CLASSIFY_TAB_NO_MATCH, "APPEND",
              "the attribute number of predict table NOT equal to training table!");
  outMessage("Ok, finished reading the tree moedl...");
  outMessage("Begin to predict result!");
  if (model.handlingNullMethod == 0) impl_kib::checkNulls(m_data);
  model.checkColumnTypes(m_data, m_params);
  DcScoringPairs pairs;
  model.predict(m_data, pairs);

  // The result is written only once every row has been scored, so a failure
  // leaves the result table untouched.
  outMessage("Begin to copy the ID column!");
  const std::uint64_t n = m_data->size64();
  ColumnBase* ids = m_result->getColumn(0);
  if (!ids->resize(n) || !m_data->getColumn(0)->writeTo(0, n, *ids, 0)) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR);
  outMessage("Ok, finished copying the ID column...");
  outMessage("save the predict result.");
  ColumnBase* labels = m_result->getColumn(1);
  labels->resize(n);
  ColumnBase* probs = twoColumns ? nullptr : m_result->getColumn(2);
  if (probs != nullptr) probs->resize(n);
  for (std::uint64_t r = 0; r < n; ++r) {
    labels->set(r, pairs[r].first);
    if (probs != nullptr && model.outputProbability != 0) probs->set(r, pairs[r].second);
  }
  outMessage("Ok, finished predicting the result...");
}

void DcScoringDriverPop::execute() {
  TableTypeChecker();
  IOTableTypeChecker();
  getArguments();
  getStringFromModelTable();
  DcScoringPairs pairs;
  if (m_modelText[0] == '{') {
    if (useOldVersion()) {
      executeOldVersion();
      return;
    }
    DcScoringWtTreeModel scorer(m_threads, m_verbose);
    scorer.deserialize(m_modelText);
    scorer.predict(m_data, pairs);
  } else if (m_modelText[0] == '<') {
    DcScoringWtPMMLTreeModel scorer(m_threads, m_verbose);
    if (!scorer.deserialize(m_modelText)) {
      KIB_TRACE(TRACE_KIB_DECISIONTREE, 1) << "The PMML model has no tree node.";
      KIB_RAISE(ERR_KIB_CLASSIFY_INVALID_MODEL);
    }
    scorer.predict(m_data, pairs);
  } else {
    KIB_TRACE(TRACE_KIB_DECISIONTREE, 1) << "Incompatible tree model provided.";
    KIB_RAISE(ERR_KIB_CLASSIFY_INVALID_MODEL);
  }
  saveScoringResult(pairs);
}

}  // namespace ZFN_KIB

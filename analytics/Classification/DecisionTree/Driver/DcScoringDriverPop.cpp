/*
 * Scores a data table with a stored tree model and fills the result table with ids, labels and, if
 * there is a third column, confidences. execute drives it: it checks the tables, reads the
 * parameters, joins the model text and chooses a scorer by the text's first character, JSON or
 * PMML. JSON of an older format takes a separate path that writes its own result. The newer paths
 * end in a shared writer that receives label codes and a dictionary, so each distinct label is
 * handled once. Dictionary entries are views, so the pairs or the scorer they point into must live
 * until the writing is done.
 */
#include "Classification/DecisionTree/Driver/DcScoringDriverPop.h"

#include "Classification/DecisionTree/Model/DecisionTreeNode.h"
#include "Classification/DecisionTree/Model/PredictWithModel.h"
#include "Utilities/Kits/TableProcess.h"

#include <cmath>
#include <cstdlib>
#include <string_view>
#include <unordered_map>
#include <vector>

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

// Gives error messages a usable table name when the table itself has none.
std::string nameOr(const InternalTable* t, const char* fallback) {
  const std::string name(t->getName().data(), t->getName().size());
  return name.empty() ? std::string(fallback) : name;
}

}  // namespace

DcScoringDriverPop::DcScoringDriverPop(qtk::allocator& allocator, InternalTable* data, InternalTable* params,
                                       InternalTable* model, InternalTable* result)
    : m_allocator(&allocator),
      m_data(data),
      m_params(params),
      m_model(model),
      m_result(result),
      m_modelText(qtk::stl_allocator<char>(allocator)) {}

DcScoringDriverPop::DcScoringDriverPop(InternalTable* data, InternalTable* params, InternalTable* model,
                                       InternalTable* result)
    : DcScoringDriverPop(qtk::allocator::adaptor_allocator(), data, params, model, result) {}

// A model table may have a third column, but the text is later built from the first two only.
void DcScoringDriverPop::TableTypeChecker() {
  KIB_TRACE(TRACE_KIB_DECISIONTREE, 3) << "DcScoringDriverPop: Begin TableTypeChecker()";
  TableVerifier("SIdS").verify(m_params);
  TableVerifier(m_model->getColumnCount() == 3 ? "ISd" : "IS").verify(m_model);
  KIB_TRACE(TRACE_KIB_DECISIONTREE, 3) << "DcScoringDriverPop: End TableTypeChecker()";
}

void DcScoringDriverPop::IOTableTypeChecker() {
  KIB_TRACE(TRACE_KIB_DECISIONTREE, 3) << "DcScoringDriverPop: Begin IOTableTypeChecker()";
  const ColumnBase* first = m_data->getColumn(0);
  // Emptiness is judged by the first column and checked before the column types, so an empty table
  // gets its own error.
  if (first == nullptr || first->size64() == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", nameOr(m_data, "DataTable"));
  TableVerifier("[IS][IdS]+").verify(m_data);
  TableVerifier("SIdS").verify(m_params);
  TableVerifier(m_result->getColumnCount() == 3 ? "[IS][Sd]d" : "[IS][Sd]").verify(m_result);
  KIB_TRACE(TRACE_KIB_DECISIONTREE, 3) << "DcScoringDriverPop: End IOTableTypeChecker()";
}

// THREAD_RATIO takes precedence when it is present; THREAD_NUMBER counts only without it. On 16
// cores a ratio of 0.3 gives 4.8, rounded up to 5 threads, and 0 gives 1.
int DcScoringDriverPop::getThreadNum(const InternalTable* params) {
  KibParameters<double> dp(params);
  if (dp.checkItem("THREAD_RATIO")) {
    dp.registerParameter("THREAD_RATIO", 0.0);
    const double ratio = dp["THREAD_RATIO"];
    const int workers = std::max(1, getSysNumsCore());
    if (ratio == 0.0) return 1;
    // Written as a negation so that NaN, which fails both comparisons, also lands here and uses
    // all cores, like a ratio outside 0 to 1.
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
  // A result table of two columns has no room for confidences, so the parameter is ignored there
  // and each row gets one label.
  m_verbose = m_result->getColumnCount() > 2 ? ip["VERBOSE"] : 0;
  m_jsonVersion = ip["JSON_TREE_MODEL_VERSION"];
  KIB_TRACE(TRACE_KIB_DECISIONTREE, 3) << "DcScoringDriverPop: End getArguments()";
}

// Joins the model rows into m_modelText in the order of their first column. Either a text comes
// out or an error is raised, so callers may read its first character.
void DcScoringDriverPop::getStringFromModelTable() {
  KIB_TRACE(TRACE_KIB_DECISIONTREE, 3) << "DcScoringDriverPop: Begin getStringFromModelTable()";
  m_modelText.clear();
  const ColumnBase* first = m_model->getColumn(0);
  const std::uint64_t n = first ? first->size64() : 0;
  std::string piece;
  // The pieces' sizes first, then the text in one block of the driver's
  // allocator.
  const auto join = [&](const ColumnBase* text, std::uint64_t rows) {
    // Added up in floating point, so a huge total cannot wrap round before the memory check sees
    // it.
    long double bytes = 0;
    for (std::uint64_t r = 0; r < rows; ++r)
      if (r < text->size64() && !text->isNull(r) && text->get(r, piece))
        bytes += static_cast<long double>(piece.size());
    kibRequireMemory(allocator(), bytes, "the model text of " + std::to_string(rows) + " model rows");
    m_modelText.reserve(static_cast<std::size_t>(bytes));
    // Skips the same rows as the counting pass; otherwise the reserved size would not fit the
    // text.
    for (std::uint64_t r = 0; r < rows; ++r)
      if (r < text->size64() && !text->isNull(r) && text->get(r, piece)) m_modelText += piece;
  };
  // The stored order of several rows is not relied on: pieces joined out of order would break the
  // model text. The sorted copy has to stay alive while join reads from it.
  if (n > 1) {
    qtk::smartptr_handle<InternalTable> sorted;
    sorted.adopt(m_model->sort(0, true));
    if (!sorted) KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "Internal table sort fail!!!");
    join(sorted->getColumn(1), n);
  } else if (n == 1) {
    join(m_model->getColumn(1), 1);
  }
  if (m_modelText.empty()) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", nameOr(m_model, "TreeModelTable"));
  KIB_TRACE(TRACE_KIB_DECISIONTREE, 3) << "DcScoringDriverPop: End getStringFromModelTable()";
}

bool DcScoringDriverPop::useOldVersion() const {
  Json::Value doc;
  return ModelTextWriter::parseJson(m_modelText, doc) && useOldVersion(doc);
}

bool DcScoringDriverPop::useOldVersion(const Json::Value& doc) const {
  // A JSON_TREE_MODEL_VERSION above 2 keeps even a model marked as old on the newer path.
  if (m_jsonVersion > 2 || !doc.isObject()) return false;
  // find takes the key as a begin and end pointer; 14 is the length of the name and must change
  // with it. A missing key gives null.
  const Json::Value* v = doc.find("CurrentVersion", "CurrentVersion" + 14);
  return v != nullptr && v->isString() && v->asString() == "VERSION1.2";
}

// Regroups the pairs from row by row to class by class. With 3 rows and 2 classes, pairs 2 and 3
// belong to row 1 and go to result rows 1 and 3 + 1 = 4.
void DcScoringDriverPop::saveScoringResult(const DcScoringPairs& pairs) {
  const std::uint64_t n = m_data->size64();
  const std::uint64_t m = pairs.size();
  const std::uint64_t k = n == 0 ? 0 : m / n;
  // Result row j n + r holds pair r k + j. The labels are few distinct
  // texts: each row gets the code of its label in a dictionary, and the
  // column is written from the dictionary in one call.
  DcWork<std::uint32_t> codes(m, 0, allocator());
  // The views point into the labels of pairs, which the caller keeps until the result is written.
  std::vector<std::string_view> dictionary;
  std::unordered_map<std::string_view, std::uint32_t> known;
  DcWork<double> confidences(m_result->getColumnCount() > 2 ? m : 0, 0.0, allocator());
  std::uint32_t last = ColumnBase::kNullCode;
  for (std::uint64_t j = 0; j < k; ++j)
    for (std::uint64_t r = 0; r < n; ++r) {
      const auto& p = pairs[r * k + j];
      const std::string_view label(p.first);
      // Neighbouring rows often share a label, so the last code is tried before the hash map. The
      // null code marks that there is no last label yet and keeps it from being used as an index.
      if (last == ColumnBase::kNullCode || dictionary[last] != label) {
        // The next free code is the dictionary's current size; it is used up only if the label is
        // new, so codes and dictionary positions stay in step.
        const auto [it, added] = known.try_emplace(label, static_cast<std::uint32_t>(dictionary.size()));
        if (added) dictionary.push_back(label);
        last = it->second;
      }
      codes[j * n + r] = last;
      // The vector is empty when the result has no confidence column.
      if (!confidences.empty()) confidences[j * n + r] = p.second;
    }
  writeResult(k, codes, dictionary, confidences);
}

// nodes holds, for each data row, the index of the node it ends in. The dictionary views the
// scores stored in the nodes, so the scorer must outlive this call.
void DcScoringDriverPop::saveNodeResult(const DcScoringWtTreeModel& scorer, const DcWork<std::uint32_t>& nodes) {
  // One row per input row: the node's label and confidence, the label's
  // code made once per node.
  DcWork<std::uint32_t> nodeCode(scorer.nodeCount(), ColumnBase::kNullCode, allocator());
  DcWork<double> nodeConfidence(scorer.nodeCount(), 0.0, allocator());
  std::vector<std::string_view> dictionary;
  std::unordered_map<std::string_view, std::uint32_t> known;
  const std::uint64_t m = nodes.size();
  DcWork<std::uint32_t> codes(m, 0, allocator());
  DcWork<double> confidences(m_result->getColumnCount() > 2 ? m : 0, 0.0, allocator());
  for (std::uint64_t r = 0; r < m; ++r) {
    const std::uint32_t at = nodes[r];
    // The null code doubles as the mark of a node not met before. Its label and confidence are
    // looked up at the first row that ends there and reused for the rest.
    if (nodeCode[at] == ColumnBase::kNullCode) {
      const BasicDcTreeNode* node = scorer.node(at);
      const auto [it, added] =
          known.try_emplace(std::string_view(node->score), static_cast<std::uint32_t>(dictionary.size()));
      if (added) dictionary.push_back(node->score);
      nodeCode[at] = it->second;
      nodeConfidence[at] = node->confidence();
    }
    codes[r] = nodeCode[at];
    if (!confidences.empty()) confidences[r] = nodeConfidence[at];
  }
  // One copy of the ids, or none when there are no rows to write.
  writeResult(m == 0 ? 0 : 1, codes, dictionary, confidences);
}

// codes must hold copies times the data row count. Copy j of the ids starts at row j * n, the same
// grouping saveScoringResult uses: ids 7, 8, 9 with two copies become 7, 8, 9, 7, 8, 9.
void DcScoringDriverPop::writeResult(std::uint64_t copies, const DcWork<std::uint32_t>& codes,
                                     const std::vector<std::string_view>& dictionary,
                                     const DcWork<double>& confidences) {
  const std::uint64_t n = m_data->size64();
  const std::uint64_t m = codes.size();
  ColumnBase* ids = m_result->getColumn(0);
  ids->resize(m);
  for (std::uint64_t j = 0; j < copies; ++j)
    if (!m_data->getColumn(0)->writeTo(0, n, *ids, j * n)) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR);
  writeLabels(m_result->getColumn(1), codes, dictionary);
  if (m_result->getColumnCount() <= 2) return;
  // The confidences in one bulk write (cell by cell when the column refuses it).
  ColumnBase* conf = m_result->getColumn(2);
  // The bulk write is tried only after a successful resize, and not for zero rows, where there is
  // nothing to write.
  if (!conf->resize(m) || (m > 0 && !conf->setNative(0, m, confidences.data(), sizeof(double))))
    for (std::uint64_t i = 0; i < m; ++i) conf->set(i, confidences[i]);
}

void DcScoringDriverPop::writeLabels(ColumnBase* labels, const DcWork<std::uint32_t>& codes,
                                     const std::vector<std::string_view>& dictionary) {
  const std::uint64_t m = codes.size();
  labels->resize(m);
  if (labels->getValueType() == KoltTypes::TYPE_STRING) {
    // If the column refuses the bulk write, the loop below sets the same texts cell by cell.
    if (labels->setTexts(0, m, codes.data(), dictionary.data(), dictionary.size())) return;
    for (std::uint64_t i = 0; i < m; ++i) labels->set(i, dictionary[codes[i]]);
    return;
  }
  // A number column: each label read once; one that is not a whole number
  // text gives NULL.
  std::vector<double> value(dictionary.size());
  std::vector<char> isNull(dictionary.size(), 0);
  for (std::size_t d = 0; d < dictionary.size(); ++d) {
    const std::string text(dictionary[d]);
    char* end = nullptr;
    value[d] = std::strtod(text.c_str(), &end);
    // The whole text must be used up: "12a" stops at the a and becomes NULL. The empty text needs
    // its own test, because parsing it ends at the terminator just as a complete number does.
    isNull[d] = text.empty() || end == nullptr || *end != '\0';
  }
  DcWork<double> cells(m, 0.0, allocator());
  // Labels that are not numbers get a zero for now, so that the block can be written in one piece.
  for (std::uint64_t i = 0; i < m; ++i) cells[i] = isNull[codes[i]] ? 0.0 : value[codes[i]];
  if (m > 0 && !labels->setNative(0, m, cells.data(), sizeof(double)))
    for (std::uint64_t i = 0; i < m; ++i) labels->set(i, cells[i]);
  // Runs after the values are written, so that the null mark replaces the zero put in for such a
  // label.
  for (std::uint64_t i = 0; i < m; ++i)
    if (isNull[codes[i]]) labels->setNull(i);
}

// Scores with a model of the older format and writes the result table directly, without the shared
// writer. It checks the result table again because labels here must go into a text column.
void DcScoringDriverPop::executeOldVersion() {
  TableVerifier("[IS][IdS]+").verify(m_data);
  TableVerifier("SIdS").verify(m_params);
  TableVerifier("IS").verify(m_model);
  const bool twoColumns = m_result->getColumnCount() == 2;
  TableVerifier(twoColumns ? "[IS]S" : "[IS]Sd").verify(m_result);
  // Declared before the model and the pairs that work in it, so it is destroyed after them.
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
  // Raised before anything is written, so the result table is still untouched when this
  // combination is refused.
  if (twoColumns && model.outputProbability != 0)
    KIB_RAISE(ERR_KIB_COMM_PARAMETER_INVALID, "VAL", model.outputProbability, "PARA", "OUT_PUT_PROBABILITY", "APPEND",
              "the number of columns of result table is 2, so you cannot output probability");
  // The ID column is copied before the model is read: a later failure leaves
  // it filled (and the other result columns empty).
  outMessage("Begin to copy the ID column!");
  const std::uint64_t n = m_data->size64();
  ColumnBase* ids = m_result->getColumn(0);
  if (!ids->resize(n) || !m_data->getColumn(0)->writeTo(0, n, *ids, 0)) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR);
  outMessage("Ok, finished copying the ID column...");

  outMessage("Begin to read the tree model!");
  Json::Value doc;
  // Only the member text is available here, not the document execute parsed, so it is parsed
  // again.
  if (!ModelTextWriter::parseJson(m_modelText, doc) || !doc.isObject()) {
    KIB_TRACE(TRACE_KIB_DECISIONTREE, 1) << "JSON: can not parse the source string of model !";
    KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "JSON: can not parse the source string of model !");
  }
  model.readModel(doc);
  // Checked before prediction, since a table of another width cannot be matched to the model's
  // columns.
  if (m_data->getColumnCount() != model.columnCount())
    KIB_RAISE(ERR_KIB_CLASSIFY_TAB_NO_MATCH, "APPEND",
              "the attribute number of predict table NOT equal to training table!");
  outMessage("Ok, finished reading the tree moedl...");
  outMessage("Begin to predict result!");
  // Only method 0 refuses nulls, so the table is searched for them only then.
  if (model.handlingNullMethod == 0) impl_kib::checkNulls(m_data);
  model.checkColumnTypes(m_data, m_params);
  DcScoringPairs pairs{qtk::stl_allocator<DcScoringPair>(sub.get())};
  model.predict(m_data, pairs);

  outMessage("save the predict result.");
  ColumnBase* labels = m_result->getColumn(1);
  labels->resize(n);
  ColumnBase* probs = twoColumns ? nullptr : m_result->getColumn(2);
  if (probs != nullptr) probs->resize(n);
  // Takes one pair per data row, in row order. With three columns but no probability requested,
  // the third is sized to the rows and no values are set in it.
  for (std::uint64_t r = 0; r < n; ++r) {
    labels->set(r, pairs[r].first);
    if (probs != nullptr && model.outputProbability != 0) probs->set(r, pairs[r].second);
  }
  outMessage("Ok, finished predicting the result...");
}

// The order matters: the checks come before any table is read, and the parameters before the
// model, because the version and verbose settings decide how the model is used.
void DcScoringDriverPop::execute() {
  TableTypeChecker();
  IOTableTypeChecker();
  getArguments();
  getStringFromModelTable();
  DcScoringPairs pairs{qtk::stl_allocator<DcScoringPair>(allocator())};
  // The text cannot be empty here, since getStringFromModelTable raises an error in that case.
  if (m_modelText[0] == '{') {
    // The text is parsed once: for the version and for the scorer.
    Json::Value doc;
    const bool parsed = ModelTextWriter::parseJson(m_modelText, doc) && doc.isObject();
    // Decided before a scorer is built; the older path writes its result itself, so nothing may
    // follow it.
    if (parsed && useOldVersion(doc)) {
      executeOldVersion();
      return;
    }
    DcScoringWtTreeModel scorer(m_threads, m_verbose, allocator());
    if (parsed)
      scorer.deserialize(doc);
    else
      scorer.deserialize(m_modelText);  // raises the parse error
    // Only verbose classification needs a pair for every class. In all other cases the end node
    // determines a row's whole result, which saves building a pair with its own label per row.
    if (m_verbose != 1 || !scorer.isClassification()) {
      // One pair per row: written straight from the nodes the rows end in.
      DcWork<std::uint32_t> nodes(m_data->size64(), 0, allocator());
      scorer.predictNodes(m_data, nodes.data(), m_threads);
      saveNodeResult(scorer, nodes);
      return;
    }
    scorer.predict(m_data, pairs);
  } else if (m_modelText[0] == '<') {
    DcScoringWtPMMLTreeModel scorer(m_threads, m_verbose, allocator());
    // This scorer reports a model without nodes by its return value, so the error has to be raised
    // here.
    if (!scorer.deserialize(m_modelText)) {
      KIB_TRACE(TRACE_KIB_DECISIONTREE, 1) << "The PMML model has no tree node.";
      KIB_RAISE(ERR_KIB_CLASSIFY_INVALID_MODEL);
    }
    scorer.predict(m_data, pairs);
  } else {
    KIB_TRACE(TRACE_KIB_DECISIONTREE, 1) << "Incompatible tree model provided.";
    KIB_RAISE(ERR_KIB_CLASSIFY_INVALID_MODEL);
  }
  // Reached by verbose JSON classification and by PMML; the other paths have already written their
  // result and returned.
  saveScoringResult(pairs);
}

}  // namespace ZFN_KIB

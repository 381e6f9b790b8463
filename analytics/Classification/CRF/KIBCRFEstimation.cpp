/*
 * Runs one training call from the input tables to the output tables. The tokens are loaded from a
 * sorted copy into one data object, the feature index is built from it, and the model is trained
 * on the words transformed with that index; model text and statistics are written last. Each stage
 * reads what the earlier ones filled in, so the order in execute is fixed.
 */
#include "Classification/CRF/KIBCRFEstimation.h"

#include <sstream>

#include <KoltCommonObjects/ColumnBase.h>
#include <KoltCommonObjects/InternalTable.h>
#include <qtk/smartptr_handle.h>

#include "Classification/CRF/CRFData.h"
#include "Classification/CRF/CRFMeta.h"
#include "Classification/CRF/CRFModelText.h"
#include "Classification/CRF/CRFTraining.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {
namespace CRF {

using KoltCommonObjects::InternalTable;

// The pointer test has to come first because the later checks dereference the data table.
// Emptiness is tested before the column count, so a table without columns is reported as empty,
// and one with rows but only three columns as the wrong type.
void KIBCRFEstimation::checkTable() {
  if (dataTable == nullptr || paramTable == nullptr || modelTable == nullptr || statTable == nullptr)
    KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", std::string("CRF: missing table"));
  impl_kib::checkNulls(dataTable);
  const std::string name(dataTable->getName().data(), dataTable->getName().size());
  if (dataTable->getColumnCount() == 0 || dataTable->getColumn(0)->size64() == 0)
    KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", name);
  if (dataTable->getColumnCount() < 4) KIB_RAISE(ERR_KIB_COMM_UNMATCHED_TABLE_TYPE, "TAB", name);
}

void KIBCRFEstimation::execute() {
  checkTable();
  CRFArgs args;
  readTrainingArgs(paramTable, args);

  // The caller's table stays as passed: training reads a sorted copy, which
  // is released as soon as the tokens are loaded.
  // the tokens, their labels and shapes in the call's allocator
  CRFData data(m_allocator);
  {
    // the copy and the row order that makes it (8 bytes a row), and the
    // label column's dictionary (8 bytes a row) read from it
    kibRequireTableCopy(m_allocator, *dataTable, "the sorted copy of the tokens", 1.0L, 16.0L);
    qtk::smartptr_handle<InternalTable> sorted;
    // Document id first and position second brings the tokens of a document together in sequence
    // order, whatever the order of the caller's rows.
    sorted.adopt(dataTable->sort(std::vector<KoltCommonObjects::SortKey>{{0, true}, {1, true}}));
    if (!sorted) KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "Internal table sort failed.");
    KIB_TRACE(TRACE_KIB_CRF, 3) << "load data begin....";
    data.loadWordAndLabel(*sorted, args);
    KIB_TRACE(TRACE_KIB_CRF, 3) << "load data end....";
  }
  if (args.wordForm > 0) {
    KIB_TRACE(TRACE_KIB_CRF, 3) << "get wordForm begin....";
    data.wordForm(args);
    KIB_TRACE(TRACE_KIB_CRF, 3) << "get wordForm end....";
  }
  // the feature index lives on the call's allocator
  const qtk::smart_ptr<CRFMeta> metaObject = qtk::make_smart<CRFMeta>(m_allocator, m_allocator);
  CRFMeta& meta = *metaObject;
  meta.getFeatureIndex(data, args);
  KIB_TRACE(TRACE_KIB_CRF, 3) << "transform word begin....";
  meta.transformWord2Data(data, args, m_allocator);
  KIB_TRACE(TRACE_KIB_CRF, 3) << "transform word end....";

  CRFModel model(meta, args, m_allocator);
  KIB_TRACE(TRACE_KIB_CRF, 3) << "training model begin....";
  model.trainModel();
  KIB_TRACE(TRACE_KIB_CRF, 3) << "training model end....";

  KIB_TRACE(TRACE_KIB_CRF, 3) << "save model begin....";
  writeModelRows(writeModelText(data, meta, args, model.weights), modelTable);
  KIB_TRACE(TRACE_KIB_CRF, 3) << "save model end....";
  saveStatistics(data, meta, model);
}

// `row` is a shared cursor: put writes a name without moving it, and the step is made with or
// after the value, so a name and its value stay on one row.
void KIBCRFEstimation::saveStatistics(const CRFData& data, const CRFMeta& meta, const CRFModel& model) {
  if (statTable->getColumnCount() < 2) return;
  KoltCommonObjects::ColumnBase* names = statTable->getColumn(0);
  KoltCommonObjects::ColumnBase* values = statTable->getColumn(1);
  std::uint64_t row = 0;
  auto put = [&](const char* name) { names->set(row, std::string_view(name)); };
  put("obj");
  values->set(row++, model.objectiveValue);
  put("iter");
  values->set(row++, static_cast<std::int64_t>(static_cast<std::uint32_t>(model.iterationCount)));
  put("solution status");
  switch (model.outcomeCode) {
    case 0:
      values->set(row, std::string_view("Converged"));
      break;
    case 1:
    case 2:
      values->set(row, std::string_view("Convergence not reached, line search failed"));
      break;
    case 3:
      values->set(row, std::string_view("Convergence not reached after maximum number of iterations"));
      break;
    case 5:
      values->set(row, std::string_view("Convergence not reached, update direction failed"));
      break;
    // Any other code, 4 for example, leaves the status null, but the row is still used up.
    default:
      values->setNull(row);
      break;
  }
  ++row;
  std::uint64_t tokens = 0;
  for (const auto& doc : data.words) tokens += doc.size();
  put("numSentence");
  values->set(row++, static_cast<std::int64_t>(static_cast<std::uint32_t>(data.docCount)));
  put("numWord");
  values->set(row++, static_cast<std::int64_t>(static_cast<std::uint32_t>(tokens)));
  put("numFeatures");
  values->set(row++, static_cast<std::int64_t>(static_cast<std::uint32_t>(meta.featureIndex.size())));
  // Row "iter k" shows history entry k - 1: with three entries, "iter 1" and "iter 2" show entries
  // 0 and 1. A history of one entry or none adds no rows.
  for (std::size_t k = 1; k < model.objectiveHistory.size(); ++k) {
    names->set(row, std::string_view("iter " + std::to_string(k)));
    std::ostringstream text;
    // The stream's default format keeps six significant digits, so 123.456789 becomes
    // "obj=123.457"; the "obj" row above stores the number itself.
    text << "obj=" << model.objectiveHistory[k - 1];
    values->set(row++, std::string_view(text.str()));
  }
}

}  // namespace CRF
}  // namespace ZFN_KIB

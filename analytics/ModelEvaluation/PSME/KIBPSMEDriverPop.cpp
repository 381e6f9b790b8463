/*
 * Runs one training function, chosen by name, with evaluation and optional parameter selection.
 * execute() checks the tables, reads its own settings from the caller's parameters, makes working
 * copies of data and parameters, and then branches on the name. The random forest is handled in
 * randomForest(), which searches if asked, trains a final forest and writes the evaluation rows
 * itself; the Bayes and SVM trainers receive everything in a PsmeCall and fill the result tables.
 * The name must be resolved only after the empty-table check, and the parameter edits for a
 * removed ID column must precede training.
 */
#include "ModelEvaluation/PSME/KIBPSMEDriverPop.h"

#include <Diagnose/Profiler.h>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <KoltCommonObjects/InternalTable.h>

#include "ModelEvaluation/PSME/KIBRandomForestPS.h"
#include "Utilities/ColumnEncoding/SimpleVectorMem.h"
#include "Utilities/EvaluationMeasures/PsmeTrainers.h"
#include "Utilities/Kits/ModelEvaluationUtility.h"
#include "frame/KIBObj.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

namespace {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

OwnedTable psmeAdopt(InternalTable* t) {
  OwnedTable h;
  h.adopt(t);
  return h;
}

// Gives an empty text for a missing table or column, so callers can compare the result with a name
// without checking the pointers first.
std::string psmeText(const InternalTable* t, std::size_t col, std::uint64_t row) {
  std::string s;
  if (t != nullptr && t->getColumn(col) != nullptr) t->getColumn(col)->get(row, s);
  return s;
}

// Rows whose name (column 0) is `name`.
std::vector<std::uint64_t> psmeRowsNamed(const InternalTable* params, std::string_view name) {
  std::vector<std::uint64_t> rows;
  for (std::uint64_t r = 0; r < params->size64(); ++r)
    if (psmeText(params, 0, r) == name) rows.push_back(r);
  return rows;
}

// The trainer gets the data without their ID column: a HAS_ID 1 row of the
// working parameters would make it take the first feature for the ID.
void psmeIdColumnRemoved(InternalTable* params) {
  for (std::uint64_t r : psmeRowsNamed(params, "HAS_ID")) {
    std::int32_t v = 0;
    if (!params->getColumn(1)->isNull(r) && params->getColumn(1)->get(r, v) && v == 1)
      params->getColumn(1)->set(r, static_cast<std::int32_t>(0));
  }
}

// The text of the first row with the smallest ID.
std::string psmeFunctionName(const InternalTable* names) {
  // Row 0 is read without a size check, so the table must have a row; execute() rejects an empty
  // one beforehand. The strict comparison below keeps the earlier row on a tie: IDs 3, 1, 1 select
  // row 1.
  std::uint64_t best = 0;
  std::int64_t bestId = 0;
  names->getColumn(0)->get(0, bestId);
  for (std::uint64_t r = 1; r < names->size64(); ++r) {
    std::int64_t id = 0;
    names->getColumn(0)->get(r, id);
    if (id < bestId) {
      bestId = id;
      best = r;
    }
  }
  return psmeText(names, 1, best);
}

// Tolerates an absent table and tables with fewer than three columns by writing just the cells
// that exist. Writing at a row equal to the current size extends the table.
void psmeWriteRow(InternalTable* t, std::uint64_t row, std::int32_t id, std::string_view name, std::string_view text) {
  if (t == nullptr) return;
  if (t->getColumnCount() > 0) t->getColumn(0)->set(row, id);
  if (t->getColumnCount() > 1) t->getColumn(1)->set(row, name);
  if (t->getColumnCount() > 2) t->getColumn(2)->set(row, text);
}

[[noreturn]] void psmeInvalidFunction(const std::string& name) {
  KIB_RAISE(ERR_KIB_MODELEVALUATION_INVALID_FUNCTION, "FUNCTION", name);
}

}  // namespace

void KIBPSMEDriverPop::randomForest(InternalTable* data, InternalTable* parameters, bool select,
                                    const char* measure) const {
  // The forest writes its importance, error rate and confusion matrix into these three tables, and
  // the accuracy below is read back from one of them, so none may be absent.
  if (m_specified[0] == nullptr || m_specified[1] == nullptr || m_specified[2] == nullptr)
    KIB_RAISE(ERR_KIB_MODELEVALUATION_WRONG_EXCEPTION, "EXCEPT",
              "RANDOMFOREST needs the nine-table form (OUTPUT and three FUNCTION_SPECIFIED tables)");
  // The features: every column but the ID, shared with the working copy.
  OwnedTable features = psmeAdopt(InternalTable::create(std::string_view(data->getName())));
  // Starts at 1 to leave out the ID. Nothing here may write through these shared columns, as that
  // would change the working copy too; trainForest clones the table before training.
  for (std::size_t c = 1; c < data->getColumnCount(); ++c) features->addColumn(data->getColumn(c));
  psmeIdColumnRemoved(parameters);
  for (std::uint64_t r : psmeRowsNamed(parameters, "CONTINUOUS_COL")) {
    std::int32_t v = 0;
    parameters->getColumn(1)->get(r, v);
    if (v <= 0) KIB_RAISE(ERR_KIB_MODELEVALUATION_WRONG_EXCEPTION, "EXCEPT", "CONTINUOUS_COL SHOULD BE GREATER THAN 0");
    // CONTINUOUS_COL counts columns with the ID at position 0. With the ID gone each column sits
    // one lower, so 3 becomes 2; 0 would have named the ID itself and is refused above.
    parameters->getColumn(1)->set(r, v - 1);
  }
  // The order is what KIBRandomForestPS expects: model, importance, error rate, confusion matrix.
  // The error rate is therefore tables[2] there and m_specified[1] here.
  const TableList tables = {m_output, m_specified[0], m_specified[1], m_specified[2]};
  if (select) {
    // the search object in the driver's node
    const KibInPtr<KIBRandomForestPS> search = kibMakeIn<KIBRandomForestPS>(m_allocator, m_allocator);
    // Each scored candidate trains into the same four tables, so what they hold afterwards is a
    // by-product of the search; the final trainForest call empties and refills them.
    const int found = search->parameter_selection(features.get(), parameters, tables);
    if (m_selected != nullptr) {
      m_selected->clear();
      psmeWriteRow(m_selected, 0, 0, "TRY_NUM", std::to_string(found));
    }
    // The final forest trains with the value SELECTED_PARAMETER holds.
    std::uint64_t selectedRow = 0;
    const std::uint64_t selectedRows = m_selected != nullptr ? m_selected->size64() : 0;
    while (selectedRow < selectedRows && psmeText(m_selected, 1, selectedRow) != "TRY_NUM") ++selectedRow;
    // Also reached when there is no selection table at all: the row count is then 0 and the search
    // result has nowhere to be read from.
    if (selectedRow == selectedRows)
      KIB_RAISE(ERR_KIB_MODELEVALUATION_WRONG_EXCEPTION, "EXCEPT", "TRY_NUM NOT IN SELECTED PARAM TABLE");
    const int chosen = static_cast<int>(std::strtod(psmeText(m_selected, 2, selectedRow).c_str(), nullptr));
    const std::vector<std::uint64_t> rows = psmeRowsNamed(parameters, "TRY_NUM");
    // The first existing TRY_NUM row is reused; otherwise the index one past the end starts a new
    // row, whose name must be written and whose remaining value columns must be NULL before the
    // integer is set.
    const std::uint64_t row = rows.empty() ? parameters->size64() : rows.front();
    if (rows.empty()) {
      parameters->getColumn(0)->set(row, std::string_view("TRY_NUM"));
      for (std::size_t c = 2; c < parameters->getColumnCount(); ++c) parameters->getColumn(c)->setNull(row);
    }
    parameters->getColumn(1)->set(row, static_cast<std::int32_t>(chosen));
  }
  KIBRandomForestPS::trainForest(features.get(), parameters, tables);
  // Checked once the forest is trained: its output tables stay filled.
  if (std::string_view(measure) != ModelEvaluationUtility::ACCURACY)
    KIB_RAISE(ERR_KIB_MODELEVALUATION_WRONG_EXCEPTION, "EXCEPT",
              std::string("RF only support ACCUARCY measure methods: ") + measure);
  const double accuracy = KIBRandomForestPS::outOfBagAccuracy(m_specified[1]);
  char text[32];
  // %g keeps six significant digits, so an accuracy of 0.91234567 is reported as 0.912346.
  std::snprintf(text, sizeof(text), "%g", accuracy);
  psmeWriteRow(m_evaluation, 0, 0, measure, text);
  // The first piece of the confusion-matrix text (the whole text stays in
  // the confusion-matrix table).
  if (m_specified[2]->size64() != 0)
    psmeWriteRow(m_evaluation, 1, 1, ModelEvaluationUtility::CONFUSIONMATRIX, psmeText(m_specified[2], 1, 0));
}

void KIBPSMEDriverPop::execute() {
  Diagnose::ProfilerSection profile("Profiling Model Evaluation and Parameter Selection function");
  KIB_TRACE(TRACE_KIB_PSME, 3) << "Information: KIBPSMEDriverPop::execute() begin";
  TableVerifier v("IS");
  v.verify(m_functionName);
  v.setRegExp("ISS");
  v.verify(m_evaluation);
  v.verify(m_selected);
  // psmeFunctionName reads row 0 unconditionally, which makes this check its precondition.
  if (m_functionName->size64() == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", m_functionName->getName());
  if (m_data->size64() == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", m_data->getName());

  // Settings are read from the caller's table, before the working copy exists and before any
  // branch edits parameter rows.
  KibParameters<int> ip(m_parameters);
  ip.registerParameter("PARAM_SELECTION", 0, new rangeChecker<int>(0, 1, true, true));
  ip.registerParameter("EVALUATION_SEED", 0, new btChecker<int>(0, true));
  const bool select = ip["PARAM_SELECTION"] == 1;
  const int seed = ip["EVALUATION_SEED"];
  KibParameters<qtk::string> sp(m_parameters);
  sp.registerParameter("PARAM_SELECTION_MEASURE", qtk::string(ModelEvaluationUtility::ACCURACY));
  const std::string measure(sp["PARAM_SELECTION_MEASURE"]);

  // Working copies: the caller's DATA and PARAMETERS stay as they are.
  OwnedTable data = psmeAdopt(seed != 0 ? m_data->sort(0, true) : m_data->clone());
  // Covers both ways of making the copy: a nonzero EVALUATION_SEED orders the rows by the ID
  // column, while 0 keeps the caller's row order.
  if (data.get() == nullptr) KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "Internal table sort fail!!!");
  OwnedTable parameters = psmeAdopt(m_parameters->clone());

  const std::string name = psmeFunctionName(m_functionName);
  if (name == "RANDOMFOREST") {
    randomForest(data.get(), parameters.get(), select, measure.c_str());
  } else if (name == "NBCTRAIN" || name == "SVMTRAIN") {
    // The second optional table is set without the first, a gap in the output list. The six-table
    // form has none of them and passes.
    if (name == "SVMTRAIN" && m_specified[0] == nullptr && m_specified[1] != nullptr)
      KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "Output table 2 is null");
    const PsmeTrainer trainer = findPsmeTrainer(name);
    if (!trainer) kibNotAvailable(name);
    if (name == "NBCTRAIN") {
      // The Bayes trainer gets no ID column, so HAS_ID must be cleared along with it. For SVMTRAIN
      // both the column and the HAS_ID rows stay as they are.
      data->removeColumn(0);
      psmeIdColumnRemoved(parameters.get());
    }
    PsmeCall call;
    call.allocator = &m_allocator;
    // The call carries bare pointers into the working copies, which stay owned by the handles of
    // this function until the trainer has returned.
    call.data = data.get();
    call.parameters = parameters.get();
    call.evaluation = m_evaluation;
    call.selected = m_selected;
    call.output = m_output;
    for (int i = 0; i < 3; ++i) call.specified[i] = m_specified[i];
    call.parameterSelection = select;
    trainer(call);
  } else if (name == "LOGISTICREGRESSION") {
    // Accepted by name, but it has no evaluation to run here.
    const std::vector<std::uint64_t> categories = psmeRowsNamed(parameters.get(), "CATEGORY_COL");
    // Data count as categorical when a CATEGORY_COL row exists or when a column other than the
    // last holds text; the loop stops at the first such column.
    bool categorical = !categories.empty();
    for (std::size_t c = 0; !categorical && c + 1 < data->getColumnCount(); ++c)
      categorical = data->getColumn(c)->getValueType() == KoltTypes::TYPE_STRING;
    if (categorical) {
      KibParameters<int> pmml(parameters.get());
      pmml.registerParameter("PMML_EXPORT", 0, new rangeChecker<int>(0, 2, true, true));
      // Picks which error the caller sees, since this branch ends in one either way. Categorical
      // data with PMML_EXPORT absent or 0 get this message; any other combination falls through to
      // the invalid-function error.
      if (pmml["PMML_EXPORT"] == 0)
        KIB_RAISE(ERR_KIB_INVALID_PARAMETER, "MSG",
                  "PMML_EXPORT should not be zero if data table contains categorical column");
    }
    psmeInvalidFunction(name);
  } else {
    psmeInvalidFunction(name);
  }
  KIB_TRACE(TRACE_KIB_PSME, 3) << "Information: KIBPSMEDriverPop::execute() end";
}

}  // namespace ZFN_KIB

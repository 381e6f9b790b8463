/*
 * Trains a multilayer perceptron from table data and writes the network, its training error and
 * its loss history back to tables. Both execute methods take the same path: read the parameters,
 * settle which trailing columns are targets, check the columns, let fillColInf describe the
 * coding, load the rows by that coding, run ModelTrainer and append the results. The order
 * matters, because fillColInf needs the final column order, the category flags and a table with
 * rows, while the loader and the JSON text both read the coding it leaves.
 */
#include "Classification/NeuralNetwork/MLP/MLPCreateModelDriver.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <set>

#include <KoltCommonObjects/InternalTable.h>
#include <qtk/allocator.h>

#include "Classification/NeuralNetwork/MLP/MLPModelText.h"
#include "Classification/NeuralNetwork/MLP/MLPNormalization.h"
#include "services/DataTableView.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {
namespace NN_MLP {

using KoltCommonObjects::InternalTable;

namespace {

// Upper bound in bytes that execute hands to splitStringBlock for one row of the model table.
constexpr std::uint64_t kModelPiece = 5000;

std::string nameOf(const KoltCommonObjects::ColumnBase* c) {
  return std::string(c->getName().data(), c->getName().size());
}

std::int32_t codeOf(const KoltCommonObjects::ColumnBase* c) {
  return NN::convertToColDataType(impl_kib::idTypeCode(c));
}

// Every column of DATA without NULLs.
void checkDataNulls(const InternalTable* data) {
  for (std::size_t c = 0; c < data->getColumnCount(); ++c) {
    const auto* col = data->getColumn(c);
    // A column shorter than its table counts as having NULLs too, since its missing tail has no
    // values to read.
    if (col->hasNulls() || col->size64() < data->size64()) {
      KIB_TRACE(TRACE_KIB_NEURALNETWORK, 1) << "column [" << nameOf(col) << "] has null value";
      KIB_RAISE(ERR_KIB_COMM_NULL_VALUES_IN_COL, "COL", nameOf(col));
    }
  }
}

// Callers go on to use the target count right after their check, so this must not return.
[[noreturn]] void wrongTargetNumber(const std::string& message) {
  KIB_TRACE(TRACE_KIB_NEURALNETWORK, 1) << "wrong number of target column number";
  KIB_RAISE(ERR_KIB_INVALID_PARAMETER, "MSG", message);
}

// Target column types: classification integer or text (then one-hot coded),
// regression integer or double.
void checkTargets(const InternalTable* data, std::uint64_t k, bool classification, std::vector<bool>& flags) {
  // k must not exceed m, or m - k wraps around; both callers check that first. With m = 5 and k =
  // 2 the loop visits columns 3 and 4.
  const std::uint64_t m = data->getColumnCount();
  for (std::uint64_t c = m - k; c < m; ++c) {
    const auto* col = data->getColumn(c);
    const std::int32_t code = codeOf(col);
    if (classification) {
      if (code == NN::COL_DOUBLE) {
        KIB_TRACE(TRACE_KIB_NEURALNETWORK, 1) << "unsupported discrete column data type";
        KIB_RAISE(ERR_KIB_COMM_UNSUPPORTED_COL_TYPE, "COL", nameOf(col), "",
                  std::string("unsupported discrete column data type"));
      }
      // The flag sends an integer class column into the one-hot branch of fillColInf; text is
      // coded there whatever its flag. Regression targets keep the flag false, so integer ones
      // stay numeric.
      flags[c] = true;
    } else if (code != NN::COL_INTEGER && code != NN::COL_DOUBLE) {
      KIB_TRACE(TRACE_KIB_NEURALNETWORK, 1) << "unsupported continues column data type";
      KIB_RAISE(ERR_KIB_COMM_UNSUPPORTED_COL_TYPE, "COL", nameOf(col), "",
                std::string("unsupported continues column data type"));
    }
  }
}

// A table without rows is refused: training on no rows would report a
// network of untrained weights as a success. So is a cell of an input or a
// target that is not a finite number: the network and its training error
// would all be NaN, reported as a success.
void checkTrainingCells(const InternalTable* data) {
  if (data->size64() == 0)
    KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", std::string(data->getName().data(), data->getName().size()));
  for (std::size_t c = 0; c < data->getColumnCount(); ++c) refuseNonFiniteCells(*data, c);
}

// FUNCTIONALITY, TRAINING_STYLE, NORMALIZATION, SAVE_MODEL_TYPE and
// MAX_ITERATION, read alike by both training entries.
struct TrainingStyle {
  bool batch = false;
  bool json = true;
  int maxIteration = 100;
};

// Sets classification and normalization in `coding` as a side effect and returns the rest. The
// returned braces fill TrainingStyle by position, and batch and json are both bool, so a changed
// field order would swap them without a compile error. In the three two-way switches, 0 selects
// classification, batch training and JSON.
TrainingStyle readTrainingStyle(KibParameters<int>& ints, TrainingColumns& coding) {
  ints.registerParameter("FUNCTIONALITY", 0, new rangeChecker<int>(0, 1, true, true));
  ints.registerParameter("TRAINING_STYLE", 1, new rangeChecker<int>(0, 1, true, true));
  ints.registerParameter("NORMALIZATION", 1, new rangeChecker<int>(0, 2, true, true));
  ints.registerParameter("SAVE_MODEL_TYPE", 0, new rangeChecker<int>(0, 1, true, true));
  ints.registerParameter("MAX_ITERATION", 100, new rangeChecker<int>(1, 2147483647, true, true));
  coding.classification = ints["FUNCTIONALITY"] == 0;
  coding.normalization = ints["NORMALIZATION"];
  return {ints["TRAINING_STYLE"] == 0, ints["SAVE_MODEL_TYPE"] == 0, ints["MAX_ITERATION"]};
}

// The loss history as (1-based iteration, loss) rows after the table's rows.
void writeHistory(InternalTable* table, const std::vector<double>& history) {
  // Rows are written past the current end and counted in by the resize below. A table with 2 rows
  // and a history of 3 gets rows 2 to 4 with iterations 1 to 3 and ends at 5 rows; an empty
  // history leaves the size as it was.
  const std::uint64_t first = table->size64();
  for (std::uint64_t i = 0; i < history.size(); ++i) {
    table->getColumn(0)->set(first + i, static_cast<std::int32_t>(i + 1));
    table->getColumn(1)->set(first + i, history[i]);
  }
  table->resize(first + history.size());
}

}  // namespace

std::string statisticNumber(double v) {
  char buf[64];
  // Without a precision, to_chars gives the shortest text that parses back to the same double,
  // such as 0.1, and that is well under 64 characters. It writes no terminator, hence the string
  // is built from the end pointer.
  const auto r = std::to_chars(buf, buf + sizeof(buf), v);
  return std::string(buf, r.ptr);
}

// Fills the columns, both widths and targetRanges afresh. A column takes one of three forms: text
// and flagged integer columns get a table of levels, other inputs get a scaling from the chosen
// normalization, and numeric targets keep their own scale. Needs targetCount, classification and
// normalization set, the targets in the last columns, and one flag in `categorical` per column.
void TrainingColumns::fillColInf(const InternalTable* data, const std::vector<bool>& categorical) {
  const std::unique_ptr<NN::NormalizationBase> normalizer = NN::createNormalization(normalization);
  const std::uint64_t m = data->getColumnCount(), rows = data->size64();
  const Utility::DataTableAdaptView view(data);
  columns.clear();
  columns.reserve(m);
  std::vector<double> values;
  for (std::uint64_t i = 0; i < m; ++i) {
    const auto* col = data->getColumn(i);
    ColumnInformation& info = columns.emplace_back();
    info.name = nameOf(col);
    info.dataType = codeOf(col);
    if (info.dataType == NN::COL_STRING) {
      info.isCategorical = 1;
      qtk::basic_string<char> t;
      for (std::uint64_t r = 0; r < rows; ++r) {
        if (!view.get(i, r, t)) NN::throwInternalError("get value from table failed");
        // The size before the insert is the next free code, and a value seen before changes
        // nothing. The cells b, a, b thus give b = 0 and a = 1.
        info.stringLevels.emplace(std::string(t.data(), t.size()), info.stringLevels.size());
      }
    } else if (info.dataType == NN::COL_INTEGER && categorical[i]) {
      info.isCategorical = 1;
      std::int32_t v = 0;
      for (std::uint64_t r = 0; r < rows; ++r) {
        if (!view.get(i, r, v)) NN::throwInternalError("get value from table failed");
        info.integerLevels.emplace(v, info.integerLevels.size());
      }
    } else if (i < m - targetCount) {
      // the column's values for its scaling, outside the allocator tree
      if (values.size() != rows)
        kibRequireMemory(qtk::allocator::global_allocator(), 8.0L * static_cast<long double>(rows),
                         "the values of column " + info.name + " (" + std::to_string(rows) + " rows) to scale");
      // The buffer is shared by the scaled columns, so the memory check above runs for the first
      // of them only. Its cells are overwritten before normalize sees them, so nothing of the
      // previous column carries over.
      values.resize(rows);
      for (std::uint64_t r = 0; r < rows; ++r)
        if (!view.get(i, r, values[r])) NN::throwInternalError("get value from table failed");
      NN::NormArg low, high;
      if (!normalizer->normalize(values.data(), rows, 1, low, high))
        NN::throwInternalError("normalize column [" + info.name + "] fail");
      info.norm = {low.orig, low.norm, high.orig, high.norm};
    } else {
      // The points (0, 0) and (1, 1) describe the identity scaling: a numeric target is recorded
      // in its own units.
      info.norm = {0, 0, 1, 1};
    }
  }
  inputWidth = outputWidth = 0;
  for (std::uint64_t i = 0; i < m; ++i) (i < m - targetCount ? inputWidth : outputWidth) += columns[i].width();
  targetRanges.clear();
  if (!classification)
    for (std::uint64_t i = m - targetCount; i < m; ++i) {
      // Starting from +inf and -inf, the first value replaces both ends, so 3, -1, 7 gives (-1,
      // 7). The ranges follow the order of the target columns; classification leaves the list
      // empty.
      double lo = std::numeric_limits<double>::infinity(), hi = -lo, v = 0;
      for (std::uint64_t r = 0; r < rows; ++r) {
        if (!view.get(i, r, v)) NN::throwInternalError("get value from table failed");
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
      targetRanges.emplace_back(lo, hi);
    }
}

CreateModelDriver::CreateModelDriver(InternalTable* data, InternalTable* params, InternalTable* model,
                                     InternalTable* trainingLog, InternalTable* statistic, InternalTable* selParams,
                                     tulm::ZFNProgressIndicator* progress, qtk::allocator& allocator)
    : m_model(model),
      m_trainingLog(trainingLog),
      m_statistic(statistic),
      m_selParams(selParams),
      m_progress(progress),
      m_allocator(allocator) {
  // The tables are checked before the two clones are made, so a refused call costs no copy. In a
  // pattern one letter stands for one column: execute writes an int and a double to the "Id" log,
  // and an int and a text to the "IS" model.
  KIB_TRACE(TRACE_KIB_NEURALNETWORK, 3) << "begin checkTableType ...";
  TableVerifier verifier("[IdS]+");
  verifier.verify(data);
  verifier.setRegExp("SIdS");
  verifier.verify(params);
  verifier.setRegExp("IS");
  verifier.verify(model);
  verifier.setRegExp("Id");
  verifier.verify(trainingLog);
  verifier.setRegExp("SS");
  verifier.verify(statistic);
  // Null means there is no table for search results; execute then skips the search even if a
  // resampling method is set.
  if (selParams != nullptr) {
    verifier.setRegExp("SIdS");
    verifier.verify(selParams);
  }
  checkDataNulls(data);
  KIB_TRACE(TRACE_KIB_NEURALNETWORK, 3) << "... end checkTableType";
  // The ID is removed and the targets are moved on a copy; a search
  // rewrites a copy of the parameters.
  m_data.adopt(data->clone());
  m_params.adopt(params->clone());
}

void CreateModelDriver::execute() {
  InternalTable* data = m_data.get();
  InternalTable* params = m_params.get();
  {
    KibParameters<int> ints(params);
    const TrainingStyle style = readTrainingStyle(ints, m_coding);
    m_batch = style.batch;
    m_json = style.json;
    m_maxIteration = style.maxIteration;
  }
  m_threads = ModelInternalTableAdapter::readThreadNum(params);
  m_search = CV::getParameters(params, nullptr);

  std::string idName;
  bool hasId = false;
  {
    KibParameters<int> ints(params);
    ints.registerParameter("HAS_ID", 0, new rangeChecker<int>(0, 1, true, true));
    if (ints["HAS_ID"] == 1 && data->getColumnCount() > 0) {
      idName = nameOf(data->getColumn(0));
      // Removing the ID shifts the other columns one to the left, so the column count and the name
      // lookups below must come after it. Its name is kept to tell a target that names the ID from
      // a name that matches no column.
      data->removeColumn(0);
      hasId = true;
    }
  }
  const std::uint64_t m = data->getColumnCount();
  std::uint64_t k = 0;
  KibParameters<qtk::basic_string<char>> texts(params);
  if (texts.getArgValues("DEPENDENT_VARIABLE")) {
    std::set<std::uint64_t> targets;
    for (const auto& v : texts.getParameterVec("DEPENDENT_VARIABLE")) {
      const std::string name(v.data(), v.size());
      if (hasId && name == idName) {
        KIB_TRACE(TRACE_KIB_NEURALNETWORK, 1) << "ID cannot be dependent variable";
        KIB_RAISE(ERR_KIB_INVALID_PARAMETER, "MSG", name + " is ID and cannot be dependent variable");
      }
      const std::size_t index = data->findColumnIndex(name);
      // Names that match no column are passed over, and the set merges repeated names, so k counts
      // distinct target columns.
      if (index != InternalTable::npos) targets.insert(index);
    }
    k = targets.size();
    // Targets go to the end from the highest index down. With m = 5 and targets 1 and 4, column 4
    // swaps with itself and column 1 goes to position 3. In ascending order, 1 would first swap
    // with 4, and the second step would then move the wrong column.
    std::uint64_t i = 1;
    for (auto it = targets.rbegin(); it != targets.rend(); ++it, ++i)
      if (i <= m) data->swapColumns(*it, m - i);
    // At least one column must stay as input, and classification takes exactly one target.
    if (k == 0 || k >= m || (m_coding.classification && k != 1))
      wrongTargetNumber("wrong number of target column number");
  } else {
    if (m <= 1) wrongTargetNumber("wrong number of target column number");
    k = 1;
  }
  m_coding.targetCount = k;
  std::vector<bool> flags(m, false);
  // Category names are looked up after the swaps, so an index found here is a final position. Only
  // integer inputs take the flag: text is coded anyway, and a double column or a target named here
  // is left as it is.
  if (texts.getArgValues("CATEGORICAL_VARIABLE"))
    for (const auto& v : texts.getParameterVec("CATEGORICAL_VARIABLE")) {
      const std::size_t index = data->findColumnIndex(std::string_view(v.data(), v.size()));
      if (index != InternalTable::npos && index < m - k && codeOf(data->getColumn(index)) == NN::COL_INTEGER)
        flags[index] = true;
    }
  checkTargets(data, k, m_coding.classification, flags);
  checkTrainingCells(data);
  m_coding.fillColInf(data, flags);

  const Utility::DataTableAdaptView view(data);
  if (m_search.resamplingMethod != 0 && m_selParams != nullptr) {
    bool timedOut = false, found = false;
    runPrmSlc(view, timedOut, found);
    // A search that timed out or reports nothing found ends the call here, before this method
    // writes to the model, log or statistic tables.
    if (timedOut || !found) return;
  }

  // The loader reads the cells by the column descriptions, so m_coding.columns must still match
  // the column order of the view.
  const RowData rows = DataLoader(m_allocator).load(view, m_coding.columns.data());
  ModelTrainer::Args args{m_coding.inputWidth, m_coding.outputWidth, m_batch,
                          static_cast<std::uint64_t>(m_maxIteration), m_coding.targetRanges};
  double finalError = 0;
  std::vector<double> history;
  bool converged = true;
  const qtk::smart_ptr<Model> model =
      ModelTrainer(m_allocator)(rows, params, args, m_threads, &finalError, &history, &converged);

  // Two rows are appended, the status at n and the error at n + 1. The error goes out as text
  // because the statistic table has two text columns.
  std::uint64_t n = m_statistic->size64();
  m_statistic->getColumn(0)->set(n, std::string_view("solution status"));
  m_statistic->getColumn(1)->set(
      n, std::string_view(converged ? "Converged" : "Convergence not reached after maximum number of iterations"));
  m_statistic->getColumn(0)->set(n + 1, std::string_view("ERROR"));
  m_statistic->getColumn(1)->set(n + 1, statisticNumber(finalError));
  m_statistic->resize(n + 2);

  writeHistory(m_trainingLog, history);

  if (m_json) {
    const std::string text = serializeToJson(*model, m_coding.columns, k, m_coding.classification);
    std::uint64_t row = m_model->size64();
    qtk::basic_string<char> block;
    // splitStringBlock returns how much it took, and start moves on by that until the text is used
    // up. A text of 12,000 bytes cut at the full piece size gives rows of 5,000, 5,000 and 2,000
    // bytes. The number in column 0 is the table position plus one, so it continues after existing
    // rows.
    for (unsigned start = 0; start < text.size(); ++row) {
      start += splitStringBlock(text, block, start, static_cast<unsigned>(kModelPiece));
      m_model->getColumn(0)->set(row, static_cast<std::int32_t>(row + 1));
      m_model->getColumn(1)->set(row, block);
    }
    m_model->resize(row);
  }
}

// Keeps the table pointers as passed, without cloning. The targets are the last columns by
// position, so execute has no column to move.
CreateModelDriver_old::CreateModelDriver_old(InternalTable* data, InternalTable* params, InternalTable* results,
                                             InternalTable* model, InternalTable* iterations, qtk::allocator& allocator)
    : m_data(data),
      m_params(params),
      m_results(results),
      m_model(model),
      m_iterations(iterations),
      m_allocator(allocator) {}

void CreateModelDriver_old::execute() {
  KIB_TRACE(TRACE_KIB_NEURALNETWORK, 3) << "begin checkTableType ...";
  TableVerifier verifier("[IdS]+");
  verifier.verify(m_data);
  verifier.setRegExp("SIdS");
  verifier.verify(m_params);
  verifier.setRegExp("Sd");
  verifier.verify(m_results);
  verifier.setRegExp("SS");
  verifier.verify(m_model);
  // The iteration table is optional; without it the trainer gets a null history pointer and no
  // history is written.
  if (m_iterations != nullptr) {
    verifier.setRegExp("Id");
    verifier.verify(m_iterations);
  }
  checkDataNulls(m_data);
  KIB_TRACE(TRACE_KIB_NEURALNETWORK, 3) << "... end checkTableType";

  KibParameters<int> ints(m_params);
  const TrainingStyle style = readTrainingStyle(ints, m_coding);
  const bool batch = style.batch;
  // No PMML form of a network exists: such a model could never score.
  if (!style.json)
    KIB_RAISE(ERR_KIB_COMM_PARAMETER_INVALID, "VAL", "1", "PARA", "SAVE_MODEL_TYPE", "APPEND",
              "Networks are saved as JSON models only (SAVE_MODEL_TYPE 0).");
  const int maxIteration = style.maxIteration;
  ints.registerParameter("TARGET_COLUMN_NUM", 1);
  const std::uint64_t m = m_data->getColumnCount();
  // Classification has one target whatever TARGET_COLUMN_NUM says. For regression the count must
  // leave an input column: with m = 5, the values 1 to 4 pass.
  const int target = m_coding.classification ? 1 : ints["TARGET_COLUMN_NUM"];
  if (target < 1 || static_cast<std::uint64_t>(target) >= m) wrongTargetNumber("value of TARGET_COLUMN_NUMis invalid");
  const auto k = static_cast<std::uint64_t>(target);
  m_coding.targetCount = k;
  ints.registerParameter("THREAD_NUMBER", 1, new rangeChecker<int>(1, 512, true, true));
  const auto threads = static_cast<std::uint64_t>(ints["THREAD_NUMBER"]);
  std::vector<bool> flags(m, false);
  // Column numbers count from 0, and c + k < m keeps the flag to inputs: with m = 5 and k = 2,
  // columns 0 to 2 qualify. Other numbers and columns that are not integer are skipped without an
  // error.
  if (ints.getArgValues("CATEGORY_COL"))
    for (const int c : ints.getParameterVec("CATEGORY_COL"))
      if (c >= 0 && static_cast<std::uint64_t>(c) + k < m && codeOf(m_data->getColumn(c)) == NN::COL_INTEGER)
        flags[static_cast<std::size_t>(c)] = true;
  checkTargets(m_data, k, m_coding.classification, flags);
  checkTrainingCells(m_data);
  m_coding.fillColInf(m_data, flags);
  // An unusable output function is refused here, before any row is loaded or trained on.
  ints.registerParameter("OUTPUT_LAYER_ACTIVE_FUNC");
  if (NN::toFunctionType(ints["OUTPUT_LAYER_ACTIVE_FUNC"]) == NN::FUNCTION_NONE)
    KIB_RAISE(ERR_KIB_INVALID_PARAMETER, "MSG", "OUTPUT_LAYER_ACTIVE_FUNC is invalid");

  const Utility::DataTableAdaptView view(m_data);
  const RowData rows = DataLoader(m_allocator).load(view, m_coding.columns.data());
  std::vector<double> history;
  double finalError = 0;
  ModelTrainer::Args args{m_coding.inputWidth, m_coding.outputWidth, batch, static_cast<std::uint64_t>(maxIteration),
                          m_coding.targetRanges};
  const qtk::smart_ptr<Model> model = ModelTrainer(m_allocator)(rows, m_params, args, threads, &finalError,
                                                                m_iterations != nullptr ? &history : nullptr, nullptr);
  const std::uint64_t r0 = m_results->size64();
  m_results->getColumn(0)->set(r0, std::string_view("ERROR"));
  m_results->getColumn(1)->set(r0, finalError);
  m_results->resize(r0 + 1);
  if (m_iterations != nullptr) writeHistory(m_iterations, history);
  const std::string text = serializeToJson(*model, m_coding.columns, k, m_coding.classification);
  const std::uint64_t row = m_model->size64();
  m_model->getColumn(0)->set(row, std::string_view("JSON"));
  m_model->getColumn(1)->set(row, std::string_view(text));
  m_model->resize(row + 1);
}

}  // namespace NN_MLP
}  // namespace ZFN_KIB

/*
 * Scores a data table with a linear model as one matrix product, design matrix times coefficient
 * vector. The predictor checks the tables, fills missing values if the model carries rules for
 * them, and lays the design matrix out column by column in one block. An indexed model matches
 * data columns by position, a named one by column name and category level. In both cases column j
 * of the block must belong to entry j of the coefficient vector, with the intercept at 0. The
 * registration at the end ties the model and predictor factories to one algorithm id.
 */
#include "Utilities/EigenCommon/EigenCommon.h"

#include "Regression/LinearRegression/LRForecastWithStateModel.h"

#include <KoltCommonObjects/InternalTable.h>
#include <KoltTypes/KoltTypes.h>
#include <qtk/smartptr_handle.h>

#include "Classification/LogisticRegression/LogisticRegressionPredictionWithStateModel.h"
#include "Regression/LinearRegression/LRForecastStateModel.h"
#include "Regression/RegressionLiteral.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "StateEnabledFunctions/MVHCommon.h"
#include "Utilities/Matrix/EigenMatrixVectorOperation.h"

namespace ZFN_KIB {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace {

using LrPredictValues = std::vector<double, qtk::stl_allocator<double>>;

std::string lrPredictName(const qtk::string& s) { return std::string(s.data(), s.size()); }

// Gives a cell the text form in which levels are compared: integer 7 matches the level "7" but not
// "07". The caller admits only INT and STRING columns.
std::string lrCellText(const ColumnBase* col, std::uint64_t r) {
  std::string text;
  if (col->getValueType() == KoltTypes::TYPE_INT) {
    std::int32_t v = 0;
    col->get(r, v);
    return std::to_string(v);
  }
  col->get(r, text);
  return text;
}

// The design matrix (column-major, column 0 the intercept) and its
// coefficients for a model by name: one column per numeric coefficient and
// one indicator column per level coefficient. A coefficient whose column is
// not in the data is an error: scoring without it would report the sum of
// the other terms as the model's prediction.
void lrNamedDesign(const InternalTable* data, const RegressionStateModel& record, LrPredictValues& block,
                   std::vector<double>& beta) {
  // Expects `block` to hold the n ones of the intercept column already and `beta` to be empty;
  // both then grow together.
  const std::uint64_t n = data->size64();
  const auto intercept = record.coefficientMap.find(RegressionLiteral::INTERCEPT);
  // A model without an intercept gets 0 here, which cancels the column of ones.
  beta.push_back(intercept == record.coefficientMap.end() ? 0.0 : intercept->second);
  const std::string delimit(RegressionLiteral::DELIMIT);
  // Column 0 is left out because it is the ID, so a coefficient of that name counts as missing.
  // When names repeat, emplace keeps the first column.
  std::map<std::string, const ColumnBase*> columns;
  for (std::size_t c = 1; c < data->getColumnCount(); ++c)
    columns.emplace(lrPredictName(data->getColumn(c)->getName()), data->getColumn(c));
  const auto column = [&](const std::string& name) {
    const auto it = columns.find(name);
    if (it == columns.end())
      KIB_RAISE(ERR_KIB_LOGIC_ERROR, "MSG", "the model's feature " + name + " is not a column of the data table");
    return it->second;
  };
  // Categorical columns in the table's order: type check and unseen values
  // first, so the first such column of the table is the one named.
  std::map<std::string, std::vector<std::string>> cells;
  for (std::size_t c = 1; c < data->getColumnCount(); ++c) {
    const std::string name = lrPredictName(data->getColumn(c)->getName());
    const auto categorical = record.categoricalLevels.find(name);
    // A repeated name is skipped, in line with the lookup above, which resolves to the first
    // column of that name.
    if (categorical == record.categoricalLevels.end() || cells.count(name) != 0) continue;
    const auto& levels = categorical->second;
    const ColumnBase* col = column(name);
    const int code = col->getValueType();
    if (code != KoltTypes::TYPE_INT && code != KoltTypes::TYPE_STRING)
      KIB_RAISE(ERR_KIB_LOGIC_ERROR, "MSG",
                name + " is not a INT or STRING column, cannot be treated as a categorical column");
    auto& values = cells[name];
    values.reserve(n);
    for (std::uint64_t r = 0; r < n; ++r) {
      values.push_back(lrCellText(col, r));
      // An unseen value would leave all indicators of this feature at 0, and the row would be
      // scored as if the feature contributed nothing; it is refused instead.
      if (levels.count(values.back()) == 0)
        KIB_RAISE(ERR_KIB_LOGIC_ERROR, "MSG", name + " has items that do not exist in the training data");
    }
  }
  // a categorical feature the data lacks
  for (const auto& categorical : record.categoricalLevels) column(categorical.first);
  // Each pass adds n cells to the block and one value to beta, in the map's name order. With n = 3
  // the intercept fills cells 0 to 2, the next coefficient 3 to 5 and the one after it 6 to 8.
  for (const auto& [name, value] : record.coefficientMap) {
    if (name == RegressionLiteral::INTERCEPT) continue;
    const std::size_t at = block.size();
    block.resize(at + n, 0.0);
    // Only the part before the first delimiter is looked up as a categorical column. If it is not
    // one, the whole name is taken as a numeric column, so a numeric column may have the delimiter
    // in its name.
    const std::size_t cut = name.find(delimit);
    const auto cat = cut == std::string::npos ? cells.end() : cells.find(name.substr(0, cut));
    if (cat != cells.end()) {
      // Everything after the first delimiter is the level, further delimiters included. For the
      // level red, the cells red, blue, red give 1, 0, 1; the zeros come from the resize above.
      const std::string level = name.substr(cut + delimit.size());
      for (std::uint64_t r = 0; r < n; ++r)
        if (cat->second[r] == level) block[at + r] = 1.0;
    } else {
      const ColumnBase* col = column(name);
      if (KoltTypes::isTextCode(col->getValueType()))
        KIB_RAISE(ERR_KIB_LOGIC_ERROR, "MSG", name + " is a text column without levels in the model");
      for (std::uint64_t r = 0; r < n; ++r) col->get(r, block[at + r]);
    }
    beta.push_back(value);
  }
}

}  // namespace

void LRForecastWithStateModel::predict(KIBTableList& inputs, InternalTable* parameters, const KIBTableList& outputs) {
  KIB_TRACE(TRACE_KIB_LR, 3) << "LRForecastWithStateModel::predict BEGIN";
  InternalTable* input = inputs.at(0);
  InternalTable* result = outputs.at(0);
  // One verifier serves three tables, so each setRegExp must directly precede the verify it is
  // meant for.
  TableVerifier verifier("[IS][IdS]+");
  verifier.verify(input);
  verifier.setRegExp("SIdS");
  verifier.verify(parameters);
  verifier.setRegExp("[IS][Id]");
  verifier.verify(result);
  std::uint32_t threads = 1;
  LogisticRegressionPredictionWithStateModel::getParameter(parameters, threads);
  // The predictor holds its model through the base class; a model of another algorithm yields null
  // here and is refused before its record is read.
  const auto* model = dynamic_cast<const LRForecastStateModel*>(m_model.get());
  if (model == nullptr) KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "the kept model is not a linear regression model");
  const RegressionStateModel& record = model->record;

  // Imputation works on a private copy: the caller's table stays as it is.
  qtk::smartptr_handle<InternalTable> copy;
  // Scoring reads through this pointer. The handle is declared outside the block below because the
  // pointer may refer to the copy until the IDs are written at the end.
  const InternalTable* data = input;
  if (!record.missingValueModel.empty()) {
    copy.adopt(input->clone());
    MVHCommon::imputeMissingValueWithModel(copy.get(), qtk::string(record.missingValueModel), static_cast<int>(threads),
                                           m_allocator);
    data = copy.get();
  }
  const std::uint64_t n = data->size64();
  const std::string inputName = lrPredictName(input->getName());
  if (n == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", inputName);
  // Runs after the imputation, so a model with missing-value rules can accept input with nulls,
  // while nulls that are still present stop the forecast.
  impl_kib::checkNulls(data, inputName);

  if (record.categoricalLevels.empty()) {
    KIB_TRACE(TRACE_KIB_LR, 3) << "No categorical column needs to be transformed ";
  } else {
    KIB_TRACE(TRACE_KIB_LR, 3) << "start to transform data ";
  }
  // the design matrix, its intercept column first, and the predictions, in
  // the predictor's allocator
  const std::size_t designColumns =
      record.form == RegressionStateModel::FORM_INDEXED ? data->getColumnCount() : 1 + record.coefficientMap.size();
  // Eight bytes per double for the design matrix plus one more column for the predictions:
  // 1,000,000 rows and 10 design columns ask for 88,000,000 bytes. The product is taken in long
  // double so that it cannot wrap around as an integer would.
  kibRequireMemory(m_allocator, 8.0L * static_cast<long double>(n) * static_cast<long double>(designColumns + 1),
                   "the design matrix of " + std::to_string(n) + " rows");
  LrPredictValues block{qtk::stl_allocator<double>(m_allocator)};
  // Reserving the full size keeps the later resizes from reallocating, which would need old and
  // new block at once, beyond the amount just checked. For a named model whose map includes the
  // intercept this is one column more than gets used.
  block.reserve(n * designColumns);
  block.assign(n, 1.0);
  std::vector<double> beta;
  if (record.form == RegressionStateModel::FORM_INDEXED) {
    const std::size_t m = data->getColumnCount();
    // The intercept takes the place of the ID column, so both counts must be equal: an ID and
    // three features make m = 4 and need four coefficients. The error reports the feature count,
    // here 3.
    if (record.coefficients.size() != m)
      KIB_RAISE(ERR_KIB_CLASSIFY_VARNUM_FORECAST, "VAR_NUM", static_cast<int>(m - 1));
    for (std::size_t c = 1; c < m; ++c) {
      const ColumnBase* col = data->getColumn(c);
      if (KoltTypes::isTextCode(col->getValueType()))
        KIB_RAISE(ERR_KIB_INVALID_COLUMN_TYPE, "VAL",
                  lrPredictName(col->getName()) + " is a text column; an indexed model takes numeric columns only");
      // Data column c lands in design column c, which is what pairs it with coefficient c.
      const std::size_t at = block.size();
      block.resize(at + n);
      for (std::uint64_t r = 0; r < n; ++r) col->get(r, block[at + r]);
    }
    beta = record.coefficients;
  } else {
    lrNamedDesign(data, record, block, beta);
  }

  // The maps are views on the vectors, not copies, so neither vector may be resized from here on.
  // Eigen's default column-major layout matches the way the block was filled.
  const auto p = static_cast<Eigen::Index>(beta.size());
  const Eigen::Map<const Eigen::MatrixXd> X(block.data(), static_cast<Eigen::Index>(n), p);
  const Eigen::Map<const Eigen::VectorXd> b(beta.data(), p);
  LrPredictValues predictions(n, 0.0, qtk::stl_allocator<double>(m_allocator));
  Eigen::Map<Eigen::VectorXd> z(predictions.data(), static_cast<Eigen::Index>(n));
  // Writes through z straight into `predictions`. A row (1, 2, 3) with coefficients (0.5, 1, -2)
  // gives 0.5 + 2 - 6 = -3.5.
  eigen_matrix_impl::matrixProduct(X, b, z, threads, &m_allocator);

  // The result takes exactly n rows in the order of the data, so prediction r stands beside the ID
  // of row r.
  result->resize(n);
  for (std::size_t c = 0; c < result->getColumnCount(); ++c) result->getColumn(c)->resize(n);
  if (!data->getColumn(0)->writeTo(0, n, *result->getColumn(0), 0)) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR);
  for (std::uint64_t r = 0; r < n; ++r) result->getColumn(1)->set(r, z[static_cast<Eigen::Index>(r)]);
  KIB_TRACE(TRACE_KIB_LR, 3) << "LRForecastWithStateModel::predict END";
}

namespace {

qtk::smart_ptr<PredictionModel> makeLinearRegressionModel(qtk::allocator& a, bool) {
  return qtk::make_smart<LRForecastStateModel>(a, a);
}

// Takes the model as its base type; whether it is a linear regression model is checked only in
// predict.
qtk::smart_ptr<PredictorWithModel> makeLinearRegressionPredictor(qtk::allocator& a, qtk::smart_ptr<PredictionModel> m,
                                                                 bool) {
  return qtk::make_smart<LRForecastWithStateModel>(a, a, m);
}

}  // namespace

}  // namespace ZFN_KIB

// The id has to equal kLinearRegressionAlgorithm, which the model passes to its base class. The
// names are fully qualified because the macro stands outside the namespace.
KIB_REGISTER_STATE_ALGORITHM(16, ZFN_KIB::makeLinearRegressionModel, ZFN_KIB::makeLinearRegressionPredictor);

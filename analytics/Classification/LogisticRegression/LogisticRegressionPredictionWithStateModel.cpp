/*
 * Scores a data table with a kept logistic-regression model and writes id, probability and class
 * per row. predict checks the table shapes, fills missing values if the model carries an
 * imputation model, and builds a column-major design matrix together with a matching coefficient
 * vector. Their product gives the linear predictors, which become probabilities and labels.
 * Coefficients are matched to columns by position or by name, depending on the model's table
 * layout. The registration at the end connects the model and predictor factories to the state
 * framework.
 */
#include "Utilities/EigenCommon/EigenCommon.h"

#include "Classification/LogisticRegression/LogisticRegressionPredictionWithStateModel.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <set>

#include <KoltCommonObjects/InternalTable.h>
#include <KoltTypes/KoltTypes.h>
#include <qtk/smartptr_handle.h>
#include <qtk/throw.h>

#include "Classification/LogisticRegression/LogisticRegressionStateModel.h"
#include "Classification/LogisticRegression/LogROptions.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"
#include "StateEnabledFunctions/MVHCommon.h"
#include "Utilities/Matrix/EigenMatrixVectorOperation.h"

namespace ZFN_KIB {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace {

// Tells whether a parameter was given at all, which a registered default would hide. Rows whose
// name cannot be read are passed over.
bool logrPredictHasRow(const InternalTable* params, std::string_view name) {
  std::string s;
  for (std::uint64_t r = 0; r < params->size64(); ++r)
    if (params->getColumn(0)->get(r, s) && s == name) return true;
  return false;
}

std::string logrPredictName(const InternalTable* t) { return std::string(t->getName().data(), t->getName().size()); }

// Raises on a missing key instead of inserting a default, and returns a reference into the map,
// valid only while the model lives.
template <class Map>
const typename Map::mapped_type& logrLookup(const Map& map, std::string_view key) {
  const auto it = map.find(key);
  if (it == map.end()) qtk::impl::throw_out_of_range(__FILE__, __LINE__, "key does not exist in the map");
  return it->second;
}

}  // namespace

void LogisticRegressionPredictionWithStateModel::getParameter(const InternalTable* params, std::uint32_t& threads) {
  // THREAD_RATIO wins over THREAD_NUMBER when both are given. On 8 cores a ratio of 0.3 gives
  // ceil(2.4) = 3 threads; a ratio outside (0, 1] leaves one thread.
  if (logrPredictHasRow(params, "THREAD_RATIO")) {
    threads = 1;
    KibParameters<double> dp(params);
    dp.registerParameter("THREAD_RATIO", 0.0);
    const double r = dp["THREAD_RATIO"];
    if (r > 0 && r <= 1) threads = static_cast<std::uint32_t>(std::ceil(std::max(1, getSysNumsCore()) * r));
    return;
  }
  KibParameters<int> ip(params);
  ip.registerParameter("THREAD_NUMBER", 1, new rangeChecker<int>(1, 512, true, true));
  threads = static_cast<std::uint32_t>(ip["THREAD_NUMBER"]);
}

void LogisticRegressionPredictionWithStateModel::predict(KIBTableList& dataTables, InternalTable* params,
                                                         const KIBTableList& resultTables) {
  InternalTable* input = dataTables.at(0);
  InternalTable* output = resultTables.at(0);
  // An id column must be followed by at least one feature column, so m below is at least 1.
  TableVerifier verifier("[IS][IdS]+");
  verifier.verify(input);
  verifier.setRegExp("SIdS");
  verifier.verify(params);
  verifier.setRegExp("[IS][Id][IS]");
  verifier.verify(output);
  std::uint32_t threads = 1;
  getParameter(params, threads);
  // The pointer form of the cast yields null for another kind of model, which is then reported as
  // an error.
  const auto* model = dynamic_cast<const LogisticRegressionStateModel*>(m_model.get());
  if (model == nullptr) KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "the kept model is not a logistic regression model");

  // The caller's table is never changed: imputation works on a copy.
  qtk::smartptr_handle<InternalTable> copy;
  const InternalTable* data = input;
  if (!model->missingValueModel.empty()) {
    copy.adopt(input->clone());
    MVHCommon::imputeMissingValueWithModel(copy.get(), qtk::string(model->missingValueModel), static_cast<int>(threads),
                                           m_allocator);
    data = copy.get();
  }
  const std::uint64_t n = data->size64();
  if (n == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", logrPredictName(input));
  if (params->size64() == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", logrPredictName(params));
  // Must come after imputation: nulls the model can fill are gone by now, and those that remain
  // are refused under the name of the caller's table.
  impl_kib::checkNulls(data, logrPredictName(input));

  const std::size_t m = data->getColumnCount() - 1;
  // Indexed by data column, so entry 0, the id, stays unset.
  qtk::vector<char> flags(m + 1, 0, qtk::stl_allocator<char>(m_allocator));
  KibParameters<qtk::string> sp(params);
  if (sp.registerParameterVec("CATEGORICAL_VARIABLE")) {
    std::set<std::string> names;
    for (const auto& s : sp.getParameterVec("CATEGORICAL_VARIABLE")) names.emplace(s.data(), s.size());
    for (std::size_t j = 1; j <= m; ++j) {
      const auto* col = data->getColumn(j);
      // A listed column that is not an integer is left as it is; text columns are flagged further
      // down whatever the parameters say.
      if (col->getValueType() == KoltTypes::TYPE_INT &&
          names.count(std::string(col->getName().data(), col->getName().size())))
        flags[j] = true;
    }
  } else if (params->getColumnCount() >= 2) {
    // Read only when CATEGORICAL_VARIABLE is absent. The value counts feature columns from 1,
    // which equals the table index because the id is column 0: a value of 2 flags the second
    // feature. Numbers out of range and non-integer columns are ignored, but a value that cannot
    // be read raises with its row counted from 1.
    kibTraceParameterLookup("CATEGORY_COL", 1, params);
    std::string name;
    for (std::uint64_t r = 0; r < params->size64(); ++r) {
      if (!params->getColumn(0)->get(r, name) || name != "CATEGORY_COL") continue;
      std::int32_t v = 0;
      if (!params->getColumn(1)->get(r, v)) {
        const auto& pn = params->getColumn(1)->getName();
        KIB_RAISE(ERR_KIB_PREPROCESS_PARAM_INVALID, "COL", std::string(pn.data(), pn.size()), "ROW",
                  static_cast<int>(r + 1));
      }
      if (v >= 1 && static_cast<std::size_t>(v) <= m &&
          data->getColumn(static_cast<std::size_t>(v))->getValueType() == KoltTypes::TYPE_INT)
        flags[static_cast<std::size_t>(v)] = true;
    }
  }
  for (std::size_t j = 1; j <= m; ++j)
    if (data->getColumn(j)->getValueType() == KoltTypes::TYPE_STRING) flags[j] = true;

  // the design matrix (the intercept column and at most one column per
  // data column) and the linear predictors, in the predictor's allocator
  kibRequireMemory(m_allocator, 8.0L * static_cast<long double>(n) * static_cast<long double>(m + 2),
                   "the design matrix of " + std::to_string(n) + " rows");
  std::vector<double, qtk::stl_allocator<double>> block{qtk::stl_allocator<double>(m_allocator)};
  // Room for the largest case up front, so appending columns does not reallocate the block.
  block.reserve(n * (m + 1));
  block.assign(n, 1.0);
  qtk::vector<double> beta{qtk::stl_allocator<double>(m_allocator)};
  beta.reserve(m + 1);
  auto appendColumn = [&](const ColumnBase* col) {
    const std::size_t at = block.size();
    block.resize(at + n);
    for (std::uint64_t r = 0; r < n; ++r) col->get(r, block[at + r]);
  };
  if (model->tableLayout == LogisticRegressionStateModel::LAYOUT_INDEX) {
    // This layout has one coefficient per position and no place for levels, so the mere presence
    // of a category parameter, or any text column, is refused.
    bool categorical = logrPredictHasRow(params, "CATEGORY_COL") || logrPredictHasRow(params, "CATEGORICAL_VARIABLE");
    for (std::size_t j = 1; j <= m; ++j) categorical |= data->getColumn(j)->getValueType() == KoltTypes::TYPE_STRING;
    if (categorical) KIB_RAISE(ERR_KIB_CLASSIFY_CATEGORYUSEPMML);
    for (std::size_t j = 1; j <= m; ++j) appendColumn(data->getColumn(j));
    beta.assign(model->coefficientVector.begin(), model->coefficientVector.end());
  } else {
    // By name: each appended column pushes its own coefficient, so block and beta grow in step,
    // starting with the intercept.
    beta.push_back(logrLookup(model->coefficientMap, LOGR::INTERCEPT));
    for (std::size_t j = 1; j <= m; ++j) {
      const ColumnBase* col = data->getColumn(j);
      const std::string name(col->getName().data(), col->getName().size());
      const bool inLevels = model->levelCoefficientMap.count(std::string_view(name)) != 0;
      const bool inCoefficients = model->coefficientMap.count(std::string_view(name)) != 0;
      // A data column the model does not know adds nothing to the prediction and is no error.
      if (!inLevels && !inCoefficients) continue;
      if (!flags[j]) {
        if (!inCoefficients) continue;
        appendColumn(col);
        beta.push_back(logrLookup(model->coefficientMap, name));
        continue;
      }
      // A categorical column known to the model only as a numeric one raises here.
      const auto& levels = logrLookup(model->levelCoefficientMap, name);
      const std::size_t at = block.size();
      block.resize(at + n, 0.0);
      const bool integer = col->getValueType() == KoltTypes::TYPE_INT;
      std::string text;
      for (std::uint64_t r = 0; r < n; ++r) {
        if (integer) {
          std::int32_t v = 0;
          col->get(r, v);
          text = std::to_string(v);
        } else {
          col->get(r, text);
          if (text.empty()) text = LOGR::EMPTY_STRING;
        }
        const auto it = levels.find(std::string_view(text));
        // The level's coefficient goes straight into the matrix and its beta is 1, so one column
        // replaces a set of indicator columns. A level with coefficient 0.7 contributes 0.7 * 1; a
        // level the model has not seen contributes 0.
        block[at + r] = it == levels.end() ? 0.0 : it->second;
      }
      beta.push_back(1.0);
    }
  }
  // n is not zero here, since empty tables were refused above. In the positional layout this
  // catches a wrong number of features: 3 features need exactly 4 coefficients, the intercept
  // included.
  const std::size_t p = block.size() / n;
  if (p != beta.size()) KIB_RAISE(ERR_KIB_CLASSIFY_VARNUM_FORECAST, "VAR_NUM", static_cast<int>(m));
  // These maps view block and beta directly, so neither may be resized from here on.
  const Eigen::Map<const Eigen::MatrixXd> X(block.data(), static_cast<Eigen::Index>(n), static_cast<Eigen::Index>(p));
  const Eigen::Map<const Eigen::VectorXd> b(beta.data(), static_cast<Eigen::Index>(p));
  std::vector<double, qtk::stl_allocator<double>> predictors(n, 0.0, qtk::stl_allocator<double>(m_allocator));
  Eigen::Map<Eigen::VectorXd> z(predictors.data(), static_cast<Eigen::Index>(n));
  eigen_matrix_impl::matrixProduct(X, b, z, threads, &m_allocator);

  std::string class0, class1;
  // Giving either class map makes both necessary; a failed read of one is reported under its own
  // parameter name.
  const bool mapped = logrPredictHasRow(params, "CLASS_MAP0") || logrPredictHasRow(params, "CLASS_MAP1");
  if (mapped) {
    qtk::string v;
    try {
      getStringArgValue(v, "CLASS_MAP0", params);
    } catch (const qtk::exception&) {
      KIB_RAISE(ERR_KIB_CLASSIFY_INVALID_VALUE, "APPEND", "The value of the parameter should be CLASS_MAP0.");
    }
    class0.assign(v.data(), v.size());
    try {
      getStringArgValue(v, "CLASS_MAP1", params);
    } catch (const qtk::exception&) {
      KIB_RAISE(ERR_KIB_CLASSIFY_INVALID_VALUE, "APPEND", "The value of the parameter should be CLASS_MAP1.");
    }
    class1.assign(v.data(), v.size());
  }

  ColumnBase* probability = output->getColumn(1);
  ColumnBase* label = output->getColumn(2);
  const bool textLabel = label->getValueType() == KoltTypes::TYPE_STRING;
  // An integer class column holds class maps that are whole numbers; texts
  // it cannot hold are refused, not written as NULL.
  std::int32_t intClass[2] = {0, 1};
  if (mapped && !textLabel) {
    const std::string* maps[2] = {&class0, &class1};
    for (int k = 0; k < 2; ++k) {
      char* end = nullptr;
      const long v = std::strtol(maps[k]->c_str(), &end, 10);
      // The whole text must be a number within 32 bits: "12" passes, "7a" and an empty text are
      // refused. This runs before the output is resized, so a refusal leaves the result table
      // untouched.
      if (maps[k]->empty() || *end != '\0' || v < INT32_MIN || v > INT32_MAX)
        KIB_RAISE(ERR_KIB_INVALID_COLUMN_TYPE, "VAL",
                  "column " + std::string(label->getName().c_str()) + " of the result table is " +
                      (label->getValueType() == KoltTypes::TYPE_INT ? "INTEGER" : "not a text column") +
                      " and cannot hold the class \"" + *maps[k] + "\" of CLASS_MAP" + std::to_string(k) +
                      "; give the result table a VARCHAR class column");
      intClass[k] = static_cast<std::int32_t>(v);
    }
  }

  output->resize(n);
  for (std::size_t c = 0; c < output->getColumnCount(); ++c) output->getColumn(c)->resize(n);
  if (!data->getColumn(0)->writeTo(0, n, *output->getColumn(0), 0)) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR);
  for (std::uint64_t r = 0; r < n; ++r) {
    const double zi = z[static_cast<Eigen::Index>(r)];
    // The form is chosen by sign to avoid overflow: at z = 1000 the second form would be infinity
    // over infinity, while the first gives 1. At z = -1000 the second gives 0.
    const double pr = zi > 0 ? 1.0 / (1.0 + std::exp(-zi)) : std::exp(zi) / (std::exp(zi) + 1.0);
    // The probability written is that of class 1 even when class 0 is the label: z = -2 gives
    // about 0.119 and class 0. At z = 0 it is 0.5 and the label is class 0.
    const bool one = zi > 0;
    probability->set(r, pr);
    if (mapped && textLabel)
      label->set(r, one ? class1 : class0);
    else if (mapped)
      label->set(r, intClass[one ? 1 : 0]);
    else if (textLabel)
      label->set(r, std::string(one ? "1" : "0"));
    else
      label->set(r, static_cast<std::int32_t>(one ? 1 : 0));
  }
}

namespace {

// The allocator is passed twice, once as the place for the object and once as its constructor
// argument.
qtk::smart_ptr<PredictionModel> makeLogisticRegressionModel(qtk::allocator& a, bool) {
  return qtk::make_smart<LogisticRegressionStateModel>(a, a);
}

qtk::smart_ptr<PredictorWithModel> makeLogisticRegressionPredictor(qtk::allocator& a, qtk::smart_ptr<PredictionModel> m,
                                                                   bool) {
  return qtk::make_smart<LogisticRegressionPredictionWithStateModel>(a, a, m);
}

}  // namespace

}  // namespace ZFN_KIB

// The two factories belong together: predict accepts only the model type that the first one
// creates.
KIB_REGISTER_STATE_ALGORITHM(20, ZFN_KIB::makeLogisticRegressionModel, ZFN_KIB::makeLogisticRegressionPredictor);

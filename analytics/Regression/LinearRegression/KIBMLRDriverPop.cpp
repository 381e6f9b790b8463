/*
 * Runs a multiple linear regression from the caller's tables to the coefficient, fitted,
 * statistics and PMML outputs. setupPreProcessChain comes first: it makes the allocator, notes the
 * original column names and HAS_ID, and installs the feature selector. execute then imputes, reads
 * the parameters, optionally searches the elastic-net penalty, trains and writes. The steps share
 * m_argument: readParameters fills it, the search replaces lambda and alpha, and the training load
 * sets variableNum, from which writeResults takes the width of the design.
 */
#include "Utilities/EigenCommon/EigenCommon.h"

#include "Regression/LinearRegression/KIBMLRDriverPop.h"

#include <cmath>
#include <limits>
#include <set>
#include <string>

#include <Eigen/SparseCore>

#include <KoltCommonObjects/InternalTable.h>
#include <KoltTypes/KoltTypes.h>
#include <qtk/smartptr_handle.h>

#include "Regression/LinearRegression/DataLoader.h"
#include "Regression/LinearRegression/MLRModelTrainer.h"
#include "Regression/LinearRegression/MLRParameterSearch.h"
#include "Regression/LinearRegression/MLRResidualTests.h"
#include "Regression/LinearRegression/MLRStatistic.h"
#include "Regression/LinearRegression/MLRTrainData.h"
#include "Regression/RegressionLiteral.h"
#include "services/DataTableView.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCommonFunction.h"
#include "StateEnabledFunctions/MVHCommon.h"
#include "services/kibCancel.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"
#include "Utilities/StatisticKernels/PValueCalc.h"
#include "Utilities/Matrix/GramInverse.h"
#include "Utilities/PMML/PmmlRegression.h"

namespace ZFN_KIB::MLR {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace {

std::string mlrName(const qtk::string& s) { return std::string(s.data(), s.size()); }

// A parameter that is not in the table reads as an empty string, which the callers treat as not
// given.
std::string mlrReadString(const InternalTable* params, const char* name) {
  KibParameters<qtk::string> sp(params);
  sp.registerParameter(name, qtk::string());
  return mlrName(sp[name]);
}

// Tells a parameter that was given from one that merely has its default, which the registered
// value alone cannot show. The match on the first column is exact, including case.
bool mlrHasRow(const InternalTable* params, std::string_view name) {
  std::string s;
  for (std::uint64_t r = 0; r < params->size64(); ++r)
    if (params->getColumn(0)->get(r, s) && s == name) return true;
  return false;
}

// THREAD_RATIO 0 gives 1 thread, a ratio in (0, 1] ceil(ratio x cores), any
// other ratio the core count; without THREAD_RATIO, THREAD_NUMBER (1 to 512,
// default the core count).
std::uint32_t mlrThreadCount(const InternalTable* params) {
  // At least one core is assumed, so no path below returns 0 threads. With 8 cores a ratio of 0.3
  // gives ceil(2.4) = 3 threads.
  const int cores = std::max(1, getSysNumsCore());
  if (mlrHasRow(params, "THREAD_RATIO")) {
    KibParameters<double> dp(params);
    dp.registerParameter("THREAD_RATIO", 1.0);
    const double r = dp["THREAD_RATIO"];
    if (r == 0) return 1;
    if (r > 0 && r <= 1) return static_cast<std::uint32_t>(std::max(1.0, std::ceil(r * cores)));
    return static_cast<std::uint32_t>(cores);
  }
  // The default is capped at 512 to stay inside the range of its own checker on larger machines.
  KibParameters<int> ip(params);
  ip.registerParameter("THREAD_NUMBER", std::min(cores, 512), new rangeChecker<int>(1, 512, true, true));
  return static_cast<std::uint32_t>(ip["THREAD_NUMBER"]);
}

// The table and its columns each hold a row count, and both must be set before cells are written
// by row.
void mlrSizeTable(InternalTable* table, std::uint64_t rows) {
  table->resize(rows);
  for (std::size_t c = 0; c < table->getColumnCount(); ++c) table->getColumn(c)->resize(rows);
}

}  // namespace

// What one call of execute derives besides m_argument. The layout holds column numbers of the
// table after feature selection and imputation, not of the table as the caller passed it;
// readParameters adds the categorical columns to it.
struct KIBMLRDriverPop::Settings {
  std::uint32_t threads = 1;
  bool coefficientsByName = false;
  bool hasCategorical = false;
  MLRColumnLayout layout;
};

KIBMLRDriverPop::KIBMLRDriverPop(Table* data, Table* params, Table* coefficients, Table* fitted, Table* statistics,
                                 Table* model, Table* optimal, tulm::ZFNProgressIndicator* progress)
    : m_callerParams(params),
      m_coefficients(coefficients),
      m_fitted(fitted),
      m_statistics(statistics),
      m_model(model),
      m_optimal(optimal),
      m_progress(progress) {
  // m_tables.input is the current data table and may later point to an imputed copy. Parameters
  // are read through m_callerParams in this code, so a change to m_tables.params alone would not
  // reach those reads.
  m_tables.input = data;
  m_tables.params = params;
  m_tables.shareInputColumns = true;
  m_tables.hasIdDefault = 1;
  m_tables.dependentFollowsId = true;
}

KIBMLRDriverPop::~KIBMLRDriverPop() = default;

// Index 0 to 3 follow the order coefficients, fitted, statistics, model. The table of optimal
// parameters has no index, and other numbers give null.
InternalTable* KIBMLRDriverPop::getOutputTable(int i) {
  switch (i) {
    case 0:
      return m_coefficients;
    case 1:
      return m_fitted;
    case 2:
      return m_statistics;
    case 3:
      return m_model;
    default:
      return nullptr;
  }
}

void KIBMLRDriverPop::setupPreProcessChain() {
  // The driver's allocator: the imputation, the loader, the trainer, the
  // results and the feature selector's tables all work in it.
  m_allocator.reset();
  m_allocator.emplace("KIBMLRDriverPop");
  InternalTable* data = m_tables.input;
  const std::string features = mlrReadString(m_callerParams, "SELECTED_FEATURES");
  const std::string dependent = mlrReadString(m_callerParams, "DEPENDENT_VARIABLE");
  // Choosing features or the response by name requires a coefficient table whose key column can
  // hold names, as row numbers would not tell which features were chosen.
  if ((!features.empty() || !dependent.empty()) && !RegressionHelper::isCoeIdentifiedByKey(m_coefficients))
    KIB_RAISE(ERR_KIB_INVALID_COLUMN_TYPE, "VAL",
              mlrName(m_coefficients->getColumn(0)->getName()) + " is not a string type");
  // Taken before the selector rearranges the table, because CATEGORY_COL positions count the
  // columns as the caller passed them.
  m_columnNames.clear();
  for (std::size_t c = 0; c < data->getColumnCount(); ++c)
    m_columnNames.push_back(mlrName(data->getColumn(c)->getName()));
  KibParameters<int> ip(m_callerParams);
  ip.registerParameter("HAS_ID", 1, new rangeChecker<int>(0, 1, true, true));
  m_argument.hasId = ip["HAS_ID"];
  // Only a table with an ID column reserves its first column; with HAS_ID 0 that column may be the
  // dependent variable.
  if (m_argument.hasId == 1 && !dependent.empty() && !m_columnNames.empty() && dependent == m_columnNames[0])
    KIB_RAISE(ERR_KIB_LOGIC_ERROR, "MSG", "ID column CANNOT be specified as dependent variable");
  auto selector = std::make_unique<FeatureSelector<KIBMLRDriverPop>>(this);
  // The allocator is set while the concrete type is at hand. The chain then receives a plain
  // pointer, so m_selector has to keep the object alive as long as the chain may run it.
  selector->setAllocator(m_allocator->handle());
  m_selector = std::move(selector);
  appendInterceptor(m_selector.get());
}

// A column with fewer rows than its table counts as having nulls, since its missing tail has no
// values. The ID column is checked as well.
void KIBMLRDriverPop::checkNulls(const Table* data) const {
  for (std::size_t c = 0; c < data->getColumnCount(); ++c)
    if (data->getColumn(c)->hasNulls() || data->getColumn(c)->size64() < data->size64())
      KIB_RAISE(ERR_KIB_COMM_NULL_VALUES_IN_COL, "COL", mlrName(data->getColumn(c)->getName()));
}

// HANDLE_MISSING 1 (the default) with a coefficient table keyed by name:
// the nulls of a copy of the data are imputed by the imputation settings of
// the parameter table (the response is left as it is, so a missing response
// is still refused). Otherwise nulls are refused by the parameter check.
void KIBMLRDriverPop::imputeMissingValues(std::uint32_t threads) {
  KibParameters<int> ip(m_callerParams);
  ip.registerParameter("HANDLE_MISSING", 1, new rangeChecker<int>(0, 1, true, true));
  // Imputation needs a text key column in the coefficient table. The flag stays set even if no
  // null is found below, as execute passes it on to saveMissingValueModel.
  m_handleMissing = ip["HANDLE_MISSING"] == 1 && m_coefficients->getColumnCount() > 0 &&
                    m_coefficients->getColumn(0)->getValueType() == KoltTypes::TYPE_STRING;
  InternalTable* data = m_tables.input;
  bool nulls = false;
  for (std::size_t c = 0; c < data->getColumnCount() && !nulls; ++c)
    nulls = data->getColumn(c)->hasNulls() || data->getColumn(c)->size64() < data->size64();
  if (!m_handleMissing || !nulls) return;
  // The clone takes the imputed values, so the caller's table is not written to. m_imputedData
  // keeps the clone alive while m_tables.input points to it. The response is the last column at
  // this point, hence the column count minus 1 in the call.
  m_imputedData.adopt(data->clone());
  m_tables.input = m_imputedData.get();
  m_missingHandler = MVH::imputeMissings(m_tables.input, m_argument.hasId == 1, MVH::IMPUTE_NONE,
                                         static_cast<int>(m_tables.input->getColumnCount()) - 1, MVH::IMPUTE_NONE,
                                         m_callerParams, false, true, static_cast<int>(threads), m_allocator->get());
}

// Reads and cross-checks the parameters into m_argument, m_search, m_tests and settings. It
// expects the feature and response columns already set in settings.layout and the data already
// imputed, because remaining nulls are refused here.
void KIBMLRDriverPop::readParameters(const Table* data, Settings& settings) {
  const InternalTable* params = m_callerParams;
  MLR_ARGUMENT& a = m_argument;
  KibParameters<int> ip(params);
  const auto flag = [] { return new rangeChecker<int>(0, 1, true, true); };
  ip.registerParameter("ALG", static_cast<int>(MLR_ALG_QR),
                       new discreteChecker<int>(std::vector<int>{0, 1, 2, 4, 5, 6, 7, 8}));
  a.algorithm = ip["ALG"];
  // The presence of a lambda parameter decides the family of algorithms. Without one, anything but
  // QR, SVD or LDLT falls back to QR; with one, a solver that is not an elastic-net solver is
  // replaced by ENET_CD. Giving ENET_LAMBDA and leaving out ALG therefore trains with ENET_CD,
  // although the default of ALG is QR.
  const bool lambda = mlrHasRow(params, "ENET_LAMBDA") || mlrHasRow(params, "ENET_LAMBDA_RANGE") ||
                      mlrHasRow(params, "ENET_LAMBDA_VALUES");
  if (!lambda && a.algorithm != MLR_ALG_QR && a.algorithm != MLR_ALG_SVD && a.algorithm != MLR_ALG_LDLT)
    a.algorithm = MLR_ALG_QR;
  if (lambda && !mlrIsElasticNet(a.algorithm)) a.algorithm = MLR_ALG_ENET_CD;
  // The search settings without a data table: "loocv" is no resampling
  // method of this regression.
  m_search = CV::getParameters(params, nullptr);
  if (m_search.resamplingMethod != 0 && m_search.evaluationMetric != CV::METRIC_RMSE)
    KIB_RAISE(ERR_KIB_INVALID_PARAMETER, "MSG", "not supported evalution metric");
  mlrCheckSearchForms(params, a, m_search);

  for (const char* name : {"ADJUSTED_R2", "MSE", "RMSE", "MAE", "MAPE", "F_PVALUE"})
    ip.registerParameter(name, 0, flag());
  ip.registerParameter("PMML_EXPORT", 0, new rangeChecker<int>(0, 2, true, true));
  a.adjustedR2 = ip["ADJUSTED_R2"];
  a.pmmlExport = ip["PMML_EXPORT"];
  if (a.hasId != 0 && KoltTypes::isDoubleCode(data->getColumn(0)->getValueType()))
    KIB_RAISE(ERR_KIB_LOGIC_ERROR, "MSG", "ID column CANNOT be the DOUBLE type");
  // The response is a number: a text response ("NA" cells, say) is refused
  // before anything is fitted.
  const ColumnBase* response = data->getColumn(settings.layout.response);
  if (KoltTypes::isTextCode(response->getValueType()))
    KIB_RAISE(ERR_KIB_COMM_UNSUPPORTED_COL_TYPE, "COL", mlrName(response->getName()));
  checkNulls(data);
  // A response or feature value that is not finite would give NaN
  // coefficients (or a feature taken for a constant column): refused with its
  // row, as a value that is not finite is in the call's other tables.
  refuseNonFiniteCells(*data, settings.layout.response);
  for (std::size_t c : settings.layout.features) refuseNonFiniteCells(*data, c);

  const int features = static_cast<int>(settings.layout.features.size());
  // The range admits any count from 1 to the number of features, but the later comparison accepts
  // only the full number. With 5 features, a VARIABLE_NUM of 3 passes the checker and is then
  // refused.
  ip.registerParameter("VARIABLE_NUM", features, new rangeChecker<int>(0, std::max(features, 0), false, true));
  ip.registerParameter("VARIABLE_SELECTION", 0, new rangeChecker<int>(0, 2, true, true));
  ip.registerParameter("STAT_INF", 0, flag());
  // The comparison with a std::string compares text rather than pointers. HANDLE_MISSING was
  // already used by the imputation and is registered again with the same default of 1.
  for (const char* name : {"DW_TEST", "BP_TEST", "KS_TEST", "NO_INTERCEPT", "IGNORE_CONST_COL", "HANDLE_MISSING"})
    ip.registerParameter(name, name == std::string("HANDLE_MISSING") ? 1 : 0, flag());
  ip.registerParameter("RESET_TEST", 1, new rangeChecker<int>(1, 1000, true, true));
  a.variableSelection = ip["VARIABLE_SELECTION"];
  a.statInf = ip["STAT_INF"];
  a.noIntercept = ip["NO_INTERCEPT"];
  a.ignoreConstCol = ip["IGNORE_CONST_COL"];
  // RESET_TEST is a power rather than a flag: 1, its default, means no test, and a test is
  // requested from 2 upwards.
  const bool tests = ip["DW_TEST"] > 0 || ip["RESET_TEST"] > 1 || ip["BP_TEST"] > 0 || ip["KS_TEST"] > 0;
  if (a.variableSelection > 0 && a.noIntercept == 1)
    KIB_RAISE(ERR_KIB_INVALID_PARAMETER, "MSG",
              "linear regression with variable selection and linear regression without intercept shouldn't be run "
              "simultaneously");
  if (a.noIntercept == 1 && tests)
    KIB_RAISE(ERR_KIB_INVALID_PARAMETER, "MSG",
              "Statistical tests for assumptions of linear regression and linear regression without intercept "
              "shouldn't be run simultaneously");
  const bool enet = mlrIsElasticNet(a.algorithm);
  if (enet && a.variableSelection > 0)
    KIB_RAISE(ERR_KIB_INVALID_PARAMETER, "MSG",
              "Forward/Backward selection and ElasticNet Regularization shouldn't be applied simultaneously");
  if (enet && tests)
    KIB_RAISE(ERR_KIB_INVALID_PARAMETER, "MSG",
              "Statistical tests and ElasticNet Regularization shouldn't be applied simultaneously");
  m_tests.dw = ip["DW_TEST"] == 1;
  m_tests.resetPower = static_cast<std::uint32_t>(ip["RESET_TEST"]);
  m_tests.bp = ip["BP_TEST"] == 1;
  m_tests.ks = ip["KS_TEST"] == 1;

  // These settings are read for elastic-net solvers only; for the others the fields of m_argument
  // keep what they held. With a searched lambda the 0.0 registered here is a placeholder that
  // execute replaces by the outcome of the search.
  if (enet) {
    KibParameters<double> dp(params);
    ip.registerParameter("MAX_ITERATION", 100000, new btChecker<int>(0, false));
    dp.registerParameter("THRESHOLD", a.algorithm == MLR_ALG_ENET_CD_2 ? 1e-7 : 1e-5,
                         new btChecker<double>(0.0, false));
    // A searched ENET_LAMBDA (NAME_VALUES, NAME_RANGE) need not be given.
    if (mlrLambdaFromSearch(params, m_search))
      dp.registerParameter("ENET_LAMBDA", 0.0, new btChecker<double>(0.0, true));
    else
      dp.registerParameter("ENET_LAMBDA", new btChecker<double>(0.0, true));
    dp.registerParameter("ENET_ALPHA", 1.0, new rangeChecker<double>(0.0, 1.0, true, true));
    dp.registerParameter("PHO", 1.8, new btChecker<double>(1.0, false));
    a.maxIteration = ip["MAX_ITERATION"];
    a.threshold = dp["THRESHOLD"];
    a.enetLambda = dp["ENET_LAMBDA"];
    a.enetAlpha = dp["ENET_ALPHA"];
    a.pho = dp["PHO"];
  }

  // Categorical columns: CATEGORICAL_VARIABLE names, else CATEGORY_COL
  // positions (from 1) in the table as passed; only integer columns.
  std::set<std::string> categoricalNames;
  KibParameters<qtk::string> sp(params);
  if (sp.registerParameterVec("CATEGORICAL_VARIABLE")) {
    for (const auto& s : sp.getParameterVec("CATEGORICAL_VARIABLE")) categoricalNames.insert(mlrName(s));
  } else {
    // Positions become names because the selector may have moved the columns. For a table ID, X1,
    // X2, Y, position 3 is m_columnNames[2], so X2. Positions outside the table are ignored.
    KibParameters<int> cp(params);
    if (cp.registerParameterVec("CATEGORY_COL"))
      for (int v : cp.getParameterVec("CATEGORY_COL"))
        if (v >= 1 && static_cast<std::size_t>(v) <= m_columnNames.size())
          categoricalNames.insert(m_columnNames[static_cast<std::size_t>(v) - 1]);
  }
  // Text features are categorical without being named. An integer feature has to be named, and
  // naming a column of another numeric type leaves it numeric.
  for (std::size_t c : settings.layout.features) {
    const int code = data->getColumn(c)->getValueType();
    if (KoltTypes::isTextCode(code) ||
        (code == KoltTypes::TYPE_INT && categoricalNames.count(mlrName(data->getColumn(c)->getName()))))
      settings.layout.categorical.insert(c);
  }
  // The t-value and the p-value go to the third and fourth columns of the coefficient table.
  if (a.statInf == 1 && m_coefficients->getColumnCount() != 4)
    KIB_RAISE(ERR_KIB_COMM_TABLE_COL_SIZE, "COL_SIZE", static_cast<int>(m_coefficients->getColumnCount()), "TAB",
              mlrName(m_coefficients->getName()), "EXP_COL_SIZE", 4);
  if (mlrHasRow(params, "VARIABLE_NUM") && mlrHasRow(params, "SELECTED_FEATURES"))
    KIB_RAISE(ERR_KIB_INVALID_PARAMETER, "MSG",
              "SELECTED_FEATURES and VARIABLE_NUM shouldn't be used at the same time");
  if (a.variableSelection > 0) {
    KibParameters<double> dp(params);
    dp.registerParameter("ALPHA_TO_ENTER", 0.05, new rangeChecker<double>(0.0, 1.0, false, false));
    dp.registerParameter("ALPHA_TO_REMOVE", 0.1, new rangeChecker<double>(0.0, 1.0, false, false));
    a.alphaToEnter = dp["ALPHA_TO_ENTER"];
    a.alphaToRemove = dp["ALPHA_TO_REMOVE"];
  }
  if (ip["VARIABLE_NUM"] != features)
    KIB_RAISE(ERR_KIB_CLASSIFY_COL_SIZE, "TAB", mlrName(data->getName()), "EXP_COL_SIZE", ip["VARIABLE_NUM"] + 2);
  a.independentCount = features;
  settings.coefficientsByName = RegressionHelper::isCoeIdentifiedByKey(m_coefficients);
  settings.hasCategorical = !settings.layout.categorical.empty();
  // A categorical feature yields several coefficients named after its levels, which a numeric key
  // could not identify.
  if (settings.hasCategorical && !settings.coefficientsByName)
    KIB_RAISE(ERR_KIB_INVALID_COLUMN_TYPE, "VAL",
              mlrName(m_coefficients->getColumn(0)->getName()) + " is not a string type");
}

void KIBMLRDriverPop::execute() {
  KIB_TRACE(TRACE_KIB_LR, 3) << "Information: KIBMLRDriverPop::execute() begin";
  // Covers a call of execute without setupPreProcessChain; an allocator made there is kept, since
  // the selector works in it.
  if (!m_allocator) m_allocator.emplace("KIBMLRDriverPop");
  const KIBSubAllocator& sub = *m_allocator;
  Settings settings;
  settings.threads = mlrThreadCount(m_callerParams);
  m_argument.threadNumber = settings.threads;
  // This may redirect m_tables.input to the imputed copy, so the data pointer must be fetched
  // after it.
  imputeMissingValues(settings.threads);
  const InternalTable* data = m_tables.input;
  // After the selector: [ID], features in table order, the response last.
  const std::size_t columns = data->getColumnCount();
  const std::size_t first = m_argument.hasId == 1 ? 1 : 0;
  if (columns < first + 1) KIB_RAISE(ERR_KIB_CLASSIFY_COL_SIZE, "TAB", mlrName(data->getName()), "EXP_COL_SIZE", 3);
  // With an ID and 5 columns, the features are columns 1, 2 and 3 and the response is column 4. A
  // table with only an ID and a response passes the check above with no features.
  for (std::size_t c = first; c + 1 < columns; ++c) settings.layout.features.push_back(c);
  settings.layout.response = columns - 1;
  readParameters(data, settings);

  // Without a table for the optimal parameters no search is run, even if a resampling method was
  // given.
  if (m_search.resamplingMethod != 0 && m_optimal != nullptr) {
    // The search codes its folds from the table; its choice is trained.
    const MLRSearchOutcome outcome = mlrSearchParameters(data, settings.layout, m_argument, m_callerParams, m_search,
                                                         m_statistics, m_optimal, m_progress, m_allocator->get());
    // A search that ran out of time ends the call here: nothing is trained, and the coefficient
    // and fitted tables are not written.
    if (outcome.timedOut) return;
    m_argument.enetLambda = outcome.lambda;
    m_argument.enetAlpha = outcome.alpha;
  }
  KIB_TRACE(TRACE_KIB_LR, 3) << "Information: normal training start....";
  MLRFeatureNames names;
  // The normal training loads through the data loader as every fold does:
  // the response first, then the features.
  const Utility::DataTableAdaptView whole(data);
  // viewColumns and categoricalMask must grow together, as the loader reads the mask by view
  // column. For features 1, 2, 3 and response 4 the view is 4, 1, 2, 3, and the mask begins with
  // false for the response.
  std::vector<std::uint64_t> viewColumns{settings.layout.response};
  std::vector<bool> categoricalMask{false};
  for (std::size_t c : settings.layout.features) {
    viewColumns.push_back(c);
    categoricalMask.push_back(settings.layout.categorical.count(c) != 0);
  }
  // The selecting view refers to whole by address, so whole must outlive it.
  const Utility::DataTableColSelectView trainView(&whole, std::move(viewColumns));
  MLRDataLoader loader(sub.get());
  MLRDataLoader::Args loadArgs;
  loadArgs.argument = &m_argument;
  loadArgs.categoricalMask = &categoricalMask;
  loadArgs.featureNames = &names;
  const MLRLoaded<MLRTrainData> loaded = loader.loadTrainData(trainView, loadArgs, 0);
  MLRTrainData& trainData = *loaded;
  const MLRModel model = MLRModelTrainer(sub.get())(trainData, m_argument);
  kibPollCancel();
  // writeResults computes the fitted values and the statistics from X and y, so restore has to
  // come before it.
  if (m_argument.noIntercept == 0 && mlrIsElasticNet(m_argument.algorithm)) trainData.restore();
  writeResults(trainData, model, names, data, settings);
  // Kept after writeResults, which sizes the coefficient table to its own rows and lets writePmml
  // take every row of that table as a coefficient.
  MVHCommon::saveMissingValueModel(m_handleMissing, m_missingHandler.get(), m_coefficients);
  // A cancel that came while the statistics or the tables were made ends
  // the call with the cancel, not with their success.
  kibPollCancel();
  KIB_TRACE(TRACE_KIB_LR, 3) << "Information: KIBMLRDriverPop::execute() end";
}

void KIBMLRDriverPop::writeResults(const MLRTrainData& trainData, const MLRModel& model, const MLRFeatureNames& names,
                                   const Table* data, const Settings& settings) {
  const MLR_ARGUMENT& a = m_argument;
  const KIBSubAllocator& sub = *m_allocator;
  const std::uint32_t n = trainData.X.rows();
  // Counts the active design columns, the intercept among them if fitted, so n - p below is the
  // residual degrees of freedom.
  const auto p = static_cast<std::uint32_t>(model.activeColumns.size());
  Eigen::VectorXd fitted;
  KIB_TRACE(TRACE_KIB_LR, 3) << "Information: compute fitted begin";
  dense_sparse_matrix::DSMatrix::matrixVectorProduct(trainData.X, model.coefficients, fitted, &sub.get(),
                                                     settings.threads);
  KIB_TRACE(TRACE_KIB_LR, 3) << "Information: compute fitted end";

  const bool enet = mlrIsElasticNet(a.algorithm);
  MLRStatisticList statistics;
  MLRStatisticOptions options;
  options.adjustedR2 = a.adjustedR2 != 0;
  options.noIntercept = a.noIntercept == 1;
  options.fPValue = !enet;
  options.threads = settings.threads;
  options.allocator = &sub.get();
  KIB_TRACE(TRACE_KIB_LR, 3) << "Information: compute statistic begin";
  computeStatistics(fitted, trainData.y(), p, options, statistics);
  KIB_TRACE(TRACE_KIB_LR, 3) << "Information: compute statistic end";

  // One value per design column (the intercept included): columns outside
  // the active list get 0. Coefficient k of a stepwise fit belongs to
  // activeColumns[k], any other coefficient j to column j.
  const bool selection = a.variableSelection > 0;
  const Eigen::Index d = static_cast<Eigen::Index>(a.variableNum) + (a.noIntercept == 0 ? 1 : 0);
  Eigen::VectorXd coefficients = model.coefficients;
  // Spreads the coefficients over the full design. With d = 4, a stepwise fit with active columns
  // 0 and 2 and coefficients 5 and 7 becomes 5, 0, 7, 0. A selection takes this path even with
  // every column active, because its coefficients follow the order of activeColumns.
  if (static_cast<Eigen::Index>(p) < d || selection) {
    coefficients.setZero(d);
    for (std::size_t k = 0; k < model.activeColumns.size(); ++k) {
      const auto s = static_cast<Eigen::Index>(model.activeColumns[k]);
      coefficients[s] = model.coefficients[selection ? static_cast<Eigen::Index>(k) : s];
    }
  }
  // t-values and p-values of the active columns.
  std::vector<bool> available(static_cast<std::size_t>(d), false);
  Eigen::VectorXd tValues = Eigen::VectorXd::Zero(d), pValues = Eigen::VectorXd::Zero(d);
  if (a.statInf == 1) {
    KIB_TRACE(TRACE_KIB_LR, 3) << "Information: compute t-value and p-value begin";
    // The design of the active columns: the (reduced) design itself after a
    // selection or when every column is active.
    std::unique_ptr<dense_sparse_matrix::DSMatrix> reduced;
    // After a selection X already has only the chosen columns; reducing it again by original
    // column numbers would pick wrong ones.
    if (!selection && static_cast<std::uint64_t>(p) < trainData.X.cols())
      reduced = mlrSelectColumns(trainData.X, model.activeColumns, sub.get());
    const Eigen::VectorXd v =
        gramInverseDiagonal(reduced ? *reduced : trainData.X, Eigen::VectorXd(), sub.get(), settings.threads);
    // -1 marks an MSE that is not in the list, in which case no t-value or p-value is computed;
    // the same holds when no degrees of freedom are left.
    double mse = -1.0;
    for (const auto& [name, value] : statistics)
      if (name == RegressionLiteral::MSE) mse = value;
    const std::uint32_t df = n - p;
    if (df != 0 && mse != -1.0) {
      for (std::size_t k = 0; k < model.activeColumns.size(); ++k) {
        const auto s = static_cast<Eigen::Index>(model.activeColumns[k]);
        if (std::fabs(coefficients[s]) < 1e-21 && static_cast<Eigen::Index>(p) < d) continue;
        // v follows the order of the active columns, hence index k, while the results are stored
        // by design column s. With an MSE of 0.25 and v = 0.16 the variance is 0.04 and the
        // standard error 0.2, so a coefficient of 2 has the t-value 10.
        const double var = mse * v[static_cast<Eigen::Index>(k)];
        const double se = std::sqrt(var);
        // The negated comparisons also reject NaN. A skipped column stays unavailable, so its
        // statistic cells are not set rather than given an infinite or undefined value.
        if (!(var >= 0) || !(se > 9.999999999999999e-19)) continue;
        tValues[s] = coefficients[s] / se;
        pValues[s] = 2.0 * STAT::pvalueTdist(std::fabs(tValues[s]), df);
        available[static_cast<std::size_t>(s)] = true;
      }
    }
    KIB_TRACE(TRACE_KIB_LR, 3) << "Information: compute t-value and p-value end";
  }

  // Residual tests, after the fit statistics.
  if (m_tests.dw) doDWTest(trainData.X, fitted, trainData.y(), statistics, settings.threads, sub.get());
  if (m_tests.resetPower > 1)
    doRESETTest(trainData.X, fitted, trainData.y(), m_tests.resetPower, statistics, settings.threads, sub.get());
  if (m_tests.bp) doBPTest(trainData.X, fitted, trainData.y(), statistics, settings.threads, sub.get());
  if (m_tests.ks) doKSTest(fitted, trainData.y(), statistics, settings.threads, sub.get());

  // Coefficient table: the intercept row, then one row per coefficient name.
  KIB_TRACE(TRACE_KIB_LR, 3) << "Information: write coefficient table begin()";
  const std::uint64_t rows = names.size() + 1;
  mlrSizeTable(m_coefficients, rows);
  const bool withStatistics = m_coefficients->getColumnCount() == 4;
  ColumnBase* key = m_coefficients->getColumn(0);
  // Counts design columns, while r counts table rows. A dropped row has no design column and must
  // not advance it: with an intercept and names A, B, C of which B is dropped, the rows take
  // columns 0, 1, none and 2. Without an intercept, row 0 gets 0.0 and the first kept feature
  // takes column 0.
  Eigen::Index at = 0;
  for (std::uint64_t r = 0; r < rows; ++r) {
    if (settings.coefficientsByName)
      key->set(r, r == 0 ? std::string(RegressionLiteral::INTERCEPT) : names[r - 1].first);
    else
      key->set(r, static_cast<std::int32_t>(r));
    const bool dropped = r == 0 ? a.noIntercept == 1 : names[r - 1].second;
    if (dropped) {
      m_coefficients->getColumn(1)->set(r, 0.0);
      continue;
    }
    m_coefficients->getColumn(1)->set(r, coefficients[at]);
    if (withStatistics && a.statInf == 1 && available[static_cast<std::size_t>(at)]) {
      m_coefficients->getColumn(2)->set(r, tValues[at]);
      m_coefficients->getColumn(3)->set(r, pValues[at]);
    }
    ++at;
  }
  KIB_TRACE(TRACE_KIB_LR, 3) << "Information: write coefficient table end";

  // Fitted values are written only with an ID to identify them. The ID cells are copied in table
  // order, which matches fitted as long as the training load keeps the rows in that order.
  if (a.hasId != 0) {
    KIB_TRACE(TRACE_KIB_LR, 3) << "Information: write fitted table begin";
    mlrSizeTable(m_fitted, n);
    if (!data->getColumn(0)->writeTo(0, n, *m_fitted->getColumn(0), 0)) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR);
    for (std::uint32_t i = 0; i < n; ++i) m_fitted->getColumn(1)->set(i, fitted[i]);
    KIB_TRACE(TRACE_KIB_LR, 3) << "Information: write fitted table end";
  }

  // Appends behind the rows already present, such as those of a parameter search, instead of
  // overwriting them.
  const std::uint64_t s0 = m_statistics->size64();
  mlrSizeTable(m_statistics, s0 + statistics.size());
  for (std::size_t i = 0; i < statistics.size(); ++i) {
    const auto& [name, value] = statistics[i];
    m_statistics->getColumn(0)->set(s0 + i, name);
    // An infinite value, or an adjusted R2 of 1 or more, is not stored: the row has its name, but
    // its value cell is left unset.
    const bool isNull = std::isinf(value) || (name == RegressionLiteral::ADJUSTED_R2 && value >= 1.0);
    if (!isNull) m_statistics->getColumn(1)->set(s0 + i, value);
  }

  if (a.pmmlExport != 0 && m_model != nullptr) writePmml(names, data, settings, statistics.front().second);
}

// The PMML document of the intercept and the coefficient rows, over a
// schema of the ID, the response and the features (without categorical
// columns) or the ID, the response and one numeric field per coefficient
// name.
void KIBMLRDriverPop::writePmml(const MLRFeatureNames& names, const Table* data, const Settings& settings, double r2) {
  // Reads the coefficients back from the output table, so the table must be complete by now.
  // Dropped names are included with their 0.0, which keeps the values in step with the names in
  // the schema.
  const std::uint64_t rows = m_coefficients->size64();
  std::vector<double> values(rows, 0.0);
  for (std::uint64_t r = 0; r < rows; ++r) m_coefficients->getColumn(1)->get(r, values[r]);
  qtk::smartptr_handle<InternalTable> schema;
  // The schema table only describes columns and gets no rows; the handle releases it at the end of
  // the function.
  schema.adopt(InternalTable::create(std::string_view(data->getName().data(), data->getName().size())));
  const auto add = [&](std::string_view name, int code) {
    schema->addColumnNoAddRef(ColumnBase::create(name, KoltTypes::TypeDefinition(code)));
  };
  const ColumnBase* id = m_argument.hasId == 1 ? data->getColumn(0) : nullptr;
  const ColumnBase* response = data->getColumn(settings.layout.response);
  if (id != nullptr)
    add(mlrName(id->getName()), id->getValueType());
  else
    add(RegressionLiteral::TEMPIDCOLNAME, KoltTypes::TYPE_INT);
  if (!settings.hasCategorical) {
    add(mlrName(response->getName()), response->getValueType());
    for (std::size_t c : settings.layout.features)
      add(mlrName(data->getColumn(c)->getName()), data->getColumn(c)->getValueType());
  } else {
    // A categorical feature has no single numeric field, so each coefficient name, level
    // indicators included, becomes a field of type double.
    add(mlrName(response->getName()), KoltTypes::TYPE_DOUBLE);
    for (const auto& entry : names) add(entry.first, KoltTypes::TYPE_DOUBLE);
  }
  // The count passed is rows - 1 because the first value is the intercept, not a feature's
  // coefficient.
  genPmml(m_allocator->get(), static_cast<int>(rows) - 1, values.data(), r2, m_argument.pmmlExport, schema.get(),
          m_model, RegressionLiteral::LRREGRESSION, nullptr, {}, false);
}

}  // namespace ZFN_KIB::MLR

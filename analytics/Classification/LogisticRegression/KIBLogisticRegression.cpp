/*
 * Trains a binary logistic regression from an input table and fills the coefficient, statistics
 * and PMML tables. execute drives it all: it verifies column types, reads the parameters into
 * m_options, optionally imputes missing cells, checks the data, runs a cross-validated search when
 * one is asked for, then loads, trains and writes. The steps share m_tables and m_options, so
 * their order matters: dropping the ID column, swapping in an imputed copy and storing the fitted
 * penalties all change what later steps read. The label is the last column of the input table
 * throughout.
 */
#include "Utilities/EigenCommon/EigenCommon.h"

#include "Classification/LogisticRegression/KIBLogisticRegression.h"

#include <Diagnose/Profiler.h>
#include <algorithm>
#include <cmath>
#include <set>

#include <KoltCommonObjects/InternalTable.h>
#include <KoltTypes/KoltTypes.h>

#include "Classification/LogisticRegression/LogRData.h"
#include "Classification/LogisticRegression/LogRModelTrainer.h"
#include "services/DataTableView.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCommonFunction.h"
#include "services/kibCancel.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"
#include "Utilities/StatisticKernels/PValueCalc.h"
#include "StateEnabledFunctions/MVHCommon.h"
#include "Utilities/Kits/TableProcess.h"
#include "Utilities/Matrix/GramInverse.h"
#include "Utilities/Matrix/SVDEigen.h"
#include "Utilities/PMML/PmmlRegression.h"

namespace ZFN_KIB {
namespace LOGR {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace {

std::string logrTableName(const InternalTable* t) { return std::string(t->getName().data(), t->getName().size()); }

std::string logrColumnName(const InternalTable* t, std::size_t c) {
  const auto& n = t->getColumn(c)->getName();
  return std::string(n.data(), n.size());
}

// Wider than the TYPE_STRING test that gates the imputation in execute: the two TEXT codes count
// as text here as well.
bool logrIsTextColumn(const InternalTable* t, std::size_t c) {
  const int code = t->getColumn(c)->getValueType();
  return code == KoltTypes::TYPE_STRING || code == KoltTypes::TYPE_TEXT_88 || code == KoltTypes::TYPE_TEXT_89;
}

// Tells a parameter the caller gave from one left at its default, which the registered parameter
// readers cannot show. A null or column-less table has no rows to match and gives false. A cell
// that get cannot read is skipped, because s would still hold the previous row's name.
bool logrHasRow(const InternalTable* params, std::string_view name) {
  if (params == nullptr || params->getColumnCount() == 0) return false;
  std::string s;
  for (std::uint64_t r = 0; r < params->size64(); ++r)
    if (params->getColumn(0)->get(r, s) && s == name) return true;
  return false;
}

// Writes a statistic value: a number into a text column as its shortest
// round-trip text, into a numeric column as the number.
void logrSetStat(ColumnBase* col, std::uint64_t row, double v) {
  if (KoltTypes::isTextCode(col->getValueType()))
    col->set(row, CV::formatResultDouble(v));
  else
    col->set(row, v);
}

// Adds one row at the end, so rows already in the table stay. A non-null text wins over value, and
// a table with a single column receives the name only.
void logrAppendStat(InternalTable* stats, const std::string& name, const std::string* text, double value) {
  const std::uint64_t row = stats->size64();
  stats->resize(row + 1);
  stats->getColumn(0)->set(row, name);
  if (stats->getColumnCount() < 2) return;
  if (text != nullptr)
    stats->getColumn(1)->set(row, *text);
  else
    logrSetStat(stats->getColumn(1), row, value);
}

// Stable per-row loss log(1 + e^eta) - y eta.
double logrRowLoss(double eta, double y) {
  // Both branches are the same function; the sign of eta picks the one whose exponent is not
  // positive. For eta = 1000 and y = 1 the second gives 1000 + log1p(e^-1000) - 1000 = 0, where
  // exp(1000) would overflow to infinity.
  return eta < 0 ? std::log1p(std::exp(eta)) - eta * y : eta + std::log1p(std::exp(-eta)) - eta * y;
}

// The level part of a categorical coefficient name (an empty text has a
// reserved stand-in).
std::string logrLevelName(const std::string& text) { return text.empty() ? std::string(EMPTY_STRING) : text; }

// Coordinate and proximal gradient descent are judged by their iteration count against the limit,
// the other solvers by the status they left in the model. has comes back false for SGD and for a
// status not listed here, and the caller then writes no status row.
std::string logrStatusText(const LogROptions& o, const LogRModel& m, bool& has) {
  has = true;
  if (o.method == METHOD_COORDINATE_DESCENT || o.method == METHOD_PROXIMAL_GRADIENT)
    return m.iterationCount == static_cast<std::uint64_t>(o.maxIteration)
               ? "Convergence not reached after maximum number of iterations"
               : "Converged";
  if (o.method == METHOD_SGD) {
    has = false;
    return {};
  }
  switch (m.solverStatus) {
    case SOLVER_CONVERGED:
      return "Converged";
    case SOLVER_LINE_SEARCH_FAILED:
    case SOLVER_WOLFE_FAILED:
      return "Convergence not reached, line search failed";
    case SOLVER_ITERATION_LIMIT:
      return "Convergence not reached after maximum number of iterations";
    case SOLVER_DIRECTION_FAILED:
      return "Convergence not reached, update direction failed";
    default:
      has = false;
      return {};
  }
}

}  // namespace

// Raises for a metric outside these four. execute calls it only when a search is configured, so a
// plain fit never fails on its metric setting.
LogREvalMetric evalMetricOf(CV::EvaluationMetric metric) {
  switch (metric) {
    case CV::METRIC_ACCURACY:
      return EVAL_ACCURACY;
    case CV::METRIC_F1_SCORE:
      return EVAL_F1_SCORE;
    case CV::METRIC_AUC:
      return EVAL_AUC;
    case CV::METRIC_NLL:
      return EVAL_NLL;
    default:
      KIB_RAISE(ERR_KIB_INVALID_PARAMETER, "MSG", "not supported evaluation metric");
  }
}

// OWLQN is reported under the same label as LBFGS. An unknown method gives an empty text, for
// which writeResults leaves the value cell unset.
std::string methodLabel(std::int32_t method) {
  switch (method) {
    case METHOD_NEWTON:
      return "newton";
    case METHOD_GRADIENT_DESCENT:
      return "gradient descent";
    case METHOD_COORDINATE_DESCENT:
      return "cyclical coordinate descent";
    case METHOD_LBFGS:
      return "lbfgs";
    case METHOD_SGD:
      return "stochastic gradient descent";
    case METHOD_BFGS:
      return "bfgs";
    case METHOD_PROXIMAL_GRADIENT:
      return "proximal gradient descent";
    case METHOD_OWLQN:
      return "lbfgs";
    default:
      return {};
  }
}

KIBLogisticRegression::KIBLogisticRegression(qtk::allocator& allocator, InternalTable* data, InternalTable* params,
                                             InternalTable* coefficients, InternalTable* statistics,
                                             InternalTable* pmml, InternalTable* optimal,
                                             tulm::ZFNProgressIndicator* progress)
    : m_allocator(allocator),
      m_coefficients(coefficients),
      m_statistics(statistics),
      m_pmml(pmml),
      m_optimal(optimal),
      m_progress(progress) {
  m_tables.input = data;
  m_tables.params = params;
  // Points into this object, so m_tables must not be used after the driver is gone.
  m_tables.categorical = &m_categorical;
  m_tables.shareInputColumns = true;
}

KIBLogisticRegression::~KIBLogisticRegression() = default;

void KIBLogisticRegression::setupPreProcessChain() {
  auto selector = std::make_unique<FeatureSelector<KIBLogisticRegression>>(this);
  // the selector works in the driver's allocator, so it makes no node of its own
  selector->setAllocator(qtk::refcounted_handle<qtk::allocator>(&m_allocator));
  // m_selector keeps ownership while the chain is handed a raw pointer, so the selector has to
  // live as long as the chain may run.
  m_selector = std::move(selector);
  appendInterceptor(m_selector.get());
}

// Reads the parameters in dependency order: HAS_ID first, since it changes the column count, then
// the settings that count bounds, then METHOD, and last the defaults that depend on the method
// finally chosen. Later steps rely on the ID column being gone from m_tables.input.
void KIBLogisticRegression::getArguments() {
  InternalTable* params = m_tables.params;
  InternalTable* data = m_tables.input;
  KibParameters<int> ip(params);
  KibParameters<double> dp(params);
  KibParameters<qtk::string> sp(params);
  ip.registerParameter("HAS_ID", 0, new rangeChecker<int>(0, 1, true, true));
  m_options.hasId = ip["HAS_ID"];
  // A table with columns ID, x1, x2, label shrinks from 4 to 3, which gives n = 2 below. A table
  // with only ID and label is left with one column and fails the next check.
  if (m_options.hasId == 1 && data->getColumnCount() >= 2) data->removeColumn(0);
  if (data->getColumnCount() < 2)
    KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "",
              std::string("No enough data: train data must include a label column and at least a feature column, "
                          "please check it."));
  m_options.search = CV::getParameters(params, nullptr);
  const int n = static_cast<int>(data->getColumnCount()) - 1;
  ip.registerParameter("HANDLE_MISSING", 1, new rangeChecker<int>(0, 1, true, true));
  m_options.handleMissing = ip["HANDLE_MISSING"] == 1;
  // n is both the default and the upper bound; 0 is excluded.
  ip.registerParameter("VARIABLE_NUM", n, new rangeChecker<int>(0, n, false, true));
  m_options.variableNum = ip["VARIABLE_NUM"];
  const int cores = std::max(1, getSysNumsCore());
  // THREAD_RATIO, when its row is present, takes precedence and THREAD_NUMBER is not read. A ratio
  // of about 0 means one thread, and a fraction is rounded up: 8 cores at 0.3 give ceil(2.4) = 3.
  // No range checker is registered, so a ratio outside 0 to 1 falls through to all cores.
  if (logrHasRow(params, "THREAD_RATIO")) {
    dp.registerParameter("THREAD_RATIO", 1.0);
    const double r = dp["THREAD_RATIO"];
    if (std::abs(r) < 1e-8)
      m_options.threads = 1;
    else if (r > 0 && r <= 1)
      m_options.threads = static_cast<std::int32_t>(std::ceil(cores * r));
    else
      m_options.threads = cores;
  } else {
    ip.registerParameter("THREAD_NUMBER", cores, new rangeChecker<int>(1, 512, true, true));
    m_options.threads = ip["THREAD_NUMBER"];
  }
  ip.registerParameter("PMML_EXPORT", 0, new rangeChecker<int>(0, 2, true, true));
  m_options.pmmlExport = ip["PMML_EXPORT"];
  ip.registerParameter("METHOD", -1, new rangeChecker<int>(-1, 8, true, true));
  int method = ip["METHOD"];
  // Gradient descent is run as Newton from here on, so the defaults below and the method row in
  // the statistics are Newton's too.
  if (method == METHOD_GRADIENT_DESCENT) method = METHOD_NEWTON;
  ip.registerParameter("STAT_INF", 0, new rangeChecker<int>(0, 1, true, true));
  m_options.statInf = ip["STAT_INF"];
  ip.registerParameter("SEARCH_STRATEGY", 0, new rangeChecker<int>(0, 1, true, true));
  m_options.searchStrategyIsZero = ip["SEARCH_STRATEGY"] == 0;
  ip.registerParameter("SGD_TYPE", 0, new rangeChecker<int>(0, 1, true, true));
  m_options.sgdType = ip["SGD_TYPE"];
  ip.registerParameter("SGD_BATCH_NUMBER", 1, new btChecker<int>(1, true));
  m_options.sgdBatchNumber = ip["SGD_BATCH_NUMBER"];
  ip.registerParameter("SEED", 0, new btChecker<int>(0, true));
  m_options.seed = ip["SEED"];
  ip.registerParameter("FORCE_PASS", 1, new rangeChecker<int>(0, 1, true, true));
  m_options.forcePass = ip["FORCE_PASS"];
  ip.registerParameter("MAX_PASS_NUMBER", 1, new rangeChecker<int>(1, 100, true, true));
  m_options.maxPassNumber = ip["MAX_PASS_NUMBER"];
  ip.registerParameter("STANDARDIZE", 1, new rangeChecker<int>(0, 1, true, true));
  m_options.standardize = ip["STANDARDIZE"];
  ip.registerParameter("LBFGS_M", 6, new btChecker<int>(3, true));
  m_options.lbfgsM = ip["LBFGS_M"];
  ip.registerParameter("PRECOMPUTE", 1, new rangeChecker<int>(0, 1, true, true));
  m_options.precompute = ip["PRECOMPUTE"];
  dp.registerParameter("ENET_ALPHA", 1.0, new rangeChecker<double>(0.0, 1.0, true, true));
  m_options.enetAlpha = dp["ENET_ALPHA"];
  dp.registerParameter("ENET_LAMBDA", 0.0, new btChecker<double>(0.0, true));
  m_options.enetLambda = dp["ENET_LAMBDA"];

  // Automatic choice turns on whether an L1 term can be active. It needs ENET_ALPHA and
  // ENET_LAMBDA, so it comes after both have been read.
  if (method == METHOD_AUTO) {
    const bool search = m_options.search.resamplingMethod != 0;
    auto has = [&](const char* name) { return logrHasRow(params, name); };
    const bool alphaSearched = has("ENET_ALPHA_RANGE") || has("ENET_ALPHA_VALUES");
    const bool lambdaSearched = has("ENET_LAMBDA_RANGE") || has("ENET_LAMBDA_VALUES");
    const bool lambdaOn = m_options.enetLambda >= 1e-12;
    // An L1 share exists only when both lambda and alpha are above zero. In a search, candidates
    // for alpha are enough by themselves; otherwise lambda must be searched or at least 1e-12, and
    // the fixed alpha must be positive.
    const bool enet = search ? (alphaSearched || ((lambdaSearched || lambdaOn) && m_options.enetAlpha > 0))
                             : (lambdaOn && m_options.enetAlpha > 0);
    // p includes the label column. Without an L1 term, 498 features give p = 499 and Newton, while
    // 499 features give p = 500 and LBFGS.
    const int p = static_cast<int>(data->getColumnCount());
    if (enet) {
      method = METHOD_COORDINATE_DESCENT;
      // Overrides even a PRECOMPUTE value given by the caller, but only on this automatic path.
      if (p > 999) m_options.precompute = 0;
      if (p > 4999) method = METHOD_OWLQN;
    } else {
      method = p <= 499 ? METHOD_NEWTON : METHOD_LBFGS;
    }
  }
  m_options.method = method;
  dp.registerParameter("ALPHA", 1.0, new btChecker<double>(0.0, false));
  m_options.alpha = dp["ALPHA"];
  dp.registerParameter("GAMMA", 1.0, new btChecker<double>(0.0, false));
  m_options.gamma = dp["GAMMA"];
  dp.registerParameter("C", 0.5, new btChecker<double>(0.0, false));
  m_options.c = dp["C"];
  // The defaults for the threshold and the iteration limit follow the resolved method, so this
  // must stay below the automatic choice. Coordinate descent, for instance, gets 1e-7 and 100000
  // iterations, Newton 1e-6 and 100.
  const bool tightThreshold = method == METHOD_COORDINATE_DESCENT || method == METHOD_PROXIMAL_GRADIENT;
  dp.registerParameter("EXIT_THRESHOLD", tightThreshold ? 1e-7 : 1e-6, new btChecker<double>(0.0, false));
  m_options.exitThreshold = dp["EXIT_THRESHOLD"];
  const int defaultIterations =
      method == METHOD_COORDINATE_DESCENT ? 100000 : (method == METHOD_PROXIMAL_GRADIENT ? 1000 : 100);
  ip.registerParameter("MAX_ITERATION", defaultIterations, new btChecker<int>(0, false));
  m_options.maxIteration = ip["MAX_ITERATION"];
  // For the remaining methods EPSILON is not read and m_options.epsilon keeps its earlier value.
  if (method == METHOD_NEWTON || method == METHOD_LBFGS || method == METHOD_BFGS || method == METHOD_OWLQN) {
    dp.registerParameter("EPSILON", method == METHOD_NEWTON ? 1e-6 : 1e-5, new btChecker<double>(0.0, false));
    m_options.epsilon = dp["EPSILON"];
  }
  sp.registerParameter("SELECTED_FEATURES", qtk::string());
  sp.registerParameter("DEPENDENT_VARIABLE", qtk::string());
  m_selectedFeatures.assign(sp["SELECTED_FEATURES"].data(), sp["SELECTED_FEATURES"].size());
  m_dependentVariable.assign(sp["DEPENDENT_VARIABLE"].data(), sp["DEPENDENT_VARIABLE"].size());
}

// Runs after getArguments, whose options it tests, and after the imputation, so the null check
// sees the imputed copy when there is one. It also sets m_keyedByName, which writeResults needs to
// choose the key format.
void KIBLogisticRegression::checkAndValidateTables() {
  const InternalTable* data = m_tables.input;
  const std::uint64_t rows = data->size64();
  if (rows == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", logrTableName(data));
  impl_kib::checkNulls(data, logrTableName(data));
  // There must be more rows than variables, and at least two. With variableNum = 3, three rows are
  // refused and four pass; the message reports 4, the variables plus the intercept.
  if (rows < 2 || static_cast<std::uint64_t>(m_options.variableNum) >= rows)
    KIB_RAISE(ERR_KIB_CLASSIFY_SHORT_DATA, "COE_NUM", m_options.variableNum + 1);
  // Inference fills a z and a p column after the key and the value, hence exactly four columns.
  if (m_options.statInf == 1 && m_coefficients->getColumnCount() != 4)
    KIB_RAISE(ERR_KIB_COMM_TABLE_COL_SIZE, "COL_SIZE", static_cast<int>(m_coefficients->getColumnCount()), "TAB",
              logrTableName(m_coefficients), "EXP_COL_SIZE", 4);
  if (!m_selectedFeatures.empty() && logrHasRow(m_tables.params, "VARIABLE_NUM"))
    KIB_RAISE(ERR_KIB_INVALID_PARAMETER, "MSG",
              "SELECTED_FEATURES and VARIABLE_NUM shouldn't be used at the same time");
  // Choosing features or the label by name requires a coefficient table keyed by text; row numbers
  // as keys are accepted only without such a choice.
  m_keyedByName = logrIsTextColumn(m_coefficients, 0);
  if (!m_keyedByName && (!m_selectedFeatures.empty() || !m_dependentVariable.empty()))
    KIB_RAISE(ERR_KIB_INVALID_COLUMN_TYPE, "VAL", logrColumnName(m_coefficients, 0) + " is not a string type");
}

// Lists every level of a categorical column, including the reference level that has no coefficient
// in the model. writeResults looks each name up and writes 0 for those it cannot place. The
// std::set removes repeated values and fixes the order, and cells that cannot be read add no
// level.
void KIBLogisticRegression::getCoefficientKey(std::vector<std::string>& names,
                                              const std::vector<bool>& integerCategorical) const {
  names.clear();
  names.emplace_back(INTERCEPT);
  const InternalTable* data = m_tables.input;
  // The last column is the label and gets no name. The guard keeps the unsigned subtraction from
  // wrapping on a table without columns.
  const std::size_t n = data->getColumnCount() > 0 ? data->getColumnCount() - 1 : 0;
  for (std::size_t i = 0; i < n; ++i) {
    const ColumnBase* col = data->getColumn(i);
    const std::string name = logrColumnName(data, i);
    const int type = col->getValueType();
    const std::uint64_t rows = col->size64();
    if (logrIsTextColumn(data, i)) {
      std::set<std::string> levels;
      std::string v;
      for (std::uint64_t r = 0; r < rows; ++r)
        if (col->get(r, v)) levels.insert(v);
      for (const auto& v2 : levels) names.push_back(name + DELIMIT + logrLevelName(v2));
    } else if (i < integerCategorical.size() && integerCategorical[i]) {
      if (type != KoltTypes::TYPE_INT) continue;
      std::set<std::int32_t> levels;
      std::int32_t v = 0;
      for (std::uint64_t r = 0; r < rows; ++r)
        if (col->get(r, v)) levels.insert(v);
      for (const auto v2 : levels) names.push_back(name + DELIMIT + std::to_string(v2));
    } else {
      names.push_back(name);
    }
  }
}

void KIBLogisticRegression::execute() {
  Diagnose::ProfilerSection profile("Profiling LogisticRegression function");
  KIB_TRACE(TRACE_KIB_LOGISTICREGRESSION, 3) << "Information: KIBLogisticRegression::execute() begin";
  // The selector's table holds the caller's columns: only the imputation
  // below changes cells, and it copies them first. A search rewrites the
  // parameter table: a private copy.
  if (m_tables.params != nullptr) {
    m_ownParams.adopt(m_tables.params->clone());
    m_tables.params = m_ownParams.get();
  }
  InternalTable* params = m_tables.params;

  InternalTable* data = m_tables.input;
  // one value that is not finite makes every coefficient NaN: refused,
  // naming its column and row
  TableVerifier("[IdS]+").refuseNonFinite().verify(data);
  // Column types are checked before getArguments reads from these tables, so a wrong layout is
  // reported as such and not as a bad parameter.
  TableVerifier verifier("SIdS");
  verifier.verify(params);
  verifier.setRegExp("[IS][Id]+");
  verifier.verify(m_coefficients);
  if (m_pmml != nullptr) {
    verifier.setRegExp("IS");
    verifier.verify(m_pmml);
  }
  getArguments();

  // Imputation needs HANDLE_MISSING and a coefficient table keyed by TYPE_STRING. Otherwise the
  // table goes on as it is, and checkAndValidateTables meets any nulls.
  if (m_options.handleMissing && m_coefficients->getColumn(0)->getValueType() == KoltTypes::TYPE_STRING) {
    // The imputation writes cells: it works on a copy of the columns.
    m_ownData.adopt(m_tables.input->clone());
    m_tables.input = m_ownData.get();
    // The local pointer must follow the swap: the categorical marks and the training view below
    // are built from it and would otherwise read the table as it was before imputation.
    data = m_tables.input;
    m_missingHandler = MVH::imputeMissings(data, false, MVH::IMPUTE_NONE, static_cast<int>(data->getColumnCount()) - 1,
                                           MVH::IMPUTE_NONE, params, false, true, m_options.threads, m_allocator);
  }
  checkAndValidateTables();

  // Categorical columns: declared integer categoricals, then the text columns.
  std::vector<bool> declared;
  // Two masks come back. flags goes to the loader and the search, while declared holds the integer
  // categoricals alone and serves the output naming, where text columns are recognised by their
  // type.
  const std::vector<bool> flags = categoricalMarks(data, params, m_options.hasId == 1, &declared);

  m_options.searchedParametersPresent = 0;
  if (m_options.search.resamplingMethod != 0) {
    m_options.evalMetric = evalMetricOf(m_options.search.evaluationMetric);
  }
  buildParameterGroup();

  std::vector<std::string> classMap;
  for (const char* key : {"CLASS_MAP0", "CLASS_MAP1"}) {
    // Both class names are optional. A lookup that raises is swallowed and adds no entry, so
    // classMap ends with zero, one or two texts.
    try {
      qtk::string v;
      getStringArgValue(v, key, params);
      classMap.emplace_back(v.data(), v.size());
    } catch (const qtk::exception&) {
    }
  }

  // A search needs both a resampling method and a table for the chosen parameters. If it times
  // out, execute returns with no final fit and no coefficients written.
  if (m_options.search.resamplingMethod != 0 && m_optimal != nullptr) {
    KIB_TRACE(TRACE_KIB_LOGISTICREGRESSION, 3) << "cross validation start...";
    runParameterSelector(classMap, flags);
    KIB_TRACE(TRACE_KIB_LOGISTICREGRESSION, 3) << "cross validation finished...";
    if (m_timedOut) return;
  }

  const Utility::DataTableAdaptView view(data);
  const LogRDataLoader loader(m_allocator);
  const LogRDataLoader::Args loadArgs{&m_options, &classMap, &flags, false};
  std::unique_ptr<LogRTrainData> train = loader.loadTrainData(&view, &loadArgs);
  const LogRModelTrainer trainer(m_allocator);
  const LogRModelTrainer::Args trainArgs{&m_options, params};
  const LogRModelPtr model = trainer(train.get(), params, &trainArgs, static_cast<std::uint64_t>(m_options.threads));
  // The penalties are taken back from the model because writeResults computes the penalty term
  // from m_options, and they must be the ones the fit used.
  m_options.enetAlpha = model->enetAlpha;
  m_options.enetLambda = model->enetLambda;
  // Polling here lets a cancel stop the call before any coefficient or statistics row is written.
  kibPollCancel();
  writeResults(*model, *train, declared);
  // Has to follow writeResults, which resizes the coefficient table to its own row count and
  // rewrites it from row 0.
  MVHCommon::saveMissingValueModel(m_options.handleMissing, m_missingHandler.get(), m_coefficients);
  // A cancel that came while the statistics or the tables were made ends
  // the call with the cancel, not with their success.
  kibPollCancel();
}

// Computes the fit statistics first and the inference second. The order is binding: inference may
// undo the standardisation of train.features in place, while the loss needs the standardised
// matrix to match the standardised coefficients.
void KIBLogisticRegression::writeResults(const LogRModel& model, LogRTrainData& train,
                                         const std::vector<bool>& declared) {
  const LogROptions& o = m_options;
  const auto& X = train.features;
  const std::size_t P = model.coefficientCount;
  const double rows = static_cast<double>(X.rows());
  const double lambda = o.enetLambda, alpha = o.enetAlpha;

  // Fit statistics.
  KIB_TRACE(TRACE_KIB_LOGISTICREGRESSION, 3) << "calculate obj start...";
  double l1 = 0, l2 = 0;
  // Starts at 1 because the intercept at position 0 is not penalised.
  for (std::size_t j = 1; j < P; ++j) {
    l1 += std::abs(model.standardizedCoefficients[j]);
    l2 += model.standardizedCoefficients[j] * model.standardizedCoefficients[j];
  }
  // With lambda 0.1, alpha 0.5 and coefficients 2 and -1, l1 = 3 and l2 = 5, so the penalty is
  // 0.15 + 0.125 = 0.275.
  const double penalty = lambda * alpha * l1 + 0.5 * lambda * (1.0 - alpha) * l2;
  double nll = 0, obj = 0, df = static_cast<double>(P);
  // For these methods the loss is summed again over the rows. For the others it is derived from
  // the objective the solver left in the model.
  const bool direct = o.method == METHOD_COORDINATE_DESCENT || o.method == METHOD_SGD ||
                      o.method == METHOD_PROXIMAL_GRADIENT || o.method == METHOD_OWLQN;
  if (direct) {
    const Eigen::Map<const Eigen::VectorXd> bs(model.standardizedCoefficients.data(), static_cast<Eigen::Index>(P));
    Eigen::VectorXd eta;
    dense_sparse_matrix::DSMatrix::matrixVectorProduct(X, bs, eta, &m_allocator, static_cast<std::uint32_t>(o.threads));
    for (Eigen::Index i = 0; i < eta.size(); ++i) {
      // A negative label stands for class 0, so labels coded -1 and 1 fit the 0/1 form of the
      // loss.
      const double y = train.labels[i] < 0 ? 0.0 : train.labels[i];
      nll += logrRowLoss(eta[i], y);
    }
    obj = nll / rows;
    if (o.method != METHOD_SGD) obj += penalty;
    // Only these two methods lower the degrees of freedom for coefficients that are practically
    // zero; the others count all P, intercept included.
    if (o.method == METHOD_COORDINATE_DESCENT || o.method == METHOD_PROXIMAL_GRADIENT)
      for (std::size_t j = 0; j < P; ++j)
        if (std::abs(model.unscaledCoefficients[j]) < 1e-7) df -= 1;
  } else {
    obj = model.objectiveValue;
    // Inverts obj = nll / rows + penalty: 100 rows, an objective of 0.5 and a penalty of 0.1 give
    // 40.
    nll = rows * (obj - penalty);
  }
  const double aic = 2 * df + 2 * nll;
  KIB_TRACE(TRACE_KIB_LOGISTICREGRESSION, 3) << "calculate obj finished...";

  // Statistical inference on the unstandardised scale.
  std::vector<double> zs(P, 0.0), ps(P, -1.0);
  if (o.statInf == 1) {
    auto& Xm = train.features;
    // Brings the matrix back to the scale of unscaledCoefficients, which are multiplied with it
    // next. Nothing after the inference reads the features again.
    if (o.standardize == 1) Xm.restoreMatrix(train.means, train.scales);
    const Eigen::Map<const Eigen::VectorXd> b(model.unscaledCoefficients.data(), static_cast<Eigen::Index>(P));
    Eigen::VectorXd eta;
    dense_sparse_matrix::DSMatrix::matrixVectorProduct(Xm, b, eta, &m_allocator, static_cast<std::uint32_t>(o.threads));
    // The weight of a row is p(1 - p), largest at eta = 0 with 0.25 and close to 0 for rows
    // predicted with near certainty.
    const Eigen::VectorXd w = eta.unaryExpr([](double e) {
                                   const double p = 1.0 / (1.0 + std::exp(-e));
                                   return p * (1.0 - p);
                                 })
                                  .eval();
    // The diagonal of (X'WX)^-1: from the QR factor of W^1/2 X where X'WX
    // is too ill-conditioned for its inverse (GramInverse.h).
    // A decomposition that raises is retried on X'WX + 1e-6 I.
    std::vector<double> diag(P, 0.0);
    const Eigen::VectorXd v = invertWithRidgeRetry([&](double ridge) {
      return gramInverseDiagonal(Xm, w, m_allocator, static_cast<std::uint32_t>(o.threads), ridge);
    });
    for (std::size_t j = 0; j < P && j < static_cast<std::size_t>(v.size()); ++j)
      diag[j] = v[static_cast<Eigen::Index>(j)];
    for (std::size_t j = 0; j < P; ++j) {
      // A diagonal of 0.04 gives a standard error of 0.2, so a coefficient of 0.5 has z = 2.5. A
      // diagonal that is not positive, or an error below 1e-6, skips the division and leaves the
      // -1 marker.
      const double se = diag[j] > 0 ? std::sqrt(diag[j]) : 0.0;
      if (std::abs(se) < 1e-6) continue;
      zs[j] = model.unscaledCoefficients[j] / se;
      ps[j] = 2.0 * STAT::pvalueNormalDist(std::abs(zs[j]));
    }
  }

  // Coefficients placed by name: the design positions of the model (intercept,
  // continuous columns, then each categorical column's non-reference levels in
  // the loader's level order) mapped to the output rows.
  std::vector<std::string> names;
  getCoefficientKey(names, declared);
  std::map<std::string, std::size_t> position;  // name -> design position
  {
    const InternalTable* data = m_tables.input;
    const std::size_t n = data->getColumnCount() - 1;
    position[INTERCEPT] = 0;
    // Continuous columns count up from 1 and categorical levels from denseColumnCount. For columns
    // x1, color (blue, red), x2 and a denseColumnCount of 3, x1 gets 1, x2 gets 2 and red gets 3.
    std::size_t dense = 1, sparse = static_cast<std::size_t>(train.denseColumnCount), cat = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const std::string col = logrColumnName(data, i);
      if (train.levelCounts[i] == 0 && !(logrIsTextColumn(data, i) || (i < declared.size() && declared[i]))) {
        position[col] = dense++;
        continue;
      }
      // categoryLevels has one entry per categorical column, not per input column, so it needs its
      // own counter.
      const auto& levels = train.categoryLevels[cat++];
      for (std::size_t k = 0; k < levels.size(); ++k) {
        // Level 0 is the reference: it gets no position, and sparse must not advance for it.
        if (k != 0) position[col + DELIMIT + logrLevelName(levels[k])] = sparse++;
      }
    }
  }
  const std::size_t rowsOut = names.size();
  InternalTable* coef = m_coefficients;
  coef->resize(rowsOut);
  for (std::size_t c = 0; c < coef->getColumnCount(); ++c) coef->getColumn(c)->resize(rowsOut);
  std::vector<double> coefficientValues(rowsOut, 0.0);
  for (std::size_t r = 0; r < rowsOut; ++r) {
    // A numeric key is the output row, not the design position. In the example above x2 sits at
    // design position 2 but in row 4, since both color levels precede it.
    if (m_keyedByName)
      coef->getColumn(0)->set(r, names[r]);
    else
      coef->getColumn(0)->set(r, static_cast<std::int32_t>(r));
    const auto it = position.find(names[r]);
    const bool reference = it == position.end();
    const double value = reference ? 0.0 : model.unscaledCoefficients[it->second];
    coefficientValues[r] = value;
    coef->getColumn(1)->set(r, value);
    // Column 2 takes z and column 3 takes p. Both are NULL when inference is off, for a reference
    // level, and where no usable standard error was found.
    for (std::size_t c = 2; c < coef->getColumnCount() && c < 4; ++c) {
      if (o.statInf == 1 && !reference && ps[it->second] >= 0)
        coef->getColumn(c)->set(r, c == 2 ? zs[it->second] : ps[it->second]);
      else
        coef->getColumn(c)->setNull(r);
    }
  }

  if (m_statistics != nullptr) {
    InternalTable* st = m_statistics;
    logrAppendStat(st, "AIC", nullptr, aic);
    logrAppendStat(st, "obj", nullptr, obj);
    logrAppendStat(st, "log-likelihood", nullptr, -nll);
    {
      const std::uint64_t row = st->size64();
      st->resize(row + 1);
      st->getColumn(0)->set(row, std::string("iter"));
      // Written apart from logrAppendStat so that the count stays an integer and never passes
      // through a double.
      if (KoltTypes::isTextCode(st->getColumn(1)->getValueType()))
        st->getColumn(1)->set(row, std::to_string(model.iterationCount));
      else
        st->getColumn(1)->set(row, static_cast<std::int64_t>(model.iterationCount));
    }
    const std::string label = methodLabel(o.method);
    {
      const std::uint64_t row = st->size64();
      st->resize(row + 1);
      st->getColumn(0)->set(row, std::string("method"));
      if (!label.empty()) st->getColumn(1)->set(row, label);
    }
    bool hasStatus = false;
    const std::string status = logrStatusText(o, model, hasStatus);
    if (hasStatus) logrAppendStat(st, "solution status", &status, 0.0);
  }

  if (m_pmml != nullptr && (o.pmmlExport == 1 || o.pmmlExport == 2)) {
    if (coef->getColumnCount() < 2) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", logrTableName(coef));
    KIB_TRACE(TRACE_KIB_LOGISTICREGRESSION, 3) << "Information:pmml will be generated.";
    // The PMML document lists each categorical column's values in byte
    // order of their text; its coefficients follow that order by name.
    std::map<std::string, double> byName;
    // Includes the zeros of the reference levels, so the PMML list has one value for every level.
    for (std::size_t r = 0; r < rowsOut; ++r) byName[names[r]] = coefficientValues[r];
    std::vector<double> pmmlCoefficients{byName[INTERCEPT]};
    const InternalTable* data = m_tables.input;
    for (std::size_t i = 0; i + 1 < data->getColumnCount(); ++i) {
      const std::string col = logrColumnName(data, i);
      const bool categorical = logrIsTextColumn(data, i) || (i < declared.size() && declared[i]);
      if (!categorical) {
        pmmlCoefficients.push_back(byName[col]);
        continue;
      }
      const std::string prefix = col + DELIMIT;
      std::vector<std::string> levels;
      for (const auto& [name, value] : byName)
        if (name.compare(0, prefix.size(), prefix) == 0) levels.push_back(name.substr(prefix.size()));
      // Integer levels are ordered as text here: 2 and 10 become 10, 2, while the coefficient
      // table lists them by value as 2, 10.
      std::sort(levels.begin(), levels.end());
      for (const auto& level : levels) pmmlCoefficients.push_back(byName[prefix + level]);
    }
    genPmml(m_allocator, o.variableNum, pmmlCoefficients.data(), -1.0, o.pmmlExport, m_tables.input, m_pmml,
            "LogisticRegression", m_tables.params, declared, true);
  }
}

}  // namespace LOGR
}  // namespace ZFN_KIB

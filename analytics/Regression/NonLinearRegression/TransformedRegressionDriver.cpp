#include "Utilities/EigenCommon/EigenCommon.h"

#include "Regression/NonLinearRegression/TransformedRegressionDriver.h"

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <KoltCommonObjects/InternalTable.h>
#include <KoltTypes/KoltTypes.h>
#include <qtk/smartptr_handle.h>

#include "Regression/LinearRegression/MLRStatistic.h"
#include "Regression/NonLinearRegression/PolynomialDegreeSearch.h"
#include "Regression/NonLinearRegression/TransformedModel.h"
#include "Regression/RegressionLeastSquares.h"
#include "Regression/RegressionLiteral.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"
#include "Utilities/CrossValidation/CVCore.h"
#include "Utilities/Matrix/BlasOpsEigen.h"
#include "Utilities/PMML/PmmlRegression.h"

namespace ZFN_KIB::transformed {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace {

std::string trdName(const qtk::string& s) { return std::string(s.data(), s.size()); }

std::string trdReadString(const InternalTable* params, const char* name) {
  KibParameters<qtk::string> sp(params);
  sp.registerParameter(name, qtk::string());
  return trdName(sp[name]);
}

void trdSizeTable(InternalTable* table, std::uint64_t rows) {
  table->resize(rows);
  for (std::size_t c = 0; c < table->getColumnCount(); ++c) table->getColumn(c)->resize(rows);
}

// The polynomial degree: RegressionLiteral::POLYNOMIALNUMBER when it is in (0, 1000], else the
// mandatory RegressionLiteral::VARIABLENUMBER in (0, 1000] (whose refusal is the one reported).
int trdReadDegree(const InternalTable* params) {
  {
    KibParameters<int> ip(params);
    if (ip.checkItem(RegressionLiteral::POLYNOMIALNUMBER)) {
      ip.registerParameter(RegressionLiteral::POLYNOMIALNUMBER, 0);
      const int degree = ip[RegressionLiteral::POLYNOMIALNUMBER];
      if (degree > 0 && degree <= 1000) return degree;
    }
  }
  KibParameters<int> ip(params);
  ip.registerParameter(RegressionLiteral::VARIABLENUMBER, new rangeChecker<int>(0, 1000, false, true));
  return ip[RegressionLiteral::VARIABLENUMBER];
}

// The name of the parameter the degree came from, as trdReadDegree reads it.
const char* trdDegreeName(const InternalTable* params) {
  KibParameters<int> ip(params);
  if (ip.checkItem(RegressionLiteral::POLYNOMIALNUMBER)) {
    ip.registerParameter(RegressionLiteral::POLYNOMIALNUMBER, 0);
    const int degree = ip[RegressionLiteral::POLYNOMIALNUMBER];
    if (degree > 0 && degree <= 1000) return RegressionLiteral::POLYNOMIALNUMBER;
  }
  return RegressionLiteral::VARIABLENUMBER;
}

using TrdBuffer = std::vector<double, qtk::stl_allocator<double>>;
using TrdMatrix = Eigen::Map<Eigen::MatrixXd>;
using TrdVector = Eigen::Map<Eigen::VectorXd>;

// The independent columns first .. first + count - 1 and the dependent one
// into maps sized n x count and n.
void trdLoadData(const InternalTable* data, std::size_t first, std::size_t count, std::size_t response,
                 TrdMatrix& features, TrdVector& y) {
  const auto n = static_cast<Eigen::Index>(data->size64());
  for (std::size_t j = 0; j < count; ++j) {
    const ColumnBase* column = data->getColumn(first + j);
    for (Eigen::Index i = 0; i < n; ++i) column->get(static_cast<std::uint64_t>(i), features(i, Eigen::Index(j)));
  }
  for (Eigen::Index i = 0; i < n; ++i) data->getColumn(response)->get(static_cast<std::uint64_t>(i), y[i]);
}

// A value that is not finite would make every coefficient NaN: it is
// refused naming its row, column and table, as the call's tables are
// elsewhere. NaN and -inf in a column whose values must be greater than zero
// (the response of the exponential and geometric kinds, the independent
// variable of the geometric and logarithmic kinds) are left to that check,
// which reports them as not greater than zero.
void trdRefuseNonFinite(const InternalTable* data, Kind kind, std::size_t first, const TrdMatrix& features,
                        std::size_t response, const TrdVector& y) {
  const bool positiveResponse = kind == Kind::Exponential || kind == Kind::Geometric;
  const bool positiveFeature = kind == Kind::Geometric || kind == Kind::Logarithmic;
  auto check = [&](std::size_t column, double v, Eigen::Index row, bool positive) {
    if (std::isfinite(v) || (positive && !(v > 0.0))) return;
    raiseNonFiniteCell(*data, column, static_cast<std::uint64_t>(row), v);
  };
  for (Eigen::Index j = 0; j < features.cols(); ++j)
    for (Eigen::Index i = 0; i < features.rows(); ++i)
      check(first + static_cast<std::size_t>(j), features(i, j), i, positiveFeature);
  for (Eigen::Index i = 0; i < y.size(); ++i) check(response, y[i], i, positiveResponse);
}

// A polynomial design holds the powers x^2 .. x^degree of a finite x: past
// the largest double they are infinite, and every coefficient would be NaN.
// Such a design is refused naming the row, the column, the lowest power that
// is not finite and the degree's parameter (`degree`: its name and value).
// Powers grow in magnitude with the exponent only where |x| > 1, so a row
// holds one that is not finite exactly when its highest power is not.
void trdRefuseInfinitePowers(const InternalTable* data, std::size_t column, const TrdMatrix& X,
                             const std::string& degree) {
  const Eigen::Index highest = X.cols() - 1;
  if (highest < 2) return;
  for (Eigen::Index i = 0; i < X.rows(); ++i) {
    if (std::isfinite(X(i, highest))) continue;
    const double x = X(i, 1);
    Eigen::Index power = 2;
    for (double v = x * x; std::isfinite(v) && power < highest; v *= x) ++power;
    std::ostringstream value;
    value << x;
    const qtk::string& name = data->getColumn(column)->getName();
    KIB_RAISE(ERR_KIB_INVALID_VALUE, "VAL", value.str(), "MSG",
              "the power " + std::to_string(power) + " of row " + std::to_string(i + 1) + " of column " +
                  trdName(name) + " of table " + trdName(data->getName()) + " is not a finite number (" + degree + ")");
  }
}

// A design column of finite values whose squares add up past the largest
// double leaves every decomposition without finite inner products: x = 1e308
// beside 1 .. 5 gave an exponential fit the intercept 1 and the slope 0 (ALG
// 0), or NaN (ALG 5), and a quadratic of x = 1e100 NaN coefficients, with exit
// 0. Such a design is refused naming the column (for a polynomial the power
// and the degree's parameter), its largest value and that value's row. The
// logarithms of the geometric and logarithmic kinds stay far below.
void trdRefuseOverflowingSquares(const InternalTable* data, Kind kind, std::size_t first, const TrdMatrix& X,
                                 const std::string& degree) {
  if (kind == Kind::Geometric || kind == Kind::Logarithmic) return;
  const bool polynomial = kind == Kind::Polynomial;
  for (Eigen::Index j = 1; j < X.cols(); ++j) {
    kibPollCancel();
    double sum = 0.0;
    Eigen::Index largest = 0;
    for (Eigen::Index i = 0; i < X.rows(); ++i) {
      sum += X(i, j) * X(i, j);
      if (std::fabs(X(i, j)) > std::fabs(X(largest, j))) largest = i;
    }
    if (std::isfinite(sum)) continue;
    std::ostringstream value;
    value << (polynomial ? X(largest, 1) : X(largest, j));
    const std::size_t column = polynomial ? first : first + static_cast<std::size_t>(j - 1);
    const std::string name = trdName(data->getColumn(column)->getName());
    const std::string what =
        polynomial && j > 1 ? "the power " + std::to_string(j) + " of column " + name : "column " + name;
    KIB_RAISE(ERR_KIB_INVALID_VALUE, "VAL", value.str(), "MSG",
              "the squares of " + what + " of table " + trdName(data->getName()) +
                  " add up past the largest double (the largest in row " + std::to_string(largest + 1) + ")" +
                  (polynomial ? " (" + degree + ")" : ""));
  }
}

}  // namespace

struct TransformedRegressionDriver::Settings {
  int alg = RegressionHelper::LS_QR;
  std::uint32_t threads = 1;
  bool adjustedR2 = false;
  int pmmlExport = 0;
  std::uint32_t termCount = 1;  // non-intercept coefficients (the degree of a polynomial)
  std::size_t firstFeature = 1;
  std::size_t featureCount = 0;
  std::size_t response = 0;
  CV::SearchSettings search;
  std::unique_ptr<PolynomialDegreeSearch> degreeSearch;
};

// The design, the response and the fitted values live in buffers of the
// training allocator; the maps view them.
struct TransformedRegressionDriver::Fit {
  Fit(qtk::allocator& a, Eigen::Index n, Eigen::Index p)
      : xBuffer(static_cast<std::size_t>(n * p), 0.0, qtk::stl_allocator<double>(a)),
        yBuffer(static_cast<std::size_t>(n), 0.0, qtk::stl_allocator<double>(a)),
        fittedBuffer(static_cast<std::size_t>(n), 0.0, qtk::stl_allocator<double>(a)),
        X(xBuffer.data(), n, p),
        y(yBuffer.data(), n),
        fitted(fittedBuffer.data(), n) {}
  TrdBuffer xBuffer, yBuffer, fittedBuffer;
  TrdMatrix X;           // linearised design, intercept first
  TrdVector y;           // linearised response
  TrdVector fitted;      // on the data's scale
  Eigen::VectorXd beta;  // on the data's scale
  MLR::MLRStatisticList statistics;
};

TransformedRegressionDriver::TransformedRegressionDriver(Kind kind, Table* data, Table* params, Table* coefficients,
                                                         Table* fitted, Table* statistics, Table* pmml, Table* selected,
                                                         tulm::ZFNProgressIndicator* progress)
    : m_kind(kind),
      m_callerParams(params),
      m_coefficients(coefficients),
      m_fitted(fitted),
      m_statistics(statistics),
      m_pmml(pmml),
      m_selected(selected),
      m_progress(progress) {
  m_tables.input = data;
  m_tables.params = params;
  m_tables.shareInputColumns = true;
  m_tables.hasIdDefault = 1;
  m_tables.dependentFollowsId = true;
}

TransformedRegressionDriver::~TransformedRegressionDriver() = default;

InternalTable* TransformedRegressionDriver::getOutputTable(int i) {
  switch (i) {
    case 0:
      return m_coefficients;
    case 1:
      return m_fitted;
    case 2:
      return m_statistics;
    case 3:
      return m_pmml;
    default:
      return nullptr;
  }
}

void TransformedRegressionDriver::setupPreProcessChain() {
  m_training = KIBSubAllocator((std::string(algorithmName(m_kind)) + "Training").c_str()).handle();
  const std::string features = trdReadString(m_callerParams, RegressionLiteral::SELECTEDFEATURE);
  const std::string dependent = trdReadString(m_callerParams, RegressionLiteral::DEPENDENTVAR);
  requireColumns(m_coefficients, 2);
  if ((!features.empty() || !dependent.empty()) && !RegressionHelper::isCoeIdentifiedByKey(m_coefficients))
    KIB_RAISE(ERR_KIB_INVALID_COLUMN_TYPE, "VAL",
              trdName(m_coefficients->getColumn(0)->getName()) + " is not a string type");
  KibParameters<int> ip(m_callerParams);
  ip.registerParameter(RegressionLiteral::HASID, 1, new rangeChecker<int>(0, 1, true, true));
  m_hasId = ip[RegressionLiteral::HASID];
  const Table* data = m_tables.input;
  if (m_hasId == 1 && !dependent.empty() && data->getColumnCount() > 0 &&
      dependent == trdName(data->getColumn(0)->getName()))
    KIB_RAISE(ERR_KIB_LOGIC_ERROR, "MSG", "ID column CANNOT be specified as dependent variable");
  if (data->getColumnCount() < static_cast<std::size_t>(m_hasId) + 2)
    KIB_RAISE(ERR_KIB_COMM_TABLE_COL_SIZE, "COL_SIZE", static_cast<std::int64_t>(data->getColumnCount()), "TAB",
              trdName(data->getName()), "EXP_COL_SIZE", static_cast<std::int64_t>(m_hasId + 2));
  auto selector = std::make_unique<FeatureSelector<TransformedRegressionDriver>>(this);
  selector->setAllocator(m_training);
  m_selector = std::move(selector);
  appendInterceptor(m_selector.get());
}

void TransformedRegressionDriver::readSettings(const Table* data, Settings& s) const {
  const InternalTable* params = m_callerParams;
  KibParameters<int> ip(params);
  ip.registerParameter("ALG", static_cast<int>(RegressionHelper::LS_QR),
                       new discreteChecker<int>(std::vector<int>{0, 1, 2, 4, 5}));
  s.alg = ip["ALG"];
  if (m_kind == Kind::Polynomial) {
    s.search = CV::getParameters(params, nullptr);
    // The metric and the candidate degrees are checked before the common
    // settings and the data, in every form; only the form with the
    // selected-parameter table runs the search, the others fit the given
    // degree.
    if (s.search.resamplingMethod != 0) {
      const bool degreeGiven =
          ip.checkItem(RegressionLiteral::POLYNOMIALNUMBER) || ip.checkItem(RegressionLiteral::VARIABLENUMBER);
      s.degreeSearch =
          std::make_unique<PolynomialDegreeSearch>(params, s.search, s.alg, degreeGiven ? trdReadDegree(params) : 1);
      if (m_selected == nullptr) s.degreeSearch.reset();
    }
  }

  // The common settings in their reading order: the first invalid one in
  // this order is the one reported.
  ip.registerParameter("SEED", 0, new btChecker<int>(0, true));
  s.threads = readThreadNumber(params, false);
  for (const char* name : {RegressionLiteral::ADJUSTEDR2, RegressionLiteral::MSE, RegressionLiteral::RMSE,
                           RegressionLiteral::MAE, RegressionLiteral::MAPE, RegressionLiteral::FPVALUE})
    ip.registerParameter(name, 0, new rangeChecker<int>(0, 1, true, true));
  ip.registerParameter(RegressionLiteral::PMMLEXPORT, 0, new rangeChecker<int>(0, 2, true, true));
  s.adjustedR2 = ip[RegressionLiteral::ADJUSTEDR2] == 1;
  s.pmmlExport = ip[RegressionLiteral::PMMLEXPORT];

  if (data->size64() == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", trdName(data->getName()));
  if (params->size64() == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", trdName(params->getName()));
  if (m_hasId == 1 && KoltTypes::isDoubleCode(data->getColumn(0)->getValueType()))
    KIB_RAISE(ERR_KIB_LOGIC_ERROR, "MSG", "ID column CANNOT be the DOUBLE type");
  for (std::size_t c = 0; c < data->getColumnCount(); ++c)
    if (data->getColumn(c)->hasNulls() || data->getColumn(c)->size64() < data->size64())
      KIB_RAISE(ERR_KIB_COMM_NULL_VALUES_IN_COL, "COL", trdName(data->getColumn(c)->getName()));

  // After the selector: [ID], the independent columns, the dependent last.
  s.firstFeature = m_hasId == 1 ? 1 : 0;
  s.response = data->getColumnCount() - 1;
  s.featureCount = s.response - s.firstFeature;
  for (std::size_t c = s.firstFeature; c <= s.response; ++c) {
    const int code = data->getColumn(c)->getValueType();
    if (!KoltTypes::isIntegerCode(code) && !KoltTypes::isDoubleCode(code) && !KoltTypes::isDecimalCode(code))
      KIB_RAISE(ERR_KIB_INVALID_COLUMN_TYPE, "VAL",
                trdName(data->getColumn(c)->getName()) + " is not a numeric column");
  }

  switch (m_kind) {
    case Kind::Exponential: {
      if (ip.checkItem(RegressionLiteral::VARIABLENUMBER) && ip.checkItem(RegressionLiteral::SELECTEDFEATURE))
        KIB_RAISE(ERR_KIB_INVALID_PARAMETER, "MSG",
                  "SELECTED_FEATURES and VARIABLE_NUM shouldn't be used at the same time");
      const int k = static_cast<int>(s.featureCount);
      ip.registerParameter(RegressionLiteral::VARIABLENUMBER, k, new rangeChecker<int>(0, std::max(k, 0), false, true));
      // the model's terms: every independent column is one, so fewer terms
      // than columns have no place for the columns in the design
      s.termCount = static_cast<std::uint32_t>(ip[RegressionLiteral::VARIABLENUMBER]);
      if (static_cast<int>(s.termCount) < k)
        KIB_RAISE(ERR_KIB_INVALID_PARAMETER, "MSG",
                  "VARIABLE_NUM " + std::to_string(s.termCount) + " is below the " + std::to_string(k) +
                      " independent columns of table " + trdName(data->getName()) +
                      ": every independent column is a term of the model, so leave VARIABLE_NUM out or set it to " +
                      std::to_string(k));
      break;
    }
    case Kind::Geometric:
    case Kind::Logarithmic:
      s.termCount = 1;
      break;
    case Kind::Polynomial:
      // A searched degree is not known yet: the row checks count 2 coefficients.
      s.termCount =
          s.degreeSearch && s.degreeSearch->searchesDegree() ? 1 : static_cast<std::uint32_t>(trdReadDegree(params));
      break;
  }
  const std::int64_t coefficients = static_cast<std::int64_t>(s.termCount) + 1;
  if (data->size64() == 1) KIB_RAISE(ERR_KIB_CLASSIFY_SHORT_DATA, "COE_NUM", coefficients);
  if (m_kind != Kind::Exponential && s.featureCount != 1)
    KIB_RAISE(ERR_KIB_COMM_TABLE_COL_SIZE, "COL_SIZE", static_cast<std::int64_t>(data->getColumnCount()), "TAB",
              trdName(data->getName()), "EXP_COL_SIZE", static_cast<std::int64_t>(m_hasId + 2));
  if (static_cast<std::int64_t>(data->size64()) < coefficients)
    KIB_RAISE(ERR_KIB_CLASSIFY_SHORT_DATA, "COE_NUM", coefficients);
  if (m_pmml == nullptr) s.pmmlExport = 0;
  requireColumns(m_statistics, 2);
  if (m_hasId == 1) requireColumns(m_fitted, 2);
  if (s.pmmlExport != 0) requireColumns(m_pmml, 2);
}

void TransformedRegressionDriver::execute() {
  traceInfo(m_kind, "Information: execute() begin");
  const InternalTable* data = m_tables.input;
  Settings settings;
  readSettings(data, settings);
  if (!m_training) m_training = KIBSubAllocator((std::string(algorithmName(m_kind)) + "Training").c_str()).handle();
  qtk::allocator& training = *m_training;

  const auto n = static_cast<Eigen::Index>(data->size64());
  const auto k = static_cast<Eigen::Index>(settings.featureCount);
  TrdBuffer featureBuffer(static_cast<std::size_t>(n * k), 0.0, qtk::stl_allocator<double>(training));
  TrdBuffer responseBuffer(static_cast<std::size_t>(n), 0.0, qtk::stl_allocator<double>(training));
  TrdMatrix features(featureBuffer.data(), n, k);
  TrdVector y(responseBuffer.data(), n);
  trdLoadData(data, settings.firstFeature, settings.featureCount, settings.response, features, y);
  trdRefuseNonFinite(data, m_kind, settings.firstFeature, features, settings.response, y);
  if (settings.degreeSearch) {
    const DegreeSearchOutcome outcome = settings.degreeSearch->run(data, features.col(0), y, settings.threads,
                                                                   m_statistics, m_selected, m_progress, training);
    if (outcome.timedOut) return;
    if (outcome.found) settings.termCount = static_cast<std::uint32_t>(outcome.degree);
    if (static_cast<std::uint64_t>(settings.termCount) + 1 > data->size64())
      KIB_RAISE(ERR_KIB_CLASSIFY_SHORT_DATA, "COE_NUM", static_cast<std::int64_t>(settings.termCount) + 1);
  }

  // A polynomial's degree as the call states it: its parameter's name and
  // value.
  const std::string degree = m_kind != Kind::Polynomial
                                 ? std::string()
                                 : std::string(settings.degreeSearch && settings.degreeSearch->searchesDegree()
                                                   ? RegressionLiteral::POLYNOMIALNUMBER
                                                   : trdDegreeName(m_callerParams)) +
                                       " " + std::to_string(settings.termCount);
  // The design, the response and the fitted values, and the decomposition's
  // working set: asked for before they are taken, naming what sets their
  // size.
  {
    const auto p = static_cast<std::uint64_t>(settings.termCount) + 1, rows = static_cast<std::uint64_t>(n);
    const std::string size = m_kind == Kind::Polynomial ? degree : std::to_string(p) + " coefficients";
    kibRequireMemory(training,
                     8.0L * (static_cast<long double>(rows) * static_cast<long double>(p) + 2.0L * rows) +
                         RegressionHelper::leastSquaresBytes(rows, p, settings.alg),
                     "the design and least squares of " + size + " on " + std::to_string(rows) + " rows (ALG " +
                         std::to_string(settings.alg) + ")");
  }
  Fit fit(training, n, static_cast<Eigen::Index>(settings.termCount) + 1);
  buildLinearisedDesignInto(m_kind, features, y, settings.termCount, fit.X, fit.y, settings.threads, &training);
  if (m_kind == Kind::Polynomial) trdRefuseInfinitePowers(data, settings.firstFeature, fit.X, degree);
  trdRefuseOverflowingSquares(data, m_kind, settings.firstFeature, fit.X, degree);
  // The raw values are not read again.
  featureBuffer.clear();
  featureBuffer.shrink_to_fit();
  responseBuffer.clear();
  responseBuffer.shrink_to_fit();
  fit.beta = RegressionHelper::solveLeastSquares(fit.X, fit.y, settings.alg, settings.threads, training);
  traceInfo(m_kind, "Information: getFittedValue() begin");
  // X beta as the matrix layer's matrix-vector product: row ranges of
  // "matrixProductJob" jobs beyond 256 rows with more than one thread.
  productRows(
      settings.threads, static_cast<std::uint64_t>(n), 1, static_cast<std::uint64_t>(fit.X.cols()),
      [&](std::uint64_t s, std::uint64_t e) {
        const auto rows = static_cast<Eigen::Index>(e - s);
        fit.fitted.segment(static_cast<Eigen::Index>(s), rows).noalias() =
            fit.X.middleRows(static_cast<Eigen::Index>(s), rows) * fit.beta;
      },
      &training);
  traceInfo(m_kind, "Information: computeStatistics() begin");
  MLR::MLRStatisticOptions options;
  options.informationCriteria = false;
  options.adjustedR2 = settings.adjustedR2;
  options.fPValue = m_kind == Kind::Polynomial;
  options.threads = settings.threads;
  options.allocator = &training;
  MLR::computeStatistics(fit.fitted, fit.y, static_cast<std::uint32_t>(fit.beta.size()), options, fit.statistics);
  backTransform(m_kind, fit.X, fit.beta, fit.fitted, settings.threads, &training);
  writeResults(data, settings, fit);
}

void TransformedRegressionDriver::writeResults(const Table* data, const Settings& s, const Fit& fit) {
  traceInfo(m_kind, "Information: writing coefficient result ...");
  const bool keyed = RegressionHelper::isCoeIdentifiedByKey(m_coefficients);
  const auto m = static_cast<std::uint64_t>(fit.beta.size());
  trdSizeTable(m_coefficients, m);
  for (std::uint64_t i = 0; i < m; ++i) {
    ColumnBase* key = m_coefficients->getColumn(0);
    if (!keyed)
      key->set(i, static_cast<std::int32_t>(i));
    else if (i == 0)
      key->set(i, std::string(RegressionLiteral::INTERCEPT));
    else if (m_kind == Kind::Polynomial)
      key->set(i, trdName(data->getColumn(s.firstFeature)->getName()) + RegressionLiteral::DELIMIT + std::to_string(i));
    else
      key->set(i, trdName(data->getColumn(s.firstFeature + i - 1)->getName()));
    m_coefficients->getColumn(1)->set(i, fit.beta[static_cast<Eigen::Index>(i)]);
  }

  const auto n = static_cast<std::uint64_t>(fit.fitted.size());
  if (m_hasId == 1) {
    trdSizeTable(m_fitted, n);
    if (!data->getColumn(0)->writeTo(0, n, *m_fitted->getColumn(0), 0)) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR);
    for (std::uint64_t i = 0; i < n; ++i) m_fitted->getColumn(1)->set(i, fit.fitted[static_cast<Eigen::Index>(i)]);
  }

  traceInfo(m_kind, "Information: writing significance value ...");
  const std::uint64_t s0 = m_statistics->size64();
  trdSizeTable(m_statistics, s0 + fit.statistics.size());
  const bool textValues = KoltTypes::isTextCode(m_statistics->getColumn(1)->getValueType());
  for (std::size_t i = 0; i < fit.statistics.size(); ++i) {
    const auto& [name, value] = fit.statistics[i];
    m_statistics->getColumn(0)->set(s0 + i, name);
    if (std::isinf(value) || (name == RegressionLiteral::ADJUSTED_R2 && value >= 1.0)) continue;
    if (textValues)
      m_statistics->getColumn(1)->set(s0 + i, CV::formatResultDouble(value));
    else
      m_statistics->getColumn(1)->set(s0 + i, value);
  }

  if (s.pmmlExport == 0) return;
  traceInfo(m_kind, "Information:pmml will be generated.");
  // The fields of the document: [ID], the dependent column, the independent ones.
  qtk::smartptr_handle<InternalTable> schema;
  schema.adopt(InternalTable::create(std::string_view(data->getName().data(), data->getName().size())));
  const auto add = [&](const ColumnBase* column, int code) {
    schema->addColumnNoAddRef(ColumnBase::create(trdName(column->getName()), KoltTypes::TypeDefinition(code)));
  };
  if (m_hasId == 1)
    add(data->getColumn(0), data->getColumn(0)->getValueType());
  else
    schema->addColumnNoAddRef(
        ColumnBase::create(RegressionLiteral::TEMPIDCOLNAME, KoltTypes::TypeDefinition(KoltTypes::TYPE_INT)));
  // An integer column is described as integer, every other numeric one
  // (double, decimal) as double: none is left out, so the predictors keep
  // the names of their columns.
  const auto fieldType = [](const ColumnBase* column) {
    return KoltTypes::isIntegerCode(column->getValueType()) ? KoltTypes::TYPE_INT : KoltTypes::TYPE_DOUBLE;
  };
  add(data->getColumn(s.response), fieldType(data->getColumn(s.response)));
  for (std::size_t j = 0; j < s.featureCount; ++j) {
    const ColumnBase* column = data->getColumn(s.firstFeature + j);
    add(column, fieldType(column));
  }
  std::vector<double> values(fit.beta.data(), fit.beta.data() + fit.beta.size());
  genPmml(*m_training, static_cast<int>(m) - 1, values.data(), fit.statistics.front().second, s.pmmlExport,
          schema.get(), m_pmml, algorithmName(m_kind), nullptr, {}, false);
}

}  // namespace ZFN_KIB::transformed

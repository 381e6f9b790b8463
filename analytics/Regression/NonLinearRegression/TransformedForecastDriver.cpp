#include "Utilities/EigenCommon/EigenCommon.h"

#include "Regression/NonLinearRegression/TransformedForecastDriver.h"

#include <vector>

#include <KoltCommonObjects/InternalTable.h>
#include <KoltTypes/KoltTypes.h>

#include "Regression/NonLinearRegression/TransformedModel.h"
#include "Regression/RegressionModelTable.h"
#include "services/DataAdaptor.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB::transformed {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace {
std::string tfdName(const qtk::string& s) { return std::string(s.data(), s.size()); }
}  // namespace

TransformedForecastDriver::TransformedForecastDriver(Kind kind, Table* data, Table* model, Table* params, Table* result)
    : m_kind(kind), m_result(result) {
  m_tables.input = data;
  m_tables.model = model;
  m_tables.params = params;
  m_tables.copyParamsForForecast = false;
}

TransformedForecastDriver::~TransformedForecastDriver() = default;

void TransformedForecastDriver::setupPreProcessChain() {
  requireColumns(m_tables.input, 1);
  requireColumns(m_tables.model, 2);
  requireColumns(m_result, 2);
  if (!m_forecastAllocator)
    m_forecastAllocator = KIBSubAllocator((std::string(algorithmName(m_kind)) + "Forecast").c_str()).handle();
  // Only the string kind 83 keys a model by name.
  m_keyed = m_tables.model->getColumn(0)->getValueType() == KoltTypes::TYPE_STRING;
  if (!m_keyed) return;
  m_selector = std::make_unique<FeatureSelectorForecast<TransformedForecastDriver>>(this);
  m_selector->setAllocator(m_forecastAllocator);
  appendInterceptor(m_selector.get());
}

void TransformedForecastDriver::execute() {
  traceInfo(m_kind, "Information: RegressionForecastBase::execute() begin");
  const InternalTable* data = m_tables.input;
  const InternalTable* model = m_tables.model;
  const std::uint32_t threads = readThreadNumber(m_tables.params, true);
  KibParameters<int> ip(m_tables.params);
  ip.registerParameter("MODEL_FORMAT", 0, new rangeChecker<int>(0, 1, true, true));
  const bool pmml = ip["MODEL_FORMAT"] == 1;

  const std::uint64_t n = data->getColumn(0)->size64();
  if (n == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", tfdName(data->getName()));
  for (std::size_t c = 0; c < data->getColumnCount(); ++c)
    if (data->getColumn(c)->hasNulls() || data->getColumn(c)->size64() < n)
      KIB_RAISE(ERR_KIB_COMM_NULL_VALUES_IN_COL, "COL", tfdName(data->getColumn(c)->getName()));

  // One coefficient that is not finite makes every forecast NaN: refused,
  // naming its row (a PMML text's numbers are refused by its reader).
  if (!pmml) refuseNonFiniteCells(*model, 1);
  RegressionHelper::CoefficientVector coefficients{qtk::stl_allocator<double>(*m_forecastAllocator)};
  if (pmml)
    RegressionHelper::readModelFromPmml(model, coefficients);
  else if (m_keyed)
    RegressionHelper::readModelFromTabByKey(model, coefficients, data, algorithmName(m_kind));
  else
    RegressionHelper::readModelFromTab(model, coefficients);

  // The coefficients the kind needs besides the intercept.
  std::uint64_t m = 1;
  if (m_kind == Kind::Exponential) m = data->getColumnCount() - 1;
  if (m_kind == Kind::Polynomial) m = pmml ? coefficients.size() - 1 : model->getColumn(0)->size64() - 1;
  if (coefficients.size() != m + 1 || coefficients.empty())
    KIB_RAISE(ERR_KIB_CLASSIFY_VARNUM_FORECAST, "VAR_NUM", static_cast<std::int64_t>(m));
  const std::size_t k = m_kind == Kind::Polynomial ? 1 : static_cast<std::size_t>(m);
  // Text columns would be copied as zeros: refuse them rather than score them.
  for (std::size_t j = 1; j <= k && j < data->getColumnCount(); ++j) {
    const ColumnBase* column = data->getColumn(j);
    const int code = column->getValueType();
    if (!KoltTypes::isIntegerCode(code) && !KoltTypes::isDoubleCode(code) && !KoltTypes::isDecimalCode(code))
      KIB_RAISE(ERR_KIB_INVALID_COLUMN_TYPE, "VAL", tfdName(column->getName()) + " is not a numeric column");
  }
  // Data columns 1 .. k into one column-major buffer of the forecast
  // allocator; a table too narrow for the design, or k = 0, is refused by the
  // duplicator.
  DataDuplicator<double, 0> duplicator(*data, *m_forecastAllocator);
  const double* design = duplicator.duplicate(2, static_cast<std::uint32_t>(k + 2), 0);
  // The buffer's columns run over the table's longest column; the design
  // takes the first n rows of each.
  const Eigen::Map<const Eigen::MatrixXd, 0, Eigen::OuterStride<>> features(
      design, static_cast<Eigen::Index>(n), static_cast<Eigen::Index>(k), Eigen::OuterStride<>(duplicator.rows()));
  const Eigen::VectorXd beta =
      Eigen::Map<const Eigen::VectorXd>(coefficients.data(), Eigen::Index(coefficients.size()));
  Eigen::VectorXd predicted(static_cast<Eigen::Index>(n));
  predict(m_kind, features, beta, predicted, threads, m_forecastAllocator.get());

  traceInfo(m_kind, "Information: writing fitted value ...");
  m_result->resize(n);
  for (std::size_t c = 0; c < m_result->getColumnCount(); ++c) m_result->getColumn(c)->resize(n);
  if (!data->getColumn(0)->writeTo(0, n, *m_result->getColumn(0), 0)) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR);
  for (std::uint64_t i = 0; i < n; ++i) m_result->getColumn(1)->set(i, predicted[static_cast<Eigen::Index>(i)]);
  traceInfo(m_kind, "Information: release memory ...");
}

}  // namespace ZFN_KIB::transformed

#include "TimeSeries/ARIMA/KIBARIMAForecastDriverPop.h"

#include <cmath>
#include <cstdint>
#include <string>

#include <KoltCommonObjects/InternalTable.h>

#include "Utilities/StatisticKernels/PValueCalc.h"
#include "Utilities/StatisticTables/StatTableIO.h"
#include "TimeSeries/ARIMA/ARIMAForecast.h"
#include "TimeSeries/ARIMA/ARIMAModel.h"
#include "Utilities/TimeSeriesKit/TimeSeriesInput.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

using KoltCommonObjects::InternalTable;

namespace ZFN_KIB {

void KIBARIMAForecastDriverPop::execute() {
  KIB_TRACE(TRACE_KIB_ARIMA, 3) << "Information:: KIBARIMAForecast::execute() begin";
  TableVerifier verifier("SS");
  if (m_data) {
    if (m_data->size64() == 0) KIB_RAISE(ERR_KIB_ARIMA_INSUFFICIENT_DATA);
    verifier.setRegExp("I[Id]+");
    verifier.verify(m_data);
    verifier.setRegExp("SS");
  }
  verifier.verify(m_model);
  verifier.setRegExp("SIdS");
  verifier.verify(m_params);
  verifier.setRegExp("Id+");
  verifier.verify(m_result);

  KibParameters<int> ip(m_params);
  ip.registerParameter("FORECAST_METHOD", 1, new rangeChecker<int>(0, 2, true, true));
  ip.registerParameter("ForecastLength", 1, new btChecker<int>(0, false));
  ip.registerParameter("FORECAST_LENGTH", ip["ForecastLength"], new btChecker<int>(0, false));
  const int method = ip["FORECAST_METHOD"];
  std::size_t h = static_cast<std::size_t>(ip["FORECAST_LENGTH"]);

  const ARIMAFittedModel model = arima_model::readModelTable(m_model);
  const std::size_t k = model.regressorCount();
  std::vector<double> futureX;
  if (m_data) {
    h = m_data->size64();
    std::vector<std::int32_t> ids;
    const std::vector<std::uint32_t> order = ascendingRowOrder(m_data->getColumn(0), h, &ids);
    for (std::size_t i = 1; i < order.size(); ++i)
      if (ids[order[i]] == ids[order[i - 1]]) {
        KIB_TRACE(TRACE_KIB_ARIMA, 1) << "Identical time stamps occur in input data";
        KIB_RAISE(ERR_KIB_IDENTICAL_TIME_STAMP, "TAB", statio::tableLabel(m_data));
      }
    for (const std::string& name : model.regressors) {
      std::size_t col = 0;
      for (std::size_t c = 1; c < m_data->getColumnCount() && col == 0; ++c)
        if (statio::columnName(m_data, c) == name) col = c;
      if (col == 0) {
        KIB_TRACE(TRACE_KIB_ARIMA, 1) << "can not find " << name << " from regressor table.";
        KIB_RAISE(ERR_KIB_ARIMA_REGRESSOR_MISMATCH, "COL", name);
      }
      if (statio::columnHasNull(m_data, col))
        KIB_RAISE(ERR_KIB_COMM_NULL_VALUES_IN_TABLE, "COL", name, "TAB", statio::tableLabel(m_data));
      const std::vector<double> raw = statio::readColumn(m_data, col);
      for (std::uint32_t r : order) futureX.push_back(raw[r]);
    }
  } else if (k > 0) {
    KIB_TRACE(TRACE_KIB_ARIMA, 1) << "The model has regressors: their future values are needed (ARIMAXFORECAST).";
    KIB_RAISE(ERR_KIB_ARIMA_REGRESSOR_INSUFFICIENT, "VAL", "0", "VAL", std::to_string(k));
  }
  // Method 0 needs the last values of the working series and the residuals.
  const std::size_t s = model.period();
  const std::size_t needP = model.p + s * model.P, needQ = model.q + s * model.Q;
  const bool seriesKept = !model.diffSeries.empty() && model.diffSeries.size() >= std::max(needP, needQ);
  const bool formulaReady =
      (model.recentDiff.size() >= needP || model.diffSeries.size() >= needP) && model.recentResiduals.size() >= needQ;
  if (!formulaReady && !(seriesKept && method != 0)) {
    const char* key = model.recentResiduals.size() < needQ ? "epsilon(n-q:n-1)" : "dy(n-p:n-1)";
    KIB_TRACE(TRACE_KIB_ARIMA, 1) << key << " is too short for the model's orders.";
    KIB_RAISE(ERR_KIB_ARIMA_INVALID_MODEL, "VAL", key);
  }

  const ARIMAForecastResult f = forecastARIMA(model, method, h, futureX);
  KIB_TRACE(TRACE_KIB_ARIMA, 3) << "Information:: KIBARIMAForecast::execute() write Result";
  const std::size_t cols = m_result->getColumnCount();
  std::vector<std::int32_t> steps(h);
  for (std::size_t i = 0; i < h; ++i) steps[i] = static_cast<std::int32_t>(i);
  statio::sizeColumns(m_result, 0);
  writeSeriesColumn(m_result->getColumn(0), steps.data(), h);
  writeSeriesColumn(m_result->getColumn(1), f.means.data(), h);
  std::vector<double> se(h);
  for (std::size_t i = 0; i < h; ++i) se[i] = std::sqrt(f.variances[i]);
  if (cols == 3 || cols == 7) writeSeriesColumn(m_result->getColumn(2), se.data(), h);
  if (cols == 6 || cols == 7) {
    const double z80 = STAT::normalQuantile(0.9), z95 = STAT::normalQuantile(0.975);
    const double zs[4] = {-z80, z80, -z95, z95};
    for (std::size_t c = 0; c < 4; ++c) {
      std::vector<double> bound(h);
      for (std::size_t i = 0; i < h; ++i) bound[i] = f.means[i] + zs[c] * se[i];
      writeSeriesColumn(m_result->getColumn(cols - 4 + c), bound.data(), h);
    }
  }
  for (std::size_t c = 0; c < cols; ++c) m_result->getColumn(c)->resize(h);
}

}  // namespace ZFN_KIB

/*
 * Checks the data table, forecasts one step per data row and hands the result to the nested
 * forecast driver for writing. That driver also supplies the arguments and the fitted model, while
 * the code here gathers the future regressor values. These go into one flat buffer, regressor
 * after regressor in the model's order and sorted by time stamp within each, and forecastARIMA
 * takes them from there.
 */
#include "TimeSeries/ARIMA/KIBARIMAXForecastDriverPop.h"

#include <cstdint>
#include <string>
#include <vector>

#include <KoltCommonObjects/InternalTable.h>
#include <qtk/containers.h>

#include "Utilities/StatisticTables/StatTableIO.h"
#include "Utilities/TimeSeriesKit/TimeSeriesInput.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

void KIBARIMAXForecastDriverPop::execute() {
  KIB_TRACE(TRACE_KIB_ARIMA, 3) << "Information:: KIBARIMAXForecastDriverPop::execute() begin";
  KIBSubAllocator sub("KIBARIMAAllocator");
  qtk::allocator& alloc = sub.get();
  if (m_data == nullptr || m_data->size64() == 0) KIB_RAISE(ERR_KIB_ARIMA_INSUFFICIENT_DATA);
  TableVerifier("I[Id]+").verify(m_data);
  m_forecast.checkTableType();
  const KIBARIMAForecastDriverPop::Arguments args = m_forecast.getArguments();
  const std::size_t h = m_data->size64();

  const ARIMAFittedModel model = m_forecast.getModel(alloc);
  const std::size_t k = model.regressorCount();
  // the data columns of the regressors: by name, or 1 .. k by position for a
  // model without names
  std::vector<std::size_t> columns;
  if (k > 0 && model.regressors.empty()) {
    // Column 0 is the time stamp and does not count: a table of 3 columns offers 2 regressors, so
    // a model with k = 3 is refused. Surplus columns are ignored.
    const std::size_t given = m_data->getColumnCount() - 1;
    if (given < k) {
      KIB_TRACE(TRACE_KIB_ARIMA, 1) << "Input table has only " << given << " regressors, less than " << k
                                    << " in saved model.";
      KIB_RAISE(ERR_KIB_ARIMA_REGRESSOR_INSUFFICIENT, "VAL", std::to_string(given), "VAL", std::to_string(k));
    }
    for (std::size_t c = 1; c <= k; ++c) columns.push_back(c);
  }
  KIBARIMAForecastDriverPop::checkForecastInputs(model, args.method);

  qtk::vector<double> futureX(alloc);
  // Stays empty when k = 0. With k = 2 the estimate below is 16 + 4 + 4 + 8 = 32 bytes a row.
  if (k > 0) {
    // the future regressors, the row order and keys and one column read at a time
    kibRequireMemory(alloc, static_cast<long double>(h) * (8.0L * static_cast<long double>(k) + 4.0L + 4.0L + 8.0L),
                     std::to_string(h) + " rows of table " + statio::tableLabel(m_data));
    futureX.reserve(k * h);
    qtk::vector<std::int32_t> ids(alloc);
    qtk::vector<std::uint32_t> order(alloc);
    ascendingRowOrder(m_data->getColumn(0), h, order, ids);
    // Equal time stamps are neighbours in sorted order, so comparing adjacent pairs finds them.
    for (std::size_t i = 1; i < order.size(); ++i)
      if (ids[order[i]] == ids[order[i - 1]]) {
        KIB_TRACE(TRACE_KIB_ARIMA, 1) << "Identical time stamps occur in input data";
        KIB_RAISE(ERR_KIB_IDENTICAL_TIME_STAMP, "TAB", statio::tableLabel(m_data));
      }
    for (const std::string& name : model.regressors) {
      std::size_t col = 0;
      // The search starts behind the time stamp column, so 0 can mean not found; the first column
      // of a matching name wins.
      for (std::size_t c = 1; c < m_data->getColumnCount() && col == 0; ++c)
        if (statio::columnName(m_data, c) == name) col = c;
      if (col == 0) {
        KIB_TRACE(TRACE_KIB_ARIMA, 1) << "can not find " << name << " from regressor table.";
        KIB_RAISE(ERR_KIB_ARIMA_REGRESSOR_MISMATCH, "COL", name);
      }
      columns.push_back(col);
    }
    for (std::size_t col : columns) {
      if (statio::columnHasNull(m_data, col))
        KIB_RAISE(ERR_KIB_COMM_NULL_VALUES_IN_TABLE, "COL", statio::columnName(m_data, col), "TAB",
                  statio::tableLabel(m_data));
      const auto raw = statio::readColumn(m_data, col, alloc);
      // Regressor j at step s lands at j * h + s. Time stamps 30, 10, 20 give the order 1, 2, 0,
      // so raw[1] is stored first.
      for (std::uint32_t r : order) futureX.push_back(raw[r]);
    }
  }

  const ARIMAForecastResult f = forecastARIMA(model, args.method, h, futureX, alloc);
  KIB_TRACE(TRACE_KIB_ARIMA, 3) << "Information:: KIBARIMAForecast::execute() write result";
  m_forecast.writeResult(f, h, alloc);
}

}  // namespace ZFN_KIB

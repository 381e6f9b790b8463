/*
 * Forecasts from a stored model table and writes the steps to the result table. The tables are
 * checked first, then the arguments and the model are read, and a model that has regressors or
 * lacks the values its method needs is refused before memory is asked for and the forecast is
 * computed. Writing comes last, so a refusal leaves the result table as it was.
 */
#include "TimeSeries/ARIMA/KIBARIMAForecastDriverPop.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include <KoltCommonObjects/InternalTable.h>
#include <qtk/containers.h>

#include "Utilities/TimeSeriesKit/TimeSeriesInput.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

void KIBARIMAForecastDriverPop::checkTableType() const {
  TableVerifier verifier("SS");
  verifier.verify(m_model);
  verifier.setRegExp("SIdS");
  verifier.verify(m_params);
  verifier.setRegExp("Id+");
  verifier.verify(m_result);
}

KIBARIMAForecastDriverPop::Arguments KIBARIMAForecastDriverPop::getArguments() const {
  KibParameters<int> ip(m_params);
  ip.registerParameter("FORECAST_METHOD", 1, new rangeChecker<int>(0, 2, true, true));
  ip.registerParameter("ForecastLength", 1, new btChecker<int>(0, false));
  // The value read under the older-style name serves as the default of the second, so
  // FORECAST_LENGTH wins when both are given and 1 applies when neither is.
  ip.registerParameter("FORECAST_LENGTH", ip["ForecastLength"], new btChecker<int>(0, false));
  Arguments a;
  a.method = ip["FORECAST_METHOD"];
  a.length = static_cast<std::size_t>(ip["FORECAST_LENGTH"]);
  return a;
}

ARIMAFittedModel KIBARIMAForecastDriverPop::getModel(qtk::allocator& allocator) const {
  return arima_model::readModelTable(m_model, allocator);
}

void KIBARIMAForecastDriverPop::checkForecastInputs(const ARIMAFittedModel& model, int method) {
  // Method 0 needs the last values of the working series and the residuals.
  const std::size_t s = model.period();
  // The furthest lag each side reaches back: p = 1, P = 1 and s = 12 need 13 past values.
  const std::size_t needP = model.p + s * model.P, needQ = model.q + s * model.Q;
  const bool seriesKept = !model.diffSeries.empty() && model.diffSeries.size() >= std::max(needP, needQ);
  const bool formulaReady =
      (model.recentDiff.size() >= needP || model.diffSeries.size() >= needP) && model.recentResiduals.size() >= needQ;
  // Methods other than 0 also accept a model without its recent values, provided it keeps a
  // nonempty differenced series that covers both reaches. If neither form is complete, the error
  // names the residuals first, and the series values only when the residuals suffice.
  if (!formulaReady && !(seriesKept && method != 0)) {
    const char* key = model.recentResiduals.size() < needQ ? "epsilon(n-q:n-1)" : "dy(n-p:n-1)";
    KIB_TRACE(TRACE_KIB_ARIMA, 1) << key << " is too short for the model's orders.";
    KIB_RAISE(ERR_KIB_ARIMA_INVALID_MODEL, "VAL", key);
  }
}

void KIBARIMAForecastDriverPop::writeResult(const ARIMAForecastResult& f, std::size_t h, qtk::allocator& alloc) const {
  const std::size_t cols = m_result->getColumnCount();
  // Step ids count from 0, not from the end of the training data.
  qtk::vector<std::int32_t> steps(h, 0, alloc);
  for (std::size_t i = 0; i < h; ++i) steps[i] = static_cast<std::int32_t>(i);
  // Each column written is sized to the h steps; the columns the layout does
  // not name (the third and fourth of four, ...) keep what they hold.
  writeSeriesColumn(m_result->getColumn(0), steps.data(), h);
  writeSeriesColumn(m_result->getColumn(1), f.means.data(), h);
  qtk::vector<double> se(h, 0.0, alloc);
  for (std::size_t i = 0; i < h; ++i) se[i] = std::sqrt(f.variances[i]);
  if (cols == 3 || cols == 7) writeSeriesColumn(m_result->getColumn(2), se.data(), h);
  if (cols == 6 || cols == 7) {
    // Fixed six-digit quantiles of the 80 % and 95 % two-sided normal intervals.
    constexpr double z80 = 1.281552, z95 = 1.959964;
    // The order fixes the column order: lower and upper 80 %, then lower and upper 95 %.
    const double zs[4] = {-z80, z80, -z95, z95};
    qtk::vector<double> bound(h, 0.0, alloc);
    for (std::size_t c = 0; c < 4; ++c) {
      for (std::size_t i = 0; i < h; ++i) bound[i] = f.means[i] + zs[c] * se[i];
      // The bounds take the last four columns: 2 to 5 of six, or 3 to 6 of seven, where column 2
      // already holds the standard error.
      writeSeriesColumn(m_result->getColumn(cols - 4 + c), bound.data(), h);
    }
  }
}

void KIBARIMAForecastDriverPop::execute() {
  KIB_TRACE(TRACE_KIB_ARIMA, 3) << "Information:: KIBARIMAForecast::execute() begin";
  KIBSubAllocator sub("KIBARIMAAllocator");
  checkTableType();
  const Arguments args = getArguments();
  const ARIMAFittedModel model = getModel(sub.get());
  const std::size_t k = model.regressorCount();
  // This form has no table for future regressor values, so such a model is refused here; the
  // forecast below is passed an empty set.
  if (k > 0) {
    KIB_TRACE(TRACE_KIB_ARIMA, 1) << "The model has regressors: their future values are needed (ARIMAXFORECAST).";
    KIB_RAISE(ERR_KIB_ARIMA_REGRESSOR_INSUFFICIENT, "VAL", "0", "VAL", std::to_string(k));
  }
  checkForecastInputs(model, args.method);
  // Every step keeps a few numbers in the forecast and its result columns; the
  // innovations form also a row of the model's reach per step.
  const std::size_t reach =
      std::max<std::size_t>({model.p + model.period() * model.P, model.q + model.period() * model.Q, std::size_t{1}});
  const long double perStep = args.method == 1 ? 104.0L + 8.0L * static_cast<long double>(reach) : 96.0L;
  kibRequireMemory(sub.get(), static_cast<long double>(args.length) * perStep,
                   "FORECAST_LENGTH " + std::to_string(args.length) + " steps");
  const ARIMAForecastResult f = forecastARIMA(model, args.method, args.length, {}, sub.get());
  KIB_TRACE(TRACE_KIB_ARIMA, 3) << "Information:: KIBARIMAForecast::execute() write Result";
  writeResult(f, args.length, sub.get());
}

}  // namespace ZFN_KIB

// Driver of ARIMAXFORECAST (DATA "I[Id]+", MODEL "SS", PARAMETERS "SIdS",
// RESULT "Id+"): one forecast step per data row, in ascending ID order; the
// model's regressors take their future values from the data columns of their
// names ("regressor"), or, for a model without names, from data columns
// 1 .. k by position. FORECAST_LENGTH is read and checked but the steps are
// the data rows. Table check, model reading and result as in
// KIBARIMAForecastDriverPop.
#pragma once

#include "TimeSeries/ARIMA/KIBARIMAForecastDriverPop.h"

namespace ZFN_KIB {

class KIBARIMAXForecastDriverPop {
public:
  KIBARIMAXForecastDriverPop(KoltCommonObjects::InternalTable* data, KoltCommonObjects::InternalTable* model,
                             KoltCommonObjects::InternalTable* params, KoltCommonObjects::InternalTable* result)
      : m_forecast(model, params, result), m_data(data) {}
  void execute();

private:
  KIBARIMAForecastDriverPop m_forecast;
  KoltCommonObjects::InternalTable* m_data;
};

}  // namespace ZFN_KIB

// Driver of ARIMAFORECAST (MODEL "SS", PARAMETERS "SIdS", RESULT "Id+") and,
// with a DATA table "I[Id]+" of future regressor values (one row per step,
// columns found by the model's regressor names), ARIMAXFORECAST.
// "FORECAST_METHOD" 0 formula, 1 innovations (default), 2 convolution;
// "FORECAST_LENGTH" (default "ForecastLength", 1) steps without data. RESULT:
// step id, forecast, then by column count the standard error and/or the
// 80 % and 95 % bounds (2 or 4+ columns: forecast only; 3: + standard error;
// 6: + bounds; 7: + standard error and bounds).
#pragma once

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

class KIBARIMAForecastDriverPop {
public:
  KIBARIMAForecastDriverPop(KoltCommonObjects::InternalTable* model, KoltCommonObjects::InternalTable* params,
                            KoltCommonObjects::InternalTable* result, KoltCommonObjects::InternalTable* data = nullptr)
      : m_model(model), m_params(params), m_result(result), m_data(data) {}
  void execute();

private:
  KoltCommonObjects::InternalTable* m_model;
  KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_result;
  KoltCommonObjects::InternalTable* m_data;
};

}  // namespace ZFN_KIB

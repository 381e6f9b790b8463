// Driver of LRWITHSEASONALADJUST (and _ANY, NOEXCEPT, MASSIVE_ per group).
// DATA "I[Id]": time stamp (any order), value. STATISTICS "Sd": Intercept,
// Slope, with a season Periods and Index0.., the MEASURE_NAME measures of the
// fitted values, HandleZero. FORECAST "Id": the fitted values (EXPOST_FLAG 1),
// then FORECAST_LENGTH forecasts at the last time stamp + h step.
#pragma once

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

class KIBLRWithSeasonalAdjustDriverPop {
public:
  KIBLRWithSeasonalAdjustDriverPop(KoltCommonObjects::InternalTable* data, KoltCommonObjects::InternalTable* params,
                                   KoltCommonObjects::InternalTable* statistics,
                                   KoltCommonObjects::InternalTable* forecast)
      : m_data(data), m_params(params), m_statistics(statistics), m_forecast(forecast) {}
  void execute();

private:
  KoltCommonObjects::InternalTable* m_data;
  KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_statistics;
  KoltCommonObjects::InternalTable* m_forecast;
};

}  // namespace ZFN_KIB

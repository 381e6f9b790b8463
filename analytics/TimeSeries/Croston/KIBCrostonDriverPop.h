// Driver of CROSTON (and _ANY, NOEXCEPT, MASSIVE_ per group). DATA "I[Id]":
// time stamp (any order), demand; leading rows without a value are skipped.
// RESULT "I[Id]": the fitted value of every observed period (EXPOST_FLAG 1),
// then FORECAST_NUM forecasts at the last time stamp + 1, + 2, ...
// STATISTICS "Sd": the MEASURE_NAME measures of the fitted values against the
// demands.
#pragma once

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

class KIBCrostonDriverPop {
public:
  KIBCrostonDriverPop(KoltCommonObjects::InternalTable* data, KoltCommonObjects::InternalTable* params,
                      KoltCommonObjects::InternalTable* result, KoltCommonObjects::InternalTable* statistics)
      : m_data(data), m_params(params), m_result(result), m_statistics(statistics) {}
  void execute();

private:
  KoltCommonObjects::InternalTable* m_data;
  KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_result;
  KoltCommonObjects::InternalTable* m_statistics;
};

}  // namespace ZFN_KIB

// Driver of ACCURACYMEASURES (and _ANY, NOEXCEPTION, MASSIVE_ per group).
// DATA "[Id]+" with 2 columns (actual, forecast, in row order) or 3 (an
// ordering key, actual, forecast); RESULT "S[Id]": the MEASURE_NAME measures
// in ascending order of name. Long tables are measured in row blocks spread
// over host jobs.
#pragma once

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

class KIBForecastAccuracyMeasuresDriverPop {
public:
  KIBForecastAccuracyMeasuresDriverPop(KoltCommonObjects::InternalTable* data, KoltCommonObjects::InternalTable* params,
                                       KoltCommonObjects::InternalTable* result)
      : m_data(data), m_params(params), m_result(result) {}
  void execute();

private:
  KoltCommonObjects::InternalTable* m_data;
  KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_result;
};

}  // namespace ZFN_KIB

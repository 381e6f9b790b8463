// Driver of SINGLESMOOTH, DOUBLESMOOTH, TRIPLESMOOTH and BROWNEXPSMOOTH in
// all their forms. DATA "I[Id]+": time ID (any order), values (RAW_DATA_COL
// 1); leading rows without a value are skipped. RESULT "I[Id]+" with 2
// columns (time, value) or 6 (also the bounds of the two prediction
// intervals). STATISTICS "S[Id]" (optional): the MEASURE_NAME measures of
// the fitted against the observed values.
#pragma once

#include "TimeSeries/Smooth/KIBContext.h"

namespace ZFN_KIB {

class KIBSmoothDriverPop {
public:
  KIBSmoothDriverPop(bool hasStatistics, SmoothKind kind, KoltCommonObjects::InternalTable* data,
                     KoltCommonObjects::InternalTable* params, KoltCommonObjects::InternalTable* result,
                     KoltCommonObjects::InternalTable* statistics = nullptr)
      : m_hasStatistics(hasStatistics),
        m_kind(kind),
        m_data(data),
        m_params(params),
        m_result(result),
        m_statistics(statistics) {}
  void execute();

private:
  bool m_hasStatistics;
  SmoothKind m_kind;
  KoltCommonObjects::InternalTable* m_data;
  KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_result;
  KoltCommonObjects::InternalTable* m_statistics;
};

}  // namespace ZFN_KIB

#include "TimeSeries/ForecastAccuracyMeasures/SeriesTables.h"

#include "Utilities/StatisticTables/StatTableIO.h"
#include "Utilities/TimeSeriesKit/LeadingZeros.h"

namespace ZFN_KIB {

qtk::smartptr_handle<KoltCommonObjects::InternalTable> checkedSeries(KoltCommonObjects::InternalTable* data,
                                                                     const KoltCommonObjects::InternalTable* params) {
  if (data->size64() == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", tableNameOr(data, "DataTable"));
  if (params->size64() == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", tableNameOr(params, "ParameterTable"));
  qtk::smartptr_handle<KoltCommonObjects::InternalTable> series = removeLeadingZeros(data);
  if (statio::tableHasNull(series.get()))
    KIB_RAISE(ERR_KIB_COMM_NULL_VALUES_IN_TABLE, "TAB", tableNameOr(data, "DataTable"));
  if (series->getColumn(0)->size64() != series->getColumn(1)->size64())
    KIB_RAISE(ERR_KIB_TIMESERIES_AHEAD_INPUTTABSIZE);
  return series;
}

}  // namespace ZFN_KIB

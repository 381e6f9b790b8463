/*
 * Prepares a time series for a forecast driver: it refuses empty tables, drops leading rows
 * without a value and checks what remains before handing it over.
 */
#include "TimeSeries/ForecastAccuracyMeasures/SeriesTables.h"

#include "Utilities/StatisticTables/StatTableIO.h"
#include "Utilities/TimeSeriesKit/LeadingZeros.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCommonFunction.h"

namespace ZFN_KIB {

qtk::smartptr_handle<KoltCommonObjects::InternalTable> checkedSeries(KoltCommonObjects::InternalTable* data,
                                                                     const KoltCommonObjects::InternalTable* params) {
  if (data->size64() == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", tableNameOr(data, "DataTable"));
  if (params->size64() == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", tableNameOr(params, "ParameterTable"));
  qtk::smartptr_handle<KoltCommonObjects::InternalTable> series = removeLeadingZeros(data);
  // Comes after the removal, since leading rows without a value would otherwise be refused as
  // NULLs.
  impl_kib::checkNulls(series.get(), tableNameOr(data, "DataTable"));
  if (series->getColumn(0)->size64() != series->getColumn(1)->size64())
    KIB_RAISE(ERR_KIB_TIMESERIES_AHEAD_INPUTTABSIZE);
  // Tests the caller's table because row numbers in the shortened copy are shifted: with two rows
  // dropped, its row 5 is the caller's row 7.
  refuseNonFiniteCells(*data, 1);
  return series;
}

}  // namespace ZFN_KIB

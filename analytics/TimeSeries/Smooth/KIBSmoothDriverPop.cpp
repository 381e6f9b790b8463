/*
 * Runs one smoothing from the input table to the result table. execute checks the table layouts,
 * works on a copy without leading empty rows, refuses NULL and non-finite values, sorts by time
 * and lets a KIBContext build the model of the kind. The model is then driven in a fixed order: x,
 * init, calculate, forecast, saveResults. Measures of fit come last, and only when a statistics
 * table was announced.
 */
#include "TimeSeries/Smooth/KIBSmoothDriverPop.h"

#include <KoltCommonObjects/InternalTable.h>
#include <qtk/smartptr_handle.h>

#include "Utilities/StatisticTables/StatTableIO.h"
#include "TimeSeries/ForecastAccuracyMeasures/ForecastMeasures.h"
#include "TimeSeries/Smooth/ForecastConstants.h"
#include "TimeSeries/ForecastAccuracyMeasures/SeriesTables.h"
#include "Utilities/TimeSeriesKit/LeadingZeros.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCommonFunction.h"
#include "services/kibCancel.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

using KoltCommonObjects::InternalTable;

namespace ZFN_KIB {

void KIBSmoothDriverPop::execute() {
  // Declared first so that it is destroyed last: the context and its model live in this allocator.
  KIBSubAllocator sub("KIBSmoothAllocator");
  TableVerifier verifier("I[Id]+");
  verifier.verify(m_data);
  verifier.setRegExp("SIdS");
  verifier.verify(m_params);
  verifier.setRegExp("I[Id]+");
  verifier.verify(m_result);
  // m_statistics is null by default, so it may be touched only under this flag.
  if (m_hasStatistics) {
    verifier.setRegExp("S[Id]");
    verifier.verify(m_statistics);
  }
  // the caller's table stays as it is: the series is read from a copy
  qtk::smartptr_handle<InternalTable> data = removeLeadingZeros(m_data);
  impl_kib::checkNulls(data.get(), tableNameOr(m_data, "DataTable"));
  KibParameters<int> ip(m_params);
  // The upper bound 2 is excluded, which leaves 1 as the only accepted column; column 0 holds the
  // time IDs.
  ip.registerParameter(FORECAST_KIB_RAW_DATA_COL, 1, new rangeChecker<int>(1, 2, true, false));
  const std::size_t rawColumn = static_cast<std::size_t>(ip[FORECAST_KIB_RAW_DATA_COL]);
  if (data->getColumn(rawColumn)->size64() == 0) {
    KIB_TRACE(TRACE_KIB_EXPSMOOTH, 1) << "Raw data column is empty.";
    KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "Smooth: Raw data column is empty.");
  }
  // every smoothed value from a NaN or infinite observation on would be NaN:
  // the observation is refused, named by its row of the caller's table
  refuseNonFiniteCells(*m_data, rawColumn);
  // Checked before the sort and the smoothing, so a result table of the wrong shape fails before
  // the costly work.
  const std::size_t resultColumns = m_result->getColumnCount();
  if (resultColumns != 2 && resultColumns != 6)
    KIB_RAISE(ERR_KIB_MODELEVALUATION_WRONG_COLUMNNUM, "TAB", tableNameOr(m_result, "ResultTable"));
  qtk::smartptr_handle<InternalTable> sorted;
  sorted.adopt(data->sort(0, true));
  if (!sorted) {
    KIB_TRACE(TRACE_KIB_EXPSMOOTH, 1) << "sorting transaction table failed";
    KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "TULM internal error: sort transaction table failed");
  }
  const std::uint64_t n = sorted->getColumn(rawColumn)->size64();
  if (n == 0) {
    KIB_TRACE(TRACE_KIB_EXPSMOOTH, 1) << "Raw data column in the sorted transaction table is empty.";
    KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "Smooth: raw data column is empty after sorting.");
  }
  // The table is sorted by now, so row 0 holds the first time ID of the series, not the first row
  // of the caller's table.
  std::int32_t startId = 0;
  sorted->getColumn(0)->get(0, startId);

  KIBContext context{m_params, n, m_kind, &sub.get(), nullptr};
  ExpSmooth* model = context.createSmoothFun();
  if (model == nullptr) KIB_RAISE(ERR_KIB_TIMESERIES_PARAM_INVALID);
  model->startId = startId;
  // a series of tens of millions of points takes a fraction of a second
  // for each step: the cancel is polled between them
  kibPollCancel();
  // x has to be filled before init, which takes its sizes and start values from it.
  model->x = statio::readColumn(sorted.get(), rawColumn, sub);
  kibPollCancel();
  // init returns false for a series too short for the model; Holt, for example, needs two points.
  if (!model->init(sub)) KIB_RAISE(ERR_KIB_TIMESERIES_SHORT_DATA);
  kibPollCancel();
  model->calculate();
  kibPollCancel();
  model->forecast();
  model->saveResults(m_result, sub);

  if (m_hasStatistics) {
    SmoothVector observed(sub.get()), fitted(sub.get());
    // The fitted series can be longer than the observed one, as Holt's also holds the forecasts:
    // 10 observations and a horizon of 3 give 9 observed and 12 fitted values. The length passed
    // below is the observed one, so forecasts stay out of the measures.
    model->getPredict(observed, fitted);
    statio::sizeColumns(m_statistics, 0);
    writeRequestedMeasures(m_params, observed.data(), fitted.data(), static_cast<std::uint32_t>(observed.size()), sub,
                           m_statistics, 0);
  }
}

}  // namespace ZFN_KIB

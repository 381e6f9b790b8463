/*
 * Runs one correlation request from input tables to result table. Column types and IDs are checked
 * first, then parameters are read, the rows are put in ID order and each series is cut at its
 * first NULL. Whether a second series has any values decides between cross- and autocorrelation,
 * and that choice also fixes the lag range and whether the PACF column can be filled. The columns
 * are written last, from vectors held in a local allocator.
 */
#include "TimeSeries/CorrelationFunction/KIBSampleCorrelationDriverPop.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <KoltCommonObjects/InternalTable.h>
#include <KoltUtils/BitVector.h>

#include "Utilities/StatisticTables/StatTableIO.h"
#include "TimeSeries/CorrelationFunction/CrossCorrelation.h"
#include "Utilities/Kits/TableProcess.h"
#include "Utilities/TimeSeriesKit/AutoCorrelation.h"
#include "Utilities/TimeSeriesKit/TimeSeriesInput.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace ZFN_KIB {

namespace sample_correlation_impl {

// The values of column col in the given row order, up to the first NULL.
qtk::vector<double> readUntilNull(const InternalTable* t, std::size_t col, const qtk::vector<std::uint32_t>& order,
                                  qtk::allocator& allocator) {
  // The column is read whole in storage order and then picked in ID order, so the cut depends on
  // the IDs and not on where rows are stored. With order 2, 0, 1 and a NULL in row 0, only the
  // value of row 2 is returned.
  const std::uint64_t rows = order.size();
  qtk::vector<double> values(rows, 0.0, allocator);
  KoltUtils::BitVector nulls;
  const ColumnBase* c = t->getColumn(col);
  if (rows > 0 && !c->getNative(0, rows, values.data(), sizeof(double), nulls)) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR);
  qtk::vector<double> out(allocator);
  out.reserve(rows);
  for (std::uint32_t r : order) {
    if (nulls.test(r)) break;
    out.push_back(values[r]);
  }
  return out;
}

// Refuses a value of `series` (column col read in the given row order) that
// is NaN or infinite: the means and every lag's sums take all of them.
void refuseNonFinite(const InternalTable* t, std::size_t col, const qtk::vector<std::uint32_t>& order,
                     const qtk::vector<double>& series) {
  // series[k] comes from row order[k], because readUntilNull takes one value per entry and stops
  // instead of skipping. Shortening the series from the end keeps this true.
  for (std::size_t k = 0; k < series.size(); ++k)
    if (!std::isfinite(series[k])) raiseNonFiniteCell(*t, col, order[k], series[k]);
}

}  // namespace sample_correlation_impl

void KIBSampleCorrelationDriverPop::execute() {
  // Declared before the vectors that use it, so it is destroyed after them.
  KIBSubAllocator sub("KIBSampleCorrelationAllocator");
  qtk::allocator& alloc = sub.get();
  KIB_TRACE(TRACE_KIB_CORRELATION, 3) << "Information: KIBSampleCorrelationDriverpop::execute() begin";
  KIB_TRACE(TRACE_KIB_CORRELATION, 3) << "Begin check table type";
  TableVerifier verifier("I[Id]+");
  verifier.verify(m_data);
  verifier.setRegExp("SIdS");
  verifier.verify(m_params);
  verifier.setRegExp("I[Id][Id][Id]");
  verifier.verify(m_result);
  // The IDs define the time order, so a row without one has no place in the series.
  if (statio::columnHasNull(m_data, 0)) {
    KIB_TRACE(TRACE_KIB_CORRELATION, 1) << "Null value in ID column of input data table.";
    KIB_RAISE(ERR_KIB_COMM_NULL_VALUES_IN_COL, "COL", statio::columnName(m_data, 0));
  }
  KIB_TRACE(TRACE_KIB_CORRELATION, 3) << "End check table type";

  const std::uint32_t threads = impl_kib::readNumThreads(m_params, 0.0);
  KIB_TRACE(TRACE_KIB_CORRELATION, 3) << "Begin read data.";
  const std::uint64_t rows = m_data->size64();
  int useFFT = -1, maxLag = 0, withPacf = 1;
  {
    KibParameters<int> ip(m_params);
    ip.registerParameter("USE_FFT", -1, new rangeChecker<int>(-1, 1, true, true));
    // The default counts all table rows, including those a NULL later cuts off: 100 rows give 10.
    // The limit to the usable length comes further down.
    ip.registerParameter("MAX_LAG", static_cast<int>(std::sqrt(static_cast<double>(rows))),
                         new btChecker<int>(0, true));
    ip.registerParameter("CALCULATE_PACF", 1, new rangeChecker<int>(0, 1, true, true));
    useFFT = ip["USE_FFT"];
    maxLag = ip["MAX_LAG"];
    withPacf = ip["CALCULATE_PACF"];
  }

  // order maps a position in time to a row and is shared by both series, which keeps x and y
  // paired by ID.
  qtk::vector<std::uint32_t> order(alloc);
  qtk::vector<std::int32_t> ids(alloc);
  ascendingRowOrder(m_data->getColumn(0), rows, order, ids);
  qtk::vector<double> x = sample_correlation_impl::readUntilNull(m_data, 1, order, alloc);
  KIB_TRACE(TRACE_KIB_CORRELATION, 3) << "Original x has length: " << x.size();
  qtk::vector<double> y(alloc);
  if (m_data->getColumnCount() > 2) {
    y = sample_correlation_impl::readUntilNull(m_data, 2, order, alloc);
    KIB_TRACE(TRACE_KIB_CORRELATION, 3) << "Original y has length: " << y.size();
  }
  // Also protects the n - 1 below, which is unsigned and would wrap for an empty series.
  if (x.empty()) {
    KIB_TRACE(TRACE_KIB_CORRELATION, 1) << "Insufficent data for input table.";
    KIB_RAISE(ERR_KIB_INSUFFICIENT_DATA, "TAB", statio::tableLabel(m_data));
  }
  // A second series whose first value in ID order is NULL is empty, and the request then runs as
  // an autocorrelation of x.
  const bool cross = !y.empty();
  if (cross) {
    KIB_TRACE(TRACE_KIB_CORRELATION, 3) << "Two series exist, carry out Cross-Correlation.";
    // Pairs need both values, so lengths 10 and 7 leave the first 7 of each.
    const std::size_t n = std::min(x.size(), y.size());
    x.resize(n);
    y.resize(n);
    KIB_TRACE(TRACE_KIB_CORRELATION, 3) << "Trancate x & y series to length: " << n;
  } else {
    KIB_TRACE(TRACE_KIB_CORRELATION, 3) << "Only one series, carry out Auto-Correlation.";
    if (withPacf == 1) {
      KIB_TRACE(TRACE_KIB_CORRELATION, 3) << "PACF will be calcualted.";
    }
  }
  // Runs after the cut, so a NaN or infinity beyond the common length, which no sum would use,
  // does not stop the request.
  sample_correlation_impl::refuseNonFinite(m_data, 1, order, x);
  if (cross) sample_correlation_impl::refuseNonFinite(m_data, 2, order, y);
  const std::uint64_t n = x.size();
  // Lag n - 1 is the largest with a pair left to multiply: 5 samples and MAX_LAG 10 give L = 4.
  // The cast to unsigned relies on maxLag not being negative, hence the bound 0 at its
  // registration.
  const std::uint64_t L = std::min<std::uint64_t>(static_cast<std::uint64_t>(maxLag), n - 1);
  KIB_TRACE(TRACE_KIB_CORRELATION, 3) << "End read data.";

  qtk::vector<double> acv(alloc), acf(alloc), pacf(alloc);
  if (cross) {
    CrossCorrelation(threads, alloc).calcSampleCCF(x, y, L, acv, acf, useFFT);
  } else {
    AutoCorrelation ac(threads, alloc);
    ac.calcSampleACF(x, L, acv, acf, useFFT);
    // Works from the autocovariances, so it must follow calcSampleACF. Otherwise pacf stays empty,
    // which the writing step below tests.
    if (withPacf == 1) AutoCorrelation::calcSamplePACF(acv, L, pacf);
  }

  // Output index minus offset is the lag. Two series with L = 3 give seven rows from -3 to 3; one
  // series starts at 0.
  const std::int64_t offset = cross ? static_cast<std::int64_t>(L) : 0;
  std::vector<std::int32_t> lags(acv.size());
  for (std::size_t i = 0; i < acv.size(); ++i)
    lags[i] = static_cast<std::int32_t>(static_cast<std::int64_t>(i) - offset);
  statio::sizeColumns(m_result, 0);
  writeSeriesColumn(m_result->getColumn(0), lags.data(), lags.size());
  writeSeriesColumn(m_result->getColumn(1), acv.data(), acv.size());
  writeSeriesColumn(m_result->getColumn(2), acf.data(), acf.size());
  // Without partial autocorrelations the fourth column is still brought to the length of the
  // others, so that all result columns have the same number of rows.
  if (!pacf.empty())
    writeSeriesColumn(m_result->getColumn(3), pacf.data(), pacf.size());
  else
    m_result->getColumn(3)->resize(acv.size());
  KIB_TRACE(TRACE_KIB_CORRELATION, 3) << "Information: KIBSampleCorrelationDriverPop::execute() end ...";
}

}  // namespace ZFN_KIB

/*
 * Prepares the input and output sides of an ARIMA training call. Column types and row count are
 * checked first, because the reading step indexes columns by position and subtracts two from the
 * column count. Reading builds one row permutation from the time stamps and applies it to the
 * response and to each regressor, so they stay aligned row by row. Parameters are registered with
 * defaults and ranges, then copied into the control record. After the fit, residuals are turned
 * back into fitted values against the same time-ordered response.
 */
#include "TimeSeries/ARIMA/ARIMARead.h"

#include <cmath>
#include <string>

#include <KoltCommonObjects/InternalTable.h>
#include <qtk/smartptr_handle.h>

#include "Utilities/StatisticTables/StatTableIO.h"
#include "Utilities/Kits/TableProcess.h"
#include "Utilities/TimeSeriesKit/LeadingZeros.h"
#include "Utilities/TimeSeriesKit/TimeSeriesInput.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"
#include "TimeSeries/ARIMA/ARIMAFit.h"

using KoltCommonObjects::InternalTable;

namespace ZFN_KIB::kib_arima {

std::uint64_t checkTableType(InternalTable* data, const InternalTable* params, const InternalTable* model,
                             const InternalTable* fitted) {
  // With only two columns, the second is the sole possible response, so there is nothing to choose
  // and the lookup is skipped.
  if (data != nullptr && data->getColumnCount() > 2) {
    qtk::string dependent(statio::columnName(data, 1));
    const std::int8_t r = impl_kib::adjustDependent<true, false>(data, params, dependent);
    const std::string name(dependent.data(), dependent.size());
    if (r == 1) {
      KIB_TRACE(TRACE_KIB_ARIMA, 1) << "Cannot find defined dependent variable " << name;
      KIB_RAISE(ERR_KIB_COMM_DEPENDENT_NOT_FOUND, "VAR", name);
    }
    if (r == 2) {
      KIB_TRACE(TRACE_KIB_ARIMA, 1) << "Dependent variable " << name << " is identical to ID name";
      KIB_RAISE(ERR_KIB_COMM_DEPENDENT_INVALID, "VAR", name);
    }
  }
  // The patterns describe column types by position, so the data table is checked after the
  // dependent column has been dealt with. One verifier serves all the tables; its pattern has to
  // be set before each verify call.
  TableVerifier verifier("I[Id]+");
  verifier.verify(data);
  verifier.setRegExp("SIdS");
  verifier.verify(params);
  verifier.setRegExp("SS");
  verifier.verify(model);
  // The fitted table is optional; a null pointer skips its check.
  if (fitted) {
    verifier.setRegExp("Idd");
    verifier.verify(fitted);
  }
  const std::uint64_t n = data->size64();
  if (n == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", statio::tableLabel(data));
  if (n == 1) KIB_RAISE(ERR_KIB_ARIMA_INSUFFICIENT_DATA, "TAB", statio::tableLabel(data));
  return n;
}

TrainingData getTrainingData(InternalTable* data, const InternalTable* params, qtk::allocator& allocator) {
  TrainingData out(allocator);
  // Counts the rows before leading ones are dropped, so it can be larger than y.size().
  out.rows = data->size64();
  qtk::smartptr_handle<InternalTable> series = removeLeadingZeros(data);
  InternalTable* src = series.get();
  // Runs on the trimmed series, so rows dropped at the start cannot trigger the NULL error.
  // Messages use the label of the caller's table rather than that of the trimmed one.
  impl_kib::checkNullsOfTable(src, statio::tableLabel(data));
  const std::uint64_t rows = src->size64();
  const std::size_t columns = src->getColumnCount();
  // the response, the stamps, the row order and keys, one column read at a
  // time and the regressors
  const long double perRow = 8.0L + 4.0L + 4.0L + 4.0L + 8.0L + 8.0L * static_cast<long double>(columns - 2);
  // The estimate is made before the large vectors grow. With 5 columns a row costs 36 + 8 * 3 = 60
  // bytes, so 1000 rows ask for 60000. The type pattern demands at least two columns, which keeps
  // columns - 2 from wrapping.
  kibRequireMemory(allocator, static_cast<long double>(rows) * perRow,
                   std::to_string(rows) + " rows of table " + statio::tableLabel(data));
  qtk::vector<std::int32_t> stamps(allocator);
  qtk::vector<std::uint32_t> order(allocator);
  ascendingRowOrder(src->getColumn(0), rows, order, stamps);
  // In sorted order equal stamps are neighbours, so comparing each with its predecessor finds
  // every duplicate in one pass.
  for (std::size_t i = 1; i < order.size(); ++i)
    if (stamps[order[i]] == stamps[order[i - 1]]) {
      KIB_TRACE(TRACE_KIB_ARIMA, 1) << "Identical time stamps occur in input data";
      KIB_RAISE(ERR_KIB_IDENTICAL_TIME_STAMP, "TAB", statio::tableLabel(data));
    }
  out.stamps.reserve(rows);
  for (std::uint32_t r : order) out.stamps.push_back(stamps[r]);
  // Appends column col in time order to dst.
  auto appendSorted = [&](std::size_t col, qtk::vector<double>& dst) {
    // The raw column is in table order; order[i] gives the table row holding the i-th earliest
    // stamp.
    const auto raw = statio::readColumn(src, col, allocator);
    const std::size_t at = dst.size();
    dst.resize(at + rows);
    // Taken after the resize, which may move the storage.
    double* v = dst.data() + at;
    for (std::size_t i = 0; i < rows; ++i) {
      v[i] = raw[order[i]];
      if (!std::isfinite(v[i]))
        KIB_RAISE(ERR_KIB_INVALID_VALUE, "VAL", std::to_string(v[i]), "MSG",
                  "column " + statio::columnName(src, col) + " of table " + statio::tableLabel(data) +
                      " holds a value that is not a finite number");
    }
  };
  appendSorted(1, out.y);
  qtk::vector<std::pair<std::uint32_t, qtk::string>> excluded(getGlobalKIBAllocator());
  impl_kib::retExcludedColIdx(src, params, excluded);
  // Columns 0 and 1 are the ID and the response. Testing the front entry alone relies on the
  // exclusions arriving in ascending column order.
  if (!excluded.empty() && excluded.front().first <= 1)
    KIB_RAISE(ERR_KIB_INVALID_PARAMETER, "MSG", "ID or dependent col    umn cannot be excluded");
  // An upper bound: excluded and constant columns leave part of it unused.
  out.X.reserve(rows * (columns - 2));
  for (std::size_t j = 2; j < columns; ++j) {
    bool skip = false;
    for (const auto& e : excluded) skip = skip || e.first == j;
    if (skip) {
      out.excluded.push_back(statio::columnName(src, j));
      continue;
    }
    const std::size_t at = out.X.size();
    appendSorted(j, out.X);
    const double* x = out.X.data() + at;
    bool constant = true;
    // Constant means within an absolute 1e-8 of the first value, whatever the column's scale: 3
    // and 3.000000005 count as equal.
    for (std::size_t i = 0; i < rows; ++i) constant = constant && std::fabs(x[i] - x[0]) <= 1e-8;
    if (constant) {
      // Cuts the column off again so that X holds one block per name in regressors, in the same
      // order. A column dropped here is not listed in excluded either.
      out.X.resize(at);
      continue;
    }
    out.regressors.push_back(statio::columnName(src, j));
  }
  return out;
}

ARIMACtrlArgs getArguments(KibParameters<int>& ip, KibParameters<double>& dp) {
  ip.registerParameter("METHOD", 2, new rangeChecker<int>(0, 2, true, true));
  ip.registerParameter("STATIONARY", 1, new rangeChecker<int>(0, 1, true, true));
  ip.registerParameter("SOLVER", 1, new rangeChecker<int>(0, 1, true, true));
  ip.registerParameter("FINITE_DIFFERENCE", 1, new rangeChecker<int>(0, 2, true, true));
  ip.registerParameter("TRANSFORM_PARAMETERS", 1, new rangeChecker<int>(0, 1, true, true));
  ip.registerParameter("FORECAST_METHOD", 1, new rangeChecker<int>(0, 1, true, true));
  ip.registerParameter("ARMA_PRELIMINARY_ESTIMATION", 1, new rangeChecker<int>(1, 2, true, true));
  ip.registerParameter("AR_PRELIMINARY_ESTIMATION", 2, new rangeChecker<int>(1, 2, true, true));
  // Read before DISPLACEMENT is registered, because the default step depends on it: 1e-6 for 0,
  // 1e-8 for 1 and 5e-6 for 2.
  const int fd = ip["FINITE_DIFFERENCE"];
  dp.registerParameter("DISPLACEMENT", fd == 0 ? 1e-6 : (fd == 2 ? 5e-6 : 1e-8), new btChecker<double>(0, false));
  ip.registerParameter("MAX_ITERATION", 200, new btChecker<int>(1, true));
  dp.registerParameter("OBJECTIVE_THRESHOLD", 1e-5, new btChecker<double>(0, true));
  dp.registerParameter("GRADIENT_THRESHOLD", 1e-5, new btChecker<double>(0, true));
  ARIMACtrlArgs ctrl;
  ctrl.stationary = ip["STATIONARY"] != 0;
  ctrl.transform = ip["TRANSFORM_PARAMETERS"] != 0;
  ctrl.method = ip["METHOD"];
  // The record uses its own solver codes: SOLVER 0 becomes 3 and SOLVER 1 becomes 4.
  ctrl.optimizationMethod = ip["SOLVER"] != 0 ? 4 : 3;
  ctrl.finiteDifference = fd;
  ctrl.displacement = dp["DISPLACEMENT"];
  // Slots 0 and 2 are filled from the parameters; slot 1 keeps the value the record was
  // constructed with.
  ctrl.prelimEstimators[0] = ip["AR_PRELIMINARY_ESTIMATION"];
  ctrl.prelimEstimators[2] = ip["ARMA_PRELIMINARY_ESTIMATION"];
  ctrl.maxIteration = ip["MAX_ITERATION"];
  ctrl.objectiveThreshold = dp["OBJECTIVE_THRESHOLD"];
  ctrl.gradientThreshold = dp["GRADIENT_THRESHOLD"];
  return ctrl;
}

void writeFitted(const TrainingData& data, std::span<const double> residuals, std::size_t skip, InternalTable* fitted) {
  const std::size_t rows = data.y.size();
  statio::sizeColumns(fitted, 0);
  writeSeriesColumn(fitted->getColumn(0), data.stamps.data(), rows);
  fitted->getColumn(1)->resize(rows);
  fitted->getColumn(2)->resize(rows);
  // With 5 rows and skip 2, residuals 0 to 2 land in rows 2 to 4. A skip of at least the row count
  // writes nothing.
  for (std::size_t i = 0; skip + i < rows; ++i) {
    // When residuals run out early, the rest count as 0 and the fitted value equals the response.
    const double r = i < residuals.size() ? residuals[i] : 0.0;
    fitted->getColumn(1)->set(skip + i, data.y[skip + i] - r);
    fitted->getColumn(2)->set(skip + i, r);
  }
}

}  // namespace ZFN_KIB::kib_arima

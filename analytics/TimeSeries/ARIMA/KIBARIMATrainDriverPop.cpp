#include "TimeSeries/ARIMA/KIBARIMATrainDriverPop.h"

#include <cmath>
#include <cstdint>
#include <string>

#include <KoltCommonObjects/InternalTable.h>
#include <qtk/smartptr_handle.h>

#include "Statistics/Common/StatTableIO.h"
#include "TimeSeries/ARIMA/ARIMAFit.h"
#include "Utilities/Kits/TableProcess.h"
#include "Utilities/TimeSeriesKit/LeadingZeros.h"
#include "Utilities/TimeSeriesKit/TimeSeriesInput.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

using KoltCommonObjects::InternalTable;

namespace ZFN_KIB {

namespace {

void arimaInsufficient(const char* text) {
  KIB_TRACE(TRACE_KIB_ARIMA, 1) << text;
  KIB_RAISE(ERR_KIB_ARIMA_INSUFFICIENT_DATA);
}

}  // namespace

void KIBARIMATrainDriverPop::execute() {
  KIB_TRACE(TRACE_KIB_ARIMA, 3) << "KIBARIMATrain::execute() begin";
  KIBSubAllocator sub("KIBARIMAAllocator");
  qtk::allocator& alloc = sub.get();

  // The dependent column is placed on a copy: the caller's table keeps its layout.
  qtk::smartptr_handle<InternalTable> work;
  work.adopt(m_data->clone());
  InternalTable* data = work.get();
  if (data->getColumnCount() > 2) {
    qtk::string dependent(statio::columnName(data, 1));
    const std::int8_t r = impl_kib::adjustDependent<true, false>(data, m_params, dependent);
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
  TableVerifier verifier("I[Id]+");
  verifier.verify(data);
  verifier.setRegExp("SIdS");
  verifier.verify(m_params);
  verifier.setRegExp("SS");
  verifier.verify(m_model);
  if (m_fitted) {
    verifier.setRegExp("Idd");
    verifier.verify(m_fitted);
  }
  const std::uint64_t n = data->size64();
  if (n == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", statio::tableLabel(m_data));
  if (n == 1) KIB_RAISE(ERR_KIB_ARIMA_INSUFFICIENT_DATA);

  const std::uint32_t threads = impl_kib::readNumThreads(m_params, 1.0);
  KibParameters<int> ip(m_params);
  KibParameters<double> dp(m_params);
  const int rowLimit = n > 0x7fffffff ? 0x7fffffff : static_cast<int>(n);
  auto order = [&](const char* name) {
    ip.registerParameter(name, 0, new rangeChecker<int>(0, rowLimit, true, false));
    return static_cast<std::uint32_t>(ip[name]);
  };
  ARIMAInArgs in;
  in.p = order("P");
  in.q = order("Q");
  in.d = order("D");
  in.P = order("SEASONAL_P");
  in.Q = order("SEASONAL_Q");
  const std::uint32_t D = order("SEASONAL_D");
  in.s = order("SEASONAL_PERIOD");
  in.D = in.s != 0 ? D : 0;
  const std::uint64_t L64 = static_cast<std::uint64_t>(in.d) + static_cast<std::uint64_t>(in.D) * (in.s ? in.s : 1);
  if (in.P + in.Q >= 1 && in.s <= 1) {
    KIB_TRACE(TRACE_KIB_ARIMA, 1) << "invalid SEASONAL_PERIOD = " << in.s;
    KIB_RAISE(ERR_KIB_ARIMA_INVALID_PARAMETERS, "PAR", "SEASONAL_P = 0, SEASONAL_Q = 0, while SEASONAL_PERIOD < 2");
  }
  if (L64 >= n) arimaInsufficient("d + D*s greater than the # of input records");
  const std::uint64_t L = n - L64;
  const std::uint64_t sp = in.s >= 2 ? in.s : 0;
  if (in.p + in.P * sp >= L) arimaInsufficient("p + P*s + d + D*s greater than the # of input records");
  if (in.q + in.Q * sp >= L) arimaInsufficient("q + Q*s + d + D*s greater than the # of input records");
  if (in.q + 1 >= L) arimaInsufficient("q + 1 + D*s greater than the # of input records");
  if (sp + in.Q * sp >= L) arimaInsufficient("(Q+1)*s + d + D*s greater than the # of input records");

  ip.registerParameter("METHOD", 2, new rangeChecker<int>(0, 2, true, true));
  ip.registerParameter("STATIONARY", 1, new rangeChecker<int>(0, 1, true, true));
  ip.registerParameter("SOLVER", 1, new rangeChecker<int>(0, 1, true, true));
  ip.registerParameter("FINITE_DIFFERENCE", 1, new rangeChecker<int>(0, 2, true, true));
  ip.registerParameter("TRANSFORM_PARAMETERS", 1, new rangeChecker<int>(0, 1, true, true));
  ip.registerParameter("FORECAST_METHOD", 1, new rangeChecker<int>(0, 1, true, true));
  ip.registerParameter("ARMA_PRELIMINARY_ESTIMATION", 1, new rangeChecker<int>(1, 2, true, true));
  ip.registerParameter("AR_PRELIMINARY_ESTIMATION", 2, new rangeChecker<int>(1, 2, true, true));
  const int fd = ip["FINITE_DIFFERENCE"];
  dp.registerParameter("DISPLACEMENT", fd == 0 ? 1e-6 : (fd == 2 ? 5e-6 : 1e-8), new btChecker<double>(0, false));
  ip.registerParameter("MAX_ITERATION", 200, new btChecker<int>(1, true));
  dp.registerParameter("OBJECTIVE_THRESHOLD", 1e-5, new btChecker<double>(0, true));
  dp.registerParameter("GRADIENT_THRESHOLD", 1e-5, new btChecker<double>(0, true));
  ip.registerParameter("OUTPUT_FITTED", 1, new rangeChecker<int>(0, 1, true, true));
  ip.registerParameter("SPARSE_MATRIX", 0, new rangeChecker<int>(0, 1, true, true));
  const std::uint32_t t = in.d + in.D;
  ip.registerParameter("INCLUDE_MEAN", t == 0 ? 1 : 0, new rangeChecker<int>(0, 1, true, true));

  ARIMACtrlArgs ctrl;
  ctrl.stationary = ip["STATIONARY"] != 0;
  ctrl.transform = ip["TRANSFORM_PARAMETERS"] != 0;
  ctrl.method = ip["METHOD"];
  ctrl.optimizationMethod = ip["SOLVER"] != 0 ? 4 : 3;
  ctrl.finiteDifference = fd;
  ctrl.displacement = dp["DISPLACEMENT"];
  ctrl.prelimEstimators[0] = ip["AR_PRELIMINARY_ESTIMATION"];
  ctrl.prelimEstimators[2] = ip["ARMA_PRELIMINARY_ESTIMATION"];
  ctrl.maxIteration = ip["MAX_ITERATION"];
  ctrl.objectiveThreshold = dp["OBJECTIVE_THRESHOLD"];
  ctrl.gradientThreshold = dp["GRADIENT_THRESHOLD"];
  ctrl.threadNumber = threads;
  const bool outputFitted = ip["OUTPUT_FITTED"] == 1 && m_fitted != nullptr;
  in.forecastMethod = ip["FORECAST_METHOD"];
  in.includeMean = t <= 1 && ip["INCLUDE_MEAN"] == 1;

  // Training data: leading rows without a response dropped, time order.
  qtk::smartptr_handle<InternalTable> series = removeLeadingZeros(data);
  InternalTable* src = series.get();
  if (statio::tableHasNull(src)) KIB_RAISE(ERR_KIB_COMM_NULL_VALUES_IN_TABLE, "TAB", statio::tableLabel(m_data));
  const std::uint64_t rows = src->size64();
  std::vector<std::int32_t> stamps;
  const std::vector<std::uint32_t> rowOrder = ascendingRowOrder(src->getColumn(0), rows, &stamps);
  for (std::size_t i = 1; i < rowOrder.size(); ++i)
    if (stamps[rowOrder[i]] == stamps[rowOrder[i - 1]]) {
      KIB_TRACE(TRACE_KIB_ARIMA, 1) << "Identical time stamps occur in input data";
      KIB_RAISE(ERR_KIB_IDENTICAL_TIME_STAMP, "TAB", statio::tableLabel(m_data));
    }
  if (rows <= L64 + in.q + 1) arimaInsufficient("not enough records after the leading NULL values");
  auto sortedColumn = [&](std::size_t col) {
    const std::vector<double> raw = statio::readColumn(src, col);
    std::vector<double> out(rows);
    for (std::size_t i = 0; i < rows; ++i) out[i] = raw[rowOrder[i]];
    return out;
  };
  in.y = sortedColumn(1);
  qtk::vector<std::pair<std::uint32_t, qtk::string>> excluded(alloc);
  impl_kib::retExcludedColIdx(src, m_params, excluded);
  if (!excluded.empty() && excluded.front().first <= 1)
    KIB_RAISE(ERR_KIB_INVALID_PARAMETER, "MSG", "ID or dependent column cannot be excluded");
  ARIMAFittedModel names;
  for (std::size_t j = 2; j < src->getColumnCount(); ++j) {
    bool skip = false;
    for (const auto& e : excluded) skip = skip || e.first == j;
    if (skip) continue;
    const std::vector<double> x = sortedColumn(j);
    bool constant = true;
    for (double v : x) constant = constant && std::fabs(v - x[0]) <= 1e-8;
    if (constant) continue;
    in.X.insert(in.X.end(), x.begin(), x.end());
    names.regressors.push_back(statio::columnName(src, j));
  }

  ARIMAFitResult fit = fitARIMA(in, ctrl, alloc);
  fit.model.regressors = names.regressors;
  arima_model::writeModelTable(fit.model, m_model);

  if (outputFitted) {
    std::vector<std::int32_t> sortedStamps(rows);
    for (std::size_t i = 0; i < rows; ++i) sortedStamps[i] = stamps[rowOrder[i]];
    statio::sizeColumns(m_fitted, 0);
    writeSeriesColumn(m_fitted->getColumn(0), sortedStamps.data(), rows);
    m_fitted->getColumn(1)->resize(rows);
    m_fitted->getColumn(2)->resize(rows);
    const std::size_t skip = fit.model.differencingLoss();
    for (std::size_t i = 0; skip + i < rows; ++i) {
      const double r = i < fit.residuals.size() ? fit.residuals[i] : 0.0;
      m_fitted->getColumn(1)->set(skip + i, in.y[skip + i] - r);
      m_fitted->getColumn(2)->set(skip + i, r);
    }
  }
  KIB_TRACE(TRACE_KIB_ARIMA, 3) << "KIBARIMATrain::execute() end...";
}

}  // namespace ZFN_KIB

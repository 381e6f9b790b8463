/*
 * Fits one ARIMA model with the orders the caller gives and writes it as a model table, with
 * fitted values on request. The orders are first held against the table's row count, so impossible
 * requests fail before the data are read. The training series can be shorter than the table, so
 * its length is checked again afterwards. Only then are the mean setting read and the fit run.
 */
#include "TimeSeries/ARIMA/KIBARIMATrainDriverPop.h"

#include <cmath>
#include <cstdint>
#include <string>

#include <KoltCommonObjects/InternalTable.h>
#include <qtk/smartptr_handle.h>

#include "TimeSeries/ARIMA/ARIMAFit.h"
#include "TimeSeries/ARIMA/ARIMARead.h"
#include "Utilities/Kits/TableProcess.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

using KoltCommonObjects::InternalTable;

namespace ZFN_KIB {

namespace {

// Callers rely on this not returning: once L64 >= n has been found, going on to n - L64 would
// wrap.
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
  const std::uint64_t n = kib_arima::checkTableType(data, m_params, m_model, m_fitted);

  const std::uint32_t threads = impl_kib::readNumThreads(m_params, 1.0);
  KibParameters<int> ip(m_params);
  KibParameters<double> dp(m_params);
  const int rowLimit = n > 0x7fffffff ? 0x7fffffff : static_cast<int>(n);
  // Registers and reads in one step, with the row count as the upper bound of every order and of
  // the period.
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
  // Without a period SEASONAL_D is ignored rather than refused.
  in.D = in.s != 0 ? D : 0;
  // Summed in 64 bits, since D * s can pass 32 bits. With d = 1, D = 1 and s = 12 the loss is 13.
  const std::uint64_t L64 = static_cast<std::uint64_t>(in.d) + static_cast<std::uint64_t>(in.D) * (in.s ? in.s : 1);
  if (in.P + in.Q >= 1 && in.s <= 1) {
    KIB_TRACE(TRACE_KIB_ARIMA, 1) << "invalid SEASONAL_PERIOD = " << in.s;
    KIB_RAISE(ERR_KIB_ARIMA_INVALID_PARAMETERS, "PAR", "SEASONAL_P = 0, SEASONAL_Q = 0, while SEASONAL_PERIOD < 2");
  }
  // With no records left after differencing the order check of p fails first.
  if (L64 >= n) arimaInsufficient("p + P*s + d + D*s greater than the # of input records");
  const std::uint64_t L = n - L64;
  const std::uint64_t sp = in.s >= 2 ? in.s : 0;
  // With 30 rows and a loss of 13, L is 17: p = 1, P = 1 and s = 12 reach back 13 and pass, p = 5
  // reaches 17 and fails. The last check is stricter for seasonal models, as Q = 1 already needs
  // more than 24.
  if (in.p + in.P * sp >= L) arimaInsufficient("p + P*s + d + D*s greater than the # of input records");
  if (in.q + in.Q * sp >= L) arimaInsufficient("q + Q*s + d + D*s greater than the # of input records");
  if (in.q + 1 >= L) arimaInsufficient("q + 1 + D*s greater than the # of input records");
  if (sp + in.Q * sp >= L) arimaInsufficient("(Q+1)*s + d + D*s greater than the # of input records");

  ARIMACtrlArgs ctrl = kib_arima::getArguments(ip, dp);
  ctrl.threadNumber = threads;
  ip.registerParameter("OUTPUT_FITTED", 1, new rangeChecker<int>(0, 1, true, true));
  ip.registerParameter("SPARSE_MATRIX", 0, new rangeChecker<int>(0, 1, true, true));

  const bool outputFitted = ip["OUTPUT_FITTED"] == 1 && m_fitted != nullptr;
  ctrl.sparse = ip["SPARSE_MATRIX"] == 1;
  in.forecastMethod = ip["FORECAST_METHOD"];

  kib_arima::TrainingData training = kib_arima::getTrainingData(data, m_params, alloc);
  // The earlier checks used the table's row count; leading NULL rows are gone from training.y, so
  // the loss is compared with the real length.
  if (training.y.size() <= L64 + in.q + 1) arimaInsufficient("not enough records after the leading NULL values");
  // INCLUDE_MEAN is read once the data are known to be usable.
  const std::uint32_t t = in.d + in.D;
  ip.registerParameter("INCLUDE_MEAN", t == 0 ? 1 : 0, new rangeChecker<int>(0, 1, true, true));
  in.includeMean = t <= 1 && ip["INCLUDE_MEAN"] == 1;
  in.y = training.y;
  in.X = training.X;

  ARIMAFitResult fit = fitARIMA(in, ctrl, alloc);
  // The fit sees only numbers, so the column details are attached before the table is written.
  fit.model.regressors = training.regressors;
  fit.model.appendExcluded(training.excluded);
  arima_model::writeModelTable(fit.model, m_model, alloc);
  if (outputFitted) kib_arima::writeFitted(training, fit.residuals, fit.model.differencingLoss(), m_fitted);
  KIB_TRACE(TRACE_KIB_ARIMA, 3) << "KIBARIMATrain::execute() end...";
}

}  // namespace ZFN_KIB

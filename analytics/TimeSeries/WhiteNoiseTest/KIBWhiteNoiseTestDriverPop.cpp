#include "TimeSeries/WhiteNoiseTest/KIBWhiteNoiseTestDriverPop.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <span>

#include <KoltCommonObjects/InternalTable.h>
#include <KoltTypes/KoltTypes.h>
#include <qtk/smartptr_handle.h>

#include "Utilities/StatisticTables/StatTableIO.h"
#include "Utilities/StatisticKernels/BasicStatFuncParallel.h"
#include "Utilities/StatisticKernels/PValueCalc.h"
#include "Utilities/Kits/TableProcess.h"
#include "Utilities/TimeSeriesKit/AutoCorrelation.h"
#include "Utilities/TimeSeriesKit/LagSums.h"
#include "services/DataAdaptor.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

using KoltCommonObjects::InternalTable;

namespace ZFN_KIB {

void KIBWhiteNoiseTestDriverPop::execute() {
  KIBSubAllocator sub("KIBWhiteNoiseTestAllocator");
  qtk::allocator& alloc = sub.get();
  KIB_TRACE(TRACE_KIB_WHITENOISETEST, 3) << "Information: KIBWhiteNoiseTestDriverPop::execute() begin.";
  TableVerifier verifier("[IS][Id]");
  verifier.verify(m_data);
  verifier.setRegExp("SIdS");
  verifier.verify(m_params);
  verifier.setRegExp("S[Id]");
  verifier.verify(m_stats);

  const std::uint64_t n = m_data->size64();
  if (n == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", statio::tableLabel(m_data));
  impl_kib::checkNullsOfTable(m_data, statio::tableLabel(m_data));
  // the test needs two values; refused before anything is sized by n
  if (n < 2) KIB_RAISE(ERR_KIB_INSUFFICIENT_DATA, "TAB", statio::tableLabel(m_data));

  qtk::smartptr_handle<InternalTable> sorted;
  sorted.adopt(m_data->sort(0, true));
  if (!sorted) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR);
  // the values in ID order, copied by the duplicator's column jobs into the
  // call's allocator
  DataDuplicator<double, 0> duplicator(*sorted, alloc);
  const std::span<const double> y(duplicator.duplicate(2, 3, 0), n);

  // The mean and the squares about it: a series whose squares overflow has
  // no statistic, and the call ends as when the mean itself fails.
  double mean = 0;
  const bool meanRead = STAT::statParallelMean(y.data(), y.data() + y.size(), alloc, 1, mean) && std::isfinite(mean);
  qtk::vector<double> centred(n, 0.0, alloc);
  double s0 = 0;
  if (meanRead) {
    for (std::uint64_t t = 0; t < n; ++t) {
      centred[t] = y[t] - mean;
      s0 += centred[t] * centred[t];
    }
  }
  if (!meanRead || !std::isfinite(s0)) {
    KIB_TRACE(TRACE_KIB_WHITENOISETEST, 1) << "Waning: error may happened in calculation the mean.";
    KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "Internal error: error may happened in calculation the mean.");
  }

  const std::uint32_t threads = impl_kib::readNumThreads(m_params, 0.0);
  const int defaultLag = n % 2 == 0 ? static_cast<int>(n / 2) : static_cast<int>((n - 3) / 2);
  int lag = defaultLag;
  double probability = 0.9;
  {
    KibParameters<int> ip(m_params);
    if (ip.checkItem("LAG"))
      ip.registerParameter("LAG", defaultLag, new rangeChecker<int>(0, defaultLag, false, true));
    else
      ip.registerParameter("LAG", defaultLag);
    lag = ip["LAG"];
    KibParameters<double> dp(m_params);
    dp.registerParameter("PROBABILITY", 0.9, new rangeChecker<double>(0.0, 1.0, false, false));
    probability = dp["PROBABILITY"];
  }
  // a series of three values leaves no lag: the quantile of 0 degrees of
  // freedom is refused by the statistics library
  const double chi = STAT::chisqQuantile(probability, static_cast<double>(lag));

  const std::uint64_t L = static_cast<std::uint64_t>(lag);
  const double dn = static_cast<double>(n);
  // lag sums c[k - 1] of lags k = 1 .. L (L <= n / 2), a job per thread
  qtk::vector<double> sums(L, 0.0, alloc);
  autoLagSums(centred, 1, L, threads, sums.data(), "calculateCovariance");
  // A constant series has no autocorrelations: Q is not a number, both
  // comparisons below fail and the series does not pass as white noise.
  double q = std::numeric_limits<double>::quiet_NaN();
  if (!AutoCorrelation::isFlat(y)) {
    double sum = 0;
    for (std::uint64_t k = 1; k <= L; ++k) {
      const double r = sums[k - 1] / s0;
      sum += r * r / (dn - static_cast<double>(k));
    }
    q = dn * (dn + 2.0) * sum;
  }

  const int valueType = m_stats->getColumn(1)->getValueType();
  if (KoltTypes::isIntegerCode(valueType)) {
    statio::sizeColumns(m_stats, 1);
    m_stats->getColumn(0)->set(0, std::string_view("WHITENOISE"));
    m_stats->getColumn(1)->set(0, static_cast<std::int32_t>(chi > q ? 1 : 0));
  } else if (KoltTypes::isDoubleCode(valueType)) {
    statio::writeRows(m_stats, {{"WN", q < chi ? 1.0 : 0.0}, {"Q", q}, {"chi^2", chi}});
  }
}

}  // namespace ZFN_KIB

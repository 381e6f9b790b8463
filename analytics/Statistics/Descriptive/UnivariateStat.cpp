#include "Statistics/Descriptive/UnivariateStat.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <Execution/JobExecutor.h>
#include <KoltCommonObjects/InternalTable.h>
#include <KoltUtils/BitVector.h>

#include "services/KIBTableTypeVerifier.h"
#include "Utilities/StatisticTables/StatTableIO.h"
#include "Utilities/StatisticTables/StatWorkBuffer.h"
#include "Utilities/StatisticKernels/BasicStatFuncParallel.h"
#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

using KoltCommonObjects::ColumnBase;

namespace ZFN_KIB {

namespace UnivariateStat {
// Below this many values per half, two jobs cost more than they save.
constexpr std::size_t kQuartileJobMinimum = 1 << 16;
// Below this many rows, columns side by side cost more than they save.
constexpr std::uint64_t kColumnJobMinimum = 1 << 17;

double getMedian(double* values, std::size_t count) {
  const std::size_t mid = count / 2;
  std::nth_element(values, values + mid, values + count);
  double m = values[mid];
  if (count % 2 == 0) m = (*std::max_element(values, values + mid) + m) / 2;
  return m;
}

void columnStatistics(double* x, std::size_t n, int datasetType, int skewType, int kurtType, qtk::allocator& alloc,
                      double (&out)[8], bool quartileJobs) {
  const double* b = x;
  const double* e = x + n;
  double mean = 0, var = 0;
  if (!STAT::statParallelMean(b, e, alloc, 1, mean)) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "mean of a column");
  if (datasetType == 0) {
    if (!STAT::statParallelVarianceWithSampleMean(b, e, alloc, 1, mean, var))
      KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "variance of a column");
  } else if (!STAT::statParallelVarianceWithPopulationMean(b, e, alloc, 1, mean, var)) {
    KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "variance of a column");
  }
  // Skewness and kurtosis share the column mean and one pass over the
  // moment sums.
  STAT::StatMomentSums sums;
  if (!STAT::statParallelMomentSums(b, e, 1, mean, true, true, alloc, sums))
    KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "moments of a column");
  const double skew = STAT::statSkewnessFromSums(sums, static_cast<std::uint32_t>(skewType));
  const double kurt = STAT::statKurtosisFromSums(sums, static_cast<std::uint32_t>(kurtType));
  // The median's selection leaves the smaller half below its position and the
  // larger half above: the quartiles select within the two halves, which
  // are disjoint, side by side when the host has two cores (two jobs of
  // equal size; the caller waits, so they take no core from anyone else).
  const double median = getMedian(x, n);
  const std::size_t half = n / 2;
  double quartiles[2] = {0, 0};
  double* const halves[2] = {x, x + half + (n % 2)};
  if (quartileJobs && half >= kQuartileJobMinimum && Execution::JobExecutor::getInstance().concurrencyHint(0) >= 2)
    STAT::statRunJobs(2, "UnivariateStatQuartile", [&](std::uint32_t i) { quartiles[i] = getMedian(halves[i], half); });
  else
    for (int i = 0; i < 2; ++i) quartiles[i] = getMedian(halves[i], half);
  const double lq = quartiles[0];
  const double uq = quartiles[1];
  const double vals[8] = {mean, median, lq, uq, var, std::sqrt(var), skew, kurt};
  std::copy(std::begin(vals), std::end(vals), std::begin(out));
}
}  // namespace UnivariateStat

namespace {

// The column's values as doubles (the table holds no NULLs here).
void readValues(const ColumnBase* c, std::uint64_t n, double* out) {
  KoltUtils::BitVector nulls;
  if (c->getNative(0, n, out, sizeof(double), nulls)) return;
  for (std::uint64_t r = 0; r < n; ++r) {
    double v = 0;
    out[r] = c->get(r, v) ? v : 0.0;
  }
}

}  // namespace

void KIBUnivariateStatPop::execute() {
  TableVerifier v("[Id]+");
  v.verify(m_data);
  v.setRegExp("SIdS");
  v.verify(m_params);
  v.setRegExp("[S][d]+");
  v.verify(m_result);
  impl_kib::checkNulls(m_data, statio::tableLabel(m_data));
  const std::uint64_t n = m_data->size64();
  if (n < 2) {
    KIB_TRACE(TRACE_KIB_STATISTICS, 1) << "the input dataset is too small.";
    KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "Internal error: the input dataset is too small.");
  }
  const std::size_t m = m_data->getColumnCount();
  if (m_result->getColumnCount() != m + 1) {
    KIB_TRACE(TRACE_KIB_STATISTICS, 1)
        << "the numeric columns size in result table should be the same as the input table columns size.";
    KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG",
              "Internal error: the numeric columns size in result table should be the same as the input table "
              "columns size.");
  }
  KIB_TRACE(TRACE_KIB_STATISTICS, 3) << "Verify table successfully";
  KIBSubAllocator sub("KIBUniStatFunctionAllocator");
  KibParameters<int> ip(m_params);
  ip.registerParameter("DATASET_TYPE", 0, new rangeChecker<int>(0, 1, true, true));
  ip.registerParameter("SKEWNESS_TYPE", 1, new rangeChecker<int>(0, 2, true, true));
  ip.registerParameter("KURTOSIS_TYPE", 1, new rangeChecker<int>(0, 2, true, true));
  const int datasetType = ip["DATASET_TYPE"];
  const int skewType = ip["SKEWNESS_TYPE"];
  const int kurtType = ip["KURTOSIS_TYPE"];
  KIB_TRACE(TRACE_KIB_STATISTICS, 3) << "get arguments successfully";

  // Columns side by side, one working array per job, when the host has two
  // or more cores; each column's statistics are computed exactly as alone
  // (the kernels split a long column into host jobs themselves), so the
  // results do not depend on the number of jobs.
  std::vector<double> res(8 * m);
  const unsigned cores = Execution::JobExecutor::getInstance().concurrencyHint(0);
  const std::size_t columnJobs =
      (n >= UnivariateStat::kColumnJobMinimum && cores >= 2) ? std::min<std::size_t>(m, cores) : 1;
  const auto columns = [&](std::size_t first, std::size_t step, bool quartileJobs) {
    statio::StatWorkBuffer x(sub.get(), static_cast<std::size_t>(n));
    for (std::size_t j = first; j < m; j += step) {
      kibPollCancel();
      readValues(m_data->getColumn(j), n, x.data());
      double out[8];
      UnivariateStat::columnStatistics(x.data(), static_cast<std::size_t>(n), datasetType, skewType, kurtType,
                                       sub.get(), out, quartileJobs);
      for (int r = 0; r < 8; ++r) res[r * m + j] = out[r];
    }
  };
  if (columnJobs < 2)
    columns(0, 1, true);
  else
    STAT::statRunJobs(static_cast<std::uint32_t>(columnJobs), "UnivariateStatColumns",
                      [&](std::uint32_t i) { columns(i, columnJobs, false); });
  KIB_TRACE(TRACE_KIB_STATISTICS, 3) << "do calculation successfully";
  static const char* names[8] = {
      "mean", "median", "lower quartile", "upper quartile", "variance", "standard deviation", "skewness", "kurtosis"};
  kibPollCancel();
  for (std::size_t c = 0; c <= m; ++c) {
    if (c % 1024 == 1023) kibPollCancel();
    m_result->getColumn(c)->resize(0);
    m_result->getColumn(c)->resize(8);
  }
  for (int r = 0; r < 8; ++r) {
    m_result->getColumn(0)->set(r, names[r]);
    for (std::size_t j = 0; j < m; ++j) {
      if (j % 4096 == 4095) kibPollCancel();
      if (!std::isnan(res[r * m + j])) m_result->getColumn(j + 1)->set(r, res[r * m + j]);
    }
  }
  KIB_TRACE(TRACE_KIB_STATISTICS, 3) << "save result successfully";
  KIB_TRACE(TRACE_KIB_STATISTICS, 3) << "execute the procedure successfully";
}

}  // namespace ZFN_KIB

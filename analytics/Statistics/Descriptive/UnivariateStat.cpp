#include "Statistics/Descriptive/UnivariateStat.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include <KoltCommonObjects/InternalTable.h>
#include <qtk/containers.h>

#include "services/DataAdaptor.h"
#include "services/KIBTableTypeVerifier.h"
#include "Utilities/StatisticTables/StatTableIO.h"
#include "Utilities/StatisticKernels/BasicStatFuncParallel.h"
#include "Utilities/StatisticKernels/OrderSelection.h"
#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

namespace UnivariateStat {

double getMedian(double* values, std::size_t count) {
  const std::size_t mid = count / 2;
  STAT::selectNth(values, count, mid);
  double m = values[mid];
  // the mean of the two middle values, without overflow where they are near the largest doubles
  if (count % 2 == 0) m = std::midpoint(*std::max_element(values, values + mid), m);
  return m;
}

void columnStatistics(double* x, std::size_t n, int datasetType, int skewType, int kurtType, qtk::allocator& alloc,
                      double (&out)[8]) {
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
  // larger half above: the quartiles select within the two halves (for an
  // odd count the median belongs to neither).
  const double median = getMedian(x, n);
  const std::size_t half = n / 2;
  const double lq = getMedian(x, half);
  const double uq = getMedian(x + half + (n % 2), half);
  const double vals[8] = {mean, median, lq, uq, var, std::sqrt(var), skew, kurt};
  std::copy(std::begin(vals), std::end(vals), std::begin(out));
}
}  // namespace UnivariateStat

void KIBUnivariateStatPop::execute() {
  TableVerifier v("[Id]+");
  v.verify(m_data);
  v.setRegExp("SIdS");
  v.verify(m_params);
  v.setRegExp("[S][d]+");
  v.verify(m_result);
  impl_kib::checkNullsOfTable(m_data, statio::tableLabel(m_data));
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
  // The copy of the data and the 8 x m statistics, asked for first; row r of
  // the statistics holds statistic r of every column.
  kibRequireMemory(sub.get(), (static_cast<long double>(n) + 8.0L) * static_cast<long double>(m) * sizeof(double),
                   "the copy of " + std::to_string(m) + " columns of " + std::to_string(n) + " rows");
  qtk::vector<double> res(8 * m, 0.0, sub.get());
  KibParameters<int> ip(m_params);
  ip.registerParameter("DATASET_TYPE", 0, new rangeChecker<int>(0, 1, true, true));
  ip.registerParameter("SKEWNESS_TYPE", 1, new rangeChecker<int>(0, 2, true, true));
  ip.registerParameter("KURTOSIS_TYPE", 1, new rangeChecker<int>(0, 2, true, true));
  const int datasetType = ip["DATASET_TYPE"];
  const int skewType = ip["SKEWNESS_TYPE"];
  const int kurtType = ip["KURTOSIS_TYPE"];
  KIB_TRACE(TRACE_KIB_STATISTICS, 3) << "get arguments successfully";

  // All columns copied into one buffer of the run's allocator, column after
  // column; the columns one after another on this thread (the kernels split
  // a long column into host jobs themselves).
  DataDuplicator<double, 0> dup(*m_data, sub.get());
  double* const all = dup.duplicate(1, static_cast<std::uint32_t>(m + 1), 0);
  for (std::size_t j = 0; j < m; ++j) {
    kibPollCancel();
    double out[8];
    UnivariateStat::columnStatistics(all + j * n, static_cast<std::size_t>(n), datasetType, skewType, kurtType,
                                     sub.get(), out);
    for (int r = 0; r < 8; ++r) res[r * m + j] = out[r];
  }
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

#include "DataPreProcessing/OutlierDetection/VarianceTest/KIBVarianceTestDriverPop.h"

#include <cmath>
#include <string>
#include <vector>

#include <KoltCommonObjects/InternalTable.h>

#include "DataPreProcessing/OutlierDetection/OutlierTables.h"
#include "Utilities/StatisticTables/StatTableIO.h"
#include "Utilities/Matrix/ParallelRanges.h"
#include "Utilities/Kits/TableProcess.h"
#include "services/kibCancel.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

namespace {

// The sum of term(x) over the values by `jobs` contiguous chunks (the first
// n mod jobs one row longer; more jobs than rows leave the last ones empty):
// each job adds its terms from 0 in row order into its own partial, and the
// partials are added in job order, so the result depends only on the count.
template <class Term>
double varianceTestSum(const OutlierValues& values, std::uint32_t jobs, const char* method, Term&& term) {
  std::vector<double> partial(jobs, 0.0);
  runRanges(values.size(), jobs, method, [&](std::uint64_t begin, std::uint64_t end, std::uint64_t job) {
    kibPollCancel();
    double s = 0.0;
    for (std::uint64_t i = begin; i < end; ++i) s += term(values[i]);
    partial[job] = s;
  });
  double total = 0.0;
  for (const double p : partial) total += p;
  return total;
}

}  // namespace

void KIBVarianceTestDriverPop::execute() {
  KIB_TRACE(TRACE_KIB_VARIANCETEST, 3) << "Information: KIBVarianceTestDriverPop::execute() begin";
  checkOutlierTables(m_data, m_params, m_result, m_statistics, m_statisticNames);
  double sigmas = 3.0;
  {
    KibParameters<double> dp(m_params);
    dp.registerParameter("SIGMA_NUM", 3.0, new btChecker<double>(0.0, true));
    sigmas = dp["SIGMA_NUM"];
  }
  const std::uint32_t jobs =
      impl_kib::readThreadCount(m_params, impl_kib::ThreadRatioRule::Trunc, 1, "THREAD_NUMBER", 1);
  if (m_data->getColumn(0)->size64() == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", m_data->getName());

  KIBSubAllocator sub("KIBVarianceTestAllocator");
  const OutlierValues values = readOutlierValues(m_data, jobs);
  const double n = static_cast<double>(values.size());
  const double mean = varianceTestSum(values, jobs, "ComputeMeanJob", [&](double x) { return x / n; });
  // One row has no spread: 0 (not 0 / 0).
  const double denominator = n - 1.0;
  const double variance = values.size() < 2 ? 0.0 : varianceTestSum(values, jobs, "ComputeVarianceJob", [&](double x) {
    return (x - mean) * (x - mean) / denominator;
  });
  const double sd = std::sqrt(variance);
  const double width = sigmas * sd;

  if (m_statistics != nullptr) {
    statio::sizeColumns(m_statistics, 1);
    if (!m_statistics->getColumn(0)->set(0, mean) || !m_statistics->getColumn(1)->set(0, sd))
      KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "cannot write the table " + std::string(m_statistics->getName()));
  }
  if (m_statisticNames != nullptr) statio::writeRows(m_statisticNames, {{"mean", mean}, {"standard deviation", sd}});
  writeOutlierFlags(m_data, values, mean - width, mean + width, m_result, jobs);
  KIB_TRACE(TRACE_KIB_VARIANCETEST, 3) << "Information: KIBVarianceTestDriverPop::execute() end";
}

}  // namespace ZFN_KIB

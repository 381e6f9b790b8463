#include "DataPreProcessing/OutlierDetection/VarianceTest/KIBVarianceTestDriverPop.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <KoltCommonObjects/InternalTable.h>

#include "DataPreProcessing/OutlierDetection/OutlierTables.h"
#include "Utilities/StatisticTables/StatTableIO.h"
#include "Utilities/Matrix/ParallelRanges.h"
#include "Utilities/Kits/TableProcess.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCancel.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

KIBSubAllocator varianceTestAllocator("KIBVarianceTestAllocator");

namespace {

// A job polls the host's cancel every this many rows.
constexpr std::uint64_t kVarianceTestPollRows = 1u << 16;

// The sum of term(x) over the n values by `jobs` contiguous chunks (the
// first n mod jobs one row longer; more jobs than rows leave the last ones
// empty): each job adds its terms from 0 in row order into its own partial,
// and the partials are added in job order, so the result depends only on the
// count. The partials live in the call's allocator.
template <class Term>
double varianceTestSum(const double* values, std::uint64_t rows, std::uint32_t jobs, const char* method, Term term,
                       qtk::allocator& allocator) {
  const std::uint64_t used = std::max<std::uint32_t>(1, jobs);
  std::vector<double, qtk::stl_allocator<double>> partial(used, 0.0, qtk::stl_allocator<double>(allocator));
  const RangeJobTexts texts{method, [rows](std::ostream& os, std::uint64_t b, std::uint64_t e, std::uint64_t) {
                              os << "Number of rows job: " << e - b << " Row Number: " << rows << " Begin index: " << b;
                            }};
  runRanges(rows, used, texts, [&](std::uint64_t b, std::uint64_t e, std::uint64_t job) {
    double s = 0.0;
    for (std::uint64_t i = b; i < e; ++i) {
      if ((i - b) % kVarianceTestPollRows == kVarianceTestPollRows - 1) kibPollCancel();
      s += term(values[i]);
    }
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

  KIBSubAllocator& sub = varianceTestAllocator;
  checkOutlierValues(m_data);
  // the mean and the deviation take every value: with one NaN or infinity
  // both would be NaN and no row, that one included, would be flagged
  refuseNonFiniteCells(*m_data, 1);
  const std::uint64_t rows = m_data->getColumn(1)->size64();
  // The values, copied once as doubles in row order, in the call's node; both
  // passes read the copy.
  kibRequireMemory(sub.get(), static_cast<long double>(rows) * sizeof(double), "the values of the variance test");
  std::vector<double, qtk::stl_allocator<double>> values(rows, 0.0, qtk::stl_allocator<double>(sub.get()));
  {
    KoltUtils::BitVector nulls;
    const KoltCommonObjects::ColumnBase* column = m_data->getColumn(1);
    if (!column->getNative(0, rows, values.data(), sizeof(double), nulls))
      KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "reading the column " + std::string(column->getName()) + " failed");
  }
  const double n = static_cast<double>(rows);
  const double mean = varianceTestSum(
      values.data(), rows, jobs, "ComputeMeanJob", [n](double x) { return x / n; }, sub.get());
  // One row gives 0 / 0: the standard deviation is not a number and no row
  // is flagged.
  const double denominator = n - 1.0;
  const double variance = varianceTestSum(
      values.data(), rows, jobs, "ComputeVarianceJob",
      [mean, denominator](double x) { return (x - mean) * (x - mean) / denominator; }, sub.get());
  const double sd = std::sqrt(variance);
  const double width = sigmas * sd;

  if (m_statistics != nullptr) {
    statio::sizeColumns(m_statistics, 1);
    if (!m_statistics->getColumn(0)->set(0, mean) || !m_statistics->getColumn(1)->set(0, sd))
      KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "cannot write the table " + std::string(m_statistics->getName()));
  }
  if (m_statisticNames != nullptr) statio::writeRows(m_statisticNames, {{"mean", mean}, {"standard deviation", sd}});
  // The flags are written on the calling thread.
  writeOutlierFlags(m_data, mean - width, mean + width, m_result, 1);
  KIB_TRACE(TRACE_KIB_VARIANCETEST, 3) << "Information: KIBVarianceTestDriverPop::execute() end";
}

}  // namespace ZFN_KIB

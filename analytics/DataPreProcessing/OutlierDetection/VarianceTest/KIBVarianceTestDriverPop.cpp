#include "DataPreProcessing/OutlierDetection/VarianceTest/KIBVarianceTestDriverPop.h"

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

// The sum of term(x) over the values by `jobs` contiguous chunks (the first
// n mod jobs one row longer; more jobs than rows leave the last ones empty):
// each job adds its terms from 0 in row order into its own partial, and the
// partials are added in job order, so the result depends only on the count.
// Each pass reads the value column again, block by block, in the jobs.
// The partials live in the call's allocator.
template <class Term>
double varianceTestSum(const KoltCommonObjects::InternalTable* data, std::uint32_t jobs, const char* method, Term term,
                       qtk::allocator& allocator) {
  struct Sums final : OutlierBlockVisitor {
    std::vector<double, qtk::stl_allocator<double>> partial;
    Term term;
    Sums(std::uint32_t count, Term t, qtk::allocator& a)
        : partial(count, 0.0, qtk::stl_allocator<double>(a)), term(std::move(t)) {}
    void visit(const double* x, std::uint64_t, std::uint64_t count, std::uint64_t job) override {
      double s = partial[job];
      for (std::uint64_t i = 0; i < count; ++i) s += term(x[i]);
      partial[job] = s;
    }
  } sums(jobs, std::move(term), allocator);
  const std::uint64_t rows = data->getColumn(1)->size64();
  const RangeJobTexts texts{method, [rows](std::ostream& os, std::uint64_t b, std::uint64_t e, std::uint64_t) {
                              os << "Number of rows job: " << e - b << " Row Number: " << rows << " Begin index: " << b;
                            }};
  visitOutlierValues(data, jobs, texts, sums);
  double total = 0.0;
  for (const double p : sums.partial) total += p;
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
  const double n = static_cast<double>(rows);
  const double mean = varianceTestSum(
      m_data, jobs, "ComputeMeanJob", [n](double x) { return x / n; }, sub.get());
  // One row gives 0 / 0: the standard deviation is not a number and no row
  // is flagged.
  const double denominator = n - 1.0;
  const double variance = varianceTestSum(
      m_data, jobs, "ComputeVarianceJob",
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

// UNIVARSTAT and DATASUMMARY over 10^7 rows x 10 columns through the area
// object (10^5 rows with ZFN_BENCH_QUICK=1), and the parallel mean / variance /
// moment kernels over 10^7 values. stat.compare alternates the first two with
// numpy / scipy doing the same statistics (stat_numpy.py).
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <KoltCommonObjects/InternalTable.h>
#include <qtk/smartptr_handle.h>

#include "frame/KIBObj.h"
#include "services/kibDefines.h"
#include "Utilities/StatisticKernels/BasicStatFuncParallel.h"

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace {

// Registers four Google Benchmark cases over synthetic columns: two run whole library entries on a
// ten-column table, two run the parallel kernels directly on a plain vector. All draw their
// numbers from one formula and share one row count, which is fixed before main starts. Each case
// prepares its input ahead of the state loop, so only the library calls inside the loop are timed.
const std::uint64_t kRows = [] {
  const char* quick = std::getenv("ZFN_BENCH_QUICK");
  // Unset, empty or any text starting with 0 selects the full 10^7 rows; anything else, such as 1
  // or yes, selects 10^5.
  return quick != nullptr && *quick != '\0' && *quick != '0' ? 100000 : 10000000;
}();
// Sizes both the data table and the UNIVARSTAT result table, which has one value column per data
// column.
constexpr int kCols = 10;

// Column j is a sine of amplitude j + 1 plus a sawtooth from 0 to 0.999, so the columns differ in
// spread: amplitude 1 for the first, 10 for the last.
double value(std::uint64_t i, int j) {
  return std::sin(0.37 * static_cast<double>(i) + j) * (j + 1) + 0.001 * static_cast<double>(i % 1000);
}

// At full size the table holds 10 * 10^7 * 8 bytes, about 800 MB, besides the 80 MB buffer that is
// refilled for each column.
qtk::smartptr_handle<InternalTable> makeData() {
  qtk::smartptr_handle<InternalTable> t;
  t.adopt(InternalTable::create("DATA"));
  std::vector<double> buf(kRows);
  for (int j = 0; j < kCols; ++j) {
    ColumnBase* c = ColumnBase::create("X" + std::to_string(j), KoltTypes::TypeDefinition(100, 0));
    for (std::uint64_t i = 0; i < kRows; ++i) buf[i] = value(i, j);
    c->resize(kRows);
    c->setNative(0, kRows, buf.data(), sizeof(double));
    t->addColumnNoAddRef(c);
  }
  return t;
}

void BM_UnivarStat10M(benchmark::State& state) {
  auto data = makeData();
  qtk::smartptr_handle<InternalTable> params, result;
  params.adopt(InternalTable::create("PARAMETERS"));
  // Only the columns are created: the parameter table has no rows, so the call receives no
  // explicit settings.
  for (const char* n : {"NAME", "INTARGS", "DOUBLEARGS", "STRINGARGS"})
    params->addColumnNoAddRef(ColumnBase::create(n, KoltTypes::TypeDefinition(std::string(n) == "INTARGS"      ? 73
                                                                              : std::string(n) == "DOUBLEARGS" ? 100
                                                                                                               : 83,
                                                                              0)));
  result.adopt(InternalTable::create("RESULT"));
  result->addColumnNoAddRef(ColumnBase::create("STATISTICS_NAME", KoltTypes::TypeDefinition(83, 0)));
  for (int j = 0; j < kCols; ++j)
    result->addColumnNoAddRef(ColumnBase::create("R" + std::to_string(j), KoltTypes::TypeDefinition(100, 0)));
  CKIB kib;
  // The same three tables go into every iteration, so nothing is rebuilt between calls.
  for (auto _ : state) kib.UNIVARSTAT(data, params, result);
}
// A fixed count of three keeps the run time bounded; otherwise the framework would choose the
// count itself.
BENCHMARK(BM_UnivarStat10M)->Unit(benchmark::kMillisecond)->Iterations(3);

qtk::smartptr_handle<InternalTable> makeTable(const char* name,
                                              std::initializer_list<std::pair<const char*, int>> cols) {
  qtk::smartptr_handle<InternalTable> t;
  t.adopt(InternalTable::create(name));
  for (const auto& [n, code] : cols) t->addColumnNoAddRef(ColumnBase::create(n, KoltTypes::TypeDefinition(code, 0)));
  return t;
}

// Passes a parameter table without rows and two output tables, which are created once and reused
// by all iterations.
void BM_DataSummary10M(benchmark::State& state) {
  auto data = makeData();
  auto params = makeTable("PARAMETERS", {{"NAME", 83}, {"INTARGS", 73}, {"DOUBLEARGS", 100}, {"STRINGARGS", 83}});
  auto continuous =
      makeTable("ContinuousVariableOutput", {{"VARIABLE_NAME", 83}, {"STAT_NAME", 83}, {"STAT_VALUE", 100}});
  auto categorical = makeTable("CategoricalVariableOutput",
                               {{"VARIABLE_NAME", 83}, {"CATEGORY", 83}, {"STAT_NAME", 83}, {"STAT_VALUE", 100}});
  CKIB kib;
  for (auto _ : state) kib.DATASUMMARY(data, params, continuous, categorical);
}
BENCHMARK(BM_DataSummary10M)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ParallelMeanVariance10M(benchmark::State& state) {
  std::vector<double> x(kRows);
  for (std::uint64_t i = 0; i < kRows; ++i) x[i] = value(i, 0);
  for (auto _ : state) {
    double m = 0, v = 0;
    ZFN_KIB::STAT::statParallelMean(x.data(), x.data() + kRows, 1, m);
    ZFN_KIB::STAT::statParallelVariance(x.data(), x.data() + kRows, 1, v);
    // Using the sum makes both results observable, so the compiler cannot drop either calculation.
    benchmark::DoNotOptimize(m + v);
  }
}
BENCHMARK(BM_ParallelMeanVariance10M)->Unit(benchmark::kMillisecond);

void BM_ParallelSkewnessKurtosis10M(benchmark::State& state) {
  std::vector<double> x(kRows);
  for (std::uint64_t i = 0; i < kRows; ++i) x[i] = value(i, 0);
  // Created once outside the loop, so its setup is not timed, and it outlives each kernel call
  // that receives its pointer.
  ZFN_KIB::KIBSubAllocator sub("KIBStatBenchAllocator");
  for (auto _ : state) {
    double s = 0, k = 0;
    ZFN_KIB::STAT::statParallelSkewness(x.data(), x.data() + kRows, 1, sub.get(), s);
    ZFN_KIB::STAT::statParallelKurtosis(x.data(), x.data() + kRows, 1, sub.get(), k);
    benchmark::DoNotOptimize(s + k);
  }
}
BENCHMARK(BM_ParallelSkewnessKurtosis10M)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// LAG, ROUNDING and DISCOUNTEDCASHFLOW over 10^7 rows against the machine's
// memory bandwidth (BM_MemoryBandwidth, all workers; BM_MemoryCopy, one
// thread). Counters: bytes moved per second (GB/s as reported
// by the benchmark library's bytes_per_second). The worker count follows
// ZFN_CORES (default: the hardware thread count), e.g.
//   ZFN_CORES=1 business_bench; ZFN_CORES=8 business_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "DOQHandles.h"
#include "DOQZFNInterfaces.h"
#include "KoltCommonObjects/ColumnBase.h"
#include "KoltCommonObjects/InternalTable.h"
#include "KoltTypes/KoltTypes.h"

using namespace businessFunctions;
using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace {

constexpr uint32_t kRows = 10000000;

ColumnHandle doubles(const char* name, uint32_t n, double (*f)(uint32_t)) {
  ColumnHandle h;
  h.adopt(ColumnBase::create(name, KoltTypes::TypeDefinition(100)));
  std::vector<double> v(n);
  for (uint32_t i = 0; i < n; ++i) v[i] = f(i);
  h->setNative(0, n, v.data(), 8);
  return h;
}

TableHandle output(const char* col, int code = 100) {
  ColumnHandle c;
  c.adopt(ColumnBase::create(col, KoltTypes::TypeDefinition(code)));
  TableHandle t;
  t.adopt(InternalTable::create("result", {c.get()}));
  return t;
}

unsigned workerCount() {
  if (const char* v = std::getenv("ZFN_CORES")) {
    const int n = std::atoi(v);
    if (n >= 1 && n <= 4096) return static_cast<unsigned>(n);
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

// The machine's memory bandwidth with as many threads as the functions get
// workers (ZFN_CORES): each thread adds three arrays into a fourth over its
// share of 10^7 rows (24 bytes read, 8 written per row, like LAG and
// ROUNDING), arrays four times larger than any cache.
void BM_MemoryBandwidth(benchmark::State& state) {
  const unsigned threads = workerCount();
  std::vector<double> a(kRows, 1.0), b(kRows, 2.0), c(kRows, 3.0), d(kRows, 0.0);  // pages touched here
  auto part = [&](unsigned t) {
    const size_t from = kRows * static_cast<size_t>(t) / threads, to = kRows * static_cast<size_t>(t + 1) / threads;
    for (size_t i = from; i < to; ++i) d[i] = a[i] + b[i] + c[i];
  };
  for (auto _ : state) {
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(part, t);
    part(0);
    for (auto& th : pool) th.join();
    benchmark::DoNotOptimize(d.data());
    benchmark::ClobberMemory();
  }
  state.counters["threads"] = threads;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kRows * 32);
}

void BM_MemoryCopy(benchmark::State& state) {
  // The reference: read 24 and write 8 bytes per row, as LAG and ROUNDING do.
  std::vector<double> a(kRows, 1.0), b(kRows, 2.0), c(kRows, 3.0), d(kRows);
  for (auto _ : state) {
    for (uint32_t i = 0; i < kRows; ++i) d[i] = a[i] + b[i] + c[i];
    benchmark::DoNotOptimize(d.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kRows * 32);
}

void BM_Lag(benchmark::State& state) {
  ColumnHandle v = doubles("VALUES", kRows, [](uint32_t i) { return static_cast<double>(i); });
  ColumnHandle p = doubles("PAD", kRows, [](uint32_t) { return -1.0; });
  ColumnHandle per = doubles("PERIOD", kRows, [](uint32_t i) { return static_cast<double>(i % 5); });
  TableHandle out = output("VALUE");
  zfnLag(v, p, per, out);  // warm-up: the output's first allocation is not timed
  for (auto _ : state) zfnLag(v, p, per, out);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kRows * 40);
}

void BM_Rounding(benchmark::State& state) {
  ColumnHandle v = doubles("DATE", kRows, [](uint32_t i) { return i * 1.2345678; });
  ColumnHandle p = doubles("PRECISION", kRows, [](uint32_t) { return 0.05; });
  ColumnHandle m = doubles("METHOD", kRows, [](uint32_t i) { return static_cast<double>(i % 5); });
  TableHandle out = output("ROUNDING");
  zfnRounding(v, p, m, out);  // warm-up
  for (auto _ : state) zfnRounding(v, p, m, out);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kRows * 32);
}

void BM_DiscountedCashFlow(benchmark::State& state) {
  ColumnHandle prime = doubles("PRIME", 1, [](uint32_t) { return 1e6; });
  ColumnHandle rate = doubles("RATE", 1, [](uint32_t) { return 0.0001; });
  ColumnHandle apr = doubles("APR", 1, [](uint32_t) { return 3.0; });
  ColumnHandle sw = doubles("SWITCHOVER", 1, [](uint32_t) { return 3.0; });
  ColumnHandle time;
  time.adopt(ColumnBase::create("TIME", KoltTypes::TypeDefinition(83, 0, 255)));
  time->resize(kRows);
  for (uint32_t i = 0; i < kRows; i += 997) time->set(i, std::to_string(i));
  ColumnHandle swDate;
  swDate.adopt(ColumnBase::create("SWITCHOVERDATE", KoltTypes::TypeDefinition(83, 0, 255)));
  swDate->set(0, std::string("0"));
  TableHandle out = output("RESULT");
  zfnDiscountedCashFlow(prime, time, rate, apr, sw, swDate, out);  // warm-up
  for (auto _ : state) zfnDiscountedCashFlow(prime, time, rate, apr, sw, swDate, out);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kRows * 8);
}

}  // namespace

// Real time gives the GB/s; the CPU column is the CPU time of the whole
// process (every worker), which on a shared machine shows the work done per
// row even when the workers wait for a core.
BENCHMARK(BM_MemoryBandwidth)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_MemoryCopy)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_Lag)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_Rounding)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_DiscountedCashFlow)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_MAIN();

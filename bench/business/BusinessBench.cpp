// LAG, ROUNDING and DISCOUNTEDCASHFLOW over 10^7 rows against the machine's
// memory bandwidth; CYCLES over 30,000 x 30,000; NETPRESENTVALUE over 10^4 to
// 10^7 rows. The worker count follows ZFN_CORES (default: the hardware thread
// count), e.g.
//   ZFN_CORES=1 business_bench; ZFN_CORES=8 business_bench
//
// GB/s (bytes_per_second, 10^9 bytes) count the bytes a kernel must move:
// every input value it reads plus every output value it writes, 8 bytes
// each, once. Cache-line fills before a write (read-for-ownership) and the
// null flags are not counted, for the functions and the references alike.
//   BM_MemoryBandwidth  all workers on persistent threads: d = a + b + c,
//                       24 bytes read + 8 written per row (32); the figure
//                       the functions are compared against
//   BM_MemoryWrite      all workers: one output column written from a
//                       cache-resident block, 8 bytes per row (what a
//                       function without input columns can at most reach)
//   BM_MemoryCopy       one thread, d = a + b + c (32 bytes per row)
// LAG, ROUNDING and DISCOUNTEDCASHFLOW run twice: fresh:1 gives every call
// an empty output table, as a real call gets it (sized and its pages touched
// inside the call; the old one freed outside the timing), fresh:0 reuses one
// output allocated in an untimed first call. business.compare alternates
// ROUNDING and DISCOUNTEDCASHFLOW with numpy doing the same arithmetic
// (business_numpy.py). ZFN_BENCH_QUICK=1: 10^5 rows.
//   BM_Lag              PAD, PERIOD and the VALUES rows read (each row once
//                       here: PERIOD 0..4 refers to the same chunk), VALUE
//                       written: 32 bytes per row
//   BM_Rounding         DATE, PRECISION, METHOD read, ROUNDING written: 32
//   BM_DiscountedCashFlow  RESULT written: 8 bytes per row (the scalar
//                       inputs are one row each, and the switch-over label
//                       matches TIME row 0, so no other label is read); a
//                       rate of 1e-7 per period keeps every row's value
//                       above the rounding (no row takes the vanishing path)
//   BM_Cycles           CYCLES, 30,000 x 30,000 (see there): items/s are
//                       cycle terms of the definition (time rows x cycles)
//   BM_NetPresentValue/N  N rows of RATE, VALUES, FLAG, DAYS read and
//                       NETPRESENTVALUE written: 40 bytes per row (the pay
//                       dates of the flag-4 rows not counted); one thread,
//                       as the function has no row jobs. Monthly periods,
//                       flags 1, 2, 3, 4 in turn, one rate for all rows.
//   BM_NetPresentValueRatePerRow/N  the same with another rate on every
//                       row: the work grows with the rows times the number
//                       of distinct rates, here with the square of the rows
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <barrier>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "KoltCommonObjects/ColumnBase.h"
#include "KoltCommonObjects/InternalTable.h"
#include "KoltTypes/KoltTypes.h"
#include "frame/DOQHandles.h"
#include "frame/DOQZFNInterfaces.h"

using namespace businessFunctions;
using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace {

const uint32_t kRows = [] {
  const char* quick = std::getenv("ZFN_BENCH_QUICK");
  return quick != nullptr && *quick != '\0' && *quick != '0' ? 100000u : 10000000u;
}();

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

// Persistent threads for the references (the functions' workers are a
// persistent pool too): each round runs part(t) on thread t = 0..n-1, the
// calling thread being thread 0.
class Team {
public:
  explicit Team(unsigned n) : m_start(n), m_end(n) {
    for (unsigned t = 1; t < n; ++t) m_threads.emplace_back([this, t] { loop(t); });
  }
  ~Team() {
    m_stop = true;
    m_start.arrive_and_wait();
    for (auto& th : m_threads) th.join();
  }
  void run(const std::function<void(unsigned)>& part) {
    m_part = &part;
    m_start.arrive_and_wait();
    part(0);
    m_end.arrive_and_wait();
  }

private:
  void loop(unsigned t) {
    for (;;) {
      m_start.arrive_and_wait();
      if (m_stop) return;
      (*m_part)(t);
      m_end.arrive_and_wait();
    }
  }
  std::barrier<> m_start, m_end;
  std::vector<std::thread> m_threads;
  const std::function<void(unsigned)>* m_part = nullptr;
  std::atomic<bool> m_stop{false};
};

// Rows [from, to) of thread t of n over kRows.
std::pair<size_t, size_t> share(unsigned t, unsigned n) {
  return {kRows * static_cast<size_t>(t) / n, kRows * static_cast<size_t>(t + 1) / n};
}

// The machine's memory bandwidth with as many threads as the functions get
// workers (ZFN_CORES): each thread adds three arrays into a fourth over its
// share of 10^7 rows (24 bytes read, 8 written per row, like LAG and
// ROUNDING), arrays four times larger than any cache.
void BM_MemoryBandwidth(benchmark::State& state) {
  const unsigned threads = workerCount();
  std::vector<double> a(kRows, 1.0), b(kRows, 2.0), c(kRows, 3.0), d(kRows, 0.0);  // pages touched here
  Team team(threads);
  const std::function<void(unsigned)> part = [&](unsigned t) {
    const auto [from, to] = share(t, threads);
    for (size_t i = from; i < to; ++i) d[i] = a[i] + b[i] + c[i];
  };
  for (auto _ : state) {
    team.run(part);
    benchmark::DoNotOptimize(d.data());
    benchmark::ClobberMemory();
  }
  state.counters["threads"] = threads;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kRows * 32);
}

// Writing one column, as a function without input columns does: each thread
// copies a cache-resident block of 2,048 values over its share again and
// again (the copy a column's block write makes).
void BM_MemoryWrite(benchmark::State& state) {
  const unsigned threads = workerCount();
  std::vector<double> d(kRows, 0.0);
  Team team(threads);
  const std::function<void(unsigned)> part = [&](unsigned t) {
    constexpr size_t kBlock = 2048;
    thread_local std::vector<double> block(kBlock, 1.5);
    const auto [from, to] = share(t, threads);
    for (size_t i = from; i < to; i += kBlock) std::memcpy(d.data() + i, block.data(), std::min(kBlock, to - i) * 8);
  };
  for (auto _ : state) {
    team.run(part);
    benchmark::DoNotOptimize(d.data());
    benchmark::ClobberMemory();
  }
  state.counters["threads"] = threads;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kRows * 8);
}

void BM_MemoryCopy(benchmark::State& state) {
  // One thread: read 24 and write 8 bytes per row, as LAG and ROUNDING do.
  std::vector<double> a(kRows, 1.0), b(kRows, 2.0), c(kRows, 3.0), d(kRows);
  for (auto _ : state) {
    for (uint32_t i = 0; i < kRows; ++i) d[i] = a[i] + b[i] + c[i];
    benchmark::DoNotOptimize(d.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kRows * 32);
}

// Calls `call(out)` once per iteration: with state.range(0) (fresh) on a new
// empty output table each time, else on one output sized in an untimed first
// call.
template <class F>
void outputRuns(benchmark::State& state, const char* col, F call) {
  const bool fresh = state.range(0) != 0;
  TableHandle out = output(col);
  if (!fresh) call(out);
  for (auto _ : state) {
    if (fresh) {
      state.PauseTiming();
      out = output(col);
      state.ResumeTiming();
    }
    call(out);
  }
}

void BM_Lag(benchmark::State& state) {
  ColumnHandle v = doubles("VALUES", kRows, [](uint32_t i) { return static_cast<double>(i); });
  ColumnHandle p = doubles("PAD", kRows, [](uint32_t) { return -1.0; });
  ColumnHandle per = doubles("PERIOD", kRows, [](uint32_t i) { return static_cast<double>(i % 5); });
  outputRuns(state, "VALUE", [&](TableHandle& out) { zfnLag(v, p, per, out); });
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kRows * 32);
}

void BM_Rounding(benchmark::State& state) {
  ColumnHandle v = doubles("DATE", kRows, [](uint32_t i) { return i * 1.2345678; });
  ColumnHandle p = doubles("PRECISION", kRows, [](uint32_t) { return 0.05; });
  ColumnHandle m = doubles("METHOD", kRows, [](uint32_t i) { return static_cast<double>(i % 5); });
  outputRuns(state, "ROUNDING", [&](TableHandle& out) { zfnRounding(v, p, m, out); });
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kRows * 32);
}

void BM_DiscountedCashFlow(benchmark::State& state) {
  ColumnHandle prime = doubles("PRIME", 1, [](uint32_t) { return 1e6; });
  ColumnHandle rate = doubles("RATE", 1, [](uint32_t) { return 1e-7; });
  ColumnHandle apr = doubles("APR", 1, [](uint32_t) { return 3.0; });
  ColumnHandle sw = doubles("SWITCHOVER", 1, [](uint32_t) { return 3.0; });
  // 10^7 text cells take longer to build than the runs: built once per process.
  static const ColumnHandle time = [] {
    ColumnHandle t;
    t.adopt(ColumnBase::create("TIME", KoltTypes::TypeDefinition(83, 0, 255)));
    t->resize(kRows);
    for (uint32_t i = 0; i < kRows; i += 997) t->set(i, std::to_string(i));
    return t;
  }();
  ColumnHandle swDate;
  swDate.adopt(ColumnBase::create("SWITCHOVERDATE", KoltTypes::TypeDefinition(83, 0, 255)));
  swDate->set(0, std::string("0"));
  outputRuns(state, "RESULT",
             [&](TableHandle& out) { zfnDiscountedCashFlow(prime, time, rate, apr, sw, swDate, out); });
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kRows * 8);
}

// CYCLES over 30,000 time rows with 30,000 cycle rows (the cycle columns come
// from the same table as TIME, one cycle per row). distinct:0 is the shape of
// a planning table: a few cycle lengths (12, 4 and 52 periods, and constant
// offsets) repeated down the rows, amplitudes and starts varying; distinct:1
// gives every cycle a length of its own (nothing to fold: what is left is the
// split of the rows over the workers). Cycles per second are the cycle terms
// the definition evaluates: time rows x cycle rows.
void BM_Cycles(benchmark::State& state) {
  constexpr uint32_t n = 30000;
  ColumnHandle amp = doubles("AMPLITUDE", n, [](uint32_t i) { return 10 * std::sin(i * 0.7) + 3; });
  ColumnHandle len = state.range(0) != 0 ? doubles("LENGTH", n, [](uint32_t i) { return 4.0 + i * 0.001; })
                                         : doubles("LENGTH", n, [](uint32_t i) {
                                             return std::array<double, 4>{12, 4, 52, 0}[i % 4];
                                           });
  ColumnHandle start = doubles("START", n, [](uint32_t i) { return static_cast<double>(i % 5); });
  ColumnHandle fn;
  fn.adopt(ColumnBase::create("FUNCTION", KoltTypes::TypeDefinition(73)));
  fn->resize(n);
  for (uint32_t i = 0; i < n; ++i) fn->set(i, static_cast<int32_t>((i / 2) % 2));
  ColumnHandle time = doubles("TIME", n, [](uint32_t i) { return static_cast<double>(i % 12 + 1); });
  TableHandle out = output("CYCLE");
  for (auto _ : state) zfnCycles(amp, len, start, fn, time, out);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n * n);
}

// One series of n rows per size, built once per process (the pay dates
// take longer to build than the runs).
struct NpvSeries {
  ColumnHandle rate, values, flag, payDate, days;
};
const NpvSeries& npvSeries(uint32_t n, bool ratePerRow) {
  static std::map<std::pair<uint32_t, bool>, NpvSeries> built;
  auto it = built.find({n, ratePerRow});
  if (it != built.end()) return it->second;
  static const double kMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  NpvSeries s;
  s.rate = ratePerRow ? doubles("RATE", n, [](uint32_t i) { return 0.05 + i * 1e-9; })
                      : doubles("RATE", n, [](uint32_t) { return 0.08; });
  s.values = doubles("VALUES", n, [](uint32_t i) { return (i % 7 == 0 ? -1000.0 : 150.0) + (i % 13); });
  s.flag = doubles("FLAG", n, [](uint32_t i) { return static_cast<double>(1 + i % 4); });
  s.days = doubles("DAYS", n, [](uint32_t i) { return kMonth[i % 12]; });
  s.payDate.adopt(ColumnBase::create("PAYDATE", KoltTypes::TypeDefinition(83, 0, 255)));
  s.payDate->resize(n);
  char date[16];
  for (uint32_t i = 3; i < n; i += 4) {
    std::snprintf(date, sizeof date, "15.%02u.2024", 1 + i % 12);
    s.payDate->set(i, std::string(date));
  }
  return built.emplace(std::make_pair(n, ratePerRow), std::move(s)).first->second;
}

void npvRuns(benchmark::State& state, bool ratePerRow) {
  const auto n = static_cast<uint32_t>(state.range(0));
  const NpvSeries& s = npvSeries(n, ratePerRow);
  TableHandle out = output("NETPRESENTVALUE");
  zfnNetPresentValue(s.rate, s.values, s.flag, s.payDate, s.days, out);  // warm-up
  for (auto _ : state) zfnNetPresentValue(s.rate, s.values, s.flag, s.payDate, s.days, out);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * n * 40);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n);
}

void BM_NetPresentValue(benchmark::State& state) { npvRuns(state, false); }
void BM_NetPresentValueRatePerRow(benchmark::State& state) { npvRuns(state, true); }

}  // namespace

// Real time gives the GB/s; the CPU column is the CPU time of the whole
// process (every worker), which on a shared machine shows the work done per
// row even when the workers wait for a core.
BENCHMARK(BM_MemoryBandwidth)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_MemoryWrite)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_MemoryCopy)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_Lag)
    ->ArgName("fresh")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_Rounding)
    ->ArgName("fresh")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_DiscountedCashFlow)
    ->ArgName("fresh")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_Cycles)
    ->ArgName("distinct")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_NetPresentValue)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(40000)
    ->Arg(kRows)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_NetPresentValueRatePerRow)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(40000)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK_MAIN();

// Column encoding over 10^7 rows (10^5 with ZFN_BENCH_QUICK=1) through the
// area object:
//   BINNING (equal widths, bin means) of one column,
//   MULTIPLEBINNING_ANY (one binning variable, three smoothed columns),
//   SCALINGRANGE min-max and z-score (mean / SD) over 10 columns at 1, 2, 4
//     and 8 threads,
//   MISSING_VALUE_HANDLING_ANY (mean imputation, 10 % nulls) over 10 columns
//     at thread ratios 0 (one thread) and 1 (all cores),
// each call with a fresh result table that is freed inside the timing (as a
// peer's fresh result array is), and the discretizers over 10^6 values. Each
// of the encoding cases makes one untimed call on the same data first (as the
// peer script does): the timed call then starts from the memory state that
// call left, on both sides the same, instead of from whatever the data build
// and the process before freed.
// encoding.compare alternates them with scikit-learn's MinMaxScaler /
// StandardScaler / SimpleImputer and numpy's histogram edges + digitize on the
// same data (encoding_sklearn.py).
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <KoltCommonObjects/InternalTable.h>
#include <qtk/smartptr_handle.h>

#include "DataPreProcessing/Discretization/Discretization.h"
#include "frame/KIBObj.h"
#include "frame/ZFNKIBException.h"
#include "services/kibDefines.h"

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;
using Handle = qtk::smartptr_handle<InternalTable>;

namespace {

// Runs one catalogue call; a failure ends the benchmark with its text.
template <class F>
void run(benchmark::State& state, F&& f) {
  try {
    f();
  } catch (const ZFN_KIB::ZFNKIBNonFatalException& e) {
    state.SkipWithError(e.what());
  }
}

const std::uint64_t kRows = [] {
  const char* quick = std::getenv("ZFN_BENCH_QUICK");
  return quick != nullptr && *quick != '\0' && *quick != '0' ? 100000 : 10000000;
}();
constexpr int kCols = 10;

double value(std::uint64_t i, int j) {
  return std::sin(0.37 * static_cast<double>(i) + j) * (j + 1) + 0.001 * static_cast<double>(i % 1000);
}

ColumnBase* column(const std::string& name, int code) {
  return ColumnBase::create(name, KoltTypes::TypeDefinition(code, 0));
}

Handle table(const char* name) {
  Handle t;
  t.adopt(InternalTable::create(name));
  return t;
}

ColumnBase* idColumn(std::uint64_t rows) {
  ColumnBase* id = column("ID", 73);
  std::vector<std::int32_t> ids(rows);
  for (std::uint64_t i = 0; i < rows; ++i) ids[i] = static_cast<std::int32_t>(i);
  id->resize(rows);
  id->setNative(0, rows, ids.data(), sizeof(std::int32_t));
  return id;
}

// ID + `cols` double columns; every tenth row of a column NULL when `nulls`.
Handle data(int cols, bool nulls = false) {
  Handle t = table("DATA");
  t->addColumnNoAddRef(idColumn(kRows));
  std::vector<double> buf(kRows);
  for (int j = 0; j < cols; ++j) {
    ColumnBase* c = column("X" + std::to_string(j), 100);
    for (std::uint64_t i = 0; i < kRows; ++i) buf[i] = value(i, j);
    c->resize(kRows);
    c->setNative(0, kRows, buf.data(), sizeof(double));
    if (nulls)
      for (std::uint64_t i = static_cast<std::uint64_t>(j); i < kRows; i += 10) c->setNull(i);
    t->addColumnNoAddRef(c);
  }
  return t;
}

Handle result(int cols, bool withBin = false) {
  Handle t = table("RESULT");
  t->addColumnNoAddRef(column("ID", 73));
  if (withBin) t->addColumnNoAddRef(column("BIN", 73));
  for (int j = 0; j < cols; ++j) t->addColumnNoAddRef(column("R" + std::to_string(j), 100));
  return t;
}

Handle params(std::initializer_list<std::pair<const char*, double>> ints,
              std::initializer_list<std::pair<const char*, const char*>> texts = {}) {
  Handle t = table("PARAMETERS");
  ColumnBase* n = column("NAME", 83);
  ColumnBase* i = column("INTARGS", 73);
  ColumnBase* d = column("DOUBLEARGS", 100);
  ColumnBase* s = column("STRINGARGS", 83);
  std::uint64_t r = 0;
  for (const auto& [name, v] : ints) {
    n->set(r, name);
    const std::string key(name);
    if (key == "THREAD_RATIO" || key == "NEW_MIN" || key == "NEW_MAX") {
      i->setNull(r);
      d->set(r, v);
    } else {
      i->set(r, static_cast<std::int32_t>(v));
      d->setNull(r);
    }
    s->setNull(r);
    ++r;
  }
  for (const auto& [name, v] : texts) {
    n->set(r, name);
    i->setNull(r);
    d->setNull(r);
    s->set(r, v);
    ++r;
  }
  for (ColumnBase* c : {n, i, d, s}) t->addColumnNoAddRef(c);
  return t;
}

Handle modelTable() {
  Handle m = table("MODEL");
  m->addColumnNoAddRef(column("ROW_INDEX", 73));
  m->addColumnNoAddRef(column("CONTENT", 83));
  return m;
}

// One untimed call(r) with a fresh result table `fresh()`, freed, then the
// timed ones, each with its own fresh table freed inside the timing.
template <class Fresh, class Call>
void warmThenTime(benchmark::State& state, Fresh&& fresh, Call&& call) {
  {
    Handle r = fresh();
    run(state, [&] { call(r); });
  }
  for (auto _ : state) {
    Handle r = fresh();
    run(state, [&] { call(r); });
  }
}

void BM_Binning10M(benchmark::State& state) {
  Handle d = data(1);
  Handle p = params({{"BINNING_METHOD", 0}, {"SMOOTH_METHOD", 0}, {"BIN_NUMBER", 10}});
  CKIB kib;
  warmThenTime(
      state, [] { return result(1, true); }, [&](Handle& r) { kib.BINNING(d, p, r); });
}
BENCHMARK(BM_Binning10M)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_MultipleBinning10M(benchmark::State& state) {
  Handle d = data(4);
  Handle p = params({{"METHOD", 0}, {"BIN_NUMBER", 10}, {"DEFAULT_SMOOTHING_METHOD", 1}}, {{"BINNING_VARIABLE", "X0"}});
  Handle r = result(4);
  Handle assign = table("ASSIGN");
  assign->addColumnNoAddRef(column("ID", 73));
  assign->addColumnNoAddRef(column("BIN", 73));
  Handle m = modelTable(), s = table("STAT");
  CKIB kib;
  for (auto _ : state) run(state, [&] { kib.MULTIPLEBINNING_ANY(d, p, r, assign, m, s); });
}
BENCHMARK(BM_MultipleBinning10M)->Unit(benchmark::kMillisecond)->Iterations(1);

void scalingRange(benchmark::State& state, Handle p) {
  Handle d = data(kCols);
  CKIB kib;
  // A fresh result table per call, as the host hands one over (its columns
  // are sized inside the call).
  warmThenTime(
      state, [] { return result(kCols); }, [&](Handle& r) { kib.SCALINGRANGE(d, p, r); });
  state.counters["threads"] = static_cast<double>(state.range(0));
}

void BM_ScalingRangeMinMax10Mx10(benchmark::State& state) {
  scalingRange(state, params({{"SCALING_METHOD", 0},
                              {"NEW_MIN", 0.0},
                              {"NEW_MAX", 1.0},
                              {"THREAD_NUMBER", static_cast<double>(state.range(0))}}));
}
BENCHMARK(BM_ScalingRangeMinMax10Mx10)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(1);

// z-score: mean and standard deviation (Z-SCORE_METHOD 0)
void BM_ScalingRangeZScore10Mx10(benchmark::State& state) {
  scalingRange(
      state,
      params({{"SCALING_METHOD", 1}, {"Z-SCORE_METHOD", 0}, {"THREAD_NUMBER", static_cast<double>(state.range(0))}}));
}
BENCHMARK(BM_ScalingRangeZScore10Mx10)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_MissingValueMean10Mx10(benchmark::State& state) {
  Handle d = data(kCols, true);
  // ratio 0: one thread; ratio 1: every core
  Handle p = params({{"HAS_ID", 1}, {"THREAD_RATIO", static_cast<double>(state.range(0))}});
  CKIB kib;
  warmThenTime(
      state, [] { return result(kCols); },
      [&](Handle& r) {
        Handle s = table("STATISTICS");
        s->addColumnNoAddRef(column("STAT_NAME", 83));
        s->addColumnNoAddRef(column("STAT_VALUE", 83));
        kib.MISSING_VALUE_HANDLING_ANY(d, p, r, s);
      });
}
BENCHMARK(BM_MissingValueMean10Mx10)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_EqualFrequency1M(benchmark::State& state) {
  std::vector<double> x(1000000);
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = value(i, 1);
  ZFN_KIB::EqualFrequencyDiscretization<double> d(qtk::allocator::global_allocator(), 10);
  for (auto _ : state) benchmark::DoNotOptimize(d.doDiscretization(x.data(), static_cast<unsigned>(x.size())));
}
BENCHMARK(BM_EqualFrequency1M)->Unit(benchmark::kMillisecond);

void BM_EntropyMinimization1M(benchmark::State& state) {
  std::vector<double> x(1000000);
  std::vector<int> y(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    x[i] = value(i, 1);
    y[i] = x[i] > 0.5 ? (x[i] > 1.5 ? 2 : 1) : 0;
    if (i % 7 == 0) y[i] = static_cast<int>(i % 3);  // noise
  }
  ZFN_KIB::EntropyMinimizationDiscretization<double> d(qtk::allocator::global_allocator());
  d.setLabels(y.data(), static_cast<int>(y.size()), 3);
  for (auto _ : state) benchmark::DoNotOptimize(d.doDiscretization(x.data(), static_cast<unsigned>(x.size())));
}
BENCHMARK(BM_EntropyMinimization1M)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();

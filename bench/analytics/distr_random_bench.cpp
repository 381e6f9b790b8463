// DISTRRANDOM drawing 10^7 GAMMA(2.5, 1.5) values (10^5 with ZFN_BENCH_QUICK=1)
// through the area object, THREAD_NUMBER = ZFN_CORES jobs (1 when unset), a
// fresh result table per call. distr_random.compare alternates it with numpy's
// Generator doing the same on as many threads (distr_random_numpy.py).
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>

#include <KoltCommonObjects/InternalTable.h>
#include <qtk/smartptr_handle.h>

#include "frame/KIBObj.h"

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace {

// An unset or empty variable gives the fallback, while text that does not start with a number goes
// through atoi and gives 0, not the fallback.
int envInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? std::atoi(v) : fallback;
}

// Read during static initialization, so the variable must be in the environment before the process
// starts.
const int kValues = envInt("ZFN_BENCH_QUICK", 0) != 0 ? 100000 : 10000000;

// The handle adopts the reference from create, and each column goes in without an extra reference,
// so the table becomes its owner.
qtk::smartptr_handle<InternalTable> table(const char* name, std::initializer_list<std::pair<const char*, int>> cols) {
  qtk::smartptr_handle<InternalTable> t;
  t.adopt(InternalTable::create(name));
  for (const auto& [n, code] : cols) t->addColumnNoAddRef(ColumnBase::create(n, KoltTypes::TypeDefinition(code, 0)));
  return t;
}

void BM_DistrRandomGamma(benchmark::State& state) {
  auto distribution = table("DISTRIBUTION_PARAMETERS", {{"NAME", 83}, {"VALUE", 83}});
  // SHAPE and SCALE travel as text because the VALUE column, like NAME, has the string code 83.
  const char* rows[][2] = {{"DISTRIBUTIONNAME", "GAMMA"}, {"SHAPE", "2.5"}, {"SCALE", "1.5"}};
  for (std::uint64_t r = 0; r < 3; ++r) {
    distribution->getColumn(0)->set(r, std::string_view(rows[r][0]));
    distribution->getColumn(1)->set(r, std::string_view(rows[r][1]));
  }
  // Only NAME and INTARGS are filled below, since all three parameters are integers.
  auto params = table("PARAMETERS", {{"NAME", 83}, {"INTARGS", 73}, {"DOUBLEARGS", 100}, {"STRINGARGS", 83}});
  const std::pair<const char*, int> ints[] = {
      {"NUM_RANDOM", kValues}, {"SEED", 7}, {"THREAD_NUMBER", envInt("ZFN_CORES", 1)}};
  for (std::uint64_t r = 0; r < 3; ++r) {
    params->getColumn(0)->set(r, std::string_view(ints[r].first));
    params->getColumn(1)->set(r, static_cast<std::int32_t>(ints[r].second));
  }
  CKIB kib;
  for (auto _ : state) {
    state.PauseTiming();
    auto result = table("RESULT", {{"ID", 73}, {"GENERATED_NUMBER", 100}});
    state.ResumeTiming();
    kib.DISTRRANDOM(distribution, params, result);
    benchmark::DoNotOptimize(result->size64());
    state.PauseTiming();
    // Dropping the handle while the clock is paused keeps the freeing of the generated rows out of
    // the measurement.
    result = {};
    state.ResumeTiming();
  }
}
// Wall time is what counts here: the CPU time of the calling thread would miss work done by other
// threads.
BENCHMARK(BM_DistrRandomGamma)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

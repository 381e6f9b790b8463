// Parameter search over host jobs: a 5-fold search over 16 candidates of a
// cheap trainer. Reports the core utilisation: the summed busy time of the
// tasks over (wall time x threads).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include <KoltCommonObjects/ColumnBase.h>
#include <KoltCommonObjects/InternalTable.h>
#include <KoltUtils/Parallel.h>

#include "services/DataTableView.h"
#include "services/kibDefines.h"
#include "Utilities/CrossValidation/ParameterSearch.h"

namespace {
using namespace ZFN_KIB::CV;

// Atomic because train may add to it from several threads at once; the benchmark loop zeroes it
// before each search.
std::atomic<long long> g_busyNs{0};

struct SpinCfg {
  struct LoadArgs {
    // With 16 candidates trained once on each of 5 folds, 80 calls give at least 160 ms of busy
    // time per search.
    int workUs = 2000;
  };
  struct TrainArgs {};
  struct EvaluateArgs {};
  using Model = double;
  static constexpr int LoadOption = 0;
  static Model train(const LoadArgs& l, const std::size_t* b, const std::size_t* e,
                     const KoltCommonObjects::InternalTable*, const TrainArgs&, std::size_t) {
    const auto start = std::chrono::steady_clock::now();
    // Seeded with the length of the index range and returned as the model, so the spinning has a
    // result that is used.
    double acc = static_cast<double>(e - b);
    while (std::chrono::steady_clock::now() - start < std::chrono::microseconds(l.workUs)) acc = std::sqrt(acc + 1.0);
    // This is elapsed time, not CPU time: a task that is descheduled while spinning still counts
    // as busy.
    g_busyNs += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
    return acc;
  }
  // Hands back the model value without spinning, so scoring adds nothing to the busy time.
  static double evaluate(const Model& m, const LoadArgs&, const std::size_t*, const std::size_t*, const EvaluateArgs&,
                         std::size_t) {
    return m;
  }
};

void BM_KFoldSearch16x5(benchmark::State& state) {
  const std::size_t threads = static_cast<std::size_t>(state.range(0));
  KoltCommonObjects::InternalTable* t = KoltCommonObjects::InternalTable::create("D");
  KoltCommonObjects::ColumnBase* c = KoltCommonObjects::ColumnBase::create("X", KoltTypes::TypeDefinition(100, 0));
  for (int r = 0; r < 1000; ++r) c->set(r, static_cast<double>(r));
  t->addColumnNoAddRef(c);
  ZFN_KIB::Utility::DataTableAdaptView view(t);
  // The candidate values 0 to 15 are not read by train, so every candidate costs the same.
  std::vector<int> values(16);
  for (int i = 0; i < 16; ++i) values[i] = i;
  CandidateDiscreteParameter<int> p("K", values);
  ParameterGroup g(&p, {});
  SequentialParameterSelector seq;
  SpinCfg::LoadArgs la;
  SpinCfg::TrainArgs ta;
  SpinCfg::EvaluateArgs ea;
  double wall = 0, busy = 0;
  for (auto _ : state) {
    g_busyNs = 0;
    const auto start = std::chrono::steady_clock::now();
    // Constructed inside the timed span, so its setup counts as wall time but not as busy time.
    ParameterMultipleSearch<SpinCfg> s(ZFN_KIB::getGlobalKIBAllocator());
    s.kFoldSearch(view, 99, 5, 1, &la, &ta, &ea, &g, &seq, 16, 1, threads);
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    busy += static_cast<double>(g_busyNs.load()) * 1e-9;
  }
  // Both sums cover all iterations before dividing. For example, 0.16 s busy over 0.025 s wall on
  // 8 threads gives 0.8.
  state.counters["utilisation"] = busy / (wall * static_cast<double>(threads));
  state.counters["threads"] = static_cast<double>(threads);
  t->release();
}
// hardware_concurrency may return 0, hence the lower bound of 1. Real time is used because work
// done on other threads would not show in the main thread's CPU time.
BENCHMARK(BM_KFoldSearch16x5)
    ->Arg(1)
    ->Arg(4)
    ->Arg(8)
    ->Arg(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
}  // namespace

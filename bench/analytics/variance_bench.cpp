// VARIANCETEST through the loaded plug-in on ROWS values (ID 0 .. ROWS-1,
// normal values of a fixed seed plus every 1000th row moved 10 units out):
// builds the tables, then times one call per run with THREAD_NUMBER =
// THREADS and fresh output tables, and prints one line per run:
//   VARIANCETEST <milliseconds> <flagged rows>
// Used by variance_jobs.compare.
//   analytics_variance_bench ROWS THREADS RUNS
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <KoltCommonObjects/InternalTable.h>

#include "BenchTables.h"
#include "zfnhost/PluginLoader.h"

using KoltCommonObjects::InternalTable;

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s ROWS THREADS RUNS\n", argv[0]);
    return 2;
  }
  const auto n = static_cast<std::uint64_t>(std::atoll(argv[1]));
  const int threads = std::atoi(argv[2]);
  const int runs = std::atoi(argv[3]);
  setenv("ZFN_CORES", std::to_string(threads + 1).c_str(), 0);
  std::mt19937_64 rng(67);
  std::normal_distribution<double> normal;
  std::vector<double> x(n);
  for (std::uint64_t r = 0; r < n; ++r) x[r] = normal(rng) + (r % 1000 == 0 ? 10.0 : 0.0);
  auto plugin = zfnhost::Plugin::load(ZFNKIB_LIBRARY_PATH);
  for (int run = 0; run < runs; ++run) {
    zfnhost::CallArgs args;
    args.addTable(bench::benchRowsTable(x, n, 1));
    args.addTable(bench::benchParams({{"THREAD_NUMBER", threads}}, {{"SIGMA_NUM", 3.0}}));
    args.addTable(bench::benchTable("STATISTICS", {{"MEAN", 100}, {"SD", 100}}));
    args.addTable(bench::benchTable("RESULT", {{"ID", 73}, {"IS_OUT_LIER", 73}}));
    const auto t0 = std::chrono::steady_clock::now();
    const auto outcome = plugin->call("VARIANCETEST", args);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (!outcome.ok()) {
      std::fprintf(stderr, "VARIANCETEST failed: %s\n", outcome.message.c_str());
      return 1;
    }
    std::uint64_t flagged = 0;
    const auto* flags = args.table(3)->getColumn(1);
    for (std::uint64_t r = 0; r < flags->size64(); ++r) {
      std::int32_t v = 0;
      flags->get(r, v);
      flagged += v != 0;
    }
    std::printf("VARIANCETEST %.3f %llu\n", ms, static_cast<unsigned long long>(flagged));
    std::fflush(stdout);
  }
  return 0;
}

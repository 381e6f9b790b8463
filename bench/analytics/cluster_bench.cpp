// Gaussian mixture, hierarchical clustering and affinity propagation through
// the loaded plug-in on points from a raw file (row-major doubles, rows x
// columns): builds the tables, then times one entry call per run and prints
//   gmm <milliseconds> <log-likelihood>        GMM_ANY, full covariances, INIT_MODE 1 on the given rows,
//                                              MAX_ITERATION iterations (ERROR_TOL 0)
//   hc <milliseconds> <last merge distance>    HCAGGLOMERATE_ANY, average linkage, Euclidean, CLUSTER_NUM 5
//   ap <milliseconds> <clusters>               AP_ANY, full form, Euclidean, DAMP 0.9, CON_ITERATION 15
// Used by gmm.compare, hc.compare and ap.compare, which alternate it with scikit-learn / scipy.
//   analytics_cluster_bench gmm FILE ROWS COLS THREADS RUNS MAX_ITERATION CENTRE_ROW...
//   analytics_cluster_bench hc FILE ROWS COLS THREADS RUNS
//   analytics_cluster_bench ap FILE ROWS COLS THREADS RUNS MAX_ITERATION
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <KoltCommonObjects/InternalTable.h>

#include "BenchTables.h"
#include "zfnhost/PluginLoader.h"

using KoltCommonObjects::InternalTable;

int main(int argc, char** argv) {
  if (argc < 7) {
    std::fprintf(stderr, "usage: %s gmm|hc|ap FILE ROWS COLS THREADS RUNS [MAX_ITERATION [CENTRE_ROW...]]\n", argv[0]);
    return 2;
  }
  const std::string mode = argv[1], file = argv[2];
  const auto n = static_cast<std::uint64_t>(std::atoll(argv[3]));
  const int p = std::atoi(argv[4]);
  const int threads = std::atoi(argv[5]);
  const int runs = std::atoi(argv[6]);
  const int iterations = argc > 7 ? std::atoi(argv[7]) : 0;
  std::vector<int> centres;
  for (int a = 8; a < argc; ++a) centres.push_back(std::atoi(argv[a]));
  setenv("ZFN_CORES", std::to_string(threads).c_str(), 0);

  std::vector<double> X(n * static_cast<std::uint64_t>(p));
  std::ifstream in(file, std::ios::binary);
  if (!in.read(reinterpret_cast<char*>(X.data()), static_cast<std::streamsize>(X.size() * sizeof(double)))) {
    std::fprintf(stderr, "cannot read %s\n", file.c_str());
    return 2;
  }
  auto plugin = zfnhost::Plugin::load(ZFNKIB_LIBRARY_PATH);
  for (int run = 0; run < runs; ++run) {
    zfnhost::CallArgs args;
    std::string entry;
    std::size_t out = 0;
    args.addTable(bench::benchRowsTable(X, n, p));
    if (mode == "gmm") {
      entry = "GMM_ANY";
      InternalTable* init = bench::benchTable("INIT", {{"ID", 73}, {"VALUE", 73}});
      for (std::size_t k = 0; k < centres.size(); ++k) {
        init->getColumn(0)->set(k, static_cast<std::int32_t>(k));
        init->getColumn(1)->set(k, static_cast<std::int32_t>(centres[k]));
      }
      args.addTable(init);
      args.addTable(bench::benchParams(
          {{"INIT_MODE", 1}, {"COVARIANCE_TYPE", 0}, {"MAX_ITERATION", iterations}, {"THREAD_NUMBER", threads}},
          {{"ERROR_TOL", 0.0}}));
      args.addTable(bench::benchTable("RESULT", {{"ID", 73}, {"CLUSTER_ID", 73}, {"PROBABILITY", 100}}));
      args.addTable(bench::benchTable("MODELS", {{"ROW_INDEX", 73}, {"CLUSTER_ID", 73}, {"MODEL_CONTENT", 83}}));
      args.addTable(bench::benchTable("STATISTICS", {{"STAT_NAME", 83}, {"STAT_VALUE", 83}}));
      args.addTable(bench::benchTable("CV", {{"NAME", 83}, {"INTARGS", 73}, {"DOUBLEARGS", 100}, {"STRINGARGS", 83}}));
      out = 5;
    } else if (mode == "hc") {
      entry = "HCAGGLOMERATE_ANY";
      args.addTable(bench::benchParams(
          {{"CLUSTER_METHOD", 3}, {"DISTANCE_FUNC", 2}, {"CLUSTER_NUM", 5}, {"THREAD_NUM", threads}}, {}));
      args.addTable(
          bench::benchTable("COMBINE_PROCESS", {{"STAGE", 73}, {"LEFT_ID", 73}, {"RIGHT_ID", 73}, {"DISTANCE", 100}}));
      args.addTable(bench::benchTable("RESULT", {{"ID", 73}, {"CLUSTER_ID", 73}}));
      out = 2;
    } else {
      entry = "AP_ANY";
      args.addTable(bench::benchTable("SEED_DATA", {{"ID", 73}, {"SEED", 73}}));
      args.addTable(bench::benchParams(
          {{"DISTANCE_METHOD", 2}, {"MAX_ITERATION", iterations}, {"CON_ITERATION", 15}, {"THREAD_NUMBER", threads}},
          {{"DAMP", 0.9}}));
      args.addTable(bench::benchTable("RESULT", {{"ID", 73}, {"CLUSTER_ID", 73}}));
      args.addTable(bench::benchTable("STATISTIC", {{"STAT_NAME", 83}, {"STAT_VALUE", 100}}));
      out = 3;
    }
    const auto t0 = std::chrono::steady_clock::now();
    const auto outcome = plugin->call(entry, args);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (!outcome.ok()) {
      std::fprintf(stderr, "%s failed: %s\n", entry.c_str(), outcome.message.c_str());
      return 1;
    }
    const InternalTable* o = args.table(out);
    double value = 0.0;
    if (mode == "gmm") {
      std::string text;
      o->getColumn(1)->get(0, text);
      value = std::atof(text.c_str());
    } else if (mode == "hc") {
      o->getColumn(3)->get(o->size64() - 1, value);
    } else {
      for (std::uint64_t r = 0; r < o->size64(); ++r) {
        std::int32_t v = 0;
        o->getColumn(1)->get(r, v);
        value = std::max(value, static_cast<double>(v) + 1.0);
      }
    }
    std::printf("%s %.3f %.17g\n", mode.c_str(), ms, value);
    std::fflush(stdout);
  }
  return 0;
}

// CREATEMLP_ANY batch training (L-BFGS) through the loaded plug-in on rows
// from a raw file: ROWS x (COLS + 1) row-major doubles, the class (a small
// integer) last. Builds the tables (ID, X0 .. X(COLS-1), CLASS), then times
// one CREATEMLP_ANY call: TRAINING_STYLE 0, one hidden layer of HIDDEN tanh
// units, logistic outputs (one per class), WEIGHT_INIT 1, MAX_ITERATION
// ITERATIONS, THREAD_RATIO 1 (ZFN_CORES = THREADS). Prints
//   mlp <milliseconds> <objective evaluations> <converged 0/1> <final error>
// The evaluations are the rows of TRAININGLOG; a run that is not converged
// did all ITERATIONS iterations. Used by mlp.compare, which alternates it
// with scikit-learn's MLPClassifier(solver="lbfgs").
//   analytics_mlp_bench FILE ROWS COLS HIDDEN ITERATIONS THREADS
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
    std::fprintf(stderr, "usage: %s FILE ROWS COLS HIDDEN ITERATIONS THREADS\n", argv[0]);
    return 2;
  }
  const auto n = static_cast<std::uint64_t>(std::atoll(argv[2]));
  const int p = std::atoi(argv[3]);
  const std::string hidden = argv[4];
  const int iterations = std::atoi(argv[5]);
  const int threads = std::atoi(argv[6]);
  setenv("ZFN_CORES", std::to_string(threads).c_str(), 1);
  std::vector<double> values(n * static_cast<std::uint64_t>(p + 1));
  std::ifstream in(argv[1], std::ios::binary);
  if (!in.read(reinterpret_cast<char*>(values.data()), static_cast<std::streamsize>(values.size() * sizeof(double)))) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 2;
  }
  auto plugin = zfnhost::Plugin::load(ZFNKIB_LIBRARY_PATH);
  zfnhost::CallArgs args;
  args.addTable(bench::benchRowsTable(values, n, p, bench::BenchClass::Last));
  args.addTable(bench::benchParams({{"HAS_ID", 1},
                                    {"TRAINING_STYLE", 0},
                                    {"WEIGHT_INIT", 1},
                                    {"HIDDEN_LAYER_ACTIVE_FUNC", 1},
                                    {"OUTPUT_LAYER_ACTIVE_FUNC", 3},
                                    {"MAX_ITERATION", iterations}},
                                   {{"THREAD_RATIO", 1.0}},
                                   {{"HIDDEN_LAYER_SIZE", hidden}, {"DEPENDENT_VARIABLE", "CLASS"}}));
  args.addTable(bench::benchTable("MODEL", {{"ROW_INDEX", 73}, {"MODEL_CONTENT", 83}}));
  args.addTable(bench::benchTable("TRAININGLOG", {{"ITERATION", 73}, {"ERROR", 100}}));
  args.addTable(bench::benchTable("STATISTIC", {{"STAT_NAME", 83}, {"STAT_VALUE", 83}}));
  args.addTable(bench::benchTable(
      "SELPARAMS", {{"PARAM_NAME", 83}, {"INT_VALUE", 73}, {"DOUBLE_VALUE", 100}, {"STRING_VALUE", 83}}));
  const auto t0 = std::chrono::steady_clock::now();
  const auto outcome = plugin->call("CREATEMLP_ANY", args);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  if (!outcome.ok()) {
    std::fprintf(stderr, "CREATEMLP_ANY failed: %s\n", outcome.message.c_str());
    return 1;
  }
  const InternalTable* statistic = args.table(4);
  bool converged = false;
  std::string error = "nan";
  for (std::uint64_t r = 0; r < statistic->size64(); ++r) {
    std::string name, value;
    statistic->getColumn(0)->get(r, name);
    statistic->getColumn(1)->get(r, value);
    if (name == "solution status") converged = value == "Converged";
    if (name == "ERROR") error = value;
  }
  std::printf("mlp %.3f %llu %d %s\n", ms, static_cast<unsigned long long>(args.table(3)->size64()), converged ? 1 : 0,
              error.c_str());
  return 0;
}

// KNN_ANY through the loaded plug-in on rows from raw files (row-major
// doubles): the training file holds ROWS x (COLS + 1) values, the class
// (a small integer) last; the query file QUERY_ROWS x COLS. Builds the
// tables, then times one KNN_ANY call (KD-tree, Euclidean, majority vote,
// K_NEAREST_NEIGHBOURS K, THREAD_NUMBER THREADS, no neighbour statistics:
// training and prediction in one call) and prints
//   knn <milliseconds>
// and, when OUT is given, writes the predicted classes there (one per line,
// after the timing). Used by knn.compare, which alternates it with
// scikit-learn's KNeighborsClassifier(algorithm="kd_tree").
//   analytics_knn_bench TRAIN_FILE QUERY_FILE ROWS QUERY_ROWS COLS K THREADS [OUT]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <KoltCommonObjects/InternalTable.h>

#include "BenchTables.h"
#include "zfnhost/PluginLoader.h"

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace {

bool readDoubles(const std::string& file, std::vector<double>& out) {
  std::ifstream in(file, std::ios::binary);
  return static_cast<bool>(
      in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size() * sizeof(double))));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 8) {
    std::fprintf(stderr, "usage: %s TRAIN_FILE QUERY_FILE ROWS QUERY_ROWS COLS K THREADS [OUT]\n", argv[0]);
    return 2;
  }
  const auto n = static_cast<std::uint64_t>(std::atoll(argv[3]));
  const auto m = static_cast<std::uint64_t>(std::atoll(argv[4]));
  const int p = std::atoi(argv[5]);
  const int k = std::atoi(argv[6]);
  const int threads = std::atoi(argv[7]);
  setenv("ZFN_CORES", std::to_string(threads).c_str(), 0);
  std::vector<double> train(n * static_cast<std::uint64_t>(p + 1)), query(m * static_cast<std::uint64_t>(p));
  if (!readDoubles(argv[1], train) || !readDoubles(argv[2], query)) {
    std::fprintf(stderr, "cannot read the data files\n");
    return 2;
  }
  auto plugin = zfnhost::Plugin::load(ZFNKIB_LIBRARY_PATH);
  zfnhost::CallArgs args;
  args.addTable(bench::benchRowsTable(train, n, p, bench::BenchClass::AfterId, "TRAINING_DATA"));
  args.addTable(bench::benchRowsTable(query, m, p, bench::BenchClass::None, "CLASS_DATA"));
  args.addTable(bench::benchParams(
      {{"K_NEAREST_NEIGHBOURS", k}, {"METHOD", 1}, {"VOTING_TYPE", 0}, {"STAT_INFO", 0}, {"THREAD_NUMBER", threads}},
      {}));
  args.addTable(bench::benchTable("RESULT", {{"ID", 73}, {"TARGET", 83}}));
  args.addTable(bench::benchTable("STATISTIC", {{"ID", 73}, {"K", 73}, {"TRAIN_ID", 73}, {"DISTANCE", 100}}));
  const auto t0 = std::chrono::steady_clock::now();
  const auto outcome = plugin->call("KNN_ANY", args);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  if (!outcome.ok()) {
    std::fprintf(stderr, "KNN_ANY failed: %s\n", outcome.message.c_str());
    return 1;
  }
  const InternalTable* result = args.table(3);
  if (result->size64() != m) {
    std::fprintf(stderr, "KNN_ANY answered %llu rows for %llu queries\n",
                 static_cast<unsigned long long>(result->size64()), static_cast<unsigned long long>(m));
    return 1;
  }
  std::printf("knn %.3f\n", ms);
  std::fflush(stdout);
  if (argc > 8) {
    std::ofstream out(argv[8]);
    const ColumnBase* target = result->getColumn(1);
    for (std::uint64_t r = 0; r < m; ++r) {
      std::string v;
      target->get(r, v);
      out << v << '\n';
    }
  }
  return 0;
}

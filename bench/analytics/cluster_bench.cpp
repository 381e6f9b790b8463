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

#include "zfnhost/PluginLoader.h"

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace {

ColumnBase* clusterBenchColumn(const std::string& name, int code) {
  return ColumnBase::create(name, KoltTypes::TypeDefinition(code, 0));
}

InternalTable* clusterBenchTable(const std::string& name, const std::vector<std::pair<std::string, int>>& columns) {
  InternalTable* t = InternalTable::create(name);
  for (const auto& [n, code] : columns) t->addColumnNoAddRef(clusterBenchColumn(n, code));
  return t;
}

struct ClusterBenchParam {
  const char* name;
  int i;
  double d;
  bool isDouble;
};

InternalTable* clusterBenchParams(const std::vector<ClusterBenchParam>& rows) {
  InternalTable* t =
      clusterBenchTable("PARAMETERS", {{"NAME", 83}, {"INTARGS", 73}, {"DOUBLEARGS", 100}, {"STRINGARGS", 83}});
  for (std::size_t r = 0; r < rows.size(); ++r) {
    t->getColumn(0)->set(r, std::string_view(rows[r].name));
    if (rows[r].isDouble) {
      t->getColumn(1)->setNull(r);
      t->getColumn(2)->set(r, rows[r].d);
    } else {
      t->getColumn(1)->set(r, static_cast<std::int32_t>(rows[r].i));
      t->getColumn(2)->setNull(r);
    }
    t->getColumn(3)->setNull(r);
  }
  return t;
}

InternalTable* clusterBenchData(const std::vector<double>& X, std::uint64_t n, int p) {
  InternalTable* data = InternalTable::create("DATA");
  ColumnBase* id = clusterBenchColumn("ID", 73);
  id->resize(n);
  for (std::uint64_t r = 0; r < n; ++r) id->set(r, static_cast<std::int32_t>(r));
  data->addColumnNoAddRef(id);
  std::vector<double> col(n);
  for (int j = 0; j < p; ++j) {
    for (std::uint64_t r = 0; r < n; ++r) col[r] = X[r * static_cast<std::uint64_t>(p) + static_cast<std::uint64_t>(j)];
    ColumnBase* c = clusterBenchColumn("X" + std::to_string(j), 100);
    c->resize(n);
    c->setNative(0, n, col.data(), sizeof(double));
    data->addColumnNoAddRef(c);
  }
  data->resize(n);
  return data;
}

}  // namespace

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
    args.addTable(clusterBenchData(X, n, p));
    if (mode == "gmm") {
      entry = "GMM_ANY";
      InternalTable* init = clusterBenchTable("INIT", {{"ID", 73}, {"VALUE", 73}});
      for (std::size_t k = 0; k < centres.size(); ++k) {
        init->getColumn(0)->set(k, static_cast<std::int32_t>(k));
        init->getColumn(1)->set(k, static_cast<std::int32_t>(centres[k]));
      }
      args.addTable(init);
      args.addTable(clusterBenchParams({{"INIT_MODE", 1, 0, false},
                                        {"COVARIANCE_TYPE", 0, 0, false},
                                        {"MAX_ITERATION", iterations, 0, false},
                                        {"ERROR_TOL", 0, 0.0, true},
                                        {"THREAD_NUMBER", threads, 0, false}}));
      args.addTable(clusterBenchTable("RESULT", {{"ID", 73}, {"CLUSTER_ID", 73}, {"PROBABILITY", 100}}));
      args.addTable(clusterBenchTable("MODELS", {{"ROW_INDEX", 73}, {"CLUSTER_ID", 73}, {"MODEL_CONTENT", 83}}));
      args.addTable(clusterBenchTable("STATISTICS", {{"STAT_NAME", 83}, {"STAT_VALUE", 83}}));
      args.addTable(clusterBenchTable("CV", {{"NAME", 83}, {"INTARGS", 73}, {"DOUBLEARGS", 100}, {"STRINGARGS", 83}}));
      out = 5;
    } else if (mode == "hc") {
      entry = "HCAGGLOMERATE_ANY";
      args.addTable(clusterBenchParams({{"CLUSTER_METHOD", 3, 0, false},
                                        {"DISTANCE_FUNC", 2, 0, false},
                                        {"CLUSTER_NUM", 5, 0, false},
                                        {"THREAD_NUM", threads, 0, false}}));
      args.addTable(
          clusterBenchTable("COMBINE_PROCESS", {{"STAGE", 73}, {"LEFT_ID", 73}, {"RIGHT_ID", 73}, {"DISTANCE", 100}}));
      args.addTable(clusterBenchTable("RESULT", {{"ID", 73}, {"CLUSTER_ID", 73}}));
      out = 2;
    } else {
      entry = "AP_ANY";
      args.addTable(clusterBenchTable("SEED_DATA", {{"ID", 73}, {"SEED", 73}}));
      args.addTable(clusterBenchParams({{"DISTANCE_METHOD", 2, 0, false},
                                        {"DAMP", 0, 0.9, true},
                                        {"MAX_ITERATION", iterations, 0, false},
                                        {"CON_ITERATION", 15, 0, false},
                                        {"THREAD_NUMBER", threads, 0, false}}));
      args.addTable(clusterBenchTable("RESULT", {{"ID", 73}, {"CLUSTER_ID", 73}}));
      args.addTable(clusterBenchTable("STATISTIC", {{"STAT_NAME", 83}, {"STAT_VALUE", 100}}));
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

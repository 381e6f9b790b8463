// DBSCAN through the loaded plug-in on points from a raw file (row-major
// doubles, rows x columns): builds the tables, then times the DBSCAN entry
// (KD-tree, Euclidean, given MINPTS and RADIUS) and prints one line per run:
//   dbscan <milliseconds> <clusters> <noise rows>
// and, when OUT is given, writes the last run's labels there (one per line).
// Used by dbscan.compare, which alternates it with scikit-learn.
//   analytics_dbscan_bench FILE ROWS COLS MINPTS RADIUS THREADS [RUNS [OUT]]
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

ColumnBase* dbscanBenchColumn(const std::string& name, int code) {
  return ColumnBase::create(name, KoltTypes::TypeDefinition(code, 0));
}

InternalTable* dbscanBenchParams(int minPts, double radius, int threads) {
  InternalTable* t = InternalTable::create("PARAMETERS");
  ColumnBase* n = dbscanBenchColumn("NAME", 83);
  ColumnBase* i = dbscanBenchColumn("INTARGS", 73);
  ColumnBase* d = dbscanBenchColumn("DOUBLEARGS", 100);
  ColumnBase* s = dbscanBenchColumn("STRINGARGS", 83);
  // A row's kind is not stored: a non-null s marks a text row, the name RADIUS a double row, and
  // anything else is written as an integer.
  const struct {
    const char* name;
    int i;
    double d;
    const char* s;
  } rows[] = {{"AUTO_PARAM", 0, 0, "false"},
              {"MINPTS", minPts, 0, nullptr},
              {"RADIUS", 0, radius, nullptr},
              {"METHOD", 1, 0, nullptr},
              {"THREAD_NUMBER", threads, 0, nullptr}};
  std::uint64_t r = 0;
  for (const auto& row : rows) {
    n->set(r, std::string_view(row.name));
    if (row.s) {
      s->set(r, std::string_view(row.s));
      i->setNull(r);
      d->setNull(r);
    } else if (std::string(row.name) == "RADIUS") {
      d->set(r, row.d);
      i->setNull(r);
      s->setNull(r);
    } else {
      i->set(r, static_cast<std::int32_t>(row.i));
      d->setNull(r);
      s->setNull(r);
    }
    ++r;
  }
  for (ColumnBase* c : {n, i, d, s}) t->addColumnNoAddRef(c);
  // r has counted the rows of the array, so adding an entry there needs no change here.
  t->resize(r);
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  // Six arguments are required; RUNS defaults to 1, and OUT can only be given after RUNS.
  if (argc < 7) {
    std::fprintf(stderr, "usage: %s FILE ROWS COLS MINPTS RADIUS THREADS [RUNS [OUT]]\n", argv[0]);
    return 2;
  }
  const std::string file = argv[1];
  const auto n = static_cast<std::uint64_t>(std::atoll(argv[2]));
  const int p = std::atoi(argv[3]);
  const int minPts = std::atoi(argv[4]);
  const double radius = std::atof(argv[5]);
  const int threads = std::atoi(argv[6]);
  const int runs = argc > 7 ? std::atoi(argv[7]) : 1;
  // Does not overwrite: a ZFN_CORES already set in the environment takes precedence over THREADS.
  // This comes before the plug-in is loaded.
  setenv("ZFN_CORES", std::to_string(threads).c_str(), 0);

  // Row-major layout: value j of row r sits at r * p + j. With 3 rows and 2 columns that is 6
  // doubles, and row 2, column 1 is at index 5.
  std::vector<double> X(n * static_cast<std::uint64_t>(p));
  std::ifstream in(file, std::ios::binary);
  // Fails when the file holds fewer than ROWS x COLS doubles; a longer file is accepted and its
  // tail ignored.
  if (!in.read(reinterpret_cast<char*>(X.data()), static_cast<std::streamsize>(X.size() * sizeof(double)))) {
    std::fprintf(stderr, "cannot read %s\n", file.c_str());
    return 2;
  }
  auto plugin = zfnhost::Plugin::load(ZFNKIB_LIBRARY_PATH);
  for (int run = 0; run < runs; ++run) {
    InternalTable* data = InternalTable::create("DATA");
    ColumnBase* id = dbscanBenchColumn("ID", 73);
    id->resize(n);
    // IDs are the row numbers 0 to n - 1, which ties a result row back to its point in the file.
    for (std::uint64_t r = 0; r < n; ++r) id->set(r, static_cast<std::int32_t>(r));
    data->addColumnNoAddRef(id);
    std::vector<double> col(n);
    // Turns the row-major input into one table column per dimension by gathering every p-th value,
    // starting at j.
    for (int j = 0; j < p; ++j) {
      for (std::uint64_t r = 0; r < n; ++r)
        col[r] = X[r * static_cast<std::uint64_t>(p) + static_cast<std::uint64_t>(j)];
      ColumnBase* c = dbscanBenchColumn("X" + std::to_string(j), 100);
      c->resize(n);
      c->setNative(0, n, col.data(), sizeof(double));
      data->addColumnNoAddRef(c);
    }
    data->resize(n);
    InternalTable* result = InternalTable::create("RESULT");
    result->addColumnNoAddRef(dbscanBenchColumn("ID", 73));
    result->addColumnNoAddRef(dbscanBenchColumn("CLUSTER_ID", 73));
    zfnhost::CallArgs args;
    // The order fixes the indices: data 0, parameters 1, result 2. The labels are fetched below as
    // table 2, column 1.
    args.addTable(data);
    args.addTable(dbscanBenchParams(minPts, radius, threads));
    args.addTable(result);
    // Only the plug-in call lies between the two clock readings; building the tables and counting
    // the labels stay outside.
    const auto t0 = std::chrono::steady_clock::now();
    const auto outcome = plugin->call("DBSCAN", args);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (!outcome.ok()) {
      std::fprintf(stderr, "DBSCAN failed: %s\n", outcome.message.c_str());
      return 1;
    }
    // The cluster count is the highest label plus one, which relies on labels numbered from 0
    // without gaps; negative labels count as noise. Labels 0, 1, -1, 1 give 2 clusters and 1 noise
    // row, and if all are negative the count stays 0.
    int clusters = 0;
    std::uint64_t noise = 0;
    const ColumnBase* labels = args.table(2)->getColumn(1);
    for (std::uint64_t r = 0; r < labels->size64(); ++r) {
      std::int32_t v = 0;
      labels->get(r, v);
      clusters = std::max(clusters, v + 1);
      noise += v < 0;
    }
    std::printf("dbscan %.3f %d %llu\n", ms, clusters, static_cast<unsigned long long>(noise));
    std::fflush(stdout);
    // Written inside the loop because labels points into this run's args, which end with the
    // iteration. Only the last run writes, after its timing line, and a failed call returns before
    // reaching this point.
    if (argc > 8 && run + 1 == runs) {
      std::ofstream out(argv[8]);
      for (std::uint64_t r = 0; r < labels->size64(); ++r) {
        std::int32_t v = 0;
        labels->get(r, v);
        out << v << '\n';
      }
    }
  }
  return 0;
}

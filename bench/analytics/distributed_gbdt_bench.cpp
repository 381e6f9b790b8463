// DISTRIBUTED_GBDT_ANY through the loaded plug-in over a table registered in
// PARTS partitions (row r in partition r mod PARTS), from a raw file of
// row-major doubles (ROWS x COLS, the last column the 0/1 label): builds and
// registers the partitions, then times the call (binary, ITER_NUM 20,
// MAX_DEPTH 6, SKETCH_EPS 0.1) and prints one line per run:
//   dgbdt <milliseconds> <model rows> <FNV-1a hash of the model texts>
// Used by distributed_gbdt.compare, which alternates it with xgboost "approx".
//   analytics_distributed_gbdt_bench FILE ROWS COLS PARTS THREADS [RUNS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <KoltCommonObjects/InternalTable.h>

#include "BenchTables.h"
#include "zfnhost/PluginLoader.h"
#include "zfnhost/SqlRegistry.h"

using bench::benchColumn;
using bench::benchParams;
using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace {

// The first row fixes the column count, so rows must not be empty and no row may be shorter than
// the first. The caller receives the raw pointer together with its reference.
InternalTable* dgbdtTextTable(const char* name, const std::vector<std::vector<std::string>>& rows) {
  InternalTable* t = InternalTable::create(name);
  for (std::size_t c = 0; c < rows.front().size(); ++c) {
    ColumnBase* col = benchColumn("C" + std::to_string(c), 83);
    for (std::size_t r = 0; r < rows.size(); ++r) col->set(r, std::string_view(rows[r][c]));
    t->addColumnNoAddRef(col);
  }
  t->resize(rows.size());
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: %s FILE ROWS COLS PARTS THREADS [RUNS]\n", argv[0]);
    return 2;
  }
  const std::string file = argv[1];
  const auto n = static_cast<std::uint64_t>(std::atoll(argv[2]));
  const auto p = static_cast<std::uint64_t>(std::atoi(argv[3]));
  const auto parts = static_cast<std::uint64_t>(std::atoi(argv[4]));
  const int threads = std::atoi(argv[5]);
  const int runs = argc > 6 ? std::atoi(argv[6]) : 1;
  // The last argument 0 keeps a ZFN_CORES that is already set, which then wins over THREADS. It
  // runs before the plug-in is loaded, so code in the library finds the value from the start.
  setenv("ZFN_CORES", std::to_string(threads).c_str(), 0);
  std::vector<double> X(n * p);
  std::ifstream in(file, std::ios::binary);
  // A file shorter than ROWS x COLS doubles fails here; surplus bytes at its end go unnoticed.
  if (!in.read(reinterpret_cast<char*>(X.data()), static_cast<std::streamsize>(X.size() * sizeof(double)))) {
    std::fprintf(stderr, "cannot read %s\n", file.c_str());
    return 2;
  }
  auto plugin = zfnhost::Plugin::load(ZFNKIB_LIBRARY_PATH);
  std::vector<InternalTable*> partitions;
  for (std::uint64_t k = 0; k < parts; ++k) {
    // The first n % parts partitions take one extra row: 10 rows in 3 partitions give 4, 3 and 3.
    const std::uint64_t rows = n / parts + (k < n % parts ? 1 : 0);
    InternalTable* t = InternalTable::create("D");
    ColumnBase* id = benchColumn("ID", 73);
    // The ID is the row's index in the file: with 3 partitions, row 2 of partition 1 is file row 2
    // * 3 + 1 = 7. The feature loop below uses the same formula, so IDs and values stay aligned.
    for (std::uint64_t i = 0; i < rows; ++i) id->set(i, static_cast<std::int32_t>(i * parts + k));
    t->addColumnNoAddRef(id);
    for (std::uint64_t j = 0; j < p; ++j) {
      // The last file column becomes the integer label Y, the others the double columns X0, X1 and
      // so on.
      ColumnBase* c = benchColumn(j + 1 == p ? std::string("Y") : "X" + std::to_string(j), j + 1 == p ? 73 : 100);
      for (std::uint64_t i = 0; i < rows; ++i) {
        const double v = X[(i * parts + k) * p + j];
        if (j + 1 == p)
          c->set(i, static_cast<std::int32_t>(v));
        else
          c->set(i, v);
      }
      t->addColumnNoAddRef(c);
    }
    t->resize(rows);
    partitions.push_back(t);
  }
  // The names B and D must match the data_table row passed to each call, which is how the call
  // refers to the partitions.
  zfnhost::SqlRegistry::instance().registerTable("B", "D", partitions);
  // Gives up the references from create only once the registry has been handed the partitions; the
  // pointers are not used after this.
  for (InternalTable* t : partitions) t->release();
  for (int run = 0; run < runs; ++run) {
    // Arguments are rebuilt for every run, so no run sees output rows of the one before.
    zfnhost::CallArgs args;
    args.addTable(dgbdtTextTable("IN", {{"data_table", "B", "D"}, {"clone_table", "B", "D_CLONE"}}));
    // HAS_ID matches the leading ID column, and naming Y as categorical makes the integer label a
    // class instead of a number to regress on.
    args.addTable(benchParams({{"ITER_NUM", 20}, {"MAX_DEPTH", 6}, {"SEED", 1}, {"HAS_ID", 1}}, {{"SKETCH_EPS", 0.1}},
                              {{"CATEGORICAL_VARIABLE", "Y"}}));
    // Each entry is a table name and up to three column names. A nullptr ends a two-column table,
    // so the 0 in the same place of codes is never used.
    const char* outs[][4] = {{"MODEL", "ROW_INDEX", "TREE_INDEX", "MODEL_CONTENT"},
                             {"IMPORTANCE", "VARIABLE_NAME", "IMPORTANCE", nullptr},
                             {"CONFUSION", "ACTUAL_CLASS", "PREDICTED_CLASS", "COUNT"},
                             {"STATS", "STAT_NAME", "STAT_VALUE", nullptr},
                             {"SELPARAM", "PARAM_NAME", "INT_VALUE", "DOUBLE_VALUE"}};
    const int codes[][3] = {{73, 73, 83}, {83, 100, 0}, {83, 83, 73}, {83, 83, 0}, {83, 73, 100}};
    // Output tables follow the two inputs in this order, which puts MODEL at argument index 2,
    // where the hashing below picks it up.
    for (std::size_t o = 0; o < 5; ++o) {
      InternalTable* t = InternalTable::create(outs[o][0]);
      for (std::size_t c = 0; c < 3 && outs[o][c + 1] != nullptr; ++c)
        t->addColumnNoAddRef(benchColumn(outs[o][c + 1], codes[o][c]));
      args.addTable(t);
    }
    // The clock encloses the plug-in call alone; building the argument tables and hashing stay
    // outside.
    const auto t0 = std::chrono::steady_clock::now();
    const auto outcome = plugin->call("DISTRIBUTED_GBDT_ANY", args);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (!outcome.ok()) {
      std::fprintf(stderr, "DISTRIBUTED_GBDT_ANY failed: %s\n", outcome.message.c_str());
      return 1;
    }
    // the model texts hashed, so that runs of two builds show equal models
    std::uint64_t hash = 14695981039346656037ull;
    const InternalTable* model = args.table(2);
    for (std::uint64_t r = 0; r < model->size64(); ++r) {
      std::string text;
      model->getColumn(2)->get(r, text);
      // The cast to unsigned char stops bytes from 0x80 up being sign-extended into the upper bits
      // of the hash. Row boundaries do not enter it, but row order does.
      for (const char ch : text) hash = (hash ^ static_cast<unsigned char>(ch)) * 1099511628211ull;
    }
    std::printf("dgbdt %.3f %llu %016llx\n", ms, static_cast<unsigned long long>(model->size64()),
                static_cast<unsigned long long>(hash));
    // Flushed per run, so a reader on a pipe gets each result at once.
    std::fflush(stdout);
  }
  return 0;
}

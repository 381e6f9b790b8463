// Association rules through the loaded plug-in on transactions from a raw
// file (pairs of int32: transaction, item): builds the tables, then times
// one entry (APRIORIRULE with the prefix-tree searcher, FPGROWTH or
// LITEAPRIORIRULE unsampled) and prints one line per run:
//   <entry> <milliseconds> <rules>
// Used by association.compare, which alternates it with Weka and scipy.
//   analytics_association_bench FILE PAIRS ENTRY THREADS MIN_SUPPORT MIN_CONFIDENCE MAXITEMLENGTH [RUNS]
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

ColumnBase* associationBenchColumn(const std::string& name, int code) {
  return ColumnBase::create(name, KoltTypes::TypeDefinition(code, 0));
}

// Every row fills exactly one of INTARGS or DOUBLEARGS and nulls the other, with STRINGARGS null
// throughout. The number of rows depends on the entry: APRIORIRULE gets five (three common ones,
// MAXITEMLENGTH and IS_USE_PREFIX_TREE), FPGROWTH also five (MAX_CONSEQUENT in the last place),
// LITEAPRIORIRULE only three.
InternalTable* associationBenchParams(const std::string& entry, int threads, double minSupport, double minConfidence,
                                      int maxLength) {
  InternalTable* t = InternalTable::create("PARAMETERS");
  ColumnBase* n = associationBenchColumn("NAME", 83);
  ColumnBase* i = associationBenchColumn("INTARGS", 73);
  ColumnBase* d = associationBenchColumn("DOUBLEARGS", 100);
  ColumnBase* s = associationBenchColumn("STRINGARGS", 83);
  std::uint64_t r = 0;
  // Captures by reference, so each call writes row r in all four columns and then advances the
  // shared counter. The columns therefore stay equally long whichever optional rows follow.
  auto row = [&](const char* name, bool isInt, int iv, double dv) {
    n->set(r, std::string_view(name));
    if (isInt) {
      i->set(r, static_cast<std::int32_t>(iv));
      d->setNull(r);
    } else {
      d->set(r, dv);
      i->setNull(r);
    }
    s->setNull(r);
    ++r;
  };
  row("THREAD_NUMBER", true, threads, 0);
  row("MIN_SUPPORT", false, 0, minSupport);
  row("MIN_CONFIDENCE", false, 0, minConfidence);
  if (entry != "LITEAPRIORIRULE") row("MAXITEMLENGTH", true, maxLength, 0);
  if (entry == "APRIORIRULE") row("IS_USE_PREFIX_TREE", true, 1, 0);
  if (entry == "FPGROWTH") row("MAX_CONSEQUENT", true, 100, 0);
  for (ColumnBase* c : {n, i, d, s}) t->addColumnNoAddRef(c);
  // After the last call r equals the number of rows written, so the table size follows the
  // optional rows without a separate count.
  t->resize(r);
  return t;
}

// Starts with no rows; the plug-in call fills it, and main later takes the rule count from the
// length of column 0.
InternalTable* associationBenchRules() {
  InternalTable* t = InternalTable::create("RESULT");
  t->addColumnNoAddRef(associationBenchColumn("ANTECEDENT", 83));
  t->addColumnNoAddRef(associationBenchColumn("CONSEQUENT", 83));
  for (const char* c : {"SUPPORT", "CONFIDENCE", "LIFT"}) t->addColumnNoAddRef(associationBenchColumn(c, 100));
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  // Seven arguments are required besides the program name; RUNS is optional and defaults to 1.
  if (argc < 8) {
    std::fprintf(stderr, "usage: %s FILE PAIRS ENTRY THREADS MIN_SUPPORT MIN_CONFIDENCE MAXITEMLENGTH [RUNS]\n",
                 argv[0]);
    return 2;
  }
  const std::string file = argv[1];
  const auto n = static_cast<std::uint64_t>(std::atoll(argv[2]));
  const std::string entry = argv[3];
  const int threads = std::atoi(argv[4]);
  const double minSupport = std::atof(argv[5]);
  const double minConfidence = std::atof(argv[6]);
  const int maxLength = std::atoi(argv[7]);
  const int runs = argc > 8 ? std::atoi(argv[8]) : 1;
  // The last argument 0 means no overwrite: a ZFN_CORES already in the environment wins over
  // THREADS. It is set before the plug-in is loaded.
  setenv("ZFN_CORES", std::to_string(threads).c_str(), 0);
  std::vector<std::int32_t> pairs(2 * n);
  std::ifstream in(file, std::ios::binary);
  // A file shorter than PAIRS promises fails here; bytes beyond that are ignored. For 3 pairs, 6
  // values or 24 bytes are read.
  if (!in.read(reinterpret_cast<char*>(pairs.data()), static_cast<std::streamsize>(pairs.size() * 4))) {
    std::fprintf(stderr, "cannot read %s\n", file.c_str());
    return 2;
  }
  std::vector<std::int32_t> ids(n), items(n);
  // Splits the interleaved pairs into one array per column: 7,1,7,4 becomes ids 7,7 and items 1,4.
  for (std::uint64_t r = 0; r < n; ++r) {
    ids[r] = pairs[2 * r];
    items[r] = pairs[2 * r + 1];
  }
  auto plugin = zfnhost::Plugin::load(ZFNKIB_LIBRARY_PATH);
  for (int run = 0; run < runs; ++run) {
    // Tables are built anew for each run, outside the timed section, so no run sees the output of
    // the one before.
    InternalTable* data = InternalTable::create("DATA");
    ColumnBase* id = associationBenchColumn("TRANSACTION_ID", 73);
    ColumnBase* item = associationBenchColumn("ITEM_ID", 73);
    id->setNative(0, n, ids.data(), 4);
    item->setNative(0, n, items.data(), 4);
    data->addColumnNoAddRef(id);
    data->addColumnNoAddRef(item);
    data->resize(n);
    zfnhost::CallArgs args;
    // The tables are positional: data 0, parameters 1, rules 2. The rule count below is read
    // through index 2.
    args.addTable(data);
    args.addTable(associationBenchParams(entry, threads, minSupport, minConfidence, maxLength));
    args.addTable(associationBenchRules());
    // FPGROWTH is called with three tables, the other entries with a fourth for the model. It is
    // appended last so that the rules keep index 2 in both cases.
    if (entry != "FPGROWTH") {
      InternalTable* model = InternalTable::create("MODEL");
      model->addColumnNoAddRef(associationBenchColumn("ROW_INDEX", 73));
      model->addColumnNoAddRef(associationBenchColumn("MODEL_CONTENT", 83));
      args.addTable(model);
    }
    const auto t0 = std::chrono::steady_clock::now();
    const auto outcome = plugin->call(entry, args);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (!outcome.ok()) {
      std::fprintf(stderr, "%s failed: %s\n", entry.c_str(), outcome.message.c_str());
      return 1;
    }
    std::printf("%s %.3f %llu\n", entry.c_str(), ms,
                static_cast<unsigned long long>(args.table(2)->getColumn(0)->size64()));
    // Flushed per run so that a process reading the output through a pipe sees the line at once.
    std::fflush(stdout);
  }
  return 0;
}

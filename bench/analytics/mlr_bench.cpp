// One timed multiple-linear-regression fit through the loaded plug-in, for
// the .compare scripts (mlr_lm.compare, mlr_enet.compare): reads the data
// from a raw file of doubles (the p feature columns, then y, each of n
// values, column after column), builds the DATA table (not timed), calls
// LRREGRESSION once and prints the milliseconds of the call on stdout:
//   - least squares: ALG 1 (QR), STAT_INF 1; with --tests also the residual
//     tests DW_TEST 1, RESET_TEST 3, BP_TEST 1 and KS_TEST 1;
//   - elastic net (--enet LAMBDA ALPHA): ALG 4 (coordinate descent), fixed
//     ENET_LAMBDA and ENET_ALPHA, THRESHOLD --tol.
// The host's pool is sized by ZFN_CORES (set to --threads unless given).
// --coef C writes the coefficient table (name and value per line) to C, for
// checking that ours and the peer reach the same fit.
//   analytics_mlr_bench --file F --rows N --cols P [--threads T] [--tests] [--enet L A] [--tol E] [--coef C]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <KoltCommonObjects/InternalTable.h>
#include <qtk/smartptr_handle.h>

#include "BenchTables.h"
#include "zfnhost/PluginLoader.h"

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace {

using bench::benchColumn;
using bench::benchParams;
using bench::benchTable;

}  // namespace

int main(int argc, char** argv) {
  std::string file, coefFile;
  std::uint64_t n = 0;
  int p = 0, threads = 1;
  bool enet = false, tests = false;
  double lambda = 0, alpha = 1, tol = 1e-7;
  for (int i = 1; i < argc; ++i) {
    auto next = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
    if (!std::strcmp(argv[i], "--file"))
      file = next();
    else if (!std::strcmp(argv[i], "--rows"))
      n = std::stoull(next());
    else if (!std::strcmp(argv[i], "--cols"))
      p = std::stoi(next());
    else if (!std::strcmp(argv[i], "--threads"))
      threads = std::stoi(next());
    else if (!std::strcmp(argv[i], "--tests"))
      tests = true;
    else if (!std::strcmp(argv[i], "--coef"))
      coefFile = next();
    else if (!std::strcmp(argv[i], "--tol"))
      tol = std::stod(next());
    else if (!std::strcmp(argv[i], "--enet")) {
      enet = true;
      lambda = std::stod(next());
      alpha = std::stod(next());
    }
  }
  if (file.empty() || n == 0 || p <= 0) {
    std::fprintf(stderr,
                 "usage: analytics_mlr_bench --file F --rows N --cols P [--threads T] [--tests] [--enet L A] [--tol E] "
                 "[--coef C]\n");
    return 2;
  }
  setenv("ZFN_CORES", std::to_string(threads).c_str(), 0);
  auto plugin = zfnhost::Plugin::load(ZFNKIB_LIBRARY_PATH);

  qtk::smartptr_handle<InternalTable> data;
  data.adopt(InternalTable::create("DATA"));
  {
    FILE* fp = std::fopen(file.c_str(), "rb");
    if (!fp) return 2;
    std::vector<double> column(n);
    ColumnBase* id = benchColumn("ID", 73);
    id->resize(n);
    for (std::uint64_t r = 0; r < n; ++r) id->set(r, static_cast<std::int32_t>(r));
    data->addColumnNoAddRef(id);
    std::vector<ColumnBase*> columns;
    for (int j = 0; j <= p; ++j) {
      if (std::fread(column.data(), sizeof(double), n, fp) != n) return 2;
      ColumnBase* c = benchColumn(j < p ? "X" + std::to_string(j) : std::string("Y"), 100);
      c->resize(n);
      c->setNative(0, n, column.data(), sizeof(double));
      columns.push_back(c);
    }
    std::fclose(fp);
    data->addColumnNoAddRef(columns.back());  // the response follows the ID
    for (int j = 0; j < p; ++j) data->addColumnNoAddRef(columns[static_cast<std::size_t>(j)]);
    data->resize(n);
  }

  zfnhost::CallArgs args;
  data->addReference();
  args.addTable(data.get());
  if (enet)
    args.addTable(benchParams({{"ALG", 4}, {"THREAD_NUMBER", threads}, {"MAX_ITERATION", 100000}},
                              {{"ENET_LAMBDA", lambda}, {"ENET_ALPHA", alpha}, {"THRESHOLD", tol}}));
  else if (tests)
    args.addTable(benchParams({{"ALG", 1},
                               {"STAT_INF", 1},
                               {"THREAD_NUMBER", threads},
                               {"DW_TEST", 1},
                               {"RESET_TEST", 3},
                               {"BP_TEST", 1},
                               {"KS_TEST", 1}},
                              {}));
  else
    args.addTable(benchParams({{"ALG", 1}, {"STAT_INF", 1}, {"THREAD_NUMBER", threads}}, {}));
  args.addTable(benchTable("COEF", {{"NAME", 83}, {"C", 100}, {"T", 100}, {"P", 100}}));
  args.addTable(benchTable("FITTED", {{"ID", 73}, {"V", 100}}));
  args.addTable(benchTable("STAT", {{"NAME", 83}, {"VALUE", 100}}));
  args.addTable(benchTable("PMML", {{"I", 73}, {"T", 83}}));
  const auto t0 = std::chrono::steady_clock::now();
  const auto outcome = plugin->call("LRREGRESSION", args);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  if (!outcome.ok()) {
    std::fprintf(stderr, "LRREGRESSION failed: %s\n", outcome.message.c_str());
    return 1;
  }
  double c1 = 0;
  args.table(2)->getColumn(1)->get(2, c1);
  std::fprintf(stderr, "ours: coefficient of X1 %.10g\n", c1);
  if (!coefFile.empty()) {
    FILE* out = std::fopen(coefFile.c_str(), "w");
    if (out == nullptr) return 2;
    const InternalTable* coef = args.table(2);
    for (std::uint64_t r = 0; r < coef->getColumn(0)->size64(); ++r) {
      std::string name;
      double value = 0;
      coef->getColumn(0)->get(r, name);
      coef->getColumn(1)->get(r, value);
      std::fprintf(out, "%s %.17g\n", name.c_str(), value);
    }
    std::fclose(out);
  }
  std::printf("%.3f\n", ms);
  return 0;
}

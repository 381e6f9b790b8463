// Logistic-regression benchmark through the loaded plug-in.
//
// 10^6 rows x 50 columns (default), unpenalised, METHOD 3 (L-BFGS):
//  - single node on the raw columns (STANDARDIZE 0) against scikit-learn's
//    LogisticRegression(solver="lbfgs", penalty=None) at the same tolerance
//    (tol = EPSILON = EXIT_THRESHOLD = 1e-6), the same history length
//    (LBFGS_M 10, scipy's default) and thread count (logr_sklearn_fit.py,
//    OMP/OPENBLAS threads set to it); each side prints its final mean log-loss;
//  - the distributed form (DISTRIBUTED_LOGISTIC_REGRESSION_ANY, METHOD 0)
//    over 8 partitions against the single-node fit of the same standardised
//    problem (STANDARDIZE 1).
// Runs alternate (single, scikit-learn, single standardised, distributed) and
// the medians of --runs runs are printed with their ratios. The host's pool is
// sized by ZFN_CORES (set to --threads unless given).
// --no-distributed leaves out the standardised and distributed fits
// (logistic_regression.compare times the single node against scikit-learn).
// --equal-objective also times the single-node fit to scikit-learn's final
// objective: one untimed scikit-learn fit gives its final mean log-loss, the
// least MAX_ITERATION whose fit ends at or below it is found by bisection
// (untimed), and the runs then alternate (single to that objective, single
// to its own stopping test, scikit-learn). The two stop on different tests:
// ours on |f - f_prev| <= EXIT_THRESHOLD (|f| + 1e-8) and |mean gradient| <=
// EPSILON max(1, |b|); scikit-learn 1.2's lbfgs minimises the summed loss, so
// its gtol (largest summed-gradient entry) is out of reach and scipy's
// relative reduction test (2.2e-9) ends its fit.
//   analytics_logr_bench [--rows N] [--cols P] [--threads T] [--runs R] [--parts K] [--own-tol E] [--no-sklearn]
//                        [--no-distributed] [--equal-objective]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <KoltCommonObjects/InternalTable.h>
#include <qtk/smartptr_handle.h>

#include "BenchTurn.h"
#include "BenchTables.h"
#include "zfnhost/PluginLoader.h"
#include "zfnhost/SqlRegistry.h"

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;
using Handle = qtk::smartptr_handle<InternalTable>;

namespace {

using bench::benchColumn;
using bench::benchParams;
using bench::benchTable;

double seconds(std::chrono::steady_clock::time_point a) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

std::string statOf(InternalTable* stats, const std::string& name) {
  std::string key, value;
  for (std::uint64_t r = 0; r < stats->size64(); ++r)
    if (stats->getColumn(0)->get(r, key) && key == name && stats->getColumn(1)->get(r, value)) return value;
  return "?";
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t n = 1000000;
  int p = 50, threads = 4, runs = 5, parts = 8;
  bool sklearn = true;
  bool withDistributed = true;
  bool equalObjective = false;
  const double tol = 1e-6;
  double ownTol = tol;  // --own-tol: this library's EPSILON and EXIT_THRESHOLD (default: tol)
  double skTol = tol;   // --sklearn-tol: scikit-learn's tol (default: tol)
  for (int i = 1; i < argc; ++i) {
    auto next = [&] { return i + 1 < argc ? std::atof(argv[++i]) : 0.0; };
    if (!std::strcmp(argv[i], "--rows"))
      n = static_cast<std::uint64_t>(next());
    else if (!std::strcmp(argv[i], "--cols"))
      p = static_cast<int>(next());
    else if (!std::strcmp(argv[i], "--threads"))
      threads = static_cast<int>(next());
    else if (!std::strcmp(argv[i], "--runs"))
      runs = static_cast<int>(next());
    else if (!std::strcmp(argv[i], "--parts"))
      parts = static_cast<int>(next());
    else if (!std::strcmp(argv[i], "--sklearn-tol"))
      skTol = next();
    else if (!std::strcmp(argv[i], "--own-tol"))
      ownTol = next();
    else if (!std::strcmp(argv[i], "--no-sklearn"))
      sklearn = false;
    else if (!std::strcmp(argv[i], "--no-distributed"))
      withDistributed = false;
    else if (!std::strcmp(argv[i], "--equal-objective"))
      equalObjective = true;
  }
  setenv("ZFN_CORES", std::to_string(threads).c_str(), 0);
  auto plugin = zfnhost::Plugin::load(ZFNKIB_LIBRARY_PATH);

  // Data: X ~ N(0, 1) scaled per column, labels from a logistic model.
  std::mt19937_64 gen(20261218);
  std::normal_distribution<double> normal;
  std::uniform_real_distribution<double> uniform;
  std::vector<double> X(n * static_cast<std::uint64_t>(p));  // column-major
  std::vector<double> beta(static_cast<std::size_t>(p));
  for (int j = 0; j < p; ++j) beta[static_cast<std::size_t>(j)] = 0.4 * normal(gen) / std::sqrt(p / 10.0);
  std::vector<double> eta(n, -0.3);
  for (int j = 0; j < p; ++j) {
    const double scale = 0.5 + (j % 5);
    for (std::uint64_t r = 0; r < n; ++r) {
      const double v = normal(gen) * scale;
      X[j * n + r] = v;
      eta[r] += beta[static_cast<std::size_t>(j)] * v / scale;
    }
  }
  std::vector<std::int32_t> y(n);
  for (std::uint64_t r = 0; r < n; ++r) y[r] = uniform(gen) < 1.0 / (1.0 + std::exp(-eta[r])) ? 1 : 0;

  Handle data;
  data.adopt(InternalTable::create("DATA"));
  Handle partitioned;
  partitioned.adopt(InternalTable::create("PDATA"));
  {
    ColumnBase* pid = benchColumn("PARTITION_ID", 83);
    for (std::uint64_t r = 0; r < n; ++r)
      pid->set(r, std::string("P") + std::to_string(r % static_cast<std::uint64_t>(parts)));
    partitioned->addColumnNoAddRef(pid);
  }
  for (int j = 0; j < p; ++j) {
    ColumnBase* c = benchColumn(std::string("X") + std::to_string(j), 100);
    c->resize(n);
    c->setNative(0, n, X.data() + j * n, sizeof(double));
    data->addColumnNoAddRef(c);
    partitioned->addColumn(c);
  }
  ColumnBase* yc = benchColumn("Y", 73);
  yc->resize(n);
  yc->setNative(0, n, y.data(), sizeof(std::int32_t));
  data->addColumnNoAddRef(yc);
  partitioned->addColumn(yc);
  data->resize(n);
  partitioned->resize(n);
  zfnhost::SqlRegistry::instance().registerPartitioned("BENCH", "DATA", partitioned.get(), 0);

  const std::string file = std::string("/tmp/analytics_logr_bench_") + std::to_string(getpid()) + ".bin";
  if (sklearn) {
    FILE* fp = std::fopen(file.c_str(), "wb");
    if (!fp) return 2;
    for (std::uint64_t r = 0; r < n; ++r)
      for (int j = 0; j < p; ++j) std::fwrite(&X[j * n + r], sizeof(double), 1, fp);
    for (std::uint64_t r = 0; r < n; ++r) {
      const double v = y[r];
      std::fwrite(&v, sizeof(double), 1, fp);
    }
    std::fclose(fp);
  }

  struct Fit {
    double seconds = 0;
    std::string iterations;
    double objective = 0;
  };
  // maxIteration 0: the default limit (1000); printing off for the untimed
  // bisection fits.
  auto fitSingle = [&](int standardize, int maxIteration, bool print) {
    zfnhost::CallArgs args;
    data->addReference();
    args.addTable(data.get());
    args.addTable(benchParams({{"METHOD", 3},
                               {"STANDARDIZE", standardize},
                               {"THREAD_NUMBER", threads},
                               {"MAX_ITERATION", maxIteration > 0 ? maxIteration : 1000},
                               {"HANDLE_MISSING", 0},
                               {"LBFGS_M", 10}},
                              {{"EPSILON", ownTol}, {"EXIT_THRESHOLD", ownTol}}));
    args.addTable(benchTable("COEF", {{"NAME", 83}, {"C", 100}}));
    args.addTable(benchTable("STAT", {{"NAME", 83}, {"VALUE", 83}}));
    args.addTable(benchTable("PMML", {{"I", 73}, {"T", 83}}));
    const auto t0 = std::chrono::steady_clock::now();
    const auto outcome = plugin->call("LOGISTICREGRESSION__OVERLOAD_2_3", args);
    Fit fit;
    fit.seconds = seconds(t0);
    if (!outcome.ok()) std::printf("single-node fit failed: %s\n", outcome.message.c_str());
    fit.iterations = statOf(args.table(3), "iter");
    const std::string obj = statOf(args.table(3), "obj");
    fit.objective = std::atof(obj.c_str());
    if (print && maxIteration > 0)
      std::printf("  single to scikit-learn's objective (MAX_ITERATION %d): %.3f s, iter %s, obj %s\n", maxIteration,
                  fit.seconds, fit.iterations.c_str(), obj.c_str());
    else if (print)
      std::printf("  single (STANDARDIZE %d): %.3f s, iter %s, obj %s\n", standardize, fit.seconds,
                  fit.iterations.c_str(), obj.c_str());
    return fit;
  };
  auto single = [&](int standardize) { return fitSingle(standardize, 0, true).seconds; };
  auto distributed = [&] {
    zfnhost::CallArgs args;
    InternalTable* config = benchTable("INTAB1", {{"K", 83}, {"S", 83}, {"T", 83}});
    config->resize(2);
    config->getColumn(0)->set(0, "data_table");
    config->getColumn(1)->set(0, "BENCH");
    config->getColumn(2)->set(0, "DATA");
    config->getColumn(0)->set(1, "clone_table");
    config->getColumn(1)->set(1, "BENCH");
    config->getColumn(2)->set(1, "CLONE");
    args.addTable(config);
    args.addTable(
        benchParams({{"METHOD", 0}, {"HAS_ID", 1}, {"MAX_ITERATION", 1000}, {"LBFGS_M", 10}},
                    {{"EPSILON", ownTol}, {"EXIT_THRESHOLD", ownTol}, {"ENET_LAMBDA", 0.0}, {"THREAD_RATIO", 0.0}}));
    args.addTable(benchTable("MODEL", {{"N", 83}, {"C", 100}, {"Z", 100}, {"P", 100}}));
    args.addTable(benchTable("STAT", {{"NAME", 83}, {"VALUE", 83}}));
    args.addTable(benchTable("SEL", {{"N", 83}, {"I", 73}, {"D", 100}, {"S", 83}}));
    const auto t0 = std::chrono::steady_clock::now();
    const auto outcome = plugin->call("DISTRIBUTED_LOGISTIC_REGRESSION_ANY", args);
    const double dt = seconds(t0);
    if (!outcome.ok()) std::printf("distributed fit failed: %s\n", outcome.message.c_str());
    std::printf("  distributed (%d partitions): %.3f s, iter %s, obj %s\n", parts, dt,
                statOf(args.table(3), "iter").c_str(), statOf(args.table(3), "obj").c_str());
    return dt;
  };
  double skLoss = 0;
  int skIterations = 0;
  auto scikit = [&] {
    const std::string t = std::to_string(threads);
    const std::string cmd = "OMP_NUM_THREADS=" + t + " OPENBLAS_NUM_THREADS=" + t + " MKL_NUM_THREADS=" + t +
                            " /usr/bin/python3 " BENCH_SOURCE_DIR "/logr_sklearn_fit.py " + file + " " +
                            std::to_string(n) + " " + std::to_string(p) + " " + std::to_string(skTol);
    FILE* pipe = popen(cmd.c_str(), "r");
    double dt = 0, loss = 0;
    int iterations = 0;
    if (pipe == nullptr || std::fscanf(pipe, "sklearn %lf %d %lf", &dt, &iterations, &loss) != 3)
      std::printf("scikit-learn run failed\n");
    if (pipe != nullptr) pclose(pipe);
    std::printf("  scikit-learn lbfgs: %.3f s, iter %d, mean log-loss %.12f\n", dt, iterations, loss);
    skLoss = loss;
    skIterations = iterations;
    return dt;
  };
  std::printf("logistic regression, %llu rows x %d columns, %d threads, tol %g, %d runs\n",
              static_cast<unsigned long long>(n), p, threads, tol, runs);
  // The least MAX_ITERATION whose fit ends at or below scikit-learn's final
  // objective (the objective falls with every line search).
  int toPeer = 0;
  if (equalObjective && sklearn) {
    std::printf("calibration (untimed)\n");
    scikit();
    const Fit full = fitSingle(0, 0, false);
    int lo = 1, hi = std::max(1, std::atoi(full.iterations.c_str()) + 1);
    if (full.objective > skLoss) {
      std::printf("  our fit ends above scikit-learn's objective (%.15g > %.15g)\n", full.objective, skLoss);
    } else {
      while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (fitSingle(0, mid, false).objective <= skLoss)
          hi = mid;
        else
          lo = mid + 1;
      }
      toPeer = lo;
      std::printf(
          "  scikit-learn: %d iterations to %.15g; ours: %s iterations to %.15g on its own stopping test, %d "
          "line searches to reach scikit-learn's objective\n",
          skIterations, skLoss, full.iterations.c_str(), full.objective, toPeer);
    }
  }
  std::vector<double> tSingle, tSk, tStd, tDist, tToPeer;
  for (int r = 0; r < runs; ++r) {
    std::printf("run %d\n", r + 1);
    if (toPeer > 0) tToPeer.push_back(fitSingle(0, toPeer, true).seconds);
    tSingle.push_back(single(0));
    if (sklearn) tSk.push_back(scikit());
    if (withDistributed) {
      tStd.push_back(single(1));
      tDist.push_back(distributed());
    }
    std::fflush(stdout);
    zfnbench::passTurn();
  }
  if (toPeer > 0)
    std::printf("median single to scikit-learn's objective %.3f s, ratio to scikit-learn %.2f\n", median(tToPeer),
                median(tToPeer) / median(tSk));
  std::printf("median single %.3f s", median(tSingle));
  if (sklearn)
    std::printf(", scikit-learn %.3f s, ratio single/scikit-learn %.2f", median(tSk), median(tSingle) / median(tSk));
  std::printf("\n");
  if (withDistributed)
    std::printf("median single standardised %.3f s, distributed %.3f s, ratio distributed/single %.2f\n", median(tStd),
                median(tDist), median(tDist) / median(tStd));
  if (sklearn) std::remove(file.c_str());
  zfnhost::SqlRegistry::instance().clearTables();
  return 0;
}

// Kernel density and t-SNE against scikit-learn, same work, alternating runs
// in one process, medians reported with their ratio.
//
//   analytics_kde_tsne_bench kde  [rows=100000] [rounds=5]
//     KDE_ANY: rows fitting x rows scoring points, d = 3, Gaussian kernel,
//     bandwidth 0.1, KD tree, leaf size 30, relative tolerance 1e-4, on one
//     thread (THREAD_RATIO 0) and on all workers (THREAD_RATIO 1), against
//     KernelDensity(kd_tree).fit + score_samples (kde_sklearn.py, one thread,
//     its default breadth-first traversal).
//   analytics_kde_tsne_bench kde-ours [rows=100000] [rounds=5] [thread ratio=0]
//     KDE_ANY alone on the same data at one THREAD_RATIO, one line a call
//     (for timing one core count against another call by call).
//   analytics_kde_tsne_bench tsne [rows=10000] [rounds=5] [threads=1]
//     TSNE_ANY Barnes-Hut: rows x 50, 250 iterations, perplexity 30, theta 0.5,
//     against TSNE(method="barnes_hut", n_iter=250) (tsne_sklearn.py) with
//     OMP_NUM_THREADS / OPENBLAS_NUM_THREADS = threads.
// The data are written to a temporary file the peer reads; each timing is
// taken inside its process around the same work (tables / arrays ready).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <KoltCommonObjects/InternalTable.h>
#include <qtk/random.h>
#include <qtk/smartptr_handle.h>

#include "BenchTurn.h"
#include "frame/KIBObj.h"
#include "frame/ZFNKIBException.h"
#include "services/kibDefines.h"

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;
using Handle = qtk::smartptr_handle<InternalTable>;

namespace {

// Type codes as used here: 73 for int32, 83 for text, 100 for double. The new table has columns
// but no values; the callers fill them by position.
Handle table(const char* name, const std::vector<std::pair<std::string, int>>& cols) {
  Handle t;
  t.adopt(InternalTable::create(name));
  for (const auto& c : cols) t->addColumnNoAddRef(ColumnBase::create(c.first, KoltTypes::TypeDefinition(c.second, 0)));
  return t;
}

// Turns the row-major array X (n rows of d values) into a table with an ID column counting from 0,
// followed by X0 to X(d-1). Feature j therefore lands in table column j + 1.
Handle dataTable(const char* name, const std::vector<double>& X, std::size_t n, std::size_t d) {
  std::vector<std::pair<std::string, int>> cols{{"ID", 73}};
  for (std::size_t j = 0; j < d; ++j) cols.emplace_back("X" + std::to_string(j), 100);
  Handle t = table(name, cols);
  std::vector<std::int32_t> ids(n);
  for (std::size_t i = 0; i < n; ++i) ids[i] = static_cast<std::int32_t>(i);
  t->getColumn(0)->resize(n);
  t->getColumn(0)->setNative(0, n, ids.data(), sizeof(std::int32_t));
  std::vector<double> buf(n);
  for (std::size_t j = 0; j < d; ++j) {
    // Gathers one feature by striding over the rows. With d = 3 and j = 1 it reads X[1], X[4],
    // X[7] and so on.
    for (std::size_t i = 0; i < n; ++i) buf[i] = X[i * d + j];
    t->getColumn(j + 1)->resize(n);
    t->getColumn(j + 1)->setNative(0, n, buf.data(), sizeof(double));
  }
  return t;
}

// Each tuple is a name, an integer value and a double value, with INT32_MIN standing for "no
// integer". {"THETA", INT32_MIN, 0.5} gives a null integer cell and 0.5 in the double one;
// {"MAX_ITER", 250, 0} gives 250 and 0. The double cell is written in either case, and the text
// cell is null.
Handle params(const std::vector<std::tuple<std::string, int, double>>& rows) {
  Handle t = table("PARAMETERS", {{"NAME", 83}, {"I", 73}, {"D", 100}, {"S", 83}});
  for (std::size_t r = 0; r < rows.size(); ++r) {
    t->getColumn(0)->set(r, std::get<0>(rows[r]));
    if (std::get<1>(rows[r]) != INT32_MIN)
      t->getColumn(1)->set(r, std::get<1>(rows[r]));
    else
      t->getColumn(1)->setNull(r);
    t->getColumn(2)->set(r, std::get<2>(rows[r]));
    t->getColumn(3)->setNull(r);
  }
  return t;
}

// The start point must come from steady_clock too; that clock never runs backwards, so a change of
// the system time cannot distort a measurement.
double seconds(const std::chrono::steady_clock::time_point& t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Sorts its own copy, leaving the caller's round order intact. An even count yields the upper of
// the two middle values, so four rounds report the third smallest. v must not be empty.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The peer's "seconds" value.
double runPeer(const std::string& command) {
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return -1;
  char line[256] = {0};
  // sscanf leaves value untouched on lines that do not match, so other output of the peer is
  // skipped and the last matching line wins. -1 remains when none matches.
  double value = -1;
  while (std::fgets(line, sizeof(line), p) != nullptr) {
    std::sscanf(line, "seconds %lf", &value);
  }
  pclose(p);
  return value;
}

// The script directory is fixed at compile time by the macro, so it is not taken from the command
// line.
std::string benchDir() { return KDE_TSNE_BENCH_DIR; }

// Writes bare doubles without a header, so the reader has to learn the dimensions some other way;
// the peer commands below pass the row count as an argument.
void writeFile(const std::string& path, const std::vector<double>& values) {
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(values.data(), sizeof(double), values.size(), f);
  std::fclose(f);
}

// Marsaglia's polar method, returning one of the two deviates a pair can give. With u = v = 0.5, r
// is 0.5 and the result about 0.833.
double normal(qtk::rng_mt& rng) {
  for (;;) {
    const double u = rng.uRand0() / 2147483648.0 - 1.0, v = rng.uRand0() / 2147483648.0 - 1.0;
    const double r = u * u + v * v;
    // Points outside the unit circle are rejected, and so is r = 0, where the logarithm and the
    // division would break down. The number of draws per value therefore varies, but the sequence
    // is still fixed by the seed.
    if (r > 0 && r < 1) return u * std::sqrt(-2 * std::log(r) / r);
  }
}

// The fitting and scoring points (n x d each, standard normal, row-major).
void kdePoints(std::size_t n, std::size_t d, std::vector<double>& F, std::vector<double>& S) {
  // Both sets come from one generator, with S continuing where F ended, so they differ from each
  // other yet repeat for the same n and d. Swapping the two fill loops would change both sets.
  qtk::rng_mt rng(2727);
  F.resize(n * d);
  S.resize(n * d);
  for (double& v : F) v = normal(rng);
  for (double& v : S) v = normal(rng);
}

// One timed KDE_ANY call of the benchmark's settings into a fresh result.
double kdeCall(CKIB& kib, const Handle& fit, const Handle& score, double ratio) {
  // Integer settings go in the second field and real ones in the third. The ratio is the only
  // setting that varies between calls.
  Handle p = params({{"BANDWIDTH", INT32_MIN, 0.1},
                     {"BUCKET_SIZE", 30, 0},
                     {"METHOD", 1, 0},
                     {"RELATIVE_RESULT_TOLERANCE", INT32_MIN, 1e-4},
                     {"THREAD_RATIO", INT32_MIN, ratio}});
  Handle res = table("RESULT", {{"ID", 73}, {"DENSITY_VALUE", 100}});
  Handle st = table("STATISTICS", {{"TEST_ID", 73}, {"FITTING_IDS", 83}});
  // The clock starts once the parameter and result tables exist, so only KDE_ANY itself is
  // measured.
  const auto t0 = std::chrono::steady_clock::now();
  kib.KDE_ANY(fit, score, p, res, st);
  return seconds(t0);
}

// Times three variants on the same points in each round: KDE_ANY on one thread, the peer, and
// KDE_ANY on all workers. The input tables are built once and reused by every call, while kdeCall
// makes new result tables each time.
int benchKde(std::size_t n, int rounds) {
  const std::size_t d = 3;
  std::vector<double> F, S;
  kdePoints(n, d, F, S);
  const std::string file = "/tmp/kde_bench_" + std::to_string(getpid()) + ".bin";
  // The peer reads one file with the fitting points first and the scoring points after them, 2 * n
  // * 3 doubles in all. Its command line carries n but not d, so the script has to agree on three
  // dimensions.
  std::vector<double> both(F);
  both.insert(both.end(), S.begin(), S.end());
  writeFile(file, both);
  Handle fit = dataTable("FITTING_DATA", F, n, d), score = dataTable("SCORING_DATA", S, n, d);
  CKIB kib;
  const auto ours = [&](double ratio) { return kdeCall(kib, fit, score, ratio); };
  const std::string peer = "OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 /usr/bin/python3 " + benchDir() +
                           "/kde_sklearn.py " + file + " " + std::to_string(n);
  std::vector<double> one, all, sk;
  // Interleaving the variants within a round spreads slow changes in machine load over all three,
  // which keeps the medians comparable.
  for (int r = 0; r < rounds; ++r) {
    one.push_back(ours(0.0));
    sk.push_back(runPeer(peer));
    all.push_back(ours(1.0));
    std::printf("round %d: ours 1 thread %.3f s, all workers %.3f s, scikit-learn %.3f s\n", r + 1, one.back(),
                all.back(), sk.back());
    std::fflush(stdout);
    zfnbench::passTurn();
  }
  // The ratios divide our median by the peer's, so a value below 1 means KDE_ANY was faster.
  std::printf(
      "KDE_ANY %zu x %zu, d 3: median ours 1 thread %.3f s, all workers %.3f s; scikit-learn %.3f s; "
      "ratio ours / scikit-learn: 1 thread %.2f, all workers %.2f\n",
      n, n, median(one), median(all), median(sk), median(one) / median(sk), median(all) / median(sk));
  std::remove(file.c_str());
  return 0;
}

// Uses the same generator as benchKde, so for equal n the points are identical and the times can
// be set beside that mode's. It starts no peer and writes no temporary file.
int benchKdeOurs(std::size_t n, int rounds, double ratio) {
  const std::size_t d = 3;
  std::vector<double> F, S;
  kdePoints(n, d, F, S);
  Handle fit = dataTable("FITTING_DATA", F, n, d), score = dataTable("SCORING_DATA", S, n, d);
  CKIB kib;
  for (int r = 0; r < rounds; ++r) {
    std::printf("call %d: THREAD_RATIO %g %.3f s\n", r + 1, ratio, kdeCall(kib, fit, score, ratio));
    // Flushing after each call lets a program reading through a pipe see the line at once instead
    // of when the buffer fills.
    std::fflush(stdout);
  }
  return 0;
}

// Both sides embed the same clustered points. The input table is built once before the rounds, and
// the file holds the same values row by row for the peer.
int benchTsne(std::size_t n, int rounds, int threads) {
  const std::size_t f = 50;
  qtk::rng_mt rng(4242);
  // Ten cluster centres of 50 coordinates each, with standard deviation 4 against the unit noise
  // added to each point, so the clusters stand well apart.
  std::vector<double> centres(10 * f);
  for (double& v : centres) v = 4.0 * normal(rng);
  std::vector<double> X(n * f);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < f; ++j) X[i * f + j] = centres[(i % 10) * f + j] + normal(rng);
  const std::string file = "/tmp/tsne_bench_" + std::to_string(getpid()) + ".bin";
  writeFile(file, X);
  Handle data = dataTable("DATA", X, n, f);
  CKIB kib;
  // Parameters and output tables are made anew for each call, ahead of the clock. The fixed SEED
  // gives every round the same starting setting.
  const auto ours = [&] {
    Handle p = params({{"MAX_ITER", 250, 0},
                       {"PERPLEXITY", INT32_MIN, 30.0},
                       {"THETA", INT32_MIN, 0.5},
                       {"SEED", 1, 0},
                       {"THREAD_NUMBER", threads, 0}});
    Handle res = table("RESULT", {{"ID", 73}, {"x", 100}, {"y", 100}});
    Handle st = table("STATISTICS", {{"STAT_NAME", 83}, {"STAT_VALUE", 83}});
    Handle obj = table("OBJECTIVES", {{"ITER", 73}, {"OBJ_VALUE", 100}});
    const auto t0 = std::chrono::steady_clock::now();
    kib.TSNE_ANY(data, p, res, st, obj);
    return seconds(t0);
  };
  const std::string t = std::to_string(threads);
  // The thread count applies to both sides: through these variables for the peer and through
  // THREAD_NUMBER for TSNE_ANY. Unlike the KDE command, this one also passes the number of
  // features.
  const std::string peer = "OMP_NUM_THREADS=" + t + " OPENBLAS_NUM_THREADS=" + t + " /usr/bin/python3 " + benchDir() +
                           "/tsne_sklearn.py " + file + " " + std::to_string(n) + " " + std::to_string(f);
  std::vector<double> a, b;
  for (int r = 0; r < rounds; ++r) {
    a.push_back(ours());
    b.push_back(runPeer(peer));
    std::printf("round %d: ours %.2f s, scikit-learn %.2f s\n", r + 1, a.back(), b.back());
    std::fflush(stdout);
    zfnbench::passTurn();
  }
  std::printf(
      "TSNE_ANY Barnes-Hut %zu x %zu, 250 iterations, %d thread(s): median ours %.2f s, scikit-learn "
      "%.2f s, ratio %.2f\n",
      n, f, threads, median(a), median(b), median(a) / median(b));
  std::remove(file.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "kde";
  // Returns positional argument i as a number, or the fallback when it is absent. "tsne 5000"
  // therefore runs 5000 rows with 5 rounds and 1 thread. Text that is not a number reads as 0.
  const auto arg = [&](int i, long fallback) { return argc > i ? std::atol(argv[i]) : fallback; };
  try {
    if (mode == "tsne")
      return benchTsne(static_cast<std::size_t>(arg(2, 10000)), static_cast<int>(arg(3, 5)),
                       static_cast<int>(arg(4, 1)));
    // The ratio is parsed with atof instead of arg, which works in whole numbers and would turn
    // 0.5 into 0.
    if (mode == "kde-ours")
      return benchKdeOurs(static_cast<std::size_t>(arg(2, 100000)), static_cast<int>(arg(3, 5)),
                          argc > 4 ? std::atof(argv[4]) : 0.0);
    // Reached for "kde", for no argument, and for any mode name not matched above.
    return benchKde(static_cast<std::size_t>(arg(2, 100000)), static_cast<int>(arg(3, 5)));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "failed: %s\n", e.what());
    return 1;
  }
}

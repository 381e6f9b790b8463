// GLM and Cox benchmarks against their peers, timed in one run, alternating.
//
//   analytics_glm_bench glm [--rows N] [--runs R] [--peer glm_statsmodels_fit.py]
//     GLM_ANY, Poisson family, log link, IRLS, on N (default 10^6) rows x 20
//     covariates; the peer is statsmodels GLM(...).fit() (IRLS) on the same
//     rows.
//   analytics_glm_bench cox [--rows N] [--runs R] [--peer cox_r_fit.R]
//     COXPHESTIMATE, Efron ties, on N (default 10^5) rows x 10 covariates with
//     10^4 distinct times; the peer is R survival::coxph(ties = "efron").
//
// The peers run --threads threads (default 1: OPENBLAS_NUM_THREADS,
// OMP_NUM_THREADS and MKL_NUM_THREADS); our fits have no threads of their own
// (GLM_ANY parallelises only its cross-validation). Each side times only its fit call on
// data already in memory: ours the entry call from the data table to the
// filled output tables, the peer its model construction and fit. The runs
// alternate ours, peer, ours, ... (R runs each, default 5); the medians and
// their ratio are printed.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include <KoltCommonObjects/InternalTable.h>
#include <qtk/random.h>
#include <qtk/smartptr_handle.h>

#include "BenchTurn.h"
#include "frame/KIBObj.h"
#include "frame/ZFNKIBException.h"

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;
using Handle = qtk::smartptr_handle<InternalTable>;

namespace {

// Covariate j of row i sits at X[j * rows + i], so X holds rows * cols values and each covariate
// is one contiguous run. y carries the Poisson counts for GLM and the tied times for Cox. status
// stays empty in the GLM case.
struct Data {
  std::size_t rows = 0;
  int cols = 0;
  std::vector<double> X;  // column-major
  std::vector<double> y;
  std::vector<double> status;  // Cox only
};

// The codes used in this file are 73 for int32 columns, 83 for text and 100 for double. Columns
// are added in list order, and the code below addresses them by that position, so reordering a
// list means changing the getColumn indices too.
Handle table(const char* name, const std::vector<std::pair<std::string, int>>& cols) {
  Handle t;
  t.adopt(InternalTable::create(name));
  for (const auto& [n, code] : cols) t->addColumnNoAddRef(ColumnBase::create(n, KoltTypes::TypeDefinition(code, 0)));
  return t;
}

void fill(ColumnBase* c, const double* v, std::size_t n) { c->setNative(0, n, v, sizeof(double)); }

// Every parameter passed this way is a text value. The integer and double cells are set to null
// explicitly, so each row has a value only in STRINGARGS.
Handle params(const std::vector<std::pair<std::string, std::string>>& rows) {
  Handle p = table("PARAMETERS", {{"NAME", 83}, {"INTARGS", 73}, {"DOUBLEARGS", 100}, {"STRINGARGS", 83}});
  for (std::size_t r = 0; r < rows.size(); ++r) {
    p->getColumn(0)->set(r, rows[r].first);
    p->getColumn(3)->set(r, rows[r].second);
    p->getColumn(1)->setNull(r);
    p->getColumn(2)->setNull(r);
  }
  return p;
}

// The column order is ID, then the response (T or Y), then S for Cox only, then X1, X2 and so on.
// IDs count up from 0.
Handle dataTable(const Data& d, bool cox) {
  std::vector<std::pair<std::string, int>> cols = {{"ID", 73}, {cox ? "T" : "Y", 100}};
  if (cox) cols.push_back({"S", 73});
  for (int j = 0; j < d.cols; ++j) {
    std::string name("X");
    name += std::to_string(j + 1);
    cols.emplace_back(name, 100);
  }
  Handle t = table("DATA", cols);
  std::vector<std::int32_t> ids(d.rows);
  for (std::size_t i = 0; i < d.rows; ++i) ids[i] = static_cast<std::int32_t>(i);
  t->getColumn(0)->setNative(0, d.rows, ids.data(), sizeof(std::int32_t));
  fill(t->getColumn(1), d.y.data(), d.rows);
  // Running column index: the covariates start at column 2 for GLM, but at column 3 for Cox
  // because S takes column 2 first.
  std::size_t c = 2;
  if (cox) {
    // Data keeps the status as doubles so that it can go into the peer's raw file like the other
    // arrays; the S column is an integer one, so the values are converted here.
    std::vector<std::int32_t> s(d.status.begin(), d.status.end());
    t->getColumn(c++)->setNative(0, d.rows, s.data(), sizeof(std::int32_t));
  }
  // The column-major layout lets each covariate be handed over as a slice starting at j * rows,
  // with no gathering step.
  for (int j = 0; j < d.cols; ++j) fill(t->getColumn(c++), d.X.data() + j * d.rows, d.rows);
  return t;
}

Data glmData(std::size_t rows) {
  Data d;
  d.rows = rows;
  d.cols = 20;
  // The fixed seed makes the data depend on the row count alone, so separate invocations with
  // equal --rows fit the same problem.
  qtk::rng_mt rng(11);
  // Box-Muller transform, keeping only the cosine half. Adding 1 to the first draw keeps u1 above
  // zero, so the logarithm stays finite.
  auto normal = [&] {
    const double u1 = (rng.uRand0() + 1.0) / 4294967297.0, u2 = rng.uRand0() / 4294967296.0;
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
  };
  d.X.resize(rows * 20);
  for (double& v : d.X) v = 0.5 * normal();
  d.y.resize(rows);
  for (std::size_t i = 0; i < rows; ++i) {
    double eta = 0.5;
    // The coefficients follow from j: j = 1 gives 0.1, j = 2 gives -0.1, j = 3 gives 0.3, j = 4
    // gives -0.2, and every multiple of 5 gives 0. The true intercept is the 0.5 that eta starts
    // from.
    for (int j = 0; j < 20; ++j) eta += (j % 2 ? 0.1 : -0.05) * (j % 5) * d.X[j * rows + i];
    // Poisson draw by inversion
    const double mu = std::exp(eta), u = rng.uRand0() / 4294967296.0;
    // p is the probability of the current count k and s the cumulative sum up to it. With mu = 1
    // and u = 0.8, s goes 0.368, 0.736, 0.920, and the loop stops at k = 2.
    double p = std::exp(-mu), s = p;
    int k = 0;
    // The cap on k ends the loop even if rounding leaves s just below a u close to 1.
    while (u > s && k < 1000) {
      p *= mu / ++k;
      s += p;
    }
    d.y[i] = k;
  }
  return d;
}

Data coxData(std::size_t rows) {
  Data d;
  d.rows = rows;
  d.cols = 10;
  qtk::rng_mt rng(13);
  // The half-step offset keeps the value strictly between 0 and 1, so the logarithm taken of it
  // below is finite.
  auto uniform = [&] { return (rng.uRand0() + 0.5) / 4294967296.0; };
  d.X.resize(rows * 10);
  for (double& v : d.X) v = uniform() * 2.0 - 1.0;
  d.y.resize(rows);
  d.status.resize(rows);
  for (std::size_t i = 0; i < rows; ++i) {
    double eta = 0.0;
    // The coefficients cycle through -0.3, 0 and 0.3 as j goes 0, 1, 2.
    for (int j = 0; j < 10; ++j) eta += (j % 3 - 1) * 0.3 * d.X[j * rows + i];
    // Inverse-transform draw of an exponential time with hazard exp(eta): a larger eta gives
    // shorter times, which is the proportional hazards model being fitted.
    const double t = -std::log(uniform()) * std::exp(-eta);
    // Rounding to a grid creates the ties that the Efron method has to handle. A t of 0.25 becomes
    // 501, while a t of 7 would give 14000, is capped at 9999 and becomes 10000.
    d.y[i] = std::min(9999.0, std::floor(t * 2000.0)) + 1.0;  // 10^4 distinct times
    // About 80% of the rows are events and the rest censored, drawn independently of the time.
    d.status[i] = uniform() < 0.8 ? 1.0 : 0.0;
  }
  return d;
}

// The fit's own figure to compare with the peer's: the residual deviance
// (GLM) or the log partial likelihood at the fit (Cox).
std::string ourFigure;

// The data table and the CKIB object are built before the clock starts; the parameter and output
// tables are created inside the timed span. The clock is read again before any statistic is
// fetched, so filling ourFigure costs no measured time.
double timeOurs(const Data& d, bool cox) {
  Handle data = dataTable(d, cox);
  CKIB kib;
  const auto t0 = std::chrono::steady_clock::now();
  if (cox) {
    Handle p = params({{"TIE_METHOD", "efron"}});
    Handle stats = table("STATS", {{"K", 83}, {"V", 83}});
    Handle coeff = table(
        "COEFF", {{"N", 83}, {"M", 100}, {"B", 100}, {"SE", 100}, {"Z", 100}, {"P", 100}, {"L", 100}, {"U", 100}});
    Handle vcov = table("VCOV", {{"I", 83}, {"J", 83}, {"V", 100}});
    Handle hazard = table("HAZ", {{"T", 100}, {"H", 100}, {"S", 100}});
    Handle fitted = table("FIT", {{"ID", 73}, {"LP", 100}, {"R", 100}});
    kib.COXPHESTIMATE(data, p, stats, coeff, vcov, hazard, fitted);
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Statistics are picked by row position, 9 for the log likelihood and 5 for the iteration
    // count, so this depends on the order in which COXPHESTIMATE writes them. ourFigure first
    // holds the raw value and is then rebuilt around it.
    stats->getColumn(1)->get(9, ourFigure);
    ourFigure = "iterations " +
                [&] {
                  std::string s;
                  stats->getColumn(1)->get(5, s);
                  return s;
                }() +
                ", log-lik " + ourFigure;
    return secs;
  } else {
    Handle p = params({{"FAMILY", "poisson"}, {"LINK", "log"}});
    Handle stats = table("STATS", {{"K", 83}, {"V", 83}});
    Handle coeff = table("COEFF", {{"N", 83}, {"B", 100}, {"SE", 100}, {"Z", 100}, {"P", 100}, {"L", 100}, {"U", 100}});
    Handle vcov = table("VCOV", {{"I", 83}, {"J", 83}, {"V", 100}});
    Handle fitted = table("FIT", {{"ID", 73}, {"E", 100}, {"M", 100}});
    kib.GLM_ANY(data, p, stats, coeff, vcov, fitted);
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::string iter, deviance;
    // These row positions belong to GLM_ANY's statistics and differ from the Cox ones above.
    stats->getColumn(1)->get(7, iter);
    stats->getColumn(1)->get(14, deviance);
    ourFigure = "iterations " + iter + ", deviance " + deviance;
    return secs;
  }
}

// Runs the peer through the shell and reads its standard output. The time comes from the line
// starting with the 12 characters "fit seconds "; if several match, the last one counts. The
// result is NaN when the pipe cannot be opened or no such line appears.
double timePeer(const std::string& command, bool echo) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nan("");
  double secs = std::nan("");
  char line[512];
  while (std::fgets(line, sizeof line, pipe))
    if (!std::strncmp(line, "fit seconds ", 12))
      secs = std::atof(line + 12);
    else if (echo)
      std::printf("peer: %s", line);
  pclose(pipe);
  return secs;
}

// Takes a copy, so sorting leaves the caller's run order intact. An even count averages the middle
// pair: 1, 2, 3, 10 gives 2.5. v must not be empty.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || (std::strcmp(argv[1], "glm") && std::strcmp(argv[1], "cox"))) {
    std::fprintf(stderr, "usage: %s glm|cox [--rows N] [--runs R] [--threads T] [--peer SCRIPT]\n", argv[0]);
    return 2;
  }
  const bool cox = !std::strcmp(argv[1], "cox");
  std::size_t rows = cox ? 100000 : 1000000;
  int runs = 5;
  int threads = 1;
  std::string peer;
  // The bound i + 1 < argc ensures that a value follows each option. An option in last place
  // without its value is ignored, as are unknown words.
  for (int i = 2; i + 1 < argc; ++i) {
    if (!std::strcmp(argv[i], "--rows"))
      rows = std::strtoul(argv[++i], nullptr, 10);
    else if (!std::strcmp(argv[i], "--runs"))
      runs = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--threads"))
      threads = std::max(1, std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "--peer"))
      peer = argv[++i];
  }
  const Data d = cox ? coxData(rows) : glmData(rows);
  std::string command;
  std::string file;
  if (!peer.empty()) {
    file = "/tmp/zfn_glm_bench_" + std::to_string(::getpid()) + ".bin";
    FILE* fp = std::fopen(file.c_str(), "wb");
    // The file has no header: X column by column, then y, then the status for Cox. The peer splits
    // it using the row and covariate counts on its command line. A default Cox run writes 12 *
    // 100000 doubles.
    std::fwrite(d.X.data(), sizeof(double), d.X.size(), fp);
    std::fwrite(d.y.data(), sizeof(double), d.y.size(), fp);
    if (cox) std::fwrite(d.status.data(), sizeof(double), d.status.size(), fp);
    std::fclose(fp);
    const std::string t = std::to_string(threads);
    // Assignments in front of a shell command apply to that command only, so the thread limits
    // reach the peer and leave this process's environment alone.
    const std::string env = "OPENBLAS_NUM_THREADS=" + t + " OMP_NUM_THREADS=" + t + " MKL_NUM_THREADS=" + t + " ";
    command = env + (cox ? "Rscript --vanilla " : "/usr/bin/python3 ") + peer + " " + file + " " +
              std::to_string(rows) + " " + std::to_string(d.cols);
  }
  std::vector<double> ours, theirs;
  for (int r = 0; r < runs; ++r) {
    try {
      ours.push_back(timeOurs(d, cox));
    } catch (const std::exception& e) {
      std::fprintf(stderr, "fit failed: %s\n", e.what());
      return 1;
    }
    if (r == 0) std::printf("zfnkib: %s\n", ourFigure.c_str());
    // Without --peer the command is empty, theirs stays empty, and the peer figures are left out
    // of the output. The peer's other lines are echoed in the first run only.
    if (!command.empty()) theirs.push_back(timePeer(command, r == 0));
    std::printf("run %d: zfnkib %.3f s", r + 1, ours.back());
    if (!theirs.empty()) std::printf(", peer %.3f s", theirs.back());
    std::printf("\n");
    std::fflush(stdout);
    zfnbench::passTurn();
  }
  if (!file.empty()) std::remove(file.c_str());
  std::printf("%s, %zu rows x %d covariates, peer threads %d: zfnkib median %.3f s",
              cox ? "COXPHESTIMATE (efron)" : "GLM_ANY (poisson, log, IRLS)", rows, d.cols, threads, median(ours));
  if (!theirs.empty())
    std::printf(", peer median %.3f s, ratio zfnkib/peer %.2f", median(theirs), median(ours) / median(theirs));
  std::printf("\n");
  return 0;
}

// Model building through libz3rk's C model interface against CBC's own C++ API
// loading the same model, measured in one run:
//   10^6 variables (every tenth integer), 10^6 constraints with 5 non-zeros
//   each (5 * 10^6 non-zeros) and an objective over all variables.
// Both sides start from the same triplets in memory; the C interface adds the
// variables, rows, terms and objective one by one, CBC gets a row-ordered
// CoinPackedMatrix through OsiClpSolverInterface::loadProblem, the integer
// markers and a CbcModel over the solver.
//
// Order matters: first touches of fresh memory (page faults) are the largest
// single cost of both sides on a virtual machine, and a side that runs after
// the other has released its memory may get already-touched memory back from
// malloc. So the first CBC load and the first interface build (each on fresh
// memory) give the fresh-memory ratio; then rounds of one CBC load and one
// interface build, each releasing its memory before the other starts, give the
// reused-memory ratio of each round and their median. The minor page faults
// of each step are printed with it.
//
// A second measurement solves a smaller LP (default 20000 x 20000, 5 terms per
// row) through the C interface, directly with Clp (the call the engine makes),
// and with the cbc command line on the same LP written to a file (a whole
// process: read, presolve, solve, as a user runs it), in turn per round.
//
//   engine_model_build_bench [variables] [constraints] [lp size] [rounds]
#include <malloc.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <CbcModel.hpp>
#include <CoinPackedMatrix.hpp>
#include <OsiClpSolverInterface.hpp>

#include "BenchTurn.h"
#include "vorpex_extlib/VorpexExtlib.h"

namespace {

using Clock = std::chrono::steady_clock;
double secondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }
// CPU time of the process (user + system): less sensitive to a loaded machine.
double cpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
}

struct Triplets {
  int nVars = 0, nRows = 0;
  std::vector<int> rowStart, cols;
  std::vector<double> vals, rhs, cost, ub;
  std::vector<char> isInt;
};

// Rows of 5 distinct random columns; a feasible "<=" system with positive data.
Triplets generate(int nVars, int nRows, unsigned seed) {
  Triplets t;
  t.nVars = nVars;
  t.nRows = nRows;
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<int> col(0, nVars - 1);
  std::uniform_real_distribution<double> coef(1.0, 10.0);
  t.rowStart.reserve(nRows + 1);
  t.cols.reserve(std::size_t(nRows) * 5);
  t.vals.reserve(std::size_t(nRows) * 5);
  for (int r = 0; r < nRows; ++r) {
    t.rowStart.push_back(int(t.cols.size()));
    int picked[5];
    for (int k = 0; k < 5; ++k) {
      int c;
      bool again;
      do {
        c = col(rng);
        again = false;
        for (int j = 0; j < k; ++j) again = again || picked[j] == c;
      } while (again);
      picked[k] = c;
      t.cols.push_back(c);
      t.vals.push_back(coef(rng));
    }
    t.rhs.push_back(50.0 + coef(rng) * 10.0);
  }
  t.rowStart.push_back(int(t.cols.size()));
  for (int v = 0; v < nVars; ++v) {
    t.cost.push_back(-coef(rng));  // minimise: pushes variables up against the rows
    t.ub.push_back(100.0);
    t.isInt.push_back(v % 10 == 0);
  }
  return t;
}

// Builds the model through the C interface; answers the model (not released).
VORPEX_EXT::VorpexModel2* buildThroughInterface(const Triplets& t, bool integers) {
  using namespace VORPEX_EXT;
  VorpexModel2* model =
      CreateVorpexModel2("bench", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  if (!model) return nullptr;
  std::vector<VorpexVariable*> vars(std::size_t(t.nVars));
  for (int v = 0; v < t.nVars; ++v)
    vars[v] = model->createVariable(integers && t.isInt[v] ? VorpexVariable::Integer : VorpexVariable::Continuous, 0.0,
                                    t.ub[v], "");
  for (int r = 0; r < t.nRows; ++r) {
    VorpexLinearConstraint* c = model->createLinearConstraint(VorpexLinearConstraint::leq, t.rhs[r], "");
    for (int k = t.rowStart[r]; k < t.rowStart[r + 1]; ++k) c->addMonom(t.vals[k], *vars[t.cols[k]]);
  }
  VorpexObjective* o = model->createObjective(VorpexObjective::Minimize, "cost");
  for (int v = 0; v < t.nVars; ++v) o->addMonom(t.cost[v], *vars[v]);
  return model;
}

std::unique_ptr<OsiClpSolverInterface> loadIntoClp(const Triplets& t, bool integers) {
  CoinPackedMatrix matrix(false, t.nVars, t.nRows, CoinBigIndex(t.cols.size()), t.vals.data(), t.cols.data(),
                          t.rowStart.data(), nullptr);
  std::vector<double> colLb(std::size_t(t.nVars), 0.0), rowLb(std::size_t(t.nRows), -COIN_DBL_MAX);
  auto solver = std::make_unique<OsiClpSolverInterface>();
  solver->loadProblem(matrix, colLb.data(), t.ub.data(), t.cost.data(), rowLb.data(), t.rhs.data());
  if (integers)
    for (int v = 0; v < t.nVars; ++v)
      if (t.isInt[v]) solver->setInteger(v);
  return solver;
}

// Minor page faults of the process so far (first touches of fresh memory, the
// main cost on a virtual machine).
long minorFaults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n == 0 ? 0.0 : n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// Times the CBC side (load into Osi/Clp, integer markers, a CbcModel).
void timeCbc(const Triplets& t, double& wall, double& cpu, long& faults) {
  const long f0 = minorFaults();
  const double c0 = cpuSeconds();
  const auto t0 = Clock::now();
  {
    std::unique_ptr<OsiClpSolverInterface> solver = loadIntoClp(t, true);
    CbcModel cbc(*solver);
    wall = secondsSince(t0);
    cpu = cpuSeconds() - c0;
    faults = minorFaults() - f0;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int nVars = argc > 1 ? std::atoi(argv[1]) : 1000000;
  const int nRows = argc > 2 ? std::atoi(argv[2]) : 1000000;
  const int lpSize = argc > 3 ? std::atoi(argv[3]) : 20000;
  const int rounds = argc > 4 ? std::max(1, std::atoi(argv[4])) : 3;

  std::printf("model building: %d variables, %d constraints, %d non-zeros (+ %d objective terms)\n", nVars, nRows,
              nRows * 5, nVars);
  const Triplets big = generate(nVars, nRows, 42);

  // Fresh memory: CBC first, then the interface (each releases what it took).
  double cbcWall1 = 0, cbcCpu1 = 0;
  long cbcFaults1 = 0;
  timeCbc(big, cbcWall1, cbcCpu1, cbcFaults1);

  const long f0 = minorFaults();
  const double c0 = cpuSeconds();
  auto t0 = Clock::now();
  VORPEX_EXT::VorpexModel2* model = buildThroughInterface(big, true);
  const double tInterface = secondsSince(t0);
  const double cInterface = cpuSeconds() - c0;
  const long fInterface = minorFaults() - f0;
  if (!model) {
    std::fprintf(stderr, "no model\n");
    return 1;
  }
  t0 = Clock::now();
  model->release();
  const double tRelease = secondsSince(t0);
  std::printf("  fresh memory:   C interface build %8.3f s wall, %8.3f s cpu, %ld minor page faults (release %.3f s)\n",
              tInterface, cInterface, fInterface, tRelease);
  std::printf("                  CBC C++ API load  %8.3f s wall, %8.3f s cpu, %ld minor page faults\n", cbcWall1,
              cbcCpu1, cbcFaults1);

  // Reused memory: rounds of CBC, then the interface, on memory the process
  // has touched before. From here on, memory a side releases stays in the
  // process (glibc would otherwise give a released heap top or a large block
  // back to the system, and whether it does depends on which block happens to
  // end the heap), and an untimed round of both sides touches it first.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  {
    double w = 0, c = 0;
    long f = 0;
    timeCbc(big, w, c, f);
    if (VORPEX_EXT::VorpexModel2* warm = buildThroughInterface(big, true)) warm->release();
  }
  std::vector<double> wallRatios, cpuRatios;
  for (int round = 1; round <= rounds; ++round) {
    double cbcWall = 0, cbcCpu = 0;
    long cbcFaults = 0;
    timeCbc(big, cbcWall, cbcCpu, cbcFaults);
    const long f1 = minorFaults();
    const double c1 = cpuSeconds();
    t0 = Clock::now();
    VORPEX_EXT::VorpexModel2* again = buildThroughInterface(big, true);
    const double tAgain = secondsSince(t0);
    const double cAgain = cpuSeconds() - c1;
    const long fAgain = minorFaults() - f1;
    if (!again) {
      std::fprintf(stderr, "no model\n");
      return 1;
    }
    again->release();
    wallRatios.push_back(tAgain / cbcWall);
    cpuRatios.push_back(cAgain / cbcCpu);
    std::printf(
        "  reused memory, round %d: C interface %8.3f s wall, %8.3f s cpu, %ld faults; CBC %8.3f s wall, "
        "%8.3f s cpu, %ld faults; ratio %5.2f wall, %5.2f cpu\n",
        round, tAgain, cAgain, fAgain, cbcWall, cbcCpu, cbcFaults, wallRatios.back(), cpuRatios.back());
    std::fflush(stdout);
    zfnbench::passTurn();
  }
  std::printf("  ratio on fresh memory:      %8.2f wall, %8.2f cpu (limit 3)\n", tInterface / cbcWall1,
              cInterface / cbcCpu1);
  std::printf("  ratio on reused memory:     %8.2f wall, %8.2f cpu (median of %d rounds; limit 3)\n",
              median(wallRatios), median(cpuRatios), rounds);

  // Solve overhead on a smaller LP: rounds of the engine (build through the
  // interface and solve) and of Clp directly (load and solve).
  const Triplets lp = generate(lpSize, lpSize, 7);
  std::printf("LP solve: %d x %d, 5 non-zeros per row\n", lpSize, lpSize);
  const std::string lpBase = "/tmp/zfn_model_build_bench_" + std::to_string(::getpid());
  loadIntoClp(lp, false)->writeLp(lpBase.c_str(), "lp");
  const std::string cbcCommand = "cbc " + lpBase + ".lp -solve -quit > /dev/null";
  std::vector<double> overheads, cpuOverheads, engineTimes, cbcTimes;
  for (int round = 1; round <= rounds; ++round) {
    const double e0 = cpuSeconds();
    t0 = Clock::now();
    VORPEX_EXT::VorpexModel2* lpModel = buildThroughInterface(lp, false);
    VORPEX_EXT::VorpexSolverParameters2 p;
    const VORPEX_EXT::VorpexSolverResult r = lpModel->solve(p);
    const double tEngine = secondsSince(t0);
    const double cEngine = cpuSeconds() - e0;
    lpModel->release();
    // The turn passes between our run and the peers' so that, under
    // --interleave, both core counts' runs of ours are seconds apart (a round
    // of Clp and cbc takes minutes, longer than a CPU keeps its speed).
    zfnbench::passTurn();
    const double k0 = cpuSeconds();
    t0 = Clock::now();
    std::unique_ptr<OsiClpSolverInterface> clp = loadIntoClp(lp, false);
    clp->messageHandler()->setLogLevel(0);
    clp->initialSolve();
    const double tClp = secondsSince(t0);
    const double cClp = cpuSeconds() - k0;
    overheads.push_back((tEngine - tClp) / tClp * 100.0);
    cpuOverheads.push_back((cEngine - cClp) / cClp * 100.0);
    const double clpObjective = clp->getObjValue();
    clp.reset();
    t0 = Clock::now();
    const int cbcStatus = std::system(cbcCommand.c_str());
    const double tCbc = secondsSince(t0);
    engineTimes.push_back(tEngine);
    cbcTimes.push_back(tCbc);
    std::printf(
        "  round %d: C interface build + solve %8.3f s wall, %8.3f s cpu, status %d, objective %.6f; Clp load + "
        "solve %8.3f s wall, %8.3f s cpu, objective %.6f; overhead %5.1f %% wall, %5.1f %% cpu; cbc command line "
        "%8.3f s wall (exit %d)\n",
        round, tEngine, cEngine, int(r.solutionStatus), r.objectiveValue, tClp, cClp, clpObjective, overheads.back(),
        cpuOverheads.back(), tCbc, cbcStatus);
    std::fflush(stdout);
    zfnbench::passTurn();
  }
  std::remove((lpBase + ".lp").c_str());
  std::printf("  engine overhead:            %8.1f %% wall, %5.1f %% cpu (median of %d rounds; limit 10 %%)\n",
              median(overheads), median(cpuOverheads), rounds);
  std::printf("  engine / cbc command line:  %8.2f wall (medians %.3f s and %.3f s of %d rounds)\n",
              median(engineTimes) / median(cbcTimes), median(engineTimes), median(cbcTimes), rounds);
  return 0;
}

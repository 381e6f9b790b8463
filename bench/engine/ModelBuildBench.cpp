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
// malloc. So CBC is timed before and after the interface build, the interface
// build is repeated, and both the fresh-memory and the touched-memory ratios
// are printed with the minor page faults of each step.
//
// A second measurement solves a smaller LP (default 20000 x 20000, 5 terms per
// row) through the C interface and directly with Clp, to show the share of the
// solve that the engine adds.
//
//   engine_model_build_bench [variables] [constraints] [lp size]
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include <CbcModel.hpp>
#include <CoinPackedMatrix.hpp>
#include <OsiClpSolverInterface.hpp>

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
  VorpexModel2* model = CreateVorpexModel2("bench", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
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

  std::printf("model building: %d variables, %d constraints, %d non-zeros (+ %d objective terms)\n", nVars, nRows,
              nRows * 5, nVars);
  const Triplets big = generate(nVars, nRows, 42);

  // CBC once before and once after the interface build: whichever side runs
  // second may reuse memory the first gave back, so the ratio is taken against
  // the faster CBC time.
  double cbcWall1 = 0, cbcCpu1 = 0, cbcWall2 = 0, cbcCpu2 = 0;
  long cbcFaults1 = 0, cbcFaults2 = 0;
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

  timeCbc(big, cbcWall2, cbcCpu2, cbcFaults2);

  // The interface build once more, now on memory the process has touched before
  // (as CBC's second load is): the build without most first-touch faults.
  const long f1 = minorFaults();
  t0 = Clock::now();
  VORPEX_EXT::VorpexModel2* again = buildThroughInterface(big, true);
  const double tInterface2 = secondsSince(t0);
  const long fInterface2 = minorFaults() - f1;
  if (again) again->release();
  const double tCbc = std::min(cbcWall1, cbcWall2), cCbc = std::min(cbcCpu1, cbcCpu2);
  std::printf("  C interface build:          %8.3f s wall, %8.3f s cpu (release %.3f s)\n", tInterface, cInterface,
              tRelease);
  std::printf("  CBC C++ API load (Osi+Cbc): %8.3f s wall, %8.3f s cpu before; %8.3f s wall, %8.3f s cpu after\n",
              cbcWall1, cbcCpu1, cbcWall2, cbcCpu2);
  std::printf("  minor page faults:          %ld interface; CBC %ld before, %ld after\n", fInterface, cbcFaults1,
              cbcFaults2);
  std::printf("  C interface build again:    %8.3f s wall, %ld minor page faults\n", tInterface2, fInterface2);
  std::printf("  ratio on touched memory:    %8.2f wall (build again / CBC after)\n", tInterface2 / cbcWall2);
  std::printf("  ratio on fresh memory:      %8.2f wall (first build / CBC before)\n", tInterface / cbcWall1);
  std::printf("  ratio interface / CBC:      %8.2f wall, %8.2f cpu (limit 3; against the faster CBC run)\n",
              tInterface / tCbc, cInterface / cCbc);

  // Solve overhead on a smaller LP.
  const Triplets lp = generate(lpSize, lpSize, 7);
  t0 = Clock::now();
  VORPEX_EXT::VorpexModel2* lpModel = buildThroughInterface(lp, false);
  VORPEX_EXT::VorpexSolverParameters2 p;
  const VORPEX_EXT::VorpexSolverResult r = lpModel->solve(p);
  const double tEngine = secondsSince(t0);
  lpModel->release();
  t0 = Clock::now();
  std::unique_ptr<OsiClpSolverInterface> clp = loadIntoClp(lp, false);
  clp->messageHandler()->setLogLevel(0);
  clp->initialSolve();
  const double tClp = secondsSince(t0);
  std::printf("LP solve: %d x %d, 5 non-zeros per row\n", lpSize, lpSize);
  std::printf("  C interface build + solve:  %8.3f s, status %d, objective %.6f\n", tEngine, int(r.solutionStatus),
              r.objectiveValue);
  std::printf("  Clp load + solve:           %8.3f s, objective %.6f\n", tClp, clp->getObjValue());
  std::printf("  engine overhead:            %8.1f %% (limit 10 %%)\n", (tEngine - tClp) / tClp * 100.0);
  return 0;
}

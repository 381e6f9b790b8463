// A program of the engine's that links the one-BLAS-thread initializer (as
// z3rk-solve and the engine's benchmarks do), started with OpenBLAS first in
// its library path: the engine's reference BLAS is loaded instead, so no BLAS
// worker runs when main starts, even when the environment asks for two and
// the process may run on two CPUs or more (an OpenBLAS put into the process
// before the engine runs on one thread); and the engine's MIP back end solves.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <sched.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "vorpex_extlib/VorpexExtlib.h"

namespace one_blas_thread_test {

int threadsOfThisProcess() {
  int n = 0;
  for ([[maybe_unused]] const auto& t : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

bool openBlasIsLoaded() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find("openblas") != std::string::npos) return true;
  return false;
}

TEST(OneBlasThread, NoBlasWorkerIsLeftWhenMainStarts) {
  if (openBlasIsLoaded()) {
    using GetThreads = int (*)();
    const auto threads = reinterpret_cast<GetThreads>(dlsym(RTLD_DEFAULT, "openblas_get_num_threads"));
    ASSERT_NE(threads, nullptr);
    EXPECT_EQ(threads(), 1);
  }
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  EXPECT_EQ(threadsOfThisProcess(), 1) << "on " << CPU_COUNT(&allowed) << " CPUs";

  // max 5 x0 + 4 x1 + 3 x2, 2 x0 + 3 x1 + x2 <= 4, binary: x0 = x2 = 1, 8.
  using namespace VORPEX_EXT;
  VorpexModel2* m =
      CreateVorpexModel2("knapsack", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(m, nullptr);
  const double profit[] = {5, 4, 3}, weight[] = {2, 3, 1};
  std::vector<VorpexVariable*> x;
  VorpexLinearConstraint* c = m->createLinearConstraint(VorpexLinearConstraint::leq, 4, "");
  VorpexObjective* o = m->createObjective(VorpexObjective::Maximize, "profit");
  for (int j = 0; j < 3; ++j) {
    x.push_back(m->createVariable(VorpexVariable::Binary, 0, 1, ""));
    c->addMonom(weight[j], *x[j]);
    o->addMonom(profit[j], *x[j]);
  }
  const VorpexSolverResult r = m->solve(VorpexSolverParameters2());
  EXPECT_EQ(r.solutionStatus, SOLSTAT_OPTIMAL);
  EXPECT_NEAR(r.objectiveValue, 8.0, 1e-9);
  m->release();
}

}  // namespace one_blas_thread_test

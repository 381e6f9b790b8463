// A 0-1 multi-knapsack (150 items, 5 rows by default) solved through the C model
// interface, against the cbc command line on the same problem written as an LP
// file (bench/engine/knapsack-vs-cbc.sh runs both under farm-bench --vs):
//   engine_knapsack_bench write <file.lp> [seed] [items] [rows]   writes the problem
//   engine_knapsack_bench solve [seed] [items] [rows]             solves it
// Weights and profits are integers in [10, 99]; each capacity is half its row's
// weight sum. Both commands make the same problem from the seed.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <vector>

#include "vorpex_extlib/VorpexExtlib.h"

namespace {

struct Knapsack {
  int items = 0, rows = 0;
  std::vector<int> profit, capacity;
  std::vector<std::vector<int>> weight;
};

Knapsack make(unsigned seed, int items, int rows) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> value(10, 99);
  Knapsack k;
  k.items = items;
  k.rows = rows;
  for (int j = 0; j < items; ++j) k.profit.push_back(value(rng));
  for (int i = 0; i < rows; ++i) {
    std::vector<int> w;
    int sum = 0;
    for (int j = 0; j < items; ++j) {
      w.push_back(value(rng));
      sum += w.back();
    }
    k.weight.push_back(w);
    k.capacity.push_back(sum / 2);
  }
  return k;
}

bool writeLp(const Knapsack& k, const char* path) {
  std::ofstream f(path);
  f << "Maximize\n obj:";
  for (int j = 0; j < k.items; ++j) f << " + " << k.profit[j] << " x" << j;
  f << "\nSubject To\n";
  for (int i = 0; i < k.rows; ++i) {
    f << " c" << i << ":";
    for (int j = 0; j < k.items; ++j) f << " + " << k.weight[i][j] << " x" << j;
    f << " <= " << k.capacity[i] << "\n";
  }
  f << "Binary\n";
  for (int j = 0; j < k.items; ++j) f << " x" << j << "\n";
  f << "End\n";
  return bool(f);
}

int solve(const Knapsack& k) {
  using namespace VORPEX_EXT;
  VorpexModel2* m =
      CreateVorpexModel2("knapsack", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  if (!m) return 1;
  std::vector<VorpexVariable*> x;
  for (int j = 0; j < k.items; ++j) x.push_back(m->createVariable(VorpexVariable::Binary, 0, 1, ""));
  for (int i = 0; i < k.rows; ++i) {
    VorpexLinearConstraint* c = m->createLinearConstraint(VorpexLinearConstraint::leq, k.capacity[i], "");
    for (int j = 0; j < k.items; ++j) c->addMonom(k.weight[i][j], *x[j]);
  }
  VorpexObjective* o = m->createObjective(VorpexObjective::Maximize, "profit");
  for (int j = 0; j < k.items; ++j) o->addMonom(k.profit[j], *x[j]);
  const VorpexSolverResult r = m->solve(VorpexSolverParameters2());
  std::printf("status %d, objective %.6f, bound %.6f, nodes %zu\n", int(r.solutionStatus), r.objectiveValue,
              r.objectiveBound, r.nbNodes);
  m->release();
  return r.solutionStatus == SOLSTAT_OPTIMAL ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const bool write = argc > 2 && std::strcmp(argv[1], "write") == 0;
  if (!write && !(argc > 1 && std::strcmp(argv[1], "solve") == 0)) {
    std::fprintf(stderr, "usage: %s write <file.lp> [seed] [items] [rows] | solve [seed] [items] [rows]\n", argv[0]);
    return 2;
  }
  const int first = write ? 3 : 2;
  const unsigned seed = argc > first ? unsigned(std::strtoul(argv[first], nullptr, 10)) : 1u;
  const int items = argc > first + 1 ? std::atoi(argv[first + 1]) : 150;
  const int rows = argc > first + 2 ? std::atoi(argv[first + 2]) : 5;
  const Knapsack k = make(seed, items, rows);
  if (write) return writeLp(k, argv[2]) ? 0 : 1;
  return solve(k);
}

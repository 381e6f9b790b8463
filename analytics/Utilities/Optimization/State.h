// The optimizer's iterate (State) and parameter set (OptimParam).
#pragma once

#include <cstdint>
#include <vector>

namespace qtk {
class allocator;
}

namespace ZFN_KIB {

struct State {
  explicit State(qtk::allocator& allocator) : allocator(&allocator) {}
  State(const State&) = delete;

  std::uint32_t dimension = 0;
  double value = 0;
  std::vector<double> point;
  std::vector<double> gradient;
  std::vector<double> direction;
  std::vector<double> inverseHessian;  // n*n, column-major (BFGS kinds)
  std::vector<double> newtonWork;      // n (Newton direction)
  int memorySize = 0;                  // L-BFGS memory m
  int pairHead = 0;                    // ring slot of the next pair
  int pairCount = 0;                   // direction updates done
  int pairsStored = 0;                 // curvature pairs held in the ring (<= m)
  std::vector<std::vector<double>> sList;
  std::vector<std::vector<double>> yList;
  std::vector<double> rho;  // y's of each stored pair
  std::vector<double> alpha;
  std::vector<double> valueHistory;
  qtk::allocator* allocator;

  // Copies dimension, value, point, gradient and the L-BFGS counters (not
  // the direction, the BFGS/Newton storage, the pair lists or the history).
  State& operator=(const State& other);
  // Sizes point, gradient and direction to n (new entries 0).
  bool setThinDim(std::uint32_t n);
  // Takes dimension and value from other, exchanges point and gradient with
  // it and copies the L-BFGS counters.
  void swap(State& other);
};

struct OptimParam {
  int lineSearchMode = 2;
  int maxIter = 1000;
  int memorySize = 6;
  double gradTolerance = 1e-5;
  double funcTolerance = 1e-5;
  double stepTolerance = 1e-6;
  double c1 = 1e-4;
  double c2 = 0.9;
  double shrinkFactor = 0.5;
  double growthFactor = 5.0;
  double initialStep = 1.0;
  double l1Weight = 0;
  int l1Divisor = 1;
  int l1Begin = 0;
  int l1TailSkip = 0;

  bool CheckAllPositive() const;
  // shrink < 1, growth > 1, memory > 2.
  bool CheckBT() const;
};

double dot(const std::vector<double>& a, const std::vector<double>& b);

}  // namespace ZFN_KIB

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

// The parameters of a solve. Which tolerance feeds which test is the
// caller's choice; Solver reads tolerance1 as the gradient tolerance,
// tolerance2 as the function tolerance and tolerance3 as the step tolerance.
struct OptimParam {
  int mode = 2;  // line-search mode (1 tolerant of ascent, 2 first Wolfe step 1)
  int maxIterations = 1000;
  int historySize = 6;  // L-BFGS memory
  double tolerance1 = 1e-5;
  double tolerance2 = 1e-5;
  double tolerance3 = 1e-6;
  double sufficientDecrease = 1e-4;  // c1
  double curvature = 0.9;            // c2
  double stepFactor = 0.5;           // shrink factor of the backtracking
  double growFactor = 5.0;           // growth of the Wolfe extension
  double initialStep = 1.0;
  double l1Weight = 0;
  int l1Divisor = 1;   // the L1 weight is l1Weight / l1Divisor
  int l1Begin = 0;     // first penalised coordinate
  int l1TailSkip = 0;  // trailing coordinates left unpenalised

  // maxIterations, historySize and l1Divisor non-zero, the eight doubles up
  // to initialStep positive, l1Weight not negative. A comparison fails only
  // when it is decided against the value, so a NaN passes.
  bool CheckAllPositive() const;
  // stepFactor < 1, growFactor > 1, historySize > 2.
  bool CheckBT() const;
};

double dot(const std::vector<double>& a, const std::vector<double>& b);

}  // namespace ZFN_KIB

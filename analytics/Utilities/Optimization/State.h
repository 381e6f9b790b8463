// The optimizer's iterate (State) and parameter set (OptimParam). Every
// vector of a state, the L-BFGS pairs included, is taken from the allocator
// the state is made over, so a solve's storage is held by its caller's node.
#pragma once

#include <cstdint>
#include <vector>

#include "qtk/containers.h"

namespace ZFN_KIB {

// A vector of doubles of the optimizer, taken from a qtk allocator.
using OptimVector = qtk::vector<double>;

struct State {
  explicit State(qtk::allocator& allocator);
  State(const State&) = delete;

  std::uint32_t dimension = 0;
  double value = 0;
  OptimVector point;
  OptimVector gradient;
  OptimVector direction;
  OptimVector inverseHessian;  // n*n, column-major (BFGS kinds)
  OptimVector newtonWork;      // n (Newton direction)
  int memorySize = 0;          // L-BFGS memory m
  int pairHead = 0;            // ring slot of the next pair
  int pairCount = 0;           // direction updates done
  int pairsStored = 0;         // curvature pairs held in the ring (<= m)
  qtk::vector<OptimVector> sList;
  qtk::vector<OptimVector> yList;
  OptimVector rho;  // y's of each stored pair
  OptimVector alpha;
  OptimVector valueHistory;
  qtk::allocator* allocator;

  // An empty vector of this state's allocator.
  OptimVector vector() const { return OptimVector(qtk::stl_allocator<double>(*allocator)); }
  // n copies of v in this state's allocator.
  OptimVector vector(std::size_t n, double v = 0.0) const {
    return OptimVector(n, v, qtk::stl_allocator<double>(*allocator));
  }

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

double dot(const OptimVector& a, const OptimVector& b);

}  // namespace ZFN_KIB

/*
 * Implements the storage and transfer of optimizer iterates, the parameter checks made before a
 * solve, and the dot product. All containers of a state draw on one allocator, which must outlive
 * the state. Copying and swapping move just what describes an iterate, so the large work storage
 * stays with the state that owns it.
 */
#include "Utilities/Optimization/State.h"

#include <algorithm>

namespace ZFN_KIB {

State::State(qtk::allocator& a)
    : point(qtk::stl_allocator<double>(a)),
      gradient(qtk::stl_allocator<double>(a)),
      direction(qtk::stl_allocator<double>(a)),
      inverseHessian(qtk::stl_allocator<double>(a)),
      newtonWork(qtk::stl_allocator<double>(a)),
      sList(qtk::stl_allocator<OptimVector>(a)),
      yList(qtk::stl_allocator<OptimVector>(a)),
      rho(qtk::stl_allocator<double>(a)),
      alpha(qtk::stl_allocator<double>(a)),
      valueHistory(qtk::stl_allocator<double>(a)),
      allocator(&a) {}

State& State::operator=(const State& other) {
  if (this == &other) return *this;
  dimension = other.dimension;
  value = other.value;
  point = other.point;
  gradient = other.gradient;
  memorySize = other.memorySize;
  pairHead = other.pairHead;
  pairCount = other.pairCount;
  pairsStored = other.pairsStored;
  return *this;
}

bool State::setThinDim(std::uint32_t n) {
  dimension = n;
  point.resize(n, 0.0);
  gradient.resize(n, 0.0);
  direction.resize(n, 0.0);
  return true;
}

// After the call the scalars of both states are equal, while the two vectors have traded places
// without copying elements.
void State::swap(State& other) {
  dimension = other.dimension;
  value = other.value;
  point.swap(other.point);
  gradient.swap(other.gradient);
  memorySize = other.memorySize;
  pairHead = other.pairHead;
  pairCount = other.pairCount;
  pairsStored = other.pairsStored;
}

bool OptimParam::CheckAllPositive() const {
  const double positive[] = {tolerance1, tolerance2, tolerance3, sufficientDecrease,
                             curvature,  stepFactor, growFactor, initialStep};
  for (const double v : positive)
    if (0 >= v) return false;
  return maxIterations != 0 && historySize != 0 && !(0 > l1Weight) && l1Divisor != 0;
}

// A NaN stepFactor or growFactor passes CheckAllPositive but is refused here, as is a negative
// historySize.
bool OptimParam::CheckBT() const { return stepFactor < 1.0 && growFactor > 1.0 && historySize > 2; }

double dot(const OptimVector& a, const OptimVector& b) {
  double s = 0;
  // Lengths 3 and 2 sum two products; an empty vector gives 0.
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) s += a[i] * b[i];
  return s;
}

}  // namespace ZFN_KIB

// Gradients by finite differences of the objective value, for objectives
// without an analytic gradient: forward differences with a fixed step
// (differenceToGradient), forward differences with a step relative to the
// coordinate (forwardDifferenceGradient) and central differences
// (centralDifferenceGradient). Step of coordinate i in the relative schemes:
// eps |x_i| when |x_i| > 1, else eps. With more than one thread the
// coordinates are handed out one at a time to host jobs, each evaluating on
// a private copy of the point (the objective's updateObjective must then be
// safe on different states at once); an objective with
// updateObjective(state, job) is called so, with the job's number (0 when
// serial), to evaluate in memory of that job's own. A failure in a job is
// rethrown. Every
// coordinate is restored by assignment, so the point is unchanged afterwards.
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <ostream>

#include "Utilities/Matrix/ParallelRanges.h"
#include "Utilities/Optimization/State.h"

namespace ZFN_KIB {
namespace GradientUtil {

namespace detail {

inline double relativeStep(double x, double eps) { return std::fabs(x) > 1 ? eps * std::fabs(x) : eps; }

template <class Obj>
void valueAt(Obj& objective, State& y, std::size_t job) {
  if constexpr (requires { objective.updateObjective(y, job); })
    objective.updateObjective(y, job);
  else
    objective.updateObjective(y);
}

// Gradient entry i by the scheme on state y (whose point is a copy of x);
// f0 is the value at x.
template <class Obj>
void entry(Obj& objective, State& y, const OptimVector& x, double f0, double eps, int scheme, std::size_t i,
           OptimVector& gradient, std::size_t job) {
  if (scheme == 0) {
    y.point[i] = x[i] + eps;
    valueAt(objective, y, job);
    gradient[i] = (y.value - f0) / eps;
  } else if (scheme == 1) {
    y.point[i] = x[i] + relativeStep(x[i], eps);
    const double s = y.point[i] - x[i];
    valueAt(objective, y, job);
    gradient[i] = (y.value - f0) / s;
  } else {
    const double h = relativeStep(x[i], eps);
    y.point[i] = x[i] + h;
    const double sPlus = y.point[i] - x[i];
    valueAt(objective, y, job);
    const double fPlus = y.value;
    y.point[i] = x[i] - h;
    const double sMinus = y.point[i] - x[i];
    valueAt(objective, y, job);
    gradient[i] = (fPlus - y.value) / (sPlus - sMinus);
  }
  y.point[i] = x[i];
}

template <class Obj>
bool run(Obj& objective, State& state, std::uint64_t threads, qtk::allocator& allocator, double eps, int scheme) {
  const std::size_t n = state.point.size();
  state.gradient.resize(n);
  const double f0 = state.value;
  const std::uint64_t k = std::min<std::uint64_t>(threads, n);
  if (k <= 1) {
    State y(allocator);
    y.dimension = state.dimension;
    y.point = state.point;
    y.gradient.resize(n);
    for (std::size_t i = 0; i < n; ++i) entry(objective, y, state.point, f0, eps, scheme, i, state.gradient, 0);
    return true;
  }
  std::atomic<std::uint64_t> next{0};
  const RangeJobTexts texts{"ParaGradientJob",
                            [eps](std::ostream& os, std::uint64_t, std::uint64_t, std::uint64_t) {
                              os << "Parallel gradient calcualtion with eps = " << eps;
                            },
                            nullptr, &allocator};
  runRanges(k, k, texts, [&](std::uint64_t, std::uint64_t, std::uint64_t job) {
    State y(allocator);
    y.dimension = state.dimension;
    y.point = state.point;
    y.gradient.resize(n);
    for (;;) {
      const std::uint64_t i = next.fetch_add(1);
      if (i >= n) break;
      entry(objective, y, state.point, f0, eps, scheme, static_cast<std::size_t>(i), state.gradient,
            static_cast<std::size_t>(job));
    }
  });
  return true;
}

}  // namespace detail

template <class Obj>
bool differenceToGradient(Obj& objective, State& state, std::uint64_t threads, qtk::allocator& allocator) {
  return detail::run(objective, state, threads, allocator, 1e-6, 0);
}

template <class Obj>
bool forwardDifferenceGradient(Obj& objective, State& state, std::uint64_t threads, qtk::allocator& allocator,
                               double eps) {
  return detail::run(objective, state, threads, allocator, eps, 1);
}

template <class Obj>
bool centralDifferenceGradient(Obj& objective, State& state, std::uint64_t threads, qtk::allocator& allocator,
                               double eps) {
  return detail::run(objective, state, threads, allocator, eps, 2);
}

}  // namespace GradientUtil
}  // namespace ZFN_KIB

// Line searches of the optimizer, templates over the objective type Obj
// (which offers updateObjective(State&) and updateGradient(State&)):
// WolfeRule (extension, then sectioning of the bracket under the strong
// Wolfe conditions), ArmijoRule (backtracking) and FixedStepRule.
//
// forward(obj, previous, current): copies current into previous, moves
// current along current.direction. Status 0: current holds the accepted
// point with value and gradient. Status 1 (no descent direction, or the
// search ran out) and 2 (the Wolfe extension ran out): current holds the
// start point again. A search that runs out reports failure in every mode,
// so the solver never mistakes "no progress" for convergence.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "Utilities/Optimization/State.h"

namespace ZFN_KIB {

template <class Obj>
class LineSearchRuleBase {
public:
  LineSearchRuleBase(std::uint32_t maxIter, qtk::allocator* allocator) : m_maxIter(maxIter), m_allocator(allocator) {}
  virtual ~LineSearchRuleBase() = default;
  virtual const OptimVector* getPseudoGradient() const { return nullptr; }
  virtual int forward(Obj& objective, State& previous, State& current) = 0;
  std::uint32_t getMaxIter() const { return m_maxIter; }

protected:
  // current.point = previous.point + t d; evaluates the value.
  static void trial(Obj& objective, const State& previous, State& current, double t) {
    const std::size_t n = current.point.size();
    for (std::size_t i = 0; i < n; ++i) current.point[i] = previous.point[i] + t * current.direction[i];
    objective.updateObjective(current);
  }
  static void restore(State& previous, State& current) {
    if (&previous != &current) current.swap(previous);
  }
  static void copyStart(State& previous, const State& current) {
    if (&previous != &current) previous = current;
  }

  std::uint32_t m_maxIter;
  qtk::allocator* m_allocator;
};

template <class Obj>
class WolfeRule : public LineSearchRuleBase<Obj> {
  using Base = LineSearchRuleBase<Obj>;

public:
  WolfeRule(std::uint32_t maxIter, qtk::allocator* allocator, int mode, double growth = 5.0, double shrink = 0.5,
            double c1 = 1e-4, double c2 = 0.9)
      : Base(maxIter, allocator), m_mode(mode), m_growth(growth), m_shrink(shrink), m_c1(c1), m_c2(c2) {}

  int forward(Obj& objective, State& previous, State& current) override {
    Base::copyStart(previous, current);
    const double f0 = current.value;
    double t = 1.0;
    if (m_mode != 2) {
      const double dn = std::sqrt(dot(current.direction, current.direction));
      t = dn > 1e-8 ? 1.0 / dn : 1.0;
    }
    const double g0 = dot(current.direction, current.gradient);
    if (g0 > 0 && m_mode != 1) return 1;
    if (this->m_maxIter == 0 || t > maxStep) {
      Base::restore(previous, current);
      return 2;
    }
    double tPrev = 0, fPrev = f0;
    for (std::uint32_t i = 0;;) {
      Base::trial(objective, previous, current, t);
      const double f = current.value;
      if (f > f0 + m_c1 * t * g0 || (i > 0 && f >= fPrev))
        return zoom(objective, previous, current, f0, g0, tPrev, fPrev, t, f);
      objective.updateGradient(current);
      const double gt = dot(current.direction, current.gradient);
      if (gt >= m_c2 * g0 && (weakWolfe || gt <= -m_c2 * g0)) return 0;
      if (gt >= 0) return zoom(objective, previous, current, f0, g0, t, f, tPrev, fPrev);
      ++i;
      const double tNext = m_growth * t;
      if (i >= this->m_maxIter || tNext > maxStep) {
        Base::restore(previous, current);
        return 2;
      }
      tPrev = t;
      fPrev = f;
      t = tNext;
    }
  }

  // Sectioning of [tLo, tHi]; 0 accepted, 1 failed (start restored).
  int zoom(Obj& objective, State& previous, State& current, double f0, double g0, double tLo, double fLo, double tHi,
           double fHi) const {
    for (std::uint32_t j = 0; j < this->m_maxIter; ++j) {
      if ((minStep > tLo && minStep > tHi) || minStep > std::fabs(tHi - tLo)) break;
      const double r = fHi > fLo + 1e-10 ? 0.382 : (fLo - 1e-10 > fHi ? 0.618 : 0.5);
      const double t = tLo + r * (tHi - tLo);
      Base::trial(objective, previous, current, t);
      const double f = current.value;
      if (f > f0 + m_c1 * t * g0 || f >= fLo) {
        tHi = t;
      } else {
        objective.updateGradient(current);
        const double gt = dot(current.direction, current.gradient);
        if (gt >= m_c2 * g0 && (weakWolfe || gt <= -m_c2 * g0)) return 0;
        if (gt * (tHi - tLo) >= 0) tHi = tLo;
        tLo = t;
        fLo = f;
      }
    }
    Base::restore(previous, current);
    return 1;
  }

  // Settable by the caller before a search: the shortest bracket the
  // sectioning works on, the longest extension step, and whether the
  // curvature test is the weak (one-sided) Wolfe condition.
  double minStep = 1e-14;
  double maxStep = 1e10;
  bool weakWolfe = false;

protected:
  int m_mode;
  double m_growth;
  double m_shrink;
  double m_c1;
  double m_c2;
};

template <class Obj>
class ArmijoRule : public LineSearchRuleBase<Obj> {
  using Base = LineSearchRuleBase<Obj>;

public:
  ArmijoRule(std::uint32_t maxIter, qtk::allocator* allocator, int mode, double shrink = 0.5, double initialStep = 1.0,
             double c1 = 1e-4)
      : Base(maxIter, allocator), m_mode(mode), m_shrink(shrink), m_initialStep(initialStep), m_c1(c1) {}

  int forward(Obj& objective, State& previous, State& current) override {
    const double g0 = dot(current.direction, current.gradient);
    if (g0 > 0 && m_mode != 1) return 1;
    const double f0 = current.value;
    Base::copyStart(previous, current);
    for (double t = m_initialStep; t > minStep; t *= m_shrink) {
      Base::trial(objective, previous, current, t);
      if (current.value <= f0 + m_c1 * t * g0) {
        objective.updateGradient(current);
        return 0;
      }
    }
    Base::restore(previous, current);
    return 1;
  }

  // Settable: the backtracking stops once the step is at most minStep.
  double minStep = 1e-14;

protected:
  int m_mode;
  double m_shrink;
  double m_initialStep;
  double m_c1;
};

template <class Obj>
class FixedStepRule : public LineSearchRuleBase<Obj> {
  using Base = LineSearchRuleBase<Obj>;

public:
  FixedStepRule(std::uint32_t maxIter, qtk::allocator* allocator, double step)
      : Base(maxIter, allocator), m_step(step) {}
  int forward(Obj& objective, State& previous, State& current) override {
    Base::copyStart(previous, current);
    Base::trial(objective, previous, current, m_step);
    objective.updateGradient(current);
    return 0;
  }

protected:
  double m_step;
};

}  // namespace ZFN_KIB

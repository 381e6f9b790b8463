// Line searches of the L1-penalised methods (OWQN, OWLQN): minimise
// f(x) + lambda * sum |x_j| over begin <= j < end. Trial points are
// projected onto the orthant chosen at the start of each search, the state's
// value includes the penalty, and the slope tests use the pseudo-gradient.
// The first search's start value and pseudo-gradient (init) take the
// penalty over every coordinate; the trials penalise [begin, end) only, so
// with begin 1 the intercept is penalised in the first value alone. Each
// rule copies its start state into `previous` before init adds the penalty.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "Utilities/Optimization/LineSearchRule.h"
#include "Utilities/Optimization/SearchDirection.h"

namespace ZFN_KIB {

// Shared part of the three rules below. A search fixes its orthant once, calls projectedTrial for
// each step and acceptGradient only where a slope or final gradient is wanted. The last
// pseudo-gradient computed carries over to the start slope of the next search.
template <class Obj>
class OrthantWise {
public:
  // The orthant and the pseudo-gradient are taken from allocator (the
  // adaptor allocator when none is given).
  OrthantWise(qtk::allocator* allocator, double lambda, std::uint32_t begin, std::uint32_t tailSkip)
      : m_lambda(lambda),
        m_begin(begin),
        m_end(tailSkip),
        m_orthant(qtk::stl_allocator<double>(allocator ? *allocator : qtk::allocator::adaptor_allocator())),
        m_pg(m_orthant.get_allocator()) {}
  virtual ~OrthantWise() = default;
  const OptimVector& pseudoGradient() const { return m_pg; }
  std::uint32_t penaltyBegin() const { return m_begin; }
  std::uint32_t penaltyEnd() const { return m_end; }

protected:
  double penalty(const OptimVector& x) const {
    double p = 0;
    for (std::uint32_t j = m_begin; j < m_end && j < x.size(); ++j) p += std::fabs(x[j]);
    return m_lambda * p;
  }
  // Runs in the first search only; later ones find the penalty already in current.value. m_end
  // arrives as a count of unpenalised trailing coordinates and becomes an end index here, so a
  // second run would misread it: n = 10, begin = 1 and a tail of 2 give [1, 8).
  void init(State& current) {
    const std::uint32_t n = static_cast<std::uint32_t>(current.point.size());
    m_pg.assign(n, 0.0);
    m_orthant.assign(current.point.begin(), current.point.end());
    m_begin = std::min(m_begin, n);
    m_end = n - std::min(m_end, n);
    if (m_end < m_begin) m_end = m_begin;
    // over all n coordinates, not only the penalised range
    double p = 0;
    for (std::uint32_t j = 0; j < n; ++j) {
      if (m_orthant[j] * current.point[j] <= 0) current.point[j] = 0;
      p += std::fabs(current.point[j]);
    }
    current.value += m_lambda * p;
    impl_kib::updateGradient(current.gradient, current.point, m_lambda, 0, n, m_pg);
    m_initialised = true;
  }
  // Only the signs in m_orthant matter. A coordinate away from zero keeps its own; one near zero
  // takes the downhill side, so x = 0 with pseudo-gradient -0.3 may only move up. If that is 0
  // too, projection holds a penalised coordinate at 0.
  void chooseOrthant(const State& current, double threshold) {
    const std::size_t n = current.point.size();
    m_orthant.resize(n);
    for (std::size_t j = 0; j < n; ++j)
      m_orthant[j] = std::fabs(current.point[j]) >= threshold ? current.point[j] : -m_pg[j];
  }
  // Each trial starts from previous.point, so steps do not add up. A penalised coordinate that
  // leaves its orthant becomes exactly 0 before the objective is evaluated: 0.2 with direction
  // -0.5 and t = 1 would be -0.3. The gradient stays stale until acceptGradient.
  void projectedTrial(Obj& objective, const State& previous, State& current, double t) {
    const std::size_t n = current.point.size();
    for (std::size_t i = 0; i < n; ++i) current.point[i] = previous.point[i] + t * current.direction[i];
    for (std::uint32_t j = m_begin; j < m_end; ++j)
      if (m_orthant[j] * current.point[j] <= 0) current.point[j] = 0;
    objective.updateObjective(current);
    current.value += penalty(current.point);
  }
  void acceptGradient(Obj& objective, State& current) {
    objective.updateGradient(current);
    impl_kib::updateGradient(current.gradient, current.point, m_lambda, m_begin, m_end, m_pg);
  }

  double m_lambda;
  std::uint32_t m_begin;
  std::uint32_t m_end;
  OptimVector m_orthant;
  OptimVector m_pg;
  bool m_initialised = false;
};

// Steps grow until they bracket an acceptable point, then owZoom narrows the bracket. forward
// returns 0 for an accepted step, 1 for an uphill direction or a failed zoom, and 2 when the
// iterations or the step length run out.
template <class Obj>
class OrthantWiseWolfe : public OrthantWise<Obj>, public WolfeRule<Obj> {
  using OW = OrthantWise<Obj>;
  using W = WolfeRule<Obj>;

public:
  OrthantWiseWolfe(std::uint32_t maxIter, qtk::allocator* allocator, double lambda, std::uint32_t begin,
                   std::uint32_t tailSkip, double growth = 5.0, double shrink = 0.5, double c1 = 1e-4, double c2 = 0.9)
      : OW(allocator, lambda, begin, tailSkip), W(maxIter, allocator, 2, growth, shrink, c1, c2) {}
  const OptimVector* getPseudoGradient() const override { return &this->m_pg; }

  int forward(Obj& objective, State& previous, State& current) override {
    W::copyStart(previous, current);
    if (!this->m_initialised) OW::init(current);
    // Read after init, so that it includes the penalty as the trial values do.
    const double f0 = current.value;
    const double g0 = dot(current.direction, this->m_pg);
    if (g0 > 0) return 1;
    OW::chooseOrthant(current, this->minStep);
    if (this->m_maxIter == 0) {
      W::restore(previous, current);
      return 2;
    }
    double t = 1.0, tPrev = 0, fPrev = f0;
    for (std::uint32_t i = 0;;) {
      OW::projectedTrial(objective, previous, current, t);
      const double f = current.value;
      // Too little decrease, or no gain over the previous trial, means t went too far, so the
      // previous step becomes the low end. The first trial has no predecessor, hence i > 0.
      if (f > f0 + this->m_c1 * t * g0 || (i > 0 && f >= fPrev))
        return owZoom(objective, previous, current, f0, g0, tPrev, fPrev, t);
      OW::acceptGradient(objective, current);
      const double gt = dot(current.direction, this->m_pg);
      // With g0 = -2 and c2 = 0.9 the slope must lie in [-1.8, 1.8]; weakWolfe drops the upper
      // bound.
      if (gt >= this->m_c2 * g0 && (this->weakWolfe || gt <= -this->m_c2 * g0)) return 0;
      // The slope has turned upward, so the search goes back: t is the low end and tPrev the far
      // one.
      if (gt >= 0) return owZoom(objective, previous, current, f0, g0, t, f, tPrev);
      ++i;
      const double tNext = this->m_growth * t;
      if (i >= this->m_maxIter || tNext > this->maxStep) {
        W::restore(previous, current);
        return 2;
      }
      fPrev = f;
      tPrev = t;
      t = tNext;
    }
  }

private:
  // tLo is the best step so far with enough decrease; tHi may be the smaller number. tLo = 5, tHi
  // = 1 and shrink 0.5 try t = 3.
  int owZoom(Obj& objective, State& previous, State& current, double f0, double g0, double tLo, double fLo,
             double tHi) {
    for (std::uint32_t j = 0; j < this->m_maxIter; ++j) {
      double t = tLo + this->m_shrink * (tHi - tLo);
      // The bracket has closed on tLo, so the slope test is dropped and t shrinks until the
      // decrease alone is enough.
      if (this->minStep > std::fabs(t - tLo) && t > this->minStep) {
        do {
          OW::projectedTrial(objective, previous, current, t);
          if (current.value <= f0 + this->m_c1 * t * g0) {
            OW::acceptGradient(objective, current);
            return 0;
          }
          t *= this->m_shrink;
        } while (t > this->minStep);
      }
      if (this->minStep > t) break;
      OW::projectedTrial(objective, previous, current, t);
      const double f = current.value;
      if (f > f0 + this->m_c1 * t * g0 || f >= fLo) {
        tHi = t;
      } else {
        OW::acceptGradient(objective, current);
        const double gt = dot(current.direction, this->m_pg);
        if (gt >= this->m_c2 * g0 && (this->weakWolfe || gt <= -this->m_c2 * g0)) return 0;
        // A slope that rises toward tHi puts the minimum on the old tLo's side, which must be
        // saved before tLo moves: (1, 5) with a positive slope at t = 3 becomes tLo = 3, tHi = 1.
        if (gt * (tHi - tLo) >= 0) tHi = tLo;
        tLo = t;
        fLo = f;
      }
    }
    W::restore(previous, current);
    return 1;
  }
};

// Backtracking search that asks for sufficient decrease only, so a gradient is computed just for
// the accepted step. Returns 1 for an uphill direction, or after restoring the start when no step
// passes.
template <class Obj>
class OrthantWiseArmijo : public OrthantWise<Obj>, public ArmijoRule<Obj> {
  using OW = OrthantWise<Obj>;
  using A = ArmijoRule<Obj>;

public:
  OrthantWiseArmijo(std::uint32_t maxIter, qtk::allocator* allocator, double lambda, std::uint32_t begin,
                    std::uint32_t tailSkip, double shrink = 0.5, double initialStep = 1.0, double c1 = 1e-4)
      : OW(allocator, lambda, begin, tailSkip), A(maxIter, allocator, 2, shrink, initialStep, c1) {}
  const OptimVector* getPseudoGradient() const override { return &this->m_pg; }

  int forward(Obj& objective, State& previous, State& current) override {
    A::copyStart(previous, current);
    if (!this->m_initialised) OW::init(current);
    const double f0 = current.value;
    OW::chooseOrthant(current, this->minStep);
    const double g0 = dot(current.direction, this->m_pg);
    if (g0 > 0) return 1;
    // The defaults try 1, 0.5, 0.25 and so on; minStep, not the iteration limit, ends the loop, so
    // the shrink factor must be below 1.
    for (double t = this->m_initialStep; t > this->minStep; t *= this->m_shrink) {
      OW::projectedTrial(objective, previous, current, t);
      if (current.value <= f0 + this->m_c1 * t * g0) {
        OW::acceptGradient(objective, current);
        return 0;
      }
    }
    A::restore(previous, current);
    return 1;
  }
};

// Takes one step of fixed length and accepts it even if the value rises; the projection still
// applies.
template <class Obj>
class OrthantWiseFixedStep : public OrthantWise<Obj>, public FixedStepRule<Obj> {
  using OW = OrthantWise<Obj>;
  using F = FixedStepRule<Obj>;

public:
  OrthantWiseFixedStep(std::uint32_t maxIter, qtk::allocator* allocator, double step, double lambda,
                       std::uint32_t begin, std::uint32_t tailSkip)
      : OW(allocator, lambda, begin, tailSkip), F(maxIter, allocator, step) {}
  const OptimVector* getPseudoGradient() const override { return &this->m_pg; }
  int forward(Obj& objective, State& previous, State& current) override {
    F::copyStart(previous, current);
    if (!this->m_initialised) OW::init(current);
    OW::chooseOrthant(current, 1e-10);
    OW::projectedTrial(objective, previous, current, this->m_step);
    OW::acceptGradient(objective, current);
    return 0;
  }
};

}  // namespace ZFN_KIB

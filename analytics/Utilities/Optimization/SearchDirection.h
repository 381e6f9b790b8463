// Search directions of the optimizer: gradient descent, Fletcher-Reeves
// conjugate gradient, BFGS with a dense inverse Hessian, L-BFGS, and the
// orthant-wise forms of both quasi-Newton methods (which use the line
// search's pseudo-gradient). The history lives in the State records.
#pragma once

#include <cstdint>
#include <vector>

#include "Utilities/Optimization/State.h"

namespace ZFN_KIB {

class SearchDirectionBase {
public:
  virtual ~SearchDirectionBase() = default;
  virtual bool updateDirection(State& previous, State& current) = 0;
};

class GradientDescent : public SearchDirectionBase {
public:
  bool updateDirection(State& previous, State& current) override;
};

class ConjugateGradient : public SearchDirectionBase {
public:
  bool updateDirection(State& previous, State& current) override;
};

class QuasiNewtonBFGS : public SearchDirectionBase {
public:
  bool updateDirection(State& previous, State& current) override;
  // d = -H g (H column-major n x n).
  virtual void updateDirection(const OptimVector& H, const OptimVector& g, OptimVector& d) const;
};

class OWQN : public QuasiNewtonBFGS {
public:
  explicit OWQN(const OptimVector* pseudoGradient) : m_pg(pseudoGradient) {}
  using QuasiNewtonBFGS::updateDirection;
  void updateDirection(const OptimVector& H, const OptimVector& g, OptimVector& d) const override;

private:
  const OptimVector* m_pg;
};

class QuasiNewtonLBFGS : public SearchDirectionBase {
public:
  bool updateDirection(State& previous, State& current) override;
  virtual void initDirection(const OptimVector& g, OptimVector& d) const;
};

class OWLQN : public QuasiNewtonLBFGS {
public:
  explicit OWLQN(const OptimVector* pseudoGradient) : m_pg(pseudoGradient) {}
  void initDirection(const OptimVector& g, OptimVector& d) const override;

private:
  const OptimVector* m_pg;
};

namespace impl_kib {
// Pseudo-gradient of f + lambda * sum |x_j| over [begin, end).
void updateGradient(const OptimVector& g, const OptimVector& x, double lambda, std::uint32_t begin, std::uint32_t end,
                    OptimVector& pg);
}  // namespace impl_kib

}  // namespace ZFN_KIB

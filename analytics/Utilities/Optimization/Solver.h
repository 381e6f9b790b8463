// Solver<Obj>: minimises a smooth objective by the loop of search direction,
// line search and convergence test. Method codes: 0 gradient descent,
// 1 Newton (the objective supplies the direction), 2 conjugate gradient,
// 3 BFGS, 4 L-BFGS, 5 OWQN, 6 OWLQN (L1-penalised). Line-search kind 1 is
// Armijo, others Wolfe. Convergence kind 2 is ConvLR, kind 3 the average
// improvement over 10 values (tolerance funcTolerance), others ConvStrict.
//
// Status of solve: 0 converged, 1 line search failed (no descent or ran
// out), 2 Wolfe extension ran out, 3 iteration limit, 5 the first direction
// failed, -1 not initialised.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "Utilities/Optimization/Convergence.h"
#include "Utilities/Optimization/LineSearchRule.h"
#include "Utilities/Optimization/OrthantWiseLineSearch.h"
#include "Utilities/Optimization/SearchDirection.h"
#include "Utilities/Optimization/State.h"
#include "services/kibCancel.h"

namespace ZFN_KIB {

// prepare takes the method as a plain int and tests it against literal numbers, so a changed or
// added value here needs the same change in its range check, its switch and its choice of extra
// storage.
enum OptimizationMethod {
  GRADIENT_DESCENT = 0,
  NEWTON = 1,
  CONJUGATE_GRADIENT = 2,
  BFGS = 3,
  LBFGS = 4,
  OWQN_METHOD = 5,
  OWLQN_METHOD = 6
};

// The Newton direction over an objective that offers
// bool newtonDirection(State&) (it writes current.direction).
template <class Obj>
class Newton : public SearchDirectionBase {
public:
  explicit Newton(Obj* objective) : m_objective(objective) {}
  // The check for newtonDirection is made at compile time, so Solver builds for an objective that
  // lacks it. Choosing method 1 with such an objective returns false here, and solve then ends
  // with status 5 before any line search.
  bool updateDirection(State&, State& current) override {
    if constexpr (requires(Obj & o, State & s) { o.newtonDirection(s); })
      return m_objective->newtonDirection(current);
    else
      return false;
  }

private:
  Obj* m_objective;
};

// Runs the single steps of a solve over two states, the current and the previous iterate. The
// order matters: place the start point and the extra storage first, then call updateDirection,
// forward and testConvergence in turn. The objective is held by plain pointer and must outlive the
// executor, while the direction, the rule and the convergence test are owned.
template <class Obj>
class Executor {
public:
  Executor(std::uint32_t dimension, Obj* objective, std::unique_ptr<SearchDirectionBase> direction,
           std::unique_ptr<LineSearchRuleBase<Obj>> rule, std::unique_ptr<ConvergenceBase> convergence,
           qtk::allocator& allocator)
      : m_dimension(dimension),
        m_objective(objective),
        m_direction(std::move(direction)),
        m_rule(std::move(rule)),
        m_convergence(std::move(convergence)),
        m_current(allocator),
        m_previous(allocator) {
    m_current.setThinDim(dimension);
  }
  virtual ~Executor() = default;

  // The first call evaluates value and gradient, because the start point is put in place after
  // construction. Later calls skip this and depend on the line search to have left both up to date
  // at the new point. The flag is not reset, so a second solve without a new init goes on from the
  // current point.
  bool updateDirection() {
    if (!m_evaluated) {
      m_objective->updateObjective(m_current);
      m_objective->updateGradient(m_current);
      m_evaluated = true;
    }
    return m_direction->updateDirection(m_previous, m_current);
  }
  // The value is appended whatever the status, so a failed search also adds an entry. The start
  // value is not appended here; the first entry comes from the first search.
  int forward() {
    const int status = m_rule->forward(*m_objective, m_previous, m_current);
    m_current.valueHistory.push_back(m_current.value);
    return status;
  }
  // Compares the two states as forward left them, so it has meaning only after a forward call.
  bool testConvergence() const { return m_convergence->testConvergence(m_previous, m_current); }
  std::uint32_t getMaxIter() const { return m_rule->getMaxIter(); }
  void initStartPos(const std::vector<double>& x) { m_current.point.assign(x.begin(), x.end()); }
  void swapStartPos(OptimVector& x) { m_current.point.swap(x); }
  void setNewtonExtra() { m_current.newtonWork.assign(m_dimension, 0.0); }
  void setBFGSExtra() {
    // The estimate starts as the identity matrix. With dimension 3 the ones land at indexes 0, 4
    // and 8. The product is taken in size_t because 32 bits would overflow from dimension 65536
    // on.
    m_current.inverseHessian.assign(static_cast<std::size_t>(m_dimension) * m_dimension, 0.0);
    for (std::uint32_t i = 0; i < m_dimension; ++i)
      m_current.inverseHessian[i + static_cast<std::size_t>(i) * m_dimension] = 1.0;
  }
  // Resets the ring of curvature pairs and gives each of its m slots full-length zero vectors, so
  // that pairs can be written in place. Only the current state gets this storage; copying or
  // swapping states carries the counters but not the pair lists.
  void setLBFGSExtra(int m) {
    m_current.memorySize = m;
    m_current.pairHead = 0;
    m_current.pairCount = 0;
    m_current.pairsStored = 0;
    m_current.sList.assign(m, m_current.vector(m_dimension));
    m_current.yList.assign(m, m_current.vector(m_dimension));
    m_current.rho.assign(m, 0.0);
    m_current.alpha.assign(m, 0.0);
  }
  State& current() { return m_current; }
  const State& current() const { return m_current; }

private:
  std::uint32_t m_dimension;
  Obj* m_objective;
  std::unique_ptr<SearchDirectionBase> m_direction;
  std::unique_ptr<LineSearchRuleBase<Obj>> m_rule;
  std::unique_ptr<ConvergenceBase> m_convergence;
  State m_current;
  State m_previous;
  bool m_evaluated = false;
};

// Checks the parameters, assembles an Executor from the three codes and drives it to an end
// status. Each init builds a new executor, so one Solver can be used for several problems in turn.
template <class Obj>
class Solver {
public:
  virtual ~Solver() = default;

  // The parameters come by value, so the mode that prepare writes does not reach the caller's
  // copy. The objective and the allocator are kept by address and must stay alive as long as the
  // solver uses them.
  bool init(Obj& objective, const std::vector<double>& start, qtk::allocator& allocator, OptimParam param, int method,
            int lineSearchKind, int convergenceKind) {
    if (!prepare(objective, static_cast<std::uint32_t>(start.size()), allocator, param, method, lineSearchKind,
                 convergenceKind))
      return false;
    m_executor->initStartPos(start);
    return true;
  }
  // The caller's vector is swapped with the start state's point (it holds
  // zeros of the right length afterwards); it must be of the same allocator.
  bool initSwap(Obj& objective, OptimVector& start, qtk::allocator& allocator, OptimParam param, int method,
                int lineSearchKind, int convergenceKind) {
    // The length is read and the checks are made before the swap, so on false the caller's vector
    // is untouched.
    if (!prepare(objective, static_cast<std::uint32_t>(start.size()), allocator, param, method, lineSearchKind,
                 convergenceKind))
      return false;
    m_executor->swapStartPos(start);
    return true;
  }

  // Each round does a line search, then the convergence test, then the next direction. A non-zero
  // search status ends the loop before the test, and the count grows only after a search that
  // succeeded without converging.
  int solve(int& iterations) {
    iterations = 0;
    if (!m_executor) return -1;
    if (!m_executor->updateDirection()) return 5;
    int status = 3;
    for (;;) {
      kibPollCancel();  // an iteration is a pass over the data
      status = m_executor->forward();
      if (status != 0) break;
      if (m_executor->testConvergence()) {
        status = 0;
        break;
      }
      ++iterations;
      // With a limit of 3, three searches without convergence give status 3 and a count of 3,
      // whereas convergence on the third search gives status 0 and a count of 2. Equality is
      // enough because the count rises by one from 0.
      if (static_cast<std::uint32_t>(iterations) == m_executor->getMaxIter()) {
        status = 3;
        break;
      }
      m_executor->updateDirection();
    }
    // Reached only when the loop has run; the early returns -1 and 5 leave the stored count as it
    // was.
    m_iterations = iterations;
    return status;
  }
  int solve() {
    int it = 0;
    return solve(it);
  }

  // This and result read the executor's state directly, so they need a successful init first. The
  // reference from result ends with the next init, which destroys that executor.
  double getObj() const { return m_executor->current().value; }
  State& result() { return m_executor->current(); }
  int iterations() const { return m_iterations; }

private:
  bool prepare(Obj& objective, std::uint32_t n, qtk::allocator& allocator, OptimParam& param, int method,
               int lineSearchKind, int convergenceKind) {
    // Dropping the old executor before the checks means that a refused init leaves the solver
    // uninitialised, and solve then answers -1 instead of running the previous problem.
    m_executor.reset();
    if (!param.CheckAllPositive() || !param.CheckBT() || method < 0 || method > 6) return false;
    // Overrides the caller's mode: gradient descent gets 0, conjugate gradient 1 and the rest 2.
    // The orthant-wise rules below are not given a mode.
    param.mode = method == 0 ? 0 : (method == 2 ? 1 : 2);
    const bool ow = method == 5 || method == 6;
    // A weight of 1 with divisor 4 gives a penalty of 0.25. The divisor was checked to be non-zero
    // above.
    const double lambda = param.l1Weight / static_cast<double>(param.l1Divisor);
    const std::uint32_t maxIter = static_cast<std::uint32_t>(param.maxIterations);
    std::unique_ptr<LineSearchRuleBase<Obj>> rule;
    if (lineSearchKind == 1) {
      if (ow)
        rule = std::make_unique<OrthantWiseArmijo<Obj>>(maxIter, &allocator, lambda, param.l1Begin, param.l1TailSkip,
                                                        param.stepFactor, param.initialStep, param.sufficientDecrease);
      else
        rule = std::make_unique<ArmijoRule<Obj>>(maxIter, &allocator, param.mode, param.stepFactor, param.initialStep,
                                                 param.sufficientDecrease);
    } else {
      if (ow)
        rule = std::make_unique<OrthantWiseWolfe<Obj>>(maxIter, &allocator, lambda, param.l1Begin, param.l1TailSkip,
                                                       param.growFactor, param.stepFactor, param.sufficientDecrease,
                                                       param.curvature);
      else
        rule = std::make_unique<WolfeRule<Obj>>(maxIter, &allocator, param.mode, param.growFactor, param.stepFactor,
                                                param.sufficientDecrease, param.curvature);
    }
    // Built after the rule and before the rule is moved into the executor, since methods 5 and 6
    // take their pseudo-gradient from it. Moving the unique_ptr hands over ownership but leaves
    // the rule object at its address.
    std::unique_ptr<SearchDirectionBase> direction;
    switch (method) {
      case 0:
        direction = std::make_unique<GradientDescent>();
        break;
      case 1:
        direction = std::make_unique<Newton<Obj>>(&objective);
        break;
      case 2:
        direction = std::make_unique<ConjugateGradient>();
        break;
      case 3:
        direction = std::make_unique<QuasiNewtonBFGS>();
        break;
      case 4:
        direction = std::make_unique<QuasiNewtonLBFGS>();
        break;
      case 5:
        direction = std::make_unique<OWQN>(rule->getPseudoGradient());
        break;
      default:
        direction = std::make_unique<OWLQN>(rule->getPseudoGradient());
        break;
    }
    std::unique_ptr<ConvergenceBase> convergence;
    if (convergenceKind == 2) {
      convergence = std::make_unique<ConvLR>(param.tolerance2, param.tolerance3);
    } else if (convergenceKind == 3) {
      convergence = std::make_unique<ConvAveImprove>(param.tolerance2, 10);
    } else {
      convergence = std::make_unique<ConvStrict>(param.tolerance2, param.tolerance1);
      // With an L1 penalty the strict test is given the rule's pseudo-gradient; the other two
      // tests are not.
      if (ow) convergence->initGrad(rule->getPseudoGradient());
    }
    m_executor = std::make_unique<Executor<Obj>>(n, &objective, std::move(direction), std::move(rule),
                                                 std::move(convergence), allocator);
    // The storage must match the direction chosen above: a work vector for Newton, the full matrix
    // for 3 and 5, the pair ring for 4 and 6. Methods 0 and 2 need none.
    if (method == 1)
      m_executor->setNewtonExtra();
    else if (method == 3 || method == 5)
      m_executor->setBFGSExtra();
    else if (method == 4 || method == 6)
      m_executor->setLBFGSExtra(param.historySize);
    return true;
  }

  std::unique_ptr<Executor<Obj>> m_executor;
  int m_iterations = 0;
};

}  // namespace ZFN_KIB

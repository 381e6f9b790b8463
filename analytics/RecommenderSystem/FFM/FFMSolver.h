// Fitting of a field-aware factorization machine by AdaGrad steps over
// shuffled rows: an optional validation split (the first floor(n x
// TRAIN_RATIO) shuffled rows train), a convergence test over the training
// losses, early stopping on the validation loss (the best model is kept) and
// an optional retraining over all rows.
#pragma once

#include <vector>

#include "RecommenderSystem/FFM/FFMModel.h"

namespace ZFN_KIB {
namespace ffm {

struct Problem {
  const SparseRows* rows = nullptr;
  const qtk::vector<double>* labels = nullptr;
  const qtk::vector<double>* scales = nullptr;  // empty without NORMALISE
};

// A solver over a problem and its arguments: init() sizes and draws the
// coefficient set, solve() fits it; getLoss(0, 1, 2) the training,
// validation and final losses.
class Solver {
public:
  // The coefficients, the step sums and the epochs' scratch live in `allocator`.
  Solver(const Problem& problem, const LArgs& args, qtk::allocator& allocator)
      : m_allocator(allocator), m_problem(problem), m_args(args), m_w(allocator) {}
  virtual ~Solver() = default;
  virtual double getLoss(std::size_t n) const = 0;
  virtual bool solve() = 0;
  // Sizes the coefficient set and draws the latent values.
  virtual void init();
  const Coeffs& coeffs() const noexcept { return m_w; }
  std::size_t iteration() const noexcept { return m_iteration; }

protected:
  qtk::allocator& m_allocator;
  Problem m_problem;
  LArgs m_args;
  std::size_t m_iteration = 0;
  Coeffs m_w;
};

// AdaGrad steps over shuffled rows with the objective of the task.
class SGD final : public Solver {
public:
  using Solver::Solver;
  // 0 training loss, 1 validation loss, 2 final (retraining) loss.
  double getLoss(std::size_t n) const override;
  bool solve() override;

private:
  template <class Obj>
  bool solveWith(const Obj& objective);
  template <class Obj>
  double singleIter(const Obj& objective, Coeffs& acc, const qtk::vector<std::size_t>& index, std::size_t first,
                    std::size_t last, bool update);

  double m_trainLoss = 0.0;
  double m_validationLoss = 0.0;
  double m_finalLoss = 0.0;
};

}  // namespace ffm
}  // namespace ZFN_KIB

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

class SGD {
public:
  // The coefficients, the step sums and the epochs' scratch live in `allocator`.
  SGD(const Problem& problem, const LArgs& args, qtk::allocator& allocator)
      : m_allocator(allocator), m_problem(problem), m_args(args), m_w(allocator) {}
  // Sizes the coefficient set and draws the latent values.
  void init();
  bool solve();
  // 0 training loss, 1 validation loss, 2 final (retraining) loss.
  double getLoss(std::size_t n) const;
  const Coeffs& coeffs() const noexcept { return m_w; }
  std::size_t iteration() const noexcept { return m_iteration; }

private:
  template <class Obj>
  bool solveWith();
  template <class Obj>
  double singleIter(Coeffs& acc, const qtk::vector<std::size_t>& index, std::size_t first, std::size_t last,
                    bool update);

  qtk::allocator& m_allocator;
  Problem m_problem;
  LArgs m_args;
  Coeffs m_w;
  std::size_t m_iteration = 0;
  double m_trainLoss = 0.0;
  double m_validationLoss = 0.0;
  double m_finalLoss = 0.0;
};

}  // namespace ffm
}  // namespace ZFN_KIB

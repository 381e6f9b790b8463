// Elastic-net least squares for the linear-regression trainer:
//   minimise (1 / 2n) |y - X b|^2 + lambda (alpha |b|_1 + (1 - alpha) / 2 |b|^2)
// on G = X'X / n and c = X'y / n (formed once), by cyclic coordinate descent
// in a shuffled order (the host's 48-bit generator, seed 4711, restarted for
// every pass) or by ADMM with over-relaxation 1.5. With an intercept the
// coordinate 0 is not penalised (coordinate descent keeps it at 0: the
// trainer hands over centred data). Iterations stop when the change of the
// iterate is below threshold (times its norm when that exceeds 1) or at
// maxIteration; the count goes to TRACE_KIB_TEST.
//
// Include Utilities/EigenCommon/EigenCommon.h first (this header needs Eigen).
#pragma once

#include <cstdint>

#include <Eigen/Core>

#include "Utilities/Matrix/DSMatrix.h"

namespace ZFN_KIB::MLR {

struct MLRENetSettings {
  double lambda = 0.0;
  double alpha = 1.0;
  int maxIteration = 100000;
  double threshold = 1e-5;
  double rho = 1.8;
  bool noIntercept = false;
  std::uint32_t threads = 1;
};

class MLRENetRegularizer {
public:
  static Eigen::VectorXd cdSolver(const dense_sparse_matrix::DSMatrix& X, const Eigen::Ref<const Eigen::VectorXd>& y,
                                  const MLRENetSettings& settings, qtk::allocator& allocator);
  static Eigen::VectorXd admmSolver(const dense_sparse_matrix::DSMatrix& X, const Eigen::Ref<const Eigen::VectorXd>& y,
                                    const MLRENetSettings& settings, qtk::allocator& allocator);
};

}  // namespace ZFN_KIB::MLR

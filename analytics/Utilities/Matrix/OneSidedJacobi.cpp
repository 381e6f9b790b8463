#include "Utilities/EigenCommon/EigenCommon.h"

#include "Utilities/Matrix/OneSidedJacobi.h"

#include <cmath>
#include <cstdint>

#include "services/kibCancel.h"

namespace ZFN_KIB::eigen_decomp {

namespace {

constexpr int kMostSweeps = 80;

// x <- c x - s y, y <- s x + c y
void rotate(double* x, double* y, Eigen::Index n, double c, double s) {
  for (Eigen::Index i = 0; i < n; ++i) {
    const double a = x[i], b = y[i];
    x[i] = c * a - s * b;
    y[i] = s * a + c * b;
  }
}

}  // namespace

bool oneSidedJacobi(Eigen::Ref<Eigen::MatrixXd> W, Eigen::Ref<Eigen::MatrixXd> V, Eigen::Ref<Eigen::VectorXd> s) {
  const Eigen::Index n = W.rows(), p = W.cols(), m = V.rows();
  const double eps = Eigen::NumTraits<double>::epsilon();
  // squared column norms, computed at the start of each sweep and carried
  // through its rotations: a rotation by t that makes columns i and j
  // orthogonal changes them by -t g and +t g (g their product)
  auto& norms = s;
  KibCancelCounter cancel(std::uint64_t{1} << 25);
  bool converged = false;
  for (int sweep = 0; sweep < kMostSweeps && !converged; ++sweep) {
    kibPollCancel();
    for (Eigen::Index j = 0; j < p; ++j) norms(j) = W.col(j).squaredNorm();
    converged = true;
    for (Eigen::Index i = 0; i + 1 < p; ++i) {
      for (Eigen::Index j = i + 1; j < p; ++j) {
        cancel.add(static_cast<std::uint64_t>(n));
        const double a = norms(i), b = norms(j);
        if (a == 0.0 || b == 0.0) continue;
        const double g = W.col(i).dot(W.col(j));
        if (!(std::abs(g) > eps * std::sqrt(a) * std::sqrt(b))) continue;
        converged = false;
        // the rotation [c s; -s c] with t = s / c the root of smaller
        // magnitude of t^2 + 2 z t - 1 = 0, z = (b - a) / (2 g), which makes
        // the rotated columns' product c s (a - b) + (c^2 - s^2) g zero
        const double z = (b - a) / (2.0 * g);
        const double t = (z >= 0.0 ? 1.0 : -1.0) / (std::abs(z) + std::hypot(1.0, z));
        const double c = 1.0 / std::sqrt(1.0 + t * t), sn = c * t;
        cancel.add(static_cast<std::uint64_t>(4 * n + 4 * m));
        rotate(W.col(i).data(), W.col(j).data(), n, c, sn);
        rotate(V.col(i).data(), V.col(j).data(), m, c, sn);
        norms(i) = a - t * g;
        norms(j) = b + t * g;
      }
    }
  }
  for (Eigen::Index j = 0; j < p; ++j) s(j) = W.col(j).norm();
  return converged;
}

}  // namespace ZFN_KIB::eigen_decomp

/*
 * Builds the weighted Hessian of the averaged logistic loss from the given probabilities, adds the
 * ridge, solves against the state's gradient and stores the negated solution as the direction.
 * current.newtonWork is both the switch for this work and the buffer that holds the solution. The
 * probabilities and current.gradient must belong to the same point, since neither is recomputed
 * here.
 */
#include "Utilities/EigenCommon/EigenCommon.h"

#include "Utilities/Optimization/NewtonLogistic.h"

#include <string>

#include <Eigen/Cholesky>
#include <qtk/allocator.h>

#include "Utilities/Matrix/DSMatrix.h"
#include "services/kibCommonFunction.h"

namespace ZFN_KIB {

bool newtonLogisticDirection(const dense_sparse_matrix::DSMatrix& X, const double* probabilities, std::uint64_t N,
                             double lambda, double alpha, std::uint32_t threads, State& current,
                             std::vector<double>* weights, qtk::allocator* allocator) {
  const std::size_t n = current.dimension;
  if (!current.newtonWork.empty()) {
    const Eigen::Index rows = X.rows();
    // the Hessian of every coefficient pair (a level of a categorical column
    // is a coefficient of its own) and its factor, asked for before they
    // are made
    const long double p = static_cast<long double>(X.cols());
    // Two p by p matrices of 8-byte doubles take 16 p^2 bytes: 1000 coefficients ask for 16 MB.
    kibRequireMemory(allocator ? *allocator : qtk::allocator::global_allocator(), 16.0L * p * p,
                     "the Newton step's Hessian of " + std::to_string(X.cols()) + " coefficients");
    // the row weights in the call's allocator when given
    qtk::vector<double> wStore(
        static_cast<std::size_t>(rows), 0.0,
        qtk::stl_allocator<double>(allocator ? *allocator : qtk::allocator::adaptor_allocator()));
    Eigen::Map<Eigen::VectorXd> w(wStore.data(), rows);
    for (Eigen::Index i = 0; i < rows; ++i) w[i] = probabilities[i] * (1.0 - probabilities[i]);
    if (weights != nullptr) weights->assign(w.data(), w.data() + rows);
    Eigen::MatrixXd H;
    dense_sparse_matrix::DSMatrix::matrixProductATWA(X, w, H, allocator, threads);
    // Averaging comes before the ridge, so that lambda is not divided by N.
    H /= static_cast<double>(N);
    for (Eigen::Index k = 1; k < H.rows(); ++k) H(k, k) += (1.0 - alpha) * lambda;
    Eigen::Map<Eigen::VectorXd> u(current.newtonWork.data(), static_cast<Eigen::Index>(current.newtonWork.size()));
    u = Eigen::Map<const Eigen::VectorXd>(current.gradient.data(), u.size());
    const Eigen::LDLT<Eigen::MatrixXd, Eigen::Lower> ldlt(H);
    // u is a view of newtonWork, so the solution lands there; eval() completes it in a temporary
    // before its own right-hand side is overwritten.
    u = ldlt.solve(u).eval();
  }
  current.direction.resize(n);
  for (std::size_t i = 0; i < n && i < current.newtonWork.size(); ++i) current.direction[i] = -current.newtonWork[i];
  return true;
}

}  // namespace ZFN_KIB

// Multi-class logistic regression with an elastic-net penalty by cyclic
// coordinate descent (METHOD 1): class after class, a Newton step on the
// softmax likelihood whose penalised quadratic model is solved by coordinate
// sweeps with soft thresholding, secured by a backtracking line search.
// Every class has its own coefficient column (no reference class); the
// intercepts are not penalised. Minimises
//   -(1/n) sum_i log P(i, y_i) + sum_k [ lambda (1 - alpha)/2 |B_k|^2 + lambda alpha |B_k|_1 ]
// (norms over the rows but the intercept).
//
// Sound where plain updates would divide by zero: a class no row (or every
// row) carries starts from the log-odds of a frequency of half a row; a
// coordinate whose curvature and ridge weight are both 0 (a zero column at
// alpha 1 or lambda 0) stays 0; an intercept with zero curvature keeps its
// value; rows of the exponentials are rescaled before they overflow.
//
// Include Utilities/EigenCommon/EigenCommon.h first (this header needs Eigen).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <Eigen/Core>

#include "Classification/LogisticRegressionMultipleClass/MCLRRecords.h"

namespace ZFN_KIB {
namespace mclr {

// The line search of a Newton step: trial() tests the current step (true:
// accepted); halve() halves it. At most 10 halvings: after the 10th the
// search ends without a further trial. Returns whether a trial accepted.
// stop() ends the search at once, unaccepted (a step too small to move).
template <class Stop, class Trial, class Halve>
bool backtrackingLineSearch(Stop&& stop, Trial&& trial, Halve&& halve) {
  for (int halvings = 0;;) {
    if (stop()) return false;
    if (trial()) return true;
    halve();
    if (++halvings == 10) return false;
  }
}

struct MCLREnet {
  // coefficients: p K values, entry k p + j coefficient j of class number
  // k + 1; iterations: Newton steps of all classes together.
  static void coordinate_descent(const dense_sparse_matrix::DSMatrix& X, std::span<const std::int32_t> y,
                                 const MCLRArgs& args, double lambda, double alpha, std::vector<double>& coefficients,
                                 std::int32_t& iterations, double& objective, qtk::allocator& allocator);
  // One-hot n x max(y).
  static void y2Y(std::span<const std::int32_t> y, Eigen::MatrixXd& Y);
  // The penalised objective of B (p x K) on X, y.
  static double calcObj(const dense_sparse_matrix::DSMatrix& X, std::span<const std::int32_t> y,
                        const Eigen::MatrixXd& B, double lambda, double alpha, std::uint32_t threads,
                        qtk::allocator& allocator);
};

}  // namespace mclr
}  // namespace ZFN_KIB

// The objective of the optimizer-based logistic-regression methods: the mean
// negative log-likelihood of 0/1 labels plus the ridge part
// 0.5 lambda (1 - alpha) |b_1..|^2 (the intercept is not penalised), with
// its gradient and the Newton direction. A value is z = X b (the matrix
// layer's product), then the loss sum with the probabilities, which the
// gradient X'(p - y) asked for next at the same point reuses. The loss
// kernel calculateLogExpByParallel is shared with the distributed worker.
//
// Include Utilities/EigenCommon/EigenCommon.h first (this header needs Eigen).
#pragma once

#include <cstdint>

#include <Eigen/Core>

#include "Utilities/Matrix/DSMatrix.h"
#include "Utilities/Optimization/LogisticLoss.h"
#include "Utilities/Optimization/State.h"

namespace ZFN_KIB {
namespace LOGR {

class ObjectFunction {
public:
  ObjectFunction(const dense_sparse_matrix::DSMatrix& X, const Eigen::Ref<const Eigen::VectorXd>& y,
                 std::uint32_t threads, qtk::allocator& allocator, double lambda, double alpha);

  // value(b) into s.value; keeps z and the probabilities.
  void updateObjective(State& s);
  // Gradient at s.point from the probabilities of the updateObjective made
  // at the same point.
  int updateGradient(State& s);
  // Newton direction from the last probabilities.
  bool newtonDirection(State& s);

  // Total logistic loss sum_i log(1 + e^z_i) - y_i z_i in its stable form;
  // w receives sigma(z_i) when wantProbabilities, else exp(-|z_i|). Rows
  // are summed serially below 100000 rows or with one thread, otherwise in
  // host jobs over 128-row chunks, the jobs and their partial sums made in
  // `allocator` (the caller's).
  static double calculateLogExpByParallel(const Eigen::Ref<const Eigen::VectorXd>& z,
                                          const Eigen::Ref<const Eigen::VectorXd>& y, std::uint32_t threads,
                                          qtk::allocator& allocator, Eigen::Ref<Eigen::VectorXd> w,
                                          bool wantProbabilities);

  // Loss of one row and sigma(z) (or exp(-|z|)).
  static double rowLoss(double z, double y, bool wantProbability, double& w) {
    return logisticRowLoss(z, y, wantProbability, w);
  }

private:
  using WorkVector = Eigen::Map<Eigen::VectorXd, Eigen::Aligned16>;
  // A work vector of n zeros in the store's memory.
  static WorkVector bind(OptimVector& store, Eigen::Index n);

  const dense_sparse_matrix::DSMatrix& m_X;
  Eigen::Ref<const Eigen::VectorXd> m_y;
  std::uint32_t m_threads;
  qtk::allocator& m_allocator;
  double m_lambda;
  double m_alpha;
  // the work vectors of an evaluation, held by the fit's allocator
  OptimVector m_linearStore, m_probabilityStore, m_gradientStore;
  WorkVector m_linearPredictor;  // z = X b of the last value
  WorkVector m_probabilities;    // sigma(z) of the last value
  WorkVector m_gradient;         // X'(p - y)
};

}  // namespace LOGR
}  // namespace ZFN_KIB

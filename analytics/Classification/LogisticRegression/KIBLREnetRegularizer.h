// Solvers of elastic-net penalised binary logistic regression over the
// design matrix X (column 0 the intercept):
//   F(b) = mean logistic loss + lambda alpha sum_{j>=1} |b_j|
//          + lambda (1 - alpha) / 2 sum_{j>=1} b_j^2
// - coordinateDesc: IRLS outer steps, coordinate passes over a screened
//   strong set and the active set, a damped outer step (labels 0/1);
// - coordinateDesc_PreCompute: the same scheme over the weighted Gram
//   matrix X'WX/n of each outer step (labels 0/1);
// - lrPGDSolver: accelerated proximal gradient with backtracking and
//   momentum restarts (labels -1/+1).
// Each call starts from the null model (proximal gradient: from zero). At
// the iteration limit every solver returns its last iterate; the iteration
// count then equals the limit.
//
// Include Utilities/EigenCommon/EigenCommon.h first (this header needs Eigen).
#pragma once

#include <cstdint>
#include <vector>

#include <Eigen/Core>
#include <qtk/containers.h>

#include "Utilities/Matrix/DSMatrix.h"

namespace ZFN_KIB {
namespace LOGR {

class ENetRegularizer {
public:
  using DSMatrix = dense_sparse_matrix::DSMatrix;

  // Results of the active-set solver: intercept, then one coefficient per
  // active feature (activeFeatures gives its 0-based feature index, in
  // activation order); activePositions[k] = 1 + position of feature k in
  // activeFeatures, 0 when it never became active.
  // Its lists are taken from the allocator it is made over.
  struct ActiveSetResult {
    explicit ActiveSetResult(qtk::allocator& a)
        : coefficients(qtk::stl_allocator<double>(a)),
          activeFeatures(qtk::stl_allocator<std::uint64_t>(a)),
          activePositions(qtk::stl_allocator<std::uint64_t>(a)) {}
    double intercept = 0;
    qtk::vector<double> coefficients;
    qtk::vector<std::uint64_t> activeFeatures;
    qtk::vector<std::uint64_t> activePositions;
    std::uint64_t activeCount = 0;
    double nullDeviance = 0;
    std::uint64_t iterations = 0;
  };

  // include[k] = 0 keeps feature k out; w is the weight of every row.
  static void coordinateDesc(double alpha, std::uint64_t n, std::uint64_t p, const DSMatrix& X,
                             const Eigen::Ref<const Eigen::VectorXd>& y, double w,
                             const qtk::vector<std::uint64_t>& include, double lambda, double threshold,
                             std::uint64_t maxIteration, ActiveSetResult& result, std::uint64_t threads,
                             qtk::allocator& allocator);

  static void coordinateDesc_PreCompute(double alpha, std::uint64_t n, std::uint64_t p, const DSMatrix& X,
                                        const Eigen::Ref<const Eigen::VectorXd>& y, double lambda, double threshold,
                                        std::uint64_t maxIteration, qtk::vector<double>& coefficients,
                                        std::uint64_t& iterations, std::uint64_t threads, qtk::allocator& allocator);

  static void lrPGDSolver(const DSMatrix& X, const Eigen::Ref<const Eigen::VectorXd>& y, double lambda, double alpha,
                          std::uint64_t maxIteration, std::int32_t threads, std::uint64_t& iterations,
                          qtk::vector<double>& coefficients, double tolerance, qtk::allocator& allocator);

  // (1/n) sum log(1 + e^{-y eta}) + lambda (1 - alpha) / 2 sum_{j>=1} b_j^2.
  static double fvalue(const Eigen::VectorXd& eta, const Eigen::Ref<const Eigen::VectorXd>& y, const Eigen::VectorXd& b,
                       double lambda, double alpha);
  // Soft-thresholding by t of entries 1.., entry 0 copied.
  static void threshold(const Eigen::VectorXd& in, double t, Eigen::VectorXd& out);
  // X'v / n + lambda (1 - alpha) b (entry 0 without the ridge part).
  static void gradcal(const DSMatrix& X, const Eigen::VectorXd& v, const Eigen::VectorXd& b, double lambda,
                      double alpha, std::uint32_t threads, qtk::allocator& allocator, Eigen::VectorXd& out);
};

// Most backtracking trials of one proximal-gradient iteration of the
// scale-out fits; L has grown by 1.1^200 (about 2e8) by then and the trial
// point is kept.
inline constexpr int kProximalBacktrackLimit = 200;

}  // namespace LOGR
}  // namespace ZFN_KIB

// The softmax objective of the quasi-Newton path (METHOD 0): the mean
// negative log-likelihood of the K classes plus 0.5 lambda times the squared
// norm of every coefficient but the intercepts. The iterate x holds W
// (P x (K - 1), column after column: x[j P + k] is coefficient k of class
// code j); the class of code K - 1 is the reference with score 0.
//
// updateObjective forms the scores M = X W with the design matrix's product
// (its own jobs, on the training thread count), the probabilities P of the
// softmax of each row of (M, 0) (the likelihood step, below) and the value
// -(1/n) sum_i ln P[i, y_i - 1] plus the penalty; a probability that
// underflows to 0 for a row's own class makes the value +inf.
// updateGradient takes the P of the last updateObjective (the optimizer
// evaluates a point's value before its gradient): G = X' (P - Y) over the
// first K - 1 columns, with the design matrix's transposed product (its own
// jobs), divided by n, plus lambda W below the intercept row. M, P, the
// indicator matrix Y and the residuals are sized once in the allocator; G
// (P x (K - 1)) is made per call.
//
// Include Utilities/EigenCommon/EigenCommon.h first (this header needs Eigen).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <Eigen/Core>

#include "Utilities/Matrix/DSMatrix.h"
#include "Utilities/Optimization/State.h"

namespace ZFN_KIB {
namespace mclr {

inline constexpr std::uint32_t kLikelihoodChunk = 128;

// Number of 128-row chunks of n rows.
inline std::uint32_t likelihoodChunkCount(std::uint32_t n) { return (n + kLikelihoodChunk - 1) / kLikelihoodChunk; }
// Whether n rows of K classes are evaluated on the calling thread.
inline bool likelihoodInline(std::uint32_t n, std::uint32_t K, std::uint32_t threads) {
  return threads <= 1 || static_cast<std::uint64_t>(n) * (K > 0 ? K - 1 : 0) <= 99999;
}

// The likelihood step: P (n x K) = the softmax of each row of the scores S
// (n x (K - 1)) with the reference's 0 appended. Inline when
// likelihoodInline says so, else one "calculate likelihood" job per thread,
// each claiming 128-row chunks. The row's largest score is taken with the
// reference's 0 among them, so that no exponential overflows. Returns
// -sum_i ln P[i, y_i - 1] over the rows, added chunk by chunk in row order
// (y: class numbers 1..K; null: no sum).
double softmaxRows(const Eigen::MatrixXd& S, const std::int32_t* y, Eigen::MatrixXd& P, std::uint32_t threads,
                   qtk::allocator& allocator);
// The same into caller memory (e.g. a work matrix of a named allocator): P
// must be n x K.
double softmaxRows(const Eigen::Ref<const Eigen::MatrixXd>& S, const std::int32_t* y, Eigen::Ref<Eigen::MatrixXd> P,
                   std::uint32_t threads, qtk::allocator& allocator);

class MCLRObjectiveFunction {
public:
  MCLRObjectiveFunction(const dense_sparse_matrix::DSMatrix& X, std::span<const std::int32_t> y, std::uint32_t K,
                        double lambda, std::uint32_t threads, qtk::allocator& allocator);
  void updateObjective(State& s);
  int updateGradient(State& s);

private:
  const dense_sparse_matrix::DSMatrix& m_X;
  std::span<const std::int32_t> m_y;
  std::uint32_t m_K, m_P, m_n;
  double m_lambda;
  std::uint32_t m_threads;
  qtk::allocator& m_allocator;
  // The work matrices over one block of the allocator.
  qtk::vector<double> m_store;
  Eigen::Map<Eigen::MatrixXd> m_Y{nullptr, 0, 0};   // n x K indicators of the rows' classes
  Eigen::Map<Eigen::MatrixXd> m_Pr{nullptr, 0, 0};  // n x K probabilities of the last updateObjective
  Eigen::Map<Eigen::MatrixXd> m_M{nullptr, 0, 0};   // n x (K - 1) scores of the last updateObjective
  Eigen::Map<Eigen::MatrixXd> m_R{nullptr, 0, 0};   // n x (K - 1) residuals of the last updateGradient
};

}  // namespace mclr
}  // namespace ZFN_KIB

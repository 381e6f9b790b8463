// The softmax objective of the quasi-Newton path (METHOD 0): the mean
// negative log-likelihood of the K classes plus 0.5 lambda times the squared
// norm of every coefficient but the intercepts. The iterate x holds W
// (P x (K - 1), column after column: x[j P + k] is coefficient k of class
// code j); the class of code K - 1 is the reference with score 0.
//
// Row terms are the log-sum-exp of the row's scores (the reference's 0
// included) minus the score of the row's class, so a row whose own class is
// far off adds a large finite term instead of the log of an underflowed
// probability. Rows run inline when the thread count is 1 or n (K - 1) is at
// most 99,999, otherwise in 128-row chunks claimed by host jobs; the chunks'
// partial sums are added in chunk order, so any thread count gives the same
// value.
//
// Include Utilities/EigenCommon/EigenCommon.h first (this header needs Eigen).
#pragma once

#include <cstdint>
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

// P (n x K) = softmax of the scores S (n x (K - 1)) with the reference's 0
// appended; returns sum_i (log-sum-exp_i - score of class y_i - 1) over the
// rows (y: class numbers 1..K; null: no sum).
double softmaxRows(const Eigen::MatrixXd& S, const std::int32_t* y, Eigen::MatrixXd& P, std::uint32_t threads,
                   qtk::allocator& allocator);

class MCLRObjectiveFunction {
public:
  MCLRObjectiveFunction(const dense_sparse_matrix::DSMatrix& X, const std::vector<std::int32_t>& y, std::uint32_t K,
                        double lambda, std::uint32_t threads, qtk::allocator& allocator);
  void updateObjective(State& s);
  int updateGradient(State& s);

private:
  const dense_sparse_matrix::DSMatrix& m_X;
  const std::vector<std::int32_t>& m_y;
  std::uint32_t m_K, m_P, m_n;
  double m_lambda;
  std::uint32_t m_threads;
  qtk::allocator& m_allocator;
  Eigen::MatrixXd m_M;   // scores X W
  Eigen::MatrixXd m_Pr;  // probabilities
};

}  // namespace mclr
}  // namespace ZFN_KIB

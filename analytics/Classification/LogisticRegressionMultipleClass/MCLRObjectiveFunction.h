// The softmax objective of the quasi-Newton path (METHOD 0): the mean
// negative log-likelihood of the K classes plus 0.5 lambda times the squared
// norm of every coefficient but the intercepts. The iterate x holds W
// (P x (K - 1), column after column: x[j P + k] is coefficient k of class
// code j); the class of code K - 1 is the reference with score 0.
//
// Row terms are the log-sum-exp of the row's scores (the reference's 0
// included) minus the score of the row's class, so a row whose own class is
// far off adds a large finite term instead of the log of an underflowed
// probability. The value and the gradient come from one pass over the rows
// in 128-row chunks: each chunk's scores X W, their softmax, its
// log-likelihood term and its share (P - Y)' X of the gradient are formed
// while the chunk's rows are in cache. Consecutive chunks form runs (at most
// kLikelihoodRuns of them, fixed by n alone); rows run inline when the
// thread count is 1 or n (K - 1) is at most 99,999, otherwise the runs are
// claimed by host jobs. The chunks' likelihood terms are added in chunk
// order and the runs' gradient shares in run order, so any thread count
// gives the same value and gradient. On CPUs with AVX2 and FMA the scores,
// the softmax (four rows at a time, the chunk's log terms as the logs of
// products of 32 rows' totals) and the gradient shares run in vector code.
// updateGradient takes the gradient of the pass at the same point (and
// makes the pass when the point is another).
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
inline constexpr std::uint32_t kLikelihoodRuns = 256;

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
  // The likelihood sum and the gradient sum (P - Y)' X at point.
  void pass(const OptimVector& point);

  const dense_sparse_matrix::DSMatrix& m_X;
  const std::vector<std::int32_t>& m_y;
  std::uint32_t m_K, m_P, m_n;
  double m_lambda;
  std::uint32_t m_threads;
  qtk::allocator& m_allocator;
  dense_sparse_matrix::DSMatrix::SparseRow m_sparseRows;  // X's sparse part by row
  std::uint32_t m_chunks, m_chunksPerRun, m_runs;
  // the pass's sums, from the allocator like the optimizer's state
  OptimVector m_chunkLoss;    // one per chunk
  OptimVector m_runGradient;  // P x (K - 1) per run
  OptimVector m_passPoint;    // the point of the last pass
  double m_loss = 0;          // its likelihood sum
  OptimVector m_gradientSum;  // its (P - Y)' X
  bool m_passed = false;
};

}  // namespace mclr
}  // namespace ZFN_KIB

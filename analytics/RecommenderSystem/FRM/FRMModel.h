// The factorized regression model: a second-order factorization machine
// over the union of a sample's interaction, user and item features,
//   y = b + sum_j w_j x_j + 1/2 sum_f [(sum_j V_jf x_j)^2 - sum_j V_jf^2 x_j^2],
// trained by stochastic gradient descent (plain, momentum, Nesterov or
// AdaGrad) on the squared error with L2 penalties. A parallel epoch lets
// its jobs update the shared parameters without locks (lock-free SGD);
// every shared element is then read and written as a relaxed atomic, so a
// lost update is possible but no access is a data race.
#pragma once

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include <qtk/allocator.h>
#include <qtk/containers.h>

#include "RecommenderSystem/FRM/FRMData.h"
#include "RecommenderSystem/FRM/FRMModelParameter.h"

namespace ZFN_KIB {

class FRMModel {
public:
  static constexpr double kUnset = std::numeric_limits<double>::max();
  // Sample positions of the data, and per-sample scores.
  using Rows = qtk::vector<std::uint64_t>;
  using Scores = qtk::vector<double>;

  // Training construction over the data (which must outlive the model);
  // the weights, factors and solver state live in `allocator`.
  FRMModel(const FRMData& data, const FRMModelParameter& parameters, qtk::allocator& allocator);
  // Scoring construction from the stored columns: weights wR, wU, wV and
  // factors VR, VU, VV row by row, kept in `allocator`; the model error
  // when a size disagrees.
  FRMModel(double bias, const qtk::vector<double>& weights, const qtk::vector<double>& factors, std::uint64_t nR,
           std::uint64_t nU, std::uint64_t nV, std::int32_t k, qtk::allocator& allocator);

  // Score of one sample; `sum` (k elements) receives the sum of its scaled
  // factor rows.
  double predict(const FRMData& data, std::uint64_t sample, double* sum) const;
  // Scores of the listed samples, element i for rows[i]; the scores, the
  // jobs and their scratch rows are taken from `allocator`.
  Scores predictCore(const FRMData& data, const Rows& rows, std::uint32_t threads, qtk::allocator& allocator) const;
  Scores predict(const FRMData& data, std::uint32_t threads, qtk::allocator& allocator) const;

  // Trains on the listed samples (permuted during training, sorted on
  // return). A cancel request raises the cancel error. The pass's scratch
  // rows and error sums are taken from the model's allocator once and kept
  // for the later runs of the model.
  void trainCore_(Rows& rows, double stepSize, std::uint32_t threads, bool trace, bool stopOnCancel);
  // The step size: LEARNING_RATE when set, else the best of the trials
  // s0, s0/2, ... on a sample (a non-finite cost ranks below every finite one).
  double pretuneStepsize(const Rows& rows, std::uint32_t threads);
  // cost of a squared-error sum: sse + lw |w|^2 + lv |V|^2.
  double calculateCost(double sse) const;
  void suppressIterTrace() { m_trace = false; }

  const FRMModelParameter& parameters() const { return m_p; }
  double bias() const { return m_bias; }
  std::uint64_t nR() const { return m_nR; }
  std::uint64_t nU() const { return m_nU; }
  std::uint64_t nV() const { return m_nV; }
  std::int32_t k() const { return m_k; }
  // The stored columns: wR, wU, wV; VR, VU, VV row by row.
  const qtk::vector<double>& weightColumn() const { return m_w; }
  const qtk::vector<double>& factorColumn() const { return m_V; }
  std::uint32_t seed() const { return m_seed; }

  // Record of the last training run (in the model's allocator).
  std::int32_t stopReason = 0;  // 1 diverged, 3 iteration limit, 4 stop criterion
  std::uint32_t epochCount = 0;
  qtk::vector<double> costHistory, rmseHistory, stepHistory;
  double finalCost = kUnset, finalRmse = kUnset;
  // (step, final cost) of every trial of the last pre-tuning.
  qtk::vector<std::pair<double, double>> pretuneTrials;

private:
  template <class Access>
  double score(const FRMData& data, std::uint64_t sample, double* sum, bool lookAhead) const;
  template <class Access>
  double update(const FRMData& data, std::uint64_t sample, double eta, double* sum);
  template <class Access>
  double runPass(const Rows& rows, double eta, std::uint32_t threads);

  const FRMData* m_data = nullptr;
  qtk::allocator* m_allocator = nullptr;  // the model's, also of its prediction and update jobs
  FRMModelParameter m_p;
  double m_bias = 0;
  std::uint64_t m_nR = 0, m_nU = 0, m_nV = 0;
  std::int32_t m_k = 0;
  // Weights (nR + nU + nV) and factors ((nR + nU + nV) x k, row-major) of
  // the three blocks one after the other; solver state alike.
  qtk::vector<double> m_w, m_V, m_aw, m_aV;
  // A pass's work: k scratch elements, then one error sum, per job.
  qtk::vector<double> m_work;
  std::uint32_t m_seed = 0;
  bool m_trace = true;
};

}  // namespace ZFN_KIB

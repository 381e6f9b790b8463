/*
 * Lays out the parameters of a factorization machine and turns them into scores. Both constructors
 * store the weights and factor rows as interaction, user and item blocks one after the other, and
 * scoring finds a feature by its block's offset plus its column. The scoring of many samples goes
 * through predictCore, whose jobs draw sample positions from a shared cursor and call the
 * single-sample predict, which ends in score. That method reads the parameters without changing
 * them, so jobs share the model and need only a scratch row each.
 */
#include "RecommenderSystem/FRM/FRMModel.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>

#include <Basis/Timer.h>

#include "RecommenderSystem/FRM/FRMAccess.h"
#include "RecommenderSystem/FRM/FRMMetadata.h"
#include "Utilities/Matrix/ParallelRanges.h"
#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

namespace {

constexpr const char* kPredictJob = "ZFN_KIB::FRMModel::PredictJob";

// The low 32 bits of the host clock's time in nanoseconds.
std::uint32_t clockSeed() { return static_cast<std::uint32_t>(rte::timer::us() * 1000u); }

}  // namespace

FRMModel::FRMModel(const FRMData& data, const FRMModelParameter& parameters, qtk::allocator& allocator)
    : costHistory(qtk::stl_allocator<double>(allocator)),
      rmseHistory(qtk::stl_allocator<double>(allocator)),
      stepHistory(qtk::stl_allocator<double>(allocator)),
      pretuneTrials(qtk::stl_allocator<std::pair<double, double>>(allocator)),
      m_data(&data),
      m_allocator(&allocator),
      m_p(parameters),
      m_nR(data.interactionFeatures.cols),
      m_nU(data.userFeatures.cols),
      m_nV(data.itemFeatures.cols),
      m_k(parameters.factorNumber),
      m_w(qtk::stl_allocator<double>(allocator)),
      m_V(qtk::stl_allocator<double>(allocator)),
      m_aw(qtk::stl_allocator<double>(allocator)),
      m_aV(qtk::stl_allocator<double>(allocator)),
      m_work(qtk::stl_allocator<double>(allocator)) {
  const std::uint64_t n = m_nR + m_nU + m_nV;
  // Each feature owns one weight and k factors, 8 bytes apiece, and every method but 0 doubles
  // this for its solver state. With 1000 features and k = 8 that is 72000 bytes for method 0 and
  // 144000 otherwise. The long double arithmetic keeps the product from wrapping, and the request
  // is made before the arrays grow.
  kibRequireMemory(allocator, (m_p.method != 0 ? 16.0L : 8.0L) * n * (m_k + 1.0L),
                   "FACTOR_NUMBER " + std::to_string(m_k) + " over " + std::to_string(n) + " features");
  m_w.assign(n, 0.0);
  m_V.assign(n * static_cast<std::uint64_t>(m_k), 0.0);
  m_seed = parameters.seed != 0 ? static_cast<std::uint32_t>(parameters.seed) : clockSeed();
  // Method 0 leaves the state arrays empty, so score may be asked to look ahead only under another
  // method.
  if (m_p.method != 0) {
    m_aw.assign(m_w.size(), 0.0);
    m_aV.assign(m_V.size(), 0.0);
  }
}

// The model keeps its own copy of both columns but no training data and only default settings, so
// it serves scoring without look-ahead. Sizes are compared before anything is copied.
FRMModel::FRMModel(double bias, const qtk::vector<double>& weights, const qtk::vector<double>& factors,
                   std::uint64_t nR, std::uint64_t nU, std::uint64_t nV, std::int32_t k, qtk::allocator& allocator)
    : costHistory(qtk::stl_allocator<double>(allocator)),
      rmseHistory(qtk::stl_allocator<double>(allocator)),
      stepHistory(qtk::stl_allocator<double>(allocator)),
      pretuneTrials(qtk::stl_allocator<std::pair<double, double>>(allocator)),
      m_allocator(&allocator),
      m_bias(bias),
      m_nR(nR),
      m_nU(nU),
      m_nV(nV),
      m_k(k),
      m_w(qtk::stl_allocator<double>(allocator)),
      m_V(qtk::stl_allocator<double>(allocator)),
      m_aw(qtk::stl_allocator<double>(allocator)),
      m_aV(qtk::stl_allocator<double>(allocator)),
      m_work(qtk::stl_allocator<double>(allocator)) {
  const std::uint64_t n = nR + nU + nV;
  if (weights.size() != n)
    frmFail("weight column is inconsistent with the model metadata, column size: " + std::to_string(weights.size()) +
            ", expected: " + std::to_string(n));
  // A negative k counts as 0 here so that the cast cannot wrap into a huge product; the next test
  // still rejects it. A k of 0 with an empty factor column is accepted.
  const std::uint64_t nk = n * static_cast<std::uint64_t>(k < 0 ? 0 : k);
  if (k < 0 || factors.size() != nk)
    frmFail("factor column is inconsistent with the model metadata, column size: " + std::to_string(factors.size()) +
            ", expected: " + std::to_string(nk));
  m_w.assign(weights.begin(), weights.end());
  m_V.assign(factors.begin(), factors.end());
  m_seed = clockSeed();
}

// The pairwise term comes from running totals instead of a loop over pairs, so the cost grows with
// entries times k. For two features with x = 1 and single factors 2 and 3, sum is 5, q is 4 + 9 =
// 13, and 0.5 * (25 - 13) = 6, which is 2 * 3.
template <class Access>
double FRMModel::score(const FRMData& data, std::uint64_t sample, double* sum, bool lookAhead) const {
  const std::size_t k = static_cast<std::size_t>(m_k);
  std::fill(sum, sum + k, 0.0);
  double s = m_bias, q = 0;
  const double mu = m_p.momentum;
  auto block = [&](const FRMSparseRows& M, std::uint64_t row, std::uint64_t base) {
    for (std::uint64_t e = M.offsets[row]; e < M.offsets[row + 1]; ++e) {
      // Column numbers are local to their block. With nR = 4 and nU = 3, item column 2 is global
      // feature 4 + 3 + 2 = 9.
      const std::uint64_t g = base + static_cast<std::uint64_t>(M.index[e]);
      const double x = M.value[e];
      double w = Access::load(m_w[g]);
      // Nesterov's look-ahead evaluates the model where the momentum alone would carry it: w = 1.0
      // with state 0.5 and momentum 0.9 is scored as 0.55.
      if (lookAhead) w -= mu * Access::load(m_aw[g]);
      s += w * x;
      const double* V = m_V.data() + g * k;
      const double* A = lookAhead ? m_aV.data() + g * k : nullptr;
      double qq = 0;
      for (std::size_t f = 0; f < k; ++f) {
        double v = Access::load(V[f]);
        if (lookAhead) v -= mu * Access::load(A[f]);
        const double t = v * x;
        qq += t * t;
        sum[f] += t;
      }
      q += qq;
    }
  };
  // This guards the row offsets; the user and item row arrays are then read at the same position
  // and must be as long as the interaction rows.
  if (sample >= data.interactionFeatures.rows()) frmFail("sample index outside the data: internal error");
  block(data.interactionFeatures, sample, 0);
  const std::int32_t u = data.userRowIndex[sample], v = data.itemRowIndex[sample];
  // Row -1 marks a sample without user features, which then contributes nothing from this block;
  // any other negative row is an error. The item block follows the same rule.
  if (u != -1 && m_nU > 0) {
    if (u < 0 || static_cast<std::uint64_t>(u) >= data.userFeatures.rows())
      frmFail("user row outside the data: internal error");
    block(data.userFeatures, static_cast<std::uint64_t>(u), m_nR);
  }
  if (v != -1 && m_nV > 0) {
    if (v < 0 || static_cast<std::uint64_t>(v) >= data.itemFeatures.rows())
      frmFail("item row outside the data: internal error");
    block(data.itemFeatures, static_cast<std::uint64_t>(v), m_nR + m_nU);
  }
  // The totals are squared only after all blocks have been added, since features of different
  // blocks also interact with each other.
  double ss = 0;
  for (std::size_t f = 0; f < k; ++f) ss += sum[f] * sum[f];
  return s + 0.5 * (ss - q);
}

double FRMModel::predict(const FRMData& data, std::uint64_t sample, double* sum) const {
  return score<FRMPlainAccess>(data, sample, sum, false);
}

FRMModel::Scores FRMModel::predictCore(const FRMData& data, const Rows& rows, std::uint32_t threads,
                                       qtk::allocator& allocator) const {
  Scores out(rows.size(), 0.0, qtk::stl_allocator<double>(allocator));
  // Never more jobs than rows: 3 rows and 8 threads give 3 jobs. A thread count of 0 counts as 1,
  // and an empty list returns an empty result.
  const std::uint64_t jobs = std::min<std::uint64_t>(rows.size(), std::max<std::uint32_t>(threads, 1));
  if (jobs == 0) return out;
  // The jobs' scratch rows, k elements each, taken once for the call.
  const std::size_t k = static_cast<std::size_t>(m_k);
  qtk::vector<double> scratch(jobs * k, 0.0, qtk::stl_allocator<double>(allocator));
  // min(rows, threads) jobs, a lone one too, take the positions one at a
  // time from the shared cursor.
  std::atomic<std::uint64_t> next{0};
  runRanges(jobs, jobs, RangeJobTexts{kPredictJob, fixedDetails(kPredictJob), nullptr, &allocator},
            [&](std::uint64_t, std::uint64_t, std::uint64_t job) {
              double* sum = scratch.data() + job * k;
              KibCancelCounter poll(std::uint64_t{1} << 16);
              // Each position is handed out once and its result is written by that job alone, so
              // the relaxed counter needs no further ordering. Jobs meeting long rows simply take
              // fewer of them.
              for (std::uint64_t i = next.fetch_add(1, std::memory_order_relaxed); i < rows.size();
                   i = next.fetch_add(1, std::memory_order_relaxed)) {
                // Charging k + 1 per sample makes the counter follow the arithmetic spent, not the
                // number of rows.
                poll.add(static_cast<std::uint64_t>(m_k) + 1);
                out[i] = predict(data, rows[i], sum);
              }
            });
  return out;
}

FRMModel::Scores FRMModel::predict(const FRMData& data, std::uint32_t threads, qtk::allocator& allocator) const {
  Rows rows(data.sampleCount(), 0, qtk::stl_allocator<std::uint64_t>(allocator));
  for (std::uint64_t i = 0; i < rows.size(); ++i) rows[i] = i;
  return predictCore(data, rows, threads, allocator);
}

// The bias carries no penalty. An infinite weight makes the cost non-finite even with a penalty of
// 0, because 0 times infinity is NaN.
double FRMModel::calculateCost(double sse) const {
  double w2 = 0, v2 = 0;
  for (double w : m_w) w2 += w * w;
  for (double v : m_V) v2 += v * v;
  return sse + m_p.linearRegularization * w2 + m_p.regularization * v2;
}

}  // namespace ZFN_KIB

namespace ZFN_KIB {
// The template's body lives in this source file, so a further access type needs its own
// instantiation here to be usable from other sources.
template double FRMModel::score<FRMPlainAccess>(const FRMData&, std::uint64_t, double*, bool) const;
template double FRMModel::score<FRMRelaxedAccess>(const FRMData&, std::uint64_t, double*, bool) const;
}  // namespace ZFN_KIB

/*
 * Computes the regularised training objective with its gradient and hands both to an L-BFGS
 * solver. Empirical counts are taken once at construction; each evaluation then recomputes
 * expected counts per job and merges them. Every count and weight is addressed as a feature's
 * block offset plus a position inside the block, so offsets, assignment maps and weight vector
 * must describe the same layout.
 */
#include "Classification/CRF/CRFTraining.h"

#include <algorithm>
#include <limits>

#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "Utilities/Matrix/ParallelRanges.h"
#include "Utilities/Optimization/Solver.h"

namespace ZFN_KIB {
namespace CRF {

// A running sum over block sizes: features with 3, 9 and 3 assignments give offsets 0, 3, 12 and
// 15, the last being the total weight count.
Offsets weightOffsets(const CRFMeta& meta, qtk::allocator& allocator) {
  Offsets offset(meta.featureCount + 1, 0, allocator);
  for (std::uint64_t f = 0; f < meta.featureCount; ++f)
    offset[f + 1] = offset[f] + meta.assignmentCount(meta.featureClique[f]);
  return offset;
}

CRFObjectiveFunction::CRFObjectiveFunction(const CRFMeta& meta, const CRFArgs& args, qtk::allocator& allocator)
    : m_meta(meta),
      m_args(args),
      m_allocator(allocator),
      m_offset(allocator),
      m_empirical(allocator),
      m_jobExpected(allocator),
      m_jobLogLikelihood(allocator) {
  // Maps, offsets and weight count must be set before the empirical counts, which index through
  // all three.
  m_maps = makeAssignmentMaps(meta.cliqueLabels, meta.classCount);
  m_offset = weightOffsets(meta, allocator);
  m_weightCount = m_offset.back();
  const std::uint64_t docs = meta.wordFeatures.size();
  const auto workers = static_cast<std::uint64_t>(std::max(1, getSysNumsCore()));
  // At least one job remains even without documents, so the per-job buffers are not empty.
  m_jobCount = std::max<std::uint64_t>(
      1, std::min({workers, static_cast<std::uint64_t>(std::max<std::int64_t>(1, args.threadNumber)), docs}));
  m_jobExpected.assign(m_jobCount, Counts(allocator));
  m_jobLogLikelihood.assign(m_jobCount, 0.0);
  calculateEmpirical();
}

void CRFObjectiveFunction::calculateEmpirical() {
  m_empirical.assign(m_weightCount, 0.0);
  const std::uint64_t l = m_meta.classCount;
  const auto b = static_cast<std::uint64_t>(
      m_meta.classIndex.count(m_meta.defaultSymbol) != 0 ? m_meta.classIndex.at(m_meta.defaultSymbol) : 0);
  // Each label is paired with the one before it, and the first token with the background label.
  // With L = 3 and background 0, the labels 2, 1 use edge entries 0 * 3 + 2 = 2 and 2 * 3 + 1 = 7.
  // A negative position means the assignment has no weight and is skipped.
  for (std::size_t d = 0; d < m_meta.wordFeatures.size(); ++d) {
    const DocFeatures& doc = m_meta.wordFeatures[d];
    const auto& labels = m_meta.labelSequences[d];
    std::uint64_t previous = b, current = b;
    for (std::size_t t = 0; t < doc.size(); ++t) {
      previous = current;
      current = labels[t];
      const std::int64_t node = m_maps.nodePosition[current];
      const std::int64_t edge = m_maps.edgePosition[previous * l + current];
      if (node >= 0)
        for (const std::uint32_t f : doc[t][NODE_CLIQUE]) {
          FeaturePoll::step();
          m_empirical[m_offset[f] + node] += 1;
        }
      if (edge >= 0)
        for (const std::uint32_t f : doc[t][EDGE_CLIQUE]) {
          FeaturePoll::step();
          m_empirical[m_offset[f] + edge] += 1;
        }
    }
  }
}

// x needs one entry per weight. Calls on the same object must not overlap, because they share the
// per-job buffers and the log-likelihood member.
double CRFObjectiveFunction::evaluate(std::span<const double> x, OptimVector& gradient) {
  const std::uint64_t docs = m_meta.wordFeatures.size();
  const auto b = static_cast<std::uint64_t>(
      m_meta.classIndex.count(m_meta.defaultSymbol) != 0 ? m_meta.classIndex.at(m_meta.defaultSymbol) : 0);
  const WeightView view{x.data(), &m_offset};
  // One evaluator on the calling thread, or m_jobCount jobs, job j taking
  // documents j, j + m_jobCount, j + 2 m_jobCount, ... into its own counts
  // and log-likelihood, merged below in job order: which job sums which
  // document does not depend on timing, so a call gives the same model and
  // objective every time (a shared document counter made them differ in the
  // last bits from call to call).
  const auto evaluateDocs = [&](std::uint64_t j, auto&& nextDoc) {
    Counts& counts = m_jobExpected[j];
    // Cleared on every evaluation, since the expectations are added on top of what the buffer
    // holds.
    counts.assign(m_weightCount, 0.0);
    double ll = 0;
    CRFCliqueSet set(m_allocator);
    std::uint64_t done = 0;
    for (std::uint64_t d = nextDoc(); d < docs; d = nextDoc()) {
      if (++done % 1000 == 0) kibPollCancel();
      set.getCliqueSet(view, m_meta.wordFeatures[d], m_maps, b);
      ll += set.logLikelihood(m_meta.labelSequences[d]);
      set.addExpectation(m_meta.wordFeatures[d], m_maps, m_offset, counts.data());
    }
    m_jobLogLikelihood[j] = ll;
  };
  if (m_jobCount == 1) {
    std::uint64_t next = 0;
    evaluateDocs(0, [&] { return next++; });
  } else {
    runRanges(m_jobCount, m_jobCount,
              RangeJobTexts{"expectionAndObjJob", fixedDetails("expectionAndObj Job."), nullptr, &m_allocator},
              [&](std::uint64_t, std::uint64_t, std::uint64_t j) {
                kibPollCancel();
                std::uint64_t next = j;
                // With 10 documents and 3 jobs, job 1 takes 1, 4 and 7, then stops because 10 is
                // past the end.
                evaluateDocs(j, [&] {
                  const std::uint64_t d = next;
                  next += m_jobCount;
                  return d;
                });
              });
  }
  logLikelihood = 0;
  gradient.assign(m_weightCount, 0.0);
  for (std::uint64_t j = 0; j < m_jobCount; ++j) {
    logLikelihood += m_jobLogLikelihood[j];
    const Counts& counts = m_jobExpected[j];
    for (std::uint64_t i = 0; i < m_weightCount; ++i) gradient[i] += counts[i];
  }
  const double lambda = m_args.enetLambda;
  double norm2 = 0;
  for (std::uint64_t i = 0; i < m_weightCount; ++i) {
    // The gradient belongs to the negated log-likelihood, so empirical counts are subtracted.
    // Expected 2.5, empirical 3, lambda 0.1 and x = 2 give 2.5 + 0.2 - 3 = -0.3. The factor 0.5 in
    // the returned value matches the lambda * x term here; change them together.
    gradient[i] += lambda * x[i] - m_empirical[i];
    norm2 += x[i] * x[i];
  }
  return -logLikelihood + 0.5 * lambda * norm2;
}

void CRFObjectiveFunction::updateObjective(State& state) { state.value = evaluate(state.point, state.gradient); }

void CRFModel::trainModel() {
  weights.assign(m_meta.weightCount, 0.0);
  CRFObjectiveFunction objective(m_meta, m_args, m_allocator);
  OptimParam param;
  // Clamped before narrowing, so a large 64-bit setting becomes the largest int instead of
  // wrapping.
  param.maxIterations = static_cast<int>(std::min<std::int64_t>(m_args.maxIteration, std::numeric_limits<int>::max()));
  param.historySize = static_cast<int>(std::min<std::int64_t>(m_args.lbfgsM, std::numeric_limits<int>::max()));
  param.tolerance2 = m_args.exitThreshold;
  param.sufficientDecrease = 1e-4;
  param.curvature = 0.9;
  param.growFactor = 5.0;
  // the optimizer keeps LBFGS_M pairs of weight vectors, made up front
  const long double w = static_cast<long double>(m_meta.weightCount);
  // Each history pair takes two doubles per weight, hence 16 bytes. A history of 10 over 1,000,000
  // weights asks for 240,000,640. Floating point keeps the product from wrapping.
  kibRequireMemory(
      m_allocator, static_cast<long double>(param.historySize) * (16.0L * w + 64.0L) + 80.0L * w,
      "LBFGS_M " + std::to_string(param.historySize) + " over " + std::to_string(m_meta.weightCount) + " weights");
  Solver<CRFObjectiveFunction> solver;
  // the zero start is swapped into the optimizer's state (no copy of it)
  if (!solver.initSwap(objective, weights, m_allocator, param, LBFGS, 2, 3))
    KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", std::string("the optimizer of the CRF could not be set up"));
  int iterations = 0;
  // The outcome code is stored for the caller, and the point reached is copied back whatever the
  // code is. That copy is required, as the swap took the contents of the weight vector.
  outcomeCode = solver.solve(iterations);
  iterationCount = iterations;
  State& result = solver.result();
  objectiveValue = result.value;
  objectiveHistory.assign(result.valueHistory.begin(), result.valueHistory.end());
  weights.assign(result.point.begin(), result.point.end());
}

}  // namespace CRF
}  // namespace ZFN_KIB

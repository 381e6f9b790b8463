// Affinity propagation for large data: K rows are candidate exemplars (the
// sample) and only N x (K + 1) similarities and messages are kept (one
// column per sampled row and one self column holding the preference). With
// seeds the sample is the seed rows (in their order, repeats included) and
// one run is made; otherwise TIMES counted passes run on drawn samples, each later
// sample keeping the exemplars of the best pass so far and filling its other
// places with fresh random rows. A pass without usable exemplars draws a
// fresh sample instead of counting; after kAPMaxFailedPasses such passes in a
// row the call is refused. Draws come from the process-wide rand(), which
// nothing here seeds: drawn samples, and so the clusters, differ from call
// to call.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include <qtk/containers.h>

#include "ClusterAnalysis/APCluster/APcluster.h"

namespace ZFN_KIB {

constexpr std::int32_t kAPMaxFailedPasses = 16;

class APclusterL {
public:
  // samples: the seed rows (seedRun) or K places filled by the first draw.
  APclusterL(const APSettings& settings, std::uint32_t N, qtk::vector<std::uint32_t> samples, bool seedRun,
             std::int32_t times);

  // The run(s); false when no usable exemplar was found (a seed run without
  // result, or too many failed passes in a row).
  // `readAgain` reads the table into `attributes` anew; every drawn pass
  // after the first calls it before its similarities.
  template <APDistance D>
  bool LeveragedApcluster(const similarity_Calculation<D>& distance, const qtk::vector<double>& attributes,
                          unsigned dim, const std::function<void()>& readAgain);

  const qtk::vector<std::uint32_t>& assignment() const { return m_assignment; }
  const qtk::vector<std::uint32_t>& samples() const { return m_samples; }
  std::uint32_t sampleNumber() const { return m_K; }

  // The no-result value of a run (a total of similarities is never above 0).
  static constexpr double kNoResult = 1.0;
  // One run over the current sample and similarities; the total similarity
  // of the rows to their exemplars, or kNoResult (a run that still
  // assigned every row, where the refinement met an exemplar without a
  // sampled member, sets m_preClustered).
  double apclusterL();
  // Column K of the similarity table and its value.
  double preference_cal();
  template <APDistance D>
  void similarity_cal(const similarity_Calculation<D>& distance, std::span<const double> attributes, unsigned dim);

  // count rows drawn from list (a partial Fisher-Yates over the whole list).
  qtk::vector<std::uint32_t> sample(qtk::vector<std::uint32_t> list, std::uint32_t count);
  // The distinct exemplars of best, then count - |E| fresh rows.
  qtk::vector<std::uint32_t> sample2(qtk::vector<std::uint32_t> best, const qtk::vector<std::uint32_t>& ids,
                                     std::uint32_t count);

private:
  void setSamplePositions();
  void updateResponsibility();
  void updateAvailability();
  void sumPositiveResponsibilities(std::uint64_t firstColumn, std::uint64_t endColumn);
  qtk::vector<std::uint32_t> filterExemplars(const qtk::vector<std::uint32_t>& rows) const;
  void preCluster(const qtk::vector<std::uint32_t>& exemplarPositions);

  APSettings m_settings;
  std::uint32_t m_N;
  std::uint32_t m_K;
  bool m_seedRun;
  std::int32_t m_times;
  qtk::vector<std::uint32_t> m_samples;
  qtk::vector<std::uint32_t> m_samplePosition;  // per row: its position in m_samples, or K
  qtk::vector<double> m_rss;                    // N x (K + 1) row-major, in the host's default allocator
  // The messages are kept per message column, row by row (N x (C + 1),
  // row-major, the self column last), so that both steps walk them in
  // order. Places that always carry the same messages share a column: the
  // places of a row that the sample names more than once, all but its last
  // one (the last is the row's own place, which the row itself may not
  // choose, and has a column of its own). Without repeated rows every place
  // is a column of its own (C = K).
  std::uint32_t m_C = 0;
  qtk::vector<std::uint32_t> m_columnOf;     // per place: its message column
  qtk::vector<std::uint32_t> m_columnPlace;  // per column: its first place; the self column: K
  qtk::vector<std::uint32_t> m_columnTwin;   // per column: its second place, K when it has only one
  qtk::vector<double> m_responsibility;      // N x (C + 1): row i toward column c
  qtk::vector<double> m_availability;        // N x (C + 1): column c for row i
  qtk::vector<double> m_positiveSum;         // per column
  qtk::vector<double> m_ownResponsibility;   // per column: its own row's last responsibility toward it
  bool m_sumsPending = false;                // the responsibility step ran as jobs: the sums are still to be made
  qtk::vector<std::uint32_t> m_assignment;
  bool m_preClustered = false;  // the last run assigned the rows
};

// Bytes of the large-data form over N rows of `dim` attributes and K
// samples: its three N x (K + 1) tables, and per row its sample place and
// exemplar, the convergence window of W iterations, the rows that pass the
// test, the member lists of the refinement and the attribute rows read
// again beside the ones the run holds.
long double apLargeFormBytes(std::uint64_t N, std::uint64_t K, std::int32_t W, unsigned dim);

template <APDistance D>
void APclusterL::similarity_cal(const similarity_Calculation<D>& distance, std::span<const double> attributes,
                                unsigned dim) {
  const std::uint64_t N = m_N, K = m_K;
  const bool parallel = N >= 10000 && m_settings.threads != 1 && N >= m_settings.threads;
  apRunSteps(
      N, m_settings.threads, parallel, m_settings.jobAllocator, "APL_simiCal Job",
      [&](std::uint64_t b, std::uint64_t e, std::uint64_t) {
        for (std::uint64_t i = b; i < e; ++i, kibPollCancel())
          for (std::uint64_t k = 0; k < K; ++k)
            m_rss[i * (K + 1) + k] =
                distance.similarity(attributes.data() + i * dim, attributes.data() + m_samples[k] * dim, dim);
      },
      "starts from: ", "end to: ");
}

template <APDistance D>
bool APclusterL::LeveragedApcluster(const similarity_Calculation<D>& distance, const qtk::vector<double>& attributes,
                                    unsigned dim, const std::function<void()>& readAgain) {
  if (m_seedRun) {
    setSamplePositions();
    similarity_cal(distance, attributes, dim);
    preference_cal();
    // A run whose exemplars hold no sampled row to refine to still leaves
    // its clustering (the rows on the sampled exemplars that passed).
    return apclusterL() != kNoResult || m_preClustered;
  }
  qtk::vector<std::uint32_t> ids(m_N);
  for (std::uint32_t i = 0; i < m_N; ++i) ids[i] = i;
  m_samples = sample(ids, m_K);
  std::sort(m_samples.begin(), m_samples.end());
  qtk::vector<std::uint32_t> best(m_N, 0xffffffffu);
  double bestTotal = -std::numeric_limits<double>::max();
  std::int32_t failed = 0;
  for (std::int32_t counted = 0, pass = 0; counted < m_times; ++pass) {
    setSamplePositions();
    if (pass > 0) readAgain();
    similarity_cal(distance, attributes, dim);
    preference_cal();
    const double h = apclusterL();
    if (h == kNoResult) {
      if (++failed >= kAPMaxFailedPasses) return false;
    } else {
      failed = 0;
      if (h > bestTotal) {
        best = m_assignment;
        bestTotal = h;
      }
      ++counted;
    }
    m_samples = sample2(best, ids, m_K);
    std::sort(m_samples.begin(), m_samples.end());
  }
  if (best[0] >= m_N) return false;
  m_assignment = best;
  return true;
}

}  // namespace ZFN_KIB

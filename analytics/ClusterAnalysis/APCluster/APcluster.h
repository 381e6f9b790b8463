// Affinity propagation over the full N x N similarity matrix: every row is a
// candidate exemplar of every row. Damped responsibility and availability
// messages are exchanged until the exemplar set has stayed the same for
// CON_ITERATION iterations (with at least one exemplar) or MAX_ITERATION
// iterations have run; the rows are then assigned to their most similar
// exemplar, each cluster's exemplar is refined to the member with the
// largest summed similarity to its members, and the rows are assigned again.
// Ties go to the lowest row. The preference (every row's self-similarity) is
// the PREFERENCE quantile of the off-diagonal similarities (0.5: the median).
// The message steps run as THREAD_NUMBER host jobs from 100 rows on; the
// similarity matrix from 10000 rows on.
#pragma once

#include <cstdint>
#include <vector>

#include <qtk/containers.h>

#include "ClusterAnalysis/APCluster/APSimilarity.h"
#include "Utilities/Matrix/ParallelRanges.h"
#include "services/kibCancel.h"

namespace ZFN_KIB {

struct APSettings {
  std::int32_t maxIteration = 500;
  std::int32_t conIteration = 100;
  double damp = 0.9;
  double preference = 0.5;
  std::uint32_t threads = 1;
  qtk::allocator* jobAllocator = nullptr;  // the run's named allocator: the step jobs are made there
};

// One parallel step of affinity propagation: body(first, end, job) over n
// items split into T contiguous ranges (the first n mod T one item longer),
// one host job each (a lone one too: one exemplar to refine is one job);
// inline (one range, job 0) when the step is not parallel. A job's details
// name its inclusive range: `from` first, `to` last.
template <class F>
void apRunSteps(std::uint64_t n, std::uint32_t threads, bool parallel, qtk::allocator* jobs, const char* method,
                F&& body, const char* from = " starts from: ", const char* to = " end to: ") {
  if (!parallel) {
    body(std::uint64_t{0}, n, std::uint64_t{0});
    return;
  }
  if (threads == 0) return;
  runRanges(n, threads, RangeJobTexts{method, rangeDetails(from, to, "", true), nullptr, jobs},
            [&](std::uint64_t b, std::uint64_t e, std::uint64_t job) { body(b, e, job); });
}

// The convergence window of the exemplar test: every row's flags of the last
// W iterations and their count. A row is stable when it passed the test in
// all of them or in none.
class APConvergenceWindow {
public:
  APConvergenceWindow(std::uint64_t N, std::int32_t W)
      : m_W(W), m_counter(N, 0), m_history(N * static_cast<std::uint64_t>(W), 0) {}
  // Records row i's flag of iteration it; false when the row is not stable.
  bool record(std::uint64_t i, bool flag, std::int32_t it) {
    std::int8_t& h = m_history[i * static_cast<std::uint64_t>(m_W) + static_cast<std::uint64_t>(it % m_W)];
    m_counter[i] += (flag ? 1 : 0) - h;
    h = flag ? 1 : 0;
    return !(m_counter[i] > 0 && m_counter[i] < m_W);
  }

private:
  std::int32_t m_W;
  // in the host's default allocator, as the message tables
  qtk::vector<std::int32_t> m_counter;
  qtk::vector<std::int8_t> m_history;
};

class APcluster {
public:
  APcluster(const APSettings& settings, std::uint32_t N);

  // similarity[i][k] = s(row i, row k) for i != k, 0 on the diagonal.
  template <APDistance D>
  void similarity_cal(const similarity_Calculation<D>& distance, std::span<const double> attributes, unsigned dim);
  // Sets the diagonal to the preference value and returns it.
  double preference_cal();
  // The message passing and the final assignment; false when no iteration
  // found an exemplar.
  bool apcluster();

  // For each row, the row position of its exemplar.
  const qtk::vector<std::uint32_t>& assignment() const { return m_assignment; }
  // N x N row-major; the diagonal holds the preference.
  const qtk::vector<double>& similarity() const { return m_similarity; }
  std::int32_t iterations() const { return m_iterations; }

private:
  void updateResponsibility();
  void updateAvailability();
  void assign(const qtk::vector<std::uint32_t>& exemplars);

  APSettings m_settings;
  std::uint32_t m_N;
  // The N x N tables in the host's default allocator.
  qtk::vector<double> m_similarity;
  qtk::vector<double> m_responsibility;  // [i * N + k]: row i to candidate k
  qtk::vector<double> m_availability;    // [i * N + k]: candidate k to row i
  qtk::vector<std::uint32_t> m_assignment;
  std::int32_t m_iterations = 0;
};

// Bytes of the three N x N tables of the full form.
long double apFullFormBytes(std::uint64_t N);

template <APDistance D>
void APcluster::similarity_cal(const similarity_Calculation<D>& distance, std::span<const double> attributes,
                               unsigned dim) {
  const std::uint64_t N = m_N;
  const bool parallel = N >= 10000 && m_settings.threads != 1 && N >= m_settings.threads;
  apRunSteps(N, m_settings.threads, parallel, m_settings.jobAllocator, "AP_simiCal",
             [&](std::uint64_t b, std::uint64_t e, std::uint64_t) {
               for (std::uint64_t i = b; i < e; ++i) {
                 if ((i - b) % 64 == 0) kibPollCancel();
                 const double* x = attributes.data() + i * dim;
                 for (std::uint64_t k = 0; k < i; ++k) {
                   const double s = distance.similarity(x, attributes.data() + k * dim, dim);
                   m_similarity[i * N + k] = s;
                   m_similarity[k * N + i] = s;
                 }
                 m_similarity[i * N + i] = 0.0;
               }
             });
}

}  // namespace ZFN_KIB

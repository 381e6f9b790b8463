#include "ClusterAnalysis/APCluster/APclusterL.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "services/kibCancel.h"

namespace ZFN_KIB {

namespace {
constexpr double kAplMaxDouble = std::numeric_limits<double>::max();
}

long double apLargeFormBytes(std::uint64_t N, std::uint64_t K) {
  return 3.0L * static_cast<long double>(N) * static_cast<long double>(K + 1) * 8.0L;
}

APclusterL::APclusterL(const APSettings& settings, std::uint32_t N, std::vector<std::uint32_t> samples, bool seedRun,
                       std::int32_t times)
    : m_settings(settings),
      m_N(N),
      m_K(static_cast<std::uint32_t>(samples.size())),
      m_seedRun(seedRun),
      m_times(times),
      m_samples(std::move(samples)),
      m_samplePosition(N, 0),
      m_rss(static_cast<std::size_t>(N) * (m_K + 1)),
      m_responsibility(static_cast<std::size_t>(N) * (m_K + 1)),
      m_availability(static_cast<std::size_t>(N) * (m_K + 1)),
      m_positiveSum(m_K),
      m_assignment(N, 0) {}

void APclusterL::setSamplePositions() {
  std::fill(m_samplePosition.begin(), m_samplePosition.end(), m_K);
  for (std::uint32_t k = 0; k < m_K; ++k) m_samplePosition[m_samples[k]] = k;
}

std::vector<std::uint32_t> APclusterL::sample(std::vector<std::uint32_t> list, std::uint32_t count) {
  const auto size = static_cast<std::uint32_t>(list.size());
  for (std::uint32_t i = 0; i < count && i < size; ++i) {
    const std::uint32_t j = qtk::uniform_int_distribution<std::uint32_t>(0, size - 1)(m_generator);
    std::swap(list[i], list[j]);
  }
  list.resize(std::min(count, size));
  return list;
}

std::vector<std::uint32_t> APclusterL::sample2(std::vector<std::uint32_t> best, const std::vector<std::uint32_t>& ids,
                                               std::uint32_t count) {
  std::sort(best.begin(), best.end());
  best.erase(std::unique(best.begin(), best.end()), best.end());
  while (!best.empty() && best.back() >= m_N) best.pop_back();  // unassigned rows are no exemplars
  std::vector<std::uint32_t> others;
  std::size_t e = 0;
  for (const std::uint32_t id : ids) {
    while (e < best.size() && best[e] < id) ++e;
    if (e < best.size() && best[e] == id) continue;
    others.push_back(id);
  }
  if (best.size() >= count) {
    best.resize(count);
    return best;
  }
  const std::vector<std::uint32_t> fresh = sample(others, count - static_cast<std::uint32_t>(best.size()));
  best.insert(best.end(), fresh.begin(), fresh.end());
  return best;
}

double APclusterL::preference_cal() {
  const std::uint64_t N = m_N, K = m_K;
  std::vector<double>& values = m_availability;  // the sort buffer; every run zeroes it
  values.clear();
  for (std::uint64_t i = 0; i < N; ++i)
    for (std::uint64_t k = 0; k < K; ++k)
      if (m_samples[k] != i) values.push_back(m_rss[i * (K + 1) + k]);
  const std::size_t V = values.size();
  double p = 0.0;
  if (V > 0) {
    std::size_t idx = std::min(static_cast<std::size_t>(static_cast<double>(V) * m_settings.preference), V - 1);
    const auto at = values.begin() + static_cast<std::ptrdiff_t>(idx);
    std::nth_element(values.begin(), at, values.end());
    p = *at;
    if (std::fabs(m_settings.preference - 0.5) <= 1e-6 && V % 2 == 0 && idx >= 1)
      p = (p + *std::max_element(values.begin(), at)) * 0.5;
  }
  values.assign(N * (K + 1), 0.0);
  for (std::uint64_t i = 0; i < N; ++i) m_rss[i * (K + 1) + K] = p;
  return p;
}

void APclusterL::updateResponsibility() {
  const std::uint64_t N = m_N, K = m_K;
  const double lambda = m_settings.damp;
  const bool parallel = N >= 100 && m_settings.threads != 1 && N >= m_settings.threads;
  const std::uint32_t jobs = parallel ? m_settings.threads : 1;
  std::vector<std::vector<double>> partial(jobs, std::vector<double>(K, 0.0));
  // Each job adds its positive responsibilities into its own sums, which are
  // added in job order afterwards.
  apRunSteps(N, m_settings.threads, parallel, m_settings.jobAllocator, "AP_updateRes Job",
             [&](std::uint64_t b, std::uint64_t e, std::uint64_t job) {
               std::vector<double>& sum = partial[job];
               std::vector<double> r(K + 1);
               for (std::uint64_t i = b; i < e; ++i) {
                 if ((i - b) % 256 == 0) kibPollCancel();
                 const double* S = m_rss.data() + i * (K + 1);
                 const std::uint32_t s = m_samplePosition[i];
                 for (std::uint64_t j = 0; j <= K; ++j) r[j] = m_availability[j * N + i] + S[j];
                 if (s < K) r[s] = -kAplMaxDouble;
                 std::uint64_t m = 0;
                 for (std::uint64_t j = 1; j <= K; ++j)
                   if (r[j] > r[m]) m = j;
                 const double l = r[m];
                 r[m] = -kAplMaxDouble;
                 double second = r[0];
                 for (std::uint64_t j = 1; j <= K; ++j) second = std::max(second, r[j]);
                 for (std::uint64_t j = 0; j <= K; ++j) {
                   const double competitor = j == m ? second : l;
                   double v = (S[j] - competitor) * (1.0 - lambda) + lambda * m_responsibility[j * N + i];
                   if (v > kAplMaxDouble) v = kAplMaxDouble;
                   m_responsibility[j * N + i] = v;
                   if (v > 0.0 && j < K) sum[j] += v;
                 }
                 if (s < K) {
                   double& own = m_responsibility[static_cast<std::uint64_t>(s) * N + i];
                   if (own > 0.0) sum[s] -= own;
                   own = 0.0;
                 }
               }
             });
  for (const std::vector<double>& sum : partial)
    for (std::uint64_t k = 0; k < K; ++k) m_positiveSum[k] += sum[k];
  for (std::uint64_t k = 0; k < K; ++k) m_positiveSum[k] += m_responsibility[K * N + m_samples[k]];
}

void APclusterL::updateAvailability() {
  const std::uint64_t N = m_N, K = m_K;
  const double lambda = m_settings.damp;
  const bool parallel = K >= 100 && m_settings.threads != 1 && K >= m_settings.threads;
  apRunSteps(K, m_settings.threads, parallel, m_settings.jobAllocator, "APL_updateAvai Job",
             [&](std::uint64_t b, std::uint64_t e, std::uint64_t) {
               for (std::uint64_t k = b; k < e; ++k) {
                 const double total = m_positiveSum[k];
                 const std::uint64_t own = m_samples[k];
                 double* A = m_availability.data() + k * N;
                 const double* R = m_responsibility.data() + k * N;
                 for (std::uint64_t j = 0; j < N; ++j) {
                   const double bj = total - std::max(0.0, R[j]);
                   if (j == own) {
                     double& self = m_availability[K * N + j];
                     self = (bj - m_responsibility[K * N + j]) * (1.0 - lambda) + lambda * self;
                     A[j] = lambda * A[j];
                   } else {
                     A[j] = std::min(0.0, bj) * (1.0 - lambda) + lambda * A[j];
                   }
                 }
                 m_positiveSum[k] = 0.0;
               }
             });
}

std::vector<std::uint32_t> APclusterL::filterExemplars(const std::vector<std::uint32_t>& rows) const {
  std::vector<std::uint32_t> positions;
  for (const std::uint32_t row : rows)
    if (m_samplePosition[row] < m_K) positions.push_back(m_samplePosition[row]);
  return positions;
}

void APclusterL::preCluster(const std::vector<std::uint32_t>& exemplarPositions) {
  const std::uint64_t N = m_N, K = m_K;
  const bool parallel = N >= 1000 && m_settings.threads != 1 && N >= m_settings.threads;
  apRunSteps(N, m_settings.threads, parallel, m_settings.jobAllocator, "APL_preCluster Job",
             [&](std::uint64_t b, std::uint64_t e, std::uint64_t) {
               for (std::uint64_t r = b; r < e; ++r) {
                 const double* S = m_rss.data() + r * (K + 1);
                 std::uint32_t best = exemplarPositions[0];
                 for (const std::uint32_t p : exemplarPositions)
                   if (S[p] > S[best]) best = p;
                 m_assignment[r] = m_samples[best];
               }
             });
}

double APclusterL::apclusterL() {
  const std::uint64_t N = m_N, K = m_K;
  const std::int32_t W = std::max(1, m_settings.conIteration), M = m_settings.maxIteration;
  APConvergenceWindow window(N, W);
  std::fill(m_responsibility.begin(), m_responsibility.end(), 0.0);
  std::fill(m_availability.begin(), m_availability.end(), 0.0);
  std::fill(m_positiveSum.begin(), m_positiveSum.end(), 0.0);
  std::vector<std::uint32_t> X;
  for (std::int32_t it = 0;; ++it) {
    kibPollCancel();
    updateResponsibility();
    updateAvailability();
    bool converged = true;
    X.clear();
    for (std::uint64_t i = 0; i < N; ++i) {
      const bool flag = m_responsibility[K * N + i] + m_availability[K * N + i] > 0.0;
      if (!window.record(i, flag, it)) converged = false;
      if (flag) X.push_back(static_cast<std::uint32_t>(i));
    }
    if ((it >= W - 1 && converged && !X.empty()) || it >= M - 1) break;
  }
  std::vector<std::uint32_t> L = filterExemplars(X);
  if (L.empty()) return kNoResult;
  preCluster(L);
  // Refinement: the exemplar of each cluster becomes its sampled member of
  // largest summed similarity to the members (its own term the preference).
  std::vector<std::vector<std::uint32_t>> members(N);
  for (std::uint64_t r = 0; r < N; ++r) members[m_assignment[r]].push_back(static_cast<std::uint32_t>(r));
  for (std::uint32_t& x : X) {
    const std::vector<std::uint32_t>& c = members[x];
    std::vector<std::uint32_t> B;
    for (std::uint32_t k = 0; k < m_K; ++k)
      if (std::binary_search(c.begin(), c.end(), m_samples[k])) B.push_back(k);
    if (B.empty()) return kNoResult;
    double top = 0.0;
    std::uint32_t chosen = B[0];
    for (std::size_t q = 0; q < B.size(); ++q) {
      const std::uint32_t b = B[q];
      double score = 0.0;
      for (const std::uint32_t m : c) score += m_rss[static_cast<std::uint64_t>(m) * (K + 1) + b];
      const std::uint64_t own = m_samples[b];
      score += m_rss[own * (K + 1) + K] - m_rss[own * (K + 1) + b];
      if (q == 0 || score > top) {
        top = score;
        chosen = b;
      }
    }
    x = m_samples[chosen];
  }
  L = filterExemplars(X);
  if (L.empty()) return kNoResult;
  preCluster(L);
  double total = 0.0;
  for (std::uint64_t r = 0; r < N; ++r) total += m_rss[r * (K + 1) + m_samplePosition[m_assignment[r]]];
  return total;
}

}  // namespace ZFN_KIB

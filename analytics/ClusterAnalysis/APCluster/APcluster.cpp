#include "ClusterAnalysis/APCluster/APcluster.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "services/kibCancel.h"

namespace ZFN_KIB {

namespace {

constexpr double kApMaxDouble = std::numeric_limits<double>::max();

// The quantile of the sorted-order statistics that the preference takes:
// the median (mean of the two middle values) for PREFERENCE 0.5, else the
// value at trunc(V * PREFERENCE), at most V - 1. `values` is reordered.
// Puts the k-th smallest value at k, none larger before it and none smaller
// after it (as std::nth_element does), polling the cancel as it goes: the
// N (N - 1) similarities of a large N take seconds to partition. Three-way
// partitions around a median of three narrow the range; a short range, or
// one that does not shrink in 64 partitions, is finished by nth_element.
void selectNth(qtk::vector<double>& values, std::size_t k) {
  constexpr std::size_t kShort = std::size_t(1) << 16;
  KibCancelCounter poll(std::size_t(1) << 20);
  std::size_t lo = 0, hi = values.size();
  for (int round = 0; hi - lo > kShort && round < 64; ++round) {
    const double a = values[lo], b = values[lo + (hi - lo) / 2], c = values[hi - 1];
    const double pivot = std::max(std::min(a, b), std::min(std::max(a, b), c));
    std::size_t lt = lo, i = lo, gt = hi;
    while (i < gt) {
      if (values[i] < pivot)
        std::swap(values[lt++], values[i++]);
      else if (pivot < values[i])
        std::swap(values[i], values[--gt]);
      else
        ++i;
      poll.add(1);
    }
    if (k < lt)
      hi = lt;
    else if (k >= gt)
      lo = gt;
    else
      return;  // k holds a value equal to the pivot
  }
  kibPollCancel();
  std::nth_element(values.begin() + static_cast<std::ptrdiff_t>(lo), values.begin() + static_cast<std::ptrdiff_t>(k),
                   values.begin() + static_cast<std::ptrdiff_t>(hi));
}

double apFullPreference(qtk::vector<double>& values, double preference) {
  const std::size_t V = values.size();
  if (std::fabs(preference - 0.5) <= 1e-6) {
    selectNth(values, V / 2);
    const auto upper = values.begin() + static_cast<std::ptrdiff_t>(V / 2);
    const double hi = *upper;
    const double lo = *std::max_element(values.begin(), upper);
    return (lo + hi) * 0.5;
  }
  std::size_t idx = static_cast<std::size_t>(static_cast<double>(V) * preference);
  idx = std::min(idx, V - 1);
  selectNth(values, idx);
  return values[idx];
}

}  // namespace

long double apFullFormBytes(std::uint64_t N) {
  return 3.0L * static_cast<long double>(N) * static_cast<long double>(N) * 8.0L;
}

namespace {

// n zeros, written a slice at a time with the cancel polled between slices:
// the three N x N tables of a large N take seconds to clear.
void zeroFill(qtk::vector<double>& v, std::size_t n) {
  constexpr std::size_t kSlice = std::size_t(1) << 22;
  v.reserve(n);
  while (v.size() < n) {
    kibPollCancel();
    v.resize(std::min(n, v.size() + kSlice), 0.0);
  }
}

}  // namespace

APcluster::APcluster(const APSettings& settings, std::uint32_t N)
    : m_settings(settings), m_N(N), m_assignment(N, 0xffffffffu) {
  const std::size_t cells = static_cast<std::size_t>(N) * N;
  zeroFill(m_similarity, cells);
  zeroFill(m_responsibility, cells);
  zeroFill(m_availability, cells);
}

double APcluster::preference_cal() {
  const std::uint64_t N = m_N;
  // The availability table is the sort buffer; apcluster() zeroes it.
  qtk::vector<double>& buffer = m_availability;
  buffer.clear();
  for (std::uint64_t i = 0; i < N; ++i, kibPollCancel())
    for (std::uint64_t k = 0; k < N; ++k)
      if (i != k) buffer.push_back(m_similarity[i * N + k]);
  const double p = apFullPreference(buffer, m_settings.preference);
  buffer.clear();
  zeroFill(buffer, N * N);
  for (std::uint64_t i = 0; i < N; ++i) m_similarity[i * N + i] = p;
  return p;
}

void APcluster::updateResponsibility() {
  const std::uint64_t N = m_N;
  const double lambda = m_settings.damp;
  const bool parallel = N >= 100 && m_settings.threads != 1 && N >= m_settings.threads;
  apRunSteps(N, m_settings.threads, parallel, m_settings.jobAllocator, "AP_updateRes Job",
             [&](std::uint64_t b, std::uint64_t e, std::uint64_t) {
               qtk::vector<double> t(N);
               for (std::uint64_t i = b; i < e; ++i) {
                 if ((i - b) % 64 == 0) kibPollCancel();
                 const double* S = m_similarity.data() + i * N;
                 const double* A = m_availability.data() + i * N;
                 double* R = m_responsibility.data() + i * N;
                 std::uint64_t m = 0;
                 for (std::uint64_t k = 0; k < N; ++k) {
                   t[k] = A[k] + S[k];
                   if (t[k] > t[m]) m = k;
                 }
                 const double l = t[m];
                 t[m] = -kApMaxDouble;
                 double second = t[0];
                 for (std::uint64_t k = 1; k < N; ++k) second = std::max(second, t[k]);
                 for (std::uint64_t k = 0; k < N; ++k) {
                   const double competitor = k == m ? second : l;
                   const double r = (S[k] - competitor) * (1.0 - lambda) + lambda * R[k];
                   R[k] = r > kApMaxDouble ? kApMaxDouble : r;
                 }
               }
             });
}

void APcluster::updateAvailability() {
  const std::uint64_t N = m_N;
  const double lambda = m_settings.damp;
  const bool parallel = N >= 100 && m_settings.threads != 1 && N >= m_settings.threads;
  apRunSteps(N, m_settings.threads, parallel, m_settings.jobAllocator, "AP_updateAvai Job",
             [&](std::uint64_t b, std::uint64_t e, std::uint64_t) {
               // Candidates b .. e-1: the sums over the rows (ascending) of the
               // positive responsibilities, the candidate's own with its sign.
               qtk::vector<double> sum(e - b, 0.0);
               for (std::uint64_t i = 0; i < N; ++i) {
                 if (i % 64 == 0) kibPollCancel();
                 const double* R = m_responsibility.data() + i * N;
                 for (std::uint64_t k = b; k < e; ++k) {
                   const double r = R[k];
                   sum[k - b] += (r > 0.0 || i == k) ? r : 0.0;
                 }
               }
               for (std::uint64_t i = 0; i < N; ++i) {
                 const double* R = m_responsibility.data() + i * N;
                 double* A = m_availability.data() + i * N;
                 for (std::uint64_t k = b; k < e; ++k) {
                   const double r = R[k];
                   double a = sum[k - b] - ((r > 0.0 || i == k) ? r : 0.0);
                   if (i != k) a = std::min(0.0, a);
                   A[k] = (1.0 - lambda) * a + lambda * A[k];
                 }
               }
             });
}

bool APcluster::apcluster() {
  const std::uint64_t N = m_N;
  const std::int32_t W = std::max(1, m_settings.conIteration), M = m_settings.maxIteration;
  std::fill(m_responsibility.begin(), m_responsibility.end(), 0.0);
  std::fill(m_availability.begin(), m_availability.end(), 0.0);
  APConvergenceWindow window(N, W);
  qtk::vector<std::uint32_t> exemplars, lastExemplars;
  // Every iteration with exemplars assigns and refines; only the last one's
  // assignment is kept, so it is made once at the end unless the refinement
  // runs as jobs, which then show for every such iteration.
  const bool refineEveryIteration = m_settings.threads != 1 && N >= 500;
  for (std::int32_t it = 0;; ++it) {
    kibPollCancel();
    updateResponsibility();
    updateAvailability();
    bool converged = true;
    exemplars.clear();
    for (std::uint64_t i = 0; i < N; ++i) {
      const bool flag = m_availability[i * N + i] + m_responsibility[i * N + i] > 0.0;
      if (!window.record(i, flag, it)) converged = false;
      if (flag) exemplars.push_back(static_cast<std::uint32_t>(i));
    }
    if (!exemplars.empty()) {
      lastExemplars = exemplars;
      if (refineEveryIteration) assign(exemplars);
    }
    m_iterations = it + 1;
    if (it >= M - 1 || (it >= W - 1 && converged && !exemplars.empty())) break;
  }
  if (lastExemplars.empty()) return false;
  if (!refineEveryIteration) assign(lastExemplars);
  return true;
}

// Rows to their most similar exemplar (exemplars to themselves), each
// cluster's exemplar replaced by its member of largest summed similarity to
// the members, then the rows assigned again.
void APcluster::assign(const qtk::vector<std::uint32_t>& exemplars) {
  const std::uint64_t N = m_N;
  qtk::vector<char> flag(N, 0);
  for (const std::uint32_t e : exemplars) flag[e] = 1;
  const auto nearest = [&](const qtk::vector<std::uint32_t>& list) {
    for (std::uint64_t i = 0; i < N; ++i) {
      if (flag[i]) {
        m_assignment[i] = static_cast<std::uint32_t>(i);
        continue;
      }
      const double* S = m_similarity.data() + i * N;
      std::uint32_t best = list[0];
      double top = S[best];
      for (const std::uint32_t e : list)
        if (S[e] > top) {
          top = S[e];
          best = e;
        }
      m_assignment[i] = best;
    }
  };
  nearest(exemplars);
  qtk::vector<qtk::vector<std::uint32_t>> members(exemplars.size());
  {
    qtk::vector<std::uint32_t> position(N, 0);
    for (std::size_t q = 0; q < exemplars.size(); ++q) position[exemplars[q]] = static_cast<std::uint32_t>(q);
    for (std::uint64_t j = 0; j < N; ++j) members[position[m_assignment[j]]].push_back(static_cast<std::uint32_t>(j));
  }
  qtk::vector<std::uint32_t> best(exemplars.size());
  const std::uint64_t K = exemplars.size();
  const bool parallel = m_settings.threads != 1 && N >= 500;
  apRunSteps(K, parallel ? std::min<std::uint32_t>(m_settings.threads, static_cast<std::uint32_t>(K)) : 1, parallel,
             m_settings.jobAllocator, "AP_refine Job", [&](std::uint64_t b, std::uint64_t e, std::uint64_t) {
               for (std::uint64_t q = b; q < e; ++q) {
                 const qtk::vector<std::uint32_t>& c = members[q];
                 double top = 0.0;
                 best[q] = c[0];
                 for (std::size_t x = 0; x < c.size(); ++x) {
                   // the similarities of the members to c[x]: its row, as
                   // the matrix is symmetric (its own entry the preference)
                   const double* S = m_similarity.data() + static_cast<std::uint64_t>(c[x]) * N;
                   double score = 0.0;
                   for (const std::uint32_t m : c) score += S[m];
                   if (x == 0 || score > top) {
                     top = score;
                     best[q] = c[x];
                   }
                 }
               }
             });
  std::fill(flag.begin(), flag.end(), 0);
  for (const std::uint32_t e : best) flag[e] = 1;
  qtk::vector<std::uint32_t> refined;
  for (std::uint64_t i = 0; i < N; ++i)
    if (flag[i]) refined.push_back(static_cast<std::uint32_t>(i));
  nearest(refined);
}

}  // namespace ZFN_KIB

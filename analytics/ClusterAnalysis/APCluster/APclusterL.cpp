/*
 * Runs affinity propagation in which a row may choose only among K sampled rows, so the tables
 * hold N x (K + 1) entries instead of N x N. A pass needs its steps in order: places and message
 * columns of the sample, similarities, preference, then apclusterL. That run alternates the
 * responsibility and availability steps until the convergence window agrees or the iterations run
 * out, puts the rows on their most similar exemplars and refines those exemplars once. The two
 * steps share m_positiveSum: the first fills it or leaves it pending, the second consumes and
 * clears it.
 */
#include "ClusterAnalysis/APCluster/APclusterL.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "services/kibCancel.h"

namespace ZFN_KIB {

namespace {
constexpr double kAplMaxDouble = std::numeric_limits<double>::max();
}

// Computed in long double so that huge N and K cannot wrap an integer product. With N = 1000, K =
// 99, W = 100 and dim = 2 the tables take 2400 bytes per row and the rest 192, together 2,592,000
// bytes.
long double apLargeFormBytes(std::uint64_t N, std::uint64_t K, std::int32_t W, unsigned dim) {
  const long double perRow = 8.0L + (4.0L + std::max(1, W)) + 8.0L + 40.0L + 16.0L * dim;
  return static_cast<long double>(N) * (3.0L * static_cast<long double>(K + 1) * 8.0L + perRow);
}

APclusterL::APclusterL(const APSettings& settings, std::uint32_t N, qtk::vector<std::uint32_t> samples, bool seedRun,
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
      m_ownResponsibility(m_K),
      m_assignment(N, 0) {}

// Has to run after each change of m_samples: the later steps index the message tables through m_C,
// m_columnOf and m_columnPlace. For the sample {5, 2, 5, 5}, row 5 has position 3, the columns'
// first places are {0, 1, 3}, and place 2 joins column 0 as its twin.
void APclusterL::setSamplePositions() {
  const std::uint32_t K = m_K;
  std::fill(m_samplePosition.begin(), m_samplePosition.end(), K);
  // Later places overwrite earlier ones, so the last place of a repeated row becomes its own
  // place.
  for (std::uint32_t k = 0; k < K; ++k) m_samplePosition[m_samples[k]] = k;
  // The message columns, in the order of their first places: a row's own
  // place has a column of its own; its earlier places (a repeated row) share
  // one. Such places see the same similarities and messages in every
  // iteration, and so get the same updates.
  m_columnOf.assign(K, 0);
  m_columnPlace.clear();
  m_columnTwin.clear();
  qtk::vector<std::uint32_t> shared;  // per row: the column of its earlier places, or K
  for (std::uint32_t k = 0; k < K; ++k) {
    const std::uint32_t row = m_samples[k];
    if (m_samplePosition[row] != k) {
      // Allocated at the first repeated row only; a sample of distinct rows never pays for this
      // list of N entries.
      if (shared.empty()) shared.assign(m_N, K);
      if (shared[row] < K) {
        std::uint32_t& twin = m_columnTwin[shared[row]];
        // Only the second place is recorded. A third one changes nothing, because one more holder
        // of the same value is enough to make it the runner-up.
        if (twin == K) twin = k;
        m_columnOf[k] = shared[row];
        continue;
      }
      shared[row] = static_cast<std::uint32_t>(m_columnPlace.size());
    }
    m_columnOf[k] = static_cast<std::uint32_t>(m_columnPlace.size());
    m_columnPlace.push_back(k);
    m_columnTwin.push_back(K);
  }
  m_C = static_cast<std::uint32_t>(m_columnPlace.size());
  // The self column gets place K, so that S[place[c]] reads the preference there without a special
  // case. It stands outside m_C, which counts sampled columns only.
  m_columnPlace.push_back(K);
  m_columnTwin.push_back(K);
}

// Swapping inside a private copy keeps the drawn rows distinct. An empty list skips the loop, and
// with it the modulo by zero; a count above the list's size returns the whole list.
qtk::vector<std::uint32_t> APclusterL::sample(qtk::vector<std::uint32_t> list, std::uint32_t count) {
  const auto size = static_cast<std::uint32_t>(list.size());
  for (std::uint32_t i = 0; i < count && i < size; ++i) {
    const std::uint32_t j = static_cast<std::uint32_t>(std::rand()) % size;  // of the whole list
    std::swap(list[i], list[j]);
  }
  list.resize(std::min(count, size));
  return list;
}

qtk::vector<std::uint32_t> APclusterL::sample2(qtk::vector<std::uint32_t> best, const qtk::vector<std::uint32_t>& ids,
                                               std::uint32_t count) {
  std::sort(best.begin(), best.end());
  best.erase(std::unique(best.begin(), best.end()), best.end());
  while (!best.empty() && best.back() >= m_N) best.pop_back();  // unassigned rows are no exemplars
  // One merge walk separates the exemplars from the rest; it relies on ids being ascending, as
  // best is after the sort.
  qtk::vector<std::uint32_t> others;
  std::size_t e = 0;
  for (const std::uint32_t id : ids) {
    while (e < best.size() && best[e] < id) ++e;
    if (e < best.size() && best[e] == id) continue;
    others.push_back(id);
  }
  if (best.size() >= count) {
    // With too many exemplars the ones of the lowest row numbers stay, and nothing is drawn.
    best.resize(count);
    return best;
  }
  const qtk::vector<std::uint32_t> fresh = sample(others, count - static_cast<std::uint32_t>(best.size()));
  best.insert(best.end(), fresh.begin(), fresh.end());
  return best;
}

// Takes the preference as a quantile of all similarities between different rows. With the values
// -9, -4, -2, -1 and the setting 0.5, idx is 2, the element there is -2, and the even count
// averages it with -4 to give -3.
double APclusterL::preference_cal() {
  const std::uint64_t N = m_N, K = m_K;
  qtk::vector<double>& values = m_availability;  // the sort buffer; every run zeroes it
  values.clear();
  for (std::uint64_t i = 0; i < N; ++i)
    for (std::uint64_t k = 0; k < K; ++k)
      if (m_samples[k] != i) values.push_back(m_rss[i * (K + 1) + k]);
  const std::size_t V = values.size();
  double p = 0.0;
  if (V > 0) {
    // A setting of 1.0 would index one past the end, hence the cap at V - 1.
    std::size_t idx = std::min(static_cast<std::size_t>(static_cast<double>(V) * m_settings.preference), V - 1);
    const auto at = values.begin() + static_cast<std::ptrdiff_t>(idx);
    // A full sort is not needed: everything before idx is now no larger than the chosen element,
    // so the lower median is simply the maximum of that part.
    std::nth_element(values.begin(), at, values.end());
    p = *at;
    if (std::fabs(m_settings.preference - 0.5) <= 1e-6 && V % 2 == 0 && idx >= 1)
      p = (p + *std::max_element(values.begin(), at)) * 0.5;
  }
  // Gives the borrowed table its full size back; the entries pushed above were fewer because
  // own-row pairs were left out.
  values.assign(N * (K + 1), 0.0);
  for (std::uint64_t i = 0; i < N; ++i) m_rss[i * (K + 1) + K] = p;
  return p;
}

// Row by row. Run in one thread, the step also builds the positive sums,
// in row order; run as jobs, it leaves them to the availability step, which
// builds them per column in the same row order, so that the sums (and the
// clusters) do not depend on how the rows were split.
void APclusterL::updateResponsibility() {
  const std::uint64_t N = m_N, K = m_K, C = m_C, W = C + 1;
  const double lambda = m_settings.damp;
  const bool parallel = N >= 100 && m_settings.threads != 1 && N >= m_settings.threads;
  // Tells the next availability step who builds the sums. The two steps decide separately on jobs,
  // one by N and the other by K, so either may run split while the other does not.
  m_sumsPending = parallel;
  double* sum = m_positiveSum.data();
  const std::uint32_t* place = m_columnPlace.data();
  apRunSteps(N, m_settings.threads, parallel, m_settings.jobAllocator, "AP_updateRes Job",
             [&](std::uint64_t b, std::uint64_t e, std::uint64_t) {
               // Each job has its own scratch row; the jobs otherwise write only to their own rows
               // and to the own columns of those rows.
               qtk::vector<double> scratch(W);
               double* r = scratch.data();
               for (std::uint64_t i = b; i < e; ++i) {
                 if ((i - b) % 256 == 0) kibPollCancel();
                 const double* S = m_rss.data() + i * (K + 1);
                 const double* A = m_availability.data() + i * W;
                 double* R = m_responsibility.data() + i * W;
                 const std::uint32_t s = m_samplePosition[i];
                 const std::uint64_t own = s < K ? m_columnOf[s] : W;
                 for (std::uint64_t c = 0; c < W; ++c) r[c] = A[c] + S[place[c]];
                 // A sampled row may not pick itself through its sampled column. Its wish to be an
                 // exemplar goes through the self column, where the preference replaces the
                 // similarity.
                 if (own < W) r[own] = -kAplMaxDouble;
                 // the first largest entry, then the largest of the others:
                 // a second place of the same column holds the largest too
                 std::uint64_t m = 0;
                 double l = r[0];
                 for (std::uint64_t c = 1; c < W; ++c)
                   if (r[c] > l) {
                     l = r[c];
                     m = c;
                   }
                 r[m] = -kAplMaxDouble;
                 // If the winning column stands for several places, masking it hides only one of
                 // them. With -1 at both places of column 0 and -3 elsewhere, the runner-up is -1,
                 // not -3. The self column's place K lies beyond any real twin, so l is brought in
                 // there at the latest.
                 std::uint32_t twin = m_columnTwin[m];
                 double second = r[0];
                 for (std::uint64_t c = 1; c < W; ++c) {
                   if (place[c] > twin) {
                     second = std::max(second, l);
                     twin = static_cast<std::uint32_t>(K);
                   }
                   second = std::max(second, r[c]);
                 }
                 for (std::uint64_t c = 0; c < W; ++c) {
                   // Every column competes with the best of the others: that is l, except for the
                   // winner itself, which meets the runner-up.
                   const double competitor = c == m ? second : l;
                   double v = (S[place[c]] - competitor) * (1.0 - lambda) + lambda * R[c];
                   // A rival masked with the lowest double makes the difference enormous, so an
                   // upward overflow is cut back to a finite value.
                   if (v > kAplMaxDouble) v = kAplMaxDouble;
                   R[c] = v;
                   if (!parallel && v > 0.0 && c < C) sum[c] += v;
                 }
                 if (own < W) {
                   // Own responsibility must not count as support from other rows. It is set aside
                   // in m_ownResponsibility for the job version of the sums, and its cell is
                   // zeroed so that the availability step subtracts nothing for it.
                   if (!parallel && R[own] > 0.0) sum[own] -= R[own];
                   m_ownResponsibility[own] = R[own];
                   R[own] = 0.0;
                 }
               }
             });
  // Self responsibility enters with its sign, unlike the others, which count only when positive.
  if (!parallel)
    for (std::uint64_t c = 0; c < C; ++c) sum[c] += m_responsibility[m_samples[place[c]] * W + C];
}

// The positive sums of the columns [first, end), row by row as the
// one-thread responsibility step builds them, and each column's own row's
// self responsibility.
void APclusterL::sumPositiveResponsibilities(std::uint64_t first, std::uint64_t end) {
  const std::uint64_t N = m_N, K = m_K, C = m_C, W = C + 1;
  double* sum = m_positiveSum.data();
  for (std::uint64_t i = 0; i < N; ++i) {
    const double* R = m_responsibility.data() + i * W;
    for (std::uint64_t c = first; c < end; ++c)
      if (R[c] > 0.0) sum[c] += R[c];
    const std::uint32_t s = m_samplePosition[i];
    if (s < K) {
      const std::uint64_t own = m_columnOf[s];
      const double v = m_ownResponsibility[own];
      if (own >= first && own < end && v > 0.0) {
        // Adding and then subtracting v looks idle, but (s + v) - v can differ from s in the last
        // bits. The one-thread step does exactly this, and both ways must yield identical sums.
        sum[own] += v;
        sum[own] -= v;
      }
    }
  }
  for (std::uint64_t c = first; c < end; ++c) sum[c] += m_responsibility[m_samples[m_columnPlace[c]] * W + C];
}

// A job over the places [b, e) updates the columns whose first place lies
// there, walking the rows. The self availability of the places' rows is
// left to the calling thread: a row named by several places gets one update
// per place, in place order, whichever jobs hold the places.
void APclusterL::updateAvailability() {
  const std::uint64_t N = m_N, K = m_K, C = m_C, W = C + 1;
  const double lambda = m_settings.damp;
  const bool parallel = K >= 100 && m_settings.threads != 1 && K >= m_settings.threads;
  qtk::vector<double> ownTarget(C), ownAvailability(C);
  // Turns a place boundary into a column boundary. With first places {0, 1, 3}, the jobs [0, 2)
  // and [2, 4) get the columns [0, 2) and [2, 3), so each column belongs to one job.
  const auto columnAt = [&](std::uint64_t k) {
    return static_cast<std::uint64_t>(std::lower_bound(m_columnPlace.begin(), m_columnPlace.begin() + C, k) -
                                      m_columnPlace.begin());
  };
  apRunSteps(K, m_settings.threads, parallel, m_settings.jobAllocator, "APL_updateAvai Job",
             [&](std::uint64_t b, std::uint64_t e, std::uint64_t) {
               const std::uint64_t cb = columnAt(b), ce = columnAt(e);
               if (m_sumsPending) sumPositiveResponsibilities(cb, ce);
               const double* total = m_positiveSum.data();
               for (std::uint64_t c = cb; c < ce; ++c) {
                 const std::uint64_t at = m_samples[m_columnPlace[c]] * W + c;
                 ownTarget[c] = total[c] - std::max(0.0, m_responsibility[at]);
                 // Saved before the row walk, which overwrites this cell with the formula for
                 // other rows. The cell starts a run at zero and therefore stays zero.
                 ownAvailability[c] = lambda * m_availability[at];
               }
               for (std::uint64_t j = 0; j < N; ++j) {
                 if (j % 1024 == 0) kibPollCancel();
                 double* A = m_availability.data() + j * W;
                 const double* R = m_responsibility.data() + j * W;
                 for (std::uint64_t c = cb; c < ce; ++c)
                   A[c] = std::min(0.0, total[c] - std::max(0.0, R[c])) * (1.0 - lambda) + lambda * A[c];
               }
               for (std::uint64_t c = cb; c < ce; ++c) {
                 m_availability[m_samples[m_columnPlace[c]] * W + c] = ownAvailability[c];
                 // Cleared for the next responsibility step, which adds onto what it finds.
                 m_positiveSum[c] = 0.0;
               }
             });
  for (std::uint64_t k = 0; k < K; ++k) {
    const std::uint64_t row = m_samples[k] * W;
    double& self = m_availability[row + C];
    // Subtracting the self responsibility from the target leaves only the positive support of
    // other rows, with no upper limit of zero here.
    self = (ownTarget[m_columnOf[k]] - m_responsibility[row + C]) * (1.0 - lambda) + lambda * self;
  }
}

// Maps rows to their places in the sample and drops rows that are not sampled.
qtk::vector<std::uint32_t> APclusterL::filterExemplars(const qtk::vector<std::uint32_t>& rows) const {
  qtk::vector<std::uint32_t> positions;
  for (const std::uint32_t row : rows)
    if (m_samplePosition[row] < m_K) positions.push_back(m_samplePosition[row]);
  return positions;
}

// Needs at least one exemplar position. On equal similarities the earlier position in the list
// wins, so even an exemplar's row may land on another exemplar.
void APclusterL::preCluster(const qtk::vector<std::uint32_t>& exemplarPositions) {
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
  // Rows of the message tables are m_C + 1 wide, while m_rss stays K + 1 wide; with repeated seeds
  // the two strides differ and must not be mixed.
  const std::uint64_t width = static_cast<std::uint64_t>(m_C) + 1;  // of a message row
  m_responsibility.assign(N * width, 0.0);
  m_availability.assign(N * width, 0.0);
  std::fill(m_positiveSum.begin(), m_positiveSum.end(), 0.0);
  qtk::vector<std::uint32_t> X;
  for (std::int32_t it = 0;; ++it) {
    kibPollCancel();
    updateResponsibility();
    updateAvailability();
    bool converged = true;
    X.clear();
    for (std::uint64_t i = 0; i < N; ++i) {
      const bool flag = m_responsibility[i * width + m_C] + m_availability[i * width + m_C] > 0.0;
      // Called for every row, even once one has failed, so that the window receives each flag of
      // the iteration.
      if (!window.record(i, flag, it)) converged = false;
      if (flag) X.push_back(static_cast<std::uint32_t>(i));
    }
    // With W = 100 and M = 500 the earliest stop is it = 99 and the latest it = 499. Reaching M
    // ends the loop without convergence, and the flags of that last iteration are still used.
    if ((it >= W - 1 && converged && !X.empty()) || it >= M - 1) break;
  }
  m_preClustered = false;
  qtk::vector<std::uint32_t> L = filterExemplars(X);
  if (L.empty()) return kNoResult;
  preCluster(L);
  m_preClustered = true;
  // Refinement: the exemplar of each cluster becomes its sampled member of
  // largest summed similarity to the members (its own term the preference).
  qtk::vector<qtk::vector<std::uint32_t>> members(N);
  // Filling by ascending r keeps each list sorted, which the binary search below requires.
  for (std::uint64_t r = 0; r < N; ++r) members[m_assignment[r]].push_back(static_cast<std::uint32_t>(r));
  for (std::uint32_t& x : X) {
    const qtk::vector<std::uint32_t>& c = members[x];
    qtk::vector<std::uint32_t> B;
    for (std::uint32_t k = 0; k < m_K; ++k)
      if (std::binary_search(c.begin(), c.end(), m_samples[k])) B.push_back(k);
    // An unsampled row can pass the test above, since its self availability stays zero while its
    // self responsibility may be positive. It has no members, so the run ends here without a total
    // but with the assignment of the first preCluster in place.
    if (B.empty()) return kNoResult;
    double top = 0.0;
    std::uint32_t chosen = B[0];
    for (std::size_t q = 0; q < B.size(); ++q) {
      const std::uint32_t b = B[q];
      double score = 0.0;
      for (const std::uint32_t m : c) score += m_rss[static_cast<std::uint64_t>(m) * (K + 1) + b];
      const std::uint64_t own = m_samples[b];
      score += m_rss[own * (K + 1) + K] - m_rss[own * (K + 1) + b];
      // Totals are not expected above zero, so the first candidate must be taken unconditionally;
      // compared with the initial 0.0 it would lose.
      if (q == 0 || score > top) {
        top = score;
        chosen = b;
      }
    }
    x = m_samples[chosen];
  }
  L = filterExemplars(X);
  if (L.empty()) return kNoResult;
  // The exemplars may have moved, so the rows are assigned afresh before the total is taken.
  preCluster(L);
  double total = 0.0;
  for (std::uint64_t r = 0; r < N; ++r) total += m_rss[r * (K + 1) + m_samplePosition[m_assignment[r]]];
  return total;
}

}  // namespace ZFN_KIB

/*
 * Finds change points by filling one table of best costs and reading the answer back from it.
 * solve copies the sizes, runProgramme builds row r of the cost matrix from row r - 1 together
 * with a matrix of back-pointers, getPartitionIdx weighs the last column of each row against a
 * penalty, and getBreaks follows the back-pointers of the chosen row. The helpers above them
 * describe a segment's cost as a function of its parameter and solve for the parameters that keep
 * it under a threshold. Everything after runProgramme needs its matrices, and m_n and m_kMax as
 * solve set them.
 */
#include "TimeSeries/ChangePointDetection/PrunedDP.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

#include "TimeSeries/ChangePointDetection/Segments.h"
#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"

namespace ZFN_KIB::cpd {

namespace pruned_dp_impl {

constexpr double kInf = DBL_MAX;
constexpr int kNewtonIterations = 200;
constexpr double kPi = 3.14159265358979323846;

// The running summary of one candidate's last segment: its offset E (the
// best cost before the segment), count m, sum S and sum of squares.
struct SegSummary {
  // Read by the NegBinomial model alone, through W.
  double phi = 1.0;
  double m = 0.0;
  double S = 0.0;
  double squares = 0.0;
  double E = 0.0;
  void add(double y) {
    m += 1.0;
    S += y;
    squares += y * y;
  }
};

// One segment model: f(θ), its derivative and the unconstrained minimiser
// (-DBL_MAX when there is none).
template <Cost C>
struct SegModel;

template <>
struct SegModel<Cost::Normal_M> {
  // The squared error of the segment around t, expanded, plus E. Samples 1 and 3 give m = 2, S =
  // 4, squares = 10, so f(2) = 8 - 16 + 10 = 2.
  static double f(const SegSummary& s, double t) { return s.m * t * t - 2.0 * s.S * t + (s.squares + s.E); }
  static double df(const SegSummary& s, double t) { return 2.0 * s.m * t - 2.0 * s.S; }
  static double argmin(const SegSummary& s) { return s.m != 0 ? s.S / s.m : -DBL_MAX; }
};

template <>
struct SegModel<Cost::Poisson> {
  // Terms that depend on the data but not on t are left out; they add up to the same amount for
  // every segmentation, so comparisons are unaffected.
  static double f(const SegSummary& s, double t) { return s.m * t + s.E - s.S * std::log(t); }
  static double df(const SegSummary& s, double t) { return s.m - s.S / t; }
  // With S = 0 the logarithm drops out and f is a straight line, which has no interior minimum.
  static double argmin(const SegSummary& s) { return s.S != 0 && s.m != 0 ? s.S / s.m : -DBL_MAX; }
};

template <>
struct SegModel<Cost::Exponential> {
  static double f(const SegSummary& s, double t) { return s.S * t + s.E - s.m * std::log(t); }
  static double df(const SegSummary& s, double t) { return s.S - s.m / t; }
  // The minimiser is one over the mean, so t acts as a rate here.
  static double argmin(const SegSummary& s) { return s.m != 0 && s.S != 0 ? s.m / s.S : -DBL_MAX; }
};

template <>
struct SegModel<Cost::NegBinomial> {
  // Weight of the log(1 - t) term. With S = 6, m = 3 and phi = 1 it is 3, and argmin gives 6 / 9,
  // where df is -9 + 9 = 0.
  static double W(const SegSummary& s) { return s.m * s.phi; }
  static double f(const SegSummary& s, double t) { return s.E - s.S * std::log(t) - W(s) * std::log(1.0 - t); }
  static double df(const SegSummary& s, double t) { return -s.S / t + W(s) / (1.0 - t); }
  static double argmin(const SegSummary& s) { return W(s) != 0 && s.S != 0 ? s.S / (s.S + W(s)) : -DBL_MAX; }
};

// Newton's method on g = f - threshold from x0; stops when a step changes x
// by at most 1e-8 |x|, and after kNewtonIterations steps at the latest, so
// that an iteration that does not settle cannot hold the call forever.
template <Cost C>
double rootFinding(const SegSummary& s, double threshold, double x0) {
  // The start must not be the minimiser itself, where df is 0 and the step would divide by it.
  double x = x0;
  double previous = x0 + 1.0;
  for (int i = 0; i < kNewtonIterations && !(std::fabs(previous - x) <= 1e-8 * std::fabs(x)); ++i) {
    previous = x;
    x = x - (SegModel<C>::f(s, x) - threshold) / SegModel<C>::df(s, x);
  }
  return x;
}

// Cuts [lo, hi] to the domain. A NaN bound gives the empty set, because the searches in
// Intersection then compare false; lo == hi inside the domain stays as a single point.
Segments clipped(double lo, double hi, const Segments& domain) {
  Segments r({{lo, hi}}, domain.allocator());
  r.Intersection(domain);
  return r;
}

// Solves m t² + B t + Q <= c in closed form. For samples 1 and 3 with E = 0 and c = 4: B = -8, Q =
// 10, D = 64 - 48 = 16, and the set is [1, 3].
Segments lowerSet(std::true_type /*normal*/, const SegSummary& s, const Segments& domain, double c) {
  const double m = s.m, B = -2.0 * s.S, Q = s.squares + s.E;
  if (m != 0) {
    // The value at the vertex. When even that exceeds c no parameter qualifies, and leaving here
    // avoids the square root of a negative D.
    if (Q - B * B / (4 * m) - c > 0) return Segments(domain.allocator());
    const double D = B * B - 4 * m * (Q - c);
    const double a = (-B - std::sqrt(D)) / (2 * m), b = (-B + std::sqrt(D)) / (2 * m);
    if (m > 0) return clipped(a, b, domain);
    Segments r = Segments({{a, b}}, domain.allocator()).Complementary();
    r.Intersection(domain);
    return r;
  }
  // Without a quadratic term the condition is linear, and without B it is a constant that holds
  // everywhere or nowhere. runProgramme adds a sample before it asks for a set, so m is at least 1
  // there.
  if (B != 0) {
    const double t0 = -(Q - c) / B;
    return B > 0 ? clipped(-DBL_MAX, t0, domain) : clipped(t0, DBL_MAX, domain);
  }
  return Q <= c ? domain : Segments(domain.allocator());
}

// The closed forms of the logarithmic models with a zero coefficient (K = E - c).
template <Cost C>
Segments degenerateSet(const SegSummary& s, const Segments& domain, double c) {
  const double K = s.E - c;
  auto whole = [&] { return s.E <= c ? domain : Segments(domain.allocator()); };
  // Solves K - coefficient * log(t) <= 0, which for a positive coefficient means t >= exp(K /
  // coefficient). The division by a negative coefficient turns the inequality round, hence the
  // other side.
  auto logSide = [&](double coefficient) {
    const double root = std::exp(K / coefficient);
    return coefficient > 0 ? clipped(root, DBL_MAX, domain) : clipped(-DBL_MAX, root, domain);
  };
  if constexpr (C == Cost::Poisson) {
    if (s.S == 0) {
      if (s.m == 0) return whole();
      // The line m t + K <= 0 solved for t: m = 4, E = 1 and c = 9 give K = -8 and t <= 2.
      const double t0 = -K / s.m;
      return s.m > 0 ? clipped(-DBL_MAX, t0, domain) : clipped(t0, DBL_MAX, domain);
    }
    return logSide(s.S);  // m = 0
  } else if constexpr (C == Cost::Exponential) {
    if (s.m == 0) {
      if (s.S == 0) return whole();
      const double t0 = -K / s.S;
      return s.S > 0 ? clipped(-DBL_MAX, t0, domain) : clipped(t0, DBL_MAX, domain);
    }
    return logSide(s.m);  // S = 0
  } else {
    const double W = SegModel<C>::W(s);
    if (W == 0 && s.S != 0) return logSide(s.S);
    if (W == 0) return whole();
    // From K - W log(1 - t) <= 0, so 1 - t >= exp(K / W) when W is positive.
    const double root = 1.0 - std::exp(K / W);  // S = 0
    return W > 0 ? clipped(-DBL_MAX, root, domain) : clipped(root, DBL_MAX, domain);
  }
}

template <Cost C>
Segments lowerSet(std::false_type /*logarithmic*/, const SegSummary& s, const Segments& domain, double c) {
  const double theta = SegModel<C>::argmin(s);
  if (theta == -DBL_MAX) return degenerateSet<C>(s, domain, c);
  auto g = [&](double x) { return SegModel<C>::f(s, x) - c; };
  // The lowest value of f against the threshold: above it the set is empty, equal to it the set is
  // the single point theta, and below it there is a root on each side.
  const double atMin = g(theta);
  if (atMin > 0) return Segments(domain.allocator());
  if (atMin == 0) return clipped(theta, theta, domain);
  // Halving moves towards 0, where the logarithm drives f up, until x lies outside the lower root.
  // From there Newton on a convex f closes in without crossing the root.
  double x = theta;
  while (g(x) < 0) x /= 2;
  const double lower = rootFinding<C>(s, c, x);
  // The same on the upper side. A NegBinomial parameter has to stay below 1, so the gap to 1 is
  // halved (0.6, 0.8, 0.9) instead of x being doubled.
  x = theta;
  while (g(x) < 0) x = C == Cost::NegBinomial ? (x + 1) / 2 : 2 * x;
  const double upper = rootFinding<C>(s, c, x);
  return clipped(lower, upper, domain);
}

// The part of the domain where the segment costs at most threshold. The normal model has a closed
// form; the others go through Newton's method.
template <Cost C>
Segments LowerSeg(const SegSummary& s, const Segments& domain, double threshold) {
  if constexpr (C == Cost::Normal_M)
    return lowerSet(std::true_type(), s, domain, threshold);
  else
    return lowerSet<C>(std::false_type(), s, domain, threshold);
}

// The minimum of f over the domain.
template <Cost C>
double minimum(const SegSummary& s, const Segments& domain) {
  double best = DBL_MAX;
  const double theta = SegModel<C>::argmin(s);
  for (const auto& [lo, hi] : domain.intervals()) {
    // f is convex, so a minimiser inside the interval settles it, and otherwise the better end
    // does. The first test is needed because the marker for no minimiser, -DBL_MAX, is also the
    // lower end of the whole line.
    if (theta > -DBL_MAX && lo <= theta && theta <= hi) {
      const double v = SegModel<C>::f(s, theta);
      if (best > v) best = v;
      continue;
    }
    for (double end : {lo, hi}) {
      // A NaN, as from the logarithm of a negative end, fails the comparison and leaves best
      // alone.
      const double v = SegModel<C>::f(s, end);
      if (v < best) best = v;
    }
  }
  return best;
}

}  // namespace pruned_dp_impl

// Fills both matrices. Within row r a candidate tau is the last sample before the final segment,
// which therefore covers tau + 1 .. t, and its summary grows by one sample per t instead of being
// summed afresh.
template <Cost C>
void PrunedDP::runProgramme() {
  using namespace pruned_dp_impl;
  const std::uint64_t n = m_n, kMax = m_kMax;
  const std::span<const double> y = m_config.samples.first(n);
  const Segments domain = Segments::whole(m_allocator);
  // the cost and last change of every point for every number of changes
  kibRequireMemory(
      m_allocator,
      static_cast<long double>(kMax) * static_cast<long double>(n) * (sizeof(double) + sizeof(std::uint64_t)),
      "PrunedDP's costs of " + std::to_string(n) + " points for " + std::to_string(kMax) + " changes");
  // Cells with t < r keep kInf, since r + 1 segments need at least r + 1 samples.
  m_costMatrix.assign(kMax * n, kInf);
  m_lastChange.assign(kMax * n, 0);
  {
    // Row 0: one segment from the first sample to t, with nothing before it, so E stays 0.
    SegSummary s;
    s.phi = m_config.dispersion;
    for (std::uint64_t t = 0; t < n; ++t) {
      s.add(y[t]);
      m_costMatrix[t] = minimum<C>(s, domain);
    }
  }
  for (std::uint64_t r = 1; r < kMax; ++r) {
    kibPollCancel();
    double* row = m_costMatrix.data() + r * n;
    const double* above = m_costMatrix.data() + (r - 1) * n;
    std::uint64_t* last = m_lastChange.data() + r * n;
    // The earliest possible candidate: samples 0 .. r - 1 hold r segments of one sample each. r
    // serves as a column index here, so it has to be below n.
    qtk::vector<std::uint64_t> candidates(1, r - 1, m_allocator);
    last[r] = r - 1;
    qtk::vector<SegSummary> summaries(n, SegSummary{}, m_allocator);
    for (SegSummary& s : summaries) s.phi = m_config.dispersion;
    qtk::vector<Segments> sets(n, domain, m_allocator);
    summaries[r - 1].E = above[r - 1];
    qtk::vector<std::uint64_t> removed(m_allocator);
    for (std::uint64_t t = r; t < n; ++t) {
      // The cost of closing a segment at t and starting a new one after it. Later samples add the
      // same amount to old and new candidates at equal parameters, so a comparison made at t holds
      // for good.
      const double threshold = above[t];
      removed.clear();
      for (std::uint64_t tau : candidates) {
        // The sample goes in before the set is computed, so that the candidate's cost and the
        // threshold both cover samples 0 .. t.
        summaries[tau].add(y[t]);
        const Segments q = LowerSeg<C>(summaries[tau], domain, threshold);
        // tau keeps the parameters where it is no worse than a new start at t, and t receives the
        // rest. For y = 0, 0, 10, 10 and r = 1, candidate 0 is left with the point 0 at t = 1; at
        // t = 2 its set is about [2.11, 7.89], the intersection is empty and it is dropped.
        sets[tau].Intersection(q);
        if (sets[tau].empty()) removed.push_back(tau);
        sets[t].IWithComplementary(q);
        // Taken over the whole domain, so v is the true cost of a last change at tau; the sets
        // only decide which candidates stay. A candidate emptied in this step still competes for
        // this t.
        const double v = minimum<C>(summaries[tau], domain);
        // Candidates are in increasing order and the test is strict, so a tie keeps the earliest
        // change.
        if (v < row[t]) {
          row[t] = v;
          last[t] = tau;
        }
      }
      // Removal waits until the loop over candidates is done, as erasing inside it would
      // invalidate the iteration.
      if (!removed.empty())
        candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                        [&](std::uint64_t c) {
                                          return std::find(removed.begin(), removed.end(), c) != removed.end();
                                        }),
                         candidates.end());
      // t joins last because its segment begins at t + 1 and has no samples yet. If older
      // candidates already cover every parameter it can never win and is not added.
      if (!sets[t].empty()) {
        candidates.push_back(t);
        summaries[t].E += above[t];
      }
    }
  }
}

// Walks back from the last sample; r must be below kMax. For y = 0, 0, 10, 10 and r = 1 the stored
// index is 1, and the break returned is 2.
qtk::vector<std::uint64_t> PrunedDP::getBreaks(std::uint64_t r) const {
  qtk::vector<std::uint64_t> out(r, 0, qtk::stl_allocator<std::uint64_t>(m_allocator));
  if (r == 0) return out;
  const std::uint64_t n = m_n;
  std::uint64_t idx = m_lastChange[r * n + n - 1];
  out[r - 1] = idx + 1;
  // Row k tells where the last change lies when the series ends at idx with k changes, so each
  // step drops one row and moves to an earlier end.
  for (std::uint64_t k = r - 1; k >= 1; --k) {
    idx = m_lastChange[k * n + idx];
    out[k - 1] = idx + 1;
  }
  return out;
}

double PrunedDP::oracleNoiseVariance() const {
  // a zero-sum difference filter, so a constant shift of the series
  // changes nothing
  const std::span<const double> x = m_config.samples;
  const std::uint64_t N = x.size();
  // The filter spans five samples; shorter series have no window and give -1.
  if (N < 5) return -1.0;
  double s = 0;
  for (std::uint64_t t = 0; t + 4 < N; ++t) {
    // The squared weights sum to about 1, so for independent noise e * e averages to the noise
    // variance wherever the level is constant.
    const double e = 0.2708 * x[t + 4] - 0.0142 * x[t + 3] + 0.6909 * x[t + 2] - 0.4858 * x[t + 1] - 0.4617 * x[t];
    s += e * e;
  }
  return s / static_cast<double>(N - 4);
}

// Slope heuristic: finds how fast the fit improves per unit of penalty, and takes the first r
// after which the gain is at most twice the smallest slope found.
std::uint64_t PrunedDP::oracleChoice() {
  const std::uint64_t n = m_n, kMax = m_kMax;
  const double sigma2 = oracleNoiseVariance();
  std::vector<double> crit(kMax), pen(kMax);
  const double dn = static_cast<double>(n);
  for (std::uint64_t r = 0; r < kMax; ++r) {
    const double D = static_cast<double>(r + 1);
    // The second term is the same for every r and cancels in the slopes below.
    crit[r] = m_costMatrix[r * n + n - 1] / (2 * sigma2) +
              static_cast<double>(n / 2) * std::log(2 * pruned_dp_impl::kPi * sigma2);
    pen[r] = m_config.cost == Cost::Normal_M ? D * (2 * std::log(dn / D) + 5)
                                             : D * std::pow(1 + 4 * std::sqrt(std::log(dn / D) + 1.1), 2);
  }
  // the lower hull of (pen, crit): vertex u and the slope kappa_u leaving it
  std::vector<std::pair<std::uint64_t, double>> hull;
  // From u, goes to the later point with the steepest fall. With crit 100, 40, 30 and pen 10, 20,
  // 30 the slopes from 0 are 6 and 3.5, so vertex 1 follows with slope 1. The last row has no
  // slope leaving it and is not entered.
  for (std::uint64_t u = 0; u + 1 < kMax;) {
    std::uint64_t next = u + 1;
    double kappa = (crit[next] - crit[u]) / (pen[u] - pen[next]);
    for (std::uint64_t j = u + 2; j < kMax; ++j) {
      const double slope = (crit[j] - crit[u]) / (pen[u] - pen[j]);
      if (slope > kappa) {
        kappa = slope;
        next = j;
      }
    }
    hull.emplace_back(u, kappa);
    u = next;
  }
  bool any = false;
  double smallest = 0;
  for (const auto& [u, kappa] : hull)
    if (static_cast<double>(u) <= dn / std::log(dn) && (!any || kappa < smallest)) {
      smallest = kappa;
      any = true;
    }
  // In that example the smallest slope 1 gives threshold 2, and the first vertex at or below it is
  // r = 1.
  const double threshold = any ? 2 * smallest : 0.0;
  for (const auto& [u, kappa] : hull)
    if (threshold >= kappa) {
      // For Oracle totalLoss holds this slope, not a penalised cost.
      m_summary.totalLoss = kappa;
      return u;
    }
  return 0;
}

// Reads the last column, the cost of all n samples for each r, so runProgramme must have run.
std::uint64_t PrunedDP::getPartitionIdx(Penalty penalty) {
  const std::uint64_t n = m_n, kMax = m_kMax;
  if (penalty == Penalty::Oracle) return oracleChoice();
  const double logN = std::log(static_cast<double>(n));
  std::uint64_t best = 0;
  double bestCrit = 0;
  for (std::uint64_t r = 0; r < kMax; ++r) {
    const double L = m_costMatrix[r * n + n - 1];
    const double dr = static_cast<double>(r);
    double crit = L;
    switch (penalty) {
      case Penalty::AIC:
        crit += 2.0 * (dr + 2);
        break;
      case Penalty::BIC:
        crit += (m_config.cost == Cost::Poisson ? dr + 1 : dr + 2) * logN;
        break;
      case Penalty::Custom:
        // Charged per segment: r = 2 with a penalty of 10 adds 30.
        crit += (dr + 1) * m_config.customPenalty;
        break;
      default: {
        // mBIC over the true segment lengths b1, b2 - b1, ..., n - br: every
        // segment counts, the last one too. Measuring the first as 1 and
        // b1 - 1 would give a one-sample first segment log 0 = -inf, so that
        // split would win whatever the data. (A row that no segmentation
        // reaches has no breaks to measure.)
        if (L >= pruned_dp_impl::kInf) break;
        const qtk::vector<std::uint64_t> b = getBreaks(r);
        double logs = 0;
        double previous = 0;
        for (std::uint64_t v : b) {
          logs += std::log(static_cast<double>(v) - previous);
          previous = static_cast<double>(v);
        }
        logs += std::log(static_cast<double>(n) - previous);
        // For n = 10 and a break at 3 the lengths are 3 and 7, so the penalty is 0.5 log 21 + 1.5
        // log 10, about 4.98.
        crit += 0.5 * logs + (dr + 0.5) * logN;
        break;
      }
    }
    // Row 0 seeds the search, and the strict test gives ties to fewer changes.
    if (r == 0 || bestCrit > crit) {
      bestCrit = crit;
      best = r;
    }
  }
  m_summary.totalLoss = bestCrit;
  return best;
}

template <Cost C>
void PrunedDP::solve(const Penalty& penalty) {
  m_n = m_config.sampleCount;
  m_kMax = m_config.maxK;
  // Leaves the summary untouched; the index n - 1 used later would wrap for n = 0.
  if (m_n == 0 || m_kMax == 0) return;
  runProgramme<C>();
  const std::uint64_t r = getPartitionIdx(penalty);
  m_summary.changePoints = getBreaks(r);
}

// The template bodies are in this source file, so a model links elsewhere only if it is
// instantiated here. A new one also needs a SegModel and its own branch in degenerateSet, whose
// last branch is NegBinomial's.
template void PrunedDP::solve<Cost::Normal_M>(const Penalty&);
template void PrunedDP::solve<Cost::Poisson>(const Penalty&);
template void PrunedDP::solve<Cost::Exponential>(const Penalty&);
template void PrunedDP::solve<Cost::NegBinomial>(const Penalty&);

}  // namespace ZFN_KIB::cpd

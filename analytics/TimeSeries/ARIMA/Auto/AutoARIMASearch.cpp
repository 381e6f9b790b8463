#include "TimeSeries/ARIMA/Auto/AutoARIMASearch.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <Basis/Timer.h>
#include <Execution/JobExecutor.h>
#include <qtk/exception.h>
#include <qtk/random.h>

#include "Utilities/Matrix/ParallelRanges.h"
#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"

namespace ZFN_KIB::kib_arima {

namespace {

using ArimaOrder = std::array<std::uint32_t, 4>;  // p, q, P, Q
constexpr double kNoFit = std::numeric_limits<double>::max();
constexpr std::uint64_t kNoRank = std::numeric_limits<std::uint64_t>::max();

class ArimaSearcher {
public:
  ArimaSearcher(const ARIMAInArgs& in, const ARIMACtrlArgs& ctrl, const AutoARIMALimits& limits,
                qtk::allocator& allocator, bool withMean)
      : m_in(in), m_ctrl(ctrl), m_limits(limits), m_allocator(allocator) {
    m_in.includeMean = withMean;
    const std::size_t loss = in.d + static_cast<std::size_t>(in.s ? in.s : 1) * (in.s ? in.D : 0);
    m_n = in.y.size() > loss ? in.y.size() - loss : 0;
    m_s = in.s >= 2 ? in.s : 0;
  }

  // Fits one order; keeps it when it beats the best so far: a lower
  // criterion, or an equal one at a lower rank (the candidates' order of
  // the serial search).
  double fit(const ArimaOrder& o, std::uint64_t rank) {
    const std::size_t p = o[0], q = o[1], P = o[2], Q = o[3], s = m_s;
    if (s * P + p >= m_n || s * Q + q >= m_n || (p > 0 && q + 1 >= m_n) || (P > 0 && s + s * Q >= m_n)) return kNoFit;
    if (p + q + P + Q == 0 && !m_limits.allowLinear) return kNoFit;
    m_in.p = o[0];
    m_in.q = o[1];
    m_in.P = o[2];
    m_in.Q = o[3];
    double criterion = kNoFit;
    try {
      ARIMAFitResult r = fitARIMA(m_in, m_ctrl, m_allocator);
      const ARIMAFittedModel& m = r.model;
      criterion = m_limits.criterion == SearchCriterion::AIC   ? m.aic
                  : m_limits.criterion == SearchCriterion::BIC ? m.bic
                                                               : m.aicc;
      if (!(criterion < kNoFit)) criterion = kNoFit;
      if (criterion < m_bestCriterion || (criterion == m_bestCriterion && criterion < kNoFit && rank < m_bestRank)) {
        m_bestCriterion = criterion;
        m_bestRank = rank;
        m_bestOrder = o;
        m_best = std::move(r);
      }
    } catch (const qtk::exception& e) {
      // a failed fit only loses its candidate; the cancel and a memory
      // refusal end the search
      if (kibEndsTheCall(e)) throw;
      criterion = kNoFit;
    }
    return criterion;
  }

  // The serial exhaustive search over the candidates in their order.
  void exhaustive(const std::vector<ArimaOrder>& candidates) {
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      kibPollCancel();
      fit(candidates[i], i);
    }
  }

  void stepwise() {
    const AutoARIMALimits& l = m_limits;
    const std::size_t radix[4] = {l.maxP + 1u, l.maxQ + 1u, l.maxSeasonalP + 1u, l.maxSeasonalQ + 1u};
    if (radix[0] * radix[1] * radix[2] * radix[3] > 20000) {
      KIB_TRACE(TRACE_KIB_ARIMA, 1) << "Too large numbers of p, q, P, Q.";
      KIB_RAISE(ERR_KIB_ARIMA_INVALID_PARAMETERS, "PAR", "Too larg p * q * P *Q");
    }
    std::vector<bool> visited(radix[0] * radix[1] * radix[2] * radix[3], false);
    const std::uint32_t maxOf[4] = {l.maxP, l.maxQ, l.maxSeasonalP, l.maxSeasonalQ};
    auto within = [&](const ArimaOrder& o) {
      for (int i = 0; i < 4; ++i)
        if (o[i] > maxOf[i]) return false;
      return true;
    };
    auto bit = [&](const ArimaOrder& o) { return o[0] + radix[0] * (o[1] + radix[1] * (o[2] + radix[2] * o[3])); };
    std::uint64_t rank = 0;
    auto tryOrder = [&](const ArimaOrder& o) {
      if (!within(o) || visited[bit(o)]) return kNoFit;
      visited[bit(o)] = true;
      return fit(o, rank++);
    };
    tryOrder({l.initialP, l.initialQ, l.initialSeasonalP, l.initialSeasonalQ});
    tryOrder({l.startP, l.startQ, l.startSeasonalP, l.startSeasonalQ});
    const bool seasonal = m_s > 1;
    const ArimaOrder starts[] = {{2, 2, 0, 0},
                                 {0, 0, 0, 0},
                                 {1, 0, 0, 0},
                                 {0, 1, 0, 0},
                                 seasonal ? ArimaOrder{0, 0, 1, 0} : ArimaOrder{0, 0, 0, 0},
                                 seasonal ? ArimaOrder{0, 0, 0, 1} : ArimaOrder{0, 0, 0, 0}};
    for (const ArimaOrder& o : starts) tryOrder(o);
    if (!m_best) return;
    ArimaOrder current = m_bestOrder;
    double currentCriterion = m_bestCriterion;
    // Moves: index pairs (a, b) with steps (da, db); b = -1 for a single move.
    struct Move {
      int a, da, b, db;
    };
    const Move moves[] = {{2, -1, -1, 0}, {2, 1, -1, 0}, {3, -1, -1, 0}, {3, 1, -1, 0}, {2, -1, 3, -1}, {2, 1, 3, 1},
                          {0, -1, -1, 0}, {0, 1, -1, 0}, {1, -1, -1, 0}, {1, 1, -1, 0}, {0, -1, 1, -1}, {0, 1, 1, 1}};
    std::uint32_t fits = 0;
    bool moved = true;
    while (moved && fits < l.maxSearchIterations) {
      moved = false;
      for (const Move& mv : moves) {
        ArimaOrder o = current;
        auto step = [&](int i, int d) {
          if (d < 0 && o[i] == 0) return false;
          o[i] = static_cast<std::uint32_t>(static_cast<int>(o[i]) + d);
          return true;
        };
        if (!step(mv.a, mv.da) || (mv.b >= 0 && !step(mv.b, mv.db))) continue;
        if (!within(o) || visited[bit(o)]) continue;
        visited[bit(o)] = true;
        ++fits;
        kibPollCancel();
        const double c = fit(o, rank++);
        if (c < currentCriterion) {
          currentCriterion = c;
          current = o;
          moved = true;
        }
      }
    }
  }

  double bestCriterion() const { return m_bestCriterion; }
  std::uint64_t bestRank() const { return m_bestRank; }
  std::optional<ARIMAFitResult>& best() { return m_best; }
  // This searcher's best beats the other's: lower criterion, or equal at a lower rank.
  bool beats(const ArimaSearcher& o) const {
    return m_bestCriterion < o.m_bestCriterion || (m_bestCriterion == o.m_bestCriterion && m_bestRank < o.m_bestRank);
  }

private:
  ARIMAInArgs m_in;
  ARIMACtrlArgs m_ctrl;
  const AutoARIMALimits& m_limits;
  qtk::allocator& m_allocator;
  std::size_t m_n = 0, m_s = 0;
  double m_bestCriterion = kNoFit;
  std::uint64_t m_bestRank = kNoRank;
  ArimaOrder m_bestOrder{};
  std::optional<ARIMAFitResult> m_best;
};

// Every order of the exhaustive search, p outermost, then q, P, Q, with
// p + q + P + Q <= maxOrder; (0, 0, 0, 0) only when the linear model is allowed.
std::vector<ArimaOrder> arimaCandidates(const AutoARIMALimits& l) {
  std::vector<ArimaOrder> out;
  for (std::uint32_t p = 0; p <= l.maxP; ++p)
    for (std::uint32_t q = 0; q <= l.maxQ && p + q <= l.maxOrder; ++q, kibPollCancel())
      for (std::uint32_t P = 0; P <= l.maxSeasonalP && p + q + P <= l.maxOrder; ++P)
        for (std::uint32_t Q = 0; Q <= l.maxSeasonalQ && p + q + P + Q <= l.maxOrder; ++Q)
          if (p + q + P + Q > 0 || l.allowLinear) out.push_back({p, q, P, Q});
  return out;
}

// What the host's job list shows of a parallel searcher's job.
RangeJobTexts paraSearchJob() { return RangeJobTexts{"ParaSearchJob", fixedDetails("Auto-ARIMA ParaSearchJob")}; }

// One phase of the exhaustive search (without or with a mean); the winning searcher.
std::unique_ptr<ArimaSearcher> arimaExhaustivePhase(const ARIMAInArgs& in, const ARIMACtrlArgs& ctrl,
                                                    const AutoARIMALimits& limits, qtk::allocator& allocator,
                                                    bool withMean, const std::vector<ArimaOrder>& candidates,
                                                    const std::vector<std::uint32_t>& shuffled, std::uint32_t jobs) {
  if (jobs < 2) {
    auto one = std::make_unique<ArimaSearcher>(in, ctrl, limits, allocator, withMean);
    one->exhaustive(candidates);
    return one;
  }
  // Every fit keeps the call's thread count for its gradient jobs.
  std::vector<std::unique_ptr<ArimaSearcher>> searchers;
  for (std::uint32_t j = 0; j < jobs; ++j)
    searchers.push_back(std::make_unique<ArimaSearcher>(in, ctrl, limits, allocator, withMean));
  // each job takes candidates one at a time from the shared counter over
  // the shuffled list and fits them with its own searcher
  std::atomic<std::uint32_t> next{0};
  const auto count = static_cast<std::uint32_t>(shuffled.size());
  runRanges(jobs, jobs, paraSearchJob(), [&](std::uint64_t, std::uint64_t, std::uint64_t j) {
    ArimaSearcher& searcher = *searchers[j];
    for (std::uint32_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
      kibPollCancel();
      const std::uint32_t c = shuffled[i];
      searcher.fit(candidates[c], c);
    }
  });
  std::size_t win = 0;
  for (std::size_t j = 1; j < searchers.size(); ++j)
    if (searchers[j]->beats(*searchers[win])) win = j;
  return std::move(searchers[win]);
}

// The largest candidate's regression (its rows and lag columns, a copy for
// its decomposition), the innovations of its moving average and its state
// covariances, in each searcher that runs at once: asked for before the
// search, naming the limits that set its size (what the search's memory
// errors name too). A stepwise search may step beyond MAX_ORDER within
// MAX_P and MAX_Q; what it takes there is not asked for here (most never go
// there), a fit it cannot hold ends the search with the same error.
std::string requireSearchMemory(const ARIMAInArgs& in, const AutoARIMALimits& l, std::uint32_t searchers,
                                qtk::allocator& allocator) {
  const long double n = static_cast<long double>(in.y.size()), s = in.s >= 2 ? in.s : 0;
  const long double order = l.maxOrder;
  const long double plain = std::min<long double>(l.maxP + static_cast<long double>(l.maxQ), order),
                    seasonal = std::min<long double>(l.maxSeasonalP + static_cast<long double>(l.maxSeasonalQ), order);
  const long double cols = std::min(n, plain + s * seasonal), state = std::min(n, cols + 1);
  const long double q = std::min<long double>(l.maxQ, order), Q = std::min<long double>(l.maxSeasonalQ, order);
  const long double innovations = std::max(q * (q + 1.0L), Q * (Q + 1.0L)) / 2.0L;
  const long double bytes = 8.0L * searchers * (2.0L * n * cols + n + 4.0L * state * state + innovations);
  std::string what = "the order search up to MAX_P " + std::to_string(l.maxP) + " and MAX_Q " + std::to_string(l.maxQ);
  if (s > 0 && l.maxSeasonalP + l.maxSeasonalQ > 0)
    what +=
        ", MAX_SEASONAL_P " + std::to_string(l.maxSeasonalP) + " and MAX_SEASONAL_Q " + std::to_string(l.maxSeasonalQ);
  what += " on " + std::to_string(in.y.size()) + " points (" + std::to_string(searchers) +
          (searchers == 1 ? " searcher)" : " searchers at once)");
  kibRequireMemory(allocator, bytes, what);
  return what;
}

}  // namespace

namespace {

std::optional<ARIMAFitResult> searchOrders(const ARIMAInArgs& in, const ARIMACtrlArgs& ctrl,
                                           const AutoARIMALimits& limits, qtk::allocator& allocator) {
  const std::uint32_t Deff = in.s ? in.D : 0;
  const bool bothMeans = in.d + Deff < 2;
  const std::uint32_t threads = ctrl.threadNumber;
  if (limits.stepwise) {
    ArimaSearcher without(in, ctrl, limits, allocator, false);
    ArimaSearcher with(in, ctrl, limits, allocator, true);
    if (bothMeans && threads >= 2) {
      runRanges(2, 2, paraSearchJob(),
                [&](std::uint64_t, std::uint64_t, std::uint64_t i) { (i == 0 ? without : with).stepwise(); });
    } else {
      without.stepwise();
      if (bothMeans) with.stepwise();
    }
    if (bothMeans && with.best() && with.bestCriterion() < without.bestCriterion()) return std::move(with.best());
    return std::move(without.best());
  }
  const std::vector<ArimaOrder> candidates = arimaCandidates(limits);
  std::vector<std::uint32_t> shuffled;
  std::uint32_t jobs = threads;
  if (threads > 1) {
    // The host's 48-bit generator, seeded with the clock: for i = 1 .. size - 1
    // element i is swapped with element floor(u (i + 1)).
    shuffled.resize(candidates.size());
    for (std::size_t i = 0; i < shuffled.size(); ++i) shuffled[i] = static_cast<std::uint32_t>(i);
    qtk::impl::RandomNumber<qtk::rng_48> rng(limits.shuffleSeed != 0 ? limits.shuffleSeed : rte::timer::s());
    for (std::size_t i = 1; i < shuffled.size(); ++i) {
      std::size_t k = static_cast<std::size_t>(rng.dRand() * static_cast<double>(i + 1));
      if (k > i) k = i;
      std::swap(shuffled[i], shuffled[k]);
    }
    if (!candidates.empty()) jobs = std::min<std::uint32_t>(threads, static_cast<std::uint32_t>(candidates.size()));
  }
  std::unique_ptr<ArimaSearcher> first =
      arimaExhaustivePhase(in, ctrl, limits, allocator, false, candidates, shuffled, jobs);
  if (!bothMeans) return std::move(first->best());
  std::unique_ptr<ArimaSearcher> second =
      arimaExhaustivePhase(in, ctrl, limits, allocator, true, candidates, shuffled, jobs);
  if (second->best() && second->bestCriterion() < first->bestCriterion()) return std::move(second->best());
  return std::move(first->best());
}

}  // namespace

std::optional<ARIMAFitResult> searchARIMA(const ARIMAInArgs& in, const ARIMACtrlArgs& ctrl,
                                          const AutoARIMALimits& limits, qtk::allocator& allocator) {
  const std::uint32_t Deff = in.s ? in.D : 0;
  const bool bothMeans = in.d + Deff < 2;
  const std::uint32_t threads = ctrl.threadNumber;
  const std::string what = requireSearchMemory(
      in, limits, std::max<std::uint32_t>(1, limits.stepwise ? (bothMeans && threads >= 2 ? 2 : 1) : threads),
      allocator);
  // a candidate that takes more than the request counted (or a heap the
  // process cannot grow) ends the search with the memory error naming its
  // limits, not with a bare allocation failure
  return kibAllocating([&] { return searchOrders(in, ctrl, limits, allocator); },
                       [&] { kibRaiseMemoryError("VAL", (what + " needs more memory than the host allows").c_str()); });
}

}  // namespace ZFN_KIB::kib_arima

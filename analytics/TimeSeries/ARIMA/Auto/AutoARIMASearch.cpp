#include "TimeSeries/ARIMA/Auto/AutoARIMASearch.h"

#include <array>
#include <limits>
#include <vector>

#include <qtk/exception.h>

#include "services/kibDefines.h"

namespace ZFN_KIB::kib_arima {

namespace {

using ArimaOrder = std::array<std::uint32_t, 4>;  // p, q, P, Q
constexpr double kNoFit = std::numeric_limits<double>::max();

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

  // Fits one order; keeps it when it beats the best so far.
  double fit(const ArimaOrder& o) {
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
      if (criterion < m_bestCriterion) {
        m_bestCriterion = criterion;
        m_bestOrder = o;
        m_best = std::move(r);
      }
    } catch (const qtk::exception&) {
      criterion = kNoFit;
    }
    return criterion;
  }

  void exhaustive() {
    const AutoARIMALimits& l = m_limits;
    for (std::uint32_t p = 0; p <= l.maxP; ++p)
      for (std::uint32_t q = 0; q <= l.maxQ && p + q <= l.maxOrder; ++q)
        for (std::uint32_t P = 0; P <= l.maxSeasonalP && p + q + P <= l.maxOrder; ++P)
          for (std::uint32_t Q = 0; Q <= l.maxSeasonalQ && p + q + P + Q <= l.maxOrder; ++Q) fit({p, q, P, Q});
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
    auto tryOrder = [&](const ArimaOrder& o) {
      if (!within(o) || visited[bit(o)]) return kNoFit;
      visited[bit(o)] = true;
      return fit(o);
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
        const double c = fit(o);
        if (c < currentCriterion) {
          currentCriterion = c;
          current = o;
          moved = true;
        }
      }
    }
  }

  double bestCriterion() const { return m_bestCriterion; }
  std::optional<ARIMAFitResult>& best() { return m_best; }

private:
  ARIMAInArgs m_in;
  const ARIMACtrlArgs& m_ctrl;
  const AutoARIMALimits& m_limits;
  qtk::allocator& m_allocator;
  std::size_t m_n = 0, m_s = 0;
  double m_bestCriterion = kNoFit;
  ArimaOrder m_bestOrder{};
  std::optional<ARIMAFitResult> m_best;
};

}  // namespace

std::optional<ARIMAFitResult> searchARIMA(const ARIMAInArgs& in, const ARIMACtrlArgs& ctrl,
                                          const AutoARIMALimits& limits, qtk::allocator& allocator) {
  const std::uint32_t Deff = in.s ? in.D : 0;
  const bool bothMeans = in.d + Deff < 2;
  ArimaSearcher without(in, ctrl, limits, allocator, false);
  limits.stepwise ? without.stepwise() : without.exhaustive();
  if (!bothMeans) return std::move(without.best());
  ArimaSearcher with(in, ctrl, limits, allocator, true);
  limits.stepwise ? with.stepwise() : with.exhaustive();
  if (with.best() && with.bestCriterion() < without.bestCriterion()) return std::move(with.best());
  return std::move(without.best());
}

}  // namespace ZFN_KIB::kib_arima

#include "AssociationRules/LAPIN/LAPINModel.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <Basis/Timer.h>
#include <Execution/CancelPoll.h>

#include "AssociationRules/Common/Baskets.h"
#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

LAPINModel::LAPINModel(const SPMSettings& settings, const std::vector<SPMRow>& rows,
                       const std::vector<std::string>& itemNames)
    : m_settings(settings), m_itemNames(itemNames) {
  m_gap = settings.minGap > 0 ? settings.minGap - 1 : 0;
  // Customers in row order (the rows are sorted by customer).
  std::vector<std::uint32_t> customerOf(rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (r == 0 || rows[r].customer != rows[r - 1].customer) ++m_customers;
    customerOf[r] = m_customers - 1;
  }
  const std::size_t items = itemNames.size();
  std::vector<std::uint32_t> support(items + 1, 0), seenAt(items + 1, 0xffffffffu);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const auto item = static_cast<std::size_t>(rows[r].item);
    if (seenAt[item] != customerOf[r]) {
      seenAt[item] = customerOf[r];
      ++support[item];
    }
  }
  m_minsup = static_cast<std::uint32_t>(
      std::max<std::uint64_t>(1, tolerantCeil(settings.minSupport * static_cast<double>(m_customers))));
  const double maxq = static_cast<double>(m_customers) * settings.ubiquitous;
  const auto maxcount = static_cast<std::uint64_t>(std::floor(maxq + 1e-9 * std::max(1.0, maxq)));
  std::vector<std::int64_t> local(items + 1, -1);
  for (std::size_t id = 1; id <= items; ++id) {
    const bool listed =
        !settings.restricted || std::find(settings.restrictedItems.begin(), settings.restrictedItems.end(),
                                          static_cast<std::int32_t>(id)) != settings.restrictedItems.end();
    if (support[id] >= m_minsup && support[id] <= maxcount && listed) {
      local[id] = static_cast<std::int64_t>(m_localToItem.size());
      m_localToItem.push_back(static_cast<std::int32_t>(id));
    }
  }
  m_times.assign(m_customers, std::vector<std::vector<std::int32_t>>(m_localToItem.size()));
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const std::int64_t l = local[static_cast<std::size_t>(rows[r].item)];
    if (l >= 0) m_times[customerOf[r]][static_cast<std::size_t>(l)].push_back(rows[r].time);
  }
  for (auto& customer : m_times)
    for (auto& times : customer) {
      std::sort(times.begin(), times.end());
      times.erase(std::unique(times.begin(), times.end()), times.end());
    }
}

const std::vector<std::int32_t>* LAPINModel::timesOf(std::uint32_t customer, std::uint32_t local) const {
  const auto& t = m_times[customer][local];
  return t.empty() ? nullptr : &t;
}

bool SPMStop::timeIsUp() const { return rte::timer::s() - watcher.start() >= watcher.limit(); }

void SPMStop::noteCancel() {
  cancelled.store(true);
  if (!flag.exchange(true)) {
    KIB_TRACE(TRACE_KIB_SPM, 3) << "-----get cancel request----- ";
  }
}

void SPMStop::noteTimeout() {
  timedOut.store(true);
  if (!flag.exchange(true)) {
    KIB_TRACE(TRACE_KIB_SPM, 3) << "-----is timeout----- ";
  }
}

bool SPMStop::poll() {
  if (stopped()) return true;
  if (Execution::pollCancelFlag())
    noteCancel();
  else if (timeIsUp())
    noteTimeout();
  return stopped();
}

bool LAPINModel::stop() {
  if (m_stop->stopped()) return true;
  if (++m_steps % 256 != 0) return false;
  return m_stop->poll();
}

void LAPINModel::search(SPMStop& stop) {
  m_stop = &stop;
  if (m_stop->poll()) return;
  std::vector<std::uint32_t> all(m_localToItem.size());
  for (std::uint32_t k = 0; k < all.size(); ++k) all[k] = k;
  for (std::uint32_t k = 0; k < all.size() && !this->stop(); ++k) {
    Node node;
    for (std::uint32_t c = 0; c < m_customers; ++c)
      if (const auto* t = timesOf(c, k)) node.push_back({c, std::numeric_limits<std::int64_t>::min(), *t});
    if (node.size() < m_minsup) continue;
    m_pattern.push_back({k});
    const std::vector<std::uint32_t> iCandidates(all.begin() + k + 1, all.end());
    dfs(node, all, iCandidates, 0);
    m_pattern.pop_back();
  }
}

void LAPINModel::dfs(const Node& node, const std::vector<std::uint32_t>& sCandidates,
                     const std::vector<std::uint32_t>& iCandidates, std::uint32_t prefixCount) {
  const auto count = static_cast<std::uint32_t>(node.size());
  output(count, prefixCount);
  if (stop()) return;
  auto sChild = [&](std::uint32_t y, Node* child) {
    std::uint32_t n = 0;
    for (const State& s : node) {
      const std::vector<std::int32_t>* t = timesOf(s.customer, y);
      if (!t) continue;
      const std::int64_t after = static_cast<std::int64_t>(s.lastTimes.front()) + m_gap;
      const auto at = std::upper_bound(t->begin(), t->end(), after,
                                       [](std::int64_t v, std::int32_t u) { return v < static_cast<std::int64_t>(u); });
      if (at == t->end()) continue;
      ++n;
      if (child) child->push_back({s.customer, s.lastTimes.front(), std::vector<std::int32_t>(at, t->end())});
    }
    return n;
  };
  auto iChild = [&](std::uint32_t x, Node* child) {
    std::uint32_t n = 0;
    std::vector<std::int32_t> common;
    for (const State& s : node) {
      const std::vector<std::int32_t>* t = timesOf(s.customer, x);
      if (!t) continue;
      common.clear();
      std::set_intersection(s.lastTimes.begin(), s.lastTimes.end(), t->begin(), t->end(), std::back_inserter(common));
      if (common.empty()) continue;
      ++n;
      if (child) child->push_back({s.customer, s.prevT, common});
    }
    return n;
  };
  std::vector<std::uint32_t> freqS, freqI;
  for (std::uint32_t y : sCandidates)
    if (sChild(y, nullptr) >= m_minsup) freqS.push_back(y);
  for (std::uint32_t x : iCandidates)
    if (iChild(x, nullptr) >= m_minsup) freqI.push_back(x);
  for (std::uint32_t y : freqS) {
    if (stop()) return;
    Node child;
    sChild(y, &child);
    m_pattern.push_back({y});
    const std::vector<std::uint32_t> childI(std::upper_bound(freqS.begin(), freqS.end(), y), freqS.end());
    dfs(child, freqS, childI, count);
    m_pattern.pop_back();
  }
  for (std::uint32_t x : freqI) {
    if (stop()) return;
    Node child;
    iChild(x, &child);
    m_pattern.back().push_back(x);
    const std::vector<std::uint32_t> childI(std::upper_bound(freqI.begin(), freqI.end(), x), freqI.end());
    dfs(child, freqS, childI, prefixCount);
    m_pattern.back().pop_back();
  }
}

void LAPINModel::output(std::uint32_t count, std::uint32_t prefixCount) {
  const auto events = static_cast<std::int32_t>(m_pattern.size());
  if (events < m_settings.minEventLength || events > m_settings.maxEventLength) return;
  for (const auto& e : m_pattern) {
    const auto size = static_cast<std::int32_t>(e.size());
    if (size < m_settings.minEventSize || size > m_settings.maxEventSize) return;
  }
  SPMPattern p;
  for (const auto& e : m_pattern) {
    std::string text = "{";
    for (std::size_t i = 0; i < e.size(); ++i) {
      if (i) text += ',';
      text += m_itemNames[static_cast<std::size_t>(m_localToItem[e[i]] - 1)];
    }
    text += '}';
    if (!p.text.empty()) p.text += ',';
    p.text += text;
    p.eventTexts.push_back(std::move(text));
  }
  p.support = static_cast<double>(count) / static_cast<double>(m_customers);
  p.confidence = events >= 2 ? static_cast<double>(count) / static_cast<double>(prefixCount) : 0.0;
  m_out.push_back(std::move(p));
  m_pending.push_back({count, prefixCount, m_pattern.back(), m_pattern.size()});
}

std::uint32_t LAPINModel::eventCount(const std::vector<std::uint32_t>& event) const {
  std::uint32_t n = 0;
  std::vector<std::int32_t> common, next;
  for (std::uint32_t c = 0; c < m_customers; ++c) {
    const auto* first = timesOf(c, event[0]);
    if (!first) continue;
    common = *first;
    for (std::size_t i = 1; i < event.size() && !common.empty(); ++i) {
      const auto* t = timesOf(c, event[i]);
      next.clear();
      if (t) std::set_intersection(common.begin(), common.end(), t->begin(), t->end(), std::back_inserter(next));
      common.swap(next);
    }
    if (!common.empty()) ++n;
  }
  return n;
}

void LAPINModel::liftPass() {
  for (std::size_t i = 0; i < m_out.size(); ++i) {
    if (i % 256 == 0 && m_stop->poll()) return;
    const Pending& p = m_pending[i];
    if (p.events < 2) continue;
    const double last = eventCount(p.lastEvent);
    m_out[i].lift = static_cast<double>(m_customers) * p.count / (static_cast<double>(p.prefixCount) * last);
  }
}

}  // namespace ZFN_KIB

/*
 * Finds frequent sequences of item events over customers, depth first. search() runs prepare() for
 * supports and time lists, makeTopNode1() for per-customer views of items and pairs, then
 * topLevel(), which grows patterns by a new event (S-step) or by another item in the last event
 * (I-step). A node holds one state per supporting customer, so its size is the pattern's support
 * count. The current pattern and its counts sit on two shared stacks that each step pushes and
 * pops. output() records results, and liftPass() completes them after the search.
 */
#include "AssociationRules/LAPIN/LAPINModel.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <Basis/Timer.h>
#include <Execution/CancelPoll.h>

#include "AssociationRules/Common/Baskets.h"
#include "services/kibStepCharge.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

namespace {

// The lowest 32-bit value doubles as the starting point when taking a maximum of last times.
constexpr std::int32_t kAbsent = std::numeric_limits<std::int32_t>::min();

// a customer's view lists, in the run's allocator
template <class T>
using Pooled = std::vector<T, qtk::stl_allocator<T>>;

// A view's number of an item or pair (0: absent).
std::uint32_t numberIn(const Pooled<std::uint32_t>& number, std::uint32_t index) {
  return index < number.size() ? number[index] : 0;
}
std::uint32_t numberIn(const Pooled<std::uint32_t>& number,
                       const Pooled<std::pair<std::uint32_t, std::uint32_t>>& sparse, std::uint32_t index) {
  // An empty sparse list means the array form is in use. For a customer without pairs both are
  // empty, and the result is 0.
  if (sparse.empty()) return numberIn(number, index);
  const auto at =
      std::lower_bound(sparse.begin(), sparse.end(), index, [](const auto& e, std::uint32_t i) { return e.first < i; });
  return at != sparse.end() && at->first == index ? at->second : 0;
}

}  // namespace

// A customer's items numbered 1 .. m by ascending last time (ITEM_POS
// entries in item__lastpos_comp order); number 0 is absent.
struct LAPINModel::ItemView {
  explicit ItemView(qtk::allocator& a) : times(a), last(a), number(a) {}
  Pooled<const Times*> times;    // by number, [0] unused
  Pooled<std::int32_t> last;     // by number
  Pooled<std::uint32_t> number;  // local index -> number, up to the largest present
  std::int32_t maxLast = kAbsent;
};

// ITEM_STRUCT: a frequent pair present in a customer, its common times.
struct LAPINModel::PairView {
  struct ItemStruct {
    // The second item is stored as its distance from the first in local numbers.
    std::uint32_t first, distance;
    PooledTimes common;
  };
  explicit PairView(qtk::allocator& a) : entries(a), last(a), number(a), sparse(a) {}
  Pooled<ItemStruct> entries;  // by number - 1
  Pooled<std::int32_t> last;   // by number, [0] unused
  // pair index -> number: an array up to the largest pair present when that
  // is not much longer than the customer's pair list, else the (pair index,
  // number) entries ascending in the pair index
  Pooled<std::uint32_t> number;
  Pooled<std::pair<std::uint32_t, std::uint32_t>> sparse;
  std::int32_t maxLast = kAbsent;
};

namespace {
// the cells of one output row: an ID, numbers and a text
constexpr std::uint64_t kPatternRowBytes = 64;
}  // namespace

LAPINModel::LAPINModel(const SPMSettings& settings, const SPMRows& rows, const std::vector<std::string>& itemNames)
    : m_settings(settings),
      m_rows(rows),
      m_itemNames(itemNames),
      m_alloc(rows.get_allocator().get_allocator()),
      m_times(m_alloc),
      m_itemViews(m_alloc),
      m_pairViews(m_alloc) {
  // Lowered by one because the comparisons are strict. With a minimum gap of 3 and t = 5, a time
  // must be above 7, so 8 is the first that fits. Gaps 0 and 1 both mean any later time.
  m_gap = settings.minGap > 0 ? settings.minGap - 1 : 0;
}

// Defined here because the view types are complete only in this file.
LAPINModel::~LAPINModel() = default;

// Reaching the limit exactly already counts as time up.
bool SPMStop::timeIsUp() const { return rte::timer::s() - watcher.start() >= watcher.limit(); }

void SPMStop::noteCancel() {
  // The reason is stored before the common flag, so whoever sees the flag also finds why.
  // exchange() lets only the first caller write the trace line.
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
  // Cancel is asked first, so it wins when the time has run out as well.
  if (Execution::pollCancelFlag())
    noteCancel();
  else if (timeIsUp())
    noteTimeout();
  return stopped();
}

// The flag is read on each call, but the costlier poll runs on every 256th. search() must have set
// m_stop before.
bool LAPINModel::stop() {
  if (m_stop->stopped()) return true;
  if (++m_steps % 256 != 0) return false;
  return m_stop->poll();
}

// Customers, support counts, minsup and maxcount, the allowed items and
// each customer's item map (rows of allowed items only).
void LAPINModel::prepare() {
  const SPMRows& rows = m_rows;
  // Maps each row to a running customer number. The rows of one customer must be adjacent, because
  // a change from the previous row starts a new customer.
  InRun<std::uint32_t> customerOf(rows.size(), 0, m_alloc);
  const std::size_t items = m_itemNames.size();
  std::vector<std::uint32_t> support(items + 1, 0), seenAt(items + 1, 0xffffffffu);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (r % 4096 == 0 && stop()) return;
    if (r == 0 || rows[r].customer != rows[r - 1].customer) ++m_customers;
    customerOf[r] = m_customers - 1;
    const auto item = static_cast<std::size_t>(rows[r].item);
    // seenAt holds the last customer that counted the item, so an item bought five times by one
    // customer adds 1 to its support. The starting value marks an item not yet seen.
    if (seenAt[item] != customerOf[r]) {
      seenAt[item] = customerOf[r];
      ++support[item];
    }
  }
  // The lower limit of 1 keeps a tiny minimum support from admitting items that no customer has.
  m_minsup = static_cast<std::uint32_t>(
      std::max<std::uint64_t>(1, tolerantCeil(m_settings.minSupport * static_cast<double>(m_customers))));
  const double maxq = static_cast<double>(m_customers) * m_settings.ubiquitous;
  // The small tolerance offsets rounding: 100 customers times 0.29 gives slightly less than 29 in
  // floating point and would be cut to 28 without it.
  const auto maxcount = static_cast<std::uint64_t>(std::floor(maxq + 1e-9 * std::max(1.0, maxq)));
  std::vector<std::int64_t> local(items + 1, -1);
  for (std::size_t id = 1; id <= items; ++id) {
    const bool listed =
        !m_settings.restricted || std::find(m_settings.restrictedItems.begin(), m_settings.restrictedItems.end(),
                                            static_cast<std::int32_t>(id)) != m_settings.restrictedItems.end();
    // Items that pass get consecutive local numbers in ascending id order: if only ids 2 and 5
    // pass, they become 0 and 1. The others keep -1.
    if (support[id] >= m_minsup && support[id] <= maxcount && listed) {
      local[id] = static_cast<std::int64_t>(m_localToItem.size());
      m_localToItem.push_back(static_cast<std::int32_t>(id));
    }
  }
  const std::size_t n = m_localToItem.size();
  // One time list per customer and local item. The item views later point into these lists, so
  // they must not be moved or changed once the views exist.
  m_times.assign(m_customers, InRun<Times>(n, Times(m_alloc), m_alloc));
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const std::int64_t l = local[static_cast<std::size_t>(rows[r].item)];
    if (l >= 0) m_times[customerOf[r]][static_cast<std::size_t>(l)].push_back(rows[r].time);
  }
  // The merges and binary searches below need ascending times, and the last entry is taken as the
  // latest.
  for (auto& customer : m_times)
    for (auto& times : customer) std::sort(times.begin(), times.end());
  m_pairTable.clear();
}

// Merges two ascending lists in one pass: {1,3,5} and {3,4,5} give {3,5}. The matches are
// appended, so callers clear the output first.
void LAPINModel::getCommonPosList2(const std::int32_t* a, std::size_t na, const std::int32_t* b, std::size_t nb,
                                   Times& out) {
  std::size_t i = 0, j = 0;
  while (i < na && j < nb) {
    if (a[i] < b[j]) {
      ++i;
    } else if (b[j] < a[i]) {
      ++j;
    } else {
      out.push_back(a[i]);
      ++i;
      ++j;
    }
  }
}

// The item views, the pair table and its frequent pairs, the pair views,
// and the top node (one state per customer, t = 0).
void LAPINModel::makeTopNode1(Node& top) {
  const std::size_t n = m_localToItem.size();
  m_itemViews.assign(m_customers, ItemView(m_alloc));
  Times common(m_alloc);
  for (std::uint32_t c = 0; c < m_customers && !stop(); ++c) {
    struct ItemPos {
      const Times* times;
      std::uint32_t local;
      std::size_t length;
      std::int32_t last;
    };
    std::vector<ItemPos> entries;
    for (std::uint32_t l = 0; l < n; ++l) {
      const Times& t = m_times[c][l];
      if (!t.empty()) entries.push_back({&t, l, t.size(), t.back()});
    }
    // Runs before the sort below, while entries are still in ascending local order, so the smaller
    // number is the first part of each pair key.
    for (std::size_t a = 0; a < entries.size(); ++a)
      for (std::size_t b = a + 1; b < entries.size(); ++b) {
        common.clear();
        getCommonPosList2(entries[a].times->data(), entries[a].length, entries[b].times->data(), entries[b].length,
                          common);
        // An entry starts at -1 and rises once per customer with a common time, so it holds the
        // customer count minus one: three customers leave 2. Both items are packed into one key,
        // first * n + second.
        if (!common.empty())
          ++m_pairTable.try_emplace(std::uint64_t{entries[a].local} * n + entries[b].local, -1).first->second;
      }
    // Numbers follow the last time; the stable sort keeps items with equal last times in local
    // order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const ItemPos& x, const ItemPos& y) { return x.last < y.last; });  // item__lastpos_comp
    ItemView& view = m_itemViews[c];
    // Slot 0 stands for an absent item, so real entries start at 1.
    view.times.assign(entries.size() + 1, nullptr);
    view.last.assign(entries.size() + 1, kAbsent);
    std::uint32_t maxLocal = 0;
    for (const ItemPos& e : entries) maxLocal = std::max(maxLocal, e.local);
    view.number.assign(entries.empty() ? 0 : maxLocal + 1, 0);
    for (std::size_t k = 0; k < entries.size(); ++k) {
      view.times[k + 1] = entries[k].times;
      view.last[k + 1] = entries[k].last;
      view.number[entries[k].local] = static_cast<std::uint32_t>(k + 1);
      view.maxLast = std::max(view.maxLast, entries[k].last);
    }
  }
  // After a stop the pair counts cover only some of the customers and must not be compared with
  // the threshold.
  if (stop()) return;
  // Threshold: a count below minsup leaves -1, any other entry becomes the
  // next pair index.
  m_pairsOfFirst.assign(n, Cands());
  // Entries hold the count minus one, so the limit is lowered likewise: minsup 3 keeps entries of
  // 2 and above.
  const std::int64_t below = static_cast<std::int64_t>(m_minsup) - 1;
  std::vector<std::pair<std::uint64_t, std::int64_t>> counted(m_pairTable.begin(), m_pairTable.end());
  // Sorting by key fixes the pair indices in ascending order of first, then second item.
  // pairCandidates() depends on that order.
  std::sort(counted.begin(), counted.end());  // ascending (a, b)
  // Only frequent pairs are put back, now mapped to their index, so a failed lookup later means
  // the pair is not frequent.
  m_pairTable.clear();
  for (const auto& [key, entry] : counted) {
    if (entry < below) continue;  // stays -1
    // Undoes the packing: with n = 10, key 37 is the pair (3, 7).
    const auto a = static_cast<std::uint32_t>(key / n), b = static_cast<std::uint32_t>(key % n);
    m_pairTable.emplace(key, static_cast<std::int64_t>(m_pairFirst.size()));
    m_pairsOfFirst[a].push_back(static_cast<std::uint32_t>(m_pairFirst.size()));
    m_pairFirst.push_back(a);
    m_pairSecond.push_back(b);
  }
  m_itemStructAllocator = std::make_unique<KIBSubAllocator>("KIBLAPINItemStructAllocator");
  qtk::allocator& pool = m_itemStructAllocator->get();
  m_pairViews.assign(m_customers, PairView(m_alloc));
  for (std::uint32_t c = 0; c < m_customers && !stop(); ++c) {
    PairView& view = m_pairViews[c];
    std::vector<std::pair<std::int32_t, std::uint32_t>> order;  // (last time, pair index)
    std::vector<PairView::ItemStruct> found;
    std::vector<std::uint32_t> pairIndex;
    for (std::uint32_t a = 0; a < n; ++a) {
      const Times& ta = m_times[c][a];
      if (ta.empty()) continue;
      for (std::uint32_t p : m_pairsOfFirst[a]) {
        const Times& tb = m_times[c][m_pairSecond[p]];
        if (tb.empty()) continue;
        common.clear();
        getCommonPosList2(ta.data(), ta.size(), tb.data(), tb.size(), common);
        if (common.empty()) continue;
        // Keeps the position in the found list beside the last time, so the sort moves small
        // entries and not the time lists.
        order.emplace_back(common.back(), static_cast<std::uint32_t>(found.size()));
        found.push_back({a, m_pairSecond[p] - a, PooledTimes(common.begin(), common.end(), pool)});
        pairIndex.push_back(p);
      }
    }
    std::stable_sort(order.begin(), order.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    view.last.assign(order.size() + 1, kAbsent);
    view.entries.reserve(order.size());
    for (std::size_t k = 0; k < order.size(); ++k) {
      const std::uint32_t f = order[k].second;
      // Each position occurs once in the order, so every found entry is moved from exactly once.
      view.entries.push_back(std::move(found[f]));
      view.last[k + 1] = order[k].first;
      view.sparse.emplace_back(pairIndex[f], static_cast<std::uint32_t>(k + 1));
      view.maxLast = std::max(view.maxLast, order[k].first);
    }
    std::sort(view.sparse.begin(), view.sparse.end());
    // Chooses the array when its length is in proportion to the customer's pairs: with 10 pairs
    // the largest index must be below 32 * 10 + 256 = 576.
    if (!view.sparse.empty() && view.sparse.back().first < 32 * view.sparse.size() + 256) {
      view.number.assign(view.sparse.back().first + 1, 0);
      for (const auto& [pair, number] : view.sparse) view.number[pair] = number;
      // Swapping with an empty list gives the memory back, and the emptiness tells numberIn() to
      // use the array.
      decltype(view.sparse)(m_alloc).swap(view.sparse);
    }
  }
  top.clear();
  // The time 0 is a placeholder: topLevel() reads only the customer from these states and takes
  // each item's first time itself.
  for (std::uint32_t c = 0; c < m_customers; ++c) top.push_back({c, 0, Times(m_alloc)});
}

// The smaller local number must come first, as in the stored keys. The result is -1 for a pair
// that is not frequent.
std::int64_t LAPINModel::pairIndexOf(std::uint32_t a, std::uint32_t b) const {
  const auto at = m_pairTable.find(std::uint64_t{a} * m_localToItem.size() + b);
  return at == m_pairTable.end() ? -1 : at->second;
}

std::int32_t LAPINModel::itemLast(std::uint32_t customer, std::uint32_t local) const {
  const ItemView& v = m_itemViews[customer];
  const std::uint32_t k = numberIn(v.number, local);
  return k ? v.last[k] : kAbsent;
}

const LAPINModel::Times* LAPINModel::itemTimes(std::uint32_t customer, std::uint32_t local) const {
  const ItemView& v = m_itemViews[customer];
  const std::uint32_t k = numberIn(v.number, local);
  return k ? v.times[k] : nullptr;
}

std::int32_t LAPINModel::pairLast(std::uint32_t customer, std::uint32_t pair) const {
  const PairView& v = m_pairViews[customer];
  const std::uint32_t k = numberIn(v.number, v.sparse, pair);
  return k ? v.last[k] : kAbsent;
}

const LAPINModel::PooledTimes* LAPINModel::pairTimes(std::uint32_t customer, std::uint32_t pair) const {
  const PairView& v = m_pairViews[customer];
  const std::uint32_t k = numberIn(v.number, v.sparse, pair);
  // The entries have no unused slot 0, unlike the last times, hence the shift by one.
  return k ? &v.entries[k - 1].common : nullptr;
}

// Counts the states whose customer still has the item or pair after t + slack. The last time alone
// decides this, since some occurrence lies beyond the limit exactly when the last one does. A
// slack of -1 turns the strict test into last >= t. The 64-bit slack also keeps the sum from
// overflowing.
std::uint32_t LAPINModel::lastCount(const Node& node, std::uint32_t index, bool pair, std::int64_t slack) const {
  std::uint32_t n = 0;
  for (const State& s : node) {
    const std::int32_t last = pair ? pairLast(s.customer, index) : itemLast(s.customer, index);
    if (last != kAbsent && last > s.t + slack) ++n;
  }
  return n;
}

std::uint32_t LAPINModel::sCount(const Node& node, std::uint32_t y) const { return lastCount(node, y, false, m_gap); }

std::uint32_t LAPINModel::pairEventCount(const Node& node, std::uint32_t pair) const {
  return lastCount(node, pair, true, m_gap);
}

// last >= t
std::uint32_t LAPINModel::iCount(const Node& node, std::uint32_t pair) const { return lastCount(node, pair, true, -1); }

// Moves each customer to the earliest time of y that keeps the gap, which leaves the most room for
// later events. With times {2,5,9}, t = 4 and m_gap = 2 the new time is 9. Customers without such
// a time drop out.
LAPINModel::Node LAPINModel::sNode(const Node& node, std::uint32_t y) const {
  Node child(m_alloc);
  for (const State& s : node) {
    const std::int32_t last = itemLast(s.customer, y);
    if (last == kAbsent || !(last > s.t + m_gap)) continue;
    const Times& t = *itemTimes(s.customer, y);
    const std::int64_t after = s.t + m_gap;
    // Cannot return the end, because the last time was just found to lie beyond the limit.
    const auto at = std::upper_bound(t.begin(), t.end(), after,
                                     [](std::int64_t v, std::int32_t u) { return v < static_cast<std::int64_t>(u); });
    child.push_back({s.customer, *at, Times(m_alloc)});
  }
  return child;
}

// Adds the first extra item to a one-item event. All common times from t on are kept, since a
// third item may only match at a later one: t = 4 and common times {2,6,8} give the time 6 and the
// list {6,8}.
LAPINModel::Node LAPINModel::iNodeOfS(const Node& node, std::uint32_t pair) const {
  Node child(m_alloc);
  for (const State& s : node) {
    const std::int32_t last = pairLast(s.customer, pair);
    if (last == kAbsent || !(last >= s.t)) continue;
    const PooledTimes& t = *pairTimes(s.customer, pair);
    const auto at = std::lower_bound(t.begin(), t.end(), s.t,
                                     [](std::int32_t u, std::int64_t v) { return static_cast<std::int64_t>(u) < v; });
    child.push_back({s.customer, *at, Times(at, t.end(), m_alloc)});
  }
  return child;
}

// Adds an item to an event that already has several. Intersecting the event's times with those of
// the pair (last item, new item) leaves the times where all items meet: {6,8} and {3,8} leave {8},
// and 8 becomes the state's time.
LAPINModel::Node LAPINModel::iNodeOfI(const Node& node, std::uint32_t pair) const {
  Node child(m_alloc);
  Times common(m_alloc);
  for (const State& s : node) {
    const PooledTimes* t = pairTimes(s.customer, pair);
    if (!t) continue;
    common.clear();
    getCommonPosList2(s.cur.data(), s.cur.size(), t->data(), t->size(), common);
    if (common.empty()) continue;
    child.push_back({s.customer, common.front(), common});
  }
  return child;
}

// Filters the parent's candidates and keeps their order. As a pattern grows, its customers only
// drop out and their times only move on, so an item that fails here can be left out for all
// descendants.
LAPINModel::Cands LAPINModel::sCandidates(const Node& node, const Cands& from) const {
  Cands out;
  for (std::uint32_t y : from)
    if (sCount(node, y) >= m_minsup) out.push_back(y);
  return out;
}

LAPINModel::PairCands LAPINModel::pairCandidates(const Node& node, const Cands& sCands, const Cands& from) const {
  PairCands out;
  // The dummy group with item -1 lets the loop read back() without an emptiness test.
  out.groups.push_back({0, -1, 0});
  std::size_t s = 0;
  for (std::uint32_t p : from) {
    // Both inputs ascend by first item, so the cursor into sCands only moves forward. A pair is
    // dropped when its first item cannot start the next event.
    const std::uint32_t a = m_pairFirst[p];
    while (s < sCands.size() && sCands[s] < a) ++s;
    if (s == sCands.size() || sCands[s] != a || pairEventCount(node, p) < m_minsup) continue;
    // Pairs with the same first item are adjacent, so a group is just a start and a count: first
    // items 2, 2, 5 give the groups (0, 2) and (2, 1).
    if (out.groups.back().item != static_cast<std::int64_t>(a)) out.groups.push_back({out.pairs.size(), a, 0});
    ++out.groups.back().count;
    out.pairs.push_back(p);
  }
  return out;
}

// Returns an empty list when no pair starts with the item. The dummy group never matches, as item
// numbers are not negative.
LAPINModel::Cands LAPINModel::PairCands::groupOf(std::uint32_t item) const {
  for (const IStepGroup& g : groups)
    if (g.item == static_cast<std::int64_t>(item))
      return Cands(pairs.begin() + static_cast<std::ptrdiff_t>(g.start),
                   pairs.begin() + static_cast<std::ptrdiff_t>(g.start + g.count));
  return {};
}

// The pattern and its counts are parallel stacks: each item has beside it the number of customers
// of the pattern that ends with it. Each push needs its matching pop before the caller goes on to
// a sibling.
void LAPINModel::pushEvent(std::uint32_t item, std::uint32_t count) {
  m_pattern.push_back({item});
  m_counts.push_back({count});
}

void LAPINModel::popEvent() {
  m_pattern.pop_back();
  m_counts.pop_back();
}

void LAPINModel::pushItem(std::uint32_t item, std::uint32_t count) {
  m_pattern.back().push_back(item);
  m_counts.back().push_back(count);
}

void LAPINModel::popItem() {
  m_pattern.back().pop_back();
  m_counts.back().pop_back();
}

// The order is fixed: the views need the local items from prepare(), and the top level needs the
// views. A stop between two steps leaves the structures partly filled, so it is tested before
// going on.
void LAPINModel::search(SPMStop& stop) {
  m_stop = &stop;
  if (m_stop->poll()) return;
  prepare();
  if (m_stop->stopped()) return;
  Node top(m_alloc);
  makeTopNode1(top);
  if (m_stop->stopped()) return;
  topLevel(top);
}

void LAPINModel::topLevel(const Node& top) {
  const auto n = static_cast<std::uint32_t>(m_localToItem.size());
  Cands all(n);
  for (std::uint32_t k = 0; k < n; ++k) all[k] = k;
  Cands allPairs(m_pairFirst.size());
  for (std::uint32_t p = 0; p < allPairs.size(); ++p) allPairs[p] = p;
  for (std::uint32_t k = 0; k < n && !stop(); ++k) {
    Node node(m_alloc);
    // Starts each customer at the item's first time, again to leave the most room for what
    // follows.
    for (const State& s : top)
      if (const Times* t = itemTimes(s.customer, k)) node.push_back({s.customer, t->front(), Times(m_alloc)});
    if (node.size() < m_minsup) continue;
    pushEvent(k, static_cast<std::uint32_t>(node.size()));
    output(static_cast<std::uint32_t>(node.size()));
    const Cands sCands = sCandidates(node, all);
    const PairCands pairCands = pairCandidates(node, sCands, allPairs);
    for (std::uint32_t y : sCands) {
      if (stop()) break;
      update_node1(node, sCands, pairCands, pairCands.groupOf(y), y);
    }
    // I-steps of {k}: every frequent pair (k, x); its common times are times
    // of k, so all of them lie at or after the node's t.
    eventISteps(node, sCands, pairCands, m_pairsOfFirst[k]);
    popEvent();
  }
}

// Continues below a pattern whose last step was an I-step: first patterns with a further event,
// then more items in this event.
void LAPINModel::afterINode(const Node& inode, const Cands& sCands, const PairCands& pairCands, const Cands& list,
                            std::size_t current) {
  const Cands iS = sCandidates(inode, sCands);
  // If no item can follow now, none can follow a larger last event either, so the branch goes on
  // with I-steps alone and skips the candidate tests.
  if (iS.empty()) {
    update_IStep_only(inode, list, current);
    return;
  }
  const PairCands iPairs = pairCandidates(inode, iS, pairCands.pairs);
  for (std::uint32_t z : iS) {
    if (stop()) return;
    update_node1(inode, iS, iPairs, iPairs.groupOf(z), z);
  }
  UpdateIStep(inode, iS, iPairs, list, current);
}

// Appends the event {y} to the parent's pattern and explores everything below it. The group holds
// the pairs that start with y and can form an event after the parent, which are the only possible
// I-steps here.
void LAPINModel::update_node1(const Node& parent, const Cands& sCands, const PairCands& pairCands, const Cands& group,
                              std::uint32_t y) {
  if (stop()) return;
  const Node child = sNode(parent, y);
  // Tested before the push, so this return leaves the stacks untouched.
  if (child.size() < m_minsup) return;
  pushEvent(y, static_cast<std::uint32_t>(child.size()));
  output(static_cast<std::uint32_t>(child.size()));
  const Cands childS = sCandidates(child, sCands);
  const PairCands childPairs = pairCandidates(child, childS, pairCands.pairs);
  for (std::uint32_t z : childS) {
    if (stop()) break;
    update_node1(child, childS, childPairs, childPairs.groupOf(z), z);
  }
  // I-steps of the event {y}: the pairs (y, x) that were pair-event
  // candidates of the parent.
  eventISteps(child, childS, childPairs, group);
  popEvent();
}

void LAPINModel::eventISteps(const Node& node, const Cands& sCands, const PairCands& pairCands, const Cands& group) {
  for (std::size_t i = 0; i < group.size() && !stop(); ++i) {
    // Built from the node with the one-item event each time, so siblings do not affect one
    // another.
    const Node inode = iNodeOfS(node, group[i]);
    if (inode.size() < m_minsup) continue;
    pushItem(m_pairSecond[group[i]], static_cast<std::uint32_t>(inode.size()));
    output(static_cast<std::uint32_t>(inode.size()));
    // The position i is passed on so that the next item comes from later in the group. Items
    // within an event thus ascend, and each item set is built once.
    afterINode(inode, sCands, pairCands, group, i);
    popItem();
  }
}

void LAPINModel::UpdateIStep(const Node& node, const Cands& sCands, const PairCands& pairCands, const Cands& list,
                             std::size_t current) {
  iSteps(node, &sCands, &pairCands, list, current);
}

void LAPINModel::update_IStep_only(const Node& node, const Cands& list, std::size_t current) {
  iSteps(node, nullptr, nullptr, list, current);
}

void LAPINModel::iSteps(const Node& node, const Cands* sCands, const PairCands* pairCands, const Cands& list,
                        std::size_t current) {
  // The item pushed last. Pairs that start with it show which items can join it.
  const std::uint32_t x = m_pattern.back().back();
  Cands kept;
  // The later entries share their first item with the current one. With the event {a,b} and (a,c),
  // (a,d) still to come, the pairs (b,c) and (b,d) are looked up, and c or d stays only if its
  // pair is frequent.
  for (std::size_t r = current + 1; r < list.size(); ++r) {
    const std::uint32_t z = m_pairSecond[list[r]];
    const std::int64_t q = pairIndexOf(x, z);
    if (q < 0) continue;
    // This count looks at last times only and may be too high, as it ignores whether the pair
    // meets the whole event. The node built below gives the true count.
    if (iCount(node, static_cast<std::uint32_t>(q)) >= m_minsup) kept.push_back(static_cast<std::uint32_t>(q));
  }
  for (std::size_t i = 0; i < kept.size() && !stop(); ++i) {
    const Node inode = iNodeOfI(node, kept[i]);
    if (inode.size() < m_minsup) continue;
    pushItem(m_pairSecond[kept[i]], static_cast<std::uint32_t>(inode.size()));
    output(static_cast<std::uint32_t>(inode.size()));
    // Without S candidates the whole branch below is limited to I-steps.
    if (sCands)
      afterINode(inode, *sCands, *pairCands, kept, i);
    else
      update_IStep_only(inode, kept, i);
    popItem();
  }
}

void LAPINModel::output(std::uint32_t count) {
  // The customers of the pattern without its last event. A single event has no such prefix and
  // gets 0.
  const std::uint32_t prefixCount = m_counts.size() >= 2 ? m_counts[m_counts.size() - 2].back() : 0;
  const auto events = static_cast<std::int32_t>(m_pattern.size());
  // The length and size limits only decide what is recorded; the search goes on, since longer or
  // larger patterns may still qualify.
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
      // Item ids start at 1, names at index 0.
      text += m_itemNames[static_cast<std::size_t>(m_localToItem[e[i]] - 1)];
    }
    text += '}';
    if (!p.text.empty()) p.text += ',';
    p.text += text;
    p.eventTexts.push_back(std::move(text));
  }
  p.support = static_cast<double>(count) / static_cast<double>(m_customers);
  // The share of the prefix's customers who also have the last event: 6 customers of 10 with a
  // prefix held by 8 give support 0.6 and confidence 0.75.
  p.confidence = events >= 2 ? static_cast<double>(count) / static_cast<double>(prefixCount) : 0.0;
  if (m_charge != nullptr) {
    // the pattern and its lift entry, its texts (kept and written out once
    // more) and its row of the output
    std::uint64_t bytes = sizeof(SPMPattern) + sizeof(Pending) + 3 * p.text.size() + kPatternRowBytes +
                          sizeof(std::uint32_t) * m_pattern.back().size();
    for (const std::string& e : p.eventTexts) bytes += sizeof(std::string) + 2 * e.size() + kPatternRowBytes;
    (*m_charge)(bytes);
  }
  // m_out and m_pending grow together, and liftPass() matches them by index.
  m_out.push_back(std::move(p));
  m_pending.push_back({count, prefixCount, m_pattern.back(), m_pattern.size()});
}

// Counts the customers with all the event's items at one common time, wherever in their history.
// The intersection shrinks item by item and stops once it is empty.
std::uint32_t LAPINModel::eventCount(const std::vector<std::uint32_t>& event) const {
  std::uint32_t n = 0;
  Times common(m_alloc), next(m_alloc);
  for (std::uint32_t c = 0; c < m_customers; ++c) {
    const Times& first = m_times[c][event[0]];
    if (first.empty()) continue;
    common = first;
    for (std::size_t i = 1; i < event.size() && !common.empty(); ++i) {
      const Times& t = m_times[c][event[i]];
      next.clear();
      std::set_intersection(common.begin(), common.end(), t.begin(), t.end(), std::back_inserter(next));
      common.swap(next);
    }
    if (!common.empty()) ++n;
  }
  return n;
}

// Runs after the search, which sets m_stop and fills both lists. If it is stopped, the remaining
// patterns keep the lift they had.
void LAPINModel::liftPass() {
  for (std::size_t i = 0; i < m_out.size(); ++i) {
    if (i % 256 == 0 && m_stop->poll()) return;
    const Pending& p = m_pending[i];
    // Lift compares the last event with the events before it, so a single event has none.
    if (p.events < 2) continue;
    const double last = eventCount(p.lastEvent);
    // Equals the confidence divided by the last event's own support. With 10 customers, count 6,
    // prefix 8 and the last event held by 6 it is 60 / 48 = 1.25. The divisor is not zero, since
    // both counts are at least the pattern's own.
    m_out[i].lift = static_cast<double>(m_customers) * p.count / (static_cast<double>(p.prefixCount) * last);
  }
}

}  // namespace ZFN_KIB

#include "AssociationRules/Apriori/AprioriFreqMiner.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <sstream>

#include "AssociationRules/Apriori/Searchers.h"
#include "Utilities/Matrix/ParallelRanges.h"
#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibRunItems.h"
#include "services/kibStepCharge.h"

namespace ZFN_KIB {

namespace {

// Items of the job ranges of calcEveryThreadJob: rows i, columns j.
template <class F>
void forPairsOfJob(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& b, std::uint32_t t, std::uint32_t n,
                   F&& f) {
  const auto [i0, j0] = b[t];
  const auto [i1, j1] = b[t + 1];
  for (std::uint32_t i = i0; i <= i1 && i + 1 < n; ++i) {
    const std::uint32_t first = i == i0 ? j0 : i + 1;
    const std::uint32_t end = i == i1 ? j1 : n;
    for (std::uint32_t j = first; j < end; ++j) f(i, j);
  }
}

constexpr std::uint32_t kAprioriBlock = 256;

// AprioriCandidates of one level: k items each, in ascending order of the sets, and
// for each the row of the last level's set holding its first k - 1 items; in
// the search's allocator.
struct AprioriCandidates {
  explicit AprioriCandidates(qtk::allocator& allocator) : items(allocator), rows(allocator) {}
  ItemVector items;
  ItemVector rows;

  void append(const AprioriCandidates& part) {
    items.insert(items.end(), part.items.begin(), part.items.end());
    rows.insert(rows.end(), part.rows.begin(), part.rows.end());
  }
};

// A candidate is kept in its job's list and again in the merged one (each
// growing by doubling).
constexpr std::uint64_t kCandidateCopies = 4;

// The three-item candidates {i, j, k} of the frequent pairs (n single
// items): per head i, the pairs {i, j} of its list from each position on
// intersected by their second items with the list of head j. With more than
// one job (min(threads, n / 10)) and at least 100 pairs, jobs take the heads
// ten at a time; the candidates of each head go to its own slot, so the
// result is the serial one, by i, then j, then k.
AprioriCandidates aprioriPairCandidates(const FreqLevel& pairs, std::uint32_t n, std::uint32_t threads,
                                        const TimeOutWatcher* watcher, qtk::allocator& allocator,
                                        KibStepCharge& charge) {
  ItemVector start(static_cast<std::size_t>(n) + 1, 0u, allocator);
  for (std::size_t r = 0; r < pairs.size(); ++r) ++start[pairs.at(r)[0] + 1];
  for (std::uint32_t i = 0; i < n; ++i) start[i + 1] += start[i];
  auto head = [&](std::uint32_t i, AprioriCandidates& out) {
    const std::uint32_t p0 = start[i], p1 = start[i + 1];
    if (p1 - p0 <= 1) return;
    for (std::uint32_t p = p0; p < p1; ++p) {
      pollCancelAndTimeOut(watcher);
      const std::uint32_t j = pairs.at(p)[1];
      std::uint32_t a = p, b = start[j];
      const std::uint32_t bEnd = start[j + 1];
      while (a < p1 && b < bEnd) {
        const std::uint32_t x = pairs.at(a)[1], y = pairs.at(b)[1];
        if (x < y) {
          ++a;
        } else if (y < x) {
          ++b;
        } else {
          out.items.insert(out.items.end(), {i, j, x});
          out.rows.push_back(p);
          charge(kCandidateCopies * 4 * sizeof(std::uint32_t));
          ++a;
          ++b;
        }
      }
    }
  };
  AprioriCandidates all(allocator);
  const std::uint32_t jobs = std::min(threads, n / 10);
  if (jobs <= 1 || pairs.size() <= 99) {
    for (std::uint32_t i = 0; i < n; ++i) head(i, all);
    return all;
  }
  constexpr std::uint32_t chunk = 10;
  qtk::vector<AprioriCandidates> byHead(n, AprioriCandidates(allocator), allocator);
  std::atomic<std::uint32_t> next{0};
  const KibJobTexts texts{"KIB_DoubleCalcCandidate", "KIB_DoubleCalcCandidate_Job"};
  kibRunItems(texts, jobs, jobs, allocator, [&](std::uint32_t) {
    for (std::uint32_t s = next.fetch_add(chunk); s < n; s = next.fetch_add(chunk))
      for (std::uint32_t i = s; i < std::min(n, s + chunk); ++i) {
        pollCancelAndTimeOut(watcher);
        head(i, byHead[i]);
      }
  });
  for (const AprioriCandidates& c : byHead) all.append(c);
  return all;
}

// The candidates of k >= 4 items of the sets of k - 1 items: each set joined
// with the later sets sharing its first k - 2 items, kept when every other
// subset of k - 1 items is a set of the level. The pairs of sets are split
// into ranges (calcEveryThreadJob over the call's thread count, minimum
// share 500), one job each; the jobs' candidates follow one another in row
// order.
AprioriCandidates aprioriLongCandidates(const FreqLevel& last, std::uint32_t k, std::uint32_t threads,
                                        const TimeOutWatcher* watcher, qtk::allocator& allocator,
                                        KibStepCharge& charge) {
  const std::uint32_t m = k - 1;  // items of a set of the last level
  const auto rows = static_cast<std::uint32_t>(last.size());
  const auto bounds = calcEveryThreadJob(rows, std::max<std::uint32_t>(threads, 1), 500);
  const std::uint32_t jobs = bounds.empty() ? 0 : static_cast<std::uint32_t>(bounds.size() - 1);
  qtk::vector<AprioriCandidates> parts(jobs, AprioriCandidates(allocator), allocator);
  const KibJobTexts texts{"KIB_LongCalcCandidate", "KIB_LongCalcCandidate_Job"};
  if (jobs > 0)
    kibRunItems(texts, jobs, jobs, allocator, [&](std::uint32_t t) {
      AprioriCandidates& out = parts[t];
      ItemVector c(k, 0u, allocator), sub(m, 0u, allocator);
      const auto [i0, j0] = bounds[t];
      const auto [i1, j1] = bounds[t + 1];
      for (std::uint32_t i = i0; i <= i1 && i + 1 < rows; ++i) {
        pollCancelAndTimeOut(watcher);
        const std::uint32_t* a = last.at(i);
        const std::uint32_t end = i == i1 ? j1 : rows;
        for (std::uint32_t j = i == i0 ? j0 : i + 1; j < end; ++j) {
          const std::uint32_t* s = last.at(j);
          if (!std::equal(a, a + m - 1, s)) break;
          std::copy(a, a + m, c.begin());
          c[m] = s[m - 1];
          bool all = true;
          for (std::uint32_t drop = 0; all && drop + 2 < k; ++drop) {
            std::uint32_t q = 0;
            for (std::uint32_t p = 0; p < k; ++p)
              if (p != drop) sub[q++] = c[p];
            all = last.find(sub.data()) != FreqLevel::npos;
          }
          if (!all) continue;
          out.items.insert(out.items.end(), c.begin(), c.end());
          out.rows.push_back(i);
          charge(kCandidateCopies * (k + 1) * sizeof(std::uint32_t));
        }
      }
    });
  AprioriCandidates all(allocator);
  for (const AprioriCandidates& p : parts) all.append(p);
  return all;
}

}  // namespace

std::uint64_t ubiquityLimit(std::uint32_t transactions, double ubiquitous) {
  if (std::isnan(ubiquitous) || ubiquitous >= 1.000001) return std::numeric_limits<std::uint64_t>::max();
  const double q = static_cast<double>(transactions) * ubiquitous;
  const double t = std::trunc(q);
  const std::uint64_t limit = q > t ? static_cast<std::uint64_t>(t) + 1 : static_cast<std::uint64_t>(t);
  if (!(q > t)) {
    KIB_TRACE(TRACE_KIB_APRIORIRULE, 5) << "maxNumSup= " << limit << " with " << transactions << " transactions.";
  }
  return limit;
}

AprioriFreqMiner::AprioriFreqMiner(const AprioriSetup& setup, std::uint32_t transactions, const ItemNames& itemNames,
                                   qtk::allocator& allocator)
    : m_setup(setup),
      m_transactions(transactions),
      m_itemNames(itemNames),
      m_allocator(allocator),
      m_minCount(minSupportCount(transactions, setup.minSupport)),
      m_rep(transactions, allocator),
      m_lastLists(std::make_unique<BasketListStore>(allocator)) {
  std::ostringstream support;
  support << setup.minSupport;
  m_charge = std::make_unique<KibStepCharge>(allocator, [this, text = support.str()] {
    return "MIN_SUPPORT " + text + " (the item sets of " + std::to_string(m_level) + " items)";
  });
  if (m_setup.prefixTree)
    m_prefix = std::make_unique<PrefixTreeSearcher>(allocator);
  else
    m_vertical = std::make_unique<VerticalSearcher>(allocator);
}

AprioriFreqMiner::~AprioriFreqMiner() = default;

std::span<const std::string> AprioriFreqMiner::freqNames() const {
  return m_prefix ? m_prefix->items().names : m_vertical->items().names;
}

std::span<const std::uint32_t> AprioriFreqMiner::newToOld() const {
  return m_prefix ? m_prefix->items().newToOld : m_vertical->items().newToOld;
}

bool AprioriFreqMiner::calcLargeItemSets(BasketList& baskets) {
  KIB_TRACE(TRACE_KIB_APRIORIRULE, 3) << "Association Analysis: begin to calculate frequent itemsets.";
  const std::uint64_t maxCount = ubiquityLimit(m_transactions, m_setup.ubiquitous);
  if (m_prefix)
    m_prefix->createIndex(baskets, m_itemNames, m_minCount, maxCount, m_setup.watcher);
  else
    m_vertical->createIndex(baskets, m_itemNames, m_minCount, maxCount, m_setup.watcher);
  const ItemIndex& items = m_prefix ? m_prefix->items() : m_vertical->items();
  if (items.size() <= 1) {
    KIB_TRACE(TRACE_KIB_APRIORIRULE, 3) << "the number of one large itemsets is less than 2";
    return false;
  }
  FreqLevel& singles = m_rep.levels().emplace_back(1, m_allocator);
  for (std::uint32_t i = 0; i < items.size(); ++i) singles.append(&i, items.counts[i]);
  countPairs();
  KIB_TRACE(TRACE_KIB_APRIORIRULE, 3) << "Association Analysis: begin to mining 3,4,... frequent itemsets.";
  for (std::uint32_t k = 3; k <= m_setup.maxItemLength; ++k) {
    pollCancelAndTimeOut(m_setup.watcher);
    if (m_rep.levels()[k - 2].size() < 2) break;
    if (!nextLevel(k)) break;
  }
  if (m_prefix) m_prefix->releaseTree(m_setup.threads);
  KIB_TRACE(TRACE_KIB_APRIORIRULE, 3) << "Association Analysis: finished mining 3,4,... frequent itemsets.";
  KIB_TRACE(TRACE_KIB_APRIORIRULE, 3) << "Association Analysis: finished mining all frequent itemsets.";
  return true;
}

void AprioriFreqMiner::countPairs() {
  const std::uint32_t n = static_cast<std::uint32_t>(m_rep.levels()[0].size());
  KIB_TRACE(TRACE_KIB_APRIORIRULE, 5) << "the number of one large itemsets is:\t" << n;
  FreqLevel pairs(2, m_allocator);
  if (m_prefix) {
    KIB_TRACE(TRACE_KIB_APRIORIRULE, 3) << "PrefixTreeSearcher: begin to mining double frequent itemsets.";
    std::vector<std::uint32_t> counts = allocatePairCounters(n, m_allocator);
    // the pair ranges of calcEveryThreadJob, one job each (no subtree jobs)
    m_prefix->countPairs(m_setup.threads, counts, m_setup.watcher, 0);
    std::uint64_t k = 0;
    for (std::uint32_t i = 0; i + 1 < n; ++i)
      for (std::uint32_t j = i + 1; j < n; ++j, ++k)
        if (counts[k] >= m_minCount) {
          const std::uint32_t set[2] = {i, j};
          pairs.append(set, counts[k]);
        }
    KIB_TRACE(TRACE_KIB_APRIORIRULE, 3) << "PrefixTreeSearcher: finished mining double frequent itemsets.";
  } else {
    KIB_TRACE(TRACE_KIB_APRIORIRULE, 3) << "VerticalSearcher: begin to mining double frequent itemsets.";
    const auto bounds = calcEveryThreadJob(n, m_setup.threads, 1000);
    const auto jobs = static_cast<std::uint32_t>(bounds.size() - 1);
    struct Found {
      std::uint32_t i, j;
    };
    // Each job's pairs with their lists, in its own blocks; the merge takes
    // the blocks over as they are.
    qtk::vector<qtk::vector<Found>> found(jobs, qtk::vector<Found>(m_allocator), m_allocator);
    qtk::vector<BasketListStore> lists(jobs, BasketListStore(m_allocator), m_allocator);
    const KibJobTexts texts{"KIB_CalcDoubleFreqItems", "KIB_VerticalCalcDoubleFreq_Job"};
    kibRunItems(texts, jobs, jobs, m_allocator, [&](std::uint32_t t) {  // one job per pair range
      ItemVector common(m_allocator);
      std::uint64_t seen = 0;
      forPairsOfJob(bounds, t, n, [&](std::uint32_t i, std::uint32_t j) {
        if (++seen % kAprioriBlock == 0) pollCancelAndTimeOut(m_setup.watcher);
        intersect(m_vertical->list(i), m_vertical->list(j), common);
        if (common.size() >= m_minCount) {
          // a pair as its own list once held it: the pair, a vector and a block header
          (*m_charge)(sizeof(Found) + sizeof(ItemVector) + 16 + sizeof(std::uint32_t) * common.size());
          found[t].push_back({i, j});
          lists[t].add(common);
        }
      });
    });
    for (std::uint32_t t = 0; t < jobs; ++t) {
      const std::size_t first = m_lastLists->size();
      m_lastLists->append(std::move(lists[t]));
      for (std::size_t p = 0; p < found[t].size(); ++p) {
        const std::uint32_t set[2] = {found[t][p].i, found[t][p].j};
        pairs.append(set, static_cast<std::uint32_t>((*m_lastLists)[first + p].size()));
      }
    }
    KIB_TRACE(TRACE_KIB_APRIORIRULE, 3) << "Association Analysis: finished mining double frequent itemsets.";
  }
  m_rep.levels().push_back(std::move(pairs));
}

bool AprioriFreqMiner::nextLevel(std::uint32_t k) {
  KIB_TRACE(TRACE_KIB_APRIORIRULE, 3) << "Apriori: generate " << k << " candidate items!";
  const FreqLevel& last = m_rep.levels()[k - 2];
  m_level = k;
  AprioriCandidates all =
      k == 3 ? aprioriPairCandidates(last, static_cast<std::uint32_t>(m_rep.levels()[0].size()), m_setup.threads,
                                     m_setup.watcher, m_allocator, *m_charge)
             : aprioriLongCandidates(last, k, m_setup.threads, m_setup.watcher, m_allocator, *m_charge);
  KIB_TRACE(TRACE_KIB_APRIORIRULE, 3) << "Apriori: Ok, generate successfully.";
  const auto count = static_cast<std::uint32_t>(all.rows.size());
  (*m_charge)(static_cast<std::uint64_t>(count) *
              (sizeof(std::uint32_t) + (m_vertical ? 2 * sizeof(std::vector<std::uint32_t>) : 0)));
  ItemVector counts(count, 0u, m_allocator);
  // Vertical: the lists of the frequent candidates, in candidate order (the
  // rows of the new level), each made in one reused buffer.
  auto kept = m_vertical ? std::make_unique<BasketListStore>(m_allocator) : nullptr;
  ItemVector common(m_allocator);
  // The candidates are counted on the calling thread, one query each.
  if (m_prefix) m_prefix->countSets(all.items, k, m_setup.threads, counts, m_setup.watcher);
  for (std::uint32_t c = 0; m_vertical && c < count; ++c) {
    pollCancelAndTimeOut(m_setup.watcher);
    const std::uint32_t* items = all.items.data() + static_cast<std::size_t>(c) * k;
    intersect((*m_lastLists)[all.rows[c]], m_vertical->list(items[k - 1]), common);
    counts[c] = static_cast<std::uint32_t>(common.size());
    if (counts[c] < m_minCount) continue;
    (*m_charge)(16 + sizeof(std::uint32_t) * common.size());
    kept->add(common);
  }
  FreqLevel level(k, m_allocator);
  for (std::uint32_t c = 0; c < count; ++c) {
    if (counts[c] < m_minCount) continue;
    level.append(all.items.data() + static_cast<std::size_t>(c) * k, counts[c]);
  }
  if (m_vertical) m_lastLists = std::move(kept);
  m_rep.levels().push_back(std::move(level));
  return true;
}

}  // namespace ZFN_KIB

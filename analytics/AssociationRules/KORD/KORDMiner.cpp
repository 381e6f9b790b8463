/*
 * Searches depth first for the best rules with a one-item consequent. calculate() extends an
 * antecedent by one item, tests each remaining consequent and offers the rules that pass to the
 * rule set. Once that set is full, admitted() raises the thresholds to its weakest rule, so the
 * bounds cut more as the search goes on. Supports come from KORDWrapSearcher, which caches each
 * set it has counted. The thresholds in m_p change during the search, so one miner object serves
 * one calcTopKRules() call.
 */
#include "AssociationRules/KORD/KORDMiner.h"

#include <algorithm>
#include <cmath>

#include "AssociationRules/Apriori/Searchers.h"
#include "services/kibCancel.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

namespace {

bool near(double u, double w) { return std::fabs(u - w) < 1e-7; }

// A prefix never sorts after a text that begins with it, so the scan can end at the upper bound.
// For "abc" and the prefixes "ab" and "b" only "ab" is compared. An empty prefix matches every
// text.
bool matchesPrefix(const std::string& text, const std::vector<std::string>& sortedPrefixes) {
  const auto end = std::upper_bound(sortedPrefixes.begin(), sortedPrefixes.end(), text);
  for (auto p = sortedPrefixes.begin(); p != end; ++p)
    if (text.compare(0, p->size(), *p) == 0) return true;
  return false;
}

}  // namespace

KORDWrapSearcher::KORDWrapSearcher(const PrefixTreeSearcher& index, std::uint32_t transactions,
                                   qtk::allocator& cacheAllocator)
    : m_index(index), m_transactions(transactions), m_cache(cacheAllocator) {
  for (std::uint32_t c : index.items().counts)
    m_itemSupports.push_back(static_cast<double>(c) / static_cast<double>(transactions));
}

// Frees the cached nodes while the cache member still exists, since members are destroyed after
// this body.
KORDWrapSearcher::~KORDWrapSearcher() { PrefixTree<unsigned, double>::destoryPrefixTree(m_cache.root()); }

double KORDWrapSearcher::calcItemsetSupport(const SortedVector& x) {
  // calculate() relies on this 0 at the top level: with 1 instead, an item found in every basket
  // would look like one that does not narrow the empty antecedent, and its rules would be skipped.
  if (x.empty()) return 0.0;
  using Node = PrefixTreeNode<unsigned, double>;
  Node* node = m_cache.root().get();
  for (std::size_t k = 0; k < x.size() && node; ++k) {
    Node* next = nullptr;
    for (const auto& c : node->children)
      if (c->item == x[k]) {
        next = c.get();
        break;
      }
    node = next;
  }
  // A node may exist without a value: caching {1,4,7} also creates the nodes of {1} and {1,4},
  // whose supports are still unknown. The flag tells them apart.
  if (node && node->flag) return node->value;
  const double s = static_cast<double>(m_index.count(x.values().data(), static_cast<std::uint32_t>(x.size()))) /
                   static_cast<double>(m_transactions);
  m_cache.insert(x.values().data(), x.size());  // creates the missing nodes
  node = m_cache.root().get();
  for (std::size_t k = 0; k < x.size(); ++k)
    for (const auto& c : node->children)
      if (c->item == x[k]) {
        node = c.get();
        break;
      }
  node->value = s;
  node->flag = true;
  return s;
}

KORDMiner::KORDMiner(const KORDParameter& p, KORDWrapSearcher& searcher, KORDRuleSets& rules, KORDRestrictions r,
                     std::span<const std::string> names, qtk::allocator& allocator)
    : m_p(p),
      m_searcher(searcher),
      m_rules(rules),
      m_allocator(allocator),
      m_lhsExcluded(allocator),
      m_rhsExcluded(allocator) {
  // matchesPrefix() does a binary search, so both prefix lists must be sorted before the loop.
  std::sort(r.lhsPrefix.begin(), r.lhsPrefix.end());
  std::sort(r.rhsPrefix.begin(), r.rhsPrefix.end());
  for (std::uint32_t k = 0; k < names.size(); ++k) {
    const std::string& t = names[k];
    // The restriction lists name items to leave out. The two sides are independent: an item barred
    // from antecedents can still be a consequent.
    if (std::find(r.lhs.begin(), r.lhs.end(), t) != r.lhs.end() || matchesPrefix(t, r.lhsPrefix))
      m_lhsExcluded.insert(k);
    if (std::find(r.rhs.begin(), r.rhs.end(), t) != r.rhs.end() || matchesPrefix(t, r.rhsPrefix))
      m_rhsExcluded.insert(k);
  }
}

void KORDMiner::calcTopKRules() {
  KIB_TRACE(TRACE_KIB_KORD, 3) << "KORDMiner: begin calcTopKRules()";
  const std::uint32_t m = m_searcher.items();
  SortedVector lhs(m_allocator), rhs(m_allocator);
  for (std::uint32_t k = 0; k < m; ++k) {
    if (!m_lhsExcluded.contains(k)) lhs.insert(k);
    if (!m_rhsExcluded.contains(k)) rhs.insert(k);
  }
  // A rule's support is its confidence times its antecedent's support, so minimums of 0.5 and 0.4
  // imply a support of at least 0.2.
  m_p.minSupport = std::max(m_p.minSupport, m_p.minConfidence * m_p.minCoverage);
  // An antecedent is at least as frequent as any rule built on it, so the coverage limit can
  // follow the support limit.
  m_p.minCoverage = std::max(m_p.minCoverage, m_p.minSupport);
  // Leverage is the rule's support minus a product that is not negative, so a rule with less
  // support than the minimum leverage cannot qualify.
  if (m_p.measureType == 0) m_p.minSupport = std::max(m_p.minSupport, m_p.minMeasure);
  calculate(SortedVector(m_allocator), lhs, rhs);
  KIB_TRACE(TRACE_KIB_KORD, 3) << "KORDMiner: end calcTopKRules()";
}

// Divides the lift by (1 + epsilon) for each antecedent item after the first. With epsilon 0.1,
// three items and lift 2.42 the result is 2.42 / 1.21 = 2.
double KORDMiner::penalised(double lift, std::size_t l) const {
  return m_p.useEpsilon ? lift / std::pow(1.0 + m_p.epsilon, static_cast<double>(l) - 1.0) : lift;
}

bool KORDMiner::isUnqualifiedAntecedent(double x) const {
  const double mm = m_p.minMeasure;
  switch (m_p.measureType) {
    case 0:
      // With antecedent support x, leverage is at most x(1 - x), reached when the consequent
      // occurs in exactly the same baskets. For x = 0.9 that is 0.09.
      return mm > x * (1.0 - x) || (near(x, 1.0) && mm > 0.0);
    case 1:
      // Rule support cannot exceed the consequent's support, which limits lift to 1 / x.
      return mm > 1.0 / x || (near(x, 1.0) && mm > 1.0);
    default:
      return mm > x || (near(x, 1.0) && mm > 0.0);
  }
}

bool KORDMiner::isUnqualifiedRule(const SortedVector& n, double sy, double cN) const {
  // Below the full length the candidate must still be evaluated, because the pruning after
  // evaluation decides whether longer antecedents keep it.
  if (n.size() != m_p.maxAntecedent) return false;
  if (m_p.minConfidence > sy / cN) return true;
  const double mm = m_p.minMeasure;
  switch (m_p.measureType) {
    case 0:
      // Leverage is at most sy(1 - cN), and this is that bound solved for cN. With sy 0.2 and a
      // minimum of 0.1, a cN above 0.5 fails.
      return cN > 1.0 - mm / sy;
    case 1:
      return mm > 1.0 / std::max(sy, cN);
    case 2:
      return mm > cN || mm > sy;
    default:
      return mm > sy / cN;
  }
}

bool KORDMiner::isPrunedBeforeRuleEvaluation(std::uint32_t y, const SortedVector& a, double supA, double sNY, double sy,
                                             double cN) {
  if (m_p.minSupport > sy) return true;
  // Equality means the added item removed only baskets that contain y. Confidence and leverage are
  // then no better than for the shorter antecedent, and the same holds for every further
  // extension, so y is dropped for the whole branch.
  if (near(cN - sNY, supA - m_searcher.calcItemsetSupport(a.withItem(y)))) return true;
  const double mm = m_p.minMeasure;
  // Leverage is at most cN(1 - sy). Longer antecedents only lower cN, so the failure is final.
  if (m_p.measureType == 0) return sy > 1.0 - mm / cN || (near(sy, 1.0) && mm > 0.0);
  return near(sy, 1.0) && mm > 1.0;
}

bool KORDMiner::isPrunedAfterRuleEvaluation(const SortedVector& a, double supA, const SortedVector& n,
                                            const SortedVector& p, double cN, double sy, double sNY) {
  const double mm = m_p.minMeasure;
  const double conf = sNY / cN;
  double v = conf;
  switch (m_p.measureType) {
    case 0:
      v = (conf - sy) * cN;
      break;
    case 1:
      v = conf / sy;
      break;
    case 2:
      v = sNY;
      break;
    default:
      break;
  }
  // At confidence 1 further items cannot raise any of the measures, so falling short here is
  // final.
  if (near(conf, 1.0) && mm > v) return true;
  if (p.empty() || a.empty()) return false;
  // The number of items that can still be added: with a limit of 4, two items in n and five in p
  // it is 2.
  const double kx = static_cast<double>(std::min<std::size_t>(m_p.maxAntecedent - n.size(), p.size()));
  // Each added item costs at most d of coverage, so it stays at or above cN - kx * d. With cN 0.5,
  // kx 2 and d 0.1 that is 0.3, and a rule support of 0.2 limits confidence to 0.67. The floor at
  // minCoverage keeps the divisor positive.
  auto bounded = [&](double d) {
    const double cov = std::max(cN - kx * d, m_p.minCoverage);
    const double ub = sNY / cov;
    double bound = ub;
    switch (m_p.measureType) {
      case 0:
        bound = sNY - cov * sy;
        break;
      case 1:
        bound = ub / sy;
        break;
      case 2:
        bound = sNY;
        break;
      default:
        break;
    }
    return m_p.minConfidence > ub || mm > bound;
  };
  // d1 measures the largest loss an item of p causes in a, d2 the largest loss in n. Either one
  // gives a valid bound, and p is not empty here, so both become finite.
  double d1 = -HUGE_VAL, d2 = -HUGE_VAL;
  for (std::size_t j = 0; j < p.size(); ++j) {
    d1 = std::max(d1, supA - m_searcher.calcItemsetSupport(a.withItem(p[j])));
    d2 = std::max(d2, cN - m_searcher.calcItemsetSupport(n.withItem(p[j])));
  }
  return bounded(d1) || bounded(d2);
}

// Until k rules are held, any measure may still enter, so nothing is raised. After that, the
// weakest kept measure becomes the minimum and passes on to support and coverage as in
// calcTopKRules().
void KORDMiner::admitted() {
  if (!m_rules.full()) return;
  m_p.minMeasure = m_rules.smallestMeasure();
  m_p.minSupport = std::max(m_p.minSupport, m_p.minConfidence * m_p.minCoverage);
  m_p.minCoverage = std::max(m_p.minCoverage, m_p.minSupport);
  if (m_p.measureType == 0) m_p.minSupport = std::max(m_p.minSupport, m_p.minMeasure);
}

// Items of l are visited in ascending order, and an item is extended only by items visited before
// it, gathered in p. The set {1,3} is thus reached once, as 3 extended by 1.
void KORDMiner::calculate(const SortedVector& a, const SortedVector& l, const SortedVector& rin) {
  const double supA = m_searcher.calcItemsetSupport(a);
  SortedVector p(m_allocator), r(m_allocator);
  for (std::size_t li = 0; li < l.size(); ++li) {
    kibPollCancel();
    const std::uint32_t i = l[li];
    const double si = m_searcher.itemSupport(i);
    // An item in nearly every basket would not narrow a non-empty antecedent, so it gets no branch
    // of its own here, but it stays available as an extension in p.
    if (m_p.minCoverage > si || (near(si, 1.0) && !a.empty())) {
      p.insert(i);
      continue;
    }
    const SortedVector n = a.withItem(i);
    const double cN = m_searcher.calcItemsetSupport(n);
    if (m_p.minCoverage > cN) {
      p.insert(i);
      continue;
    }
    r.clear();
    for (std::uint32_t y : rin.values())
      if (y != i) r.insert(y);
    // If the item does not narrow the antecedent, no rules are evaluated, but r stays whole for
    // the recursion below.
    const bool evaluate = !near(cN, supA) && !(n.size() == m_p.maxAntecedent && isUnqualifiedAntecedent(cN));
    // r shrinks inside the loop, so yi advances only when nothing was erased; erasing moves the
    // next candidate into its place.
    for (std::size_t yi = 0; evaluate && yi < r.size();) {
      kibPollCancel();  // each support is a walk over the baskets' tree
      const std::uint32_t y = r[yi];
      const double sy = m_searcher.itemSupport(y);
      const double sNY = m_searcher.calcItemsetSupport(n.withItem(y));
      const bool confidenceOne = near(cN, sNY);
      if (isPrunedBeforeRuleEvaluation(y, a, supA, sNY, sy, cN)) {
        r.erase(yi);
        continue;
      }
      if (isUnqualifiedRule(n, sy, cN)) {
        ++yi;
        continue;
      }
      if (sNY >= m_p.minSupport) {
        KORDRulePtr rule = makeKORDRule(m_allocator);
        rule->antecedent = n;
        rule->consequent = y;
        rule->support = sNY;
        rule->confidence = sNY / cN;
        rule->lift = sNY / (cN * sy);
        rule->leverage = sNY - cN * sy;
        switch (m_p.measureType) {
          case 0:
            rule->measure = rule->leverage;
            break;
          case 1:
            rule->measure = penalised(rule->lift, n.size());
            break;
          case 2:
            rule->measure = rule->support;
            break;
          default:
            rule->measure = rule->confidence;
            break;
        }
        // offer() takes ownership when it admits the rule; otherwise the rule is freed at the end
        // of this block. Limits raised by admitted() already apply to the pruning test that
        // follows.
        if (rule->confidence >= m_p.minConfidence && m_rules.offer(rule)) admitted();
      }
      if (confidenceOne || isPrunedAfterRuleEvaluation(a, supA, n, p, cN, sy, sNY))
        r.erase(yi);
      else
        ++yi;
    }
    // The recursion sees only the consequents that survived. Item i joins p afterwards, so that n
    // is never extended by its own item.
    if (!p.empty() && !r.empty() && n.size() < m_p.maxAntecedent) calculate(n, p, r);
    p.insert(i);
  }
}

}  // namespace ZFN_KIB

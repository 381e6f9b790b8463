/*
 * Turns stored items and frequent item sets into association rules and writes them all as one XML
 * model element. Callers append the items and sets and record how many sets each length has; the
 * range lookup uses those counts to cut the flat set list into one sorted block per length. Rule
 * generation splits each stored set in two, finds both halves by binary search in their blocks,
 * and keeps the split if its confidence and lift meet the minimums. The writer then walks the same
 * lists in stored order, so generation has to come first for rules to appear.
 */
#include "Utilities/PMML/PmmlAssociation.h"

#include <algorithm>

#include "services/kibDefines.h"

namespace ZFN_KIB {

int PmmlItem::toXML(std::ostream& os) {
  os << "<Item id=\"" << m_id << "\" value=\"" << encodeXMLEscape(m_value) << "\"/>\n";
  return 0;
}

int PmmlItemSet::toXML(std::ostream& os) {
  os << "<Itemset id=\"" << m_id << "\" numberOfItems=\"" << m_numberOfItems << "\" support=\"" << PmmlNum{m_support}
     << "\">\n";
  // Both bounds are tested because the count and the list are separate public members that can be
  // changed independently.
  for (std::uint32_t i = 0; i < m_numberOfItems && i < m_items.size(); ++i)
    os << "<ItemRef itemRef=\"" << m_items[i] << "\" />\n";
  os << "</Itemset>\n";
  return 0;
}

// Example of the order: {1,2} comes before {1,2,3}, which comes before {1,3}. The binary search in
// find relies on this same order within each length.
bool PmmlItemSet::operator<(const PmmlItemSet& o) const {
  return std::lexicographical_compare(m_items.begin(), m_items.end(), o.m_items.begin(), o.m_items.end());
}

int PmmlAssRule::toXML(std::ostream& os) {
  os << "<AssociationRule id=\"" << m_id << "\" support=\"" << PmmlNum{m_support} << "\" confidence=\""
     << PmmlNum{m_confidence} << "\" lift=\"" << PmmlNum{m_lift} << "\" antecedent=\"" << m_antecedent
     << "\" consequent=\"" << m_consequent << "\" />\n";
  return 0;
}

// The lists can call memory() here because the PmmlModel base, which holds m_allocator, is already
// initialized.
AssociationModel::AssociationModel(int version, qtk::allocator* allocator, int numberOfMiningFields,
                                   std::string modelName, std::string functionName, std::string algorithmName,
                                   PmmlDataDictionary* dictionary)
    : PmmlModel(version, allocator, numberOfMiningFields, std::move(modelName), std::move(functionName),
                std::move(algorithmName), dictionary),
      m_items(memory()),
      m_itemSets(memory()),
      m_itemSetCounts(memory()),
      m_accCounts(memory()),
      m_rules(memory()) {}

AssociationModel::~AssociationModel() {
  for (auto* p : m_items) destroy(p);
  for (auto* p : m_itemSets) destroy(p);
  for (auto* p : m_rules) destroy(p);
}

// Raw block first, then construction in place. If the constructor throws, the block goes back to
// its allocator before the exception travels on. Objects made here must end through destroy, not
// through delete.
template <class T, class... Args>
T* AssociationModel::make(Args&&... args) {
  void* mem = memory().allocate(sizeof(T), alignof(T) < 16 ? 16 : alignof(T));
  try {
    return ::new (mem) T(std::forward<Args>(args)...);
  } catch (...) {
    qtk::allocator::owner_of(mem)->deallocate(mem);
    throw;
  }
}

void AssociationModel::destroy(PmmlElement* p) noexcept {
  if (p == nullptr) return;
  // The virtual destructor frees the members of the derived element first; only then may the block
  // itself be returned.
  p->~PmmlElement();
  qtk::allocator::owner_of(p)->deallocate(p);
}

void AssociationModel::addItem(std::uint32_t id, std::string_view value) {
  m_items.reserve(m_items.size() + 1);  // before the item: a failure here leaks nothing
  m_items.push_back(make<PmmlItem>(m_version, id, value, qtk::stl_allocator<char>(memory())));
}

// The caller owns the result until it is stored in m_itemSets, so a set that is dropped before
// that has to be destroyed by whoever asked for it.
PmmlItemSet* AssociationModel::makeItemSet(std::uint32_t id, const std::uint32_t* items, std::size_t n, double support,
                                           double count) {
  PmmlItemSet* set = make<PmmlItemSet>(m_version, id, qtk::vector<std::uint32_t>(items, items + n, memory()), support);
  set->m_count = count;
  return set;
}

bool AssociationModel::rangeOf(std::uint32_t length, std::size_t& first, std::size_t& end) const {
  if (length == 0 || length > m_itemSetCounts.size()) return false;
  // m_accCounts holds running totals. With 3, 2 and 1 sets of lengths 1, 2 and 3, the totals are 3
  // and 5, so length 3 starts at m_accCounts[1] = 5 and ends at 6.
  first = length == 1 ? 0 : (length - 2 < m_accCounts.size() ? m_accCounts[length - 2] : 0);
  end = first + m_itemSetCounts[length - 1];
  // Clamping end and then first keeps the range inside the list and turns an inverted range into
  // an empty one. An empty range still returns true.
  end = std::min(end, m_itemSets.size());
  first = std::min(first, end);
  return true;
}

std::size_t AssociationModel::find(const PmmlItemSet& itemSet, std::uint32_t length) const {
  return find(itemSet.m_items.data(), itemSet.m_items.size(), length);
}

// Lower-bound search over one length's block. With {1,2} and {2,3} at positions 3 and 4, looking
// for {1,3} stops at position 4, finds a greater set there and returns 5, the end of the block.
std::size_t AssociationModel::find(const std::uint32_t* ids, std::size_t n, std::uint32_t length) const {
  const auto less = [](const PmmlItemSet& s, const std::uint32_t* x, std::size_t m) {
    return std::lexicographical_compare(s.m_items.begin(), s.m_items.end(), x, x + m);
  };
  const auto greater = [](const PmmlItemSet& s, const std::uint32_t* x, std::size_t m) {
    return std::lexicographical_compare(x, x + m, s.m_items.begin(), s.m_items.end());
  };
  std::size_t first = 0, end = 0;
  if (!rangeOf(length, first, end)) return m_itemSets.size();
  std::size_t lo = first, hi = end;
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    const PmmlItemSet* s = m_itemSets[mid];
    if (s && less(*s, ids, n))
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo < end && m_itemSets[lo] && !greater(*m_itemSets[lo], ids, n) && !less(*m_itemSets[lo], ids, n)) return lo;
  return end;
}

void AssociationModel::tryRule(const PmmlItemSet& whole, const qtk::vector<std::uint32_t>& ante,
                               const qtk::vector<std::uint32_t>& cons, int& added) {
  // A miss returns the end of the block, which may be a valid position of the next length. The
  // result therefore has to be compared with that length's own end, not with the list size.
  const std::size_t ia = find(ante.data(), ante.size(), static_cast<std::uint32_t>(ante.size()));
  const std::size_t ic = find(cons.data(), cons.size(), static_cast<std::uint32_t>(cons.size()));
  std::size_t fa = 0, ea = 0, fc = 0, ec = 0;
  // A subset that is not stored gives no rule.
  if (!rangeOf(static_cast<std::uint32_t>(ante.size()), fa, ea) || ia >= ea) return;
  if (!rangeOf(static_cast<std::uint32_t>(cons.size()), fc, ec) || ic >= ec) return;
  const PmmlItemSet& a = *m_itemSets[ia];
  const double supA = a.m_support;
  const double supC = m_itemSets[ic]->m_support;
  // Written as negated comparisons so that NaN supports are rejected along with zero and negative
  // ones; both values serve as divisors.
  if (!(supA > 0.0) || !(supC > 0.0)) return;
  // With 3 transactions holding the whole set, 4 holding the antecedent and a consequent support
  // of 0.5, confidence is 0.75 and lift is 1.5. Dividing counts avoids the rounding already
  // present in the supports, which could push a rule just below the minimum.
  const double confidence =
      whole.m_count >= 0.0 && a.m_count > 0.0 ? whole.m_count / a.m_count : whole.m_support / supA;
  const double lift = confidence / supC;
  if (confidence >= m_stats.minimumConfidence && lift >= m_stats.minimumLift) {
    // Item set ids are positions plus one, hence ia + 1 and ic + 1.
    auto* r = make<PmmlAssRule>(m_version, static_cast<std::int32_t>(m_ruleCount + 1), whole.m_support, confidence,
                                lift, static_cast<std::int32_t>(ia + 1), static_cast<std::int32_t>(ic + 1));
    // Until the list has taken the pointer nothing else owns the rule, so a failed insertion must
    // free it here.
    try {
      m_rules.push_back(r);
    } catch (...) {
      destroy(r);
      throw;
    }
    ++m_ruleCount;
    ++added;
  }
}

// Rule numbers continue from m_ruleCount, so a second call would append the same rules again under
// new ids. The return value is the number added; m_stats.numberOfRules is left untouched.
int AssociationModel::genAssociationRules(void*) {
  int added = 0;
  const std::int32_t K = m_stats.maximumConsequent;
  if (K <= 0) return 0;
  // the splits' two sides, kept between splits
  qtk::vector<std::uint32_t> A(memory()), B(memory());
  for (std::uint32_t n = 2; n <= m_itemSetCounts.size(); ++n) {
    std::size_t first = 0, end = 0;
    if (!rangeOf(n, first, end)) continue;
    for (std::size_t s = first; s < end; ++s) {
      const PmmlItemSet* set = m_itemSets[s];
      if (!set || set->m_items.size() != n) continue;
      const auto& items = set->m_items;
      // For single-item consequents, leaving out one item at a time needs n tries instead of a
      // walk over all splits, and has no 63-item limit.
      if (K == 1) {
        for (std::uint32_t p = 0; p < n; ++p) {
          A.clear();
          for (std::uint32_t q = 0; q < n; ++q)
            if (q != p) A.push_back(items[q]);
          B.assign(1, items[p]);
          tryRule(*set, A, B, added);
        }
        continue;
      }
      // The split mask is 64 bits wide: a longer set cannot be split.
      if (n > 63)
        KIB_RAISE(ERR_KIB_INVALID_VALUE, "VAL", static_cast<int>(n), "MSG",
                  "a frequent item set holds more than 63 items, too many to split into rules; lower MAXITEMLENGTH");
      // Only n - 1 bits vary, so the last item always falls into B and each unordered split occurs
      // once. For n = 3, masks 1 to 3 give {0}|{1,2}, {1}|{0,2} and {0,1}|{2} by index. Mask 0 is
      // left out because A would be empty.
      const std::uint64_t masks = (std::uint64_t{1} << (n - 1)) - 1;
      for (std::uint64_t m = 1; m <= masks; ++m) {
        A.clear();
        B.clear();
        // Items are dealt out in their stored order, so both halves stay ascending as find
        // requires.
        for (std::uint32_t q = 0; q < n; ++q) ((m >> q) & 1u ? A : B).push_back(items[q]);
        const auto sa = static_cast<std::int32_t>(A.size());
        const auto sb = static_cast<std::int32_t>(B.size());
        if (sa > K && sb > K) continue;
        // Each split is tried in both directions, and the length limit applies to whichever half
        // is the consequent.
        if (sb <= K) tryRule(*set, A, B, added);
        if (sa <= K) tryRule(*set, B, A, added);
      }
    }
  }
  return added;
}

// The attributes come from m_stats, not from the lists, so the caller must store the final counts,
// including the number of rules, before writing.
int AssociationModel::toXML(std::ostream& os) {
  os << "<AssociationModel modelName=\"" << m_modelName << "\" functionName=\"" << m_functionName
     << "\" algorithmName=\"" << m_algorithmName << "\" "
     << "\nminimumSupport=\"" << PmmlNum{m_stats.minimumSupport} << "\" "
     << "\nminimumConfidence=\"" << PmmlNum{m_stats.minimumConfidence} << "\" "
     << "\nnumberOfTransactions=\"" << m_stats.numberOfTransactions << "\" "
     << "\nnumberOfItems=\"" << m_stats.numberOfItems << "\" "
     << "\nnumberOfItemsets=\"" << m_stats.numberOfItemsets << "\" "
     << "\nnumberOfRules=\"" << m_stats.numberOfRules << "\" >\n";
  os << "<MiningSchema>\n";
  // Fields are taken from the data dictionary by index: the first is the grouping column, the
  // others are active. A missing field gets an empty name.
  for (int i = 0; i < m_fieldCount; ++i) {
    const PmmlDataFieldBase* f = m_dataDictionary ? m_dataDictionary->getField(i) : nullptr;
    os << "<MiningField name=\"" << encodeXMLEscape(f ? f->m_name : std::string()) << "\" usageType=\""
       << (i == 0 ? "group" : "active") << "\"/>\n";
  }
  os << "</MiningSchema>\n";
  os << "<!-- " << m_stats.numberOfItems << " items in input transactions -->\n";
  for (auto* it : m_items)
    if (it) it->toXML(os);
  os << "<!-- " << m_itemSets.size() << " frequent itemsets -->\n";
  // pos runs on across the lengths, so sets must be stored grouped by length. A null slot uses up
  // a position but writes nothing, and sets beyond the recorded counts are not written.
  std::size_t pos = 0;
  for (std::size_t k = 0; k < m_itemSetCounts.size(); ++k) {
    os << "<!-- " << m_itemSetCounts[k] << " frequent itemsets with " << (k + 1) << " item/items -->\n";
    for (std::uint32_t c = 0; c < m_itemSetCounts[k] && pos < m_itemSets.size(); ++c, ++pos)
      if (m_itemSets[pos]) m_itemSets[pos]->toXML(os);
  }
  os << "<!-- " << m_rules.size() << " rules satisfy the requirements -->\n";
  for (auto* r : m_rules) r->toXML(os);
  os << "</AssociationModel>\n";
  return 0;
}

}  // namespace ZFN_KIB

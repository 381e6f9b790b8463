/*
 * Chooses the split of one tree node under three criteria, all working the same way: the last
 * field of the container is the target, every field before it is a candidate, and a visitor passed
 * to rows.accept fills one result record per candidate. The winner is the record with the largest
 * score, or the smallest for CHAID. The Gini path adds a second pass: when the chosen field has
 * nulls, the other attributes are scored by how well they reproduce its left/right division, and
 * the good ones are joined to the two branch predicates. A returned record without predicates
 * means no usable Gini split.
 */
#include "DecisionTreeSplitCriterion.h"

#include <algorithm>
#include <cmath>

#include "DataContainer/impl/C45CHAIDSplitVisitor.h"
#include "DataContainer/impl/CARTSplitVisitor.h"
#include "DataContainer/impl/CARTSurrogateSplitVisitor.h"
#include "services/kibDefines.h"
#include "services/kibPreProcess.h"

namespace ZFN_KIB {

// Null both for a container without fields and for a last field that is not integer categorical;
// the C4.5 and CHAID callers raise an error on either.
CategoricalField<int>* targetCodes(KIBDataContainer& rows) {
  if (rows.size() == 0) return nullptr;
  return dynamic_cast<CategoricalField<int>*>(rows.field(rows.size() - 1));
}

namespace {
// Each pair holds a pointer into pos, so pos is sized before any address is taken and the object
// must outlive the accept calls. A member-wise copy would still point into the source's pos.
struct AttributePairs {
  std::vector<std::uint32_t> pos;
  std::vector<KIBDataContainer::Pair> pairs;
  explicit AttributePairs(const KIBDataContainer& c) {
    // Leaves the target out; the test for zero keeps the unsigned subtraction from wrapping round.
    const std::size_t n = c.size() ? c.size() - 1 : 0;
    pos.resize(n);
    pairs.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      pos[i] = static_cast<std::uint32_t>(i);
      pairs[i] = KIBDataContainer::Pair(static_cast<std::uint32_t>(i), &pos[i]);
    }
  }
};

// Codes outside 0..k-1 are skipped: with k = 3, the codes 0, 2, 2, -1, 5 give counts 1, 0, 2.
std::vector<std::uint32_t> classCounts(const CategoricalField<int>* t, std::size_t k) {
  std::vector<std::uint32_t> n(k, 0);
  for (int c : t->values())
    if (c >= 0 && static_cast<std::size_t>(c) < k) ++n[static_cast<std::size_t>(c)];
  return n;
}

// Position of the winning record: the first of the largest score, or with
// smallerWins the first of the smallest (0 for no records).
std::size_t firstBest(const SplitResults& results, bool smallerWins) {
  // The 0 returned for no records is not a valid index, so callers test for empty results before
  // using it.
  std::size_t best = 0;
  for (std::size_t i = 1; i < results.size(); ++i)
    if (smallerWins ? results[i].score < results[best].score : results[i].score > results[best].score) best = i;
  return best;
}
}  // namespace

DECISIONTREE_SPLIT_INFO C45Criterion::calcOptimizationField(KIBDataContainer& rows, int threads) {
  CategoricalField<int>* target = targetCodes(rows);
  if (!target) KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "Null int categorical field");
  const std::size_t K = m_priors.size();
  const std::vector<std::uint32_t> n = classCounts(target, K);
  // Class weights correct the node's counts by the priors. With totals 40 and 10, priors 0.5 each
  // and node counts 20 and 10, the weights are 0.25 and 0.5, so W = 0.75 and the class shares are
  // 1/3 and 2/3.
  std::vector<double> w(K, 0.0);
  double W = 0.0;
  for (std::size_t j = 0; j < K; ++j) {
    // a class whose training rows were all held out weighs nothing
    w[j] = m_totals[j] > 0 ? static_cast<double>(n[j]) / static_cast<double>(m_totals[j]) * m_priors[j] : 0.0;
    W += w[j];
  }
  double H = 0.0;
  // With no weight in the node the entropy stays 0, which avoids dividing by W.
  if (W > 0.0)
    for (std::size_t j = 0; j < K; ++j) {
      const double p = w[j] / W;
      // Shares near zero add almost nothing, and the logarithm of an exact zero would turn H into
      // NaN.
      if (std::fabs(p) >= 1e-7) H -= p * std::log(p) * kLog2Factor;
    }
  AttributePairs ap(rows);
  SplitResults results(ap.pairs.size(), DECISIONTREE_SPLIT_INFO(*m_alloc), *m_alloc);
  C45SplitVisitor v(H, W, target->data(), m_totals, m_priors, &results);
  rows.accept(&v, ap.pairs, threads);
  return results.empty() ? DECISIONTREE_SPLIT_INFO(*m_alloc) : results[firstBest(results, false)];
}

DECISIONTREE_SPLIT_INFO CHAIDCriterion::calcOptimizationField(KIBDataContainer& rows, int threads) {
  CategoricalField<int>* target = targetCodes(rows);
  if (!target) KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "Null int categorical field");
  // Unlike C4.5, this uses raw class counts without priors or totals, and takes the number of
  // classes from the target's own transformation.
  const std::size_t K = getDistinct(target->getTransformation());
  const std::vector<std::uint32_t> n = classCounts(target, K);
  AttributePairs ap(rows);
  SplitResults results(ap.pairs.size(), DECISIONTREE_SPLIT_INFO(*m_alloc), *m_alloc);
  CHAIDSplitVisitor v(m_maxBranch, m_mergeThreshold, target->data(), &n, &results);
  rows.accept(&v, ap.pairs, threads);
  return results.empty() ? DECISIONTREE_SPLIT_INFO(*m_alloc) : results[firstBest(results, true)];  // smallest p-value
}

// Rescales agreement to the gain over sending every row to the larger side. For 60 left and 40
// right rows q is 0.4, so an agreement of 0.9 becomes (0.4 - 0.1) / 0.4 = 0.75, and 0.6 becomes 0.
// Neither list may be empty, or q is 0.
void DecisionTreeGINICriterion::adjustSurrogates(const RowList& left, const RowList& right, SplitResults& results) {
  const double nl = static_cast<double>(left.size()), nr = static_cast<double>(right.size());
  const double q = std::min(nl / (nl + nr), nr / (nl + nr));
  for (auto& r : results) r.score = (q - (1.0 - r.score)) / q;
}

void DecisionTreeGINICriterion::combineSplitInfo(DECISIONTREE_SPLIT_INFO& best, SplitResults& records) {
  if (records.empty() || best.predicates.size() < 2) return;
  std::sort(records.begin(), records.end(),
            [](const DECISIONTREE_SPLIT_INFO& a, const DECISIONTREE_SPLIT_INFO& b) { return a.score < b.score; });
  // Without a surrogate that reaches the threshold, the plain predicates of best stay as they are.
  if (!(records.back().score >= kDtZero)) return;
  // the compounds lie where the record's predicates do
  using P = DecisionTreePredicateBase;
  std::unique_ptr<DecisionTreeSurrogateCompoundPredicate> first(
      P::makeIn<DecisionTreeSurrogateCompoundPredicate>(best.allocator()));
  std::unique_ptr<DecisionTreeSurrogateCompoundPredicate> second(
      P::makeIn<DecisionTreeSurrogateCompoundPredicate>(best.allocator()));
  // The primary predicate goes in ahead of the surrogates. Ownership is released only when the
  // compound accepts the pointer; a refused predicate stays with its record, which prevents both a
  // leak and a double delete.
  if (first->appendPredicate(best.predicates[0].get())) best.predicates[0].release();
  if (second->appendPredicate(best.predicates[1].get())) best.predicates[1].release();
  // Runs from the highest score downwards and ends at index 1.
  for (std::size_t i = records.size(); i-- > 1;) {
    DECISIONTREE_SPLIT_INFO& r = records[i];
    // The records are sorted, so the remaining ones score no higher.
    if (!(r.score >= kDtZero)) break;
    if (r.predicates.size() < 2) continue;
    if (first->appendPredicate(r.predicates[0].get())) r.predicates[0].release();
    if (second->appendPredicate(r.predicates[1].get())) r.predicates[1].release();
  }
  best.predicates[0].reset(first.release());
  best.predicates[1].reset(second.release());
}

DECISIONTREE_SPLIT_INFO DecisionTreeGINICriterion::bestPrimarySplit(KIBDataContainer& rows,
                                                                    const std::vector<KIBDataContainer::Pair>& pairs,
                                                                    int threads) const {
  SplitResults results(pairs.size(), DECISIONTREE_SPLIT_INFO(*m_alloc), *m_alloc);
  FieldBase* targetBase = rows.field(rows.size() - 1);
  // A continuous target selects the regression visitor matching its value type; other targets need
  // integer codes and are scored with class totals and priors.
  if (targetBase->getDefinition().opType == FieldTypes::CONTINUOUS) {
    if (auto* td = dynamic_cast<ContinuousField<double>*>(targetBase)) {
      DecisionTreeGINIRegressionVisitor<double> v(td->size(), td->data(), &results);
      rows.accept(&v, pairs, threads);
    } else if (auto* ti = dynamic_cast<ContinuousField<int>*>(targetBase)) {
      DecisionTreeGINIRegressionVisitor<int> v(ti->size(), ti->data(), &results);
      rows.accept(&v, pairs, threads);
    } else {
      KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "Null int categorical field.");
    }
  } else {
    auto* target = dynamic_cast<CategoricalField<int>*>(targetBase);
    if (!target) KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "Null int categorical field.");
    DecisionTreeGINIClassificationVisitor v(m_totals, m_priors, target->data(), &results);
    rows.accept(&v, pairs, threads);
  }
  if (results.empty()) return DECISIONTREE_SPLIT_INFO(*m_alloc);
  DECISIONTREE_SPLIT_INFO best = std::move(results[firstBest(results, false)]);
  // Turns a winner without two predicates or a valid field ID into an empty record, which
  // calcOptimizationField tests before it reads predicates[0].
  if (best.predicates.size() < 2 || !best.predicates[0] || best.predicates[0]->getFieldID() < 0)
    return DECISIONTREE_SPLIT_INFO(*m_alloc);
  return best;
}

void DecisionTreeGINICriterion::attachSurrogates(KIBDataContainer& rows,
                                                 const std::vector<KIBDataContainer::Pair>& pairs, int threads,
                                                 FieldBase& split, DECISIONTREE_SPLIT_INFO& best) const {
  // the rows of both sides, in the node's container allocator
  const qtk::stl_allocator<std::uint32_t> inNode(rows.getAllocator());
  RowList left{inNode}, right{inNode};
  split.filter(best.predicates[0].get(), left);
  split.filter(best.predicates[1].get(), right);
  // Keeps null rows from counting as right-hand rows in the shares below. The dereference relies
  // on the caller having checked hasNulls().
  if (split.getDefinition().opType == FieldTypes::CONTINUOUS) cartRemoveNullValues(right, *split.getNullsIndexSet());
  std::sort(left.begin(), left.end());
  std::sort(right.begin(), right.end());
  // An empty side would make the smaller share 0, and the rescaling divides by it.
  if (left.empty() || right.empty()) return;
  const std::int32_t splitId = best.predicates[0]->getFieldID();
  SplitResults sur(pairs.size(), DECISIONTREE_SPLIT_INFO(*m_alloc), *m_alloc);
  FieldBase* targetBase = rows.field(rows.size() - 1);
  if (targetBase->getDefinition().opType == FieldTypes::CONTINUOUS) {
    SurrogateRegSplitVisitor v(splitId, &left, &right, &sur);
    rows.accept(&v, pairs, threads);
    adjustSurrogates(left, right, sur);
  } else {
    const int* target = static_cast<CategoricalField<int>*>(targetBase)->data();  // checked by bestPrimarySplit
    SurrogateSplitVisitor v(splitId, m_totals, m_priors, target, &left, &right, &sur);
    rows.accept(&v, pairs, threads);
    const std::size_t K = m_priors.size();
    std::vector<std::uint32_t> lc(K, 0), rc(K, 0);
    calcNumEvClass(left, target, lc);
    calcNumEvClass(right, target, rc);
    const double v1 = calcSumProbability(m_priors, m_totals, lc);
    const double w1 = calcSumProbability(m_priors, m_totals, rc);
    const double pmin = std::min(v1, w1) / (v1 + w1);
    // Same rescaling as adjustSurrogates, but the score is first divided by the total weight of
    // both sides. With side weights 0.6 and 0.2, pmin is 0.25; a score of 0.7 is a share of 0.875
    // and becomes (0.25 - 0.125) / 0.25 = 0.5.
    for (auto& r : sur) r.score = (pmin - (1.0 - r.score / (v1 + w1))) / pmin;
  }
  // Must follow the rescaling, because the threshold there applies to the adjusted scores.
  combineSplitInfo(best, sur);
}

DECISIONTREE_SPLIT_INFO DecisionTreeGINICriterion::calcOptimizationField(KIBDataContainer& rows, int threads) {
  AttributePairs ap(rows);
  DECISIONTREE_SPLIT_INFO best = bestPrimarySplit(rows, ap.pairs, threads);
  if (best.predicates.empty()) return best;
  // rows with a null split value follow the surrogates of the split
  FieldBase* split = rows.getFieldByID(static_cast<std::uint32_t>(best.predicates[0]->getFieldID()));
  // Surrogates cost another pass over the attributes, so they are sought only when enabled, when a
  // second attribute exists, and when this node has nulls in the split field.
  if (m_useSurrogate != 0 && ap.pairs.size() >= 2 && split && split->hasNulls())
    attachSurrogates(rows, ap.pairs, threads, *split, best);
  return best;
}

}  // namespace ZFN_KIB

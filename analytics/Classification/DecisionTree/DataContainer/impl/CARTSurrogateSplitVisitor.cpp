/*
 * Searches a field for the split that sends rows to the same side as the primary split did, so
 * that it can stand in for that split. A threshold is scored by the primary-left rows below it
 * plus the primary-right rows at or above it, while each category code simply joins the side where
 * it is heavier. With a categorical target rows weigh prior / class total; with a continuous
 * target every row counts as one. When a field yields no surrogate, its result slot is left
 * untouched.
 */
#include "CARTSurrogateSplitVisitor.h"

#include <algorithm>
#include <cfloat>

#include "CARTSplitVisitor.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

namespace {
// The binary search needs ascending row numbers; in an unsorted list it would miss rows without
// any error.
inline bool inList(const RowList* l, std::uint32_t r) { return std::binary_search(l->begin(), l->end(), r); }

// (value, row) of the non-null rows, sorted by value; empty when the field
// cannot split.
template <class T>
qtk::vector<std::pair<double, std::uint32_t>> sortedRows(const ContinuousField<T>* f) {
  // The row number travels with the value, because the side and class of a row must still be found
  // after sorting.
  return cartSortedValues(f, [](std::size_t r) { return static_cast<std::uint32_t>(r); });
}

// The primary split's own field, and a field with fewer than two non-null
// rows, get no surrogate.
template <class T>
bool noSurrogate(const FieldWrapper<T>* f, std::int32_t primary) {
  return static_cast<std::int32_t>(f->getDefinition().id) == primary || f->nulls().size() + 1 >= f->size();
}

// Stores the surrogate split between sorted values pos - 1 and pos.
void storeThresholdSplit(const FieldBase* f, const qtk::vector<std::pair<double, std::uint32_t>>& pv, std::size_t pos,
                         double score, DECISIONTREE_SPLIT_INFO& out) {
  // Built as a fresh record in the slot's allocator and then moved in, so predicates already in
  // the slot are replaced and not added to. pos must be at least 1.
  DECISIONTREE_SPLIT_INFO rec(out.allocator());
  rec.score = score;
  genContinuousPredcate(static_cast<std::int32_t>(f->getDefinition().id), (pv[pos - 1].first + pv[pos].first) * 0.5,
                        rec);
  out = std::move(rec);
}
}  // namespace

// Weight of a class-count vector. Counts 4 and 1 with priors 0.5 and totals 10 and 5 give 0.2 +
// 0.1 = 0.3.
double SurrogateSplitVisitor::calcIntersectionProb(const std::vector<double>& counts) const {
  double s = 0.0;
  for (std::size_t j = 0; j < counts.size(); ++j)
    if (m_totals[j] > 0) s += counts[j] * m_priors[j] / static_cast<double>(m_totals[j]);
  return s;
}

template <class T>
void SurrogateSplitVisitor::continuous(ContinuousField<T>* f, void* a) {
  const std::uint32_t slot = *static_cast<const std::uint32_t*>(a);
  if (noSurrogate(f, m_primary)) return;
  const auto pv = sortedRows(f);
  if (pv.empty()) return;
  const std::size_t s = pv.size();
  const std::size_t K = m_priors.size();
  // LL counts primary-left rows already below the cut, RR primary-right rows still above it. With
  // the cut before the first value, LL is empty and RR holds all of them.
  std::vector<double> LL(K, 0.0), RR(K, 0.0);
  const NullsIndexSet& nulls = f->nulls();
  // Null rows are not in pv, so they would never be subtracted from RR and would inflate the
  // agreement of every cut.
  for (std::uint32_t r : *m_right)
    if (!nulls.count(r)) RR[static_cast<std::size_t>(m_target[r])] += 1.0;
  double best = -1.0;
  std::size_t pos = 0;
  for (std::size_t i = 1; i < s; ++i) {
    // Row i - 1 passes below the cut: a gain if the primary split sent it left, a loss if it sent
    // it right. This must happen even between equal values, where no cut is scored.
    const std::uint32_t r = pv[i - 1].second;
    if (inList(m_left, r))
      LL[static_cast<std::size_t>(m_target[r])] += 1.0;
    else if (inList(m_right, r))
      RR[static_cast<std::size_t>(m_target[r])] -= 1.0;
    if (pv[i - 1].first < pv[i].first) {
      const double agree = calcIntersectionProb(LL) + calcIntersectionProb(RR);
      if (agree > best) {
        best = agree;
        pos = i;
      }
    }
  }
  if (pos == 0) return;
  storeThresholdSplit(f, pv, pos, best, (*m_results)[slot]);
}

void SurrogateSplitVisitor::visit(CategoricalField<int>* f, void* a) {
  const std::uint32_t slot = *static_cast<const std::uint32_t*>(a);
  if (noSurrogate(f, m_primary)) return;
  const std::size_t J = cartDistinctCodes(f);
  const std::size_t K = m_priors.size();
  const qtk::vector<int>& codes = f->values();
  // per code: both sides' weights, its presence and its difference, in the
  // field's allocator
  const qtk::stl_allocator<double> inField(f->getAllocator());
  qtk::vector<double> pL(J, 0.0, inField), pR(J, 0.0, inField);
  qtk::vector<char> present(J, 0, qtk::stl_allocator<char>(inField));
  // Marks a code as present even if its rows carry no weight, and adds each row's weight to the
  // given side.
  auto add = [&](const RowList* rows, qtk::vector<double>& p) {
    for (std::uint32_t r : *rows) {
      const int h = codes[r];
      if (h < 0 || static_cast<std::size_t>(h) >= J) continue;
      const std::size_t j = static_cast<std::size_t>(m_target[r]);
      present[static_cast<std::size_t>(h)] = 1;
      if (j < K && m_totals[j] > 0) p[static_cast<std::size_t>(h)] += m_priors[j] / static_cast<double>(m_totals[j]);
    }
  };
  add(m_left, pL);
  add(m_right, pR);
  if (std::count(present.begin(), present.end(), 1) < 2) return;
  std::vector<int> gl, gr;
  qtk::vector<double> dOf(J, 0.0, inField);
  double agree = 0.0, minD = DBL_MAX;
  int hmin = -1;
  for (std::size_t h = 0; h < J; ++h) {
    double d;
    // Equal weights go left. Codes whose heavier side is not above kDtZero join neither group.
    if (pL[h] < pR[h]) {
      if (!(pR[h] > kDtZero)) continue;
      gr.push_back(static_cast<int>(h));
      agree += pR[h];
      // The difference is the agreement that would be lost by moving this code to the other side.
      d = pR[h] - pL[h];
    } else {
      if (!(pL[h] > kDtZero)) continue;
      gl.push_back(static_cast<int>(h));
      agree += pL[h];
      d = pL[h] - pR[h];
    }
    dOf[h] = d;
    if (d + kDtZero < minD) {
      minD = d;
      hmin = static_cast<int>(h);
    }
  }
  // Weights 0.30 against 0.10 and 0.25 against 0.20 put both codes left with agreement 0.55. The
  // second code is cheapest to move, at 0.05, which leaves 0.50.
  if (!cartBalanceGroups(gl, gr, hmin, dOf, agree)) return;
  DECISIONTREE_SPLIT_INFO rec(slotAllocator(m_results, a));
  rec.score = agree;
  genCategoricalPredcate(static_cast<std::int32_t>(f->getDefinition().id), rec, gl, gr);
  (*m_results)[slot] = std::move(rec);
}

// ---- regression target ------------------------------------------------------------

template <class T>
void SurrogateRegSplitVisitor::continuous(ContinuousField<T>* f, void* a) {
  const std::uint32_t slot = *static_cast<const std::uint32_t*>(a);
  if (noSurrogate(f, m_primary)) return;
  const auto pv = sortedRows(f);
  if (pv.empty()) return;
  const std::size_t s = pv.size();
  const NullsIndexSet& nulls = f->nulls();
  std::int64_t RR = 0, LL = 0;
  for (std::uint32_t r : *m_right)
    if (!nulls.count(r)) ++RR;
  // Upper bound for LL, used by the early exit below.
  const std::int64_t nL = static_cast<std::int64_t>(m_left->size());
  std::int64_t best = 0;
  std::size_t pos = 1;
  for (std::size_t i = 1; i < s; ++i) {
    const std::uint32_t r = pv[i - 1].second;
    if (inList(m_left, r))
      ++LL;
    else if (inList(m_right, r))
      --RR;
    if (pv[i - 1].first < pv[i].first && LL + RR > best) {
      best = LL + RR;
      pos = i;
    }
    // RR can only fall and LL cannot exceed nL, so no later cut can win once their sum is below
    // the best. With nL = 4, RR = 2 and best = 7 the scan ends.
    if (RR + nL < best || i + 1 == s) break;
  }
  // The divisor includes rows that are null in this field, so nulls lower the score.
  storeThresholdSplit(f, pv, pos, static_cast<double>(best) / static_cast<double>(m_left->size() + m_right->size()),
                      (*m_results)[slot]);
}

void SurrogateRegSplitVisitor::visit(CategoricalField<int>* f, void* a) {
  const std::uint32_t slot = *static_cast<const std::uint32_t*>(a);
  if (noSurrogate(f, m_primary)) return;
  const std::size_t J = cartDistinctCodes(f);
  const qtk::vector<int>& codes = f->values();
  // per code: both sides' counts and their difference, in the field's allocator
  const qtk::stl_allocator<std::uint32_t> inField(f->getAllocator());
  qtk::vector<std::uint32_t> cL(J, 0, inField), cR(J, 0, inField);
  for (std::uint32_t r : *m_left)
    if (codes[r] >= 0 && static_cast<std::size_t>(codes[r]) < J) ++cL[static_cast<std::size_t>(codes[r])];
  for (std::uint32_t r : *m_right)
    if (codes[r] >= 0 && static_cast<std::size_t>(codes[r]) < J) ++cR[static_cast<std::size_t>(codes[r])];
  std::size_t present = 0;
  for (std::size_t h = 0; h < J; ++h)
    if (cL[h] || cR[h]) ++present;
  if (present < 2) return;
  std::vector<int> gl, gr;
  qtk::vector<std::uint32_t> dOf(J, 0, inField);
  std::uint64_t agree = 0;
  // Starts at the largest 32-bit value, so the first code with a smaller difference becomes hmin.
  std::uint32_t minD = 4294967295u;
  int hmin = -1;
  for (std::size_t h = 0; h < J; ++h) {
    std::uint32_t d;
    if (cL[h] < cR[h]) {
      gr.push_back(static_cast<int>(h));
      agree += cR[h];
      // Taken as larger minus smaller in both branches, because the counts are unsigned and would
      // wrap around.
      d = cR[h] - cL[h];
    } else if (cL[h] == 0) {
      continue;
    } else {
      gl.push_back(static_cast<int>(h));
      agree += cL[h];
      d = cL[h] - cR[h];
    }
    dOf[h] = d;
    if (d < minD) {
      minD = d;
      hmin = static_cast<int>(h);
    }
  }
  // Moving a code subtracts at most what it added to `agree`, so the unsigned total cannot wrap
  // around.
  if (!cartBalanceGroups(gl, gr, hmin, dOf, agree)) return;
  DECISIONTREE_SPLIT_INFO rec(slotAllocator(m_results, a));
  rec.score = static_cast<double>(agree) / static_cast<double>(m_left->size() + m_right->size());
  genCategoricalPredcate(static_cast<std::int32_t>(f->getDefinition().id), rec, gl, gr);
  (*m_results)[slot] = std::move(rec);
}

}  // namespace ZFN_KIB

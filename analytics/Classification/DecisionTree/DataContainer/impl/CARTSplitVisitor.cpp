/*
 * Finds, for one field at a time, the two-way split that lowers the target's impurity most, and
 * writes its score and two branch predicates into the result slot whose index `a` points to.
 * Continuous fields are scanned in value order with running left-side totals, and the cut lies
 * midway between two neighbouring values. Categorical fields are first reduced to per-code totals,
 * and the codes are then divided into two groups. Both paths end in the predicate builders, left
 * branch first. A field that offers no split still overwrites its slot, with a record that has no
 * predicates.
 */
#include "CARTSplitVisitor.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "services/kibCancel.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

// The two predicates complement each other: a value equal to the threshold goes to the second
// branch.
void genContinuousPredcate(std::int32_t fieldId, double threshold, DECISIONTREE_SPLIT_INFO& rec) {
  rec.predicates.reserve(rec.predicates.size() + 2);
  using P = DecisionTreePredicateBase;
  rec.appendPredicate(P::makeIn<DecisionTreeLessThanSimplePredicate>(rec.allocator(), fieldId, threshold));
  rec.appendPredicate(P::makeIn<DecisionTreeGreaterOrEqualSimplePredicate>(rec.allocator(), fieldId, threshold));
}

namespace {
// Expects a non-empty group, since an empty one would give an OR without terms; the callers ensure
// this. The caller takes over the returned raw pointer.
DecisionTreePredicateBase* groupPredicate(qtk::allocator& a, std::int32_t fieldId, const std::vector<int>& group) {
  using P = DecisionTreePredicateBase;
  if (group.size() == 1) return P::makeIn<DecisionTreeEqualSimplePredicate>(a, fieldId, group[0]);
  // Held by a unique_ptr so that the compound is not leaked if appending the equalities throws.
  std::unique_ptr<DecisionTreeORCompoundPredicate> orp(P::makeIn<DecisionTreeORCompoundPredicate>(a));
  orp->appendEqualities(fieldId, group);
  return orp.release();
}

}  // namespace

void cartRefuseField(const char* visitor, const char* what) {
  KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", std::string(visitor) + ": cannot support " + what + ".");
}

std::size_t cartDistinctCodes(const FieldWrapper<int>* f) {
  if (const TransformationBase* t = f->getTransformation()) return getDistinct(t);
  // Starting at -1 makes a field with no rows, or with null codes only, yield 0 codes. Codes {0,
  // 3, -1} yield 4, so the count can include codes that no row has.
  int mx = -1;
  for (int c : f->values()) mx = std::max(mx, c);
  return static_cast<std::size_t>(mx + 1);
}

void genCategoricalPredcate(std::int32_t fieldId, DECISIONTREE_SPLIT_INFO& rec, const std::vector<int>& groupA,
                            const std::vector<int>& groupB) {
  rec.predicates.reserve(rec.predicates.size() + 2);
  rec.appendPredicate(groupPredicate(rec.allocator(), fieldId, groupA));
  rec.appendPredicate(groupPredicate(rec.allocator(), fieldId, groupB));
}

// Adds to the output arrays without clearing them, so the caller must pass them zeroed.
void calcNumEvClassValue(std::size_t J, std::size_t K, const double* matrix, double* classTotals,
                         double* categoryTotals) {
  for (std::size_t h = 0; h < J; ++h)
    for (std::size_t j = 0; j < K; ++j) {
      categoryTotals[h] += matrix[h * K + j];
      classTotals[j] += matrix[h * K + j];
    }
}

// ---- classification --------------------------------------------------------------

template <class C>
std::pair<double, double> DecisionTreeGINIClassificationVisitor::calcGiniIndex(const C* n) const {
  // Each class count is scaled to prior * count / class total, and the impurity is 1 minus the sum
  // of squared shares. With priors 0.5 and 0.5, totals 10 and 20 and counts 5 and 5, the weights
  // are 0.25 and 0.125, S is 0.375, the shares are 2/3 and 1/3, and the impurity is 4/9.
  const std::size_t K = m_priors.size();
  double S = 0.0;
  // This runs for every candidate split, so up to 64 classes use the stack and only larger targets
  // pay for a heap allocation.
  double w[64];
  std::vector<double> wv;
  double* wp = w;
  if (K > 64) {
    wv.resize(K);
    wp = wv.data();
  }
  for (std::size_t j = 0; j < K; ++j) {
    // A class with a zero total contributes nothing, which avoids a division by zero.
    wp[j] = m_totals[j] > 0 ? m_priors[j] * static_cast<double>(n[j]) / static_cast<double>(m_totals[j]) : 0.0;
    S += wp[j];
  }
  double sq = 0.0;
  // Without any weight the shares below would be 0/0, so the impurity of the priors themselves is
  // returned, with size 1.
  if (S < kDtZero) {
    for (std::size_t j = 0; j < K; ++j) sq += m_priors[j] * m_priors[j];
    return {1.0 - sq, 1.0};
  }
  for (std::size_t j = 0; j < K; ++j) {
    const double p = wp[j] / S;
    sq += p * p;
  }
  return {1.0 - sq, S};
}

// Mean impurity of the two sides, weighted by their sizes. S is the size of the undivided rows, so
// a and b must add up to the counts from which S was computed.
double DecisionTreeGINIClassificationVisitor::impurityAfter(const double* a, const double* b, double S) const {
  const auto [ga, sa] = calcGiniIndex(a);
  const auto [gb, sb] = calcGiniIndex(b);
  return (sa / S) * ga + (sb / S) * gb;
}

template <class T>
void DecisionTreeGINIClassificationVisitor::continuous(ContinuousField<T>* f, void* a) {
  DECISIONTREE_SPLIT_INFO rec(slotAllocator(m_results, a));
  const std::uint32_t slot = *static_cast<const std::uint32_t*>(a);
  const std::size_t K = m_priors.size();
  // (value, class) of the non-null rows, sorted by value
  const auto pv = cartSortedValues(f, [&](std::size_t r) { return m_target[r]; });
  if (pv.empty()) {
    (*m_results)[slot] = std::move(rec);
    return;
  }
  const std::size_t s = pv.size();
  std::vector<double> P(K, 0.0), L(K, 0.0), R(K, 0.0);
  // P counts the non-null rows only, so g and S describe just the rows that this field can divide.
  for (const auto& p : pv) P[static_cast<std::size_t>(p.second)] += 1.0;
  const auto [g, S] = calcGiniIndex(P.data());
  double bestI = DBL_MAX;
  double bestThr = 0.0;
  for (std::size_t i = 1; i < s; ++i) {
    // The row joins the left side before the tie check below; otherwise rows with repeated values
    // would be missing from L at the next real cut.
    L[static_cast<std::size_t>(pv[i - 1].second)] += 1.0;
    // No threshold can separate equal values. Sorted values 1, 2, 2, 5 are tried at i = 1 and i =
    // 3, with thresholds 1.5 and 3.5.
    if (!(pv[i].first > pv[i - 1].first)) continue;
    for (std::size_t j = 0; j < K; ++j) R[j] = P[j] - L[j];
    const double I = impurityAfter(L.data(), R.data(), S);
    // The margin keeps rounding noise from replacing an earlier cut, so among equally good cuts
    // the lowest threshold stays.
    if (I + kDtZero < bestI) {
      bestI = I;
      bestThr = (pv[i - 1].first + pv[i].first) * 0.5;
    }
  }
  // The gain is scaled by the weight of the non-null rows, so a field with many nulls scores lower
  // for the same gain. bestI has been set by now, because a non-empty pv holds at least two
  // different values.
  rec.score = (g - bestI) * S;
  genContinuousPredcate(static_cast<std::int32_t>(f->getDefinition().id), bestThr, rec);
  (*m_results)[slot] = std::move(rec);
}

// Chooses the search by size: an ordered scan for two classes, all partitions for up to ten
// present codes, and a greedy search beyond that. All three compare gains in `best` and leave
// their answer in groupA and groupB.
void DecisionTreeGINIClassificationVisitor::visit(CategoricalField<int>* f, void* a) {
  DECISIONTREE_SPLIT_INFO rec(slotAllocator(m_results, a));
  const std::uint32_t slot = *static_cast<const std::uint32_t*>(a);
  const std::size_t J = cartDistinctCodes(f);
  const std::size_t K = m_priors.size();
  const qtk::vector<int>& codes = f->values();
  // the code-by-class counts, the codes' totals and their order: as many as
  // the field has codes, in the field's allocator
  const qtk::stl_allocator<double> inField(f->getAllocator());
  qtk::vector<double> M(J * K, 0.0, inField);
  for (std::size_t r = 0; r < codes.size(); ++r) {
    const int h = codes[r];
    // Null cells carry code -1 and are dropped here, which keeps them out of all counts derived
    // from M.
    if (h < 0 || static_cast<std::size_t>(h) >= J) continue;
    M[static_cast<std::size_t>(h) * K + static_cast<std::size_t>(m_target[r])] += 1.0;
  }
  std::vector<double> P(K, 0.0);
  qtk::vector<double> T(J, 0.0, inField);
  calcNumEvClassValue(J, K, M.data(), P.data(), T.data());
  std::vector<int> L;  // present codes ascending
  for (std::size_t h = 0; h < J; ++h)
    if (T[h] > 0) L.push_back(static_cast<int>(h));
  // One present code cannot be divided, and the searches below rely on having at least two.
  if (L.size() < 2) {
    (*m_results)[slot] = std::move(rec);
    return;
  }
  const auto [g, S] = calcGiniIndex(P.data());
  std::vector<int> groupA, groupB;
  // Starting below zero lets a split without any gain still be recorded, so the first candidate is
  // normally accepted.
  double best = -1.0;
  std::vector<double> left(K, 0.0), right(K, 0.0);
  if (K == 2) {
    // With two classes the best grouping is contiguous once the codes are ordered by their share
    // of class 1, so a linear scan replaces trying every subset.
    qtk::vector<std::pair<double, int>> keyed(J, std::pair<double, int>(), inField);
    for (std::size_t h = 0; h < J; ++h) {
      // The class totals can be left out, since the share rises with the ratio of the two counts
      // either way and the order is the same. Priors of 0.5 and counts 3 and 1 give 0.5 / 2 =
      // 0.25. Codes without rows get 0 and are skipped later.
      const double den = m_priors[0] * M[h * 2] + m_priors[1] * M[h * 2 + 1];
      keyed[h] = {den > kDtZero ? m_priors[1] * M[h * 2 + 1] / den : 0.0, static_cast<int>(h)};
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    right = P;
    std::size_t q = L.size();
    std::size_t bestT = 0;
    for (std::size_t t = 0; t < J; ++t) {
      const std::size_t h = static_cast<std::size_t>(keyed[t].second);
      if (T[h] <= 0) continue;
      // Stops at the last present code, which would leave the right side empty. Three present
      // codes therefore give two cuts.
      if (--q == 0) break;
      for (std::size_t j = 0; j < 2; ++j) {
        left[j] += M[h * 2 + j];
        right[j] -= M[h * 2 + j];
      }
      const double d = g - impurityAfter(left.data(), right.data(), S);
      if (d > best + kDtZero) {
        best = d;
        bestT = t;
      }
    }
    // Repeats the scan's order, so groupA receives exactly the codes that were on the left at the
    // best cut; bestT is a position in `keyed`, not a code.
    for (std::size_t t = 0; t < J; ++t) {
      const int h = keyed[t].second;
      if (T[static_cast<std::size_t>(h)] <= 0) continue;
      (t <= bestT ? groupA : groupB).push_back(h);
    }
  } else if (L.size() <= 10) {
    const std::size_t q = L.size();
    unsigned bestMask = 1;
    // The highest present code is in no mask and so stays on the left. This tries each partition
    // once, without its mirror image, and keeps both sides non-empty: three codes give masks 1, 2
    // and 3, ten codes give 511.
    for (unsigned x = 1; x < (1u << (q - 1)); ++x) {
      std::fill(right.begin(), right.end(), 0.0);
      for (std::size_t i = 0; i < q; ++i)
        if (x & (1u << i))
          for (std::size_t j = 0; j < K; ++j) right[j] += M[static_cast<std::size_t>(L[i]) * K + j];
      for (std::size_t j = 0; j < K; ++j) left[j] = P[j] - right[j];
      const double d = g - impurityAfter(left.data(), right.data(), S);
      if (d > best + kDtZero) {
        best = d;
        bestMask = x;
      }
    }
    // Set bits were counted into `right`, hence they form groupB.
    for (std::size_t i = 0; i < q; ++i) ((bestMask & (1u << i)) ? groupB : groupA).push_back(L[i]);
  } else {
    // Greedy search: all levels start on one side, and each pass moves the level whose move gives
    // the lowest impurity. `mv` and `rem` hold the class counts of the two sides.
    std::vector<int> remaining = L, moved;
    std::vector<double> mv(K, 0.0), rem = P;
    // a pass over every remaining level per level moved: a category of
    // millions of levels takes hours, so each pass looks at the cancel
    while (remaining.size() >= 2) {
      kibPollCancel();
      double passI = DBL_MAX;
      std::size_t choice = 0;
      for (std::size_t u = 0; u < remaining.size(); ++u) {
        const std::size_t h = static_cast<std::size_t>(remaining[u]);
        for (std::size_t j = 0; j < K; ++j) {
          mv[j] += M[h * K + j];
          rem[j] -= M[h * K + j];
        }
        const double I = impurityAfter(rem.data(), mv.data(), S);
        if (I + kDtZero < passI) {
          passI = I;
          choice = u;
        }
        // Undoes the trial move. The counts are whole numbers held in doubles, so adding and
        // subtracting them leaves no rounding drift.
        for (std::size_t j = 0; j < K; ++j) {
          mv[j] -= M[h * K + j];
          rem[j] += M[h * K + j];
        }
      }
      const double d = g - passI;
      // Checked before the move is made, so the groups still match `best` when the pass brings no
      // improvement.
      if (d <= best + kDtZero) break;
      const std::size_t h = static_cast<std::size_t>(remaining[choice]);
      moved.push_back(remaining[choice]);
      remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(choice));
      // Makes the chosen move permanent in the running counts, from which the next pass starts.
      for (std::size_t j = 0; j < K; ++j) {
        mv[j] += M[h * K + j];
        rem[j] -= M[h * K + j];
      }
      best = d;
    }
    groupA = remaining;
    groupB = moved;
  }
  if (!groupA.empty() && !groupB.empty()) {
    rec.score = best * S;
    genCategoricalPredcate(static_cast<std::int32_t>(f->getDefinition().id), rec, groupA, groupB);
  }
  (*m_results)[slot] = std::move(rec);
}

// The template body is in this source file, so these instantiations provide the two count types
// that other sources can link against.
template std::pair<double, double> DecisionTreeGINIClassificationVisitor::calcGiniIndex(const double*) const;
template std::pair<double, double> DecisionTreeGINIClassificationVisitor::calcGiniIndex(const std::uint32_t*) const;

// ---- regression --------------------------------------------------------------------

namespace {
// Squared error left after a split, right side plus left side, using sum of squares minus (sum /
// count) * sum. It needs 0 < sL < s. Targets 1, 1, 5, 5 cut in the middle have Q = 52, Y = 12, QL
// = 2 and YL = 2, which gives 0 + 0.
inline double scoreW(double Q, double Y, double s, double QL, double YL, double sL) {
  return ((Q - QL) - (Y - YL) * ((Y - YL) / (s - sL))) + (QL - (YL / sL) * YL);
}
}  // namespace

template <class Y>
template <class T>
void DecisionTreeGINIRegressionVisitor<Y>::continuous(ContinuousField<T>* f, void* a) {
  DECISIONTREE_SPLIT_INFO rec(slotAllocator(m_results, a));
  const std::uint32_t slot = *static_cast<const std::uint32_t*>(a);
  const auto pv = cartSortedValues(f, [&](std::size_t r) { return static_cast<double>(m_target[r]); });
  if (pv.empty()) {
    (*m_results)[slot] = std::move(rec);
    return;
  }
  const std::size_t s = pv.size();
  double Ysum = 0.0, Q = 0.0;
  for (const auto& p : pv) {
    Ysum += p.second;
    Q += p.second * p.second;
  }
  double YL = 0.0, QL = 0.0, bestW = DBL_MAX;
  std::size_t bestP = 1;
  const double sd = static_cast<double>(s);
  for (std::size_t i = 1; i < s; ++i) {
    YL += pv[i - 1].second;
    QL += pv[i - 1].second * pv[i - 1].second;
    if (!(pv[i].first > pv[i - 1].first)) continue;
    // Exactly i rows lie left of the cut at position i, so i serves as the left count.
    const double W = scoreW(Q, Ysum, sd, QL, YL, static_cast<double>(i));
    if (W + kDtZero < bestW) {
      bestW = W;
      bestP = i;
    }
  }
  // Error before the split minus the error after it. Targets 1, 1, 5, 5 give 52 - 36 = 16 before
  // and 0 after, so the score is 16; it is not divided by the row count.
  rec.score = (Q - (Ysum / sd) * Ysum) - bestW;
  genContinuousPredcate(static_cast<std::int32_t>(f->getDefinition().id), (pv[bestP - 1].first + pv[bestP].first) * 0.5,
                        rec);
  (*m_results)[slot] = std::move(rec);
}

template <class Y>
void DecisionTreeGINIRegressionVisitor<Y>::visit(CategoricalField<int>* f, void* a) {
  DECISIONTREE_SPLIT_INFO rec(slotAllocator(m_results, a));
  const std::uint32_t slot = *static_cast<const std::uint32_t*>(a);
  const std::size_t n = f->size();
  const std::size_t m = f->nulls().size();
  // Written as an addition because n - m - 1 would wrap around for an empty field.
  if (m + 1 >= n) {
    (*m_results)[slot] = std::move(rec);
    return;
  }
  const std::size_t J = cartDistinctCodes(f);
  // the codes' counts, sums and sums of squares, in the field's allocator
  const qtk::stl_allocator<double> inField(f->getAllocator());
  qtk::vector<double> cnt(J, 0.0, inField), sum(J, 0.0, inField), sq(J, 0.0, inField);
  const qtk::vector<int>& codes = f->values();
  for (std::size_t r = 0; r < n; ++r) {
    const int h = codes[r];
    if (h < 0 || static_cast<std::size_t>(h) >= J) continue;
    const double y = static_cast<double>(m_target[r]);
    cnt[static_cast<std::size_t>(h)] += 1.0;
    sum[static_cast<std::size_t>(h)] += y;
    sq[static_cast<std::size_t>(h)] += y * y;
  }
  // Pairs each present code with its mean target. Codes without rows are left out, which also
  // avoids dividing by a zero count.
  qtk::vector<std::pair<double, int>> present{qtk::stl_allocator<std::pair<double, int>>(f->getAllocator())};
  for (std::size_t h = 0; h < J; ++h)
    if (cnt[h] > 0) present.emplace_back(sum[h] / cnt[h], static_cast<int>(h));
  if (present.size() < 2) {
    (*m_results)[slot] = std::move(rec);
    return;
  }
  // For squared error the best two groups are contiguous in the order of the means, so scanning
  // the cuts in this order is enough.
  std::stable_sort(present.begin(), present.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  double Ysum = 0.0, Q = 0.0, s = 0.0;
  for (const auto& p : present) {
    const std::size_t h = static_cast<std::size_t>(p.second);
    Ysum += sum[h];
    Q += sq[h];
    s += cnt[h];
  }
  double sL = 0.0, YL = 0.0, QL = 0.0, bestW = DBL_MAX;
  std::size_t bestP = 0;
  // The last present code is never moved left, so the right side keeps rows and scoreW does not
  // divide by zero.
  for (std::size_t i = 0; i + 1 < present.size(); ++i) {
    const std::size_t h = static_cast<std::size_t>(present[i].second);
    sL += cnt[h];
    YL += sum[h];
    QL += sq[h];
    const double W = scoreW(Q, Ysum, s, QL, YL, sL);
    if (W + kDtZero < bestW) {
      bestW = W;
      bestP = i;
    }
  }
  rec.score = (Q - (Ysum / s) * Ysum) - bestW;
  std::vector<int> ga, gb;
  // bestP is the last position on the left, so the bound is inclusive, and both groups hold at
  // least one code.
  for (std::size_t i = 0; i < present.size(); ++i) (i <= bestP ? ga : gb).push_back(present[i].second);
  genCategoricalPredcate(static_cast<std::int32_t>(f->getDefinition().id), rec, ga, gb);
  (*m_results)[slot] = std::move(rec);
}

// The header declares these two instantiations extern, so they must be emitted here; another
// target type would need its own line in both places.
template class DecisionTreeGINIRegressionVisitor<int>;
template class DecisionTreeGINIRegressionVisitor<double>;

}  // namespace ZFN_KIB

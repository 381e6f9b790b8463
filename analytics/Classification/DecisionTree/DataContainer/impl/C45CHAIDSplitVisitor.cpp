/*
 * Scores one integer-coded field as a split of a tree node and leaves the score, with one
 * predicate per branch, in the result slot whose index the visit argument points to. The C4.5
 * visitor makes a branch of each code that occurs and scores it by gain ratio. The CHAID visitor
 * starts from the same kind of code by class table, but merges rows step by step on their
 * chi-squared p-value before it writes the branches. Both take the number of codes from the
 * field's transformation and reserve one more code after them. Field types without integer codes
 * raise an error.
 */
#include "C45CHAIDSplitVisitor.h"

#include <algorithm>
#include <cmath>

#include "Utilities/StatisticKernels/PValueCalc.h"
#include "services/kibCancel.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

// ---- C4.5 ----------------------------------------------------------------------------

namespace {

// The codes of a node's rows that occur (ascending) with their class counts
// (K per code): from a dense codes x classes table when it is not much larger
// than the rows, else from the rows' sorted (code, class) pairs, so that a
// node of few rows costs its rows, not the field's distinct values. The
// table and the pairs come from the codes' allocator.
void presentCodes(const qtk::vector<int>& codes, const int* target, std::size_t R, std::size_t K,
                  qtk::vector<std::uint32_t>& present, qtk::vector<std::uint32_t>& counts) {
  // Each target[p] must lie in 0..K-1, as it is used as a column unchecked; codes outside 0..R-1
  // are skipped. Both ways below give the same result: counts[i*K + k] belongs to code present[i].
  const std::size_t m = codes.size();
  const qtk::stl_allocator<std::uint32_t> inField(codes.get_allocator());
  present.clear();
  counts.clear();
  // With 100 rows the limit is 864 cells, so for 3 classes up to 288 codes go through the table
  // and more go through the sort.
  if (R * K <= 8 * m + 64) {
    qtk::vector<std::uint32_t> cnt(R * K, 0, inField);
    for (std::size_t p = 0; p < m; ++p) {
      const int c = codes[p];
      if (c < 0 || static_cast<std::size_t>(c) >= R) continue;
      ++cnt[static_cast<std::size_t>(c) * K + static_cast<std::size_t>(target[p])];
    }
    for (std::size_t r = 0; r < R; ++r) {
      std::uint64_t rowSum = 0;
      for (std::size_t k = 0; k < K; ++k) rowSum += cnt[r * K + k];
      if (rowSum == 0) continue;
      present.push_back(static_cast<std::uint32_t>(r));
      counts.insert(counts.end(), cnt.begin() + static_cast<std::ptrdiff_t>(r * K),
                    cnt.begin() + static_cast<std::ptrdiff_t>((r + 1) * K));
    }
    return;
  }
  // Code and class are packed into one number, so a single sort groups the rows by code. With K =
  // 3, code 4 and class 2 give 4*3 + 2 = 14, and 14 / 3 = 4 and 14 % 3 = 2 bring them back.
  qtk::vector<std::uint64_t> keys{qtk::stl_allocator<std::uint64_t>(inField)};
  keys.reserve(m);
  for (std::size_t p = 0; p < m; ++p) {
    const int c = codes[p];
    if (c < 0 || static_cast<std::size_t>(c) >= R) continue;
    keys.push_back(static_cast<std::uint64_t>(c) * K + static_cast<std::uint64_t>(target[p]));
  }
  std::sort(keys.begin(), keys.end());
  for (std::uint64_t key : keys) {
    const std::uint32_t c = static_cast<std::uint32_t>(key / K);
    // The keys are sorted, so a code different from the last one starts a new group, and its K
    // zeroed counters are added at the end. The increment below therefore always works on the last
    // K counters.
    if (present.empty() || present.back() != c) {
      present.push_back(c);
      counts.resize(counts.size() + K, 0);
    }
    ++counts[counts.size() - K + static_cast<std::size_t>(key % K)];
  }
}

}  // namespace

// Gain ratio with class priors. Two codes with class counts (8,2) and (2,8), class totals of 10
// and priors of 0.5 give weights (0.4,0.1) and (0.1,0.4); each branch has share 0.5 and entropy
// about 0.722. With m_total and m_entropy at 1 the gain is 0.278, the split information is 1, and
// the score is 0.278.
void C45SplitVisitor::visit(CategoricalField<int>* f, void* a) {
  const std::uint32_t slot = *static_cast<const std::uint32_t*>(a);
  const std::size_t D = getDistinct(f->getTransformation());
  // One row more than the distinct codes, so rows carrying code D are counted too and can form a
  // branch of their own.
  const std::size_t R = D + 1;
  const std::size_t K = m_priors.size();
  const qtk::stl_allocator<std::uint32_t> inField(f->getAllocator());
  qtk::vector<std::uint32_t> present{inField}, cnt{inField};
  presentCodes(f->values(), m_target, R, K, present, cnt);
  DECISIONTREE_SPLIT_INFO rec(slotAllocator(m_results, a));
  rec.predicates.reserve(present.size());
  double condEntropy = 0.0, splitSum = 0.0;
  qtk::vector<double> w(K, 0.0, qtk::stl_allocator<double>(inField));
  for (std::size_t i = 0; i < present.size(); ++i) {
    const std::uint32_t* row = cnt.data() + i * K;
    double S = 0.0;
    for (std::size_t k = 0; k < K; ++k) {
      // A class count becomes the class's share in this branch times its prior, so priors and not
      // raw frequencies set the weight. A class with no total adds nothing and avoids a division
      // by zero.
      w[k] = m_totals[k] > 0 ? static_cast<double>(row[k]) / static_cast<double>(m_totals[k]) * m_priors[k] : 0.0;
      S += w[k];
    }
    double H = 0.0;
    // S can be zero for a code that has rows, when its classes carry no weight; its entropy then
    // stays 0.
    if (S > 0.0)
      for (std::size_t k = 0; k < K; ++k) {
        const double q = w[k] / S;
        // Shares near zero are left out: q * log q tends to 0 there, while the logarithm of 0
        // itself is not finite.
        if (std::fabs(q) >= 1e-7) H -= q * dtLog2(q);
      }
    const double A = S / m_total;
    condEntropy += A * H;
    if (A > 0.0) splitSum += A * dtLog2(A);
    // Appended even when the branch has no weight, so the predicates match the codes present one
    // to one, in ascending order.
    rec.appendPredicate(DecisionTreePredicateBase::makeIn<DecisionTreeEqualSimplePredicate>(
        rec.allocator(), static_cast<std::int32_t>(f->getDefinition().id), static_cast<std::int32_t>(present[i])));
  }
  // splitSum is the sum of A * log2(A), the split information with its sign turned, so it is
  // negative when the rows spread over branches. Near zero, as when a single code holds all the
  // weight, the ratio has no usable divisor and the score is 0.
  rec.score = splitSum > -kDtZero ? 0.0 : (m_entropy - condEntropy) / (-splitSum);
  (*m_results)[slot] = rec;
}

// Raises, like the overloads below: the table above is indexed by integer codes, which these field
// types do not supply.
void C45SplitVisitor::visit(ContinuousField<int>*, void*) {
  KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "C45SplitVisitor: cannot support ContinuousField with integer type.");
}
void C45SplitVisitor::visit(ContinuousField<double>*, void*) {
  KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "C45SplitVisitor: cannot support ContinuousField with double type.");
}
void C45SplitVisitor::visit(CategoricalField<std::string>*, void*) {
  KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "C45SplitVisitor: cannot support CategoricalField with string type.");
}
void C45SplitVisitor::visit(OrdinalField<std::string>*, void*) {
  KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "C45SplitVisitor: cannot support OrdinalField with string type.");
}

// ---- CHAID ------------------------------------------------------------------------------

namespace CHAID {
namespace {
// Sum of (O - E)^2 / E. A cell expected near zero is left out, as it would divide by zero. E must
// hold at least as many cells as O.
double chiOf(const double* O, const double* E, std::size_t n) {
  double x = 0.0;
  for (std::size_t i = 0; i < n; ++i)
    if (std::fabs(E[i]) >= 1e-7) x += (O[i] - E[i]) * (O[i] - E[i]) / E[i];
  return x;
}
double chiOf(const qtk::vector<double>& O, const qtk::vector<double>& E) { return chiOf(O.data(), E.data(), O.size()); }
}  // namespace

double calcChiSquaredValue(const std::vector<double>& O, const std::vector<double>& E) {
  return chiOf(O.data(), E.data(), O.size());
}

namespace {
// Chi-squared value of the R x C table after merging rows a and b.
double mergedChi(const qtk::vector<double>& O, const qtk::vector<double>& E, std::size_t R, std::size_t C,
                 std::size_t a, std::size_t b) {
  // The merged row is counted at the lower index and the higher one is skipped, without touching
  // the tables, so a candidate pair can be tried and dropped. Rows (8,2) and (6,4), each expected
  // as (7,3), merge to (14,6) against (14,6) and add 0. The two indices must differ.
  const std::size_t lo = std::min(a, b), hi = std::max(a, b);
  double x = 0.0;
  for (std::size_t r = 0; r < R; ++r) {
    if (r == hi) continue;
    for (std::size_t c = 0; c < C; ++c) {
      double o = O[r * C + c], e = E[r * C + c];
      if (r == lo) {
        o += O[hi * C + c];
        e += E[hi * C + c];
      }
      if (std::fabs(e) >= 1e-7) x += (o - e) * (o - e) / e;
    }
  }
  return x;
}

// Rows after the higher index move down by one. mergeSets must be called with the same pair, or
// sets[r] no longer names the codes of row r.
void mergeRows(qtk::vector<double>& O, qtk::vector<double>& E, std::size_t C, std::size_t a, std::size_t b) {
  const std::size_t lo = std::min(a, b), hi = std::max(a, b);
  for (std::size_t c = 0; c < C; ++c) {
    O[lo * C + c] += O[hi * C + c];
    E[lo * C + c] += E[hi * C + c];
  }
  O.erase(O.begin() + static_cast<std::ptrdiff_t>(hi * C), O.begin() + static_cast<std::ptrdiff_t>((hi + 1) * C));
  E.erase(E.begin() + static_cast<std::ptrdiff_t>(hi * C), E.begin() + static_cast<std::ptrdiff_t>((hi + 1) * C));
}

void mergeSets(qtk::vector<qtk::vector<int>>& sets, std::size_t a, std::size_t b) {
  const std::size_t lo = std::min(a, b), hi = std::max(a, b);
  if (lo != hi) sets[lo].insert(sets[lo].end(), sets[hi].begin(), sets[hi].end());
  sets.erase(sets.begin() + static_cast<std::ptrdiff_t>(hi));
}

double pChi(double x, std::size_t df) { return STAT::pvalueChisqDist(x, static_cast<std::uint32_t>(df)); }
}  // namespace
}  // namespace CHAID

// Merges the categories of one field. If `ordinal` is set, only neighbouring rows may join and
// missing values are placed at the end; otherwise any two rows may join, missing included.
void CHAIDSplitVisitor::search(FieldWrapper<int>* f, void* a, bool ordinal) {
  using namespace CHAID;
  const std::uint32_t slot = *static_cast<const std::uint32_t*>(a);
  DECISIONTREE_SPLIT_INFO rec(slotAllocator(m_results, a));
  // Above any probability, so a field that leaves early with this score and no predicates ranks
  // behind every real p-value.
  rec.score = 2.0;
  // A split needs at least two branches, so a limit of 1 or less is taken as 2.
  const int maxBranch = m_maxBranch <= 1 ? 2 : m_maxBranch;
  if (!f->getTransformation()) KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "FEmpty transformation");
  const std::size_t D = getDistinct(f->getTransformation());
  if (D == 0) KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "No distinct values.");
  const std::size_t K = m_counts->size();
  qtk::vector<int>& codes = f->values();
  // Nulls get code D, one past the real codes, and so become a category of their own. This writes
  // into the field's own values, which keep the code after the search.
  for (std::uint32_t r : f->nulls())
    if (r < codes.size()) codes[r] = static_cast<int>(D);
  // the codes x classes table, in the field's allocator
  qtk::vector<double> full((D + 1) * K, 0.0, qtk::stl_allocator<double>(f->getAllocator()));
  for (std::size_t p = 0; p < codes.size(); ++p) {
    const int c = codes[p];
    if (c < 0 || static_cast<std::size_t>(c) > D) continue;
    full[static_cast<std::size_t>(c) * K + static_cast<std::size_t>(m_target[p])] += 1.0;
  }
  double N = 0.0;
  for (std::uint32_t c : *m_counts) N += c;
  // the observed and expected tables and the code sets of their rows, in
  // the field's allocator
  const qtk::stl_allocator<double> inField(f->getAllocator());
  qtk::vector<double> O{inField}, E{inField};
  qtk::vector<qtk::vector<int>> sets{qtk::stl_allocator<qtk::vector<int>>(inField)};
  // Only classes that occur in the node become columns. An empty class would add cells with
  // nothing expected and raise the degrees of freedom.
  std::size_t C = 0;
  for (std::size_t k = 0; k < K; ++k)
    if ((*m_counts)[k] != 0) ++C;
  // Codes without rows are dropped here. Codes are taken in ascending order, so neighbouring rows
  // are neighbouring codes and the missing code D, if it occurs, comes last.
  for (std::size_t r = 0; r <= D; ++r) {
    double s = 0.0;
    for (std::size_t k = 0; k < K; ++k) s += full[r * K + k];
    if (s == 0.0) continue;
    sets.emplace_back(1, static_cast<int>(r), qtk::stl_allocator<int>(inField));
    for (std::size_t k = 0; k < K; ++k) {
      if ((*m_counts)[k] == 0) continue;
      O.push_back(full[r * K + k]);
      // Expected count under independence: row sum times class count over N. A code with 20 of 100
      // rows and a class of 30 gives 6.
      E.push_back(N > 0 ? s * static_cast<double>((*m_counts)[k]) / N : 0.0);
    }
  }
  std::size_t R = sets.size();
  qtk::vector<double> missO{inField}, missE{inField};
  // For an ordinal field the missing row is set aside, or it would pass for the neighbour of the
  // highest code. Its entry stays at the end of sets, so from here on sets has one element more
  // than R.
  const bool withMissing = ordinal && f->hasNulls() && R > 0 && sets.back().front() == static_cast<int>(D);
  if (withMissing) {
    missO.assign(O.end() - static_cast<std::ptrdiff_t>(C), O.end());
    missE.assign(E.end() - static_cast<std::ptrdiff_t>(C), E.end());
    O.resize(O.size() - C);
    E.resize(E.size() - C);
    --R;
  }
  // A single row or a single class has zero degrees of freedom, so there is nothing to test.
  if (R <= 1 || C <= 1) {
    (*m_results)[slot] = std::move(rec);
    return;
  }
  double p = pChi(chiOf(O, E), (R - 1) * (C - 1));
  // Each round looks for the pair whose merging keeps the largest chi-squared value, that is,
  // loses the least of the relation to the classes. On a tie the first pair found wins. It ends at
  // two rows at the latest.
  while (R > 2) {
    double best = -1.0;
    std::size_t bi = 0, bj = 1;
    for (std::size_t i = 0; i + 1 < R; ++i) {
      // each pair's chi-square sums the whole table: thousands of categories
      // make one pass over the pairs take seconds
      kibPollCancel();
      // An ordinal field tries only the next row, R - 1 pairs in all; otherwise it is R * (R - 1)
      // / 2 pairs.
      const std::size_t jEnd = ordinal ? i + 2 : R;
      for (std::size_t j = i + 1; j < jEnd; ++j) {
        const double x = mergedChi(O, E, R, C, i, j);
        if (x > best) {
          best = x;
          bi = i;
          bj = j;
        }
      }
    }
    // The merged table has R - 1 rows, hence R - 2 here.
    const double p2 = pChi(best, (C - 1) * (R - 2));
    // Relative drop of the p-value through the merge: from 0.04 to 0.03 it is 0.25, and a rise
    // makes it negative. A p-value near zero counts as no change, which avoids dividing by it.
    const double g = std::fabs(p) < 1e-9 ? 0.0 : (p - p2) / p;
    // Stops before the merge is carried out, and only once the rows fit the branch limit; above
    // that limit the best pair is merged whatever the drop.
    if (g < m_merge && R <= static_cast<std::size_t>(maxBranch)) break;
    mergeRows(O, E, C, bi, bj);
    mergeSets(sets, bi, bj);
    p = p2;
    --R;
  }
  // Missing values now either stay a branch of their own, with p-value U over L + 1 rows, or join
  // the row that keeps the largest chi-squared value, with p-value S over L rows. They may join
  // any row, not just the last.
  if (withMissing) {
    const std::size_t L = R;
    qtk::vector<double> O2(O, inField), E2(E, inField);
    O2.insert(O2.end(), missO.begin(), missO.end());
    E2.insert(E2.end(), missE.begin(), missE.end());
    const double U = pChi(chiOf(O2, E2), L * (C - 1));
    double best = -1.0;
    std::size_t bi = 0;
    for (std::size_t i = 0; i < L; ++i) {
      const double x = mergedChi(O2, E2, L + 1, C, i, L);
      if (x > best) {
        best = x;
        bi = i;
      }
    }
    const double S = pChi(best, (L - 1) * (C - 1));
    const double g = U <= 1e-9 ? 0.0 : (U - S) / U;
    // The extra branch must also fit: with L = 3 and a limit of 3 the missing values are joined to
    // a row even if the p-value hardly drops.
    if (g < m_merge && L + 1 <= static_cast<std::size_t>(maxBranch)) {
      p = U;
    } else {
      // Index L is the missing entry: the merges above removed one set for each row, so it is
      // still the last.
      mergeSets(sets, bi, L);
      p = S;
    }
  }
  // The score is a p-value, so here a lower score means a stronger relation, the reverse of the
  // gain ratio above.
  rec.score = p;
  rec.predicates.reserve(sets.size());
  const std::int32_t id = static_cast<std::int32_t>(f->getDefinition().id);
  qtk::allocator& inRecord = rec.allocator();
  using P = DecisionTreePredicateBase;
  // One branch per set: a single code gives a plain equality, several give an OR of equalities.
  // For the sets {0, 2} and {1} the branches are "0 or 2" and "1".
  for (const auto& s : sets) {
    if (s.size() == 1) {
      rec.appendPredicate(P::makeIn<DecisionTreeEqualSimplePredicate>(inRecord, id, s[0]));
      continue;
    }
    std::unique_ptr<DecisionTreeORCompoundPredicate> orp(P::makeIn<DecisionTreeORCompoundPredicate>(inRecord));
    for (int code : s) {
      std::unique_ptr<DecisionTreeEqualSimplePredicate> eq(
          P::makeIn<DecisionTreeEqualSimplePredicate>(inRecord, id, code));
      // Ownership is given up only once the compound has accepted the predicate; otherwise eq
      // still frees it.
      if (orp->appendPredicate(eq.get())) eq.release();
    }
    rec.appendPredicate(orp.release());
  }
  (*m_results)[slot] = std::move(rec);
}

// These types raise for the same reason as in the C4.5 visitor: search needs integer codes and a
// transformation that counts them.
void CHAIDSplitVisitor::visit(ContinuousField<int>*, void*) {
  KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "CHAID: cannot support ContinuousField with int type.");
}
void CHAIDSplitVisitor::visit(ContinuousField<double>*, void*) {
  KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "CHAID: cannot support ContinuousField with double type.");
}
void CHAIDSplitVisitor::visit(CategoricalField<std::string>*, void*) {
  KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "CHAID: cannot support CategoricalField with string type.");
}
void CHAIDSplitVisitor::visit(OrdinalField<std::string>*, void*) {
  KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "CHAID: cannot support OrdinalField with string type.");
}

}  // namespace ZFN_KIB

/*
 * Turns the mined levels into rules in one serial pass: pairs are handled by direct row access,
 * longer sets are split into two sides whose counts are found by binary search. Both ways use the
 * same threshold test and the same writer, so rules leave in the order in which they are formed.
 * The searches rely on each side of a frequent set being stored in the level of its own length,
 * which holds because a subset occurs at least as often as its set. The work stops only at the
 * polls of the watcher.
 */
#include "AssociationRules/Apriori/AprioriRules.h"

#include <bit>
#include <cstdint>

#include "AssociationRules/Common/Baskets.h"
#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"

namespace ZFN_KIB {

namespace {

bool passes(double confidence, double lift, const RulesMiningFilter& f) {
  return confidence >= f.minConfidence && lift >= f.minLift;
}

void pairRules(const FreqItemSetsRep& rep, const RulesMiningFilter& f, const ItemSetFilter& restrict,
               std::span<const std::string> names, RuleWriter& out, const TimeOutWatcher* watcher) {
  const FreqLevel& singles = rep.levels()[0];
  const FreqLevel& pairs = rep.levels()[1];
  for (std::size_t p = 0; p < pairs.size(); ++p) {
    if (p % 64 == 0) pollCancelAndTimeOut(watcher);
    const std::uint32_t* ab = pairs.at(p);
    // An item number is also its row in singles, because the miner stores single item i at row i;
    // this saves the search that tryRule needs.
    const std::uint32_t a = ab[0], b = ab[1];
    // Confidence from the counts (the same value as from the supports, and
    // exact where it meets MIN_CONFIDENCE).
    const double s = rep.support(pairs, p), sa = rep.support(singles, a), sb = rep.support(singles, b);
    const double cs = pairs.count(p), ca = singles.count(a), cb = singles.count(b);
    // With 100 transactions, a pair count of 30 and single counts of 40 and 60, a => b has
    // confidence 30 / 40 = 0.75 and lift 0.75 / 0.6 = 1.25; b => a has confidence 0.5 and the same
    // lift.
    if (restrict.antecedentAllowed(a)&& restrict.consequentAllowed(b)) {
      const double confidence = cs / ca, lift = confidence / sb;
      if (passes(confidence, lift, f)) out.write(&a, 1, &b, 1, s, confidence, lift, names);
    }
    if (restrict.antecedentAllowed(b)&& restrict.consequentAllowed(a)) {
      const double confidence = cs / cb, lift = confidence / sa;
      if (passes(confidence, lift, f)) out.write(&b, 1, &a, 1, s, confidence, lift, names);
    }
  }
}

// x and y must be in ascending item order, or the binary searches miss them and return 0 as a
// divisor. s and cs belong to the whole set, not to either side.
void tryRule(const FreqItemSetsRep& rep, double s, double cs, const std::vector<std::uint32_t>& x,
             const std::vector<std::uint32_t>& y, const RulesMiningFilter& f, const ItemSetFilter& restrict,
             std::span<const std::string> names, RuleWriter& out) {
  if (!restrict.antecedentAllowed(x.data(), x.size()) || !restrict.consequentAllowed(y.data(), y.size())) return;
  const double confidence = cs / rep.count(x.data(), static_cast<std::uint32_t>(x.size()));
  const double lift = confidence / rep.support(y.data(), static_cast<std::uint32_t>(y.size()));
  if (passes(confidence, lift, f)) out.write(x.data(), x.size(), y.data(), y.size(), s, confidence, lift, names);
}

void longRules(const FreqItemSetsRep& rep, const FreqLevel& level, const RulesMiningFilter& f,
               const ItemSetFilter& restrict, std::span<const std::string> names, RuleWriter& out,
               const TimeOutWatcher* watcher) {
  const std::uint32_t k = level.length();
  const auto M = static_cast<std::int64_t>(f.maxConsequent);
  // The masks below shift a 64-bit one by k - 1, so the length is checked once per level before
  // any are built. Single-item consequents need no mask and skip the check.
  if (level.size() > 0 && M != 1) assertSplittable(k);
  std::vector<std::uint32_t> P, Q;
  for (std::size_t w = 0; w < level.size(); ++w) {
    pollCancelAndTimeOut(watcher);
    const std::uint32_t* W = level.at(w);
    const double s = rep.support(level, w), cs = level.count(w);
    if (M == 1) {
      for (std::uint32_t p = 0; p < k; ++p) {
        P.assign(W, W + k);
        P.erase(P.begin() + p);
        Q.assign(1, W[p]);
        tryRule(rep, s, cs, P, Q, f, restrict, names, out);
      }
      continue;
    }
    // The last item's bit is never set, so it stays in Q and each split comes up once, with both
    // directions tried below. For k = 4 the masks run from 1 to 7; mask 5 gives P = {W[0], W[2]}
    // and Q = {W[1], W[3]}.
    const std::uint64_t masks = (std::uint64_t{1} << (k - 1)) - 1;
    for (std::uint64_t mask = 1; mask <= masks; ++mask) {
      // The number of masks doubles with each further item, so one poll per set would leave long
      // gaps.
      if (mask % 4096 == 0) pollCancelAndTimeOut(watcher);
      const auto p = static_cast<std::int64_t>(std::popcount(mask));
      const std::int64_t q = k - p;
      if (M < std::min(p, q)) continue;
      P.clear();
      Q.clear();
      // Walking the bits upwards keeps P and Q ascending, as the lookups require.
      for (std::uint32_t b = 0; b < k; ++b) ((mask >> b) & 1u ? P : Q).push_back(W[b]);
      if (q <= M) tryRule(rep, s, cs, P, Q, f, restrict, names, out);
      if (p <= M) tryRule(rep, s, cs, Q, P, f, restrict, names, out);
    }
  }
}

}  // namespace

void genAssociationRules(const FreqItemSetsRep& rep, const RulesMiningFilter& filter, const RestrictItems& restrict,
                         std::span<const std::string> names, RuleWriter& out, const TimeOutWatcher* watcher) {
  if (rep.levels().size() < 2) return;
  const ItemSetFilter f(restrict, filter, names);
  pairRules(rep, filter, f, names, out, watcher);
  // The last level may be empty, in which case its call writes nothing.
  for (std::size_t l = 2; l < rep.levels().size(); ++l) longRules(rep, rep.levels()[l], filter, f, names, out, watcher);
}

}  // namespace ZFN_KIB

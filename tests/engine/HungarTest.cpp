// The assignment with forbidden arcs: edge cases, and least totals against
// scipy.optimize.linear_sum_assignment (data/HungarFixtures.tsv, written by
// data/HungarMakeFixtures.py).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "MemoryTestEnv.h"
#include "SplitMix64.h"
#include "core_combinatorial/CoreHungar.h"

namespace hungar_test {

using CORE::CoreInt;
using COREHelpers::Hungar;

namespace {

class HungarTest : public EngineTestEnvFixture {};

struct Instance {
  CoreInt n = 0;
  std::vector<CoreInt> cost;
  std::vector<char> forbidden;
};

Instance build(const std::string& kind, std::uint64_t seed, CoreInt n, CoreInt lo, CoreInt hi, CoreInt permille) {
  Instance in;
  in.n = n;
  in.cost.resize(std::size_t(n * n));
  in.forbidden.resize(std::size_t(n * n));
  SplitMix64 rng{seed};
  const std::uint64_t span = std::uint64_t(hi - lo + 1);
  for (CoreInt k = 0; k < n * n; ++k) {
    in.cost[std::size_t(k)] = lo + CoreInt(rng.next() % span);
    in.forbidden[std::size_t(k)] = CoreInt(rng.next() % 1000) < permille;
  }
  auto forbid = [&](CoreInt i, CoreInt j) { in.forbidden[std::size_t(i * n + j)] = 1; };
  if (kind == "col") {
    for (CoreInt i = 0; i < n; ++i) forbid(i, 0);
  } else if (kind == "row") {
    for (CoreInt j = 0; j < n; ++j) forbid(n - 1, j);
  } else if (kind == "hall") {
    for (CoreInt i = 0; i < 3; ++i)
      for (CoreInt j = 2; j < n; ++j) forbid(i, j);
  } else if (kind != "dense") {
    throw std::invalid_argument("unknown kind " + kind);
  }
  return in;
}

std::unique_ptr<Hungar> load(const Instance& in) {
  auto h = std::make_unique<Hungar>(in.n);
  for (CoreInt i = 0; i < in.n; ++i)
    for (CoreInt j = 0; j < in.n; ++j) {
      h->setCost(i, j, in.cost[std::size_t(i * in.n + j)]);
      if (in.forbidden[std::size_t(i * in.n + j)]) h->setForbiddenArc(i, j);
    }
  return h;
}

// The pairs form a permutation over permitted arcs, and the total is theirs.
// The cost of the pairs as they stand, forbidden arcs included: the total
// the object reports whatever its last solve returned.
CoreInt pairCosts(const Hungar& h, const Instance& in) {
  CoreInt total = 0;
  for (CoreInt i = 0; i < in.n; ++i) total += in.cost[std::size_t(i * in.n + h.getConsumer(i))];
  return total;
}

void expectValidAssignment(const Hungar& h, const Instance& in) {
  std::set<CoreInt> used;
  CoreInt total = 0;
  for (CoreInt i = 0; i < in.n; ++i) {
    const CoreInt j = h.getConsumer(i);
    ASSERT_GE(j, 0);
    ASSERT_LT(j, in.n);
    EXPECT_FALSE(in.forbidden[std::size_t(i * in.n + j)]) << "producer " << i << " on a forbidden arc";
    used.insert(j);
    total += in.cost[std::size_t(i * in.n + j)];
  }
  EXPECT_EQ(CoreInt(used.size()), in.n);
  EXPECT_EQ(h.getTotalCost(), total);
}

// The least total by trying every permutation (small n); false when no
// permutation avoids the forbidden arcs.
bool leastByEnumeration(const Instance& in, CoreInt& least) {
  std::vector<CoreInt> perm(std::size_t(in.n));
  for (CoreInt i = 0; i < in.n; ++i) perm[std::size_t(i)] = i;
  bool found = false;
  do {
    CoreInt total = 0;
    bool ok = true;
    for (CoreInt i = 0; i < in.n && ok; ++i) {
      const std::size_t a = std::size_t(i * in.n + perm[std::size_t(i)]);
      ok = !in.forbidden[a];
      total += in.cost[a];
    }
    if (ok && (!found || total < least)) least = total;
    found = found || ok;
  } while (std::next_permutation(perm.begin(), perm.end()));
  return found;
}

// Whether the permitted arcs admit a complete assignment (augmenting paths
// of a plain bipartite matching).
bool hasPerfectMatching(const Instance& in) {
  const std::size_t n = std::size_t(in.n);
  std::vector<CoreInt> owner(n, -1);
  std::vector<char> seen;
  auto augment = [&](auto&& self, std::size_t i) -> bool {
    for (std::size_t j = 0; j < n; ++j) {
      if (in.forbidden[i * n + j] || seen[j]) continue;
      seen[j] = 1;
      if (owner[j] < 0 || self(self, std::size_t(owner[j]))) {
        owner[j] = CoreInt(i);
        return true;
      }
    }
    return false;
  };
  for (std::size_t i = 0; i < n; ++i) {
    seen.assign(n, 0);
    if (!augment(augment, i)) return false;
  }
  return true;
}

// A complete assignment is of least total exactly when its residual graph
// (i -> j at c[i][j] for permitted unpaired arcs, j -> i at -c[i][j] for
// pairs) holds no cycle of negative cost: Bellman-Ford from a virtual source.
bool hasNegativeCycle(const Hungar& h, const Instance& in) {
  const std::size_t n = std::size_t(in.n);
  struct Arc {
    std::size_t from, to;
    CoreInt cost;
  };
  std::vector<Arc> arcs;
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) {
      if (in.forbidden[i * n + j]) continue;
      const CoreInt c = in.cost[i * n + j];
      if (h.getConsumer(CoreInt(i)) == CoreInt(j))
        arcs.push_back({n + j, i, -c});
      else
        arcs.push_back({i, n + j, c});
    }
  std::vector<CoreInt> dist(2 * n, 0);
  for (std::size_t pass = 0; pass < 2 * n; ++pass) {
    bool changed = false;
    for (const Arc& a : arcs)
      if (dist[a.from] + a.cost < dist[a.to]) {
        dist[a.to] = dist[a.from] + a.cost;
        changed = true;
      }
    if (!changed) return false;
  }
  return true;
}

}  // namespace

TEST_F(HungarTest, TotalsAgreeWithScipy) {
  std::ifstream file(ZFN_ENGINE_TEST_DATA "/HungarFixtures.tsv");
  ASSERT_TRUE(file) << "missing HungarFixtures.tsv";
  std::string line;
  int cases = 0, infeasible = 0;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream row(line);
    std::string kind, expected;
    std::uint64_t seed = 0;
    CoreInt n = 0, lo = 0, hi = 0, permille = 0;
    ASSERT_TRUE(row >> kind >> seed >> n >> lo >> hi >> permille >> expected) << line;
    SCOPED_TRACE(line);
    const Instance in = build(kind, seed, n, lo, hi, permille);
    auto h = load(in);
    for (int variant = 1; variant <= 2; ++variant) {
      SCOPED_TRACE(variant == 1 ? "optimize1" : "optimize2");
      const CoreInt rc = variant == 1 ? h->optimize1() : h->optimize2();
      if (expected == "infeasible") {
        EXPECT_EQ(rc, 0);
        EXPECT_TRUE(h->lastSolveFailed());
        EXPECT_EQ(h->getTotalCost(), pairCosts(*h, in));
      } else {
        ASSERT_EQ(rc, 1);
        EXPECT_FALSE(h->lastSolveFailed());
        EXPECT_EQ(h->getTotalCost(), std::stoll(expected));
        expectValidAssignment(*h, in);
      }
    }
    ++cases;
    infeasible += expected == "infeasible";
  }
  EXPECT_EQ(cases, 17);
  EXPECT_EQ(infeasible, 6);
}

TEST_F(HungarTest, SmallCasesAndBounds) {
  {
    Hungar h(0);
    EXPECT_EQ(h.optimize1(), 1);
    EXPECT_EQ(h.optimize2(), 1);
    EXPECT_EQ(h.getTotalCost(), 0);
    EXPECT_EQ(h.getConsumer(0), 0);
  }
  EXPECT_THROW(Hungar(-1), std::length_error);
  {
    // Before a solve every producer sits on consumer 0, forbidden or not.
    Hungar h(3);
    h.setCost(0, 0, 4);
    h.setCost(1, 0, -2);
    h.setCost(2, 0, 7);
    h.setForbiddenArc(2, 0);
    EXPECT_EQ(h.getTotalCost(), 9);
    // Out-of-range indices change nothing.
    h.setCost(-1, 0, 100);
    h.setCost(0, 3, 100);
    h.setCost(3, 0, 100);
    h.setForbiddenArc(-1, 0);
    h.setForbiddenArc(0, 3);
    EXPECT_EQ(h.getTotalCost(), 9);
    EXPECT_EQ(h.getConsumer(-1), 0);
    EXPECT_EQ(h.getConsumer(3), 0);
    ASSERT_EQ(h.optimize1(), 1);
    EXPECT_EQ(h.getTotalCost(), -2);  // producer 1 keeps consumer 0
    EXPECT_EQ(h.getConsumer(1), 0);
  }
}

TEST_F(HungarTest, GreedyTiesAndSharedFavourite) {
  // Equal least costs in a row: the lower consumer is taken.
  Hungar ties(2);
  ties.setCost(0, 0, 1);
  ties.setCost(0, 1, 1);
  ties.setCost(1, 0, 5);
  ties.setCost(1, 1, 5);
  ASSERT_EQ(ties.optimize1(), 1);
  EXPECT_EQ(ties.getConsumer(0), 0);
  EXPECT_EQ(ties.getConsumer(1), 1);
  EXPECT_EQ(ties.getTotalCost(), 6);

  // Both producers favour consumer 0; the second would lose less elsewhere.
  Hungar shared(2);
  shared.setCost(0, 0, 1);
  shared.setCost(0, 1, 10);
  shared.setCost(1, 0, 1);
  shared.setCost(1, 1, 2);
  for (int variant = 1; variant <= 2; ++variant) {
    ASSERT_EQ(variant == 1 ? shared.optimize1() : shared.optimize2(), 1);
    EXPECT_EQ(shared.getConsumer(0), 0);
    EXPECT_EQ(shared.getConsumer(1), 1);
    EXPECT_EQ(shared.getTotalCost(), 3);
  }

  // Negative costs: the least total, not the least count of negative pairs.
  Hungar negative(3);
  const CoreInt c[3][3] = {{-10, -9, 0}, {-9, 0, 0}, {0, 0, -1}};
  for (CoreInt i = 0; i < 3; ++i)
    for (CoreInt j = 0; j < 3; ++j) negative.setCost(i, j, c[i][j]);
  ASSERT_EQ(negative.optimize2(), 1);
  EXPECT_EQ(negative.getTotalCost(), -19);
}

TEST_F(HungarTest, FailedSolveIsTheResultAndTheTotalSumsThePairs) {
  Hungar h(3);
  for (CoreInt i = 0; i < 3; ++i)
    for (CoreInt j = 0; j < 3; ++j) h.setCost(i, j, (i + 1) * (j + 2));
  ASSERT_EQ(h.optimize1(), 1);
  const CoreInt solved = h.getTotalCost();
  EXPECT_EQ(solved, 1 * 4 + 2 * 3 + 3 * 2);

  // A consumer nobody may serve: the search fails; the total still sums the
  // pairs as they stand (the failure is the solve's result, not the total's).
  for (CoreInt i = 0; i < 3; ++i) h.setForbiddenArc(i, 1);
  for (int variant = 1; variant <= 2; ++variant) {
    EXPECT_EQ(variant == 1 ? h.optimize1() : h.optimize2(), 0);
    EXPECT_TRUE(h.lastSolveFailed());
    CoreInt sum = 0;
    for (CoreInt i = 0; i < 3; ++i) sum += (i + 1) * (h.getConsumer(i) + 2);
    EXPECT_EQ(h.getTotalCost(), sum);
  }

  // A producer without permitted arcs fails in the greedy start; its one
  // pair (producer 0 on consumer 0 since the construction) is summed.
  Hungar lone(1);
  lone.setCost(0, 0, 7);
  lone.setForbiddenArc(0, 0);
  EXPECT_EQ(lone.optimize2(), 0);
  EXPECT_EQ(lone.getTotalCost(), 7);
}

// Random instances beyond the fixtures: small ones against every permutation,
// larger ones (rows longer than the solver's lists of cheap arcs, many equal
// costs, negative costs, sparse permitted arcs) against the optimality
// condition and a plain matching for feasibility; both solves, and a second
// solve after more arcs are forbidden and costs changed.
TEST_F(HungarTest, RandomInstancesAreSolvedToTheLeastTotal) {
  struct Kind {
    CoreInt lo, hi, permille;
  };
  const Kind kinds[] = {{0, 2, 0}, {-5, 5, 300}, {0, 999999, 0}, {-1000000, 1000000, 100}, {0, 10, 900}, {-3, 3, 960}};
  SplitMix64 rng{54};
  int enumerated = 0, certified = 0, infeasible = 0;
  for (int round = 0; round < 96; ++round) {
    const Kind& kind = kinds[round % 6];
    const bool small = round % 2 == 0;
    const CoreInt n = small ? 1 + CoreInt(rng.next() % 7) : 33 + CoreInt(rng.next() % 48);
    Instance in = build("dense", rng.next(), n, kind.lo, kind.hi, kind.permille);
    if (round % 4 == 1)  // one producer with equal costs everywhere
      std::fill_n(in.cost.begin() + std::ptrdiff_t(rng.next() % std::uint64_t(n) * std::uint64_t(n)), n, 7);
    SCOPED_TRACE("round " + std::to_string(round) + ", n " + std::to_string(n));
    auto h = load(in);
    for (int change = 0; change < 2; ++change) {
      if (change == 1)
        for (CoreInt k = 0; k < n; ++k) {
          const CoreInt i = CoreInt(rng.next() % std::uint64_t(n)), j = CoreInt(rng.next() % std::uint64_t(n));
          const CoreInt c = kind.lo + CoreInt(rng.next() % std::uint64_t(kind.hi - kind.lo + 1));
          in.forbidden[std::size_t(i * n + j)] = 1;
          h->setForbiddenArc(i, j);
          in.cost[std::size_t(j * n + i)] = c;
          h->setCost(j, i, c);
        }
      CoreInt least = 0;
      const bool feasible = small ? leastByEnumeration(in, least) : hasPerfectMatching(in);
      CoreInt totals[2] = {0, 0};
      for (int variant = 1; variant <= 2; ++variant) {
        SCOPED_TRACE(variant == 1 ? "optimize1" : "optimize2");
        const CoreInt rc = variant == 1 ? h->optimize1() : h->optimize2();
        if (!feasible) {
          EXPECT_EQ(rc, 0);
          EXPECT_EQ(h->getTotalCost(), pairCosts(*h, in));
          continue;
        }
        ASSERT_EQ(rc, 1);
        expectValidAssignment(*h, in);
        totals[variant - 1] = h->getTotalCost();
        if (small)
          EXPECT_EQ(totals[variant - 1], least);
        else
          EXPECT_FALSE(hasNegativeCycle(*h, in));
      }
      EXPECT_EQ(totals[0], totals[1]);
      if (!feasible)
        ++infeasible;
      else
        ++(small ? enumerated : certified);
    }
  }
  // Every sort of outcome occurred.
  EXPECT_GT(enumerated, 40);
  EXPECT_GT(certified, 40);
  EXPECT_GT(infeasible, 40);
}

}  // namespace hungar_test

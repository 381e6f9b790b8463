// The assignment with forbidden arcs: edge cases, and least totals against
// scipy.optimize.linear_sum_assignment (data/HungarFixtures.tsv, written by
// data/HungarMakeFixtures.py).
#include <gtest/gtest.h>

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
        EXPECT_EQ(h->getTotalCost(), Hungar::NO_ASSIGNMENT);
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

TEST_F(HungarTest, FailedSolveReportsNoAssignment) {
  Hungar h(3);
  for (CoreInt i = 0; i < 3; ++i)
    for (CoreInt j = 0; j < 3; ++j) h.setCost(i, j, (i + 1) * (j + 2));
  ASSERT_EQ(h.optimize1(), 1);
  const CoreInt solved = h.getTotalCost();
  EXPECT_EQ(solved, 1 * 4 + 2 * 3 + 3 * 2);

  // A consumer nobody may serve: the search fails; the total does not repeat
  // the previous pairs.
  for (CoreInt i = 0; i < 3; ++i) h.setForbiddenArc(i, 1);
  for (int variant = 1; variant <= 2; ++variant) {
    EXPECT_EQ(variant == 1 ? h.optimize1() : h.optimize2(), 0);
    EXPECT_TRUE(h.lastSolveFailed());
    EXPECT_EQ(h.getTotalCost(), Hungar::NO_ASSIGNMENT);
  }

  // A producer without permitted arcs fails in the greedy start.
  Hungar lone(1);
  lone.setForbiddenArc(0, 0);
  EXPECT_EQ(lone.optimize2(), 0);
  EXPECT_EQ(lone.getTotalCost(), Hungar::NO_ASSIGNMENT);
}

}  // namespace hungar_test

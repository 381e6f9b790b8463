// Weighted hierarchical criteria: sums per priority, fillers, comparison
// with and without a relative epsilon, and the text form.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "MemoryTestEnv.h"
#include "core_combinatorial/CoreCriterion.h"
#include "core_common/CoreException.h"

namespace criterion_test {

using namespace COREHelpers;

namespace {
// Checks how criteria turn values into one sum per priority and how those sums are compared.
// Fillers or the test itself put in the raw values, computeSums adds each value times its weight
// to the sum of its priority, and the comparison looks at the sums from priority 0 on. A structure
// is closed before criteria are made from it, and clear has to come before a repeated computeSums,
// which otherwise adds to the old sums.
class CriterionTest : public EngineTestEnvFixture {};

// Writes a fixed value and records the argument order.
struct FixedFiller : CoreSingleCriterionFiller {
  FixedFiller(double v, bool asInt, std::vector<const void*>* seen) : v(v), asInt(asInt), seen(seen) {}
  void fill(CriterionValue& value, const void* ind, const void*) override {
    if (asInt)
      value = CoreIntCriterionType(v);
    else
      value = CoreDoubleCriterionType(v);
    // Keeps only the first pointer, so a test can tell the argument order by comparing it with the
    // address it passed as ind.
    if (seen) seen->push_back(ind);
  }
  double v;
  bool asInt;
  std::vector<const void*>* seen;
};

// Serves criteria that were added with a null filler. It writes the int behind global into value
// 0, so that value must be an int criterion and global must point to an int.
struct DefaultFiller : CoreDefaultCriterionFiller {
  explicit DefaultFiller(int* calls) : calls(calls) {}
  void fill(CoreCriterion& c, const void*, const void* global) override {
    ++*calls;
    c.get(CriterionIndex(0)) = CoreIntCriterionType(*static_cast<const int*>(global));
  }
  int* calls;
};

// A structure with sums given directly per priority (one double criterion
// of weight 1 per priority).
struct Sums {
  CoreCriterionStructure s;
  explicit Sums(std::size_t prios) {
    for (std::size_t p = 0; p < prios; ++p) s.addCriterion(L"c", p, DoubleCriterion, 1.0, nullptr);
    s.close();
  }
  CoreCriterion make(std::vector<double> v) {
    CoreCriterion c(s);
    for (std::size_t i = 0; i < v.size(); ++i) c.get(i) = CoreDoubleCriterionType(v[i]);
    // Resets the sums but keeps the values just written, so make({1, 5}) ends with the sums 1 and
    // 5.
    c.clear();
    c.computeSums();
    return c;
  }
};
}  // namespace

TEST_F(CriterionTest, EmptyStructureHasOneSum) {
  CoreCriterionStructure s;
  s.close();
  EXPECT_EQ(s.getLastPrio(), 0u);
  CoreCriterion c(s);
  c.clear();
  // No values and a single sum of 8 bytes, since priority 0 exists even without a criterion.
  EXPECT_EQ(c.getMemSize(), 8u);
  std::wostringstream os;
  os << c;
  EXPECT_EQ(os.str(), L"\nPrio 0: 0");
}

TEST_F(CriterionTest, WeightedSumsPerPriorityAndFillers) {
  std::vector<const void*> seen;
  int defaultCalls = 0;
  CoreCriterionStructure s(new DefaultFiller(&defaultCalls));
  s.addCriterion(L"count", 0, IntCriterion, 0.5, nullptr);  // filled by the default filler
  s.addCriterion(L"cost", 2, DoubleCriterion, 2.0, new FixedFiller(1.25, false, &seen));
  s.addCriterion(L"late", 2, IntCriterion, 1.0, new FixedFiller(4, true, &seen));
  s.close();
  EXPECT_EQ(s.getLastPrio(), 2u);
  EXPECT_EQ(s.getIndexOf(L"cost"), 1u);
  EXPECT_EQ(s.getIndexOf(L"Cost"), CORE::CORESIZETYPE_UNDEFINED);

  CoreCriterion c(s);
  // Three values and three sums (priorities 0 to 2) of 8 bytes each: 48. Priority 1 has no
  // criterion but still takes up a sum.
  EXPECT_EQ(c.getMemSize(), (3u + 3u) * 8u);
  const int global = 3, ind = 0;
  c.evaluate(&global, &ind);
  EXPECT_EQ(defaultCalls, 1);
  EXPECT_EQ(seen, (std::vector<const void*>{&ind, &ind}));  // fillers get (ind, global)
  EXPECT_DOUBLE_EQ(c.getSum(0), 1.5);                       // 3 x 0.5
  EXPECT_DOUBLE_EQ(c.getSum(1), 0.0);
  EXPECT_DOUBLE_EQ(c.getSum(2), 6.5);  // 1.25 x 2 + 4
  c.computeSums();                     // not reset: doubled
  EXPECT_DOUBLE_EQ(c.getSum(2), 13.0);

  std::wostringstream os;
  c.clear();
  c.computeSums();
  os << c;
  EXPECT_EQ(os.str(), L"\nPrio 0: 1.5  count: 3\nPrio 1: 0\nPrio 2: 6.5  cost: 1.25  late: 4");

  CoreCriterion copy(c);
  EXPECT_TRUE(copy == c);
  copy.computeSums();  // same values, other sums
  EXPECT_FALSE(copy == c);
  copy = c;
  EXPECT_TRUE(copy == c);
}

TEST_F(CriterionTest, HierarchicalComparison) {
  Sums two(2);
  const CompareHierachical better;
  EXPECT_FALSE(better(two.make({1, 5}), two.make({1, 4})));
  EXPECT_TRUE(better(two.make({1, 4}), two.make({1, 5})));
  // Priority 0 decides, 0 against 1; the worse 9 against 0 at priority 1 no longer counts.
  EXPECT_TRUE(better(two.make({0, 9}), two.make({1, 0})));
  EXPECT_FALSE(better(two.make({2, 2}), two.make({2, 2})));

  Sums one(1);
  EXPECT_FALSE(better(one.make({100}), one.make({105}), 0.1));  // within 10 %: equal
  EXPECT_FALSE(better(one.make({105}), one.make({100}), 0.1));
  // The difference of 11 is above 10 % of 100 but below 10 % of 111 (11.1), so the tolerance is
  // not taken from the larger sum.
  EXPECT_TRUE(better(one.make({100}), one.make({111}), 0.1));
  EXPECT_FALSE(better(one.make({111}), one.make({100}), 0.1));
  EXPECT_TRUE(better(one.make({-5}), one.make({1}), 0.1));
  EXPECT_FALSE(better(one.make({0}), one.make({0}), 0.1));
}

TEST_F(CriterionTest, FirstOfTwoEqualNamesAndAnUnsizableStructure) {
  CoreCriterionStructure s;
  s.addCriterion(L"x", 0, IntCriterion, 1.0, nullptr);
  s.addCriterion(L"x", 1, IntCriterion, 1.0, nullptr);
  EXPECT_EQ(s.getIndexOf(L"x"), 0u);
  // A description left at its default priority (undefined) cannot be sized.
  s.addCriterion(CoreCriterionStructure::CriterionDescription());
  s.close();
  // The cast makes this an expression that builds a temporary; without it the statement would
  // declare a new variable named s.
  EXPECT_THROW((void)CoreCriterion(s), CORE::CoreException);
}

}  // namespace criterion_test

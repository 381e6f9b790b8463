// Discretizers (equal frequency, entropy minimization with the MDL stop),
// interval labels and their parser, and the row-split holder.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <KoltCommonObjects/ColumnBase.h>
#include <KoltCommonObjects/InternalTable.h>

#include "DataPreProcessing/Discretization/Discretization.h"
#include "DataPreProcessing/SplitUtil/SplitUtil.h"
#include "ServiceTestTables.h"
#include "services/kibDefines.h"

namespace discretization_test {

using namespace kibtest;
using ZFN_KIB::EntropyMinimizationDiscretization;
using ZFN_KIB::EqualFrequencyDiscretization;

namespace {

#include "DiscretizationFixtures.inc"

// The discretizers in these tests share this one global allocator, which outlives each of them.
// The test that keeps a cut vector after its discretizer is gone depends on that.
qtk::allocator& alloc() { return qtk::allocator::global_allocator(); }

std::vector<double> cutsOf(const ZFN_KIB::Discretization<double>& d) {
  return {d.cutPoints().begin(), d.cutPoints().end()};
}
// Cut points of integer data need not be integers: the cut between 1 and 2 is 1.5, so both
// overloads return doubles.
std::vector<double> cutsOf(const ZFN_KIB::Discretization<int>& d) {
  return {d.cutPoints().begin(), d.cutPoints().end()};
}

// The sizes must agree before the loop indexes both vectors. A failed size check leaves only this
// helper; the calling test goes on.
void expectCuts(const std::vector<double>& got, const std::vector<double>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-12) << i;
}

// Returns the cut points whether or not the call succeeded. A test that needs to tell a refusal
// from a column without cuts passes ok.
std::vector<double> equalFrequency(const std::vector<double>& v, unsigned k, bool* ok = nullptr) {
  EqualFrequencyDiscretization<double> d(alloc(), k);
  const bool r = d.doDiscretization(v.data(), static_cast<unsigned>(v.size()));
  if (ok) *ok = r;
  return cutsOf(d);
}

std::vector<double> entropy(const std::vector<double>& v, const std::vector<int>& labels, int classes,
                            bool* ok = nullptr) {
  EntropyMinimizationDiscretization<double> d(alloc());
  // The labels have to be set before doDiscretization, which checks their number against the
  // number of values.
  d.setLabels(labels.data(), static_cast<int>(labels.size()), classes);
  const bool r = d.doDiscretization(v.data(), static_cast<unsigned>(v.size()));
  if (ok) *ok = r;
  return cutsOf(d);
}

}  // namespace

TEST(Discretization, EqualFrequencyCases) {
  struct Case {
    std::vector<double> values;
    unsigned bins;
    std::vector<double> cuts;
  };
  // Each cut lies midway between the neighbours of a bin boundary in sorted order. In the third
  // case the boundary after three values falls among the ones, moves to after the fourth and gives
  // (1 + 2) / 2 = 1.5. In the last case the boundaries after 2 and 4 values both move to after 6,
  // where the third already is, so only one cut remains.
  const std::vector<Case> cases{
      {{1, 2, 3, 4, 5, 6, 7, 8, 9}, 3, {3.5, 6.5}},
      {{10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, 3, {4.5, 7.5}},       // bins of 4, 3, 3
      {{1, 1, 1, 1, 2, 3}, 2, {1.5}},                         // boundary moves right past the ties
      {{4, 4, 4, 4}, 2, {}},                                  // all equal: no cut
      {{1, 1 + 5e-7, 1 + 9e-7, 3}, 2, {(1 + 9e-7 + 3) / 2}},  // within 1e-6 counts as equal
      {{1, 2, 2, 2, 2, 2, 3, 4}, 4, {2.5}},                   // a tie run swallows two boundaries
  };
  for (const Case& c : cases) {
    bool ok = false;
    expectCuts(equalFrequency(c.values, c.bins, &ok), c.cuts);
    EXPECT_TRUE(ok);
  }
  // expected: numpy array_split of the sorted iris columns (DiscretizationFixtures.py)
  expectCuts(equalFrequency(kIrisPetalLength, 5), kEqFreqPetalLength5);
  expectCuts(equalFrequency(kIrisSepalWidth, 7), kEqFreqSepalWidth7);

  // fewer values than bins, or none: false and the cut points stay
  EqualFrequencyDiscretization<double> d(alloc(), 2);
  const std::vector<double> v{1, 2, 3, 4};
  ASSERT_TRUE(d.doDiscretization(v.data(), 4));
  // Four values cannot fill five bins. The earlier cut of 2.5 must survive this refusal and the
  // one for no values.
  d.setBinCount(5);
  EXPECT_FALSE(d.doDiscretization(v.data(), 4));
  EXPECT_FALSE(d.doDiscretization(v.data(), 0));
  expectCuts(cutsOf(d), {2.5});

  // the int variant: ties are exact equality
  EqualFrequencyDiscretization<int> di(alloc(), 2);
  const std::vector<int> iv{1, 1, 1, 1, 2, 3};
  ASSERT_TRUE(di.doDiscretization(iv.data(), 6));
  expectCuts(cutsOf(di), {1.5});
}

TEST(Discretization, EntropyMinimization) {
  // gain 1 bit between 2 and 3, threshold (log2 3 + log2 7 - 2) / 4 = 0.5985: one cut
  bool ok = false;
  // Sorted by value, the classes read 0, 0, 1, 1. Each label therefore has to move along with its
  // value, since in input order they alternate.
  expectCuts(entropy({4, 1, 3, 2}, {1, 0, 1, 0}, 2, &ok), {2.5});
  EXPECT_TRUE(ok);
  expectCuts(entropy({1, 2, 3, 4, 5}, {1, 1, 1, 1, 1}, 2), {});  // one class: no gain
  // expected: Fayyad-Irani MDLP with scipy.stats.entropy on iris (DiscretizationFixtures.py)
  expectCuts(entropy(kIrisPetalLength, kIrisClass, 3), kMdlPetalLengthCuts);
  expectCuts(entropy(kIrisSepalWidth, kIrisClass, 3), kMdlSepalWidthCuts);
  // refused: no values, a label count that differs, a label outside the classes
  entropy({}, {}, 2, &ok);
  EXPECT_FALSE(ok);
  EntropyMinimizationDiscretization<double> d(alloc());
  const std::vector<double> v{1, 2, 3};
  const std::vector<int> bad{0, 1, 2};
  // Only two labels are announced for three values, so the counts differ.
  d.setLabels(bad.data(), 2, 2);
  EXPECT_FALSE(d.doDiscretization(v.data(), 3));
  // Now the counts agree, but the label 2 lies outside the classes 0 and 1.
  d.setLabels(bad.data(), 3, 2);
  EXPECT_FALSE(d.doDiscretization(v.data(), 3));
  // a long alternating-class column finishes (no deep recursion) with ascending cuts
  std::vector<double> lv(5000);
  std::vector<int> ll(5000);
  for (int i = 0; i < 5000; ++i) {
    lv[static_cast<std::size_t>(i)] = i;
    // The class changes after every 50 values. That gives 100 runs with 99 changes between them,
    // so more than 50 cuts is a loose lower limit.
    ll[static_cast<std::size_t>(i)] = (i / 50) % 2;
  }
  const auto cuts = entropy(lv, ll, 2);
  EXPECT_GT(cuts.size(), 50u);
  EXPECT_TRUE(std::is_sorted(cuts.begin(), cuts.end()));
}

TEST(Discretization, EntropyFormulas) {
  using E = EntropyMinimizationDiscretization<double>;
  qtk::vector<int> c{qtk::stl_allocator<int>(alloc())};
  // An empty count vector and one of zeros must both give exactly 0, not the NaN that dividing by
  // a total of 0 would bring.
  EXPECT_EQ(E::calEntropy(c), 0.0);
  c = {0, 0};
  EXPECT_EQ(E::calEntropy(c), 0.0);
  c = {1, 1};
  EXPECT_NEAR(E::calEntropy(c), 1.0, 1e-15);
  // The shares are 1/4, 1/2 and 1/4, so the entropy is 0.25 * 2 + 0.5 * 1 + 0.25 * 2 = 1.5 bits.
  c = {1, 2, 1};
  EXPECT_NEAR(E::calEntropy(c), 1.5, 1e-15);
  qtk::vector<qtk::vector<int>> rows{qtk::stl_allocator<qtk::vector<int>>(alloc())};
  rows.push_back(qtk::vector<int>{2, 0});
  rows.push_back(qtk::vector<int>{1, 1});
  // (2/4) * 0 + (2/4) * 1
  EXPECT_NEAR(E::calEntropyConditionedOnRows(rows), 0.5, 1e-15);
}

TEST(Discretization, LabelsAndTheirParser) {
  EqualFrequencyDiscretization<double> d(alloc(), 1);
  const std::vector<double> none{5};
  ASSERT_TRUE(d.doDiscretization(none.data(), 1));
  // One bin has no cut, so a single label covers the whole line.
  EXPECT_EQ(d.getDiscretizationStr(3.0), "range1(-infinite,+infinite)");

  ASSERT_TRUE(
      d.doDiscretization(std::vector<qtk_adp::basic_string<char>>{"range1(-infinite,1]", "range2(1,2.5]"}.data(), 2));
  // The cut points are rebuilt from the bounds in the labels: 1 is shared by both ranges and must
  // appear only once.
  expectCuts(cutsOf(d), {1, 2.5});
  // Intervals include their upper bound, so 2.5 still belongs to range2 and 1 to range1.
  EXPECT_EQ(d.getDiscretizationStr(2.5), "range2(1,2.5]");
  EXPECT_EQ(d.getDiscretizationStr(1.0), "range1(-infinite,1]");
  // Only two labels were read, but a value above the last cut still gets a label of its own.
  EXPECT_EQ(d.getDiscretizationStr(3.0), "range3(2.5,+infinite)");
  // NaN lies in no interval and gets an empty label.
  EXPECT_EQ(d.getDiscretizationStr(std::numeric_limits<double>::quiet_NaN()), "");
  // Interval numbers start at 1 and match the number in the label.
  EXPECT_EQ(ZFN_KIB::intervalOf(d.cutPoints(), 2.5), 2u);
  EXPECT_EQ(ZFN_KIB::intervalOf(d.cutPoints(), 2.6), 3u);

  ASSERT_TRUE(
      d.doDiscretization(std::vector<qtk_adp::basic_string<char>>{"range2(1,2]", "range3(2,+infinite)"}.data(), 2));
  // The labels start at range2, so its lower bound 1 must become a cut as well; otherwise 2.5
  // would be labelled range2.
  EXPECT_EQ(d.getDiscretizationStr(2.5), "range3(2,+infinite)");
  // an unreadable bound: false, cut points unchanged
  EXPECT_FALSE(d.doDiscretization(std::vector<qtk_adp::basic_string<char>>{"range1(-inf,1]"}.data(), 1));
  EXPECT_FALSE(d.doDiscretization(std::vector<qtk_adp::basic_string<char>>{"range1(x,+infinite)"}.data(), 1));
  expectCuts(cutsOf(d), {1, 2});
  // Unlike zero values, zero labels are accepted: the call succeeds and removes the cuts.
  ASSERT_TRUE(d.doDiscretization(static_cast<const qtk_adp::basic_string<char>*>(nullptr), 0));
  EXPECT_TRUE(d.cutPoints().empty());

  // labels round-trip to six significant digits; the cut vector outlives its discretizer
  qtk::smart_ptr<qtk::vector<double>> kept;
  {
    EqualFrequencyDiscretization<double> e(alloc(), 3);
    const std::vector<double> v{0.1234567, 0.2, 0.3, 1.0, 2.0, 3.0};
    ASSERT_TRUE(e.doDiscretization(v.data(), 6));
    // Bins of two give the cuts (0.2 + 0.3) / 2 = 0.25 and (1 + 2) / 2 = 1.5.
    EXPECT_EQ(e.getDiscretizationStr(0.2), "range1(-infinite,0.25]");
    // The smart pointer keeps the vector alive when e is destroyed at the end of this block.
    kept = e.getCutPoints();
  }
  ASSERT_EQ(kept->size(), 2u);
  EXPECT_EQ((*kept)[1], 1.5);
}

TEST(SplitUtil, SplitsByAPositionRange) {
  auto src = makeTable("SRC", {{"ID", 73, {1, 2, 3, 4, 5}}, {"S", 83, {"a", "b", "c", "d", "e"}}});
  ZFN_KIB::SplitUtil s(src.get(), alloc());
  EXPECT_EQ(s.rowCount(), 5u);
  // split works on this order, not on row numbers. Range 1 to 3 excludes its end and takes
  // positions 2 and 0, so "c" and "a" go to the test table. Rows 4, 1 and 3 go to the training
  // table in that order.
  s.positions() = {4, 2, 0, 1, 3};
  auto test = makeTable("TEST", {{"ID", 73, {}}, {"S", 83, {}}});
  auto train = makeTable("TRAIN", {{"ID", 73, {}}, {"S", 83, {}}});
  s.split(1, 3, test.get(), train.get());
  ASSERT_EQ(test->size(), 2u);
  ASSERT_EQ(train->size(), 3u);
  EXPECT_EQ(textAt(test.get(), 1, 0), "c");
  EXPECT_EQ(textAt(test.get(), 1, 1), "a");
  EXPECT_EQ(textAt(train.get(), 1, 0), "e");
  EXPECT_EQ(textAt(train.get(), 1, 1), "b");
  EXPECT_EQ(textAt(train.get(), 1, 2), "d");
  // The range ends at 6, past the five rows, and must raise an error instead of being shortened.
  EXPECT_THROW(s.split(3, 6, test.get(), nullptr), qtk::exception);
  // A target with fewer columns than the source is refused too, even though the range itself is
  // valid.
  auto narrow = makeTable("N", {{"ID", 73, {}}});
  EXPECT_THROW(s.split(0, 1, narrow.get(), nullptr), qtk::exception);
}

}  // namespace discretization_test

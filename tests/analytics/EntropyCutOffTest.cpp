// Entropy (MDL) cut-off: the worked example and edge cases.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "services/kibPreProcess.h"

namespace entropy_cut_off_test {

using namespace ZFN_KIB;

TEST(EntropyCutOff, WorkedExample) {
  const double values[] = {1, 2, 3, 4};
  const int labels[] = {0, 0, 1, 1};
  const double cands[] = {1.5, 2.5, 3.5};
  std::vector<double> cuts;
  const impl_kib::EntBestCutInfo info =
      impl_kib::rCalcBinaryCutOff(values, values + 4, labels, 2, cands, cands + 3, cuts);
  EXPECT_EQ(cuts, std::vector<double>{2.5});
  // the result describes the right part's rejected cut (candidate 3.5 of its own range)
  EXPECT_EQ(info.cutIndex, 0);
  EXPECT_EQ(info.leftCount, 1);
  EXPECT_EQ(info.rightCount, 1);
  // hand-derived: test = 6 - 1.442695 * ln(21) = 1.6077 > 0
  EXPECT_NEAR(6 - 1.442695 * std::log(21.0), 1.6077, 1e-4);
}

TEST(EntropyCutOff, FewerValuesThanClassesAndEmptyCandidates) {
  const double values[] = {1, 2};
  const int labels[] = {0, 1};
  const double cands[] = {1.5};
  std::vector<double> cuts;
  impl_kib::EntBestCutInfo info = impl_kib::rCalcBinaryCutOff(values, values + 2, labels, 3, cands, cands + 1, cuts);
  EXPECT_TRUE(cuts.empty());
  EXPECT_EQ(info.leftCount + info.rightCount + info.cutIndex + info.leftClasses, 0);
  info = impl_kib::rCalcBinaryCutOff(values, values + 2, labels, 2, cands, cands, cuts);
  EXPECT_TRUE(cuts.empty());
}

TEST(EntropyCutOff, CandidateEqualToValueGoesRightAndTiesKeepFirst) {
  const int values[] = {1, 2, 3, 4};
  const int labels[] = {0, 1, 0, 1};
  const double cands[] = {2.0, 3.0};
  std::vector<double> cuts;
  const impl_kib::EntBestCutInfo info =
      impl_kib::rCalcBinaryCutOff(values, values + 4, labels, 2, cands, cands + 2, cuts);
  // candidate 2 puts value 2 on the right: left {0}, right {1,0,1}
  EXPECT_EQ(info.leftCount, 1);
  EXPECT_EQ(info.cutIndex, 0);  // candidate 3 gives the same entropy; the first stays
  EXPECT_TRUE(cuts.empty());
}

TEST(EntropyCutOff, EntropyAndCategories) {
  const int labels[] = {0, 1};
  EXPECT_NEAR(calcInfoEntropy(labels, labels + 2, 2), 1.442695 * std::log(2.0), 1e-15);
  EXPECT_LT(calcInfoEntropy(labels, labels + 2, 2), 1.0);
  EXPECT_EQ(calcInfoEntropy(labels, labels, 2), 0.0);
  const int many[] = {2, 2, 0, 2};
  EXPECT_EQ(impl_kib::countCategory(many, many + 4, 3), 2);
}

}  // namespace entropy_cut_off_test

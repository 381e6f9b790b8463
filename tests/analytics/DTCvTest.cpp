// Decision-tree evaluation metrics against scikit-learn (fixtures from
// DTCvFixtures.py), their edge cases, and the tree search registration.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "Classification/DecisionTree/Driver/DcMetrics.h"

#include "DTCvSklearnFixtures.inc"

using namespace ZFN_KIB;

namespace {

std::string num(double v)
{
    char b[40];
    std::snprintf(b, sizeof b, "%.17g", v);
    return b;
}

} // namespace

TEST(DTCvMetrics, TwoClassesAgainstSklearn)
{
    DT::TrueValues t;
    DcScoringPairs pairs;
    const std::size_t n = sizeof(kBinTruth) / sizeof(kBinTruth[0]);
    for (std::size_t i = 0; i < n; ++i) {
        t.texts.push_back(kBinTruth[i] ? "b" : "a");
        pairs.emplace_back(kBinPred[i] ? "b" : "a", kBinConf[i]);
    }
    EXPECT_NEAR(DT::evalMetric(7, t, pairs), kBinAuc, 1e-12);
    // sklearn clips at 1 - (1 - 1e-15) = 9.992e-16 in floating point, the
    // metric at 1e-15: the one confidently wrong row differs by 8e-4 / 40 rows
    EXPECT_NEAR(DT::evalMetric(5, t, pairs), kBinNll, 3e-5);
    EXPECT_NEAR(DT::evalMetric(4, t, pairs), kBinError, 1e-12);
    EXPECT_NEAR(DT::evalMetric(2, t, pairs), kBinRmse, 1e-12);
    EXPECT_NEAR(DT::evalMetric(3, t, pairs), kBinMae, 1e-12);
}

TEST(DTCvMetrics, ThreeClassesAgainstSklearn)
{
    DT::TrueValues t;
    DcScoringPairs pairs;
    const char* labels[] = {"x", "y", "z"};
    const std::size_t n = sizeof(kMulTruth) / sizeof(kMulTruth[0]);
    for (std::size_t i = 0; i < n; ++i) {
        t.texts.push_back(labels[kMulTruth[i]]);
        for (int j = 0; j < 3; ++j)
            pairs.emplace_back(labels[j], kMulProb[i * 3 + j]);
    }
    EXPECT_NEAR(DT::evalMetric(8, t, pairs), kMulAuc, 1e-12);
    // sklearn renormalizes the rows, which the rounding left off 1 by up to 1e-6
    EXPECT_NEAR(DT::evalMetric(6, t, pairs), kMulNll, 2e-6);
    EXPECT_NEAR(DT::evalMetric(4, t, pairs), kMulError, 1e-12);
}

TEST(DTCvMetrics, RegressionAgainstSklearn)
{
    DT::TrueValues t;
    DcScoringPairs pairs;
    const std::size_t n = sizeof(kRegTruth) / sizeof(kRegTruth[0]);
    for (std::size_t i = 0; i < n; ++i) {
        t.texts.push_back(num(kRegTruth[i]));
        t.numbers.push_back(kRegTruth[i]);
        pairs.emplace_back(num(kRegPred[i]), 0.0);
    }
    EXPECT_NEAR(DT::evalMetric(0, t, pairs), kRegRmse, 1e-12);
    EXPECT_NEAR(DT::evalMetric(1, t, pairs), kRegMae, 1e-12);
}

TEST(DTCvMetrics, EdgeCases)
{
    DT::TrueValues t;
    t.texts = {"a", "a"};
    // all positive / all equal scores
    DcScoringPairs p{{"a", 0.8}, {"a", 0.8}};
    EXPECT_EQ(DT::evalMetric(7, t, p), 1.0);
    DT::TrueValues t2;
    t2.texts = {"a", "b", "a", "b"};
    DcScoringPairs eq{{"a", 0.5}, {"a", 0.5}, {"a", 0.5}, {"a", 0.5}};
    EXPECT_DOUBLE_EQ(DT::evalMetric(7, t2, eq), 0.5);
    DT::TrueValues none;
    none.texts = {"b", "b"};
    EXPECT_EQ(DT::evalMetric(7, none, p), 0.0);
    // scores within 1e-10 form one group
    DcScoringPairs close{{"a", 0.8}, {"a", 0.8 + 5e-11}, {"a", 0.3}, {"a", 0.2}};
    DT::TrueValues t3;
    t3.texts = {"b", "a", "a", "b"};
    EXPECT_DOUBLE_EQ(DT::evalMetric(7, t3, close), 0.625); // the tied pair counts one half
    DcScoringPairs apart{{"a", 0.8}, {"a", 0.8 + 2e-10}, {"a", 0.3}, {"a", 0.2}};
    EXPECT_DOUBLE_EQ(DT::evalMetric(7, t3, apart), 0.75);
    // a confidently wrong row is clipped, never 0
    DT::TrueValues wrong;
    wrong.texts = {"b"};
    DcScoringPairs sure{{"a", 1.0}};
    EXPECT_NEAR(DT::evalMetric(5, wrong, sure), -std::log(1e-15), 1e-9);
    DcScoringPairs three{{"x", 0.4}, {"y", 0.2}, {"z", 0.4}};
    DT::TrueValues tx;
    tx.texts = {"q"};
    EXPECT_NEAR(DT::evalMetric(6, tx, three), -std::log(1e-15), 1e-9);
    tx.texts = {"z"};
    EXPECT_EQ(DT::evalMetric(4, tx, three), 1.0); // first of the tied classes is predicted
    EXPECT_EQ(DT::worstMetric(7), -std::numeric_limits<double>::max());
    EXPECT_EQ(DT::worstMetric(4), std::numeric_limits<double>::max());
    EXPECT_EQ(DT::evalMetric(9, tx, three), 0.0);
}

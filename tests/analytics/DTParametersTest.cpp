// Decision-tree training parameters: the algorithm's three encodings, the
// algorithm-dependent defaults of the driver's reader and of the reader of
// the chosen-parameter table, which must agree on which algorithm is CHAID.
#include <gtest/gtest.h>

#include "Classification/DecisionTree/DcTreeAlgorithm.h"
#include "Classification/DecisionTree/Driver/DcTreeParameters.h"
#include "ServiceTestTables.h"

namespace dt_parameters_test {

using namespace ZFN_KIB;
using DT::DcTreeAlgorithm;
using kibtest::makeParams;

namespace {

struct DtAlgorithmCase {
  DcTreeAlgorithm algorithm;
  int driverCode;      // the entries' DcCreateModelDriver argument
  int parameter;       // ALGORITHM
  int splitCriterion;  // SPLIT_CRITERIA default and the tree's code
  const char* name;
  // defaults that depend on the algorithm
  int leafMinimum;
  double splitThreshold;
  int pruningMethod;
};

const DtAlgorithmCase kDtAlgorithmCases[] = {
    {DcTreeAlgorithm::C45, 0, 1, 101, "C4.5", 1, 1e-5, 0},
    {DcTreeAlgorithm::CHAID, 1, 2, 102, "CHAID", 0, 0.05, 0},
    {DcTreeAlgorithm::CART, 2, 3, 103, "CART", 1, 1e-5, 1},
};

}  // namespace

TEST(DTParameters, OneMappingPerEncoding) {
  for (const DtAlgorithmCase& c : kDtAlgorithmCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DT::algorithmOfDriverCode(c.driverCode), c.algorithm);
    EXPECT_EQ(DT::driverCodeOf(c.algorithm), c.driverCode);
    EXPECT_EQ(DT::algorithmOfParameter(c.parameter), c.algorithm);
    EXPECT_EQ(DT::splitCriterionOf(c.algorithm), c.splitCriterion);
    EXPECT_EQ(DT::algorithmOfSplitCriterion(c.splitCriterion), c.algorithm);
    EXPECT_STREQ(DT::algorithmName(c.algorithm), c.name);
  }
  EXPECT_EQ(DT::algorithmOfSplitCriterion(104), DcTreeAlgorithm::CART);
  EXPECT_TRUE(DT::isCartCriterion(104));
  EXPECT_FALSE(DT::isCartCriterion(102));
  EXPECT_FALSE(DT::algorithmOfSplitCriterion(100).has_value());
  EXPECT_FALSE(DT::algorithmOfSplitCriterion(105).has_value());
}

TEST(DTParameters, DefaultsFollowTheAlgorithm) {
  auto none = makeParams({});
  for (const DtAlgorithmCase& c : kDtAlgorithmCases) {
    SCOPED_TRACE(c.name);
    const DT::DcTreeParameters prm(none.get(), c.algorithm, false);
    EXPECT_EQ(prm.minRecordsOfLeaf, c.leafMinimum);
    EXPECT_EQ(prm.splitThreshold, c.splitThreshold);
    EXPECT_EQ(prm.pruningMethod, c.pruningMethod);
    EXPECT_EQ(prm.splitCriteria, c.splitCriterion);
    const DT::DC_CR_TREE_ARGS a = prm.treeArgs(c.algorithm);
    EXPECT_EQ(a.algorithm, c.algorithm);
    EXPECT_EQ(a.splitCriterion, c.splitCriterion);
    EXPECT_EQ(a.minRecordsOfLeaf, c.leafMinimum);
    EXPECT_EQ(a.minRecordsOfParent, 2);
  }
}

TEST(DTParameters, LeafAndParentMinimums) {
  // MIN_RECORDS_OF_LEAF 0: 1 unless CHAID; the parent minimum at least 2.
  auto zeroLeaf = makeParams({{"MIN_RECORDS_OF_LEAF", 0, {}, {}}});
  for (const DtAlgorithmCase& c : kDtAlgorithmCases) {
    SCOPED_TRACE(c.name);
    const DT::DC_CR_TREE_ARGS a = DT::DcTreeParameters(zeroLeaf.get(), c.algorithm, false).treeArgs(c.algorithm);
    EXPECT_EQ(a.minRecordsOfLeaf, c.algorithm == DcTreeAlgorithm::CHAID ? 0 : 1);
    EXPECT_EQ(a.minRecordsOfParent, 2);
  }
  auto leaf5 = makeParams({{"MIN_RECORDS_OF_LEAF", 5, {}, {}}, {"MIN_RECORDS_OF_PARENT", 3, {}, {}}});
  EXPECT_EQ(DT::DcTreeParameters(leaf5.get(), DcTreeAlgorithm::CART, false)
                .treeArgs(DcTreeAlgorithm::CART)
                .minRecordsOfParent,
            10);
  // A leaf minimum near 2^31: twice it does not fit 32 bits; the parent
  // minimum is capped at the largest count (a tree that splits nothing).
  auto hugeLeaf = makeParams({{"MIN_RECORDS_OF_LEAF", 2147483647, {}, {}}});
  for (const DtAlgorithmCase& c : kDtAlgorithmCases) {
    SCOPED_TRACE(c.name);
    const DT::DC_CR_TREE_ARGS a = DT::DcTreeParameters(hugeLeaf.get(), c.algorithm, false).treeArgs(c.algorithm);
    EXPECT_EQ(a.minRecordsOfLeaf, 2147483647);
    EXPECT_EQ(a.minRecordsOfParent, 2147483647);
  }
  EXPECT_EQ(DT::twoLeavesRecords(1073741823), 2147483646);
  EXPECT_EQ(DT::twoLeavesRecords(1073741824), 2147483647);
}

TEST(DTParameters, ChosenParametersReadTheAlgorithmOfTheRecord) {
  // The record the driver builds for each algorithm, read back from a
  // chosen-parameter table: the CHAID record (and only it) takes the CHAID
  // split-threshold default and reads MAX_BRANCH and MERGE_THRESHOLD; both
  // readers must agree on the CHAID default.
  auto none = makeParams({});
  auto chosen = makeParams({{"MAX_BRANCH", 4, {}, {}}, {"MERGE_THRESHOLD", {}, 0.2, {}}, {"MAX_DEPTH", 7, {}, {}}});
  for (const DtAlgorithmCase& c : kDtAlgorithmCases) {
    SCOPED_TRACE(c.name);
    const DT::DcTreeParameters prm(none.get(), c.algorithm, false);
    DT::DC_CR_TREE_ARGS record = prm.treeArgs(c.algorithm);
    record.maxBranch = 6;
    record.mergeThreshold = 0.3;
    record.maxDepth = 12;

    const DT::DC_CR_TREE_ARGS empty = DT::readParameters(none.get(), record);
    EXPECT_EQ(empty.splitThreshold, prm.splitThreshold);
    EXPECT_EQ(empty.splitThreshold, c.splitThreshold);
    EXPECT_EQ(empty.minRecordsOfParent, 2);
    EXPECT_EQ(empty.minRecordsOfLeaf, 1);
    EXPECT_EQ(empty.maxDepth, 12);  // kept

    const DT::DC_CR_TREE_ARGS read = DT::readParameters(chosen.get(), record);
    const bool chaid = c.algorithm == DcTreeAlgorithm::CHAID;
    EXPECT_EQ(read.maxBranch, chaid ? 4 : 6);
    EXPECT_EQ(read.mergeThreshold, chaid ? 0.2 : 0.3);
    EXPECT_EQ(read.maxDepth, 7);
    EXPECT_EQ(read.algorithm, c.algorithm);
  }
}

}  // namespace dt_parameters_test

// Tree learner against independent tools: CART against scikit-learn on hidden
// data, C4.5 gain ratio against the textbook formula, CHAID p-values against
// scipy.stats; plus growing, pruning and read-outs on small trees.
#include <cmath>
#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "Classification/DecisionTree/DataContainer/KIBDataContainer.h"
#include "Classification/DecisionTree/DataContainer/impl/C45CHAIDSplitVisitor.h"
#include "Classification/DecisionTree/DataContainer/impl/DiscreteVisitor.h"
#include "Classification/DecisionTree/DecisionTreeCreateTreeModel.h"
#include "Classification/DecisionTree/PruningTreeModel/TreeModelPruning.h"
#include "services/kibDefines.h"

namespace dt_learn_test {

using namespace ZFN_KIB;

namespace {
#include "DTLearnSklearnFixtures.inc"

qtk::allocator& alloc() { return getGlobalKIBAllocator(); }

// The op and dt codes decide which field class createAppend makes, and the casts in the tests rely
// on it: 2 with 3 gives a ContinuousField of double, 0 with 1 a CategoricalField of int, 0 with 0
// a CategoricalField of std::string; op 1 marks an ordinal field. target is 1 for the column to
// learn.
FieldDefinition def(std::uint32_t id, const std::string& name, int op, int dt, int target = 0) {
  FieldDefinition d;
  d.id = id;
  d.name = name;
  d.opType = op;
  d.dataType = dt;
  d.target = target;
  return d;
}

// Container of p double columns (row-major X) and a target.
std::unique_ptr<KIBDataContainer> makeContainer(const double* X, int n, int p, const int* yc, const double* yr) {
  // Columns take the ids 0 to p - 1 and the target takes id p, so a predicate's field id is also
  // the column's index in X. A non-null yc makes a class target and yr is then not read; otherwise
  // yr must hold n values.
  auto c = std::make_unique<KIBDataContainer>("TrainingData", alloc());
  for (int j = 0; j < p; ++j) {
    auto* f = dynamic_cast<ContinuousField<double>*>(
        c->createAppend(def(static_cast<std::uint32_t>(j), "X" + std::to_string(j), 2, 3)));
    for (int i = 0; i < n; ++i) f->values().push_back(X[i * p + j]);
  }
  if (yc) {
    auto* t = dynamic_cast<CategoricalField<int>*>(c->createAppend(def(static_cast<std::uint32_t>(p), "Y", 0, 1, 1)));
    t->values().assign(yc, yc + n);
  } else {
    auto* t = dynamic_cast<ContinuousField<double>*>(c->createAppend(def(static_cast<std::uint32_t>(p), "Y", 2, 3, 1)));
    t->values().assign(yr, yr + n);
  }
  // The integer codes come from the values present, so this runs after the columns and the target
  // are filled.
  c->mapCategorical2Integer(1);
  return c;
}

// Descends through the first child whose predicate returns exactly 1; another result counts as no
// match. If no child matches, the walk ends at the inner node reached, and the caller reads the
// score or value of that node. The callers pass one pointer per column in field id order.
const BasicDcTreeNode* walk(const BasicDcTreeNode* n, unsigned row, const std::vector<const double*>& cols) {
  while (n->hasChildren) {
    const BasicDcTreeNode* next = nullptr;
    for (const BasicDcTreeNode* c : n->children)
      if (c && c->predicate->test(row, cols) == 1) {
        next = c;
        break;
      }
    if (!next) break;
    n = next;
  }
  return n;
}

// Baseline that tests adjust after the call. With 1 row enough for a leaf, 2 for a parent and a
// threshold near zero, growth is held back by maxDepth or by pure nodes rather than by the record
// limits. A regression passes 0 classes.
DT::DC_CR_TREE_ARGS cartArgs(bool regression, int classes, int rows) {
  DT::DC_CR_TREE_ARGS a;
  a.isRegression = regression;
  a.algorithm = DT::DcTreeAlgorithm::CART;
  // The tests select the criterion by code: 101 for C4.5, 102 for CHAID, 103 for CART. An
  // unsupported code such as 105 makes the learner throw.
  a.splitCriterion = 103;
  a.maxDepth = 4;
  a.minRecordsOfLeaf = 1;
  a.minRecordsOfParent = 2;
  a.numClasses = classes;
  a.numRecords = rows;
  a.threads = 3;
  a.splitThreshold = 1e-12;
  return a;
}
}  // namespace

// The root split is compared by feature and threshold, the rest of the tree only through its
// training accuracy within 0.01, so a tie broken differently further down does not fail the test.
TEST(DTLearnCart, ClassifierMatchesSklearn) {
  auto c = makeContainer(kClsX, kClsRows, kClsCols, kClsY, nullptr);
  DcFieldsInformation info;
  info.create(*c);
  // training returns a raw pointer that the caller owns, hence the unique_ptr. The field
  // information must be created from the filled and mapped container before this call.
  std::unique_ptr<DecisionTreeCreateTreeModel> tree(
      DT::Learner::training(*c, nullptr, cartArgs(false, kClsClasses, kClsRows), info));
  ASSERT_NE(tree, nullptr);
  ASSERT_TRUE(tree->root->hasChildren);
  // Child 0 of a numeric split is the less-than branch. The cast gives null for another kind of
  // predicate, and the assertion stops the test before the field id and threshold are read through
  // it.
  const auto* p0 = dynamic_cast<const DecisionTreeLessThanSimplePredicate*>(tree->root->children[0]->predicate);
  ASSERT_NE(p0, nullptr);
  EXPECT_EQ(p0->getFieldID(), kClsRootFeature);
  EXPECT_NEAR(p0->m_threshold, kClsRootThreshold, 1e-6);
  // Predicates read whole columns by pointer, so the row-major fixture is transposed first. Each
  // column has its full size before data() is taken, since growing it later could move the values
  // away from the stored pointer.
  std::vector<std::vector<double>> cols(kClsCols, std::vector<double>(kClsRows));
  std::vector<const double*> ptr;
  for (int j = 0; j < kClsCols; ++j) {
    for (int i = 0; i < kClsRows; ++i) cols[j][i] = kClsX[i * kClsCols + j];
    ptr.push_back(cols[j].data());
  }
  // A leaf's score is the label as text, so the integer class is compared through std::to_string.
  int right = 0;
  for (int i = 0; i < kClsRows; ++i)
    if (walk(tree->root, static_cast<unsigned>(i), ptr)->score == std::to_string(kClsY[i])) ++right;
  EXPECT_NEAR(static_cast<double>(right) / kClsRows, kClsTrainAccuracy, 0.01);
  EXPECT_LE(tree->deepestDepth, 4);
  // confusion counts cover every training row once
  std::uint64_t total = 0;
  for (std::uint64_t v : tree->confusionCounts()) total += v;
  EXPECT_EQ(total, static_cast<std::uint64_t>(kClsRows));
}

TEST(DTLearnCart, RegressorMatchesSklearn) {
  auto c = makeContainer(kRegX, kRegRows, kRegCols, nullptr, kRegY);
  DcFieldsInformation info;
  info.create(*c);
  auto args = cartArgs(true, 0, kRegRows);
  args.splitThreshold = 1e-5;
  std::unique_ptr<DecisionTreeCreateTreeModel> tree(DT::Learner::training(*c, nullptr, args, info));
  ASSERT_NE(tree, nullptr);
  const auto* p0 = dynamic_cast<const DecisionTreeLessThanSimplePredicate*>(tree->root->children[0]->predicate);
  ASSERT_NE(p0, nullptr);
  EXPECT_EQ(p0->getFieldID(), kRegRootFeature);
  EXPECT_NEAR(p0->m_threshold, kRegRootThreshold, 1e-6);
  std::vector<std::vector<double>> cols(kRegCols, std::vector<double>(kRegRows));
  std::vector<const double*> ptr;
  for (int j = 0; j < kRegCols; ++j) {
    for (int i = 0; i < kRegRows; ++i) cols[j][i] = kRegX[i * kRegCols + j];
    ptr.push_back(cols[j].data());
  }
  // R squared is 1 - ssr / sst: 1 for a perfect fit, 0 for a tree no better than the mean. The
  // mean needs its own loop because sst measures every row against the finished value.
  double mean = 0, ssr = 0, sst = 0;
  for (int i = 0; i < kRegRows; ++i) mean += kRegY[i] / kRegRows;
  for (int i = 0; i < kRegRows; ++i) {
    const double f = walk(tree->root, static_cast<unsigned>(i), ptr)->value;
    ssr += (kRegY[i] - f) * (kRegY[i] - f);
    sst += (kRegY[i] - mean) * (kRegY[i] - mean);
  }
  EXPECT_NEAR(1.0 - ssr / sst, kRegTrainR2, 0.01);
}

TEST(DTLearnC45, GainRatioMatchesFormula) {
  // one coded field whose codes x classes reproduce the fixture table
  KIBDataContainer c("T", alloc());
  auto* f = dynamic_cast<CategoricalField<int>*>(c.createAppend(def(0, "F", 0, 1)));
  auto* t = dynamic_cast<CategoricalField<int>*>(c.createAppend(def(1, "Y", 0, 1, 1)));
  // Each cell of the table becomes that many equal rows: a cell of 3 at code 1 and class 2 adds
  // three rows (1, 2). The cells add up to 25 rows, with class totals of 8, 8 and 9.
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 3; ++k)
      for (int m = 0; m < kC45Table[r][k]; ++m) {
        f->values().push_back(r);
        t->values().push_back(k);
      }
  c.mapCategorical2Integer(1);
  std::vector<std::uint32_t> totals{8, 8, 9};
  std::vector<double> priors{8.0 / 25, 8.0 / 25, 9.0 / 25};  // class frequencies: plain gain ratio
  C45Criterion crit(totals, priors);
  DECISIONTREE_SPLIT_INFO best = crit.calcOptimizationField(c, 1);
  // 1 / ln 2 is 1.44269504, so the shortened factor is off by about 3e-8 in relative terms, well
  // inside the tolerance of 1e-6.
  EXPECT_NEAR(best.score, kC45GainRatio, 1e-6);  // log2 by the factor 1.442695
  EXPECT_EQ(best.predicates.size(), 4u);
  // two pure categories of equal size: gain ratio exactly 1
  KIBDataContainer d("T", alloc());
  auto* g = dynamic_cast<CategoricalField<int>*>(d.createAppend(def(0, "G", 0, 1)));
  auto* u = dynamic_cast<CategoricalField<int>*>(d.createAppend(def(1, "Y", 0, 1, 1)));
  // Worked by hand: the classes are 4 to 4, an entropy of 1 bit, and each category is pure, so the
  // gain is 1 bit. The split itself is also 4 to 4, a split information of 1 bit, and 1 / 1 is 1.
  g->values().assign({0, 0, 0, 0, 1, 1, 1, 1});
  u->values().assign({0, 0, 0, 0, 1, 1, 1, 1});
  d.mapCategorical2Integer(1);
  // The totals are larger than the 4 rows per class held here; being equal, with equal priors,
  // they weigh both classes alike.
  std::vector<std::uint32_t> t2{10, 10};
  std::vector<double> p2{0.5, 0.5};
  C45Criterion crit2(t2, p2);
  EXPECT_NEAR(crit2.calcOptimizationField(d, 1).score, 1.0, 1e-6);
}

TEST(DTLearnC45, FewRowsOfManyCodesScoreAsTheWholeTable) {
  // The fixture table's 25 rows inside a node of a field with 1000 codes
  // (the other codes' rows sliced away): the node's gain ratio is the
  // table's, though the node holds 4 of the field's codes.
  KIBDataContainer c("T", alloc());
  auto* f = dynamic_cast<CategoricalField<int>*>(c.createAppend(def(0, "F", 0, 1)));
  auto* t = dynamic_cast<CategoricalField<int>*>(c.createAppend(def(1, "Y", 0, 1, 1)));
  RowList keep;
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 3; ++k)
      for (int m = 0; m < kC45Table[r][k]; ++m) {
        // Taken before the push, the size is the index of the row about to be added.
        keep.push_back(static_cast<std::uint32_t>(f->values().size()));
        f->values().push_back(r * 250);
        t->values().push_back(k);
      }
  // Adds one row for each of the other 996 codes. The multiples of 250 are left out because their
  // rows are already in keep, and a further one would be sliced away and change nothing but the
  // total.
  for (int v = 0; v < 1000; ++v)
    if (v % 250 != 0) {
      f->values().push_back(v);
      t->values().push_back(v % 3);
    }
  c.mapCategorical2Integer(1);
  KIBDataContainer node("SliceData", alloc());
  c.slice(keep, &node, 1);
  ASSERT_EQ(node.rowCount(), 25u);
  // The slice keeps the whole field's value mapping, so the distinct count stays 1000 although
  // only 4 codes occur in its 25 rows. Sizing work by this count would therefore cover 996 empty
  // codes.
  ASSERT_EQ(getDistinct(node.field(0)->getTransformation()), 1000u);
  std::vector<std::uint32_t> totals{8, 8, 9};
  std::vector<double> priors{8.0 / 25, 8.0 / 25, 9.0 / 25};
  C45Criterion crit(totals, priors);
  DECISIONTREE_SPLIT_INFO best = crit.calcOptimizationField(node, 1);
  EXPECT_NEAR(best.score, kC45GainRatio, 1e-6);
  ASSERT_EQ(best.predicates.size(), 4u);  // codes in the order of first appearance: 0, 250, 500, 750
  // The fixture rows were added first, so 250 has code 1 and 750 has code 3. Codes without rows in
  // the node get no predicate, and the reference cast throws if a predicate is of another kind.
  for (std::size_t i = 0; i < 4; ++i)
    EXPECT_EQ(dynamic_cast<const DecisionTreeEqualSimplePredicate&>(*best.predicates[i]).getCode(),
              static_cast<std::int32_t>(i));
}

TEST(DTLearnGrow, C45BranchesOfManyCodesTakeTheirOwnRows) {
  // 300 codes of 2 to 4 rows each, interleaved, half of them of both classes:
  // the root branches once per code, in code order, and every branch holds
  // exactly its code's rows and class counts.
  KIBDataContainer c("TrainingData", alloc());
  auto* f = dynamic_cast<CategoricalField<int>*>(c.createAppend(def(0, "F", 0, 1)));
  auto* t = dynamic_cast<CategoricalField<int>*>(c.createAppend(def(1, "Y", 0, 1, 1)));
  std::map<int, std::vector<std::uint32_t>> counts;  // code -> rows of class 0, 1
  std::uint32_t rows = 0;
  for (int round = 0; round < 4; ++round)
    for (int k = 0; k < 300; ++k) {
      // k % 3 sets the row count: k = 0 gets 2 rows, k = 1 gets 3 and k = 2 gets 4, which makes
      // 100 * (2 + 3 + 4) = 900 rows. For even k the class alternates by round, so k = 4 has
      // classes 0, 1, 0 and the counts {2, 1}.
      if (round >= 2 + k % 3) continue;
      const int y = k % 2 == 0 ? round % 2 : 1;
      f->values().push_back(k);
      t->values().push_back(y);
      auto& n = counts[k];
      // The first row of a code makes two zero counters and later calls change nothing, so an odd
      // k such as 5 still has its zero for class 0: {0, 4}.
      n.resize(2, 0);
      ++n[static_cast<std::size_t>(y)];
      ++rows;
    }
  c.mapCategorical2Integer(1);
  DcFieldsInformation info;
  info.create(c);
  DT::DC_CR_TREE_ARGS a;
  a.isRegression = false;
  a.splitCriterion = 101;
  a.maxDepth = 3;
  a.minRecordsOfLeaf = 1;
  a.minRecordsOfParent = 2;
  a.numClasses = 2;
  a.numRecords = static_cast<int>(rows);
  a.splitThreshold = 1e-5;
  std::unique_ptr<DecisionTreeCreateTreeModel> tree(DT::Learner::training(c, nullptr, a, info));
  ASSERT_NE(tree, nullptr);
  ASSERT_TRUE(tree->root->hasChildren);
  ASSERT_EQ(tree->root->children.size(), 300u);
  // Round 0 visits all 300 values in ascending order, so value k gets code k, and its first two
  // rows bring class 0 before class 1. That is why the branch index can look up counts directly.
  for (std::size_t i = 0; i < 300; ++i) {
    const BasicDcTreeNode* child = tree->root->children[i];
    ASSERT_NE(child, nullptr);
    EXPECT_FALSE(child->hasChildren);  // the field is used up in its branches
    const auto& eq = dynamic_cast<const DecisionTreeEqualSimplePredicate&>(*child->predicate);
    EXPECT_EQ(eq.getCode(), static_cast<std::int32_t>(i));
    const std::vector<std::uint32_t>& n = counts.at(static_cast<int>(i));
    EXPECT_EQ(child->recordCount, n[0] + n[1]) << i;
    ASSERT_NE(child->scoreDistribution, nullptr);
    const auto& got = child->scoreDistribution->recordCounts;
    EXPECT_EQ(std::vector<std::uint32_t>(got.begin(), got.end()), n) << i;
  }
}

TEST(DTLearnChaid, PValuesMatchScipy) {
  for (const ChaidCase& k : kChaidCases) {
    KIBDataContainer c("T", alloc());
    const int op = k.ordinal ? 1 : 0;
    // The fixture switches between a categorical and an ordinal field, so the cast goes to
    // FieldWrapper, which serves both.
    auto* f = dynamic_cast<FieldWrapper<int>*>(c.createAppend(def(0, "F", op, 1)));
    auto* t = dynamic_cast<CategoricalField<int>*>(c.createAppend(def(1, "Y", 0, 1, 1)));
    std::vector<std::uint32_t> counts(static_cast<std::size_t>(k.cols), 0);
    for (int r = 0; r < k.rows; ++r)
      for (int j = 0; j < k.cols; ++j)
        for (int m = 0; m < k.cells[r * k.cols + j]; ++m) {
          f->values().push_back(r);
          t->values().push_back(j);
          ++counts[static_cast<std::size_t>(j)];
        }
    // The mapping is built by hand as r to r, so each table row is a known code in table order,
    // whatever its cells hold.
    auto* vm = new ValueMapping<int>();
    vm->copyFieldDefinition(f->getDefinition());
    for (int r = 0; r < k.rows; ++r) vm->add(r, r);
    f->setTransformation(vm);
    SplitResults results(1);
    // The visitor takes the target as a raw pointer, so it is created only after the last
    // push_back, which could have moved the values.
    CHAIDSplitVisitor v(k.maxBranch, k.merge, t->data(), &counts, &results);
    std::uint32_t pos = 0;
    c.accept(&v, {{0, &pos}}, 1);
    // For larger p the relative part rules, 5.1e-8 in all at p = 0.05. For tiny p the absolute
    // 1e-9 takes over, so a p of 1e-12 is only shown to be about zero.
    EXPECT_NEAR(results[0].score, k.p, 1e-9 + 1e-6 * k.p) << "case rows " << k.rows;
    ASSERT_EQ(static_cast<int>(results[0].predicates.size()), k.groups);
    // groupOf gives the merged group of each code; codes that CHAID merged share one predicate,
    // which must accept all of them.
    for (int r = 0; r < k.rows; ++r)
      EXPECT_EQ(results[0].predicates[static_cast<std::size_t>(k.groupOf[r])]->test(r), 1) << "code " << r;
  }
}

TEST(DTLearnGrow, DepthLimitsAndPureRoot) {
  const double X[] = {1, 2, 3, 4, 5, 6, 7, 8};
  const int y1[] = {1, 1, 1, 1, 1, 1, 1, 1};
  auto c = makeContainer(X, 8, 1, y1, nullptr);
  DcFieldsInformation info;
  info.create(*c);
  // With a single class there is nothing to separate, so the tree stays a root. Its rule has an
  // empty condition before the arrow, and its value is 1.0 because all 8 rows agree with it.
  std::unique_ptr<DecisionTreeCreateTreeModel> pure(DT::Learner::training(*c, nullptr, cartArgs(false, 1, 8), info));
  EXPECT_FALSE(pure->root->hasChildren);
  EXPECT_EQ(pure->nodeCount, 1);
  qtk::vector<qtk::string> texts;
  qtk::vector<double> vals;
  pure->extractRules(texts, vals, info);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], " => 1");
  EXPECT_EQ(std::vector<double>(vals.begin(), vals.end()), (std::vector<double>{1.0}));
  const int y2[] = {0, 0, 0, 1, 1, 1, 0, 1};
  for (int depth : {0, 1}) {
    auto d = makeContainer(X, 8, 1, y2, nullptr);
    DcFieldsInformation inf;
    inf.create(*d);
    auto a = cartArgs(false, 2, 8);
    a.maxDepth = depth;
    std::unique_ptr<DecisionTreeCreateTreeModel> t(DT::Learner::training(*d, nullptr, a, inf));
    EXPECT_EQ(t->deepestDepth, depth);
    if (depth == 1) {
      ASSERT_TRUE(t->root->hasChildren);
      for (auto* ch : t->root->children) EXPECT_FALSE(ch->hasChildren);
    }
  }
  // a leaf minimum the split cannot meet turns the node back into a leaf
  auto e = makeContainer(X, 8, 1, y2, nullptr);
  DcFieldsInformation inf;
  inf.create(*e);
  auto a = cartArgs(false, 2, 8);
  // Two leaves of 5 rows would need 10 rows and there are only 8. The parent minimum of 10 is
  // above 8 as well.
  a.minRecordsOfLeaf = 5;
  a.minRecordsOfParent = 10;
  std::unique_ptr<DecisionTreeCreateTreeModel> t(DT::Learner::training(*e, nullptr, a, inf));
  EXPECT_FALSE(t->root->hasChildren);
  // a constant regression target is a leaf root
  const double yc[] = {2, 2, 2, 2, 2, 2, 2, 2};
  auto r = makeContainer(X, 8, 1, nullptr, yc);
  std::unique_ptr<DecisionTreeCreateTreeModel> rt(DT::Learner::training(*r, nullptr, cartArgs(true, 0, 8), inf));
  EXPECT_FALSE(rt->root->hasChildren);
  EXPECT_EQ(rt->root->value, 2.0);
}

TEST(DTLearnGrow, UnknownCriterionAndPriors) {
  const double X[] = {1, 2, 3, 4};
  const int y[] = {0, 1, 0, 1};
  auto c = makeContainer(X, 4, 1, y, nullptr);
  DcFieldsInformation info;
  info.create(*c);
  auto a = cartArgs(false, 2, 4);
  a.splitCriterion = 105;
  try {
    DT::Learner::training(*c, nullptr, a, info);
    // FAIL returns from the test, so it is reached only if training accepted the code.
    FAIL();
  } catch (const qtk::exception& e) {
    EXPECT_NE(kibExceptionText(e).find("cannot support best_split_criterion: 105"), std::string::npos);
  }
  auto d = makeContainer(X, 4, 1, y, nullptr);
  // Keys are the label followed by _PRIOR_. The weights need not add up to 1: they are normalised,
  // 3 / (3 + 1) = 0.75 and 1 / 4 = 0.25.
  std::map<std::string, double> pri{{"0_PRIOR_", 3.0}, {"1_PRIOR_", 1.0}};
  std::unique_ptr<DecisionTreeCreateTreeModel> t(DT::Learner::training(*d, &pri, cartArgs(false, 2, 4), info));
  EXPECT_DOUBLE_EQ(t->priors[0], 0.75);
  EXPECT_DOUBLE_EQ(t->priors[1], 0.25);
  EXPECT_EQ(t->classLabels, (std::vector<std::string>{"0", "1"}));
}

TEST(DTLearnPrune, ReducedErrorAndCostComplexity) {
  // training rows: x <= 10 is class 0, x > 10 class 1, and one noise row (5.2, class 1)
  std::vector<double> X;
  std::vector<int> y;
  for (int i = 1; i <= 20; ++i) {
    X.push_back(i);
    y.push_back(i <= 10 ? 0 : 1);
  }
  // Lies between the class 0 rows at 5 and 6, so a tree that fits every training row needs extra
  // splits around it beyond the one between 10 and 11.
  X.push_back(5.2);
  y.push_back(1);
  // Method 1 is cost-complexity pruning; method 0, reduced error, has its own data further down.
  for (int method : {1}) {
    auto c = makeContainer(X.data(), 21, 1, y.data(), nullptr);
    DcFieldsInformation info;
    info.create(*c);
    auto a = cartArgs(false, 2, 21);
    a.maxDepth = 10;
    a.pruningMethod = method;
    std::unique_ptr<DecisionTreeCreateTreeModel> t(DT::Learner::training(*c, nullptr, a, info));
    int leavesBefore = 0;
    // The lambda calls itself, which needs a named std::function captured by reference.
    std::function<void(BasicDcTreeNode*)> count = [&](BasicDcTreeNode* n) {
      if (!n->hasChildren) {
        ++leavesBefore;
        return;
      }
      for (auto* ch : n->children) count(ch);
    };
    count(t->root);
    EXPECT_GT(leavesBefore, 2);
    // held-out rows without noise
    std::vector<double> hx;
    std::vector<int> hy;
    // The rows run from 0.55 to 20.45 in steps of 0.1, 100 per class. The label changes at 10.5,
    // midway between the training rows 10 and 11, and no row falls on it: the neighbours are 10.45
    // and 10.55.
    for (int i = 0; i < 200; ++i) {
      hx.push_back(0.55 + 0.1 * i);
      hy.push_back(hx.back() <= 10.5 ? 0 : 1);
    }
    auto h = makeContainer(hx.data(), 200, 1, hy.data(), nullptr);
    // Pruning changes the tree in place and also updates nodeCount, so the leaves had to be
    // counted beforehand.
    DT::pruningTreeModel(a, *h, *t);
    int leavesAfter = 0;
    std::function<void(BasicDcTreeNode*)> count2 = [&](BasicDcTreeNode* n) {
      if (!n->hasChildren) {
        ++leavesAfter;
        return;
      }
      for (auto* ch : n->children) count2(ch);
    };
    count2(t->root);
    EXPECT_LT(leavesAfter, leavesBefore) << "method " << method;
    EXPECT_EQ(leavesAfter, 2) << "method " << method;
    EXPECT_EQ(t->nodeCount, 3) << "method " << method;
  }
  // reduced error: a node whose error equals its subtree error is pruned, a
  // subtree that the held-out rows confirm is kept
  const double tx[] = {1, 2, 3, 4};
  const int ty[] = {0, 0, 1, 1};
  for (int mixed : {1, 0}) {
    auto c = makeContainer(tx, 4, 1, ty, nullptr);
    DcFieldsInformation info;
    info.create(*c);
    auto a = cartArgs(false, 2, 4);
    a.pruningMethod = 0;
    std::unique_ptr<DecisionTreeCreateTreeModel> t(DT::Learner::training(*c, nullptr, a, info));
    ASSERT_TRUE(t->root->hasChildren);
    // The tree splits between 2 and 3. With the mixed labels each leaf gets one of its two rows
    // wrong, 2 errors in all, and the root as a leaf also makes 2, so the tie prunes. With the
    // clean labels it is 0 against 2, and the split stays.
    const double hx[] = {1, 1.5, 3, 4};
    const int hmixed[] = {0, 1, 0, 1};
    const int hclean[] = {0, 0, 1, 1};
    auto h = makeContainer(hx, 4, 1, mixed ? hmixed : hclean, nullptr);
    DT::pruningTreeModel(a, *h, *t);
    EXPECT_EQ(t->root->hasChildren, mixed == 0);
  }
}

TEST(DTLearnPrune, SingleLeafUnchangedAndErrorRatio) {
  ErrorRatio e;
  // The second argument sizes the histogram and the first picks the slot: update(2, 4) makes four
  // counters and raises the one at index 2.
  e.update(2, 4);
  EXPECT_EQ(e.counts, (std::vector<std::uint32_t>{0, 0, 1, 0}));
  EXPECT_EQ(e.total, 1u);
  const double X[] = {1, 2, 3};
  const int y[] = {1, 1, 1};
  auto c = makeContainer(X, 3, 1, y, nullptr);
  DcFieldsInformation info;
  info.create(*c);
  std::unique_ptr<DecisionTreeCreateTreeModel> t(DT::Learner::training(*c, nullptr, cartArgs(false, 1, 3), info));
  auto h = makeContainer(X, 3, 1, y, nullptr);
  // Both methods run on the same tree; a root without children offers no subtree to replace.
  for (int m : {0, 1}) {
    auto a = cartArgs(false, 1, 3);
    a.pruningMethod = m;
    DT::pruningTreeModel(a, *h, *t);
    EXPECT_FALSE(t->root->hasChildren);
  }
}

TEST(DTLearnGrow, C45AndChaidOnDiscretizedFields) {
  // a continuous column (discretized by MDLP) and a string column decide the class
  for (int code : {101, 102}) {
    KIBDataContainer c("TrainingData", alloc());
    auto* x = dynamic_cast<ContinuousField<double>*>(c.createAppend(def(0, "X", 2, 3)));
    auto* s = dynamic_cast<CategoricalField<std::string>*>(c.createAppend(def(1, "S", 0, 0)));
    auto* t = dynamic_cast<CategoricalField<std::string>*>(c.createAppend(def(2, "Y", 0, 0, 1)));
    // X takes each value from 0 to 19 three times and fixes the class. S is "a" in 10 of the 30 lo
    // rows and in 10 of the 30 hi rows, so it tells nothing about the class and the root must
    // split on field 0.
    for (int i = 0; i < 60; ++i) {
      x->values().push_back(i % 20);
      s->values().push_back(i % 3 == 0 ? "a" : "b");
      t->values().push_back(i % 20 < 10 ? "lo" : "hi");
    }
    c.mapCategorical2Integer(1);
    int type = 0;
    // The map holds a pointer to type, which therefore has to outlive the visitor's creation.
    std::map<std::string, int*> dargs{{"DISCRETIZATION_TYPE", &type}};
    std::unique_ptr<DummyVisitor> dv(createDiscreteVisitor(&c, dargs, alloc()));
    // MDLP chooses its cuts by the classes, so the target is filled and mapped before this. The
    // field information and the training follow, so that they see the discretized column.
    c.discretization(dv.get(), 2);
    DcFieldsInformation info;
    info.create(c);
    DT::DC_CR_TREE_ARGS a;
    a.isRegression = false;
    a.splitCriterion = code;
    a.maxDepth = 5;
    a.minRecordsOfLeaf = code == 102 ? 0 : 1;
    a.minRecordsOfParent = 2;
    a.numClasses = 2;
    a.numRecords = 60;
    // The CHAID score is a p-value, so its threshold is a significance level of 0.05; for C4.5 it
    // is a small lower bound on the score.
    a.splitThreshold = code == 102 ? 0.05 : 1e-5;
    std::unique_ptr<DecisionTreeCreateTreeModel> tree(DT::Learner::training(c, nullptr, a, info));
    ASSERT_NE(tree, nullptr);
    ASSERT_TRUE(tree->root->hasChildren) << code;
    EXPECT_EQ(tree->root->children[0]->predicate->getFieldID(), 0) << code;
    qtk::vector<qtk::string> texts;
    qtk::vector<double> vals;
    tree->extractRules(texts, vals, info);
    ASSERT_EQ(texts.size(), 2u) << code;
    // The cut lies midway between 9, the last lo value, and 10, the first hi value. Both leaves
    // are pure, so no further rules appear although the depth limit is 5.
    EXPECT_EQ(texts[0], "(X<9.5) => lo") << code;
    EXPECT_EQ(texts[1], "(X>=9.5) => hi") << code;
    EXPECT_EQ(std::vector<double>(vals.begin(), vals.end()), (std::vector<double>{1.0, 1.0}));
    const std::vector<std::uint64_t> cm = tree->confusionCounts();
    // The matrix is flattened, with the right predictions on the diagonal: 30 lo and 30 hi.
    EXPECT_EQ(cm, (std::vector<std::uint64_t>{30, 0, 0, 30}));
  }
}

TEST(DTLearnGrow, CartNullsFollowTheLargerShare) {
  // X has nulls and no other attribute can stand in: null rows follow the
  // child with more than half of the prior-weighted non-null rows
  KIBDataContainer c("TrainingData", alloc());
  auto* x = dynamic_cast<ContinuousField<double>*>(c.createAppend(def(0, "X", 2, 3)));
  auto* t = dynamic_cast<CategoricalField<int>*>(c.createAppend(def(1, "Y", 0, 1, 1)));
  x->values().assign({1, 2, 3, 4, 5, 6, 7, 8, 0, 0});
  // Rows 8 and 9 are null; the zeros stored there are only placeholders that keep the column as
  // long as the target.
  x->nulls() = NullsIndexSet{8, 9};
  t->values().assign({0, 0, 0, 0, 0, 0, 1, 1, 0, 1});
  c.mapCategorical2Integer(1);
  DcFieldsInformation info;
  info.create(c);
  DT::DC_CR_TREE_ARGS a;
  a.isRegression = false;
  a.splitCriterion = 103;
  a.maxDepth = 1;
  a.minRecordsOfLeaf = 1;
  a.minRecordsOfParent = 2;
  a.numClasses = 2;
  a.numRecords = 10;
  std::unique_ptr<DecisionTreeCreateTreeModel> tree(DT::Learner::training(c, nullptr, a, info));
  ASSERT_TRUE(tree->root->hasChildren);
  // The split falls between 6 and 7, where the class changes. Child 0 has six of the eight
  // non-null rows, 75 percent and so more than half, and takes both nulls: 6 + 2 = 8.
  EXPECT_EQ(tree->root->children[0]->recordCount, 8u);  // six non-null rows and both null rows
  EXPECT_EQ(tree->root->children[1]->recordCount, 2u);
}

TEST(DTLearnPrune, CostComplexityOnRegressionTree) {
  // a step function plus one outlier: the outlier's split does not hold on held-out rows
  std::vector<double> X, Y, hx, hy;
  for (int i = 0; i < 40; ++i) {
    X.push_back(i);
    Y.push_back(i < 20 ? 1.0 : 5.0);
  }
  Y[7] = 9.0;
  // The rows run from 0.25 to 39.75 in steps of 0.5 and change value at 19.5, midway between the
  // training rows 19 and 20; the nearest are 19.25 and 19.75.
  for (int i = 0; i < 80; ++i) {
    hx.push_back(0.25 + 0.5 * i);
    hy.push_back(hx.back() < 19.5 ? 1.0 : 5.0);
  }
  auto c = makeContainer(X.data(), 40, 1, nullptr, Y.data());
  DcFieldsInformation info;
  info.create(*c);
  auto a = cartArgs(true, 0, 40);
  a.maxDepth = 6;
  a.splitThreshold = 1e-5;
  a.pruningMethod = 1;
  std::unique_ptr<DecisionTreeCreateTreeModel> t(DT::Learner::training(*c, nullptr, a, info));
  // Training leaves the tree unpruned even with pruningMethod set; the outlier's extra nodes are
  // still there until pruningTreeModel runs.
  const int before = t->nodeCount;
  EXPECT_GT(before, 3);
  auto h = makeContainer(hx.data(), 80, 1, nullptr, hy.data());
  DT::pruningTreeModel(a, *h, *t);
  EXPECT_EQ(t->nodeCount, 3);
  ASSERT_TRUE(t->root->hasChildren);
  // The right leaf holds only fives. The left one keeps the outlier in its training mean, (19 * 1
  // + 9) / 20 = 1.4, so it is not compared with 1.
  EXPECT_NEAR(t->root->children[1]->value, 5.0, 1e-12);
  // reduced-error pruning keeps a regression tree as it is
  auto c2 = makeContainer(X.data(), 40, 1, nullptr, Y.data());
  std::unique_ptr<DecisionTreeCreateTreeModel> t2(DT::Learner::training(*c2, nullptr, a, info));
  // Changed only after t2 was grown with the same arguments as the first tree, so both start with
  // the same node count and before serves for t2 too.
  a.pruningMethod = 0;
  DT::pruningTreeModel(a, *h, *t2);
  EXPECT_EQ(t2->nodeCount, before);
}

}  // namespace dt_learn_test

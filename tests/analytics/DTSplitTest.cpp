// CART, C4.5 and CHAID split searches on small fields: thresholds, empty
// records, category grouping, surrogates and null sentinels.
#include <cfloat>
#include <climits>
#include <functional>

#include <gtest/gtest.h>

#include "Classification/DecisionTree/DataContainer/impl/C45CHAIDSplitVisitor.h"
#include "Classification/DecisionTree/DataContainer/impl/CARTNullReplaceVisitor.h"
#include "Classification/DecisionTree/DataContainer/impl/CARTSplitVisitor.h"
#include "Classification/DecisionTree/DecisionTreeCreateTreeModel.h"
#include "Classification/DecisionTree/DecisionTreeSplitCriterion.h"
#include "services/kibDefines.h"

namespace dt_split_test {

using namespace ZFN_KIB;

namespace {
qtk::allocator& alloc() { return getGlobalKIBAllocator(); }

// The codes must fit the field class asked of add(): in these tests op 0 goes with
// CategoricalField, 1 with OrdinalField and 2 with ContinuousField, while dt 1 goes with int and 3
// with double.
FieldDefinition def(std::uint32_t id, int op, int dt) {
  FieldDefinition d;
  d.id = id;
  d.name = "F" + std::to_string(id);
  d.opType = op;
  d.dataType = dt;
  return d;
}

// The id is the container's size before the append, so fields are numbered 0, 1, 2 in the order
// added. F has to be the class createAppend builds for op and dt, because the cast result is
// dereferenced at once. The values given for rows in nulls are placeholders.
template <class F, class T>
F* add(KIBDataContainer& c, int op, int dt, std::vector<T> v, NullsIndexSet nulls = {}) {
  auto* f = dynamic_cast<F*>(c.createAppend(def(static_cast<std::uint32_t>(c.size()), op, dt)));
  f->values().assign(v.begin(), v.end());
  f->nulls() = nulls;
  return f;
}

// Visits field 0 of c with the visitor and returns its record.
DECISIONTREE_SPLIT_INFO visitFirst(KIBDataContainer& c, KIBDataContainerVisitor& v, SplitResults& results) {
  std::uint32_t p = 0;
  c.accept(&v, {{0, &p}}, 1);
  return results[0];
}

// Both at() and the reference cast throw when the record has no predicate or one of another type,
// so a wrong split ends the test instead of yielding a number.
double threshold(const DECISIONTREE_SPLIT_INFO& r) {
  return dynamic_cast<const DecisionTreeLessThanSimplePredicate&>(*r.predicates.at(0)).m_threshold;
}

// An empty text means fn threw no qtk::exception; find() on it then gives npos and the caller's
// EXPECT_NE fails.
std::string errorText(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const qtk::exception& e) {
    return kibExceptionText(e);
  }
  return "";
}
}  // namespace

TEST(DTSplitCart, ContinuousClassificationThresholds) {
  struct Case {
    std::vector<double> x;
    std::vector<int> y;
    NullsIndexSet nulls;
    bool empty;
    double thr;
  };
  // Thresholds are midpoints between neighbouring distinct values: classes 0,0,0,1 part between 2
  // and 3 at 2.5, classes 0,0,1,1 between 1 and 2 at 1.5. The other cases leave fewer than two
  // distinct non-null values, so there is nowhere to cut.
  const std::vector<Case> cases = {
      {{1, 1, 2, 3}, {0, 0, 0, 1}, {}, false, 2.5}, {{1, 1, 2, 3}, {0, 0, 1, 1}, {}, false, 1.5},
      {{3, 3, 3}, {0, 1, 0}, {}, true, 0},         // constant field
      {{0, 0, 0}, {0, 1, 0}, {0, 1, 2}, true, 0},  // all null
      {{5, 0, 0}, {0, 1, 0}, {1, 2}, true, 0},     // one non-null row
  };
  for (const Case& k : cases) {
    KIBDataContainer c("T", alloc());
    add<ContinuousField<double>, double>(c, 2, 3, k.x, k.nulls);
    SplitResults res(1);
    DecisionTreeGINIClassificationVisitor v({2, 2}, {0.5, 0.5}, k.y.data(), &res);
    auto r = visitFirst(c, v, res);
    if (k.empty) {
      EXPECT_EQ(r.score, -DBL_MAX);
      EXPECT_TRUE(r.predicates.empty());
    } else {
      EXPECT_EQ(threshold(r), k.thr);
      EXPECT_GT(r.score, 0.0);
    }
  }
  // integer neighbours whose sum leaves the 32-bit range: the exact midpoint
  KIBDataContainer c("T", alloc());
  // The sum is 4294966600, beyond INT_MAX, so the halves have to be added in a wider type to give
  // 2147483300.
  add<ContinuousField<int>, int>(c, 2, 1, {2147483000, 2147483600});
  std::vector<int> y{0, 1};
  SplitResults res(1);
  DecisionTreeGINIClassificationVisitor v({1, 1}, {0.5, 0.5}, y.data(), &res);
  EXPECT_EQ(threshold(visitFirst(c, v, res)), 2147483300.0);
}

TEST(DTSplitCart, RealValueEqualToSentinelIsNotNull) {
  // row 1 holds a real DBL_MAX (class 1); row 2 is null (class 0) and gets the sentinel
  KIBDataContainer c("T", alloc());
  // After the replacement rows 1 and 2 both hold DBL_MAX, so only the null set tells them apart. A
  // search that took the sentinel value itself for null would drop row 1 too and be left with one
  // row and no split.
  auto* f = add<ContinuousField<double>, double>(c, 2, 3, {1.0, DBL_MAX, 7.0}, {2});
  CARTNullReplaceVisitor nr;
  std::uint32_t p = 0;
  c.accept(&nr, {{0, &p}}, 1);
  EXPECT_EQ(f->values()[2], DBL_MAX);
  std::vector<int> y{0, 1, 0};
  SplitResults res(1);
  DecisionTreeGINIClassificationVisitor v({2, 1}, {0.5, 0.5}, y.data(), &res);
  auto r = visitFirst(c, v, res);
  ASSERT_EQ(r.predicates.size(), 2u);
  EXPECT_GT(r.score, 0.0);  // the real row's class 1 is counted, the null row's class 0 is not
  // the same for an integer field and INT_MAX
  KIBDataContainer d("T", alloc());
  add<ContinuousField<int>, int>(d, 2, 1, {1, INT_MAX, 0}, {2});
  d.accept(&nr, {{0, &p}}, 1);
  // Rows 0 and 1 have mean 5, hence 25 + 25 = 50. Counting the null row next to INT_MAX would give
  // 66.67 in total and 50 in the right child, a gain of only 16.67.
  std::vector<double> yr{0.0, 10.0, 0.0};
  SplitResults rr(1);
  DecisionTreeGINIRegressionVisitor<double> rv(3, yr.data(), &rr);
  auto q = visitFirst(d, rv, rr);
  EXPECT_DOUBLE_EQ(q.score, 50.0);  // rows {1, INT_MAX}: sum of squares 50, both children pure
}

TEST(DTSplitCart, RegressionSearches) {
  KIBDataContainer c("T", alloc());
  add<ContinuousField<double>, double>(c, 2, 3, {10, 20, 30, 40});
  // The mean is 3 and the sum of squares 16. Cutting between 20 and 30 leaves both children at
  // zero, so the score is the whole 16, not divided by the row count.
  std::vector<double> y{1, 1, 5, 5};
  SplitResults res(1);
  DecisionTreeGINIRegressionVisitor<double> v(4, y.data(), &res);
  auto r = visitFirst(c, v, res);
  EXPECT_EQ(threshold(r), 25.0);
  EXPECT_DOUBLE_EQ(r.score, 16.0);
  // categorical codes 0, 1, 2 with target means 7, 2, 9: searched in the order 1, 0, 2
  KIBDataContainer d("T", alloc());
  auto* f = add<CategoricalField<int>, int>(d, 0, 1, {0, 0, 1, 1, 2, 2});
  auto* vm = new ValueMapping<int>();
  for (int k = 0; k < 3; ++k) vm->add(k, k);
  f->setTransformation(vm);
  // The total sum of squares is 54. Cutting {1} from {0, 2} leaves 6, a gain of 48, against 27 for
  // {1, 0} from {2}. Cuts taken in plain code order could never put 0 and 2 together without 1.
  std::vector<int> yi{6, 8, 2, 2, 9, 9};
  SplitResults ri(1);
  DecisionTreeGINIRegressionVisitor<int> iv(6, yi.data(), &ri);
  auto g = visitFirst(d, iv, ri);
  ASSERT_EQ(g.predicates.size(), 2u);
  EXPECT_EQ(g.predicates[0]->test(1), 1);
  EXPECT_EQ(g.predicates[0]->test(0), 0);
  EXPECT_EQ(g.predicates[1]->test(0), 1);
  EXPECT_EQ(g.predicates[1]->test(2), 1);
}

TEST(DTSplitCart, CategoricalClassificationGroups) {
  // three classes, codes 0..3: exhaustive search; child 0 always holds the last present code
  KIBDataContainer c("T", alloc());
  auto* f = add<CategoricalField<int>, int>(c, 0, 1, {0, 0, 1, 1, 2, 2, 3, 3, -1});
  auto* vm = new ValueMapping<int>();
  for (int k = 0; k < 4; ++k) vm->add(k, k);
  f->setTransformation(vm);
  std::vector<int> y{0, 0, 1, 1, 2, 2, 0, 0, 1};
  SplitResults res(1);
  // The counts {4, 3, 2} cover all nine rows, including the last one, whose code -1 is not in the
  // mapping.
  DecisionTreeGINIClassificationVisitor v({4, 3, 2}, {1.0 / 3, 1.0 / 3, 1.0 / 3}, y.data(), &res);
  auto r = visitFirst(c, v, res);
  ASSERT_EQ(r.predicates.size(), 2u);
  EXPECT_EQ(r.predicates[0]->test(3), 1);
  EXPECT_EQ(r.predicates[0]->test(0), 1);  // codes 0 and 3 are both class 0
  // A predicate answers 1 for a match, 0 for no match and -1 for this code, so callers cannot
  // treat the result as a bool.
  EXPECT_EQ(r.predicates[1]->test(-1), -1);
  // eleven present codes: greedy search still gives two non-empty groups
  KIBDataContainer d("T", alloc());
  std::vector<int> codes, yy;
  for (int k = 0; k < 11; ++k)
    for (int m = 0; m < 3; ++m) {
      codes.push_back(k);
      // Each code gets one row of each class, so no grouping separates the classes better than
      // another. That is why the check below accepts two groups or none, but not a single one.
      yy.push_back((k + m) % 3);
    }
  auto* g = add<CategoricalField<int>, int>(d, 0, 1, codes);
  auto* vm2 = new ValueMapping<int>();
  for (int k = 0; k < 11; ++k) vm2->add(k, k);
  g->setTransformation(vm2);
  SplitResults r2(1);
  DecisionTreeGINIClassificationVisitor v2({11, 11, 11}, {1.0 / 3, 1.0 / 3, 1.0 / 3}, yy.data(), &r2);
  auto gr = visitFirst(d, v2, r2);
  EXPECT_EQ(gr.predicates.size() == 2 || gr.predicates.empty(), true);
  // ordinal and string fields are refused
  KIBDataContainer e("T", alloc());
  add<OrdinalField<int>, int>(e, 1, 1, {0, 1});
  EXPECT_NE(
      errorText([&] { visitFirst(e, v, res); }).find("GINI-CfVisitor: cannot support OrdinalField with int type."),
      std::string::npos);
}

TEST(DTSplitCart, SurrogatesReplaceAPrimaryWithNulls) {
  // primary field F0 has nulls and splits its rows cleanly; F1 (one row misplaced)
  // is the weaker split but a good surrogate and decides the null rows
  auto build = [](int useSurrogate, DecisionTreeCreateTreeModel*& out) {
    auto c = std::make_unique<KIBDataContainer>("T", alloc());
    // On its six non-null rows F0 separates the classes between 3 and 10. A cut of F1 between 6
    // and 50 agrees with it on five of them, all but row 2 with 52.
    add<ContinuousField<double>, double>(*c, 2, 3, {1, 2, 3, 0, 10, 11, 12, 0}, {3, 7});
    add<ContinuousField<double>, double>(*c, 2, 3, {5, 6, 52, 5.5, 50, 51, 54, 53});
    auto* t = add<CategoricalField<int>, int>(*c, 0, 1, {0, 0, 0, 0, 1, 1, 1, 1});
    t->getDefinition().target = 1;
    c->mapCategorical2Integer(1);
    DcFieldsInformation info;
    info.create(*c);
    DT::DC_CR_TREE_ARGS a;
    a.isRegression = false;
    a.splitCriterion = 103;
    // One level keeps the tree to the root's split, and the low record limits below let eight rows
    // be divided.
    a.maxDepth = 1;
    a.minRecordsOfLeaf = 1;
    a.minRecordsOfParent = 2;
    a.numClasses = 2;
    a.numRecords = 8;
    a.useSurrogate = useSurrogate;
    out = DT::Learner::training(*c, nullptr, a, info);
  };
  DecisionTreeCreateTreeModel* raw = nullptr;
  build(1, raw);
  // Ownership is taken before the second build overwrites raw. The container is gone once build
  // returns, so the checks read only the tree.
  std::unique_ptr<DecisionTreeCreateTreeModel> t(raw);
  ASSERT_TRUE(t->root->hasChildren);
  auto* s = dynamic_cast<DecisionTreeSurrogateCompoundPredicate*>(t->root->children[0]->predicate);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->members().size(), 2u);
  EXPECT_EQ(s->members()[0]->getFieldID(), 0);
  EXPECT_EQ(s->members()[1]->getFieldID(), 1);
  // the surrogate sent null row 3 (F1 = 5.5) left and null row 7 (F1 = 53) right: both children pure
  EXPECT_EQ(t->root->children[0]->recordCount, 4u);
  EXPECT_EQ(t->root->children[1]->recordCount, 4u);
  build(0, raw);
  std::unique_ptr<DecisionTreeCreateTreeModel> u(raw);
  EXPECT_NE(dynamic_cast<DecisionTreeLessThanSimplePredicate*>(u->root->children[0]->predicate), nullptr);
}

TEST(DTSplitCart, SurrogateMeasures) {
  // Sending every row to the larger side is already right for 30 of 40 rows, an error of 0.25. The
  // score becomes the share of that error removed: 0.9 gives (0.25 - 0.1) / 0.25 = 0.6, and 0.75
  // gives 0.
  RowList left(30), right(10);
  SplitResults r(3);
  r[0].score = 0.9;
  r[1].score = 0.75;
  DecisionTreeGINICriterion::adjustSurrogates(left, right, r);
  EXPECT_NEAR(r[0].score, 0.6, 1e-12);
  EXPECT_NEAR(r[1].score, 0.0, 1e-12);
  EXPECT_LT(r[2].score, 0.0);
  // nothing above the bound: the primary keeps its simple predicates
  DECISIONTREE_SPLIT_INFO best;
  genContinuousPredcate(0, 1.5, best);
  DecisionTreeGINICriterion::combineSplitInfo(best, r);
  // r[0] (0.6) is attached
  EXPECT_NE(dynamic_cast<DecisionTreeSurrogateCompoundPredicate*>(best.predicates[0].get()), nullptr);
  DECISIONTREE_SPLIT_INFO plain;
  genContinuousPredcate(0, 1.5, plain);
  SplitResults low(2);
  // Positive, yet too small to be attached: the bound lies above rounding noise, not at zero.
  low[0].score = 1e-15;
  DecisionTreeGINICriterion::combineSplitInfo(plain, low);
  EXPECT_NE(dynamic_cast<DecisionTreeLessThanSimplePredicate*>(plain.predicates[0].get()), nullptr);
  // helpers
  std::vector<std::uint32_t> totals{4, 6}, counts{4, 6};
  EXPECT_DOUBLE_EQ(calcSumProbability(std::vector<double>{0.3, 0.7}, totals, counts), 1.0);
  RowList rows{1, 2, 3};
  cartRemoveNullValues(rows, NullsIndexSet{});
  EXPECT_EQ(rows, (RowList{1, 2, 3}));
  // Entries are matched by row number, not by position in the list; position 2 would have removed
  // row 3.
  cartRemoveNullValues(rows, NullsIndexSet{2});
  EXPECT_EQ(rows, (RowList{1, 3}));
}

TEST(DTSplitMultiway, C45AndChaidEdgeCases) {
  KIBDataContainer c("T", alloc());
  // Codes 1 and 2 are mapped but absent and get no branch, so predicates[1] belongs to code 3.
  // Gain and split information are both one bit, which makes the ratio 1.
  auto* f = add<CategoricalField<int>, int>(c, 0, 1, {0, 3, 0, 3});
  auto* vm = new ValueMapping<int>();
  for (int k = 0; k < 4; ++k) vm->add(k, k);
  f->setTransformation(vm);
  std::vector<int> y{0, 1, 0, 1};
  SplitResults res(1);
  C45SplitVisitor v(1.0, 1.0, y.data(), {2, 2}, {0.5, 0.5}, &res);
  auto r = visitFirst(c, v, res);
  ASSERT_EQ(r.predicates.size(), 2u);  // codes 0 and 3 only
  EXPECT_EQ(r.predicates[1]->test(3), 1);
  EXPECT_NEAR(r.score, 1.0, 1e-6);
  KIBDataContainer d("T", alloc());
  add<ContinuousField<double>, double>(d, 2, 3, {1.0});
  EXPECT_NE(errorText([&] {
              visitFirst(d, v, res);
            }).find("C45SplitVisitor: cannot support ContinuousField with double type."),
            std::string::npos);
  // CHAID: one code present gives the empty record 2.0
  KIBDataContainer e("T", alloc());
  auto* g = add<CategoricalField<int>, int>(e, 0, 1, {1, 1, 1});
  auto* vm2 = new ValueMapping<int>();
  vm2->add(0, 0);
  vm2->add(1, 1);
  g->setTransformation(vm2);
  std::vector<int> y2{0, 1, 1};
  std::vector<std::uint32_t> counts{1, 2};
  SplitResults r2(1);
  CHAIDSplitVisitor cv(10, 0.05, y2.data(), &counts, &r2);
  auto q = visitFirst(e, cv, r2);
  EXPECT_EQ(q.score, 2.0);
  EXPECT_TRUE(q.predicates.empty());
  // A p-value cannot exceed 1, so 2.0 lies above any significance level and stops the split.
  EXPECT_TRUE(CHAIDCriterion(10, 1, 0.05, 0.05).isStopSplit(0.05, q.score));
  // The second cell gives (5 - 4)^2 / 4 = 0.25. The first would add about 1e8, so a cell with an
  // almost zero expected count must be left out.
  EXPECT_DOUBLE_EQ(CHAID::calcChiSquaredValue({1, 5}, {1e-8, 4}), 0.25);
}

}  // namespace dt_split_test

// Tree-learning data container: fields, slicing, value mapping,
// discretization, loading visitors, field information and data preparation.
#include <cfloat>
#include <climits>
#include <cmath>
#include <set>

#include <gtest/gtest.h>

#include "Classification/DecisionTree/DataContainer/KIBDataContainer.h"
#include "Classification/DecisionTree/DataContainer/impl/CARTNullReplaceVisitor.h"
#include "Classification/DecisionTree/DataContainer/impl/DataSliceVisitor.h"
#include "Classification/DecisionTree/DataContainer/impl/DiscreteVisitor.h"
#include "Classification/DecisionTree/DataContainer/impl/DupDataVisitor.h"
#include "Classification/DecisionTree/DecisionTreeCreateTreeModel.h"
#include "Classification/DecisionTree/Model/DcFieldsInformation.h"
#include "ServiceTestTables.h"
#include "services/kibDefines.h"

namespace dt_data_container_test {

using namespace ZFN_KIB;

namespace {
// The numeric codes used throughout: opType 0 gives a CategoricalField and 2 a ContinuousField;
// dataType 0 is string, 1 is int and 3 is double.
FieldDefinition def(std::uint32_t id, const std::string& name, int op, int dt) {
  FieldDefinition d;
  d.id = id;
  d.name = name;
  d.opType = op;
  d.dataType = dt;
  return d;
}

// F has to be the field class that the op and dt codes create, since the cast checks exactly that.
// Values and nulls are written straight into the field, bypassing the loading visitors, so each
// test fixes its rows by hand.
template <class F, class T>
F* addField(KIBDataContainer& c, std::uint32_t id, const std::string& name, int op, int dt, std::vector<T> v,
            std::set<std::uint32_t> nulls = {}) {
  auto* f = dynamic_cast<F*>(c.createAppend(def(id, name, op, dt)));
  EXPECT_NE(f, nullptr);
  f->values().assign(v.begin(), v.end());
  // A null row keeps a placeholder in v; only its index here marks it as null. The indexes count
  // rows from 0.
  f->nulls() = NullsIndexSet(nulls.begin(), nulls.end());
  return f;
}

// Returns the text of a qtk::exception, or an empty string when fn finishes. A find() on the
// result therefore fails if nothing was thrown, and comparing with "" asserts success. Exceptions
// of other types pass through and fail the test.
std::string errorText(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const qtk::exception& e) {
    return kibExceptionText(e);
  }
  return "";
}

qtk::allocator& alloc() { return getGlobalKIBAllocator(); }
}  // namespace

// Rows 1 and 3 leave the source for the target. Null indexes are row positions, so both sides must
// renumber them: of the source nulls 0, 3 and 4, row 0 stays 0 and row 4 becomes 2 once two
// earlier rows are gone, while row 3 becomes position 1 in the target.
TEST(DTDataContainer, SliceMovesRowsAndRenumbersNulls) {
  KIBDataContainer c("T", alloc());
  auto* f = addField<CategoricalField<std::string>, std::string>(c, 0, "S", 0, 0, {"a", "b", "c", "d", "e"}, {0, 3, 4});
  KIBDataContainer out("O", alloc());
  c.slice({1, 3}, &out, 1);
  EXPECT_EQ(std::vector<std::string>(f->values().begin(), f->values().end()),
            (std::vector<std::string>{"a", "c", "e"}));
  EXPECT_EQ(f->nulls(), (NullsIndexSet{0, 2}));
  auto* o = dynamic_cast<CategoricalField<std::string>*>(out.field(0));
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(std::vector<std::string>(o->values().begin(), o->values().end()), (std::vector<std::string>{"b", "d"}));
  EXPECT_EQ(o->nulls(), (NullsIndexSet{1}));
  // empty row list: nothing moves, the target gets the fields without values
  KIBDataContainer out2("O2", alloc());
  c.slice({}, &out2, 1);
  EXPECT_EQ(f->size(), 3u);
  ASSERT_EQ(out2.size(), 1u);
  EXPECT_EQ(out2.field(0)->size(), 0u);
}

// Column A is half of column B in each row, so a row misplaced in one column but not in the other
// breaks the ratio. That makes the check meaningful when the columns are sliced with a thread
// count of 4.
TEST(DTDataContainer, ParallelSliceKeepsRowsAligned) {
  KIBDataContainer c("T", alloc());
  std::vector<double> a(1000);
  std::vector<int> b(1000);
  for (int i = 0; i < 1000; ++i) {
    a[static_cast<std::size_t>(i)] = i * 0.5;
    b[static_cast<std::size_t>(i)] = i;
  }
  addField<ContinuousField<double>, double>(c, 0, "A", 2, 3, a, {7, 8});
  addField<ContinuousField<int>, int>(c, 1, "B", 2, 1, b);
  RowList rows;
  for (std::uint32_t r = 0; r < 1000; r += 3) rows.push_back(r);
  KIBDataContainer out("O", alloc());
  c.slice(rows, &out, 4);
  auto* oa = dynamic_cast<ContinuousField<double>*>(out.field(0));
  auto* ob = dynamic_cast<ContinuousField<int>*>(out.field(1));
  ASSERT_EQ(oa->size(), rows.size());
  for (std::size_t k = 0; k < rows.size(); ++k) EXPECT_EQ(oa->values()[k], ob->values()[k] * 0.5);
  // Rows 7 and 8 are not multiples of 3, so neither null moves to the target.
  EXPECT_EQ(oa->nulls(), (NullsIndexSet{}));
  auto* ra = dynamic_cast<ContinuousField<double>*>(c.field(0));
  EXPECT_EQ(ra->nulls(), (NullsIndexSet{4, 5}));  // rows 7 and 8 keep positions 7-3 and 8-3
}

TEST(DTDataContainer, CloneRegistryAndAccess) {
  KIBDataContainer c("T", alloc());
  // A pair of type codes without a creator yields null and appends nothing, which the unchanged
  // size confirms.
  EXPECT_EQ(c.createAppend(def(0, "X", FieldTypes::ORDINAL, FieldTypes::DOUBLE)), nullptr);
  EXPECT_EQ(c.size(), 0u);
  // Registering a creator for this pair must not change what the next append yields: still a
  // ContinuousField<int>.
  c.registerCreateFun(FieldTypes::CONTINUOUS, FieldTypes::INTEGER, createDoubleContinuousField);
  EXPECT_NE(dynamic_cast<ContinuousField<int>*>(c.createAppend(def(4, "I", 2, 1))), nullptr);
  auto* d = addField<ContinuousField<double>, double>(c, 4, "D", 2, 3, {1, 2, 3, 4, 5, 6}, {2, 5});
  d->setTransformation(new DiscretizationInfo({1.5}));
  // Both fields carry id 4, and the lookup by id returns the first of them. An id nobody has gives
  // null.
  EXPECT_EQ(c.getFieldByID(4), c.field(0));
  EXPECT_EQ(c.getFieldByID(9), nullptr);
  // The container holds positions 0 and 1, so position 2 is out of range and swap returns null.
  EXPECT_EQ(c.swap(2, nullptr), nullptr);
  // The clone drops the values but keeps the null indexes and the transformation. It thus has size
  // 0 while its null set still names rows 2 and 5; code that refills it must not take those
  // indexes for its own rows. The single cut 1.5 makes two intervals, hence the distinct count of
  // 2.
  std::unique_ptr<FieldBase> clone(d->cloneWithOutData());
  EXPECT_EQ(clone->size(), 0u);
  EXPECT_EQ(*clone->getNullsIndexSet(), (NullsIndexSet{2, 5}));
  ASSERT_NE(clone->getTransformation(), nullptr);
  EXPECT_EQ(getDistinct(clone->getTransformation()), 2u);
  // a visitor that is not a container visitor
  DummyVisitor dummy;
  EXPECT_NE(errorText([&] { d->accept(&dummy, nullptr); }).find("Fail create visitor."), std::string::npos);
}

// Codes follow first appearance, so b, a, c become 0, 1, 2. The JSON instead lists the original
// values in sorted order, a, b, c, with the codes alongside as 1, 0, 2; the two arrays must be
// read in parallel.
TEST(DTDataContainer, ValueMappingCodesInOrderOfFirstAppearance) {
  KIBDataContainer c("T", alloc());
  addField<CategoricalField<std::string>, std::string>(c, 0, "S", 0, 0, {"b", "a", "b", "c"});
  addField<CategoricalField<int>, int>(c, 1, "I", 0, 1, {7, 3, 0, 7}, {2});
  addField<ContinuousField<double>, double>(c, 2, "X", 2, 3, {1, 2, 3, 4});
  c.mapCategorical2Integer(2);
  auto* s = dynamic_cast<CategoricalField<int>*>(c.field(0));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->getDefinition().name, "SDerived");
  EXPECT_EQ(std::vector<int>(s->values().begin(), s->values().end()), (std::vector<int>{0, 1, 0, 2}));
  // The derived field replaces the original at its position and keeps the original reachable
  // through its link.
  ASSERT_NE(dynamic_cast<CategoricalField<std::string>*>(s->getLinkedField()), nullptr);
  Json::Value j;
  s->getTransformation()->jsonSerialize(false, 0, j);
  EXPECT_EQ(j["OriginValues"][0].asString(), "a");
  EXPECT_EQ(j["OriginValues"][2].asString(), "c");
  EXPECT_EQ(j["DerivedValues"][0].asInt(), 1);
  EXPECT_EQ(j["DerivedValues"][1].asInt(), 0);
  EXPECT_FALSE(j.isMember("MapMissingTo"));
  std::string out;
  // Only codes 0 to 2 exist, so code 3 gives the fallback text and no error.
  s->getTransformation()->get(3, out);
  EXPECT_EQ(out, "UnKnown");
  auto* i = dynamic_cast<CategoricalField<int>*>(c.field(1));
  // The null in row 2 takes code 2, one past the codes of 7 and 3. It is not counted as a distinct
  // value, so the count stays 2, equal to the null's code.
  EXPECT_EQ(std::vector<int>(i->values().begin(), i->values().end()), (std::vector<int>{0, 1, 2, 0}));
  EXPECT_EQ(getDistinct(i->getTransformation()), 2u);
  EXPECT_EQ(i->nulls(), (NullsIndexSet{2}));
  EXPECT_EQ(c.field(2)->getLinkedField(), nullptr);
  // unequal arrays are refused
  ValueMapping<int> m;
  Json::Value bad;
  bad["OriginValues"].append(1);
  bad["OriginValues"].append(2);
  bad["OriginValues"].append(3);
  bad["DerivedValues"].append(0);
  bad["DerivedValues"].append(1);
  EXPECT_FALSE(m.jsonDeserialize(bad));
}

TEST(DTDataContainer, FieldsInformationFromMappedContainer) {
  KIBDataContainer c("T", alloc());
  addField<CategoricalField<std::string>, std::string>(c, 0, "COL", 0, 0, {"b", "a", "b", ""}, {3});
  auto* x = addField<ContinuousField<double>, double>(c, 1, "X", 2, 3, {1, 2, 5, 6});
  addField<ContinuousField<double>, double>(c, 2, "Y", 2, 3, {1, 2, 5, 6});
  c.mapCategorical2Integer(1);
  (void)x;
  EqualFrequencyVisitor v({10, 2, 10}, alloc());
  std::vector<std::uint32_t> pos{1};
  c.accept(&v, {KIBDataContainer::Pair(1, &pos[0])}, 1);
  FieldBase* src = c.field(1);
  // Brings the discretized field into the arrangement that the categorical mapping leaves: derived
  // field in the container, original behind it. The link is released first, because otherwise the
  // two fields would link to each other when r takes src.
  FieldBase* r = src->releaseLinkedField();
  r->setLinkedField(src);
  c.swap(1, r);
  DcFieldsInformation info;
  info.create(c);
  EXPECT_EQ(info.getFieldName(0), "COL");
  EXPECT_FALSE(info.isContinuous(0));
  ASSERT_NE(info.getFieldValues(0), nullptr);
  const auto* values = info.getFieldValues(0);
  // The list is ordered by code, so b comes before a, and an index into it is the code itself. The
  // null row's empty placeholder does not appear.
  EXPECT_EQ(std::vector<std::string>(values->begin(), values->end()), (std::vector<std::string>{"b", "a"}));
  // The pair tells whether the field has nulls and which code stands for them: 2 here, one past
  // the codes of b and a.
  EXPECT_EQ(info.getNullIndicator(0), (std::pair<bool, std::int32_t>(true, 2)));
  EXPECT_TRUE(info.isContinuous(1));
  EXPECT_EQ(info.getFieldName(1), "X");
  // For a discretized field the values are its cut points: one cut for X, which makes two
  // intervals and puts the null code at 2.
  EXPECT_EQ(info.getFieldValues(1)->size(), 1u);
  EXPECT_EQ(info.getNullIndicator(1).second, 2);
  EXPECT_TRUE(info.isContinuous(2));
  EXPECT_EQ(info.getFieldValues(2), nullptr);
  EXPECT_EQ(info.getNullIndicator(2), (std::pair<bool, std::int32_t>(false, 2)));
  // Code -1 has a text of its own, and a position beyond the fields answers with (false, -1).
  EXPECT_EQ(info.getFieldValue(0, -1), "$Unknown$");
  EXPECT_EQ(info.getNullIndicator(7), (std::pair<bool, std::int32_t>(false, -1)));
}

TEST(DTDataContainer, EqualFrequencyCuts) {
  struct Case {
    std::vector<double> v;
    unsigned bins;
    std::vector<double> cuts;
  };
  // A cut lies midway between two neighbouring different values. For 1, 2, 3, 4 in two bins the
  // border falls between 2 and 3, giving 2.5. For 1, 1, 1, 2 an even split would fall inside the
  // run of ones, so the border moves to the end of the run, giving 1.5.
  const std::vector<Case> cases = {
      {{1, 2, 3, 4}, 2, {2.5}},
      {{1, 1, 1, 2}, 2, {1.5}},
      {{5, 1, 9}, 10, {1}},    // fewer values than bins: the value at position 1
      {{}, 10, {}},            // no non-null value: no cut point at all
      {{3, 3, 3, 3}, 2, {3}},  // no border survives: the middle value
  };
  for (const Case& k : cases) EXPECT_EQ(equalFrequencyCuts(k.v.data(), k.v.size(), k.bins, alloc()), k.cuts);
}

TEST(DTDataContainer, DiscretizationCodesAndNulls) {
  KIBDataContainer c("T", alloc());
  addField<ContinuousField<double>, double>(c, 0, "X", 2, 3, {0.5, 1.5, 3, 4, 9, 0}, {5});
  addField<ContinuousField<double>, double>(c, 1, "E", 2, 3, {0, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5});
  addField<CategoricalField<int>, int>(c, 2, "L", 0, 1, {0, 0, 1, 1, 1, 0});
  // The mapping has to come before the visitor is created: it turns L into the coded label
  // LDerived, the name used in the bin key below.
  c.mapCategorical2Integer(1);
  // equal frequency with hand-set cut points through the visitor on known data
  int type = 1, b0 = 3, b1 = 10, b2 = 10;
  // The map holds pointers, so the later change of type is seen through the same args without
  // rebuilding them.
  std::map<std::string, int*> args{
      {"DISCRETIZATION_TYPE", &type}, {"X_BIN_", &b0}, {"E_BIN_", &b1}, {"LDerived_BIN_", &b2}};
  std::unique_ptr<DummyVisitor> v(createDiscreteVisitor(&c, args, alloc()));
  c.discretization(v.get(), 2);
  auto* x = dynamic_cast<OrdinalField<int>*>(c.field(0));
  ASSERT_NE(x, nullptr);
  auto* info = dynamic_cast<const DiscretizationInfo*>(x->getTransformation());
  ASSERT_NE(info, nullptr);
  // five values 0.5 1.5 3 4 9 in 3 bins (2, 2, 1): cuts 2.25 and 6.5
  EXPECT_EQ(info->cuts(), (std::vector<double>{2.25, 6.5}));
  // The null row holds a placeholder 0 that takes no part in the cuts; it gets code 3, one past
  // the intervals 0 to 2. The cuts are the midpoints (1.5 + 3) / 2 and (4 + 9) / 2.
  EXPECT_EQ(std::vector<int>(x->values().begin(), x->values().end()), (std::vector<int>{0, 0, 1, 1, 2, 3}));
  EXPECT_EQ(x->nulls(), (NullsIndexSet{5}));
  EXPECT_EQ(getDistinct(info), 3u);
  // an all-null field gets no cut point and no crash
  auto* e = dynamic_cast<OrdinalField<int>*>(c.field(1));
  ASSERT_NE(e, nullptr);
  // Without cut points the count is 0, not 1, and the JSON below leaves out its type entry.
  // Readers have to accept such a field.
  EXPECT_EQ(getDistinct(e->getTransformation()), 0u);
  Json::Value j;
  e->getTransformation()->jsonSerialize(true, 1, j);
  EXPECT_FALSE(j.isMember("TransformationType"));
  type = 2;
  EXPECT_NE(errorText([&] { createDiscreteVisitor(&c, args, alloc()); }).find("Invalid Discretization type."),
            std::string::npos);
}

TEST(DTDataContainer, MdlpSingleClassAndContinuousLabel) {
  KIBDataContainer c("T", alloc());
  addField<ContinuousField<int>, int>(c, 0, "X", 2, 1, {8, 3, 5});
  addField<CategoricalField<int>, int>(c, 1, "L", 0, 1, {1, 1, 1});
  c.mapCategorical2Integer(1);
  int type = 0;
  std::map<std::string, int*> args{{"DISCRETIZATION_TYPE", &type}};
  std::unique_ptr<DummyVisitor> v(createDiscreteVisitor(&c, args, alloc()));
  c.discretization(v.get(), 1);
  auto* info = dynamic_cast<const DiscretizationInfo*>(c.field(0)->getTransformation());
  ASSERT_NE(info, nullptr);
  // With a single class no cut can separate labels, yet the field still gets one: 4.0, the
  // midpoint of 3 and 5 in the sorted values 3, 5, 8.
  EXPECT_EQ(info->cuts(), (std::vector<double>{4.0}));
  KIBDataContainer d("T", alloc());
  addField<ContinuousField<double>, double>(d, 0, "Y", 2, 3, {1, 2});
  // The only field is continuous, so there is no categorical label to work with, and the error
  // comes from creating the visitor, before any discretization.
  EXPECT_NE(errorText([&] { createDiscreteVisitor(&d, args, alloc()); }).find("Empty field"), std::string::npos);
}

TEST(DTDataContainer, LoadingVisitors) {
  using kibtest::Cell;
  auto t = kibtest::makeTable("D", {{"A", 73, {Cell(1), Cell(2), Cell(), Cell(4), Cell(5), Cell(6)}},
                                    {"B", 83, {Cell("x"), Cell("y"), Cell(), Cell("z"), Cell("w"), Cell("v")}}});
  KIBDataContainer c("T", alloc());
  c.createAppend(def(0, "A", 2, 1));
  c.createAppend(def(1, "B", 0, 0));
  // Rows are loaded in list order: table row 5 gives 6, then row 2, a null, gives the placeholder
  // 0. The null index is 1, the position in the list, not the table row.
  std::vector<std::uint64_t> list{5, 2};
  DupDataNullCheckVisitor v(t.get(), list.data(), list.data() + 2);
  int k0 = 0, k1 = 1;
  // The pairs carry addresses only, so k0 and k1 have to outlive the accept call.
  c.accept(&v, {{0, &k0}, {1, &k1}}, 2);
  auto* a = dynamic_cast<ContinuousField<int>*>(c.field(0));
  EXPECT_EQ(std::vector<int>(a->values().begin(), a->values().end()), (std::vector<int>{6, 0}));
  EXPECT_EQ(a->nulls(), (NullsIndexSet{1}));
  KIBDataContainer d("T", alloc());
  d.createAppend(def(0, "A", 2, 1));
  // This visitor loads all six rows but does not record nulls, although row 2 is null. Use the
  // null-checking one when nulls matter.
  DupDataVisitor plain(t.get());
  d.accept(&plain, {{0, &k0}}, 1);
  EXPECT_EQ(d.field(0)->size(), 6u);
  EXPECT_FALSE(d.field(0)->hasNulls());
  KIBDataContainer e("T", alloc());
  e.createAppend(def(0, "A", 2, 1));
  // Null list bounds mean the whole table, so here the null index 2 is the table row.
  DupDataNullCheckVisitor whole(t.get(), nullptr, nullptr, 10, 10);
  e.accept(&whole, {{0, &k0}}, 1);
  EXPECT_EQ(e.field(0)->size(), 6u);
  EXPECT_EQ(*e.field(0)->getNullsIndexSet(), (NullsIndexSet{2}));
  // slicing into a target without a field at the position
  KIBDataContainer small("S", alloc());
  RowList rows{0};
  DataSliceVisitor sv(&small, &rows);
  std::uint32_t p3 = 3;
  EXPECT_NE(errorText([&] { sv.visit(a, &p3); }).find("Cannot get the field, where position = 3"), std::string::npos);
}

TEST(DTDataContainer, RandomRowsAndHeldOutSplit) {
  RowList a, b, c;
  calcRandomRows(5, 10, 10, a);
  // Sorting and comparing with 0 to 9 shows that the draw is a permutation, with no row repeated
  // or missing.
  RowList sorted = a;
  std::sort(sorted.begin(), sorted.end());
  for (std::uint32_t i = 0; i < 10; ++i) EXPECT_EQ(sorted[i], i);
  calcRandomRows(4, 10, 10, b);  // seeding sets the lowest bit: 4 and 5 agree
  EXPECT_EQ(a, b);
  // Asking for 11 of 10 rows yields an empty list, not a shorter draw.
  calcRandomRows(5, 11, 10, c);
  EXPECT_TRUE(c.empty());
  KIBDataContainer d("T", alloc());
  addField<ContinuousField<double>, double>(d, 0, "X", 2, 3, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  // The fraction is the part held out: 0.3 of 10 rows gives 3, and the source shrinks to 7. The
  // caller owns the returned container.
  std::unique_ptr<KIBDataContainer> held(splitKIBDataContainer(3, 1.0 - 0.7, &d));
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->rowCount(), 3u);
  EXPECT_EQ(d.rowCount(), 7u);
  KIBDataContainer e("T", alloc());
  addField<ContinuousField<double>, double>(e, 0, "X", 2, 3, {0, 1, 2});
  // A tenth of 3 rows is less than one row, so there is nothing to hold out and the result is
  // null. The negative fraction below ends the same way.
  EXPECT_EQ(splitKIBDataContainer(3, 1.0 - 0.9, &e), nullptr);
  EXPECT_EQ(splitKIBDataContainer(3, 1.0 - 1.01, &e), nullptr);
}

TEST(DTDataContainer, RemoveInvalidFields) {
  KIBDataContainer c("T", alloc());
  addField<ContinuousField<int>, int>(c, 0, "I1", 2, 1, {5, 5, 0, 5}, {2});
  addField<ContinuousField<int>, int>(c, 1, "I2", 2, 1, {5, 6, 6, 6});
  addField<ContinuousField<double>, double>(c, 2, "D1", 2, 3, {1.0, 1.0 + 1e-11, 1.0, 1.0});
  addField<ContinuousField<double>, double>(c, 3, "D2", 2, 3, {1.0, 1.0 + 1e-9, 1.0, 1.0});
  addField<CategoricalField<int>, int>(c, 4, "C1", 0, 1, {3, 3, 0, 3}, {2});
  addField<ContinuousField<double>, double>(c, 5, "FLAG", 2, 3, {1, 2, 3, 4});
  addField<CategoricalField<int>, int>(c, 6, "L", 0, 1, {0, 1, 0, 1});
  c.mapCategorical2Integer(1);
  // One flag per feature, with none for the label at the end. I1 and C1 are constant once their
  // null row is ignored; D1 varies by 1e-11, which counts as constant, while the 1e-9 of D2 does
  // not. FLAG varies but goes because its flag is 1.
  DT::removeInvalidFields(c, {0, 0, 0, 0, 0, 1});
  std::vector<std::string> names;
  for (std::size_t i = 0; i < c.size(); ++i) names.push_back(c.field(i)->getDefinition().name);
  EXPECT_EQ(names, (std::vector<std::string>{"I2", "D2", "LDerived"}));
}

TEST(DTDataContainer, CartNullSentinels) {
  KIBDataContainer c("T", alloc());
  auto* d = addField<ContinuousField<double>, double>(c, 0, "D", 2, 3, {3.5, 0, -1}, {1});
  auto* i = addField<ContinuousField<int>, int>(c, 1, "I", 2, 1, {0, 4}, {0});
  auto* k = addField<CategoricalField<int>, int>(c, 2, "K", 0, 1, {2, 1}, {1});
  addField<CategoricalField<std::string>, std::string>(c, 3, "S", 0, 0, {"a"});
  CARTNullReplaceVisitor v;
  // All pairs can share one argument, as the first member of a pair already picks the field.
  std::uint32_t p = 0;
  c.accept(&v, {{0, &p}, {1, &p}, {2, &p}}, 1);
  // Nulls become the largest value of a continuous type, or -1 for a categorical code, which real
  // codes starting at 0 cannot equal. The null indexes stay, so the rows can still be recognised.
  EXPECT_EQ(d->values()[1], DBL_MAX);
  EXPECT_EQ(d->nulls(), (NullsIndexSet{1}));
  EXPECT_EQ(i->values()[0], INT_MAX);
  EXPECT_EQ(k->values()[1], -1);
  EXPECT_NE(errorText([&] {
              c.accept(&v, {{3, &p}}, 1);
            }).find("CART-Null-Visitor: cannot support CategoricalField with string type."),
            std::string::npos);
}

// Six fields succeed and the seventh, a string field, throws. An exception that escaped a worker
// thread would terminate the process, so accept has to carry it back to the calling thread.
TEST(DTDataContainer, ParallelVisitErrorReachesTheCaller) {
  KIBDataContainer c("T", alloc());
  for (int i = 0; i < 6; ++i)
    addField<ContinuousField<double>, double>(c, static_cast<std::uint32_t>(i), "D", 2, 3, {1, 2});
  addField<CategoricalField<std::string>, std::string>(c, 6, "S", 0, 0, {"a", "b"});
  CARTNullReplaceVisitor v;
  // Sized up front, so the addresses stored in pairs stay valid.
  std::vector<std::uint32_t> pos(7);
  std::vector<KIBDataContainer::Pair> pairs;
  for (std::uint32_t i = 0; i < 7; ++i) {
    pos[i] = i;
    pairs.emplace_back(i, &pos[i]);
  }
  EXPECT_NE(errorText([&] { c.accept(&v, pairs, 16); }).find("CART-Null-Visitor"), std::string::npos);
  // Without the string field the same call succeeds, also with more threads requested than pairs;
  // an empty pair list does nothing.
  pairs.pop_back();
  EXPECT_EQ(errorText([&] { c.accept(&v, pairs, 16); }), "");
  EXPECT_EQ(errorText([&] { c.accept(&v, {}, 4); }), "");
}

TEST(DTDataContainer, TransformationJsonRoundTrips) {
  // The cuts are given out of order on purpose: after the round trip they must be ascending.
  DiscretizationInfo d({4.0, 1.5});
  Json::Value j;
  d.jsonSerialize(true, 3, j);
  EXPECT_EQ(j["TransformationType"].asString(), "Discretize");
  EXPECT_EQ(j["MapMissingTo"].asUInt(), 3u);
  DiscretizationInfo back;
  EXPECT_TRUE(back.jsonDeserialize(j));
  EXPECT_EQ(back.cuts(), (std::vector<double>{1.5, 4.0}));
  EXPECT_EQ(back.regionOf(1.5), 1);  // a value equal to a cut point takes the upper interval
  EXPECT_EQ(back.regionOf(0.0), 0);
  EXPECT_EQ(back.regionOf(9.0), 2);
  std::string s;
  // Index 2 is a valid interval for regionOf but lies past the two cut points, so get returns the
  // fallback text.
  back.get(2, s);
  EXPECT_EQ(s, "UnKnown");
  Json::Value empty;
  empty["Intervals"] = Json::Value(Json::arrayValue);
  // An empty interval list is refused and leaves the earlier cuts in place.
  EXPECT_FALSE(back.jsonDeserialize(empty));
  EXPECT_EQ(back.cuts().size(), 2u);
  ValueMapping<std::string> m;
  m.add("b", 0);
  m.add("a", 1);
  Json::Value mj;
  m.jsonSerialize(true, 2, mj);
  EXPECT_EQ(mj["OriginDataType"].asString(), "String");
  EXPECT_EQ(mj["DerivedDataType"].asString(), "Integer");
  EXPECT_EQ(mj["MapMissingTo"].asUInt(), 2u);
  ValueMapping<std::string> m2;
  EXPECT_TRUE(m2.jsonDeserialize(mj));
  EXPECT_EQ(m2.codeOf("a"), 1);
  // A value that was never added has code -1, which no added value has here.
  EXPECT_EQ(m2.codeOf("zz"), -1);
  EXPECT_EQ(m2.getDistinct(), 2u);
  std::unique_ptr<TransformationBase> c(m2.clone());
  std::string out;
  c->get(0, out);
  EXPECT_EQ(out, "b");
  // Type 7 is neither a discretization nor a value mapping, so the free getDistinct raises an
  // error instead of returning a count.
  TransformationBase other(7);
  EXPECT_NE(errorText([&] { getDistinct(&other); }).find("Invalid transformation type."), std::string::npos);
}

}  // namespace dt_data_container_test

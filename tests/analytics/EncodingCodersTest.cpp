// Column coding: growable arrays, cut-point regions, attribute coders, column
// handles, conversion visitors and transform.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ErrorOf.h"
#include "Utilities/ColumnEncoding/Attri2Int.h"
#include "Utilities/ColumnEncoding/ColsInfoHandle.h"
#include "Utilities/ColumnEncoding/ConvVisitor.h"
#include "ServiceTestTables.h"
#include "Utilities/PMML/Pmml.h"
#include "services/kibDefines.h"

namespace encoding_coders_test {

using namespace kibtest;
using namespace ZFN_KIB;

namespace {
constexpr int kInternal = 73001060, kUnsupported = 73001030, kParamInvalid = 73001401, kParamCont = 73001402,
              kParamCat = 73001403;

qtk::allocator& alloc() { return getGlobalKIBAllocator(); }

std::vector<unsigned> codesOf(_Attri2IntBase* c) {
  std::vector<unsigned> v;
  for (unsigned i = 0; i < c->size(); ++i) v.push_back(c->get(i));
  return v;
}
std::vector<std::uint32_t> nullsOf(_Attri2IntBase* c) {
  if (!c->getNullIndexSet()) return {};
  return {c->getNullIndexSet()->begin(), c->getNullIndexSet()->end()};
}
qtk::string qs(const char* s) { return qtk::string(std::string_view(s)); }
}  // namespace

// ---- arrays and regions ------------------------------------------------------

TEST(EncodingArrays, PushBackDoublesCapacityAndCopiesOwnElement) {
  auto h = makeSimpleVectorMem<int>(alloc());
  EXPECT_EQ(h->reference_count(), 1);
  std::vector<std::size_t> caps;
  for (int i = 0; i < 5; ++i) {
    h->push_back(10 + i);
    caps.push_back(h->capacity());
  }
  EXPECT_EQ(caps, (std::vector<std::size_t>{1, 2, 4, 4, 8}));
  auto g = makeSimpleVectorMem<int>(alloc());
  g->push_back(7);
  g->push_back(8);  // full at 2
  g->push_back((*g)[0]);
  ASSERT_EQ(g->size(), 3u);
  EXPECT_EQ((*g)[2], 7);
}

TEST(EncodingArrays, RegionLookup) {
  qtk::vector<double> cuts{3, 1, 2};
  SimpleIntervals<double> r(cuts, alloc());
  EXPECT_EQ(r.cuts()[0], 1);
  EXPECT_EQ(r.cuts()[2], 3);
  const std::vector<std::pair<double, std::uint64_t>> cases{{0.5, 0}, {1, 1},     {1.5, 1},         {2, 2},
                                                            {3, 3},   {1e300, 3}, {std::nan(""), 3}};
  for (auto [v, want] : cases) EXPECT_EQ(r.getRegionNum(v), want) << v;

  SimpleIntervals<double> one(qtk::vector<double>{4.0}, alloc());
  EXPECT_EQ(one.getRegionNum(3.9), 0u);
  EXPECT_EQ(one.getRegionNum(4.0), 1u);
  EXPECT_EQ(one.getRegionNum(9.0), 1u);

  SimpleIntervals<double> dup(qtk::vector<double>{1, 2, 2, 3}, alloc());
  EXPECT_EQ(dup.getRegionNum(2), 2u);
  EXPECT_EQ(dup.getRegionNum(2.5), 3u);
  // expected: numpy 1.24 np.digitize(v, [1,2,3], right=False) for distinct cuts
  SimpleIntervals<double> d(qtk::vector<double>{1, 2, 3}, alloc());
  const double xs[] = {-1, 1, 1.2, 2, 2.9, 3, 7};
  const std::uint64_t np[] = {0, 1, 1, 2, 2, 3, 3};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(d.getRegionNum(xs[i]), np[i]);

  SimpleIntervals<double> copy(alloc());
  copy = d;
  copy = copy;
  EXPECT_EQ(copy.size(), 3u);
}

// ---- coders ------------------------------------------------------------------

TEST(EncodingCoders, IntegerCoderLearnsInOrderAndRoundTripsJson) {
  auto t = makeTable("D", {{"X", 73, {7, -2, 7, 5}}});
  Attri2IntRep rep(alloc());
  auto* c = static_cast<DisAttri2Int<int>*>(rep.create(0, DISCRETE_INT, qs("X")));
  ConvVisitorUseMap v(t.get());
  c->acceptConvertor(&v);
  // expected: pandas.factorize([7, -2, 7, 5]) -> codes [0, 1, 0, 2]
  EXPECT_EQ(codesOf(c), (std::vector<unsigned>{0, 1, 0, 2}));
  EXPECT_TRUE(c->isConverted());
  EXPECT_EQ(c->getNumDistinct(), 3u);
  qtk::string s;
  EXPECT_TRUE(c->getAttriFromInt(1, s));
  EXPECT_EQ(s, qs("-2"));
  EXPECT_EQ(errorOf([&] { c->getAttriFromInt(9, s); }) != 0, true);

  KIB_Json::Value j;
  c->serialize(j);
  KIB_Json::StreamWriterBuilder b;
  b["indentation"] = "";
  EXPECT_EQ(KIB_Json::writeString(b, j), R"({"AttriType":1,"AttributeName":"X","OriginData2DesData":[-2,1,5,2,7,0]})");

  DisAttri2Int<int> back(0, "X", DISCRETE_INT, alloc());
  ASSERT_TRUE(back.deserialize(j));
  EXPECT_EQ(back.valueToCode().at(7), 0u);
  EXPECT_EQ(back.valueToCode().at(-2), 1u);
  EXPECT_EQ(back.valueToCode().at(5), 2u);
}

TEST(EncodingCoders, CategoricalJsonReadingRules) {
  DisAttri2Int<int> c(0, "X", DISCRETE_INT, alloc());
  KIB_Json::Value odd;
  for (int v : {1, 0, 2}) odd["OriginData2DesData"].append(v);
  EXPECT_FALSE(c.deserialize(odd));
  EXPECT_TRUE(c.valueToCode().empty());
  KIB_Json::Value missing(KIB_Json::objectValue);
  EXPECT_FALSE(c.deserialize(missing));
  KIB_Json::Value wrong;
  wrong["OriginData2DesData"].append("a");
  wrong["OriginData2DesData"].append(0);
  EXPECT_FALSE(c.deserialize(wrong));  // a string where an integer belongs: refused, nothing read
  EXPECT_TRUE(c.valueToCode().empty());
  KIB_Json::Value rep;
  for (int v : {4, 0, 4, 9}) rep["OriginData2DesData"].append(v);
  EXPECT_TRUE(c.deserialize(rep));
  EXPECT_EQ(c.valueToCode().size(), 1u);
  EXPECT_EQ(c.valueToCode().at(4), 0u);

  // An empty coder writes no pair list.
  DisAttri2Int<qtk::string> e(0, "S", DISCRETE_STRING, alloc());
  KIB_Json::Value j;
  e.serialize(j);
  EXPECT_FALSE(j.isMember("OriginData2DesData"));
}

TEST(EncodingCoders, PmmlValueLists) {
  DisAttri2Int<qtk::string> s(0, "S", DISCRETE_STRING, alloc());
  AttributeEntry<qtk::string> e;
  for (const char* v : {"x", "y", "x", "z"}) e.values.push_back(qs(v));
  EXPECT_TRUE(s.deserialize(e));
  EXPECT_EQ(s.valueToCode().at(qs("x")), 0u);
  EXPECT_EQ(s.valueToCode().at(qs("y")), 1u);
  EXPECT_EQ(s.valueToCode().at(qs("z")), 3u);
  EXPECT_EQ(s.getNumDistinct(), 3u);

  DisAttri2Int<int> i(0, "I", DISCRETE_INT, alloc());
  AttributeEntry<qtk::string> ei;
  for (const char* v : {"12", " 5", "x"}) ei.values.push_back(qs(v));
  EXPECT_TRUE(i.deserialize(ei));
  EXPECT_EQ(i.valueToCode().at(12), 0u);
  EXPECT_EQ(i.valueToCode().at(5), 1u);
  EXPECT_EQ(i.valueToCode().at(0), 2u);
  AttributeEntry<double> none;
  EXPECT_FALSE(i.deserialize(none));

  ContWithRange r(0, "R", CONT_DOUBLE_RANGE, alloc());
  AttributeEntry<double> cuts;
  cuts.values = {3.0, 1.0};
  EXPECT_TRUE(r.deserialize(cuts));
  EXPECT_EQ(r.regions().cuts()[0], 1.0);
  EXPECT_FALSE(r.deserialize(e));

  PmmlDataDictionary dict;
  s.pmmlWriteToDict(dict);
  i.pmmlWriteToDict(dict);
  r.pmmlWriteToDict(dict);
  EXPECT_EQ(dict.fieldCount(), 3);
  EXPECT_EQ(dict.findField("R"), 2);
}

TEST(EncodingCoders, RangeLabelsAndJson) {
  ContWithRange r(0, "R", CONT_DOUBLE_RANGE, alloc());
  r.regions().cuts() = {2.0, 1.0};
  r.regions().sort();
  EXPECT_EQ(r.getNumDistinct(), 3u);
  qtk::string s;
  const char* want[] = {"(-MAX , 1)", "[1 , 2)", "[2 , +MAX)"};
  for (unsigned k = 0; k < 3; ++k) {
    EXPECT_TRUE(r.getAttriFromInt(k, s));
    EXPECT_EQ(s, qs(want[k]));
  }
  EXPECT_FALSE(r.getAttriFromInt(3, s));
  EXPECT_EQ(s, qs("Error: UNKNOW"));
  r.regions().cuts().push_back(2.5);
  EXPECT_TRUE(r.getAttriFromInt(2, s));
  EXPECT_EQ(s, qs("[2 , 2.5)"));

  KIB_Json::Value j;
  r.serialize(j);
  ContWithRange back(0, "R", CONT_DOUBLE_RANGE, alloc());
  ASSERT_TRUE(back.deserialize(j));
  EXPECT_EQ(back.regions().size(), 3u);
  KIB_Json::Value empty;
  empty["ContinuousRegion"] = KIB_Json::Value(KIB_Json::arrayValue);
  EXPECT_TRUE(back.deserialize(empty));
  EXPECT_EQ(back.getNumDistinct(), 0u);
  EXPECT_FALSE(back.getAttriFromInt(0, s));  // no cut points: no label, no crash

  ContWORange w(0, "W", CONT_DOUBLE_NORANGE, alloc());
  EXPECT_TRUE(w.deserialize(empty));
  KIB_Json::Value wj;
  w.serialize(wj);
  EXPECT_FALSE(wj.isMember("ContinuousRegion"));
}

TEST(EncodingCoders, NativeValuesAndClearData) {
  auto t = makeTable("D", {{"X", 100, {1.5, 2.5}}});
  Attri2IntRep rep(alloc());
  auto* w = static_cast<ContWORange*>(rep.create(0, CONT_DOUBLE_NORANGE, qs("X")));
  ConvVisitorUseMap v(t.get());
  w->acceptConvertor(&v);
  double out[6] = {-1, -1, -1, -1, -1, -1};
  EXPECT_TRUE(w->getNativeValue(out, 5, 2));
  EXPECT_EQ(out[0], 1.5);
  EXPECT_EQ(out[2], 2.5);
  EXPECT_EQ(out[4], -1);  // only the rows held
  EXPECT_FALSE(w->getNativeValue(nullptr, 2, 1));

  auto t2 = makeTable("D", {{"X", 73, {3, 4, 3}}});
  Attri2IntRep rep2(alloc());
  auto* c = rep2.create(0, DISCRETE_INT, qs("X"));
  ConvVisitorUseMap v2(t2.get());
  c->acceptConvertor(&v2);
  auto held = c->getMem(0u);
  c->clearData();
  ASSERT_EQ(held->size(), 3u);  // an algorithm's handle keeps the codes
  EXPECT_EQ((*held)[2], 0u);
  held = {};
  c->clearData();
  EXPECT_EQ(c->size(), 0u);
}

// ---- visitors ------------------------------------------------------------------

TEST(EncodingVisitors, NullCheckNullHandleAndApplying) {
  auto s = makeTable("D", {{"S", 83, {"x", {}, "y", "x"}}});
  Attri2IntRep rep(alloc());
  auto* sc = rep.create(0, DISCRETE_STRING, qs("S"));
  ConvVisitorUseMapNullCheck nc(s.get());
  sc->acceptConvertor(&nc);
  EXPECT_EQ(codesOf(sc), (std::vector<unsigned>{0, NULL_2_UINT, 1, 0}));
  EXPECT_EQ(nullsOf(sc), (std::vector<std::uint32_t>{1}));

  auto i = makeTable("D", {{"I", 73, {3, {}, 0}}});
  auto* ic = rep.create(0, DISCRETE_INT, qs("I"));
  ConvVisitorUseMapNullHandle nh(i.get());
  ic->acceptConvertor(&nh);
  EXPECT_EQ(codesOf(ic), (std::vector<unsigned>{0, 1, 1}));
  EXPECT_EQ(ic->getNullIndexSet(), nullptr);

  auto a = makeTable("D", {{"I", 73, {5, 7}}});
  for (unsigned kind : {101u, 301u}) {
    Attri2IntRep r2(alloc());
    auto* c = static_cast<DisAttri2Int<int>*>(r2.create(0, DISCRETE_INT, qs("I")));
    c->valueToCode().emplace(7, 0u);
    c->valueToCode().emplace(-2, 1u);
    Attri2IntVisitor* v = Attri2IntVisitor::create(kind, a.get(), alloc());
    c->acceptConvertor(v);
    Attri2IntVisitor::destroy(v, alloc());
    if (kind == 101) {
      EXPECT_EQ(codesOf(c), (std::vector<unsigned>{0, 0}));
    } else {
      EXPECT_EQ(codesOf(c), (std::vector<unsigned>{NULL_2_UINT, 0}));
      EXPECT_EQ(nullsOf(c), (std::vector<std::uint32_t>{0}));
    }
  }

  // Applying to a coder without a coding leaves it untouched.
  Attri2IntRep r3(alloc());
  auto* empty = r3.create(0, DISCRETE_INT, qs("I"));
  ConvVisitorByOwnMap own(a.get());
  empty->acceptConvertor(&own);
  EXPECT_EQ(empty->size(), 0u);
  EXPECT_FALSE(empty->isConverted());
}

TEST(EncodingVisitors, RangedAndUnrangedColumns) {
  auto d = makeTable("D", {{"X", 100, {0.5, {}, 1.5, 2.0}}});
  Attri2IntRep rep(alloc());
  auto* r = static_cast<ContWithRange*>(rep.create(0, CONT_DOUBLE_RANGE, qs("X")));
  r->regions().cuts() = {1.0, 2.0};
  ConvVisitorByOwnMapNullCheck v(d.get());
  r->acceptConvertor(&v);
  EXPECT_EQ(codesOf(r), (std::vector<unsigned>{0, 2, 1, 2}));
  EXPECT_EQ(nullsOf(r), (std::vector<std::uint32_t>{1}));
  EXPECT_TRUE(r->isConverted());

  auto* r2 = static_cast<ContWithRange*>(rep.create(0, CONT_DOUBLE_RANGE, qs("X")));
  r2->regions().cuts() = {1.0, 2.0};
  ConvVisitorUseMapNullCheck learn(d.get());
  r2->acceptConvertor(&learn);
  EXPECT_EQ(codesOf(r2), (std::vector<unsigned>{0, NULL_2_UINT, 1, 2}));

  for (unsigned kind : {0u, 101u, 201u, 301u, 401u}) {
    Attri2IntRep r3(alloc());
    auto* w = static_cast<ContWORange*>(r3.create(0, CONT_DOUBLE_NORANGE, qs("X")));
    w->setConverted(true);
    Attri2IntVisitor* vis = Attri2IntVisitor::create(kind, d.get(), alloc());
    w->acceptConvertor(vis);
    Attri2IntVisitor::destroy(vis, alloc());
    EXPECT_FALSE(w->isConverted());
    EXPECT_EQ(w->codes().size(), 0u);
    ASSERT_EQ(w->size(), 4u);
    EXPECT_EQ(w->native()[0], 0.5);
    if (kind == 201 || kind == 301) {
      EXPECT_EQ(w->native()[1], NULL_2_DOUBLE);
      EXPECT_EQ(nullsOf(w), (std::vector<std::uint32_t>{1}));
    } else if (kind == 401) {
      EXPECT_EQ(w->native()[1], 0.0);
      EXPECT_EQ(w->getNullIndexSet(), nullptr);
    }
  }
}

TEST(EncodingVisitors, UnknownVisitorKindRaises) {
  auto d = makeTable("D", {{"X", 100, {0.5}}});
  EXPECT_EQ(errorOf([&] { Attri2IntVisitor::create(7, d.get(), alloc()); }), kInternal);
  EXPECT_NE(textOf([&] {
              Attri2IntVisitor::create(7, d.get(), alloc());
            }).find("Not support current visitor. Check trace for details."),
            std::string::npos);
}

// ---- handles -------------------------------------------------------------------

TEST(EncodingHandles, ContColsHandleTypesAndCutPoints) {
  auto d = makeTable("D", {{"ID", 73, {1}}, {"I", 73, {1}}, {"S", 83, {"a"}}, {"X", 100, {1.0}}});
  {
    ContColsHandle h(alloc());
    h.fetchColsInfo(1, 4, d.get());
    ASSERT_EQ(h.infos().size(), 3u);
    EXPECT_EQ(h.infos()[0].type, DISCRETE_INT);
    EXPECT_EQ(h.infos()[1].type, DISCRETE_STRING);
    EXPECT_EQ(h.infos()[2].type, CONT_DOUBLE_NORANGE);
    EXPECT_EQ(h.infos()[2].index, 3u);
    EXPECT_EQ(h.infos()[2].name, qs("X"));
  }
  {
    ContColsHandle h(alloc());
    auto p = makeParams({{"CONTINUOUS_COL", 1, 5.0, {}},
                         {"CONTINUOUS_COL", 1, 2.0, {}},
                         {"CONTINUOUS_COL", 3, {}, {}},
                         {"CONTINUOUS_COL", 9, 1.0, {}}});
    h.fetchColsInfo(1, 4, d.get(), p.get());
    EXPECT_EQ(h.infos()[0].type, CONT_INT_RANGE);
    EXPECT_EQ(h.infos()[0].cuts, (qtk::vector<double>{2.0, 5.0}));
    EXPECT_EQ(h.infos()[2].type, CONT_DOUBLE_NORANGE);
  }
  struct Case {
    std::vector<ParamRow> rows;
    int error;
  };
  const std::vector<Case> cases{
      {{{"CONTINUOUS_COL", 2, 1.0, {}}}, kParamCont},
      {{{"CONTINUOUS_COL", 1, {}, {}}, {"CONTINUOUS_COL", 1, {}, {}}}, kParamCont},
      {{{"CONTINUOUS_COL", 1, 2.0, {}}, {"CONTINUOUS_COL", 1, {}, {}}}, kParamCont},
      {{{"CONTINUOUS_COL", {}, 2.0, {}}}, kParamInvalid},
      {{{"CONTINUOUS_COL", 1, {}, {}}}, 0},
  };
  for (const Case& c : cases) {
    ContColsHandle h(alloc());
    auto p = makeParams(c.rows);
    EXPECT_EQ(errorOf([&] { h.fetchColsInfo(1, 4, d.get(), p.get()); }), c.error);
  }
  ContColsHandle h(alloc());
  auto p = makeParams({{"CONTINUOUS_COL", {}, 2.0, {}}});
  const std::string text = textOf([&] { h.fetchColsInfo(1, 4, d.get(), p.get()); });
  EXPECT_NE(text.find("Parameter table column INTARGS row 1 is invalid"), std::string::npos) << text;
}

TEST(EncodingHandles, CategoryAndBinaryHandles) {
  auto d = makeTable("D", {{"ID", 73, {1}}, {"I", 73, {1}}, {"X", 100, {1.0}}});
  CategoryColsHandle h(alloc());
  h.fetchColsInfo(1, 3, d.get());
  EXPECT_EQ(h.infos()[0].type, CONT_INT_NORANGE);
  EXPECT_EQ(h.infos()[1].type, CONT_DOUBLE_NORANGE);
  auto p = makeParams({{"CATEGORY_COL", 1, {}, {}}});
  h.fetchColsInfo(1, 3, d.get(), p.get());
  EXPECT_EQ(h.infos()[0].type, DISCRETE_INT);
  auto twice = makeParams({{"CATEGORY_COL", 1, {}, {}}, {"CATEGORY_COL", 1, {}, {}}});
  EXPECT_EQ(errorOf([&] { h.fetchColsInfo(1, 3, d.get(), twice.get()); }), kParamCat);
  auto dbl = makeParams({{"CATEGORY_COL", 2, {}, {}}});
  EXPECT_EQ(errorOf([&] { h.fetchColsInfo(1, 3, d.get(), dbl.get()); }), kParamCat);
  h.fetchColsInfo(1, 3, d.get(), std::vector<bool>{true});
  EXPECT_EQ(h.infos()[0].type, DISCRETE_INT);
  EXPECT_EQ(h.infos()[1].type, CONT_DOUBLE_NORANGE);

  auto b = makeTable("B", {{"ID", 73, {1}}, {"S", 83, {"a"}}, {"I", 73, {1}}, {"X", 100, {1.0}}});
  Conv2BinaryHandle bh(alloc());
  bh.fetchColsInfo(1, 3, b.get(), nullptr);
  EXPECT_EQ(bh.infos()[0].type, DISCRETE_STRING);
  EXPECT_EQ(bh.infos()[1].type, DISCRETE_INT);
  EXPECT_EQ(errorOf([&] { bh.fetchColsInfo(1, 4, b.get(), nullptr); }), kUnsupported);
  EXPECT_NE(textOf([&] { bh.fetchColsInfo(1, 4, b.get(), nullptr); }).find("column X"), std::string::npos);
}

TEST(EncodingHandles, ConvertAttributeTypeNumber) {
  for (unsigned n = 1; n <= 6; ++n) EXPECT_EQ(static_cast<unsigned>(convUInt2AttributeType(n)), n);
  EXPECT_EQ(errorOf([] { convUInt2AttributeType(0); }), kInternal);
  EXPECT_EQ(errorOf([] { convUInt2AttributeType(7); }), kInternal);
}

// ---- transform -----------------------------------------------------------------

TEST(EncodingTransform, SerialAndParallelGiveTheSameCodes) {
  auto d = makeTable("D", {{"ID", 73, {0, 1, 2, 3}},
                           {"I", 73, {7, -2, 7, 5}},
                           {"S", 83, {"b", "a", {}, "b"}},
                           {"X", 100, {0.5, 1.5, 2.5, 3.5}}});
  auto p = makeParams({{"CONTINUOUS_COL", 3, 2.0, {}}, {"CONTINUOUS_COL", 3, 1.0, {}}});
  for (int threads : {1, 8}) {
    ContColsHandle h(alloc());
    h.fetchColsInfo(1, 4, d.get(), p.get());
    Attri2IntRep* rep = transform(1, 4, threads, &h, alloc(), d.get(), 201);
    ASSERT_EQ(rep->size(), 3u);
    EXPECT_EQ(rep->lastJobCount(), threads > 1 ? 3u : 0u);
    EXPECT_EQ(codesOf((*rep)[0]), (std::vector<unsigned>{0, 1, 0, 2}));
    EXPECT_EQ(codesOf((*rep)[1]), (std::vector<unsigned>{0, 1, NULL_2_UINT, 0}));
    EXPECT_EQ(codesOf((*rep)[2]), (std::vector<unsigned>{0, 1, 2, 2}));
    EXPECT_EQ((*rep)[2]->getColIndex(), 3u);
    destroyAttri2IntRep(rep, alloc());
  }
  ContColsHandle h(alloc());
  h.fetchColsInfo(1, 4, d.get());
  EXPECT_EQ(errorOf([&] { transform(1, 4, 2, &h, alloc(), d.get(), 5); }), kInternal);
}

TEST(EncodingTransform, ManyColumnsAcrossJobs) {
  std::vector<Col> cols;
  for (int c = 0; c < 20; ++c) {
    Col col{"C" + std::to_string(c), 73, {}};
    for (int r = 0; r < 50; ++r) col.cells.push_back((r * (c + 1)) % 7);
    cols.push_back(col);
  }
  auto d = makeTable("D", cols);
  ContColsHandle h(alloc());
  h.fetchColsInfo(0, 20, d.get());
  Attri2IntRep* par = transform(0, 20, 4, &h, alloc(), d.get(), 0);
  Attri2IntRep* ser = transform(0, 20, 1, &h, alloc(), d.get(), 0);
  EXPECT_EQ(par->lastJobCount(), 4u);
  for (std::size_t c = 0; c < 20; ++c) EXPECT_EQ(codesOf((*par)[c]), codesOf((*ser)[c]));
  destroyAttri2IntRep(par, alloc());
  destroyAttri2IntRep(ser, alloc());
}

}  // namespace encoding_coders_test

// Second boosted-tree engine end to end: the JSON model table (header and
// tree rows, rewritten identical), predictions from a hand-built model
// (categorical sets, NaN routing, stops at inner nodes, missing-value
// copies), the kept model against the table path, the per-group forms, the
// parameter search tables, and the refusals of bad data, parameters and
// models.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <json/json.h>
#include <zfnhost/TestHooks.h>

#include "../support/JobCapture.h"
#include "../support/TraceCapture.h"
#include "Classification/GBT/Booster/GBTLearner.h"
#include "Classification/GBT/DataStructure/GBTData.h"
#include "Classification/GBT/Driver/KIBGBTPredictDriverPop.h"
#include "Classification/GBT/Obj/GBTObjective.h"
#include "Classification/GBT/Tree/GBTTreeModel.h"
#include "EntryTestSupport.h"
#include "ErrorOf.h"
#include "ServiceTestTables.h"
#include "Utilities/Kits/ModelTextWriter.h"
#include "frame/KIBObj.h"
#include <ZFN/ZFNBase.h>

namespace hgbt_entry_test {

using namespace kibtest;

namespace {

struct Outputs {
  TableHandle model = makeTable("MODEL", {{"ROW_INDEX", 73, {}}, {"TREE_INDEX", 73, {}}, {"MODEL_CONTENT", 83, {}}});
  TableHandle imp = makeTable("IMP", {{"NAME", 83, {}}, {"IMPORTANCE", 100, {}}});
  TableHandle confusion = makeTable("CONFUSION", {{"A", 83, {}}, {"P", 83, {}}, {"COUNT", 73, {}}});
  TableHandle stats = makeTable("STATS", {{"NAME", 83, {}}, {"VALUE", 83, {}}});
  TableHandle cv = makeTable("CV", {{"NAME", 83, {}}, {"I", 73, {}}, {"D", 100, {}}, {"S", 83, {}}});
};

// ID, X (double), N (integer, categorical when listed), COLOR (text), Y.
// classes 2 or 3 give a text label, 0 a double.
TableHandle data(int classes, int rows = 40, bool withY = true) {
  Col id{"ID", 73, {}}, x{"X", 100, {}}, n{"N", 73, {}}, color{"COLOR", 83, {}}, y{"Y", classes ? 83 : 100, {}};
  const char* colors[] = {"red", "green", "blue"};
  const char* labels[] = {"low", "mid", "high"};
  for (int i = 0; i < rows; ++i) {
    const double v = (i * 7) % 40 / 4.0;
    id.cells.push_back(i);
    x.cells.push_back(v);
    n.cells.push_back(i % 4);
    color.cells.push_back(colors[i % 3]);
    const int level = v < 3.5 ? 0 : (v < 7 ? 1 : 2);
    if (classes == 0)
      y.cells.push_back(v * 2 + (i % 3));
    else
      y.cells.push_back(labels[classes == 2 ? (level == 0 ? 0 : 1) : level]);
  }
  if (!withY) return makeTable("DATA", {id, x, n, color});
  return makeTable("DATA", {id, x, n, color, y});
}

std::vector<ParamRow> params(std::vector<ParamRow> extra = {}) {
  std::vector<ParamRow> rows = {{"HAS_ID", 1, {}, {}}, {"ITER_NUM", 4, {}, {}}, {"MAX_DEPTH", 3, {}, {}}};
  rows.insert(rows.end(), extra.begin(), extra.end());
  return rows;
}

std::string train(CKIB& kib, const TableHandle& d, const std::vector<ParamRow>& rows, Outputs& out) {
  auto p = makeParams(rows);
  return nonFatal([&] { kib.HGBT_ANY(d, p, out.model, out.imp, out.confusion, out.stats, out.cv); });
}

TableHandle modelTable(const std::vector<std::pair<int, std::string>>& rows) {
  Col ri{"ROW_INDEX", 73, {}}, ti{"TREE_INDEX", 73, {}}, mc{"MODEL_CONTENT", 83, {}};
  int k = 1;
  for (const auto& [t, text] : rows) {
    ri.cells.push_back(k++);
    ti.cells.push_back(t);
    mc.cells.push_back(text);
  }
  return makeTable("MODEL", {ri, ti, mc});
}

// A binary model over A (double) and C (text, codes blue 0, green 1, red 2):
// the root splits C: "eq" green to a leaf 2, the other codes {0, 2} to a
// node splitting A at 1.5. Classes "n" and "y"; repl per feature and class.
const char* kHeader =
    R"({"nclass":2,"param":{"bs":0.5,"obj":"binary:logistic"},"ver":"1.8.4",)"
    R"("var":{"map":[["blue","green","red"],["n","y"]],"name":["A","C","L"],"repl":[0.0,3.0,1,2],"typ":[100,83,83]}})";
const char* kTree = R"({"height":2,"nnode":5,"nodes":[)"
                    R"({"ch":[1,2],"gn":0.0,"id":0,"n":0,"op":"nil","sp":1,"w":-0.25},)"
                    R"({"ch":[],"gn":0.0,"id":1,"n":0,"op":"eq","sp":-1,"w":2.0,"x":1},)"
                    R"({"ch":[3,4],"gn":0.0,"id":2,"n":0,"op":"in","sp":0,"w":0.75,"xs":[2,0]},)"
                    R"({"ch":[],"gn":0.0,"id":3,"n":0,"op":"lt","sp":-1,"w":-1.0,"x":1.5},)"
                    R"({"ch":[],"gn":0.0,"id":4,"n":0,"op":"ge","sp":-1,"w":1.0,"x":1.5}]})";

TableHandle handData(const std::vector<Cell>& a, const std::vector<Cell>& c) {
  Col id{"ID", 73, {}};
  for (std::size_t i = 0; i < a.size(); ++i) id.cells.push_back(static_cast<int>(i));
  return makeTable("DATA", {id, {"C", 83, c}, {"A", 100, a}});
}

double sigmoid(double v) { return 1.0 / (1.0 + std::exp(-v)); }

}  // namespace

TEST(HGBTEntry, ModelTableHoldsHeaderAndOneCompactJsonRowPerTree) {
  CKIB kib;
  Outputs out;
  auto d = data(3);
  ASSERT_EQ(train(kib, d, params({{"CATEGORICAL_VARIABLE", {}, {}, "N"}}), out), "<none>");
  ASSERT_EQ(out.model->size64(), 1u + 4 * 3);
  std::int32_t ri = 0, ti = 0;
  out.model->getColumn(0)->get(0, ri);
  out.model->getColumn(1)->get(0, ti);
  EXPECT_EQ(ri, 1);
  EXPECT_EQ(ti, -1);
  Json::Value header;
  ASSERT_TRUE(ZFN_KIB::ModelTextWriter::parseJson(textAt(out.model.get(), 2, 0), header));
  EXPECT_EQ(header["ver"].asString(), "1.8.4");
  EXPECT_EQ(header["nclass"].asUInt(), 3u);
  EXPECT_EQ(header["param"]["obj"].asString(), "multi:softmax");
  EXPECT_EQ(header["param"]["bs"].asDouble(), 0.0);
  // X double, N listed integer, COLOR text, Y text; labels in ascending order
  EXPECT_EQ(ZFN_KIB::ModelTextWriter::writeCompactJson(header["var"]["typ"]), "[100,73,83,83]");
  EXPECT_EQ(ZFN_KIB::ModelTextWriter::writeCompactJson(header["var"]["map"][2]), R"(["high","low","mid"])");
  EXPECT_EQ(header["var"]["repl"].size(), 3u * 3u);
  for (std::uint64_t r = 0; r < out.model->size64(); ++r) {
    SCOPED_TRACE(r);
    const std::string text = textAt(out.model.get(), 2, r);
    Json::Value v;
    ASSERT_TRUE(ZFN_KIB::ModelTextWriter::parseJson(text, v));
    // rewritten identical, no line feed at the end
    EXPECT_EQ(ZFN_KIB::ModelTextWriter::writeCompactJson(v), text);
    EXPECT_NE(text.back(), '\n');
    if (r == 0) continue;
    out.model->getColumn(0)->get(r, ri);
    out.model->getColumn(1)->get(r, ti);
    EXPECT_EQ(ri, static_cast<int>(r) + 1);
    EXPECT_EQ(ti, static_cast<int>(r) - 1);
    // ids are positions; siblings consecutive
    const Json::Value& nodes = v["nodes"];
    EXPECT_EQ(v["nnode"].asUInt(), nodes.size());
    for (Json::ArrayIndex i = 0; i < nodes.size(); ++i) {
      EXPECT_EQ(nodes[i]["id"].asUInt(), i);
      if (nodes[i]["ch"].size() == 2) {
        EXPECT_EQ(nodes[i]["ch"][1].asUInt(), nodes[i]["ch"][0].asUInt() + 1);
      }
    }
  }
  // importance: one row per feature, scaled to sum 1
  ASSERT_EQ(out.imp->size64(), 3u);
  double sum = 0;
  for (std::uint64_t r = 0; r < 3; ++r) sum += doubleAt(out.imp, 1, r);
  EXPECT_NEAR(sum, 1.0, 1e-12);
  // confusion: 3 x 3 with every training row counted once
  ASSERT_EQ(out.confusion->size64(), 9u);
  std::int64_t total = 0;
  for (std::uint64_t r = 0; r < 9; ++r) {
    std::int64_t c = 0;
    out.confusion->getColumn(2)->get(r, c);
    total += c;
  }
  EXPECT_EQ(total, 40);
  EXPECT_EQ(textAt(out.confusion.get(), 0, 0), "high");
  EXPECT_EQ(out.stats->size64(), 0u);
  EXPECT_EQ(out.cv->size64(), 0u);
  // the caller's table is unchanged
  EXPECT_EQ(d->getColumnCount(), 5u);
  EXPECT_EQ(d->size64(), 40u);
}

TEST(HGBTEntry, HandBuiltModelPredictsAsItsTreeSays) {
  CKIB kib;
  auto model = modelTable({{-1, kHeader}, {0, kTree}});
  const double nan = std::nan("");
  // green: leaf 2; red/blue with A < 1.5: -1, A >= 1.5 or NaN: 1; an unseen
  // colour (code 3) stops at the root: -0.25.
  auto d = handData({0.5, 0.5, 2.0, nan, 0.5}, {"green", "red", "blue", "blue", "purple"});
  auto res = result3();
  auto none = makeParams({});
  ASSERT_EQ(nonFatal([&] { kib.HGBTPREDICT_ANY(d, model, none, res); }), "<none>");
  const double margins[] = {2.0, -1.0, 1.0, 1.0, -0.25};
  ASSERT_EQ(res->size64(), 5u);
  for (std::size_t r = 0; r < 5; ++r) {
    const double p = sigmoid(margins[r]);
    EXPECT_EQ(textAt(res.get(), 1, r), p < 0.5 ? "n" : "y") << r;
    EXPECT_NEAR(doubleAt(res, 2, r), p < 0.5 ? 1 - p : p, 1e-15) << r;
  }
  // raw scores go through the probabilities' rule: label 1 from 0.5 on with
  // the score, label 0 with 1 - score (and 1 - score, score per block)
  auto m = makeParams({{"PREDICT_MARGIN", 1, {}, {}}});
  ASSERT_EQ(nonFatal([&] { kib.HGBTPREDICT_ANY(d, model, m, res); }), "<none>");
  const char* marginLabels[] = {"y", "n", "y", "y", "n"};
  const double marginConfidences[] = {2.0, 2.0, 1.0, 1.0, 1.25};
  for (std::size_t r = 0; r < 5; ++r) {
    EXPECT_EQ(textAt(res.get(), 1, r), marginLabels[r]) << r;
    EXPECT_DOUBLE_EQ(doubleAt(res, 2, r), marginConfidences[r]) << r;
  }
  auto mv = makeParams({{"PREDICT_MARGIN", 1, {}, {}}, {"VERBOSE", 1, {}, {}}});
  ASSERT_EQ(nonFatal([&] { kib.HGBTPREDICT_ANY(d, model, mv, res); }), "<none>");
  ASSERT_EQ(res->size64(), 10u);
  for (std::size_t r = 0; r < 5; ++r) {
    EXPECT_EQ(textAt(res.get(), 1, r), "n") << r;
    EXPECT_DOUBLE_EQ(doubleAt(res, 2, r), 1.0 - margins[r]) << r;
    EXPECT_EQ(textAt(res.get(), 1, 5 + r), "y") << r;
    EXPECT_DOUBLE_EQ(doubleAt(res, 2, 5 + r), margins[r]) << r;
  }
  // VERBOSE: a block per class
  auto v = makeParams({{"VERBOSE", 1, {}, {}}});
  ASSERT_EQ(nonFatal([&] { kib.HGBTPREDICT_ANY(d, model, v, res); }), "<none>");
  ASSERT_EQ(res->size64(), 10u);
  EXPECT_EQ(textAt(res.get(), 1, 0), "n");
  EXPECT_EQ(textAt(res.get(), 1, 5), "y");
  EXPECT_NEAR(doubleAt(res, 2, 5), sigmoid(2.0), 1e-15);
  EXPECT_NEAR(doubleAt(res, 2, 0), 1 - sigmoid(2.0), 1e-15);
  std::int32_t id = 0;
  res->getColumn(0)->get(7, id);
  EXPECT_EQ(id, 2);
  // a missing colour stands for one row per class (codes 1 and 2): the
  // margins 2 (green) and -1 (red, A 0.5), averaged as probabilities
  auto miss = handData({0.5}, {Cell()});
  ASSERT_EQ(nonFatal([&] { kib.HGBTPREDICT_ANY(miss, model, none, res); }), "<none>");
  ASSERT_EQ(res->size64(), 1u);
  const double avg = (sigmoid(2.0) + sigmoid(-1.0)) / 2;
  EXPECT_NEAR(doubleAt(res, 2, 0), avg < 0.5 ? 1 - avg : avg, 1e-15);
}

// A node output that is not finite is refused, naming its cell, where a row
// ends in that node: the hand tree with NaN at the leaf of red/blue below
// A 1.5, and +inf at the root (where an unseen colour stops), predicts rows
// that end elsewhere as its tree says (margins 2 and 1), directly and from a
// kept model; a row ending at either node is refused.
TEST(HGBTEntry, ANodeOutputThatIsNotFiniteIsRefusedWhereARowTakesIt) {
  CKIB kib;
  zfnhost::fillZFNBase(&kib);
  std::string tree = kTree;
  const auto replace = [&tree](const std::string& from, const std::string& to) {
    tree.replace(tree.find(from), from.size(), to);
  };
  replace("\"w\":-1.0", "\"w\":NaN");
  replace("\"w\":-0.25", "\"w\":Infinity");
  auto model = modelTable({{-1, kHeader}, {0, tree}});
  auto st = makeTable("STATE", {{"KEY", 83, {}}, {"VALUE", 83, {}}});
  ASSERT_EQ(nonFatal([&] {
              kib.CREATE_KIB_MODEL_STATE(model, makeParams({{"ALGORITHM", 27, {}, {}}}), st);
            }),
            "<none>");
  auto empty = modelTable({});
  const auto predict = [&](const TableHandle& d, bool kept, TableHandle& res) {
    return kept ? nonFatal([&] {
      kib.HGBTPREDICT_ANY(d, empty, makeParams({{"STATE_ID", {}, {}, textAt(st.get(), 1, 0)}}), res);
    })
                : nonFatal([&] { kib.HGBTPREDICT_ANY(d, model, makeParams({}), res); });
  };
  for (const bool kept : {false, true}) {
    SCOPED_TRACE(kept ? "kept model" : "model table");
    auto res = result3();
    ASSERT_EQ(predict(handData({0.5, 2.0}, {"green", "blue"}), kept, res), "<none>");
    ASSERT_EQ(res->size64(), 2u);
    EXPECT_NEAR(doubleAt(res, 2, 0), sigmoid(2.0), 1e-15);
    EXPECT_NEAR(doubleAt(res, 2, 1), sigmoid(1.0), 1e-15);
    auto refused = result3();
    EXPECT_EQ(predict(handData({0.5, 0.5}, {"green", "red"}), kept, refused),
              "Invalid value:nan, \"w\" in row 2 of column MODEL_CONTENT of table MODEL is not a "
              "finite number.");
    EXPECT_EQ(predict(handData({0.5}, {"purple"}), kept, refused),
              "Invalid value:inf, \"w\" in row 2 of column MODEL_CONTENT of table MODEL is not a "
              "finite number.");
  }
  zfnhost::clearStates();
}

TEST(HGBTEntry, MissingValuesExpandPerClassOrPerCombination) {
  using namespace ZFN_KIB::gbt;
  // three classes, two features; a row missing in both features
  const char* header =
      R"({"nclass":3,"param":{"bs":0.0,"obj":"multi:softmax"},"ver":"1.8.4",)"
      R"("var":{"map":[["a","b","c"]],"name":["A","B","L"],"repl":[1.0,2.0,3.0,10.0,20.0,30.0],"typ":[100,100,83]}})";
  for (int mode : {1, 2}) {
    SCOPED_TRACE(mode);
    Col id{"ID", 73, {0, 1}}, a{"A", 100, {Cell(), 5.0}}, b{"B", 100, {Cell(), Cell()}};
    auto t = makeTable("DATA", {id, a, b});
    Json::Value h;
    ASSERT_TRUE(ZFN_KIB::ModelTextWriter::parseJson(header, h));
    Data d;
    d.table = t.get();
    d.missingReplacement = static_cast<std::uint32_t>(mode);
    d.execute(h);
    // row 0: 3^2 = 9 rows (mode 1) or 3 (mode 2); row 1: 3 either way
    EXPECT_EQ(d.storedRows(), mode == 1 ? 2u + 8u + 2u : 2u + 2u + 2u);
    EXPECT_EQ(d.contValues[0][0], 1.0);
    EXPECT_EQ(d.contValues[1][0], 10.0);
    ASSERT_EQ(d.expandedRows.size(), 2u);
  }
  // 40 missing features of 3 classes would be 3^40 copies of one row: refused
  // before a copy is made, naming mode 2, which makes 3 rows
  Json::Value h(Json::objectValue);
  h["nclass"] = 3;
  Json::Value& var = h["var"];
  std::vector<Col> cols{{"ID", 73, {0}}};
  for (int f = 0; f < 40; ++f) {
    var["name"].append("X" + std::to_string(f));
    var["typ"].append(100);
    for (int k = 0; k < 3; ++k) var["repl"].append(0.5 * k);
    cols.push_back({"X" + std::to_string(f), 100, {Cell()}});
  }
  var["name"].append("L");
  var["typ"].append(83);
  var["map"].append(Json::Value(Json::arrayValue));
  for (const char* c : {"a", "b", "c"}) var["map"][0].append(c);
  auto t = makeTable("DATA", cols);
  for (std::uint32_t mode : {1u, 2u}) {
    Data d;
    d.table = t.get();
    d.missingReplacement = mode;
    Json::Value copy = h;
    const std::string error = textOf([&] { d.execute(copy); });
    if (mode == 1) {
      EXPECT_NE(error.find("MISSING_REPLACEMENT 2"), std::string::npos) << error;
    } else {
      EXPECT_EQ(error, "");
      EXPECT_EQ(d.storedRows(), 3u);
    }
  }
}

TEST(HGBTEntry, ObjectivesGiveTheirGradients) {
  using namespace ZFN_KIB::gbt;
  Data d;
  d.y = {1.0};
  std::vector<Gradients> g(3);
  findObjective("reg:linear")->calcGradient(d, {0}, {3.0}, 1, 0, 1, g);
  EXPECT_DOUBLE_EQ(g[0].grad, 2.0);
  EXPECT_DOUBLE_EQ(g[0].hess, 1.0);
  findObjective("binary:logistic")->calcGradient(d, {0}, {0.0}, 2, 0, 1, g);
  EXPECT_DOUBLE_EQ(g[0].grad, -0.5);
  EXPECT_DOUBLE_EQ(g[0].hess, 0.25);
  findObjective("multi:softmax")->calcGradient(d, {0}, {0.4, 0.4, 0.4}, 3, 0, 1, g);
  EXPECT_NEAR(g[0].grad, 1.0 / 3, 1e-15);
  EXPECT_NEAR(g[1].grad, -2.0 / 3, 1e-15);
  EXPECT_NEAR(g[2].hess, 4.0 / 9, 1e-15);
  EXPECT_FALSE(findObjective("binary:logistic")->validateY(2.0, 2));
  EXPECT_FALSE(findObjective("multi:softmax")->validateY(3.0, 3));
  EXPECT_DOUBLE_EQ(findObjective("binary:logistic")->y2F(0.5), 0.0);
}

TEST(HGBTEntry, KeptModelPredictsAsTheModelTable) {
  CKIB kib;
  zfnhost::fillZFNBase(&kib);
  Outputs out;
  ASSERT_EQ(train(kib, data(2), params(), out), "<none>");
  auto score = data(2, 40, false);
  auto none = makeParams({});
  auto fromTable = result3();
  ASSERT_EQ(nonFatal([&] { kib.HGBTPREDICT_ANY(score, out.model, none, fromTable); }), "<none>");
  auto st = makeTable("STATE", {{"KEY", 83, {}}, {"VALUE", 83, {}}});
  auto p = makeParams({{"ALGORITHM", 27, {}, {}}});
  ASSERT_EQ(nonFatal([&] { kib.CREATE_KIB_MODEL_STATE(out.model, p, st); }), "<none>");
  auto empty = Outputs().model;
  auto withId = makeParams({{"STATE_ID", {}, {}, textAt(st.get(), 1, 0)}});
  auto kept = result3();
  ASSERT_EQ(nonFatal([&] { kib.HGBTPREDICT_ANY(score, empty, withId, kept); }), "<none>");
  ASSERT_EQ(kept->size64(), 40u);
  for (std::uint64_t r = 0; r < 40; ++r) {
    EXPECT_EQ(textAt(kept.get(), 1, r), textAt(fromTable.get(), 1, r)) << r;
    EXPECT_EQ(doubleAt(kept, 2, r), doubleAt(fromTable, 2, r)) << r;
  }
  // a second prediction with the kept model, VERBOSE, has its own layout
  auto verbose = makeParams({{"STATE_ID", {}, {}, textAt(st.get(), 1, 0)}, {"VERBOSE", 1, {}, {}}});
  ASSERT_EQ(nonFatal([&] { kib.HGBTPREDICT_ANY(score, empty, verbose, kept); }), "<none>");
  EXPECT_EQ(kept->size64(), 80u);
  zfnhost::clearStates();
}

// The trees are held by the allocator of their call: a read model's nodes
// and its IN sets in the allocator the model is made with (the call's node
// for HGBTPREDICT_ANY, the state's for a kept model), and the trees that
// training grows in "KIBGBTTrain" until the model is written, so that ten
// more rounds of deep trees raise the node's peak by their nodes.
TEST(HGBTEntry, TreesLiveInTheirCallsAllocator) {
  using ZFN_KIB::gbt::Node;
  {
    int options = 0;
    const qtk::refcounted_handle<qtk::allocator> node =
        ZFN_KIB::getGlobalKIBAllocator().create_child("GBTModelTrees", options);
    {
      ZFN_KIB::gbt::GBTModel model(*node);
      ZFN_KIB::gbt::readModel(modelTable({{-1, kHeader}, {0, kTree}}).get(), model);
      ASSERT_EQ(model.trees.size(), 1u);
      ASSERT_EQ(model.trees[0].nodes.size(), 5u);
      // the tree record, its 5 nodes and the IN set {0, 2}
      EXPECT_GE(node->bytes_in_use(), sizeof(ZFN_KIB::gbt::TreeModel) + 5 * sizeof(Node) + 2 * sizeof(std::int32_t));
    }
    EXPECT_EQ(node->bytes_in_use(), 0u);
  }
  CKIB kib;
  auto d = data(0, 400);
  struct Run {
    std::uint64_t peak = 0, nodes = 0;
  };
  auto run = [&](int rounds) {
    Outputs out;
    Run r;
    const auto report = zfntest::allocatorReportOf([&] {
      ASSERT_EQ(train(kib, d, {{"HAS_ID", 1, {}, {}}, {"ITER_NUM", rounds, {}, {}}, {"MAX_DEPTH", 6, {}, {}}}, out),
                "<none>");
    });
    r.peak = zfntest::peakBytesOf(report, "KIBGBTTrain");
    for (std::uint64_t row = 1; row < out.model->size64(); ++row) {
      Json::Value tree;
      EXPECT_TRUE(ZFN_KIB::ModelTextWriter::parseJson(textAt(out.model.get(), 2, row), tree));
      r.nodes += tree["nnode"].asUInt();
    }
    return r;
  };
  const Run two = run(2), twelve = run(12);
  ASSERT_GT(twelve.nodes, two.nodes + 100);
  EXPECT_GE(twelve.peak, two.peak + (twelve.nodes - two.nodes) * sizeof(Node));
}

TEST(HGBTEntry, PerGroupFormsEqualSingleGroupCalls) {
  CKIB kib;
  auto one = data(2);
  Col group{"G", 83, {}}, x{"X", 100, {}}, color{"COLOR", 83, {}}, y{"Y", 83, {}};
  for (int g = 0; g < 2; ++g)
    for (std::uint64_t r = 0; r < 40; ++r) {
      group.cells.push_back(g == 0 ? "g1" : "g2");
      double v = 0;
      one->getColumn(1)->get(r, v);
      x.cells.push_back(v + g);
      color.cells.push_back(textAt(one.get(), 3, r));
      y.cells.push_back(textAt(one.get(), 4, r));
    }
  auto grouped = makeTable("DATA", {group, x, color, y});
  auto gp = makeTable("PARAMS", {{"GROUP_ID", 83, {"g2"}},
                                 {"NAME", 83, {"ITER_NUM"}},
                                 {"INTARGS", 73, {3}},
                                 {"DOUBLEARGS", 100, {Cell()}},
                                 {"STRINGARGS", 83, {Cell()}}});
  auto model = makeTable("MODEL", {{"G", 83, {}}, {"ROW_INDEX", 73, {}}, {"TREE_INDEX", 73, {}}, {"C", 83, {}}});
  auto imp = makeTable("IMP", {{"G", 83, {}}, {"NAME", 83, {}}, {"IMPORTANCE", 100, {}}});
  auto conf = makeTable("CONF", {{"G", 83, {}}, {"A", 83, {}}, {"P", 83, {}}, {"COUNT", 73, {}}});
  auto stats = makeTable("STATS", {{"G", 83, {}}, {"NAME", 83, {}}, {"VALUE", 83, {}}});
  auto cv = makeTable("CV", {{"G", 83, {}}, {"NAME", 83, {}}, {"I", 73, {}}, {"D", 100, {}}, {"S", 83, {}}});
  auto errors = makeTable("ERR", {{"G", 83, {}}, {"TIME", 83, {}}, {"CODE", 73, {}}, {"MSG", 83, {}}});
  ASSERT_EQ(nonFatal([&] { kib.MASSIVE_HGBT(grouped, gp, model, imp, conf, stats, cv, errors); }), "<none>");
  EXPECT_EQ(errors->size64(), 0u);
  for (int g = 0; g < 2; ++g) {
    SCOPED_TRACE(g);
    auto single = makeTable("DATA", {{"X", 100, {}}, {"COLOR", 83, {}}, {"Y", 83, {}}});
    for (std::uint64_t r = 0; r < 40; ++r) {
      single->getColumn(0)->set(r, x.cells[g * 40 + r].d);
      single->getColumn(1)->set(r, color.cells[g * 40 + r].s);
      single->getColumn(2)->set(r, y.cells[g * 40 + r].s);
    }
    Outputs o;
    auto p = makeParams(g == 1 ? std::vector<ParamRow>{{"ITER_NUM", 3, {}, {}}} : std::vector<ParamRow>{});
    ASSERT_EQ(nonFatal([&] { kib.HGBT_ANY(single, p, o.model, o.imp, o.confusion, o.stats, o.cv); }), "<none>");
    std::vector<std::string> expected, got;
    for (std::uint64_t r = 0; r < o.model->size64(); ++r) expected.push_back(textAt(o.model.get(), 2, r));
    for (std::uint64_t r = 0; r < model->size64(); ++r)
      if (textAt(model.get(), 0, r) == (g == 0 ? "g1" : "g2")) got.push_back(textAt(model.get(), 3, r));
    EXPECT_EQ(got, expected);
  }
  // per-group prediction with the per-group models
  Col pg{"G", 83, {}}, pid{"ID", 73, {}}, px{"X", 100, {}}, pc{"COLOR", 83, {}};
  for (std::uint64_t r = 0; r < 80; ++r) {
    pg.cells.push_back(group.cells[r]);
    pid.cells.push_back(static_cast<int>(r));
    px.cells.push_back(x.cells[r]);
    pc.cells.push_back(color.cells[r]);
  }
  auto pdata = makeTable("DATA", {pg, pid, px, pc});
  auto pparams = makeTable("PARAMS", {{"G", 83, {}}, {"NAME", 83, {}}, {"I", 73, {}}, {"D", 100, {}}, {"S", 83, {}}});
  auto pres = makeTable("RES", {{"G", 83, {}}, {"ID", 73, {}}, {"SCORE", 83, {}}, {"CONFIDENCE", 100, {}}});
  auto perr = makeTable("ERR", {{"G", 83, {}}, {"TIME", 83, {}}, {"CODE", 73, {}}, {"MSG", 83, {}}});
  ASSERT_EQ(nonFatal([&] { kib.MASSIVE_HGBTPREDICT(pdata, model, pparams, pres, perr); }), "<none>");
  EXPECT_EQ(perr->size64(), 0u);
  EXPECT_EQ(pres->size64(), 80u);
}

TEST(HGBTEntry, SearchWritesStatisticsAndChosenParameters) {
  CKIB kib;
  Outputs out;
  auto rows = params({{"FOLD_NUM", 3, {}, {}},
                      {"RANGE_ETA", {}, {}, "[0.3, 0.1, 3]"},
                      {"RANGE_MAX_DEPTH", {}, {}, "[1, 2, 2]"},
                      {"RANGE_ITER_NUM", {}, {}, "[-1, 4, 3]"},
                      {"REF_METRIC", {}, {}, "NLL"},
                      {"REF_METRIC", {}, {}, "AUC"},
                      {"THREAD_NUMBER", 4, {}, {}}});
  ASSERT_EQ(train(kib, data(2), rows, out), "<none>");
  ASSERT_EQ(out.stats->size64(), 4u);
  EXPECT_EQ(textAt(out.stats.get(), 0, 0), "ERROR_RATE_MEAN");
  EXPECT_EQ(textAt(out.stats.get(), 0, 1), "ERROR_RATE_VAR");
  EXPECT_EQ(textAt(out.stats.get(), 0, 2), "AUC_MEAN");
  EXPECT_EQ(textAt(out.stats.get(), 0, 3), "NLL_MEAN");
  // ETA and MAX_DEPTH searched (the ITER_NUM row does not match the pattern)
  ASSERT_EQ(out.cv->size64(), 2u);
  EXPECT_EQ(textAt(out.cv.get(), 0, 0), "MAX_DEPTH");
  EXPECT_TRUE(out.cv->getColumn(2)->isNull(0));
  EXPECT_EQ(textAt(out.cv.get(), 0, 1), "ETA");
  const double eta = doubleAt(out.cv, 2, 1);
  EXPECT_TRUE(std::fabs(eta - 0.1) < 1e-9 || std::fabs(eta - 0.2) < 1e-9 || std::fabs(eta - 0.3) < 1e-9) << eta;
  // the same call twice gives the same tables
  Outputs again;
  ASSERT_EQ(train(kib, data(2), rows, again), "<none>");
  for (std::uint64_t r = 0; r < out.model->size64(); ++r)
    EXPECT_EQ(textAt(out.model.get(), 2, r), textAt(again.model.get(), 2, r));
  // a metric that regression does not know
  Outputs reg;
  EXPECT_NE(train(kib, data(0), params({{"FOLD_NUM", 3, {}, {}}, {"EVALUATION_METRIC", {}, {}, "AUC"}}), reg)
                .find("Not supported cross validation metric AUC"),
            std::string::npos);
}

TEST(HGBTEntry, RowSampleAndPruningKeepConsistentModels) {
  CKIB kib;
  Outputs out;
  ASSERT_EQ(train(kib, data(2, 200),
                  params({{"ROW_SAMPLE_RATE", {}, 0.5, {}},
                          {"SEED", 3, {}, {}},
                          {"GAMMA", {}, 0.5, {}},
                          {"COL_SAMPLE_RATE_BYSPLIT", {}, 0.5, {}}}),
                  out),
            "<none>");
  // every training row counted once in the confusion matrix
  std::int64_t total = 0;
  for (std::uint64_t r = 0; r < out.confusion->size64(); ++r) {
    std::int64_t c = 0;
    out.confusion->getColumn(2)->get(r, c);
    total += c;
  }
  EXPECT_EQ(total, 200);
  // node counts and heights agree with the nodes written
  for (std::uint64_t r = 1; r < out.model->size64(); ++r) {
    Json::Value v;
    ASSERT_TRUE(ZFN_KIB::ModelTextWriter::parseJson(textAt(out.model.get(), 2, r), v));
    EXPECT_EQ(v["nnode"].asUInt(), v["nodes"].size());
    EXPECT_LE(v["height"].asUInt(), 3u);
  }
}

// The pruner is the learner's second tree updater: through the updater
// interface it restricts no rows and removes, bottom-up, the split whose
// children gain less than GAMMA over it (1.2 + 1.0 - 2.0 = 0.2 < 0.5),
// taking that gain out of the split feature's importance, and keeps the
// root's (2.0 + 0.5 - 1.0 = 1.5).
TEST(HGBTEntry, PrunerUpdatesTreesThroughTheUpdaterInterface) {
  using namespace ZFN_KIB::gbt;
  GBTCVArgs cv;
  cv.gamma = 0.5;
  GBTCtrlArgs args;
  args.cv = &cv;
  const std::unique_ptr<Tree> updater = std::make_unique<Pruner>(args);
  EXPECT_EQ(updater->getIndex(), nullptr);
  TreeModel tree(qtk::allocator::global_allocator());
  auto node = [](std::int32_t split, double gain, std::int32_t left, std::int32_t right, std::int32_t parent) {
    Node n;
    n.split = split;
    n.gain = gain;
    n.left = left;
    n.right = right;
    n.parent = parent;
    return n;
  };
  tree.nodes.push_back(node(0, 1.0, 1, 2, -1));
  tree.nodes.push_back(node(1, 2.0, 3, 4, 0));
  tree.nodes.push_back(node(-1, 0.5, -1, -1, 0));
  tree.nodes.push_back(node(-1, 1.2, -1, -1, 1));
  tree.nodes.push_back(node(-1, 1.0, -1, -1, 1));
  tree.nnode = 5;
  tree.height = 2;
  std::vector<double> importance{1.5, 0.2};
  updater->update({}, 0, tree, &importance);
  EXPECT_EQ(tree.nnode, 3u);
  EXPECT_EQ(tree.height, 1u);
  EXPECT_TRUE(tree.nodes[1].leaf());
  EXPECT_FALSE(tree.nodes[0].leaf());
  EXPECT_DOUBLE_EQ(importance[0], 1.5);
  EXPECT_NEAR(importance[1], 0.0, 1e-15);
}

TEST(HGBTEntry, RefusesBadDataParametersAndModels) {
  CKIB kib;
  Outputs out;
  EXPECT_NE(train(kib, data(2, 3), params(), out).find("cannot be less than 4"), std::string::npos);
  EXPECT_NE(train(kib, data(2), params({{"ETA", {}, 1.5, {}}}), out).find("ETA"), std::string::npos);
  EXPECT_NE(train(kib, data(2), params({{"SPLIT_METHOD", {}, {}, "hist"}}), out).find("SPLIT_METHOD"),
            std::string::npos);
  EXPECT_NE(train(kib, data(2), params({{"DEPENDENT_VARIABLE", {}, {}, "NOPE"}}), out).find("NOPE"), std::string::npos);
  EXPECT_EQ(out.model->size64(), 0u);

  auto score = handData({0.5}, {"red"});
  auto none = makeParams({});
  auto res = result3();
  const std::string tree = kTree;
  const std::vector<std::vector<std::pair<int, std::string>>> broken = {
      {{0, kTree}},                                // no header
      {{-1, kHeader}, {-1, kHeader}, {0, kTree}},  // two headers
      {{-1, kHeader}, {1, kTree}},                 // index outside 0 .. rows - 2
      {{-1, kHeader}, {0, "{\"nodes\":"}},         // no JSON
      {{-1, std::string(kHeader).replace(std::string(kHeader).find("\"nclass\":2"), 10, "\"nclass\":0")}, {0, kTree}},
      {{-1, kHeader}, {0, std::string(tree).replace(tree.find("[3,4]"), 5, "[3,9]")}},        // child out of range
      {{-1, kHeader}, {0, std::string(tree).replace(tree.find("[3,4]"), 5, "[1,2]")}},        // revisits nodes
      {{-1, kHeader}, {0, std::string(tree).replace(tree.find("\"sp\":0"), 6, "\"sp\":7")}},  // no such column
  };
  for (std::size_t i = 0; i < broken.size(); ++i) {
    SCOPED_TRACE(i);
    auto m = modelTable(broken[i]);
    std::string refusal;
    const std::string text = zfntest::traceOf(
        "ZFN_KIB_GBT", 1, [&] { refusal = nonFatal([&] { kib.HGBTPREDICT_ANY(score, m, none, res); }); });
    EXPECT_NE(refusal.find("Read model MODEL fails"), std::string::npos) << refusal;
    // the error-level line is the model's name alone, whatever the fault
    EXPECT_NE(text.find("Read model MODEL fails\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("fails:"), std::string::npos) << text;
  }
  // a predict table without a model column
  auto fewer = makeTable("DATA", {{"ID", 73, {0}}, {"A", 100, {1.0}}, {"Z", 83, {"red"}}});
  auto good = modelTable({{-1, kHeader}, {0, kTree}});
  EXPECT_NE(nonFatal([&] { kib.HGBTPREDICT_ANY(fewer, good, none, res); }).find("ones matched"), std::string::npos);
  auto typed = makeTable("DATA", {{"ID", 73, {0}}, {"A", 83, {"x"}}, {"C", 83, {"red"}}});
  EXPECT_NE(nonFatal([&] { kib.HGBTPREDICT_ANY(typed, good, none, res); }).find("is of type STRING"),
            std::string::npos);
  // no rows to score: an empty result even with a broken model
  auto nothing = handData({}, {});
  auto bad = modelTable({{0, "x"}});
  EXPECT_EQ(nonFatal([&] { kib.HGBTPREDICT_ANY(nothing, bad, none, res); }), "<none>");
}

// The model's rows are read in table order and the data is matched to the
// model's features when the header row is met: a missing feature column is
// the error of a model whose header comes before its broken tree row, the
// broken row the error of one whose header comes after it.
TEST(HGBTEntry, DataIsMatchedToTheModelWhenItsHeaderRowIsRead) {
  CKIB kib;
  auto none = makeParams({});
  auto res = result3();
  const std::string tree = kTree;
  const std::string broken = std::string(tree).replace(tree.find("[3,4]"), 5, "[3,9]");  // child out of range
  auto fewer = makeTable("DATA", {{"ID", 73, {0}}, {"A", 100, {1.0}}, {"Z", 83, {"red"}}});
  auto typed = makeTable("DATA", {{"ID", 73, {0}}, {"A", 83, {"x"}}, {"C", 83, {"red"}}});
  struct Case {
    TableHandle data;
    std::vector<std::pair<int, std::string>> rows;
    const char* error;
  };
  const std::vector<Case> cases = {
      {fewer, {{-1, kHeader}, {0, broken}}, "[73001281]"},
      {fewer, {{-1, kHeader}, {0, "{\"nodes\":"}}, "[73001281]"},  // a tree row that is no JSON
      {typed, {{-1, kHeader}, {0, broken}}, "[73001284]"},
      {fewer, {{0, broken}, {-1, kHeader}}, "[73001049]:Read model MODEL fails"},
      {fewer, {{0, "{\"nodes\":"}, {-1, kHeader}}, "[73001049]:Read model MODEL fails"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    auto m = modelTable(cases[i].rows);
    const std::string refusal = nonFatal([&] { kib.HGBTPREDICT_ANY(cases[i].data, m, none, res); });
    EXPECT_NE(refusal.find(cases[i].error), std::string::npos) << refusal;
  }
}

// A regression label that is no finite number leaves no tree finite: the
// training refuses it, naming its row of the table as the caller gave it.
TEST(HGBTEntry, RefusesALabelThatIsNoFiniteNumber) {
  CKIB kib;
  for (const double bad : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
    Outputs out;
    auto d = makeTable("DATA", {{"ID", 73, {1, 2, 3, 4, 5, 6}},
                                {"X", 100, {0.0, 1.0, 2.0, 3.0, 4.0, 5.0}},
                                {"B", 100, {0.0, 1.0, bad, 3.0, 1.0, 2.0}}});
    const std::string expected = std::string("Invalid value:") + (std::isnan(bad) ? "nan" : "inf") +
                                 ", row 3 of column B of table DATA is not a finite number.";
    EXPECT_NE(train(kib, d, params(), out).find(expected), std::string::npos) << expected;
    EXPECT_EQ(out.model->size64(), 0u);
  }
}

// The best candidate of a node is kept even when one of its sides weighs less
// than MIN_CHILD_HESSIAN; the node then stays a leaf. By hand, least squares
// from the base score 0 (grad -y, hess 1), LAMBDA 1, MIN_CHILD_HESSIAN 2,
// x = 0, 1, 2, 3 and y = 0, 1, 0, 3: the root has G = -4, H = 4, gain
// 16 / 5 = 3.2. After x = 0 the left side weighs 1 (gain 0) and the right
// side G = -4, H = 3 gains 4: merit 4, the best; after x = 1 the sides
// (-1, 2) and (-3, 2) gain 1/3 + 3 = 3.33. The root stays a leaf of value
// ETA x 4 / 5 = 0.24 for every row (passing over the light candidate would
// split at 1.5 into leaves 0.3 x 1/3 = 0.1 and 0.3 x 1 = 0.3).
TEST(HGBTEntry, ALightSidedBestCandidateLeavesTheNodeALeaf) {
  CKIB kib;
  Outputs out;
  auto d =
      makeTable("DATA", {{"ID", 73, {1, 2, 3, 4}}, {"X", 100, {0.0, 1.0, 2.0, 3.0}}, {"Y", 100, {0.0, 1.0, 0.0, 3.0}}});
  ASSERT_EQ(train(kib, d,
                  {{"HAS_ID", 1, {}, {}},
                   {"ITER_NUM", 1, {}, {}},
                   {"MAX_DEPTH", 1, {}, {}},
                   {"MIN_CHILD_HESSIAN", {}, 2.0, {}}},
                  out),
            "<none>");
  ASSERT_EQ(out.model->size64(), 2u);
  Json::Value tree;
  ASSERT_TRUE(ZFN_KIB::ModelTextWriter::parseJson(textAt(out.model.get(), 2, 1), tree));
  EXPECT_EQ(tree["nnode"].asInt(), 1);
  ASSERT_EQ(tree["nodes"].size(), 1u);
  EXPECT_NEAR(tree["nodes"][0]["w"].asDouble(), 0.24, 1e-15);
  EXPECT_NEAR(tree["nodes"][0]["gn"].asDouble(), 3.2, 1e-15);
  auto score = makeTable("DATA", {{"ID", 73, {1, 2}}, {"X", 100, {0.0, 3.0}}});
  auto none = makeParams({});
  auto res = result3();
  ASSERT_EQ(nonFatal([&] { kib.HGBTPREDICT_ANY(score, out.model, none, res); }), "<none>");
  ASSERT_EQ(res->size64(), 2u);
  for (std::uint64_t r = 0; r < 2; ++r) EXPECT_NEAR(std::stod(textAt(res.get(), 1, r)), 0.24, 1e-15) << r;
}

}  // namespace hgbt_entry_test

namespace hgbt_entry_test {

// A searched training on several threads: every job of the search, the
// index sort, the gradients, the split search, the division and the
// predictions with its method and description; and a kept model from a model
// table holding a null traces the table before the refusal.
TEST(HGBTEntry, JobsDescribeThemselvesAndNullModelsAreTraced) {
  zfnhost::test::setCoreHint(4);
  CKIB kib;
  zfnhost::fillZFNBase(&kib);
  Outputs out;
  std::string msg;
  const auto rows =
      params({{"FOLD_NUM", 2, {}, {}}, {"RANGE_ETA", {}, {}, "[0.3, 0.1, 2]"}, {"THREAD_NUMBER", 4, {}, {}}});
  Outputs reg;
  std::string regMsg;
  const auto jobs = zfntest::jobsOf([&] {
    msg = train(kib, data(2), rows, out);
    // the rows of two nodes of one level divided by different features
    // (A, then A again on the left and C on the right)
    Col id{"ID", 73, {}}, a{"A", 100, {}}, c{"C", 100, {}}, y{"Y", 100, {}};
    for (int i = 0; i < 40; ++i) {
      id.cells.push_back(i);
      a.cells.push_back(double(i % 10));
      c.cells.push_back(double((i * 3) % 7));
      y.cells.push_back((i % 10 < 5 ? 100.0 + 10.0 * (i % 10 < 2) : 10.0 * ((i * 3) % 7 > 3)) + 0.01 * ((i * 7) % 5));
    }
    regMsg = train(kib, makeTable("DATA", {id, a, c, y}),
                   params({{"THREAD_NUMBER", 4, {}, {}}, {"LAMBDA", {}, 0.0, {}}}), reg);
  });
  zfnhost::test::reloadEnvironment();
  ASSERT_EQ(msg, "<none>");
  ASSERT_EQ(regMsg, "<none>");
  const struct {
    const char* method;
    const char* details;
  } table[] = {{"CVParaJob", "Parallel CV"},
               {"SortJob", "Index Sort Job"},
               {"GradientJob", "Obj GradientJob"},
               {"PredictJob", "Booster Predict Job"},
               {"SplitSearcherJob", "Search the optimal split for a node"},
               {"AssignDataJob", "Assign data to left and right"}};
  for (const auto& e : table) EXPECT_TRUE(zfntest::hasJob(jobs, e.method, e.details, "KoltUtils::Parallel"));
  // the same model on one thread
  Outputs one;
  ASSERT_EQ(train(kib, data(2), params({{"FOLD_NUM", 2, {}, {}}, {"RANGE_ETA", {}, {}, "[0.3, 0.1, 2]"}}), one),
            "<none>");
  ASSERT_EQ(one.model->size64(), out.model->size64());
  for (std::uint64_t r = 0; r < one.model->size64(); ++r)
    EXPECT_EQ(textAt(one.model.get(), 2, r), textAt(out.model.get(), 2, r)) << r;

  out.model->getColumn(2)->setNull(1);
  auto st = makeTable("STATE", {{"KEY", 83, {}}, {"VALUE", 83, {}}});
  auto p = makeParams({{"ALGORITHM", 27, {}, {}}});
  std::string refusal;
  const std::string text = zfntest::traceOf(
      "ZFN_KIB_GBT", 1, [&] { refusal = nonFatal([&] { kib.CREATE_KIB_MODEL_STATE(out.model, p, st); }); });
  EXPECT_NE(refusal, "<none>");
  EXPECT_NE(text.find("GBT: table MODEL has invalid nulls"), std::string::npos) << text;
  zfnhost::clearStates();
}

}  // namespace hgbt_entry_test

namespace hgbt_entry_test {

// The sampling split method draws its split candidates on min(continuous
// columns, threads) "Sampling Job" jobs when that is at least 2, and on the
// calling thread otherwise (no job).
TEST(HGBTEntry, SamplingSplitCandidatesDrawnOnJobsFromTwoColumnsAndThreads) {
  zfnhost::test::setCoreHint(4);
  const struct {
    int threads;
    bool integerCategorical;
    std::size_t jobs;
  } cases[] = {{1, false, 0}, {2, false, 2}, {4, false, 2}, {4, true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE("THREAD_NUMBER " + std::to_string(c.threads) + (c.integerCategorical ? ", N categorical" : ""));
    CKIB kib;
    Outputs out;
    std::vector<ParamRow> extra{
        {"SPLIT_METHOD", {}, {}, "sampling"}, {"SEED", 3, {}, {}}, {"THREAD_NUMBER", c.threads, {}, {}}};
    if (c.integerCategorical) extra.push_back({"CATEGORICAL_VARIABLE", {}, {}, "N"});
    std::string msg;
    const auto jobs = zfntest::jobsOf([&] { msg = train(kib, data(2, 200), params(extra), out); });
    ASSERT_EQ(msg, "<none>");
    std::size_t sampling = 0;
    for (const auto& j : jobs) {
      if (j.method != "Sampling Job") continue;
      ++sampling;
      EXPECT_EQ(j.details, "Sample Feature Job");
      EXPECT_EQ(j.context, "KoltUtils::Parallel");
    }
    EXPECT_EQ(sampling, c.jobs);
    EXPECT_GT(out.model->size64(), 1u);
  }
  zfnhost::test::reloadEnvironment();
}

}  // namespace hgbt_entry_test

namespace hgbt_entry_test {

// The job list of one tree on four threads. Y = A over 16 rows with
// LAMBDA 0 splits every node of two or more rows in its middle (16, 8, 4, 2
// rows per node by level), B = 15 - A giving the same divisions. By hand:
// the index sort runs min(4, 2 features) = 2 SortJob jobs once per fit and
// the grower sorts nothing again; a level searches min(2 features x searched
// nodes, 4) = 2, 4, 4 SplitSearcherJob jobs; rows are divided only where child
// pairs were queued, on min(queued pairs, 4) AssignDataJob jobs: the root's
// one pair on the calling thread, the two pairs of level 1 on 2 jobs, and no
// division once MAX_DEPTH stops the tree. The one iteration's margins pass
// (over no trees yet) runs min(4, 16 rows) = 4 PredictJob jobs.
TEST(HGBTEntry, GrowerJobCountsFollowSearchedNodesAndQueuedPairs) {
  zfnhost::test::setCoreHint(4);
  Col id{"ID", 73, {}}, a{"A", 100, {}}, b{"B", 100, {}}, y{"Y", 100, {}};
  for (int i = 0; i < 16; ++i) {
    id.cells.push_back(i);
    a.cells.push_back(double(i));
    b.cells.push_back(double(15 - i));
    y.cells.push_back(double(i));
  }
  const struct {
    int maxDepth;
    std::size_t sort, search, assign, predict;
  } cases[] = {{1, 2, 2, 0, 4}, {2, 2, 6, 0, 4}, {3, 2, 10, 2, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE("MAX_DEPTH " + std::to_string(c.maxDepth));
    CKIB kib;
    Outputs out;
    std::string msg;
    const auto jobs = zfntest::jobsOf([&] {
      msg = train(kib, makeTable("DATA", {id, a, b, y}),
                  {{"HAS_ID", 1, {}, {}},
                   {"ITER_NUM", 1, {}, {}},
                   {"MAX_DEPTH", c.maxDepth, {}, {}},
                   {"LAMBDA", {}, 0.0, {}},
                   {"THREAD_NUMBER", 4, {}, {}}},
                  out);
    });
    ASSERT_EQ(msg, "<none>");
    std::size_t sort = 0, search = 0, assign = 0, predict = 0;
    for (const auto& j : jobs) {
      predict += j.method == "PredictJob";
      sort += j.method == "SortJob";
      search += j.method == "SplitSearcherJob";
      assign += j.method == "AssignDataJob";
    }
    EXPECT_EQ(sort, c.sort);
    EXPECT_EQ(search, c.search);
    EXPECT_EQ(assign, c.assign);
    EXPECT_EQ(predict, c.predict);
  }
  zfnhost::test::reloadEnvironment();
}

}  // namespace hgbt_entry_test

namespace hgbt_entry_test {

// A NaN feature cell is a value above every number, as prediction routes it
// (it fails "lt" and passes "ge"): training sorts it after the numbers and
// divides it to the "ge" side of every split. By hand, least squares from the
// base score 0 (grad -y, hess 1), LAMBDA 0, ETA 1, one tree of depth 1, x =
// 1, 2, 3, NaN, 5, 6 and y = 0, 0, 0, 0, 10, 10: the root has G = -20, H = 6,
// gain 400 / 6 = 66.67. With NaN on the right, the boundaries give merits
// 400/5 = 80 (1.5), 400/4 = 100 (2.5), 400/3 = 133.33 (4) and 100/4 + 100/2
// = 75 (5.5): the split at 4 with 3 rows (w 0) left and 5, 6 and NaN right
// (w 20/3). Wherever the NaN row stands and whichever scan searches.
TEST(HGBTEntry, ANaNFeatureCellDividesToTheSideAtOrAboveEveryThreshold) {
  CKIB kib;
  const double nan = std::nan("");
  const struct {
    std::vector<Cell> x, y;
  } orders[] = {{{1.0, 2.0, 3.0, nan, 5.0, 6.0}, {0.0, 0.0, 0.0, 0.0, 10.0, 10.0}},
                {{nan, 1.0, 2.0, 3.0, 5.0, 6.0}, {0.0, 0.0, 0.0, 0.0, 10.0, 10.0}},
                {{6.0, 5.0, 3.0, 2.0, 1.0, nan}, {10.0, 10.0, 0.0, 0.0, 0.0, 0.0}}};
  for (const char* method : {"exact", "sketch"})
    for (std::size_t o = 0; o < std::size(orders); ++o) {
      SCOPED_TRACE(std::string(method) + ", order " + std::to_string(o));
      Outputs out;
      auto d = makeTable("DATA", {{"ID", 73, {1, 2, 3, 4, 5, 6}}, {"X", 100, orders[o].x}, {"Y", 100, orders[o].y}});
      ASSERT_EQ(train(kib, d,
                      {{"HAS_ID", 1, {}, {}},
                       {"ITER_NUM", 1, {}, {}},
                       {"MAX_DEPTH", 1, {}, {}},
                       {"ETA", {}, 1.0, {}},
                       {"LAMBDA", {}, 0.0, {}},
                       {"MIN_CHILD_HESSIAN", {}, 0.0, {}},
                       {"SPLIT_METHOD", {}, {}, method}},
                      out),
                "<none>");
      ASSERT_EQ(out.model->size64(), 2u);
      Json::Value tree;
      ASSERT_TRUE(ZFN_KIB::ModelTextWriter::parseJson(textAt(out.model.get(), 2, 1), tree));
      ASSERT_EQ(tree["nnode"].asInt(), 3);
      const Json::Value& n = tree["nodes"];
      EXPECT_NEAR(n[0]["gn"].asDouble(), 400.0 / 6, 1e-12);
      EXPECT_EQ(n[1]["op"].asString(), "lt");
      EXPECT_EQ(n[1]["x"].asDouble(), 4.0);
      EXPECT_EQ(n[1]["n"].asInt(), 3);
      EXPECT_EQ(n[1]["w"].asDouble(), 0.0);
      EXPECT_EQ(n[2]["op"].asString(), "ge");
      EXPECT_EQ(n[2]["n"].asInt(), 3);
      EXPECT_NEAR(n[2]["w"].asDouble(), 20.0 / 3, 1e-12);
      EXPECT_NEAR(n[2]["gn"].asDouble(), 400.0 / 3, 1e-12);
    }
}

// The leaves of a tree hold the rows prediction sends there: with squared
// loss from 0, ETA 1 and LAMBDA 0 a leaf's value is the mean label of its
// training rows, so predicting the training table gives each distinct score
// as the mean label of the rows that score it, its NaN rows included. 400
// rows, every fifth X NaN with a label of its own, depth 3, for each scan
// (the sampling one with floor(sqrt(20)) - 1 = 3 split points).
TEST(HGBTEntry, EveryLeafHoldsTheRowsPredictionRoutesToItWhenFeaturesHoldNaN) {
  CKIB kib;
  Col id{"ID", 73, {}}, x{"X", 100, {}}, z{"Z", 100, {}}, y{"Y", 100, {}};
  for (int i = 0; i < 400; ++i) {
    const double v = (i * 37) % 400 / 10.0;
    const bool missing = i % 5 == 2;
    id.cells.push_back(i);
    x.cells.push_back(missing ? std::nan("") : v);
    z.cells.push_back(i % 7 == 3 ? std::nan("") : (i * 13) % 50 / 5.0);
    y.cells.push_back(missing ? -7.0 + i % 3 : (v < 20 ? v / 4 : 30 - v / 2) + i % 4);
  }
  auto d = makeTable("DATA", {id, x, z, y});
  for (const char* method : {"exact", "sketch", "sampling"}) {
    SCOPED_TRACE(method);
    Outputs out;
    ASSERT_EQ(train(kib, d,
                    {{"HAS_ID", 1, {}, {}},
                     {"ITER_NUM", 1, {}, {}},
                     {"MAX_DEPTH", 3, {}, {}},
                     {"ETA", {}, 1.0, {}},
                     {"LAMBDA", {}, 0.0, {}},
                     {"MIN_CHILD_HESSIAN", {}, 0.0, {}},
                     {"SEED", 5, {}, {}},
                     {"SPLIT_METHOD", {}, {}, method}},
                    out),
              "<none>");
    Json::Value tree;
    ASSERT_TRUE(ZFN_KIB::ModelTextWriter::parseJson(textAt(out.model.get(), 2, 1), tree));
    EXPECT_GT(tree["nnode"].asInt(), 3);
    auto score = makeTable("DATA", {id, x, z});
    auto none = makeParams({});
    auto res = result3();
    ASSERT_EQ(nonFatal([&] { kib.HGBTPREDICT_ANY(score, out.model, none, res); }), "<none>");
    ASSERT_EQ(res->size64(), 400u);
    std::map<double, std::pair<double, int>> byScore;  // score -> (label sum, rows)
    for (std::size_t r = 0; r < 400; ++r) {
      auto& [sum, rows] = byScore[std::stod(textAt(res.get(), 1, r))];
      sum += y.cells[r].d;
      ++rows;
    }
    std::size_t leaves = 0;
    for (const auto& node : tree["nodes"]) leaves += node["ch"].empty() ? 1 : 0;
    EXPECT_EQ(byScore.size(), leaves);
    for (const auto& [s, sumRows] : byScore)
      EXPECT_NEAR(s, sumRows.first / sumRows.second, 1e-9) << sumRows.second << " rows";
  }
}

}  // namespace hgbt_entry_test

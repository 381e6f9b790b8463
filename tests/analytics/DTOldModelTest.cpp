// Older JSON tree models ("VERSION1.2"): reading, the null strategies, the
// parallel chunks, the driver's path through PREDICTWITHDT / DTPREDICT_ANY,
// and malformed model tables (library errors only, never a read out of
// bounds; this test is part of the sanitized CI run).
//
// Expected values are derived by hand from the trees written below: the 1.2
// model is the same tree as the 1.3 model, so both score alike.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <json/json.h>

#include "../support/JobCapture.h"
#include "../support/TraceCapture.h"
#include "Classification/DecisionTree/Model/PredictWithModel.h"
#include "Utilities/ColumnEncoding/ConvVisitor.h"
#include "frame/KIBObj.h"
#include "EntryTestSupport.h"
#include "ServiceTestTables.h"
#include "StateEnabledFunctions/ModelState.h"
#include "Utilities/Kits/ModelTextWriter.h"
#include "frame/ZFNKIBException.h"
#include "services/kibDefines.h"

namespace dt_old_model_test {

using namespace kibtest;
using namespace ZFN_KIB;

namespace {

// OUTLOOK (overcast 0, rain 1, sunny 2), TEMP (cut at 25.5), target PLAY.
// overcast -> yes 0.8; rain | sunny -> TEMP < 25.5 no 0.75, >= 25.5 yes 2/3.
const std::string kModel13 =
    R"({"CurrentVersion":"VERSION1.3","DataDictionary":[)"
    R"({"DataType":"String","ID":0,"Name":"OUTLOOK","OpType":"Categorical"},)"
    R"({"DataType":"Double","ID":1,"Name":"TEMP","OpType":"Continuous"},)"
    R"({"DataType":"String","ID":2,"Name":"PLAY","OpType":"Categorical"}],)"
    R"("Function":"Classification","Transformation":[)"
    R"({"DerivedDataType":"Integer","DerivedValues":[0,1,2],"ID":0,"OriginDataType":"String",)"
    R"("OriginValues":["overcast","rain","sunny"],"TransformationType":"MapValues"},)"
    R"({"DerivedDataType":"Integer","DerivedValues":[0,1],"ID":2,"OriginDataType":"String",)"
    R"("OriginValues":["no","yes"],"TransformationType":"MapValues"}],)"
    R"("TreeModel":{"AlgorithmName":"CART","Child":[)"
    R"({"RecordCount":5,"Score":"yes","ScoreDistribution":[[1,4],[0.2,0.8]],)"
    R"("TreeNodePredicate":{"FieldPredID":0,"FieldValue":0,"Operator":"EQUAL","PredicateType":"SimplePredicate"}},)"
    R"({"Child":[)"
    R"({"RecordCount":4,"Score":"no","ScoreDistribution":[[3,1],[0.75,0.25]],)"
    R"("TreeNodePredicate":{"FieldPredID":1,"FieldValue":25.5,"Operator":"LESSTHAN","PredicateType":"SimplePredicate"}},)"
    R"({"RecordCount":3,"Score":"yes","ScoreDistribution":[[1,2],[0.3333333333333333,0.6666666666666666]],)"
    R"("TreeNodePredicate":{"FieldPredID":1,"FieldValue":25.5,"Operator":"GREATEROREQUAL","PredicateType":"SimplePredicate"}}],)"
    R"("RecordCount":7,"Score":"no","ScoreDistribution":[[4,3],[0.5714285714285714,0.4285714285714286]],)"
    R"("TreeNodePredicate":{"DecisionTreeJsonBooleanOperator":"OR","FieldPredID":0,"PredicateType":"CompoundPredicate",)"
    R"("Predicates":[{"FieldPredID":0,"FieldValue":1,"Operator":"EQUAL","PredicateType":"SimplePredicate"},)"
    R"({"FieldPredID":0,"FieldValue":2,"Operator":"EQUAL","PredicateType":"SimplePredicate"}]}}],)"
    R"("RecordCount":12,"Score":"no","ScoreDistribution":[[5,7],[0.4166666666666667,0.5833333333333334]],)"
    R"("TreeNodePredicate":{"PredicateType":"TruePredicate"}}})";

// The same tree in the older format. The coders follow the data table's
// column order (ID, TEMP, OUTLOOK); the target's coder is last. Children are
// listed by index, out of order on purpose.
const std::string kTempNode = R"({"AttributeTest":1,"ChildNum":2,"NodeType":1,"child":[)"
                              R"(1,{"ClassLabel":"yes","Confidence":0.6666666666666666,"NodeType":0},)"
                              R"(0,{"ClassLabel":"no","Confidence":0.75,"NodeType":0}]})";
const std::string kModel12 =
    R"({"CurrentVersion":"VERSION1.2","preProcessInformation":[)"
    R"({"AttriType":3,"AttributeName":"TEMP","ContinuousRegion":[25.5]},)"
    R"({"AttriType":2,"AttributeName":"OUTLOOK","OriginData2DesData":["overcast",0,"rain",1,"sunny",2]},)"
    R"({"AttriType":2,"AttributeName":"PLAY","OriginData2DesData":["no",0,"yes",1]}],)"
    R"("TreeModel":{"AttributeTest":2,"ChildNum":3,"NodeType":1,"child":[)"
    "2," +
    kTempNode +
    ","
    R"(0,{"ClassLabel":"yes","Confidence":0.8,"NodeType":0},)"
    "1," +
    kTempNode + "]}}";

TableHandle cleanData() {
  return makeTable("DATA", {{"ID", 73, {1, 2, 3, 4, 5, 6}},
                            {"TEMP", 100, {20.0, 20.0, 30.0, 25.5, 25.4, 40.0}},
                            {"OUTLOOK", 83, {"overcast", "rain", "sunny", "rain", "sunny", "overcast"}}});
}

TableHandle modelTable(const std::string& text, std::size_t piece = 0) {
  Col idx{"ROW_INDEX", 73, {}}, txt{"MODEL_CONTENT", 83, {}};
  if (piece == 0) piece = text.size();
  for (std::size_t p = 0, i = 0; p < text.size(); p += piece, ++i) {
    idx.cells.push_back(static_cast<int>(i));
    txt.cells.push_back(text.substr(p, piece));
  }
  return makeTable("MODEL", {idx, txt});
}

std::string replaced(std::string s, const std::string& from, const std::string& to) {
  const auto p = s.find(from);
  EXPECT_NE(p, std::string::npos) << from;
  if (p != std::string::npos) s.replace(p, from.size(), to);
  return s;
}

// The older model read directly (for the strategy and chunk tests).
struct Direct {
  KIBSubAllocator sub{"KibDecisionTreeAlloc"};
  PredictWithModel model{sub.get()};
  explicit Direct(const std::string& text) {
    Json::Value doc;
    EXPECT_TRUE(ModelTextWriter::parseJson(text, doc));
    model.readModel(doc);
  }
};

}  // namespace

// The tree's nodes and child lists live in the scoring call's
// "KibDecisionTreeAlloc": the model above holds seven nodes more than one
// whose tree is a lone leaf (the same coders), and child lists of 3 + 2 + 2
// slots of 8 bytes.
TEST(DTOldModel, TreeNodesLiveInTheTreesAllocator) {
  const std::string leafOnly = kModel12.substr(0, kModel12.find(R"("TreeModel":)")) +
                               R"("TreeModel":{"ClassLabel":"yes","Confidence":1,"NodeType":0}})";
  Direct whole(kModel12), leaf(leafOnly);
  ASSERT_NE(whole.model.root(), nullptr);
  ASSERT_NE(leaf.model.root(), nullptr);
  EXPECT_TRUE(leaf.model.root()->isLeaf());
  EXPECT_GE(whole.sub.get().bytes_in_use(), leaf.sub.get().bytes_in_use() + 7 * sizeof(TreeNode) + 7 * 8);
}

TEST(DTOldModel, ScoresLikeTheSameTreeInTheCurrentFormat) {
  CKIB kib;
  auto d = cleanData();
  auto r13 = result3();
  kib.PREDICTWITHDT(d, makeParams({}), modelTable(kModel13), r13);
  auto r12 = result3();
  // pieces joined by row index, the default model version takes the older path
  kib.PREDICTWITHDT(d, makeParams({{"IS_OUTPUT_PROBABILITY", 1, {}, {}}}), modelTable(kModel12, 97), r12);
  ASSERT_EQ(r12->size64(), 6u);
  ASSERT_EQ(r13->size64(), 6u);
  const std::vector<std::pair<std::string, double>> expected{
      {"yes", 0.8}, {"no", 0.75}, {"yes", 0.6666666666666666}, {"yes", 0.6666666666666666}, {"no", 0.75}, {"yes", 0.8}};
  for (std::uint64_t r = 0; r < 6; ++r) {
    EXPECT_EQ(doubleAt(r12, 0, r), static_cast<double>(r + 1));
    EXPECT_EQ(textAt(r12.get(), 1, r), expected[r].first) << r;
    EXPECT_DOUBLE_EQ(doubleAt(r12, 2, r), expected[r].second) << r;
    EXPECT_EQ(textAt(r13.get(), 1, r), textAt(r12.get(), 1, r)) << r;
    EXPECT_DOUBLE_EQ(doubleAt(r13, 2, r), doubleAt(r12, 2, r)) << r;
  }
  // DTPREDICT_ANY, two-column result: labels only
  auto two = makeTable("RESULT", {{"ID", 73, {}}, {"SCORE", 83, {}}});
  kib.DTPREDICT_ANY(d, modelTable(kModel12), makeParams({}), two);
  ASSERT_EQ(two->size64(), 6u);
  EXPECT_EQ(textAt(two.get(), 1, 1), "no");
  // three columns without IS_OUTPUT_PROBABILITY: the confidence stays empty
  auto noProb = result3();
  kib.PREDICTWITHDT(d, makeParams({}), modelTable(kModel12), noProb);
  ASSERT_EQ(noProb->size64(), 6u);
  EXPECT_EQ(textAt(noProb.get(), 1, 0), "yes");
  EXPECT_TRUE(noProb->getColumn(2)->isNull(0));
}

TEST(DTOldModel, NullsAndUnseenValuesFollowTheFirstChild) {
  CKIB kib;
  auto d = makeTable("DATA", {{"ID", 73, {1, 2, 3, 4}},
                              {"TEMP", 100, {30.0, Cell(), 30.0, 30.0}},
                              {"OUTLOOK", 83, {Cell(), "rain", "fog", "sunny"}}});
  auto res = result3();
  kib.PREDICTWITHDT(d, makeParams({{"IS_OUTPUT_PROBABILITY", 1, {}, {}}}), modelTable(kModel12), res);
  ASSERT_EQ(res->size64(), 4u);
  EXPECT_EQ(textAt(res.get(), 1, 0), "yes");  // null outlook -> child 0 (overcast)
  EXPECT_DOUBLE_EQ(doubleAt(res, 2, 0), 0.8);
  EXPECT_EQ(textAt(res.get(), 1, 1), "no");   // rain, null temperature -> region child 0
  EXPECT_EQ(textAt(res.get(), 1, 2), "yes");  // unseen category -> child 0
  EXPECT_DOUBLE_EQ(doubleAt(res, 2, 2), 0.8);
  EXPECT_EQ(textAt(res.get(), 1, 3), "yes");  // sunny, 30 follows its codes
  EXPECT_DOUBLE_EQ(doubleAt(res, 2, 3), 0.6666666666666666);

  // HANDLING_NULL_METHOD 0: nulls are refused, an unseen value gets code 0
  auto res0 = result3();
  const auto refuse = makeParams({{"HANDLING_NULL_METHOD", 0, {}, {}}});
  const std::string msg = nonFatal([&] { kib.PREDICTWITHDT(d, refuse, modelTable(kModel12), res0); });
  EXPECT_NE(msg.find("73001020"), std::string::npos) << msg;
  // the ID column was copied before the model was read
  ASSERT_EQ(res0->getColumn(0)->size64(), 4u);
  EXPECT_EQ(res0->getColumn(1)->size64(), 0u);
  auto noNulls = makeTable("DATA", {{"ID", 73, {1}}, {"TEMP", 100, {30.0}}, {"OUTLOOK", 83, {"fog"}}});
  kib.PREDICTWITHDT(noNulls, refuse, modelTable(kModel12), res0);
  ASSERT_EQ(res0->size64(), 1u);
  EXPECT_EQ(textAt(res0.get(), 1, 0), "yes");
}

TEST(DTOldModel, StrategiesAndSingleLeaf) {
  Direct leaf(R"({"CurrentVersion":"VERSION1.2","preProcessInformation":[)"
              R"({"AttriType":4,"AttributeName":"AGE","ContinuousRegion":[30,18]},)"
              R"({"AttriType":1,"AttributeName":"Y","OriginData2DesData":[7,0,9,1]}],)"
              R"("TreeModel":{"ClassLabel":"9","Confidence":0.25,"NodeType":0}})");
  EXPECT_EQ(leaf.model.numClasses, 2u);
  EXPECT_EQ(leaf.model.columnCount(), 2u);
  auto d = makeTable("D", {{"ID", 73, {1, 2, 3}}, {"AGE", 73, {10, 20, Cell()}}});
  DcScoringPairs pairs;
  leaf.model.predict(d.get(), pairs);
  ASSERT_EQ(pairs.size(), 3u);
  for (const auto& p : pairs) EXPECT_EQ(p, (std::pair<std::string, double>("9", 0.25)));

  // integer ranged attribute: cuts sorted (18, 30), regions 0, 1, 2
  Direct age(R"({"CurrentVersion":"VERSION1.2","preProcessInformation":[)"
             R"({"AttriType":4,"AttributeName":"AGE","ContinuousRegion":[30,18]},)"
             R"({"AttriType":1,"AttributeName":"Y","OriginData2DesData":[7,0,9,1]}],)"
             R"("TreeModel":{"AttributeTest":1,"ChildNum":3,"NodeType":1,"child":[)"
             R"(0,{"ClassLabel":"7","Confidence":1,"NodeType":0},)"
             R"(1,{"ClassLabel":"9","Confidence":0.5,"NodeType":0},)"
             R"(2,{"ClassLabel":"7","Confidence":0.9,"NodeType":0}]}})");
  auto d2 = makeTable("D", {{"ID", 73, {1, 2, 3, 4}}, {"AGE", 73, {10, 18, 30, Cell()}}});
  age.model.predict(d2.get(), pairs);
  ASSERT_EQ(pairs.size(), 4u);
  EXPECT_EQ(pairs[0], (std::pair<std::string, double>("7", 1.0)));
  EXPECT_EQ(pairs[1], (std::pair<std::string, double>("9", 0.5)));
  EXPECT_EQ(pairs[2], (std::pair<std::string, double>("7", 0.9)));
  EXPECT_EQ(pairs[3], (std::pair<std::string, double>("7", 1.0)));  // null -> first child

  // the strategies directly: the null row follows its codes without the default child
  const Attri2IntRep& coders = *age.model.coders();
  ScoringDefaultChild withDefault(age.model.root());
  ScoringNoNulls codesOnly(age.model.root());
  EXPECT_EQ(withDefault.scoring(3u, coders).first, "7");
  EXPECT_DOUBLE_EQ(withDefault.scoring(3u, coders).second, 1.0);
  // a null integer cell is coded as the largest value's region by the null-checking coder
  EXPECT_DOUBLE_EQ(codesOnly.scoring(3u, coders).second, 0.9);
  std::vector<std::pair<std::string, double>> range{{"x", 1.0}};
  withDefault.scoring(2u, 2u, coders, range);
  EXPECT_TRUE(range.empty());
  withDefault.scoring(1u, 3u, coders, range);
  ASSERT_EQ(range.size(), 2u);
  EXPECT_EQ(range[1].first, "7");
}

// The strategy a scoring uses lies in the model's allocator (the driver's
// "KibDecisionTreeAlloc"), of the class HANDLING_NULL_METHOD selects, and
// gives its block back when it ends.
TEST(DTOldModel, StrategiesLiveInTheModelsAllocator) {
  Direct old(kModel12);
  for (const int method : {0, 1}) {
    old.model.handlingNullMethod = method;
    const std::uint64_t before = old.sub.get().bytes_in_use();
    {
      const auto strategy = old.model.makeStrategy();
      ASSERT_NE(strategy, nullptr);
      EXPECT_EQ(qtk::allocator::owner_of(dynamic_cast<const void*>(strategy.get())), &old.sub.get()) << method;
      EXPECT_EQ(std::string(old.sub.get().name()), "KibDecisionTreeAlloc");
      if (method == 0)
        EXPECT_NE(dynamic_cast<const ScoringNoNulls*>(strategy.get()), nullptr);
      else
        EXPECT_NE(dynamic_cast<const ScoringDefaultChild*>(strategy.get()), nullptr);
      EXPECT_GT(old.sub.get().bytes_in_use(), before) << method;
    }
    EXPECT_EQ(old.sub.get().bytes_in_use(), before) << method;
  }
}

// The jobs of the scoring's job context among those of a call.
std::vector<zfnhost::test::JobRecord> scoringJobs(const std::vector<zfnhost::test::JobRecord>& all) {
  std::vector<zfnhost::test::JobRecord> out;
  for (const auto& j : all)
    if (j.context == "KIB_DcScoring_Job") out.push_back(j);
  return out;
}

TEST(DTOldModel, ChunksInParallelGiveTheSerialResult) {
  Col id{"ID", 73, {}}, temp{"TEMP", 100, {}}, outlook{"OUTLOOK", 83, {}};
  const char* names[] = {"overcast", "rain", "sunny", "fog"};
  for (int i = 0; i < 12001; ++i) {
    id.cells.push_back(i);
    temp.cells.push_back(static_cast<double>(i % 40));
    outlook.cells.push_back(i % 17 == 0 ? Cell() : Cell(names[i % 4]));
  }
  auto big = makeTable("BIG", {id, temp, outlook});
  DcScoringPairs serial, parallel;
  {
    Direct one(kModel12);
    const auto jobs = scoringJobs(zfntest::jobsOf([&] { one.model.predict(big.get(), serial); }));
    EXPECT_EQ(one.model.lastJobCount(), 1u);  // max(5000, 12001) rows: one chunk, still a job
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].method, "KIB_DcScoring_Job");
    EXPECT_EQ(jobs[0].details, "");
  }
  {
    Direct four(kModel12);
    four.model.threadNumber = 4;
    const auto jobs = scoringJobs(zfntest::jobsOf([&] { four.model.predict(big.get(), parallel); }));
    EXPECT_EQ(four.model.lastJobCount(), 3u);  // chunks of 5000: 5000, 5000, 2001
    ASSERT_EQ(jobs.size(), 3u);
    for (const auto& j : jobs) EXPECT_EQ(j.method + "|" + j.details, "KIB_DcScoring_Job|");
  }
  ASSERT_EQ(serial.size(), 12001u);
  EXPECT_EQ(parallel, serial);
  EXPECT_EQ(serial[17].first, "yes");  // null outlook
}

TEST(DTOldModel, VersionRouting) {
  CKIB kib;
  auto d = cleanData();
  // a model version above 2 sends every JSON text to the current scorer, which refuses 1.2
  auto res = result3();
  const std::string msg = nonFatal([&] {
    kib.PREDICTWITHDT(d, makeParams({{"JSON_TREE_MODEL_VERSION", 3, {}, {}}}), modelTable(kModel12), res);
  });
  EXPECT_NE(msg.find("the version of json tree model is not support"), std::string::npos) << msg;
  // the kept model refuses the older format
  zfnhost::fillZFNBase(&kib);
  auto st = makeTable("STATE", {{"KEY", 83, {}}, {"VALUE", 83, {}}});
  const std::string kept = nonFatal([&] {
    kib.CREATE_KIB_MODEL_STATE(modelTable(kModel12), makeParams({{"ALGORITHM", 3, {}, {}}}), st);
  });
  EXPECT_NE(kept.find("JSON Version 1.2 is not supported."), std::string::npos) << kept;
  zfnhost::clearStates();
}

TEST(DTOldModel, MalformedModelsAndTablesGiveErrorsOnly) {
  struct Case {
    std::string text;
    const char* code;
  };
  const std::vector<Case> cases{
      // child index not below ChildNum
      {replaced(kModel12, "\"child\":[2,", "\"child\":[3,"), "73001255"},
      {replaced(kModel12, "\"child\":[2,", "\"child\":[4294967295,"), "73001255"},
      // a row code that leads to no child: sunny (code 2) with two slots, an absent slot, a map code past the slots
      {replaced(kModel12, R"("ChildNum":3,"NodeType":1,"child":[2,)" + kTempNode + ",",
                R"("ChildNum":2,"NodeType":1,"child":[)"),
       "73001255"},
      {replaced(kModel12, R"(0,{"ClassLabel":"yes","Confidence":0.8,"NodeType":0},)", ""), "73001255"},
      {replaced(kModel12, "\"sunny\",2]", "\"sunny\",7]"), "73001255"},
      // split attributes outside the features
      {replaced(kModel12, "\"AttributeTest\":2", "\"AttributeTest\":3"), "73001255"},
      {replaced(kModel12, "\"AttributeTest\":2", "\"AttributeTest\":0"), "73001255"},
      // a malformed child in a slot beyond the attribute's codes
      {replaced(replaced(kModel12, "\"ChildNum\":3", "\"ChildNum\":9"), "\"child\":[2,",
                "\"child\":[7,{\"NodeType\":0},2,"),
       "73001085"},
      // unreadable nodes
      {replaced(kModel12, "\"child\":[2,", "\"child\":[2,7,"), "73001085"},
      {replaced(kModel12, "\"child\":[2,", "\"child\":[-2,"), "73001085"},
      {replaced(kModel12, "\"child\":[2,", "\"child\":[\"2\","), "73001085"},
      {replaced(kModel12, "\"ChildNum\":3,\"NodeType\":1", "\"ChildNum\":3"), "73001085"},
      {replaced(kModel12, "\"ChildNum\":3,", ""), "73001085"},
      {replaced(kModel12, "\"Confidence\":0.8,", ""), "73001085"},
      {replaced(kModel12, "\"ClassLabel\":\"yes\",\"Confidence\":0.8,", "\"Confidence\":0.8,"), "73001085"},
      {replaced(kModel12, "\"child\":[2,", "\"child\":[2,[],2,"), "73001085"},
      {replaced(kModel12, "\"TreeModel\":", "\"Tree\":"), "73001085"},
      {replaced(kModel12, "\"NodeType\":1,\"child\"", "\"NodeType\":70000,\"child\""), "73001085"},
      // unreadable coder descriptions
      {replaced(kModel12, "\"preProcessInformation\":", "\"preProcess\":"), "73001085"},
      {replaced(kModel12, "\"AttriType\":3", "\"AttriType\":0"), "73001085"},
      {replaced(kModel12, "\"AttriType\":3", "\"AttriType\":7"), "73001085"},
      {replaced(kModel12, "\"AttriType\":3", "\"AttriType\":\"3\""), "73001085"},
      {replaced(kModel12, "[\"no\",0,\"yes\",1]", "[\"no\",0,\"yes\"]"), "73001085"},
      {replaced(kModel12, "[25.5]", "[\"x\"]"), "73001085"},
      {replaced(kModel12, "\"ContinuousRegion\":[25.5]", "\"Region\":[25.5]"), "73001085"},
      {replaced(kModel12, "\"AttributeName\":\"TEMP\"", "\"AttributeName\":5"), "73001085"},
      // a text that does not parse but still names the version up front
      {"{\"CurrentVersion\":\"VERSION1.2\",", "any"},
      // the data table does not fit the coders: one feature fewer, a text feature on a number column
      {R"({"CurrentVersion":"VERSION1.2","preProcessInformation":[)"
       R"({"AttriType":2,"AttributeName":"OUTLOOK","OriginData2DesData":["rain",0]},)"
       R"({"AttriType":2,"AttributeName":"PLAY","OriginData2DesData":["no",0,"yes",1]}],)"
       R"("TreeModel":{"ClassLabel":"no","Confidence":1,"NodeType":0}})",
       "73001201"},
      {replaced(kModel12, R"("AttriType":3,"AttributeName":"TEMP","ContinuousRegion":[25.5])",
                R"("AttriType":2,"AttributeName":"TEMP","OriginData2DesData":["a",0,"b",1])"),
       "73001406"},
      // an unranged continuous feature: its node's slots are never reached,
      // and the trained type 5 matches no column kind of the data
      {replaced(kModel12, R"("AttriType":3,"AttributeName":"TEMP","ContinuousRegion":[25.5])",
                R"("AttriType":5,"AttributeName":"TEMP")"),
       "73001406"},
  };
  CKIB kib;
  auto d = cleanData();
  for (const auto& c : cases) {
    auto res = result3();
    const std::string msg = nonFatal([&] { kib.PREDICTWITHDT(d, makeParams({}), modelTable(c.text, 41), res); });
    EXPECT_NE(msg, "<none>") << c.text;
    EXPECT_NE(msg, "<other>") << c.text;
    if (c.code[0] == '7') {
      EXPECT_NE(msg.find(c.code), std::string::npos) << c.text << "\n" << msg;
    }
    // the older path copies the ID column before it reads the model: a
    // failure leaves it filled and nothing else written; the text that does
    // not parse goes to the current scorer, which writes nothing
    const bool older = c.code[0] == '7';
    ASSERT_EQ(res->getColumn(0)->size64(), older ? 6u : 0u) << c.text;
    for (std::uint64_t r = 0; older && r < 6; ++r) EXPECT_EQ(doubleAt(res, 0, r), static_cast<double>(r + 1));
    EXPECT_EQ(res->getColumn(1)->size64(), 0u) << c.text;
    EXPECT_EQ(res->getColumn(2)->size64(), 0u) << c.text;
  }

  // parameters and result tables
  auto res = result3();
  auto bad = makeParams({{"HANDLING_NULL_METHOD", 2, {}, {}}});
  EXPECT_NE(nonFatal([&] { kib.PREDICTWITHDT(d, bad, modelTable(kModel12), res); }), "<none>");
  auto two = makeTable("RESULT", {{"ID", 73, {}}, {"SCORE", 83, {}}});
  const std::string prob = nonFatal([&] {
    kib.PREDICTWITHDT(d, makeParams({{"IS_OUTPUT_PROBABILITY", 1, {}, {}}}), modelTable(kModel12), two);
  });
  EXPECT_NE(prob.find("OUT_PUT_PROBABILITY"), std::string::npos) << prob;
  auto numericScore = makeTable("RESULT", {{"ID", 73, {}}, {"SCORE", 100, {}}});
  EXPECT_NE(nonFatal([&] { kib.PREDICTWITHDT(d, makeParams({}), modelTable(kModel12), numericScore); }), "<none>");
  EXPECT_EQ(res->size64(), 0u);
  EXPECT_EQ(two->size64(), 0u);
}

// The older path's progress lines in their order: the ID column is copied
// between the parameters and the model.
TEST(DTOldModel, ProgressLinesCopyTheIdsBeforeTheModel) {
  CKIB kib;
  auto d = cleanData();
  auto res = result3();
  const std::string trace =
      zfntest::traceOf("KIB_DECISIONTREE", 3, [&] { kib.PREDICTWITHDT(d, makeParams({}), modelTable(kModel12), res); });
  ASSERT_EQ(res->size64(), 6u);
  std::size_t at = 0;
  for (const char* line :
       {"Begin to get the parameters...", "Ok, finished getting the parameters...", "Begin to copy the ID column!",
        "Ok, finished copying the ID column...", "Begin to read the tree model!",
        "Ok, finished reading the tree moedl...", "Begin to predict result!", "save the predict result.",
        "Ok, finished predicting the result..."}) {
    const std::size_t next = trace.find(line, at);
    ASSERT_NE(next, std::string::npos) << line << "\n" << trace;
    at = next;
  }
}

// A node with more child slots than its attribute has codes is read: the
// extra slots are never reached (a well-formed child named in one of them
// is read and left unused), and the rows score as with the exact count.
TEST(DTOldModel, MoreChildSlotsThanCodesAreRead) {
  CKIB kib;
  auto d = cleanData();
  const auto params = makeParams({{"IS_OUTPUT_PROBABILITY", 1, {}, {}}});
  auto exact = result3();
  kib.PREDICTWITHDT(d, params, modelTable(kModel12), exact);
  ASSERT_EQ(exact->size64(), 6u);
  for (const std::string& text :
       {replaced(kModel12, "\"ChildNum\":3", "\"ChildNum\":4000000000"),
        replaced(replaced(kModel12, "\"ChildNum\":3", "\"ChildNum\":9"), "\"child\":[2,",
                 "\"child\":[7,{\"ClassLabel\":\"no\",\"Confidence\":1,\"NodeType\":0},2,")}) {
    auto res = result3();
    ASSERT_EQ(nonFatal([&] { kib.PREDICTWITHDT(d, params, modelTable(text), res); }), "<none>") << text;
    ASSERT_EQ(res->size64(), 6u);
    for (std::uint64_t r = 0; r < 6; ++r) {
      EXPECT_EQ(textAt(res.get(), 1, r), textAt(exact.get(), 1, r)) << r;
      EXPECT_EQ(doubleAt(res, 2, r), doubleAt(exact, 2, r)) << r;
    }
  }
}

}  // namespace dt_old_model_test

// Decision-tree scoring: the JSON and PMML scorers, the scoring driver behind
// PREDICTWITHDT / DTPREDICT_ANY, the kept model, and malformed model tables
// (errors only, never a crash or an out-of-bounds read).
#include <gtest/gtest.h>
#include <zfnhost/TestHooks.h>

#include "../support/JobCapture.h"

#include <cmath>
#include <functional>
#include <string>

#include "Classification/DecisionTree/Model/DcFieldsInformation.h"
#include "Classification/DecisionTree/Model/DcScoringWtTreeModel.h"
#include "Classification/DecisionTree/Model/DecisionTreeJsonModel.h"
#include "Classification/DecisionTree/Model/DecisionTreeNode.h"
#include "Classification/DecisionTree/Model/TransFromJsonVisitor.h"
#include "Classification/DecisionTree/DataContainer/Transformation.h"
#include "frame/KIBObj.h"
#include "EntryTestSupport.h"
#include "ServiceTestTables.h"
#include "StateEnabledFunctions/ModelState.h"
#include "frame/ZFNKIBException.h"
#include "services/kibDefines.h"

namespace dt_score_test {

using namespace kibtest;
using namespace ZFN_KIB;

namespace {

// OUTLOOK (text, mapped, null code 3), TEMP (double), target PLAY (no / yes).
// Root yes (4 no, 6 yes); child overcast -> yes; child rain|sunny -> split
// on TEMP < 25.5 (no) / >= 25.5 (yes).
const std::string kModel =
    R"({"CurrentVersion":"VERSION1.3","DataDictionary":[)"
    R"({"DataType":"String","ID":0,"Name":"OUTLOOK","OpType":"Categorical"},)"
    R"({"DataType":"Double","ID":1,"Name":"TEMP","OpType":"Continuous"},)"
    R"({"DataType":"String","ID":2,"Name":"PLAY","OpType":"Categorical"}],)"
    R"("Function":"Classification","Transformation":[)"
    R"({"DerivedDataType":"Integer","DerivedValues":[0,1,2],"ID":0,"MapMissingTo":3,"OriginDataType":"String",)"
    R"("OriginValues":["overcast","rain","sunny"],"TransformationType":"MapValues"},)"
    R"({"DerivedDataType":"Integer","DerivedValues":[0,1],"ID":2,"OriginDataType":"String",)"
    R"("OriginValues":["no","yes"],"TransformationType":"MapValues"}],)"
    R"("TreeModel":{"AlgorithmName":"CART","Child":[)"
    R"({"RecordCount":4,"Score":"yes","ScoreDistribution":[[0,4],[0.0,1.0]],)"
    R"("TreeNodePredicate":{"FieldPredID":0,"FieldValue":0,"Operator":"EQUAL","PredicateType":"SimplePredicate"}},)"
    R"({"Child":[)"
    R"({"RecordCount":4,"Score":"no","ScoreDistribution":[[4,0],[1.0,0.0]],)"
    R"("TreeNodePredicate":{"FieldPredID":1,"FieldValue":25.5,"Operator":"LESSTHAN","PredicateType":"SimplePredicate"}},)"
    R"({"RecordCount":2,"Score":"yes","ScoreDistribution":[[0,2],[0.0,1.0]],)"
    R"("TreeNodePredicate":{"FieldPredID":1,"FieldValue":25.5,"Operator":"GREATEROREQUAL","PredicateType":"SimplePredicate"}}],)"
    R"("RecordCount":6,"Score":"no","ScoreDistribution":[[4,2],[0.6666666666666666,0.3333333333333333]],)"
    R"("TreeNodePredicate":{"DecisionTreeJsonBooleanOperator":"OR","FieldPredID":0,"PredicateType":"CompoundPredicate",)"
    R"("Predicates":[{"FieldPredID":0,"FieldValue":1,"Operator":"EQUAL","PredicateType":"SimplePredicate"},)"
    R"({"FieldPredID":0,"FieldValue":2,"Operator":"EQUAL","PredicateType":"SimplePredicate"}]}}],)"
    R"("RecordCount":10,"Score":"yes","ScoreDistribution":[[4,6],[0.4,0.6]],)"
    R"("TreePredicate":null,"TreeNodePredicate":{"PredicateType":"TruePredicate"}}})"
    "\n";

TableHandle data() {
  return makeTable("DATA", {{"ID", 73, {1, 2, 3, 4, 5, 6}},
                            {"TEMP", 100, {20.0, 20.0, 30.0, 20.0, 20.0, Cell()}},
                            {"OUTLOOK", 83, {"overcast", "rain", "sunny", Cell(), "fog", "rain"}}});
}

TableHandle modelTable(const std::string& text, std::size_t piece = 0) {
  Col idx{"ROW_INDEX", 73, {}}, txt{"MODEL_CONTENT", 83, {}};
  if (piece == 0) {
    idx.cells.push_back(0);
    txt.cells.push_back(text);
  } else {
    // stored out of order on purpose
    std::vector<std::pair<int, std::string>> rows;
    for (std::size_t p = 0, i = 0; p < text.size(); p += piece, ++i)
      rows.emplace_back(static_cast<int>(i), text.substr(p, piece));
    for (std::size_t k = rows.size(); k-- > 0;) {
      idx.cells.push_back(rows[k].first);
      txt.cells.push_back(rows[k].second);
    }
  }
  return makeTable("MODEL", {idx, txt});
}

// 12001 rows: two ranges of 5000 rows and one of 2001.
TableHandle bigData(int rows = 12001) {
  Col id{"ID", 73, {}}, temp{"TEMP", 100, {}}, outlook{"OUTLOOK", 83, {}};
  const char* names[] = {"overcast", "rain", "sunny"};
  for (int i = 0; i < rows; ++i) {
    id.cells.push_back(i);
    temp.cells.push_back(static_cast<double>(i % 40));
    outlook.cells.push_back(names[i % 3]);
  }
  return makeTable("BIG", {id, temp, outlook});
}

DcFieldsInformation modelInfo() {
  DcFieldsInformation info;
  const std::vector<std::string> outlook{"overcast", "rain", "sunny"};
  const std::vector<std::string> play{"no", "yes"};
  info.addField(0, "OUTLOOK", false, &outlook, {true, 3});
  info.addField(1, "TEMP", true, nullptr, {false, 2});
  info.addField(2, "PLAY", false, &play, {false, 2});
  return info;
}

std::string pmmlOf(const DcScoringWtTreeModel& json, bool shrink) {
  std::vector<DtModelField> fields;
  for (const auto& f : json.fields()) fields.push_back({f.id, f.name, f.kind, f.dataType, nullptr, {}, 0, 0});
  fields.push_back({2, "PLAY", 0, 0, nullptr, {}, 0, 0});
  return DT::writeTreePmml(fields, *json.root(), 103, json.classLabels(), 2, 5, shrink, modelInfo());
}

}  // namespace

TEST(DTScore, JsonScorerWalksAndStops) {
  DcScoringWtTreeModel scorer(1, 0);
  scorer.deserialize(kModel);
  EXPECT_TRUE(scorer.isClassification());
  EXPECT_EQ(scorer.classLabels(), (std::vector<std::string>{"no", "yes"}));
  auto d = data();
  DcScoringPairs pairs;
  EXPECT_EQ(scorer.predict(d.get(), pairs), 1);
  ASSERT_EQ(pairs.size(), 6u);
  const std::vector<std::pair<std::string, double>> expected{
      {"yes", 1.0},                 // overcast
      {"no", 1.0},                  // rain, 20 < 25.5
      {"yes", 1.0},                 // sunny, 30
      {"yes", 0.6},                 // null outlook: null code 3 matches no child, root
      {"yes", 0.6},                 // unseen category: root
      {"no", 0.6666666666666666}};  // rain, null temperature: stops inside
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    EXPECT_EQ(pairs[i].first, expected[i].first) << i;
    EXPECT_DOUBLE_EQ(pairs[i].second, expected[i].second) << i;
  }
  // verbose: one pair per class in class-code order
  scorer.predict(d.get(), pairs, 1, 1);
  ASSERT_EQ(pairs.size(), 12u);
  EXPECT_EQ(pairs[2].first, "no");
  EXPECT_DOUBLE_EQ(pairs[2].second, 1.0);
  EXPECT_EQ(pairs[3].first, "yes");
}

TEST(DTScore, ColumnsByNameOrElseByPosition) {
  DcScoringWtTreeModel scorer(1, 0);
  scorer.deserialize(kModel);
  DcScoringPairs pairs;
  // names that differ, one column more than the model has fields: by position
  auto renamed = makeTable("D2", {{"ID", 73, {1}}, {"A", 83, {"overcast"}}, {"B", 100, {20.0}}});
  const std::string positional = traceOf("KIB_DECISIONTREE", 2, [&] { scorer.predict(renamed.get(), pairs); });
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs.at(0).first, "yes");
  EXPECT_NE(positional.find("cannot find field \"OUTLOOK\" from scoring table."), std::string::npos) << positional;
  // a missing name and another column count: refused after its traces
  auto wider = makeTable("D4", {{"ID", 73, {1}}, {"A", 83, {"overcast"}}, {"TEMP", 100, {20.0}}, {"C", 73, {1}}});
  std::string msg;
  const std::string refused = traceOf("KIB_DECISIONTREE", 2, [&] {
    try {
      scorer.predict(wider.get(), pairs);
      msg = "<none>";
    } catch (const qtk::exception& e) {
      msg = kibExceptionText(e);
    }
  });
  EXPECT_NE(msg.find("cannot find some fields from scoring table."), std::string::npos) << msg;
  EXPECT_NE(refused.find("cannot find field \"OUTLOOK\" from scoring table."), std::string::npos) << refused;
  EXPECT_EQ(refused.find("cannot find field \"TEMP\""), std::string::npos) << refused;
  EXPECT_NE(refused.find("cannot find some fields from scoring table."), std::string::npos) << refused;
  // a type that does not fit the field
  auto wrongType = makeTable("D3", {{"ID", 73, {1}}, {"OUTLOOK", 73, {1}}, {"TEMP", 100, {20.0}}});
  EXPECT_THROW(scorer.predict(wrongType.get(), pairs), qtk::exception);
}

TEST(DTScore, ParallelRangesGiveTheSerialResult) {
  DcScoringWtTreeModel scorer(4, 0);
  scorer.deserialize(kModel);
  auto big = bigData();
  DcScoringPairs par, ser;
  scorer.predict(big.get(), par, 0, 4);
  scorer.predict(big.get(), ser, 0, 1);
  ASSERT_EQ(par.size(), 12001u);
  EXPECT_EQ(par, ser);
}

// The PMML scorer loads its scoring container before it scores: from two
// threads on in min(threads, fields) "KIB_KIBDataContainer_Accept" jobs
// (the model has 2 input fields), then min(rows / 5000, threads) range jobs
// from 5000 rows on, a lone job included. Null cells at and across the range
// borders score as the tree says for a missing value: a missing OUTLOOK
// stops at the root (yes, 6 of 10), a missing TEMP under rain or sunny at
// that node (no, 4 of 6).
TEST(DTScore, PmmlScorerLoadsItsContainerInJobsBeforeScoring) {
  DcScoringWtTreeModel json(1, 0);
  json.deserialize(kModel);
  DcScoringWtPMMLTreeModel pmml(1, 0);
  ASSERT_TRUE(pmml.deserialize(pmmlOf(json, true)));
  const auto table = [](int rows) {
    Col id{"ID", 73, {}}, temp{"TEMP", 100, {}}, outlook{"OUTLOOK", 83, {}};
    const char* names[] = {"overcast", "rain", "sunny"};
    for (int i = 0; i < rows; ++i) {
      id.cells.push_back(i);
      const bool noOutlook = i % 997 == 0 || i == 4999 || i == 5000 || i == rows - 1;
      const bool noTemp = i % 1009 == 1 || i == 5001 || i == 10000;
      temp.cells.push_back(noTemp ? Cell() : Cell(static_cast<double>(i % 40)));
      outlook.cells.push_back(noOutlook ? Cell() : Cell(names[i % 3]));
    }
    return std::make_pair(makeTable("BIG", {id, temp, outlook}), rows);
  };
  const auto expected = [](int i, int rows) -> DcScoringPair {
    if (i % 997 == 0 || i == 4999 || i == 5000 || i == rows - 1) return {"yes", 0.6};
    if (i % 3 == 0) return {"yes", 1.0};
    if (i % 1009 == 1 || i == 5001 || i == 10000) return {"no", 4.0 / 6.0};
    return i % 40 < 25.5 ? DcScoringPair{"no", 1.0} : DcScoringPair{"yes", 1.0};
  };
  const struct {
    int threads, rows;
    std::size_t acceptJobs, scoringJobs;
  } cases[] = {{1, 12001, 0, 1}, {2, 12001, 2, 2}, {4, 12001, 2, 2},
               {8, 12001, 2, 2}, {4, 4999, 2, 0},  {8, 5000, 2, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.threads) + " threads, " + std::to_string(c.rows) + " rows");
    const auto [big, rows] = table(c.rows);
    DcScoringPairs pairs;
    const auto jobs = zfntest::jobsOf([&] { pmml.predict(big.get(), pairs, 0, c.threads); });
    ASSERT_EQ(jobs.size(), c.acceptJobs + c.scoringJobs);
    for (std::size_t j = 0; j < jobs.size(); ++j) {
      const bool accept = j < c.acceptJobs;
      EXPECT_EQ(jobs[j].context, accept ? "KIB_KIBDataContainer_Accept" : "KIB_ParallelScoringJob") << j;
      EXPECT_EQ(jobs[j].method, accept ? "KIB_KIBDataContainer_Accept" : "KIB_Parallel_Scoring_Job") << j;
      EXPECT_EQ(jobs[j].details, "") << j;
    }
    ASSERT_EQ(pairs.size(), static_cast<std::size_t>(rows));
    for (int i = 0; i < rows; ++i) {
      const DcScoringPair want = expected(i, rows);
      if (pairs[i].first != want.first || std::fabs(pairs[i].second - want.second) > 1e-12) {
        ADD_FAILURE() << "row " << i << ": " << pairs[i].first << " " << pairs[i].second << ", expected " << want.first
                      << " " << want.second;
        break;
      }
    }
  }
}

// A PMML node listing fewer classes than the root (the overcast leaf without
// its empty "no" entry) scores one pair per row as any other tree; only the
// verbose form, which gives every row one pair per class of the root, is
// refused. Before, the model was refused when read.
TEST(DTScore, PmmlNodeWithFewerClassesIsRefusedOnlyInTheVerboseForm) {
  DcScoringWtTreeModel json(1, 0);
  json.deserialize(kModel);
  std::string text = pmmlOf(json, true);
  const std::string empty = R"(<sd v="no" n="0" />)";
  const std::size_t at = text.find(empty);
  ASSERT_NE(at, std::string::npos) << text;
  text.erase(at, empty.size());
  DcScoringWtPMMLTreeModel pmml(1, 0);
  ASSERT_TRUE(pmml.deserialize(text));
  auto d = data();
  DcScoringPairs pairs;
  EXPECT_EQ(pmml.predict(d.get(), pairs), 1);
  ASSERT_EQ(pairs.size(), 6u);
  EXPECT_EQ(pairs[0], DcScoringPair("yes", 1.0));  // overcast: the leaf without its "no" entry
  EXPECT_EQ(pairs[1], DcScoringPair("no", 1.0));
  try {
    pmml.predict(d.get(), pairs, 1, 1);
    ADD_FAILURE() << "verbose scoring not refused";
  } catch (const qtk::exception& e) {
    EXPECT_NE(kibExceptionText(e).find("Invalid model."), std::string::npos) << kibExceptionText(e);
  }
}

// A traced prediction: the steps of reading and scoring the tree, the range
// jobs of both scorers in their named job context, and the fields whose
// stored transformation does not fit them.
TEST(DTScore, TracesJobsAndTransformationChecks) {
  zfnhost::test::setCoreHint(4);
  auto big = bigData();
  DcScoringWtTreeModel json(4, 0);
  DcScoringPairs a, b;
  std::vector<zfnhost::test::JobRecord> jobs;
  const std::string text = traceOf("KIB_DECISIONTREE", 3, [&] {
    json.deserialize(kModel);
    jobs = zfntest::jobsOf([&] { json.predict(big.get(), a, 0, 4); });
  });
  EXPECT_TRUE(
      inOrder(text, {"DcScoringWtTreeModel: Begin scoring()", "DcScGeneralTreeModel: Begin jsonDeserializeTreeModel()",
                     "DcScGeneralTreeModel: End jsonDeserializeTreeModel()", "DcScGeneralTreeModel: Begin scoring()",
                     "DcScGeneralTreeModel: End scoring()", "DcScoringWtTreeModel: End scoring()"}));
  DcScoringWtPMMLTreeModel pmml(4, 0);
  ASSERT_TRUE(pmml.deserialize(pmmlOf(json, true)));
  std::vector<zfnhost::test::JobRecord> pmmlJobs = zfntest::jobsOf([&] { pmml.predict(big.get(), b, 0, 4); });
  zfnhost::test::reloadEnvironment();
  // Both trees first visit their two fields with their columns, one job
  // per field (min(4 threads, 2 fields)): the JSON tree checks the fields'
  // transformations, the PMML tree loads its scoring container.
  for (std::vector<zfnhost::test::JobRecord>* list : {&jobs, &pmmlJobs}) {
    ASSERT_EQ(list->size(), 4u);
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_EQ((*list)[i].context, "KIB_KIBDataContainer_Accept");
      EXPECT_EQ((*list)[i].method, "KIB_KIBDataContainer_Accept");
      EXPECT_EQ((*list)[i].details, "");
    }
    list->erase(list->begin(), list->begin() + 2);
  }
  for (const std::vector<zfnhost::test::JobRecord>* list : {&jobs, &pmmlJobs}) {
    ASSERT_EQ(list->size(), 2u);  // 12001 / 5000 ranges' worth of jobs
    for (const auto& j : *list) {
      EXPECT_EQ(j.context, "KIB_ParallelScoringJob");
      EXPECT_EQ(j.method, "KIB_Parallel_Scoring_Job");
      EXPECT_EQ(j.details, "");
    }
  }
  EXPECT_EQ(a, b);

  auto replace = [](std::string t, const std::string& from, const std::string& to) {
    const auto p = t.find(from);
    EXPECT_NE(p, std::string::npos) << from;
    if (p != std::string::npos) t.replace(p, from.size(), to);
    return t;
  };
  const std::string outlookMapping =
      R"({"DerivedDataType":"Integer","DerivedValues":[0,1,2],"ID":0,"MapMissingTo":3,"OriginDataType":"String",)"
      R"("OriginValues":["overcast","rain","sunny"],"TransformationType":"MapValues"},)";
  const std::string noMapping = replace(kModel, outlookMapping, "");
  const std::string intField = replace(noMapping, R"("DataType":"String","ID":0)", R"("DataType":"Integer","ID":0)");
  const std::string tempMapping =
      replace(kModel, outlookMapping,
              outlookMapping + R"({"DerivedDataType":"Integer","DerivedValues":[0],"ID":1,"OriginDataType":"Integer",)"
                               R"("OriginValues":[20],"TransformationType":"MapValues"},)");
  auto ints = makeTable("DATA", {{"ID", 73, {1, 2}}, {"TEMP", 100, {20.0, 30.0}}, {"OUTLOOK", 73, {0, 1}}});
  const struct {
    const char* what;
    std::string model;
    TableHandle data;
    const char* error;
    const char* trace;
  } refused[] = {
      {"text field", noMapping, data(), "column: OUTLOOK has no transformation!",
       "column: OUTLOOK has no transformation!"},
      {"integer field", intField, ints, "column: OUTLOOK has no transformation!",
       "column: OUTLOOK has no transformation!"},
      {"continuous field", tempMapping, data(), "0 != pDis", nullptr},
  };
  CKIB kib;
  auto params = makeParams({{"JSON_TREE_MODEL_VERSION", 3, {}, {}}});
  for (const auto& r : refused) {
    auto m = modelTable(r.model);
    auto res = result3();
    std::string msg;
    const std::string trace =
        traceOf("KIB_DECISIONTREE", 1, [&] { msg = nonFatal([&] { kib.PREDICTWITHDT(r.data, params, m, res); }); });
    EXPECT_NE(msg.find(r.error), std::string::npos) << r.what << ": " << msg;
    if (r.trace) {
      EXPECT_NE(trace.find(r.trace), std::string::npos) << r.what;
    }
    EXPECT_EQ(res->size64(), 0u) << r.what;
  }
}

// A scoring works in "KIB_ScoringWtTreeModel" (the call's, or the one the
// kept model made): its result pairs, the value columns of its jobs and its
// per-node results come from it. 4000 rows (one range, no jobs) of the two
// fields OUTLOOK (text) and TEMP (double), both read by the tree, two
// classes; a pair is a string and a double (40 bytes), the driver writes
// the result from a label code (4) and a confidence (8) per result row:
//  - JSON, VERBOSE 1: 8000 pairs (320,000) held while their codes and
//    confidences (96,000) are written: 416,000 bytes;
//  - JSON, one row per input row: the value columns (2 x 4000 x 8 = 64,000)
//    beside the nodes the rows end in (4000 x 4): 80,000 bytes;
//  - PMML, one row per input row: the loaded texts (4000 x (32 + 1 missing
//    byte)) and doubles (4000 x (8 + 1)) beside the 4000 pairs (160,000):
//    328,000 bytes;
//  - the kept model, VERBOSE 1: as the first, 416,000 bytes.
// Before, only the driver's codes and confidences were there (96,000, and
// 64,000 for one row per input row).
TEST(DTScore, ScoringWorksInTheScoringAllocator) {
  CKIB kib;
  zfnhost::fillZFNBase(&kib);
  auto d = bigData(4000);
  DcScoringWtTreeModel json(1, 0);
  json.deserialize(kModel);
  const std::string pmml = pmmlOf(json, true);
  const auto verbose = makeParams({{"VERBOSE", 1, {}, {}}});
  const auto plain = makeParams({});
  const auto peakOf = [](const std::function<void()>& call) {
    return zfntest::peakBytesOf(zfntest::allocatorReportOf(call), "KIB_ScoringWtTreeModel");
  };
  struct Case {
    const char* what;
    std::string model;
    const TableHandle* params;
    std::uint64_t bound;
  };
  const std::vector<Case> cases{
      {"JSON verbose", kModel, &verbose, 416000},
      {"JSON", kModel, &plain, 80000},
      // the scoring container (4000 texts and doubles) and the result pairs
      {"PMML", pmml, &plain, 4000u * (sizeof(std::string) + sizeof(double)) + 4000u * sizeof(DcScoringPair)}};
  for (const Case& c : cases) {
    auto res = result3();
    auto m = modelTable(c.model);
    EXPECT_GE(peakOf([&] { kib.PREDICTWITHDT(d, *c.params, m, res); }), c.bound) << c.what;
    EXPECT_EQ(res->size64(), c.params == &verbose ? 8000u : 4000u) << c.what;
  }
  auto st = makeTable("STATE", {{"KEY", 83, {}}, {"VALUE", 83, {}}});
  kib.CREATE_KIB_MODEL_STATE(modelTable(kModel), makeParams({{"ALGORITHM", 3, {}, {}}}), st);
  auto withId = makeParams({{"STATE_ID", {}, {}, textAt(st.get(), 1, 0)}, {"VERBOSE", 1, {}, {}}});
  auto emptyModel = makeTable("MODEL", {{"ROW_INDEX", 73, {}}, {"MODEL_CONTENT", 83, {}}});
  auto res = result3();
  // the kept model's node was made with the state: the report of the nodes
  // made before the call that it took memory from
  const auto used = zfntest::allocatorLogOf([&] { kib.DTPREDICT_ANY(d, emptyModel, withId, res); },
                                            [] { return zfnhost::test::allocatorsUsedReport(); });
  EXPECT_GE(zfntest::peakBytesOf(used, "KIB_ScoringWtTreeModel"), 416000u) << "kept model";
  EXPECT_EQ(res->size64(), 8000u);
  zfnhost::clearStates();
}

// The model text is joined in the driver's allocator: a model of 100,000
// bytes and more (a member the scorer does not read pads it) holds at least
// its text in "KIB_ScoringWtTreeModel", read from one row or joined from
// rows of 5000 characters, when scoring and when a kept model is made.
// Before, the node held only the 6 rows' result codes and confidences.
TEST(DTScore, ModelTextLivesInTheScoringAllocator) {
  CKIB kib;
  zfnhost::fillZFNBase(&kib);
  const std::string padded = "{\"Padding\":\"" + std::string(100000, 'x') + "\"," + kModel.substr(1);
  auto d = data();
  const auto params = makeParams({});
  for (std::size_t piece : {std::size_t{0}, std::size_t{5000}}) {
    auto res = result3();
    auto m = modelTable(padded, piece);
    const auto report = zfntest::allocatorReportOf([&] { kib.PREDICTWITHDT(d, params, m, res); });
    EXPECT_GE(zfntest::peakBytesOf(report, "KIB_ScoringWtTreeModel"), padded.size()) << piece;
    EXPECT_EQ(res->size64(), 6u) << piece;
  }
  auto st = makeTable("STATE", {{"KEY", 83, {}}, {"VALUE", 83, {}}});
  auto m = modelTable(padded, 5000);
  const auto p = makeParams({{"ALGORITHM", 3, {}, {}}});
  const auto report = zfntest::allocatorReportOf([&] { kib.CREATE_KIB_MODEL_STATE(m, p, st); });
  EXPECT_GE(zfntest::peakBytesOf(report, "KIB_ScoringWtTreeModel"), padded.size());
  zfnhost::clearStates();
}

// Both forms score alike, the columns found by name or (other names, one
// column more than the model has fields) taken by position.
TEST(DTScore, PmmlAndJsonModelsScoreAlike) {
  DcScoringWtTreeModel json(1, 0);
  json.deserialize(kModel);
  auto d = data();
  auto byPosition = makeTable("BYPOS", {{"ID", 73, {1, 2, 3, 4, 5, 6}},
                                        {"A", 83, {"overcast", "rain", "sunny", Cell(), "fog", "rain"}},
                                        {"B", 100, {20.0, 20.0, 30.0, 20.0, 20.0, Cell()}}});
  DcScoringPairs a, b, c;
  json.predict(d.get(), a);
  json.predict(byPosition.get(), c);
  EXPECT_EQ(a, c);
  for (bool shrink : {true, false}) {
    const std::string text = pmmlOf(json, shrink);
    DcScoringWtPMMLTreeModel pmml(1, 0);
    ASSERT_TRUE(pmml.deserialize(text)) << text;
    for (const TableHandle& t : {d, byPosition}) {
      pmml.predict(t.get(), b);
      ASSERT_EQ(a.size(), b.size());
      for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].first, b[i].first) << i << text;
        EXPECT_NEAR(a[i].second, b[i].second, 1e-12) << i;
      }
    }
    EXPECT_EQ(shrink, text.find("conf=") == std::string::npos);
  }
  const auto info = DT::getPmmlInfo(pmmlOf(json, true));
  EXPECT_EQ(info.first, 1);
  EXPECT_EQ(info.second, 2);
}

TEST(DTScore, PmmlInfoNeverReadsPastTheText) {
  EXPECT_EQ(DT::getPmmlInfo(""), (std::pair<int, int>(-1, -1)));
  EXPECT_EQ(DT::getPmmlInfo("<PMML version="), (std::pair<int, int>(-1, -1)));
  std::string tail(170, ' ');
  for (const char* end : {"version=", "version=\"1.1", "version=\"1.1\" h=\"12", "version=\"1.1\" h=\"x\"/>"}) {
    const auto r = DT::getPmmlInfo(tail + end);
    EXPECT_EQ(r.second, -1) << end;
  }
  EXPECT_EQ(DT::getPmmlInfo(tail + "version=\"1.1\" h=\"12\"/>"), (std::pair<int, int>(1, 12)));
}

TEST(DTScore, DriverThroughTheEntries) {
  CKIB kib;
  auto d = data();
  auto params = makeParams({{"VERBOSE", 1, {}, {}}});
  // pieces stored out of order are joined by row index
  auto m = modelTable(kModel, 700);
  auto res = result3();
  kib.PREDICTWITHDT(d, params, m, res);
  // class-major: all rows with "no", then all rows with "yes"
  ASSERT_EQ(res->size64(), 12u);
  EXPECT_EQ(textAt(res.get(), 1, 0), "no");
  EXPECT_EQ(textAt(res.get(), 1, 6), "yes");
  EXPECT_EQ(doubleAt(res, 0, 7), 2.0);
  EXPECT_DOUBLE_EQ(doubleAt(res, 2, 6), 1.0);
  EXPECT_DOUBLE_EQ(doubleAt(res, 2, 1), 1.0);

  // two-column result: VERBOSE has no effect
  auto res2 = makeTable("RESULT", {{"ID", 73, {}}, {"SCORE", 83, {}}});
  kib.DTPREDICT_ANY(d, m, params, res2);
  ASSERT_EQ(res2->size64(), 6u);
  EXPECT_EQ(textAt(res2.get(), 1, 1), "no");

  // VERBOSE out of range, an empty data table
  auto badVerbose = makeParams({{"VERBOSE", 2, {}, {}}});
  EXPECT_NE(nonFatal([&] { kib.PREDICTWITHDT(d, badVerbose, m, res); }), "<none>");
  auto empty = makeTable("", {{"ID", 73, {}}, {"TEMP", 100, {}}, {"OUTLOOK", 83, {}}});
  EXPECT_NE(nonFatal([&] { kib.PREDICTWITHDT(empty, params, m, res); }).find("DataTable"), std::string::npos);
}

// The scoring driver's JSON path traces the scorer's and the tree's steps at
// level 3, in order, for one result per row (the default, a two-column
// result, DTPREDICT_ANY) as for one result per class (VERBOSE 1).
TEST(DTScore, DriverTracesTheScoringSteps) {
  CKIB kib;
  auto d = data();
  auto m = modelTable(kModel);
  const auto steps = {"DcScoringDriverPop: End getStringFromModelTable()",
                      "DcScoringWtTreeModel: Begin scoring()",
                      "DcScoringWtTreeModel: Begin dezKIBDataContainerFromJson()",
                      "DcScoringWtTreeModel: End readData2KIBDataContainer()",
                      "DcScGeneralTreeModel: Begin jsonDeserializeTreeModel()",
                      "DcScGeneralTreeModel: End jsonDeserializeTreeModel()",
                      "DcScGeneralTreeModel: Begin scoring()",
                      "DcScGeneralTreeModel: End scoring()",
                      "DcScoringWtTreeModel: End scoring()"};
  struct Case {
    const char* what;
    std::function<void()> call;
  };
  const std::vector<Case> cases = {
      {"one result per row",
       [&] {
         auto res = result3();
         kib.PREDICTWITHDT(d, makeParams({}), m, res);
       }},
      {"two-column result",
       [&] {
         auto res = makeTable("RESULT", {{"ID", 73, {}}, {"SCORE", 83, {}}});
         kib.PREDICTWITHDT(d, makeParams({{"VERBOSE", 1, {}, {}}}), m, res);
       }},
      {"DTPREDICT_ANY",
       [&] {
         auto res = result3();
         kib.DTPREDICT_ANY(d, m, makeParams({}), res);
       }},
      {"one result per class",
       [&] {
         auto res = result3();
         kib.PREDICTWITHDT(d, makeParams({{"VERBOSE", 1, {}, {}}}), m, res);
       }},
  };
  for (const Case& c : cases) {
    const std::string text = traceOf("KIB_DECISIONTREE", 3, c.call);
    EXPECT_TRUE(inOrder(text, steps)) << c.what;
    // written at level 3: none of them at level 2
    const std::string below = traceOf("KIB_DECISIONTREE", 2, c.call);
    for (const char* line : {"Begin scoring()", "End scoring()"})
      EXPECT_EQ(below.find(line), std::string::npos) << c.what << ": " << line;
  }
}

// The labels are written from a dictionary of the distinct labels: as texts
// into a text column, as numbers into a number column, where a label that is
// no number gives NULL (here "2x"), in both the one-row-per-input and the
// class-major verbose layout.
TEST(DTScore, LabelsGoToTextOrNumberColumns) {
  const auto replaceAll = [](std::string s, const std::string& from, const std::string& to) {
    for (std::size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
      s.replace(p, from.size(), to);
    return s;
  };
  const std::string mixed = replaceAll(replaceAll(kModel, "\"no\"", "\"1.5\""), "\"yes\"", "\"2x\"");
  CKIB kib;
  auto d = data();
  auto none = makeParams({});
  auto plain = result3();
  kib.PREDICTWITHDT(d, none, modelTable(kModel), plain);
  auto texts = result3();
  kib.PREDICTWITHDT(d, none, modelTable(mixed), texts);
  const auto numberResult = [] {
    return makeTable("RESULT", {{"ID", 73, {}}, {"SCORE", 100, {}}, {"CONFIDENCE", 100, {}}});
  };
  auto numbers = numberResult();
  kib.PREDICTWITHDT(d, none, modelTable(mixed), numbers);
  ASSERT_EQ(plain->size64(), 6u);
  ASSERT_EQ(texts->size64(), 6u);
  ASSERT_EQ(numbers->size64(), 6u);
  int noes = 0;
  for (std::uint64_t r = 0; r < 6; ++r) {
    const bool no = textAt(plain.get(), 1, r) == "no";
    noes += no;
    EXPECT_EQ(textAt(texts.get(), 1, r), no ? "1.5" : "2x") << r;
    if (no)
      EXPECT_EQ(doubleAt(numbers, 1, r), 1.5) << r;
    else
      EXPECT_TRUE(numbers->getColumn(1)->isNull(r)) << r;
    EXPECT_EQ(doubleAt(numbers, 2, r), doubleAt(plain, 2, r)) << r;
    EXPECT_EQ(doubleAt(numbers, 0, r), doubleAt(plain, 0, r)) << r;
  }
  EXPECT_GT(noes, 0);
  EXPECT_LT(noes, 6);
  // verbose: one row per class, class-major
  auto verbose = numberResult();
  kib.PREDICTWITHDT(d, makeParams({{"VERBOSE", 1, {}, {}}}), modelTable(mixed), verbose);
  ASSERT_EQ(verbose->size64(), 12u);
  for (std::uint64_t r = 0; r < 6; ++r) {
    EXPECT_EQ(doubleAt(verbose, 1, r), 1.5) << r;
    EXPECT_TRUE(verbose->getColumn(1)->isNull(6 + r)) << r;
  }
}

TEST(DTScore, KeptModelPredictsAsTheModelTable) {
  CKIB kib;
  zfnhost::fillZFNBase(&kib);
  auto m = modelTable(kModel);
  auto st = makeTable("STATE", {{"KEY", 83, {}}, {"VALUE", 83, {}}});
  auto p = makeParams({{"ALGORITHM", 3, {}, {}}});
  kib.CREATE_KIB_MODEL_STATE(m, p, st);
  const std::string id = textAt(st.get(), 1, 0);
  auto d = data();
  auto viaTable = result3();
  auto viaState = result3();
  auto none = makeParams({});
  kib.DTPREDICT_ANY(d, m, none, viaTable);
  auto emptyModel = makeTable("MODEL", {{"ROW_INDEX", 73, {}}, {"MODEL_CONTENT", 83, {}}});
  auto withId = makeParams({{"STATE_ID", {}, {}, id}});
  kib.DTPREDICT_ANY(d, emptyModel, withId, viaState);
  ASSERT_EQ(viaState->size64(), viaTable->size64());
  for (std::uint64_t r = 0; r < viaTable->size64(); ++r) {
    EXPECT_EQ(textAt(viaState.get(), 1, r), textAt(viaTable.get(), 1, r));
    EXPECT_EQ(doubleAt(viaState, 2, r), doubleAt(viaTable, 2, r));
  }
  zfnhost::clearStates();
}

TEST(DTScore, MalformedModelsGiveErrorsOnly) {
  auto replace = [](std::string s, const std::string& from, const std::string& to) {
    const auto p = s.find(from);
    EXPECT_NE(p, std::string::npos) << from;
    if (p != std::string::npos) s.replace(p, from.size(), to);
    return s;
  };
  const std::vector<std::string> texts{
      " " + kModel,
      "{not json",
      "plain text",
      replace(kModel, "VERSION1.3", "VERSION1.4"),
      replace(kModel, "[[0,4],[0.0,1.0]]", "[[0,4],[0.0,1.0],[1]]"),
      replace(kModel, "[[0,4],[0.0,1.0]]", "[[4],[1.0]]"),                      // fewer classes than labels
      replace(kModel, "\"DerivedValues\":[0,1],", "\"DerivedValues\":[0,7],"),  // class code outside the list
      replace(kModel, "\"FieldPredID\":0,\"FieldValue\":0", "\"FieldPredID\":9,\"FieldValue\":0"),
      replace(kModel, "\"MapMissingTo\":3", "\"MapMissingTo\":-3"),
      replace(kModel, "\"TransformationType\":\"MapValues\"}", "\"TransformationType\":\"Scale\"}"),
      replace(kModel, "\"OriginDataType\":\"String\",", "\"OriginDataType\":\"Date\","),
      replace(kModel, "\"TreeModel\":{", "\"TreeModelX\":{"),
      replace(kModel, "\"DataDictionary\":[", "\"DataDictionary\":7,\"X\":["),
      "<PMML version=\"4.0\"></PMML>",
      "<",
      "<PMML",
      "{\"CurrentVersion\":\"VERSION1.2\"}",
  };
  CKIB kib;
  auto d = data();
  auto params = makeParams({{"JSON_TREE_MODEL_VERSION", 3, {}, {}}});
  for (const auto& t : texts) {
    auto m = modelTable(t, 37);
    auto res = result3();
    const std::string msg = nonFatal([&] { kib.PREDICTWITHDT(d, params, m, res); });
    EXPECT_NE(msg, "<none>") << t;
    EXPECT_NE(msg, "<other>") << t;
    EXPECT_EQ(res->size64(), 0u);
  }
  // a VERSION1.2 text with the default model version goes to the older path,
  // which finds no coder descriptions
  auto old = modelTable("{\"CurrentVersion\":\"VERSION1.2\"}");
  auto res = result3();
  auto none = makeParams({});
  EXPECT_NE(nonFatal([&] { kib.PREDICTWITHDT(d, none, old, res); }).find("preProcess information"), std::string::npos);
}

// Splits on A and B (C is never tested), one inner node that is no split,
// NULLs on both tested fields; 150 rows so that blocks of rows and a short
// last block walk together. Each node's label is its own class.
TEST(DTScore, RowsWalkedTogetherEndWhereEachRowEndsAlone) {
  const std::vector<std::string> labels{"r", "s", "t", "u", "v", "w", "x"};
  auto node = [&](const std::string& label, const std::string& predicate, const std::string& children) {
    std::string counts, probs;
    for (const std::string& l : labels) {
      counts += std::string(counts.empty() ? "" : ",") + (l == label ? "1" : "0");
      probs += std::string(probs.empty() ? "" : ",") + (l == label ? "1.0" : "0.0");
    }
    return R"({"RecordCount":1,"Score":")" + label + R"(","ScoreDistribution":[[)" + counts + "],[" + probs +
           R"(]],"TreeNodePredicate":)" + predicate + (children.empty() ? "" : R"(,"Child":[)" + children + "]") + "}";
  };
  auto cut = [](int field, const char* op, double value) {
    return R"({"FieldPredID":)" + std::to_string(field) + R"(,"FieldValue":)" + std::to_string(value) +
           R"(,"Operator":")" + op + R"(","PredicateType":"SimplePredicate"})";
  };
  const std::string always = R"({"PredicateType":"TruePredicate"})";
  // root: A < 5 -> s, A >= 5 -> t; s: B < 0 -> v, B >= 0 -> u; u (no split): A < 2 -> w, else x
  const std::string u =
      node("u", cut(1, "GREATEROREQUAL", 0), node("w", cut(0, "LESSTHAN", 2), "") + "," + node("x", always, ""));
  const std::string s = node("s", cut(0, "LESSTHAN", 5), node("v", cut(1, "LESSTHAN", 0), "") + "," + u);
  const std::string root = node("r", always, s + "," + node("t", cut(0, "GREATEROREQUAL", 5), ""));
  std::string origin, derived;
  for (std::size_t k = 0; k < labels.size(); ++k) {
    origin += std::string(k ? "," : "") + "\"" + labels[k] + "\"";
    derived += std::string(k ? "," : "") + std::to_string(k);
  }
  const std::string model =
      R"({"CurrentVersion":"VERSION1.3","DataDictionary":[)"
      R"({"DataType":"Double","ID":0,"Name":"A","OpType":"Continuous"},)"
      R"({"DataType":"Double","ID":1,"Name":"B","OpType":"Continuous"},)"
      R"({"DataType":"Double","ID":2,"Name":"C","OpType":"Continuous"},)"
      R"({"DataType":"String","ID":3,"Name":"Y","OpType":"Categorical"}],)"
      R"("Function":"Classification","Transformation":[{"DerivedDataType":"Integer","DerivedValues":[)" +
      derived + R"(],"ID":3,"OriginDataType":"String","OriginValues":[)" + origin +
      R"(],"TransformationType":"MapValues"}],"TreeModel":)" + root + "}";
  Col id{"ID", 73, {}}, a{"A", 100, {}}, b{"B", 100, {}}, c{"C", 100, {}};
  std::vector<std::string> expected;
  for (int i = 0; i < 150; ++i) {
    const bool aNull = i % 11 == 0, bNull = i % 7 == 3;
    const double av = (i % 9) - 1.5, bv = (i % 5) - 2.0;
    id.cells.push_back(i);
    a.cells.push_back(aNull ? Cell() : Cell(av));
    b.cells.push_back(bNull ? Cell() : Cell(bv));
    c.cells.push_back(Cell(0.5 * i));
    // the walk's rules, row by row: a NULL stops the walk where its field is tested
    expected.push_back(aNull ? "r" : av >= 5 ? "t" : bNull ? "s" : bv < 0 ? "v" : av < 2 ? "w" : "x");
  }
  auto d = makeTable("DATA", {id, a, b, c});
  DcScoringWtTreeModel scorer(1, 0);
  scorer.deserialize(model);
  for (int verbose : {0, 1}) {
    DcScoringPairs pairs;
    scorer.predict(d.get(), pairs, verbose, 1);
    const std::size_t k = verbose ? labels.size() : 1;
    ASSERT_EQ(pairs.size(), expected.size() * k);
    for (std::size_t r = 0; r < expected.size(); ++r) {
      if (verbose == 0) {
        EXPECT_EQ(pairs[r].first, expected[r]) << r;
        EXPECT_EQ(pairs[r].second, 1.0) << r;
      } else {
        for (std::size_t j = 0; j < k; ++j)
          EXPECT_EQ(pairs[r * k + j].second, labels[j] == expected[r] ? 1.0 : 0.0) << r << " " << j;
      }
    }
  }
  std::vector<std::uint32_t> ends;
  scorer.predictNodes(d.get(), ends, 1);
  ASSERT_EQ(ends.size(), expected.size());
  for (std::size_t r = 0; r < expected.size(); ++r) EXPECT_EQ(scorer.node(ends[r])->score, expected[r]) << r;
}

TEST(DTScore, TransformationReaderCodesRowRanges) {
  TransFromJsonVisitor reader(3);
  auto map = std::make_unique<ValueMapping<std::string>>();
  map->add("a", 0);
  map->add("b", 1);
  reader.setTransformation(0, std::move(map));
  reader.setNullIndicator(0, {true, 5});
  reader.setTransformation(1, std::make_unique<DiscretizationInfo>(std::vector<double>{1.5, 3.0}));
  EXPECT_EQ(reader.getNullIndicator(1), (std::pair<bool, std::int32_t>(false, -1)));
  auto t = makeTable("T", {{"ID", 73, {1, 2, 3, 4}},
                           {"S", 83, {"b", Cell(), "zz", "a"}},
                           {"D", 100, {1.0, 3.0, Cell(), 2.0}},
                           {"I", 73, {7, Cell(), 9, 10}}});
  double out[3];
  // rows 1 .. 3 only: positions 0 .. 2 of the output
  reader.load(0, t->getColumn(1), 1, 4, out);
  EXPECT_EQ(out[0], 5.0);   // missing: the null code
  EXPECT_EQ(out[1], -1.0);  // a value the mapping does not know
  EXPECT_EQ(out[2], 0.0);
  reader.load(1, t->getColumn(2), 0, 3, out);
  EXPECT_EQ(out[0], 0.0);
  EXPECT_EQ(out[1], 2.0);                      // cut points 1.5 and 3.0 are <= 3.0
  EXPECT_TRUE(std::isnan(out[2]));             // missing without a null code
  reader.load(2, t->getColumn(3), 0, 3, out);  // no transformation: the values as doubles
  EXPECT_EQ(out[0], 7.0);
  EXPECT_TRUE(std::isnan(out[1]));
  EXPECT_EQ(out[2], 9.0);
}

}  // namespace dt_score_test

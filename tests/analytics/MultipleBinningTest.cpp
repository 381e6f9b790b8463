// MULTIPLEBINNING_ANY and MULTIPLEBINNINGASSIGNMENT_ANY through their catalogue
// methods: the four binning methods against numpy, the smoothing codes, the
// model text and its round trip, the widened outer barriers of the assignment
// and the refused parameters and models.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <json/json.h>

#include "DataPreProcessing/Binning/KIBBinning.h"
#include "DataPreProcessing/Binning/MultipleBinning.h"
#include "frame/KIBObj.h"
#include "ServiceTestTables.h"
#include "../support/JobCapture.h"
#include "frame/ZFNKIBException.h"

namespace multiple_binning_test {

using namespace kibtest;

namespace {

const double kNil = std::numeric_limits<double>::quiet_NaN();
#include "MultipleBinningNumpyFixtures.inc"

const std::vector<std::string> kNames{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"};

// ID, X (binning variable), Y (double), S (text), I (integer)
TableHandle dataTable(const std::vector<double>& x, const std::vector<double>& y) {
  Col id{"ID", 73, {}}, cx{"X", 100, {}}, cy{"Y", 100, {}}, cs{"S", 83, {}}, ci{"I", 73, {}};
  for (std::size_t i = 0; i < x.size(); ++i) {
    id.cells.push_back(static_cast<int>(i) + 1);
    cx.cells.push_back(x[i]);
    cy.cells.push_back(y[i]);
    cs.cells.push_back(kNames[i % kNames.size()]);
    ci.cells.push_back(static_cast<int>(i) * 10);
  }
  return makeTable("DATA", {id, cx, cy, cs, ci});
}
TableHandle resultTable() {
  return makeTable("RESULT", {{"ID", 73, {}}, {"X", 100, {}}, {"Y", 100, {}}, {"S", 83, {}}, {"I", 100, {}}});
}
TableHandle assignTable() { return makeTable("ASSIGN", {{"ID", 73, {}}, {"BIN", 73, {}}}); }
TableHandle modelTable() { return makeTable("MODEL", {{"ROW_INDEX", 73, {}}, {"MODEL", 83, {}}}); }

struct MbRun {
  TableHandle result = resultTable(), assign = assignTable(), model = modelTable();
  std::string error;
};

MbRun train(const TableHandle& data, std::vector<ParamRow> params) {
  MbRun r;
  TableHandle stat = makeTable("STAT", {});
  try {
    CKIB().MULTIPLEBINNING_ANY(data, makeParams(params), r.result, r.assign, r.model, stat);
  } catch (const ZFN_KIB::ZFNKIBNonFatalException& e) {
    r.error = e.what();
  }
  return r;
}

MbRun apply(const TableHandle& data, const TableHandle& model) {
  MbRun r;
  TableHandle stat = makeTable("STAT", {});
  try {
    CKIB().MULTIPLEBINNINGASSIGNMENT_ANY(data, model, makeParams({}), r.result, r.assign, stat);
  } catch (const ZFN_KIB::ZFNKIBNonFatalException& e) {
    r.error = e.what();
  }
  return r;
}

std::vector<double> doubles(const TableHandle& t, std::size_t c) {
  std::vector<double> v(t->size());
  for (std::uint32_t i = 0; i < t->size(); ++i) t->getColumn(c)->get(i, v[i]);
  return v;
}
std::vector<int> ints(const TableHandle& t, std::size_t c) {
  std::vector<int> v(t->size());
  for (std::uint32_t i = 0; i < t->size(); ++i) t->getColumn(c)->get(i, v[i]);
  return v;
}
Json::Value modelJson(const TableHandle& m) {
  Json::Value root;
  Json::Reader().parse(ZFN_KIB::readModelPieces(m.get()), root);
  return root;
}
void expectNear(const std::vector<double>& got, const std::vector<double>& want, const char* what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-12) << what << " row " << i;
}

std::vector<ParamRow> smoothingRows(int y, int i) {
  return {{"BINNING_VARIABLE", {}, {}, "X"}, {"SMOOTHING_METHOD", y, {}, "Y"}, {"SMOOTHING_METHOD", i, {}, "I"}};
}

}  // namespace

TEST(MultipleBinning, EqualWidthBinsAndSmoothingMatchNumpy) {
  const auto data = dataTable(kMbX, kMbY);
  for (int code : {1, 2, 3}) {
    auto rows = smoothingRows(code, 0);
    rows.push_back({"METHOD", 0, {}, {}});
    rows.push_back({"BIN_NUMBER", 4, {}, {}});
    MbRun r = train(data, rows);
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(ints(r.assign, 1), kMb0Bins);
    EXPECT_EQ(ints(r.assign, 0), ints(data, 0));
    EXPECT_EQ(ints(r.result, 0), ints(data, 0));
    expectNear(doubles(r.result, 1), kMbX, "X copied");
    expectNear(doubles(r.result, 2), code == 1 ? kMb0SmMean : code == 2 ? kMb0SmMedian : kMb0SmBound, "Y");
    EXPECT_EQ(textAt(r.result.get(), 3, 4), "e");  // text column copied
    EXPECT_EQ(doubles(r.result, 4)[3], 30.0);      // code 0: copied
    const Json::Value j = modelJson(r.model);
    EXPECT_EQ(j["Version"].asString(), "1.0");
    EXPECT_EQ(j["Binning"]["BinningVariable"].asString(), "X");
    EXPECT_EQ(j["Binning"]["Q1"].asDouble(), kMbQ1);
    EXPECT_EQ(j["Binning"]["Q3"].asDouble(), kMbQ3);
    ASSERT_EQ(j["Binning"]["Barriers"].size(), 5u);
    for (Json::ArrayIndex b = 0; b < 5; ++b) EXPECT_NEAR(j["Binning"]["Barriers"][b].asDouble(), kMb0Edges[b], 1e-12);
    ASSERT_EQ(j["Smoothing"].size(), 4u);
    const Json::Value& y = j["Smoothing"][1];
    EXPECT_EQ(y["VariableName"].asString(), "Y");
    EXPECT_EQ(y["SmoothingMethod"].asInt(), code);
    for (Json::ArrayIndex b = 0; b < 4; ++b) {
      if (code == 1) {
        EXPECT_NEAR(y["Means"][b].asDouble(), kMb0Means[b], 1e-12);
      } else if (code == 2) {
        EXPECT_NEAR(y["Medians"][b].asDouble(), kMb0Medians[b], 1e-12);
      } else {
        EXPECT_EQ(y["LowerBoundary"][b].asDouble(), kMb0Low[b]);
        EXPECT_EQ(y["UpperBoundary"][b].asDouble(), kMb0Up[b]);
      }
    }
    EXPECT_EQ(j["Smoothing"][2]["SmoothingMethod"].asInt(), 0);  // text column
    EXPECT_FALSE(j["Smoothing"][2].isMember("Means"));
    // model rows are numbered from 1
    int first = 0;
    r.model->getColumn(0)->get(0, first);
    EXPECT_EQ(first, 1);
  }
}

TEST(MultipleBinning, OtherMethodsMatchNumpy) {
  const auto data = dataTable(kMbX, kMbY);
  auto rows = smoothingRows(1, 0);
  rows.push_back({"METHOD", 2, {}, {}});
  rows.push_back({"BIN_NUMBER", 3, {}, {}});
  MbRun r = train(data, rows);
  ASSERT_EQ(r.error, "");
  // 11 rows in 3 bins: 4, 4, 3 (numpy array_split)
  EXPECT_EQ(ints(r.assign, 1), kMb2Bins);
  expectNear(doubles(r.result, 2), kMb2SmMean, "Y means");
  const Json::Value j = modelJson(r.model);
  ASSERT_EQ(j["Binning"]["Barriers"].size(), kMb2Barriers.size());
  for (Json::ArrayIndex b = 0; b < kMb2Barriers.size(); ++b)
    EXPECT_EQ(j["Binning"]["Barriers"][b].asDouble(), kMb2Barriers[b]);

  rows = smoothingRows(1, 0);
  rows.push_back({"METHOD", 3, {}, {}});
  r = train(data, rows);
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(ints(r.assign, 1), kMb3Bins);
  const Json::Value j3 = modelJson(r.model);
  ASSERT_EQ(j3["Binning"]["Barriers"].size(), 4u);
  EXPECT_NEAR(j3["Binning"]["Barriers"][1].asDouble(), kMb3Mean - kMb3Sd, 1e-12);
  EXPECT_NEAR(j3["Binning"]["Barriers"][2].asDouble(), kMb3Mean + kMb3Sd, 1e-12);
  EXPECT_LT(j3["Binning"]["Barriers"][0].asDouble(), -1.79e308);

  // method 1, width 4 on 0.5 .. 9.9: start -1.5, barriers -1.5, 2.5, 6.5, 10.5, end 11.9
  rows = smoothingRows(0, 0);
  rows.push_back({"METHOD", 1, {}, {}});
  rows.push_back({"BIN_DISTANCE", {}, 4.0, {}});
  r = train(data, rows);
  ASSERT_EQ(r.error, "");
  const Json::Value j1 = modelJson(r.model);
  const std::vector<double> want{-1.5, 2.5, 6.5, 10.5, 11.9};
  ASSERT_EQ(j1["Binning"]["Barriers"].size(), want.size());
  for (Json::ArrayIndex b = 0; b < want.size(); ++b)
    EXPECT_NEAR(j1["Binning"]["Barriers"][b].asDouble(), want[b], 1e-12);
  EXPECT_EQ(ints(r.assign, 1), (std::vector<int>{2, 3, 1, 3, 2, 1, 3, 2, 3, 1, 2}));
}

TEST(MultipleBinning, EdgeCases) {
  // n = 7, BIN_NUMBER 3, method 2: 3, 2, 2 rows
  const std::vector<double> x{5, 1, 4, 2, 7, 3, 6}, y{1, 2, 3, 4, 5, 6, 7};
  auto rows = smoothingRows(0, 0);
  rows.push_back({"METHOD", 2, {}, {}});
  rows.push_back({"BIN_NUMBER", 3, {}, {}});
  MbRun r = train(dataTable(x, y), rows);
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(ints(r.assign, 1), (std::vector<int>{2, 1, 2, 1, 3, 1, 3}));
  // BIN_NUMBER above the row count: method 2 fills the first n bins, method 0 leaves bins empty ("nil")
  rows = smoothingRows(1, 0);
  rows.push_back({"METHOD", 2, {}, {}});
  rows.push_back({"BIN_NUMBER", 20, {}, {}});
  r = train(dataTable(x, y), rows);
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(modelJson(r.model)["Binning"]["Barriers"].size(), 8u);
  EXPECT_EQ(ints(r.assign, 1), (std::vector<int>{5, 1, 4, 2, 7, 3, 6}));
  rows[3] = {"METHOD", 0, {}, {}};
  r = train(dataTable(x, y), rows);
  ASSERT_EQ(r.error, "");
  const Json::Value j = modelJson(r.model);
  EXPECT_EQ(j["Smoothing"][1]["Means"].size(), 20u);
  EXPECT_EQ(j["Smoothing"][1]["Means"][1].asString(), "nil");
  // a constant column lands in the last bin
  rows = smoothingRows(1, 0);
  rows.push_back({"METHOD", 0, {}, {}});
  rows.push_back({"BIN_NUMBER", 3, {}, {}});
  r = train(dataTable({2, 2, 2}, {1, 2, 6}), rows);
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(ints(r.assign, 1), (std::vector<int>{3, 3, 3}));
  expectNear(doubles(r.result, 2), {3, 3, 3}, "constant");
  // boundary smoothing: a value at the midpoint of its bin becomes the smallest value
  rows = smoothingRows(3, 0);
  rows.push_back({"METHOD", 0, {}, {}});
  rows.push_back({"BIN_NUMBER", 1, {}, {}});
  r = train(dataTable({1, 2, 3}, {0, 5, 10}), rows);
  ASSERT_EQ(r.error, "");
  expectNear(doubles(r.result, 2), {0, 0, 10}, "midpoint");
  // an integer column flagged categorical is copied, even when SMOOTHING_METHOD names it
  rows = smoothingRows(0, 1);
  rows.push_back({"METHOD", 0, {}, {}});
  rows.push_back({"CATEGORICAL_VARIABLE", {}, {}, "I"});
  rows.push_back({"DEFAULT_SMOOTHING_METHOD", 1, {}, {}});
  r = train(dataTable(x, y), rows);
  ASSERT_EQ(r.error, "");
  expectNear(doubles(r.result, 4), {0, 10, 20, 30, 40, 50, 60}, "categorical");
  expectNear(doubles(r.result, 2), y, "Y named with code 0");
  // a SMOOTHING_METHOD for a text column is accepted and ignored; SAVE_MODEL 0 writes no model
  rows = {{"BINNING_VARIABLE", {}, {}, "X"},
          {"METHOD", 0, {}, {}},
          {"SMOOTHING_METHOD", 2, {}, "S"},
          {"SAVE_MODEL", 0, {}, {}}};
  r = train(dataTable(x, y), rows);
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.model->size(), 0u);
  EXPECT_EQ(textAt(r.result.get(), 3, 0), "a");
}

TEST(MultipleBinning, RefusedInput) {
  const auto data = dataTable(kMbX, kMbY);
  const std::vector<std::pair<std::vector<ParamRow>, std::string>> cases{
      {{{"METHOD", 0, {}, {}}}, "BINNING_VARIABLE"},
      {{{"BINNING_VARIABLE", {}, {}, "Z"}, {"METHOD", 0, {}, {}}}, "Z is not an valid variable"},
      {{{"BINNING_VARIABLE", {}, {}, "ID"}, {"METHOD", 0, {}, {}}}, "ID is not an valid variable"},
      {{{"BINNING_VARIABLE", {}, {}, "S"}, {"METHOD", 0, {}, {}}}, "BINNING_VARIABLE cannot be categorical one."},
      {{{"BINNING_VARIABLE", {}, {}, "I"}, {"METHOD", 0, {}, {}}, {"CATEGORICAL_VARIABLE", {}, {}, "I"}},
       "BINNING_VARIABLE cannot be categorical one."},
      {{{"BINNING_VARIABLE", {}, {}, "X"}, {"METHOD", 4, {}, {}}}, "METHOD"},
      {{{"BINNING_VARIABLE", {}, {}, "X"}, {"METHOD", 1, {}, {}}, {"BIN_DISTANCE", {}, 0.0, {}}}, "BIN_DISTANCE"},
      // an infinite width leaves no barrier between the ends: refused as a value
      {{{"BINNING_VARIABLE", {}, {}, "X"},
        {"METHOD", 1, {}, {}},
        {"BIN_DISTANCE", {}, std::numeric_limits<double>::infinity(), {}}},
       "of parameter BIN_DISTANCE is invalid."},
      // bin counts that cannot be held: asked for before the first bin is
      // made (128 bytes a bin without smoothed columns), refused naming the
      // parameter
      {{{"BINNING_VARIABLE", {}, {}, "X"}, {"METHOD", 0, {}, {}}, {"BIN_NUMBER", 2147483647, {}, {}}},
       "Memory allocation failed:BIN_NUMBER 2147483647 (2147483647 bins) needs about 262143 MiB, "},
      {{{"BINNING_VARIABLE", {}, {}, "X"}, {"METHOD", 3, {}, {}}, {"SD", 2147483647, {}, {}}},
       "Memory allocation failed:SD 2147483647 (4294967295 bins) needs about 524287 MiB, "},
      {{{"BINNING_VARIABLE", {}, {}, "X"}, {"METHOD", 1, {}, {}}, {"BIN_DISTANCE", {}, 1e-300, {}}},
       "Memory allocation failed:BIN_DISTANCE 1e-300 ("},
      {{{"BINNING_VARIABLE", {}, {}, "X"},
        {"METHOD", 0, {}, {}},
        {"SMOOTHING_METHOD", 1, {}, "Y"},
        {"SMOOTHING_METHOD", 2, {}, "Y"}},
       "variable Y of SMOOTHING_METHOD has multiple assignment"},
      {{{"BINNING_VARIABLE", {}, {}, "X"}, {"METHOD", 0, {}, {}}, {"SMOOTHING_METHOD", 1, {}, "Q"}},
       "variable Q of SMOOTHING_METHOD is invalid"},
      {{{"BINNING_VARIABLE", {}, {}, "X"}, {"METHOD", 0, {}, {}}, {"SMOOTHING_METHOD", 5, {}, "Y"}},
       "SMOOTHING_METHOD does not assign method code or it is invalid"},
      {{{"BINNING_VARIABLE", {}, {}, "X"}, {"METHOD", 0, {}, {}}, {"SMOOTHING_METHOD", 1, {}, {}}},
       "SMOOTHING_METHOD does not assign variable name"},
  };
  for (const auto& [rows, text] : cases) {
    MbRun r = train(data, rows);
    EXPECT_NE(r.error.find(text), std::string::npos) << text << " -> " << r.error;
    EXPECT_EQ(r.result->size(), 0u);
    EXPECT_EQ(r.model->size(), 0u);
  }
  const std::vector<ParamRow> ok{{"BINNING_VARIABLE", {}, {}, "X"}, {"METHOD", 0, {}, {}}};
  MbRun r;
  TableHandle stat = makeTable("STAT", {});
  auto shortResult = makeTable("RESULT", {{"ID", 73, {}}, {"X", 100, {}}});
  EXPECT_THROW(CKIB().MULTIPLEBINNING_ANY(data, makeParams(ok), shortResult, r.assign, r.model, stat),
               ZFN_KIB::ZFNKIBNonFatalException);
  auto empty = makeTable("DATA", {{"ID", 73, {}}, {"X", 100, {}}});
  auto emptyResult = makeTable("RESULT", {{"ID", 73, {}}, {"X", 100, {}}});
  try {
    CKIB().MULTIPLEBINNING_ANY(empty, makeParams(ok), emptyResult, r.assign, r.model, stat);
    ADD_FAILURE();
  } catch (const ZFN_KIB::ZFNKIBNonFatalException& e) {
    EXPECT_NE(std::string(e.what()).find("is empty"), std::string::npos) << e.what();
  }
}

// Bin counts far above the row count are accepted (1 to 2^31 - 1 bins, or
// any width above 0): on 7 rows, 1,048,577 bins of width 1 from 0 to
// 1,048,577, and width 1 from -0.5 to 1,048,576.5 (1,048,577 bins). A value
// v < max lies in bin v + 1 of both (1-based), the maximum in the last.
TEST(MultipleBinning, BinCountsAboveTheRowCount) {
  const std::vector<double> y{1, 2, 3, 4, 5, 6, 7};
  struct Case {
    const char* what;
    std::vector<double> x;
    std::vector<ParamRow> rows;
    std::vector<int> bins;
    std::size_t barriers;
  };
  const Case cases[] = {
      {"BIN_NUMBER 1048577",
       {0, 1, 2, 3, 4, 5, 1048577},
       {{"METHOD", 0, {}, {}}, {"BIN_NUMBER", 1048577, {}, {}}},
       {1, 2, 3, 4, 5, 6, 1048577},
       1048578},
      {"BIN_DISTANCE 1",
       {0, 1, 2, 3, 4, 5, 1048576},
       {{"METHOD", 1, {}, {}}, {"BIN_DISTANCE", {}, 1.0, {}}},
       {1, 2, 3, 4, 5, 6, 1048577},
       1048578},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto rows = smoothingRows(1, 0);
    rows.insert(rows.end(), c.rows.begin(), c.rows.end());
    MbRun r = train(dataTable(c.x, y), rows);
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(ints(r.assign, 1), c.bins);
    expectNear(doubles(r.result, 2), y, "one row a bin: each its own mean");
    const Json::Value j = modelJson(r.model);
    EXPECT_EQ(j["Binning"]["Barriers"].size(), c.barriers);
    EXPECT_EQ(j["Smoothing"][1]["Means"].size(), c.barriers - 1);
    EXPECT_EQ(j["Smoothing"][1]["Means"][6].asString(), "nil");
  }
}

TEST(MultipleBinningAssignment, RoundTripAndWidenedFences) {
  const auto data = dataTable(kMbX, kMbY);
  for (int code : {0, 1, 2, 3}) {
    auto rows = smoothingRows(code, code == 0 ? 0 : 1);
    rows.push_back({"METHOD", 0, {}, {}});
    rows.push_back({"BIN_NUMBER", 4, {}, {}});
    MbRun t = train(data, rows);
    ASSERT_EQ(t.error, "");
    MbRun a = apply(data, t.model);
    ASSERT_EQ(a.error, "") << code;
    EXPECT_EQ(ints(a.assign, 1), ints(t.assign, 1));
    for (std::size_t c : {1u, 2u, 4u}) expectNear(doubles(a.result, c), doubles(t.result, c), "round trip");
    EXPECT_EQ(textAt(a.result.get(), 3, 2), "c");
  }
  // new data: Q1 2.2, Q3 7.4, IQR 5.2 -> the outer barriers widen to the
  // fences -5.6 and 10.0 (upper fence Q1 + 1.5 IQR, not Q3 + 1.5 IQR = 15.2)
  auto rows = smoothingRows(1, 0);
  rows.push_back({"METHOD", 0, {}, {}});
  rows.push_back({"BIN_NUMBER", 4, {}, {}});
  MbRun t = train(data, rows);
  ASSERT_EQ(t.error, "");
  const std::vector<double> nx{0.0, -5.0, -6.0, 12.0, 15.0, 15.5, 5.2, 10.0}, ny{1, 2, 3, 4, 5, 6, 7, 8};
  MbRun a = apply(dataTable(nx, ny), t.model);
  ASSERT_EQ(a.error, "");
  EXPECT_EQ(ints(a.assign, 1), (std::vector<int>{1, 1, -1, -1, -1, -1, 3, 4}));
  expectNear(doubles(a.result, 2), {kMb0Means[0], kMb0Means[0], 3, 4, 5, 6, kMb0Means[2], kMb0Means[3]},
             "smoothed new data");

  // a model of method 3 has outer barriers beyond every finite value
  rows = smoothingRows(1, 0);
  rows.push_back({"METHOD", 3, {}, {}});
  t = train(data, rows);
  a = apply(dataTable({-1e300, 1e300}, {1, 2}), t.model);
  ASSERT_EQ(a.error, "");
  EXPECT_EQ(ints(a.assign, 1), (std::vector<int>{1, 3}));
}

// Both calls work in the library's allocator: they make no node of their own.
TEST(MultipleBinningAssignment, NoAllocatorNodes) {
  const auto data = dataTable(kMbX, kMbY);
  auto rows = smoothingRows(1, 0);
  rows.push_back({"METHOD", 0, {}, {}});
  MbRun t, a;
  EXPECT_EQ(zfntest::allocatorsOf([&] { t = train(data, rows); }), std::vector<std::string>{});
  ASSERT_EQ(t.error, "");
  EXPECT_EQ(zfntest::allocatorsOf([&] { a = apply(data, t.model); }), std::vector<std::string>{});
  EXPECT_EQ(a.error, "");
}

// Equal counts never split a run of equal values: a cut inside a run moves
// to its end, and the call assigns every row as its own model does.
TEST(MultipleBinningAssignment, EqualCountsKeepEqualValuesTogether) {
  const struct {
    std::vector<double> x;
    int bins;
    std::vector<int> want;
    std::vector<double> barriers;
  } cases[] = {
      // nominal cuts at ranks 4 and 7 fall inside the runs of 2 and of 3
      {{3, 1, 2, 3, 1, 4, 3, 2, 1, 3}, 3, {2, 1, 1, 2, 1, 3, 2, 1, 1, 2}, {1, 2.5, 3.5, 4}},
      // both cuts move to the end of the one long run: one cut is left
      {{5, 5, 5, 5, 5, 5, 9}, 3, {1, 1, 1, 1, 1, 1, 2}, {5, 7, 9}},
      // a constant column: no cut is left, one bin
      {{2, 2, 2, 2}, 2, {1, 1, 1, 1}, {2, 2}},
  };
  for (const auto& c : cases) {
    std::vector<double> y(c.x.size());
    for (std::size_t i = 0; i < y.size(); ++i) y[i] = static_cast<double>(i);
    auto rows = smoothingRows(1, 0);
    rows.push_back({"METHOD", 2, {}, {}});
    rows.push_back({"BIN_NUMBER", c.bins, {}, {}});
    const auto data = dataTable(c.x, y);
    MbRun t = train(data, rows);
    ASSERT_EQ(t.error, "");
    EXPECT_EQ(ints(t.assign, 1), c.want);
    const Json::Value j = modelJson(t.model);
    ASSERT_EQ(j["Binning"]["Barriers"].size(), c.barriers.size());
    for (Json::ArrayIndex b = 0; b < c.barriers.size(); ++b)
      EXPECT_EQ(j["Binning"]["Barriers"][b].asDouble(), c.barriers[b]);
    MbRun a = apply(data, t.model);
    ASSERT_EQ(a.error, "");
    EXPECT_EQ(ints(a.assign, 1), ints(t.assign, 1));
    expectNear(doubles(a.result, 2), doubles(t.result, 2), "smoothed as the model does");
  }
}

TEST(MultipleBinningAssignment, ModelChecks) {
  const auto data = dataTable({1, 2, 3}, {4, 5, 6});
  auto modelOf = [](const std::string& text) {
    auto m = modelTable();
    ZFN_KIB::writeModelPieces(m.get(), text, 1);
    return m;
  };
  const std::string head = R"({"Binning":{"Barriers":[0,2,4],"BinningVariable":"X","Q1":1,"Q3":3},"Smoothing":[)";
  const std::string rest = R"({"SmoothingMethod":0,"VariableName":"X"},{"SmoothingMethod":0,"VariableName":"S"},)"
                           R"({"SmoothingMethod":0,"VariableName":"I"}],"Version":"1.0"})";
  const std::vector<std::pair<std::string, std::string>> cases{
      {"", "is empty"},
      {"{", "Read model BINNING MODEL fails"},
      {R"({"Smoothing":[]})", "Read model BINNING MODEL fails"},
      {R"({"Binning":{"Barriers":[0,"x"],"BinningVariable":"X","Q1":1,"Q3":3},"Smoothing":[]})",
       "Read model BINNING MODEL fails"},
      {R"({"Binning":{"Barriers":[],"BinningVariable":"X","Q1":1,"Q3":3},"Smoothing":[]})",
       "Read model BINNING MODEL fails"},
      {R"({"Binning":{"Barriers":[0,2],"BinningVariable":"X","Q1":"a","Q3":3},"Smoothing":[]})",
       "Read model BINNING MODEL fails"},
      {head + R"({"Means":[1,true],"SmoothingMethod":1,"VariableName":"Y"},)" + rest, "Read model BINNING MODEL fails"},
      {head + R"({"Means":[1],"SmoothingMethod":1,"VariableName":"Y"},)" + rest,
       "number of barriers and smoothing does not match"},
      {head + R"({"LowerBoundary":[1,2],"SmoothingMethod":3,"UpperBoundary":[3],"VariableName":"Y"},)" + rest,
       "number of lower boundary and upper boundary does not match"},
      {head + R"({"SmoothingMethod":0,"VariableName":"X"},)" + rest, "duplicated smoothing variable"},
      {head + rest, "Y does not have a smoothing method"},
      {head + R"({"SmoothingMethod":0,"VariableName":"Y"},{"SmoothingMethod":0,"VariableName":"X"},)"
              R"({"Means":[1,2],"SmoothingMethod":1,"VariableName":"S"},{"SmoothingMethod":0,"VariableName":"I"}]})",
       "S cannot be smoothed"},
      {R"({"Binning":{"Barriers":[0,2],"BinningVariable":"W","Q1":1,"Q3":3},"Smoothing":[]})",
       "W is not an valid variable"},
  };
  for (const auto& [text, want] : cases) {
    MbRun a = apply(data, modelOf(text));
    EXPECT_NE(a.error.find(want), std::string::npos) << text << " -> " << a.error;
    EXPECT_EQ(a.result->size(), 0u) << text;
    EXPECT_EQ(a.assign->size(), 0u) << text;
  }
  // "nil" keeps the row's own value; unknown model columns are ignored; boundary ties go to the lower one
  const std::string good =
      head +
      R"({"LowerBoundary":[4,"nil"],"SmoothingMethod":3,"UpperBoundary":[6,"nil"],"VariableName":"Y"},)"
      R"({"SmoothingMethod":0,"VariableName":"Z"},)" +
      rest;
  MbRun a = apply(dataTable({1, 1.5, 3}, {5, 5.5, 9}), modelOf(good));
  ASSERT_EQ(a.error, "");
  EXPECT_EQ(ints(a.assign, 1), (std::vector<int>{1, 1, 2}));
  expectNear(doubles(a.result, 2), {4, 6, 9}, "boundaries");
}

// The order statistics and the barrier pass without a sort: every value's
// bin (and run: below, a bin, above) equals one pass over the values sorted
// (numbers ascending, NaN last, ties by row), as the bins are defined, and
// every rank's (value, row) equals the sorted pairs'; ties, infinities, NaN
// values, barriers out of order and NaN barriers included.
TEST(MultipleBinning, BarrierPassAndRanksWithoutASort) {
  using ZFN_KIB::BinningMethod::ValueRow;
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  std::uint32_t seed = 5;
  auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
  std::vector<double> values;
  for (int i = 0; i < 500; ++i) values.push_back(static_cast<double>(next() % 40) * 0.5 - 5);
  for (double v : {inf, -inf, nan, 3.0, nan}) values.push_back(v);
  auto less = [](const ValueRow& a, const ValueRow& b) {
    auto lt = [](double x, double y) { return x < y || (std::isnan(y) && !std::isnan(x)); };
    return lt(a.first, b.first) || (!lt(b.first, a.first) && a.second < b.second);
  };
  std::vector<ValueRow> sorted;
  for (std::uint32_t i = 0; i < values.size(); ++i) sorted.push_back({values[i], i});
  std::stable_sort(sorted.begin(), sorted.end(), less);
  const std::vector<std::vector<double>> barrierSets{
      {-5, 0, 2.5, 7, 14.5}, {-2, -2, 1, 1, 9}, {0, 6, 3, 10}, {-inf, -1, 1, inf}, {-3, nan, 4}, {1}, {}};
  for (const std::vector<double>& b : barrierSets) {
    // the pass of the definition over the sorted values
    const std::size_t K = b.size();
    std::vector<std::int32_t> wantBin(values.size()), wantRun(values.size());
    std::size_t i = 1, last = 0;
    std::int32_t counter = -1;
    for (const ValueRow& p : sorted) {
      while ((i < K && p.first >= b[i - 1]) || (i == K && p.first > b[K - 1])) {
        ++counter;
        last = i;
        ++i;
      }
      const bool inside = last > 0 && last < K;
      wantBin[p.second] = inside ? counter : -1;
      wantRun[p.second] = inside ? counter : (last == 0 ? -1 : -2);
    }
    std::vector<std::int32_t> run;
    EXPECT_EQ(ZFN_KIB::BinningMethod::binsByBarrier(values, b, &run), wantBin) << K;
    EXPECT_EQ(run, wantRun) << K;
  }
  const std::vector<std::size_t> ranks{0, 504, 126, 377, 250, 251, 250, 3};
  const std::vector<ValueRow> at = ZFN_KIB::BinningMethod::atRanks(values, ranks);
  ASSERT_EQ(at.size(), ranks.size());
  for (std::size_t k = 0; k < ranks.size(); ++k) {
    EXPECT_EQ(at[k].second, sorted[ranks[k]].second) << ranks[k];
    EXPECT_TRUE(at[k].first == sorted[ranks[k]].first ||
                (std::isnan(at[k].first) && std::isnan(sorted[ranks[k]].first)));
  }
}

}  // namespace multiple_binning_test

namespace multiple_binning_test {

// Equal widths, a fixed width and the deviations around the mean span the
// binning variable: a NaN or an infinity there leaves them no width, count or
// mean (every barrier NaN or infinite, every row in one bin, exit 0), so its
// cell is refused naming its row. Equal counts bin it by its rank: X = 1, 2,
// v, 4, 5, 7 in 3 bins of two (by hand) puts v = inf with 7 in bin 3.
TEST(MultipleBinning, ANonFiniteBinningValueIsRefusedWhereItLeavesNoBins) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<double> y{1, 2, 3, 4, 5, 6};
  for (const double bad : {inf, -inf, std::nan("")}) {
    const std::string text = bad != bad ? "nan" : (bad > 0 ? "inf" : "-inf");
    for (const int method : {0, 1, 3}) {
      SCOPED_TRACE(text + ", METHOD " + std::to_string(method));
      MbRun r = train(dataTable({1.0, 2.0, bad, 4.0, 5.0, 7.0}, y), {{"BINNING_VARIABLE", {}, {}, "X"},
                                                                     {"METHOD", method, {}, {}},
                                                                     {"BIN_NUMBER", 3, {}, {}},
                                                                     {"BIN_DISTANCE", {}, 2.0, {}},
                                                                     {"DEFAULT_SMOOTHING_METHOD", 1, {}, {}}});
      EXPECT_EQ(r.error, "Invalid value:" + text + ", row 3 of column X of table DATA is not a finite number.");
      EXPECT_EQ(r.result->size(), 0u);
      EXPECT_EQ(r.assign->size(), 0u);
      EXPECT_EQ(r.model->size(), 0u);
    }
  }
  MbRun r = train(dataTable({1.0, 2.0, inf, 4.0, 5.0, 7.0}, y),
                  {{"BINNING_VARIABLE", {}, {}, "X"}, {"METHOD", 2, {}, {}}, {"BIN_NUMBER", 3, {}, {}}});
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(ints(r.assign, 1), (std::vector<int>{1, 1, 3, 2, 2, 3}));
}

}  // namespace multiple_binning_test

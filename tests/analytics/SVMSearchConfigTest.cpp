// The SVM parameter search's configuration: each fold's rows are loaded once
// before the fold's tasks and shared by every candidate, each task evaluates
// its candidate; a candidate value outside its parameter's range fails in
// the parameter reader.
#include "Utilities/EigenCommon/EigenCommon.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EntryTestSupport.h"
#include "ServiceTestTables.h"
#include "frame/KIBObj.h"
#include <ZFN/ZFNBase.h>

namespace svm_search_config_test {

#include "SVMFixtures.inc"

using namespace kibtest;

namespace {

TableHandle data(bool textLabel) {
  const char* names[] = {"a", "b", "c"};
  Col id{"ID", 73, {}}, x1{"X1", 100, {}}, x2{"X2", 100, {}}, y{"Y", textLabel ? 83 : 73, {}};
  for (int r = 0; r < 24; ++r) {
    id.cells.push_back(r);
    x1.cells.push_back(kSvcX[r * 2]);
    x2.cells.push_back(kSvcX[r * 2 + 1]);
    if (textLabel)
      y.cells.push_back(names[kSvcY[r]]);
    else
      y.cells.push_back(kSvcY[r] == 0 ? 1 : -1);
  }
  return makeTable("DATA", {id, x1, x2, y});
}

std::string search(const TableHandle& d, std::vector<ParamRow> rows) {
  CKIB kib;
  zfnhost::fillZFNBase(&kib);
  rows.insert(rows.end(), {{"RESAMPLING_METHOD", {}, {}, "cv"},
                           {"FOLD_NUM", 3, {}, {}},
                           {"PARAM_SEARCH_STRATEGY", {}, {}, "grid"},
                           {"SEED", 5, {}, {}}});
  TableHandle model = makeTable("MODEL", {{"ROW_INDEX", 73, {}}, {"MODEL_CONTENT", 83, {}}});
  TableHandle stats = makeTable("STATS", {{"STAT_NAME", 83, {}}, {"STAT_VALUE", 83, {}}});
  TableHandle cv = makeTable("CV", {{"PARAM_NAME", 83, {}}, {"I", 73, {}}, {"D", 100, {}}, {"S", 83, {}}});
  auto p = makeParams(rows);
  return nonFatal([&] { kib.SVMTRAIN_ANY(d, p, model, stats, cv); });
}

std::size_t count(const std::string& text, const std::string& line) {
  std::size_t n = 0;
  for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
  return n;
}

}  // namespace

// Three folds, three candidates: three loads of each kind, nine evaluations.
TEST(SVMSearchConfig, FoldsLoadedOnceForAllCandidates) {
  std::string error;
  const std::string text = traceOf("ZFN_KIB_SVM", 3, [&] {
    error = search(
        data(true),
        {{"TYPE", 1, {}, {}}, {"EVALUATION_METRIC", {}, {}, "ACCURACY"}, {"SVM_C_VALUES", {}, {}, "{0.1, 1, 10}"}});
  });
  ASSERT_EQ(error, "<none>");
  const struct {
    const char* line;
    std::size_t times;
  } lines[] = {
      {"load train data starting...... ", 3},   {"load train data finished...... ", 3},
      {"load predict data starting...... ", 3}, {"load predict data finished......", 3},
      {"load compare data starting...... ", 3}, {"load compare data finished...... ", 3},
      {"model evaluation starting...... ", 9},  {"model evaluation finished...... ", 9},
  };
  // the search's loads (the final training loads its data after the search)
  const std::string searching = text.substr(0, text.find("cross validation finished...... "));
  for (const auto& l : lines) EXPECT_EQ(count(searching, l.line), l.times) << l.line;
  EXPECT_TRUE(inOrder(text, {"load train data starting...... ", "load predict data starting...... ",
                             "load compare data starting...... ", "model evaluation starting...... ",
                             "model evaluation finished...... ", "load train data starting...... "}));
}

// Each searched value is read with its parameter's range: the reader names
// the parameter and the value.
TEST(SVMSearchConfig, CandidatesOutsideTheirRangeFailInTheReader) {
  const struct {
    int type;
    const char* metric;
    std::vector<ParamRow> rows;
    const char* parameter;
  } cases[] = {
      {4, "ACCURACY", {{"NU_VALUES", {}, {}, "{0.5, 1}"}}, "NU"},
      {1, "ACCURACY", {{"SVM_C_VALUES", {}, {}, "{1, -2}"}}, "SVM_C"},
      {2, "RMSE", {{"REGRESSION_EPS_VALUES", {}, {}, "{0.1, 0}"}}, "REGRESSION_EPS"},
      {1, "ACCURACY", {{"RBF_GAMMA_VALUES", {}, {}, "{0.5, -1}"}}, "RBF_GAMMA"},
      {1, "ACCURACY", {{"KERNEL_TYPE", 1, {}, {}}, {"POLY_DEGREE_VALUES", {}, {}, "{2, 0.5}"}}, "POLY_DEGREE"},
      {1, "ACCURACY", {{"KERNEL_TYPE_VALUES", {}, {}, "{0, 5}"}}, "Value [5] of parameter KERNEL_TYPE is invalid"},
  };
  for (const auto& c : cases) {
    std::vector<ParamRow> rows = c.rows;
    rows.push_back({"TYPE", c.type, {}, {}});
    rows.push_back({"EVALUATION_METRIC", {}, {}, c.metric});
    const std::string error = search(data(c.type == 1), rows);
    EXPECT_NE(error.find(c.parameter), std::string::npos) << c.parameter << ": " << error;
    EXPECT_EQ(error.find("a searched SVM parameter is outside its range"), std::string::npos) << error;
  }
  // The degree is read as an integer: a fractional candidate is truncated, not refused.
  EXPECT_EQ(search(data(true), {{"TYPE", 1, {}, {}},
                                {"EVALUATION_METRIC", {}, {}, "ACCURACY"},
                                {"KERNEL_TYPE", 1, {}, {}},
                                {"POLY_DEGREE_VALUES", {}, {}, "{2.7, 3}"}}),
            "<none>");
}

}  // namespace svm_search_config_test

namespace svm_search_config_test {

// A ranking search scores each fold by the query-id texts of its rows,
// written in different forms here ("qid:7" and "qid:007" are two queries).
TEST(SVMSearchConfig, RankingSearchRunsOnQueryTexts) {
  const char* queries[] = {"qid:7", "qid:007", "q-x"};
  Col id{"ID", 73, {}}, x1{"X1", 100, {}}, x2{"X2", 100, {}}, q{"QID", 83, {}}, y{"Y", 73, {}};
  for (int r = 0; r < 24; ++r) {
    id.cells.push_back(r);
    x1.cells.push_back(kSvcX[r * 2]);
    x2.cells.push_back(kSvcX[r * 2 + 1]);
    q.cells.push_back(queries[r % 3]);
    y.cells.push_back(kSvcY[r]);
  }
  std::string error;
  const std::string text = traceOf("ZFN_KIB_SVM", 3, [&] {
    error = search(makeTable("DATA", {id, x1, x2, q, y}), {{"TYPE", 3, {}, {}},
                                                           {"KERNEL_TYPE", 0, {}, {}},
                                                           {"EVALUATION_METRIC", {}, {}, "ERROR_RATE"},
                                                           {"SVM_C_VALUES", {}, {}, "{0.1, 1}"}});
  });
  ASSERT_EQ(error, "<none>");
  EXPECT_EQ(count(text, "load compare data finished...... "), 3u);
  EXPECT_EQ(count(text, "model evaluation finished...... "), 6u);
}

}  // namespace svm_search_config_test

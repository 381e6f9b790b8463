// MISSING_VALUE_HANDLING_ANY through its catalogue method.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <zfnhost/TestHooks.h>

#include "../support/JobCapture.h"
#include "../support/TraceCapture.h"
#include "DataPreProcessing/MissingValues/MissingValueHandler.h"
#include "StateEnabledFunctions/MVHCommon.h"
#include "StateEnabledFunctions/StateFunctions.h"
#include "frame/KIBObj.h"
#include "ServiceTestTables.h"
#include "frame/ZFNKIBException.h"
#include "services/kibDefines.h"

namespace missing_value_handling_test {

using namespace kibtest;

namespace {
// Runs the entry and returns its error text, or "" on success, so that a test compares one string
// either way. Only the non-fatal exception is turned into text; another exception type leaves the
// function and fails the test.
std::string mvh(const TableHandle& d, const TableHandle& p, TableHandle& r, TableHandle& s) {
  CKIB kib;
  try {
    kib.MISSING_VALUE_HANDLING_ANY(d, p, r, s);
  } catch (const ZFN_KIB::ZFNKIBNonFatalException& e) {
    return e.what();
  }
  return "";
}
TableHandle data() {
  return makeTable("DATA", {{"ID", 73, {1, 2, 3, 4, 5, 6}},
                            {"X", 100, {2.5, {}, 7.25, 1.0, {}, 4.0}},
                            {"S", 83, {"b", {}, "a", "b", "c", "a"}},
                            {"I", 73, {1, {}, 2, 2, 4, 5}}});
}
TableHandle result() { return makeTable("RESULT", {{"ID", 73, {}}, {"X", 100, {}}, {"S", 83, {}}, {"I", 73, {}}}); }
TableHandle stats() { return makeTable("STATS", {{"KEY", 83, {}}, {"VALUE", 83, {}}}); }
// Statistics as key to value, independent of row order. A repeated key keeps its last value, and
// reading an absent key through [] yields "" and adds it, so a test for absence has to use count()
// first.
std::map<std::string, std::string> kv(const TableHandle& s) {
  std::map<std::string, std::string> m;
  for (std::uint32_t r = 0; r < s->size(); ++r) m[textAt(s.get(), 0, r)] = textAt(s.get(), 1, r);
  return m;
}
}  // namespace

// expected: sklearn 1.2 SimpleImputer mean 3.6875 and most_frequent 'a' (MissingFixtures.py);
// integer mean (1+2+2+4+5)/5 = 2.8 shown truncated.
TEST(MissingValueHandling, DefaultModeAndMean) {
  auto d = data();
  auto r = result();
  auto s = stats();
  ASSERT_EQ(mvh(d, makeParams({{"HAS_ID", 1, {}, {}}}), r, s), "");
  ASSERT_EQ(r->size(), 6u);
  double x = 0;
  r->getColumn(1)->get(1, x);
  EXPECT_DOUBLE_EQ(x, 3.6875);
  EXPECT_EQ(textAt(r.get(), 2, 1), "a");
  auto m = kv(s);
  // Three rows, the null count, the type and the value, for each of the four columns; the ID
  // column is listed too, with type NONE.
  EXPECT_EQ(s->size(), 12u);
  EXPECT_EQ(m["X.NUMBER_OF_NULLS"], "2");
  EXPECT_EQ(m["X.IMPUTATION_TYPE"], "MEAN");
  EXPECT_EQ(m["X.IMPUTED_VALUE"], "3.6875");
  EXPECT_EQ(m["S.IMPUTATION_TYPE"], "MODE");
  EXPECT_EQ(m["S.IMPUTED_VALUE"], "a");
  EXPECT_EQ(m["I.IMPUTED_VALUE"], "2");
  EXPECT_EQ(m["ID.IMPUTATION_TYPE"], "NONE");
  EXPECT_FALSE(d->getColumn(1)->isValid(1));  // input unchanged
}

// As many column jobs as threads, those past the columns finding no work;
// one thread, one job.
TEST(MissingValueHandling, ColumnJobsAsManyAsThreads) {
  zfnhost::test::setCoreHint(9);  // 8 workers, more than the columns
  // The ratio is threads / 8: 0.125 of the 8 workers is one job, 1.0 is eight jobs for four
  // columns.
  for (const int threads : {1, 8}) {
    auto d = data();
    auto r = result();
    auto s = stats();
    std::string msg;
    const auto jobs = zfntest::jobsOf([&] {
      msg = mvh(d, makeParams({{"HAS_ID", 1, {}, {}}, {"THREAD_RATIO", {}, threads / 8.0, {}}}), r, s);
    });
    ASSERT_EQ(msg, "");
    std::size_t columnJobs = 0;
    // Counted by the job's details, so that other jobs the call may start do not disturb the
    // number.
    for (const auto& j : jobs)
      if (j.details == "ZFN_KIB::MissingValueHandler::ImputeColumnJob") {
        ++columnJobs;
        EXPECT_EQ(j.context, "KoltUtils::Parallel");
      }
    EXPECT_EQ(columnJobs, static_cast<std::size_t>(threads));
    // The mean must not depend on how many jobs shared the columns.
    EXPECT_EQ(kv(s)["X.IMPUTED_VALUE"], "3.6875");
  }
  // Takes back the core hint, which would otherwise stay in force for the tests that follow in
  // this process.
  zfnhost::test::reloadEnvironment();
}

TEST(MissingValueHandling, ColumnRulesDeleteAndRefusals) {
  auto d = data();
  auto r = result();
  auto s = stats();
  auto p = makeParams({{"HAS_ID", 1, {}, {}},
                       {"IMPUTATION_TYPE", 2, {}, {}},
                       {"S_IMPUTATION_TYPE", 1, {}, {}},
                       {"I_IMPUTATION_TYPE", 101, {}, " 7"}});
  ASSERT_EQ(mvh(d, p, r, s), "");
  // Only row 1 goes, 6 - 1 = 5 rows. X's null in row 4 stays in the table and is filled with the
  // median, because its own rule is not deletion.
  EXPECT_EQ(r->size(), 5u);  // the row with a null S is deleted
  auto m = kv(s);
  EXPECT_EQ(m["X.IMPUTED_VALUE"], "3.25");  // expected: SimpleImputer(strategy="median")
  EXPECT_EQ(m["S.IMPUTED_VALUE"], "ALL ROWS WITH NULL VALUE HAVE BEEN DELETED");
  EXPECT_EQ(m["I.IMPUTATION_TYPE"], "SPECIFIED_CATEGORICAL_VALUE");
  // I's single null lies in the deleted row and is counted all the same: the statistics describe
  // the data as it came in.
  EXPECT_EQ(m["I.NUMBER_OF_NULLS"], "1");

  auto r2 = result();
  auto s2 = stats();
  // A blank before the digits is accepted above, a letter after them is not.
  EXPECT_NE(mvh(d, makeParams({{"I_IMPUTATION_TYPE", 101, {}, "12a"}}), r2, s2).find("can not be converted to integer"),
            std::string::npos);
  EXPECT_NE(mvh(d, makeParams({{"X_IMPUTATION_TYPE", 205, {}, {}}}), r2, s2).find("does not represent any method"),
            std::string::npos);
  // Type 200, the mean, asked for a text column.
  EXPECT_NE(mvh(d, makeParams({{"S_IMPUTATION_TYPE", 200, {}, {}}}), r2, s2), "");
  auto allNull = makeTable("DATA", {{"X", 100, {Cell{}, Cell{}}}});
  auto rn = makeTable("RESULT", {{"X", 100, {}}});
  // With no valid value there is no mean to fill in, so the call is refused instead of leaving the
  // nulls in place.
  EXPECT_NE(mvh(allNull, makeParams({}), rn, s2).find("are all nulls"), std::string::npos);
  // Result columns must match the data's types, not only their count.
  auto wrong = makeTable("RESULT", {{"ID", 73, {}}, {"X", 100, {}}, {"S", 83, {}}, {"I", 100, {}}});
  EXPECT_NE(
      mvh(d, makeParams({}), wrong, s2).find("3-th column: I and type of table DATA, 3-th column: I are different."),
      std::string::npos);
  // The types are compared before rows are written, so a refused call leaves the result empty.
  EXPECT_EQ(wrong->size(), 0u);
}

namespace {
// The same substitution through three entries, chosen by form: 0 the plain one, 1 the ANY one, 2
// the one that raises nothing and reports in a table. The first message of that table is returned,
// so the three forms share one convention: "" means success.
std::string substitute(const TableHandle& d, const TableHandle& p, TableHandle& r, TableHandle& s, int form = 0) {
  CKIB kib;
  try {
    if (form == 1) {
      kib.SUBSTITUTE_MISSING_VALUES_ANY(d, p, r, s);
    } else if (form == 2) {
      TableHandle e = makeTable("ERR", {{"CODE", 73, {}}, {"MSG", 83, {}}});
      kib.SUBSTITUTE_MISSING_VALUES_NOEXCEPTION(d, p, r, s, e);
      return e->size() ? textAt(e.get(), 1, 0) : "";
    } else {
      kib.SUBSTITUTE_MISSING_VALUES(d, p, r, s);
    }
  } catch (const ZFN_KIB::ZFNKIBNonFatalException& e) {
    return e.what();
  }
  return "";
}
TableHandle ssi() { return makeTable("STATS", {{"NAME", 83, {}}, {"VALUE", 83, {}}, {"NULLS", 73, {}}}); }
}  // namespace

TEST(SubstituteMissingValues, BackwardCompatibleParametersAndStatistics) {
  auto d = data();
  for (int form : {0, 1, 2}) {
    auto r = result();
    auto s = ssi();
    // METHOD 2: mode for categorical, median for continuous; column X configured by its own name.
    auto p = makeParams({{"HAS_ID", 1, {}, {}}, {"METHOD", 2, {}, {}}, {"X", 202, -1.5, {}}});
    ASSERT_EQ(substitute(d, p, r, s, form), "") << form;
    // One statistics row for each of X, S and I, in data order; the ID column has none, unlike in
    // the statistics of MISSING_VALUE_HANDLING_ANY.
    ASSERT_EQ(s->size(), 3u);
    EXPECT_EQ(textAt(s.get(), 0, 0), "X");
    // 202 in the integer column picks the imputation type and -1.5 in the double column is the
    // fill value, so METHOD's median does not apply to X.
    EXPECT_EQ(textAt(s.get(), 1, 0), "-1.5");
    EXPECT_EQ(textAt(s.get(), 2, 0), "2");
    EXPECT_EQ(textAt(s.get(), 1, 1), "a");
    EXPECT_EQ(textAt(s.get(), 1, 2), "2");  // median of 1, 2, 2, 4, 5
    double x = 0;
    // Row 4 is X's second null.
    r->getColumn(1)->get(4, x);
    EXPECT_EQ(x, -1.5);
  }
  // Only statistics: the result stays empty.
  auto r = result();
  auto s = ssi();
  ASSERT_EQ(substitute(d, makeParams({{"IS_OUTPUT_COMPLETE_RESULT", 0, {}, {}}}), r, s), "");
  EXPECT_EQ(r->size(), 0u);
  EXPECT_EQ(s->size(), 3u);
  EXPECT_NE(substitute(d, makeParams({{"METHOD", 3, {}, {}}}), r, s).find("invalid METHOD"), std::string::npos);
  // 513 threads is out of range and is refused before work starts on the columns.
  EXPECT_NE(substitute(d, makeParams({{"THREAD_NUMBER", 513, {}, {}}}), r, s), "");
  auto narrow = makeTable("RESULT", {{"ID", 73, {}}, {"X", 100, {}}});
  // Types may differ in this entry, but the number of columns may not: two result columns against
  // four in the data.
  EXPECT_NE(substitute(d, makeParams({}), narrow, s).find("they must have same number of columns!"), std::string::npos);
  // The same bad METHOD through the form without exceptions: the error must arrive as a row of the
  // error table.
  EXPECT_NE(substitute(d, makeParams({{"METHOD", 3, {}, {}}}), r, s, 2), "");
}

// Column types of data and result are not compared: each result column takes
// the data's values and the imputed ones as its type converts them (by hand:
// I = 1, -, 2, 2, 4, 5 has the mean 2.8, written as 2.8 into a double column
// and as its text into a text one; X's mean 3.6875 truncated to 3 in an
// integer column, its values 2.5 and 7.25 to 2 and 7). Only a value that does
// not convert fails: the texts of S in a number column.
TEST(SubstituteMissingValues, ResultColumnsOfOtherTypesTakeConvertedValues) {
  auto d = data();
  struct Case {
    int idType, xType, sType, iType;
    std::vector<std::string> x, i;  // the result's X and I as texts
  };
  const Case cases[] = {
      {73, 100, 83, 100, {"2.5", "3.6875", "7.25", "1", "3.6875", "4"}, {"1", "2.8", "2", "2", "4", "5"}},
      {83, 73, 83, 83, {"2", "3", "7", "1", "3", "4"}, {"1", "2.8", "2", "2", "4", "5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "X " << c.xType << ", I " << c.iType);
    auto r = makeTable("RESULT", {{"ID", c.idType, {}}, {"X", c.xType, {}}, {"S", c.sType, {}}, {"I", c.iType, {}}});
    auto s = ssi();
    ASSERT_EQ(substitute(d, makeParams({{"HAS_ID", 1, {}, {}}}), r, s), "");
    ASSERT_EQ(r->size(), 6u);
    for (std::uint32_t row = 0; row < 6; ++row) {
      // The data's IDs are 1 to 6 in order, so row r must show r + 1, whatever type the result's
      // ID column has.
      EXPECT_EQ(textAt(r.get(), 0, row), std::to_string(row + 1)) << row;
      EXPECT_EQ(textAt(r.get(), 1, row), c.x[row]) << row;
      EXPECT_EQ(textAt(r.get(), 3, row), c.i[row]) << row;
    }
    EXPECT_EQ(textAt(r.get(), 2, 1), "a");  // the mode of S
    ASSERT_EQ(s->size(), 3u);
    // The statistics take the text of the source column's type: "2" for the integer I, although
    // the result column beside it holds 2.8.
    EXPECT_EQ(textAt(s.get(), 1, 2), "2");  // the integer mean's text, truncated
  }
  // S holds texts such as "b", which have no number. The result's S column is a number column
  // here, and the message names the data column and the result column.
  auto textsInNumbers = makeTable("RESULT", {{"ID", 73, {}}, {"X", 100, {}}, {"S", 100, {}}, {"I", 73, {}}});
  auto s = ssi();
  EXPECT_EQ(substitute(d, makeParams({{"HAS_ID", 1, {}, {}}}), textsInNumbers, s),
            "KIB error[73001420]:IMPUTATION_COLUMN: a value of column S does not convert to the type of column S of "
            "the result");
}

namespace {
// Like mvh, with a statistics table of an earlier call as the model m.
std::string withModel(const TableHandle& d, const TableHandle& m, const TableHandle& p, TableHandle& r,
                      TableHandle& s) {
  CKIB kib;
  try {
    kib.MISSING_VALUE_HANDLING_WITH_MODEL_ANY(d, m, p, r, s);
  } catch (const ZFN_KIB::ZFNKIBNonFatalException& e) {
    return e.what();
  }
  return "";
}
}  // namespace

// The older driver's steps, traced at level 3 in their order.
TEST(SubstituteMissingValues, TracesItsSteps) {
  auto d = data();
  auto r = result();
  auto s = ssi();
  // A value that is not empty, so that the check below fails if the traced function is not run at
  // all.
  std::string error = "<not run>";
  const std::string text = zfntest::traceOf("ZFN_KIB_SUBSTITUTE_MISSINGS", 3, [&] {
    error = substitute(d, makeParams({{"HAS_ID", 1, {}, {}}, {"METHOD", 2, {}, {}}}), r, s);
  });
  ASSERT_EQ(error, "");
  EXPECT_EQ(s->size(), 3u);
  EXPECT_TRUE(zfntest::inOrder(
      text,
      {"KIBImputationDriverPop: begin of execute()",
       "KIBImputationDriverPop: checking table type and reading parameters finished.",
       "KIBImputationDriverPop: start imputing columns", "KIBImputationDriverPop: imputing columns finished",
       "KIBImputationDriverPop: start writing statistics table",
       "KIBImputationDriverPop: writing statistics table finished.", "KIBImputationDriverPop: end of execute()"}));
}

TEST(MissingValueHandlingWithModel, AppliesTrainingValuesAndReadsSplitTexts) {
  auto d = data();
  auto r = result();
  auto model = stats();
  // Too long for one statistics row. The text is cut into numbered rows; the third holds 2000
  // characters, which leaves 10000 for the pieces before it, and the key without a number is then
  // absent.
  const std::string longText(12000, 'q');
  ASSERT_EQ(mvh(d, makeParams({{"HAS_ID", 1, {}, {}}, {"S_IMPUTATION_TYPE", 101, {}, longText}}), r, model), "");
  auto m = kv(model);
  EXPECT_EQ(m.count("S.IMPUTED_VALUE"), 0u);
  EXPECT_EQ(m["S.IMPUTED_VALUE_3"].size(), 2000u);

  // X has a null and 100.0 here, so the new data's own mean would be 100; a fill of 3.6875 can
  // come from the model alone.
  auto nd = makeTable(
      "DATA", {{"ID", 73, {7, 8}}, {"X", 100, {Cell{}, 100.0}}, {"S", 83, {Cell{}, "z"}}, {"I", 73, {Cell{}, 9}}});
  auto nr = result();
  auto ns = stats();
  ASSERT_EQ(withModel(nd, model, makeParams({{"HAS_ID", 1, {}, {}}}), nr, ns), "");
  double x = 0;
  nr->getColumn(1)->get(0, x);
  EXPECT_DOUBLE_EQ(x, 3.6875);  // the training mean, not the new data's
  // The numbered pieces must be joined in order, without loss, to give back all 12000 characters.
  EXPECT_EQ(textAt(nr.get(), 2, 0), longText);
  std::int32_t i = 0;
  nr->getColumn(3)->get(0, i);
  EXPECT_EQ(i, 2);  // integer mean 2.8 stored as 2
  auto sm = kv(ns);
  // Training type MEAN or MODE does not carry over: when a model is applied its values are given
  // ones, and the statistics say so.
  EXPECT_EQ(sm["X.IMPUTATION_TYPE"], "SPECIFIED_NUMERICAL_VALUE");
  EXPECT_EQ(sm["S.IMPUTATION_TYPE"], "SPECIFIED_CATEGORICAL_VALUE");

  // A column the model does not name keeps its nulls.
  auto extra = makeTable("DATA", {{"ID", 73, {1}}, {"Y", 100, {Cell{}}}});
  auto er = makeTable("RESULT", {{"ID", 73, {}}, {"Y", 100, {}}});
  auto es = stats();
  // A column outside the model is no error. Its null stays and the statistics explain why.
  ASSERT_EQ(withModel(extra, model, makeParams({{"HAS_ID", 1, {}, {}}}), er, es), "");
  EXPECT_EQ(kv(es)["Y.IMPUTED_VALUE"], "NULL VALUES ARE NOT IMPUTED SINCE THE COLUMN IS NOT INCLUDED IN THE MODEL");

  auto br = result();
  // The three models below fail for different reasons: a type name that maps to no type, a known
  // type that may not be applied from a model, and a type row without its value row.
  auto bad = makeTable("M", {{"K", 83, {"X.IMPUTATION_TYPE", "X.IMPUTED_VALUE"}}, {"V", 83, {"unknown_type", "1"}}});
  EXPECT_NE(withModel(nd, bad, makeParams({{"HAS_ID", 1, {}, {}}}), br, es).find("is unrecognizable"),
            std::string::npos);
  auto als = makeTable("M", {{"K", 83, {"X.IMPUTATION_TYPE", "X.IMPUTED_VALUE"}}, {"V", 83, {"ALS", "x"}}});
  EXPECT_NE(withModel(nd, als, makeParams({{"HAS_ID", 1, {}, {}}}), br, es).find("'ALS' is not allowed"),
            std::string::npos);
  auto half = makeTable("M", {{"K", 83, {"X.IMPUTATION_TYPE"}}, {"V", 83, {"MEAN"}}});
  EXPECT_NE(withModel(nd, half, makeParams({{"HAS_ID", 1, {}, {}}}), br, es).find("is incomplete"), std::string::npos);
}

TEST(MissingKeptModelHooks, RulesAndNullValueEliminate) {
  auto& a = ZFN_KIB::getGlobalKIBAllocator();
  auto d = makeTable("DATA", {{"X", 100, {Cell{}, 2.0}}, {"S", 83, {"u", Cell{}}}, {"I", 73, {Cell{}, 3}}});
  // The rules as JSON text, with values kept as strings: "1.25" must be converted to the double
  // column X, while "w" goes into S as it is.
  const std::string rules =
      R"({"impute_model":{"column_statistics":[{"COLUMN_NAME":"X","IMPUTATION_TYPE":200,"IMPUTED_VALUE":"1.25","NUMBER_OF_NULLS":1},)"
      R"({"COLUMN_NAME":"S","IMPUTATION_TYPE":100,"IMPUTED_VALUE":"w","NUMBER_OF_NULLS":1}]}})";
  // There is no result table in this call: the data table itself is changed, which is why the
  // checks read d again.
  ZFN_KIB::MVHCommon::imputeMissingValueWithModel(d.get(), qtk::string(std::string_view(rules)), 2, a);
  double x = 0;
  d->getColumn(0)->get(0, x);
  EXPECT_EQ(x, 1.25);
  EXPECT_EQ(textAt(d.get(), 1, 1), "w");
  EXPECT_FALSE(d->getColumn(2)->isValid(0));  // not in the rules: left alone

  auto z = makeTable("DATA", {{"X", 100, {Cell{}, 2.0}}, {"S", 83, {"u", Cell{}}}, {"I", 73, {Cell{}, 3}}});
  // Option 1 fills in place, numbers with 0 and texts with an empty string; no row is removed.
  ZFN_KIB::stateImputeMissings(z.get(), makeParams({{"NULL_VALUE_ELIMINATE", 1, {}, {}}}).get(), a);
  z->getColumn(0)->get(0, x);
  EXPECT_EQ(x, 0.0);
  EXPECT_EQ(textAt(z.get(), 1, 1), "");
  auto del = makeTable("DATA", {{"X", 100, {Cell{}, 2.0, 5.0}}, {"S", 83, {"u", Cell{}, "v"}}});
  ZFN_KIB::stateImputeMissings(del.get(), makeParams({{"NULL_VALUE_ELIMINATE", 2, {}, {}}}).get(), a);
  // Option 2 removes rows with a null in any column: row 0 for X, row 1 for S, and only the row
  // with 5.0 and "v" is left.
  EXPECT_EQ(del->size(), 1u);
  auto untouched = makeTable("DATA", {{"X", 100, {Cell{}}}});
  // Without the parameter the hook does nothing, so a null passes through.
  ZFN_KIB::stateImputeMissings(untouched.get(), makeParams({}).get(), a);
  EXPECT_FALSE(untouched->getColumn(0)->isValid(0));
}

TEST(SubstituteMissingValues, PerGroupForm) {
  auto d = makeTable("DATA", {{"G", 83, {"A", "A", "B", "B"}}, {"X", 100, {1.0, Cell{}, Cell{}, 7.0}}});
  // One parameter row under the reserved group name serves both groups; neither A nor B has a row
  // of its own.
  auto p = makeTable("ARGS", {{"GROUP", 83, {"KIB_MASSIVE_PROCESSING_SPECIAL_GROUP_ID"}},
                              {"NAME", 83, {"IMPUTATION_TYPE"}},
                              {"I", 73, {1}},
                              {"D", 100, {Cell{}}},
                              {"S", 83, {Cell{}}}});
  auto r = makeTable("RESULT", {{"G", 83, {}}, {"X", 100, {}}});
  auto s = makeTable("STATS", {{"G", 83, {}}, {"NAME", 83, {}}, {"VALUE", 83, {}}, {"NULLS", 73, {}}});
  auto e = makeTable("ERR", {{"G", 83, {}}, {"T", 83, {}}, {"N", 73, {}}, {"M", 83, {}}});
  CKIB kib;
  kib.MASSIVE_SUBSTITUTE_MISSING_VALUES(d, p, r, s, e);
  EXPECT_EQ(e->size(), 0u) << (e->size() ? textAt(e.get(), 3, 0) : "");
  ASSERT_EQ(r->size(), 4u);
  // One row per group, as G is the group column and X the only column to impute. Pooled over both
  // groups the mean would be (1 + 7) / 2 = 4, so 1 and 7 show that the groups stay apart.
  ASSERT_EQ(s->size(), 2u);
  EXPECT_EQ(textAt(s.get(), 2, 0), "1");  // group A: mean of 1
  EXPECT_EQ(textAt(s.get(), 2, 1), "7");  // group B: mean of 7
}

TEST(MissingJsonModel, WrittenRulesReadBackAndApply) {
  auto& a = ZFN_KIB::getGlobalKIBAllocator();
  auto d = data();
  auto r = result();
  // The steps of the entry done by hand: a strategy is bound to data and result, learns its rules
  // from parameters or from a model, and is then run by a handler, which can afterwards write what
  // it used as JSON.
  ZFN_KIB::MVH::ImputeStrategy s(d.get(), r.get());
  s.setHasId(true);
  s.parseFromParameterTable(makeParams({}).get(), ZFN_KIB::MVH::ParameterNaming::Default, false, true);
  ZFN_KIB::MVH::MissingValueHandler h(a);
  h.impute(s, true);
  Json::Value root;
  h.writeModelToJson(root);
  // Four entries with the ID column first, so index 1 is X.
  ASSERT_EQ(root["impute_model"]["column_statistics"].size(), 4u);
  EXPECT_EQ(root["impute_model"]["column_statistics"][1]["IMPUTED_VALUE"].asString(), "3.6875");
  EXPECT_EQ(root["impute_model"]["column_statistics"][1]["NUMBER_OF_NULLS"].asUInt(), 2u);
  ZFN_KIB::MVH::ImputeModelJson model(root);
  // Every feature is null, so the values checked below cannot come from this table.
  auto nd = makeTable("DATA", {{"ID", 73, {7}}, {"X", 100, {Cell{}}}, {"S", 83, {Cell{}}}, {"I", 73, {Cell{}}}});
  auto nr = result();
  ZFN_KIB::MVH::ImputeStrategy s2(nd.get(), nr.get());
  s2.setHasId(true);
  s2.parseFromModel(model, true);
  ZFN_KIB::MVH::MissingValueHandler h2(a);
  h2.impute(s2, true);
  double x = 0;
  nr->getColumn(1)->get(0, x);
  EXPECT_DOUBLE_EQ(x, 3.6875);
  EXPECT_EQ(textAt(nr.get(), 2, 0), "a");
  Json::Value bad(Json::objectValue);
  // An object without the model's member is refused by the constructor, so no half-filled model
  // exists.
  EXPECT_THROW(ZFN_KIB::MVH::ImputeModelJson{bad}, qtk::exception);
}

}  // namespace missing_value_handling_test

namespace missing_value_handling_test {

namespace {
// Rows over several bulk chunks with a partial last one.
constexpr int kManyRows = 200003;
// Column j: row i NULL when (i + j) % 7 == 3 and over a run across the first chunk boundary.
bool manyNull(int i, int j) { return (i + j) % 7 == 3 || (j == 0 && i >= 65530 && i < 65600); }
// A pure function of row and column, so the expected cell can be computed again during the
// comparison and has the same bits as the stored one.
double manyValue(int i, int j) { return std::sin(0.37 * i + j) * (j + 1) + 0.001 * (i % 1000); }
}  // namespace

// Mean imputation over many rows, on one job and on every core: every value
// cell copied bit for bit, every NULL cell the column's mean (the sum of its
// values in row order over their count; an integer column's mean truncated).
TEST(MissingValueHandling, MeanOverManyRowsOnOneAndEveryCore) {
  Col id{"ID", 73, {}}, x0{"X0", 100, {}}, x1{"X1", 100, {}}, n{"N", 73, {}};
  double sums[2] = {0, 0}, counts[2] = {0, 0}, isum = 0, icount = 0;
  for (int i = 0; i < kManyRows; ++i) {
    id.cells.push_back(i);
    for (int j = 0; j < 2; ++j) {
      Col& c = j == 0 ? x0 : x1;
      if (manyNull(i, j)) {
        c.cells.push_back({});
      } else {
        c.cells.push_back(manyValue(i, j));
        // Added in row order on purpose: floating-point sums depend on the order, and the imputed
        // mean is compared bit for bit below.
        sums[j] += manyValue(i, j);
        counts[j] += 1;
      }
    }
    // A different null pattern from the double columns: rows 1, 6, 11 and so on, one in five.
    if (i % 5 == 1) {
      n.cells.push_back({});
    } else {
      n.cells.push_back(i % 97);
      isum += i % 97;
      icount += 1;
    }
  }
  const double means[2] = {sums[0] / counts[0], sums[1] / counts[1]};
  const double imean = isum / icount;
  auto d = makeTable("DATA", {id, x0, x1, n});
  std::string meanTexts[2];
  // The smallest and the largest ratio must give the same cells, so splitting the work may not
  // change the sums.
  for (double ratio : {0.0, 1.0}) {
    SCOPED_TRACE("THREAD_RATIO " + std::to_string(ratio));
    auto r = makeTable("RESULT", {{"ID", 73, {}}, {"X0", 100, {}}, {"X1", 100, {}}, {"N", 73, {}}});
    auto s = stats();
    ASSERT_EQ(mvh(d, makeParams({{"HAS_ID", 1, {}, {}}, {"THREAD_RATIO", {}, ratio, {}}}), r, s), "");
    ASSERT_EQ(r->size(), static_cast<std::uint32_t>(kManyRows));
    int wrong = 0;
    // Mismatches are counted and checked once at the end; an expectation per cell would mean about
    // 600000 of them for each ratio.
    for (int i = 0; i < kManyRows; ++i) {
      for (int j = 0; j < 2; ++j) {
        double v = -1;
        const bool valid = r->getColumn(1 + j)->get(i, v);
        const double want = manyNull(i, j) ? means[j] : manyValue(i, j);
        // The bytes are compared, so a mean that is off by one unit in the last place already
        // counts as wrong.
        if (!valid || std::memcmp(&v, &want, sizeof v) != 0) ++wrong;
      }
      std::int32_t nv = -1;
      // The expected fill of N is the mean cut to an integer by the cast, not rounded.
      if (!r->getColumn(3)->get(i, nv) || nv != (i % 5 == 1 ? static_cast<std::int32_t>(imean) : i % 97)) ++wrong;
    }
    EXPECT_EQ(wrong, 0);
    auto st = kv(s);
    EXPECT_EQ(st["X0.NUMBER_OF_NULLS"], std::to_string(kManyRows - static_cast<int>(counts[0])));
    EXPECT_EQ(st["N.NUMBER_OF_NULLS"], std::to_string(kManyRows - static_cast<int>(icount)));
    // Kept for the statistics-only call below, which has to show the same texts.
    meanTexts[0] = st["X0.IMPUTED_VALUE"];
    meanTexts[1] = st["X1.IMPUTED_VALUE"];
  }
  // Statistics only: the same means and NULL counts, nothing written.
  auto r = makeTable("RESULT", {{"ID", 73, {}}, {"X0", 100, {}}, {"X1", 100, {}}, {"N", 73, {}}});
  auto s = ssi();
  ASSERT_EQ(substitute(d,
                       makeParams({{"HAS_ID", 1, {}, {}},
                                   {"IS_OUTPUT_COMPLETE_RESULT", 0, {}, {}},
                                   {"X0", 200, {}, {}},
                                   {"X1", 200, {}, {}}}),
                       r, s),
            "");
  EXPECT_EQ(r->size(), 0u);
  ASSERT_GE(s->size(), 2u);
  for (std::uint32_t j = 0; j < 2; ++j) {
    EXPECT_EQ(textAt(s.get(), 0, j), j == 0 ? "X0" : "X1");
    EXPECT_EQ(textAt(s.get(), 1, j), meanTexts[j]);
    std::int32_t nulls = -1;
    s->getColumn(2)->get(j, nulls);
    EXPECT_EQ(nulls, kManyRows - static_cast<int>(counts[j]));
  }
  // Row 3 is a null of X0, as (3 + 0) % 7 = 3.
  EXPECT_FALSE(d->getColumn(1)->isValid(3));  // input unchanged
}

}  // namespace missing_value_handling_test

// ALS imputation through the missing-value functions, and the imputation
// entry points that other algorithms call. ALS expected values: AlsFixtures.py
// (numpy 1.24 implementation of the same centring, scaling and ALS updates).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>

#include <json/json.h>
#include <qtk/exception.h>

#include "../support/TraceCapture.h"
#include "ErrorOf.h"
#include "DataPreProcessing/MissingValues/MissingValueHandler.h"
#include "frame/KIBObj.h"
#include "ServiceTestTables.h"
#include "frame/ZFNKIBException.h"

namespace missing_als_imputation_test {

using namespace kibtest;
using namespace ZFN_KIB::MVH;

namespace {

// A: ALS, B: mean 8.75, C: no imputation (known cells only), S: a string.
TableHandle alsData() {
  // A is null in rows 2 and 5, B in 1 and 7, C in 3 and 6, so no row lacks two numeric values at
  // once and each missing A cell has known B and C cells beside it. Moving a null or changing a
  // number invalidates the literals the tests below compare with.
  return makeTable("DATA", {{"A", 100, {1.0, 2.0, {}, 4.0, 5.0, {}, 7.0, 8.0}},
                            {"B", 100, {2.1, {}, 6.2, 8.0, 9.9, 12.1, 14.2, {}}},
                            {"C", 100, {0.5, 1.0, 1.4, {}, 2.6, 3.0, {}, 4.1}},
                            {"S", 83, {"x", {}, "y", "x", "y", "x", {}, "x"}}});
}
// Starts with no rows; the imputation call fills it. The column order and type codes have to match
// alsData().
TableHandle alsResult() { return makeTable("RESULT", {{"A", 100, {}}, {"B", 100, {}}, {"C", 100, {}}, {"S", 83, {}}}); }
TableHandle kvTable() { return makeTable("STATS", {{"KEY", 83, {}}, {"VALUE", 83, {}}}); }

// Turns a two-column statistics table into a lookup by key. If a key occurs twice, the last row
// wins. The tests read it with operator[], so a key that was never written gives an empty string
// and fails the comparison instead of throwing.
std::map<std::string, std::string> kv(const TableHandle& s) {
  std::map<std::string, std::string> m;
  for (std::uint32_t r = 0; r < s->size(); ++r) m[textAt(s.get(), 0, r)] = textAt(s.get(), 1, r);
  return m;
}

// Starts from NaN because the result of get() is ignored: if get() writes nothing, the value
// returned compares unequal to any expected number, so the check fails instead of passing on a
// stale value.
double at(const TableHandle& t, std::size_t c, std::uint64_t r) {
  double v = std::nan("");
  t->getColumn(c)->get(r, v);
  return v;
}

// Runs the handler and returns its error text; the tests take an empty string as success.
std::string mvh(const TableHandle& d, const TableHandle& p, TableHandle& r, TableHandle& s) {
  return messageOf([&] { CKIB().MISSING_VALUE_HANDLING_ANY(d, p, r, s); });
}

// Base parameters for the runs with pinned numbers. The integer value comes second in a row and
// the double third. The seed and factor number are fixed because the expected values hold only for
// them. B and S have no row here, so they also exercise the defaults: mean for the double column,
// mode for the string column. Rows in extra take the place of base rows, as when ALS_FACTOR_NUMBER
// 0 replaces 2.
std::vector<ParamRow> alsParams(std::vector<ParamRow> extra = {}) {
  std::vector<ParamRow> p = {{"A_IMPUTATION_TYPE", 204, {}, {}},
                             {"C_IMPUTATION_TYPE", 0, {}, {}},
                             {"ALS_FACTOR_NUMBER", 2, {}, {}},
                             {"ALS_SEED", 5, {}, {}},
                             {"THREAD_RATIO", {}, 1.0, {}}};
  return overriding(std::move(p), extra);
}

// One allocator for the entry points that take it as an explicit argument.
qtk::allocator& alloc() { return qtk::allocator::global_allocator(); }

}  // namespace

// expected: AlsFixtures.py "imputation A row 2 / row 5" (centred and scaled)
// and "raw imputation" (ALS_CENTERING = ALS_SCALING = 0); cost and RMSE of the
// statistics text from the same run ("imputation iter 20 cost ... rmse ...").
TEST(MissingAlsImputation, FillsNullsFromTheFactorModel) {
  auto d = alsData();
  auto r = alsResult();
  auto s = kvTable();
  ASSERT_EQ(mvh(d, makeParams(alsParams()), r, s), "");
  ASSERT_EQ(r->size(), 8u);
  // The neighbours make these plausible at a glance: row 2 lies between 2.0 and 4.0, row 5 between
  // 5.0 and 7.0.
  EXPECT_NEAR(at(r, 0, 2), 3.0374565566535834, 1e-9);
  EXPECT_NEAR(at(r, 0, 5), 6.3853382874328979, 1e-9);
  EXPECT_EQ(at(r, 0, 3), 4.0);                // known values stay
  // The six known cells of B sum to 52.5, and 52.5 / 6 = 8.75.
  EXPECT_EQ(at(r, 1, 1), 8.75);               // B by its mean
  EXPECT_FALSE(r->getColumn(2)->isValid(3));  // C not imputed
  EXPECT_EQ(textAt(r.get(), 3, 1), "x");      // S by its mode
  // This matters here as well, since d is used again for the second run below.
  EXPECT_FALSE(d->getColumn(0)->isValid(2));  // the input is unchanged
  auto m = kv(s);
  EXPECT_EQ(m["A.IMPUTATION_TYPE"], "ALS");
  EXPECT_EQ(m["A.NUMBER_OF_NULLS"], "2");
  // The text carries six significant digits; the model test further down compares the same cost
  // and RMSE at full precision. No iteration limit is among the parameters, so 20 iterations come
  // from the default behaviour.
  EXPECT_EQ(m["A.IMPUTED_VALUE"], "KIB_ALS_SPECIFIED (ITER 20, COST 0.0330974, RMSE 0.0441517)");
  EXPECT_EQ(m["B.IMPUTED_VALUE"], "8.75");

  auto raw = alsResult();
  auto s2 = kvTable();
  ASSERT_EQ(mvh(d, makeParams(alsParams({{"ALS_CENTERING", 0, {}, {}}, {"ALS_SCALING", 0, {}, {}}})), raw, s2), "");
  // Same data, seed and factor number as above, yet row 2 moves from about 3.04 to 2.73. That
  // difference shows that the two switches reach the solver.
  EXPECT_NEAR(at(raw, 0, 2), 2.7327324840272751, 1e-9);
  EXPECT_NEAR(at(raw, 0, 5), 5.832599907577193, 1e-9);
}

TEST(MissingAlsImputation, ModeAlsAndEdgeColumns) {
  // IMPUTATION_TYPE 4 (MODE_ALS): strings by mode, every numeric column by ALS.
  auto d = alsData();
  auto r = alsResult();
  auto s = kvTable();
  // No factor number is given and the seed differs from alsParams(), so the fixture values do not
  // apply. The checks below look only at the form of the text and at finite results.
  ASSERT_EQ(mvh(d, makeParams({{"IMPUTATION_TYPE", 4, {}, {}}, {"ALS_SEED", 1, {}, {}}}), r, s), "");
  auto m = kv(s);
  for (const char* c : {"A", "B", "C"}) {
    EXPECT_EQ(m[std::string(c) + ".IMPUTATION_TYPE"], "ALS");
    // rfind with start position 0 can match only at index 0, which makes this a starts-with test.
    // Cost and RMSE are left open.
    EXPECT_EQ(m[std::string(c) + ".IMPUTED_VALUE"].rfind("KIB_ALS_SPECIFIED (ITER 20, COST ", 0), 0u);
  }
  // A cell that get() leaves unwritten reads as NaN through at(), so this also catches numeric
  // cells that were not filled.
  for (std::size_t c = 0; c < 3; ++c)
    for (std::uint64_t row = 0; row < 8; ++row) EXPECT_TRUE(std::isfinite(at(r, c, row))) << c << "," << row;
  EXPECT_EQ(m["S.IMPUTATION_TYPE"], "MODE");

  // Factor number 0: every prediction is 0, so a centred column gets its mean.
  auto r0 = alsResult();
  auto s0 = kvTable();
  ASSERT_EQ(mvh(d, makeParams(alsParams({{"ALS_FACTOR_NUMBER", 0, {}, {}}})), r0, s0), "");
  // The known cells of A sum to 27, so the mean is 27 / 6 = 4.5. A prediction of 0 stays 0
  // whatever the scale, and adding the mean back gives 4.5.
  EXPECT_DOUBLE_EQ(at(r0, 0, 2), 4.5);

  // One ALS column alone, an integer ALS column, a constant column.
  auto one = makeTable("ONE", {{"N", 73, {3, {}, 5, 7, {}}}, {"K", 100, {2.0, 2.0, {}, 2.0, 2.0}}});
  auto oneR = makeTable("ONE_R", {{"N", 73, {}}, {"K", 100, {}}});
  auto oneS = kvTable();
  ASSERT_EQ(mvh(one, makeParams({{"IMPUTATION_TYPE", 4, {}, {}}, {"ALS_SEED", 2, {}, {}}}), oneR, oneS), "");
  // For the integer column only validity is checked; the imputed numbers are not pinned.
  EXPECT_TRUE(oneR->getColumn(0)->isValid(1));
  EXPECT_TRUE(oneR->getColumn(0)->isValid(4));
  // The spread of K is 0, so plain division by it while scaling would give NaN here instead of
  // 2.0.
  EXPECT_EQ(at(oneR, 1, 2), 2.0);  // constant column: centred to 0, predicted 0, back to 2

  // A column of nulls only cannot be imputed by ALS.
  auto nulls = makeTable("NULLS", {{"A", 100, {Cell{}, Cell{}}}, {"B", 100, {1.0, 2.0}}});
  auto nullsR = makeTable("NULLS_R", {{"A", 100, {}}, {"B", 100, {}}});
  auto nullsS = kvTable();
  // With no known cell in A there is nothing to fit, and the call reports an error although B is
  // complete.
  EXPECT_NE(mvh(nulls, makeParams({{"A_IMPUTATION_TYPE", 204, {}, {}}}), nullsR, nullsS).find("are all nulls"),
            std::string::npos);
  // ALS parameters are range checked.
  auto bad = alsResult();
  auto badS = kvTable();
  // Zero iterations is below the accepted range. Only the presence of an error is checked, not its
  // wording.
  EXPECT_NE(mvh(d, makeParams(alsParams({{"ALS_MAX_ITERATION", 0, {}, {}}})), bad, badS), "");
}

TEST(MissingAlsImputation, RowsDeletedBeforeAlsAreNotModelled) {
  // Every row with a null in A also has a null in D (DELETE): no model.
  auto d = makeTable(
      "DATA", {{"A", 100, {1.0, {}, 3.0, {}}}, {"D", 100, {1.0, {}, 2.0, {}}}, {"B", 100, {1.0, 2.0, 3.0, 4.0}}});
  auto r = makeTable("RESULT", {{"A", 100, {}}, {"D", 100, {}}, {"B", 100, {}}});
  auto s = kvTable();
  ASSERT_EQ(mvh(d, makeParams({{"A_IMPUTATION_TYPE", 204, {}, {}}, {"D_IMPUTATION_TYPE", 1, {}, {}}}), r, s), "");
  // Rows 1 and 3 go because D is null there; rows 0 and 2 remain and have no null in A.
  EXPECT_EQ(r->size(), 2u);
  auto m = kv(s);
  EXPECT_EQ(m["A.IMPUTED_VALUE"],
            "ALS IS NOT PERFORMED SINCE ALL ROWS TO IMPUTE USING ALS HAVE BEEN DELETED BY "
            "COLUMN(S) SET WITH IMPUTATION TYPE 'DELETE'");
  // The count refers to the input: both nulls of A are still reported although their rows are gone
  // from the result.
  EXPECT_EQ(m["A.NUMBER_OF_NULLS"], "2");
  EXPECT_EQ(m["D.IMPUTED_VALUE"], "ALL ROWS WITH NULL VALUE HAVE BEEN DELETED");
}

TEST(MissingAlsImputation, ModelTextsWrittenAndReadBack) {
  auto d = alsData();
  auto r = alsResult();
  auto s = kvTable();
  ASSERT_EQ(mvh(d, makeParams(alsParams()), r, s), "");
  // The statistics table as a model: an ALS column is refused on new data.
  auto nr = alsResult();
  auto ns = kvTable();
  // The statistics written by the run above serve as the model here. Its entry for A holds only a
  // summary text, not a value that could be put into new rows.
  const std::string e = messageOf([&] { CKIB().MISSING_VALUE_HANDLING_WITH_MODEL_ANY(d, s, makeParams({}), nr, ns); });
  EXPECT_NE(e.find("column A: specified imputation type 'ALS' is not allowed."), std::string::npos) << e;
  // The JSON form keeps code 204 and the text.
  ImputeStrategy st(d.get(), r.get());
  st.setThreadNumber(2);
  // Parsing has to come before impute(), which takes its per-column types from this strategy
  // object.
  st.parseFromParameterTable(makeParams(alsParams()).get(), ParameterNaming::Default, true, true);
  MissingValueHandler h(alloc());
  h.impute(st, true);
  // Status, iterations, cost and RMSE are read from the handler after impute() has run.
  EXPECT_EQ(h.alsStatus(), MissingValueHandler::ALS_DONE);
  EXPECT_EQ(h.alsIterations(), 20);
  EXPECT_NEAR(h.alsCost(), 0.03309744439814413, 1e-12);
  EXPECT_NEAR(h.alsRMSE(), 0.04415171954203658, 1e-12);
  Json::Value root;
  h.writeModelToJson(root);
  Json::Value back;
  // Writing to text and parsing it again makes the test cover the serialized form, not just the
  // Json::Value in memory.
  ASSERT_TRUE(Json::Reader().parse(Json::FastWriter().write(root), back));
  ImputeModelJson model(back);
  // Starts at a value other than the expected one, so the check below passes only if
  // getImputeStatistics() really sets it.
  COLUMN_SPECIFIED_IMPUTATION_TYPE code = IMPUTE_NONE;
  std::string text;
  ASSERT_TRUE(model.getImputeStatistics("A", code, text));
  EXPECT_EQ(code, IMPUTE_ALS);
  EXPECT_EQ(text, "KIB_ALS_SPECIFIED (ITER 20, COST 0.0330974, RMSE 0.0441517)");
  // The data has four columns, so 0 to 3 are valid and 4 is the first index past the end.
  EXPECT_NE(messageOf([&] {
              h.getColumnStatistics(4);
            }).find("index out of range when calling getColumnStatistics(), index: 4, expected less than: 4"),
            std::string::npos);
}

TEST(MissingAlsImputation, SubstituteMissingValuesForms) {
  auto d = alsData();
  auto r = alsResult();
  // This form reports one row per imputed column, with name, value and null count side by side,
  // unlike the KEY/VALUE table used above.
  auto st = makeTable("STATS", {{"NAME", 83, {}}, {"VALUE", 83, {}}, {"NULLS", 73, {}}});
  // Backward-compatible names: the column's own name carries its type.
  const auto params =
      makeParams({{"A", 204, {}, {}}, {"C", 0, {}, {}}, {"ALS_SEED", 5, {}, {}}, {"ALS_FACTOR_NUMBER", 2, {}, {}}});
  ASSERT_EQ(messageOf([&] { CKIB().SUBSTITUTE_MISSING_VALUES(d, params, r, st); }), "");
  EXPECT_NEAR(at(r, 0, 2), 3.0374565566535834, 1e-9);
  ASSERT_EQ(st->size(), 3u);  // A, B, S (C is NONE)
  EXPECT_EQ(textAt(st.get(), 0, 0), "A");
  EXPECT_EQ(textAt(st.get(), 1, 0), "KIB_ALS_SPECIFIED (ITER 20, COST 0.0330974, RMSE 0.0441517)");
  // ALS values exist only in a written result.
  auto r2 = alsResult();
  auto st2 = makeTable("STATS", {{"NAME", 83, {}}, {"VALUE", 83, {}}, {"NULLS", 73, {}}});
  // With the complete result switched off, the statistics alone would have to carry the
  // imputation. A mean can be kept there as a value, ALS predictions cannot, so the call is
  // refused.
  const auto noResult = makeParams({{"A", 204, {}, {}}, {"IS_OUTPUT_COMPLETE_RESULT", 0, {}, {}}});
  EXPECT_NE(messageOf([&] {
              CKIB().SUBSTITUTE_MISSING_VALUES(d, noResult, r2, st2);
            }).find("there is(are) column(s) with ALS imputation type while IS_OUTPUT_COMPLETE_RESULT is 0"),
            std::string::npos);
}

// ---- entry points ------------------------------------------------------------

TEST(MissingEntryPoints, ImputeByParametersWithResponseColumn) {
  auto d =
      makeTable("DATA", {{"ID", 73, {1, 2, 3, 4}}, {"Y", 100, {1.0, {}, 3.0, 4.0}}, {"X", 100, {2.0, 4.0, {}, 8.0}}});
  auto out = makeTable("OUT", {{"ID", 73, {}}, {"Y", 100, {}}, {"X", 100, {}}});
  // Column 0 is the ID and column 1 the response, whose nulls delete the row. Of the two flags
  // after the parameters, the first admits ALS types and the second admits NONE, as the refusals
  // below show.
  auto h = imputeMissings(d.get(), out.get(), true, IMPUTE_NONE, 1, IMPUTE_DELETE, makeParams({}).get(), false, false,
                          2, alloc());
  ASSERT_TRUE(h);
  ASSERT_EQ(out->size(), 3u);  // the row without a response is dropped
  // Output row 1 is input row 2. Its value is (2 + 4 + 8) / 3, so the 4.0 from the deleted row
  // still counts; the mean of the surviving cells alone would be 5.
  EXPECT_DOUBLE_EQ(at(out, 2, 1), 14.0 / 3);
  EXPECT_EQ(h->getColumnStatistics(1).type, IMPUTE_DELETE);
  EXPECT_EQ(h->getColumnStatistics(2).imputedText, "4.666666666666667");
  EXPECT_FALSE(d->getColumn(1)->isValid(1));

  // Builds a parameter table holding just the table-wide type, for the refusals that follow.
  auto p = [](int type) { return makeParams({{"IMPUTATION_TYPE", type, {}, {}}}); };
  auto o2 = makeTable("OUT", {{"ID", 73, {}}, {"Y", 100, {}}, {"X", 100, {}}});
  EXPECT_NE(messageOf([&] {
              imputeMissings(d.get(), o2.get(), false, IMPUTE_NONE, -1, IMPUTE_NONE, p(0).get(), true, false, 1,
                             alloc());
            }).find("IMPUTATION_TYPE: 'NONE' is not allowed."),
            std::string::npos);
  EXPECT_NE(messageOf([&] {
              imputeMissings(d.get(), o2.get(), false, IMPUTE_NONE, -1, IMPUTE_NONE, p(4).get(), false, true, 1,
                             alloc());
            }).find("IMPUTATION_TYPE: 'MODE_ALS' is not allowed."),
            std::string::npos);
  // The ban on ALS also applies when the type is set for a single column rather than for the whole
  // table.
  const auto alsColumn = makeParams({{"X_IMPUTATION_TYPE", 204, {}, {}}});
  EXPECT_NE(messageOf([&] {
              imputeMissings(d.get(), o2.get(), false, IMPUTE_NONE, -1, IMPUTE_NONE, alsColumn.get(), false, true, 1,
                             alloc());
            }).find("column X: specified imputation type 'ALS' is not allowed."),
            std::string::npos);
  // With an ID, index 0 is already taken, so a response index of 0 contradicts hasId.
  EXPECT_NE(messageOf([&] {
              imputeMissings(d.get(), o2.get(), true, IMPUTE_NONE, 0, IMPUTE_DELETE, p(1).get(), false, true, 1,
                             alloc());
            }).find("can not set the first column as RESPONSE column when hasId = true"),
            std::string::npos);
  auto empty = makeTable("EMPTY", {{"X", 100, {}}});
  auto emptyOut = makeTable("EMPTY_OUT", {{"X", 100, {}}});
  // An input without rows is an error too; the wording is left open.
  EXPECT_NE(messageOf([&] {
              imputeMissings(empty.get(), emptyOut.get(), false, IMPUTE_NONE, -1, IMPUTE_NONE, p(1).get(), false, true,
                             1, alloc());
            }),
            "");
  // Output tables: same types with other names pass; a different count or type does not.
  auto renamed = makeTable("OTHER", {{"a", 73, {}}, {"b", 100, {}}, {"c", 100, {}}});
  // Columns are matched by position and type, so the differing names do no harm.
  EXPECT_NO_THROW(checkTableConsistency(d.get(), renamed.get()));
  auto fewer = makeTable("FEWER", {{"a", 73, {}}, {"b", 100, {}}});
  EXPECT_NE(messageOf([&] {
              checkTableConsistency(d.get(), fewer.get());
            }).find("number of columns of table FEWER should be the same as table DATA. Expected: 3, actual: 2."),
            std::string::npos);
  auto typed = makeTable("TYPED", {{"a", 73, {}}, {"b", 83, {}}, {"c", 100, {}}});
  // Positions in the message count from 0: the 1-th column is the second one, b against Y.
  EXPECT_NE(messageOf([&] {
              checkTableConsistency(d.get(), typed.get());
            }).find("type of table TYPED, 1-th column: b and type of table DATA, 1-th column: Y are different."),
            std::string::npos);
}

TEST(MissingEntryPoints, InPlaceAndNullValueEliminate) {
  auto d = makeTable("DATA", {{"X", 100, {{}, 2.0}}, {"Y", 100, {1.0, {}}}});
  const auto del = makeParams({{"IMPUTATION_TYPE", 5, {}, {}}});
  // This overload has no output table and works on d itself. X is null in row 0 and Y in row 1, so
  // deletion leaves no row, which is reported as an error rather than returned as an empty table.
  EXPECT_NE(messageOf([&] {
              imputeMissings(d.get(), false, IMPUTE_NONE, -1, IMPUTE_DELETE, del.get(), false, false, 1, alloc());
            })
                .find("table DATA is empty after applying the imputation strategy! Try to use imputation types other "
                      "than 'DELETE'."),
            std::string::npos);

  auto e = makeTable("DATA", {{"I", 73, {1, {}, 3}}, {"S", 83, {"a", {}, "a"}}, {"X", 100, {1.5, 2.5, {}}}});
  // Without NULL_VALUE_ELIMINATE no cleaning is asked for, and the returned handler is null.
  EXPECT_FALSE(imputeMissings(e.get(), makeParams({}).get(), alloc()));
  EXPECT_FALSE(e->getColumn(0)->isValid(1));  // untouched
  // The checks here cover 1, which replaces nulls with zero values, and 2, which deletes rows; 3
  // is refused.
  EXPECT_NE(messageOf([&] {
              imputeMissings(e.get(), makeParams({{"NULL_VALUE_ELIMINATE", 3, {}, {}}}).get(), alloc());
            }),
            "");
  // the in-place cleaning parses its working parameter table as every imputation does
  MissingValueHandlerPtr h;
  const std::string trace = zfntest::traceOf("ZFN_KIB_MISSINGS_HANDLER", 3, [&] {
    h = imputeMissings(e.get(), makeParams({{"NULL_VALUE_ELIMINATE", 1, {}, {}}}).get(), alloc());
  });
  EXPECT_TRUE(zfntest::inOrder(trace, {"KIB Missing Values Handler: start parsing impute strategy from parameter table",
                                       "KIB Missing Values Handler: parsing impute strategy from parameter table "
                                       "finished"}));
  ASSERT_TRUE(h);
  // Starts at -1 so that the 0 expected below must come from the table.
  std::int32_t i = -1;
  ASSERT_TRUE(e->getColumn(0)->get(1, i));
  EXPECT_EQ(i, 0);  // zero, not the mode 1 or 3
  EXPECT_EQ(textAt(e.get(), 1, 1), "");
  EXPECT_EQ(at(e, 2, 2), 0.0);
  auto f = makeTable("DATA", {{"ID", 73, {{}, 2, 3}}, {"X", 100, {1.0, {}, 3.0}}});
  // HAS_ID exempts the first column from the deletion. Row 0 has a null only in ID and stays; row
  // 1 has a null in X and goes, leaving 2 of 3 rows.
  ASSERT_TRUE(
      imputeMissings(f.get(), makeParams({{"NULL_VALUE_ELIMINATE", 2, {}, {}}, {"HAS_ID", 1, {}, {}}}).get(), alloc()));
  ASSERT_EQ(f->size(), 2u);  // the null ID is left alone, the null X row goes
  EXPECT_FALSE(f->getColumn(0)->isValid(0));
}

TEST(MissingEntryPoints, ImputeByModel) {
  // Builds the model by hand in the layout ImputeModelJson reads: an array of per-column entries
  // under impute_model and column_statistics. Only X gets an entry.
  Json::Value root;
  Json::Value e(Json::objectValue);
  e["COLUMN_NAME"] = "X";
  e["NUMBER_OF_NULLS"] = 1;
  e["IMPUTATION_TYPE"] = 201;
  // The trailing letters check how the text is converted: the leading number 3.5 is used and the
  // rest is ignored.
  e["IMPUTED_VALUE"] = "3.5abc";
  root["impute_model"]["column_statistics"].append(e);
  ImputeModelJson model(root);
  auto d = makeTable("DATA", {{"X", 100, {{}, 9.0}}, {"Z", 100, {{}, 1.0}}});
  auto out = makeTable("OUT", {{"X", 100, {}}, {"Z", 100, {}}});
  // The flag after the model decides what happens to a column the model does not know. With true,
  // Z keeps its null and gets an explanatory text; with false, the second call below fails.
  auto h = imputeMissingsWithModel(d.get(), out.get(), false, IMPUTE_NONE, -1, IMPUTE_NONE, &model, true, 1, alloc());
  ASSERT_TRUE(h);
  EXPECT_EQ(at(out, 0, 0), 3.5);
  EXPECT_FALSE(out->getColumn(1)->isValid(0));
  EXPECT_EQ(h->getColumnStatistics(1).imputedText,
            "NULL VALUES ARE NOT IMPUTED SINCE THE COLUMN IS NOT INCLUDED IN THE MODEL");
  EXPECT_NE(messageOf([&] {
              imputeMissingsWithModel(d.get(), out.get(), false, IMPUTE_NONE, -1, IMPUTE_NONE, &model, false, 1,
                                      alloc());
            }).find("column Z was not found in the model, no rules to impute missings in it."),
            std::string::npos);
}

}  // namespace missing_als_imputation_test

// Imputation columns: mean, median, mode, specified values, NONE and DELETE.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "../support/TraceCapture.h"
#include "ErrorOf.h"
#include "DataPreProcessing/MissingValues/ImputationColumn.h"
#include "ServiceTestTables.h"
#include "services/kibDefines.h"

namespace missing_imputation_column_test {

using namespace kibtest;
using namespace ZFN_KIB::MVH;

namespace {
qtk::allocator& alloc() { return ZFN_KIB::getGlobalKIBAllocator(); }
// kColumnError is what the column classes raise for a wrong accessor or attribute type;
// kUnsupported is what getAttributeType raises for a column type that has no attribute type.
constexpr int kColumnError = 73001420, kUnsupported = 73001030;

// Texts of a whole column, so that one comparison covers copies, fills and row count. The validity
// test stands first and && stops there, so a null cell is not read; a cell whose text conversion
// fails also shows as "<null>".
std::vector<std::string> cells(const KoltCommonObjects::ColumnBase* c) {
  std::vector<std::string> out;
  for (std::uint32_t r = 0; r < c->size(); ++r) {
    std::string s;
    out.push_back(c->isValid(r) && c->get(r, s) ? s : "<null>");
  }
  return out;
}

// expected: sklearn 1.2 SimpleImputer (MissingFixtures.py)
TableHandle numbers() { return makeTable("D", {{"X", 100, {2.5, {}, 7.25, 1.0, {}, 4.0}}}); }
}  // namespace

TEST(MissingImputationColumn, MeanAndMedianMatchSimpleImputer) {
  auto d = numbers();
  auto out = makeTable("R", {{"X", 100, {}}});
  mean_imputation_column mean(d->getColumn(0), 5, IMPUTE_MEAN, alloc());
  mean.impute(out->getColumn(0), true, true);
  double v = 0;
  ASSERT_TRUE(mean.getImputedValue(v));
  // Nulls stay out of both the sum and the count: (2.5 + 7.25 + 1.0 + 4.0) / 4 = 14.75 / 4 =
  // 3.6875.
  EXPECT_DOUBLE_EQ(v, 3.6875);
  EXPECT_EQ(mean.numberOfNulls(), 2u);
  EXPECT_EQ(mean.getNullIndex(), (qtk::vector<std::uint64_t>{1, 4}));
  double r1 = 0;
  out->getColumn(0)->get(1, r1);
  EXPECT_DOUBLE_EQ(r1, 3.6875);
  EXPECT_FALSE(d->getColumn(0)->isValid(1));  // the input is left as it was

  median_imputation_column med(d->getColumn(0), 5, IMPUTE_MEDIAN, alloc());
  med.impute(out->getColumn(0), true, true);
  med.getImputedValue(v);
  // Sorted values 1.0, 2.5, 4.0, 7.25: an even count takes the middle of the inner two, (2.5 +
  // 4.0) / 2 = 3.25.
  EXPECT_DOUBLE_EQ(v, 3.25);
  auto one = makeTable("D", {{"X", 100, {{}, 8.0}}});
  median_imputation_column m1(one->getColumn(0), 5, IMPUTE_MEDIAN, alloc());
  // With no output column the value is still computed; one valid value is its own median, and the
  // null before it does not count.
  m1.impute(nullptr, true, false);
  m1.getImputedValue(v);
  EXPECT_EQ(v, 8.0);
  qtk::string s;
  // The text overload of getImputedValue raises an error on a numeric column instead of formatting
  // the number.
  EXPECT_EQ(errorOf([&] { m1.getImputedValue(s); }), kColumnError);

  // An integer column takes the mean through the double setter of its output.
  auto ints = makeTable("D", {{"I", 73, {1, {}, 2}}});
  auto iout = makeTable("R", {{"I", 73, {}}});
  mean_imputation_column im(ints->getColumn(0), 6, IMPUTE_MEAN, alloc());
  im.impute(iout->getColumn(0), true, true);
  EXPECT_EQ(iout->getColumn(0)->size(), 3u);
  EXPECT_TRUE(iout->getColumn(0)->isValid(1));
}

// Every column error names the column, its attribute and imputation types
// (and, for the imputed value, its number of nulls), in the error and in the
// trace line before it.
TEST(MissingImputationColumn, ErrorsDescribeTheColumn) {
  auto d = numbers();
  auto texts = makeTable("D", {{"S", 83, {"a", {}}}});
  // Left without a call of impute(), so that it has stored neither nulls nor values: the state the
  // first two cases need.
  const mean_imputation_column mean(d->getColumn(0), 5, IMPUTE_MEAN, alloc());
  median_imputation_column nulls(d->getColumn(0), 5, IMPUTE_MEDIAN, alloc());
  nulls.impute(nullptr, true, false);
  mean_imputation_column wrongType(texts->getColumn(0), 2, IMPUTE_MEAN, alloc());
  const struct {
    std::function<void()> call;
    std::string text;
  } cases[] = {
      {[&] { mean.getNullIndex(); },
       "can not call getNullIndex() while hasStoredNulls = false, column name: X, column attribute type: 5, column "
       "imputation type: 200"},
      {[&] { mean.getNotNullValues(); },
       "can not call getNotNullValues() while hasStoredValues = false, column name: X, column attribute type: 5, "
       "column imputation type: 200"},
      {[&] {
         qtk::string s;
         nulls.getImputedValue(s);
       },
       "call getImputedValue() failed, column name: X, column attribute type: 5, column imputation type: 201, number "
       "of nulls: 2"},
      {[&] { wrongType.impute(nullptr, false, false); },
       "call mean_imputation_column::impute() with invalid attribute type, column name: S, column attribute type: 2, "
       "column imputation type: 200"},
  };
  for (const auto& c : cases) {
    std::string error;
    // One call gives both texts: the error is caught inside the traced function, so the trace
    // holds what was written on the way to that same error.
    const std::string trace =
        zfntest::traceOf("ZFN_KIB_MISSINGS_HANDLER", 1, [&] { error = textOf([&] { c.call(); }); });
    EXPECT_NE(error.find(c.text), std::string::npos) << error;
    EXPECT_NE(trace.find(c.text), std::string::npos) << trace;
  }
}

TEST(MissingImputationColumn, ModeTakesTheFirstOfEqualCounts) {
  auto d = makeTable("D", {{"S", 83, {"b", {}, "a", "b", "c", "a"}}, {"I", 73, {3, {}, 9, 3, 9}}});
  auto out = makeTable("R", {{"S", 83, {}}, {"I", 73, {}}});
  mode_imputation_column<qtk::string> ms(d->getColumn(0), 2, IMPUTE_MODE, alloc());
  ms.impute(out->getColumn(0), false, true);
  qtk::string s;
  ASSERT_TRUE(ms.getImputedValue(s));
  // a and b occur twice each. b comes first in the rows but a first in sort order, and a wins;
  // among the integers below 3 and 9 tie in the same way and 3 wins.
  EXPECT_EQ(std::string(s.data(), s.size()), "a");
  EXPECT_EQ(cells(out->getColumn(0)), (std::vector<std::string>{"b", "a", "a", "b", "c", "a"}));
  EXPECT_EQ(ms.numberOfNulls(), 1u);
  mode_imputation_column<double> mi(d->getColumn(1), 1, IMPUTE_MODE, alloc());
  mi.impute(out->getColumn(1), false, true);
  double v = 0;
  mi.getImputedValue(v);
  EXPECT_EQ(v, 3.0);
  // The same integer column as before, now with attribute type 6 instead of 1: the mode refuses
  // it, as the mean below refuses attribute type 2.
  mode_imputation_column<double> wrong(d->getColumn(1), 6, IMPUTE_MODE, alloc());
  EXPECT_EQ(errorOf([&] { wrong.impute(nullptr, false, false); }), kColumnError);
  mean_imputation_column wrongMean(d->getColumn(0), 2, IMPUTE_MEAN, alloc());
  EXPECT_EQ(errorOf([&] { wrongMean.impute(nullptr, true, false); }), kColumnError);
}

TEST(MissingImputationColumn, SpecifiedNoneAndDelete) {
  auto d = numbers();
  auto out = makeTable("R", {{"X", 100, {}}});
  specified_imputation_column<double> c(d->getColumn(0), 5, IMPUTE_SPECIFIED_NUMERICAL_VALUE, alloc(), -1.5);
  c.impute(out->getColumn(0), false, true);
  // expected: SimpleImputer(strategy="constant", fill_value=-1.5)
  std::vector<double> got;
  for (std::uint32_t r = 0; r < 6; ++r) {
    double x = 0;
    out->getColumn(0)->get(r, x);
    got.push_back(x);
  }
  EXPECT_EQ(got, (std::vector<double>{2.5, -1.5, 7.25, 1.0, -1.5, 4.0}));
  EXPECT_EQ(c.numberOfNulls(), 2u);

  auto strs = makeTable("D", {{"S", 83, {"x", {}}}});
  specified_imputation_column<qtk::string> sc(strs->getColumn(0), 2, IMPUTE_SPECIFIED_CATEGORICAL_VALUE, alloc(),
                                              qtk::string(std::string_view("z")));
  sc.impute(nullptr, true, false);
  EXPECT_EQ(sc.numberOfNulls(), 1u);
  EXPECT_EQ(errorOf([&] { sc.getNullIndex(); }), kColumnError);  // never stores nulls

  auto none = makeTable("R", {{"X", 100, {}}});
  none_imputation_column n(d->getColumn(0), 5, IMPUTE_NONE, alloc());
  n.impute(none->getColumn(0), false, true);
  // NONE copies the column with its gaps: the nulls are counted, the row stays null, and the
  // output has all six rows.
  EXPECT_EQ(n.numberOfNulls(), 2u);
  EXPECT_FALSE(none->getColumn(0)->isValid(1));
  EXPECT_EQ(none->getColumn(0)->size(), 6u);

  none_imputation_column del(strs->getColumn(0), 2, IMPUTE_DELETE, alloc());
  del.impute(nullptr, false, false);
  // DELETE shares its class with NONE; without an output it still records the row index of the
  // null.
  EXPECT_EQ(del.getNullIndex(), (qtk::vector<std::uint64_t>{1}));

  // In place: the fill values go into the source itself.
  auto inplace = numbers();
  mean_imputation_column ip(inplace->getColumn(0), 5, IMPUTE_MEAN, alloc());
  ip.impute(inplace->getColumn(0), true, true);
  // Source and output are one column here. Rows 1 and 4 were null, and the later one is checked,
  // since a fill that stopped at the first null would leave it empty.
  EXPECT_TRUE(inplace->getColumn(0)->isValid(4));
}

TEST(MissingImputationColumn, TypeNamesAndAttributeTypes) {
  EXPECT_STREQ(imputationTypeName(203), "SPECIFIED_NUMERICAL_VALUE");
  EXPECT_STREQ(imputationTypeName(205), "ALLZERO");
  // A code outside the known ones gives a placeholder name, not an error.
  EXPECT_STREQ(imputationTypeName(7), "unknown_type");
  auto d = makeTable("D", {{"I", 73, {1}}, {"X", 100, {1.0}}, {"S", 83, {"a"}}, {"T", 64, {}}});
  const std::vector<std::string> cat{"I"};
  // A name in the category list turns the integer column from 6 to 1. X is not in the list and
  // gives 5, a text column gives 2 without a list, and the column of code 64 is refused.
  EXPECT_EQ(getAttributeType(d->getColumn(0), nullptr), 6u);
  EXPECT_EQ(getAttributeType(d->getColumn(0), &cat), 1u);
  EXPECT_EQ(getAttributeType(d->getColumn(1), &cat), 5u);
  EXPECT_EQ(getAttributeType(d->getColumn(2), nullptr), 2u);
  EXPECT_EQ(errorOf([&] { getAttributeType(d->getColumn(3), nullptr); }), kUnsupported);
}

}  // namespace missing_imputation_column_test

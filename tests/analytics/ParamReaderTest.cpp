// Parameter-table reader: lists, defaults, checkers, lookups and free getters.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ErrorOf.h"
#include "ServiceTestTables.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace param_reader_test {

using namespace kibtest;
using ZFN_KIB::KibParameters;

namespace {
// These codes are the numbers in brackets in the message texts below. Tests that only care about
// the kind of failure compare the code through errorOf, the others compare the whole text through
// textOf.
constexpr int kInvalid = 73001043, kNotFound = 73001041, kNoValue = 73001042, kFormat = 73001040, kInternal = 73001060;
}  // namespace

// The rows hold 5 before 3, so the expected value 3 and list {3, 5} show that table order does not
// decide the result. The two equal rows of D both stay in the list, and the default 9 plays no
// part because the name has rows.
TEST(ParamReader, SeveralRowsAreSortedAndKeepDuplicates) {
  auto p = makeParams({{"K", 5, {}, {}}, {"K", 3, {}, {}}, {"D", 2, {}, {}}, {"D", 2, {}, {}}});
  KibParameters<int> ip(p.get());
  EXPECT_TRUE(ip.registerParameter("K"));
  EXPECT_EQ(ip["K"], 3);
  EXPECT_EQ(ip.getParameterVec("K"), (std::vector<int>{3, 5}));
  ip.registerParameter("D", 9);
  EXPECT_EQ(ip.getParameterVec("D"), (std::vector<int>{2, 2}));
}

// Every registration form takes a name on several rows: the list is sorted,
// every value is checked, and the value of the parameter is the smallest.
TEST(ParamReader, EveryRegistrationFormTakesSeveralRows) {
  struct Case {
    const char* label;
    std::vector<ParamRow> rows;
    // A plain function pointer is enough because the lambdas below capture nothing. Each one
    // returns the result of its registration, which the loop checks as well.
    bool (*reg)(KibParameters<int>&);
    std::vector<int> list;  // empty: refused
  };
  // Where a default is given it is 9, which is not among the row values, so a default that wrongly
  // replaced or joined them would change the list.
  const std::vector<Case> cases = {
      {"mandatory",
       {{"K", 5, {}, {}}, {"X", 1, {}, {}}, {"K", 3, {}, {}}},
       [](KibParameters<int>& ip) { return ip.registerParameter("K"); },
       {3, 5}},
      {"default",
       {{"K", 5, {}, {}}, {"K", 3, {}, {}}},
       [](KibParameters<int>& ip) { return ip.registerParameter("K", 9); },
       {3, 5}},
      {"checker",
       {{"K", 5, {}, {}}, {"K", 3, {}, {}}},
       [](KibParameters<int>& ip) { return ip.registerParameter("K", new ZFN_KIB::btChecker<int>(0, false)); },
       {3, 5}},
      {"default and checker",
       {{"K", 2, {}, {}}, {"K", 2, {}, {}}},
       [](KibParameters<int>& ip) { return ip.registerParameter("K", 9, new ZFN_KIB::btChecker<int>(0, false)); },
       {2, 2}},
      {"one value out of range",
       {{"K", 5, {}, {}}, {"K", -3, {}, {}}},
       [](KibParameters<int>& ip) { return ip.registerParameter("K", 9, new ZFN_KIB::btChecker<int>(0, false)); },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto p = makeParams(c.rows);
    KibParameters<int> ip(p.get());
    // The expected text holds the values of the one refused case. Another case with an empty list
    // would need its own text here.
    if (c.list.empty()) {
      // The table has 5 before -3, but the message shows [-3, 5]: the whole sorted list is
      // reported, not just the value that failed, and the default 9 does not step in for it.
      EXPECT_EQ(textOf([&] { c.reg(ip); }), "KIB error[73001043]:Value [-3, 5] of parameter K is invalid. ");
      continue;
    }
    EXPECT_TRUE(c.reg(ip));
    EXPECT_EQ(ip["K"], c.list.front());
    EXPECT_EQ(ip.getParameterVec("K"), c.list);
  }
}

// A reader looks only at its own value column: the other value columns of a
// row are not read, and a double that is not finite is a value like another
// (a checker rejects NaN, as every comparison with it is false).
TEST(ParamReader, OwnValueColumnOnlyAndNonFiniteDoubles) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  auto p = makeParams({{"I", 4, 2.5, "x"}, {"D", 1, inf, {}}, {"N", {}, nan, {}}, {"M", {}, -inf, {}}});
  KibParameters<int> ip(p.get());
  ip.registerParameter("I", 1);
  EXPECT_EQ(ip["I"], 4);
  KibParameters<double> dp(p.get());
  // The default 0.0 differs from every value expected below, so falling back to it for an infinite
  // or NaN cell would show.
  dp.registerParameter("I", 0.0);
  EXPECT_EQ(dp["I"], 2.5);
  dp.registerParameter("D", 0.0);
  EXPECT_EQ(dp["D"], inf);
  dp.registerParameter("N", 0.0);
  // NaN compares unequal to itself, so EXPECT_EQ could not pass here.
  EXPECT_TRUE(std::isnan(dp["N"]));
  dp.registerParameter("M");
  EXPECT_EQ(dp["M"], -inf);
  KibParameters<qtk::string> sp(p.get());
  sp.registerParameter("I");
  EXPECT_EQ(sp["I"], std::string("x"));
  // a bounded parameter: infinity passes a lower bound, NaN no bound
  KibParameters<double> bounded(p.get());
  EXPECT_NO_THROW(bounded.registerParameter("D", 1.0, new ZFN_KIB::btChecker<double>(0.0, false)));
  EXPECT_EQ(textOf([&] { bounded.registerParameter("N", 1.0, new ZFN_KIB::btChecker<double>(0.0, false)); }),
            "KIB error[73001043]:Value [nan] of parameter N is invalid. ");
  EXPECT_EQ(textOf([&] { bounded.registerParameter("M", 1.0, new ZFN_KIB::btChecker<double>(0.0, false)); }),
            "KIB error[73001043]:Value [-inf] of parameter M is invalid. ");
}

// Byte order puts 'B' (66) before 'a' (97) and 'b' (98); an order that ignores case or follows a
// locale would start with "a". The size is asserted first because the next lines index the list.
TEST(ParamReader, StringsSortBytewise) {
  auto p = makeParams({{"S", {}, {}, "b"}, {"S", {}, {}, "B"}, {"S", {}, {}, "a"}});
  KibParameters<qtk::string> sp(p.get());
  ASSERT_TRUE(sp.registerParameterVec("S"));
  const auto& v = sp.getParameterVec("S");
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[0], std::string("B"));
  EXPECT_EQ(v[1], std::string("a"));
  EXPECT_EQ(v[2], std::string("b"));
}

TEST(ParamReader, DefaultsAndCheckers) {
  auto p = makeParams({{"T", 4, {}, {}}});
  KibParameters<int> ip(p.get());
  // No row has this name, so the default becomes the value and can be looked up like one that was
  // read.
  ip.registerParameter("ABSENT", 7);
  EXPECT_EQ(ip["ABSENT"], 7);
  // a default outside the checker's interval is rejected with the default in brackets
  KibParameters<double> dp(p.get());
  const std::string t =
      textOf([&] { dp.registerParameter("ALPHA", -1.5, new ZFN_KIB::btChecker<double>(0.0, false)); });
  EXPECT_EQ(t, "KIB error[73001043]:Value [-1.5] of parameter ALPHA is invalid. ");
  // T is 4 and the limit is 4 with the flag false, so the bound itself is excluded.
  EXPECT_EQ(errorOf([&] { ip.registerParameter("T", new ZFN_KIB::ltChecker<int>(4, false)); }), kInvalid);
  // Without a default, an absent name is an error of its own kind, distinct from a value that
  // fails its checker.
  EXPECT_EQ(errorOf([&] { ip.registerParameter("MISSING"); }), kNotFound);
}

TEST(ParamReader, NullValueCellRaisesWithValuesSoFar) {
  // the value was given in the double column of an int parameter: the reader sees a NULL cell,
  // and the message is the one of an empty row (nothing appended)
  auto p = makeParams({{"N", {}, 2.5, {}}});
  KibParameters<int> ip(p.get());
  // The default 1 covers only an absent name. A row that exists with a NULL cell is refused,
  // unlike in the free getters, which fall back to their default for it.
  EXPECT_EQ(textOf([&] { ip.registerParameter("N", 1); }), "KIB error[73001043]:Value [] of parameter N is invalid. ");
  auto text = makeParams({{"S", 3, {}, {}}});
  KibParameters<qtk::string> sp(text.get());
  EXPECT_EQ(textOf([&] { sp.registerParameter("S"); }), "KIB error[73001043]:Value [] of parameter S is invalid. ");
  // a row without any value keeps the bare message
  auto none = makeParams({{"N", {}, {}, {}}});
  KibParameters<int> ip0(none.get());
  EXPECT_EQ(textOf([&] { ip0.registerParameter("N", 1); }), "KIB error[73001043]:Value [] of parameter N is invalid. ");
  // The first row gives 1 and the second is NULL, so the message lists just the value collected
  // before the NULL.
  auto p2 = makeParams({{"M", 1, {}, {}}, {"M", {}, {}, {}}});
  KibParameters<int> ip2(p2.get());
  EXPECT_EQ(textOf([&] { ip2.registerParameter("M"); }), "KIB error[73001043]:Value [1] of parameter M is invalid. ");
}

TEST(ParamReader, UnregisteredLookupIsAnInternalError) {
  auto p = makeParams({});
  KibParameters<qtk::string> sp(p.get());
  // The list form reports an absent name by returning false instead of raising. The name then
  // counts as unregistered, and both lookups raise kInternal rather than kNotFound.
  EXPECT_FALSE(sp.registerParameterVec("ABSENT"));
  EXPECT_EQ(errorOf([&] { sp.getParameterVec("ABSENT"); }), kInternal);
  EXPECT_EQ(errorOf([&] { (void)sp["ABSENT"]; }), kInternal);
}

TEST(ParamReader, CheckItemLooksAtNamesOnly) {
  auto p = makeParams({{"ONLY_NAME", {}, {}, {}}});
  KibParameters<int> ip(p.get());
  // Nothing has been registered and the row holds no value, yet the name is found. The match is
  // case-sensitive.
  EXPECT_TRUE(ip.checkItem("ONLY_NAME"));
  EXPECT_FALSE(ip.checkItem("only_name"));
}

TEST(ParamReader, MissingColumnsNameTheColumn) {
  auto t = makeTable("P", {{"NAME", 83, {std::string("A")}}, {"I", 73, {1}}});
  KibParameters<double> dp(t.get());
  // The name A is present and a default is given, but neither helps when the reader's value column
  // does not exist in the table.
  EXPECT_EQ(textOf([&] { dp.registerParameter("A", 1.0); }),
            "KIB error[73001040]:Format of parameter table is wrong: could not find column floatCol");
  auto empty = makeTable("P", {});
  KibParameters<int> ip(empty.get());
  EXPECT_EQ(errorOf([&] { ip.registerParameter("A", 1); }), kFormat);
}

TEST(ParamReader, FreeGetters) {
  auto p = makeParams({{"X", 7, {}, {}}, {"X", 4, {}, {}}, {"N", {}, {}, {}}, {"S", {}, {}, "txt"}});
  int x = 0;
  // The getter returns 7, the first row, while a reader object would give 4, the smallest value of
  // X.
  ZFN_KIB::getIntArgValue(x, "X", p.get());
  EXPECT_EQ(x, 7);
  // N has a row with a NULL cell and Z has no row at all; without a default the two cases raise
  // different codes.
  EXPECT_EQ(errorOf([&] { ZFN_KIB::getIntArgValue(x, "N", p.get()); }), kNoValue);
  EXPECT_EQ(errorOf([&] { ZFN_KIB::getIntArgValue(x, "Z", p.get()); }), kNotFound);
  ZFN_KIB::getIntArgValue(x, "Z", 11, p.get());
  EXPECT_EQ(x, 11);
  double d = 0;
  ZFN_KIB::getFloatArgValue(d, "X", 0.25, p.get());
  // X has rows, but their double cells are NULL, so the default 0.25 is taken and the integers 7
  // and 4 are not converted.
  EXPECT_EQ(d, 0.25);
  qtk::string s;
  ZFN_KIB::getStringArgValue(s, "S", p.get());
  EXPECT_EQ(s, std::string("txt"));
}

// The free getters read the first row of the name, only their own value
// column, and with a default never raise.
TEST(ParamReader, FreeGettersFirstRowAndDefaults) {
  const double inf = std::numeric_limits<double>::infinity();
  auto p = makeParams({{"X", 7, 0.5, "a"}, {"X", 4, 0.25, {}}, {"Y", {}, inf, {}}, {"N", {}, {}, {}}});
  int x = 0;
  ZFN_KIB::getIntArgValue(x, "X", 1, p.get());
  EXPECT_EQ(x, 7);
  double d = 0;
  ZFN_KIB::getFloatArgValue(d, "X", p.get());
  EXPECT_EQ(d, 0.5);
  // Infinity counts as a value, so it wins over the default 3.0; the NULL cell of N below does
  // not.
  ZFN_KIB::getFloatArgValue(d, "Y", 3.0, p.get());
  EXPECT_EQ(d, inf);
  ZFN_KIB::getFloatArgValue(d, "N", 3.0, p.get());
  EXPECT_EQ(d, 3.0);
  ZFN_KIB::getIntArgValue(x, "Y", 5, p.get());  // NULL in the integer column
  EXPECT_EQ(x, 5);
  // This table has no double column. The form with a default answers 6.0, while the form without
  // one raises the format error.
  auto noDouble = makeTable("P", {{"NAME", 83, {std::string("X")}}, {"I", 73, {1}}});
  ZFN_KIB::getFloatArgValue(d, "X", 6.0, noDouble.get());
  EXPECT_EQ(d, 6.0);
  EXPECT_EQ(errorOf([&] { ZFN_KIB::getFloatArgValue(d, "X", noDouble.get()); }), kFormat);
}

TEST(ParamReader, CheckerTable) {
  ZFN_KIB::discreteChecker<double> dc(std::vector<double>{0.3});
  // Doubles match a listed value within a small tolerance: a distance of 5e-8 passes and 2e-7 does
  // not.
  EXPECT_TRUE(dc.validate(0.30000005));
  EXPECT_FALSE(dc.validate(0.3000002));
  // The two flags say whether the lower and the upper bound belong to the range, here 0 inclusive
  // and 1 exclusive.
  ZFN_KIB::rangeChecker<int> rc(0, 1, true, false);
  EXPECT_TRUE(rc.validate(0));
  EXPECT_FALSE(rc.validate(1));
  ZFN_KIB::discreteChecker<int> none(std::vector<int>{});
  // An empty list accepts nothing; it does not mean that there is no restriction.
  EXPECT_FALSE(none.validate(0));
  ZFN_KIB::btChecker<double> bt(0.0, true);
  EXPECT_TRUE(bt.validate(0.0));
  EXPECT_FALSE(bt.validate(std::nan("")));
  ZFN_KIB::discreteChecker<qtk::string> sc(std::vector<qtk::string>{qtk::string("MEAN")});
  EXPECT_TRUE(sc.validate(qtk::string("MEAN")));
  EXPECT_FALSE(sc.validate(qtk::string("mean")));
}

}  // namespace param_reader_test

// Parameter-table reader: lists, defaults, checkers, lookups and free getters.
#include <gtest/gtest.h>

#include <string>

#include "ErrorOf.h"
#include "ServiceTestTables.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace param_reader_test {

using namespace kibtest;
using ZFN_KIB::KibParameters;

namespace {
constexpr int kInvalid = 73001043, kNotFound = 73001041, kNoValue = 73001042, kFormat = 73001040, kInternal = 73001060;
}  // namespace

TEST(ParamReader, SeveralRowsAreSortedAndKeepDuplicates) {
  auto p = makeParams({{"K", 5, {}, {}}, {"K", 3, {}, {}}, {"D", 2, {}, {}}, {"D", 2, {}, {}}});
  KibParameters<int> ip(p.get());
  EXPECT_TRUE(ip.registerParameterList("K"));
  EXPECT_EQ(ip["K"], 3);
  EXPECT_EQ(ip.getParameterVec("K"), (std::vector<int>{3, 5}));
  ip.registerParameterList("D", 9, nullptr);
  EXPECT_EQ(ip.getParameterVec("D"), (std::vector<int>{2, 2}));
}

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
  ip.registerParameter("ABSENT", 7);
  EXPECT_EQ(ip["ABSENT"], 7);
  // a default outside the checker's interval is rejected with the default in brackets
  KibParameters<double> dp(p.get());
  const std::string t =
      textOf([&] { dp.registerParameter("ALPHA", -1.5, new ZFN_KIB::btChecker<double>(0.0, false)); });
  EXPECT_EQ(t, "KIB error[73001043]:Value [-1.5] of parameter ALPHA is invalid. ");
  EXPECT_EQ(errorOf([&] { ip.registerParameter("T", new ZFN_KIB::ltChecker<int>(4, false)); }), kInvalid);
  EXPECT_EQ(errorOf([&] { ip.registerParameter("MISSING"); }), kNotFound);
}

TEST(ParamReader, NullValueCellRaisesWithValuesSoFar) {
  // the value was given in the double column of an int parameter
  auto p = makeParams({{"N", {}, 2.5, {}}});
  KibParameters<int> ip(p.get());
  EXPECT_EQ(textOf([&] { ip.registerParameter("N", 1); }), "KIB error[73001043]:Value [] of parameter N is invalid. ");
  auto p2 = makeParams({{"M", 1, {}, {}}, {"M", {}, {}, {}}});
  KibParameters<int> ip2(p2.get());
  EXPECT_EQ(textOf([&] { ip2.registerParameterList("M"); }),
            "KIB error[73001043]:Value [1] of parameter M is invalid. ");
}

TEST(ParamReader, UnregisteredLookupIsAnInternalError) {
  auto p = makeParams({});
  KibParameters<qtk::string> sp(p.get());
  EXPECT_FALSE(sp.registerParameterVec("ABSENT"));
  EXPECT_EQ(errorOf([&] { sp.getParameterVec("ABSENT"); }), kInternal);
  EXPECT_EQ(errorOf([&] { (void)sp["ABSENT"]; }), kInternal);
}

TEST(ParamReader, CheckItemLooksAtNamesOnly) {
  auto p = makeParams({{"ONLY_NAME", {}, {}, {}}});
  KibParameters<int> ip(p.get());
  EXPECT_TRUE(ip.checkItem("ONLY_NAME"));
  EXPECT_FALSE(ip.checkItem("only_name"));
}

TEST(ParamReader, MissingColumnsNameTheColumn) {
  auto t = makeTable("P", {{"NAME", 83, {std::string("A")}}, {"I", 73, {1}}});
  KibParameters<double> dp(t.get());
  EXPECT_EQ(textOf([&] { dp.registerParameter("A", 1.0); }),
            "KIB error[73001040]:Format of parameter table is wrong: could not find column floatCol");
  auto empty = makeTable("P", {});
  KibParameters<int> ip(empty.get());
  EXPECT_EQ(errorOf([&] { ip.registerParameter("A", 1); }), kFormat);
}

TEST(ParamReader, FreeGetters) {
  auto p = makeParams({{"X", 7, {}, {}}, {"X", 4, {}, {}}, {"N", {}, {}, {}}, {"S", {}, {}, "txt"}});
  int x = 0;
  ZFN_KIB::getIntArgValue(x, "X", p.get());
  EXPECT_EQ(x, 7);
  EXPECT_EQ(errorOf([&] { ZFN_KIB::getIntArgValue(x, "N", p.get()); }), kNoValue);
  EXPECT_EQ(errorOf([&] { ZFN_KIB::getIntArgValue(x, "Z", p.get()); }), kNotFound);
  ZFN_KIB::getIntArgValue(x, "Z", 11, p.get());
  EXPECT_EQ(x, 11);
  double d = 0;
  ZFN_KIB::getFloatArgValue(d, "X", 0.25, p.get());
  EXPECT_EQ(d, 0.25);
  qtk::string s;
  ZFN_KIB::getStringArgValue(s, "S", p.get());
  EXPECT_EQ(s, std::string("txt"));
}

TEST(ParamReader, CheckerTable) {
  ZFN_KIB::discreteChecker<double> dc(std::vector<double>{0.3});
  EXPECT_TRUE(dc.validate(0.30000005));
  EXPECT_FALSE(dc.validate(0.3000002));
  ZFN_KIB::rangeChecker<int> rc(0, 1, true, false);
  EXPECT_TRUE(rc.validate(0));
  EXPECT_FALSE(rc.validate(1));
  ZFN_KIB::discreteChecker<int> none(std::vector<int>{});
  EXPECT_FALSE(none.validate(0));
  ZFN_KIB::btChecker<double> bt(0.0, true);
  EXPECT_TRUE(bt.validate(0.0));
  EXPECT_FALSE(bt.validate(std::nan("")));
  ZFN_KIB::discreteChecker<qtk::string> sc(std::vector<qtk::string>{qtk::string("MEAN")});
  EXPECT_TRUE(sc.validate(qtk::string("MEAN")));
  EXPECT_FALSE(sc.validate(qtk::string("mean")));
}

}  // namespace param_reader_test

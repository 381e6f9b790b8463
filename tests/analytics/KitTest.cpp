// Table kits, serialisation, string splitting and the strict reading of model texts.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/json.h>

#include "ServiceTestTables.h"
#include "Utilities/Kits/ModelTextWriter.h"
#include "Utilities/Kits/Serialisation.h"
#include "Utilities/Kits/StringKit.h"
#include "Utilities/Kits/TableProcess.h"
#include "services/kibCommonFunction.h"

namespace kit_test {

using namespace kibtest;
using namespace ZFN_KIB;

namespace {

// Names come back in table order, so comparing the result with a literal list checks the column
// order as well as the set of columns.
std::vector<std::string> names(const TableHandle& t) {
  std::vector<std::string> out;
  for (std::size_t c = 0; c < t->getColumnCount(); ++c) out.emplace_back(t->getColumn(c)->getName());
  return out;
}

// Type code 73 goes with integer cells and 100 with double cells here. The dependent column y sits
// between ID and the features, so moving it to the end shows in the order of the others.
TableHandle four() {
  return makeTable("DATA", {{"ID", 73, {1, 2}}, {"y", 73, {0, 1}}, {"a", 100, {1.0, 2.0}}, {"b", 100, {3.0, 4.0}}});
}

}  // namespace

// The expected values follow from the machine's core count w, taken as at least 1, so the test
// holds on any host.
TEST(KitTable, ReadNumThreads) {
  const std::uint32_t w = static_cast<std::uint32_t>(std::max(1, getSysNumsCore()));
  EXPECT_EQ(impl_kib::readNumThreads(makeParams({}).get(), 1.0), w + 1);
  EXPECT_EQ(impl_kib::readNumThreads(makeParams({{"THREAD_RATIO", {}, 0.0, {}}}).get(), 1.0), 1u);
  // A ratio above 1 gives the same count as leaving the parameter out with a default of 1.0.
  EXPECT_EQ(impl_kib::readNumThreads(makeParams({{"THREAD_RATIO", {}, 1.5, {}}}).get(), 1.0), w + 1);
  // The product is truncated: with w = 4, 5 * 0.5 = 2.5 gives 2 threads.
  EXPECT_EQ(impl_kib::readNumThreads(makeParams({{"THREAD_RATIO", {}, 0.5, {}}}).get(), 1.0),
            std::max(1u, static_cast<std::uint32_t>((w + 1) * 0.5)));
  // When both parameters are present the ratio decides: 0.0 gives one thread although
  // THREAD_NUMBER asks for 5. A THREAD_NUMBER of zero throws instead of being raised to 1.
  auto both = makeParams({{"THREAD_RATIO", {}, 0.0, {}}, {"THREAD_NUMBER", 5, {}, {}}});
  EXPECT_EQ(impl_kib::readNumThreads(both.get(), "THREAD_NUMBER", 1.0), 1u);
  EXPECT_EQ(impl_kib::readNumThreads(makeParams({{"THREAD_NUMBER", 5, {}, {}}}).get(), "THREAD_NUMBER", 1.0), 5u);
  EXPECT_ANY_THROW(impl_kib::readNumThreads(makeParams({{"THREAD_NUMBER", 0, {}, {}}}).get(), "THREAD_NUMBER", 1.0));
}

// The result is a status code, 0 when the column was placed. The name argument is in and out: the
// parameter's y replaces the caller's z.
TEST(KitTable, AdjustDependent) {
  auto p = makeParams({{"DEPENDENT_VARIABLE", {}, {}, std::string("y")}});
  qtk::string dep("z");
  auto t1 = four();
  EXPECT_EQ((impl_kib::adjustDependent<false, true>(t1.get(), p.get(), dep)), 0);
  // With the second flag true the columns after y close up and keep their order, a before b.
  EXPECT_EQ(names(t1), (std::vector<std::string>{"ID", "a", "b", "y"}));
  EXPECT_EQ(std::string(dep), "y");
  auto t2 = four();
  EXPECT_EQ((impl_kib::adjustDependent<false, false>(t2.get(), p.get(), dep)), 0);
  // With the second flag false y trades places with the last column, so b lands in second place
  // and a follows it.
  EXPECT_EQ(names(t2), (std::vector<std::string>{"ID", "b", "a", "y"}));
  auto t3 = makeTable("D", {{"y", 73, {1}}, {"a", 73, {2}}});
  EXPECT_EQ((impl_kib::adjustDependent<true, false>(t3.get(), p.get(), dep)), 2);
  qtk::string missing("nope");
  // With no parameter the caller's name stays in force and is left unchanged; no column bears it,
  // so the code is 1.
  EXPECT_EQ((impl_kib::adjustDependent<false, true>(t1.get(), makeParams({}).get(), missing)), 1);
  EXPECT_EQ(std::string(missing), "nope");
}

TEST(KitTable, RemoveMissingRows) {
  const auto abc = [] {
    return makeTable("D",
                     {{"a", 73, {1, {}, 3, 4, 5}}, {"b", 100, {1.0, 2.0, {}, {}, 5.0}}, {"c", 73, {{}, 1, 1, {}, 1}}});
  };
  // An index past the table ends each row's walk: (5, 1) never looks at
  // column 1, (1, 5, 2) looks at column 1 alone.
  auto t = abc();
  EXPECT_EQ(impl_kib::removeMissingRows(t.get(), qtk::vector<std::uint64_t>{5, 1}), 0);
  EXPECT_EQ(t->size64(), 5u);
  EXPECT_EQ(impl_kib::removeMissingRows(t.get(), qtk::vector<std::uint64_t>{1, 5, 2}), 2);
  EXPECT_EQ(t->size64(), 3u);
  // Row 3 holds NULLs in both listed columns and counts once.
  auto twice = abc();
  EXPECT_EQ(impl_kib::removeMissingRows(twice.get(), qtk::vector<std::uint64_t>{1, 2}), 3);
  EXPECT_EQ(twice->size64(), 2u);

  auto r = makeTable("D", {{"a", 73, {1, {}, 3, {}, 5}}, {"b", 73, {1, {}, 3, 4, 5}}});
  // The weights run parallel to the rows and must shrink with them: rows 1 and 3 go, so 11 and 13
  // go too.
  qtk::vector<double> w{10, 11, 12, 13, 14};
  EXPECT_EQ(impl_kib::removeMissingRows(r.get(), 0, 2, &w), 2);
  EXPECT_EQ(w, (qtk::vector<double>{10, 12, 14}));
  EXPECT_EQ(impl_kib::removeMissingRows(r.get(), 2, 3), 0);
  EXPECT_EQ(impl_kib::removeMissingRows(r.get(), 0, 0), 0);

  // A row goes here when its listed cells are all NULL. Row 0 has a NULL in b but values in a and
  // c, so it stays; row 1 has nothing and is dropped.
  auto all = makeTable("D", {{"a", 73, {1, {}}}, {"b", 73, {{}, {}}}, {"c", 73, {2, {}}}});
  EXPECT_EQ(impl_kib::removeAllMissingRows(all.get(), 0, 3), 1);
  EXPECT_EQ(all->size64(), 1u);
}

TEST(KitTable, IdColumnsAndFlags) {
  auto t = makeTable("D", {{"x", 100, {1.0, 2.0, 3.0}}});
  // Without HAS_ID the table is taken to have an ID already, so the call returns 1 and adds
  // nothing. HAS_ID = 0 adds the column and returns 0; a value such as 2 throws.
  EXPECT_EQ(impl_kib::addID(t.get(), makeParams({}).get(), "_kib_aux_int_id"), 1);
  EXPECT_EQ(impl_kib::addID(t.get(), makeParams({{"HAS_ID", 0, {}, {}}}).get(), "_kib_aux_int_id"), 0);
  // The new integer column comes first with the former first column's rows;
  // its cells are the host's, the kit writes none.
  ASSERT_EQ(t->getColumnCount(), 2u);
  EXPECT_EQ(names(t), (std::vector<std::string>{"_kib_aux_int_id", "x"}));
  EXPECT_EQ(t->getColumn(0)->size64(), 3u);
  EXPECT_EQ(t->getColumn(0)->getValueType(), 73);
  for (std::uint64_t r = 0; r < 3; ++r) EXPECT_TRUE(t->getColumn(0)->isNull(r)) << r;
  EXPECT_ANY_THROW(impl_kib::addID(t.get(), makeParams({{"HAS_ID", 2, {}, {}}}).get(), "id"));

  // Removal needs an explicit HAS_ID = 1; with the parameter absent the call returns 1. A table
  // without columns gives 2.
  EXPECT_EQ(impl_kib::removeID(t.get(), makeParams({}).get()), 1);
  EXPECT_EQ(impl_kib::removeID(t.get(), makeParams({{"HAS_ID", 1, {}, {}}}).get()), 0);
  EXPECT_EQ(names(t), (std::vector<std::string>{"x"}));
  auto empty = makeTable("E", {});
  EXPECT_EQ(impl_kib::removeID(empty.get(), makeParams({}).get()), 2);

  // One flag per table column, ID included. Names match by exact case, so x2 does not mark X2.
  auto d = makeTable("D", {{"ID", 73, {1}}, {"X1", 73, {1}}, {"X2", 73, {1}}});
  auto flags = impl_kib::retrieveCategorical(d.get(), makeParams({{"CATEGORICAL_VARIABLE", {}, {}, std::string("X1")},
                                                                  {"CATEGORICAL_VARIABLE", {}, {}, std::string("x2")}})
                                                          .get());
  EXPECT_EQ(flags, (qtk::vector<std::int8_t>{0, 1, 0}));
  // An excluded name the table lacks, X9, is skipped without an error. The index stored counts
  // from the table's first column, so X2 is 2 and not 1.
  qtk::vector<std::pair<std::uint32_t, qtk::string>> ex;
  impl_kib::retExcludedColIdx(
      d.get(),
      makeParams({{"EXCLUDED_FEATURE", {}, {}, std::string("X2")}, {"EXCLUDED_FEATURE", {}, {}, std::string("X9")}})
          .get(),
      ex);
  ASSERT_EQ(ex.size(), 1u);
  EXPECT_EQ(ex[0].first, 2u);

  // Distinct values are ranked in numeric order, and the repeated 7 takes one rank. The 10 tells
  // this from text order, where it would come before 3.
  auto c = makeTable("C", {{"v", 73, {7, 3, 7, 10}}});
  auto ranks = impl_kib::readCatColM(c->getColumn(0));
  EXPECT_EQ(ranks.size(), 3u);
  EXPECT_EQ(ranks.at(3), 0u);
  EXPECT_EQ(ranks.at(7), 1u);
  EXPECT_EQ(ranks.at(10), 2u);
}

TEST(KitTable, Standarise) {
  // The data is column-major: three rows, so 1, 2, 3 is the first column and 5, 5, 5 the second.
  // The deviation divides by n - 1: sqrt((1 + 0 + 1) / 2) = 1.
  const double x[6] = {1, 2, 3, 5, 5, 5};
  double out[6] = {}, means[2] = {}, sds[2] = {};
  impl_kib::standarise(x, 3, 2, out, means, sds);
  EXPECT_DOUBLE_EQ(means[0], 2.0);
  EXPECT_DOUBLE_EQ(sds[0], 1.0);
  EXPECT_DOUBLE_EQ(out[0], -1.0);
  EXPECT_EQ(sds[1], 0.0);
  EXPECT_EQ(out[4], 0.0);  // constant column: centred, never NaN
  // With a single row n - 1 is zero; the call leaves the means array as it was, which the 9 shows.
  double untouched[2] = {9, 9};
  impl_kib::standarise(x, 1, 2, out, untouched, sds);
  EXPECT_EQ(untouched[0], 9.0);
}

TEST(KitString, SerialiseAndSplit) {
  qtk::string s("old");
  // Serialising replaces the target's former text, so an empty vector clears it.
  Serialisation::serialise(qtk::vector<double>{}, s, ";");
  EXPECT_TRUE(s.empty());
  Serialisation::serialise(qtk::vector<double>{1.5, 2, -3}, s, ";");
  qtk::vector<double> back;
  Serialisation::deserialise(std::string_view(s), back, ";");
  EXPECT_EQ(back, (qtk::vector<double>{1.5, 2, -3}));
  EXPECT_EQ(std::count(s.begin(), s.end(), ';'), 2);
  // A trailing separator ends the last number and adds no further element.
  Serialisation::deserialise("1;2;", back, ";");
  EXPECT_EQ(back, (qtk::vector<double>{1, 2}));
  Serialisation::deserialise("1, 2, 3", back, ", ");
  EXPECT_EQ(back, (qtk::vector<double>{1, 2, 3}));
  // For strings an empty field between separators is kept, unlike in the splitStr calls below. An
  // empty text clears the output and does not yield one empty string.
  qtk::vector<qtk::string> parts;
  Serialisation::deserialise("a;;b", parts, ";");
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_TRUE(parts[1].empty());
  Serialisation::deserialise("", parts, ";");
  EXPECT_TRUE(parts.empty());
  Serialisation::serialise(42ul, s);
  EXPECT_EQ(std::string(s), "42");

  qtk::string t("\t a b \n");
  impl_kib::trim(t);
  EXPECT_EQ(std::string(t), "a b");
  qtk::string blank(" \t ");
  impl_kib::trim(blank);
  EXPECT_TRUE(blank.empty());
  // Pieces are trimmed, empty ones dropped and repeats merged; the set is ordered, so a comes
  // first.
  auto set = impl_kib::splitStrSet(" b, a ,b,, ", ",");
  EXPECT_EQ(set.size(), 2u);
  EXPECT_EQ(std::string(*set.begin()), "a");
  // This form merges repeats but keeps first-seen order, so b stays ahead of a. The last piece
  // equals the first once its leading space is trimmed.
  auto list = impl_kib::splitStr<true, true>("b, a, b", ",");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(std::string(list[0]), "b");
  EXPECT_EQ((impl_kib::splitStr<false, false>(",x,,y ,", ",").size()), 2u);
  // An empty separator yields no pieces, not the whole text as one piece.
  EXPECT_TRUE((impl_kib::splitStr<true, false>("abc", "").empty()));
  qtk_adp::hash_set<double> nums;
  impl_kib::splitStr("1, 2,1", ",", nums);
  EXPECT_EQ(nums.size(), 2u);
  EXPECT_EQ(nums.count(2.0), 1u);
}

TEST(KitModelText, StrictReading) {
  Json::Value v;
  // What the writer writes reads back, the special-float words included.
  Json::Value model(Json::objectValue);
  model["a"] = std::nan("");
  model["b"] = Json::Value(Json::arrayValue);
  model["b"].append(-HUGE_VAL);
  ASSERT_TRUE(ModelTextWriter::parseJson(ModelTextWriter::writeJson(model), v));
  EXPECT_TRUE(std::isnan(v["a"].asDouble()));
  EXPECT_TRUE(ModelTextWriter::parseJson(" {\"a\": [1, 2]}\n\n", v));
  // A cut-off text, anything after the first value (a second, cut-off model
  // among them, or a comment) and repeated keys are no model.
  const char* refused[] = {
      "{\"a\":1", "{\"a\":1}}", "{\"a\":1}{\"a\":", "{\"a\":1} x", "{\"a\":1}// c", "{\"a\":1,\"a\":2}",
      "",         "[1,]",       "{'a':1}"};
  for (const char* text : refused) {
    // A fresh string per text, so a message left by an earlier refusal cannot satisfy the check
    // below.
    std::string error;
    EXPECT_FALSE(ModelTextWriter::parseJson(text, v, &error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
  // Nesting beyond the reader's limit is refused, not thrown.
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  std::string error;
  EXPECT_FALSE(ModelTextWriter::parseJson(deep, v, &error));
  EXPECT_FALSE(error.empty());
}

TEST(KitModelText, CompactStreamWriterForm) {
  // JsonCpp's compact stream-writer form: 17 digits, sorted keys, non-ASCII
  // escaped, no line feed at the end (json.dumps(..., separators=(",", ":"))
  // gives the same bytes for these values, "%.17g" for the numbers).
  Json::Value v(Json::objectValue);
  // b is set before a so that the sorted output does not merely mirror insertion order.
  v["b"] = 0.1;
  v["a"] = Json::Value(Json::arrayValue);
  // A double with a whole value keeps its .0, while the integer -2 is written without one, so the
  // two kinds stay distinct in the text.
  v["a"].append(1.0);
  v["a"].append(-2);
  v["c"] = "\xc3\xa9\"x";
  EXPECT_EQ(ModelTextWriter::writeCompactJson(v), "{\"a\":[1.0,-2],\"b\":0.10000000000000001,\"c\":\"\\u00e9\\\"x\"}");
}
}  // namespace kit_test

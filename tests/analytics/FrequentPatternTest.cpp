// FP-growth (the same rule set as Apriori and the brute force), lite
// Apriori (unsampled: the pair rules; sampled with the clock pinned: the
// documented draw), KORD (the brute-force top k), sequential patterns (the
// brute-force search) and the per-group forms, against AssociationFixtures.py.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <zfnhost/TestHooks.h>

#include "../support/JobCapture.h"
#include "../support/TraceCapture.h"
#include "AssociationRules/Apriori/SampleFreqMining.h"
#include "AssociationRules/KORD/KORDRuleSets.h"
#include "AssociationTestSupport.h"
#include "EntryTestSupport.h"
#include "frame/KIBObj.h"

namespace {

#include "AssociationFixtures.inc"

using kibtest::Cell;
using kibtest::Col;
using kibtest::makeParams;
using kibtest::ParamRow;
using kibtest::RuleRow;
using kibtest::TableHandle;

// Both helpers build the table anew on each call, so a test that passes one input to several calls
// or looks at it afterwards has to hold on to the handle, as the comparison with Apriori does with
// `data`.
TableHandle grocery() { return kibtest::transactions(kGrocery_t, kGrocery_i, kGrocery_n); }
TableHandle skewed() { return kibtest::transactions(kSkewed_t, kSkewed_i, kSkewed_n); }

// A side's items sorted, so rules of miners with other item orders compare.
std::string sortedSide(const std::string& side) {
  // Splits at "&", sorts the pieces as text and joins them again: "I3&I1" becomes "I1&I3". The
  // order is textual, so "10" sorts before "9"; that does no harm as long as both sides of a
  // comparison go through this function. An empty side yields no pieces and comes back as the
  // empty string.
  std::vector<std::string> items;
  std::stringstream in(side);
  for (std::string it; std::getline(in, it, '&');) items.push_back(it);
  std::sort(items.begin(), items.end());
  std::string s;
  for (const auto& it : items) s += (s.empty() ? "" : "&") + it;
  return s;
}

// Keys each rule by its two sorted sides. A rule listed twice, even with its items in another
// order, fails the expectation on `emplace`; without it the map would swallow the duplicate and
// the size comparison in expectSameRuleSet could still pass.
std::map<std::pair<std::string, std::string>, RuleRow> ruleSet(const std::vector<RuleRow>& rows) {
  std::map<std::pair<std::string, std::string>, RuleRow> set;
  for (const RuleRow& r : rows)
    EXPECT_TRUE(set.emplace(std::make_pair(sortedSide(r.ante), sortedSide(r.cons)), r).second);
  return set;
}

// Equal sizes plus every key of `a` found in `b` make the two key sets equal, so no second loop
// from `b` to `a` is needed. The ASSERT macros leave just this helper: the calling test goes on
// with its next check.
void expectSameRuleSet(const std::vector<RuleRow>& a, const std::vector<RuleRow>& b, const std::string& what) {
  const auto sa = ruleSet(a), sb = ruleSet(b);
  ASSERT_EQ(sa.size(), sb.size()) << what;
  for (const auto& [key, r] : sa) {
    const auto it = sb.find(key);
    ASSERT_NE(it, sb.end()) << what << ": " << key.first << " => " << key.second;
    kibtest::expectClose(r.support, it->second.support, what + " support");
    kibtest::expectClose(r.confidence, it->second.confidence, what + " confidence");
    kibtest::expectClose(r.lift, it->second.lift, what + " lift");
  }
}

// Turns the generated fixture records into RuleRow values, so one comparison serves both a miner's
// output and the brute-force rules. It is a template because it needs nothing of the record type
// but the five field names it reads.
template <class Fx>
std::vector<RuleRow> fixtureRows(const Fx* fx, std::size_t n) {
  std::vector<RuleRow> rows;
  for (std::size_t r = 0; r < n; ++r)
    rows.push_back({fx[r].ante, fx[r].cons, fx[r].support, fx[r].confidence, fx[r].lift});
  return rows;
}

// Compares three sources for every case: FP-growth, Apriori and the brute-force fixture, on 1 and
// on 8 threads. Order is ignored between miners, because they may arrange items differently, but
// is required between two runs of FP-growth.
TEST(FPGrowth, SameRuleSetAsAprioriAndTheBruteForce) {
  CKIB kib;
  struct Case {
    bool grocery;
    std::vector<ParamRow> params;
    const AssocRuleFx* fx;
    std::size_t n;
  };
  const std::vector<Case> cases{
      {true,
       {{"MIN_SUPPORT", {}, 0.22, {}},
        {"MIN_CONFIDENCE", {}, 0.5, {}},
        {"MAX_CONSEQUENT", 100, {}, {}},
        {"MAXITEMLENGTH", 5, {}, {}}},
       kAprioriGroceryAll,
       kAprioriGroceryAll_n},
      {true,
       {{"MIN_SUPPORT", {}, 0.22, {}}, {"MIN_CONFIDENCE", {}, 0.5, {}}, {"MAX_CONSEQUENT", 1, {}, {}}},
       kAprioriGroceryOne,
       kAprioriGroceryOne_n},
      {false,
       {{"MIN_SUPPORT", {}, 0.1, {}},
        {"MIN_CONFIDENCE", {}, 0.3, {}},
        {"MIN_LIFT", {}, 1.05, {}},
        {"MAX_CONSEQUENT", 2, {}, {}},
        {"MAXITEMLENGTH", 4, {}, {}}},
       kAprioriSkewedLift,
       kAprioriSkewedLift_n},
      {false,
       {{"MIN_SUPPORT", {}, 0.1, {}}, {"MIN_CONFIDENCE", {}, 0.3, {}}, {"MAXITEMLENGTH", 2, {}, {}}},
       kAprioriSkewedPairs,
       kAprioriSkewedPairs_n},
  };
  for (const Case& c : cases)
    for (int threads : {1, 8}) {
      // A copy, since THREAD_NUMBER is appended for each thread count; appending to the case
      // itself would leave two such rows in the second round.
      auto params = c.params;
      params.push_back({"THREAD_NUMBER", threads, {}, {}});
      TableHandle fp = kibtest::ruleTable(), ap = kibtest::ruleTable(), model = kibtest::modelTable();
      // One table goes into all three calls below. The row count checked after the first two
      // therefore matters: an input emptied by one call would leave the next one mining nothing.
      const TableHandle data = c.grocery ? grocery() : skewed();
      kib.FPGROWTH(data, makeParams(params), fp);
      kib.APRIORIRULE(data, makeParams(params), ap, model);
      expectSameRuleSet(kibtest::ruleRows(fp), kibtest::ruleRows(ap), "FP-growth vs Apriori");
      expectSameRuleSet(kibtest::ruleRows(fp), fixtureRows(c.fx, c.n), "FP-growth vs brute force");
      EXPECT_EQ(data->getColumn(0)->size(), c.grocery ? kGrocery_n : kSkewed_n);  // data kept
      // The same rules twice in the same order.
      TableHandle again = kibtest::ruleTable();
      // The second run goes through the _ANY form, so the position-by-position check below also
      // ties the two entry points to the same rule order and the same item order within a side.
      kib.FPGROWTH_ANY(data, makeParams(params), again);
      const auto r1 = kibtest::ruleRows(fp), r2 = kibtest::ruleRows(again);
      ASSERT_EQ(r1.size(), r2.size());
      for (std::size_t i = 0; i < r1.size(); ++i)
        EXPECT_EQ(r1[i].ante + ">" + r1[i].cons, r2[i].ante + ">" + r2[i].cons);
    }
}

// The mining runs J = min(valid items, threads) FindFrequentItemsJob jobs in
// one parallel context, with step = floor(items / J) traced; a lone job too.
TEST(FPGrowth, FrequentItemJobsSplitTheHeaderTable) {
  CKIB kib;
  for (int threads : {1, 3, 64}) {
    const auto params = makeParams({{"MIN_SUPPORT", {}, 0.1, {}},
                                    {"MIN_CONFIDENCE", {}, 0.3, {}},
                                    {"MAXITEMLENGTH", 3, {}, {}},
                                    {"THREAD_NUMBER", threads, {}, {}}});
    TableHandle fp = kibtest::ruleTable();
    std::string trace;
    // The two captures are nested: the inner one collects the trace text, the outer one the jobs
    // started by the same call. Both thus describe a single run, and the item count read from the
    // trace can be held against the jobs counted.
    const auto jobs = zfntest::jobsOf(
        [&] { trace = zfntest::traceOf("ZFN_KIB_FPGROWTH", 3, [&] { kib.FPGROWTH(skewed(), params, fp); }); });
    const std::string validLine = "the number of valid items: ";
    const std::size_t at = trace.find(validLine);
    ASSERT_NE(at, std::string::npos) << trace;
    // `std::stoi` stops at the first character that is no digit, so the rest of the trace behind
    // the number does not disturb it.
    const int items = std::stoi(trace.substr(at + validLine.size()));
    // More than three items are needed for the thread counts 1 and 3 to be the smaller side of the
    // minimum. With 10 items, for example, 3 threads give J = 3 and step = 10 / 3 = 3, while 64
    // threads give J = 10 and step = 1.
    ASSERT_GT(items, 3);
    const int J = std::min(items, threads);
    const std::string split =
        "FPGROWTH: findfrequent items, threads = " + std::to_string(J) + ", step = " + std::to_string(items / J);
    EXPECT_NE(trace.find(split), std::string::npos) << trace;
    int found = 0;
    for (const auto& j : jobs)
      if (j.method == "FindFrequentItemsJob") {
        ++found;
        EXPECT_EQ(j.context, "KoltUtils::Parallel");
      }
    EXPECT_EQ(found, J) << threads;
  }
}

TEST(FPGrowth, RelationalFormRestrictionsAndPerGroupRuns) {
  CKIB kib;
  const std::vector<ParamRow> base{{"MIN_SUPPORT", {}, 0.1, {}}, {"MIN_CONFIDENCE", {}, 0.3, {}}};
  TableHandle rules = kibtest::ruleTable();
  kib.FPGROWTH(skewed(), makeParams(base), rules);
  const auto expected = kibtest::ruleRows(rules);
  TableHandle pre = kibtest::makeTable("PRE", {{"RULE_ID", 73, {}}, {"ITEM", 73, {}}});
  TableHandle post = kibtest::makeTable("POST", {{"RULE_ID", 73, {}}, {"ITEM", 73, {}}});
  TableHandle stats = kibtest::makeTable(
      "STATISTICS", {{"RULE_ID", 73, {}}, {"SUPPORT", 100, {}}, {"CONFIDENCE", 100, {}}, {"LIFT", 100, {}}});
  // The relational form spreads a rule over three tables: one row per antecedent item, one row per
  // consequent item and one statistics row, linked by RULE_ID. The statistics row count must
  // therefore equal the number of rules in the single-table result.
  kib.FPGROWTH__OVERLOAD_2_3_ANY(skewed(), makeParams(base), pre, post, stats);
  ASSERT_EQ(stats->getColumn(0)->size(), expected.size());
  std::map<int, std::string> ante;
  for (std::uint32_t r = 0; r < pre->getColumn(0)->size(); ++r) {
    // The start value -1 keeps a cell that was not read from passing for rule 0 or for a real
    // item.
    int id = -1, item = -1;
    pre->getColumn(0)->get(r, id);
    pre->getColumn(1)->get(r, item);  // integer items stay integers
    ante[id] += (ante[id].empty() ? "" : "&") + std::to_string(item);
  }
  // Rule ids count from 0 in the order of the single-table result, so row `r` there is RULE_ID `r`
  // here. The texts are compared unsorted, hence the items of an antecedent must also come in the
  // same order in both forms.
  for (std::size_t r = 0; r < expected.size(); ++r) EXPECT_EQ(ante[static_cast<int>(r)], expected[r].ante);

  // LHS_RESTRICT naming only absent items: no rule. RHS list with the
  // complement flag: consequents in the list, antecedents outside it.
  TableHandle none = kibtest::ruleTable();
  auto p = base;
  p.push_back({"LHS_RESTRICT", {}, {}, "999"});
  kib.FPGROWTH(skewed(), makeParams(p), none);
  EXPECT_EQ(none->getColumn(0)->size(), 0u);
  // Starts again from the base parameters, so the LHS_RESTRICT row of the previous run does not
  // carry over. The list of consequents is given as repeated RHS_RESTRICT rows, one item in each.
  p = base;
  p.push_back({"RHS_RESTRICT", {}, {}, "101"});
  p.push_back({"RHS_RESTRICT", {}, {}, "102"});
  p.push_back({"LHS_IS_COMPLEMENTARY_RHS", 1, {}, {}});
  TableHandle restricted = kibtest::ruleTable();
  kib.FPGROWTH(skewed(), makeParams(p), restricted);
  // Without at least one rule the loop below would check nothing and still pass.
  ASSERT_GT(restricted->getColumn(0)->size(), 0u);
  for (const RuleRow& r : kibtest::ruleRows(restricted)) {
    // Both the side and the item are wrapped in "&", so whole items are matched: "&1101&" does not
    // contain "&101&", while "&101&205&" does. A plain search for "101" would also hit "1101".
    for (const char* x : {"101", "102"})
      EXPECT_EQ(("&" + r.ante + "&").find(std::string("&") + x + "&"), std::string::npos);
    // The three texts are the non-empty subsets of {101, 102}; sorting the side first makes
    // "102&101" count as the third.
    EXPECT_TRUE(sortedSide(r.cons) == "101" || sortedSide(r.cons) == "102" || sortedSide(r.cons) == "101&102");
  }
  // On the integer item column a restriction text is a base-10 integer: "0101",
  // " +101" and "101x" all name item 101, as "101" does.
  p = base;
  p.push_back({"RHS_RESTRICT", {}, {}, "101"});
  TableHandle plain = kibtest::ruleTable();
  kib.FPGROWTH(skewed(), makeParams(p), plain);
  ASSERT_GT(plain->getColumn(0)->size(), 0u);
  for (const char* text : {"0101", " +101", "101x"}) {
    SCOPED_TRACE(text);
    p = base;
    p.push_back({"RHS_RESTRICT", {}, {}, text});
    TableHandle read = kibtest::ruleTable();
    kib.FPGROWTH(skewed(), makeParams(p), read);
    // Both lists are sorted before comparing, so this part asks for the same rules under each
    // spelling of the item, not for the same output order.
    auto want = kibtest::ruleRows(plain), got = kibtest::ruleRows(read);
    ASSERT_EQ(got.size(), want.size());
    std::sort(want.begin(), want.end());
    std::sort(got.begin(), got.end());
    for (std::size_t r = 0; r < got.size(); ++r) {
      EXPECT_EQ(got[r].ante, want[r].ante);
      EXPECT_EQ(got[r].cons, want[r].cons);
    }
  }
}

// Rows of a table as texts joined by "|", from column `first` on.
std::vector<std::string> rowTexts(const TableHandle& t, std::size_t first = 0) {
  // Gives one text per row, for instance "1|a|0.5" for three columns. Per-group results can then
  // be compared with single-group results as plain strings, whatever the column types are.
  std::vector<std::string> rows;
  for (std::uint32_t r = 0; r < t->getColumn(0)->size(); ++r) {
    std::string s;
    for (std::size_t c = first; c < t->getColumnCount(); ++c)
      s += (c == first ? "" : "|") + kibtest::textAt(t.get(), c, r);
    rows.push_back(s);
  }
  return rows;
}

TEST(AssociationPerGroup, MassiveFormsEqualSingleGroupCalls) {
  CKIB kib;
  using kibtest::Col;
  // Group 1 holds all rows of the skewed set, group 2 leaves out every row whose index divides by
  // 3. As the groups' data differ, rows or counts that leak from one group into the other can show
  // up in the comparison. The filter in `single` has to stay the same as this one.
  Col g{"GROUP", 73, {}}, t{"T", 73, {}}, it{"I", 73, {}};
  for (int group : {1, 2})
    for (std::size_t r = 0; r < kSkewed_n; ++r) {
      if (group == 2 && r % 3 == 0) continue;
      g.cells.push_back(group);
      t.cells.push_back(kSkewed_t[r]);
      it.cells.push_back(kSkewed_i[r]);
    }
  // The per-group frame takes the caller's inputs over: a fresh table per call.
  auto data = [&] { return kibtest::makeTable("DATA", {g, t, it}); };
  const std::vector<ParamRow> base{{"MIN_SUPPORT", {}, 0.1, {}}, {"MIN_CONFIDENCE", {}, 0.3, {}}};
  Col pg{"GROUP_ID", 73, {}}, pn{"NAME", 83, {}}, pi{"INTARGS", 73, {}}, pd{"DOUBLEARGS", 100, {}},
      ps{"STRINGARGS", 83, {}};
  // The parameter table repeats the base rows under each group id: two groups with two parameters
  // make four rows. Each row fills the integer, double and string columns from its ParamRow, and
  // the members left empty become empty cells.
  for (int group : {1, 2})
    for (const ParamRow& p : base) {
      pg.cells.push_back(group);
      pn.cells.push_back(p.name);
      pi.cells.push_back(p.i);
      pd.cells.push_back(p.d);
      ps.cells.push_back(p.s);
    }
  auto args = [&] { return kibtest::makeTable("ARGS", {pg, pn, pi, pd, ps}); };
  auto errors = [] { return kibtest::makeTable("ERR", {{"G", 83, {}}, {"T", 83, {}}, {"C", 73, {}}, {"M", 83, {}}}); };
  // Selects a group's rows by the prefix "1|" or "2|" and cuts the group column off, so
  // "1|101|102|0.4" becomes "101|102|0.4", the form a single-group result has. The "|" belongs to
  // the prefix test: without it group 1 would also accept a row of a group 12.
  auto groupRows = [](const TableHandle& out, int group) {
    std::vector<std::string> rows;
    for (const std::string& r : rowTexts(out))
      if (r.rfind(std::to_string(group) + "|", 0) == 0) rows.push_back(r.substr(r.find('|') + 1));
    return rows;
  };
  auto single = [&](int group) {
    std::vector<int> ts, items;
    for (std::size_t r = 0; r < kSkewed_n; ++r)
      if (group == 1 || r % 3 != 0) {
        ts.push_back(kSkewed_t[r]);
        items.push_back(kSkewed_i[r]);
      }
    return kibtest::transactions(ts.data(), items.data(), ts.size());
  };
  TableHandle rules = kibtest::makeTable(
      "RESULT", {{"G", 73, {}}, {"A", 83, {}}, {"C", 83, {}}, {"S", 100, {}}, {"CF", 100, {}}, {"L", 100, {}}});
  TableHandle err = errors();
  kib.MASSIVE_FPGROWTH(data(), args(), rules, err);
  // The message behind `<<` is evaluated only when the check fails, and then there is at least one
  // error row. Indexing element 0 is therefore no problem for the empty table of a good run.
  EXPECT_EQ(err->getColumn(0)->size(), 0u) << rowTexts(err)[0];
  TableHandle pre = kibtest::makeTable("PRE", {{"G", 73, {}}, {"RULE_ID", 73, {}}, {"ITEM", 73, {}}});
  TableHandle post = kibtest::makeTable("POST", {{"G", 73, {}}, {"RULE_ID", 73, {}}, {"ITEM", 73, {}}});
  TableHandle stats = kibtest::makeTable(
      "STATS", {{"G", 73, {}}, {"RULE_ID", 73, {}}, {"SUPPORT", 100, {}}, {"CONFIDENCE", 100, {}}, {"LIFT", 100, {}}});
  kib.MASSIVE_FPGROWTH__OVERLOAD_2_4(data(), args(), pre, post, stats, err);
  for (const auto& e : rowTexts(err)) ADD_FAILURE() << e;
  err = errors();
  // Returns the tables as antecedents, consequents, statistics. MASSIVE_KORD and KORD take the
  // statistics first, which is why the calls below pass the elements 2, 0, 1. With `grouped` set,
  // each table gets the group column in front, where groupRows expects it.
  auto kordTables = [](bool grouped) {
    std::vector<kibtest::Col> a{{"RULE_ID", 73, {}}, {"A", 83, {}}}, c{{"RULE_ID", 73, {}}, {"C", 83, {}}},
        s{{"RULE_ID", 73, {}}, {"SUPPORT", 100, {}},  {"CONFIDENCE", 100, {}},
          {"LIFT", 100, {}},   {"LEVERAGE", 100, {}}, {"MEASURE", 100, {}}};
    if (grouped)
      for (auto* cols : {&a, &c, &s}) cols->insert(cols->begin(), kibtest::Col{"G", 73, {}});
    return std::vector<TableHandle>{kibtest::makeTable("ANTE", a), kibtest::makeTable("CONS", c),
                                    kibtest::makeTable("STATS", s)};
  };
  auto kord = kordTables(true);
  kib.MASSIVE_KORD(data(), args(), kord[2], kord[0], kord[1], err);
  for (const auto& e : rowTexts(err)) ADD_FAILURE() << e;
  // Runs each group's rows alone through the plain methods and compares the texts row by row. Rule
  // ids must therefore restart for each group, and the rule order and the printed numbers must
  // agree too.
  for (int group : {1, 2}) {
    TableHandle one = kibtest::ruleTable();
    kib.FPGROWTH(single(group), makeParams(base), one);
    EXPECT_EQ(groupRows(rules, group), rowTexts(one)) << group;
    TableHandle p1 = kibtest::makeTable("PRE", {{"RULE_ID", 73, {}}, {"ITEM", 73, {}}});
    TableHandle p2 = kibtest::makeTable("POST", {{"RULE_ID", 73, {}}, {"ITEM", 73, {}}});
    TableHandle p3 = kibtest::makeTable(
        "STATS", {{"RULE_ID", 73, {}}, {"SUPPORT", 100, {}}, {"CONFIDENCE", 100, {}}, {"LIFT", 100, {}}});
    kib.FPGROWTH__OVERLOAD_2_3(single(group), makeParams(base), p1, p2, p3);
    EXPECT_EQ(groupRows(pre, group), rowTexts(p1));
    EXPECT_EQ(groupRows(post, group), rowTexts(p2));
    EXPECT_EQ(groupRows(stats, group), rowTexts(p3));
    auto k1 = kordTables(false);
    kib.KORD(single(group), makeParams(base), k1[2], k1[0], k1[1]);
    // The vectors from kordTables share one order, so the index `k` names the same kind of table
    // on both sides.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(groupRows(kord[k], group), rowTexts(k1[k])) << "KORD table " << k;
  }
}

TEST(FPGrowth, RefusedInputsAndLimits) {
  CKIB kib;
  TableHandle rules = kibtest::ruleTable();
  const TableHandle empty = kibtest::makeTable("DATA", {{"T", 73, {}}, {"I", 73, {}}});
  EXPECT_NE(kibtest::nonFatal([&] { kib.FPGROWTH(empty, makeParams({}), rules); }).find("empty"), std::string::npos);
  const TableHandle nulls = kibtest::makeTable("DATA", {{"T", 73, {1, {}}}, {"I", 73, {1, 2}}});
  // a NULL names the table (the empty name as "DataTable"), as the empty table does, and its column
  const std::string nullText = " contains NULL value(s). Remove such rows or set corresponding parameters.";
  EXPECT_EQ(kibtest::nonFatal([&] { kib.FPGROWTH(nulls, makeParams({}), rules); }),
            "KIB error[73001020]:Column T in table DATA" + nullText);
  const TableHandle unnamed = kibtest::makeTable("", {{"T", 73, {1, 2}}, {"I", 73, {1, {}}}});
  EXPECT_EQ(kibtest::nonFatal([&] { kib.FPGROWTH(unnamed, makeParams({}), rules); }),
            "KIB error[73001020]:Column I in table DataTable" + nullText);
  // Each row breaks the limits of a single parameter while the others keep their defaults, and the
  // message must contain that parameter's name. A refusal for some other reason would not satisfy
  // the check.
  for (const ParamRow& bad : std::vector<ParamRow>{{"MIN_SUPPORT", {}, 1.5, {}},
                                                   {"MAXITEMLENGTH", 0, {}, {}},
                                                   {"MAX_CONSEQUENT", 0, {}, {}},
                                                   {"MIN_LIFT", {}, -1.0, {}}})
    EXPECT_NE(kibtest::nonFatal([&] { kib.FPGROWTH(grocery(), makeParams({bad}), rules); }).find(bad.name),
              std::string::npos);
  // For FP-growth a TIMEOUT of 0 is an error. The sequential pattern search treats the same value
  // differently: it ends early and reports success, as its own test shows.
  EXPECT_NE(kibtest::nonFatal([&] {
              kib.FPGROWTH(grocery(), makeParams({{"TIMEOUT", 0, {}, {}}}), rules);
            }).find("Time out"),
            std::string::npos);
  // MAXITEMLENGTH 1 is no limit: the grocery set of three items gives rules.
  TableHandle all = kibtest::ruleTable();
  kib.FPGROWTH(grocery(), makeParams({{"MIN_SUPPORT", {}, 0.22, {}}, {"MAXITEMLENGTH", 1, {}, {}}}), all);
  // Joins both sides of each rule before sorting, so I2 => I1&I3 and I1&I2 => I3 both become
  // "I1&I2&I3". One such rule is enough to show that sets of three items were mined.
  bool three = false;
  for (const RuleRow& r : kibtest::ruleRows(all)) three |= sortedSide(r.ante + "&" + r.cons) == "I1&I2&I3";
  EXPECT_TRUE(three);
}

TEST(LiteApriori, UnsampledGivesThePairRulesSampledTheDocumentedDraw) {
  CKIB kib;
  const std::vector<ParamRow> base{{"MIN_SUPPORT", {}, 0.1, {}}, {"MIN_CONFIDENCE", {}, 0.3, {}}};
  // The expected rows are the ones that Apriori gives with MAXITEMLENGTH 2, so lite Apriori
  // without sampling is held to the same pair rules for each thread count.
  for (int threads : {1, 8}) {
    auto p = base;
    p.push_back({"THREAD_NUMBER", threads, {}, {}});
    TableHandle rules = kibtest::ruleTable(), model = kibtest::modelTable();
    kib.LITEAPRIORIRULE(skewed(), makeParams(p), rules, model);
    kibtest::expectRules(kAprioriSkewedPairs, kAprioriSkewedPairs_n, kibtest::ruleRows(rules), "lite unsampled");
    // Through the model: the same rules, a pair's two in the model's position order.
    TableHandle pmmlRules = kibtest::ruleTable(), pmml = kibtest::modelTable();
    p.push_back({"PMML_EXPORT", 1, {}, {}});
    kib.LITEAPRIORIRULE_ANY(skewed(), makeParams(p), pmmlRules, pmml);
    // The model path may list the two rules of a pair the other way round. Both lists are sorted,
    // and the direct result then takes the place of the fixture in expectRules.
    auto got = kibtest::ruleRows(pmmlRules), want = kibtest::ruleRows(rules);
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    kibtest::expectRules(want.data(), want.size(), got, "lite pmml");
    EXPECT_NE(kibtest::textAt(pmml.get(), 1, 0).find("algorithmName=\"LiteApriori\""), std::string::npos);
  }
  // The draw of the sample depends on the clock, so the clock is pinned to the seed the fixtures
  // were computed with. Without this the sampled rules would change from run to run.
  zfnhost::test::setNowMicros(static_cast<std::uint64_t>(kLiteSeed));
  for (int recalc : {0, 1}) {
    auto p = base;
    p.push_back({"SAMPLE_PROPORTION", {}, 0.5, {}});
    p.push_back({"IS_RECALCULATE", recalc, {}, {}});
    TableHandle rules = kibtest::ruleTable(), model = kibtest::modelTable();
    kib.LITEAPRIORIRULE(skewed(), makeParams(p), rules, model);
    // The same sample is checked against two fixtures: IS_RECALCULATE decides whether the rules
    // found in it are counted again, and with that which numbers are right.
    if (recalc)
      kibtest::expectRules(kLiteSampledRecalc, kLiteSampledRecalc_n, kibtest::ruleRows(rules), "sampled, recounted");
    else
      kibtest::expectRules(kLiteSampled, kLiteSampled_n, kibtest::ruleRows(rules), "sampled");
  }
  // Takes the pinned time back, so it does not reach the code below or later tests in this
  // process.
  zfnhost::test::setNowMicros(0);
  // Pair counters beyond the memory the allocator may give: the memory error.
  {
    qtk::allocator& library = ZFN_KIB::getGlobalKIBAllocator();
    const std::uint64_t before = library.limit();
    // Leaves 64 bytes above what is in use now, so the call must run out of memory soon. The
    // allocator is shared by the whole library, hence the earlier limit is put back before the
    // message is checked; if it stayed, later tests would fail for lack of memory.
    library.set_limit(library.bytes_in_use() + 64);
    TableHandle rules = kibtest::ruleTable(), model = kibtest::modelTable();
    const std::string message =
        kibtest::nonFatal([&] { kib.LITEAPRIORIRULE(skewed(), makeParams(base), rules, model); });
    library.set_limit(before);
    EXPECT_NE(message.find("Memory allocation failed"), std::string::npos) << message;
  }
  // Refused proportions.
  for (double bad : {0.0, 1.0000001}) {
    TableHandle rules = kibtest::ruleTable(), model = kibtest::modelTable();
    auto p = base;
    p.push_back({"SAMPLE_PROPORTION", {}, bad, {}});
    EXPECT_NE(kibtest::nonFatal([&] {
                kib.LITEAPRIORIRULE(skewed(), makeParams(p), rules, model);
              }).find("SAMPLE_PROPORTION"),
              std::string::npos);
  }
}

// Unsampled lite Apriori on generated baskets against the pair counts of a
// plain count over the same baskets, on one and several jobs: many baskets
// and few items (the jobs take blocks of baskets) and few baskets with many
// items (the jobs take rows of the pair counters).
TEST(LiteApriori, PairCountsOnSeveralJobsMatchAPlainCount) {
  CKIB kib;
  struct Case {
    int baskets, items, lo, hi;  // basket sizes lo .. hi distinct items
    double minSupport;
  };
  for (const Case& c : {Case{600, 30, 2, 8, 0.02}, Case{30, 70, 30, 50, 0.1}}) {
    // A fixed start value gives the same baskets in every run. The unsigned multiplication wraps
    // modulo 2^64, which is well defined, and the shift by 33 leaves 31 bits, so the value fits an
    // int before it is reduced to 0 .. n - 1.
    std::uint64_t state = 20261228;
    auto next = [&](int n) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      return static_cast<int>((state >> 33) % static_cast<std::uint64_t>(n));
    };
    std::vector<std::set<int>> baskets(c.baskets);
    std::vector<int> ids, items;
    for (int t = 0; t < c.baskets; ++t) {
      // For sizes 2 to 8 this is 2 + next(7), thus 2 .. 8. The set ignores an item drawn twice, so
      // drawing goes on until the size is reached. That ends only if `hi` does not exceed the
      // number of items: 8 of 30 and 50 of 70 here.
      const int size = c.lo + next(c.hi - c.lo + 1);
      while (static_cast<int>(baskets[t].size()) < size) baskets[t].insert(next(c.items));
      for (int x : baskets[t]) {
        ids.push_back(t);
        items.push_back(x);
      }
    }
    std::map<int, int> single;
    std::map<std::pair<int, int>, int> pair;
    for (const auto& b : baskets)
      for (auto i = b.begin(); i != b.end(); ++i) {
        ++single[*i];
        // `j` starts behind `i` in an ordered set, so each pair is counted once per basket with
        // the smaller item first: {3, 7, 9} gives (3, 7), (3, 9) and (7, 9).
        for (auto j = std::next(i); j != b.end(); ++j) ++pair[{*i, *j}];
      }
    // The thresholds are 600 * 0.02 = 12 baskets in the first case and 30 * 0.1 = 3 in the second.
    const double need = c.baskets * c.minSupport;  // frequent: a count of at least need
    std::map<std::pair<std::string, std::string>, std::pair<double, double>> want;  // support, confidence
    for (const auto& [ab, n] : pair)
      if (n >= need) {
        const double support = static_cast<double>(n) / c.baskets;
        // One frequent pair makes two rules with equal support but their own confidence. If 12 of
        // 600 baskets hold both items, the first being in 20 and the second in 16, support is 0.02
        // and the confidences are 12 / 20 = 0.6 and 12 / 16 = 0.75.
        want[{std::to_string(ab.first), std::to_string(ab.second)}] = {support, double(n) / single[ab.first]};
        want[{std::to_string(ab.second), std::to_string(ab.first)}] = {support, double(n) / single[ab.second]};
      }
    ASSERT_GT(want.size(), 100u);
    for (int threads : {1, 2, 3, 8}) {
      TableHandle rules = kibtest::ruleTable(), model = kibtest::modelTable();
      // The minimum confidence of 1e-9 lets every frequent pair through in both directions, so the
      // rules show the pair counters themselves. A higher value could hide a wrong count by
      // dropping its rule.
      kib.LITEAPRIORIRULE(kibtest::transactions(ids.data(), items.data(), ids.size()),
                          makeParams({{"MIN_SUPPORT", {}, c.minSupport, {}},
                                      {"MIN_CONFIDENCE", {}, 1e-9, {}},
                                      {"THREAD_NUMBER", threads, {}, {}}}),
                          rules, model);
      const auto got = kibtest::ruleRows(rules);
      const std::string what = std::to_string(c.baskets) + " baskets, " + std::to_string(threads) + " threads";
      ASSERT_EQ(got.size(), want.size()) << what;
      for (const RuleRow& r : got) {
        const auto it = want.find({r.ante, r.cons});
        ASSERT_NE(it, want.end()) << what << ": " << r.ante << " => " << r.cons;
        EXPECT_DOUBLE_EQ(r.support, it->second.first) << what;
        EXPECT_DOUBLE_EQ(r.confidence, it->second.second) << what;
      }
    }
  }
}

// The sampled search over a sample of 100 baskets and a rest of 60, on 3
// threads: the baskets are filtered in block jobs of L = max(20, size / 3)
// baskets (the sample's last basket, holding only items rare in the sample,
// is removed), all pairs are counted on the sample and the kept ones on the
// rest in block jobs, each pass with its sizes in the trace. The pairs are
// those of a plain count: a count of 5 in the sample and of 8 in all 160.
TEST(LiteApriori, SampledSearchJobsAndTraceOfItsPasses) {
  // Items 0 to 3 and 4 to 6 occur in the first 99 baskets at least 24 times each. Item 7 comes to
  // 3 + 1 = 4 and item 8 to 1, both below the 5 needed in the sample. Item 9 occurs in the rest
  // alone and so cannot become a candidate either.
  ZFN_KIB::BasketList sample(100), rest(60);
  for (std::uint32_t b = 0; b < 99; ++b) sample[b] = {b % 4, 4 + b % 3};
  for (std::uint32_t b = 0; b < 3; ++b) sample[b].push_back(7);
  sample[99] = {7, 8};
  for (std::uint32_t b = 0; b < 60; ++b) rest[b] = {b % 2, 4 + b % 5 % 3, 9};
  for (auto& b : rest) std::sort(b.begin(), b.end());
  // The plain count: items frequent in the sample, their pairs.
  std::map<std::uint32_t, int> inSample;
  std::map<std::pair<std::uint32_t, std::uint32_t>, int> pairSample, pairAll;
  for (const auto* list : {&sample, &rest})
    for (const auto& b : *list)
      for (std::size_t i = 0; i < b.size(); ++i) {
        if (list == &sample) ++inSample[b[i]];
        for (std::size_t j = i + 1; j < b.size(); ++j) {
          if (list == &sample) ++pairSample[{b[i], b[j]}];
          ++pairAll[{b[i], b[j]}];
        }
      }
  // Seven items are frequent in the sample, which makes 7 * 6 / 2 = 21 candidate pairs. Each
  // basket has one item of 0 .. 3 and one of 4 .. 6, so just the 4 * 3 = 12 mixed pairs occur;
  // each has 8 or 9 baskets in the sample and thus passes both thresholds.
  std::map<std::pair<std::uint32_t, std::uint32_t>, int> want;
  for (const auto& [ab, n] : pairAll)
    if (inSample[ab.first] >= 5 && inSample[ab.second] >= 5 && pairSample[ab] >= 5 && n >= 8) want[ab] = n;
  ASSERT_GT(want.size(), 5u);

  // The minimum support 0.05 gives both limits used above: 5 of the 100 sample baskets and 8 of
  // all 160. The last argument of `mine` is 10 because the item ids run from 0 to 9.
  ZFN_KIB::SampleFreqMining mining(3, true, 0.05, nullptr, ZFN_KIB::getGlobalKIBAllocator());
  std::string text;
  const auto jobs =
      zfntest::jobsOf([&] { text = zfntest::traceOf("KIB_APRIORIRULE", 5, [&] { mining.mine(sample, rest, 10); }); });
  std::map<std::pair<std::uint32_t, std::uint32_t>, int> got;
  for (const ZFN_KIB::SampledPair& q : mining.pairs()) {
    // Pairs come back in dense numbers and denseToItem leads to the item ids. The key is built
    // without sorting, so the comparison with `want` also requires `q.a` to stand for the smaller
    // item id.
    const std::pair<std::uint32_t, std::uint32_t> ab{mining.denseToItem()[q.a], mining.denseToItem()[q.b]};
    got[ab] = static_cast<int>(q.count);
    // The divisor is 100 + 60, the sizes before filtering: the basket removed from the sample
    // still counts as a transaction.
    EXPECT_DOUBLE_EQ(q.support, q.count / 160.0);
  }
  EXPECT_EQ(got, want);
  // The filter works on the caller's list: the basket {7, 8} lost both its items and is gone from
  // `sample` after the call.
  EXPECT_EQ(sample.size(), 99u);
  EXPECT_TRUE(zfntest::inOrder(
      text, {"SampleFreqMining: begin to calclate double frequent itemsets.", "the number of records is:\t99",
             "the number of candidate double itemsets:\t21", "the number of every thread jobs:\t33",
             "the number of records is:\t60", "the number of every thread jobs:\t20",
             "SampleFreqMining: finished calclating double frequent itemsets."}));
  // After the pass over the sample, the number of candidates traced must have dropped from 21 to
  // the pairs that were kept.
  const std::string kept = "the number of candidate double itemsets:\t" + std::to_string(want.size());
  EXPECT_NE(text.find(kept), std::string::npos) << text;
  for (const char* method : {"UpdateTransRecordsJob", "CalcFreqWSingleJob", "CalcDoubleFrequencyJob"}) {
    std::size_t n = 0;
    for (const auto& j : jobs) n += j.method == method;
    // blocks of max(20, baskets / threads) baskets, the last one partial:
    // 100 sample baskets make 4 blocks of 33, 33, 33 and 1, the 60 others 3
    EXPECT_EQ(n, std::string(method) == "UpdateTransRecordsJob" ? 7u : 3u) << method;
  }
}

// With many frequent items and many basket blocks the sample pass still
// runs one "CalcFreqWSingleJob" per block of max(20, baskets / threads)
// baskets (200 baskets on 9 threads: 9 blocks of 22 and one of 2), whose
// 1900 items make 1,804,050 pair counters; the counts are the baskets'.
TEST(LiteApriori, ManyPairCountersKeepOneJobPerBasketBlock) {
  constexpr std::uint32_t kItems = 1900;
  // Basket `b` holds the ten items from (10 * b) % 1900 on, so baskets 190 to 199 repeat baskets 0
  // to 9 and their pairs count 2, the others 1. With 0.005 * 200 = 1 as the threshold, all 1900
  // items and every pair that occurs are frequent. The empty rest adds no counting jobs.
  ZFN_KIB::BasketList sample(200), rest;
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> want;
  for (std::uint32_t b = 0; b < sample.size(); ++b) {
    for (std::uint32_t i = 0; i < 10; ++i) sample[b].push_back((b * 10 + i) % kItems);
    std::sort(sample[b].begin(), sample[b].end());
    for (std::size_t i = 0; i < sample[b].size(); ++i)
      for (std::size_t j = i + 1; j < sample[b].size(); ++j) ++want[{sample[b][i], sample[b][j]}];
  }
  ZFN_KIB::SampleFreqMining mining(9, false, 0.005, nullptr, ZFN_KIB::getGlobalKIBAllocator());
  const auto jobs = zfntest::jobsOf([&] { mining.mine(sample, rest, kItems); });
  std::size_t n = 0;
  for (const auto& j : jobs) n += j.method == "CalcFreqWSingleJob";
  // 200 / 9 is 22, and nine blocks of 22 cover 198 baskets; the tenth job takes the last two. A
  // smaller number would mean that blocks were merged because of the large counter table.
  EXPECT_EQ(n, 10u);
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> got;
  for (const ZFN_KIB::SampledPair& q : mining.pairs())
    got[{mining.denseToItem()[q.a], mining.denseToItem()[q.b]}] = q.count;
  EXPECT_EQ(got, want);
}

std::vector<std::vector<std::string>> kordRows(const TableHandle& ante, const TableHandle& cons,
                                               const TableHandle& stats) {
  // An antecedent takes one row per item, so its items are gathered by rule id and joined with
  // "&".
  std::map<int, std::string> a;
  for (std::uint32_t r = 0; r < ante->getColumn(0)->size(); ++r) {
    int id = -1;
    ante->getColumn(0)->get(r, id);
    a[id] += (a[id].empty() ? "" : "&") + kibtest::textAt(ante.get(), 1, r);
  }
  std::vector<std::vector<std::string>> rows;
  for (std::uint32_t r = 0; r < stats->getColumn(0)->size(); ++r) {
    int id = -1;
    stats->getColumn(0)->get(r, id);
    // The consequent is read at the row of the statistics entry and not looked up by id. This
    // relies on the two tables having one row per rule in the same order.
    rows.push_back({a[id], kibtest::textAt(cons.get(), 1, r)});
  }
  return rows;
}

TEST(Kord, TopKOfTheBruteForceRulesWithRedundancy) {
  CKIB kib;
  struct Case {
    bool grocery;
    std::vector<ParamRow> params;
    const KordRuleFx* fx;
    std::size_t n;
  };
  const std::vector<Case> cases{
      {false,
       {{"TOPK", 8, {}, {}},
        {"MIN_SUPPORT", {}, 0.05, {}},
        {"MIN_CONFIDENCE", {}, 0.3, {}},
        {"MAX_ANTECEDENT", 3, {}, {}}},
       kKordSkewedLeverage,
       kKordSkewedLeverage_n},
      {true,
       {{"TOPK", 4, {}, {}},
        {"MIN_SUPPORT", {}, 0.2, {}},
        {"MIN_CONFIDENCE", {}, 0.5, {}},
        {"MAX_ANTECEDENT", 2, {}, {}},
        {"MEASURE_TYPE", 1, {}, {}}},
       kKordGroceryLift,
       kKordGroceryLift_n},
  };
  for (const Case& c : cases) {
    TableHandle ante = kibtest::makeTable("ANTECEDENT", {{"RULE_ID", 73, {}}, {"ANTECEDENT_RULE", 83, {}}});
    TableHandle cons = kibtest::makeTable("CONSEQUENT", {{"RULE_ID", 73, {}}, {"CONSEQUENT_RULE", 83, {}}});
    TableHandle stats = kibtest::makeTable("STATISTICS", {{"RULE_ID", 73, {}},
                                                          {"SUPPORT", 100, {}},
                                                          {"CONFIDENCE", 100, {}},
                                                          {"LIFT", 100, {}},
                                                          {"LEVERAGE", 100, {}},
                                                          {"MEASURE", 100, {}}});
    kib.KORD(c.grocery ? grocery() : skewed(), makeParams(c.params), stats, ante, cons);
    const auto rows = kordRows(ante, cons, stats);
    ASSERT_EQ(rows.size(), c.n);
    // The fixture does not fix the order of the rules, so each expected rule is looked up by its
    // two sides. The row found then leads to its statistics, because kordRows keeps the row order
    // of that table.
    std::map<std::pair<std::string, std::string>, std::size_t> got;
    for (std::size_t r = 0; r < rows.size(); ++r) got[{rows[r][0], rows[r][1]}] = r;
    for (std::size_t k = 0; k < c.n; ++k) {
      const auto it = got.find({c.fx[k].ante, c.fx[k].cons});
      ASSERT_NE(it, got.end()) << c.fx[k].ante << " => " << c.fx[k].cons;
      kibtest::expectClose(c.fx[k].support, kibtest::doubleAt(stats, 1, it->second), "support");
      kibtest::expectClose(c.fx[k].confidence, kibtest::doubleAt(stats, 2, it->second), "confidence");
      kibtest::expectClose(c.fx[k].lift, kibtest::doubleAt(stats, 3, it->second), "lift");
      kibtest::expectClose(c.fx[k].leverage, kibtest::doubleAt(stats, 4, it->second), "leverage");
      kibtest::expectClose(c.fx[k].measure, kibtest::doubleAt(stats, 5, it->second), "measure");
    }
    // Rules grouped by consequent: each consequent in one run of ids.
    std::set<std::string> done;
    // `done` collects the consequents whose run has ended. The order A, A, B passes, while A, B, A
    // fails at the third rule because A was closed when B began.
    for (std::size_t r = 0; r < rows.size(); ++r) {
      if (r > 0 && rows[r][1] != rows[r - 1][1]) done.insert(rows[r - 1][1]);
      EXPECT_EQ(done.count(rows[r][1]), 0u) << rows[r][1];
    }
  }
}

TEST(Kord, EpsilonPenaltyEmptyDataAndRefusedParameters) {
  CKIB kib;
  auto tables = [] {
    return std::vector<TableHandle>{kibtest::makeTable("ANTECEDENT", {{"RULE_ID", 73, {}}, {"A", 83, {}}}),
                                    kibtest::makeTable("CONSEQUENT", {{"RULE_ID", 73, {}}, {"C", 83, {}}}),
                                    kibtest::makeTable("STATISTICS", {{"RULE_ID", 73, {}},
                                                                      {"SUPPORT", 100, {}},
                                                                      {"CONFIDENCE", 100, {}},
                                                                      {"LIFT", 100, {}},
                                                                      {"LEVERAGE", 100, {}},
                                                                      {"MEASURE", 100, {}}})};
  };
  auto t = tables();
  // The _ANY form takes antecedents, consequents, statistics, whereas KORD takes the statistics
  // first. Tables passed in the other form's order would end up in the wrong places.
  kib.KORD_ANY(skewed(),
               makeParams({{"TOPK", 20, {}, {}},
                           {"MEASURE_TYPE", 1, {}, {}},
                           {"IS_USE_EPSILON", 5, {}, {}},
                           {"EPSILON", {}, 2.0, {}},
                           {"MIN_SUPPORT", {}, 0.05, {}}}),
               t[0], t[1], t[2]);
  std::map<int, int> antecedentItems;
  for (std::uint32_t r = 0; r < t[0]->getColumn(0)->size(); ++r) {
    int id = 0;
    t[0]->getColumn(0)->get(r, id);
    ++antecedentItems[id];
  }
  ASSERT_GT(t[2]->getColumn(0)->size(), 0u);
  // EPSILON 2 makes the base 1 + 2 = 3. A rule with three antecedent items and lift 1.8 must have
  // the measure 1.8 / 3^2 = 0.2, and one with a single item keeps its lift. The lookup by row
  // number relies on rule ids that count from 0 in row order.
  for (std::uint32_t r = 0; r < t[2]->getColumn(0)->size(); ++r)
    kibtest::expectClose(kibtest::doubleAt(t[2], 3, r) / std::pow(3.0, antecedentItems[static_cast<int>(r)] - 1),
                         kibtest::doubleAt(t[2], 5, r), "lift / (1 + epsilon)^(l - 1)");
  t = tables();
  const TableHandle empty = kibtest::makeTable("DATA", {{"T", 73, {}}, {"I", 83, {}}});
  // An empty input ends the call without an error even though TOPK is 0. The loop below shows the
  // same value refused when there is data, so the emptiness of the data has to be settled before
  // that parameter is judged.
  EXPECT_EQ(kibtest::nonFatal([&] {
              kib.KORD_ANY(empty, makeParams({{"TOPK", 0, {}, {}}}), t[0], t[1], t[2]);
            }),
            "<none>");
  for (const ParamRow& bad : std::vector<ParamRow>{{"TOPK", 0, {}, {}},
                                                   {"MEASURE_TYPE", 4, {}, {}},
                                                   {"MIN_SUPPORT", {}, 1.0, {}},
                                                   {"MIN_COVERAGE", {}, 0.0, {}},
                                                   {"THREAD_NUMBER", 513, {}, {}}})
    EXPECT_NE(kibtest::nonFatal([&] { kib.KORD_ANY(skewed(), makeParams({bad}), t[0], t[1], t[2]); }).find(bad.name),
              std::string::npos);
}

// Reads the pattern text and the three numbers in column order, so elements 1, 2 and 3 of a tuple
// are support, confidence and lift.
std::vector<std::tuple<std::string, double, double, double>> spmRows(const TableHandle& t) {
  std::vector<std::tuple<std::string, double, double, double>> rows;
  for (std::uint32_t r = 0; r < t->getColumn(0)->size(); ++r)
    rows.emplace_back(kibtest::textAt(t.get(), 0, r), kibtest::doubleAt(t, 1, r), kibtest::doubleAt(t, 2, r),
                      kibtest::doubleAt(t, 3, r));
  return rows;
}

TableHandle sequences() {
  Col c{"CUST_ID", 73, {}}, t{"TRANS_ID", 73, {}}, i{"ITEM_ID", 83, {}};
  for (std::size_t r = 0; r < kSeq_n; ++r) {
    c.cells.push_back(kSeq_c[r]);
    t.cells.push_back(kSeq_t[r]);
    i.cells.push_back(kSeq_i[r]);
  }
  return kibtest::makeTable("DATA", {c, t, i});
}

TEST(Spm, PatternsMatchTheBruteForceSearchInOrder) {
  CKIB kib;
  struct Case {
    std::vector<ParamRow> params;
    const SpmRowFx* fx;
    std::size_t n;
  };
  const std::vector<Case> cases{
      {{{"MIN_SUPPORT", {}, 0.25, {}}}, kSpmBase, kSpmBase_n},
      {{{"MIN_SUPPORT", {}, 0.25, {}}, {"MIN_GAP", 3, {}, {}}}, kSpmGap, kSpmGap_n},
      {{{"MIN_SUPPORT", {}, 0.2, {}}, {"MIN_EVENT_LENGTH", 2, {}, {}}, {"MAX_EVENT_SIZE", 1, {}, {}}},
       kSpmLimits,
       kSpmLimits_n},
      {{{"MIN_SUPPORT", {}, 0.2, {}}, {"ITEM_RESTRICT", {}, {}, "a"}, {"ITEM_RESTRICT", {}, {}, "c"}},
       kSpmRestrict,
       kSpmRestrict_n},
  };
  for (const Case& c : cases) {
    auto params = c.params;
    params.push_back({"CALCULATE_LIFT", 1, {}, {}});
    TableHandle result = kibtest::makeTable(
        "RESULT", {{"PATTERN", 83, {}}, {"SUPPORT", 100, {}}, {"CONFIDENCE", 100, {}}, {"LIFT", 100, {}}});
    const TableHandle data = sequences();
    kib.SPM(data, makeParams(params), result);
    const auto rows = spmRows(result);
    // Unlike the rule tests, this one compares row `r` with fixture row `r`, so the order in which
    // the search writes its patterns is part of what is checked.
    ASSERT_EQ(rows.size(), c.n);
    for (std::size_t r = 0; r < c.n; ++r) {
      EXPECT_EQ(std::get<0>(rows[r]), c.fx[r].pattern) << r;
      kibtest::expectClose(c.fx[r].support, std::get<1>(rows[r]), "support");
      kibtest::expectClose(c.fx[r].confidence, std::get<2>(rows[r]), "confidence");
      kibtest::expectClose(c.fx[r].lift, std::get<3>(rows[r]), "lift");
    }
    EXPECT_EQ(data->getColumn(0)->size(), kSeq_n);
    // The two-table form: the same patterns under ids 1, 2, ...
    TableHandle items = kibtest::makeTable("PATTERN", {{"PATTERN_ID", 73, {}}, {"TRANS_ID", 73, {}}, {"ITEM", 83, {}}});
    TableHandle stats = kibtest::makeTable(
        "STATISTICS", {{"PATTERN_ID", 73, {}}, {"SUPPORT", 100, {}}, {"CONFIDENCE", 100, {}}, {"LIFT", 100, {}}});
    // Reuses the table of the first call, which must therefore have kept its rows.
    kib.SPM__OVERLOAD_2_2_ANY(data, makeParams(params), items, stats);
    ASSERT_EQ(stats->getColumn(0)->size(), c.n);
    std::map<int, std::string> text;
    for (std::uint32_t r = 0; r < items->getColumn(0)->size(); ++r) {
      int id = 0;
      items->getColumn(0)->get(r, id);
      text[id] += (text[id].empty() ? "" : ",") + kibtest::textAt(items.get(), 2, r);
    }
    // Pattern ids start at 1, unlike the rule ids, so fixture row 0 belongs to id 1. The ITEM
    // cells of an id, joined by commas in row order, must give back the pattern text of the
    // single-table form.
    for (std::size_t r = 0; r < c.n; ++r) EXPECT_EQ(text[static_cast<int>(r + 1)], c.fx[r].pattern);
  }
  // Restrictions naming no item: no pattern. Without CALCULATE_LIFT every lift is 0.
  TableHandle result = kibtest::makeTable(
      "RESULT", {{"PATTERN", 83, {}}, {"SUPPORT", 100, {}}, {"CONFIDENCE", 100, {}}, {"LIFT", 100, {}}});
  kib.SPM_ANY(sequences(), makeParams({{"MIN_SUPPORT", {}, 0.2, {}}, {"ITEM_RESTRICT", {}, {}, "zz"}}), result);
  EXPECT_EQ(result->getColumn(0)->size(), 0u);
  // Writes into the table of the call before, which works as a clean start because that call left
  // no rows.
  kib.SPM_ANY(sequences(), makeParams({{"MIN_SUPPORT", {}, 0.25, {}}}), result);
  for (const auto& r : spmRows(result)) EXPECT_EQ(std::get<3>(r), 0.0);
}

TEST(Spm, RefusedInputsCancelAndTimeOut) {
  CKIB kib;
  TableHandle result = kibtest::makeTable(
      "RESULT", {{"PATTERN", 83, {}}, {"SUPPORT", 100, {}}, {"CONFIDENCE", 100, {}}, {"LIFT", 100, {}}});
  // the method makes the call's allocator before the driver checks anything
  std::string refusal;
  // The data has rows here; it is the parameter table that is empty and gets the call refused. The
  // allocator names are recorded around the refused call, so the node must show up although no
  // search took place.
  const auto nodes = zfntest::allocatorsOf(
      [&] { refusal = kibtest::nonFatal([&] { kib.SPM(sequences(), makeParams({}), result); }); });
  EXPECT_NE(refusal.find("empty"), std::string::npos);
  EXPECT_NE(std::find(nodes.begin(), nodes.end(), "KIBSPMAllocator"), nodes.end());
  // MIN_SUPPORT is given along with each bad value, because a call without parameters is already
  // refused for that reason and would never get to the value under test.
  for (const ParamRow& bad : std::vector<ParamRow>{{"UBIQUITOUS", {}, 0.1, {}},
                                                   {"MAX_EVENT_SIZE", 0, {}, {}},
                                                   {"CALCULATE_LIFT", 2, {}, {}},
                                                   {"MAX_GAP", -1, {}, {}}})
    EXPECT_NE(kibtest::nonFatal([&] {
                kib.SPM(sequences(), makeParams({{"MIN_SUPPORT", {}, 0.2, {}}, bad}), result);
              }).find(bad.name),
              std::string::npos);
  // a NULL names the table, as the empty table does (the empty name as "DataTable"), and its column
  const TableHandle holed = kibtest::makeTable("", {{"C", 73, {1, 2}}, {"T", 73, {1, 1}}, {"I", 83, {"a", {}}}});
  EXPECT_EQ(kibtest::nonFatal([&] {
              kib.SPM(holed, makeParams({{"MIN_SUPPORT", {}, 0.2, {}}}), result);
            }),
            "KIB error[73001020]:Column I in table DataTable contains NULL value(s). Remove such rows or set "
            "corresponding parameters.");
  // The second column holds a double where the other tests have an integer, and the call is
  // refused for the mismatch of types.
  const TableHandle dbl = kibtest::makeTable("DATA", {{"C", 73, {1}}, {"T", 100, {1.0}}, {"I", 83, {"a"}}});
  EXPECT_NE(kibtest::nonFatal([&] {
              kib.SPM(dbl, makeParams({{"MIN_SUPPORT", {}, 0.2, {}}}), result);
            }).find("do not match"),
            std::string::npos);
  // TIMEOUT 0: the search stops at once without an error, and the lift
  // pass is left out.
  TableHandle timed = kibtest::makeTable(
      "RESULT", {{"PATTERN", 83, {}}, {"SUPPORT", 100, {}}, {"CONFIDENCE", 100, {}}, {"LIFT", 100, {}}});
  EXPECT_EQ(kibtest::nonFatal([&] {
              kib.SPM(sequences(),
                      makeParams({{"MIN_SUPPORT", {}, 0.2, {}}, {"TIMEOUT", 0, {}, {}}, {"CALCULATE_LIFT", 1, {}, {}}}),
                      timed);
            }),
            "<none>");
  // At support 0.2 a complete search finds at least the patterns found at 0.25, which is what
  // kSpmBase counts. Fewer rows than that show that the search really stopped early.
  EXPECT_LT(timed->getColumn(0)->size(), kSpmBase_n);
  for (const auto& r : spmRows(timed)) EXPECT_EQ(std::get<3>(r), 0.0);

  // A cancel stops the search and keeps the patterns written so far (a
  // prefix of the full result; lifts only where the lift pass got before
  // the cancel), and the call fails with the cancel error: an incomplete
  // result is never a success.
  const std::vector<ParamRow> full{{"MIN_SUPPORT", {}, 0.2, {}}, {"CALCULATE_LIFT", 1, {}, {}}};
  TableHandle all = kibtest::makeTable(
      "RESULT", {{"PATTERN", 83, {}}, {"SUPPORT", 100, {}}, {"CONFIDENCE", 100, {}}, {"LIFT", 100, {}}});
  kib.SPM(sequences(), makeParams(full), all);
  const auto complete = spmRows(all);
  ASSERT_GT(complete.size(), 0u);
  // At least one lift must differ from 0 in the complete result; otherwise the check on partial
  // lifts further down would pass whatever the lift pass did.
  bool lifted = false;
  for (const auto& r : complete) lifted |= std::get<3>(r) != 0.0;
  ASSERT_TRUE(lifted);
  // Arms a cancel, runs the search into a new table and compares what was written with the
  // complete result. It returns the number of rows, so a caller can also ask for an exact count.
  auto cancelled = [&](const std::function<void()>& cancel) {
    TableHandle part = kibtest::makeTable(
        "RESULT", {{"PATTERN", 83, {}}, {"SUPPORT", 100, {}}, {"CONFIDENCE", 100, {}}, {"LIFT", 100, {}}});
    cancel();
    const std::string error = kibtest::nonFatal([&] { kib.SPM(sequences(), makeParams(full), part); });
    // Both hooks are reset whichever one was armed, before anything is checked, so that a cancel
    // left over cannot hit the next run.
    zfnhost::test::setCancelAtPoll(0);
    zfnhost::test::setCancelFlag(false);
    const auto rows = spmRows(part);
    if (error == "<none>") {  // the search ended before the cancel came
      EXPECT_EQ(rows, complete);
      return rows.size();
    }
    EXPECT_NE(error.find("User canceled"), std::string::npos) << error;
    EXPECT_LE(rows.size(), complete.size());
    // Pattern, support and confidence of each row written must equal those at the same position of
    // the complete result: a cancel may cut the list short but may not reorder or alter it.
    for (std::size_t r = 0; r < rows.size(); ++r) {
      EXPECT_EQ(std::get<0>(rows[r]), std::get<0>(complete[r])) << r;
      EXPECT_EQ(std::get<1>(rows[r]), std::get<1>(complete[r])) << r;
      EXPECT_EQ(std::get<2>(rows[r]), std::get<2>(complete[r])) << r;
      // the lift pass ends where the cancel meets it
      EXPECT_TRUE(std::get<3>(rows[r]) == 0.0 || std::get<3>(rows[r]) == std::get<3>(complete[r])) << r;
    }
    return rows.size();
  };
  // With the flag raised before the call, the search must not write a single pattern.
  EXPECT_EQ(cancelled([] { zfnhost::test::setCancelFlag(true); }), 0u);
  // The counts place the cancel at different depths of the run. The number of rows is not fixed
  // for them; the checks inside the lambda hold wherever the cancel lands, and also if it comes
  // too late.
  for (std::uint64_t polls : {2u, 3u, 5u, 20u, 200u}) cancelled([polls] { zfnhost::test::setCancelAtPoll(polls); });
}

// The top-k search's item sets, rules and rule set live in the call's node:
// offered rules and their antecedents, the heap and the lookup by
// consequent take their memory from it, and give it back when they end.
TEST(Kord, RulesAndItemSetsLiveInTheCallsNode) {
  ZFN_KIB::KIBSubAllocator node("KordHoldings");
  qtk::allocator& a = node.get();
  {
    // The rules live in an inner scope: they must be destroyed before the node's use is read at
    // the end, and before the node itself goes away.
    ZFN_KIB::KORDRuleSets rules(3, false, a);
    for (std::uint32_t c = 0; c < 5; ++c) {
      ZFN_KIB::KORDRulePtr r = ZFN_KIB::makeKORDRule(a);
      // The antecedents {0, 1, 2}, {10, 11, 12} and so on share no item, so no rule is redundant
      // to another and the limit of three alone decides. Of the measures 0.1 to 0.5, those from
      // 0.3 up stay.
      for (std::uint32_t x = 0; x < 3; ++x) r->antecedent.insert(10 * c + x);
      r->consequent = c % 2;
      r->confidence = r->measure = 0.1 * (c + 1);
      EXPECT_EQ(qtk::allocator::owner_of(r.get()), &a);
      rules.offer(r);
    }
    ASSERT_EQ(rules.size(), 3u);  // the three best measures
    // A lower bound: three rules, each with its own object and three item ids of four bytes. It
    // would not hold if the antecedents took their memory from elsewhere.
    EXPECT_GE(a.bytes_in_use(), 3 * (sizeof(ZFN_KIB::KORDRule) + 3 * sizeof(std::uint32_t)));
    // Extending a kept antecedent by a new item gives a set of four. It too has to return its
    // memory at the end of this scope for the final count to reach 0.
    const ZFN_KIB::SortedVector s = rules.ruleLookup().begin()->second.front()->antecedent.withItem(99);
    EXPECT_EQ(s.size(), 4u);
  }
  EXPECT_EQ(a.bytes_in_use(), 0u);
}

// A new rule is redundant when any kept rule of its consequent with a subset
// antecedent has at least its confidence (its measure with IS_USE_EPSILON),
// not only the first such rule in admission order: kept {0} => 5 (0.65) and
// then {0, 2} => 5 (13/19), the rule {0, 1, 2} => 5 at 13/19 beats the first
// but not the second.
TEST(Kord, RedundancyAsksEveryKeptRuleWithASubsetAntecedent) {
  ZFN_KIB::KIBSubAllocator node("KordRedundancy");
  qtk::allocator& a = node.get();
  // Builds a rule for consequent 5 with confidence and measure set apart, so a case can make one
  // pass and the other fail and thereby show which of them is compared.
  auto rule = [&](std::initializer_list<std::uint32_t> ante, double confidence, double measure) {
    ZFN_KIB::KORDRulePtr r = ZFN_KIB::makeKORDRule(a);
    for (std::uint32_t x : ante) r->antecedent.insert(x);
    r->consequent = 5;
    r->confidence = confidence;
    r->measure = measure;
    return r;
  };
  struct Case {
    bool useMeasure;
    double confidence, measure;
    bool redundant;
  };
  const Case cases[] = {
      {false, 13.0 / 19.0, 0.9, true},  // not above the second kept confidence
      {false, 0.70, 0.01, false},       // above both
      {true, 0.99, 0.15, true},         // measure not above the second kept one
      {true, 0.10, 0.30, false},        // measure above both
  };
  for (const Case& c : cases) {
    // A new set for each case, with room for 10 rules, so neither of the two kept rules can be
    // pushed out by the limit.
    ZFN_KIB::KORDRuleSets rules(10, c.useMeasure, a);
    auto first = rule({0}, 0.65, 0.10);
    auto second = rule({0, 2}, 13.0 / 19.0, 0.20);
    ASSERT_TRUE(rules.offer(first));
    // {0, 2} is admitted although {0} is a subset of it, since it beats the first rule in both
    // modes: 13 / 19, about 0.684, against 0.65 in confidence, and 0.20 against 0.10 in measure.
    ASSERT_TRUE(rules.offer(second));
    auto r = rule({0, 1, 2}, c.confidence, c.measure);
    // The question comes before the offer: once admitted, the rule would find itself among the
    // kept ones, with an equal antecedent and equal values, and count as redundant.
    EXPECT_EQ(rules.isRedundantRule(*r), c.redundant) << c.useMeasure << " " << c.confidence << " " << c.measure;
    EXPECT_EQ(rules.offer(r), !c.redundant);
    // a rule of another consequent is never redundant to these
    auto other = rule({0, 1, 2}, 0.0, 0.0);
    // With confidence and measure 0 this rule would lose to both kept ones under consequent 5.
    // Changing the consequent alone makes it acceptable, so the comparison stays within one
    // consequent.
    other->consequent = 6;
    EXPECT_FALSE(rules.isRedundantRule(*other));
  }
}

}  // namespace

// Apriori rules (APRIORIRULE and its forms) against the brute-force fixtures
// of AssociationFixtures.py: both searchers, 1 and 8 threads, the one-table
// and the three-table form, the PMML road, thresholds, restrictions, the
// pair-range split and the refused inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include <zfnhost/TestHooks.h>

#include "../support/JobCapture.h"
#include "../support/TraceCapture.h"
#include "AssociationRules/Apriori/AprioriFreqMiner.h"
#include "AssociationRules/Apriori/FreqItemSets.h"
#include "AssociationRules/Apriori/Searchers.h"
#include "AssociationRules/Common/Baskets.h"
#include "AssociationTestSupport.h"
#include "EntryTestSupport.h"
#include "frame/KIBObj.h"

namespace {

#include "AssociationFixtures.inc"

using kibtest::makeParams;
using kibtest::ParamRow;
using kibtest::TableHandle;

TableHandle grocery() { return kibtest::transactions(kGrocery_t, kGrocery_i, kGrocery_n); }
TableHandle skewed() { return kibtest::transactions(kSkewed_t, kSkewed_i, kSkewed_n); }

std::vector<ParamRow> withSearch(std::vector<ParamRow> rows, int prefixTree, int threads) {
  rows.push_back({"IS_USE_PREFIX_TREE", prefixTree, {}, {}});
  rows.push_back({"THREAD_NUMBER", threads, {}, {}});
  return rows;
}

struct AprioriCase {
  const char* name;
  bool grocery;
  std::vector<ParamRow> params;
  const AssocRuleFx* expected;
  std::size_t n;
};

std::vector<AprioriCase> cases() {
  return {
      {"grocery, all splits",
       true,
       {{"MIN_SUPPORT", {}, 0.22, {}}, {"MIN_CONFIDENCE", {}, 0.5, {}}},
       kAprioriGroceryAll,
       kAprioriGroceryAll_n},
      {"grocery, one-item consequents",
       true,
       {{"MIN_SUPPORT", {}, 0.22, {}}, {"MIN_CONFIDENCE", {}, 0.5, {}}, {"MAX_CONSEQUENT", 1, {}, {}}},
       kAprioriGroceryOne,
       kAprioriGroceryOne_n},
      {"skewed, lift and consequent limits",
       false,
       {{"MIN_SUPPORT", {}, 0.1, {}},
        {"MIN_CONFIDENCE", {}, 0.3, {}},
        {"MIN_LIFT", {}, 1.05, {}},
        {"MAX_CONSEQUENT", 2, {}, {}},
        {"MAXITEMLENGTH", 4, {}, {}}},
       kAprioriSkewedLift,
       kAprioriSkewedLift_n},
      {"skewed, antecedent list with complement",
       false,
       {{"MIN_SUPPORT", {}, 0.08, {}},
        {"MIN_CONFIDENCE", {}, 0.2, {}},
        {"LHS_RESTRICT", {}, {}, "101"},
        {"LHS_RESTRICT", {}, {}, "103"},
        {"LHS_RESTRICT", {}, {}, "104"},
        {"RHS_IS_COMPLEMENTARY_LHS", 1, {}, {}}},
       kAprioriSkewedRestrict,
       kAprioriSkewedRestrict_n},
      {"skewed, ubiquity limit",
       false,
       {{"MIN_SUPPORT", {}, 0.1, {}}, {"MIN_CONFIDENCE", {}, 0.3, {}}, {"UBIQUITOUS", {}, 0.5, {}}},
       kAprioriSkewedUbiq,
       kAprioriSkewedUbiq_n},
      {"skewed, pairs only",
       false,
       {{"MIN_SUPPORT", {}, 0.1, {}}, {"MIN_CONFIDENCE", {}, 0.3, {}}, {"MAXITEMLENGTH", 2, {}, {}}},
       kAprioriSkewedPairs,
       kAprioriSkewedPairs_n},
  };
}

TEST(Apriori, RulesMatchTheBruteForceInOrderForBothSearchersAndThreadCounts) {
  CKIB kib;
  for (const AprioriCase& c : cases())
    for (int prefix : {0, 1, 7})
      for (int threads : {1, 8}) {
        const TableHandle data = c.grocery ? grocery() : skewed();
        TableHandle rules = kibtest::ruleTable(), model = kibtest::modelTable();
        kib.APRIORIRULE(data, makeParams(withSearch(c.params, prefix, threads)), rules, model);
        kibtest::expectRules(
            c.expected, c.n, kibtest::ruleRows(rules),
            std::string(c.name) + " prefix " + std::to_string(prefix) + " threads " + std::to_string(threads));
        EXPECT_EQ(model->getColumn(0)->size(), 0u);
        // The caller's table is only read.
        EXPECT_EQ(data->getColumn(0)->size(), c.grocery ? kGrocery_n : kSkewed_n);
      }
}

TEST(Apriori, PmmlRoadGivesTheDirectRulesAndAModelDocument) {
  CKIB kib;
  for (const AprioriCase& c : cases())
    for (int pmml : {1, 2}) {
      auto params = c.params;
      params.push_back({"PMML_EXPORT", pmml, {}, {}});
      TableHandle rules = kibtest::ruleTable(), model = kibtest::modelTable();
      kib.APRIORIRULE_ANY(c.grocery ? grocery() : skewed(), makeParams(params), rules, model);
      // The model's rules are the direct ones (with MAX_CONSEQUENT 1 a pair's
      // two rules come in the model's position order), so compare sorted.
      std::vector<kibtest::RuleRow> got = kibtest::ruleRows(rules), want;
      for (std::size_t r = 0; r < c.n; ++r)
        want.push_back({c.expected[r].ante, c.expected[r].cons, c.expected[r].support, c.expected[r].confidence,
                        c.expected[r].lift});
      std::sort(got.begin(), got.end());
      std::sort(want.begin(), want.end());
      kibtest::expectRules(want.data(), want.size(), got, std::string(c.name) + " pmml " + std::to_string(pmml));
      ASSERT_GE(model->getColumn(0)->size(), 1u);
      std::string text;
      for (std::uint32_t r = 0; r < model->getColumn(0)->size(); ++r) {
        int id = 0;
        model->getColumn(0)->get(r, id);
        EXPECT_EQ(id, static_cast<int>(r) + 1);
        const std::string piece = kibtest::textAt(model.get(), 1, r);
        if (pmml == 2 && r + 1 < model->getColumn(0)->size()) {
          EXPECT_EQ(piece.size(), 5000u);
        }
        text += piece;
      }
      if (pmml == 1) {
        EXPECT_EQ(model->getColumn(0)->size(), 1u);
      }
      EXPECT_EQ(text.rfind("<PMML", 0), 0u);
      EXPECT_NE(text.find("<AssociationModel"), std::string::npos);
      EXPECT_NE(text.find("algorithmName=\"Apriori\""), std::string::npos);
    }
}

// The PMML model derives its rules with the direct writers' measures: the
// confidence from the basket counts, so 3 of 4 baskets meet MIN_CONFIDENCE
// 0.75 though the quotient of the supports 0.15 / 0.2 lies below it.
TEST(Apriori, PmmlRoadMeetsTheConfidenceThresholdAsTheDirectWriters) {
  CKIB kib;
  std::vector<kibtest::RuleRow> want;
  for (std::size_t r = 0; r < kAprioriThresholdExact_n; ++r) {
    const AssocRuleFx& f = kAprioriThresholdExact[r];
    want.push_back({f.ante, f.cons, f.support, f.confidence, f.lift});
  }
  std::sort(want.begin(), want.end());
  for (int prefix : {0, 1})
    for (int pmml : {0, 1, 2}) {
      const std::vector<ParamRow> params = withSearch(
          {{"MIN_SUPPORT", {}, 0.1, {}}, {"MIN_CONFIDENCE", {}, 0.75, {}}, {"PMML_EXPORT", pmml, {}, {}}}, prefix, 2);
      TableHandle rules = kibtest::ruleTable(), model = kibtest::modelTable();
      kib.APRIORIRULE_ANY(kibtest::transactions(kThreshold_t, kThreshold_i, kThreshold_n), makeParams(params), rules,
                          model);
      std::vector<kibtest::RuleRow> got = kibtest::ruleRows(rules);
      std::sort(got.begin(), got.end());
      kibtest::expectRules(want.data(), want.size(), got,
                           "prefix " + std::to_string(prefix) + " pmml " + std::to_string(pmml));
    }
}

TEST(Apriori, ThreeTableFormCarriesTheSameRulesUnderConsecutiveIds) {
  CKIB kib;
  const AprioriCase c = cases()[0];
  for (bool any : {false, true}) {
    TableHandle stats = kibtest::makeTable(
        "STATISTICS", {{"RULE_ID", 73, {}}, {"SUPPORT", 100, {}}, {"CONFIDENCE", 100, {}}, {"LIFT", 100, {}}});
    TableHandle ante = kibtest::makeTable("ANTECEDENT", {{"RULE_ID", 73, {}}, {"ANTECEDENT", 83, {}}});
    TableHandle cons = kibtest::makeTable("CONSEQUENT", {{"RULE_ID", 73, {}}, {"CONSEQUENT", 83, {}}});
    TableHandle model = kibtest::modelTable();
    if (any)
      kib.APRIORIRULE2_ANY(grocery(), makeParams(c.params), ante, cons, stats, model);
    else
      kib.APRIORIRULE2(grocery(), makeParams(c.params), stats, ante, cons, model);
    ASSERT_EQ(stats->getColumn(0)->size(), c.n);
    std::map<int, std::string> a, b;
    for (std::uint32_t r = 0; r < ante->getColumn(0)->size(); ++r) {
      int id = -1;
      ante->getColumn(0)->get(r, id);
      a[id] += (a[id].empty() ? "" : "&") + kibtest::textAt(ante.get(), 1, r);
    }
    for (std::uint32_t r = 0; r < cons->getColumn(0)->size(); ++r) {
      int id = -1;
      cons->getColumn(0)->get(r, id);
      b[id] += (b[id].empty() ? "" : "&") + kibtest::textAt(cons.get(), 1, r);
    }
    for (std::size_t r = 0; r < c.n; ++r) {
      int id = -1;
      stats->getColumn(0)->get(r, id);
      EXPECT_EQ(id, static_cast<int>(r));
      EXPECT_EQ(a[id], c.expected[r].ante);
      EXPECT_EQ(b[id], c.expected[r].cons);
      kibtest::expectClose(c.expected[r].confidence, kibtest::doubleAt(stats, 2, r), "confidence");
    }
  }
}

TEST(Apriori, SupportThresholdCountsExactProductsAndRepeatsOnce) {
  // 100 baskets: items 1 and 2 together in exactly 7, item 3 in all; the
  // pair (basket 0, item 1) listed three times.
  std::vector<int> t, it;
  for (int b = 0; b < 100; ++b) {
    t.push_back(b);
    it.push_back(3);
    if (b < 7) {
      t.insert(t.end(), {b, b});
      it.insert(it.end(), {1, 2});
    }
  }
  t.insert(t.end(), {0, 0});
  it.insert(it.end(), {1, 1});
  CKIB kib;
  TableHandle rules = kibtest::ruleTable(), model = kibtest::modelTable();
  kib.APRIORIRULE(kibtest::transactions(t.data(), it.data(), t.size()),
                  makeParams({{"MIN_SUPPORT", {}, 0.07, {}}, {"MIN_CONFIDENCE", {}, 0.01, {}}}), rules, model);
  const auto rows = kibtest::ruleRows(rules);
  ASSERT_FALSE(rows.empty());
  for (const auto& r : rows) EXPECT_LE(r.support, 1.0);
  EXPECT_EQ(rows[0].ante, "3");
  EXPECT_EQ(rows[0].cons, "1");
  kibtest::expectClose(0.07, rows[0].support, "1 & 3 in 7 of 100");
  EXPECT_EQ(ZFN_KIB::minSupportCount(100, 0.07), 7u);
  EXPECT_EQ(ZFN_KIB::minSupportCount(10, 0.25), 3u);
  EXPECT_EQ(ZFN_KIB::minSupportCount(10, 0.1), 1u);
  EXPECT_EQ(ZFN_KIB::minSupportCount(1000, 0.0505), 51u);
  EXPECT_EQ(ZFN_KIB::minSupportCount(10, 0.0), 1u);
}

TEST(Apriori, PairRangeSplitBoundaries) {
  using B = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
  EXPECT_EQ(ZFN_KIB::calcEveryThreadJob(2, 4, 500), (B{{0, 1}, {0, 2}}));
  EXPECT_EQ(ZFN_KIB::calcEveryThreadJob(45, 4, 500), (B{{0, 1}, {43, 45}}));
  EXPECT_EQ(ZFN_KIB::calcEveryThreadJob(46, 4, 500), (B{{0, 1}, {13, 24}, {44, 46}}));
  EXPECT_EQ(ZFN_KIB::calcEveryThreadJob(64, 4, 500), (B{{0, 1}, {8, 37}, {18, 46}, {62, 64}}));
  EXPECT_EQ(ZFN_KIB::calcEveryThreadJob(64, 8, 500), (B{{0, 1}, {8, 37}, {18, 46}, {62, 64}}));
  EXPECT_EQ(ZFN_KIB::calcEveryThreadJob(100, 3, 500), (B{{0, 1}, {18, 40}, {98, 100}}));
  EXPECT_EQ(ZFN_KIB::calcEveryThreadJob(63, 8, 1000), (B{{0, 1}, {61, 63}}));
}

// The baskets as (transaction text, item texts), built independently of the
// conversion from the rows: one entry per distinct transaction in ascending
// order, each the set of its item texts.
template <class T, class I>
std::vector<std::set<std::string>> expectedBaskets(const std::vector<T>& t, const std::vector<I>& it) {
  std::map<T, std::set<std::string>> m;
  for (std::size_t r = 0; r < t.size(); ++r) {
    if constexpr (std::is_same_v<I, int>)
      m[t[r]].insert(std::to_string(it[r]));
    else
      m[t[r]].insert(it[r]);
  }
  std::vector<std::set<std::string>> out;
  for (auto& [k, v] : m) out.push_back(v);
  return out;
}

// The item texts in the order of their first row in the table sorted by
// transaction (rows of one transaction in table order).
template <class T, class I>
std::vector<std::string> expectedItemOrder(const std::vector<T>& t, const std::vector<I>& it) {
  std::vector<std::size_t> rows(t.size());
  std::iota(rows.begin(), rows.end(), std::size_t{0});
  std::stable_sort(rows.begin(), rows.end(), [&](std::size_t a, std::size_t b) { return t[a] < t[b]; });
  std::vector<std::string> out;
  for (std::size_t r : rows) {
    std::string text;
    if constexpr (std::is_same_v<I, int>)
      text = std::to_string(it[r]);
    else
      text = it[r];
    if (std::find(out.begin(), out.end(), text) == out.end()) out.push_back(text);
  }
  return out;
}

template <class T, class I>
void checkSlicedConversion(const std::vector<T>& t, const std::vector<I>& it, const char* what) {
  SCOPED_TRACE(what);
  const TableHandle data = kibtest::transactions(t.data(), it.data(), t.size());
  // The searchers' conversion runs on the calling thread on any thread count.
  ZFN_KIB::Trans2BasketModel serial(ZFN_KIB::getTransTabType(data.get()), nullptr, ZFN_KIB::getGlobalKIBAllocator(), 4);
  EXPECT_TRUE(zfntest::jobsOf([&] { serial.trans2BasketFormat(data.get()); }).empty());
  EXPECT_EQ(serial.jobs, 1u);
  EXPECT_EQ(std::vector<std::string>(serial.itemNames.begin(), serial.itemNames.end()), expectedItemOrder(t, it));
  const auto expected = expectedBaskets(t, it);
  ASSERT_EQ(serial.baskets.size(), expected.size());
  for (std::size_t b = 0; b < expected.size(); ++b) {
    std::set<std::string> names;
    for (std::uint32_t k : serial.baskets[b]) names.insert(serial.itemNames.at(k).std_string());
    EXPECT_EQ(names, expected[b]) << "basket " << b;
    EXPECT_TRUE(std::is_sorted(serial.baskets[b].begin(), serial.baskets[b].end()));
  }
  for (std::uint64_t threads : {1u, 2u, 3u, 4u, 7u, 11u, 64u}) {
    // In slice jobs (FP-growth's form): one "SortIntItem_IntTransJob" per
    // slice in the parallel context, without details, and no other job.
    ZFN_KIB::Trans2BasketModel split(ZFN_KIB::getTransTabType(data.get()), nullptr, ZFN_KIB::getGlobalKIBAllocator(),
                                     threads);
    split.sliceJobs();
    const auto jobs = zfntest::jobsOf([&] { split.trans2BasketFormat(data.get()); });
    EXPECT_EQ(split.jobs, std::min<std::uint64_t>(threads, t.size())) << threads;
    EXPECT_EQ(jobs.size(), split.jobs) << threads;
    for (const auto& j : jobs) {
      EXPECT_EQ(j.context, "KoltUtils::Parallel");
      EXPECT_EQ(j.method, "SortIntItem_IntTransJob");
      EXPECT_EQ(j.details, "");
    }
    EXPECT_EQ(split.step, t.size() / split.jobs) << threads;
    EXPECT_EQ(split.baskets, serial.baskets) << threads << " threads";
    EXPECT_EQ(split.itemNames, serial.itemNames) << threads << " threads";
  }
}

TEST(Apriori, SlicedConversionJoinsCutBasketsAndEqualsTheSerialForm) {
  // 12 rows, unsorted: with 3 jobs (step 4) transaction 2 holds sorted rows
  // 2..9, so it is cut at both borders and fills slice 1 whole; with 2 jobs
  // (step 6) it is cut once; item 5 is listed twice for transaction 2.
  const std::vector<int> t = {2, 1, 2, 3, 2, 1, 2, 2, 2, 3, 2, 2};
  const std::vector<int> it = {5, 1, 6, 9, 7, 2, 5, 8, 1, 4, 3, 2};
  checkSlicedConversion(t, it, "int items, int transactions");
  std::vector<std::string> ts, its;
  for (int v : t) ts.push_back("t" + std::to_string(v));
  for (int v : it) its.push_back("item " + std::to_string(v));
  checkSlicedConversion(t, its, "text items, int transactions");
  checkSlicedConversion(ts, it, "int items, text transactions");
  checkSlicedConversion(ts, its, "text items, text transactions");
  // One row, any thread count: one job of one row.
  checkSlicedConversion(std::vector<int>{0}, std::vector<int>{4}, "one row");
  // One transaction over every slice; one row per transaction.
  checkSlicedConversion(std::vector<int>(9, 0), std::vector<int>{3, 1, 4, 1, 5, 9, 2, 6, 5}, "one transaction");
  std::vector<int> own(20), items(20);
  for (int r = 0; r < 20; ++r) own[r] = 19 - r, items[r] = r % 6;
  checkSlicedConversion(own, items, "one row per transaction");
  // Integer transactions that differ only in the low or only in the high 16
  // bits, negative ones and the extremes: the rows' order by value, ties in
  // row order, from the two-pass radix sort as from a comparison sort.
  const std::vector<int> wide = {65536, -1,          1, INT32_MIN, 65537,     -65536, 1,      INT32_MAX, -1,
                                 0,     -2147418112, 0, 65536,     INT32_MAX, -65536, 131072, -1,        1};
  std::vector<int> wideItems(wide.size());
  for (std::size_t r = 0; r < wide.size(); ++r) wideItems[r] = static_cast<int>((r * 7) % 5);
  checkSlicedConversion(wide, wideItems, "negative and wide transactions");
  // Transactions alike in their low 11 bits (that digit's pass is skipped)
  // and alike above them (the upper passes are skipped).
  const std::vector<int> high = {4096 * 1024, 2048, 0, 6144, 4096 * 1024, 2048, -2048};
  checkSlicedConversion(high, std::vector<int>{1, 2, 3, 4, 5, 6, 7}, "transactions alike in their low bits");
  const std::vector<int> low = {5, 3, 2047, 0, 3, 5, 1};
  checkSlicedConversion(low, std::vector<int>{1, 2, 3, 4, 5, 6, 7}, "transactions alike in their high bits");
  // Wide transactions already in ascending order (no row moves), and items
  // far apart (numbered through a dictionary, not a table by value).
  const std::vector<int> ascending = {INT32_MIN, INT32_MIN, -5, 0, 0, 0, 70000, INT32_MAX};
  const std::vector<int> farItems = {INT32_MAX, 7, INT32_MIN, 7, -1, INT32_MAX, 1 << 30, INT32_MIN};
  checkSlicedConversion(ascending, farItems, "ascending wide transactions, items far apart");
  checkSlicedConversion(std::vector<int>{3, 1, 3, 2, 1, 3, 2, 1}, farItems, "items far apart");
  checkSlicedConversion(ascending, std::vector<int>{4, 4, 3, 2, 1, 2, 0, 9}, "ascending wide transactions");
  // Texts as they are: "T1" and "T1 " two transactions, "01" and "1" two
  // items, long texts and the empty text among them.
  const std::vector<std::string> textIds = {"T1 ", "T1", "", "T1", "T10", "", "T1 "};
  const std::vector<std::string> textItems = {"01", "1", std::string(40, 'x'), "1", "", std::string(40, 'x') + "y",
                                              "01"};
  checkSlicedConversion(textIds, textItems, "texts as they are");
  // More distinct text transactions than one sorted block holds (65536):
  // the blocks merged into text order.
  std::vector<std::string> manyIds;
  std::vector<int> manyItems;
  for (int k = 0; k < 70000; ++k) {
    manyIds.push_back("T" + std::to_string((k * 7919) % 70001));
    manyItems.push_back(k % 5);
  }
  checkSlicedConversion(manyIds, manyItems, "70000 text transactions");
}

// The conversion's working buffers come from the call's allocator, not the
// heap. 40000 rows of 200 transactions (row r: transaction r % 200, item
// r / 200), so each basket holds 200 items: the baskets, their list and
// texts take under 210,000 bytes (200 x 24 + an arena of 64 + 128 KB +
// 200 x 32), while the working buffers of the rows held at once take more:
// - integer transactions 10,000,019 apart, out of order: too wide a range to
//   count, so the rows are sorted, the transaction and item keys moving
//   between two pairs of 4-byte row buffers (16 x 40000 bytes);
// - text transactions and text items: the rows' transaction ranks, item
//   numbers and items placed by transaction (12 x 40000 bytes).
// Nothing is left in the allocator once the model ends.
TEST(Apriori, ConversionBuffersComeFromTheCallsAllocator) {
  constexpr int kRows = 40000, kTransactions = 200;
  std::vector<int> wideIds(kRows), items(kRows);
  std::vector<std::string> textIds(kRows), textItems(kRows);
  for (int r = 0; r < kRows; ++r) {
    wideIds[r] = -1000000000 + (r % kTransactions) * 10000019;
    items[r] = r / kTransactions;
    textIds[r] = "T" + std::to_string(r % kTransactions);
    textItems[r] = "item " + std::to_string(r / kTransactions);
  }
  const struct {
    const char* what;
    TableHandle data;
    std::uint64_t bound;
  } cases[] = {
      {"sorted integer transactions", kibtest::transactions(wideIds.data(), items.data(), kRows), 16u * kRows},
      {"text transactions and items", kibtest::transactions(textIds.data(), textItems.data(), kRows), 12u * kRows},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ZFN_KIB::KIBSubAllocator node("KibAprioriAlloc");
    {
      ZFN_KIB::Trans2BasketModel model(ZFN_KIB::getTransTabType(c.data.get()), nullptr, node.get());
      model.trans2BasketFormat(c.data.get());
      ASSERT_EQ(model.baskets.size(), static_cast<std::size_t>(kTransactions));
      EXPECT_EQ(model.baskets[0].size(), static_cast<std::size_t>(kRows / kTransactions));
      // what the baskets hold stays below what the buffers took
      EXPECT_LT(node.get().bytes_in_use(), c.bound);
    }
    EXPECT_GE(node.get().peak_bytes(), c.bound);
    EXPECT_EQ(node.get().bytes_in_use(), 0u);
  }
}

TEST(Apriori, EmptyDataWritesNothingAndReadsNoParameters) {
  CKIB kib;
  const TableHandle empty = kibtest::makeTable("DATA", {{"T", 73, {}}, {"I", 83, {}}});
  TableHandle rules = kibtest::ruleTable(), model = kibtest::modelTable();
  EXPECT_EQ(kibtest::nonFatal([&] { kib.APRIORIRULE(empty, makeParams({}), rules, model); }), "<none>");
  EXPECT_EQ(rules->getColumn(0)->size(), 0u);
  EXPECT_EQ(model->getColumn(0)->size(), 0u);
}

TEST(Apriori, RefusedInputsRaiseTheLibraryErrors) {
  CKIB kib;
  const std::vector<ParamRow> base{{"MIN_SUPPORT", {}, 0.2, {}}, {"MIN_CONFIDENCE", {}, 0.5, {}}};
  struct Bad {
    std::vector<ParamRow> extra;
    const char* text;
  };
  const std::vector<Bad> bad{
      {{{"MAXITEMLENGTH", 1, {}, {}}}, "MAXITEMLENGTH"}, {{{"MAX_CONSEQUENT", 0, {}, {}}}, "MAX_CONSEQUENT"},
      {{{"PMML_EXPORT", 3, {}, {}}}, "PMML_EXPORT"},     {{{"TIMEOUT", -1, {}, {}}}, "TIMEOUT"},
      {{{"UBIQUITOUS", {}, 0.2, {}}}, "UBIQUITOUS"},     {{{"TIMEOUT", 0, {}, {}}}, "Time out"},
  };
  for (const Bad& b : bad) {
    auto p = base;
    p.insert(p.end(), b.extra.begin(), b.extra.end());
    TableHandle rules = kibtest::ruleTable(), model = kibtest::modelTable();
    EXPECT_NE(kibtest::nonFatal([&] { kib.APRIORIRULE(grocery(), makeParams(p), rules, model); }).find(b.text),
              std::string::npos)
        << b.text;
  }
  for (double s : {0.0, 1.0}) {
    TableHandle rules = kibtest::ruleTable(), model = kibtest::modelTable();
    EXPECT_NE(kibtest::nonFatal([&] {
                kib.APRIORIRULE(grocery(), makeParams({{"MIN_SUPPORT", {}, s, {}}, {"MIN_CONFIDENCE", {}, 0.5, {}}}),
                                rules, model);
              }).find("MIN_SUPPORT"),
              std::string::npos);
  }
  {  // the overload without a model table still checks PMML_EXPORT
    TableHandle rules = kibtest::ruleTable();
    auto p = base;
    p.push_back({"PMML_EXPORT", 2, {}, {}});
    EXPECT_EQ(kibtest::nonFatal([&] { kib.APRIORIRULE__OVERLOAD_2_1(grocery(), makeParams(p), rules); }), "<none>");
    EXPECT_GT(rules->getColumn(0)->size(), 0u);
  }
  {  // NULL item, wrong column types, text items into an integer consequent column
    TableHandle nulls = kibtest::makeTable("DATA", {{"T", 73, {1, 2}}, {"I", 83, {"a", {}}}});
    TableHandle rules = kibtest::ruleTable(), model = kibtest::modelTable();
    EXPECT_NE(kibtest::nonFatal([&] { kib.APRIORIRULE(nulls, makeParams(base), rules, model); }).find("NULL"),
              std::string::npos);
    // the thread count is read after the conversion: its refusal comes second
    auto zeroThreads = base;
    zeroThreads.push_back({"THREAD_NUMBER", 0, {}, {}});
    EXPECT_NE(kibtest::nonFatal([&] { kib.APRIORIRULE(nulls, makeParams(zeroThreads), rules, model); }).find("NULL"),
              std::string::npos);
    EXPECT_NE(kibtest::nonFatal([&] {
                kib.APRIORIRULE(grocery(), makeParams(zeroThreads), rules, model);
              }).find("THREAD_NUMBER"),
              std::string::npos);
    TableHandle dbl = kibtest::makeTable("DATA", {{"T", 100, {1.0}}, {"I", 83, {"a"}}});
    EXPECT_NE(kibtest::nonFatal([&] { kib.APRIORIRULE(dbl, makeParams(base), rules, model); }).find("do not match"),
              std::string::npos);
    TableHandle stats = kibtest::makeTable(
        "STATISTICS", {{"RULE_ID", 73, {}}, {"SUPPORT", 100, {}}, {"CONFIDENCE", 100, {}}, {"LIFT", 100, {}}});
    TableHandle ante = kibtest::makeTable("ANTECEDENT", {{"RULE_ID", 73, {}}, {"A", 83, {}}});
    TableHandle cons = kibtest::makeTable("CONSEQUENT", {{"RULE_ID", 73, {}}, {"C", 73, {}}});
    EXPECT_NE(kibtest::nonFatal([&] {
                kib.APRIORIRULE2(grocery(), makeParams(base), stats, ante, cons, model);
              }).find("should be the same"),
              std::string::npos);
  }
}

// ---- what the host reads of a search ---------------------------------------

// Six cores: five workers, half of them (2) for the prefix tree's indexing.
struct CoreHint {
  CoreHint() { zfnhost::test::setCoreHint(6); }
  ~CoreHint() { zfnhost::test::reloadEnvironment(); }
};

// 200 baskets over 70 items: baskets 0 .. 119 hold the 22 items 0 .. 21 and
// one of the 48 others, 22 + b mod 48; baskets 120 .. 199 two neighbouring
// others. With a count of 4 needed every item is frequent, but of the pairs
// only those of the 22 (each in 120 baskets): 231 pairs, 1540 sets of three
// and 7315 of four.
ZFN_KIB::BasketList cliqueBaskets() {
  ZFN_KIB::BasketList baskets(200);
  for (std::uint32_t b = 0; b < 200; ++b) {
    ZFN_KIB::Basket& basket = baskets[b];
    if (b < 120) {
      for (std::uint32_t x = 0; x < 22; ++x) basket.push_back(x);
      basket.push_back(22 + b % 48);
    } else {
      basket = {22 + b % 48, 22 + (b + 1) % 48};
      std::sort(basket.begin(), basket.end());
    }
  }
  return baskets;
}

// The names of the clique baskets' 70 items: i0 .. i69.
ZFN_KIB::ItemNames cliqueItemNames() {
  ZFN_KIB::ItemNames names;
  for (int x = 0; x < 70; ++x) names.emplace_back("i" + std::to_string(x));
  return names;
}

// The search of the clique baskets: every item frequent (a count of 4), sets
// of up to four items.
ZFN_KIB::AprioriSetup cliqueSetup() {
  ZFN_KIB::AprioriSetup setup;
  setup.minSupport = 0.02;
  setup.maxItemLength = 4;
  return setup;
}

// The search's steps in its trace and its jobs in the host's job list, for
// both searchers: the pair jobs, the candidates of three items from the pairs
// in their own job context, the longer candidates; the ubiquitous items the
// vertical searcher drops; the prefix tree's counting, sorting and filtering
// jobs; and the rule extraction of the three-table PMML form.
TEST(Apriori, TracesAndJobsNameTheSearchSteps) {
  const CoreHint hint;
  using zfntest::hasJob;
  const ZFN_KIB::ItemNames names = cliqueItemNames();
  std::vector<std::vector<std::uint32_t>> firstLevels;
  for (bool prefix : {true, false})
    for (std::uint32_t threads : {1u, 4u}) {
      ZFN_KIB::AprioriSetup setup;
      setup.threads = threads;
      setup.minSupport = 0.02;
      setup.maxItemLength = 4;
      setup.prefixTree = prefix;
      ZFN_KIB::AprioriFreqMiner miner(setup, 200, names, ZFN_KIB::getGlobalKIBAllocator());
      ZFN_KIB::BasketList baskets = cliqueBaskets();
      std::string text;
      const auto jobs = zfntest::jobsOf([&] {
        text = zfntest::traceOf("KIB_APRIORIRULE", 5, [&] { ASSERT_TRUE(miner.calcLargeItemSets(baskets)); });
      });
      const auto& levels = miner.rep().levels();
      ASSERT_EQ(levels.size(), 4u);
      const std::size_t sizes[] = {70, 231, 1540, 7315};
      for (std::size_t k = 0; k < 4; ++k) ASSERT_EQ(levels[k].size(), sizes[k]) << k;
      for (std::size_t k = 1; k < 4; ++k)
        for (std::size_t i = 0; i < levels[k].size(); ++i) ASSERT_EQ(levels[k].count(i), 120u);
      std::vector<std::uint32_t> fours(levels[3].at(0), levels[3].at(0) + 4 * levels[3].size());
      if (!firstLevels.empty()) {
        EXPECT_EQ(fours, firstLevels.front()) << prefix << " " << threads;
      }
      firstLevels.push_back(fours);
      EXPECT_TRUE(zfntest::inOrder(
          text,
          {"Association Analysis: begin to calculate frequent itemsets.", "Apriori: generate 3 candidate items!",
           "Apriori: generate 4 candidate items!", "Association Analysis: finished mining 3,4,... frequent itemsets.",
           "Association Analysis: finished mining all frequent itemsets."}));
      if (prefix) {
        EXPECT_TRUE(zfntest::inOrder(text, {"PrefixTreeSearcher: end of calcEveryItemCounts().",
                                            "PrefixTreeSearcher: begin to calcOneLargeItemSets().",
                                            "PrefixTreeSearcher: end of calcOneLargeItemSets().",
                                            "PrefixTreeSearcher: begin to sortTransactionData()."}));
      } else {
        EXPECT_NE(text.find("# of removed items 0 (the support of these items not less than 4294967295)"),
                  std::string::npos)
            << text;
      }
      // the prefix tree is built and ordered on the calling thread, and the
      // candidates of three and more items are counted there
      for (const auto& j : jobs)
        for (const char* serial : {"KIB_SortBaskets", "KIB_CreatePrefixTree", "KIB_CountCandidates"}) {
          EXPECT_NE(j.context, serial);
          EXPECT_NE(j.method, serial);
        }
      // the candidates of four items from the 1540 sets of three: the pair
      // ranges of calcEveryThreadJob over the call's thread count, one job
      // on one thread, four on four (whatever the host's worker count)
      std::size_t longJobs = 0;
      for (const auto& j : jobs) longJobs += j.method == "KIB_LongCalcCandidate_Job";
      EXPECT_EQ(longJobs, threads == 1 ? 1u : 4u) << prefix << " " << threads;
      if (threads == 1) continue;
      EXPECT_TRUE(hasJob(jobs, prefix ? "KIB_PrefixCalcDoubleFreq_Job" : "KIB_VerticalCalcDoubleFreq_Job", "",
                         "KIB_CalcDoubleFreqItems"));
      EXPECT_TRUE(hasJob(jobs, "KIB_DoubleCalcCandidate_Job", "", "KIB_DoubleCalcCandidate"));
      EXPECT_TRUE(hasJob(jobs, "KIB_LongCalcCandidate_Job", "", "KIB_LongCalcCandidate"));
    }

  // UBIQUITOUS 0.5 of 200 baskets: the 22 items of 120 baskets are dropped.
  {
    ZFN_KIB::AprioriSetup setup;
    setup.minSupport = 0.02;
    setup.ubiquitous = 0.5;
    ZFN_KIB::AprioriFreqMiner miner(setup, 200, names, ZFN_KIB::getGlobalKIBAllocator());
    ZFN_KIB::BasketList baskets = cliqueBaskets();
    const std::string text = zfntest::traceOf("KIB_APRIORIRULE", 3, [&] { miner.calcLargeItemSets(baskets); });
    EXPECT_NE(text.find("# of removed items 22 (the support of these items not less than 100)"), std::string::npos)
        << text;
    EXPECT_EQ(miner.newToOld().size(), 48u);
  }

  // The prefix tree's indexing jobs: counting above 100000 baskets, sorting
  // above 10000, filtering above 20000 (a dropped item).
  ZFN_KIB::BasketList many(100001);
  for (std::uint32_t b = 0; b < many.size(); ++b) many[b] = {b % 5, 5 + b % 3};
  const auto indexJobs = zfntest::jobsOf([&] {
    const auto counts = ZFN_KIB::prefixIndexItemCounts(many, 8, nullptr, ZFN_KIB::getGlobalKIBAllocator());
    EXPECT_EQ(counts[0], 20001u);
    EXPECT_EQ(counts[5], 33334u);
    std::vector<std::uint32_t> identity{0, 1, 2, 3, 4, 5, 6, 7};
    ZFN_KIB::prefixIndexRenumber(many, identity, false, nullptr, ZFN_KIB::getGlobalKIBAllocator());
    std::vector<std::uint32_t> dropFirst{ZFN_KIB::kDroppedItem, 0, 1, 2, 3, 4, 5, 6};
    ZFN_KIB::prefixIndexRenumber(many, dropFirst, true, nullptr, ZFN_KIB::getGlobalKIBAllocator());
  });
  EXPECT_TRUE(hasJob(indexJobs, "KIB_CalcEveryItemCounts_Job", "", "KIB_CalcEveryItemCounts"));
  EXPECT_TRUE(hasJob(indexJobs, "KIB_SortTransData_Job", "", "KIB_SortTransactionData"));
  EXPECT_TRUE(hasJob(indexJobs, "KIB_FilterTransData_Job", "", "KIB_FilterTransactionData"));
  EXPECT_EQ(many[5], (ZFN_KIB::Basket{6}));     // {0, 7}: item 0 dropped, 7 renumbered 6
  EXPECT_EQ(many[1], (ZFN_KIB::Basket{0, 5}));  // {1, 6}

  // Up to the thresholds (counting 100000 baskets, sorting 10000, filtering
  // 20000), and above them with half the workers at most 1, the steps run on
  // the calling thread: no job in their contexts.
  const auto indexSteps = [](std::uint32_t count, std::uint32_t sort, std::uint32_t filter) {
    ZFN_KIB::BasketList baskets(count);
    for (std::uint32_t b = 0; b < baskets.size(); ++b) baskets[b] = {5 + b % 3, b % 5};
    return zfntest::jobsOf([&] {
      ZFN_KIB::prefixIndexItemCounts(baskets, 8, nullptr, ZFN_KIB::getGlobalKIBAllocator());
      baskets.resize(sort);
      std::vector<std::uint32_t> identity{0, 1, 2, 3, 4, 5, 6, 7};
      ZFN_KIB::prefixIndexRenumber(baskets, identity, false, nullptr, ZFN_KIB::getGlobalKIBAllocator());
      baskets.resize(filter, ZFN_KIB::Basket{1, 6});
      std::vector<std::uint32_t> dropFirst{ZFN_KIB::kDroppedItem, 0, 1, 2, 3, 4, 5, 6};
      ZFN_KIB::prefixIndexRenumber(baskets, dropFirst, true, nullptr, ZFN_KIB::getGlobalKIBAllocator());
      EXPECT_EQ(baskets[0], (ZFN_KIB::Basket{4}));  // {0, 5}: 0 dropped, 5 renumbered 4
    });
  };
  const auto noIndexJob = [](const std::vector<zfnhost::test::JobRecord>& jobs) {
    for (const auto& j : jobs)
      for (const char* step : {"KIB_CalcEveryItemCounts", "KIB_SortTransactionData", "KIB_FilterTransactionData"})
        EXPECT_NE(j.context, step);
  };
  noIndexJob(indexSteps(100000, 10000, 20000));
  zfnhost::test::setCoreHint(3);  // 2 workers: half of them is 1
  noIndexJob(indexSteps(100001, 100001, 100001));
  zfnhost::test::setCoreHint(6);

  // On many baskets and jobs the index's steps 2, 4 and 5 run jobs; the tree
  // itself is built and ordered on the calling thread.
  {
    ZFN_KIB::AprioriSetup setup;
    setup.threads = 4;
    setup.minSupport = 0.01;
    setup.maxItemLength = 2;
    setup.prefixTree = true;
    ZFN_KIB::ItemNames eight;
    for (int x = 0; x < 8; ++x) eight.emplace_back("i" + std::to_string(x));
    ZFN_KIB::BasketList baskets(30000);
    for (std::uint32_t b = 0; b < baskets.size(); ++b) baskets[b] = {5 + b % 3, b % 5};
    ZFN_KIB::AprioriFreqMiner miner(setup, baskets.size(), eight, ZFN_KIB::getGlobalKIBAllocator());
    const auto jobs = zfntest::jobsOf([&] { ASSERT_TRUE(miner.calcLargeItemSets(baskets)); });
    EXPECT_TRUE(hasJob(jobs, "KIB_SortTransData_Job", "", "KIB_SortTransactionData"));
    for (const auto& j : jobs)
      for (const char* serial : {"KIB_SortBaskets", "KIB_CreatePrefixTree"}) {
        EXPECT_NE(j.context, serial);
        EXPECT_NE(j.method, serial);
      }
    ASSERT_EQ(miner.rep().levels().size(), 2u);
    EXPECT_EQ(miner.rep().levels()[1].size(), 15u);  // every pair of {0..4} x {5..7}
  }

  // The three-table form extracts its rules from the PMML model with a trace.
  CKIB kib;
  std::vector<ParamRow> params{
      {"MIN_SUPPORT", {}, 0.22, {}}, {"MIN_CONFIDENCE", {}, 0.5, {}}, {"PMML_EXPORT", 1, {}, {}}};
  TableHandle stats = kibtest::makeTable(
      "STATISTICS", {{"RULE_ID", 73, {}}, {"SUPPORT", 100, {}}, {"CONFIDENCE", 100, {}}, {"LIFT", 100, {}}});
  TableHandle ante = kibtest::makeTable("ANTECEDENT", {{"RULE_ID", 73, {}}, {"ANTECEDENT", 83, {}}});
  TableHandle cons = kibtest::makeTable("CONSEQUENT", {{"RULE_ID", 73, {}}, {"CONSEQUENT", 83, {}}});
  TableHandle model = kibtest::modelTable();
  std::string text = zfntest::traceOf(
      "KIB_APRIORIRULE", 3, [&] { kib.APRIORIRULE2(grocery(), makeParams(params), stats, ante, cons, model); });
  EXPECT_TRUE(zfntest::inOrder(
      text, {"Apriori: Begin to generate PMML model ...", "Apriori: OK, finished the PMML model generate !",
             "FreqMining: Begin to extract rules from pmml model...", "FreqMining: finished extractting rules!"}));
  EXPECT_EQ(stats->getColumn(0)->size(), kAprioriGroceryAll_n);
  TableHandle rules = kibtest::ruleTable();
  model = kibtest::modelTable();
  text = zfntest::traceOf("KIB_APRIORIRULE", 3, [&] { kib.APRIORIRULE(grocery(), makeParams(params), rules, model); });
  EXPECT_EQ(text.find("FreqMining: Begin to extract rules from pmml model..."), std::string::npos);
}

// The vertical searcher's transaction lists, the levels' item and count
// arrays and the candidates live in the search's allocator: after the search
// of the 200 clique baskets the node still holds the lists (one basket number
// per kept item of every basket) and the four levels; while it ran it held
// more (the candidates and the lists of the last level).
TEST(Apriori, VerticalSearchHoldsItsListsLevelsAndCandidatesInItsNode) {
  const ZFN_KIB::ItemNames names = cliqueItemNames();
  ZFN_KIB::KIBSubAllocator node("AprioriHoldings");
  ZFN_KIB::AprioriSetup setup = cliqueSetup();
  ZFN_KIB::BasketList baskets = cliqueBaskets();
  std::uint64_t entries = 0;
  for (const auto& b : baskets) entries += b.size();
  ZFN_KIB::AprioriFreqMiner miner(setup, 200, names, node.get());
  const std::uint64_t before = node.get().bytes_in_use();
  ASSERT_TRUE(miner.calcLargeItemSets(baskets));
  std::uint64_t levels = 0;
  for (const auto& level : miner.rep().levels()) levels += level.size() * (level.length() + 1) * 4;
  EXPECT_GE(node.get().bytes_in_use(), before + entries * 4 + levels);
  EXPECT_GT(node.get().peak_bytes(), node.get().bytes_in_use());
}

// The basket lists of a level's sets lie in a few blocks, not one block per
// set: after the search of the clique baskets, whose last level keeps the
// lists of its 7315 sets of four, the node holds a few hundred blocks at most
// (the items' lists, the levels' arrays, the list blocks), so releasing the
// search (at its end or after a cancel) costs a few hundred frees, whatever
// the number of sets.
TEST(Apriori, VerticalSearchKeepsTheListsOfALevelInAFewBlocks) {
  const ZFN_KIB::ItemNames names = cliqueItemNames();
  ZFN_KIB::KIBSubAllocator node("AprioriHoldings");
  ZFN_KIB::AprioriSetup setup = cliqueSetup();
  for (const std::uint32_t threads : {1u, 3u}) {
    setup.threads = threads;
    ZFN_KIB::BasketList baskets = cliqueBaskets();
    ZFN_KIB::AprioriFreqMiner miner(setup, 200, names, node.get());
    ASSERT_TRUE(miner.calcLargeItemSets(baskets));
    ASSERT_EQ(miner.rep().levels().size(), 4u);
    EXPECT_EQ(miner.rep().levels()[3].size(), 7315u);
    EXPECT_LT(node.get().live_blocks(), 300u) << threads << " threads";
  }
  EXPECT_EQ(node.get().live_blocks(), 0u);
}

}  // namespace

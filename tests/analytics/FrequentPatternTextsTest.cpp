// What hosts and support staff read of the FP-growth and sequential-pattern
// calls: the jobs of the host's job list, the trace lines in their order,
// the profiler sections, and what a cancel and the time limit leave.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <Diagnose/Profiler.h>
#include <Execution/JobExecutor.h>
#include <zfnhost/TestHooks.h>

#include "../support/JobCapture.h"
#include "../support/TraceCapture.h"
#include "AssociationRules/Common/Baskets.h"
#include "AssociationTestSupport.h"
#include "EntryTestSupport.h"
#include "frame/KIBObj.h"

namespace FrequentPatternTextsTest {

using kibtest::Cell;
using kibtest::Col;
using kibtest::makeParams;
using kibtest::ParamRow;
using kibtest::TableHandle;

// Holds the executor's concurrency hint at a fixed value for one test, so that thread and job
// counts in the expectations don't follow the machine. Being a scope guard, it also puts the old
// value back when an ASSERT leaves the test early.
struct CoreHint {
  // Read by the member initializer, which runs before the constructor body sets the new hint; read
  // any later, it would save the new value and the destructor would restore nothing.
  unsigned before = Execution::JobExecutor::getInstance().concurrencyHint(0);
  explicit CoreHint(unsigned hint) { zfnhost::test::setCoreHint(hint); }
  ~CoreHint() { zfnhost::test::setCoreHint(before); }
};

// 400 transactions over 8 items; the id and item columns integer (73) or
// text (83).
TableHandle baskets(int idType, int itemType) {
  Col t{"TRANSACTION_ID", idType, {}};
  Col i{"ITEM_ID", itemType, {}};
  for (int tr = 0; tr < 400; ++tr)
    for (int item = 0; item < 8; ++item) {
      // Within each block of five transactions an item is kept in exactly three, so each of the 8
      // items has support 240 / 400 = 0.6, well above the MIN_SUPPORT of 0.1 used with it. Each
      // transaction keeps at least three items, so none of the 400 drops out. Transaction 0, for
      // example, holds ITEM_ID 1, 3, 5, 6 and 8.
      if ((tr * 7 + item * 3 + tr / 5) % 5 >= 3) continue;
      if (idType == 73)
        t.cells.push_back(tr);
      else
        t.cells.push_back("T" + std::to_string(tr));
      if (itemType == 73)
        i.cells.push_back(item + 1);
      else
        i.cells.push_back("I" + std::to_string(item + 1));
    }
  return kibtest::makeTable("DATA", {t, i});
}

// "the number of original transactions:" counts the transactions that keep
// a frequent item: of 10 transactions, the 3 that hold only an item of
// support 0.3 below MIN_SUPPORT 0.4 leave none.
TEST(FPGrowthTexts, OriginalTransactionsAreThoseWithAFrequentItem) {
  CKIB kib;
  Col t{"TRANSACTION_ID", 73, {}}, i{"ITEM_ID", 73, {}};
  // Transactions 0 to 2 hold only item 9; the other seven all hold the same pair {1, 2}, each item
  // at support 0.7. Those seven equal baskets merge into one, hence the expected counts 7 and 1.
  for (int tr = 0; tr < 10; ++tr)
    for (int item : tr < 3 ? std::vector<int>{9} : std::vector<int>{1, 2}) {
      t.cells.push_back(tr);
      i.cells.push_back(item);
    }
  TableHandle rules = kibtest::ruleTable();
  const std::string trace = zfntest::traceOf("ZFN_KIB_FPGROWTH", 3, [&] {
    kib.FPGROWTH(kibtest::makeTable("DATA", {t, i}),
                 makeParams({{"MIN_SUPPORT", {}, 0.4, {}}, {"MIN_CONFIDENCE", {}, 0.2, {}}}), rules);
  });
  // The newline closes each expected number, so that 1 can't match the start of 10.
  EXPECT_TRUE(
      zfntest::inOrder(trace, {"the number of original transactions:7\n", "the number of merged transactions:1\n"}))
      << trace;
}

// Runs the same data through the four pairings of integer and text columns, then repeats each
// conversion under a cancel, and last checks the profiler labels over both output forms.
TEST(FPGrowthTexts, JobsTracesAndProfilerSectionsOfACall) {
  const CoreHint hint(4);
  CKIB kib;
  const std::vector<ParamRow> params{
      {"MIN_SUPPORT", {}, 0.1, {}}, {"MIN_CONFIDENCE", {}, 0.2, {}}, {"THREAD_NUMBER", 4, {}, {}}};
  struct Kind {
    // The id type comes first here, while the trace names put the item first: id 73 with item 83
    // expects StrItemIntTrans.
    int id, item;
    const char* startTrace;
    const char* stopTrace;
  };
  for (const Kind& k :
       std::vector<Kind>{{73, 73, "ConvIntItemIntTransJob is called", "timeout in ConvIntItemIntTransJob"},
                         {73, 83, "StrItemIntTrans is called", "timeout in ConvStrItemIntTransJob"},
                         {83, 73, "IntItemStrTrans is called", "timeout in ConvIntItemStrTransJob"},
                         {83, 83, "StrItemStrTrans is called", "timeout in ConvStrItemStrTransJob"}}) {
    TableHandle rules = kibtest::ruleTable();
    std::vector<zfnhost::test::JobRecord> jobs;
    const std::string trace = zfntest::traceOf("ZFN_KIB_FPGROWTH", 3, [&] {
      // The job capture sits inside the trace capture, so one call yields both records and they
      // describe the same run.
      jobs = zfntest::jobsOf([&] { kib.FPGROWTH(baskets(k.id, k.item), makeParams(params), rules); });
    });
    // Without rules the trace and job checks below would say little about the mining steps, so the
    // test ends here.
    ASSERT_GT(rules->getColumn(0)->size(), 0u);
    // The fragments have to appear in this order. The step size and the merged count are left
    // open, as no number follows their text.
    EXPECT_TRUE(zfntest::inOrder(
        trace, {"FPGROWTH: number of threads = 4", "processing transactions start",
                "FPGROWTH: convert into a vector of vectors, threads = 4, jobs = 4, step = ", k.startTrace,
                "start to merge transactions", "the number of original transactions:400",
                "the number of merged transactions:", "processing transactions done", "finding frequent itemsets start",
                "finding frequent itemsets done", "finding association rule start",
                "# of threads:4 # of freqItemSets:", " (2)", "finding association rule done"}));
    // the conversion's jobs: one per slice (4 threads, 400 rows), nothing
    // else of the conversion in a job
    EXPECT_EQ(std::count_if(jobs.begin(), jobs.end(),
                            [](const auto& j) {
                              // The method name is compared exactly and is the same for all four
                              // type pairings; only the start and stop traces tell them apart.
                              return j.method == "SortIntItem_IntTransJob" && j.details.empty() &&
                                     j.context == "KoltUtils::Parallel";
                            }),
              4);
    // These steps run on the calling pipeline, so a job under one of their names would mean that
    // work had moved to another thread.
    for (const auto& j : jobs)
      for (const char* serial : {"SortTransactionsJob", "NumberItemsJob", "ReadColumnJob"}) EXPECT_NE(j.method, serial);
    // The trailing blank in "CheckParallel " belongs to the job name; a lookup without it would be
    // for a different name.
    EXPECT_TRUE(zfntest::hasJob(jobs, "FPGrowthJob", "", "KoltUtils::Parallel"));
    EXPECT_TRUE(zfntest::hasJob(jobs, "CheckParallel ", "", "KoltUtils::Parallel"));
    EXPECT_TRUE(zfntest::hasJob(jobs, "FPGrowthRuleMinerJobNode"));

    // A conversion job stopped by a cancel says so: the cancel comes at the
    // n-th poll of the call, for n = 1, 2, ... until a conversion job meets
    // it.
    std::string stopped;
    // Starts with an empty text, so the first round always runs, and ends once the stop trace
    // shows up. An early poll may fall outside a conversion job, which is why n moves on; the
    // bound of 64 turns a trace that never comes into a failed check instead of an endless loop.
    for (std::uint64_t n = 1; n <= 64 && stopped.find(k.stopTrace) == std::string::npos; ++n) {
      // Each n gets its own model, so nothing a stopped conversion left behind reaches the next
      // round. The table built here only supplies the column types; the one converted is held in
      // data.
      ZFN_KIB::Trans2BasketModel model(ZFN_KIB::getTransTabType(baskets(k.id, k.item).get()), nullptr,
                                       ZFN_KIB::getGlobalKIBAllocator(), 4);
      model.sliceJobs();
      const TableHandle data = baskets(k.id, k.item);
      zfnhost::test::setCancelAtPoll(n);
      stopped = zfntest::traceOf("ZFN_KIB_FPGROWTH", 3, [&] { model.trans2BasketFormat(data.get()); });
      // Disarms the poll trigger and then clears the cancel flag; a cancel still pending would
      // stop the next round before its own n-th poll and spoil the calls that follow.
      zfnhost::test::setCancelAtPoll(0);
      zfnhost::test::setCancelFlag(false);
    }
    // The start trace must come first: the job had begun its work when the cancel met it.
    EXPECT_TRUE(zfntest::inOrder(stopped, {k.startTrace, k.stopTrace}));
  }

  // Every step in its profiler section, in both output forms.
  zfnhost::test::setProfilerEnabled(true);
  // Empties the counters so that the report covers just the two calls below.
  Diagnose::Profiler::reset();
  TableHandle rules = kibtest::ruleTable();
  // The rules go to one table here, and to separate PRE, POST and STATISTICS tables in the next
  // call. Both feed the same report, so it can show writeResultToTable as well as
  // writeResultToRelationTable.
  kib.FPGROWTH(baskets(73, 73), makeParams(params), rules);
  TableHandle pre = kibtest::makeTable("PRE", {{"RULE_ID", 73, {}}, {"ITEM", 73, {}}});
  TableHandle post = kibtest::makeTable("POST", {{"RULE_ID", 73, {}}, {"ITEM", 73, {}}});
  TableHandle stats = kibtest::makeTable(
      "STATISTICS", {{"RULE_ID", 73, {}}, {"SUPPORT", 100, {}}, {"CONFIDENCE", 100, {}}, {"LIFT", 100, {}}});
  kib.FPGROWTH__OVERLOAD_2_3(baskets(73, 73), makeParams(params), pre, post, stats);
  // Taken before the reset below, which discards the sections.
  const std::string report = Diagnose::Profiler::report();
  zfnhost::test::setProfilerEnabled(false);
  Diagnose::Profiler::reset();
  for (const char* label :
       {"Transaction Pre-Processing", "convert from internaltable to transactions", "sortItems", "sortTransactions",
        "mergeTransactions", "findFrequentItemSet", "constructFPTree", "generatePatterns", "constructCondPatternBase",
        "changeResultOrder", "FPGrowth RuleMining::execute()", "sortFreqItemSet", "writeResultToTable",
        "writeResultToRelationTable"})
    EXPECT_NE(report.find(std::string(label) + ": count="), std::string::npos) << label << "\n" << report;
}

// The mining jobs: J = min(items, threads) FindFrequentItemsJob jobs of the
// parallel context over header ranges of items / J entries (the last one to
// the end), a lone one on one thread; the same itemsets on any count. Per
// group, every group's call shows its poller and pipeline.
TEST(FPGrowthTexts, MiningJobsAndThePerGroupPoller) {
  const CoreHint hint(4);
  CKIB kib;
  std::vector<std::string> single;
  // With 8 valid items, 3 threads give min(8, 3) = 3 jobs and a step of 8 / 3 = 2 in whole
  // numbers: entries 0-1, 2-3 and, for the last job, 4-7. With 16 threads the items are the limit:
  // 8 jobs of one entry each.
  const struct {
    int threads;
    std::size_t jobs;
    const char* trace;
  } cases[] = {{1, 1, "FPGROWTH: findfrequent items, threads = 1, step = 8"},
               {3, 3, "FPGROWTH: findfrequent items, threads = 3, step = 2"},
               {16, 8, "FPGROWTH: findfrequent items, threads = 8, step = 1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE("THREAD_NUMBER " + std::to_string(c.threads));
    TableHandle rules = kibtest::ruleTable();
    std::vector<zfnhost::test::JobRecord> jobs;
    const std::string trace = zfntest::traceOf("ZFN_KIB_FPGROWTH", 3, [&] {
      jobs = zfntest::jobsOf([&] {
        kib.FPGROWTH(
            baskets(73, 73),
            makeParams(
                {{"MIN_SUPPORT", {}, 0.1, {}}, {"MIN_CONFIDENCE", {}, 0.2, {}}, {"THREAD_NUMBER", c.threads, {}, {}}}),
            rules);
      });
    });
    EXPECT_TRUE(zfntest::inOrder(trace, {"the number of valid items: 8", c.trace})) << trace;
    EXPECT_EQ(std::count_if(jobs.begin(), jobs.end(),
                            [](const auto& j) {
                              return j.method == "FindFrequentItemsJob" && j.details.empty() &&
                                     j.context == "KoltUtils::Parallel";
                            }),
              static_cast<long>(c.jobs));
    // The counting, renumbering and tree building run on the pipeline's thread.
    for (const auto& j : jobs)
      for (const char* m :
           {"KIB_CalcEveryItemCounts", "FPGrowthRenumberJob", "FPGrowthGroupJob", "FPGrowthBuildTreeJob"})
        EXPECT_NE(j.method, m);
    std::vector<std::string> got;  // the set of rules: their order may differ
    for (std::size_t r = 0; r < rules->getColumn(0)->size(); ++r)
      got.push_back(kibtest::textAt(rules.get(), 0, r) + " => " + kibtest::textAt(rules.get(), 1, r));
    std::sort(got.begin(), got.end());
    // An empty result must stop the test: single would stay empty, each case would become its own
    // baseline, and the comparison would prove nothing.
    ASSERT_FALSE(got.empty());
    // The first case, on one thread, sets the baseline and is compared with itself; the later
    // cases are compared with it. The single-thread case therefore has to stay first.
    if (single.empty()) single = got;
    EXPECT_EQ(got, single);
  }

  Col g{"GROUP", 73, {}}, t{"T", 73, {}}, it{"I", 73, {}};
  const TableHandle one = baskets(73, 73);
  for (int group : {1, 2})
    for (std::uint64_t r = 0; r < one->getColumn(0)->size64(); ++r) {
      // Both groups get the same baskets, so each goes through a full mining run of its own.
      g.cells.push_back(group);
      t.cells.push_back(kibtest::doubleAt(one, 0, r));
      it.cells.push_back(kibtest::doubleAt(one, 1, r));
    }
  Col pg{"GROUP_ID", 73, {}}, pn{"NAME", 83, {}}, pi{"INTARGS", 73, {}}, pd{"DOUBLEARGS", 100, {}},
      ps{"STRINGARGS", 83, {}};
  // One parameter row per group. The value goes in the column of its type, here DOUBLEARGS, and
  // the other two argument columns get an empty cell to keep all columns equally long.
  for (int group : {1, 2}) {
    pg.cells.push_back(group);
    pn.cells.push_back("MIN_SUPPORT");
    pi.cells.push_back(Cell());
    pd.cells.push_back(0.1);
    ps.cells.push_back(Cell());
  }
  TableHandle rules = kibtest::makeTable(
      "RESULT", {{"G", 73, {}}, {"A", 83, {}}, {"C", 83, {}}, {"S", 100, {}}, {"CF", 100, {}}, {"L", 100, {}}});
  TableHandle err = kibtest::makeTable("ERR", {{"G", 83, {}}, {"T", 83, {}}, {"C", 73, {}}, {"M", 83, {}}});
  const auto jobs = zfntest::jobsOf([&] {
    kib.MASSIVE_FPGROWTH(kibtest::makeTable("DATA", {g, t, it}), kibtest::makeTable("ARGS", {pg, pn, pi, pd, ps}),
                         rules, err);
  });
  // A group that failed would leave a row here, and the job counts below would then not stand for
  // two complete runs.
  EXPECT_EQ(err->getColumn(0)->size(), 0u);
  // One poller and one pipeline job for each of the two groups.
  EXPECT_EQ(std::count_if(jobs.begin(), jobs.end(), [](const auto& j) { return j.method == "CheckParallel "; }), 2);
  EXPECT_EQ(std::count_if(jobs.begin(), jobs.end(), [](const auto& j) { return j.method == "FPGrowthJob"; }), 2);
}

// Either stop has to fail the call with its error text, leave both trace lines and write no rule
// at all.
TEST(FPGrowthTexts, CancelAndTimeOutFailTheCallWithTheirTraces) {
  const CoreHint hint(4);
  CKIB kib;
  struct Stop {
    bool cancel;
    std::vector<ParamRow> params;
    const char* error;
    // The two lines differ only in dashes and blanks, and the second ends in a blank; the texts
    // are matched as they stand.
    const char* level1;
    const char* level3;
  };
  for (const Stop& s : std::vector<Stop>{
           {true,
            {{"THREAD_NUMBER", 4, {}, {}}},
            "User canceled",
            "---- get cancel request ----",
            "-----get cancel request----- "},
           {false,
            {{"THREAD_NUMBER", 4, {}, {}}, {"TIMEOUT", 0, {}, {}}},
            "Time out",
            "---- is timeout ----",
            "-----is timeout----- "},
       }) {
    TableHandle rules = kibtest::ruleTable();
    std::string error;
    // Set before the call, so the cancel is already pending when the call first polls.
    if (s.cancel) zfnhost::test::setCancelFlag(true);
    const std::string trace = zfntest::traceOf("ZFN_KIB_FPGROWTH", 3, [&] {
      error = kibtest::nonFatal([&] { kib.FPGROWTH(baskets(73, 73), makeParams(s.params), rules); });
    });
    // Cleared in both cases; left set, it would turn the time-out case that follows into a
    // cancelled one.
    zfnhost::test::setCancelFlag(false);
    EXPECT_NE(error.find(s.error), std::string::npos) << error;
    EXPECT_TRUE(zfntest::inOrder(trace, {s.level1, s.level3}));
    EXPECT_EQ(trace.find("finding association rule done"), std::string::npos);
    EXPECT_EQ(rules->getColumn(0)->size(), 0u);
  }
}

// 40 customers, times 1 .. 6, items a .. e.
TableHandle sequences() {
  Col c{"CUST_ID", 73, {}}, t{"TRANS_ID", 73, {}}, i{"ITEM_ID", 83, {}};
  for (int cust = 0; cust < 40; ++cust)
    for (int time = 1; time <= 6; ++time)
      for (int item = 0; item < 5; ++item) {
        // Each customer has one item at each time, or a and e together. Customer 0 buys b, c, d,
        // then a with e, then b, c at times 1 to 6. The next customer has the same cycle shifted
        // by one time, and it repeats every four customers, so each of the four sequences occurs
        // ten times.
        if ((cust * 3 + time * 5 + item * 7) % 4 != 0) continue;
        c.cells.push_back(cust);
        t.cells.push_back(time);
        i.cells.push_back(std::string(1, static_cast<char>('a' + item)));
      }
  return kibtest::makeTable("DATA", {c, t, i});
}

TableHandle patternTable() {
  return kibtest::makeTable("RESULT",
                            {{"PATTERN", 83, {}}, {"SUPPORT", 100, {}}, {"CONFIDENCE", 100, {}}, {"LIFT", 100, {}}});
}

// The complete run comes first because its pattern count is the measure for the stopped runs
// further down.
TEST(SpmTexts, TheSearchAndItsWatchersAndTheirStopTraces) {
  CKIB kib;
  const std::vector<ParamRow> params{{"MIN_SUPPORT", {}, 0.2, {}}, {"CALCULATE_LIFT", 1, {}, {}}};
  TableHandle result = patternTable();
  std::vector<zfnhost::test::JobRecord> jobs;
  const auto allocators =
      zfntest::allocatorsOf([&] { jobs = zfntest::jobsOf([&] { kib.SPM(sequences(), makeParams(params), result); }); });
  // Also needed by the last check of the stopped runs: no size is less than zero, so an empty full
  // result could never be undercut.
  ASSERT_GT(result->getColumn(0)->size(), 0u);
  // The time-out watcher is expected although these parameters set no TIMEOUT.
  for (const char* method : {"LAPINJob", "CancelParallel", "TimeoutParallel"})
    EXPECT_TRUE(zfntest::hasJob(jobs, method, "", "KoltUtils::Parallel"));
  for (const char* name : {"KIBSPMAllocator", "KIBLAPINItemStructAllocator"})
    EXPECT_NE(std::find(allocators.begin(), allocators.end(), name), allocators.end()) << name;

  struct Stop {
    bool cancel;
    std::vector<ParamRow> params;
    const char* error;
    const char* line;
  };
  for (const Stop& s : std::vector<Stop>{
           {true, params, "User canceled", "-----get cancel request----- "},
           {false, {{"MIN_SUPPORT", {}, 0.2, {}}, {"TIMEOUT", 0, {}, {}}}, "<none>", "-----is timeout----- "},
       }) {
    TableHandle stopped = patternTable();
    std::string error;
    if (s.cancel) zfnhost::test::setCancelFlag(true);
    const std::string trace = zfntest::traceOf("ZFN_KIB_SPM", 3, [&] {
      error = kibtest::nonFatal([&] { kib.SPM(sequences(), makeParams(s.params), stopped); });
    });
    zfnhost::test::setCancelFlag(false);
    EXPECT_NE(error.find(s.error), std::string::npos) << error;
    // The stop line has to come after the preprocessor's end, so even a cancel set before the call
    // is reported only once the search is reached.
    EXPECT_TRUE(zfntest::inOrder(trace, {"-----SPMDriverPop BEGIN-----", "-----LAPINPreprocessor END-----", s.line}));
    // Patterns found before the stop may remain, so the check asks for fewer rows than the
    // complete run and not for none.
    EXPECT_LT(stopped->getColumn(0)->size(), result->getColumn(0)->size());
  }
}

}  // namespace FrequentPatternTextsTest

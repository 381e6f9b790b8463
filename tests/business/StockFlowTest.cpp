// STOCKFLOW and its variants: worked projections derived by hand from the
// functions' rules.
#include "../support/TraceCapture.h"
#include "Diagnose/Profiler.h"
#include "DoqTestUtil.h"
#include "frame/DOQZFNInterfaces.h"
#include "kernels/doqStockFlowKernel.h"

namespace stock_flow_test {

using namespace doqtest;
using namespace businessFunctions;

namespace {

struct SF {
  std::vector<std::string> time = {"20240101", "20240201", "20240301", "20240401"};
  std::vector<double> fs = {10, 20, 30, 40}, fc = {1, 1, 1, 1};
  std::vector<double> zeros = {0, 0, 0, 0};
  std::vector<double> actualSales = {5, 5, 5, 5}, wastage = {0, 0, 0, 0};
  double sw = 3;
  std::string swDate = "-1";
  int cover = 1, round = 0, end = 2, outlook = 0;

  TableHandle run() const {
    TableHandle out = outTable({"OPENING", "CLOSING", "ACTUALCOVER", "WASTAGE", "SALESOUTLOOK", "SUPPLYOUTLOOK"});
    zfnStockFlow(dcol("PRIME", {100}), scol("TIME", time), dcol("FORECASTSALES", fs), dcol("FORECASTCOVER", fc),
                 dcol("ACTUALSALES", actualSales), dcol("ACTUALSUPPLY", {1, 1, 1, 1}),
                 dcol("ACTUALCLOSING", {80, 70, 60, 50}), icol("SWITCHOVER", {static_cast<int>(sw)}),
                 scol("SWITCHOVERDATE", {swDate}), icol("COVERUNITS", {cover}), icol("PERIODLENGTH", {1, 1, 1, 1}),
                 dcol("MAXSUPPLY", zeros), dcol("MINSUPPLY", zeros), dcol("WASTAGERATE", wastage),
                 icol("ROUNDMETHOD", {round}), icol("ENDMETHOD", {end}), icol("OUTLOOKMETHOD", {outlook}), out);
    return out;
  }
  // The output of a call that fails with `error`.
  TableHandle failing(int error) const {
    TableHandle out = outTable({"OPENING", "CLOSING", "ACTUALCOVER", "WASTAGE", "SALESOUTLOOK", "SUPPLYOUTLOOK"});
    expectError(
        [&] {
          zfnStockFlow(dcol("PRIME", {100}), scol("TIME", time), dcol("FORECASTSALES", fs), dcol("FORECASTCOVER", fc),
                       dcol("ACTUALSALES", actualSales), dcol("ACTUALSUPPLY", {1, 1, 1, 1}),
                       dcol("ACTUALCLOSING", {80, 70, 60, 50}), icol("SWITCHOVER", {static_cast<int>(sw)}),
                       scol("SWITCHOVERDATE", {swDate}), icol("COVERUNITS", {cover}),
                       icol("PERIODLENGTH", {1, 1, 1, 1}), dcol("MAXSUPPLY", zeros), dcol("MINSUPPLY", zeros),
                       dcol("WASTAGERATE", wastage), icol("ROUNDMETHOD", {round}), icol("ENDMETHOD", {end}),
                       icol("OUTLOOKMETHOD", {outlook}), out);
        },
        error);
    return out;
  }
};

}  // namespace

TEST(DoqStockFlow, PlannedUnitsProjection) {
  SF sf;
  TableHandle out = sf.run();
  expectNear(values(out, 0), {100, 90, 70, 40}, 1e-12);
  expectNear(values(out, 1), {90, 70, 40, 35}, 1e-12);
  expectNear(values(out, 2), {3, 2, 1, 1}, 0);
  expectNear(values(out, 4), {10, 20, 30, 40}, 0);
  expectNear(values(out, 5), {0, 0, 0, 35}, 1e-12);
  // The periods rule with lengths of 1 gives the same projection.
  sf.cover = 2;
  expectNear(values(sf.run(), 1), {90, 70, 40, 35}, 1e-12);
}

// The output is written row by row as it is computed: a failure leaves the
// cells written before it (history rows write CLOSING, SALESOUTLOOK,
// SUPPLYOUTLOOK, OPENING, then WASTAGE; planned rows OPENING and WASTAGE
// before their target and sales; ACTUALCOVER comes after every row).
TEST(DoqStockFlow, AFailingRowKeepsTheCellsWrittenBeforeIt) {
  auto sizes = [](const TableHandle& t) {
    std::vector<size_t> v;
    for (size_t c = 0; c < 6; ++c) v.push_back(values(t, c).size());
    return v;
  };
  SF planned;  // every row planned; WASTAGERATE 101 in row 2
  planned.wastage = {0, 0, 101, 0};
  TableHandle p = planned.failing(73000058);
  EXPECT_EQ(sizes(p), (std::vector<size_t>{3, 2, 0, 2, 2, 2}));
  expectNear(values(p, 0), {100, 90, 70}, 1e-12);
  expectNear(values(p, 1), {90, 70}, 1e-12);
  SF history;  // every row history; a negative ACTUALSALES in row 1
  history.swDate = "3";
  history.actualSales = {5, -1, 5, 5};
  TableHandle h = history.failing(73000058);
  EXPECT_EQ(sizes(h), (std::vector<size_t>{1, 2, 0, 1, 1, 1}));
  expectNear(values(h, 1), {80, 70}, 0);
  expectNear(values(h, 0), {100}, 0);
}

TEST(DoqStockFlow, SwitchOverKinds) {
  SF sf;
  sf.sw = 3;
  sf.swDate = "3";  // every period is history
  TableHandle hist = sf.run();
  expectNear(values(hist, 1), {80, 70, 60, 50}, 0);
  expectNear(values(hist, 0), {100, 80, 70, 60}, 0);
  sf.swDate = "4";
  expectError([&] { sf.run(); }, 73000525);
  sf.sw = 1;
  sf.swDate = "20240301";  // the first period dated on or after 1 March is planned
  TableHandle byDate = sf.run();
  EXPECT_EQ(values(byDate, 1)[1], 70);  // row 1 is history
  sf.sw = 0;
  expectNear(values(sf.run(), 1), {80, 70, 60, 50}, 0);
  sf.sw = 5;
  expectError([&] { sf.run(); }, 73000058);
  sf.sw = 2;
  zfnhost::test::setToday(2024, 3, 1);
  TableHandle today = sf.run();  // the first period dated after today is planned: offset 2
  expectNear(values(today, 1), {80, 70, 60, 35}, 1e-12);
  zfnhost::test::resetClock();
}

// Year, month and day of a date text are read from their leading digits
// (leading blanks and a sign taken, as strtol does), and the date check
// judges them: " 3" is March, "-3" a month out of range.
TEST(DoqStockFlow, DatePartsAreReadFromTheirLeadingDigits) {
  SF sf;
  sf.sw = 1;
  sf.swDate = "20240301";
  const std::vector<double> plain = values(sf.run(), 1);
  sf.time[2] = "2024 301";
  expectNear(values(sf.run(), 1), plain, 0);
  sf.swDate = "2024 301";
  expectNear(values(sf.run(), 1), plain, 0);
  sf.time[2] = "2024-301";
  expectError([&] { sf.run(); }, 73000102);  // ERR_DOQ_COMM_MONTH_OUT_OF_RANGE
  sf.time[2] = "20240301";
  sf.swDate = "202403x1";
  expectError([&] { sf.run(); }, 73000103);  // the day 0: ERR_DOQ_COMM_DAY_OUT_OF_RANGE
}

TEST(DoqStockFlow, EndMethodCoverAndRoundingChecks) {
  SF sf;
  sf.end = 0;
  expectError([&] { sf.run(); }, 73000058);
  sf.end = 5;  // more than the periods: refused
  expectError([&] { sf.run(); }, 73000058);
  sf.end = 2;
  sf.cover = 3;
  expectError([&] { sf.run(); }, 73000058);
  sf.cover = 1;
  sf.round = 4;
  expectError([&] { sf.run(); }, 73000058);
  sf.fs = {10, 20};  // shorter than TIME: refused, never read past its end
  sf.round = 0;
  expectError([&] { sf.run(); }, 73000057);
}

TEST(DoqStockFlow, CoverWithZeroAverageEnds) {
  SF sf;
  sf.fs = {10, 20, 0, 0};
  sf.fc = {0, 0, 0, 0};
  TableHandle out = sf.run();
  // The stock is never used up beyond the rows: the cover counts what the rows show.
  EXPECT_EQ(values(out, 1)[0], 90);
  EXPECT_EQ(values(out, 2)[0], 3);
  sf.cover = 2;  // periods rule, an average length that reaches no cover
  sf.fc = {100, 100, 100, 100};
  EXPECT_NO_THROW(sf.run());
}

TEST(DoqStockFlow, DaysBranchAndDayCount) {
  EXPECT_EQ(calculate_Time("20240131", "20240201"), 0);
  EXPECT_EQ(calculate_Time("20230228", "20230301"), 3);
  expectError([] { calculate_Time("20240301", "20240201"); }, 73000526);
  expectError([] { calculate_Time("2024030", "20240401"); }, 73000056);
  SF sf;
  sf.cover = 0;
  sf.end = 2;
  sf.fc = {30, 30, 30, 30};
  TableHandle out = sf.run();
  expectNear(values(out, 1), {90, 70, 40, 35}, 1e-12);
  expectNear(values(out, 2), {90, 60, 30, 30}, 0);
}

TEST(DoqStockFlow, SupplyBoundsAndBatches) {
  double P, E;
  calculateSupplyandClosing(23, 50, 0, 0, 0, 0, 0, 10, P, E);
  EXPECT_EQ(P, 30);
  EXPECT_EQ(E, 30);
  calculateSupplyandClosing(23, 50, 0, 0, 0, 0, 25, 10, P, E);
  EXPECT_EQ(P, 20);
  for (double D : {-5.0, 3.0, 40.0}) {
    calculateSupplyandClosing(D, 0, 0, 0, 0, 12, 15, 10, P, E);
    EXPECT_EQ(P, 20);
  }
  calculateSupplyandClosing(100, 0, 0, 0, 0, 0, 5, 10, P, E);
  EXPECT_EQ(P, 100);  // a maximum below one batch no longer bounds
  calculateSupplyandClosing(-4, 0, 50, 10, 2, 0, 0, 10, P, E);
  EXPECT_EQ(P, 0);
  EXPECT_EQ(E, 38);
  calculateSupplyandClosing(5, 7, 0, 0, 0, 9, 3, 0, P, E);
  EXPECT_EQ(P, 9);  // the minimum prevails over a smaller maximum
}

TEST(DoqStockFlow, ProfilerTimesEachStep) {
  SF sf;
  sf.round = 1;
  Diagnose::Profiler::reset();
  zfnhost::test::setProfilerEnabled(true);
  TableHandle out = sf.run();
  zfnhost::test::setProfilerEnabled(false);
  const std::string report = Diagnose::Profiler::report();
  Diagnose::Profiler::reset();
  for (const char* section : {"execute in three different stock_flow_branch: ",
                              "Calculate Closing Opening SupplyOutLook SalesOutLook Wastage : ",
                              "Calculate ActualCover : ", "Round result: "})
    EXPECT_NE(report.find(section), std::string::npos) << section << " in\n" << report;
  expectNear(values(out, 0), {100, 90, 70, 40}, 1e-12);
}

TEST(DoqStockFlow, RoundingMethods) {
  auto rounded = [](int m, std::vector<double> v) {
    DOQVector<DOQVector<double>> cols(6, doqVec(v));
    cols[2] = {7, 7, 7};
    stockFlowRound(m, cols);
    EXPECT_EQ(plainVec(cols[2]), std::vector<double>({7, 7, 7}));
    return plainVec(cols[0]);
  };
  EXPECT_EQ(rounded(1, {1.4, 1.4, 1.4}), std::vector<double>({1, 1, 1}));
  EXPECT_EQ(rounded(2, {1.4, 1.4, 1.4}), std::vector<double>({1, 2, 2}));
  EXPECT_EQ(rounded(3, {1.4, 1.4, 1.4}), std::vector<double>({1, 2, 1}));
  DOQVector<DOQVector<double>> two(6, {2.6, 2.6});
  stockFlowRound(2, two);
  EXPECT_EQ(plainVec(two[0]), std::vector<double>({3, 2}));
  stockFlowRound(3, two);
  EXPECT_EQ(plainVec(two[0]), std::vector<double>({3, 2}));
}

TEST(DoqStockFlowReverse, FlagsAndBatch) {
  auto run = [](std::vector<int> flags, bool batch, std::vector<double> q = {0, 0, 0, 0}) {
    TableHandle out = outTable({"OPENING", "CLOSING", "ACTUALCOVER", "WASTAGE", "SALESOUTLOOK", "SUPPLYOUTLOOK"});
    std::vector<double> z = {0, 0, 0, 0};
    auto t = scol("TIME", {"20240101", "20240201", "20240301", "20240401"});
    if (batch)
      zfnStockFlowBatch(dcol("PRIME", {100}), t, dcol("FORECASTSALES", {10, 20, 30, 40}),
                        dcol("FORECASTCOVER", {1, 1, 1, 1}), dcol("ACTUALSALES", {5, 5, 5, 5}),
                        dcol("ACTUALSUPPLY", {1, 1, 1, 1}), dcol("ACTUALCLOSING", {80, 70, 60, 50}),
                        icol("FORECASTFLAG", flags), icol("COVERUNITS", {1}), icol("PERIODLENGTH", {1, 1, 1, 1}),
                        dcol("MAXSUPPLY", z), dcol("MINSUPPLY", z), dcol("BATCHQUANTITY", q), dcol("WASTAGERATE", z),
                        icol("ROUNDMETHOD", {0}), icol("ENDMETHOD", {2}), icol("OUTLOOKMETHOD", {0}), out);
    else
      zfnStockFlowReverse(dcol("PRIME", {100}), t, dcol("FORECASTSALES", {10, 20, 30, 40}),
                          dcol("FORECASTCOVER", {1, 1, 1, 1}), dcol("ACTUALSALES", {5, 5, 5, 5}),
                          dcol("ACTUALSUPPLY", {1, 1, 1, 1}), dcol("ACTUALCLOSING", {80, 70, 60, 50}),
                          icol("FORECASTFLAG", flags), icol("COVERUNITS", {1}), icol("PERIODLENGTH", {1, 1, 1, 1}),
                          dcol("MAXSUPPLY", z), dcol("MINSUPPLY", z), dcol("WASTAGERATE", z), icol("ROUNDMETHOD", {0}),
                          icol("ENDMETHOD", {2}), icol("OUTLOOKMETHOD", {0}), out);
    return out;
  };
  expectNear(values(run({1, 1, 2, 2}, false), 1), {80, 70, 40, 35}, 1e-12);
  expectNear(values(run({2, 1, 1, 1}, false), 1), {90, 70, 40, 35}, 1e-12);
  expectNear(values(run({0, 1, 0, 1}, false), 1), {80, 70, 60, 50}, 0);
  expectNear(values(run({2, 2, 2, 2}, true), 1), values(run({2, 2, 2, 2}, false), 1), 0);
  // Batches of 10: row 3 needs 35 and gets 40, so its closing is 40.
  expectNear(values(run({2, 2, 2, 2}, true, {10, 10, 10, 10}), 5), {0, 0, 0, 40}, 1e-12);
  expectError([&] { run({1, 1, 1, 1, 1}, false); }, 73000080);
  // each function traces its own steps on its own topics
  const std::string topics = "ZFNDOQSTOCKFLOW,ZFNDOQSTOCKFLOWREVERSE,ZFNDOQSTOCKFLOWBATCH";
  const std::string batch = zfntest::traceOf(topics, 3, [&] { run({2, 2, 2, 2}, true); });
  EXPECT_TRUE(zfntest::inOrder(batch, {"Information: DOQStockFlowBatchPop::execute() begin",
                                       "Information: DOQStockFlowBatchPop::execute_stockFlowBatch() begin.",
                                       "Information: DOQStockFlowBatchPop::execute_stockFlowBatch_units() begin"}));
  // the topic and level of the line holding a text
  const auto topicOf = [&](const std::string& text) {
    const std::size_t at = batch.find(text);
    if (at == std::string::npos) return std::string("<none>");
    const std::size_t start = batch.rfind('\n', at) == std::string::npos ? 0 : batch.rfind('\n', at) + 1;
    const std::string prefix = batch.substr(start, at - start);  // time stamp, TOPIC:level, file:line
    const std::size_t topic = prefix.find("ZFNDOQ");
    if (topic == std::string::npos) return std::string("<none>");
    return prefix.substr(topic, prefix.find(' ', topic) - topic);
  };
  EXPECT_EQ(topicOf("DOQStockFlowBatchPop::execute() begin"), "ZFNDOQSTOCKFLOWBATCH:3");
  EXPECT_EQ(topicOf("DOQStockFlowBatchPop::execute_stockFlowBatch() begin."), "ZFNDOQSTOCKFLOWBATCH:3");
  EXPECT_EQ(topicOf("DOQStockFlowBatchPop::execute_stockFlowBatch_units() begin"), "ZFNDOQSTOCKFLOW:3");
  EXPECT_EQ(batch.find("DOQStockFlowReversePop"), std::string::npos) << batch;
  const std::string reverse = zfntest::traceOf(topics, 3, [&] { run({2, 2, 2, 2}, false); });
  EXPECT_TRUE(zfntest::inOrder(reverse, {"Information: DOQStockFlowReversePop::execute() begin",
                                         "Information: DOQStockFlowReversePop::execute_stockflowReverse() begin.",
                                         "Information: DOQStockFlowPop::execute_stockFlow_units() begin"}));
}

}  // namespace stock_flow_test

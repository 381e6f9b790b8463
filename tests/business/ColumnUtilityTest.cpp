// Column utilities, year-to-date functions, lag, delay and feed functions,
// and the shared helpers. Expected values are the worked examples derived by
// hand from the functions' rules.
#include <cmath>
#include <functional>
#include <limits>

#include "../support/TraceCapture.h"
#include "Diagnose/AssertError.h"
#include "DoqTestUtil.h"
#include "access/doqCommon.h"
#include "access/doqFunctionEntry.h"
#include "access/doqVerifier.h"
#include "frame/DOQZFNInterfaces.h"
#include "frame/doqAllocators.h"
#include "functions/doqFunctions.h"
#include <cerrno>

namespace column_utility_test {

using namespace doqtest;
using namespace businessFunctions;

TEST(DoqHelpers, IsLegal) {
  EXPECT_NO_THROW(IsLegal(2000, 2, 29));
  EXPECT_NO_THROW(IsLegal(2024, 2, 29));
  expectError([] { IsLegal(1900, 2, 29); }, 73000103);
  expectError([] { IsLegal(2023, 2, 29); }, 73000103);
  expectError([] { IsLegal(2023, 4, 31); }, 73000103);
  expectError([] { IsLegal(2023, 13, 1); }, 73000102);
  expectError([] { IsLegal(2023, 1, 0); }, 73000103);
}

TEST(DoqHelpers, RoundDoubleIsSymmetric) {
  struct {
    double in, out;
  } cases[] = {{2.5, 3}, {3.49, 3}, {0.5, 1}, {-0.5, -1}, {-1.5, -2}, {-2.7, -3}, {-2.4, -2}, {2.4999, 2}};
  for (auto c : cases) EXPECT_EQ(roundDouble(c.in), c.out) << c.in;
  EXPECT_TRUE(std::isnan(roundDouble(std::numeric_limits<double>::quiet_NaN())));
}

TEST(DoqHelpers, ConvertSwitchover) {
  SWITCHOVER k;
  convert2Enum(3, k);
  EXPECT_EQ(k, SWITCHOVER_MONTH);
  expectError([&] { convert2Enum(4, k); }, 73000104);
  expectError([&] { convert2Enum(-1, k); }, 73000104);
}

TEST(DoqVerifier, Patterns) {
  struct {
    const char* pattern;
    const char* letters;
    bool match;
  } cases[] = {
      {"^[Id]$", "I", true},      {"^I$", "I", true},         {"^d$", "I", false},
      {"^[IdS]$", "\xFF", false}, {"^[Id]+$", "Idd", true},   {"^[Id][Id][Id]$", "Idd", true},
      {"^[Id]$", "Idd", false},   {"^dd$", "Idd", false},     {"^dddd$", "dddd", true},
      {"^ddd$", "dddd", false},   {"^ddddd$", "dddd", false}, {"^[Id]+$", "", false},
      {"^$", "", true},           {"^[Id]+$", "IdS", false},  {"^[Id", "anything", true},
  };
  for (auto c : cases) {
    RE re;
    re.preprocess(c.pattern);
    EXPECT_EQ(re.match(c.letters), c.match) << c.pattern << " vs " << c.letters;
  }
  Verifier v;
  ColumnHandle i = icol("I", {1});
  EXPECT_NO_THROW(v.verify(i.get(), "[Id]"));
  expectError([&] { v.verify(i.get(), "d"); }, 73000050);
  ColumnHandle fixed = dcol("F", {1}, 240);
  expectError([&] { v.verify(fixed.get(), "[IdS]"); }, 73000050);
  expectError([&] { v.verify(static_cast<const Col*>(nullptr), "d"); }, 73000090);
  TableHandle t = table("T", {icol("a", {1}), dcol("b", {1}), dcol("c", {1})});
  EXPECT_NO_THROW(v.verify(t.get(), "[Id]+"));
  expectError([&] { v.verify(t.get(), "dd"); }, 73000022);
}

// The opening of a function: its allocator is a child of the library
// allocator made on the first call and kept for the next ones; the checks
// run in order, and with the begin line after them a failed check comes
// before the allocator.
TEST(DoqFunctionEntry, AllocatorOnceAndChecksInOrder) {
  qtk::allocator& library = getGlobalDOQAllocator();
  ColumnHandle d = dcol("D", {1, 2});
  ColumnHandle s = scol("S", {"x"});
  TableHandle out = outTable({"R"});

  static FunctionArea late(Topic::TRACE_DOQLAST, "late begin", "EntryTestLateAllocator");
  const uint64_t before = library.children_created();
  expectError([&] { (void)openFunction(late, {{d.get(), "d"}, {s.get(), "d"}}, BeginLine::AfterChecks); }, 73000050);
  EXPECT_EQ(library.children_created(), before);

  static FunctionArea area(Topic::TRACE_DOQLAST, "begin", "EntryTestAllocator");
  {
    const CallMemory call = openFunction(area, {{d.get(), "d"}, {out.get(), "d"}});
    qtk::allocator& first = call.allocator();
    EXPECT_EQ(library.children_created(), before + 1);
    EXPECT_STREQ(first.name(), "EntryTestAllocator");
    EXPECT_EQ(first.parent(), &library);
    // While the call runs, its containers draw on the area's allocator.
    EXPECT_EQ(&currentDOQAllocator(), &first);
    const uint64_t held = first.bytes_in_use();
    {
      DOQVector<double> work(1000);
      EXPECT_GE(first.bytes_in_use(), held + 1000 * sizeof(double));
    }
    EXPECT_EQ(first.bytes_in_use(), held);
    EXPECT_EQ(&openFunction(area, {}).allocator(), &first);
    EXPECT_EQ(&currentDOQAllocator(), &first);
    // A failed check after the allocator keeps it.
    expectError([&] { (void)openFunction(area, {{d.get(), "d"}, {out.get(), "dd"}, {s.get(), "d"}}); }, 73000022);
    EXPECT_EQ(library.children_created(), before + 1);
    EXPECT_EQ(&area.allocator(), &first);
    EXPECT_EQ(&currentDOQAllocator(), &first);
  }
  // After the call the thread has no call allocator of its own.
  EXPECT_EQ(&currentDOQAllocator(), &library);

  // An area of a function whose allocator the library made while loading.
  static FunctionArea atLoad(Topic::TRACE_DOQSTOCKFLOW, "begin", "StockFlowAllocator", AllocatorMade::AtLoad);
  const uint64_t beforeLoadTime = library.children_created();
  EXPECT_STREQ(openFunction(atLoad, {{d.get(), "d"}}).allocator().name(), "StockFlowAllocator");
  EXPECT_EQ(library.children_created(), beforeLoadTime);

  // The functions themselves: a second call makes no further allocator.
  TableHandle last = outTable({"LAST"});
  zfnLast(d, last);
  const uint64_t afterFirst = library.children_created();
  zfnLast(d, last);
  EXPECT_EQ(library.children_created(), afterFirst);
}

TEST(DoqColumnUtilities, CyclesAndTransform) {
  TableHandle c = outTable({"CYCLE"});
  zfnCycles(dcol("AMPLITUDE", {1}), dcol("LENGTH", {4}), dcol("START", {0}), icol("FUNCTION", {0}), dcol("TIME", {1}),
            c);
  EXPECT_DOUBLE_EQ(values(c, 0)[0], std::sin(6.2831852 / 4));
  TableHandle off = outTable({"CYCLE"});
  zfnCycles(dcol("AMPLITUDE", {5}), dcol("LENGTH", {0}), dcol("START", {0}), icol("FUNCTION", {7}),
            dcol("TIME", {1, 2}), off);
  expectNear(values(off, 0), {5, 5}, 0);
  expectError(
      [&] {
        zfnCycles(dcol("AMPLITUDE", {5}), dcol("LENGTH", {1, 2}), dcol("START", {0}), icol("FUNCTION", {0}),
                  dcol("TIME", {1}), off);
      },
      73000082);
  TableHandle t = outTable({"TRANSFORM"});
  zfnTransform(dcol("INPUT", {90}), dcol("METHOD", {8}), t);
  EXPECT_NEAR(values(t, 0)[0], 1.5707963, 1e-12);
  zfnTransform(dcol("INPUT", {3.1415926}), dcol("METHOD", {9}), t);
  EXPECT_NEAR(values(t, 0)[0], 180.0, 1e-12);
  zfnTransform(dcol("INPUT", {0.5}), dcol("METHOD", {-4}), t);
  EXPECT_TRUE(std::isnan(values(t, 0)[0]));
  // An unknown code is refused instead of writing zeros.
  expectError([&] { zfnTransform(dcol("INPUT", {1}), dcol("METHOD", {12}), t); }, 73000058);
}

TEST(DoqColumnUtilities, Rounding) {
  auto r = [](double v, double p, double m) {
    TableHandle out = outTable({"ROUNDING"});
    zfnRounding(dcol("DATE", {v}), dcol("PRECISION", {p}), dcol("METHOD", {m}), out);
    return values(out, 0)[0];
  };
  EXPECT_DOUBLE_EQ(r(1234.5678, 0.05, 0), 1234.55);
  EXPECT_DOUBLE_EQ(r(1234.5678, 0.05, 1), 1234.6);
  EXPECT_DOUBLE_EQ(r(1234.5678, 0.05, 2), 1234.55);
  EXPECT_DOUBLE_EQ(r(1234.5678, 0.05, 3), 1234.6);
  EXPECT_DOUBLE_EQ(r(1234.5678, 0.05, 4), 1234.55);
  EXPECT_DOUBLE_EQ(r(-1234.5678, 1, 1), -1234);
  EXPECT_DOUBLE_EQ(r(-1234.5678, 1, 2), -1235);
  EXPECT_DOUBLE_EQ(r(7, 0, 0), 7);
  EXPECT_DOUBLE_EQ(r(0, 3, 0), 0);
  EXPECT_DOUBLE_EQ(r(1234.5678, 0.05, 7), 1234.55);
  EXPECT_NEAR(r(1234.5678, 0.07, 0), 1234.59, 1e-9);
  EXPECT_DOUBLE_EQ(r(2.0, 0.5, 0), 2.0);
  EXPECT_DOUBLE_EQ(r(5.0, 2, 0), 6.0);
  EXPECT_DOUBLE_EQ(r(-5.0, 2, 0), -6.0);
  expectError([&] { r(1, std::numeric_limits<double>::infinity(), 0); }, 73000058);
  expectError([&] { r(1, std::numeric_limits<double>::quiet_NaN(), 0); }, 73000058);
  TableHandle out = outTable({"ROUNDING"});
  expectError([&] { zfnRounding(dcol("DATE", {}), dcol("PRECISION", {}), dcol("METHOD", {}), out); }, 73000057);
  expectError([&] { zfnRounding(dcol("DATE", {1, 2}), dcol("PRECISION", {1}), dcol("METHOD", {1}), out); }, 73000081);
}

TEST(DoqColumnUtilities, RepeatLastFundsExtremesCumulation) {
  TableHandle rep = outTable({"RESULT"});
  zfnRepeat(dcol("NUMBER", {3}), dcol("INPUT", {7, 8, 9, 10}), rep);
  expectNear(values(rep, 0), {7, 8, 9}, 0);
  zfnRepeat(dcol("NUMBER", {0}), dcol("INPUT", {7}), rep);
  EXPECT_TRUE(values(rep, 0).empty());
  expectError([&] { zfnRepeat(dcol("NUMBER", {5}), dcol("INPUT", {7, 8, 9, 10}), rep); }, 73000502);
  expectError([&] { zfnRepeat(dcol("NUMBER", {-1}), dcol("INPUT", {7}), rep); }, 73000058);
  TableHandle last = outTable({"LAST"});
  zfnLast(dcol("PRIME", {0, 5, 0, 0, 7, 0}), last);
  expectNear(values(last, 0), {0, 5, 5, 5, 7, 7}, 0);
  TableHandle funds = outTable({"FUNDS"});
  zfnFunds(dcol("ASSETS", {10, 15, 12}), icol("SIGN", {1}), funds);
  expectNear(values(funds, 0), {0, 5, -3}, 0);
  zfnFunds(dcol("ASSETS", {10, 15, 12}), icol("SIGN", {-1}), funds);
  expectNear(values(funds, 0), {0, -5, 3}, 0);
  TableHandle mm = outTable({"MAX_MIXVALUE"});
  zfnMax_Min_Value(dcol("VALUE", {3, 9, -2}), mm, 1);
  expectNear(values(mm, 0), {9}, 0);
  zfnMax_Min_Value(dcol("VALUE", {3, 9, -2}), mm, 0);
  expectNear(values(mm, 0), {-2}, 0);
  expectError([&] { zfnMax_Min_Value(dcol("VALUE", {}), mm, 0); }, 73000057);
  TableHandle cum = outTable({"CUMULATED_DECUMULATE"});
  zfnCumulate_Decumulate(dcol("VALUE", {1, 2, 3}), cum, 1);
  expectNear(values(cum, 0), {1, 3, 6}, 0);
  zfnCumulate_Decumulate(dcol("VALUE", {1, 3, 6}), cum, 0);
  expectNear(values(cum, 0), {1, 2, 3}, 0);
  expectError([&] { zfnCumulate_Decumulate(dcol("VALUE", {}), cum, 0); }, 73000057);
}

// A failed bulk write of the result: the function's trace line naming the
// column and the operation, then the internal error; the same call without
// the failure writes its rows.
TEST(DoqColumnUtilities, FailedResultWritesNameColumnAndOperation) {
  const struct {
    const char* what;
    const char* topic;
    const char* line;
    std::function<void(TableHandle&)> call;
  } cases[] = {
      {"YEARTODATE", "ZFNDOQYEARTODATE", "yeartoDateSalescol call setNative failed",
       [](TableHandle& out) {
         zfnYearToDate(dcol("SALES", {1, 2, 3}), dcol("STARTDATE", {0}), out);
       }},
      {"LAST", "ZFNDOQLAST", "lastcol->setNative failed.",
       [](TableHandle& out) {
         zfnLast(dcol("PRIME", {0, 5, 0}), out);
       }},
      {"CUMULATE_DECUMULATE", "ZFNDOQCUMULATION_DECUMULATE", "cumulatedcol->setNative failed.",
       [](TableHandle& out) {
         zfnCumulate_Decumulate(dcol("VALUE", {1, 2, 3}), out, 1);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TableHandle out = outTable({"RESULT"});
    const std::string trace = zfntest::traceOf(c.topic, 3, [&] {
      zfnhost::test::failBulkWrites(1);
      expectError([&] { c.call(out); }, 73000090);  // ERR_DOQ_COMM_INTERNAL_ERR
      zfnhost::test::failBulkWrites(0);
    });
    EXPECT_NE(trace.find(c.line), std::string::npos) << trace;
    c.call(out);
    EXPECT_EQ(values(out, 0).size(), 3u);
  }
}

TEST(DoqColumnUtilities, DaysAndWorkingDays) {
  auto days = [](const std::string& a, const std::string& b, double cfg = 0) {
    TableHandle out = outTable({"TOTALDAYS"});
    zfnDays(scol("FROMDATE", {a}), scol("TODATE", {b}), dcol("CONFIG", {cfg}), out);
    return values(out, 0)[0];
  };
  EXPECT_EQ(days("20200101", "20200301"), 60);
  EXPECT_EQ(days("20191231", "20200101"), 1);
  EXPECT_EQ(days("20200101", "20210101"), 366);
  EXPECT_EQ(days("20190301", "20200301"), 366);
  EXPECT_EQ(days("", "", 1), 365.0 / 12);
  expectError([&] { days("20200101", "20200101"); }, 73000501);
  expectError([&] { days("00000101", "20200101"); }, 73000500);
  // A text shorter than six characters fails in the host string; the pieces
  // are read as decimal prefixes, so a piece without digits is 0.
  for (const char* shortText : {"", "2020", "20201"})
    EXPECT_THROW(days(shortText, "20200101"), qtk::out_of_range) << shortText;
  expectError([&] { days("202001", "20200102"); }, 73000103);    // day "" is 0
  expectError([&] { days("2020o101", "20200101"); }, 73000102);  // month "o1" is 0
  EXPECT_EQ(days(" 2020101", " 2020102"), 1);                    // " 202" is year 202
  double to, from, month;
  CaculateWorkingDays(2024, 5, 15, &to, &from, &month);
  EXPECT_EQ(to, 11);
  EXPECT_EQ(from, 13);
  EXPECT_EQ(month, 23);
}

TEST(DoqColumnUtilities, Proportion) {
  TableHandle out = outTable({"PROPORTION"});
  zfnProportion(scol("YEAR", {"2024"}), scol("START", {"20240515"}), scol("STOP", {"20240515"}), out);
  expectNear(values(out, 0), {0, 0, 0, 0, 1.0 / 23}, 1e-15);
  // 18 May 2024 is a Saturday: a weekend start day is not a working day.
  zfnProportion(scol("YEAR", {"2024"}), scol("START", {"20240518"}), scol("STOP", {"20240521"}), out);
  expectNear(values(out, 0), {0, 0, 0, 0, 2.0 / 23}, 1e-15);
  zfnProportion(scol("YEAR", {"2024", "2024"}), scol("START", {"20240304", "20240101"}),
                scol("STOP", {"20240610", "20241231"}), out);
  std::vector<double> v = values(out, 0);
  ASSERT_EQ(v.size(), 18u);
  EXPECT_EQ(v[3], 1);
  EXPECT_EQ(v[4], 1);
  expectError(
      [&] { zfnProportion(scol("YEAR", {"2024"}), scol("START", {"20240601"}), scol("STOP", {"20240501"}), out); },
      73000503);
  // A failing row stops the call; the months of the rows before it stay written.
  TableHandle kept = outTable({"PROPORTION"});
  expectError(
      [&] {
        zfnProportion(scol("YEAR", {"2024", "2024"}), scol("START", {"20240515", "20240601"}),
                      scol("STOP", {"20240515", "20240501"}), kept);
      },
      73000503);
  expectNear(values(kept, 0), {0, 0, 0, 0, 1.0 / 23}, 1e-15);
  // Years before 1 are refused: the weekday count does not serve them.
  const std::string text = expectError(
      [&] { zfnProportion(scol("YEAR", {"0000"}), scol("START", {"20240103"}), scol("STOP", {"20240103"}), out); },
      73000500);
  EXPECT_NE(text.find("Year"), std::string::npos) << text;
}

TEST(DoqYearToDate, Worked) {
  auto ytd = [](double start) {
    TableHandle out = outTable({"YEARTODATE"});
    zfnYearToDate(dcol("SALES", {1, 2, 3, 4}), dcol("STARTDATE", {start}), out);
    return values(out, 0);
  };
  expectNear(ytd(0), {1, 3, 6, 10}, 0);
  expectNear(ytd(1), {1, 3, 6, 10}, 0);
  expectNear(ytd(2), {1, 2, 5, 9}, 0);
  expectNear(ytd(3), {1, 3, 3, 7}, 0);
  expectError([&] { ytd(4); }, 73000529);
  expectError([&] { ytd(-1); }, 73000529);
  auto stat = [](std::vector<double> s, int start) {
    TableHandle out = outTable({"ORIGINAL"});
    zfnYearToDateStatistical(dcol("YEARTODATESERIES", s), icol("STARTDATE", {start}), out);
    return values(out, 0);
  };
  expectNear(stat({1, 3, 6, 10}, 0), {1, 2, 3, 4}, 0);
  expectNear(stat({1, 2, 5, 9}, 1), {1, 2, 3, 4}, 0);
  expectNear(stat({1, 3, 6, 10}, 2), {1, 2, 6, 4}, 0);
  expectError([&] { stat({1, 3, 6, 10}, 4); }, 73000529);
  auto yoy = [](std::vector<double> b, double style) {
    TableHandle out = outTable({"DIFFERENCE"});
    zfnYearOverYearDifference(dcol("BASE", b), dcol("STYLE", {style}), out);
    return values(out, 0);
  };
  expectNear(yoy({100, 110, 99}, 0), {0, 10, -10}, 1e-12);
  expectNear(yoy({100, 110, 99}, 1), {0, 10, -11}, 1e-12);
  expectNear(yoy({100, 110, 99}, 2), {0, 1.1, 0.9}, 1e-12);
  expectNear(yoy({100, 0, 50}, 1), {0, -100, 50}, 0);
  expectError([&] { yoy({100, 0, 50}, 0); }, 73000100);
  expectNear(yoy({100, 0}, 2), {0, 0}, 0);
  expectError([&] { yoy({100}, 3); }, 73000058);
}

TEST(DoqLagDelayFeed, Lag) {
  auto lag = [](std::vector<double> period) {
    TableHandle out = outTable({"VALUE"});
    zfnLag(dcol("VALUES", {10, 20, 30}), dcol("PAD", {-1, -2, -3}), dcol("PERIOD", period), out);
    return values(out, 0);
  };
  expectNear(lag({0, 0, 0}), {10, 20, 30}, 0);
  expectNear(lag({1, 1, 1}), {-1, 10, 20}, 0);
  expectNear(lag({-1, -1, -1}), {20, 30, -3}, 0);
  expectNear(lag({0.5, 5, std::numeric_limits<double>::quiet_NaN()}), {10, -2, -3}, 0);
  TableHandle out = outTable({"VALUE"});
  std::string t =
      expectError([&] { zfnLag(dcol("VALUES", {1}, 70), dcol("PAD", {1}), dcol("PERIOD", {1}), out); }, 73000050);
  EXPECT_NE(t.find("valuesCol or padcol or periodscol"), std::string::npos) << t;
  // The row job refuses the type after the result is sized to the VALUES rows.
  EXPECT_EQ(nulls(out, 0), std::vector<bool>{true});
}

TEST(DoqLagDelayFeed, DelayDelayStockFeed) {
  TableHandle d = outTable({"OPENING", "CLOSING", "PAID"});
  zfnDelay(table("PRIME", {dcol("P", {100})}), table("INVOICE", {dcol("I", {10, 20, 30, 40})}),
           table("PAID", {dcol("A", {0, 0, 0, 0}), dcol("B", {50, 50, 50, 50}), dcol("C", {50, 50, 50, 50})}), d);
  expectNear(values(d, 2), {0, 5 + 50, 10 + 5 + 50, 15 + 10}, 1e-12);
  TableHandle own = outTable({"OPENING", "CLOSING", "PAID"});
  zfnDelay(table("PRIME", {dcol("P", {100})}), table("INVOICE", {dcol("I", {10, 20})}),
           table("PAID", {dcol("A", {100, 100})}), own);
  expectNear(values(own, 2), {110, 20}, 1e-12);
  expectNear(values(own, 1), {0, 0}, 1e-12);
  // A PAID column shorter than INVOICE is refused, not read past its end.
  expectError(
      [&] {
        zfnDelay(table("PRIME", {dcol("P", {100})}), table("INVOICE", {dcol("I", {10, 20})}),
                 table("PAID", {dcol("A", {100})}), own);
      },
      73000057);
  TableHandle ds = outTable({"OPENING", "CLOSING", "PURCHASES"});
  zfnDelayStock(dcol("PRIME", {10, 20}), dcol("DEMAND", {5, 6, 7}), dcol("LEVEL", {1, 1, 1}),
                dcol("DAYS", {30, 30, 30}), dcol("INDICATOR", {0}), ds);
  std::vector<double> open = values(ds, 0);
  ASSERT_EQ(open.size(), 6u);
  EXPECT_EQ(open[0], 10);
  EXPECT_EQ(open[3], 20);
  expectNear(values(ds, 1), {6, 7, 0, 6, 7, 0}, 1e-12);
  TableHandle f = outTable({"OPENING", "CLOSING"});
  zfnFeed(dcol("PRIME", {100}), dcol("IN", {10, 10}), dcol("OUT", {5, 30}), f);
  expectNear(values(f, 0), {100, 105}, 0);
  expectNear(values(f, 1), {105, 85}, 0);
  TableHandle fo = outTable({"OPENING", "OUTS", "CLOSING"});
  zfnFeedOverflow(dcol("PRIME", {100}), dcol("IN", {0, 0}), dcol("FACTOR", {10, 10}), dcol("INDICATOR", {0}), fo);
  expectNear(values(fo, 1), {10, 9}, 1e-12);
  zfnFeedOverflow(dcol("PRIME", {100}), dcol("IN", {0, 0}), dcol("FACTOR", {0.1, 0.1}), dcol("INDICATOR", {1}), fo);
  expectNear(values(fo, 1), {10, 9}, 1e-12);
  zfnFeedOverflow(dcol("PRIME", {100}), dcol("IN", {0, 0}), dcol("FACTOR", {10, 10}), dcol("INDICATOR", {2}), fo);
  expectNear(values(fo, 1), {10, 9}, 1e-12);
  expectError(
      [&] {
        zfnFeedOverflow(dcol("PRIME", {100}), dcol("IN", {0, 0}), dcol("FACTOR", {10, 0}), dcol("INDICATOR", {2}), fo);
      },
      73000100);
}

// FEEDOVERFLOW writes row by row into its three columns, sized to the IN
// rows first: a FACTOR of 0 under indicator 2 in row 3 fails after rows 0 to
// 2 and the OPENING of row 3 are written; the rest stays without a value.
TEST(DoqFeedOverflow, AZeroFactorKeepsTheRowsBeforeIt) {
  TableHandle fo = outTable({"OPENING", "OUTS", "CLOSING"});
  expectError(
      [&] {
        zfnFeedOverflow(dcol("PRIME", {100}), dcol("IN", {0, 0, 0, 0, 0}), dcol("FACTOR", {10, 10, 10, 0, 10}),
                        dcol("INDICATOR", {2}), fo);
      },
      73000100);
  // 100 / 10 = 10 out each period: openings 100, 90, 81, 72.9.
  expectNear(values(fo, 0), {100, 90, 81, 72.9, 0}, 1e-12);
  expectNear(values(fo, 1), {10, 9, 8.1, 0, 0}, 1e-12);
  expectNear(values(fo, 2), {90, 81, 72.9, 0, 0}, 1e-12);
  EXPECT_EQ(nulls(fo, 0), (std::vector<bool>{false, false, false, false, true}));
  EXPECT_EQ(nulls(fo, 1), (std::vector<bool>{false, false, false, true, true}));
  EXPECT_EQ(nulls(fo, 2), (std::vector<bool>{false, false, false, true, true}));
}

TEST(DoqHelpers, ChunkStartAndLastSystemError) {
  EXPECT_NO_THROW(checkChunkStart(64000, Topic::TRACE_DOQLAG));
  bool asserted = false;
  try {
    checkChunkStart(5, Topic::TRACE_DOQLAG);
  } catch (const Diagnose::AssertError& e) {
    asserted = std::string(e.expression()).find("ElemType") != std::string::npos;
  }
  EXPECT_TRUE(asserted);
  // LAG's jobs: the column-not-found record with "unknown column.", no trace line.
  const std::string trace = zfntest::traceOf("ZFNDOQLAG", 5, [] {
    EXPECT_NO_THROW(checkChunkStart(128, Err::ERR_DOQ_COMM_COL_NOT_FIND, {ErrArg("COL", "unknown column.")}));
    try {
      checkChunkStart(70, Err::ERR_DOQ_COMM_COL_NOT_FIND, {ErrArg("COL", "unknown column.")});
      ADD_FAILURE() << "a chunk start of 70 passed";
    } catch (const Diagnose::AssertError& e) {
      EXPECT_STREQ(e.argument("ERROR_CODE"), "73000051");
      EXPECT_STREQ(e.argument("COL"), "unknown column.");
      EXPECT_NE(std::string(e.expression()).find("ElemType"), std::string::npos);
      EXPECT_NE(std::string(e.what()).find("Could not find column unknown column."), std::string::npos) << e.what();
    }
  });
  EXPECT_EQ(trace.find("partitions have to start"), std::string::npos) << trace;
  errno = 42;
  try {
    DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_VALUE,
              {ErrArg("COL", "APR"), ErrArg("APPEND", "APRValue should be in (0,1,2,3)")});
  } catch (const qtk::exception& e) {
    EXPECT_EQ(errno, 42);
    EXPECT_STREQ(e.argument("ERROR_CODE"), "73000058");
    EXPECT_STREQ(e.argument("COL"), "APR");
    EXPECT_STREQ(std::string(e.what()).c_str(),
                 "DOQ error[73000058]:Value of column APR is invalid. APRValue should be in (0,1,2,3).");
  }
}

}  // namespace column_utility_test

// DRIVER and VOLUMEDRIVER: worked examples derived by hand from the rules.
#include "../support/TraceCapture.h"
#include "DoqTestUtil.h"
#include "frame/doqAllocators.h"
#include "frame/DOQZFNInterfaces.h"

namespace driver_test {

using namespace doqtest;
using namespace businessFunctions;

TEST(DoqDriver, ProjectionAndEffects) {
  std::vector<std::string> time = {"20240101", "20240201", "20240301"};
  auto hist3 = [&](int kind, int month) {
    std::vector<ColumnHandle> cols = {dcol("VALUE", {}), scol("TIME", {}), dcol("EFFECT", {})};
    TableHandle out = table("result", cols);
    zfnDriver(table("HISTORY", {dcol("H", {50})}), table("TIME", {scol("T", time)}),
              table("SWITCHOVER", {icol("S", {kind})}), table("SWITCHOVERDATE", {icol("M", {month})}),
              table("DRIVERS", {dcol("D1", {100, 110, 121})}), out);
    return out;
  };
  TableHandle affected = hist3(3, 1);  // month column 1: switch-over in January
  expectNear(values(affected, 0), {55, 60.5}, 1e-12);
  expectNear(values(affected, 2), {5, 10.5}, 1e-12);
  TableHandle before = hist3(3, 12);
  expectNear(values(before, 0), {50, 50}, 0);
  // Two drivers: effects and interaction.
  TableHandle two =
      table("result", {dcol("VALUE", {}), dcol("EFFECT1", {}), dcol("EFFECT2", {}), dcol("INTERACTION", {})});
  zfnDriver(table("HISTORY", {dcol("H", {50})}), table("TIME", {scol("T", {"20240101", "20240301"})}),
            table("SWITCHOVER", {icol("S", {3})}), table("SWITCHOVERDATE", {icol("M", {1})}),
            table("DRIVERS", {dcol("D1", {10, 12}), dcol("D2", {5, 6})}), two);
  expectNear(values(two, 0), {72}, 1e-12);
  expectNear(values(two, 1), {10}, 0);
  expectNear(values(two, 2), {10}, 0);
  expectNear(values(two, 3), {2}, 0);
  expectError(
      [&] {
        zfnDriver(table("HISTORY", {dcol("H", {50})}), table("TIME", {scol("T", {"20240101", "20240301"})}),
                  table("SWITCHOVER", {icol("S", {3})}), table("SWITCHOVERDATE", {icol("M", {1})}),
                  table("DRIVERS", {dcol("D1", {0, 12})}), two);
      },
      73000538);
  expectError(
      [&] {
        zfnDriver(table("HISTORY", {dcol("H", {50})}), table("TIME", {scol("T", {"20240101", "2024030"})}),
                  table("SWITCHOVER", {icol("S", {3})}), table("SWITCHOVERDATE", {icol("M", {1})}),
                  table("DRIVERS", {dcol("D1", {10, 12})}), two);
      },
      73000090);
  // A second driver shorter than the first is refused.
  expectError(
      [&] {
        zfnDriver(table("HISTORY", {dcol("H", {50})}), table("TIME", {scol("T", {"20240101", "20240301"})}),
                  table("SWITCHOVER", {icol("S", {3})}), table("SWITCHOVERDATE", {icol("M", {1})}),
                  table("DRIVERS", {dcol("D1", {10, 12}), dcol("D2", {5})}), two);
      },
      73000057);
}

// A bad date in a later TIME row fails after the rows of the TIME rows
// before it are written: their projected values and dates stay in the
// output; the effect columns are written only after the last TIME row.
// Switch-over month 1: TIME rows 1 and 2 are affected (q = 1.1 and 1.21).
TEST(DoqDriver, ABadLaterDateKeepsTheRowsOfTheEarlierTimeRows) {
  {
    TableHandle out = table("result", {dcol("VALUE", {}), scol("TIME", {}), dcol("EFFECT", {})});
    expectError(
        [&] {
          zfnDriver(table("HISTORY", {dcol("H", {50, 60})}),
                    table("TIME", {scol("T", {"20240101", "20240301", "20240401", "2024051"})}),
                    table("SWITCHOVER", {icol("S", {3})}), table("SWITCHOVERDATE", {icol("M", {1})}),
                    table("DRIVERS", {dcol("D1", {100, 110, 121, 133.1})}), out);
        },
        73000090);
    expectNear(values(out, 0), {55, 66, 60.5, 72.6}, 1e-12);
    EXPECT_EQ(texts(out, 1), (std::vector<std::string>{"20240301", "20240301", "20240401", "20240401"}));
    EXPECT_TRUE(values(out, 2).empty());
  }
  // A bad first later row leaves nothing written.
  TableHandle out = table("result", {dcol("VALUE", {}), scol("TIME", {})});
  expectError(
      [&] {
        zfnDriver(table("HISTORY", {dcol("H", {50})}), table("TIME", {scol("T", {"20240101", "2024030"})}),
                  table("SWITCHOVER", {icol("S", {3})}), table("SWITCHOVERDATE", {icol("M", {1})}),
                  table("DRIVERS", {dcol("D1", {10, 12})}), out);
      },
      73000090);
  EXPECT_TRUE(values(out, 0).empty());
  EXPECT_TRUE(texts(out, 1).empty());
}

// Month and day of a TIME value are read from their leading digits and not
// tested otherwise: "2024-3-1" has the month -3 and is not affected.
TEST(DoqDriver, DatePartsAreReadFromTheirLeadingDigits) {
  TableHandle out = table("result", {dcol("VALUE", {}), dcol("EFFECT", {})});
  zfnDriver(table("HISTORY", {dcol("H", {50})}), table("TIME", {scol("T", {"20240101", "2024-3-1", "20240401"})}),
            table("SWITCHOVER", {icol("S", {3})}), table("SWITCHOVERDATE", {icol("M", {1})}),
            table("DRIVERS", {dcol("D1", {100, 110, 121})}), out);
  expectNear(values(out, 0), {50, 60.5}, 1e-12);
  expectNear(values(out, 1), {0, 10.5}, 1e-12);
}

TEST(DoqDriver, SwitchOverMonthProrates) {
  // Date switch-over on 11 March: D = 10; a TIME row on 20 March is in the switch-over month.
  std::vector<ColumnHandle> cols = {dcol("VALUE", {}), dcol("EFFECT", {})};
  TableHandle out = table("result", cols);
  zfnDriver(table("HISTORY", {dcol("H", {30})}), table("TIME", {scol("T", {"20240101", "20240320"})}),
            table("SWITCHOVER", {icol("S", {1})}), table("SWITCHOVERDATE", {scol("SD", {"20240311"})}),
            table("DRIVERS", {dcol("D1", {10, 12})}), out);
  EXPECT_NEAR(values(out, 0)[0], 10.0 * 30 / 30 + 20 * 1.2 * 30 / 30, 1e-12);
}

// Where the list of the driver columns cannot be allocated, the call traces
// "driversCol is NULL" and ends with the internal error; no allocation
// failure of the list leaves the call. The limits run from below the list
// of 2000 drivers (16,000 bytes) to above the whole call.
TEST(DoqDriver, ADriverListBeyondTheMemoryIsTheInternalError) {
  std::vector<ColumnHandle> drivers;
  for (int j = 0; j < 2000; ++j) drivers.push_back(dcol(("D" + std::to_string(j)).c_str(), {10, 10}));
  const TableHandle driverTable = table("DRIVERS", drivers);
  auto run = [&] {
    TableHandle out = table("result", {dcol("VALUE", {})});
    zfnDriver(table("HISTORY", {dcol("H", {50})}), table("TIME", {scol("T", {"20240101", "20240301"})}),
              table("SWITCHOVER", {icol("S", {3})}), table("SWITCHOVERDATE", {icol("M", {1})}), driverTable, out);
    return values(out, 0);
  };
  expectNear(run(), {50}, 1e-9);
  qtk::allocator* node = findDOQChildAllocator("DriverAllocator");
  ASSERT_NE(node, nullptr);
  const uint64_t before = node->limit();
  int internal = 0;
  std::string trace;
  for (uint64_t limit = 4096; limit <= 1u << 20; limit += 4096) {
    node->set_limit(limit);
    try {
      run();
      break;
    } catch (const qtk::bad_alloc&) {
      // The type check's texts or a later work array of the call did not fit.
    } catch (const qtk::exception& e) {
      EXPECT_EQ(e.error_no(), 73000090) << e.what();
      ++internal;
      if (internal == 1) trace = zfntest::traceOf("ZFNDOQDRIVER", 3, [&] { run(); });
    }
  }
  node->set_limit(before);
  EXPECT_GT(internal, 0);
  EXPECT_NE(trace.find("driversCol is NULL"), std::string::npos) << trace;
}

TEST(DoqVolumeDriver, Bands) {
  auto run = [](std::vector<double> pct, std::vector<double> salary) {
    TableHandle out = outTable({"OVERHEAD"});
    zfnVolumeDriver(dcol("SALARY", salary), dcol("PERCENT", pct), dcol("BANDWIDTH", {1000, 2000}), out);
    return values(out, 0);
  };
  expectNear(run({10, 20, 30}, {4000, 500, 0}), {800, 50, 0}, 1e-9);
  expectNear(run({0.1, 0.2, 0.3}, {4000, 500, 0}), {800, 50, 0}, 1e-9);
  expectError([&] { run({10, 20}, {1}); }, 73000057);
  expectError([&] { run({-10, 20, 30}, {1}); }, 73000058);
}

}  // namespace driver_test

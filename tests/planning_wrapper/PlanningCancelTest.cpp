// Planning calls stopped by the host's cancel: the stand-in kernel fills
// its output tables with millions of rows (or copies an input of millions
// of rows) through the wrapper's views, another thread raises the calling
// transaction's cancel flag a moment after the call's start, and the call
// must end with the wrapper's cancel failure within the long-call bound of
// the cancel, the connection's schema and user back to the caller's. A
// kernel that took no notice ran on to its end and the call came back a
// success after the cancel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/CancelTimer.h"
#include "PlanningTestSupport.h"

namespace planning_cancel_test {

using planning_test_support::Call;
using planning_test_support::PlanningTest;
using planning_test_support::tableFor;

namespace {

// The rows each table the stand-in kernel fills gets, and the rows of the
// input the copying entries copy (integers are copied ten times faster; the
// sanitized copy is slower, and a fifth of them outlasts the cancel there).
constexpr const char* kKernelRows = "rows=4000000";
constexpr uint64_t kTextRows = zfntest::kAddressSanitized ? 200000 : 1000000;
constexpr uint64_t kIntegerRows = zfntest::kAddressSanitized ? 2000000 : 10000000;
constexpr double kCancelAfter = 0.02;  // seconds

}  // namespace

// Every entry of the catalogue, its kernel busy for longer than the bound.
TEST_F(PlanningTest, EveryEntryEndsWithinTheBoundOfTheCancel) {
  ::setenv("ZFN_STANDIN_KERNEL", kKernelRows, 1);
  const std::vector<std::string> entries = {"TEST_INTEGER_COPY",      "HELLO_WORLD",         "ECHO",
                                            "APS_COM_VERSION_GET",    "APS_HELLO_WORLD",     "MRP_ORDER_CREATE",
                                            "QJV_PEG_CAT_GET_ORDERS", "QJV_ORDER_GET_DATA",  "QJV_RESID_GET_ORDERS",
                                            "QJV_RESOURCE_GET",       "QJV_CAPA_PROFILE_GET"};
  for (const std::string& name : entries) {
    // as PlanningTest::call makes them, the copied input millions of rows long
    Call c;
    for (const auto& p : entry(name).parameters) {
      if (p.table) {
        const bool copied = p.name == "InputTable";
        const uint64_t rows = !p.input                      ? 0
                              : p.name.rfind("IS_", 0) == 0 ? 1
                              : p.name.rfind("ET_", 0) == 0 ? 0
                              : copied                      ? (name == "ECHO" ? kTextRows : kIntegerRows)
                                                            : 2;
        c.cell[p.name] = c.args.addTable(tableFor(p, rows));
      } else if (!p.input) {
        c.cell[p.name.substr(0, p.name.find('/'))] = c.args.addIntOut(-1);
      } else {
        c.cell[p.name] = c.args.addInt(1);
      }
    }
    zfntest::CancelTimer cancel(kCancelAfter);
    c.outcome = plugin->call(name, c.args);
    const double seconds = cancel.stop();
    EXPECT_FALSE(c.outcome.ok()) << name << " came back a success " << seconds - kCancelAfter << " s after the cancel";
    EXPECT_NE(c.outcome.message.find("User canceled"), std::string::npos) << name << ": " << c.outcome.message;
    EXPECT_LT(seconds, kCancelAfter + zfntest::kStopWithin)
        << name << " did not stop within " << zfntest::kStopWithin << " s of the cancel (" << seconds << " s)";
    expectRestored();
  }
}

}  // namespace planning_cancel_test

// removeLeadingZeros: the rows before the first time stamp with a value are
// dropped from a copy; the caller's table keeps every row in its order.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ServiceTestTables.h"
#include "Utilities/TimeSeriesKit/LeadingZeros.h"

namespace leading_zeros_test {

using kibtest::Cell;
using kibtest::Col;
using kibtest::makeTable;
using kibtest::TableHandle;

// Runs removeLeadingZeros over small two-column tables and compares the surviving time stamps with
// a hand-written list. Each case builds a table, records its stamps, makes the call, then checks
// the result's identity, rows and column count, and finally the input again.
struct Case {
  const char* what;
  std::vector<Cell> stamps, values;
  bool unchanged;                    // the caller's own table comes back
  std::vector<std::string> stamps2;  // time stamps of the result, in its row order
};

// Reads column 0 only, in storage order without sorting; a NULL stamp comes out as the text
// <null>, which the expected lists rely on.
std::vector<std::string> stampsOf(const KoltCommonObjects::InternalTable* t) {
  std::vector<std::string> out;
  for (std::uint64_t r = 0; r < t->size64(); ++r) out.push_back(kibtest::textAt(t, 0, r));
  return out;
}

TEST(LeadingZeros, DropsLeadingNullsFromACopy) {
  const Cell N;
  // The cut follows time, not row position: with stamps 5, 2, 4, 1 and values 1, 2, NULL, NULL the
  // earliest value is at 2, so only stamp 1 goes.
  const std::vector<Case> cases = {
      {"nulls before the first value in time order", {3, 1, 2}, {5.0, N, N}, false, {"3"}},
      {"a later NULL stays for the caller's check", {1, 2, 3}, {5.0, N, 7.0}, true, {"1", "2", "3"}},
      {"no value at all keeps the last time stamp", {2, 1, 3}, {N, N, N}, false, {"3"}},
      {"a NULL time stamp is dropped with the leading rows", {1, N, 2, 3}, {N, N, 5.0, N}, false, {"2", "3"}},
      {"a series that starts with a value keeps NULL time stamps",
       {N, 2, 1},
       {4.0, N, 6.0},
       true,
       {"<null>", "2", "1"}},
      {"unsorted rows keep their order in the copy", {5, 2, 4, 1}, {1.0, 2.0, N, N}, false, {"5", "2", "4"}},
  };
  for (const Case& c : cases) {
    TableHandle data = makeTable("DATA", {Col{"ID", 73, c.stamps}, Col{"Y", 100, c.values}});
    // Must be taken before the call, since the result may be this very table.
    const std::vector<std::string> before = stampsOf(data.get());
    qtk::smartptr_handle<KoltCommonObjects::InternalTable> out = ZFN_KIB::removeLeadingZeros(data.get());
    ASSERT_TRUE(out) << c.what;
    // Compares addresses, so an equal copy would fail a case marked unchanged.
    EXPECT_EQ(out.get() == data.get(), c.unchanged) << c.what;
    EXPECT_EQ(stampsOf(out.get()), c.stamps2) << c.what;
    EXPECT_EQ(out->getColumnCount(), 2u) << c.what;
    EXPECT_EQ(stampsOf(data.get()), before) << c.what << ": the caller's table changed";
  }
}

TEST(LeadingZeros, TableWithoutValueColumnComesBackAsItIs) {
  TableHandle data = makeTable("DATA", {Col{"ID", 73, {1, 2}}});
  EXPECT_EQ(ZFN_KIB::removeLeadingZeros(data.get()).get(), data.get());
}

}  // namespace leading_zeros_test

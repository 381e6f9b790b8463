// Data duplicator: job shares, column and row layouts, range checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <zfnhost/TestHooks.h>

#include "../support/JobCapture.h"
#include "ErrorOf.h"
#include "services/DataAdaptor.h"
#include "ServiceTestTables.h"
#include "services/kibDefines.h"

namespace duplicator_test {

using namespace kibtest;
using ZFN_KIB::DataDuplicator;
using ZFN_KIB::DupShare;

namespace {
std::vector<std::pair<unsigned, unsigned>> sharesOf(std::uint32_t rows, int m) {
  std::vector<std::pair<unsigned, unsigned>> out;
  for (const DupShare& s : ZFN_KIB::duplicatorShares(rows, m)) out.emplace_back(s.first, s.last);
  return out;
}
TableHandle numbers(std::uint32_t rows, int columns) {
  std::vector<Col> cols;
  for (int c = 0; c < columns; ++c) {
    Col col{"C" + std::to_string(c), c == 0 ? 73 : 100, {}};
    for (std::uint32_t r = 0; r < rows; ++r) {
      if (c == 0)
        col.cells.push_back(static_cast<int>(r));
      else
        col.cells.push_back(r * 10.0 + c);
    }
    cols.push_back(col);
  }
  return makeTable("NUM", cols);
}
}  // namespace

TEST(Duplicator, Shares) {
  using V = std::vector<std::pair<unsigned, unsigned>>;
  EXPECT_EQ(sharesOf(1000, 3), (V{{0, 333}, {334, 666}, {667, 999}}));
  EXPECT_EQ(sharesOf(99, 8), (V{{0, 98}}));
  EXPECT_EQ(sharesOf(10, 16), (V{{0, 9}}));
  EXPECT_EQ(sharesOf(500, 1), (V{{0, 499}}));
  EXPECT_EQ(sharesOf(101, 2), (V{{0, 50}, {51, 100}}));
  // a table without rows: one share that copies nothing
  const auto none = ZFN_KIB::duplicatorShares(0, 4);
  ASSERT_EQ(none.size(), 1u);
  EXPECT_TRUE(none[0].none);
}

TEST(Duplicator, ColumnLayoutAndRangeChecks) {
  auto t = numbers(5, 2);
  DataDuplicator<double, 0> dup(*t, ZFN_KIB::getGlobalKIBAllocator());
  const double* p = dup.duplicate(2, 3, 0);  // column 2 only
  ASSERT_EQ(dup.data().size(), 5u);
  for (int r = 0; r < 5; ++r) EXPECT_EQ(p[r], r * 10.0 + 1);
  p = dup.duplicate(1, 2, 1);  // one zero block, then column 1
  ASSERT_EQ(dup.data().size(), 10u);
  for (int r = 0; r < 5; ++r) {
    EXPECT_EQ(p[r], 0.0);
    EXPECT_EQ(p[5 + r], static_cast<double>(r));
  }
  EXPECT_EQ(errorOf([&] { dup.duplicate(1, 1, 0); }), 73001060);
  EXPECT_EQ(errorOf([&] { dup.duplicate(1, 4, 0); }), 73001060);  // end = columns + 2
  EXPECT_EQ(errorOf([&] { dup.duplicate(0, 2, 0); }), 73001060);  // begin 0 is refused
}

TEST(Duplicator, LargeTableEqualsSingleJob) {
  auto t = numbers(1000, 4);
  DataDuplicator<double, 0> dup(*t, ZFN_KIB::getGlobalKIBAllocator());
  const double* p = dup.duplicate(1, 5, 0);
  for (std::uint32_t c = 0; c < 4; ++c)
    for (std::uint32_t r = 0; r < 1000; ++r) ASSERT_EQ(p[c * 1000 + r], c == 0 ? r : r * 10.0 + c);
}

// The copy jobs in the parallel context: one for a table below 100 rows
// (one without rows too) or on one core (a lone job is a job), else one per
// worker with the first rows mod workers shares one row longer; details name
// the columns and the offset.
TEST(Duplicator, CopyJobsAndTheirDetails) {
  struct Case {
    unsigned cores;
    std::uint32_t rows;
    std::size_t jobs;
  };
  for (const Case& c : {Case{4, 99, 1}, Case{4, 1000, 3}, Case{1, 1000, 1}, Case{4, 0, 1}}) {
    SCOPED_TRACE(std::to_string(c.cores) + " cores, " + std::to_string(c.rows) + " rows");
    zfnhost::test::setCoreHint(c.cores);  // 4 cores: 3 workers
    auto t = numbers(c.rows, 3);
    DataDuplicator<double, 0> cols(*t, ZFN_KIB::getGlobalKIBAllocator());
    const double* p = nullptr;
    const auto colJobs = zfntest::jobsOf([&] { p = cols.duplicate(2, 4, 1); });
    ASSERT_EQ(colJobs.size(), c.jobs);
    ASSERT_EQ(cols.data().size(), 3u * c.rows);
    for (const auto& j : colJobs)
      EXPECT_EQ(j.context + "|" + j.method + "|" + j.details,
                "KoltUtils::Parallel|ColDupJob|Begin Index: 2End Index: 3Head Offset: 1");
    for (std::uint32_t r = 0; r < c.rows; ++r) {
      ASSERT_EQ(p[r], 0.0);
      ASSERT_EQ(p[c.rows + r], r * 10.0 + 1);
      ASSERT_EQ(p[2 * c.rows + r], r * 10.0 + 2);
    }
    if (c.rows == 0) continue;  // the row-wise copy takes at least one row
    DataDuplicator<double, 1> rows(*t, ZFN_KIB::getGlobalKIBAllocator());
    const auto rowJobs = zfntest::jobsOf([&] { rows.duplicate(c.rows, 1, 0, 1, 3); });
    ASSERT_EQ(rowJobs.size(), c.jobs);
    for (const auto& j : rowJobs)
      EXPECT_EQ(j.context + "|" + j.method + "|" + j.details,
                "KoltUtils::Parallel|RowDupJob|Begin Index: 1Head Offset: 0");
  }
  zfnhost::test::reloadEnvironment();
}

TEST(Duplicator, RowLayout) {
  auto t = numbers(150, 3);
  DataDuplicator<double, 1> dup(*t, ZFN_KIB::getGlobalKIBAllocator());
  const double* p = dup.duplicate(150, 1, 0, 1, 3);
  for (std::uint32_t r = 0; r < 150; ++r) {
    ASSERT_EQ(p[r * 2], r * 10.0 + 1);
    ASSERT_EQ(p[r * 2 + 1], r * 10.0 + 2);
  }
  EXPECT_EQ(errorOf([&] { dup.duplicate(151, 1, 0, 1, 3); }), 73001060);
  EXPECT_EQ(errorOf([&] { dup.duplicate(0, 1, 0, 1, 3); }), 73001060);
  EXPECT_EQ(errorOf([&] { dup.duplicate(10, 0, 0, 1, 3); }), 73001060);
}

}  // namespace duplicator_test

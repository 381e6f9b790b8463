// Read-only views: mappings of rows and columns, typed and bulk reads.
#include <gtest/gtest.h>

#include "services/DataTableView.h"
#include "ServiceTestTables.h"

namespace view_test {

using namespace kibtest;
using namespace ZFN_KIB::Utility;

TEST(View, AdaptViewReadsAndRefusesColumnsOutside) {
  auto t = makeTable("T", {{"A", 73, {1, 2, {}}}, {"B", 100, {0.5, 1.5, 2.5}}, {"C", 83, {std::string("x")}}});
  DataTableAdaptView v(t.get());
  EXPECT_EQ(v.size(), 3u);
  EXPECT_EQ(v.getNumColumns(), 3u);
  std::int32_t i = -1;
  EXPECT_FALSE(v.get(3, 0, i));
  EXPECT_TRUE(v.get(0, 1, i));
  EXPECT_EQ(i, 2);
  i = 99;
  EXPECT_FALSE(v.get(0, 2, i));  // NULL: not written
  EXPECT_EQ(i, 99);
  qtk::string s;
  EXPECT_TRUE(v.get(2, 0, s));
  EXPECT_EQ(s, std::string("x"));
  EXPECT_EQ(v.getColumnName(1), std::string("B"));
}

TEST(View, ColumnFilterBothModes) {
  auto t = makeTable("T", {{"C0", 73, {0}}, {"C1", 73, {1}}, {"C2", 73, {2}}, {"C3", 73, {3}}, {"C4", 73, {4}}});
  DataTableAdaptView base(t.get());
  DataTableColFilterView keep(&base, 1, 3, 0), drop(&base, 1, 3, 1);
  ASSERT_EQ(keep.getNumColumns(), 2u);
  EXPECT_EQ(keep.tableColIndex(0), 1u);
  EXPECT_EQ(keep.tableColIndex(1), 2u);
  ASSERT_EQ(drop.getNumColumns(), 3u);
  EXPECT_EQ(drop.tableColIndex(0), 0u);
  EXPECT_EQ(drop.tableColIndex(1), 3u);
  EXPECT_EQ(drop.tableColIndex(2), 4u);
}

TEST(View, RowMappingOverFilter) {
  auto t = makeTable("T", {{"A", 73, {10, 11, 12, 13, 14}}, {"B", 100, {0.0, 0.1, 0.2, 0.3, 0.4}}});
  DataTableAdaptView base(t.get());
  DataTableRowMappingView rows(&base, {4, 4, 0});
  DataTableColFilterView cols(&rows, 1, 2, 0);
  EXPECT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows.tableRowIndex(1), 4u);
  double d = 0;
  EXPECT_TRUE(cols.get(0, 1, d));
  EXPECT_DOUBLE_EQ(d, 0.4);
  EXPECT_TRUE(cols.get(0, 2, d));
  EXPECT_DOUBLE_EQ(d, 0.0);
}

TEST(View, BulkReadAndTypeCodes) {
  auto t = makeTable("T", {{"A", 73, {1, {}, 3}}, {"F", 240, {}, 0}, {"W", 241, {}, 2}});
  DataTableAdaptView v(t.get());
  std::int32_t buf[3] = {};
  KoltUtils::BitVector nulls;
  ASSERT_TRUE(v.getNative(0, 0, 3, buf, 4, nulls));
  EXPECT_EQ(buf[0], 1);
  EXPECT_EQ(buf[2], 3);
  EXPECT_TRUE(nulls.test(1));
  EXPECT_FALSE(nulls.test(0));
  EXPECT_EQ(v.getColumnValueType(0), 73);
  EXPECT_EQ(v.getColumnValueType(1), 66);
  EXPECT_EQ(v.getColumnValueType(2), 66);
}

}  // namespace view_test

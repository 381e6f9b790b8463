// Tables: columns, shape, stable sorts, splits, row removal, counts.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <thread>
#include <vector>

#include "KoltCommonObjects/InternalTable.h"
#include "qtk/containers.h"
#include "qtk/smartptr_handle.h"
#include "zfnhost/TestHooks.h"

namespace table_test {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;
using KoltCommonObjects::InternalTableBase;
using KoltCommonObjects::SortKey;
using KoltTypes::TypeDefinition;

namespace {

using TableHandle = qtk::smartptr_handle<InternalTable>;

// Takes over the reference that create(), clone() or sort() hands back, without adding one, so the
// handle's own release destroys the table. reset_() does add a reference, as HandlesAcrossThreads
// shows, and would leave every table here with one too many.
TableHandle adopt(InternalTable* t) {
  TableHandle h;
  h.adopt(t);
  return h;
}

// A table (KEY int, NAME text, VAL double) from rows; a null NAME is NULL.
TableHandle makeTable(const std::vector<std::tuple<int, const char*, double>>& rows) {
  TableHandle t = adopt(InternalTable::create("DATA"));
  t->addColumnNoAddRef(ColumnBase::create("KEY", TypeDefinition(73)));
  t->addColumnNoAddRef(ColumnBase::create("NAME", TypeDefinition(83)));
  t->addColumnNoAddRef(ColumnBase::create("VAL", TypeDefinition(100)));
  // Writing a row past the end grows the column, so no resize is needed. Each row writes all three
  // columns, NULLs included, which keeps their lengths equal. An empty list gives a table with
  // three columns and no rows.
  for (std::size_t r = 0; r < rows.size(); ++r) {
    t->getColumn(0)->set(r, std::get<0>(rows[r]));
    if (std::get<1>(rows[r]))
      t->getColumn(1)->set(r, std::get<1>(rows[r]));
    else
      t->getColumn(1)->setNull(r);
    t->getColumn(2)->set(r, std::get<2>(rows[r]));
  }
  return t;
}

std::vector<std::string> column(const InternalTable& t, std::size_t c) {
  std::vector<std::string> out;
  for (std::uint64_t r = 0; r < t.size64(); ++r) {
    std::string s;
    out.push_back(t.getColumn(c)->get(r, s) ? s : "NULL");
  }
  return out;
}

TEST(TableShape, ColumnsAndRows) {
  TableHandle t = adopt(InternalTable::create("T"));
  EXPECT_EQ("T", std::string_view(t->getName()));
  EXPECT_TRUE(t->empty());
  ColumnBase* a = ColumnBase::create("A", TypeDefinition(73));
  ColumnBase* b = ColumnBase::create("B", TypeDefinition(100));
  // addColumn() adds the table's own reference to the one from create(), hence 2, and the caller
  // must still release its own. addColumnNoAddRef() below takes over the caller's reference, so b
  // gets no release here.
  t->addColumn(a);
  EXPECT_EQ(2, a->getReferenceCount());
  a->release();
  t->addColumnNoAddRef(b);
  ColumnBase* id = ColumnBase::create("__KIB__TEMP_ID_COL", TypeDefinition(73));
  // The insertion takes its own reference too, so id stays usable after the release, held by the
  // table alone. The order is now id, A, B.
  EXPECT_TRUE(t->insertColumn(0, id));
  id->release();
  // Position 9 lies beyond the three columns, so the insertion is refused and the count stays 3.
  EXPECT_FALSE(t->insertColumn(9, id));
  ASSERT_EQ(3u, t->getColumnCount());
  EXPECT_EQ(id, t->getColumn(0));
  EXPECT_EQ(1u, t->findColumnIndex("A"));
  EXPECT_EQ(InternalTableBase::npos, t->findColumnIndex("a"));  // names compare exactly
  EXPECT_EQ(b, t->findColumn("B", true));
  EXPECT_EQ(nullptr, t->findColumn("C", true));
  // Turns id, A, B into B, A, id. The later removeColumn(2) therefore drops id, and a and b stay
  // valid.
  EXPECT_TRUE(t->swapColumns(0, 2));
  EXPECT_EQ(b, t->getColumn(0));
  EXPECT_FALSE(t->swapColumns(0, 3));

  // Only A is written. Index 4 makes it 5 rows long while the other two columns are still empty,
  // and resize(8) then brings all three to the same length.
  a->set(4, 1);  // row count is the longest column
  EXPECT_EQ(5u, t->size());
  EXPECT_EQ(5u, t->size64());
  t->resize(8);
  for (ColumnBase* c : t->getColumns()) EXPECT_EQ(8u, c->size());
  // B was never written, so the rows that resize() added to it must read as NULL.
  EXPECT_FALSE(b->isValid(7));
  t->clear();
  EXPECT_EQ(0u, t->size());
  EXPECT_EQ(3u, t->getColumnCount());
  EXPECT_TRUE(t->removeColumn(2));
  EXPECT_FALSE(t->removeColumn(5));
  EXPECT_EQ(2u, t->getColumnCount());
}

TEST(TableShape, SharedColumnsAndClone) {
  TableHandle src = makeTable({{1, "a", 1.0}, {2, "b", 2.0}});
  // A table built from existing columns adds a reference to each. Column 2 then counts 2, one for
  // DATA and one for VIEW; VIEW2 holds column 0 and does not enter into it.
  TableHandle shared = adopt(InternalTable::create("VIEW", {src->getColumn(2)}));
  TableHandle shared2 = adopt(InternalTable::create("VIEW2", qtk::vector<ColumnBase*>{src->getColumn(0)}));
  EXPECT_EQ(src->getColumn(0), shared2->getColumn(0));
  EXPECT_EQ(2, src->getColumn(2)->getReferenceCount());
  shared->getColumn(0)->set(0, 9.0);  // shared, not copied
  double v;
  ASSERT_TRUE(src->getColumn(2)->get(0, v));
  EXPECT_EQ(9.0, v);

  TableHandle copy = adopt(src->clone());
  EXPECT_EQ("DATA", std::string_view(copy->getName()));
  // Both a changed cell and a changed row count in the clone must leave the source alone. Checking
  // only one of them would miss columns that are still shared.
  copy->getColumn(1)->set(1, "changed");
  copy->resize(5);
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), column(*src, 1));
  EXPECT_EQ(2u, src->size());
  // The source's KEY column is also held by VIEW2. A count of 1 here shows that the clone has a
  // column of its own.
  EXPECT_EQ(1, copy->getColumn(0)->getReferenceCount());
}

TEST(TableSort, StableSingleKeyWithNullsAndNaN) {
  TableHandle t = makeTable(
      {{2, "b", 1.0}, {1, nullptr, std::nan("")}, {2, "a", -1.0}, {1, "b", 5.0}, {2, "B", 0.0}, {1, "ab", -3.0}});
  // Ascending by KEY: equal keys keep their row order.
  TableHandle s = adopt(t->sort(0, true));
  ASSERT_TRUE(s);
  // KEY 1 stands in rows 1, 3 and 5, giving NULL, b, ab; KEY 2 stands in rows 0, 2 and 4, giving
  // b, a, B.
  EXPECT_EQ((std::vector<std::string>{"NULL", "b", "ab", "b", "a", "B"}), column(*s, 1));
  // Descending by KEY: still stable.
  s = adopt(t->sort("KEY", false));
  // Reversing the ascending result would give B, a, b for KEY 2. Descending order must turn the
  // comparison around, not the finished list.
  EXPECT_EQ((std::vector<std::string>{"b", "a", "B", "NULL", "b", "ab"}), column(*s, 1));
  // Text by unsigned bytes, a proper prefix first, NULL last ascending / first descending.
  s = adopt(t->sort(1, true));
  EXPECT_EQ((std::vector<std::string>{"B", "a", "ab", "b", "b", "NULL"}), column(*s, 1));
  // The two "b" rows are told apart by KEY: row 0 has 2 and row 3 has 1. They must appear as 2, 1
  // here and also in the descending sort below, since ties keep row order in both directions.
  EXPECT_EQ((std::vector<std::string>{"2", "2", "1", "2", "1", "1"}), column(*s, 0));
  s = adopt(t->sort(1, false));
  EXPECT_EQ((std::vector<std::string>{"NULL", "b", "b", "ab", "a", "B"}), column(*s, 1));
  EXPECT_EQ((std::vector<std::string>{"1", "2", "1", "1", "2", "2"}), column(*s, 0));
  // Doubles numerically, NaN after all numbers.
  s = adopt(t->sort(2, true));
  // NaN compares false with every number, so a bare less-than would not give a consistent order.
  // It needs a fixed place of its own.
  EXPECT_EQ((std::vector<std::string>{"-3", "-1", "0", "1", "5", "nan"}), column(*s, 2));
  // The table itself is unchanged; a bad column gives null.
  EXPECT_EQ((std::vector<std::string>{"2", "1", "2", "1", "2", "1"}), column(*t, 0));
  EXPECT_EQ(nullptr, t->sort(7, true));
  EXPECT_EQ(nullptr, t->sort("NOPE", true));
}

TEST(TableSort, MultiKeyAndInPlace) {
  // Survival style: time ascending, then status descending.
  TableHandle t = makeTable({{5, "r0", 1}, {3, "r1", 0}, {5, "r2", 0}, {3, "r3", 1}, {5, "r4", 1}, {3, "r5", 0}});
  TableHandle s = adopt(t->sort(std::vector<SortKey>{{0, true}, {2, false}}));
  // KEY 3 holds r1, r3, r5 with VAL 0, 1, 0, so r3 comes first and r1, r5 keep their order. KEY 5
  // gives r0, r4, r2 in the same way.
  EXPECT_EQ((std::vector<std::string>{"r3", "r1", "r5", "r0", "r4", "r2"}), column(*s, 1));
  // Column 3 is one past the last. A single bad key refuses the whole sort, even though the first
  // key is valid.
  EXPECT_EQ(nullptr, t->sort(std::vector<SortKey>{{0, true}, {3, true}}));
  TableHandle s2 = adopt(t->sort(qtk::vector<qtk::pair<unsigned, bool>>{{0u, true}, {2u, false}}));
  EXPECT_EQ(column(*s, 1), column(*s2, 1));
  ASSERT_TRUE(t->sortInplace({{2, true}, {0, false}}));
  // VAL 0 holds r1, r2, r5 with KEY 3, 5, 3, so descending KEY puts r2 first. VAL 1 gives r0, r4
  // with KEY 5 before r3 with KEY 3.
  EXPECT_EQ((std::vector<std::string>{"r2", "r1", "r5", "r0", "r4", "r3"}), column(*t, 1));
  EXPECT_FALSE(t->sortInplace({{9, true}}));
}

TEST(TableSort, IntegerGroupIdsSortNumerically) {
  // Group ids 2 and 10: numeric order in an integer column, byte order as texts.
  TableHandle t = makeTable({{10, "10", 0}, {2, "2", 0}});
  TableHandle byInt = adopt(t->sort(0, true));
  EXPECT_EQ((std::vector<std::string>{"2", "10"}), column(*byInt, 0));
  // As text, "10" comes before "2" because the first byte already decides: '1' is lower than '2'.
  TableHandle byText = adopt(t->sort(1, true));
  EXPECT_EQ((std::vector<std::string>{"10", "2"}), column(*byText, 1));
}

TEST(TableSplit, PartsKeepRowOrder) {
  TableHandle t = makeTable({{0, "a", 0}, {1, "b", 1}, {2, "c", 2}, {3, "d", 3}, {4, "e", 4}});
  std::vector<InternalTable*> parts;
  // Entry r names the part that row r goes to: rows 1 and 3 go to part 0, rows 0, 2 and 4 to part
  // 2. Part 1 gets no row but is still created with all its columns, so a part number can always
  // be used as an index.
  ASSERT_TRUE(t->split(3, std::vector<unsigned>{2, 0, 2, 0, 2}, parts, true));
  ASSERT_EQ(3u, parts.size());
  EXPECT_EQ((std::vector<std::string>{"b", "d"}), column(*parts[0], 1));
  EXPECT_EQ(0u, parts[1]->size());
  EXPECT_EQ(3u, parts[1]->getColumnCount());
  EXPECT_EQ((std::vector<std::string>{"a", "c", "e"}), column(*parts[2], 1));
  // Raw pointers carry one reference each that belongs to the caller, so each part has to be
  // released here.
  for (InternalTable* p : parts) {
    EXPECT_EQ(1, p->getReferenceCount());
    p->release();
  }
  // Into handles, from a host vector; bad input refused without output.
  qtk::vector<qtk::smartptr_handle<InternalTableBase>> handles;
  ASSERT_TRUE(t->split(2, qtk::vector<int>{1, 1, 0, 0, 1}, handles, true));
  ASSERT_EQ(2u, handles.size());
  EXPECT_EQ(1, handles[0]->getReferenceCount());
  EXPECT_EQ(2u, handles[0]->size());
  std::vector<InternalTable*> none;
  // Three refusals: part number 2 with only parts 0 and 1, two entries for five rows, and a
  // negative part number.
  EXPECT_FALSE(t->split(2, std::vector<int>{0, 1, 2, 0, 0}, none, true));
  EXPECT_FALSE(t->split(2, std::vector<int>{0, 1}, none, true));
  EXPECT_FALSE(t->split(2, std::vector<int>{0, -1, 0, 0, 0}, none, true));
  EXPECT_TRUE(none.empty());
}

TEST(TableSort, NumberKeysAgreeWithTheComparisonSort) {
  // One key over a number column takes the keys once; a second key that is
  // the same in every row leaves the order unchanged and goes the general
  // way: both orders must agree, NULL, NaN, ties and both directions included.
  std::uint32_t seed = 7;
  // The fixed seed repeats the same data in every run, and the unsigned arithmetic wraps at 32
  // bits by definition. The low bits of such a generator repeat after short periods, so the caller
  // shifts 8 of them away.
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (int code : {73, 100, 240}) {
    TableHandle t = adopt(InternalTable::create("DATA"));
    t->addColumnNoAddRef(ColumnBase::create("K", TypeDefinition(code)));
    t->addColumnNoAddRef(ColumnBase::create("SAME", TypeDefinition(73)));
    const std::uint64_t n = 3000;
    for (std::uint64_t r = 0; r < n; ++r) {
      // Taking u modulo 50 leaves 50 distinct values for 3000 rows, so ties are plentiful and an
      // unstable order would show. The cast to a signed type comes before subtracting 20, since 0
      // - 20 would wrap in unsigned arithmetic.
      const std::uint32_t u = next() >> 8;
      if (u % 13 == 0)
        t->getColumn(0)->setNull(r);
      else if (code == 100 && u % 17 == 0)
        t->getColumn(0)->set(r, std::nan(""));
      else if (code == 100)
        t->getColumn(0)->set(r, static_cast<double>(u % 50) - 20.5);
      else
        t->getColumn(0)->set(r, static_cast<std::int32_t>(u % 50) - 20);
      t->getColumn(1)->set(r, 1);
    }
    for (bool ascending : {true, false}) {
      const std::vector<std::uint32_t> fast = t->sortedRows({{0, ascending}});
      // SAME is 1 in every row, so this key never decides and its direction does not matter.
      const std::vector<std::uint32_t> general = t->sortedRows({{0, ascending}, {1, true}});
      ASSERT_EQ(n, fast.size());
      EXPECT_EQ(general, fast) << "type " << code << (ascending ? " ascending" : " descending");
    }
  }
}

TEST(TableSplit, SelectRowsInTheirListedOrder) {
  TableHandle t = makeTable({{0, "a", 0}, {1, nullptr, 1}, {2, "c", 2}, {3, "d", 3}});
  const std::uint32_t rows[] = {3, 1, 1, 7};
  // The last argument is the first column to take, so KEY is left out and NAME becomes column 0.
  // Row 1 is listed twice and appears twice; row 7 does not exist and gives a row of NULLs.
  TableHandle part = adopt(t->selectRows(rows, 4, 1));
  EXPECT_EQ("DATA", std::string_view(part->getName()));
  ASSERT_EQ(2u, part->getColumnCount());
  EXPECT_EQ((std::vector<std::string>{"d", "NULL", "NULL", "NULL"}), column(*part, 0));
  // VAL separates the two kinds of NULL above: row 1 exists and only lacks a name, while row 7 has
  // no value at all.
  EXPECT_EQ((std::vector<std::string>{"3", "1", "1", "NULL"}), column(*part, 1));
  TableHandle none = adopt(t->selectRows(rows, 0));
  EXPECT_EQ(3u, none->getColumnCount());
  EXPECT_EQ(0u, none->size());
}

TEST(TableRows, RemoveRowsByBits) {
  TableHandle t = makeTable({{0, "a", 0}, {1, "b", 1}, {2, nullptr, 2}, {3, "d", 3}, {4, "e", 4}});
  // Four bits cover rows 0 to 3, so row 4 has no bit and must stay.
  KoltUtils::BitVector remove(4);  // bits past the vector keep their rows
  remove.set(0);
  remove.set(2);
  t->removeRows(remove);
  EXPECT_EQ(3u, t->size());
  EXPECT_EQ((std::vector<std::string>{"b", "d", "e"}), column(*t, 1));
  EXPECT_EQ((std::vector<std::string>{"1", "3", "4"}), column(*t, 0));
  // The only NULL name was in row 2, which is gone, so the column must no longer report NULLs.
  EXPECT_FALSE(t->getColumn(1)->hasNulls());
}

TEST(TableReferences, HandlesAcrossThreads) {
  // The reference from create() is held throughout, so the threads never bring the count to zero
  // and destroy the table under each other.
  InternalTable* t = InternalTable::create("COUNTED");
  ColumnBase* c = ColumnBase::create("C", TypeDefinition(73));
  t->addColumnNoAddRef(c);
  c->addReference();  // keep the column past the table
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([t] {
      for (int k = 0; k < 20000; ++k) {
        TableHandle h;
        // Each round adds two references, one here and one by the copy, and drops both: h2 at its
        // reset, h at the end of the block. A lost update among the 80000 rounds would leave a
        // final count other than 1.
        h.reset_(t);
        TableHandle h2(h);
        h2.reset_(nullptr);
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(1, t->getReferenceCount());
  EXPECT_EQ(2, c->getReferenceCount());
  t->releaseImp();  // destroys the table, which drops its column reference
  EXPECT_EQ(1, c->getReferenceCount());
  // The error counter is shared by the whole process, so only its change is compared.
  const auto faults = KoltUtils::RefObj::errorReleaseCount();
  c->release();
  EXPECT_EQ(faults, KoltUtils::RefObj::errorReleaseCount());
}

TEST(TableReferences, ReleaseAtZeroIsReportedNotFreed) {
  struct Probe : KoltUtils::RefCountable_TS {
    Probe() : KoltUtils::RefCountable_TS(false) {}
  };
  Probe p;  // not destroyed at zero (flag false), lives on the stack
  p.addReference();
  // Brings the count from 1 back to 0, which is a regular release. Only the second call below may
  // raise the error counter.
  p.releaseImp();
  const auto before = KoltUtils::RefObj::errorReleaseCount();
  p.releaseImp();  // already 0: reported, nothing freed
  EXPECT_EQ(before + 1, KoltUtils::RefObj::errorReleaseCount());
  EXPECT_EQ(0, p.getReferenceCount());
}

TEST(TablePrint, PrintsToStandardOutput) {
  TableHandle t = makeTable({{1, "x", 0.5}, {2, nullptr, 2}});
  std::ostringstream out;
  qtk::setStandardOutput(&out);
  KoltCommonObjects::printItab(*t);
  // Must come before out is destroyed, or standard output would keep pointing to a dead stream.
  qtk::setStandardOutput(nullptr);
  EXPECT_EQ("KEY\tNAME\tVAL\n1\tx\t0.5\n2\t?\t2\n", out.str());
  EXPECT_EQ(0, KoltUtils::compareCESU8("abc", "abc", true));
  EXPECT_LT(KoltUtils::compareCESU8("ab", "abc", true), 0);
  // The first byte 0xC3 is 195, above 'z' with 122. Compared as signed char it would be negative
  // and sort first.
  EXPECT_GT(KoltUtils::compareCESU8("\xc3\xa4", "z", true), 0);
}

TEST(TablePrint, PrintsToAGivenStream) {
  TableHandle t = makeTable({{1, "x", 0.5}});
  std::ostringstream out, console;
  // The console stream is installed only to show that printing to a given stream leaves standard
  // output empty.
  qtk::setStandardOutput(&console);
  KoltCommonObjects::printItab(*t, out);
  qtk::setStandardOutput(nullptr);
  EXPECT_EQ("KEY\tNAME\tVAL\n1\tx\t0.5\n", out.str());
  EXPECT_EQ("", console.str());
}

TEST(TableBulkWrites, TheTestHookFailsTheNextWrites) {
  TableHandle t = makeTable({{1, "x", 0.5}, {2, "y", 1.5}});
  KoltCommonObjects::ColumnBase* val = t->getColumn(2);
  const double in[2] = {7.0, 8.0};
  // The argument is the number of writes to fail: the next setNative() is refused and the one
  // after it succeeds.
  zfnhost::test::failBulkWrites(1);
  EXPECT_FALSE(val->setNative(0, 2, in, sizeof(double)));
  double v = 0;
  ASSERT_TRUE(val->get(0, v));
  EXPECT_EQ(0.5, v);  // a refused write changes nothing
  EXPECT_TRUE(val->setNative(0, 2, in, sizeof(double)));
  ASSERT_TRUE(val->get(1, v));
  EXPECT_EQ(8.0, v);
  zfnhost::test::failBulkWrites(5);
  // Clears the five pending failures, which would otherwise also reach tests that run later in
  // this process.
  zfnhost::test::failBulkWrites(0);  // withdrawn
  EXPECT_TRUE(val->setNative(0, 1, in, sizeof(double)));
}

}  // namespace

}  // namespace table_test

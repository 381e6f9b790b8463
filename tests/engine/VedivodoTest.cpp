// The relational table store: cells, rows, tables in blocks, views, the store
// as change manager, checked access, helpers, statistics, checks with left
// joins (against pandas merge) and raw remapping.
#include <gtest/gtest.h>

#include <functional>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "SessionTestScope.h"
#include "vedivodo/rm_checkedaccess.h"
#include "vedivodo/rm_checker.h"
#include "vedivodo/rm_helper.h"

namespace vedivodo_test {

using namespace RM;
using CORE::CoreString;

namespace {

// scope is declared before rm and is therefore built first, so current() is called with the
// session in place. Keep this order.
struct StoreFixture : ::testing::Test {
  SessionTestScope scope{L"store"};
  VedivodO& rm = VedivodO::current();

  // The source file of the captured message holding `text` and whether it names a line ("" when none holds it).
  static std::string sourceOf(MessageCapture& capture, const std::string& text) {
    std::lock_guard<std::mutex> g(capture.lock);
    // The first entry that holds the text decides. An entry without a line gets an addition to its
    // file name, so that a comparison with the bare name fails.
    for (const auto& e : capture.entries)
      if (e.text.find(text) != std::string::npos) return e.line > 0 ? e.file : e.file + " without a line";
    return "";
  }
  static RowStructure structure(std::initializer_list<std::pair<const wchar_t*, FIELD_TYPE>> columns) {
    RowStructure s;
    for (const auto& [name, type] : columns) s.addColumn(Column(name, type));
    return s;
  }
  // Builds a table with the one INT column A. createTable hands back an existing table of the same
  // name, so values for a taken name would be added to its rows.
  Table& intTable(const wchar_t* name, std::initializer_list<CoreInt> values) {
    Table& t = rm.createTable(name, structure({{L"A", INT}}), 10);
    for (CoreInt v : values) t.addRow().set(0, v);
    return t;
  }
  static std::vector<CoreInt> column0(const Table& t) {
    std::vector<CoreInt> v;
    for (CoreSizeType i = 0; i < t.getNbOfRows(); ++i) v.push_back(t.getRow(i).getInt(0));
    return v;
  }
};

// Counts the change notices of a table.
struct Counter : CORE::ObserverWithPointers {
  int notices = 0;
  // Counts calls only, whichever table they come from.
  void update(const CORE::Observable*) override { ++notices; }
};

// The store fixtures as written by data/gen_store_fixtures.py.
struct Fixtures {
  // Each entry holds the row positions in ORDERS, ITEMS and PARTS, with -1 where the left join
  // found no partner.
  std::vector<std::vector<long long>> joins;
  // Row positions in table V in the expected order, with and without rows of equal key.
  std::vector<CoreSizeType> view, setView;
};

// Reads tab-separated lines whose first cell names their kind, creates the tables in the store as
// it goes and returns the expected results. A table line has to come before its rows, because the
// rows look their table up by name and use the pointer at once.
Fixtures loadFixtures(VedivodO& rm) {
  Fixtures f;
  std::ifstream in(std::string(ZFN_ENGINE_TEST_DATA) + "/store_fixtures.tsv");
  std::string line;
  std::map<std::string, Table*> tables;
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::stringstream ss(line);
    std::string cell;
    while (std::getline(ss, cell, '\t')) cells.push_back(cell);
    // Has to come before cells[0] is read, as an empty line yields no cells.
    if (line.empty() || line[0] == '#') continue;
    if (cells[0] == "table") {
      RowStructure s;
      std::stringstream cs(cells[2]);
      std::string c;
      while (std::getline(cs, c, ',')) {
        // A column is written as name:type, so A:INT gives the name A and the type INT. A type
        // other than INT and REAL becomes STRING.
        const std::string name = c.substr(0, c.find(':')), type = c.substr(c.find(':') + 1);
        s.addColumn(Column(CoreString(name.begin(), name.end()), type == "INT" ? INT : type == "REAL" ? REAL : STRING));
      }
      tables[cells[1]] = &rm.createTable(CoreString(cells[1].begin(), cells[1].end()), s, 10);
    } else if (cells[0] == "row") {
      Row& row = tables[cells[1]]->addRow();
      // getline gives no cell after a final tab, so a row that ends in an empty text has one cell
      // fewer than its table has columns. The loop therefore runs over the columns and takes a
      // missing cell as the empty text.
      for (std::size_t k = 2; k < line.size() && k - 2 < row.getNbOfColumns(); ++k) {
        const std::string v = k < cells.size() ? cells[k] : std::string();
        // \N stands for null: the cell stays as addRow made it, which keeps null apart from the
        // empty text.
        if (v == "\\N") continue;
        // The first two cells are the kind and the table name, so cell 2 belongs to column 0.
        RMHelper::setFieldValueFromString(CoreString(v.begin(), v.end()), row, k - 2);
      }
    } else if (cells[0] == "join") {
      f.joins.push_back({std::stoll(cells[1]), std::stoll(cells[2]), std::stoll(cells[3])});
    } else {
      // Takes the lines of the remaining kinds: view goes to view, anything else to setView.
      std::stringstream vs(cells[1]);
      CoreSizeType k;
      while (vs >> k) (cells[0] == "view" ? f.view : f.setView).push_back(k);
    }
  }
  return f;
}

// Finds a row by its address, not its values, as two rows may hold the same ones. A null row gives
// the largest value.
CoreSizeType positionOf(const Table& t, const Row* row) {
  if (!row) return ~CoreSizeType(0);
  for (CoreSizeType i = 0; i < t.getNbOfRows(); ++i)
    if (&t.getRow(i) == row) return i;
  // A row that is not in the table gives another value than null does, so a stray pointer cannot
  // pass for an unmatched join row.
  return ~CoreSizeType(0) - 1;
}

}  // namespace

TEST_F(StoreFixture, CellsShareTextsAndByteStrings) {
  Field a, b;
  a.setValue(L"text");
  b.setValue(L"text");
  // Compares the pointers: equal texts are stored once. b must stay readable after a gives up its
  // share.
  EXPECT_EQ(a.s, b.s);
  // A Field does not know its own type, so the caller names the type that was stored.
  a.destruct(STRING);
  EXPECT_STREQ(b.getString(), L"text");
  b.destruct(STRING);
  Field empty, null;
  // The empty text is a value of its own: its pointer is not null, its size is 0, and null sorts
  // before it.
  empty.setValue(L"");
  EXPECT_NE(empty.s, nullptr);
  EXPECT_EQ(empty.getByteSize(STRING), 0u);
  EXPECT_TRUE(null.lessString(empty));
  EXPECT_FALSE(null.lessString(null) || null.greaterString(null));
  const CoreByte bytes[] = {0x0A, 0x1B, 0xFF};
  Field raw(bytes, 3);
  CoreChar hex[8] = L"unset";
  // Three bytes need six digits and a terminator, so 6 characters of room are one too few and the
  // buffer keeps its old text.
  raw.getRawAsHexString(hex, 6);
  EXPECT_STREQ(hex, L"unset");
  raw.getRawAsHexString(hex, 7);
  EXPECT_STREQ(hex, L"0A1BFF");
  // Like the empty text, a byte string of length 0 is not null.
  Field zero(bytes, 0);
  EXPECT_NE(zero.r, nullptr);
  EXPECT_TRUE(zero.lessRaw(raw));
  raw.destruct(RAW);
  zero.destruct(RAW);
  Field x;
  for (const auto& [text, flag] : std::initializer_list<std::pair<const wchar_t*, bool>>{
           {L"x", true}, {L"X", true}, {L"X ", false}, {L"1", false}, {L"", false}}) {
    // The flag is true for a single x in either case and nothing more; a trailing blank or the
    // digit 1 already makes it false.
    x.setValue(text);
    EXPECT_EQ(x.getStringAsBool(), flag) << text;
  }
  x.destruct(STRING);
  std::wostringstream os;
  // 9 is no known type; output writes a marker with the number instead of reading the cell.
  x.output(os, 9);
  EXPECT_EQ(os.str(), L"<ILLEGAL TYPE>9");
  EXPECT_EQ(getLessFunction(INITIAL), nullptr);
  EXPECT_STREQ(Column(L"c", static_cast<FIELD_TYPE>(7)).getTypeAsString(), L"INITIAL");
  Field nan(std::nan(""));
  Field one(1.0);
  // A comparison with NaN is false both ways, so neither value sorts before the other.
  EXPECT_FALSE(nan.lessReal(one) || nan.greaterReal(one));
  // A strict column order.
  EXPECT_FALSE(Column(L"a", INT) < Column(L"a", INT));
  // The type decides before the name, otherwise b could not come before a.
  EXPECT_TRUE(Column(L"b", BOOL) < Column(L"a", INT));
  // A text beyond the pool's limit is stored cut, and that is reported.
  MessageCapture capture(scope.msgMgr());
  Field longText;
  longText.setValue(std::wstring(100005, L'y').c_str());
  EXPECT_EQ(longText.getByteSize(STRING), 100000u);
  EXPECT_TRUE(capture.contains("<RM> text of 100005 characters cut to 100000 characters"));
  longText.destruct(STRING);
}

TEST_F(StoreFixture, RowStructuresAndRows) {
  RowStructure s;
  for (int i = 0; i < 6; ++i) s.addColumn(Column(std::to_wstring(i).c_str(), INT));
  // getIndexOf goes by the column object inside the structure. An equal copy has no index,
  // although hasColumn, which goes by value, finds it.
  for (CoreSizeType p = 0; p < 6; ++p) EXPECT_EQ(s.getIndexOf(s.getColumnAt(p)), p);
  const Column copy = s.getColumnAt(2);
  EXPECT_EQ(s.getIndexOf(copy), CORE::CORESIZETYPE_UNDEFINED);
  EXPECT_TRUE(s.hasColumn(copy));
  Row r(s);
  // A set through such a copy is refused with false, and does not throw.
  EXPECT_FALSE(r.set(copy, CoreInt(1)));
  const RowStructure t = structure({{L"A", INT}, {L"B", STRING}});
  Row a(t), b(t);
  a.set(0, CoreInt(1));
  b.set(0, CoreInt(1));
  b.set(1, L"a");
  // Column A is equal, so B decides: null in a sorts before the text in b.
  EXPECT_TRUE(a < b);
  a.set(1, L"a");
  EXPECT_FALSE(a < b);
  EXPECT_TRUE(a == b);
  // Rows count as equal only when they refer to the same structure object, so a copied structure
  // is enough to tell a and c apart.
  const RowStructure t2 = t;
  Row c(t2);
  EXPECT_FALSE(a == c) << "equal but distinct structures";
  std::wostringstream os;
  os << t;
  EXPECT_EQ(os.str(), L"// A\tB\t\n// INT\tSTRING\t");
  Row nulls(t);
  // Copies cell 1 of nulls into cell 1 of a, so a null replaces the text already there.
  a.set(1, nulls, 1);
  EXPECT_EQ(a.getString(1), nullptr);
  EXPECT_FALSE(a.isEqual(1, L""));
  EXPECT_TRUE(a.isEqual(1, static_cast<const CoreChar*>(nullptr))) << "no text equals no text";
  a.set(1, L"a");
  EXPECT_FALSE(a.isEqual(1, static_cast<const CoreChar*>(nullptr)));
  a.setStringByBool(1, true);
  EXPECT_TRUE(a.getStringAsBool(1));
}

TEST_F(StoreFixture, TablesKeepRowsInBlocksAndNotify) {
  Table& t = rm.createTable(L"T", structure({{L"A", INT}, {L"B", STRING}, {L"C", REAL}}), 0);
  Counter counter;
  t.Attach(&counter);
  t.addRow();
  EXPECT_EQ(counter.notices, 0) << "notification starts switched off";
  t.setNotifyActive(true);
  // Together with the silent row above this makes 101 rows, enough to need a second block.
  for (int i = 1; i < 101; ++i) t.addRow().set(0, CoreInt(i));
  EXPECT_EQ(t.getNbOfRows(), 101u);
  EXPECT_EQ(t.getNbOfBlocks(), 2u);
  // One notice for each addRow; the set that follows gives none.
  EXPECT_EQ(counter.notices, 100);
  // Without columns there are no cells to store, so a row takes no block.
  Table& none = rm.createTable(L"N", RowStructure(), 0);
  none.addRow();
  EXPECT_EQ(none.getNbOfBlocks(), 0u);
  Table& six = intTable(L"six", {0, 1, 2, 3, 4, 5});
  six.setNotifyActive(true);
  Counter sixCounter;
  six.Attach(&sixCounter);
  // The positions may come in any order, and the rows that remain keep theirs.
  six.deleteRows({5, 1, 3});
  EXPECT_EQ(column0(six), (std::vector<CoreInt>{0, 2, 4}));
  EXPECT_TRUE(six.isValid()) << "deleteRows keeps the table valid";
  six.deleteRows({});
  // The three deletions above gave a single notice, the empty list none.
  EXPECT_EQ(sixCounter.notices, 1);
  // 1 counts once and 9 lies past the end and is ignored. Of the rows 0, 2, 4 only the first
  // stays.
  six.deleteRows({1, 1, 2, 9});
  EXPECT_EQ(column0(six), (std::vector<CoreInt>{0})) << "positions are a set";
  Table& three = intTable(L"three", {10, 11, 12});
  // Unlike deleteRows, deleteRow fills the gap with the last row: 10, 11, 12 becomes 12, 11.
  // Positions held from before are no longer valid.
  three.deleteRow(0);
  EXPECT_EQ(column0(three), (std::vector<CoreInt>{12, 11}));
  std::wostringstream os;
  os << intTable(L"P", {1, 2});
  EXPECT_EQ(os.str(), L"// P\n// A\t\n// INT\t\n   1\t\n   2\t\n");
  // The counters are locals and die before the fixture's session scope, so they have to leave the
  // tables first.
  t.Detach(&counter);
  six.Detach(&sixCounter);
}

TEST_F(StoreFixture, RestructuringKeepsValuesAndSharedTexts) {
  Table& t = rm.createTable(L"T", structure({{L"A", INT}, {L"S", STRING}}), 0);
  Row& r = t.addRow();
  r.set(0, CoreInt(5));
  r.set(1, L"shared");
  const RowStructure own(t.getTableStructure());  // a free row must not follow a structure that is replaced
  Row other(own);
  other.set(1, L"shared");
  rm.addColumns(L"T", structure({{L"R", RAW}, {L"Q", STRING}, {L"B", BOOL}}));
  // Both cells still point to the same stored text after the rows were rebuilt.
  EXPECT_EQ(t.getRow(0).getString(1), other.getString(1));
  // Defaults of added columns: a RAW cell gets the one byte 0x30, a STRING cell the empty text.
  EXPECT_EQ(t.getRow(0).getRawSizePair(2).second, 1u);
  EXPECT_EQ(t.getRow(0).getRaw(2)[0], 0x30);
  EXPECT_STREQ(t.getRow(0).getString(3), L"");
  RowStructure changed = structure({{L"A", REAL}, {L"S", STRING}});
  // The defaults row is built on the new structure, so its positions are those of the new columns.
  Row defaults(changed);
  defaults.set(0, 2.5);
  // A value is kept where the new structure has a column of the same name and type. S is kept; A
  // changed from INT to REAL, and its 5 is not converted.
  rm.changeTableStructure(L"T", changed, defaults);
  EXPECT_EQ(t.getRow(0).getReal(0), 2.5) << "a column whose type changed takes the default";
  EXPECT_STREQ(t.getRow(0).getString(1), L"shared");
}

TEST_F(StoreFixture, ViewsMatchAStableMultiKeySort) {
  const Fixtures f = loadFixtures(rm);
  const Table& v = *rm.getTable(L"V");
  // The key sorts by A upwards, then B downwards, then C upwards.
  Key key(v);
  key.addColumn(*v.getColumn(L"A"), Key::ASCENDING);
  key.addColumn(*v.getColumn(L"B"), Key::DESCENDING);
  key.addColumn(*v.getColumn(L"C"), Key::ASCENDING);
  // Turns a view into the table positions of its rows, the form in which the fixtures give the
  // expected order.
  auto order = [](const View& view) {
    std::vector<CoreSizeType> got;
    for (auto it = view.begin(); it != view.end(); ++it) got.push_back(it.getIndexOfRowInTable());
    return got;
  };
  const View& vec = rm.createView(v, key, ViewSorter::DUPLICATES, false, nullptr);
  EXPECT_EQ(vec.containerType(), View::Vec);
  EXPECT_EQ(order(vec), f.view);
  const View& multi = rm.createView(v, key, ViewSorter::DUPLICATES, true, nullptr);
  EXPECT_EQ(order(multi), f.view);
  const View& set = rm.createView(v, key, ViewSorter::NO_DUPLICATES, false, nullptr);
  EXPECT_EQ(order(set), f.setView);
  // The probe holds A = 2, a text for B and null for C; no row of V equals it.
  Row probe(v);
  probe.set(0, CoreInt(2));
  probe.set(1, L"zzz");
  // With false the search also accepts a row that does not equal the probe, here one that shares
  // its A. With true only an equal row counts, and the result is end().
  const auto found = multi.findRow(probe, false);
  ASSERT_NE(found, multi.end());
  EXPECT_EQ(found->getInt(0), 2);
  EXPECT_EQ(multi.findRow(probe, true), multi.end());
}

TEST_F(StoreFixture, RegisteredViewsFollowTheirTable) {
  Table& t = intTable(L"T", {1, 2, 1});
  t.setNotifyActive(true);
  Key key(t);
  key.addColumn(*t.getColumn(L"A"));
  MessageCapture capture(scope.msgMgr());
  View& set = rm.createView(t, key, ViewSorter::NO_DUPLICATES, true, nullptr);
  EXPECT_EQ(set.getNbOfRows(), 2u);
  View& multi = rm.createView(t, key, ViewSorter::DUPLICATES, true, nullptr);
  std::vector<CoreSizeType> positions;
  for (auto it = multi.begin(); it != multi.end(); ++it) positions.push_back(it.getIndexOfRowInTable());
  // The two rows with the value 1 come first, in table order, then the 2 from position 1.
  EXPECT_EQ(positions, (std::vector<CoreSizeType>{0, 2, 1}));
  // The row is added after both views were made. 7 is a new key, so the view without duplicates
  // grows as well, from 2 to 3.
  t.addRow().set(0, CoreInt(7));
  EXPECT_EQ(multi.getNbOfRows(), 4u);
  EXPECT_EQ(set.getNbOfRows(), 3u);
  EXPECT_FALSE(rm.deleteTable(L"T")) << "a table with views stays";
  // A structure change that changes nothing still makes its no-views check
  // first (the release assertion), and the views stay.
  const auto assertions = [&] {
    // Counts the matching entries: the comparison adds 1 or 0 for each.
    std::lock_guard<std::mutex> g(capture.lock);
    std::size_t n = 0;
    for (const auto& e : capture.entries)
      n += e.text.find("Release-Assertion failed: m_Views.find(tableName)==m_Views.end()") != std::string::npos;
    return n;
  };
  const RowStructure same = t.getTableStructure();
  // Four requests that leave the table as it is: no columns to add, none to delete, an unknown
  // name to delete, and the same structure again.
  const std::function<void()> unchanged[] = {
      [&] { rm.addColumns(L"T", RowStructure()); },
      [&] { rm.deleteColumns(L"T", {}); },
      [&] { rm.deleteColumns(L"T", {L"NONE"}); },
      [&] { rm.changeTableStructure(L"T", same, Row(same)); },
  };
  for (std::size_t k = 0; k < std::size(unchanged); ++k) {
    // The count is taken before each call, so each has to add exactly one report of its own.
    const std::size_t before = assertions();
    unchanged[k]();
    EXPECT_EQ(assertions(), before + 1) << k;
    EXPECT_EQ(rm.getNbOfViews(L"T"), 2u) << k;
  }
  // Restructuring a table drops its views (their keys name the old columns).
  rm.addColumns(L"T", structure({{L"B", INT}}));
  EXPECT_EQ(rm.getNbOfViews(L"T"), 0u);
  // Succeeds now, as the views that blocked the deletion above are gone.
  EXPECT_TRUE(rm.deleteTable(L"T"));
  Table& u = intTable(L"U", {3});
  Key k(u);
  CORE::CorePredicate<Row> all;
  // The key has no columns and a predicate is passed. What is thrown is a plain wide text, which a
  // handler for CoreException would not catch, and no view stays registered.
  EXPECT_THROW(rm.createView(u, k, ViewSorter::DUPLICATES, true, &all), const wchar_t*);
  EXPECT_EQ(rm.getNbOfViews(L"U"), 0u);
}

TEST_F(StoreFixture, StoreRefusesWhatWouldBreakIt) {
  Table& a = intTable(L"a", {1});
  intTable(L"b", {2});
  intTable(L"ab", {3});
  // The old content checks that getTableNames replaces the list and does not append to it.
  std::vector<CoreString> names{L"stale"};
  rm.getTableNames(names);
  EXPECT_EQ(names, (std::vector<CoreString>{L"a", L"ab", L"b"}));
  // The structure asked for is ignored when the name is taken; the caller gets the old table with
  // its row.
  EXPECT_EQ(&rm.createTable(L"a", structure({{L"Z", REAL}}), 5), &a) << "an existing table stays as it is";
  EXPECT_EQ(a.getNbOfRows(), 1u);
  EXPECT_EQ(&rm.changeTableName(L"a", L"b"), &a) << "a rename onto a taken name is refused";
  EXPECT_EQ(rm.getTable(L"b")->getRow(0).getInt(0), 2);
  {
    // Both preconditions are tested: an unknown old name and a taken new one give two reports.
    MessageCapture capture(scope.msgMgr());
    // An unknown old name throws, while a taken new name alone is only reported and the table
    // returned unchanged.
    EXPECT_THROW(rm.changeTableName(L"none", L"b"), CORE::CoreException);
    EXPECT_TRUE(capture.contains("Release-Assertion failed: hasTable(oldTableName)"));
    EXPECT_TRUE(capture.contains("Release-Assertion failed: !hasTable(newTableName)"));
  }
  EXPECT_THROW(rm.changeTableName(L"none", L"x"), CORE::CoreException);
  EXPECT_THROW(rm.addColumns(L"none", structure({{L"X", INT}})), CORE::CoreException);
  EXPECT_THROW(rm.deleteColumns(L"none", {L"X"}), CORE::CoreException);
  EXPECT_FALSE(rm.deleteTable(L"none"));
  {
    // A rename onto the table's own name meets a taken name too: reported, and nothing changes.
    MessageCapture capture(scope.msgMgr());
    EXPECT_EQ(&rm.changeTableName(L"a", L"a"), &a);
    EXPECT_TRUE(capture.contains("Release-Assertion failed: !hasTable(newTableName)"));
    EXPECT_EQ(rm.getTable(L"a"), &a);
  }
  // A rename keeps the Table object, so references to it stay valid under the new name.
  EXPECT_EQ(&rm.changeTableName(L"a", L"c"), &a);
  EXPECT_EQ(a.getName(), L"c");
  EXPECT_EQ(rm.getTable(L"a"), nullptr);
  // The target comes first, the source second: this would copy c over b.
  RMHelper::copyTable(L"b", L"c");
  EXPECT_EQ(rm.getTable(L"b")->getRow(0).getInt(0), 2) << "a copy onto a taken name is refused";
  RMHelper::copyTable(L"d", L"c");
  EXPECT_EQ(rm.getTable(L"d")->getRow(0).getInt(0), 1);
  // Gives 1 for the table with one row and 0 for an unknown name, which is no error.
  EXPECT_EQ(RMHelper::clearTable(L"d"), 1u);
  EXPECT_EQ(RMHelper::clearTable(L"none"), 0u);
  rm.deleteViewsAndTables();
  EXPECT_EQ(rm.getNbOfTables(), 0u);
}

namespace {
// Leaves the table from inside its own notice. table has to be set before the first notice, as
// update uses it without a check.
struct SelfRemover : CORE::ObserverWithPointers {
  const Table* table = nullptr;
  int notices = 0;
  void update(const CORE::Observable*) override {
    ++notices;
    table->Detach(this);
  }
};
}  // namespace

TEST_F(StoreFixture, NotificationWalkSurvivesObserversLeaving) {
  Table& t = intTable(L"T", {});
  t.setNotifyActive(true);
  Counter first, third;
  SelfRemover second;
  second.table = &t;
  t.Attach(&first);
  t.Attach(&second);
  t.Attach(&third);
  t.addRow();
  // The total would be 2 if the walk lost its place and passed over third when second left.
  EXPECT_EQ(first.notices + second.notices + third.notices, 3);
  t.addRow();
  EXPECT_EQ(second.notices, 1);
  EXPECT_EQ(first.notices, 2);
  // second is not detached here, as it already left by itself.
  t.Detach(&first);
  t.Detach(&third);
  // Observers stay filed after deleteTable and hear a new table of that name.
  Counter late;
  t.Attach(&late);
  // t refers to a dead table from here on; the new one is reached through again.
  EXPECT_TRUE(rm.deleteTable(L"T"));
  Table& again = intTable(L"T", {});
  again.setNotifyActive(true);
  again.addRow();
  EXPECT_EQ(late.notices, 2) << "the old table's last notice (its clearing), then the new table's";
  rm.deleteViewsAndTable(L"T");
}

namespace {
// Copies its cell out of the row on each fill, so value stays that of the last row read until the
// next.
struct IntColumn : BasicColumn {
  using BasicColumn::BasicColumn;
  void fillFromRow(const Row& row) override { value = row.getInt(m_colIdx); }
  FIELD_TYPE getFieldType() const override { return INT; }
  CoreInt value = 0;
};
// Declares a column without a fixed type and reads nothing from it.
struct LooseColumn : BasicColumn {
  using BasicColumn::BasicColumn;
  void fillFromRow(const Row&) override {}
  FIELD_TYPE getFieldType() const override { return INITIAL; }
};
// The columns get only a name and no reference to the access that holds them. The base is built
// before them, as the language orders it.
struct Access : BasicTableAccess {
  Access() : BasicTableAccess(L"ACC") {}
  IntColumn x{L"X"};
  LooseColumn y{L"Y"};
};
// Repairs instead of refusing: a negative value becomes 0 through the reference. 42 is what a
// reader sees when the column is missing.
struct NonNegative : CheckedColumn {
  NonNegative(const CoreString& name, const Table& t) : CheckedColumn(name, t) { m_defaultValue.i = 42; }
  void performCheck(CoreInt& v) const override { v = v < 0 ? 0 : v; }
};
}  // namespace

TEST_F(StoreFixture, CheckedAccessReadsThroughDeclaredColumns) {
  {
    Access access;
    // true lets init create the missing table. Only X becomes a column, since Y has no type to
    // create it with.
    access.init(true);
    ASSERT_NE(access.getTable(), nullptr);
    EXPECT_EQ(access.getTable()->getNbOfColumns(), 1u);
    access.getTable()->addRow().set(0, CoreInt(-5));
    access.readRow(0);
    EXPECT_EQ(access.x.value, -5);
  }
  {
    Access unbound;  // destroyed without init: the registry lock is freed
  }
  MessageCapture capture(scope.msgMgr());
  Access missing;
  // The table from the first block outlived its access, so it has to go before init(false) can
  // meet a missing one.
  EXPECT_NO_THROW(rm.deleteViewsAndTable(L"ACC"));
  EXPECT_THROW(missing.init(false), const wchar_t*);
  Access afterFailure;  // would block if a failed init kept the lock
  afterFailure.init(true);
  Table& t = rm.createTable(L"CT", structure({{L"A", INT}, {L"B", STRING}}), 0);
  t.addRow().set(0, CoreInt(-5));
  CheckedTable checked(t);
  const CoreSizeType a = checked.addColumnWithCheckInternal(new NonNegative(L"A", t), INT);
  // CT has no column D. As an optional column it still gets an index, 2, after A and B.
  const CoreSizeType d = checked.addOptionalColumnWithCheckInternal(new NonNegative(L"D", t), INT);
  EXPECT_EQ(d, 2u);
  // The check works on a copy: the checked row shows 0 while the table below keeps its -5.
  EXPECT_EQ(checked.getRow(0).getInt(a), 0);
  EXPECT_EQ(t.getRow(0).getInt(0), -5);
  // Comes from m_defaultValue, as there is no cell to read.
  EXPECT_EQ(checked.getRow(0).getInt(d), 42);
  // A column that exists with another type is fatal, as is a mandatory one that does not exist.
  EXPECT_THROW(checked.addColumnWithCheckInternal(new NonNegative(L"A", t), REAL), const wchar_t*);
  EXPECT_TRUE(capture.contains("Column A has wrong type in table CT"));
  EXPECT_THROW(checked.addColumnWithCheckInternal(new NonNegative(L"Z", t), INT), const wchar_t*);
  EXPECT_THROW(CheckedTable(L"nothing"), const wchar_t*);
  EXPECT_TRUE(capture.contains("Table nothing not accessible!"));
  // Every fatal message of checked access comes from its own source, at the line of its report.
  for (const char* text : {"Table ACC not accessible.", "Table nothing not accessible!",
                           "Column A has wrong type in table CT", "Mandatory column Z does not exist in table CT"})
    EXPECT_EQ(sourceOf(capture, text), "vedivodo/rm_checkedaccess") << text;
}

TEST_F(StoreFixture, HelpersFillCountAndMeasure) {
  Table& t = rm.createTable(L"H", structure({{L"B", BOOL}, {L"S", STRING}, {L"R", RAW}, {L"I", INT}}), 0);
  Row& r = t.addRow();
  // Text, column position and what the cell shows afterwards. Only 1 is true for BOOL, trailing
  // blanks are dropped from a STRING, blanks between hex digits are skipped and an odd last digit
  // is lost, and an INT takes the leading number. The cases share one row and run in order: the
  // one with the text <nullptr> shows the 0A stored by the case before it.
  const std::tuple<const wchar_t*, CoreSizeType, const wchar_t*> cases[] = {
      {L"1", 0, L"1"},    {L"true", 0, L"0"},          {L"abc  ", 1, L"abc"},
      {L"   ", 1, L""},   {L"0A 1B FF", 2, L"0A1BFF"}, {L"0a1bff", 2, L"0A1BFF"},
      {L"0A1", 2, L"0A"}, {L"<nullptr>", 2, L"0A"},    {L" 42x", 3, L"42"},
  };
  for (const auto& [text, p, shown] : cases) {
    RMHelper::setFieldValueFromString(text, r, p);
    std::wostringstream os;
    r.output(os, p);
    EXPECT_EQ(os.str(), shown) << text;
  }
  // The default here is a byte string of length 0, not the single byte 0x30 that addColumns fills
  // in.
  RMHelper::setDefaultFieldValue(r, 2);
  EXPECT_EQ(r.getRawSizePair(2).second, 0u);
  EXPECT_NE(r.getRaw(2), nullptr);
  EXPECT_EQ(RMHelper::getNbOfRowsWith(L"H", L"I", CoreInt(42)), 1);
  EXPECT_EQ(RMHelper::getNbOfRowsWith(L"H", L"S", L""), 1);
  // -1 tells an unknown column or table apart from a count of 0.
  EXPECT_EQ(RMHelper::getNbOfRowsWith(L"H", L"none", CoreInt(1)), -1);
  EXPECT_EQ(RMHelper::getNbOfRows(L"none"), -1);
  EXPECT_EQ(RMHelper::MemoryConsumption::memory_consumption(RowStructure()), 272u);
  // 72 + (1+40)*4 + 40*(5-4) + 40*4 = 436 for the structure; + 1 + 1*(4+4)*8 = 501.
  EXPECT_EQ(RMHelper::MemoryConsumption::memory_consumption(t), 501u);
  RMHelper::deleteTableWithGarbageCollection(L"H", true);
  EXPECT_FALSE(rm.hasTable(L"H"));
  // A column of a type outside the five: reported by the helpers' own source, the cell left alone.
  Table& odd = rm.createTable(L"ODD", structure({{L"X", static_cast<FIELD_TYPE>(7)}}), 0);
  Row& o = odd.addRow();
  MessageCapture capture(scope.msgMgr());
  RMHelper::setFieldValueFromString(L"1", o, 0);
  RMHelper::setDefaultFieldValue(o, 0);
  std::size_t reports = 0;
  {
    std::lock_guard<std::mutex> g(capture.lock);
    for (const auto& e : capture.entries) {
      if (e.text.find("<RM> illegal type [7]") == std::string::npos) continue;
      ++reports;
      EXPECT_EQ(e.level, CORE::MSGMGR_ERROR_LEVEL);
      EXPECT_EQ(e.file, "vedivodo/rm_helper");
      EXPECT_GT(e.line, 0);
    }
  }
  // One report from each of the two calls above.
  EXPECT_EQ(reports, 2u);
  EXPECT_EQ(o.getInt(0), 0);
}

TEST_F(StoreFixture, StatisticsAndTraces) {
  Table& orders = intTable(L"ORDERS", {1, 2, 3});
  (void)orders;
  MessageCapture capture(scope.msgMgr());
  RMHelper::printStatistics();
  ASSERT_FALSE(capture.entries.empty());
  // The statistics arrive as one message, the last one captured.
  const std::string text = capture.entries.back().text;
  const std::string sep = "\n" + std::string(29, '-');
  EXPECT_NE(text.find("current RM-usage:" + sep + "\nTable   nb rows  netto mem[K]" + sep +
                      "\nORDERS        3             0" + sep + "\nShared Strings: "),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\nTOTAL: 1 tables, "), std::string::npos) << text;
  rm.createView(orders, Key(orders), ViewSorter::DUPLICATES, false, nullptr);
  // The last argument asks for the table to be deleted after the trace. The view made above
  // prevents that, but the trace is still written.
  RMHelper::traceRuntimeTable(CORE::MSGMGR_INFO_LEVEL, L"ORDERS", true);
  EXPECT_TRUE(capture.contains("Received the following runtime values:"));
  EXPECT_TRUE(capture.contains("// TABLE ORDERS\n// A\n// INT\n   1\n"));
  EXPECT_TRUE(rm.hasTable(L"ORDERS")) << "a table with views stays";
  const auto before = capture.entries.size();
  RMHelper::traceRuntimeTable(CORE::MSGMGR_INFO_LEVEL, L"none", true);
  // An unknown table adds no message at all.
  EXPECT_EQ(capture.entries.size(), before);
}

TEST_F(StoreFixture, LeftJoinsMatchPandasMerge) {
  const Fixtures f = loadFixtures(rm);
  RMChecker::ValuesCheck check(L"ORDERS");
  // With three arguments the left column belongs to ORDERS, the table of the check. The second
  // join starts from ITEMS and has to name it; joinStr matches on texts.
  check.join(L"ID", L"ITEMS", L"ORDER_ID").joinStr(L"ITEMS", L"SKU", L"PARTS", L"SKU");
  const auto* join = check.getJoinExecutor();
  const Table& orders = *rm.getTable(L"ORDERS");
  const Table& items = *rm.getTable(L"ITEMS");
  const Table& parts = *rm.getTable(L"PARTS");
  std::vector<std::vector<long long>> got;
  for (CoreSizeType o = 0; o < orders.getNbOfRows(); ++o) {
    const auto result = join->getJoinResult(orders.getRow(o));
    // An order without items gives no result rows, so its entry is added by hand as {o, -1, -1}.
    if (result.getResultRows().empty()) got.push_back({(long long)o, -1, -1});
    for (const auto& r : result.getResultRows()) {
      // Row 0 of a result is the item and row 1 the part. An item without a part has a null there,
      // which becomes -1.
      const CoreSizeType i = positionOf(items, r.getRow(0)), p = positionOf(parts, r.getRow(1));
      got.push_back(
          {(long long)o, i == ~CoreSizeType(0) ? -1 : (long long)i, p == ~CoreSizeType(0) ? -1 : (long long)p});
    }
  }
  // Compares the order as well as the content, so the join has to deliver its rows in the order of
  // the fixtures.
  EXPECT_EQ(got, f.joins);
  EXPECT_EQ(join->getJoinSpecifier(), L"left join on ORDERS.ID == ITEMS.ORDER_ID and ITEMS.SKU == PARTS.SKU");
}

TEST_F(StoreFixture, DeclarativeChecks) {
  loadFixtures(rm);
  using namespace RMChecker;
  MessageCapture capture(scope.msgMgr());
  // The expectations are chained first and tested by check(), which reports a failure and returns
  // false instead of throwing.
  EXPECT_FALSE(TableCheck(L"none").exists().check());
  EXPECT_TRUE(capture.contains("Table none does not exist."));
  // a failed expectation is an error of the checks' own source, at its line
  {
    std::lock_guard<std::mutex> g(capture.lock);
    ASSERT_FALSE(capture.entries.empty());
    const MessageCapture::Entry& e = capture.entries.back();
    EXPECT_EQ(e.level, CORE::MSGMGR_ERROR_LEVEL);
    EXPECT_EQ(e.file, "vedivodo/rm_checker");
    EXPECT_GT(e.line, 0);
  }
  rm.createTable(L"EMPTY", structure({{L"A", INT}}), 0);
  EXPECT_TRUE(TableCheck(L"EMPTY").exists().isEmpty().check());
  EXPECT_FALSE(TableCheck(L"EMPTY").doesNotExist().check());
  EXPECT_TRUE(TableCheck(L"none").doesNotExistOrIsEmpty().check());
  EXPECT_FALSE(TableCheck(L"ORDERS").isEmpty().check());
  // A column of a table that does not exist counts as not existing.
  EXPECT_TRUE(ColumnCheck(L"none", L"A").doesNotExist().check());
  EXPECT_FALSE(ColumnCheck(L"ORDERS", L"ID").doesNotExist().check());
  EXPECT_TRUE(capture.contains("Column ORDERS.ID exists unexpectedly."));
  try {
    // checkAndGetTable has no table to return on failure, so it throws where check() would give
    // false.
    TableCheck(L"EMPTY").isNotEmpty().checkAndGetTable();
    ADD_FAILURE();
  } catch (const CORE::CoreException& e) {
    EXPECT_STREQ(e.getMessage(), L"Table EMPTY could not be found or is empty");
  }
  // Quantities are positive where the item has a part; failing rows are reported with the join.
  ValuesCheck qty(L"ORDERS");
  // where drops the rows without a quantity, such as orders without items, before require looks at
  // the rest.
  qty.join(L"ID", L"ITEMS", L"ORDER_ID")
      .where(isNotNull(col<CoreInt>(L"QTY")))
      .require(greater(col<CoreInt>(L"QTY"), lit<CoreInt>(-3)));
  EXPECT_TRUE(qty.check());
  ValuesCheck positive(L"ORDERS");
  // The same rows are let through by the first branch here. Since the quantities all passed the
  // limit of -3 above, the ones that fail now lie between -2 and 0.
  positive.join(L"ID", L"ITEMS", L"ORDER_ID")
      .require(either(isNull(col<CoreInt>(L"QTY")), greater(col<CoreInt>(L"QTY"), lit<CoreInt>(0))));
  EXPECT_FALSE(positive.check());
  EXPECT_TRUE(capture.contains("ValuesCheck failed for left join on ORDERS.ID == ITEMS.ORDER_ID with left-row:"));
  // Without a join the check runs over the rows of the table itself.
  ValuesCheck rows(L"ITEMS");
  rows.require(less(col<CoreInt>(L"QTY"), lit<CoreInt>(9)));
  EXPECT_FALSE(rows.check());
  EXPECT_TRUE(capture.contains("ValuesCheck on table ITEMS failed for row:\n// ITEMS"));
  ValuesCheck ambiguous(L"ITEMS");
  // SKU exists in both joined tables and col names neither. The conflict comes up when check()
  // runs, not when the condition is built.
  ambiguous.joinStr(L"SKU", L"PARTS", L"SKU").require(isNull(col<CoreString>(L"SKU")));
  EXPECT_THROW(ambiguous.check(), CORE::CoreException);
  EXPECT_TRUE(capture.contains("Column SKU exists in multiple tables passed as operands: ITEMS PARTS . You must"));
  // A wrong column name or key type is found by join itself, before any check runs.
  EXPECT_THROW(ValuesCheck(L"ORDERS").join(L"ID", L"ITEMS", L"NOPE"), CORE::CoreException);
  EXPECT_THROW(ValuesCheck(L"ORDERS").join(L"CUST", L"ITEMS", L"ORDER_ID"), CORE::CoreException)
      << "an integer key on a text column";
  // A check with no requirement, on an empty table, throws and does not pass silently.
  EXPECT_THROW(ValuesCheck(L"EMPTY").check(), CORE::CoreException);
}

TEST_F(StoreFixture, RawRemappingNumbersValuesAndPacksTheirFirstDigits) {
  Table& a = rm.createTable(L"a", structure({{L"R", RAW}, {L"S", RAW}}), 0);
  Table& b = rm.createTable(L"b", structure({{L"R", RAW}}), 0);
  const CoreByte v1[4] = {1, 1, 1, 1}, v2[4] = {2, 2, 2, 2}, v3[4] = {3, 3, 3, 3};
  // v1 and v2 each occur twice, in different columns or tables, and must get the same number at
  // both places.
  a.addRow().set(0, v1, 4);
  a.getRow(0).set(1, v3, 4);
  a.addRow().set(0, v2, 4);
  a.getRow(1).set(1, v1, 4);
  b.addRow().set(0, v2, 4);
  b.addRow();  // null
  a.setNotifyActive(true);
  Key key(a);
  key.addColumn(*a.getColumn(L"R"));
  View& view = rm.createView(a, key, ViewSorter::DUPLICATES, true, nullptr);
  RMHelper::replaceRawValuesWithEnumeratedIdsForDebugging();
  auto hex = [](const Row& r, CoreSizeType p) {
    std::wostringstream os;
    r.output(os, p);
    return os.str();
  };
  EXPECT_EQ(hex(a.getRow(0), 0), L"00000001");
  EXPECT_EQ(hex(a.getRow(1), 0), L"00000002");
  EXPECT_EQ(hex(a.getRow(0), 1), L"00000003");
  EXPECT_EQ(hex(a.getRow(1), 1), L"00000001");
  EXPECT_EQ(hex(b.getRow(0), 0), L"00000002");
  EXPECT_EQ(hex(b.getRow(1), 0), L"<nullptr>");
  // Four bytes have room for eight digits, so the three distinct values become three distinct new
  // ones.
  EXPECT_EQ(rm.getRawRefCounterMap().size(), 3u) << "the old values are gone from the pool";
  EXPECT_EQ(view.begin()->getRaw(0)[3], 0x01) << "the registered view was rebuilt";
  // One-byte values hold the numbers 1 to 99 apart; the 100th keeps its first
  // two digits, the byte 10 of the number 10.
  Table& c = rm.createTable(L"c", structure({{L"R", RAW}}), 0);
  // Empties the store of other RAW values, so that the mapper below numbers only those of c. The
  // view on a goes with its table.
  rm.deleteViewsAndTable(L"a");
  rm.deleteViewsAndTable(L"b");
  for (int i = 0; i < 100; ++i) {
    // The values run from 100 to 199, all different and within one byte, so row i holds the number
    // i + 1.
    const CoreByte one = static_cast<CoreByte>(i + 100);
    c.addRow().set(0, &one, 1);
  }
  MessageCapture capture(scope.msgMgr());
  RMHelper::Raw2RawMapper mapper;
  // The mapping has to be complete before values are replaced, as the new values are looked up in
  // it.
  mapper.getCompleteMapping();
  mapper.replaceRawValues();
  EXPECT_FALSE(capture.contains("does not fit"));
  // The decimal digits are stored as hex digits, so the number 10 in row 9 is the byte 0x10. Row
  // 99 with the number 100 ends up with the same byte, and no message says so.
  EXPECT_EQ(hex(c.getRow(9), 0), L"10");
  EXPECT_EQ(hex(c.getRow(98), 0), L"99");
  EXPECT_EQ(hex(c.getRow(99), 0), L"10");
  // A zero-length value takes number 1 as a zero-length value, without an
  // error; the two-byte value after it number 2.
  rm.deleteViewsAndTable(L"c");
  Table& d = rm.createTable(L"d", structure({{L"R", RAW}}), 0);
  const CoreByte two[2] = {7, 7};
  // Length 0 stores a value without bytes, not a null; the mapper has to keep that difference.
  d.addRow().set(0, two, 0);
  d.addRow().set(0, two, 2);
  ASSERT_NE(d.getRow(0).fieldAt(0).r, nullptr);
  MessageCapture zero(scope.msgMgr());
  RMHelper::Raw2RawMapper lengths;
  lengths.getCompleteMapping();
  lengths.replaceRawValues();
  EXPECT_FALSE(zero.contains("does not fit"));
  ASSERT_NE(d.getRow(0).fieldAt(0).r, nullptr);
  EXPECT_EQ(d.getRow(0).fieldAt(0).r->getSize(), 0u);
  // Two bytes hold four digits, so the number 2 is filled up with zeros on the left.
  EXPECT_EQ(hex(d.getRow(1), 0), L"0002");
}

}  // namespace vedivodo_test

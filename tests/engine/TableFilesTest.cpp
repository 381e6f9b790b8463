// Table files of the store: the fixed-width table text (writer and reader),
// the CSV and spreadsheet XML writers and the file connector.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "SessionTestScope.h"
#include "core_common/CoreUtfConverter.h"
#include "vedivodo/rm_csvconverter.h"
#include "vedivodo/rm_fileconnector.h"
#include "vedivodo/rm_helper.h"
#include "vedivodo/rm_smlconverter.h"
#include "vedivodo/rm_textconverter.h"

namespace table_files_test {

using namespace RM;
using CORE::CoreString;

// Gives each test its own session and a fresh temporary directory. The order of the members
// matters: they are initialised as declared, so scope has set up the session before rm is bound to
// VedivodO::current(), and rm's session is still there until the fixture goes.
struct TableFiles : ::testing::Test {
  SessionTestScope scope{L"tablefiles"};
  VedivodO& rm = VedivodO::current();
  std::string dir;

  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so the template has to be a writable array
    // rather than a pointer to a literal. The name is copied into dir before the array goes out of
    // scope.
    char tmpl[] = "/tmp/zfn_tablefiles_XXXXXX";
    dir = ::mkdtemp(tmpl);
  }
  void TearDown() override { std::system(("rm -rf " + dir).c_str()); }

  // The order of the pairs fixes the column indexes the tests later pass to set() and getInt(),
  // and an empty list gives a table without columns. The returned reference points into the store,
  // so it must not be used after deleteTable() or deleteViewsAndTables().
  Table& table(const wchar_t* name, std::initializer_list<std::pair<const wchar_t*, FIELD_TYPE>> columns) {
    RowStructure s;
    for (const auto& [n, t] : columns) s.addColumn(Column(n, t));
    return rm.createTable(name, s, 10);
  }
  // The second row holds an empty text, a zero and a false on purpose: the text writer has to
  // leave the first one blank but print the other two as 0.
  Table& plants() {
    Table& t = table(L"PLANTS", {{L"ID", INT}, {L"NAME", STRING}, {L"CAP", REAL}, {L"OK", BOOL}});
    Row& a = t.addRow();
    a.set(0, CoreInt(1));
    a.set(1, L"north");
    a.set(2, 2.5);
    a.set(3, true);
    Row& b = t.addRow();
    b.set(0, CoreInt(12));
    b.set(1, L"");
    b.set(2, 0.0);
    b.set(3, false);
    return t;
  }
  // writeStream's text without its date and time lines.
  std::wstring text(const std::vector<CoreString>& names) {
    std::wostringstream os;
    TextConverter c;
    // The return value counts the tables written, so this helper suits only lists in which every
    // name has a table.
    EXPECT_EQ(c.writeStream(os, names, rm), names.size());
    std::wstring s = os.str();
    EXPECT_EQ(s.compare(0, 8, L"// DATE "), 0);
    // Cuts up to and including the first line break. After that the TIME line is the first one,
    // which is why the same check and cut follow once more.
    s.erase(0, s.find(L'\n') + 1);
    EXPECT_EQ(s.compare(0, 8, L"// TIME "), 0);
    s.erase(0, s.find(L'\n') + 1);
    return s;
  }
  std::string path(const std::string& name) const { return dir + "/" + name; }
  // Binary mode keeps carriage returns and the byte-order mark visible to the checks. A file that
  // can't be opened gives an empty string, not a failure of its own.
  static std::string slurp(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // Reads up to the first null byte, because only c_str() is passed on and not the length.
  static CoreString wide(const std::string& s) {
    return CORE::CoreUTF8ToUTF32(reinterpret_cast<const unsigned char*>(s.c_str()));
  }
};

TEST_F(TableFiles, PlantsBlockByteForByte) {
  plants();
  // Each column is as wide as the longest of its name, its type and its cells, plus one blank; the
  // last one isn't padded. NAME is six wide because of STRING, although north has only five
  // letters. Rows start with three blanks so that their cells line up with the names after the
  // slashes.
  EXPECT_EQ(text({L"PLANTS"}),
            L"//\n"
            L"// TABLE PLANTS\n"
            L"// ID  NAME   CAP  OK\n"
            L"// INT STRING REAL BOOL\n"
            L"   1   north  2.5  1\n"
            L"   12         0    0\n");
  // The comment, date and time lines come first in from(); their shape:
  std::wostringstream os;
  TextConverter c;
  c.from(os, std::vector<CoreString>{L"PLANTS"}, rm);
  std::wistringstream lines(os.str());
  std::wstring l1, l2, l3;
  std::getline(lines, l1);
  std::getline(lines, l2);
  std::getline(lines, l3);
  EXPECT_EQ(l1.compare(0, 15, L"# converted by "), 0);
  // The pattern is split into pieces because two question marks followed by a slash form a
  // trigraph, which compilers that honour trigraphs turn into a backslash, even inside a literal.
  EXPECT_TRUE(shapeMatch(l2, std::wstring(L"// DATE ????"
                                          L"/??"
                                          L"/??")));
  EXPECT_TRUE(shapeMatch(l3, std::wstring(L"// TIME ??:??:??")));
}

TEST_F(TableFiles, WriterEdgeCaseTexts) {
  // A row in a table without columns: the expected text shows the two bare header lines and no
  // line at all for the row.
  table(L"NOCOLS", {}).addRow();
  Table& one = table(L"ONE", {{L"S", STRING}});
  one.addRow().set(0, L"x");
  one.addRow();
  Table& last = table(L"LASTBLANK", {{L"A", INT}, {L"LONGNAME", STRING}});
  last.addRow().set(0, CoreInt(-7));
  Table& reals = table(L"R", {{L"Z", REAL}, {L"X", RAW}, {L"I", INITIAL}});
  reals.addRow().set(0, -std::numeric_limits<double>::infinity());
  Row& r2 = reals.addRow();
  // Reals are chosen for their text: quiet NaN is written as nan(ind), minus infinity as -inf, and
  // 0.1 with 17 significant digits, 0.10000000000000001, which is enough to get the same double
  // back.
  r2.set(0, std::numeric_limits<double>::quiet_NaN());
  const CORE::CoreByte bytes[2] = {0x0A, 0xFF};
  r2.set(1, bytes, 2);
  Row& r3 = reals.addRow();
  r3.set(0, 0.1);
  r3.set(1, bytes, 2);
  std::wostringstream os;
  TextConverter c;
  MessageCapture cap(scope.msgMgr());
  // A name without a table is left out of the count and reported.
  EXPECT_EQ(c.writeStream(os, {L"NOCOLS", L"ONE", L"MISSING", L"LASTBLANK", L"R"}, rm), 4u);
  EXPECT_TRUE(cap.contains("<RM> writeTable(\"MISSING\") failed"));
  std::wstring s = os.str();
  // The DATE and TIME lines have a blank after their slashes, so the first pair of slashes
  // directly before a line break is the start of the first table block.
  s.erase(0, s.find(L"//\n"));
  // The single line of two slashes between ONE and LASTBLANK is what MISSING leaves behind: the
  // block's opening line is out before the table is found to be absent. The second row of ONE is
  // three blanks, the indent with an empty cell. In R the column X is nine wide although its
  // longest printed text, 0AFF, has four characters, and the RAW cell that was never set stays
  // blank.
  EXPECT_EQ(s,
            L"//\n// TABLE NOCOLS\n//\n//\n"
            L"//\n// TABLE ONE\n// S\n// STRING\n   x\n   \n"
            L"//\n"
            L"//\n// TABLE LASTBLANK\n// A   LONGNAME\n// INT STRING\n   -7  \n"
            L"//\n// TABLE R\n// Z                   X         I\n// REAL                RAW       INITIAL\n"
            L"   -inf                          <initial>\n"
            L"   nan(ind)            0AFF      <initial>\n"
            L"   0.10000000000000001 0AFF      <initial>\n");
}

TEST_F(TableFiles, ReaderReadsWhatTheWriterWrites) {
  plants();
  const std::wstring written = text({L"PLANTS"});
  // Without this the checks below could pass on the table that was written instead of the one that
  // was read.
  rm.deleteTable(CoreString(L"PLANTS"));
  // Mixes line ends: the two lines put in front end with CR LF, the written text with LF alone.
  // The reader has to skip the comment and the date line and still count one table and no errors.
  std::wistringstream in(L"# c\r\n// DATE 2020/01/01\r\n" + written);
  TextConverter c;
  EXPECT_EQ(c.to(in, rm), 1u);
  EXPECT_EQ(c.getNbOfErrors(), 0u);
  const Table* t = rm.getTable(L"PLANTS");
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->getNbOfRows(), 2u);
  EXPECT_EQ(t->getTableStructure().getColumnAt(2).getType(), REAL);
  EXPECT_EQ(t->getRow(1).getInt(0), 12);
  // An empty text cell comes back as an empty string and not as null, so the pointer is checked
  // before its content is compared.
  ASSERT_NE(t->getRow(1).getString(1), nullptr);
  EXPECT_STREQ(t->getRow(1).getString(1), L"");
  EXPECT_EQ(t->getRow(0).getReal(2), 2.5);
  EXPECT_TRUE(t->getRow(0).getBool(3));
}

TEST_F(TableFiles, ReaderEdgeCases) {
  // One input and what the reader must make of it. An empty table name means that no table is
  // looked up, and only the number of errors counts.
  struct Case {
    const wchar_t* text;
    const wchar_t* table;
    CoreSizeType columns, rows, errors;
  };
  const Case cases[] = {
      {L"//TABLE T1\n// A\n// INT\n   5\n", L"T1", 1, 1, 0},
      {L"// table T1\n// TABLEX T2\n", L"", 0, 0, 0},
      {L"\n\n#x\n\n\n\n// TABLE\n// A\n// INT\n", L"ANONYMOUS_TABLE_AT_LINE_7", 1, 0, 1},
      {L"// TABLE  My Table  \n// A\n// INT\n", L"My Table", 1, 0, 0},
      {L"// TABLE T\n#c\n// INT\n   1\n", L"T", 1, 1, 0},
      {L"// TABLE T\n// A\n//\n   1\n   2\n", L"T", 0, 2, 0},
      {L"// TABLE T\n// A  \n// INTEGER\n   1\n", L"T", 1, 1, 1},
      {L"// TABLE T\n// A\n// INT\n   1\n\n   2\n", L"T", 1, 1, 1},
      {L"// TABLE T\n// A   B\n// INT BOOL\n\n", L"T", 2, 0, 0},
      {L"// TABLE T\n// A\n// INT\n   1\n// TABLE U", L"U", 0, 0, 0},
      {L"junk\n", L"", 0, 0, 1},
  };
  for (const Case& k : cases) {
    // The cases reuse the names T and T1, so a table left by an earlier case could satisfy the
    // lookup of a later one.
    rm.deleteViewsAndTables();
    std::wistringstream in(k.text);
    TextConverter c;
    c.to(in, rm);
    EXPECT_EQ(c.getNbOfErrors(), k.errors) << std::string(CORE::coreCharNarrow(k.text).c_str());
    if (!*k.table) continue;
    const Table* t = rm.getTable(k.table);
    ASSERT_NE(t, nullptr) << std::string(CORE::coreCharNarrow(k.text).c_str());
    EXPECT_EQ(t->getNbOfColumns(), k.columns) << std::string(CORE::coreCharNarrow(k.text).c_str());
    EXPECT_EQ(t->getNbOfRows(), k.rows) << std::string(CORE::coreCharNarrow(k.text).c_str());
  }
  // A short row line leaves the later cells at their empty values; extra text
  // after the last column belongs to it.
  rm.deleteViewsAndTables();
  // Cells are cut at the positions where the columns start in the header: A at 3, B at 7, C at 12
  // and R at 19, counted from 0. In the second row this gives 1, 1, the text ab cd with its inner
  // blank, and 0A 1B, which is read as two bytes despite the blank between them.
  std::wistringstream in(L"// TABLE T\n// A   B    C      R\n// INT BOOL STRING RAW\n   7\n   1   1    ab cd  0A 1B\n");
  TextConverter c;
  c.to(in, rm);
  const Table* t = rm.getTable(L"T");
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->getNbOfRows(), 2u);
  EXPECT_EQ(t->getRow(0).getInt(0), 7);
  EXPECT_FALSE(t->getRow(0).getBool(1));
  EXPECT_STREQ(t->getRow(0).getString(2), L"");
  EXPECT_EQ(t->getRow(0).getRaw(3), nullptr);
  EXPECT_STREQ(t->getRow(1).getString(2), L"ab cd");
  ASSERT_EQ(t->getRow(1).getFieldByteSize(3), 2u);
  EXPECT_EQ(t->getRow(1).getRaw(3)[1], 0x1B);
  // The same name twice: the second block replaces the first, both count.
  std::wistringstream twice(L"// TABLE T\n// A\n// INT\n   1\n// TABLE T\n// A\n// INT\n   2\n   3\n");
  MessageCapture cap(scope.msgMgr());
  // The return value counts the blocks read, not the tables left in the store: two blocks of T
  // give 2, while the store holds a single T with the rows 2 and 3.
  EXPECT_EQ(c.to(twice, rm), 2u);
  EXPECT_EQ(rm.getTable(L"T")->getNbOfRows(), 2u);
  EXPECT_TRUE(cap.contains("<RM> existing table T replaced with file data"));
}

// Random stores of every type, with empty cells, line breaks, backslashes,
// infinities and NaN, come back from the text unchanged (texts lose only
// blanks at their end, and a cell without text reads back as the empty text).
TEST_F(TableFiles, RandomStoresRoundTrip) {
  // The fixed seed makes each run build the same tables, so a failing round can be repeated.
  std::mt19937_64 gen(53);
  const wchar_t alphabet[] = L"ab \\\n\r\txyz\u00e9\u4e2d";
  for (int round = 0; round < 20; ++round) {
    rm.deleteViewsAndTables();
    Table& t = table(L"RANDOM", {{L"B", BOOL}, {L"I", INT}, {L"R", REAL}, {L"S", STRING}, {L"X", RAW}});
    // Between 0 and 29 rows, so a table without rows may come up too and must also be read back as
    // one table.
    const int rows = static_cast<int>(gen() % 30);
    for (int i = 0; i < rows; ++i) {
      Row& row = t.addRow();
      row.set(0, gen() % 2 == 0);
      row.set(1, static_cast<CoreInt>(gen()));
      // 1e-310 is subnormal and the last value is the largest finite double. Zero and minus zero
      // compare equal, so the comparison further down doesn't tell whether the sign of a zero
      // survived.
      const double specials[] = {std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity(),
                                 std::numeric_limits<double>::quiet_NaN(),
                                 0.0,
                                 -0.0,
                                 1e-310,
                                 1.7976931348623157e308};
      // A whole number from -1000000 to 999999 scaled by a power of two from -100 to 99, which
      // spreads the values over very small and very large magnitudes without reaching infinity.
      double v = std::ldexp(static_cast<double>(gen() % 2000000) - 1e6, static_cast<int>(gen() % 200) - 100);
      if (gen() % 4 == 0) v = specials[gen() % 7];
      row.set(2, v);
      // About one row in five gets no text at all, so its cell stays unset; the expected value
      // below turns that into an empty string.
      if (gen() % 5 != 0) {
        std::wstring s;
        // The divisor 4 relies on a wchar_t of four bytes, and the 1 taken off excludes the
        // terminating null: 13 elements in 52 bytes give 52 / 4 - 1 = 12 characters to pick from.
        for (int k = static_cast<int>(gen() % 12); k > 0; --k) s += alphabet[gen() % (sizeof alphabet / 4 - 1)];
        // Blanks at the start of a text have to survive, unlike those at its end, so some texts
        // are given two of them.
        if (!s.empty() && gen() % 3 == 0) s.insert(0, L"  ");
        row.set(3, s.c_str());
      }
      if (gen() % 4 != 0) {
        // From one to six bytes. A RAW cell of length zero isn't produced, since the comparison
        // treats a null pointer and an empty byte list alike.
        std::vector<CORE::CoreByte> b(gen() % 6 + 1);
        for (auto& x : b) x = static_cast<CORE::CoreByte>(gen());
        row.set(4, b.data(), static_cast<CORE::CoreUInt32>(b.size()));
      }
    }
    std::wostringstream os;
    TextConverter w;
    w.from(os, std::vector<CoreString>{L"RANDOM"}, rm);
    // Keep the expected values, then read back into a fresh store.
    struct Expect {
      bool b;
      CoreInt i;
      double r;
      std::wstring s;
      std::vector<CORE::CoreByte> x;
    };
    // The values are copied out because row pointers and the reference t are no longer valid once
    // the store is emptied below.
    std::vector<Expect> expect;
    for (CoreSizeType i = 0; i < t.getNbOfRows(); ++i) {
      const Row& row = t.getRow(i);
      std::wstring s = row.getString(3) ? row.getString(3) : L"";
      // Cuts the blanks at the end as the reader does. For a text of blanks only, or an empty one,
      // find_last_not_of gives npos and the whole text is erased; for "ab  " it gives 1 and the
      // cut starts at 2.
      s.erase(s.find_last_not_of(L' ') == std::wstring::npos ? 0 : s.find_last_not_of(L' ') + 1);
      const auto raw = row.getRawSizePair(4);
      expect.push_back(
          {row.getBool(0), row.getInt(1), row.getReal(2), s,
           raw.first ? std::vector<CORE::CoreByte>(raw.first, raw.first + raw.second) : std::vector<CORE::CoreByte>()});
    }
    rm.deleteViewsAndTables();
    std::wistringstream in(os.str());
    TextConverter r;
    ASSERT_EQ(r.to(in, rm), 1u);
    EXPECT_EQ(r.getNbOfErrors(), 0u);
    const Table* back = rm.getTable(L"RANDOM");
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->getNbOfRows(), expect.size());
    for (CoreSizeType i = 0; i < back->getNbOfRows(); ++i) {
      const Row& row = back->getRow(i);
      const Expect& e = expect[i];
      EXPECT_EQ(row.getBool(0), e.b);
      EXPECT_EQ(row.getInt(1), e.i);
      // NaN is unequal even to itself, so EXPECT_EQ would fail on a value that was read correctly.
      if (std::isnan(e.r))
        EXPECT_TRUE(std::isnan(row.getReal(2)));
      else
        EXPECT_EQ(row.getReal(2), e.r) << i;
      // The question mark isn't in the alphabet, so a cell that comes back as null can't match any
      // expected text.
      EXPECT_EQ(std::wstring(row.getString(3) ? row.getString(3) : L"?"), e.s);
      const auto raw = row.getRawSizePair(4);
      EXPECT_EQ(
          raw.first ? std::vector<CORE::CoreByte>(raw.first, raw.first + raw.second) : std::vector<CORE::CoreByte>(),
          e.x);
    }
  }
}

TEST_F(TableFiles, CsvCells) {
  Table& t = table(L"C", {{L"ID", INT}, {L"NAME", STRING}, {L"CAP", REAL}, {L"OK", BOOL}, {L"X", RAW}});
  Row& a = t.addRow();
  a.set(0, CoreInt(1));
  a.set(1, L"north");
  a.set(2, 2.5);
  a.set(3, true);
  Row& b = t.addRow();
  b.set(0, CoreInt(-3));
  // Separates a real line break, written as one backslash and n, from a backslash followed by n,
  // written as two backslashes and n. The quote is doubled instead of escaped.
  b.set(1, L"a\"b\tc\\n\\d\n\b\f\r\v");
  b.set(2, 0.1);
  Row& c = t.addRow();
  c.set(2, -std::numeric_limits<double>::infinity());
  Row& d = t.addRow();
  d.set(2, std::numeric_limits<double>::quiet_NaN());
  std::wostringstream os;
  // An unusual precision makes two things visible: 0.1 still comes out with 18 significant digits,
  // so the converter sets its own, and the stream has its 3 back afterwards.
  os.precision(3);
  CsvConverter csv;
  MessageCapture cap(scope.msgMgr());
  // D and E have no table, yet the result is 1 and only a warning appears, because names after the
  // first aren't written.
  EXPECT_EQ(csv.from(os, {L"C", L"D", L"E"}, rm), 1u);
  EXPECT_TRUE(cap.contains("<w> only the first will be written."));
  EXPECT_EQ(os.precision(), 3);
  EXPECT_EQ(os.str(),
            L"1,\"north\",2.5,1,<nullptr>\n"
            L"-3,\"a\"\"b\\tc\\\\n\\\\d\\n\\b\\f\\r\\v\",0.100000000000000006,0,<nullptr>\n"
            L"0,\"\",-inf,0,<nullptr>\n"
            L"0,\"\",nan,0,<nullptr>\n");
  EXPECT_EQ(csv.from(os, std::vector<CoreString>{}, rm), 0u);
  EXPECT_EQ(csv.from(os, std::vector<CoreString>{L"NONE"}, rm), 0u);
  CoreString s = L"aaa";
  // The replacement contains the searched text, so the search has to go on behind what was
  // inserted; starting again at the same place would never end.
  replaceSubstring(s, L"a", L"aa");
  EXPECT_EQ(s, L"aaaaaa");
}

namespace {
// A wide stream buffer that keeps what it is given and, at every flush, the
// text written so far.
struct FlushLog : std::wstreambuf {
  std::wstring text;
  std::vector<std::wstring> flushed;
  // No put area is set up, so single characters arrive here and longer runs in xsputn. An eof
  // argument carries no character, and not_eof turns it into a value that means success.
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) text += traits_type::to_char_type(c);
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const wchar_t* s, std::streamsize n) override {
    text.append(s, static_cast<std::size_t>(n));
    return n;
  }
  // Stores a copy of the whole text so far, so entry n shows everything that a reader could see
  // after flush n. Returning 0 reports success; -1 would put the stream into a failed state.
  int sync() override {
    flushed.push_back(text);
    return 0;
  }
};
}  // namespace

// Each row is flushed as soon as it is written: whoever reads the stream sees
// the rows one by one, and a write that fails later leaves them written.
TEST_F(TableFiles, CsvRowsAreFlushedOneByOne) {
  Table& t = table(L"R", {{L"ID", INT}, {L"NAME", STRING}});
  for (int i = 1; i <= 3; ++i) {
    Row& r = t.addRow();
    r.set(0, CoreInt(i));
    r.set(1, i == 2 ? L"b" : L"a");
  }
  FlushLog log;
  std::wostream os(&log);
  CsvConverter csv;
  EXPECT_EQ(csv.from(os, std::vector<CoreString>{L"R"}, rm), 1u);
  const std::vector<std::wstring> expected = {L"1,\"a\"\n", L"1,\"a\"\n2,\"b\"\n", L"1,\"a\"\n2,\"b\"\n3,\"a\"\n"};
  EXPECT_EQ(log.flushed, expected);
  // A stream that fails after the second row keeps the two rows before it.
  FlushLog cut;
  std::wostream partial(&cut);
  // Hands everything on to the log until two flushes have passed, then accepts no more characters,
  // which makes the stream set its bad bit. Counting flushes as rows works only because the writer
  // flushes once per row.
  struct FailAfter : std::wstreambuf {
    FlushLog& to;
    std::size_t rows = 0;
    explicit FailAfter(FlushLog& log) : to(log) {}
    std::streamsize xsputn(const wchar_t* s, std::streamsize n) override {
      if (rows == 2) return 0;
      return to.sputn(s, n);
    }
    int sync() override {
      ++rows;
      return to.pubsync();
    }
  } failing(cut);
  partial.rdbuf(&failing);
  // The result is still 1 although the third row was lost. The count says nothing about the
  // stream, so a caller has to look at the stream's state, as the next check does.
  EXPECT_EQ(csv.from(partial, std::vector<CoreString>{L"R"}, rm), 1u);
  EXPECT_TRUE(partial.bad());
  ASSERT_FALSE(cut.flushed.empty());
  EXPECT_EQ(cut.flushed.back(), L"1,\"a\"\n2,\"b\"\n");
}

TEST_F(TableFiles, SpreadsheetXml) {
  Table& t = table(L"A<&'B", {{L"N<ame", STRING}, {L"V", REAL}, {L"F", BOOL}, {L"X", RAW}});
  Row& r = t.addRow();
  r.set(0, L"x<y&z'");
  r.set(1, 0.1);
  r.set(2, true);
  // Infinity is no number in the XML, so the expected cell has the type String with the text inf,
  // while finite reals and booleans are Number cells.
  t.addRow().set(1, std::numeric_limits<double>::infinity());
  table(L"EMPTY", {});
  std::wostringstream os;
  os.precision(4);
  SmlConverter sml;
  EXPECT_EQ(sml.from(os, {L"A<&'B", L"EMPTY"}, rm), 2u);
  EXPECT_EQ(os.precision(), 4);
  const std::wstring x = os.str();
  EXPECT_EQ(x.compare(0, 22, L"<?xml version='1.0'?>\n"), 0);
  // Looks for each piece anywhere in the text, without regard to their order. The row counts
  // include the row of column names: two rows of data give 3, and the table without columns or
  // rows gives 1.
  for (const wchar_t* part :
       {L" <Worksheet ss:Name='A&lt;&amp;&apos;B'>", L"ss:ExpandedColumnCount='4' ss:ExpandedRowCount='3'",
        L"<Data ss:Type='String'>x&lt;y&amp;z&apos;</Data>", L"<Data ss:Type='Number'>0.100000000000000006</Data>",
        L"<Data ss:Type='Number'>1</Data>", L"<Data ss:Type='String'>&lt;nullptr&gt;</Data>",
        L"<Data ss:Type='String'>inf</Data>", L"c:Caption='N&lt;ame'",
        L"  <Table ss:ExpandedColumnCount='0' ss:ExpandedRowCount='1'>\n   <Row>\n   </Row>\n </Table>",
        L"</Workbook>\n"})
    EXPECT_NE(x.find(part), std::wstring::npos) << std::string(CORE::coreCharNarrow(part).c_str());
}

TEST_F(TableFiles, ConnectorTextFile) {
  plants();
  FileConnector fc;
  const CoreString file = wide(path("plants.txt"));
  ASSERT_TRUE(fc.put(file, std::vector<CoreString>{L"PLANTS"}, rm, false, FileConnector::TEXT));
  // The fourth argument selects appending, so the file now holds the PLANTS block twice. Reading
  // it back below gives 2 rows and not 4, because the second block replaces the first.
  ASSERT_TRUE(fc.put(file, std::vector<CoreString>{L"PLANTS"}, rm, true, FileConnector::TEXT));
  const std::string bytes = slurp(path("plants.txt"));
  EXPECT_EQ(bytes.compare(0, 3, "\xEF\xBB\xBF"), 0);
  EXPECT_EQ(bytes.find("\xEF\xBB\xBF", 3), std::string::npos);  // no mark in the appended block
  EXPECT_NE(bytes.find("# take care when editing manually to keep the formatting of the columns\n#\n// FILE " +
                       path("plants.txt") + "\n# converted by "),
            std::string::npos);
  rm.deleteViewsAndTables();
  ASSERT_TRUE(fc.get(file, rm));
  ASSERT_NE(rm.getTable(L"PLANTS"), nullptr);
  EXPECT_EQ(rm.getTable(L"PLANTS")->getNbOfRows(), 2u);
  // A name that names no table: the mismatch is an error.
  EXPECT_FALSE(fc.put(file, std::vector<CoreString>{L"PLANTS", L"NONE"}, rm, false, FileConnector::TEXT));
  // An empty list, an unknown type (written as TEXT).
  EXPECT_TRUE(fc.put(file, std::vector<CoreString>{}, rm, false, FileConnector::TEXT));
  MessageCapture cap(scope.msgMgr());
  EXPECT_TRUE(fc.put(file, rm, false, static_cast<FileConnector::FILE_TYPE>(7)));
  EXPECT_TRUE(cap.contains("<RM> saving tables as <unknown file-type!> to "));
  // Reading: missing and empty files fail, a file of only the mark reads 0 tables.
  EXPECT_FALSE(fc.get(wide(path("missing.txt")), rm));
  // The temporary stream creates a file of length zero; the next check expects that to fail,
  // unlike the file that holds just the mark.
  std::ofstream(path("empty.txt")).close();
  EXPECT_FALSE(fc.get(wide(path("empty.txt")), rm));
  std::ofstream(path("bom.txt")) << "\xEF\xBB\xBF";
  EXPECT_TRUE(fc.get(wide(path("bom.txt")), rm));
  // Reading spreadsheet XML is refused; a file with errors reads as far as it goes but is false.
  EXPECT_FALSE(fc.get(file, rm, FileConnector::EXCEL_XML));
  // The temporary stream is destroyed at the end of the statement, which writes and closes the
  // file before get() opens it.
  std::ofstream(path("bad.txt")) << "// TABLE OK\n// A\n// INT\n   1\nnot a table line\n";
  EXPECT_FALSE(fc.get(wide(path("bad.txt")), rm));
  EXPECT_NE(rm.getTable(L"OK"), nullptr);
  // An unwritable target.
  EXPECT_FALSE(fc.put(wide(path("no/such/dir.txt")), rm, false, FileConnector::TEXT));
}

// Lines read through the file's UTF-8 decoding: CR LF endings, characters of
// two to four bytes, a cell far longer than any stream buffer, a last line
// without its line end.
TEST_F(TableFiles, ConnectorTextFileLongAndWindowsLines) {
  const std::string longText(70000, 'x');
  // Binary mode writes the CR LF pairs as given. The letter z ends the hex escape before it
  // because it isn't a hex digit; a letter from a to f there would be taken into the escape.
  std::ofstream(path("lines.txt"), std::ios::binary)
      << "// TABLE L\r\n// A   S\r\n// INT STRING\r\n   1   \xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80z\r\n   2   "
      << longText << "\r\n   3   end";
  FileConnector fc;
  ASSERT_TRUE(fc.get(wide(path("lines.txt")), rm));
  const Table* t = rm.getTable(L"L");
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->getNbOfRows(), 3u);
  EXPECT_EQ(t->getRow(0).getInt(0), 1);
  EXPECT_STREQ(t->getRow(0).getString(1), L"\u00E4\u20AC\U0001F600z");
  EXPECT_EQ(t->getRow(1).getInt(0), 2);
  EXPECT_EQ(std::wstring(t->getRow(1).getString(1)), std::wstring(longText.begin(), longText.end()));
  EXPECT_EQ(t->getRow(2).getInt(0), 3);
  EXPECT_STREQ(t->getRow(2).getString(1), L"end");
}

TEST_F(TableFiles, ConnectorCsvFiles) {
  plants();
  table(L"B", {{L"A", INT}}).addRow().set(0, CoreInt(4));
  FileConnector fc;
  ASSERT_TRUE(fc.put(wide(path("out.txt")), {L"PLANTS", L"B"}, rm, false, FileConnector::CSV));
  EXPECT_EQ(slurp(path("out.txt_B.csv")), "4\n");
  EXPECT_EQ(slurp(path("out.txt_PLANTS.csv")), "1,\"north\",2.5,1\n12,\"\",0,0\n");
  EXPECT_EQ(slurp(path("out.txt")),
            "\xEF\xBB\xBF"
            "Conversion from Vedivodo tables format into csv format.\nTable -> csv-file containing the table\n"
            "The following tables have been converted:\n\nPLANTS -> " +
                path("out.txt_PLANTS.csv") + "\nB -> " + path("out.txt_B.csv") + "\n\n2 tables written.");
  // With the name nooutput the table files get no prefix, so B goes to B.csv instead of
  // nooutput_B.csv. The overview is still written, to a file of that name.
  ASSERT_TRUE(fc.put(wide(path("nooutput")), {L"B"}, rm, false, FileConnector::CSV));
  EXPECT_EQ(slurp(path("B.csv")), "4\n");
  // Table names whose file would lie outside the directory are refused; the
  // others are written.
  for (const wchar_t* bad : {L"../escape", L"sub/../../escape"}) {
    table(bad, {{L"A", INT}}).addRow();
    MessageCapture cap(scope.msgMgr());
    EXPECT_FALSE(fc.put(wide(path("nooutput")), {L"B", bad}, rm, false, FileConnector::CSV));
    EXPECT_TRUE(cap.contains("would name a CSV file outside"));
  }
  EXPECT_EQ(::access((dir + "/../escape.csv").c_str(), F_OK), -1);
  // A backslash and a tab are ordinary characters of a file name, the name
  // ".." names the file "...csv" beside the others; a slash
  // leads into a subdirectory, written when it exists, and otherwise the
  // table is missing from the overview and the count, without a refusal.
  ASSERT_EQ(::mkdir(path("sub").c_str(), 0700), 0);
  for (const wchar_t* name : {L"a\\b", L"tab\tname", L"sub/x", L".."})
    table(name, {{L"A", INT}}).addRow().set(0, CoreInt(5));
  // Stays in place over both of the following calls, so the last check on it covers the missing
  // subdirectory as well as the unusual names.
  MessageCapture cap(scope.msgMgr());
  EXPECT_TRUE(fc.put(wide(path("nooutput")), {L"a\\b", L"tab\tname", L"sub/x", L".."}, rm, false, FileConnector::CSV));
  EXPECT_EQ(slurp(path("a\\b.csv")), "5\n");
  EXPECT_EQ(slurp(path("tab\tname.csv")), "5\n");
  EXPECT_EQ(slurp(path("sub/x.csv")), "5\n");
  EXPECT_EQ(slurp(path("...csv")), "5\n");
  table(L"none/x", {{L"A", INT}}).addRow();
  EXPECT_FALSE(fc.put(wide(path("nooutput")), {L"B", L"none/x"}, rm, false, FileConnector::CSV));
  EXPECT_FALSE(cap.contains("would name a CSV file outside"));
  // Each put starts the overview anew, so this reads the one of the last call, where only B could
  // be written.
  EXPECT_NE(slurp(path("nooutput")).find("\n1 tables written."), std::string::npos);
}

TEST_F(TableFiles, ConnectorXmlFile) {
  plants();
  FileConnector fc;
  ASSERT_TRUE(fc.put(wide(path("p.xml")), rm, false, FileConnector::EXCEL_XML));
  const std::string x = slurp(path("p.xml"));
  EXPECT_EQ(x.compare(0, 29, "\xEF\xBB\xBF<?xml version='1.0'?>\n<!--"), 0);
  // Starts the search at offset 10, behind the declaration that begins at offset 3 after the mark.
  EXPECT_EQ(x.find("<?xml", 10), std::string::npos);  // one declaration
  EXPECT_NE(x.find("<!-- FILE " + path("p.xml") + " -->\n<!-- converted by "), std::string::npos);
}

TEST_F(TableFiles, StoreTraceUsesTheTextFormat) {
  plants();
  MessageCapture cap(scope.msgMgr());
  // The trace goes to the message manager, so the capture has to exist before this call.
  RMHelper::traceTable(L"PLANTS", CORE::MSGMGR_INFO_LEVEL);
  EXPECT_TRUE(cap.contains("// TABLE PLANTS\n// ID  NAME   CAP  OK\n// INT STRING REAL BOOL\n   1   north  2.5  1\n"));
}

}  // namespace table_files_test

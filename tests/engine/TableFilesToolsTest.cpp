// The engine's table files as other tools read them (fixtures of
// data/TableFilesFixtures.py, from the store of the table-file example):
// pandas.read_csv on our CSV, LibreOffice Calc on our spreadsheet XML,
// Python's zipfile on our archive, and Python's zlib and gzip streams through
// our readers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "../../examples/engine/tables/table_files_store.h"
#include "SessionTestScope.h"
#include "core_common/CoreUtfConverter.h"
#include "core_helpers/CoreZipArchive.h"
#include "core_helpers/CoreZipStream.h"
#include "vedivodo/rm_fileconnector.h"

namespace table_files_tools_test {

using CORE::CoreString;

// A fixture that can't be opened is reported by name, but the function goes on and returns an
// empty string, so comparisons after it fail as well.
std::string toolsFixture(const std::string& name) {
  std::ifstream in(std::string(ZFN_ENGINE_TEST_DATA) + "/table_files/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string toolsSlurp(const std::string& f) {
  std::ifstream in(f, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Rows of a CSV text (double quotes, doubled quotes inside).
std::vector<std::vector<std::string>> toolsCsv(const std::string& text) {
  // Starts with one empty row, so rows.back() is valid from the first character on. A cell is
  // stored at a comma or line feed outside quotes, so the text has to end with a line feed for its
  // last cell to count.
  std::vector<std::vector<std::string>> rows(1);
  std::string cell;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // Inside quotes a pair of quotes stands for one, and the second is skipped. The cell written
      // as "a""b" gives a"b; the check on the size keeps a quote at the very end from reading past
      // the text.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        cell += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        cell += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      rows.back().push_back(cell);
      cell.clear();
    } else if (c == '\n') {
      rows.back().push_back(cell);
      cell.clear();
      rows.emplace_back();
    } else if (c != '\r') {
      cell += c;
    }
  }
  // The final line feed has already opened another row, which is still empty and isn't part of the
  // data.
  if (rows.back().empty()) rows.pop_back();
  return rows;
}

// A cell of the store as text (reals exactly as doubles compare: see below).
std::string toolsCell(const RM::Row& row, CORE::CoreSizeType c) {
  std::wostringstream os;
  os.precision(17);
  row.output(os, c);
  return std::string(CORE::coreCharNarrow(os.str().c_str()).c_str());
}

// Each test starts from the store that fillStore() builds, with the tables PLANTS and MEASURES
// that the fixtures were made from. A change to that example store also needs new fixtures.
struct TableFilesTools : ::testing::Test {
  SessionTestScope scope{L"tools"};
  RM::VedivodO& rm = RM::VedivodO::current();
  std::string dir;
  void SetUp() override {
    char tmpl[] = "/tmp/zfn_tools_XXXXXX";
    dir = ::mkdtemp(tmpl);
    table_files_example::fillStore(rm);
  }
  void TearDown() override { std::system(("rm -rf " + dir).c_str()); }
  CoreString wide(const std::string& s) const {
    return CORE::CoreUTF8ToUTF32(reinterpret_cast<const unsigned char*>(s.c_str()));
  }
  // A tool's text of a cell equals the store's value (reals compared as numbers).
  void expectCell(const RM::Table& t, CORE::CoreSizeType r, CORE::CoreSizeType c, const std::string& text) {
    const RM::Row& row = t.getRow(r);
    // Tools write reals in their own notation, so 0.5 and 5e-1 have to count as equal. Other types
    // must match the store's text character by character.
    if (row.getFieldType(c) == RM::REAL)
      EXPECT_EQ(std::strtod(text.c_str(), nullptr), row.getReal(c)) << text;
    else
      EXPECT_EQ(text, toolsCell(row, c));
  }
};

TEST_F(TableFilesTools, CsvAsPandasReadsIt) {
  RM::FileConnector fc;
  ASSERT_TRUE(fc.put(wide(dir + "/tables"), rm, false, RM::FileConnector::CSV));
  for (const std::string table : {"PLANTS", "MEASURES"}) {
    // The bytes pandas read are the bytes we write.
    EXPECT_EQ(toolsSlurp(dir + "/tables_" + table + ".csv"), toolsFixture("tables_" + table + ".csv"));
    std::istringstream in(toolsFixture("tables_" + table + "_pandas.tsv"));
    std::string line;
    const RM::Table* t = rm.getTable(wide(table));
    CORE::CoreSizeType r = 0;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream cells(line);
      std::string cell;
      CORE::CoreSizeType c = 0;
      // Splitting at tabs works because repr writes a tab inside a text as a backslash and t, so a
      // real tab can only separate cells.
      while (std::getline(cells, cell, '\t')) {
        // Python's repr of a text: quotes around it, backslashes doubled.
        std::string value = cell.substr(1, cell.size() - 2);
        // The raw pattern matches two backslashes and the replacement is a single one, which
        // undoes the doubling by repr. The store's own escapes, such as backslash and n in the CSV
        // text, then remain as pandas saw them.
        value = std::regex_replace(value, std::regex(R"(\\\\)"), "\\");
        expectCell(*t, r, c++, value);
      }
      // The loop runs over the cells of the fixture, so a line that is too short would pass
      // unnoticed without this count; the same goes for the rows below.
      EXPECT_EQ(c, t->getNbOfColumns());
      ++r;
    }
    EXPECT_EQ(r, t->getNbOfRows());
  }
}

TEST_F(TableFilesTools, XmlAsCalcReadsIt) {
  RM::FileConnector fc;
  ASSERT_TRUE(fc.put(wide(dir + "/tables.xml"), rm, false, RM::FileConnector::EXCEL_XML));
  std::string ours = toolsSlurp(dir + "/tables.xml").substr(3);  // without the byte-order mark
  // The date and time change with each run, and the FILE comment holds the temporary path. All
  // three are masked before the rest is compared byte for byte; $1 keeps the word DATE or TIME, so
  // a missing or swapped line still shows.
  ours = std::regex_replace(ours, std::regex("<!-- (DATE|TIME) [^>]* -->"), "<!-- $1 masked -->");
  ours = std::regex_replace(ours, std::regex("<!-- FILE [^>]* -->"), "<!-- FILE masked -->");
  EXPECT_EQ(ours, toolsFixture("tables.xml"));
  for (const std::string table : {"PLANTS", "MEASURES"}) {
    const auto rows = toolsCsv(toolsFixture("calc_" + table + ".csv"));
    const RM::Table* t = rm.getTable(wide(table));
    // Calc's text has the column names as its first row, hence one row more than the table and the
    // r + 1 below. It's an ASSERT because the loops index rows by the table's size.
    ASSERT_EQ(rows.size(), t->getNbOfRows() + 1) << table;
    for (CORE::CoreSizeType c = 0; c < t->getNbOfColumns(); ++c)
      EXPECT_EQ(rows[0][c],
                std::string(CORE::coreCharNarrow(t->getTableStructure().getColumnAt(c).getName().c_str()).c_str()));
    for (CORE::CoreSizeType r = 0; r < t->getNbOfRows(); ++r)
      for (CORE::CoreSizeType c = 0; c < t->getNbOfColumns(); ++c) expectCell(*t, r, c, rows[r + 1][c]);
  }
}

TEST_F(TableFilesTools, ArchiveAsPythonReadsIt) {
  RM::FileConnector fc;
  ASSERT_TRUE(fc.put(wide(dir + "/tables"), rm, false, RM::FileConnector::CSV));
  // The pattern takes the two table files, but not the overview, which is named just tables.
  ASSERT_TRUE(COREHelpers::zipFiles(wide(dir), L"tables.zip", L"tables_*.csv", false));
  std::ifstream in(dir + "/tables.zip", std::ios::binary);
  COREHelpers::ZipExtract x(in);
  ASSERT_TRUE(x.isCentralRead());
  std::istringstream listing(toolsFixture("zip_listing.tsv"));
  std::string line;
  int checked = 0;
  bool testzipClean = false;
  while (std::getline(listing, line)) {
    // This line itself starts with #, so it has to be recognised before the next statement skips
    // it as a comment.
    if (line == "# testzip: None") testzipClean = true;
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    std::string name, crc, verdict;
    unsigned long long size = 0, compressed = 0;
    f >> name >> crc >> size >> compressed >> verdict;
    EXPECT_EQ(verdict, "same") << name;
    if (name.find(".csv") == std::string::npos) continue;  // the other files carry their date and time
    bool found = false;
    for (const COREHelpers::FileHeader& h : x.getFileHeaders()) {
      if (h.file_name != wide(name)) continue;
      found = true;
      char ours[16];
      // Eight upper-case digits with leading zeros, the form in which the listing gives the
      // checksum, so the two can be compared as text.
      std::snprintf(ours, sizeof ours, "%08X", h.crc32);
      EXPECT_EQ(ours, crc) << name;
      EXPECT_EQ(h.uncompressed_size, size) << name;
    }
    EXPECT_TRUE(found) << name;
    ++checked;
  }
  EXPECT_TRUE(testzipClean);
  // Without the count the test would also pass if the listing held no CSV lines at all.
  EXPECT_EQ(checked, 2);
  EXPECT_NE(toolsFixture("gzip_check.tsv").find("tables.txt.gz\tsame"), std::string::npos);
}

TEST_F(TableFilesTools, PythonStreamsThroughOurReaders) {
  const std::string plain = toolsFixture("python_streams/plain.txt");
  struct Case {
    const char* file;
    bool gzip, zlibHeader;
  };
  for (const Case& c : {Case{"zlib.bin", false, true}, Case{"raw.bin", false, false}, Case{"plain.gz", true, false},
                        Case{"flags.gz", true, false}}) {
    // The reader pulls its input from source, so source is declared first and outlives it.
    std::stringbuf source(toolsFixture(std::string("python_streams/") + c.file), std::ios::in | std::ios::binary);
    COREHelpers::ZipIStreamBuf z(source, c.gzip, c.zlibHeader);
    std::istream is(&z);
    const std::string back((std::istreambuf_iterator<char>(is)), std::istreambuf_iterator<char>());
    EXPECT_EQ(back, plain) << c.file;
    // Equal text alone wouldn't show that the compressed stream was followed to its proper end.
    EXPECT_TRUE(z.streamEnded()) << c.file;
    EXPECT_FALSE(z.failed()) << c.file;
  }
  const std::string raw = toolsFixture("python_streams/raw.bin");
  std::string out(plain.size() + 1, '\0');
  // On the way in this is the room in out, on the way back the number of bytes produced.
  CORE::CoreUInt64 size = out.size();  // one byte more than the result
  EXPECT_EQ(COREHelpers::uncompress(reinterpret_cast<unsigned char*>(&out[0]), size,
                                    reinterpret_cast<const unsigned char*>(raw.data()), raw.size()),
            Z_OK);
  EXPECT_EQ(size, plain.size());
  EXPECT_EQ(out.substr(0, plain.size()), plain);
  // A buffer of exactly the right length is refused with Z_BUF_ERROR and a size of 0, so callers
  // have to offer at least one byte more than they expect.
  size = plain.size();  // exactly the size of the result: no room for one byte more
  EXPECT_EQ(COREHelpers::uncompress(reinterpret_cast<unsigned char*>(&out[0]), size,
                                    reinterpret_cast<const unsigned char*>(raw.data()), raw.size()),
            Z_BUF_ERROR);
  EXPECT_EQ(size, 0u);
}

}  // namespace table_files_tools_test

// Column types of CSV inputs (declared, inferred, steered by the catalogue's
// column types), the typed reader's parallel chunks, and host tables written
// back as CSV.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "KoltCommonObjects/ColumnBase.h"
#include "KoltCommonObjects/InternalTable.h"
#include "zfnhost/TableIO.h"

namespace loader_table_io_test {

using namespace zfnhost;
using KoltCommonObjects::InternalTable;

namespace {

Parameter tableParam(std::vector<std::string> patterns) {
  Parameter p;
  p.name = "T";
  for (auto& t : patterns) {
    ParamRow r;
    r.direction = "I/O";
    r.typeCode = ZFN_TYPE_PATTERN;
    r.text = t;
    p.columns.push_back(r);
  }
  return p;
}

std::string types(const Layout& l) {
  std::string s;
  for (const auto& c : l) s += (s.empty() ? "" : ",") + c.name + ":" + columnTypeName(c.type);
  return s;
}

InternalTable* read(const std::string& text, const Parameter* p = nullptr, unsigned threads = 0,
                    Layout* layout = nullptr) {
  return readCsvTable("T", *CsvText::fromString(text, "in.csv"), p, nullptr, layout, threads);
}

std::string written(const InternalTable* t) {
  std::ostringstream os;
  writeTableCsv(os, t);
  return os.str();
}

}  // namespace

TEST(LoaderTableIO, InfersTypesSteeredByTheCatalogue) {
  struct Case {
    std::vector<std::string> patterns;  // empty: no catalogue hints
    const char* csv;
    const char* expected;
  } cases[] = {
      {{}, "A,B,C,D,E\n1,1,x,,nan\n-2,2.5,3,,1\n", "A:INTEGER,B:DOUBLE,C:VARCHAR,D:VARCHAR,E:VARCHAR"},
      {{"SIDS"}, "NAME,I,D,S\nSCALE,,2,\n", "NAME:VARCHAR,I:INTEGER,D:DOUBLE,S:VARCHAR"},
      {{"S[ID]+"}, "K,A,B\n12,1,x\n", "K:VARCHAR,A:INTEGER,B:VARCHAR"},  // B does not fit: inferred
      {{"[ISF8_19_0]", "[ID]+"}, "ID,A\n5000000000,1\n", "ID:BIGINT,A:INTEGER"},
      {{"[ISF8_19_0]", "[ID]+"}, "ID:VARCHAR,A:DOUBLE\n7,1\n", "ID:VARCHAR,A:DOUBLE"},  // declared
      {{"[IS]", "[D]+"}, "ID,A,B\n1,2,3\n", "ID:INTEGER,A:DOUBLE,B:DOUBLE"},            // whole numbers where D only
      {{"[IS]", "[D]+"}, "ID,A:INTEGER\n1,2\n", "ID:INTEGER,A:DOUBLE"},                 // declared, D only
      {{}, "A,B\n007,1e3\n", "A:INTEGER,B:DOUBLE"},
  };
  for (const auto& c : cases) {
    Parameter p = tableParam(c.patterns);
    Layout layout;
    InternalTable* t = read(c.csv, c.patterns.empty() ? nullptr : &p, 0, &layout);
    EXPECT_EQ(types(layout), c.expected) << c.csv;
    releaseTable(t);
  }
  EXPECT_THROW(read("A,A:INTEGER\n1,2\n"), CsvError);
  EXPECT_THROW(read("A:INTEGER\n1.5\n"), CsvError);
}

TEST(LoaderTableIO, TablesRoundTripThroughCsv) {
  const char* text =
      "ID:BIGINT,N:INTEGER,X:DOUBLE,S:VARCHAR\n"
      "5000000000,-3,0.1,\"a,\"\"b\"\"\"\n"
      ",,,\n"
      "1,7,-2.5,\"\"\n";
  Layout layout;
  auto* t = read(text, nullptr, 0, &layout);
  EXPECT_EQ(t->getReferenceCount(), 1);
  EXPECT_EQ(tableLayout(t), layout);
  EXPECT_EQ(written(t), text);
  releaseTable(t);
}

TEST(LoaderTableIO, NumbersReadExactlyAndWrittenShortest) {
  // Inferred columns: integers beyond 2^53 stay exact where BIGINT is
  // allowed; a column that turns to text keeps its cells' own spelling.
  Parameter p = tableParam({"[ISF8_19_0]", "[IDS]+"});
  auto* t = read("ID,X,Y\n9007199254740993,0.95,1.50\n-1,2,abc\n", &p);
  EXPECT_EQ(written(t), "ID:BIGINT,X:DOUBLE,Y:VARCHAR\n9007199254740993,0.95,1.50\n-1,2,abc\n");
  releaseTable(t);
}

TEST(LoaderTableIO, ErrorsNameSourceLineAndColumn) {
  struct Case {
    const char* csv;
    const char* message;
  } cases[] = {
      {"A:INTEGER,B\n1,2\n3.5,4\n", "in.csv line 3, column A: \"3.5\" is not an INTEGER"},
      {"A,B\n1,2\n3\n", "in.csv line 3: row has 1 fields, the header has 2"},
      {"A,B\n\"x\ny\",1\n2,oops\"\n", "in.csv line 4: quote inside an unquoted field"},
      {"A:BIGINT\n1234567890123456789\n", "in.csv line 2, column A: \"1234567890123456789\" is not a BIGINT"},
      {"", "in.csv: empty file, a header row is needed"},
  };
  for (const auto& c : cases) {
    try {
      releaseTable(read(c.csv));
      ADD_FAILURE() << "no error for " << c.csv;
    } catch (const CsvError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
    }
  }
}

// A column of numbers but for a few cells is refused, naming the first cell
// that is not a number (by one pass and by parallel chunks alike); a column
// with a larger share of texts is a text column.
TEST(LoaderTableIO, ANumberColumnWithAFewTextCellsIsRefused) {
  auto column = [](int rows, int textEvery, int firstText) {
    std::string text = "ID,V\n";
    for (int r = 0; r < rows; ++r) {
      const bool isText = r == firstText || (textEvery > 0 && r > firstText && r % textEvery == 0);
      text += std::to_string(r) + "," + (isText ? "n/a" + std::to_string(r) : std::to_string(r % 50)) + "\n";
    }
    return text;
  };
  struct Case {
    int rows, textEvery, firstText;
    const char* error;  // empty: read as text
  } cases[] = {
      {100, 0, 57, "in.csv line 59, column V: \"n/a57\" is not a number, but 99 of the 100 values of the column are"},
      {300000, 1000, 250001,
       "in.csv line 250003, column V: \"n/a250001\" is not a number, but 299950 of the 300000 values of the column "
       "are"},
      {100, 10, 5, ""},
  };
  for (const Case& c : cases)
    for (unsigned threads : {1u, 8u}) {
      const std::string text = column(c.rows, c.textEvery, c.firstText);
      if (*c.error == 0) {
        Layout layout;
        releaseTable(read(text, nullptr, threads, &layout));
        EXPECT_EQ(types(layout), "ID:INTEGER,V:VARCHAR");
        continue;
      }
      try {
        releaseTable(read(text, nullptr, threads));
        ADD_FAILURE() << "no error for " << c.error;
      } catch (const CsvError& e) {
        EXPECT_EQ(std::string(e.what()).rfind(c.error, 0), 0u) << e.what();
        EXPECT_NE(std::string(e.what()).find("the header V:VARCHAR"), std::string::npos) << e.what();
      }
    }
}

// A text of several megabytes read in parallel chunks gives the table a
// single pass gives, cell for cell: quoted fields with commas, quotes and line
// ends, CRLF records, NULLs, and columns that turn from numbers to text late.
TEST(LoaderTableIO, ParallelChunksReadLikeOnePass) {
  std::mt19937_64 rng(7);
  std::string text = "ID,X,Q,LATE,N\r\n";
  const int rows = 160000;
  for (int r = 0; r < rows; ++r) {
    text += std::to_string(r) + ",";
    text += std::to_string(static_cast<double>(rng() % 100000) / 7.0) + ",";
    switch (rng() % 4) {
      case 0:
        text += "\"a,\"\"b\"\"\nc\"";
        break;
      case 1:
        text += "";
        break;
      case 2:
        text += "\"\"";
        break;
      default:
        text += "plain";
        break;
    }
    text += ",";
    text += r >= rows - rows / 10 ? "late text " + std::to_string(r) : std::to_string(r % 1000);
    text += ",";
    text += (r % 5 == 0) ? "" : std::to_string(r % 7);
    text += (r % 2) ? "\r\n" : "\n";
  }
  ASSERT_GT(text.size(), size_t(4) << 20);
  Layout one, many;
  auto* a = read(text, nullptr, 1, &one);
  auto* b = read(text, nullptr, 8, &many);
  EXPECT_EQ(types(one), "ID:INTEGER,X:DOUBLE,Q:VARCHAR,LATE:VARCHAR,N:INTEGER");
  EXPECT_EQ(one, many);
  EXPECT_EQ(a->size64(), uint64_t(rows));
  EXPECT_EQ(written(a), written(b));
  // Against the plain cell parser.
  CsvData cells = parseCsv(text, "in.csv");
  ASSERT_EQ(cells.rows.size(), size_t(rows));
  for (size_t r = 0; r < cells.rows.size(); r += 997)
    for (size_t c : {size_t(2), size_t(3)}) {
      std::string s;
      bool valid = b->getColumn(c)->get(r, s);
      EXPECT_EQ(valid, cells.rows[r][c].has_value()) << r;
      if (valid) {
        EXPECT_EQ(s, *cells.rows[r][c]) << r;
      }
    }
  releaseTable(a);
  releaseTable(b);

  // The first bad line of the file is named, whichever chunk finds one.
  std::string bad = text;
  size_t at = bad.find("\n", bad.size() / 3);
  bad.insert(at + 1, "1,2,3\n");
  size_t later = bad.find("\n", bad.size() * 2 / 3);
  bad.insert(later + 1, "1\n");
  std::string first;
  for (unsigned threads : {1u, 8u}) {
    try {
      releaseTable(read(bad, nullptr, threads));
      ADD_FAILURE() << "no error";
    } catch (const CsvError& e) {
      if (first.empty()) first = e.what();
      EXPECT_EQ(first, e.what());
      EXPECT_NE(first.find("row has 3 fields"), std::string::npos) << first;
    }
  }
}

}  // namespace loader_table_io_test

namespace loader_table_io_test {

// Geometry columns: read where the catalogue's kind is G or the header says
// GEOMETRY, cells "POINT (x y)" or "POINT EMPTY"; other texts are refused.
TEST(LoaderTableIO, GeometryColumnsReadFromCsv) {
  Parameter p = tableParam({"[ISF8_19_0]", "[G]"});
  Layout layout;
  InternalTable* t = read("ID,SHAPE\n1,POINT (1.5 -2)\n2,POINT EMPTY\n3,\n", &p, 0, &layout);
  EXPECT_EQ(types(layout), "ID:INTEGER,SHAPE:GEOMETRY");
  UnifiedTable::Geometry g;
  ASSERT_TRUE(t->getColumn(1)->get(0, g));
  EXPECT_EQ(g.x, 1.5);
  EXPECT_EQ(g.y, -2.0);
  ASSERT_TRUE(t->getColumn(1)->get(1, g));
  EXPECT_TRUE(g.empty);
  EXPECT_FALSE(t->getColumn(1)->get(2, g));  // NULL
  const std::string text = written(t);
  EXPECT_EQ(text, "ID:INTEGER,SHAPE:GEOMETRY\n1,POINT (1.5 -2)\n2,POINT EMPTY\n3,\n");
  releaseTable(t);
  t = read(text);  // the typed header reads back
  EXPECT_EQ(written(t), text);
  releaseTable(t);
  EXPECT_THROW(read("ID,SHAPE\n1,LINESTRING (0 0, 1 1)\n", &p), CsvError);
  EXPECT_THROW(read("ID,S:GEOMETRY\n1,POINT (1)\n"), CsvError);
  EXPECT_EQ(parseLayoutText("S GEOMETRY").front().type.code, kCodeGeometry);
}

}  // namespace loader_table_io_test

// The command-line host's CSV reader and writer.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "zfnhost/Csv.h"

namespace loader_csv_test {

using namespace zfnhost;

TEST(LoaderCsv, ReadsHeaderNullsQuotesAndLineEnds) {
  CsvData d = parseCsv(
      "\xEF\xBB\xBFID:INTEGER,NAME,X\r\n"
      "1,\"a, b\",2.5\r\n"
      "2,,\n"
      "3,\"say \"\"hi\"\"\nnext line\",\"\"\n"
      "\n\n",
      "t.csv");
  ASSERT_EQ(d.header, (std::vector<std::string>{"ID:INTEGER", "NAME", "X"}));
  ASSERT_EQ(d.rows.size(), 3u);
  EXPECT_EQ(*d.rows[0][1], "a, b");
  EXPECT_FALSE(d.rows[1][1].has_value());  // empty unquoted cell: NULL
  EXPECT_FALSE(d.rows[1][2].has_value());
  EXPECT_EQ(*d.rows[2][1], "say \"hi\"\nnext line");
  ASSERT_TRUE(d.rows[2][2].has_value());  // quoted empty: the empty text
  EXPECT_EQ(*d.rows[2][2], "");
  EXPECT_EQ(d.rowLines, (std::vector<size_t>{2, 3, 4}));
  // files joined together: no mark is part of the first column's name
  EXPECT_EQ(csvHeader(*CsvText::fromString("\xEF\xBB\xBF\xEF\xBB\xBFID,X\n1,2\n", "t.csv")),
            (std::vector<std::string>{"ID", "X"}));
}

TEST(LoaderCsv, MalformedInputNamesSourceAndLine) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"", "t.csv: empty file, a header row is needed"},
      {"A,B\n1,2\n3\n", "t.csv line 3: row has 1 fields, the header has 2"},
      {"A,B\n1,\"2\n", "t.csv line 2: quoted field is not closed"},
      {"A,B\n1,ab\"c\n", "t.csv line 2: quote inside an unquoted field"},
      {"A,B\n1,\"ab\"c\n", "t.csv line 2: unexpected character after a closing quote"},
      {"A,,B\n", "t.csv line 1: header column 2 has no name"},
  };
  for (const auto& c : cases) {
    try {
      parseCsv(c.text, "t.csv");
      ADD_FAILURE() << "no error for: " << c.text;
    } catch (const CsvError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
    }
  }
  try {
    CsvText::open("/nonexistent/dir/x.csv");
    ADD_FAILURE() << "no error for a missing file";
  } catch (const CsvError& e) {
    EXPECT_EQ(std::string(e.what()), "/nonexistent/dir/x.csv: cannot open file (No such file or directory)");
  }
}

TEST(LoaderCsv, TypedHeadersAndNumberSyntax) {
  EXPECT_EQ(splitTypedHeader("A:integer"), std::make_pair(std::string("A"), CsvType::Integer));
  EXPECT_EQ(splitTypedHeader("A:DOUBLE"), std::make_pair(std::string("A"), CsvType::Double));
  EXPECT_EQ(splitTypedHeader("A:VARCHAR"), std::make_pair(std::string("A"), CsvType::Varchar));
  EXPECT_EQ(splitTypedHeader("A"), std::make_pair(std::string("A"), CsvType::Unknown));
  EXPECT_EQ(splitTypedHeader("T:12"), std::make_pair(std::string("T:12"), CsvType::Unknown));
  EXPECT_THROW(splitTypedHeader("A:INTEGR"), CsvError);
  EXPECT_THROW(splitTypedHeader(":INTEGER"), CsvError);

  int32_t i = 0;
  EXPECT_TRUE(parseInt32("-2147483648", i));
  EXPECT_EQ(i, INT32_MIN);
  EXPECT_FALSE(parseInt32("2147483648", i));
  EXPECT_FALSE(parseInt32("1.0", i));
  EXPECT_FALSE(parseInt32("-", i));
  EXPECT_FALSE(parseInt32(" 1", i));
  double d = 0;
  EXPECT_TRUE(parseDouble("1e-3", d, true));
  EXPECT_DOUBLE_EQ(d, 1e-3);
  EXPECT_FALSE(parseDouble("nan", d, true));  // text unless the column says DOUBLE
  EXPECT_TRUE(parseDouble("nan", d, false));
  EXPECT_FALSE(parseDouble("1.5x", d, false));
  EXPECT_FALSE(parseDouble(" 1.5", d, false));
}

TEST(LoaderCsv, WritesQuotedFieldsAndRoundTrips) {
  std::ostringstream os;
  std::vector<CsvCell> row{std::string("plain"), std::nullopt, std::string(""), std::string("a,\"b\"\nc")};
  writeCsvRow(os, {std::string("H1"), std::string("H2"), std::string("H3"), std::string("H4")});
  writeCsvRow(os, row);
  EXPECT_EQ(os.str(), "H1,H2,H3,H4\nplain,,\"\",\"a,\"\"b\"\"\nc\"\n");
  CsvData back = parseCsv(os.str(), "x");
  ASSERT_EQ(back.rows.size(), 1u);
  EXPECT_EQ(back.rows[0], row);
}

TEST(LoaderCsv, DoublesInTheirShortestExactForm) {
  // Expected texts: python3 repr() of the same doubles (shortest round trip),
  // except that the shorter of fixed and exponent notation is written
  // (repr gives 1.2345678901234568e+17 for the same digits).
  struct Case {
    double v;
    const char* text;
  } cases[] = {{0.95, "0.95"},
               {0.1, "0.1"},
               {-2.5, "-2.5"},
               {1e300, "1e+300"},
               {4.8250000000000002, "4.825"},
               {0.1 + 0.2, "0.30000000000000004"},
               {5e-324, "5e-324"},
               {123456789012345680.0, "123456789012345680"},
               {std::numeric_limits<double>::infinity(), "inf"},
               {-std::numeric_limits<double>::infinity(), "-inf"},
               {std::numeric_limits<double>::quiet_NaN(), "nan"},
               {-std::numeric_limits<double>::quiet_NaN(), "nan"}};
  for (const auto& c : cases) {
    EXPECT_EQ(formatDouble(c.v), c.text);
    double back = 0;
    if (std::isfinite(c.v)) {
      ASSERT_TRUE(parseDouble(formatDouble(c.v), back, false));
      EXPECT_EQ(back, c.v) << c.text;
    }
  }
}

}  // namespace loader_csv_test

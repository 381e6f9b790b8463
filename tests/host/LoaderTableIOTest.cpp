// Column types of CSV inputs (declared, inferred, steered by the catalogue's
// column types) and host tables written back as CSV.
#include <gtest/gtest.h>

#include <sstream>

#include "KoltCommonObjects/InternalTable.h"
#include "zfnhost/TableIO.h"

namespace loader_table_io_test {

using namespace zfnhost;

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
  };
  for (const auto& c : cases) {
    CsvData csv = parseCsv(c.csv, "in.csv");
    Parameter p = tableParam(c.patterns);
    EXPECT_EQ(types(csvLayout(csv, c.patterns.empty() ? nullptr : &p, "in.csv")), c.expected) << c.csv;
  }
  EXPECT_THROW(csvLayout(parseCsv("A,A:INTEGER\n1,2\n", "x"), nullptr, "x"), CsvError);
  EXPECT_THROW(csvLayout(parseCsv("A:INTEGER\n1.5\n", "x"), nullptr, "x"), CsvError);
}

TEST(LoaderTableIO, TablesRoundTripThroughCsv) {
  const char* text =
      "ID:BIGINT,N:INTEGER,X:DOUBLE,S:VARCHAR\n"
      "5000000000,-3,0.10000000000000001,\"a,\"\"b\"\"\"\n"
      ",,,\n"
      "1,7,-2.5,\"\"\n";
  CsvData csv = parseCsv(text, "t");
  Layout layout = csvLayout(csv, nullptr, "t");
  auto* t = tableFromCsv("T", csv, layout, "t");
  EXPECT_EQ(t->getReferenceCount(), 1);
  EXPECT_EQ(tableLayout(t), layout);
  std::ostringstream os;
  writeTableCsv(os, t);
  EXPECT_EQ(os.str(), text);
  releaseTable(t);
}

}  // namespace loader_table_io_test

// Catalogue grouping, column-type patterns and the output layouts the
// command-line host derives from catalogue rows.
#include <gtest/gtest.h>

#include "KoltTypes/KoltTypes.h"
#include "zfnhost/TableLayout.h"

namespace loader_layout_test {

using namespace zfnhost;

namespace {

ParamRow table(const char* dir, const char* name, int16_t cols) {
  ParamRow r;
  r.direction = dir;
  r.typeCode = ZFN_TYPE_TABLE;
  r.size = cols;
  r.text = name;
  return r;
}
ParamRow pattern(const char* text, int16_t code = ZFN_TYPE_PATTERN) {
  ParamRow r;
  r.direction = "I/O";
  r.typeCode = code;
  r.text = text;
  return r;
}
ParamRow column(const char* name, int16_t vt, int16_t sql, int16_t size = 0) {
  ParamRow r;
  r.direction = "I/O";
  r.typeCode = ZFN_TYPE_COLUMN;
  r.valueType = vt;
  r.sqlType = sql;
  r.size = size;
  r.text = name;
  return r;
}
CatalogueEntry entry(const std::vector<ParamRow>& rows) {
  CatalogueEntry e;
  e.name = "F";
  e.rows = rows;
  e.parameters = groupParameters(e.name, rows);
  return e;
}
const ColumnType kI{kCodeInt, 0, 0}, kD{kCodeDouble, 0, 0}, kS{kCodeString, 0, 0};

std::string show(const Layout& l) {
  std::string s;
  for (const auto& c : l) s += (s.empty() ? "" : ", ") + c.name + " " + columnTypeName(c.type);
  return s;
}

}  // namespace

TEST(LoaderLayout, PatternsAndTypes) {
  Pattern p = parsePattern("[ISF8_19_0][ID]+/ispc_REFID:OBSERVED DATA");
  ASSERT_EQ(p.tokens.size(), 2u);
  EXPECT_EQ(p.tokens[0].kinds, (std::vector<std::string>{"I", "S", "F8_19_0"}));
  EXPECT_FALSE(p.tokens[0].repeat);
  EXPECT_TRUE(p.tokens[1].repeat);
  EXPECT_EQ(p.group, "OBSERVED DATA");
  EXPECT_EQ(p.body, "[ISF8_19_0][ID]+");
  EXPECT_EQ(parsePattern("SIDS").tokens.size(), 4u);
  EXPECT_THROW(parsePattern("[IS"), LayoutError);
  EXPECT_THROW(parsePattern("IX"), LayoutError);
  EXPECT_THROW(parsePattern("[]"), LayoutError);

  EXPECT_EQ(explicitColumnType(1073, 2003, 0), kI);
  EXPECT_EQ(explicitColumnType(1100, 2007, 0), kD);
  EXPECT_EQ(explicitColumnType(1083, 2011, 100), (ColumnType{kCodeString, 0, 100}));
  EXPECT_EQ(explicitColumnType(1083, 2009, 50), (ColumnType{kCodeString, 0, 50}));
  EXPECT_EQ(explicitColumnType(1083, 2026, 0), kS);
  EXPECT_THROW(explicitColumnType(1073, 2007, 0), LayoutError);
  EXPECT_EQ(patternTokenType("F8_19_0"), (ColumnType{kCodeFixed8, 0, 0}));
  EXPECT_EQ(patternTokenType("L").code, kCodeLongdate);
  EXPECT_EQ(patternTokenType("G").code, kCodeGeometry);
}

TEST(LoaderLayout, TypesAgreeWithTheHostTypeTable) {
  const int16_t kinds[][2] = {{1073, 2003}, {1100, 2007}, {1083, 2009}, {1083, 2011}, {1083, 2026}};
  for (const auto& k : kinds)
    EXPECT_EQ(explicitColumnType(k[0], k[1], 0).code, KoltTypes::typeForCatalogueKind(k[0], k[1]).code)
        << k[0] << "/" << k[1];
  for (const char* letter : {"I", "D", "S", "L", "G", "F8_19_0"}) {
    KoltTypes::TypeDefinition d = KoltTypes::typeForPatternLetter(letter);
    EXPECT_EQ(patternTokenType(letter).code, d.code) << letter;
    EXPECT_EQ(patternTokenType(letter).scale, d.scale) << letter;
  }
}

TEST(LoaderLayout, GroupingRejectsBrokenRows) {
  EXPECT_THROW(groupParameters("F", {table("IN", "DATA", 2), pattern("I")}), CatalogueError);
  EXPECT_THROW(groupParameters("F", {pattern("I")}), CatalogueError);
  ParamRow scalar;
  scalar.direction = "IN";
  scalar.typeCode = ZFN_TYPE_SCALAR;
  scalar.scalarTag = 223;
  scalar.sqlType = 2009;
  scalar.size = 100;
  scalar.text = "SCHEMA";
  auto ps = groupParameters("F", {scalar, table("OUT", "R", 1), pattern("I")});
  ASSERT_EQ(ps.size(), 2u);
  EXPECT_FALSE(ps[0].table);
  EXPECT_EQ(ps[0].size, 100);
  EXPECT_FALSE(ps[1].input);
}

TEST(LoaderLayout, MatchesColumnsToRows) {
  auto e = entry({table("IN", "DATA", 3), pattern("[IS]/ispc_REFID:ID"), pattern("[ID]+/ispc_REFID:FEATURES"),
                  column("W", 1100, 2007)});
  auto spans = matchRows(e.parameters[0], 5);
  ASSERT_TRUE(spans);
  EXPECT_EQ((*spans)[1].first, 1u);
  EXPECT_EQ((*spans)[1].count, 3u);
  EXPECT_EQ((*spans)[2].first, 4u);
  EXPECT_FALSE(matchRows(e.parameters[0], 2));  // "+" needs at least one column
  auto kinds = columnKinds(e.parameters[0], 5);
  EXPECT_EQ(kinds[0], (std::vector<std::string>{"I", "S"}));
  EXPECT_EQ(kinds[3], (std::vector<std::string>{"I", "D"}));
  EXPECT_EQ(kinds[4], (std::vector<std::string>{"D"}));
}

TEST(LoaderLayout, DerivesOutputLayouts) {
  // Shapes of the analytics catalogue: derived groups with every modifier,
  // explicit columns, patterns equal to an input's and plain patterns.
  auto e =
      entry({table("IN", "DATA", 2), pattern("[ISF8_19_0]/ispc_REFID:ID"), pattern("[ID]+/ispc_REFID:OBSERVED DATA"),
             table("IN", "PARAMETERS", 1), pattern("SIDS"), table("OUT", "RESULT", 2),
             pattern("/ispc_ID:ID", ZFN_TYPE_DERIVED),
             pattern("/ispc_I_TO_D_W/ispc_CN_PRFX:EXPECTED_/ispc_ID:OBSERVED DATA", ZFN_TYPE_DERIVED),
             table("OUT", "SCORES", 1),
             pattern("/ispc_I_TO_D_W/ispc_CNO_PRFX:COMPONENT_/ispc_ID:OBSERVED DATA", ZFN_TYPE_DERIVED),
             table("OUT", "STATS", 2), column("STAT_NAME", 1083, 2011, 100), column("STAT_VALUE", 1100, 2007),
             table("OUT", "COPY", 1), pattern("[ID]+"), table("OUT", "PLAIN", 1), pattern("S[ISF8_19_0][ID][DI]+")});
  std::map<std::string, Layout> in{{"DATA", {{"KEY", kS}, {"A", kI}, {"B", kD}, {"C", kI}}},
                                   {"PARAMETERS", {{"NAME", kS}, {"I", kI}, {"D", kD}, {"S", kS}}}};
  EXPECT_EQ(show(deriveOutputLayout(e, 2, in)), "KEY VARCHAR, EXPECTED_A DOUBLE, EXPECTED_B DOUBLE, EXPECTED_C DOUBLE");
  EXPECT_EQ(show(deriveOutputLayout(e, 3, in)), "COMPONENT_1 DOUBLE, COMPONENT_2 DOUBLE, COMPONENT_3 DOUBLE");
  EXPECT_EQ(show(deriveOutputLayout(e, 4, in)), "STAT_NAME VARCHAR(100), STAT_VALUE DOUBLE");
  // The input's columns and names; whole numbers where a double may stand
  // become DOUBLE (a result column must not truncate).
  EXPECT_EQ(show(deriveOutputLayout(e, 5, in)), "A DOUBLE, B DOUBLE, C DOUBLE");
  // No equal pattern: a column of the data's ID kinds takes the ID column;
  // others their first kinds (double where integer or double is allowed),
  // the "+" group as wide as the data's group and named like its columns.
  EXPECT_EQ(show(deriveOutputLayout(e, 6, in)), "C1 VARCHAR, KEY VARCHAR, C3 DOUBLE, A DOUBLE, B DOUBLE, C DOUBLE");

  // An input that does not fit its pattern: derived groups cannot be built.
  std::map<std::string, Layout> bad{{"DATA", {{"KEY", kS}}}};
  try {
    deriveOutputLayout(e, 2, bad);
    FAIL();
  } catch (const LayoutError& x) {
    EXPECT_NE(std::string(x.what()).find("input table DATA has 1 columns"), std::string::npos) << x.what();
  }
}

TEST(LoaderLayout, OutputColumnsTakeDocumentedNames) {
  // A documented single column takes the name its description starts with;
  // a "+" group mirrors the input's names; an identity column keeps the
  // input's type where no double is allowed.
  auto e = entry({table("IN", "DATA", 2), pattern("[ISF8_19_0]"), pattern("[ID]+"), table("OUT", "RESULT", 1),
                  pattern("[S][D]+"), table("OUT", "COPY", 2), pattern("[ISF8_19_0]"), pattern("[ID]+"),
                  table("OUT", "UNDOCUMENTED", 1), pattern("[S][D]")});
  e.properties = {{"F.tableParam.sections", "DATA,result,COPY"},
                  {"F.tableParam.result.descriptions.${_MACRO_.outColumn.keys}",
                   "{|description=STATISTIC: name of the statistic|,|isMultiColumns=No|,|regex=[S]|,|constraint=null|},"
                   "{|description=One column per data column|,|isMultiColumns=Yes|,|regex=[D]+|,|constraint=null|}"},
                  {"F.tableParam.COPY.descriptions.${_MACRO_.outColumn.keys}",
                   "{|description=Column 1: the ID|,|isMultiColumns=No|,|regex=[ISF8_19_0]|,|constraint=null|},"
                   "{|description=VALUES: scaled|,|isMultiColumns=Yes|,|regex=[ID]+|,|constraint=null|}"}};
  std::map<std::string, Layout> in{{"DATA", {{"ID", kI}, {"SEPAL_LENGTH", kI}, {"SEPAL_WIDTH", kD}}}};
  EXPECT_EQ(show(deriveOutputLayout(e, 1, in)), "STATISTIC VARCHAR, SEPAL_LENGTH DOUBLE, SEPAL_WIDTH DOUBLE");
  EXPECT_EQ(show(deriveOutputLayout(e, 2, in)), "ID INTEGER, SEPAL_LENGTH DOUBLE, SEPAL_WIDTH DOUBLE");
  EXPECT_EQ(show(deriveOutputLayout(e, 3, in)), "C1 VARCHAR, C2 DOUBLE");
  auto cols = documentedColumns(e, "RESULT");
  ASSERT_EQ(cols.size(), 2u);
  EXPECT_EQ(cols[0].name, "STATISTIC");
  EXPECT_TRUE(cols[1].multi);
  EXPECT_EQ(cols[1].name, "");
}

TEST(LoaderLayout, ParsesUserLayouts) {
  EXPECT_EQ(show(parseLayoutText("ID integer, NAME VARCHAR(20),X DOUBLE, MY COL nvarchar")),
            "ID INTEGER, NAME VARCHAR(20), X DOUBLE, MY COL VARCHAR");
  for (const char* bad : {"", "ID", "ID FLOAT", "ID VARCHAR(x)", "ID INTEGER,", "ID VARCHAR(3"})
    EXPECT_THROW(parseLayoutText(bad), LayoutError) << bad;
}

TEST(LoaderLayout, DocumentationRecords) {
  auto items = splitDocRecord("{|attributeName=P|,|validValues={0,1,2}|,|defaultValue=null|}");
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[1], std::make_pair(std::string("validValues"), std::string("{0,1,2}")));
  EXPECT_TRUE(splitDocRecord("not a record").empty());
  CatalogueEntry e;
  e.name = "ABC";
  e.properties = {{"_MACRO_.functionParam.keys", "attributeName,optional"},
                  {"ABC.tableParam.PARAMETERS.rows.sections", "PERCENT_A"},
                  {"ABC.tableParam.PARAMETERS.rows.PERCENT_A.${_MACRO_.functionParam.keys}",
                   "{|attributeName=PERCENT_A|,|optional=No|}"}};
  auto docs = documentedParameters(e);
  ASSERT_EQ(docs.size(), 1u);
  EXPECT_EQ(docs[0].table, "PARAMETERS");
  EXPECT_EQ(docs[0].name, "PERCENT_A");
  EXPECT_EQ(docs[0].items[1].second, "No");
}

}  // namespace loader_layout_test

// PMML writers: the exact element texts, name settings by version, model
// text in model-table rows, and the regression, naive Bayes, association
// and tree-model documents (checked with general XML parsers too).
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "PmmlTestSupport.h"
#include "ServiceTestTables.h"
#include "Utilities/PMML/Pmml.h"
#include "Utilities/PMML/PmmlAssociation.h"
#include "Utilities/PMML/PmmlNaiveBayes.h"
#include "Utilities/PMML/PmmlRegression.h"
#include "Utilities/PMML/PmmlTreeModel.h"
#include "services/kibDefines.h"

namespace pmml_writer_test {

using namespace ZFN_KIB;
using kibtest::Col;
using kibtest::makeTable;

namespace {

// Renders one element through its toXML into a string, keeping spaces and the final newline, so
// comparisons are exact to the byte. The parameter is a non-const reference, so a temporary
// element cannot be passed; the tests name each element first.
template <class E>
std::string xml(E& e) {
  std::ostringstream os;
  e.toXML(os);
  return os.str();
}

// Start tag of a version 0 document. It ends with a space before the closing bracket and a
// newline, which are part of the text that LinearRegressionDocument compares.
const char* kRoot =
    "<PMML version=\"4.0\" xmlns=\"http://www.dmg.org/PMML-4_0\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" >\n";

}  // namespace

// Positions in these lists matter as much as the names: numeric codes pick the entry. Optype code
// 2, for example, is written as "continuous" under version 0 and as "cont" under version 1, as the
// data dictionary tests show.
TEST(PmmlWriter, NameSettingsByVersion) {
  EXPECT_EQ(kPmmlArgs_0.numberOfFields, "numberOfFields");
  EXPECT_EQ(kPmmlArgs_1.numberOfFields, "nfields");
  EXPECT_EQ(kPmmlArgs_0.optypes, (std::vector<std::string>{"categorical", "ordinal", "continuous"}));
  EXPECT_EQ(kPmmlArgs_1.optypes, (std::vector<std::string>{"cat", "ordinal", "cont"}));
  EXPECT_EQ(kPmmlArgs_1.targetField, "response");
  EXPECT_EQ(kPDTArgs_0.operators, (std::vector<std::string>{"equal", "lessThan", "greaterOrEqual", "in", "isMissing"}));
  EXPECT_EQ(kPDTArgs_1.operators, (std::vector<std::string>{"eq", "lt", "ge", "in", "mis"}));
  EXPECT_EQ(kPDTArgs_0.booleanOperators, (std::vector<std::string>{"or", "and", "xor", "surrogate"}));
  EXPECT_EQ(kPDTArgs_1.booleanOperators, (std::vector<std::string>{"or", "and", "xor", "sg"}));
  // A version number that is neither 0 nor 1, here 7, gets the version 1 settings. Comparing
  // addresses also shows that the shared settings object itself is returned, not a copy.
  EXPECT_EQ(pmmlSettingsOf(7), &kPmmlArgs_1);
}

// Checks the building blocks one at a time, so that a failure in a whole-document test below can
// be traced to a single element.
TEST(PmmlWriter, EscapesAndElementTexts) {
  EXPECT_EQ(PmmlElement::encodeXMLEscape("x&y<z"), "x&amp;y&lt;z");
  EXPECT_EQ(PmmlElement::encodeXMLEscape("it's \"a\" >"), "it&apos;s &quot;a&quot; &gt;");
  // Bytes other than the five escaped characters pass through unchanged, here a control byte and
  // the two bytes of one UTF-8 character.
  EXPECT_EQ(PmmlElement::encodeXMLEscape("\x01\xc3\xa9"), "\x01\xc3\xa9");

  // The second argument becomes the attribute h. With -1 the attribute is left out, while 0 is a
  // real value and is written, so the absent case cannot be told by testing for zero.
  PmmlHeader h0(0, -1);
  EXPECT_EQ(xml(h0), "<Header copyright=\"Qzv\" >\n<Application name=\"KIB\" version=\"1.0\" />\n</Header>\n");
  PmmlHeader h1(1, 0);
  EXPECT_EQ(xml(h1), "<Header copyright=\"Qzv\" >\n<Application name=\"KIB\" version=\"1.1\" h=\"0\" />\n</Header>\n");

  PmmlDataDictionary empty(0);
  EXPECT_EQ(xml(empty), "<DataDictionary numberOfFields=\"0\" >\n</DataDictionary>\n");

  PmmlDataDictionary d1(1);
  // The second value carries a display text and a property, the first has neither and is written
  // without those attributes. The field name and the value also show that escaping is applied
  // inside attributes.
  d1.addField<PmmlValue>("x&y<z", 0, 0, {PmmlValue(1, "it's"), PmmlValue(1, "b", "B", "p")});
  d1.addField(new PmmlDataField<PmmlValue>(1, "n", 2, 3));
  // A null field is ignored: the count stays at 2 and nfields in the text below agrees with it.
  d1.addField(nullptr);
  EXPECT_EQ(d1.fieldCount(), 2);
  EXPECT_EQ(xml(d1),
            "<DataDictionary nfields=\"2\" >\n"
            "<DataField name=\"x&amp;y&lt;z\" optype=\"cat\" dataType=\"string\" >\n"
            "<Value v=\"it&apos;s\" />\n"
            "<Value v=\"b\" displayValue=\"B\" property=\"p\" />\n"
            "</DataField>\n"
            "<DataField name=\"n\" optype=\"cont\" dataType=\"double\" />\n"
            "</DataDictionary>\n");
  // Lookup by name is case-sensitive and gives a zero-based position, or -1 when the name is
  // absent. Lookup by position returns null on either side of the range, so with two fields both 2
  // and -1 give null.
  EXPECT_EQ(d1.findField("n"), 1);
  EXPECT_EQ(d1.findField("N"), -1);
  EXPECT_EQ(d1.getField(2), nullptr);
  EXPECT_EQ(d1.getField(-1), nullptr);

  // The margins 1 and 2 are passed but not written, because each flag suppresses its side. The
  // flags decide this, not the margin values, so a margin of 0 can still be a real bound.
  PmmlInterval both(0, 3, PmmlInterval::NO_LEFT_MARGIN | PmmlInterval::NO_RIGHT_MARGIN, 1, 2);
  EXPECT_EQ(xml(both), "<Interval closure=\"closedClosed\" />\n");
  // An unrecognised closure name still yields a code that can be written, and it comes out as
  // "unknown" instead of failing. Without flags both margins appear.
  PmmlInterval none(0, closureCode("bogus"), 0, -1.5, 2);
  EXPECT_EQ(xml(none), "<Interval closure=\"unknown\" leftMargin=\"-1.5\" rightMargin=\"2\" />\n");
  EXPECT_EQ(closureCode("openClosed"), 1);

  // An empty transformation writes nothing at all, unlike the empty mining schema below, which
  // keeps its start and end tags.
  PmmlTransformation t(0);
  EXPECT_EQ(xml(t), "");
  PmmlMiningSchema ms(0);
  EXPECT_EQ(xml(ms), "<MiningSchema>\n</MiningSchema>\n");

  PmmlOutput out(1);
  // The second member is written under the attribute name "response", the name that the version 1
  // settings give for targetField.
  out.m_fields.push_back({"o", "t"});
  EXPECT_EQ(xml(out), "<Output>\n<OutputField name=\"o\" response=\"t\" />\n</Output>\n");

  // The order is by bytes of the text, not by number: "10" comes before "9" because '1' is less
  // than '9'. Capitals come before small letters, and a prefix comes before the longer text.
  EXPECT_TRUE(sortPmmlValue(PmmlValue(0, "10"), PmmlValue(0, "9")));
  EXPECT_TRUE(sortPmmlValue(PmmlValue(0, "A"), PmmlValue(0, "a")));
  EXPECT_TRUE(sortPmmlValue(PmmlValue(0, "a"), PmmlValue(0, "ab")));
  // Bytes compare as unsigned. With a signed char, 0xc3 would be negative and sort before 'a',
  // which would change the order of non-ASCII values.
  EXPECT_FALSE(sortPmmlValue(PmmlValue(0, "\xc3"), PmmlValue(0, "a")));
}

// Covers both ways to fill a dictionary from a table: with field types derived from the columns,
// and with types given by the caller.
TEST(PmmlWriter, FillFieldsFromColumns) {
  auto t = makeTable(
      "T", {Col{"ID", 73, {1, 2, 3, 4}}, Col{"S", 83, {"pear", "apple", "pear", "fig"}}, Col{"I", 73, {9, 10, 9, 10}},
            Col{"D", 100, {1.0, 2.0, 3.0, 4.0}}, Col{"M", 77, {1.0, 2.0, 3.0, 4.0}}});
  PmmlDataDictionary plain(0);
  // The second argument is the first column to take, so ID at position 0 is skipped and five
  // columns give four fields. Field 0 is therefore column S, and field 3 is column M.
  plain.fillFields(t.get(), 1);
  ASSERT_EQ(plain.fieldCount(), 4);
  EXPECT_EQ(plain.getField(0)->m_optype, 0);
  EXPECT_EQ(plain.getField(1)->m_dataType, 1);
  EXPECT_EQ(plain.getField(1)->m_optype, 2);
  EXPECT_EQ(plain.getField(3)->m_dataType, 0);         // 77 is a string field here
  EXPECT_EQ(getDataTypeOfColumn(t->getColumn(4)), 3);  // and a double there

  // Runs the same columns with and without sorting. Repeats collapse in both cases; unsorted
  // values keep the order in which they were first met.
  for (bool sorted : {false, true}) {
    PmmlDataDictionary d(0);
    d.fillFields(t.get(),
                 {FieldTypes::CATEGORICAL, FieldTypes::CATEGORICAL, FieldTypes::CONTINUOUS, FieldTypes::CONTINUOUS}, 1,
                 sorted);
    std::vector<PmmlValue> v;
    ASSERT_TRUE(d.getField(0)->getValues(v));
    std::vector<std::string> s;
    for (auto& x : v) s.push_back(x.m_value);
    const std::vector<std::string> sortedS{"apple", "fig", "pear"}, plainS{"pear", "apple", "fig"};
    EXPECT_EQ(s, sorted ? sortedS : plainS);
    // The same vector is passed again without being cleared. The comparison below expects just the
    // two values of I, so getValues must replace the old content and not append to it.
    ASSERT_TRUE(d.getField(1)->getValues(v));
    s.clear();
    for (auto& x : v) s.push_back(x.m_value);
    // The integer values are sorted as text, so 10 comes before 9, in line with sortPmmlValue.
    const std::vector<std::string> sortedI{"10", "9"}, plainI{"9", "10"};
    EXPECT_EQ(s, sorted ? sortedI : plainI);
  }
  // One type is given for five columns. The mismatch is found before any field is added, so the
  // dictionary stays empty.
  PmmlDataDictionary bad(0);
  EXPECT_NE(pmmltest::textOf([&] {
              bad.fillFields(t.get(), {FieldTypes::CATEGORICAL}, 0, false);
            }).find("Invalid Parameter: colValueType"),
            std::string::npos);
  EXPECT_EQ(bad.fieldCount(), 0);
  // Here the number of types fits, but column D cannot be categorical. The failure comes while the
  // fields are being added, so the two before it, S and I, stay in the dictionary; a caller that
  // catches the error holds a partly filled one.
  PmmlDataDictionary dbl(0);
  EXPECT_NE(pmmltest::textOf([&] {
              dbl.fillFields(
                  t.get(),
                  {FieldTypes::CATEGORICAL, FieldTypes::CATEGORICAL, FieldTypes::CATEGORICAL, FieldTypes::CONTINUOUS},
                  1, false);
            }).find("colValueType"),
            std::string::npos);
  EXPECT_EQ(dbl.fieldCount(), 2);

  // The table has no rows, so the error rests on the column's type alone. The message names the
  // column, which lets a user find it in a wide table.
  auto geo = makeTable("G", {Col{"L", 64, {}}});
  EXPECT_NE(
      pmmltest::textOf([&] { getDataTypeOfColumn(geo->getColumn(0)); }).find("Data type of column L is not supported"),
      std::string::npos);
}

TEST(PmmlWriter, ModelTableRows) {
  // 12000 characters split into 5000, 5000 and 2000. The repeating alphabet makes misplaced pieces
  // visible: 5000 is not a multiple of 26, so the pieces start at different letters (offsets 0, 8
  // and 16), whereas a run of one letter would hide a wrong order.
  std::string text(12000, 'a');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
  auto t = makeTable("PMML", {Col{"ROW_INDEX", 73, {}}, Col{"CONTENT", 83, {}}});
  // With 1 as the last argument the text is cut into rows of at most 5000 characters. ROW_INDEX
  // counts from 1, so the third row, at position 2, carries "3".
  writeToITab(t.get(), text, 1);
  ASSERT_EQ(t->size(), 3u);
  EXPECT_EQ(kibtest::textAt(t.get(), 0, 2), "3");
  EXPECT_EQ(kibtest::textAt(t.get(), 1, 1).size(), 5000u);
  EXPECT_EQ(kibtest::textAt(t.get(), 1, 2).size(), 2000u);
  // Rows in any order join back by their numbers.
  auto shuffled =
      makeTable("M", {Col{"ROW_INDEX", 73, {3, 1, 2}},
                      Col{"CONTENT", 83, {text.substr(10000), text.substr(0, 5000), text.substr(5000, 5000)}}});
  std::string back;
  readFromITab(shuffled.get(), back);
  EXPECT_EQ(back, text);

  // The edges of the split: exactly 5000 characters fill one row with no empty row after it, one
  // more character opens a second row, and empty text writes no row. A table left without rows is
  // then rejected by readFromITab, as checked further down.
  for (auto [len, rows] : std::vector<std::pair<size_t, size_t>>{{5000, 1}, {5001, 2}, {0, 0}}) {
    auto u = makeTable("U", {Col{"ROW_INDEX", 73, {}}, Col{"CONTENT", 83, {}}});
    writeToITab(u.get(), std::string(len, 'x'), 1);
    EXPECT_EQ(u->size(), rows) << len;
  }
  auto one = makeTable("O", {Col{"ROW_INDEX", 73, {}}, Col{"CONTENT", 83, {}}});
  // With 0 the text is not split, so all 12000 characters go into a single row even though that
  // exceeds the 5000 used above.
  writeToITab(one.get(), text, 0);
  ASSERT_EQ(one->size(), 1u);
  EXPECT_EQ(kibtest::textAt(one.get(), 1, 0), text);
  // Row numbers serve for ordering and need not start at 1: a lone row numbered 7 is read as the
  // whole text.
  auto seven = makeTable("S", {Col{"ROW_INDEX", 73, {7}}, Col{"CONTENT", 83, {"whole"}}});
  back.clear();
  readFromITab(seven.get(), back);
  EXPECT_EQ(back, "whole");

  // An empty table is an error, not an empty model. The message uses the table's own name, or
  // "ModelTable" when the name is empty, as the next case shows.
  auto empty = makeTable("MY_MODEL", {Col{"ROW_INDEX", 73, {}}, Col{"CONTENT", 83, {}}});
  EXPECT_NE(pmmltest::textOf([&] { readFromITab(empty.get(), back); }).find("Input table MY_MODEL is empty"),
            std::string::npos);
  auto unnamed = makeTable("", {Col{"ROW_INDEX", 73, {}}, Col{"CONTENT", 83, {}}});
  EXPECT_NE(pmmltest::textOf([&] { readFromITab(unnamed.get(), back); }).find("Input table ModelTable is empty"),
            std::string::npos);
}

TEST(PmmlWriter, LinearRegressionDocument) {
  // For linear regression the first column is skipped, the second is the target and the rest are
  // predictors. The logistic test below uses another layout: no skipped column, and the target
  // last.
  auto data = makeTable("DATA", {Col{"ID", 73, {1}}, Col{"Y", 100, {1.0}}, Col{"X1", 100, {1.0}}, Col{"X2", 73, {1}}});
  // The intercept comes first, then one coefficient per predictor in column order: 1.5, then 0.25
  // for X1 and -2 for X2.
  const double coef[] = {1.5, 0.25, -2};
  const std::string text =
      genPmmlText(getGlobalKIBAllocator(), 2, coef, 0.9, data.get(), "LinearRegression", nullptr, {}, false);
  // Compares the complete document. X2 is an integer column, yet still a continuous field, and
  // there is no newline after the closing PMML tag.
  EXPECT_EQ(text, std::string(kRoot) +
                      "<Header copyright=\"Qzv\" >\n<Application name=\"KIB\" version=\"1.0\" />\n</Header>\n"
                      "<DataDictionary numberOfFields=\"3\" >\n"
                      "<DataField name=\"Y\" optype=\"continuous\" dataType=\"double\" />\n"
                      "<DataField name=\"X1\" optype=\"continuous\" dataType=\"double\" />\n"
                      "<DataField name=\"X2\" optype=\"continuous\" dataType=\"integer\" />\n"
                      "</DataDictionary>\n"
                      "<RegressionModel modelName=\"Instance for regression\" functionName=\"regression\" "
                      "algorithmName=\"LinearRegression\" targetFieldName=\"Y\" >\n"
                      "<MiningSchema>\n"
                      "<MiningField name=\"Y\" usageType=\"predicted\" />\n"
                      "<MiningField name=\"X1\" usageType=\"active\" />\n"
                      "<MiningField name=\"X2\" usageType=\"active\" />\n"
                      "</MiningSchema>\n"
                      "<ModelExplanation>\n"
                      "<PredictiveModelQuality targetField=\"Y\" dataUsage=\"training\" r-squared=\"0.9\" >\n"
                      "</PredictiveModelQuality>\n"
                      "</ModelExplanation>\n"
                      "<RegressionTable intercept=\"1.5\">\n"
                      "<NumericPredictor name=\"X1\" exponent=\"1\" coefficient=\"0.25\"/>\n"
                      "<NumericPredictor name=\"X2\" exponent=\"1\" coefficient=\"-2\"/>\n"
                      "</RegressionTable>\n"
                      "</RegressionModel>\n"
                      "</PMML>");

  auto out = makeTable("PMML", {Col{"ROW_INDEX", 73, {}}, Col{"CONTENT", 83, {}}});
  // The table variant must store exactly the text that genPmmlText returns. This document is
  // shorter than 5000 characters, so one row holds it.
  genPmml(getGlobalKIBAllocator(), 2, coef, 0.9, 1, data.get(), out.get(), "LinearRegression", nullptr, {}, false);
  ASSERT_EQ(out->size(), 1u);
  EXPECT_EQ(kibtest::textAt(out.get(), 1, 0), text);

  // Polynomial of degree 3: three predictors named after field 1.
  auto poly = makeTable("DATA", {Col{"ID", 73, {}}, Col{"Y", 100, {}}, Col{"X", 100, {}}});
  // The first argument after the allocator is now the degree, not a number of columns. Entry k of
  // the array belongs to exponent k, so pc[3] = 4 is the coefficient of X to the third power.
  const double pc[] = {1, 2, 3, 4};
  const std::string p =
      genPmmlText(getGlobalKIBAllocator(), 3, pc, 0.5, poly.get(), "PolynomialRegression", nullptr, {}, false);
  EXPECT_NE(p.find("<NumericPredictor name=\"X\" exponent=\"3\" coefficient=\"4\"/>"), std::string::npos);
  // No predictor: the table alone, as an empty element.
  auto only = makeTable("DATA", {Col{"ID", 73, {}}, Col{"Y", 100, {}}});
  const double oc[] = {7};
  EXPECT_NE(genPmmlText(getGlobalKIBAllocator(), 0, oc, 0.1, only.get(), "LinearRegression", nullptr, {}, false)
                .find("<RegressionTable intercept=\"7\"/>\n</RegressionModel>"),
            std::string::npos);
  // Full precision: the coefficient reads back to the same double.
  const double fine[] = {0.1234567890123, 1.0 / 3.0};
  // The count of 1 goes with the two entries of fine, an intercept and one coefficient, although
  // the table has two columns after Y.
  const std::string f =
      genPmmlText(getGlobalKIBAllocator(), 1, fine, 0.9, data.get(), "LinearRegression", nullptr, {}, false);
  EXPECT_NE(f.find("intercept=\"0.1234567890123\""), std::string::npos);
  // Six digits, the default of a C++ stream, would give 0.333333, which reads back as a different
  // double; sixteen digits are needed here.
  EXPECT_NE(f.find("coefficient=\"0.3333333333333333\""), std::string::npos);
}

TEST(PmmlWriter, LogisticRegressionIsLogitClassification) {
  // (X1, G, Y): G categorical with values u, w; numeric predictors first.
  auto data =
      makeTable("DATA", {Col{"G", 83, {"u", "w", "u"}}, Col{"X1", 100, {1.0, 2.0, 3.0}}, Col{"Y", 73, {0, 1, 0}}});
  auto detect = makeTable("PARAMS", {Col{"NAME", 83, {}}});
  // Coefficients follow the columns, with a categorical column taking one entry per value: 0.5 is
  // the intercept, 1.25 and -1 belong to G = u and G = w, and 2 belongs to X1. Two predictors thus
  // need four entries. The writer puts numeric predictors first, so the order in the text differs
  // from the order in this array.
  const double c[] = {0.5, 1.25, -1, 2};
  const std::string text = genPmmlText(getGlobalKIBAllocator(), 2, c, -1, data.get(), "LogisticRegression",
                                       detect.get(), {false, false, false}, true);
  // Header and dictionary are cut off here; the dictionary is checked by separate searches below.
  const std::string model = text.substr(text.find("<RegressionModel"));
  // Category 1 carries all the coefficients and category 0 is the reference with intercept 0. For
  // G = u and X1 = 1 the score of category 1 is 0.5 + 1.25 + 2 = 3.75 against 0. With -1 passed in
  // place of r-squared, no ModelExplanation element appears.
  EXPECT_EQ(model,
            "<RegressionModel modelName=\"Instance for regression\" functionName=\"classification\" "
            "algorithmName=\"LogisticRegression\" targetFieldName=\"Y\" normalizationMethod=\"logit\" >\n"
            "<MiningSchema>\n"
            "<MiningField name=\"G\" usageType=\"active\" />\n"
            "<MiningField name=\"X1\" usageType=\"active\" />\n"
            "<MiningField name=\"Y\" usageType=\"predicted\" />\n"
            "</MiningSchema>\n"
            "<RegressionTable targetCategory=\"1\" intercept=\"0.5\">\n"
            "<NumericPredictor name=\"X1\" exponent=\"1\" coefficient=\"2\"/>\n"
            "<CategoricalPredictor name=\"G\" value=\"u\" coefficient=\"1.25\"/>\n"
            "<CategoricalPredictor name=\"G\" value=\"w\" coefficient=\"-1\"/>\n"
            "</RegressionTable>\n"
            "<RegressionTable targetCategory=\"0\" intercept=\"0\"/>\n"
            "</RegressionModel>\n</PMML>");
  // The column holds u, w, u, but the dictionary lists each value once. These values decide how
  // many coefficients G takes.
  EXPECT_NE(text.find("<DataField name=\"G\" optype=\"categorical\" dataType=\"string\" >\n"
                      "<Value value=\"u\" />\n<Value value=\"w\" />\n</DataField>\n"),
            std::string::npos);
  // The target stays a continuous integer field in the dictionary even though the model is a
  // classification.
  EXPECT_NE(text.find("<DataField name=\"Y\" optype=\"continuous\" dataType=\"integer\" />"), std::string::npos);

  // An ordinal field fails and leaves the output table empty.
  PmmlDataDictionary dict(0);
  dict.addField(new PmmlDataField<PmmlValue>(0, "O", 1, 1));
  dict.addField(new PmmlDataField<PmmlValue>(0, "Y", 2, 1));
  // The 4 is the length of c. The model is built without error; the unsupported field is reported
  // when genMdlXML meets it.
  RegressionModel m(0, nullptr, 2, "LogisticRegression", "Y", &dict, c, 4, -1);
  std::ostringstream os;
  EXPECT_NE(pmmltest::textOf([&] { m.genMdlXML(os); }).find("Invalid Parameter: invalid OpType:ORDINAL"),
            std::string::npos);
  PmmlDataDictionary dict2(0);
  // Optype 0 is categorical, so this field is not stopped for its optype as O was. It is refused
  // because its elements are intervals, and a coefficient needs a single value to be attached to.
  dict2.addField(new PmmlDataField<PmmlInterval>(0, "I", 0, 1));
  dict2.addField(new PmmlDataField<PmmlValue>(0, "Y", 2, 1));
  RegressionModel m2(0, nullptr, 2, "LogisticRegression", "Y", &dict2, c, 4, -1);
  EXPECT_NE(pmmltest::textOf([&] { m2.genMdlXML(os); }).find("invalid PMML DataField Type:PmmlInterval"),
            std::string::npos);
}

namespace {
// Builds one model that holds each of the three input kinds: categorical, continuous and
// discretized. Both the exact-text test and the well-formedness test use it. The document and
// model are given addresses of the locals, so the text is produced here and returned as a string
// before they end.
std::string naiveBayesDocument() {
  PmmlHeader header(0, -1);
  PmmlDataDictionary dict(0);
  dict.addField<PmmlValue>("A", 0, 0, {PmmlValue(0, "p"), PmmlValue(0, "q")});
  dict.addField(new PmmlDataField<PmmlValue>(0, "B", 2, 3));
  dict.addField(new PmmlDataField<PmmlValue>(0, "C", 2, 3));
  dict.addField<PmmlValue>("Y", 0, 0, {PmmlValue(0, "yes"), PmmlValue(0, "no")});
  PmmlTransformation trans(0);
  NaiveBayesModel model(0, nullptr, 4, "Instance for NaiveBayes", "classification", "NaiveBayes", 0.001, &dict);
  const std::vector<std::string> targets{"yes", "no"};
  // One inner list per value of A, with one count per target in the order of targets: p has yes 3
  // and no 1, q has yes 0 and no 2. Swapping the two levels would still compile, as both have size
  // 2.
  model.m_inputs.push_back(std::make_shared<CategoricalBayesInput>(
      0, "A", targets, std::vector<std::string>{"p", "q"}, std::vector<std::vector<std::int32_t>>{{3, 1}, {0, 2}}));
  // The first list holds the means and the second the deviations, one entry per target. They are
  // written as the pair values "mean" and "devi".
  model.m_inputs.push_back(std::make_shared<ContinuousBayesInput>(0, "B", targets, std::vector<double>{1.5, 2},
                                                                  std::vector<double>{0.5, 0.25}));
  PmmlDiscretize disc(0, "C");
  // Two bins that meet at 5, both closed on the left and open on the right, so 5 itself falls into
  // "high". The zeros stand on suppressed sides and are not written.
  disc.m_bins.emplace_back(0, PmmlInterval(0, 2, PmmlInterval::NO_LEFT_MARGIN, 0, 5), "low");
  disc.m_bins.emplace_back(0, PmmlInterval(0, 2, PmmlInterval::NO_RIGHT_MARGIN, 5, 0), "high");
  // The value list repeats the bin labels, since the counts belong to the bins and not to raw
  // values of C. The derived field C_bin carries the discretization that leads from C to these
  // labels.
  model.m_inputs.push_back(std::make_shared<DiscretizeBayesInput>(
      0, "C", targets, std::vector<std::string>{"low", "high"}, std::vector<std::vector<std::int32_t>>{{1, 2}, {2, 1}},
      PmmlDerivedField<PmmlDiscretize>(0, "C_bin", "C", 0, 0, disc)));
  // The target totals, 3 and 3, agree with the counts of A (3 + 0 and 1 + 2) and of C (1 + 2 and 2
  // + 1).
  model.m_output = BayesOutput(0, "Y", targets, {3, 3});
  PmmlDoc doc(0, &header, &dict, &trans, &model);
  return doc.text();
}
}  // namespace

TEST(PmmlWriter, NaiveBayesDocument) {
  const std::string text = naiveBayesDocument();
  const std::string model = text.substr(text.find("<NaiveBayesModel"));
  // The last dictionary field, Y, is the one written as predicted. Counts of the continuous input
  // end without a space before the slash, while the integer counts have one; the exact comparison
  // depends on that.
  EXPECT_EQ(model,
            "<NaiveBayesModel modelName=\"Instance for NaiveBayes\" functionName=\"classification\" "
            "algorithmName=\"NaiveBayes\" threshold=\"0.001\">\n"
            "<MiningSchema>\n<MiningField name=\"A\" />\n<MiningField name=\"B\" />\n<MiningField name=\"C\" />\n"
            "<MiningField name=\"Y\" usageType=\"predicted\" />\n</MiningSchema>\n"
            "<BayesInputs>\n"
            "<BayesInput fieldName=\"A\">\n"
            "<PairCounts value=\"p\">\n<TargetValueCounts>\n"
            "<TargetValueCount value=\"yes\" count=\"3\" />\n<TargetValueCount value=\"no\" count=\"1\" />\n"
            "</TargetValueCounts>\n</PairCounts>\n"
            "<PairCounts value=\"q\">\n<TargetValueCounts>\n"
            "<TargetValueCount value=\"yes\" count=\"0\" />\n<TargetValueCount value=\"no\" count=\"2\" />\n"
            "</TargetValueCounts>\n</PairCounts>\n"
            "</BayesInput>\n"
            "<BayesInput fieldName=\"B\">\n"
            "<Extension name=\"type\" value=\"continuous\" />\n"
            "<PairCounts value=\"mean\">\n<TargetValueCounts>\n"
            "<TargetValueCount value=\"yes\" count=\"1.5\"/>\n<TargetValueCount value=\"no\" count=\"2\"/>\n"
            "</TargetValueCounts>\n</PairCounts>\n"
            "<PairCounts value=\"devi\">\n<TargetValueCounts>\n"
            "<TargetValueCount value=\"yes\" count=\"0.5\"/>\n<TargetValueCount value=\"no\" count=\"0.25\"/>\n"
            "</TargetValueCounts>\n</PairCounts>\n"
            "</BayesInput>\n"
            "<BayesInput fieldName=\"C\">\n"
            "<DerivedField name=\"C_bin\" displayName=\"C\" optype=\"categorical\" dataType=\"string\" >\n"
            "<Discretize field=\"C\" >\n"
            "<DiscretizeBin binValue=\"low\" >\n<Interval closure=\"closedOpen\" rightMargin=\"5\" />\n"
            "</DiscretizeBin>\n"
            "<DiscretizeBin binValue=\"high\" >\n<Interval closure=\"closedOpen\" leftMargin=\"5\" />\n"
            "</DiscretizeBin>\n"
            "</Discretize>\n</DerivedField>\n"
            "<PairCounts value=\"low\">\n<TargetValueCounts>\n"
            "<TargetValueCount value=\"yes\" count=\"1\" />\n<TargetValueCount value=\"no\" count=\"2\" />\n"
            "</TargetValueCounts>\n</PairCounts>\n"
            "<PairCounts value=\"high\">\n<TargetValueCounts>\n"
            "<TargetValueCount value=\"yes\" count=\"2\" />\n<TargetValueCount value=\"no\" count=\"1\" />\n"
            "</TargetValueCounts>\n</PairCounts>\n"
            "</BayesInput>\n"
            "</BayesInputs>\n"
            "<BayesOutput fieldName=\"Y\">\n<TargetValueCounts>\n"
            "<TargetValueCount value=\"yes\" count=\"3\" />\n<TargetValueCount value=\"no\" count=\"3\" />\n"
            "</TargetValueCounts>\n</BayesOutput>\n"
            "</NaiveBayesModel>\n</PMML>");
}

namespace {
// Items a=1, b=2, c=3 over 4 transactions: {a} .75, {b} .5, {c} .5,
// {a,b} .5, {a,c} .25, {b,c} .25, {a,b,c} .25.
void fillAssociation(AssociationModel& m) {
  // Item ids start at 1. The ampersand in the second name is there to test escaping in the item
  // texts.
  const char* names[] = {"a", "b&c", "c"};
  for (std::uint32_t i = 0; i < 3; ++i) m.addItem(i + 1, names[i]);
  // Sets are stored by rising size. Their ids follow the position, so {a,b} is 4, {a,c} is 5,
  // {b,c} is 6 and {a,b,c} is 7; rules refer to these ids and not to item ids.
  const std::vector<std::pair<std::vector<std::uint32_t>, double>> sets = {
      {{1}, .75}, {{2}, .5}, {{3}, .5}, {{1, 2}, .5}, {{1, 3}, .25}, {{2, 3}, .25}, {{1, 2, 3}, .25}};
  for (size_t k = 0; k < sets.size(); ++k)
    m.m_itemSets.push_back(
        m.makeItemSet(static_cast<std::uint32_t>(k + 1), sets[k].first.data(), sets[k].first.size(), sets[k].second));
  // For each size, in rising order, the number of sets and then the running total: 3, 3, 1 and 3,
  // 6, 7. A running total is also the position just after the last set of that size, so both must
  // match the order of m_itemSets.
  m.pushBackImSetsCount(3);
  m.pushBackAccCount(3);
  m.pushBackImSetsCount(3);
  m.pushBackAccCount(6);
  m.pushBackImSetsCount(1);
  m.pushBackAccCount(7);
  // Lower than the smallest support above, .25, so every stored set counts as frequent. The
  // consequent limit, the confidence limit and the rule count are left to the callers.
  m.m_stats.minimumSupport = 0.2;
  m.m_stats.numberOfTransactions = 4;
  m.m_stats.numberOfItems = 3;
  m.m_stats.numberOfItemsets = 7;
}
}  // namespace

// The model's items, item sets with their item references and rules live in
// the allocator it is built with: the 3 items, the 7 sets of 12 item ids
// (12 x 4 bytes) and the 10 rules of a maximum consequent of 2; nothing is
// left there once the model ends.
TEST(PmmlWriter, AssociationModelWorksInItsAllocator) {
  auto trans = makeTable("T", {Col{"TID", 73, {}}, Col{"ITEM", 83, {}}});
  PmmlDataDictionary dict(0);
  dict.fillFields(trans.get(), 0);
  // A separate named allocator, so that its counters reflect this model alone. It is declared
  // outside the inner block because it must outlive the model.
  const ZFN_KIB::KIBSubAllocator node("KibAprioriAlloc");
  {
    AssociationModel m(0, &node.get(), 2, "Instance for association", "associationRules", "Apriori", &dict);
    fillAssociation(m);
    m.m_stats.maximumConsequent = 2;
    m.m_stats.minimumConfidence = 0.5;
    EXPECT_EQ(m.genAssociationRules(), 10);
  }
  // A lower bound, since containers may take additional memory. The 12 item ids are 3 x 1 + 3 x 2
  // + 1 x 3. The peak is used because the model has already given its memory back here.
  EXPECT_GE(node.get().peak_bytes(),
            3 * sizeof(PmmlItem) + 7 * sizeof(PmmlItemSet) + 12 * sizeof(std::uint32_t) + 10 * sizeof(PmmlAssRule));
  EXPECT_EQ(node.get().bytes_in_use(), 0u);
}

TEST(PmmlWriter, AssociationRulesAndDocument) {
  auto trans = makeTable("T", {Col{"TID", 73, {}}, Col{"ITEM", 83, {}}});
  PmmlDataDictionary dict(0);
  dict.fillFields(trans.get(), 0);

  AssociationModel k1(0, nullptr, 2, "Instance for association", "associationRules", "Apriori", &dict);
  fillAssociation(k1);
  k1.m_stats.maximumConsequent = 1;
  // Each pair gives two rules and the triple gives three, one per single item on the right: 6 + 3
  // = 9. No confidence limit is set, so even a => c with .333 is kept.
  EXPECT_EQ(k1.genAssociationRules(), 9);
  auto it = k1.m_rules.begin();
  // {a,b}: {b} => {a} first, then {a} => {b}.
  EXPECT_EQ((*it)->m_antecedent, 2);
  EXPECT_EQ((*it)->m_consequent, 1);
  ++it;
  EXPECT_EQ((*it)->m_antecedent, 1);
  EXPECT_EQ((*it)->m_consequent, 2);
  // Confidence is the support of the whole set over that of the antecedent, .5 / .75 = .667. Lift
  // divides this by the consequent's support, .5, which gives 1.333.
  EXPECT_DOUBLE_EQ((*it)->m_confidence, .5 / .75);
  EXPECT_DOUBLE_EQ((*it)->m_lift, (.5 / .75) / .5);

  AssociationModel k2(0, nullptr, 2, "Instance for association", "associationRules", "Apriori", &dict);
  fillAssociation(k2);
  k2.m_stats.maximumConsequent = 2;
  k2.m_stats.minimumConfidence = 0.5;  // exactly at the minimum is kept
  // With up to two items on the right there are 12 candidates, 6 from the pairs and 6 from the
  // triple; the two at .333 are dropped. The order also differs from k1: here a => b comes before
  // b => a.
  const int n = k2.genAssociationRules();
  // The caller copies the count into the statistics, and this must happen before the document is
  // written, because numberOfRules is expected to read 10 there.
  k2.m_stats.numberOfRules = static_cast<std::uint32_t>(n);
  std::vector<std::pair<int, int>> got;
  for (auto* r : k2.m_rules) got.emplace_back(r->m_antecedent, r->m_consequent);
  // {a,b}: a=>b (.667), b=>a (1); {a,c}: a=>c (.333 no), c=>a (.5);
  // {b,c}: b=>c (.5), c=>b (.5); {a,b,c}: mask1 a=>bc (.333 no), bc=>a (1);
  // mask2 b=>ac (.5), ac=>b (1); mask3 ab=>c (.5), c=>ab (.5).
  EXPECT_EQ(got, (std::vector<std::pair<int, int>>{
                     {1, 2}, {2, 1}, {3, 1}, {2, 3}, {3, 2}, {6, 1}, {2, 5}, {5, 2}, {4, 3}, {3, 4}}));
  // The result is a zero-based position, one less than the set's id: {a,c} has id 5 and lies at 4.
  // A set that is not found gives the end position of its size, 6 for pairs, so a caller must
  // compare against that end and not against -1.
  EXPECT_EQ(k2.find(PmmlItemSet(0, 0, {1, 3}, 0), 2), 4u);
  EXPECT_EQ(k2.find(PmmlItemSet(0, 0, {2, 4}, 0), 2), 6u);

  PmmlHeader header(0, -1);
  PmmlTransformation tr(0);
  PmmlDoc doc(0, &header, &dict, &tr, &k2);
  const std::string text = doc.text();
  // The start tag contains line breaks between attributes, and the first column is written as the
  // group field and the second as the active one.
  EXPECT_NE(text.find("<AssociationModel modelName=\"Instance for association\" functionName=\"associationRules\" "
                      "algorithmName=\"Apriori\" \nminimumSupport=\"0.2\" \nminimumConfidence=\"0.5\" \n"
                      "numberOfTransactions=\"4\" \nnumberOfItems=\"3\" \nnumberOfItemsets=\"7\" \n"
                      "numberOfRules=\"10\" >\n<MiningSchema>\n"
                      "<MiningField name=\"TID\" usageType=\"group\"/>\n"
                      "<MiningField name=\"ITEM\" usageType=\"active\"/>\n</MiningSchema>\n"
                      "<!-- 3 items in input transactions -->\n<Item id=\"1\" value=\"a\"/>\n"
                      "<Item id=\"2\" value=\"b&amp;c\"/>\n"),
            std::string::npos);
  // The set counts are written as XML comments, once for the whole list and once per size, so the
  // per-size totals pushed by fillAssociation show up in the text.
  EXPECT_NE(text.find("<!-- 7 frequent itemsets -->\n<!-- 3 frequent itemsets with 1 item/items -->\n"
                      "<Itemset id=\"1\" numberOfItems=\"1\" support=\"0.75\">\n<ItemRef itemRef=\"1\" />\n"
                      "</Itemset>\n"),
            std::string::npos);
  EXPECT_NE(text.find("<!-- 10 rules satisfy the requirements -->\n<AssociationRule id=\"1\" support=\"0.5\" "
                      "confidence=\"0.6666666666666666\" lift=\"1.3333333333333333\" antecedent=\"1\" "
                      "consequent=\"2\" />\n"),
            std::string::npos);

  // Maximum consequent 0: no rule. A missing subset: the rule is skipped.
  AssociationModel k0(0, nullptr, 2, "m", "f", "a", &dict);
  fillAssociation(k0);
  EXPECT_EQ(k0.genAssociationRules(), 0);
  AssociationModel gap(0, nullptr, 2, "m", "f", "a", &dict);
  const std::uint32_t one[] = {1}, pair[] = {1, 2};
  gap.m_itemSets.push_back(gap.makeItemSet(1, one, 1, .5));
  gap.m_itemSets.push_back(gap.makeItemSet(2, pair, 2, .25));  // {2} is not stored
  gap.pushBackImSetsCount(1);
  gap.pushBackAccCount(1);
  gap.pushBackImSetsCount(1);
  gap.pushBackAccCount(2);
  gap.m_stats.maximumConsequent = 2;
  // Both splits of {a,b} need the support of {b}: b => a for its confidence, a => b for its lift.
  // With {b} absent neither can be computed, and generation goes on without an error.
  EXPECT_EQ(gap.genAssociationRules(), 0);
}

namespace {
// Root (true) -> X < 2.5 (leaf "a") | X >= 2.5 and G in {u, w} (leaf "b") |
// missing X (leaf "c").
void fillTree(TreeModel& tm, int version) {
  // The first node made becomes the root without a separate call. The arguments are the record
  // count and the score.
  PmmlTreeNode* root = tm.newNode(10, "a");
  root->setPredicate(new TruePredicate(version));
  // The counts of a node add up to its records, 6 + 4 = 10, and the confidence is the share, 6 /
  // 10. The three children split the same records into 5, 4 and 1.
  root->m_scoreDistributions.emplace_back(version, "a", 6, 0.6);
  root->m_scoreDistributions.emplace_back(version, "b", 4, 0.4);
  PmmlTreeNode* l = tm.newNode(5, "a");
  l->setPredicate(new SimplePredicate(version, "X", "2.5", SimplePredicate::LESS_THAN));
  l->m_scoreDistributions.emplace_back(version, "a", 5, 1.0);
  PmmlTreeNode* r = tm.newNode(4, "b");
  auto* cp = new CompoundPredicate(version, CompoundPredicate::AND);
  cp->add(new SimplePredicate(version, "X", "2.5", SimplePredicate::GREATER_OR_EQUAL));
  // A set is passed as one text in braces with the members joined by a separator, the same form
  // that the tree reader's value list test feeds in.
  cp->add(new SimplePredicate(version, "G", "{u .~. w}", SimplePredicate::IN));
  r->setPredicate(cp);
  r->m_scoreDistributions.emplace_back(version, "b", 4, 1.0);
  PmmlTreeNode* m = tm.newNode(1, "c&d");
  // A missing test has no value: the empty text is not written, and the element has just the field
  // and the operator.
  m->setPredicate(new SimplePredicate(version, "X", "", SimplePredicate::IS_MISSING));
  m->m_scoreDistributions.emplace_back(version, "c&d", 1, 1.0);
  root->m_children = {l, r, m};
  // The node count is set by hand and is written as the attribute nodes in the version 1 document,
  // so it must agree with the four nodes made above.
  tm.m_nodeCount = 4;
}
}  // namespace

TEST(PmmlWriter, TreeModelDocument) {
  PmmlDataDictionary dict(1);
  dict.addField(new PmmlDataField<PmmlValue>(1, "X", 2, 3));
  dict.addField<PmmlValue>("G", 0, 0, {PmmlValue(1, "u"), PmmlValue(1, "v"), PmmlValue(1, "w")});
  dict.addField<PmmlValue>("L", 0, 0, {PmmlValue(1, "a"), PmmlValue(1, "b"), PmmlValue(1, "c&d")});
  // L is the last field of the dictionary and is therefore the predicted one. Version 1 is used
  // for the dictionary, the model and the predicates alike, so the short names apply throughout.
  TreeModel tm(1, nullptr, "Instance for DecisionTree", "classification", "CART", &dict);
  fillTree(tm, 1);
  std::ostringstream full, shortForm;
  tm.toXML(full);
  tm.toXML_s(shortForm);
  EXPECT_EQ(full.str(),
            "<TreeModel model=\"Instance for DecisionTree\" func=\"classification\" alg=\"CART\" "
            "nodes=\"4\" >\n"
            "<MiningSchema>\n<MiningField name=\"X\" />\n<MiningField name=\"G\" />\n"
            "<MiningField name=\"L\" usageType=\"predicted\" />\n</MiningSchema>\n"
            "<Node id=\"1\" sc=\"a\" n=\"10\" >\n<tp/>\n"
            "<sd v=\"a\" n=\"6\" conf=\"0.6\" />\n<sd v=\"b\" n=\"4\" conf=\"0.4\" />\n"
            "<Node id=\"2\" sc=\"a\" n=\"5\" >\n<sp x=\"X\" op=\"lt\" v=\"2.5\" />\n"
            "<sd v=\"a\" n=\"5\" conf=\"1\" />\n</Node>\n"
            "<Node id=\"3\" sc=\"b\" n=\"4\" >\n<cp bop=\"and\" >\n<sp x=\"X\" op=\"ge\" v=\"2.5\" />\n"
            "<sp x=\"G\" op=\"in\" v=\"{u .~. w}\" />\n</cp>\n<sd v=\"b\" n=\"4\" conf=\"1\" />\n"
            "</Node>\n"
            "<Node id=\"4\" sc=\"c&amp;d\" n=\"1\" >\n<sp x=\"X\" op=\"mis\" />\n"
            "<sd v=\"c&amp;d\" n=\"1\" conf=\"1\" />\n</Node>\n"
            "</Node>\n</TreeModel>\n");
  // The short form is the full text without the confidences. Each pass removes the first match
  // still present, which is why the text for 1 is listed three times, once per leaf. If a listed
  // text were absent, erase would throw out_of_range.
  std::string expectShort = full.str();
  for (const char* c : {" conf=\"0.6\"", " conf=\"0.4\"", " conf=\"1\"", " conf=\"1\"", " conf=\"1\""})
    expectShort.erase(expectShort.find(c), std::strlen(c));
  EXPECT_EQ(shortForm.str(), expectShort);

  PmmlDataDictionary dict0(0);
  dict0.addField(new PmmlDataField<PmmlValue>(0, "X", 2, 3));
  // The same structure under version 0, with long element and attribute names. The single field is
  // also the last, so it is written as predicted even though the root's predicate tests it.
  TreeModel t0(0, nullptr, "m", "regression", "CART", &dict0);
  PmmlTreeNode* root = t0.newNode(3, "1.5");
  root->setPredicate(new SimplePredicate(0, "X", "1", SimplePredicate::EQUAL));
  root->m_scoreDistributions.emplace_back(0, "1.5", 3, 1.0);
  std::ostringstream os0;
  t0.toXML(os0);
  EXPECT_EQ(os0.str(),
            "<TreeModel modelName=\"m\" functionName=\"regression\" algorithmName=\"CART\" >\n"
            "<MiningSchema>\n<MiningField name=\"X\" usageType=\"predicted\" />\n</MiningSchema>\n"
            "<Node id=\"1\" score=\"1.5\" recordCount=\"3\" >\n"
            "<SimplePredicate field=\"X\" operator=\"equal\" value=\"1\" />\n"
            "<ScoreDistribution value=\"1.5\" recordCount=\"3\" confidence=\"1\" />\n"
            "</Node>\n</TreeModel>\n");
}

// The tests above compare text with text; here the documents go to XML parsers, with names and
// values chosen to break a document if escaping were missed.
TEST(PmmlWriter, DocumentsAreWellFormedXml) {
  std::vector<std::pair<std::string, std::string>> docs;
  // The target's name contains all five characters that need escaping, and it appears in several
  // attributes of the document.
  auto data = makeTable("DATA", {Col{"ID", 73, {1}}, Col{"Y<&>\"'", 100, {1.0}}, Col{"X1", 100, {1.0}}});
  const double c[] = {1, 2};
  docs.emplace_back(
      "linear", genPmmlText(getGlobalKIBAllocator(), 1, c, 0.5, data.get(), "LinearRegression", nullptr, {}, false));
  auto ldata = makeTable("DATA", {Col{"G", 83, {"a&b", "<c>"}}, Col{"Y", 73, {0, 1}}});
  auto detect = makeTable("P", {});
  // One intercept and one coefficient for each of the two values of G, although the predictor
  // count passed below is 1.
  const double lc[] = {1, 2, 3};
  docs.emplace_back("logistic", genPmmlText(getGlobalKIBAllocator(), 1, lc, -1, ldata.get(), "LogisticRegression",
                                            detect.get(), {}, true));
  docs.emplace_back("naivebayes", naiveBayesDocument());
  {
    PmmlDataDictionary dict(0);
    auto trans = makeTable("T", {Col{"TID", 73, {}}, Col{"ITEM", 83, {}}});
    dict.fillFields(trans.get(), 0);
    AssociationModel m(0, nullptr, 2, "Instance for association", "associationRules", "Apriori", &dict);
    fillAssociation(m);
    m.m_stats.maximumConsequent = 2;
    m.genAssociationRules();
    PmmlHeader h(0, -1);
    PmmlTransformation t(0);
    PmmlDoc doc(0, &h, &dict, &t, &m);
    // The finished text is stored, so the dictionary and the model can end with this block.
    docs.emplace_back("association", doc.text());
  }
  // Both name settings are run, and each gives a full and a short document, so four of the eight
  // documents are trees.
  for (int version : {0, 1}) {
    PmmlDataDictionary dict(version);
    dict.addField(new PmmlDataField<PmmlValue>(version, "X", 2, 3));
    dict.addField<PmmlValue>("G", 0, 0, {PmmlValue(version, "u")});
    // The tree also uses the scores b and c&d and the value w of G, which these dictionaries do
    // not list. That is enough here, because well-formedness does not depend on the dictionary.
    dict.addField<PmmlValue>("L", 0, 0, {PmmlValue(version, "a")});
    TreeModel tm(version, nullptr, "m", "classification", "CART", &dict);
    fillTree(tm, version);
    PmmlHeader h(version, 3);
    PmmlTransformation t(version);
    PmmlDoc doc(version, &h, &dict, &t, &tm);
    docs.emplace_back("tree" + std::to_string(version), doc.text());
    docs.emplace_back("tree_s" + std::to_string(version), doc.text_s());
  }
  std::string report;
  EXPECT_TRUE(pmmltest::wellFormed(docs, report)) << report;
}

}  // namespace pmml_writer_test

// PMML reader: the XML reader over the host SAX parser, the document
// states, the regression, logistic, multi-class and naive Bayes parsers,
// the predicate tree, round trips through the writers, and malformed input.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "PmmlTestSupport.h"
#include "ServiceTestTables.h"
#include "Utilities/PMML/PdTree/PdTreeModel.h"
#include "Utilities/PMML/PmmlNaiveBayesParser.h"
#include "Utilities/PMML/PmmlReader.h"
#include "Utilities/PMML/PmmlRegression.h"
#include "Utilities/PMML/PmmlRegressionParser.h"
#include "Utilities/PMML/PmmlTreeModel.h"
#include "services/kibDefines.h"

namespace pmml_reader_test {

using namespace ZFN_KIB;
using kibtest::Col;
using kibtest::makeTable;
using KoltBase::XmlParser;
using KoltBase::XmlParserState;

namespace {

// A state that records what it sees, counts its live instances, pushes a
// new instance for "push" elements and throws for "boom".
struct Probe : XmlParserState {
  // Shared by all Probe instances. The bottom state in parseProbe lives on the stack and is gone
  // once the call returns, so a count other than 0 after it means that a pushed state was not
  // freed.
  static int live;
  std::vector<std::string>* log;
  explicit Probe(std::vector<std::string>* l) : log(l) {
    ++live;
    // Both arguments are static: one tag table serves all instances, and sorted is one shared
    // pointer that starts out null.
    setTagFnTable(table, sorted);
  }
  ~Probe() override { --live; }
  void onA(SAX::AttributeList*) { log->push_back("start a"); }
  void onText(const std::string& t) { log->push_back("text a [" + t + "]"); }
  // The new state is handed over to the parser and not deleted here. The live count checks in the
  // tests show that it is freed when its element ends and also when the parse fails halfway.
  void onPush(SAX::AttributeList*) { begin(new Probe(log)); }
  // A SAX exception makes parseXml answer 3 and the int thrown by onOther makes it answer 4, which
  // is how the tests tell a state's own refusal from a foreign exception.
  void onBoom(SAX::AttributeList*) { throw SAX::SAXException("boom!"); }
  void onOther(SAX::AttributeList*) { throw 42; }
  static const KoltBase::XmlParserTagFnTableEntry table[];
  static const KoltBase::XmlTagSet* sorted;
};
int Probe::live = 0;
// The null name in the last row ends the table. "root" has no functions but must be listed, as a
// tag missing from the table is recorded as an error and turns the result into 1. Only "push"
// starts a new state; the elements inside it are then dispatched through that state's table, which
// is this same one.
const KoltBase::XmlParserTagFnTableEntry Probe::table[] = {
    {"root", 0x7f, 0x7f, nullptr, nullptr, nullptr},
    {"a", 0x7f, 0x7f, XML_START(Probe::onA), XML_END_TEXT(Probe::onText), nullptr},
    {"push", 0x7f, 0x7f, XML_START(Probe::onPush), nullptr, nullptr},
    {"boom", 0x7f, 0x7f, XML_START(Probe::onBoom), nullptr, nullptr},
    {"other", 0x7f, 0x7f, XML_START(Probe::onOther), nullptr, nullptr},
    {nullptr, 0, 0, nullptr, nullptr, nullptr}};
const KoltBase::XmlTagSet* Probe::sorted = nullptr;

// Runs one text through a fresh parser. The results the tests rely on: 0 for a clean parse, 1 when
// error lines were recorded but parsing went on, 2 for malformed XML, 3 for a SAX exception or too
// deep a nesting, 4 for another exception. When errors is given, it receives pairs of element path
// and message. The log is appended to, so callers clear it where they compare all of it.
int parseProbe(const std::string& text, std::vector<std::string>& log, int depth = -1,
               std::vector<std::pair<std::string, std::string>>* errors = nullptr) {
  XmlParser parser(depth);
  Probe bottom(&log);
  const int rc = parser.parseXml(text, &bottom);
  if (errors) KoltBase::XmlParserError::convertErrorLineVec(parser.error().errors(), *errors);
  return rc;
}

// Wraps inner in n push elements, each adding one level and one pushed state: nested(2, "x") gives
// <push><push>x</push></push>.
std::string nested(int n, const std::string& inner = "") {
  std::string s;
  for (int i = 0; i < n; ++i) s += "<push>";
  s += inner;
  for (int i = 0; i < n; ++i) s += "</push>";
  return s;
}

}  // namespace

TEST(PmmlXmlParser, DispatchTextsAndErrors) {
  std::vector<std::string> log;
  std::vector<std::pair<std::string, std::string>> errors;
  // The text of A arrives in two pieces, " x\t" before the child and "y " after it. They are
  // joined to " x\ty " and then trimmed at both ends, which leaves the inner tab in place. The
  // unknown b costs one error line, hence 1 and not 0.
  EXPECT_EQ(parseProbe("\n  \t<ROOT><A> x\t<b/>y </A></ROOT>", log, -1, &errors), 1);
  // Names match without regard to case; only spaces are trimmed; the
  // parent's text resumes after the child.
  EXPECT_EQ(log, (std::vector<std::string>{"start a", "text a [x\ty]"}));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "Got unknown tag name 'b'");
  EXPECT_EQ(errors[0].first, " -> A");  // "root" has no start function: no working element

  log.clear();
  EXPECT_EQ(parseProbe("<root><x><a>t</a></x></root>", log), 1);
  EXPECT_EQ(log, (std::vector<std::string>{"start a", "text a [t]"}));  // children of unknown elements still seen
  EXPECT_EQ(parseProbe("   ", log), 2);                                 // empty text: malformed
}

TEST(PmmlXmlParser, NestingCapAndStatesFreedOnEveryExit) {
  std::vector<std::string> log;
  // Allowance -1: levels 0..127 (the root and 127 nested elements).
  EXPECT_EQ(parseProbe("<root>" + nested(127) + "</root>", log), 0);
  // The root is level 0, so 128 nested elements put the innermost at level 128, one past the last
  // level allowed. By the time of the refusal many states have been pushed, and the live count
  // shows that they are all released.
  EXPECT_EQ(parseProbe("<root>" + nested(128) + "</root>", log), 3);
  EXPECT_EQ(Probe::live, 0);
  // Allowance d: levels 0..d+7.
  EXPECT_EQ(parseProbe("<root>" + nested(7) + "</root>", log, 0), 0);
  // With allowance 0 the last level is 7: the root and seven nested elements pass, the eighth is
  // refused.
  EXPECT_EQ(parseProbe("<root>" + nested(8) + "</root>", log, 0), 3);
  // Pushed states are freed on failure: exception from a state, malformed
  // (truncated) XML, and a foreign exception.
  EXPECT_EQ(parseProbe("<root>" + nested(5, "<boom/>") + "</root>", log), 3);
  EXPECT_EQ(Probe::live, 0);
  // The innermost <a> is left open, so the </push> that follows does not match it and the text is
  // malformed. Five pushed states are open at that moment and must still be freed.
  EXPECT_EQ(parseProbe("<root>" + nested(5, "<a>"), log), 2);
  EXPECT_EQ(Probe::live, 0);
  EXPECT_EQ(parseProbe("<root>" + nested(3, "<other/>") + "</root>", log), 4);
  EXPECT_EQ(Probe::live, 0);
  // A huge nesting stops at the cap, not at the stack.
  std::string deep;
  // The "a" elements push no state, so this shows that the cap counts open elements and not
  // states. The answer is 3, not the 2 that the missing end tags would bring, because the cap is
  // reached long before the end of the text.
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  EXPECT_EQ(parseProbe(deep, log), 3);
}

// Entity declarations are refused (the host parser refuses them all, so no
// entity bomb expands); a document type declaration without entities is
// taken, its outside definition never read.
TEST(PmmlXmlParser, EntitiesAreRefusedAndDoctypesTaken) {
  std::vector<std::string> log;
  const std::string bomb =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n<!ENTITY lol \"lol\">\n"
      "<!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">\n"
      "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">\n]>\n"
      "<root><a>&lol3;</a></root>";
  // The refusal comes while the document type declaration is read, ahead of the root element, so
  // no state function runs and the log stays empty.
  EXPECT_EQ(parseProbe(bomb, log), 2);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(parseProbe("<!DOCTYPE root [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><root>&e;</root>", log), 2);
  EXPECT_EQ(parseProbe("<!DOCTYPE root SYSTEM \"file:///etc/passwd\"><root/>", log), 0);
  EXPECT_EQ(parseProbe("<!-- c --><!DOCTYPE root [<!ELEMENT root ANY>]><root/>", log), 0);
  EXPECT_EQ(parseProbe("<!DOCTYPE root><root/>", log), 0);
  // An entity that was not declared makes the text malformed, while the predefined ones in the
  // next document are decoded before the state sees the text. The check there uses log.back(), as
  // this document may already have logged the start of its "a".
  EXPECT_EQ(parseProbe("<root><a>&undeclared;</a></root>", log), 2);
  EXPECT_EQ(parseProbe("<root><a>&lt;&amp;</a></root>", log), 0);
  EXPECT_EQ(log.back(), "text a [<&]");
}

namespace {
// The head that the regression and multi-class tests put before their own model. It leaves PMML
// open, so what is appended must close it. Fields are numbered in document order: Y is 0, X1 is 1,
// G is 2. Several tests cut or replace pieces of it by exact text, so a change in spacing or
// attribute order here breaks their find and replace calls.
const char* kDoc =
    "<PMML version=\"4.0\" xmlns=\"http://www.dmg.org/PMML-4_0\">\n"
    "<Header copyright=\"Qzv\"><Application name=\"KIB\" version=\"1.0\"/></Header>\n"
    "<DataDictionary numberOfFields=\"3\">\n"
    "<DataField name=\"Y\" optype=\"continuous\" dataType=\"double\"/>\n"
    "<DataField name=\"X1\" optype=\"continuous\" dataType=\"double\">"
    "<Interval closure=\"closedOpen\" leftMargin=\"0\" rightMargin=\"1\"/></DataField>\n"
    "<DataField name=\"G\" optype=\"categorical\" dataType=\"string\"><Value value=\"u\"/>"
    "<Value value=\"w\"/></DataField>\n"
    "</DataDictionary>\n";

// Reads a regression document into out, intercept first and then the coefficients in document
// order. Pass keep to look at the header, dictionary and model name after the parse; otherwise
// they go into a local that ends with the call. The result is that of parseXml.
int parseRegression(const std::string& text, std::vector<double>& out, PmmlCommon* keep = nullptr) {
  PmmlCommon local(0);
  PmmlCommon& common = keep ? *keep : local;
  PmmlStartState start(0, common, new PmmlRegressionModelState(0, out));
  XmlParser parser(-1);
  return parser.parseXml(text, &start);
}
}  // namespace

TEST(PmmlReader, DocumentStatesAndOrder) {
  std::vector<double> c;
  PmmlCommon common(0);
  const std::string model =
      "<RegressionModel functionName=\"regression\" modelName=\"M\">"
      "<MiningSchema><MiningField name=\"Y\" usageType=\"predicted\"/>"
      "<MiningField name=\"X1\"/></MiningSchema>"
      "<RegressionTable intercept=\"1.5\"><NumericPredictor name=\"X1\" coefficient=\"2\"/>"
      "<NumericPredictor name=\"G\" coefficient=\"-3\"/></RegressionTable>"
      "</RegressionModel></PMML>";
  // G is categorical in the dictionary, yet its NumericPredictor is taken like that of X1: this
  // parser goes by the order of the predictors and does not compare them with the declared types.
  EXPECT_EQ(parseRegression(kDoc + model, c, &common), 0);
  EXPECT_EQ(c, (std::vector<double>{1.5, 2, -3}));
  EXPECT_EQ(common.m_model.m_modelName, "M");
  EXPECT_EQ(common.m_header.m_copyright, "Qzv");
  ASSERT_EQ(common.m_dataDictionary.fieldCount(), 3);
  // The type of the vector passed to getValues picks what is read: intervals for the continuous
  // field 1, listed values for the categorical field 2. The closure "closedOpen" is kept as the
  // number 2.
  std::vector<PmmlInterval> iv;
  ASSERT_TRUE(common.m_dataDictionary.getField(1)->getValues(iv));
  EXPECT_EQ(iv[0].m_closure, 2);
  std::vector<PmmlValue> vals;
  ASSERT_TRUE(common.m_dataDictionary.getField(2)->getValues(vals));
  EXPECT_EQ(vals.size(), 2u);

  // Wrong order: DataDictionary before Header.
  std::string swapped = kDoc;
  // Cuts everything from the header up to the dictionary, and the header is then added back behind
  // it. The wrong order gives 1, an error line with the parse going on, unlike the bad contents
  // further down, which give 3.
  swapped.replace(swapped.find("<Header"), swapped.find("<DataDictionary") - swapped.find("<Header"), "");
  swapped += "<Header/>" + model;
  c.clear();
  EXPECT_EQ(parseRegression(swapped, c), 1);
  // Application other than KIB; categorical double; no version.
  std::string lower = kDoc;
  // The search text includes the quotes, so it has 5 characters and the replacement is just as
  // long. The application name is compared with regard to case, although tag names are not.
  lower.replace(lower.find("\"KIB\""), 5, "\"kib\"");
  EXPECT_EQ(parseRegression(lower + model, c), 3);
  std::string catDouble = kDoc;
  // 38 is the length of the attribute text being replaced. Only G is declared categorical, so the
  // first match is the right one.
  catDouble.replace(catDouble.find("optype=\"categorical\" dataType=\"string\""), 38,
                    "optype=\"categorical\" dataType=\"double\"");
  EXPECT_EQ(parseRegression(catDouble + model, c), 3);
  EXPECT_EQ(parseRegression("<PMML version=\"\"></PMML>", c), 3);
  // Missing intercept.
  EXPECT_EQ(parseRegression(std::string(kDoc) + "<RegressionModel><MiningSchema/><RegressionTable intercept=\"\"/>"
                                                "</RegressionModel></PMML>",
                            c),
            3);
}

TEST(PmmlReader, LinearRegressionRoundTripScoresAlike) {
  auto data =
      makeTable("DATA", {Col{"ID", 73, {1}}, Col{"Y", 100, {1.0}}, Col{"X1", 100, {1.0}}, Col{"X2", 100, {1.0}}});
  // Coefficients of very different size and with many digits, to check that the writer prints
  // enough of them. The first is the intercept, the others belong to X1 and X2.
  const double coef[] = {0.123456789012345, -2.5e-7, 12345.678901234};
  const std::string text =
      genPmmlText(getGlobalKIBAllocator(), 2, coef, 0.87, data.get(), "LinearRegression", nullptr, {}, false);
  std::vector<double> back;
  ASSERT_EQ(parseRegression(text, back), 0);
  ASSERT_EQ(back.size(), 3u);
  const double rows[][2] = {{1, 2}, {-3.5, 0.25}, {1e6, -1e-3}};
  for (const auto& r : rows) {
    const double model = coef[0] + coef[1] * r[0] + coef[2] * r[1];
    const double pmml = back[0] + back[1] * r[0] + back[2] * r[1];
    // Both sums are built in the same order, so exact equality can be asked for: it holds when
    // each coefficient is read back as the same double. A tolerance here would hide a loss of
    // digits in the text.
    EXPECT_EQ(model, pmml);
  }
}

TEST(PmmlReader, LogisticRoundTripNewAndOldForms) {
  auto data = makeTable("DATA", {Col{"X1", 100, {1.0}}, Col{"G", 83, {"u", "w"}}, Col{"Y", 73, {0, 1}}});
  auto detect = makeTable("P", {});
  // In the order of the writer: intercept, X1, then one coefficient for each level of G, u before
  // w.
  const double c[] = {0.3, -1.7, 0.4, 2.2};
  const std::string text =
      genPmmlText(getGlobalKIBAllocator(), 2, c, -1, data.get(), "LogisticRegression", detect.get(), {}, true);
  // The logistic parser fills maps by name instead of a positional vector: num holds the numeric
  // coefficients and, under a reserved name, the intercept; cat holds a map from level to
  // coefficient for each categorical variable.
  std::map<std::string, double> num;
  std::map<std::string, std::map<std::string, double>> cat;
  {
    PmmlCommon common(0);
    PmmlStartState start(0, common, new PmmlLogisticRegressionModelState(0, num, cat));
    XmlParser parser(-1);
    ASSERT_EQ(parser.parseXml(text, &start), 0);
  }
  EXPECT_EQ(num.at("__KIB_INTERCEPT__"), 0.3);
  // P(class 1) as the model scores it and as read back.
  struct Row {
    double x;
    const char* g;
  };
  // For the first row, x 0.5 and level u, z is 0.3 - 1.7 * 0.5 + 0.4 = -0.15, a probability of
  // about 0.46. The level picks exactly one coefficient of G, so the other one adds nothing.
  for (Row r : {Row{0.5, "u"}, Row{-2, "w"}, Row{3, "u"}}) {
    const double z = c[0] + c[1] * r.x + (std::string(r.g) == "u" ? c[2] : c[3]);
    const double zp = num.at("__KIB_INTERCEPT__") + num.at("X1") * r.x + cat.at("G").at(r.g);
    EXPECT_EQ(1 / (1 + std::exp(-z)), 1 / (1 + std::exp(-zp)));
  }

  // The older regression form: coefficients in table "0".
  const std::string old = std::string(kDoc) +
                          "<RegressionModel functionName=\"regression\" algorithmName=\"LogisticRegression\">"
                          "<MiningSchema><MiningField name=\"Y\"/></MiningSchema>"
                          "<RegressionTable targetCategory=\"1\" intercept=\"9\"/>"
                          "<RegressionTable targetCategory=\"0\" intercept=\"0.5\">"
                          "<NumericPredictor name=\"X1\" coefficient=\"2\"/>"
                          "<CategoricalPredictor name=\"A\" value=\"p\" coefficient=\"1\"/>"
                          "<CategoricalPredictor name=\"B\" value=\"p\" coefficient=\"2\"/>"
                          "<CategoricalPredictor name=\"A\" value=\"q\" coefficient=\"3\"/>"
                          "<NumericPredictor name=\"X9\" coefficient=\"2\"/>"
                          "</RegressionTable></RegressionModel></PMML>";
  num.clear();
  cat.clear();
  PmmlCommon common(0);
  PmmlStartState start(0, common, new PmmlLogisticRegressionModelState(0, num, cat));
  XmlParser parser(-1);
  EXPECT_EQ(parser.parseXml(old, &start), 1);  // numeric predictor after a categorical one
  // The table for target "1" comes first in the text with intercept 9, but the 0.5 of table "0" is
  // what counts in this form. The values read before and after the misplaced predictor are still
  // stored, as the error does not stop the parse.
  EXPECT_EQ(num.at("__KIB_INTERCEPT__"), 0.5);
  EXPECT_EQ(cat.at("A"), (std::map<std::string, double>{{"q", 3}}));  // the second run of A replaces the first
  EXPECT_EQ(num.count("X9"), 0u);
}

TEST(PmmlReader, MultiClassParser) {
  const std::string model =
      "<RegressionModel><MiningSchema/><RegressionTable targetCategory=\"a\" intercept=\"10\">"
      "<NumericPredictor name=\"p\" coefficient=\"1\"/><NumericPredictor name=\"q\" "
      "coefficient=\"2\"/></RegressionTable>"
      "<RegressionTable targetCategory=\"b\" intercept=\"20\">"
      "<NumericPredictor name=\"p\" coefficient=\"3\"/><NumericPredictor name=\"q\" "
      "coefficient=\"4\"/></RegressionTable>"
      "<RegressionTable targetCategory=\"c\" intercept=\"0\"/></RegressionModel></PMML>";
  std::vector<double> out;
  std::map<int, std::string> cats;
  {
    PmmlCommon common(0);
    PmmlStartState start(0, common, new PmmlMultiClassRegressionModelState(0, out, cats));
    XmlParser parser(-1);
    ASSERT_EQ(parser.parseXml(kDoc + model, &start), 0);
  }
  // The coefficients are grouped by predictor and, within it, by class without the last one, the
  // intercepts following at the end. With 2 predictors and 2 such classes, q for b is at 1 * 2 + 1
  // = 3 and the intercept of b at 2 * 2 + 1 = 5. The last class, c, is the reference: it has no
  // entry in out but keeps its name in cats.
  EXPECT_EQ(out, (std::vector<double>{1, 3, 2, 4, 10, 20}));
  EXPECT_EQ(cats, (std::map<int, std::string>{{0, "a"}, {1, "b"}, {2, "c"}}));
  out.clear();
  cats.clear();
  PmmlCommon common(0);
  PmmlStartState start(0, common, new PmmlMultiClassRegressionModelState(0, out, cats));
  XmlParser parser(-1);
  // A single table would be the reference class itself, with no class left to compare it to, so
  // the parser refuses it with an exception and not with an error line.
  EXPECT_EQ(parser.parseXml(std::string(kDoc) + "<RegressionModel><MiningSchema/><RegressionTable targetCategory=\"a\" "
                                                "intercept=\"1\"/></RegressionModel></PMML>",
                            &start),
            3);
  EXPECT_EQ(parser.lastExceptionText(), "target category is not enough.");
}

namespace {
// A document up to and including the open BayesInputs element, so each test adds its inputs and
// then closes BayesInputs, the model and PMML. The field order decides the first index of the
// results: A is 0, B is 1, C is 2 and the target Y, which must come last, is 3. The target classes
// are p at 0 and q at 1.
const char* kBayesHead =
    "<PMML version=\"4.0\"><Header/><DataDictionary>"
    "<DataField name=\"A\" optype=\"categorical\" dataType=\"string\"><Value value=\"x\"/>"
    "<Value value=\"y\"/></DataField>"
    "<DataField name=\"B\" optype=\"continuous\" dataType=\"double\"/>"
    "<DataField name=\"C\" optype=\"continuous\" dataType=\"double\"/>"
    "<DataField name=\"Y\" optype=\"categorical\" dataType=\"string\"><Value value=\"p\"/>"
    "<Value value=\"q\"/></DataField></DataDictionary>"
    "<NaiveBayesModel threshold=\"0.001\"><MiningSchema><MiningField name=\"A\"/>"
    "<MiningField name=\"B\"/><MiningField name=\"C\"/>"
    "<MiningField name=\"Y\" usageType=\"predicted\"/></MiningSchema><BayesInputs>";

// What one parse leaves behind. counts is indexed by field, then by value row, then by target
// class, and keeps the counts as text; maps gives the row of each value of a field. rc starts as
// -1, which is none of the results the tests expect from parseXml.
struct BayesResult {
  int rc = -1;
  std::vector<std::map<std::string, int>> maps;
  std::vector<std::vector<std::vector<std::string>>> counts;
  std::vector<BayesDataType> kinds;
  std::string exception;
  std::size_t errorLines = 0;
};

// The same PmmlCommon goes to both states, as the model state needs the dictionary read before it.
// The vectors are filled by reference while parsing, so after a failure they still show what was
// stored up to then, which the tests on bad input look at.
BayesResult parseBayes(const std::string& text) {
  BayesResult r;
  PmmlCommon common(0);
  PmmlStartState start(0, common, new PmmlNaiveBayesModelState(0, common, r.maps, r.counts, r.kinds));
  XmlParser parser(-1);
  r.rc = parser.parseXml(text, &start);
  r.exception = parser.lastExceptionText();
  r.errorLines = parser.error().errors().size();
  return r;
}
}  // namespace

// Follows counts to their cells through field, value and target names. Each name has to be known,
// because the index it gives decides where the count is stored.
TEST(PmmlReader, NaiveBayesParserChecksIndices) {
  const std::string body =
      "<BayesInput fieldName=\"A\"><PairCounts value=\"x\"><TargetValueCounts>"
      "<TargetValueCount value=\"q\" count=\"7\"/></TargetValueCounts></PairCounts></BayesInput>"
      "<BayesInput fieldName=\"B\"><Extension name=\"type\" value=\"continuous\"/>"
      "<PairCounts value=\"devi\"><TargetValueCounts><TargetValueCount value=\"p\" count=\"0.5\"/>"
      "</TargetValueCounts></PairCounts></BayesInput>"
      "<BayesInput fieldName=\"C\"><DerivedField name=\"Cb\"><Discretize field=\"C\">"
      "<DiscretizeBin binValue=\"low\"><Interval closure=\"openOpen\"/></DiscretizeBin>"
      "<DiscretizeBin binValue=\"high\"/><DiscretizeBin binValue=\"low\"/></Discretize></DerivedField>"
      "<PairCounts value=\"high\"><TargetValueCounts><TargetValueCount value=\"q\" count=\"3\"/>"
      "</TargetValueCounts></PairCounts></BayesInput>"
      "</BayesInputs><BayesOutput fieldName=\"Y\"><TargetValueCounts><TargetValueCount value=\"p\" count=\"4\"/>"
      "<TargetValueCount value=\"q\" count=\"5\"/></TargetValueCounts></BayesOutput></NaiveBayesModel></PMML>";
  BayesResult ok = parseBayes(kBayesHead + body);
  ASSERT_EQ(ok.rc, 0);
  EXPECT_EQ(ok.maps[0], (std::map<std::string, int>{{"x", 0}, {"y", 1}}));
  // Field A, value x at row 0, class q at column 1. For the continuous B in the next line the rows
  // are statistics instead of values: "devi" is row 1, and class p is column 0.
  EXPECT_EQ(ok.counts[0][0][1], "7");
  EXPECT_EQ(ok.counts[1][1][0], "0.5");
  EXPECT_EQ(ok.kinds[1], BAYES_CONTINUOUS);
  // The discretized field C takes its rows from the bin names in the order they first appear.
  // "low" is listed twice but keeps index 0 and adds no row, so "high" is 1 and its count for q
  // lands in counts[2][1][1].
  EXPECT_EQ(ok.maps[2], (std::map<std::string, int>{{"low", 0}, {"high", 1}}));
  EXPECT_EQ(ok.counts[2][1][1], "3");
  EXPECT_EQ(ok.kinds[2], BAYES_DISCRETIZED);
  // The target field has a single row, with the total of each class.
  EXPECT_EQ(ok.counts[3][0], (std::vector<std::string>{"4", "5"}));

  // An unknown target value is an error, not a count under the last class.
  std::string unknownTarget = kBayesHead + body;
  // The count of 5 is part of the search text because q also occurs with count 7 in the input of
  // A. The length 19 is that of the text replaced.
  unknownTarget.replace(unknownTarget.find("value=\"q\" count=\"5\""), 19, "value=\"zz\" count=\"5\"");
  BayesResult bad = parseBayes(unknownTarget);
  EXPECT_EQ(bad.rc, 1);
  // The count for p, read before the bad entry, stays. The cell of q remains an empty string,
  // which is how a count that was not given differs from a count of 0.
  EXPECT_EQ(bad.counts[3][0], (std::vector<std::string>{"4", ""}));
  // Counts of an unknown field, an unknown value or a continuous input
  // without its extension have no place: error lines, nothing stored.
  for (const std::string& b :
       {std::string("<BayesInput fieldName=\"NOPE\"><PairCounts value=\"x\"><TargetValueCounts>"
                    "<TargetValueCount value=\"p\" count=\"1\"/></TargetValueCounts></PairCounts></BayesInput>"),
        std::string("<BayesInput fieldName=\"A\"><PairCounts value=\"zz\"><TargetValueCounts>"
                    "<TargetValueCount value=\"p\" count=\"1\"/></TargetValueCounts></PairCounts></BayesInput>"),
        std::string("<BayesInput fieldName=\"B\"><PairCounts value=\"mean\"><TargetValueCounts>"
                    "<TargetValueCount value=\"p\" count=\"1\"/></TargetValueCounts></PairCounts></BayesInput>"),
        std::string("<TargetValueCount value=\"p\" count=\"1\"/>")}) {
    BayesResult r = parseBayes(kBayesHead + b + "</BayesInputs></NaiveBayesModel></PMML>");
    EXPECT_EQ(r.rc, 1) << b;
    for (const auto& f : r.counts)
      for (const auto& row : f)
        for (const auto& cell : row) EXPECT_TRUE(cell.empty()) << b;
  }
  // A pair value the field does not know is one error line; the counts under
  // it (the field's current row stays) add none.
  {
    const BayesResult r = parseBayes(std::string(kBayesHead) +
                                     "<BayesInput fieldName=\"A\"><PairCounts value=\"x\"><TargetValueCounts>"
                                     "<TargetValueCount value=\"q\" count=\"7\"/></TargetValueCounts></PairCounts>"
                                     "<PairCounts value=\"zz\"><TargetValueCounts><TargetValueCount value=\"p\" "
                                     "count=\"1\"/><TargetValueCount value=\"q\" count=\"2\"/></TargetValueCounts>"
                                     "</PairCounts></BayesInput></BayesInputs></NaiveBayesModel></PMML>");
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.errorLines, 1u);
  }
  std::string notLast = kBayesHead;
  // Now both A and Y are marked as predicted. The class index of every count depends on the target
  // being the last field, so this stops the parse with an exception and not just an error line.
  notLast.replace(notLast.find("<MiningField name=\"A\"/>"), 23, "<MiningField name=\"A\" usageType=\"predicted\"/>");
  BayesResult r = parseBayes(notLast + "</BayesInputs></NaiveBayesModel></PMML>");
  EXPECT_EQ(r.rc, 3);
  EXPECT_EQ(r.exception, "Only the last MiningField's usageType should be predicted!");
}

// ---- predicate tree -------------------------------------------------------------------------------

namespace {
// The document of a tree written by the tree writer: X < 2.5 -> "a";
// X >= 2.5 and G in {u, w} -> "b"; X missing -> "c&d"; otherwise the root "a".
std::string writtenTree(int version, int rootCount = 10) {
  // The version picks the names in the text: a count is written as recordCount="4" for 0 and as
  // n="4" for 1. It has to be the same for all parts of the document and for the model that reads
  // it.
  PmmlDataDictionary dict(version);
  dict.addField(new PmmlDataField<PmmlValue>(version, "X", 2, 3));
  dict.addField<PmmlValue>("G", 0, 0, {PmmlValue(version, "u"), PmmlValue(version, "v"), PmmlValue(version, "w")});
  dict.addField<PmmlValue>("L", 0, 0, {PmmlValue(version, "a"), PmmlValue(version, "b")});
  TreeModel tm(version, nullptr, "m", "classification", "CART", &dict);
  PmmlTreeNode* root = tm.newNode(rootCount, "a");
  // The root accepts any row, so a row that fits none of the children ends here with the score
  // "a".
  root->setPredicate(new TruePredicate(version));
  // Value, count and probability. The counts 6 and 4 add up to the default rootCount of 10, which
  // gives 0.6 and 0.4 again when the reader divides them.
  root->m_scoreDistributions.emplace_back(version, "a", 6, 0.6);
  root->m_scoreDistributions.emplace_back(version, "b", 4, 0.4);
  PmmlTreeNode* l = tm.newNode(5, "a");
  l->setPredicate(new SimplePredicate(version, "X", "2.5", SimplePredicate::LESS_THAN));
  PmmlTreeNode* r = tm.newNode(4, "b");
  // Both parts must hold, so a row with X = 7 and G = "v" does not enter this node and keeps the
  // root's score "a".
  auto* cp = new CompoundPredicate(version, CompoundPredicate::AND);
  cp->add(new SimplePredicate(version, "X", "2.5", SimplePredicate::GREATER_OR_EQUAL));
  cp->add(new SimplePredicate(version, "G", "{u .~. w}", SimplePredicate::IN));
  r->setPredicate(cp);
  // The ampersand has to be escaped by the writer and decoded by the reader for this score to come
  // back unchanged.
  PmmlTreeNode* m = tm.newNode(1, "c&d");
  m->setPredicate(new SimplePredicate(version, "X", "", SimplePredicate::IS_MISSING));
  root->m_children = {l, r, m};
  tm.m_nodeCount = 4;
  PmmlHeader h(version, -1);
  PmmlTransformation t(version);
  PmmlDoc doc(version, &h, &dict, &t, &tm);
  return doc.text_s();
}

// Scores one row by handing walk a vector of pointers in the order of the model's variables. A
// null pointer means a missing value. The pointer has to match the type of the field, a double for
// X and a std::string for G, and gs is declared outside the loop so that it is still alive when
// walk reads it.
std::string treeScore(const PdTreeModel& model, const double* x, const char* g) {
  const std::string gs = g ? g : "";
  std::vector<const void*> values(model.m_variables.variables.size(), nullptr);
  for (size_t i = 0; i < values.size(); ++i) {
    if (model.m_variables.variables[i].name == "X")
      values[i] = x;
    else if (model.m_variables.variables[i].name == "G" && g)
      values[i] = &gs;
  }
  std::string s;
  model.walk(values)->getScore(s);
  return s;
}
}  // namespace

TEST(PmmlPdTree, WrittenTreeScoresLikeTheTree) {
  for (int version : {0, 1}) {
    PdTreeModel model(version, getGlobalKIBAllocator());
    model.parsePmml(writtenTree(version), -1);
    ASSERT_EQ(model.m_nodes.size(), 4u);
    // Only X and G, the fields used in predicates, become variables; the target L does not.
    // dictIndex leads back from a variable to its place in the dictionary.
    ASSERT_EQ(model.m_variables.variables.size(), 2u);
    EXPECT_EQ(model.m_variables.variables[0].name, "X");
    EXPECT_EQ(model.m_variables.variables[1].dictIndex, 1);
    // The tree's own rule for each row.
    auto own = [](const double* x, const char* g) -> std::string {
      if (!x) return "c&d";
      if (*x < 2.5) return "a";
      if (g && (std::string(g) == "u" || std::string(g) == "w")) return "b";
      return "a";
    };
    const double xs[] = {1.0, 2.5, 7.0, std::nan("")};
    // NaN is a value that is present, not a missing one: both X < 2.5 and X >= 2.5 are false for
    // it, so the row stays at the root with "a". The rule in own would answer "b" for NaN with
    // level u, hence the separate expectation.
    for (const double& x : xs)
      for (const char* g : {"u", "v", "w", static_cast<const char*>(nullptr)})
        EXPECT_EQ(treeScore(model, &x, g), std::isnan(x) ? "a" : own(&x, g)) << version << x;
    // With X missing the first child is unknown and so is the second, even though G fits; the walk
    // goes on to the child that asks for a missing X.
    EXPECT_EQ(treeScore(model, nullptr, "u"), own(nullptr, "u"));
    std::map<std::string, SDValue> sd;
    ASSERT_EQ(model.m_root->getSD(sd), 1);
    EXPECT_EQ(sd["a"].recordCount, 6);
    EXPECT_DOUBLE_EQ(sd["a"].probability, 0.6);
    // The target is text, so only the map keyed by string can be filled. Asking with int keys
    // returns 0 and is no error.
    std::map<int, SDValue> other;
    EXPECT_EQ(model.m_root->getSD(other), 0);
  }
  // A node with record count 0: each entry's count divided by 0 in double
  // arithmetic, infinite for counts 6 and 4, not a number for a count of 0.
  for (int version : {0, 1}) {
    std::string text = writtenTree(version, 0);
    const std::string four = version == 0 ? "recordCount=\"4\"" : "n=\"4\"";
    // The first match is the distribution entry of "b" in the root, which stands before the right
    // child with the same count of 4. Replacing it makes the root divide 0 by 0 for "b" and 6 by 0
    // for "a".
    const size_t at = text.find(four);
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, four.size(), version == 0 ? "recordCount=\"0\"" : "n=\"0\"");
    PdTreeModel zero(version, getGlobalKIBAllocator());
    zero.parsePmml(text, -1);
    std::map<std::string, SDValue> sd;
    ASSERT_EQ(zero.m_root->getSD(sd), 1);
    EXPECT_EQ(sd["a"].recordCount, 6);
    EXPECT_TRUE(std::isinf(sd["a"].probability) && sd["a"].probability > 0) << sd["a"].probability;
    EXPECT_EQ(sd["b"].recordCount, 0);
    EXPECT_TRUE(std::isnan(sd["b"].probability)) << sd["b"].probability;
  }
}

// Results are 0 for false, 1 for true and 2 for unknown. createSimpleExpr takes the version, the
// operator, the value type, the constant as text and the index of the variable; the operators
// tested most are 0 for equal, 1 for less than, 3 for membership in a set and 4 for missing.
TEST(PmmlPdTree, ExpressionsThreeValuedLogic) {
  const std::string a = "a", b = "b", B = "B", ab = "ab", abc = "abc";
  // The repeated "a" in the set does no harm, and members are compared whole: "abc" starts with
  // "a" but is not in the set.
  std::unique_ptr<ExprBase> in(createSimpleExpr(0, 3, PD_TEXT, "{a .~. b .~. a}", 0));
  EXPECT_EQ(in->eval(std::vector<const void*>{&a}), 1);
  EXPECT_EQ(in->eval(std::vector<const void*>{&abc}), 0);
  EXPECT_EQ(in->eval(std::vector<const void*>{nullptr}), 2);
  std::unique_ptr<ExprBase> emptySet(createSimpleExpr(0, 3, PD_TEXT, "{}", 0));
  EXPECT_EQ(emptySet->eval(std::vector<const void*>{&a}), 0);
  std::unique_ptr<ExprBase> lt(createSimpleExpr(0, 1, PD_TEXT, "a", 0));
  // "B" comes before "a" because its byte value is smaller, 66 against 97. A shorter text comes
  // before a longer one that it begins, so "ab" is less than "abc".
  EXPECT_EQ(lt->eval(std::vector<const void*>{&B}), 1);  // byte order
  std::unique_ptr<ExprBase> ltab(createSimpleExpr(0, 1, PD_TEXT, "abc", 0));
  EXPECT_EQ(ltab->eval(std::vector<const void*>{&ab}), 1);
  // The test for a missing value answers 1 or 0, also where the other operators give unknown for a
  // null pointer.
  std::unique_ptr<ExprBase> mis(createSimpleExpr(0, 4, PD_TEXT, "", 0));
  EXPECT_EQ(mis->eval(std::vector<const void*>{nullptr}), 1);
  EXPECT_EQ(mis->eval(std::vector<const void*>{&b}), 0);

  const int three = 3;
  // The value behind the pointer is an int in both cases, but the constant is treated differently.
  // PD_INT_AS_DOUBLE compares 3 < 3.5, which is true; PD_INT reads the constant as 3, and 3 < 3 is
  // false. The kind therefore has to follow the field's declaration as continuous or not.
  std::unique_ptr<ExprBase> ltCont(createSimpleExpr(0, 1, PD_INT_AS_DOUBLE, "3.5", 0));
  EXPECT_EQ(ltCont->eval(std::vector<const void*>{&three}), 1);
  std::unique_ptr<ExprBase> ltInt(createSimpleExpr(0, 1, PD_INT, "3.5", 0));
  EXPECT_EQ(ltInt->eval(std::vector<const void*>{&three}), 0);
  const double nan = std::nan("");
  for (int op : {0, 1, 2}) {
    std::unique_ptr<ExprBase> e(createSimpleExpr(0, op, PD_DOUBLE, "1", 0));
    // NaN makes comparisons false, not unknown, so a compound with such a child can be decided
    // where a missing value would leave it open.
    EXPECT_EQ(e->eval(std::vector<const void*>{&nan}), 0);
  }
  // An unknown operator or value type is reported by a null pointer, while a constant that cannot
  // be read as the type throws, as the calls below show. Callers have to handle both.
  EXPECT_EQ(createSimpleExpr(0, 5, PD_DOUBLE, "1", 0), nullptr);
  EXPECT_EQ(createSimpleExpr(0, 0, 2, "1", 0), nullptr);
  EXPECT_ANY_THROW(delete createSimpleExpr(0, 3, PD_INT, "", 0));
  EXPECT_ANY_THROW(delete createSimpleExpr(0, 0, PD_INT, "abc", 0));

  // Constant children: 1 true (value "a"), 0 false (value "b"), 2 unknown (null).
  auto compound = [&](int op, std::vector<int> kinds) {
    // Child i compares variable i with "a", so the entry of kinds at i sets the result of that
    // child alone.
    std::unique_ptr<ExprBase> c(createCompoundExpr(0, op));
    for (size_t i = 0; i < kinds.size(); ++i)
      c->addExpr(createSimpleExpr(0, 0, PD_TEXT, "a", static_cast<unsigned>(i)));
    std::vector<const void*> v;
    for (int k : kinds)
      v.push_back(k == 1 ? static_cast<const void*>(&a) : k == 0 ? static_cast<const void*>(&b) : nullptr);
    return c->eval(v);
  };
  // Operator 2 is true for an odd number of true children: three give 1, two give 0.
  EXPECT_EQ(compound(2, {1, 1, 1}), 1);
  EXPECT_EQ(compound(2, {1, 1}), 0);
  // A surrogate takes the first child that is not unknown. Here the unknown one is skipped and the
  // false one decides, although a true one follows.
  EXPECT_EQ(compound(3, {2, 0, 1}), 0);
  // Unknown or false stays unknown, as the unknown child could still be true. For operator 1, the
  // and, one false child settles the result whatever the unknown one is.
  EXPECT_EQ(compound(0, {2, 0}), 2);
  EXPECT_EQ(compound(1, {2, 0}), 0);
  EXPECT_EQ(compound(3, {2, 2}), 2);
  EXPECT_EQ(compound(0, {}), 0);
  // Without children only the and is true; the other three operators give 0.
  EXPECT_EQ(compound(1, {}), 1);
  EXPECT_EQ(compound(2, {}), 0);
  EXPECT_EQ(compound(3, {}), 0);
  EXPECT_EQ(createCompoundExpr(0, 4), nullptr);

  // The data-source form: the column of variable i is columns[i]; a missing
  // value is no pointer. A surrogate whose children are all unknown gives 0
  // here (2 in the value-vector form above).
  struct Source : PdTreeDataSource {
    std::vector<const std::string*> cells;
    unsigned columnCount() const override { return static_cast<unsigned>(cells.size()); }
    // The row number is ignored: the source acts as a table with one row, and cells holds a
    // pointer for each column, null where the value is missing.
    const void* get(unsigned column, unsigned) const override { return cells[column]; }
  } source;
  source.cells = {nullptr, &b, &a};
  // The expressions name variables and this vector turns them into columns. The order is swapped
  // on purpose for variables 1 and 2: without the lookup, the calls below that use them would give
  // the opposite result.
  const std::vector<unsigned> columns = {0, 2, 1};  // variable 1 reads column 2 ("a"), variable 2 column 1 ("b")
  auto onSource = [&](int op, std::vector<unsigned> variables) {
    std::unique_ptr<ExprBase> c(createCompoundExpr(0, op));
    for (unsigned v : variables) c->addExpr(createSimpleExpr(0, 0, PD_TEXT, "a", v));
    return c->eval(source, columns, 0);
  };
  EXPECT_EQ(onSource(3, {0, 0}), 0);
  EXPECT_EQ(onSource(3, {0, 1}), 1);
  EXPECT_EQ(onSource(3, {0, 2}), 0);
  EXPECT_EQ(onSource(0, {0, 2}), 2);
  // A true child cannot settle an and while the other one is unknown, so the result is 2, as in
  // the form with a vector of values.
  EXPECT_EQ(onSource(1, {1, 0}), 2);
  EXPECT_EQ(std::unique_ptr<ExprBase>(createSimpleExpr(0, 4, PD_TEXT, "", 0))->eval(source, columns, 0), 1);
  EXPECT_EQ(std::unique_ptr<ExprBase>(createSimpleExpr(0, 4, PD_TEXT, "", 1))->eval(source, columns, 0), 0);
  EXPECT_EQ(std::unique_ptr<ExprBase>(createSimpleExpr(0, 0, PD_TEXT, "a", 0))->eval(source, columns, 0), 2);

  std::ostringstream os;
  std::unique_ptr<ExprBase> p(createCompoundExpr(1, 1));
  p->addExpr(createSimpleExpr(1, 1, PD_DOUBLE, "2.5", 0));
  p->addExpr(new TrueExpr(1));
  p->print(os);
  // An expression prints the index of its variable, not a name. Version 1 uses the short word "tp"
  // for the constant true, version 0 prints "True".
  EXPECT_EQ(os.str(), "0 < 2.5 and tp");
  // standard names: an integer constant in decimal; a set prints nothing
  std::ostringstream os0;
  std::unique_ptr<ExprBase> q(createCompoundExpr(0, 3));
  q->addExpr(createSimpleExpr(0, 0, PD_INT, "7", 2));
  q->addExpr(new TrueExpr(0));
  q->print(os0);
  EXPECT_EQ(os0.str(), "2 == 7 surrogate True");
  std::ostringstream set;
  std::unique_ptr<ExprBase>(createSimpleExpr(0, 3, PD_INT, "{1 .~. 2}", 0))->print(set);
  EXPECT_EQ(set.str(), "");
}

namespace {
// Parses a text that must fail and returns the text of the exception. It also checks that the
// model is left empty, without nodes or root, so that a failed parse does not leave half a tree
// behind.
std::string pdFailure(const std::string& text, int depth = -1, int version = 0) {
  PdTreeModel model(version, getGlobalKIBAllocator());
  std::string e = pmmltest::textOf([&] { model.parsePmml(text, depth); });
  EXPECT_TRUE(model.m_nodes.empty());
  EXPECT_EQ(model.m_root, nullptr);
  return e;
}
// The head for the tree tests; TreeModel and PMML are left open for the caller to close. The
// target L is an integer, so scores and distribution values have to be readable as numbers.
const char* kTreeHead =
    "<PMML version=\"4.0\"><Header/><DataDictionary>"
    "<DataField name=\"X\" optype=\"continuous\" dataType=\"double\"/>"
    "<DataField name=\"N\" optype=\"continuous\" dataType=\"integer\"/>"
    "<DataField name=\"L\" optype=\"categorical\" dataType=\"integer\"/></DataDictionary>"
    "<TreeModel><MiningSchema><MiningField name=\"X\"/><MiningField name=\"N\"/>"
    "<MiningField name=\"L\" usageType=\"predicted\"/></MiningSchema>";
}  // namespace

TEST(PmmlPdTree, ParserDetailsAndMalformedInput) {
  // Integer target: score 12.7 reads as 12; distributions keyed by int.
  PdTreeModel m(0, getGlobalKIBAllocator());
  // The names TRUE, sd and SP are taken here under version 0: tags match without regard to case
  // and in their short form as well. That does not extend to attribute names or operators, as the
  // failures below show.
  m.parsePmml(std::string(kTreeHead) +
                  "<Node id=\"r\" score=\"12.7\" recordCount=\"12\"><TRUE/>"
                  "<ScoreDistribution value=\"1\" recordCount=\"5\"/><sd value=\"1\" recordCount=\"3\"/>"
                  "<Node id=\"c\" score=\"1\" recordCount=\"3\"><SP field=\"N\" operator=\"lessThan\" value=\"3.5\"/>"
                  "</Node></Node></TreeModel></PMML>",
              -1);
  int score = 0;
  m.m_root->getScore(score);
  EXPECT_EQ(score, 12);
  std::map<int, SDValue> sd;
  ASSERT_EQ(m.m_root->getSD(sd), 1);
  // Both entries have the value 1, so they share one key and the second replaces the first. The
  // probability is 3 / 12 = 0.25, with the root's count of 12 as divisor.
  EXPECT_EQ(sd.size(), 1u);
  EXPECT_DOUBLE_EQ(sd[1].probability, 0.25);
  const int three = 3;
  // The vector has one entry although X and N are both declared, because only N is used in a
  // predicate and so it is variable 0.
  EXPECT_EQ(m.walk(std::vector<const void*>{&three})->m_id, "c");  // integer field, continuous: 3 < 3.5

  // One message for each way to fail: fails for contents that a state refuses, internal for XML
  // that is not well formed, deep for the nesting cap and other for attribute values that cannot
  // be converted.
  const std::string fails = "Function executes failed:PMML: parse string fails..";
  const std::string internal = "Function executes failed:PMML: parse string internal error..";
  const std::string deep = "Function executes failed:PMML: too deep xml string..";
  const std::string other = "Function executes failed:PMML: parse string other errors..";
  const std::string node = "<Node id=\"r\" score=\"1\" recordCount=\"2\"><True/>";
  // A node takes exactly one predicate. A second one is refused even if it is the same as the
  // first, and a child without any is refused too; below, a root without one gets as far as its
  // score.
  EXPECT_EQ(pdFailure(kTreeHead + node + "<False/></Node></TreeModel></PMML>"), fails);
  EXPECT_EQ(pdFailure(kTreeHead + node + "<True/></Node></TreeModel></PMML>"), fails);
  EXPECT_EQ(pdFailure(kTreeHead + node + "<Node id=\"c\" score=\"1\" recordCount=\"1\"/></Node></TreeModel></PMML>"),
            fails);  // child without predicate
  EXPECT_EQ(pdFailure(kTreeHead + node +
                      "<Node id=\"c\" score=\"1\" recordCount=\"1\"><SimplePredicate field=\"Q\" "
                      "operator=\"equal\" value=\"1\"/></Node></Node></TreeModel></PMML>"),
            fails);  // field not declared
  EXPECT_EQ(pdFailure(kTreeHead + node +
                      "<Node id=\"c\" score=\"1\" recordCount=\"1\"><SimplePredicate field=\"X\" "
                      "operator=\"eq\" value=\"1\"/></Node></Node></TreeModel></PMML>"),
            fails);                                                          // short operator under the standard names
  EXPECT_EQ(pdFailure(kTreeHead + node + "</Node></TreeModel>"), internal);  // truncated
  EXPECT_EQ(pdFailure(kTreeHead + std::string("<Node id=\"r\" score=\"x\" recordCount=\"2\"/></TreeModel></PMML>")),
            other);  // integer score without a number
  EXPECT_EQ(pdFailure(kTreeHead + std::string("<Node id=\"r\" sc=\"1\" n=\"2\"/></TreeModel></PMML>")),
            other);  // short attribute names read with the standard names
  std::string wrongOrder = kTreeHead;
  // The header is taken out here and added back behind the tree in the next call, so all elements
  // are present and only their order is wrong.
  wrongOrder.replace(wrongOrder.find("<Header/>"), 9, "");
  EXPECT_EQ(pdFailure(wrongOrder + node + "</Node></TreeModel><Header/></PMML>"), fails);
  // Depth allowance 0: a predicate under five ancestor nodes is too deep.
  std::string chain = kTreeHead;
  // PMML is level 0, TreeModel level 1 and the six nodes levels 2 to 7. The predicate of the
  // innermost node is then at level 8, one past the last level that allowance 0 permits.
  for (int i = 0; i < 6; ++i) chain += "<Node id=\"n\" score=\"1\" recordCount=\"1\"><True/>";
  for (int i = 0; i < 6; ++i) chain += "</Node>";
  chain += "</TreeModel></PMML>";
  EXPECT_EQ(pdFailure(chain, 0), deep);
  // Huge attribute values and entity bombs give the library's error.
  EXPECT_EQ(pdFailure(kTreeHead + std::string("<Node id=\"") + std::string(2 << 20, 'x') +
                      "\" score=\"1\" recordCount=\"1\"><Bogus/></Node></TreeModel></PMML>"),
            fails);
  // The tree reader refuses entity declarations just as the plain XML parser does, so &b; is not
  // expanded into the id. The caller sees the message for malformed XML.
  EXPECT_EQ(pdFailure("<!DOCTYPE PMML [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>" +
                      std::string(kTreeHead) + "<Node id=\"&b;\" score=\"1\" recordCount=\"1\"/></TreeModel></PMML>"),
            internal);
}

TEST(PmmlReader, MultiClassLabelledListRoundTrip) {
  // The multi-class trainer's call: a names table (FAKE_LABEL without rows,
  // MODEL with the labelled coefficient names), a fake intercept 1.0. The
  // model is written in the softmax classification form (see
  // PmmlMultiClassTest.cpp); the logistic parser reads its first table.
  const std::string d = "__KIB_LABEL_DELIMIT__";
  auto names =
      makeTable("NAMES", {Col{"FAKE_LABEL", 83, {}}, Col{"MODEL",
                                                         83,
                                                         {"__KIB_TRUE_INTERCEPT__" + d + "a", "X" + d + "a",
                                                          "__KIB_TRUE_INTERCEPT__" + d + "b", "X" + d + "b"}}});
  auto args = makeTable(
      "ARGS", {Col{"name", 83, {}}, Col{"intargs", 73, {}}, Col{"doubleargs", 100, {}}, Col{"strargs", 83, {}}});
  // The leading 1.0 is the fake intercept; the rest follows the names in the MODEL column: 0.5 and
  // -1.25 for class a, then 0.75 and 2.0 for class b. The names come class by class here, not name
  // by name.
  const double a[] = {1.0, 0.5, -1.25, 0.75, 2.0};
  auto out = makeTable("PMML", {Col{"ID", 73, {}}, Col{"PMMLMODEL", 83, {}}});
  genPmml(getGlobalKIBAllocator(), 2, a, -1.0, 2, names.get(), out.get(), "LogisticRegression", args.get(), {}, false);
  std::string text;
  readFromITab(out.get(), text);
  EXPECT_NE(text.find("normalizationMethod=\"softmax\""), std::string::npos);
  // The labelled names are split into class and variable when the model is written, so the
  // delimiter must not show up anywhere in the text.
  EXPECT_EQ(text.find(d), std::string::npos);
  std::map<std::string, double> num;
  std::map<std::string, std::map<std::string, double>> cat;
  PmmlCommon common(0);
  PmmlStartState start(0, common, new PmmlLogisticRegressionModelState(0, num, cat));
  XmlParser parser(-1);
  ASSERT_EQ(parser.parseXml(text, &start), 0);
  // 0.5 is the true intercept of class a, the first table, found under the ordinary intercept
  // name. Neither the fake 1.0 nor the 0.75 of class b may take its place.
  EXPECT_EQ(num.at("__KIB_INTERCEPT__"), 0.5);
  EXPECT_TRUE(cat.empty());
}

}  // namespace pmml_reader_test

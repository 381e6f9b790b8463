// Multi-class logistic models in PMML: the softmax classification form that
// genPmml writes for the trainer's labelled coefficient names, the older
// labelled form it used to write, reading both back into the same
// coefficients, and scoring them alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "PmmlTestSupport.h"
#include "ServiceTestTables.h"
#include "Utilities/PMML/PmmlMultiClass.h"
#include "services/kibDefines.h"

namespace pmml_multi_class_test {

using namespace ZFN_KIB;
using kibtest::Col;
using kibtest::makeTable;

namespace {

const std::string kD = "__KIB_LABEL_DELIMIT__";
const std::string kK = "__KIB_KEY_DELIMIT__";
const std::string kI = "__KIB_TRUE_INTERCEPT__";

// Three classes a, b, c; numeric X1, X2; categorical G with levels u, w.
// The trainer's row order: name after name, class after class.
struct Model {
  std::vector<std::string> labelled;
  std::vector<double> weights;
};
Model trainerModel() {
  Model m;
  const std::vector<std::pair<std::string, std::vector<double>>> byName = {{kI, {0.5, -0.25, 0.125}},
                                                                           {"X1", {1.3, -0.7, 0.2}},
                                                                           {"X2", {-0.45, 0.9, 0.05}},
                                                                           {"G" + kK + "u", {0.6, -0.3, 0.0}},
                                                                           {"G" + kK + "w", {-0.2, 0.4, 0.15}}};
  const char* labels[] = {"a", "b", "c"};
  for (const auto& [name, w] : byName)
    for (int k = 0; k < 3; ++k) {
      m.labelled.push_back(name + kD + labels[k]);
      m.weights.push_back(w[static_cast<size_t>(k)]);
    }
  return m;
}

// The trainer's genPmml call: names table (FAKE_LABEL without rows, MODEL
// with the labelled names), coefficient 0 a fake 1.0.
std::string writeThroughGenPmml(const Model& m, int exportMode = 2) {
  std::vector<kibtest::Cell> cells(m.labelled.begin(), m.labelled.end());
  auto names = makeTable("NAMES", {Col{"FAKE_LABEL", 83, {}}, Col{"MODEL", 83, cells}});
  auto args = makeTable(
      "ARGS", {Col{"name", 83, {}}, Col{"intargs", 73, {}}, Col{"doubleargs", 100, {}}, Col{"strargs", 83, {}}});
  std::vector<double> a{1.0};
  a.insert(a.end(), m.weights.begin(), m.weights.end());
  auto out = makeTable("PMML", {Col{"ID", 73, {}}, Col{"PMMLMODEL", 83, {}}});
  genPmml(getGlobalKIBAllocator(), 2, a.data(), -1.0, exportMode, names.get(), out.get(), "LogisticRegression",
          args.get(), {}, false);
  std::string text;
  readFromITab(out.get(), text);
  return text;
}

// The older labelled form, as genPmml wrote it before: one table "0" with
// intercept 1.0 and the categorical predictor MODEL over the labelled names.
std::string olderLabelledText(const Model& m) {
  PmmlHeader header(0, -1);
  PmmlDataDictionary dict(0);
  dict.addField(new PmmlDataField<PmmlValue>(0, "FAKE_LABEL", FieldTypes::CATEGORICAL, FieldTypes::STRING));
  std::vector<PmmlValue> values;
  for (const auto& v : m.labelled) values.emplace_back(0, v);
  dict.addField<PmmlValue>("MODEL", FieldTypes::CATEGORICAL, FieldTypes::STRING, values);
  std::vector<double> a{1.0};
  a.insert(a.end(), m.weights.begin(), m.weights.end());
  PmmlTransformation trans(0);
  RegressionModel model(0, nullptr, 3, "LogisticRegression", "MODEL", &dict, a.data(), a.size(), -1.0);
  PmmlDoc doc(0, &header, &dict, &trans, &model);
  return doc.text();
}

std::vector<MultiClassCoefficient> sorted(std::vector<MultiClassCoefficient> rows) {
  std::sort(rows.begin(), rows.end(),
            [](const auto& x, const auto& y) { return std::tie(x.name, x.label) < std::tie(y.name, y.label); });
  return rows;
}

struct Row {
  double x1, x2;
  const char* g;
};
const Row kRows[] = {{0.5, 1.0, "u"}, {-1.2, 2.5, "w"}, {2.0, -0.5, "v"}, {0.0, 0.0, "u"}};

std::vector<std::vector<double>> scoreAll(const MultiClassScorer& s, std::vector<std::size_t>* predicted = nullptr) {
  std::vector<std::vector<double>> out;
  for (const auto& r : kRows) {
    std::vector<double> p;
    const std::size_t k = s.score({{"X1", r.x1}, {"X2", r.x2}}, {{"G", r.g}}, p);
    if (predicted) predicted->push_back(k);
    out.push_back(p);
  }
  return out;
}

}  // namespace

TEST(PmmlMultiClass, WrittenAsSoftmaxClassification) {
  const std::string text = writeThroughGenPmml(trainerModel());
  EXPECT_EQ(text.find(kD), std::string::npos);
  EXPECT_NE(text.find("<RegressionModel modelName=\"Instance for regression\" functionName=\"classification\" "
                      "algorithmName=\"LogisticRegression\" targetFieldName=\"FAKE_LABEL\" "
                      "normalizationMethod=\"softmax\" >\n"),
            std::string::npos)
      << text;
  // The dictionary declares the variables and the target with its classes.
  EXPECT_NE(text.find("<DataField name=\"X1\" optype=\"continuous\" dataType=\"double\" />"), std::string::npos)
      << text;
  EXPECT_NE(text.find("<DataField name=\"G\" optype=\"categorical\" dataType=\"string\" >\n<Value value=\"u\" />\n"
                      "<Value value=\"w\" />\n</DataField>"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("<MiningField name=\"FAKE_LABEL\" usageType=\"predicted\""), std::string::npos) << text;
  // One table per class, in the trainer's class order.
  const std::string tableB =
      "<RegressionTable targetCategory=\"b\" intercept=\"-0.25\">\n"
      "<NumericPredictor name=\"X1\" exponent=\"1\" coefficient=\"-0.7\"/>\n"
      "<NumericPredictor name=\"X2\" exponent=\"1\" coefficient=\"0.9\"/>\n"
      "<CategoricalPredictor name=\"G\" value=\"u\" coefficient=\"-0.3\"/>\n"
      "<CategoricalPredictor name=\"G\" value=\"w\" coefficient=\"0.4\"/>\n"
      "</RegressionTable>\n";
  EXPECT_NE(text.find(tableB), std::string::npos) << text;
  EXPECT_LT(text.find("targetCategory=\"a\""), text.find("targetCategory=\"b\""));
  EXPECT_LT(text.find("targetCategory=\"b\""), text.find("targetCategory=\"c\""));
  EXPECT_TRUE(text.ends_with("</RegressionModel>\n</PMML>"));
  // Mode 1 stores the same text in one row.
  EXPECT_EQ(writeThroughGenPmml(trainerModel(), 1), text);

  std::string report;
  EXPECT_TRUE(pmmltest::wellFormed({{"softmax", text}, {"labelled", olderLabelledText(trainerModel())}}, report))
      << report;
}

TEST(PmmlMultiClass, BothFormsReadAndScoreAlike) {
  const Model m = trainerModel();
  const std::vector<MultiClassCoefficient> own = splitLabelledCoefficients(m.labelled, m.weights);
  const std::string softmax = writeThroughGenPmml(m);
  const std::string older = olderLabelledText(m);
  ASSERT_NE(older.find(kD), std::string::npos);
  const auto fromSoftmax = readMultiClassPmml(softmax, "MODEL_TABLE");
  const auto fromOlder = readMultiClassPmml(older, "MODEL_TABLE");
  EXPECT_EQ(sorted(fromSoftmax), sorted(own));
  EXPECT_EQ(sorted(fromOlder), sorted(own));

  // expected: numpy 1.24.2, p = exp(z - max z) / sum exp(z - max z) with
  // z = [X1, X2, G==u, G==w, 1] @ W (W the coefficients above); "v" is a
  // level the model does not know.
  const double expected[4][3] = {{0.6129974116652022, 0.16706128372632628, 0.2199413046084716},
                                 {0.0034362429378219615, 0.9527749295463808, 0.04378882751579715},
                                 {0.9401025655548758, 0.004141214000155052, 0.05575622044496905},
                                 {0.6372502347778362, 0.12238384935763753, 0.2403659158645263}};
  const std::size_t expectedClass[] = {0, 1, 0, 0};

  MultiClassScorer ownScorer(own), softmaxScorer(fromSoftmax), olderScorer(fromOlder);
  EXPECT_EQ(ownScorer.labels(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(softmaxScorer.labels(), ownScorer.labels());
  EXPECT_EQ(olderScorer.labels(), ownScorer.labels());
  std::vector<std::size_t> k1, k2, k3;
  const auto p1 = scoreAll(ownScorer, &k1);
  const auto p2 = scoreAll(softmaxScorer, &k2);
  const auto p3 = scoreAll(olderScorer, &k3);
  EXPECT_EQ(p2, p1);  // bit for bit
  EXPECT_EQ(p3, p1);
  EXPECT_EQ(k2, k1);
  EXPECT_EQ(k3, k1);
  for (std::size_t r = 0; r < 4; ++r) {
    EXPECT_EQ(k1[r], expectedClass[r]);
    for (std::size_t c = 0; c < 3; ++c) EXPECT_NEAR(p1[r][c], expected[r][c], 1e-14) << r << "," << c;
  }

  // The rows' order does not matter: reversed coefficients score alike.
  std::vector<MultiClassCoefficient> reversed(own.rbegin(), own.rend());
  EXPECT_EQ(scoreAll(MultiClassScorer(reversed)), p1);
}

TEST(PmmlMultiClass, StandardSoftmaxDocumentFromElsewhere) {
  // A document as another producer would write it: no mining-schema
  // surprises, predictors in any order, a reference class with intercept
  // only. Coefficients absent from a table count as 0.
  const std::string text =
      "<PMML version=\"4.0\"><Header/><DataDictionary>"
      "<DataField name=\"x\" optype=\"continuous\" dataType=\"double\"/>"
      "<DataField name=\"y\" optype=\"categorical\" dataType=\"string\"><Value value=\"p\"/><Value value=\"q\"/>"
      "</DataField></DataDictionary>"
      "<RegressionModel functionName=\"classification\" normalizationMethod=\"softmax\"><MiningSchema>"
      "<MiningField name=\"x\"/><MiningField name=\"y\" usageType=\"predicted\"/></MiningSchema>"
      "<RegressionTable targetCategory=\"p\" intercept=\"1\"><NumericPredictor name=\"x\" coefficient=\"2\"/>"
      "</RegressionTable><RegressionTable targetCategory=\"q\" intercept=\"0\"/></RegressionModel></PMML>";
  const auto rows = readMultiClassPmml(text, "M");
  EXPECT_EQ(rows, (std::vector<MultiClassCoefficient>{{kI, "p", 1}, {"x", "p", 2}, {kI, "q", 0}}));
  MultiClassScorer s(rows);
  std::vector<double> p;
  EXPECT_EQ(s.score({{"x", 0.5}}, {}, p), 0u);
  // expected: by hand, 1 / (1 + exp(-(1 + 2 * 0.5))) = 1 / (1 + e^-2)
  EXPECT_NEAR(p[0], 0.8807970779778823, 1e-15);
  EXPECT_NEAR(p[1], 0.11920292202211755, 1e-15);
}

TEST(PmmlMultiClass, Errors) {
  using pmmltest::textOf;
  const std::string pmmlError = "Cannot parse the pmml model. CoefficientTable";
  // A labelled name without the delimiter.
  EXPECT_NE(textOf([] {
              splitLabelledCoefficients({"X" + kD + "a", "Y"}, {1, 2});
            }).find(pmmlError),
            std::string::npos);
  // Texts that do not parse: truncated, a table without targetCategory, a
  // predictor outside a table, an exponent other than 1, labelled text
  // without MODEL.
  const std::string head = "<PMML version=\"4.0\"><Header/><DataDictionary/><RegressionModel><MiningSchema/>";
  const std::vector<std::string> bad = {
      writeThroughGenPmml(trainerModel()).substr(0, 300),
      head + "<RegressionTable intercept=\"1\"/></RegressionModel></PMML>",
      head + "<NumericPredictor name=\"x\" coefficient=\"1\"/></RegressionModel></PMML>",
      head +
          "<RegressionTable targetCategory=\"a\" intercept=\"1\"><NumericPredictor name=\"x\" exponent=\"2\" "
          "coefficient=\"1\"/></RegressionTable></RegressionModel></PMML>",
      head + "<RegressionTable targetCategory=\"a" + kD + "\" intercept=\"1\"/></RegressionModel></PMML>",
      "<!DOCTYPE PMML [<!ENTITY a \"aaaa\">]>" + head + "</RegressionModel></PMML>"};
  for (const auto& t : bad)
    EXPECT_NE(textOf([&] { readMultiClassPmml(t, "MODEL_TABLE"); }).find("Cannot parse the pmml model. MODEL_TABLE"),
              std::string::npos)
        << t;
  // A row without a variable of the model, and both intercept names.
  MultiClassScorer s(splitLabelledCoefficients(trainerModel().labelled, trainerModel().weights));
  std::vector<double> p;
  EXPECT_NE(textOf([&] {
              s.score({{"X1", 1.0}}, {{"G", "u"}}, p);
            }).find("specified in model (CoefficientTable)"),
            std::string::npos);
  EXPECT_NE(textOf([] {
              MultiClassScorer({{kI, "a", 1}, {"__KIB_INTERCEPT__", "a", 2}});
            }).find("specified in model (CoefficientTable)"),
            std::string::npos);
}

TEST(PmmlMultiClass, PositionalReaderTakesTheSoftmaxForm) {
  // Numeric predictors only: the positional multi-class reader brings the
  // full tables to the reference-class form (last class 0) and scores the
  // same probabilities (up to rounding) as the scorer on the rows.
  std::vector<MultiClassCoefficient> rows;
  const double w[3][3] = {{0.5, 1.3, -0.45}, {-0.25, -0.7, 0.9}, {0.125, 0.2, 0.05}};  // intercept, X1, X2
  const char* labels[] = {"a", "b", "c"};
  for (int k = 0; k < 3; ++k) {
    rows.push_back({kI, labels[k], w[k][0]});
    rows.push_back({"X1", labels[k], w[k][1]});
    rows.push_back({"X2", labels[k], w[k][2]});
  }
  const std::string text = genMultiClassPmmlText(rows, "Y");
  std::vector<double> out;
  std::map<int, std::string> cats;
  {
    PmmlCommon common(0);
    PmmlStartState start(0, common, new PmmlMultiClassRegressionModelState(0, out, cats));
    KoltBase::XmlParser parser(-1);
    ASSERT_EQ(parser.parseXml(text, &start), 0) << parser.lastExceptionText();
  }
  ASSERT_EQ(out.size(), 6u);  // (X1: a, b), (X2: a, b), intercepts a, b
  EXPECT_EQ(cats, (std::map<int, std::string>{{0, "a"}, {1, "b"}, {2, "c"}}));
  MultiClassScorer scorer(rows);
  for (const auto& r : kRows) {
    std::vector<double> p;
    scorer.score({{"X1", r.x1}, {"X2", r.x2}}, {}, p);
    double z[3] = {out[0] * r.x1 + out[2] * r.x2 + out[4], out[1] * r.x1 + out[3] * r.x2 + out[5], 0.0};
    const double m = std::max({z[0], z[1], z[2]});
    double e[3], sum = 0;
    for (int k = 0; k < 3; ++k) sum += e[k] = std::exp(z[k] - m);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(e[k] / sum, p[static_cast<size_t>(k)], 1e-15);
  }
  // Tables with different predictor counts cannot be brought to that form.
  const std::string uneven =
      "<PMML version=\"4.0\"><Header/><DataDictionary/><RegressionModel><MiningSchema/>"
      "<RegressionTable targetCategory=\"a\" intercept=\"1\"><NumericPredictor name=\"x\" "
      "coefficient=\"1\"/><NumericPredictor name=\"z\" coefficient=\"1\"/></RegressionTable>"
      "<RegressionTable targetCategory=\"b\" intercept=\"1\"><NumericPredictor name=\"x\" "
      "coefficient=\"2\"/></RegressionTable></RegressionModel></PMML>";
  out.clear();
  cats.clear();
  PmmlCommon common(0);
  PmmlStartState start(0, common, new PmmlMultiClassRegressionModelState(0, out, cats));
  KoltBase::XmlParser parser(-1);
  EXPECT_EQ(parser.parseXml(uneven, &start), 3);
  EXPECT_EQ(parser.lastExceptionText(), "the tables of the model have different predictor counts.");
}

// The reference table's intercept is dropped (the last table, without
// predictors): one that is not a number or infinite is taken; the intercept
// of another table, or the reference's where full tables make it part of
// every score, is refused.
TEST(PmmlMultiClass, TheDroppedReferenceInterceptMayBeAnyNumber) {
  const auto model = [](const char* interceptA, const char* interceptC, bool fullReference) {
    return std::string(
               "<PMML version=\"4.0\"><Header/><DataDictionary/><RegressionModel><MiningSchema/>"
               "<RegressionTable targetCategory=\"a\" intercept=\"") +
           interceptA +
           "\"><NumericPredictor name=\"x\" coefficient=\"2\"/></RegressionTable>"
           "<RegressionTable targetCategory=\"b\" intercept=\"3\"><NumericPredictor name=\"x\" "
           "coefficient=\"4\"/></RegressionTable><RegressionTable targetCategory=\"c\" intercept=\"" +
           interceptC + "\">" + (fullReference ? "<NumericPredictor name=\"x\" coefficient=\"1\"/>" : "") +
           "</RegressionTable></RegressionModel></PMML>";
  };
  const auto parse = [](const std::string& text, std::vector<double>& out, std::string& error) {
    std::map<int, std::string> cats;
    PmmlCommon common(0);
    PmmlStartState start(0, common, new PmmlMultiClassRegressionModelState(0, out, cats));
    KoltBase::XmlParser parser(-1);
    const int result = parser.parseXml(text, &start);
    error = parser.lastExceptionText();
    return result;
  };
  for (const char* reference : {"inf", "-inf", "nan"}) {
    std::vector<double> out;
    std::string error;
    ASSERT_EQ(parse(model("1", reference, false), out, error), 0) << reference << ": " << error;
    EXPECT_EQ(out, (std::vector<double>{2, 4, 1, 3})) << reference;
  }
  std::vector<double> out;
  std::string error;
  EXPECT_EQ(parse(model("inf", "0", false), out, error), 3);
  EXPECT_EQ(error, "Coefficient inf is not a finite number.");
  out.clear();
  EXPECT_EQ(parse(model("1", "nan", true), out, error), 3);
  EXPECT_EQ(error, "Coefficient nan is not a finite number.");
}

TEST(PmmlMultiClass, BlockScoresPickTheFirstLargestClass) {
  // Classes a and c score alike (a tie the first class wins); b wins where
  // X2 > X1 + 0.5. Eleven rows: groups of four and a remainder. The
  // expected probabilities are the softmax of the scores written out here.
  const std::vector<MultiClassCoefficient> rows = {{kI, "a", 0.5}, {"X1", "a", 1.0}, {"X2", "a", 0.0},
                                                   {kI, "b", 0.0}, {"X1", "b", 0.0}, {"X2", "b", 1.0},
                                                   {kI, "c", 0.5}, {"X1", "c", 1.0}, {"X2", "c", 0.0}};
  const MultiClassScorer scorer(rows);
  const std::size_t n = 11;
  std::vector<double> x(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    x[i] = 0.25 * static_cast<double>(i) - 1.0;                        // X1
    x[n + i] = i % 3 == 0 ? 2.0 : 0.5 - 0.1 * static_cast<double>(i);  // X2
  }
  std::vector<double> work, top(n), every(n * 3);
  std::vector<std::uint32_t> chosen(n), chosenEvery(n);
  scorer.scoreColumns(x.data(), n, work, chosen.data(), top.data(), nullptr);
  scorer.scoreColumns(x.data(), n, work, chosenEvery.data(), nullptr, every.data());
  for (std::size_t i = 0; i < n; ++i) {
    const double z[3] = {x[i] + 0.5, x[n + i], x[i] + 0.5};
    const double m = std::max({-1e9, z[0], z[1], z[2]});
    double e[3], sum = 0;
    for (int k = 0; k < 3; ++k) sum += e[k] = std::exp(z[k] - m);
    const std::uint32_t want = z[1] > z[0] ? 1u : 0u;
    EXPECT_EQ(chosen[i], want) << i;
    EXPECT_EQ(chosenEvery[i], want) << i;
    EXPECT_NEAR(top[i], e[want] / sum, 1e-15) << i;
    for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(every[i * 3 + k], e[k] / sum, 1e-15) << i << " " << k;
  }
}

}  // namespace pmml_multi_class_test

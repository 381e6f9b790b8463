/*
 * Converts multinomial logistic coefficient rows (name, class, weight) to PMML text and back, and
 * scores data with them. Writing groups the rows into one table per class; the data dictionary is
 * then filled from what that grouping found, and the document text is made from both. Reading
 * picks one of two parser states by looking at the text and returns plain rows again. Scoring
 * sorts the rows into a dense matrix of features by classes; a single row and a block of rows take
 * the same path: matrix product, then intercepts, softmax and choice of class.
 */
#include "Utilities/PMML/PmmlMultiClass.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>

#include <qtk/string.h>

#include "Utilities/Matrix/BlockProduct.h"
#include "Utilities/Matrix/VectorMathAvx2.h"
#include "Utilities/PMML/PmmlRaise.h"

namespace ZFN_KIB {

namespace {
constexpr const char* kMultiClassLoc = "Utilities/PMML/multiClassModel";

// Either name marks an intercept. The writer stores both in the same table slot, while the scorer
// raises when one model uses both, so a change here affects both sides.
bool isIntercept(const std::string& name) { return name == kMcTrueIntercept || name == kMcDummyIntercept; }
}  // namespace

// Cuts each name at the first delimiter: with "age", the delimiter and "yes" joined, the row gets
// name "age" and class "yes". An entry beyond the end of weights gets 0.0, and surplus weights are
// ignored.
std::vector<MultiClassCoefficient> splitLabelledCoefficients(const std::vector<std::string>& labelled,
                                                             const std::vector<double>& weights) {
  std::vector<MultiClassCoefficient> rows;
  rows.reserve(labelled.size());
  const std::string delimiter = kMcLabelDelimit;
  for (std::size_t r = 0; r < labelled.size(); ++r) {
    const std::size_t at = labelled[r].find(delimiter);
    if (at == std::string::npos) PMML_RAISE(kMultiClassLoc, ERR_KIB_COMM_PMML_ERR, "REASON", "CoefficientTable");
    rows.push_back(
        {labelled[r].substr(0, at), labelled[r].substr(at + delimiter.size()), r < weights.size() ? weights[r] : 0.0});
  }
  return rows;
}

// ---- writer --------------------------------------------------------------------------------

MultiClassRegressionModel::MultiClassRegressionModel(int version, qtk::allocator* allocator, std::string targetField,
                                                     PmmlDataDictionary* dictionary,
                                                     const std::vector<MultiClassCoefficient>& rows)
    : PmmlModel(version, allocator, 0, "Instance for regression", "classification", "LogisticRegression", dictionary),
      m_targetField(std::move(targetField)) {
  // Maps a class label to its index in m_tables. Indexes are kept rather than pointers because
  // m_tables grows while the rows are read, and growing may move its elements.
  std::map<std::string, std::size_t> tableOf;
  // (class, name) -> position in that table's numeric or categorical list
  std::map<std::pair<std::size_t, std::string>, std::size_t> numericAt, categoricalAt;
  std::set<std::string> known;
  const std::string keyDelimit = kMcKeyDelimit;
  for (const auto& row : rows) {
    // The current size is the index the next table will get, so emplace records the right position
    // for a new label and leaves a known label's index alone.
    auto [it, added] = tableOf.emplace(row.label, m_tables.size());
    if (added) {
      m_tables.emplace_back();
      m_tables.back().label = row.label;
    }
    Table& t = m_tables[it->second];
    // Intercepts leave the loop before the variable is registered; otherwise the intercept name
    // would appear as an input field in the dictionary and the mining schema. A later intercept
    // row of the same class replaces an earlier one.
    if (isIntercept(row.name)) {
      t.intercept = row.weight;
      continue;
    }
    // A delimiter in the name makes the row categorical: "color", the delimiter and "red" give
    // variable "color" and level "red". Without one, the whole name is a numeric variable.
    const std::size_t at = row.name.find(keyDelimit);
    const std::string variable = at == std::string::npos ? row.name : row.name.substr(0, at);
    if (known.insert(variable).second) m_variables.push_back(variable);
    if (at == std::string::npos) {
      auto [p, fresh] = numericAt.emplace(std::make_pair(it->second, row.name), t.numeric.size());
      if (fresh)
        t.numeric.emplace_back(row.name, row.weight);
      else
        t.numeric[p->second].second = row.weight;  // a repeated pair keeps its last weight
    } else {
      const std::string level = row.name.substr(at + keyDelimit.size());
      auto& levels = m_levels[variable];
      // The same level usually comes back once per class, so it is added only when not yet listed.
      // The list keeps first-appearance order, which a set would lose.
      if (std::find(levels.begin(), levels.end(), level) == levels.end()) levels.push_back(level);
      auto [p, fresh] = categoricalAt.emplace(std::make_pair(it->second, row.name), t.categorical.size());
      if (fresh)
        t.categorical.push_back({{variable, level}, row.weight});
      else
        t.categorical[p->second].second = row.weight;
    }
  }
  // The extra one is the target: three variables give a field count of 4.
  m_fieldCount = static_cast<std::int32_t>(m_variables.size() + 1);
}

// Having an entry in m_levels is what makes a variable categorical here. The target goes last, in
// the same field order that genMdlXML gives the mining schema, and its values are the class labels
// in table order.
void MultiClassRegressionModel::fillDictionary(PmmlDataDictionary& dict) const {
  for (const auto& v : m_variables) {
    const auto it = m_levels.find(v);
    if (it == m_levels.end()) {
      dict.addField(new PmmlDataField<PmmlValue>(m_version, v, FieldTypes::CONTINUOUS, FieldTypes::DOUBLE));
      continue;
    }
    std::vector<PmmlValue> values;
    for (const auto& level : it->second) values.emplace_back(m_version, level);
    dict.addField<PmmlValue>(v, FieldTypes::CATEGORICAL, FieldTypes::STRING, values);
  }
  std::vector<PmmlValue> classes;
  for (const auto& t : m_tables) classes.emplace_back(m_version, t.label);
  dict.addField<PmmlValue>(m_targetField, FieldTypes::CATEGORICAL, FieldTypes::STRING, classes);
}

int MultiClassRegressionModel::genMdlXML(std::ostream& os) {
  os << "<RegressionModel modelName=\"" << encodeXMLEscape(m_modelName) << "\" functionName=\""
     << encodeXMLEscape(m_functionName) << "\" algorithmName=\"" << encodeXMLEscape(m_algorithmName)
     << "\" targetFieldName=\"" << encodeXMLEscape(m_targetField) << "\" normalizationMethod=\"softmax\" >\n";
  // The schema is emptied first so that a second call writes the same fields again instead of
  // listing each of them twice.
  m_miningSchema.m_fields.clear();
  m_miningSchema.m_fieldCount = 0;
  for (const auto& v : m_variables) m_miningSchema.add(v, FieldTypes::ACTIVE);
  m_miningSchema.add(m_targetField, FieldTypes::PREDICTED);
  m_miningSchema.toXML(os);
  for (const auto& t : m_tables) {
    // A temporary table element is filled for each class, and the stored tables stay unchanged.
    // Each numeric predictor is given exponent 1, the one exponent readNumeric accepts.
    RegressionTable table(m_version);
    table.m_targetCategory = t.label;
    table.m_intercept = t.intercept;
    for (const auto& [name, w] : t.numeric) table.m_numeric.emplace_back(m_version, name, 1, w);
    for (const auto& [key, w] : t.categorical) table.m_categorical.emplace_back(m_version, key.first, key.second, w);
    table.toXML(os);
  }
  os << "</RegressionModel>\n";
  return 0;
}

// The model must be built before fillDictionary runs, because its constructor collects the
// variables, levels and classes that go into the dictionary. The document is given pointers to
// these locals, so its text is produced before they go out of scope.
std::string genMultiClassPmmlText(const std::vector<MultiClassCoefficient>& rows, const std::string& targetField) {
  PmmlHeader header(0, -1);
  PmmlDataDictionary dict(0);
  MultiClassRegressionModel model(0, nullptr, targetField, &dict, rows);
  model.fillDictionary(dict);
  PmmlTransformation trans(0);
  PmmlDoc doc(0, &header, &dict, &trans, &model);
  return doc.text();
}

// ---- reader --------------------------------------------------------------------------------

using KoltBase::XmlParserTagFnTableEntry;
using Base = PmmlRegressionStateBase;
using S = PmmlSoftmaxRegressionModelState;

// Tag names are listed in lower case. Just the categorical predictor has handlers of this class;
// the other tags go to the base class handlers, and what is specific to this form sits in the
// overrides readTable and readNumeric.
const XmlParserTagFnTableEntry PmmlSoftmaxRegressionModelState::aTagFnTable[] = {
    {"regressionmodel", 0x7f, 0x7f, XML_START(Base::startModel), nullptr, XML_END(Base::endModel)},
    {"miningschema", 0x7f, 0x7f, XML_START(Base::startMiningSchema), nullptr, XML_END(Base::endMiningSchema)},
    {"regressiontable", 0x7f, 0x7f, XML_START(Base::startRegressionTable), nullptr, XML_END(Base::endRegressionTable)},
    {"numericpredictor", 0x7f, 0x7f, XML_START(Base::startNumericPredictor), nullptr,
     XML_END(Base::endNumericPredictor)},
    {"categoricalpredictor", 0x7f, 0x7f, XML_START(S::startCategoricalPredictor), nullptr,
     XML_END(S::endCategoricalPredictor)},
    {nullptr, 0, 0, nullptr, nullptr, nullptr}};
const KoltBase::XmlTagSet* PmmlSoftmaxRegressionModelState::aTagFnSortedTable = nullptr;

// The rows are appended to the caller's vector through a reference, so that vector must outlive
// this state.
PmmlSoftmaxRegressionModelState::PmmlSoftmaxRegressionModelState(int version, std::vector<MultiClassCoefficient>& rows)
    : PmmlRegressionStateBase(version), m_rows(rows) {
  setTagFnTable(aTagFnTable, aTagFnSortedTable);
}

// Keeps the class label for the predictors that follow, since a predictor element does not name
// its class. The checks look at the attribute text and not at its value, so an intercept of "0" is
// accepted while an empty one counts as missing.
void S::readTable(SAX::AttributeList* a) {
  m_label = pmmlAttr(a, "targetCategory");
  if (m_label.empty()) throw SAX::SAXException("targetCategory is missing.");
  const std::string intercept = pmmlAttr(a, "intercept");
  if (intercept.empty()) throw SAX::SAXException("Intercept is missing.");
  m_rows.push_back({kMcTrueIntercept, m_label, number(intercept)});
}

void S::readNumeric(SAX::AttributeList* a) {
  const std::string name = pmmlAttr(a, "name");
  if (name.empty()) throw SAX::SAXException("name is missing.");
  const std::string c = pmmlAttr(a, "coefficient");
  if (c.empty()) throw SAX::SAXException("Coefficient is missing.");
  const std::string exponent = pmmlAttr(a, "exponent");
  // A coefficient row has no place for an exponent and the scorer computes plain x * w. An absent
  // exponent or "1.0" therefore passes, while "2" is refused rather than scored as if it were 1.
  if (!exponent.empty() && number(exponent) != 1.0) throw SAX::SAXException("exponent is not supported.");
  m_rows.push_back({name, m_label, number(c)});
}

void S::startCategoricalPredictor(SAX::AttributeList* a) {
  // A predictor met in another phase is reported as an unknown tag and adds no row, so m_label is
  // not used at a point where it may belong to no open table.
  if (m_phase != 2) {
    addUnknownTagNameError("CategoricalPredictor");
    return;
  }
  const std::string name = pmmlAttr(a, "name");
  if (name.empty()) throw SAX::SAXException("name is missing.");
  const std::string value = pmmlAttr(a, m_settings->value);
  if (value.empty()) throw SAX::SAXException("value is missing.");
  const std::string c = pmmlAttr(a, "coefficient");
  if (c.empty()) throw SAX::SAXException("coefficient is missing.");
  // Joins variable and level into the single name that the writer's constructor and
  // MultiClassScorer::build split again at the first delimiter.
  m_rows.push_back({name + kMcKeyDelimit + value, m_label, number(c)});
}

std::vector<MultiClassCoefficient> readMultiClassPmml(const std::string& text, const std::string& reason) {
  PmmlCommon common(0);
  KoltBase::XmlParser parser(-1);
  // The form is decided before parsing: the label delimiter anywhere in the text selects the
  // labelled form, because there each coefficient name carries its class.
  if (text.find(kMcLabelDelimit) != std::string::npos) {
    // The older labelled form: the coefficients are the values of the
    // categorical predictor "MODEL" (byte order of the value text).
    std::map<std::string, double> numeric;
    std::map<std::string, std::map<std::string, double>> categorical;
    PmmlStartState start(0, common, new PmmlLogisticRegressionModelState(0, numeric, categorical));
    if (parser.parseXml(text, &start) != 0) PMML_RAISE(kMultiClassLoc, ERR_KIB_COMM_PMML_ERR, "REASON", reason);
    const auto it = categorical.find("MODEL");
    if (it == categorical.end()) PMML_RAISE(kMultiClassLoc, ERR_KIB_COMM_PMML_ERR, "REASON", reason);
    std::vector<std::string> names;
    std::vector<double> weights;
    // Names and weights are filled in step, so entry r of one belongs to entry r of the other.
    // Intercepts need no step of their own: they are labelled values too and come out of the split
    // under their intercept name.
    for (const auto& [value, w] : it->second) {
      names.push_back(value);
      weights.push_back(w);
    }
    return splitLabelledCoefficients(names, weights);
  }
  std::vector<MultiClassCoefficient> rows;
  PmmlStartState start(0, common, new PmmlSoftmaxRegressionModelState(0, rows));
  // A failed parse raises, so rows gathered before the error do not reach the caller.
  if (parser.parseXml(text, &start) != 0) PMML_RAISE(kMultiClassLoc, ERR_KIB_COMM_PMML_ERR, "REASON", reason);
  return rows;
}

// ---- scorer --------------------------------------------------------------------------------

MultiClassScorer::MultiClassScorer(std::vector<MultiClassCoefficient> rows) { build(rows.data(), rows.size()); }

// Just the intercepts and the weight matrix use the given allocator; labels and features are
// ordinary standard containers. The input rows are only read during construction.
MultiClassScorer::MultiClassScorer(const MultiClassCoefficient* rows, std::size_t n, qtk::allocator& allocator,
                                   const std::vector<std::string>* labelOrder)
    : m_intercepts(allocator), m_weights(allocator) {
  build(rows, n, labelOrder);
}

// Sorts the rows, numbers the classes, gathers one feature per distinct name and finally copies
// the weights into one flat matrix. With no rows there are no classes, and the block scoring
// methods return at once.
void MultiClassScorer::build(const MultiClassCoefficient* rows, std::size_t n,
                             const std::vector<std::string>* labelOrder) {
  // (name, class) -> weight; a repeated pair keeps its last weight.
  std::map<std::pair<std::string, std::string>, double> ordered;
  std::set<std::string> labels;
  for (std::size_t i = 0; i < n; ++i) {
    const MultiClassCoefficient& r = rows[i];
    labels.insert(r.label);
    ordered.insert_or_assign(std::make_pair(r.name, r.label), r.weight);
  }
  m_labels.assign(labels.begin(), labels.end());
  // The given order is taken only if it has as many entries as there are labels and each entry is
  // a known label. For classes a and b, the order {b, a} makes b class 0, while {a, b, c} is
  // ignored and byte order stays.
  if (labelOrder != nullptr && labelOrder->size() == labels.size() &&
      std::all_of(labelOrder->begin(), labelOrder->end(), [&labels](const auto& l) { return labels.count(l) > 0; }))
    m_labels = *labelOrder;
  std::map<std::string, std::size_t> classOf;
  for (std::size_t k = 0; k < m_labels.size(); ++k) classOf.emplace(m_labels[k], k);
  // A class without an intercept row keeps 0.0.
  m_intercepts.assign(m_labels.size(), 0.0);
  bool trueIntercept = false, dummyIntercept = false;
  std::string lastName;  // the rows of one name lie together
  const std::string keyDelimit = kMcKeyDelimit;
  for (const auto& [key, w] : ordered) {
    const std::size_t k = classOf.at(key.second);
    if (isIntercept(key.first)) {
      (key.first == kMcTrueIntercept ? trueIntercept : dummyIntercept) = true;
      m_intercepts[k] = w;
      continue;
    }
    // Sorting by name puts the rows of one name next to each other, so a change of name starts a
    // new feature. The test for an empty list covers a first name that is itself empty and so
    // equals the initial lastName.
    if (m_features.empty() || key.first != lastName) {
      lastName = key.first;
      Feature f;
      const std::size_t at = key.first.find(keyDelimit);
      f.categorical = at != std::string::npos;
      f.variable = f.categorical ? key.first.substr(0, at) : key.first;
      if (f.categorical) f.level = key.first.substr(at + keyDelimit.size());
      // Starts at zero for each class, so a name that has a row for class 0 only contributes
      // nothing to the others.
      f.weights.assign(m_labels.size(), 0.0);
      m_features.push_back(std::move(f));
    }
    m_features.back().weights[k] = w;
  }
  // Both intercept names name one position: the model is inconsistent.
  if (trueIntercept && dummyIntercept)
    PMML_RAISE(kMultiClassLoc, ERR_KIB_CLASSIFY_DIM_DISAGREE, "TAB", "CoefficientTable");
  const std::size_t f = m_features.size();
  // The weights of one class lie together, f at a time, as the block product expects. With f = 3,
  // feature 2 of class 1 is at 1 * 3 + 2 = 5.
  m_weights.resize(f * m_labels.size());
  for (std::size_t j = 0; j < f; ++j)
    for (std::size_t k = 0; k < m_labels.size(); ++k) m_weights[k * f + j] = m_features[j].weights[k];
}

// Builds one dense row in features() order and scores it as a block of one, so it follows the same
// rule as scoreColumns. Inputs the model does not use are ignored. A model without classes gives
// index 0 and empty probabilities.
std::size_t MultiClassScorer::score(const std::map<std::string, double>& numeric,
                                    const std::map<std::string, std::string>& categorical,
                                    std::vector<double>& probabilities) const {
  std::vector<double> x;
  x.reserve(m_features.size());
  for (const auto& f : m_features) {
    if (f.categorical) {
      const auto it = categorical.find(f.variable);
      if (it == categorical.end()) PMML_RAISE(kMultiClassLoc, ERR_KIB_CLASSIFY_DIM_DISAGREE, "TAB", "CoefficientTable");
      // Each level is its own 0 or 1 column. With levels blue and red, "red" gives 0, 1 and
      // "green" gives 0, 0.
      x.push_back(it->second == f.level ? 1.0 : 0.0);
    } else {
      const auto it = numeric.find(f.variable);
      if (it == numeric.end()) PMML_RAISE(kMultiClassLoc, ERR_KIB_CLASSIFY_DIM_DISAGREE, "TAB", "CoefficientTable");
      x.push_back(it->second);
    }
  }
  probabilities.assign(m_labels.size(), 0.0);
  std::vector<double> work;
  std::uint32_t best = 0;
  scoreColumns(x.data(), 1, work, &best, nullptr, probabilities.data());
  return best;
}

namespace {

#ifdef ZFN_VECTOR_MATH_AVX2

// Rows [0, rows4) of the scores S (k columns, column c at S + c stride),
// four rows at a time in one pass: z = S + the class's intercept,
// m = max(-1e9, max z), e = exp(z - m) (S keeps e), p = e / sum e, and the
// first class with the largest p (strict comparison) with its p, or with
// probabilities every p (row after row).
__attribute__((target("avx2,fma"))) void chooseClassesAvx2(double* S, std::size_t stride, std::size_t rows4,
                                                           std::size_t k, const double* intercepts,
                                                           std::uint32_t* predicted, double* predictedProbability,
                                                           double* probabilities) {
  // rows4 must be a multiple of 4, since each pass reads and writes four whole rows.
  for (std::size_t r = 0; r < rows4; r += 4) {
    __m256d m = _mm256_set1_pd(-1e9);
    for (std::size_t c = 0; c < k; ++c) {
      const __m256d z = _mm256_add_pd(_mm256_loadu_pd(S + c * stride + r), _mm256_set1_pd(intercepts[c]));
      _mm256_storeu_pd(S + c * stride + r, z);
      m = _mm256_max_pd(m, z);
    }
    __m256d sum = _mm256_setzero_pd();
    for (std::size_t c = 0; c < k; ++c) {
      // m is at least as large as each z, so the argument is at most 0, which keeps the
      // exponential from overflowing.
      const __m256d e = expNonPositiveAvx2(_mm256_sub_pd(_mm256_loadu_pd(S + c * stride + r), m));
      _mm256_storeu_pd(S + c * stride + r, e);
      sum = _mm256_add_pd(sum, e);
    }
    // Class 0 is the starting choice, so the loop below begins at class 1.
    __m256d top = _mm256_div_pd(_mm256_loadu_pd(S + r), sum);
    __m256d best = _mm256_setzero_pd();
    alignas(32) double p4[4];
    if (probabilities != nullptr) {
      // The four lanes belong to four different rows, whose entries in probabilities are k apart,
      // so they are stored one by one through p4.
      _mm256_store_pd(p4, top);
      for (std::size_t i = 0; i < 4; ++i) probabilities[(r + i) * k] = p4[i];
    }
    for (std::size_t c = 1; c < k; ++c) {
      const __m256d p = _mm256_div_pd(_mm256_loadu_pd(S + c * stride + r), sum);
      if (probabilities != nullptr) {
        _mm256_store_pd(p4, p);
        for (std::size_t i = 0; i < 4; ++i) probabilities[(r + i) * k + c] = p4[i];
      }
      // Strictly greater, so a tie keeps the lower class: 0.4, 0.4, 0.2 gives class 0.
      const __m256d larger = _mm256_cmp_pd(p, top, _CMP_GT_OQ);
      top = _mm256_blendv_pd(top, p, larger);
      // The class index is held as a double so that the mask that selects the probability can
      // select it too; it becomes a 32-bit integer when stored.
      best = _mm256_blendv_pd(best, _mm256_set1_pd(static_cast<double>(c)), larger);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(predicted + r), _mm256_cvtpd_epi32(best));
    if (predictedProbability != nullptr) _mm256_storeu_pd(predictedProbability + r, top);
  }
}

#endif

}  // namespace

void MultiClassScorer::scoreColumns(const double* x, std::size_t rows, std::vector<double>& work,
                                    std::uint32_t* predicted, double* predictedProbability,
                                    double* probabilities) const {
  const std::size_t k = m_labels.size();
  if (k == 0) return;
  // Room for k score columns and one column of row sums. With 100 rows and 3 classes that is 400
  // values, the sums starting at 300. Passing the same vector again lets its memory be reused.
  work.resize(rows * (k + 1));
  double* S = work.data();
  blockScores(x, rows, rows, S, rows);
  chooseClasses(S, rows, rows, S + rows * k, predicted, predictedProbability, probabilities);
}

// Multiplies the rows by the weight matrix and leaves the intercepts out, because chooseClasses
// adds them. Adding them here as well would count them twice.
void MultiClassScorer::blockScores(const double* x, std::size_t xStride, std::size_t rows, double* S,
                                   std::size_t sStride) const {
  const std::size_t k = m_labels.size(), f = m_features.size();
  if (k == 0) return;
  denseColumnBlockProduct(x, static_cast<std::int64_t>(xStride), static_cast<std::int64_t>(f), m_weights.data(),
                          static_cast<std::int64_t>(f), static_cast<std::int64_t>(k), static_cast<std::int64_t>(rows),
                          static_cast<std::int64_t>(sStride), S);
}

// Replaces the sums in S by exponentials, so a second call on the same S would not give the same
// result. The stride may exceed the row count, which lets a caller pass part of a larger score
// array.
void MultiClassScorer::chooseClasses(double* S, std::size_t stride, std::size_t rows, double* sums,
                                     std::uint32_t* predicted, double* predictedProbability,
                                     double* probabilities) const {
  const std::size_t k = m_labels.size();
  if (k == 0) return;
  std::size_t done = 0;
#ifdef ZFN_VECTOR_MATH_AVX2
  // Asked at run time because the vector routine uses instructions that not every processor has.
  if (vectorMathHasAvx2Fma()) {
    // Rounds down to a multiple of four: of 10 rows the vector routine takes 8, and the loops
    // below take the last 2. Entries of sums before done are not written.
    done = rows & ~std::size_t{3};
    chooseClassesAvx2(S, stride, done, k, m_intercepts.data(), predicted, predictedProbability, probabilities);
  }
#endif
  for (std::size_t r = done; r < rows; ++r) {
    // Subtracting the row's maximum leaves the probabilities unchanged but avoids overflow: scores
    // 1000 and 998 become exp(0) = 1 and exp(-2) = 0.135, so p is about 0.88 and 0.12, whereas
    // exp(1000) does not fit a double.
    double m = -1e9;
    for (std::size_t c = 0; c < k; ++c) {
      S[c * stride + r] += m_intercepts[c];
      m = std::max(m, S[c * stride + r]);
    }
    double sum = 0.0;
    // The inner assignment keeps the exponential in S for the second loop, and its value is added
    // to the sum in the same step.
    for (std::size_t c = 0; c < k; ++c) sum += S[c * stride + r] = std::exp(S[c * stride + r] - m);
    sums[r] = sum;
  }
  for (std::size_t r = done; r < rows; ++r) {
    const double sum = sums[r];
    std::uint32_t best = 0;
    double top = S[r] / sum;
    if (probabilities != nullptr) probabilities[r * k] = top;
    for (std::size_t c = 1; c < k; ++c) {
      const double p = S[c * stride + r] / sum;
      if (probabilities != nullptr) probabilities[r * k + c] = p;
      // Must stay a strict comparison like the one in the vector routine, or tied rows could get a
      // different class depending on their position in the block.
      if (p > top) {
        top = p;
        best = static_cast<std::uint32_t>(c);
      }
    }
    predicted[r] = best;
    if (predictedProbability != nullptr) predictedProbability[r] = top;
  }
}

}  // namespace ZFN_KIB

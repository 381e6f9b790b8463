/*
 * Turns the elements of a RegressionModel back into coefficients in containers the caller owns.
 * Each state registers a table of tag handlers; the shared handlers check an element's position
 * through m_phase and pass its attributes to the state's own readTable and readNumeric. m_phase is
 * 1 from the start of the model to the end of its mining schema, 2 inside a table, 3 once that
 * table has had a categorical predictor, and 0 otherwise. The linear and logistic states store
 * values as they arrive, while the multi-class state collects them and fills its output in
 * endModel.
 */
#include "Utilities/PMML/PmmlRegressionParser.h"

#include <cmath>

#include <qtk/string.h>

#include "Utilities/Kits/Constants.h"

namespace ZFN_KIB {

using KoltBase::XmlParserTagFnTableEntry;
using Base = PmmlRegressionStateBase;

// A coefficient that is not finite would make every score of the model NaN:
// the text is refused as one that does not parse.
double PmmlRegressionStateBase::number(const std::string& text) {
  const double value = qtk::stod(text);
  if (!std::isfinite(value)) throw SAX::SAXException("Coefficient " + text + " is not a finite number.");
  return value;
}

void PmmlRegressionStateBase::startModel(SAX::AttributeList*) {
  if (m_phase == 0)
    m_phase = 1;
  else
    addUnknownTagNameError("RegressionModel");
}

void PmmlRegressionStateBase::startMiningSchema(SAX::AttributeList*) {
  if (m_phase != 1) {
    addUnknownTagNameError("MiningSchema");
    return;
  }
  begin(new PmmlMiningSchemaState(m_version, m_schema));
}

// Going back to 0 is what lets startRegressionTable accept a table: one that comes before the
// mining schema has ended is reported as an unknown tag.
void PmmlRegressionStateBase::endMiningSchema(void*) {
  if (m_phase == 1) m_phase = 0;
}

void PmmlRegressionStateBase::startRegressionTable(SAX::AttributeList* a) {
  if (m_phase != 0) {
    addUnknownTagNameError("RegressionTable");
    return;
  }
  // Runs while m_tableIndex, in the states that keep one, still names this table; tableEnded moves
  // it on at the end tag. If readTable throws, the phase stays 0.
  if (a) readTable(a);
  m_phase = 2;
}

// Phase 3 counts as inside the table as well, since a table with categorical predictors ends in
// that phase.
void PmmlRegressionStateBase::endRegressionTable(void*) {
  if (m_phase == 2 || m_phase == 3) {
    m_phase = 0;
    tableEnded();
  }
}

// Phase 3 is refused too, so the numeric predictors of a table must come before its categorical
// ones.
void PmmlRegressionStateBase::startNumericPredictor(SAX::AttributeList* a) {
  if (m_phase != 2) {
    addUnknownTagNameError("NumericPredictor");
    return;
  }
  if (a) readNumeric(a);
}

// The rows point to base class handlers only; what differs between states is reached through the
// virtual functions. The last row has no trailing comma, so the place of use supplies it.
#define REG_ROWS(CLASS)                                                                                          \
  {"regressionmodel", 0x7f, 0x7f, XML_START(Base::startModel), nullptr, XML_END(Base::endModel)},                \
      {"miningschema", 0x7f, 0x7f, XML_START(Base::startMiningSchema), nullptr, XML_END(Base::endMiningSchema)}, \
      {"regressiontable",                                                                                        \
       0x7f,                                                                                                     \
       0x7f,                                                                                                     \
       XML_START(Base::startRegressionTable),                                                                    \
       nullptr,                                                                                                  \
       XML_END(Base::endRegressionTable)},                                                                       \
  {                                                                                                              \
    "numericpredictor", 0x7f, 0x7f, XML_START(Base::startNumericPredictor), nullptr,                             \
        XML_END(Base::endNumericPredictor)                                                                       \
  }

// ---- linear --------------------------------------------------------------------------------

const XmlParserTagFnTableEntry PmmlRegressionModelState::aTagFnTable[] = {
    REG_ROWS(PmmlRegressionModelState),
    {"modelexplanation", 0x7f, 0x7f, XML_START(Base::startNothingToDo), nullptr, XML_END(Base::endNothingToDo)},
    {"predictivemodelquality", 0x7f, 0x7f, XML_START(Base::startNothingToDo), nullptr, XML_END(Base::endNothingToDo)},
    {nullptr, 0, 0, nullptr, nullptr, nullptr}};
const KoltBase::XmlTagSet* PmmlRegressionModelState::aTagFnSortedTable = nullptr;

PmmlRegressionModelState::PmmlRegressionModelState(int version, std::vector<double>& coefficients)
    : PmmlRegressionStateBase(version), m_coefficients(coefficients) {
  setTagFnTable(aTagFnTable, aTagFnSortedTable);
}

// The start tag of a table comes before its predictors, which puts the intercept in front:
// intercept 1.5 with coefficients 2 and 3 gives 1.5, 2, 3. Values are appended, so whatever the
// caller's vector held before stays in front of them.
void PmmlRegressionModelState::readTable(SAX::AttributeList* a) {
  const std::string intercept = pmmlAttr(a, "intercept");
  if (intercept.empty()) throw SAX::SAXException("Intercept is missing.");
  m_coefficients.push_back(number(intercept));
}

void PmmlRegressionModelState::readNumeric(SAX::AttributeList* a) {
  const std::string c = pmmlAttr(a, "coefficient");
  if (c.empty()) throw SAX::SAXException("Coefficient is missing.");
  m_coefficients.push_back(number(c));
}

// ---- logistic --------------------------------------------------------------------------------

const XmlParserTagFnTableEntry PmmlLogisticRegressionModelState::aTagFnTable[] = {
    {"regressionmodel", 0x7f, 0x7f, XML_START(PmmlLogisticRegressionModelState::startLogisticModel), nullptr,
     XML_END(Base::endModel)},
    {"miningschema", 0x7f, 0x7f, XML_START(Base::startMiningSchema), nullptr, XML_END(Base::endMiningSchema)},
    {"regressiontable", 0x7f, 0x7f, XML_START(Base::startRegressionTable), nullptr, XML_END(Base::endRegressionTable)},
    {"numericpredictor", 0x7f, 0x7f, XML_START(Base::startNumericPredictor), nullptr,
     XML_END(Base::endNumericPredictor)},
    {"categoricalpredictor", 0x7f, 0x7f, XML_START(PmmlLogisticRegressionModelState::startCategoricalPredictor),
     nullptr, XML_END(PmmlLogisticRegressionModelState::endCategoricalPredictor)},
    {"modelexplanation", 0x7f, 0x7f, XML_START(Base::startNothingToDo), nullptr, XML_END(Base::endNothingToDo)},
    {"predictivemodelquality", 0x7f, 0x7f, XML_START(Base::startNothingToDo), nullptr, XML_END(Base::endNothingToDo)},
    {nullptr, 0, 0, nullptr, nullptr, nullptr}};
const KoltBase::XmlTagSet* PmmlLogisticRegressionModelState::aTagFnSortedTable = nullptr;

PmmlLogisticRegressionModelState::PmmlLogisticRegressionModelState(int version, std::unique_ptr<Sink> sink)
    : PmmlRegressionStateBase(version), m_sink(std::move(sink)) {
  setTagFnTable(aTagFnTable, aTagFnSortedTable);
}

// The form has to be known before the first table, because readTable picks the intercept by it. It
// is set in phase 0 only, so a misplaced model element cannot change it. The comparison is
// case-sensitive, and any other method, or none, means the older form.
void PmmlLogisticRegressionModelState::startLogisticModel(SAX::AttributeList* a) {
  if (m_phase == 0) {
    const std::string norm = pmmlAttr(a, "normalizationMethod");
    m_classificationForm = norm == "logit" || norm == "softmax";
  }
  startModel(a);
}

void PmmlLogisticRegressionModelState::readTable(SAX::AttributeList* a) {
  const std::string intercept = pmmlAttr(a, "intercept");
  if (intercept.empty()) throw SAX::SAXException("Intercept is missing.");
  const std::string category = pmmlAttr(a, "targetCategory");
  // The classification form carries the linear score in its first table
  // (the others are the reference with intercept 0); the older regression
  // form in the table of category "0".
  const bool scoreTable = m_classificationForm ? m_tableIndex == 0 : category == "0";
  // The intercept attribute is mandatory in every table, but its value is parsed and checked for
  // the score table alone. With tables "1" (intercept -2.5) and "0" (intercept 0) in the
  // classification form, -2.5 is stored and 0 is ignored.
  if (scoreTable) m_sink->coefficient(LOGR::INTERCEPT, number(intercept));
}

void PmmlLogisticRegressionModelState::readNumeric(SAX::AttributeList* a) {
  const std::string name = pmmlAttr(a, "name");
  if (name.empty()) throw SAX::SAXException("name is missing.");
  const std::string c = pmmlAttr(a, "coefficient");
  if (c.empty()) throw SAX::SAXException("Coefficient is missing.");
  m_sink->coefficient(name, number(c));
}

// Accepts the first categorical predictor of a table (phase 2) and further ones (phase 3). Each
// element carries one level, so a predictor with three categories arrives as three elements of the
// same name.
void PmmlLogisticRegressionModelState::startCategoricalPredictor(SAX::AttributeList* a) {
  if (m_phase == 2)
    m_phase = 3;
  else if (m_phase != 3) {
    addUnknownTagNameError("CategoricalPredictor");
    return;
  }
  const std::string name = pmmlAttr(a, "name");
  if (name.empty()) throw SAX::SAXException("name is missing.");
  // The attribute name depends on the settings in use: "value" in the long vocabulary, "v" in the
  // short one.
  const std::string value = pmmlAttr(a, m_settings->value);
  if (value.empty()) throw SAX::SAXException("value is missing.");
  const std::string c = pmmlAttr(a, "coefficient");
  if (c.empty()) throw SAX::SAXException("coefficient is missing.");
  const double coefficient = number(c);
  // A change of name starts a predictor's levels afresh. For the sequence color=red, color=blue,
  // size=S, color=green, MapSink ends with only green under color, so the levels of one predictor
  // must be adjacent.
  const bool restart = name != m_lastName;
  m_lastName = name;
  m_sink->level(name, value, coefficient, restart);
}

// ---- multi-class -----------------------------------------------------------------------------

const XmlParserTagFnTableEntry PmmlMultiClassRegressionModelState::aTagFnTable[] = {
    {"regressionmodel", 0x7f, 0x7f, XML_START(Base::startModel), nullptr, nullptr},
    {"miningschema", 0x7f, 0x7f, XML_START(Base::startMiningSchema), nullptr, XML_END(Base::endMiningSchema)},
    {"regressiontable", 0x7f, 0x7f, XML_START(Base::startRegressionTable), nullptr, XML_END(Base::endRegressionTable)},
    {"numericpredictor", 0x7f, 0x7f, XML_START(Base::startNumericPredictor), nullptr,
     XML_END(Base::endNumericPredictor)},
    {nullptr, 0, 0, nullptr, nullptr, nullptr}};
const KoltBase::XmlTagSet* PmmlMultiClassRegressionModelState::aTagFnSortedTable = nullptr;

PmmlMultiClassRegressionModelState::PmmlMultiClassRegressionModelState(int version, std::vector<double>& coefficients,
                                                                       std::map<int, std::string>& targetCategories)
    : PmmlRegressionStateBase(version), m_output(coefficients), m_targetCategories(targetCategories) {
  setTagFnTable(aTagFnTable, aTagFnSortedTable);
}

// Records the category, the intercept and a predictor count of 0 under the index of the current
// table. The 0 matters: a last table that gets no predictors keeps it, and endModel recognizes the
// reference form by that.
void PmmlMultiClassRegressionModelState::readTable(SAX::AttributeList* a) {
  const std::string category = pmmlAttr(a, "targetCategory");
  if (category.empty()) throw SAX::SAXException("targetCategory is missing.");
  m_targetCategories[m_tableIndex] = category;
  const std::string intercept = pmmlAttr(a, "intercept");
  if (intercept.empty()) throw SAX::SAXException("Intercept is missing.");
  // The reference table's intercept is dropped below: it is checked only
  // where it is used.
  m_intercepts.push_back(qtk::stod(intercept));
  // Kept so that endModel can quote the text when a value that turns out to be needed is not
  // finite.
  m_interceptTexts.push_back(intercept);
  m_counts.resize(static_cast<size_t>(m_tableIndex) + 1, 0);
}

void PmmlMultiClassRegressionModelState::readNumeric(SAX::AttributeList* a) {
  const std::string c = pmmlAttr(a, "coefficient");
  if (c.empty()) throw SAX::SAXException("Coefficient is missing.");
  m_collected.push_back(number(c));
  m_counts.resize(static_cast<size_t>(m_tableIndex) + 1, 0);
  ++m_counts[static_cast<size_t>(m_tableIndex)];
}

// Reorders the collected values from table by table to predictor by predictor. The number of
// classes is the size of the caller's targetCategories map, so that map must be empty when the
// parse starts. Fewer than two classes are refused, which also keeps k, a divisor below, from
// being 0.
void PmmlMultiClassRegressionModelState::endModel(void*) {
  const size_t n = m_targetCategories.size();
  if (n < 2) throw SAX::SAXException("target category is not enough.");
  const size_t k = n - 1;
  auto intercept = [&](size_t i) {
    // Parses the text again only to raise the usual error of number().
    if (!std::isfinite(m_intercepts[i])) number(m_interceptTexts[i]);
    return m_intercepts[i];
  };
  if (!m_counts.empty() && m_counts.back() > 0 && m_intercepts.size() == n) {
    // One full table per class: the last class becomes the reference.
    const size_t q = m_counts.back();
    // Equal counts are needed because c * q + j finds predictor j of table c only when every table
    // holds q values.
    for (size_t c : m_counts)
      if (c != q || m_collected.size() != q * n)
        throw SAX::SAXException("the tables of the model have different predictor counts.");
    // Example with 3 classes and 2 predictors: collected 1, 2, 3, 4, 5, 6 gives 1-5, 3-5, 2-6,
    // 4-6, that is -4, -2, -4, -2. The last intercept is subtracted as well, so in this form it
    // must be finite too.
    for (size_t j = 0; j < q; ++j)
      for (size_t c = 0; c < k; ++c) m_output.push_back(m_collected[c * q + j] - m_collected[k * q + j]);
    for (size_t c = 0; c < k; ++c) m_output.push_back(intercept(c) - intercept(k));
    return;
  }
  // The reference table added nothing to m_collected, so the values belong to k tables. With k =
  // 2, collected 1, 2, 3, 4 gives p = 2 and the output 1, 3, 2, 4.
  const size_t p = m_collected.size() / k;
  for (size_t j = 0; j < p; ++j)
    for (size_t c = 0; c < k; ++c) m_output.push_back(m_collected[c * p + j]);
  // Leaves out the last intercept, the reference's. Writing the test as i + 1 < size avoids the
  // unsigned wrap of size - 1 when there are none.
  for (size_t i = 0; i + 1 < m_intercepts.size(); ++i) m_output.push_back(intercept(i));
}

}  // namespace ZFN_KIB

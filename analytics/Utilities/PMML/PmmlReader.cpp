/*
 * Reads the document-level parts of PMML and hands the model element to a separate state. The
 * start state keeps a phase: 0 outside the root, 1 where a header, transformation or model may
 * start, 2 from the header on, 3 inside the data dictionary and 4 inside a transformation. Header
 * and dictionary have child states, entered with begin(), which write into the shared PmmlCommon.
 * An element that the start state meets in the wrong phase is reported as an unknown tag, while
 * some unusable content throws a SAXException.
 */
#include "Utilities/PMML/PmmlReader.h"

#include <qtk/string.h>

namespace ZFN_KIB {

using KoltBase::XmlParserTagFnTableEntry;

// Absent and empty attributes look the same to callers, which is why startPmml can refuse both
// with one test. The null test is needed because a std::string must not be built from a null
// pointer.
std::string pmmlAttr(const SAX::AttributeList* attributes, const std::string& name) {
  if (!attributes) return std::string();
  const char* v = attributes->getValue(name.c_str());
  return v ? std::string(v) : std::string();
}

PmmlCommon::PmmlCommon(int version)
    : m_version(version),
      m_header(version, -1),
      m_dataDictionary(version),
      m_transformation(version),
      m_model(version) {
  // The model points into this same object, so a copied PmmlCommon would refer to the dictionary
  // of its source; the class forbids copying.
  m_model.m_dataDictionary = &m_dataDictionary;
}

// Default for model states with nothing to finish; the naive Bayes state relies on it.
void PmmlModelState::endModel(void*) {}

// ---- mining schema ---------------------------------------------------------------------

const XmlParserTagFnTableEntry PmmlMiningSchemaState::aTagFnTable[] = {
    {"miningfield", 0x7f, 0x7f, XML_START(PmmlMiningSchemaState::startMiningField), nullptr,
     XML_END(PmmlMiningSchemaState::endMiningField)},
    {nullptr, 0, 0, nullptr, nullptr, nullptr}};
const KoltBase::XmlTagSet* PmmlMiningSchemaState::aTagFnSortedTable = nullptr;

PmmlMiningSchemaState::PmmlMiningSchemaState(int version, PmmlMiningSchema& schema)
    : m_version(version), m_schema(schema) {
  setTagFnTable(aTagFnTable, aTagFnSortedTable);
}

void PmmlMiningSchemaState::startMiningField(SAX::AttributeList* a) {
  if (!a) return;
  const std::string usage = pmmlAttr(a, "usageType");
  // The usage code is the position of the text in USAGESTR. Entries 1 to 6 are searched, and text
  // matching none of them keeps code 0.
  int code = 0;
  for (int i = 1; i < 7; ++i)
    if (usage == USAGESTR[i]) code = i;
  m_schema.add(pmmlAttr(a, "name"), code);
}

// ---- header -------------------------------------------------------------------------------

const XmlParserTagFnTableEntry PmmlHeaderState::aTagFnTable[] = {
    {"application", 0x7f, 0x7f, XML_START(PmmlHeaderState::startApplication), nullptr, nullptr},
    {nullptr, 0, 0, nullptr, nullptr, nullptr}};
const KoltBase::XmlTagSet* PmmlHeaderState::aTagFnSortedTable = nullptr;

PmmlHeaderState::PmmlHeaderState(PmmlHeader* header) : m_header(header) {
  setTagFnTable(aTagFnTable, aTagFnSortedTable);
}

void PmmlHeaderState::startApplication(SAX::AttributeList* a) {
  if (!a) return;
  const std::string name = pmmlAttr(a, "name");
  // A missing name reads as empty text and is refused as well.
  if (name != "KIB") throw SAX::SAXException("Only KIB is Supported !");
  m_header->m_appName = name;
  m_header->m_appVersion = pmmlAttr(a, "version");
}

// ---- data dictionary ---------------------------------------------------------------------

const XmlParserTagFnTableEntry PmmlDataDictState::aTagFnTable[] = {
    {"datafield", 0x7f, 0x7f, XML_START(PmmlDataDictState::startDataField), nullptr,
     XML_END(PmmlDataDictState::endDataField)},
    {"value", 0x7f, 0x7f, XML_START(PmmlDataDictState::startValue), nullptr, nullptr},
    {"interval", 0x7f, 0x7f, XML_START(PmmlDataDictState::startInterval), nullptr, nullptr},
    {nullptr, 0, 0, nullptr, nullptr, nullptr}};
const KoltBase::XmlTagSet* PmmlDataDictState::aTagFnSortedTable = nullptr;

PmmlDataDictState::PmmlDataDictState(int version, PmmlDataDictionary* dictionary)
    : m_version(version), m_settings(pmmlSettingsOf(version)), m_dictionary(dictionary) {
  setTagFnTable(aTagFnTable, aTagFnSortedTable);
}

void PmmlDataDictState::startDataField(SAX::AttributeList* a) {
  if (m_inField) {
    addUnknownTagNameError("DataField");
    return;
  }
  if (!a) return;
  m_name = pmmlAttr(a, "name");
  const std::string optype = pmmlAttr(a, "optype");
  // Categories are matched by prefix, so cat and categorical both give 0 and continuous gives 2;
  // absent or unknown text falls back to 0.
  if (optype.rfind("cat", 0) == 0)
    m_optype = 0;
  else if (optype == "ordinal")
    m_optype = 1;
  else if (optype.rfind("cont", 0) == 0)
    m_optype = 2;
  else
    m_optype = 0;
  const std::string dataType = pmmlAttr(a, "dataType");
  if (dataType == "integer")
    m_dataType = 1;
  else if (dataType == "float" || dataType == "double")
    m_dataType = 3;
  else
    m_dataType = 0;
  m_inField = 1;
  // Because of that fallback, a float or double field without an optype ends here too.
  if (m_optype == 0 && m_dataType == 3) throw SAX::SAXException("Not supported combination!");
}

void PmmlDataDictState::startValue(SAX::AttributeList* a) {
  if (!m_inField) {
    addUnknownTagNameError("Value");
    return;
  }
  if (!a) return;
  m_values.emplace_back(m_version, pmmlAttr(a, m_settings->value));
}

void PmmlDataDictState::startInterval(SAX::AttributeList* a) {
  if (!m_inField) {
    addUnknownTagNameError("Interval");
    return;
  }
  if (!a) return;
  const double right = qtk::stod(pmmlAttr(a, "rightMargin"));
  const double left = qtk::stod(pmmlAttr(a, "leftMargin"));
  m_intervals.emplace_back(m_version, closureCode(pmmlAttr(a, "closure")), 0, left, right);
}

// Picks the kind of field from what was collected. Categorical and ordinal fields keep their
// values. A continuous field with both values and intervals keeps only the intervals, and one with
// neither becomes an interval field with an empty list.
void PmmlDataDictState::endDataField(void*) {
  if (!m_inField) return;
  // a continuous field listing values (and no intervals) keeps its values
  if (m_optype == 0 || m_optype == 1 || (m_intervals.empty() && !m_values.empty()))
    m_dictionary->addField(new PmmlDataField<PmmlValue>(m_version, m_name, m_optype, m_dataType, m_values));
  else
    m_dictionary->addField(new PmmlDataField<PmmlInterval>(m_version, m_name, m_optype, m_dataType, m_intervals));
  // Successive fields share these lists, so without the clearing the next field would inherit the
  // entries.
  m_values.clear();
  m_intervals.clear();
  m_inField = 0;
}

// ---- start state -------------------------------------------------------------------------

const XmlParserTagFnTableEntry PmmlStartState::aTagFnTable[] = {
    {"pmml", 0x7f, 0x7f, XML_START(PmmlStartState::startPmml), nullptr, XML_END(PmmlStartState::endPmml)},
    {"header", 0x7f, 0x7f, XML_START(PmmlStartState::startHeader), nullptr, XML_END(PmmlStartState::endHeader)},
    {"datadictionary", 0x7f, 0x7f, XML_START(PmmlStartState::startDataDictionary), nullptr,
     XML_END(PmmlStartState::endDataDictionary)},
    {"transformation", 0x7f, 0x7f, XML_START(PmmlStartState::startTransformation), nullptr,
     XML_END(PmmlStartState::endTransformation)},
    {"treemodel", 0x7f, 0x7f, XML_START(PmmlStartState::startTreeModel), nullptr,
     XML_END(PmmlStartState::endModelElement)},
    {"naivebayesmodel", 0x7f, 0x7f, XML_START(PmmlStartState::startNaiveBayesModel), nullptr,
     XML_END(PmmlStartState::endModelElement)},
    {"regressionmodel", 0x7f, 0x7f, XML_START(PmmlStartState::startRegressionModel), nullptr,
     XML_END(PmmlStartState::endModelElement)},
    {"miningmodel", 0x7f, 0x7f, XML_START(PmmlStartState::startMiningModel), nullptr,
     XML_END(PmmlStartState::endModelElement)},
    {nullptr, 0, 0, nullptr, nullptr, nullptr}};
const KoltBase::XmlTagSet* PmmlStartState::aTagFnSortedTable = nullptr;

PmmlStartState::PmmlStartState(int version, PmmlCommon& common, PmmlModelState* modelState)
    : m_version(version), m_settings(pmmlSettingsOf(version)), m_common(&common), m_modelState(modelState) {
  setTagFnTable(aTagFnTable, aTagFnSortedTable);
}

// Until the hand-over this state owns the model state; deleting it afterwards would destroy it
// twice, as the parser then owns it.
PmmlStartState::~PmmlStartState() {
  if (!m_handedOver) delete m_modelState;
}

void PmmlStartState::startPmml(SAX::AttributeList* a) {
  if (m_phase != 0) {
    addUnknownTagNameError("PMML");
    return;
  }
  if (!a) throw SAX::SAXException("Attribute is empty");
  if (pmmlAttr(a, "version").empty()) throw SAX::SAXException("Invalid version");
  m_phase = 1;
}

void PmmlStartState::endPmml(void*) { m_phase = 0; }

void PmmlStartState::startHeader(SAX::AttributeList* a) {
  if (m_phase != 1) {
    addUnknownTagNameError("Header");
    return;
  }
  if (a) m_common->m_header.m_copyright = pmmlAttr(a, "copyright");
  m_phase = 2;
  begin(new PmmlHeaderState(&m_common->m_header));
}

// The phase stays 2 when the header ends: startDataDictionary accepts nothing else, and a model
// placed straight after the header is reported.
void PmmlStartState::endHeader(void*) {
  if (m_phase != 2) addUnknownTagNameError("Header");
}

void PmmlStartState::startDataDictionary(SAX::AttributeList*) {
  if (m_phase != 2) {
    addUnknownTagNameError("DataDictionary");
    return;
  }
  m_phase = 3;
  begin(new PmmlDataDictState(m_version, &m_common->m_dataDictionary));
}

void PmmlStartState::endDataDictionary(void*) {
  // Going back to 1 opens the way for a transformation or the model element.
  if (m_phase == 3)
    m_phase = 1;
  else
    addUnknownTagNameError("DataDictionary");
}

void PmmlStartState::startTransformation(SAX::AttributeList*) {
  if (m_phase == 1)
    m_phase = 4;
  else
    addUnknownTagNameError("Transformation");
}

void PmmlStartState::endTransformation(void*) {
  if (m_phase == 4) m_phase = 1;
}

// Swaps the supplied model state in for the rest of the model element. The three name attributes
// go into PmmlCommon first, so the model state need only read its own attributes.
void PmmlStartState::startModel(const char* name, SAX::AttributeList* a) {
  if (m_phase != 1) {
    addUnknownTagNameError(name);
    return;
  }
  // A model element without a matching state (or a second one after the
  // state ended) is passed over; its children meet this state's table.
  if (!m_modelState || m_handedOver || m_modelState->modelName() != name) return;
  if (a) {
    m_common->m_model.m_modelName = pmmlAttr(a, m_settings->modelName);
    m_common->m_model.m_functionName = pmmlAttr(a, m_settings->functionName);
    m_common->m_model.m_algorithmName = pmmlAttr(a, m_settings->algorithmName);
  }
  PmmlModelState* model = m_modelState;
  begin(model);
  // From here on the destructor leaves the state alone, and a further model element is passed
  // over.
  m_handedOver = true;
  // The element is dispatched again, now to the model state; its level was
  // already counted here.
  parser()->error().decreaseLevel();
  // Runs the model state's own handler for the same element. For naive Bayes that is its
  // startModel, which reads the threshold and enters phase 1; without this call its mining schema
  // would be passed over.
  model->startElement(std::string(name).c_str(), a);
}

// Does nothing for a model element that was passed over: either no state was handed over, or the
// pointer is already null because the earlier model has ended. So endModel is called from here at
// most once.
void PmmlStartState::endModelElement(void*) {
  if (m_handedOver && m_modelState) {
    PmmlModelState* model = m_modelState;
    m_modelState = nullptr;  // the parser destroys it after this call
    model->endModel(nullptr);
  }
}

}  // namespace ZFN_KIB

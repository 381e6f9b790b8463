/*
 * Writes PMML documents as XML text, builds data dictionaries from table columns, and stores the
 * text in tables or reads it back. A document writes its own tag and calls toXML on its parts,
 * which do the same with theirs, down to single values and intervals. The settings supply
 * attribute names that differ between vocabularies, while fixed string tables turn type, usage and
 * closure codes into words. Names and values of fields are held as plain text and escaped on
 * output.
 */
#include "Utilities/PMML/Pmml.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <set>
#include <sstream>

#include <KoltCommonObjects/ColumnBase.h>
#include <KoltCommonObjects/InternalTable.h>

#include "Utilities/PMML/PmmlRaise.h"
#include "services/kibCommonFunction.h"

namespace ZFN_KIB {

namespace {
constexpr const char* kPmmlLoc = "Utilities/PMML/Pmml";

// name="value" followed by one blank (the spaced attribute style).
void spaced(std::ostream& os, const char* name, std::string_view value) { os << name << "=\"" << value << "\" "; }
}  // namespace

// Indexed by the data type code (0 string, 1 integer, 3 double), so the order of the entries must
// follow the codes.
const char* const FLDSTR[17] = {"string",
                                "integer",
                                "float",
                                "double",
                                "boolean",
                                "date",
                                "time",
                                "dateTime",
                                "dateDaysSince[0]",
                                "dateDaysSince[1960]",
                                "dateDaysSince[1970]",
                                "dateDaysSince[1980]",
                                "timeSeconds",
                                "dateTimeSecondsSince[0]",
                                "dateTimeSecondsSince[1960]",
                                "dateTimeSecondsSince[1970]",
                                "dateTimeSecondsSince[1980]"};
const char* const USAGESTR[7] = {"active", "predicted",       "supplementary", "group",
                                 "order",  "frequencyWeight", "analysisWeight"};
// closureCode searches the first four entries; the fifth is the word for its answer 4.
const char* const ClosureStr[5] = {"openOpen", "openClosed", "closedOpen", "closedClosed", "unknown"};
const char* const dataUsageTypeStr[3] = {"training", "test", "validation"};
const char* const kPmmlVersion = "4.0";
const char* const kPmmlNamespace = "http://www.dmg.org/PMML-4_0";
const char* const kXsiNamespace = "http://www.w3.org/2001/XMLSchema-instance";

// to_chars gives the shortest text that reads back as the same number, independent of locale and
// of the stream's precision: 0.1 is written as 0.1 and 2.0 as 2. The shortest form of a double
// cannot fill the buffer.
std::ostream& operator<<(std::ostream& os, PmmlNum n) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, n.v);
  return os.write(buf, r.ptr - buf);
}

// Matching is exact, case included; any other text, the word unknown too, gives 4, which is still
// a valid index into ClosureStr.
int closureCode(std::string_view text) {
  for (int i = 0; i < 4; ++i)
    if (text == ClosureStr[i]) return i;
  return 4;
}

// ---- PmmlElement ---------------------------------------------------------------

int PmmlElement::toXML(std::ostream&) { return 0; }
// An element that does not override the short form writes nothing when asked for it.
int PmmlElement::toXML_s(std::ostream&) { return 0; }

// Makes one pass over the input, so the ampersand of an inserted entity is not escaped again: A&B
// becomes A&amp;B. Text that is already escaped would be escaped a second time, so callers pass it
// plain.
std::string PmmlElement::encodeXMLEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '"':
        out += "&quot;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '\'':
        out += "&apos;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
        break;
    }
  }
  return out;
}

// ---- header ----------------------------------------------------------------------

PmmlHeader::PmmlHeader(int version, int number)
    : PmmlElement(version),
      m_number(number),
      m_copyright("Qzv"),
      m_appName("KIB"),
      m_appVersion("1." + std::to_string(version)) {}

int PmmlHeader::toXML(std::ostream& os) {
  os << "<Header ";
  spaced(os, "copyright", m_copyright);
  os << ">\n<Application ";
  spaced(os, "name", m_appName);
  spaced(os, "version", m_appVersion);
  if (m_number >= 0) os << "h=\"" << m_number << "\" ";
  os << "/>\n</Header>\n";
  return 0;
}

// ---- values and intervals ------------------------------------------------------

PmmlValue::PmmlValue(int version, std::string value, std::string displayValue, std::string property)
    : PmmlElement(version),
      m_value(std::move(value)),
      m_displayValue(std::move(displayValue)),
      m_property(std::move(property)) {}

int PmmlValue::toXML(std::ostream& os) {
  os << "<Value ";
  spaced(os, m_settings->value.c_str(), encodeXMLEscape(m_value));
  if (!m_displayValue.empty()) spaced(os, "displayValue", encodeXMLEscape(m_displayValue));
  if (!m_property.empty()) spaced(os, "property", encodeXMLEscape(m_property));
  os << "/>\n";
  return 0;
}

bool sortPmmlValue(const PmmlValue& a, const PmmlValue& b) {
  // std::string compares through char_traits<char>, which orders bytes as
  // unsigned characters; a proper prefix is the smaller.
  return a.m_value < b.m_value;
}

PmmlInterval::PmmlInterval(int version, int closure, int marginFlags, double left, double right)
    : PmmlElement(version), m_closure(closure), m_marginFlags(marginFlags), m_leftMargin(left), m_rightMargin(right) {}

int PmmlInterval::toXML(std::ostream& os) {
  os << "<Interval ";
  // The closure code is an index into ClosureStr and must lie in 0 to 4, the range closureCode
  // returns.
  spaced(os, "closure", ClosureStr[m_closure]);
  // A set flag bit marks a side without a limit: with NO_LEFT_MARGIN and a right margin of 5,
  // rightMargin="5" is written alone.
  if (!(m_marginFlags & NO_LEFT_MARGIN)) os << "leftMargin=\"" << PmmlNum{m_leftMargin} << "\" ";
  if (!(m_marginFlags & NO_RIGHT_MARGIN)) os << "rightMargin=\"" << PmmlNum{m_rightMargin} << "\" ";
  os << "/>\n";
  return 0;
}

// ---- data fields -------------------------------------------------------------------

bool PmmlDataFieldBase::getValues(std::vector<PmmlValue>&) const { return false; }
// The base answers false for both overloads and leaves the vector as it was.
bool PmmlDataFieldBase::getValues(std::vector<PmmlInterval>&) const { return false; }

template <class E>
int PmmlDataField<E>::toXML(std::ostream& os) {
  os << "<DataField ";
  spaced(os, "name", encodeXMLEscape(m_name));
  spaced(os, "optype", m_settings->optypes[m_optype]);
  spaced(os, "dataType", FLDSTR[m_dataType]);
  if (m_elements.empty()) {
    os << "/>\n";
    return 0;
  }
  os << ">\n";
  for (auto& e : m_elements) e.toXML(os);
  os << "</DataField>\n";
  return 0;
}

// toXML is defined in this source file, so the element types in use are instantiated here; a
// further one would need its own line to link.
template class PmmlDataField<PmmlValue>;
template class PmmlDataField<PmmlInterval>;

// ---- data dictionary -----------------------------------------------------------

PmmlDataDictionary::~PmmlDataDictionary() {
  for (auto* f : m_fields) delete f;
}

int PmmlDataDictionary::toXML(std::ostream& os) {
  os << "<DataDictionary " << m_settings->numberOfFields << "=\"" << m_fieldCount << "\" >\n";
  for (auto* f : m_fields)
    if (f) f->toXML(os);
  os << "</DataDictionary>\n";
  return 0;
}

// Takes ownership from the call on, even when push_back throws, so a caller may pass the result of
// new directly. Null is ignored and not counted. The count goes up after the push, which keeps it
// in step with the list.
void PmmlDataDictionary::addField(PmmlDataFieldBase* field) {
  if (!field) return;
  try {
    m_fields.push_back(field);
  } catch (...) {
    delete field;
    throw;
  }
  ++m_fieldCount;
}

// An index out of range gives null, so the -1 of a failed findField can be passed on as it is.
PmmlDataFieldBase* PmmlDataDictionary::getField(int index) const {
  if (index < 0 || index >= m_fieldCount || static_cast<size_t>(index) >= m_fields.size()) return nullptr;
  return m_fields[static_cast<size_t>(index)];
}

int PmmlDataDictionary::findField(std::string_view name) const {
  for (size_t i = 0; i < m_fields.size(); ++i)
    if (m_fields[i] && m_fields[i]->m_name == name) return static_cast<int>(i);
  return -1;
}

namespace {
// Data type inside fillFields: TYPE_FLOAT / TYPE_DOUBLE double, TYPE_INT
// integer, everything else (TYPE_DOUBLE_77 too) string.
int fillDataType(int code) {
  if (code == KoltTypes::TYPE_FLOAT || code == KoltTypes::TYPE_DOUBLE) return FieldTypes::DOUBLE;
  if (code == KoltTypes::TYPE_INT) return FieldTypes::INTEGER;
  return FieldTypes::STRING;
}
}  // namespace

// Adds one field per column from startColumn on, a negative start counting as 0: 5 columns and a
// start of 2 give columns 2, 3 and 4. Integer and double columns become continuous, the others
// categorical without a value list.
void PmmlDataDictionary::fillFields(const KoltCommonObjects::InternalTableBase* table, int startColumn) {
  const int n = static_cast<int>(table->getColumnCount());
  for (int i = std::max(startColumn, 0); i < n; ++i) {
    const KoltCommonObjects::ColumnBase* col = table->getColumn(static_cast<size_t>(i));
    const int dt = fillDataType(col->getValueType());
    const int optype =
        (dt == FieldTypes::INTEGER || dt == FieldTypes::DOUBLE) ? FieldTypes::CONTINUOUS : FieldTypes::CATEGORICAL;
    addField(new PmmlDataField<PmmlValue>(m_version, std::string(col->getName()), optype, dt));
  }
}

void PmmlDataDictionary::fillFields(const KoltCommonObjects::InternalTableBase* table,
                                    const std::vector<FieldTypes::OpType>& optypes, int startColumn, bool sort) {
  const int n = static_cast<int>(table->getColumnCount());
  const int start = std::max(startColumn, 0);
  const int count = n > start ? n - start : 0;
  // One optype is needed for each column from start on, since optypes[i - start] is read below: 5
  // columns and a start of 2 need 3. The check comes before a field is added, so a mismatch leaves
  // the dictionary unchanged.
  if (count != static_cast<int>(optypes.size())) PMML_RAISE(kPmmlLoc, ERR_KIB_INVALID_PARAMETER, "MSG", "colValueType");
  for (int i = start; i < n; ++i) {
    const KoltCommonObjects::ColumnBase* col = table->getColumn(static_cast<size_t>(i));
    const int dt = fillDataType(col->getValueType());
    const int optype = optypes[static_cast<size_t>(i - start)];
    const std::string name(col->getName());
    if (optype == FieldTypes::CONTINUOUS || optype == FieldTypes::ORDINAL) {
      addField(new PmmlDataField<PmmlValue>(m_version, name, optype, dt));
      continue;
    }
    // Distinct values are not collected from double columns, so a categorical optype on one is
    // refused. Fields of earlier columns are already in the dictionary by then.
    if (dt == FieldTypes::DOUBLE) PMML_RAISE(kPmmlLoc, ERR_KIB_INVALID_PARAMETER, "MSG", "colValueType");
    std::vector<PmmlValue> values;
    const std::uint64_t rows = col->size64();
    if (dt == FieldTypes::INTEGER) {
      // The set only tells whether a value is new, and the vector keeps the order of first
      // appearance: 7, 3, 7 gives 7, 3.
      std::set<std::int32_t> seen;
      for (std::uint64_t r = 0; r < rows; ++r) {
        std::int32_t v = 0;
        col->get(r, v);
        if (seen.insert(v).second) {
          std::string text;
          convert(static_cast<int>(v), text);
          values.emplace_back(m_version, text);
        }
      }
    } else {
      std::set<std::string> seen;
      std::string v;
      for (std::uint64_t r = 0; r < rows; ++r) {
        v.clear();
        col->get(r, v);
        if (seen.insert(v).second) values.emplace_back(m_version, v);
      }
    }
    // The comparison works on text for integer columns too, so 9, 10 and 100 are sorted as 10,
    // 100, 9. Without sort the order of first appearance stays.
    if (sort) std::stable_sort(values.begin(), values.end(), sortPmmlValue);
    addField<PmmlValue>(name, FieldTypes::CATEGORICAL, dt, values);
  }
}

// ---- transformation dictionary ----------------------------------------------------

int PmmlDiscretizeBin::toXML(std::ostream& os) {
  os << "<DiscretizeBin ";
  spaced(os, "binValue", encodeXMLEscape(m_binValue));
  os << ">\n";
  m_interval.toXML(os);
  os << "</DiscretizeBin>\n";
  return 0;
}

int PmmlDiscretize::toXML(std::ostream& os) {
  os << "<Discretize ";
  spaced(os, "field", encodeXMLEscape(m_field));
  os << ">\n";
  for (auto& b : m_bins) b.toXML(os);
  os << "</Discretize>\n";
  return 0;
}

int PmmlDerivedField<PmmlDiscretize>::toXML(std::ostream& os) {
  os << "<DerivedField ";
  spaced(os, "name", encodeXMLEscape(m_name));
  spaced(os, "displayName", encodeXMLEscape(m_displayName));
  spaced(os, "optype", m_settings->optypes[m_optype]);
  spaced(os, "dataType", FLDSTR[m_dataType]);
  os << ">\n";
  m_discretize.toXML(os);
  os << "</DerivedField>\n";
  return 0;
}

bool PmmlDerivedField<PmmlDiscretize>::getValue(PmmlDiscretize& out) const {
  out = m_discretize;
  return true;
}

PmmlTransformation::~PmmlTransformation() {
  for (auto* f : m_fields) delete f;
}

// Same ownership rule as PmmlDataDictionary::addField: the field belongs to the list, or is
// deleted when push_back throws.
void PmmlTransformation::addField(PmmlDerivedFieldBase* field) {
  if (!field) return;
  try {
    m_fields.push_back(field);
  } catch (...) {
    delete field;
    throw;
  }
  ++m_fieldCount;
}

int PmmlTransformation::toXML(std::ostream& os) {
  // Without derived fields the whole element is left out instead of being written empty.
  if (m_fieldCount == 0) return 0;
  os << "<TransformationDictionary>\n";
  for (int i = 0; i < m_fieldCount && static_cast<size_t>(i) < m_fields.size(); ++i)
    if (m_fields[static_cast<size_t>(i)]) m_fields[static_cast<size_t>(i)]->toXML(os);
  os << "</TransformationDictionary>\n";
  return 0;
}

// ---- mining schema, targets, output ---------------------------------------------

int PmmlMiningField::toXML(std::ostream& os) {
  os << "<MiningField ";
  spaced(os, "name", encodeXMLEscape(m_name));
  spaced(os, "usageType", USAGESTR[m_usage]);
  os << "/>\n";
  return 0;
}

// The count must follow the list, because toXML and the tree reader's search for the target loop
// up to m_fieldCount.
void PmmlMiningSchema::add(const std::string& name, int usage) {
  m_fields.emplace_back(m_version, name, usage);
  ++m_fieldCount;
}

int PmmlMiningSchema::toXML(std::ostream& os) {
  os << "<MiningSchema>\n";
  for (int i = 0; i < m_fieldCount && static_cast<size_t>(i) < m_fields.size(); ++i)
    m_fields[static_cast<size_t>(i)].toXML(os);
  os << "</MiningSchema>\n";
  return 0;
}

int PmmlTargets::toXML(std::ostream& os) {
  if (m_targets.empty()) return 0;
  os << "<Targets>\n";
  for (auto& t : m_targets) {
    os << "<Target ";
    spaced(os, "field", encodeXMLEscape(t.field));
    spaced(os, "optype", m_settings->optypes[t.optype]);
    os << "/>\n";
  }
  os << "</Targets>\n";
  return 0;
}

int PmmlOutput::toXML(std::ostream& os) {
  if (m_fields.empty()) return 0;
  os << "<Output>\n";
  for (auto& f : m_fields) {
    os << "<OutputField ";
    spaced(os, "name", encodeXMLEscape(f.name));
    spaced(os, m_settings->targetField.c_str(), encodeXMLEscape(f.targetField));
    os << "/>\n";
  }
  os << "</Output>\n";
  return 0;
}

// ---- document ----------------------------------------------------------------------

PmmlDoc::PmmlDoc(int version, PmmlHeader* header, PmmlDataDictionary* dictionary, PmmlTransformation* transformation,
                 PmmlModel* model, std::string pmmlVersion, std::string xmlns, std::string xmlnsXsi)
    : PmmlElement(version),
      m_header(header),
      m_dataDictionary(dictionary),
      m_transformation(transformation),
      m_model(model),
      m_pmmlVersion(std::move(pmmlVersion)),
      m_xmlns(std::move(xmlns)),
      m_xmlnsXsi(std::move(xmlnsXsi)) {}

// The parts are written in a fixed order (header, dictionary, transformation, model), and a null
// part is skipped. The short form changes the model alone; the other parts look the same in both.
int PmmlDoc::write(std::ostream& os, bool shortForm) {
  os << "<PMML ";
  spaced(os, "version", m_pmmlVersion);
  spaced(os, "xmlns", m_xmlns);
  spaced(os, "xmlns:xsi", m_xmlnsXsi);
  os << ">\n";
  if (m_header) m_header->toXML(os);
  if (m_dataDictionary) m_dataDictionary->toXML(os);
  if (m_transformation) m_transformation->toXML(os);
  if (m_model) {
    if (shortForm)
      m_model->toXML_s(os);
    else
      m_model->toXML(os);
  }
  os << "</PMML>";
  return 0;
}

int PmmlDoc::toXML(std::ostream& os) { return write(os, false); }
int PmmlDoc::toXML_s(std::ostream& os) { return write(os, true); }

// The document is written into a stream of the host's default allocator.
std::string PmmlDoc::text() {
  qtk::basic_stringstream<char> os;
  toXML(os);
  // The view points into the stream's buffer, so the text is copied before the stream is
  // destroyed.
  return std::string(os.rdbuf()->view());
}

std::string PmmlDoc::text_s() {
  qtk::basic_stringstream<char> os;
  toXML_s(os);
  return std::string(os.rdbuf()->view());
}

// ---- model tables ----------------------------------------------------------------------

void writeToITab(KoltCommonObjects::InternalTableBase* table, std::string_view text, int splitFlag) {
  KoltCommonObjects::ColumnBase* c0 = table->getColumn(0);
  KoltCommonObjects::ColumnBase* c1 = table->getColumn(1);
  // Flag 0 stores the whole text in one row with number 1, even when it is empty. Without a number
  // column nothing is written.
  if (splitFlag == 0) {
    if (!c0) return;
    c0->set(0, std::int32_t{1});
    if (c1) c1->set(0, text);
    return;
  }
  // With any other flag, pieces of 5000 bytes are numbered from 1: 12000 bytes give rows 0 to 2
  // with 5000, 5000 and 2000 bytes. Empty text writes no row. readFromITab relies on the numbers
  // to restore the order.
  constexpr size_t kPiece = 5000;
  for (size_t b = 0; b * kPiece < text.size(); ++b) {
    if (c0) c0->set(b, static_cast<std::int32_t>(b + 1));
    if (c1) c1->set(b, text.substr(b * kPiece, kPiece));
  }
}

// Appends to result without clearing it first, so a caller that wants just the table's text passes
// an empty string.
void readFromITab(const KoltCommonObjects::InternalTableBase* table, std::string& result) {
  const KoltCommonObjects::ColumnBase* c0 = table->getColumn(0);
  const std::uint64_t rows = c0 ? c0->size64() : 0;
  if (rows == 0) {
    const std::string name = table->getName().empty() ? std::string("ModelTable") : std::string(table->getName());
    PMML_RAISE(kPmmlLoc, ERR_KIB_COMM_TABLE_EMPTY, "TAB", name);
  }
  const KoltCommonObjects::ColumnBase* c1 = table->getColumn(1);
  if (!c1) {
    const std::string name = table->getName().empty() ? std::string("ModelTable") : std::string(table->getName());
    PMML_RAISE(kPmmlLoc, ERR_KIB_COMM_TABLE_EMPTY, "TAB", name);
  }
  std::string piece;
  // A single row needs no ordering, so its number is not looked at.
  if (rows == 1) {
    c1->get(0, piece);
    result += piece;
    return;
  }
  // Row order by column 0 (stable, NULL numbers last), without copying the
  // table's texts.
  std::vector<std::uint32_t> order(static_cast<size_t>(rows));
  // Row indexes are sorted instead of the rows: numbers 3, 1, 2 in rows 0 to 2 give the order 1,
  // 2, 0.
  for (std::uint32_t r = 0; r < rows; ++r) order[r] = r;
  std::stable_sort(order.begin(), order.end(),
                   [c0](std::uint32_t a, std::uint32_t b) { return c0->compareRows(a, b) < 0; });
  for (std::uint32_t r : order) {
    piece.clear();
    c1->get(r, piece);
    result += piece;
  }
}

// Stricter than fillDataType above: a code that is neither double, integer nor string raises an
// error naming the column instead of counting as string. PMML_RAISE must not return here, as no
// value follows it.
int getDataTypeOfColumn(const KoltCommonObjects::ColumnBase* column) {
  const int code = column->getValueType();
  if (KoltTypes::isDoubleCode(code)) return FieldTypes::DOUBLE;
  if (code == KoltTypes::TYPE_INT) return FieldTypes::INTEGER;
  if (code == KoltTypes::TYPE_STRING) return FieldTypes::STRING;
  PMML_RAISE(kPmmlLoc, ERR_KIB_COMM_UNSUPPORTED_COL_TYPE, "COL", std::string(column->getName()));
}

}  // namespace ZFN_KIB

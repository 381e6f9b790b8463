// The PMML 4.0 element tree shared by every model the library writes, and
// the storage of model texts in model tables.
//
// Writing a document: build the parts (header, data dictionary,
// transformation dictionary, one model element derived from PmmlModel),
// join them in a PmmlDoc and ask the document for its text:
//
//   PmmlHeader header(0, -1);
//   PmmlDataDictionary dict(0);
//   dict.fillFields(dataTable, 1);
//   PmmlTransformation trans(0);
//   SomeModel model(...);
//   PmmlDoc doc(0, &header, &dict, &trans, &model);
//   std::ostringstream os;  doc.toXML(os);
//   writeToITab(outTable, os.str(), splitFlag);
//
// Text conventions: no XML declaration and no indentation; one line feed
// after each element line and none after "</PMML>"; texts taken from data
// are escaped with encodeXMLEscape; floating-point values are written as
// the shortest text that reads back exactly (PmmlNum). The document owns none of its four parts; a data
// dictionary and a transformation dictionary own their fields.
//
// The reader (PmmlReader.h) fills the same classes, so a document read back
// has the shape of one about to be written.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "Utilities/PMML/PmmlSettings.h"

namespace KoltCommonObjects {
class InternalTable;
class InternalTableBase;
class ColumnBase;
}  // namespace KoltCommonObjects
namespace qtk {
class allocator;
}

namespace ZFN_KIB {

namespace FieldTypes {
enum OpType : std::int32_t { CATEGORICAL = 0, ORDINAL = 1, CONTINUOUS = 2 };
enum DataType : std::int32_t {
  STRING = 0,
  INTEGER = 1,
  FLOAT = 2,
  DOUBLE = 3,
  BOOLEAN = 4,
  DATE = 5,
  TIME = 6,
  DATETIME = 7
};
enum UsageType : std::int32_t {
  ACTIVE = 0,
  PREDICTED = 1,
  SUPPLEMENTARY = 2,
  GROUP = 3,
  ORDER = 4,
  FREQUENCYWEIGHT = 5,
  ANALYSISWEIGHT = 6
};
}  // namespace FieldTypes

// A floating-point attribute value: the shortest text that reads back to
// the same double (so a model read back scores exactly like the model
// written; short values such as 0.25, -2 or 1e+06 read as with a stream's
// default format).
struct PmmlNum {
  double v;
};
std::ostream& operator<<(std::ostream& os, PmmlNum n);

// Lookup tables of the element texts.
extern const char* const FLDSTR[17];           // data type names by FieldTypes::DataType
extern const char* const USAGESTR[7];          // mining-field usage names
extern const char* const ClosureStr[5];        // "openOpen", "openClosed", "closedOpen", "closedClosed", "unknown"
extern const char* const dataUsageTypeStr[3];  // "training", "test", "validation"
// The closure code of a text (exact match among the first four), else 4.
int closureCode(std::string_view text);

// The namespace texts every writer puts on the root element.
extern const char* const kPmmlVersion;    // "4.0"
extern const char* const kPmmlNamespace;  // PMML 4.0 namespace name
extern const char* const kXsiNamespace;   // XML Schema instance namespace name

// Base of every element: the settings version and its name settings.
class PmmlElement {
public:
  explicit PmmlElement(int version = 0) : m_version(version), m_settings(pmmlSettingsOf(version)) {}
  virtual ~PmmlElement() = default;
  // Appends the element's text; the result carries no meaning (0).
  virtual int toXML(std::ostream& os);
  // The short-form writer; only the document and the tree-model elements
  // write anything here.
  virtual int toXML_s(std::ostream& os);
  // Escaped copy: " & ' < > become entity references; other bytes stay.
  static std::string encodeXMLEscape(std::string_view text);

  int version() const { return m_version; }
  const PmmlSettings* settings() const { return m_settings; }

protected:
  int m_version;
  const PmmlSettings* m_settings;
};

class PmmlHeader : public PmmlElement {
public:
  // number >= 0 is written as attribute "h".
  PmmlHeader(int version, int number);
  int toXML(std::ostream& os) override;

  int m_number;
  std::string m_copyright;   // "Qzv"
  std::string m_appName;     // "KIB"
  std::string m_appVersion;  // "1." + version
};

class PmmlValue : public PmmlElement {
public:
  explicit PmmlValue(int version = 0, std::string value = {}, std::string displayValue = {}, std::string property = {});
  int toXML(std::ostream& os) override;

  std::string m_value;
  std::string m_displayValue;
  std::string m_property;
};
// Byte order of the value texts (unsigned bytes; a proper prefix first).
bool sortPmmlValue(const PmmlValue& a, const PmmlValue& b);

class PmmlInterval : public PmmlElement {
public:
  enum { NO_RIGHT_MARGIN = 1, NO_LEFT_MARGIN = 2 };
  PmmlInterval(int version = 0, int closure = 0, int marginFlags = 0, double left = 0.0, double right = 0.0);
  int toXML(std::ostream& os) override;

  std::int32_t m_closure;
  std::int32_t m_marginFlags;
  double m_leftMargin;
  double m_rightMargin;
};

// A data-dictionary field (abstract).
class PmmlDataFieldBase : public PmmlElement {
public:
  PmmlDataFieldBase(int version, std::string name, int optype, int dataType)
      : PmmlElement(version), m_name(std::move(name)), m_optype(optype), m_dataType(dataType) {}
  // 1: a field over values, 2: a field over intervals.
  virtual int getType() const = 0;
  // Copy of the field's elements; false (vector unchanged) for the other kind.
  virtual bool getValues(std::vector<PmmlValue>& out) const;
  virtual bool getValues(std::vector<PmmlInterval>& out) const;

  std::string m_name;
  std::int32_t m_optype;
  std::int32_t m_dataType;
};

template <class E>
class PmmlDataField : public PmmlDataFieldBase {
public:
  PmmlDataField(int version, std::string name, int optype, int dataType, std::vector<E> elements = {})
      : PmmlDataFieldBase(version, std::move(name), optype, dataType), m_elements(std::move(elements)) {}
  int toXML(std::ostream& os) override;
  int getType() const override { return std::is_same_v<E, PmmlValue> ? 1 : 2; }
  bool getValues(std::vector<E>& out) const override {
    out = m_elements;
    return true;
  }
  using PmmlDataFieldBase::getValues;

  std::vector<E> m_elements;
};
extern template class PmmlDataField<PmmlValue>;
extern template class PmmlDataField<PmmlInterval>;

class PmmlDataDictionary : public PmmlElement {
public:
  explicit PmmlDataDictionary(int version = 0) : PmmlElement(version) {}
  ~PmmlDataDictionary() override;
  PmmlDataDictionary(const PmmlDataDictionary&) = delete;
  PmmlDataDictionary& operator=(const PmmlDataDictionary&) = delete;
  int toXML(std::ostream& os) override;

  // Takes ownership; null is ignored.
  void addField(PmmlDataFieldBase* field);
  // A new field over values (copied, in the given order).
  template <class E>
  void addField(const std::string& name, int optype, int dataType, const std::vector<E>& elements) {
    addField(new PmmlDataField<E>(m_version, name, optype, dataType, elements));
  }
  PmmlDataFieldBase* getField(int index) const;
  int findField(std::string_view name) const;
  int fieldCount() const { return m_fieldCount; }

  // One field per column from startColumn on: integer and double columns
  // continuous, every other column categorical (a "string" field); no values.
  void fillFields(const KoltCommonObjects::InternalTableBase* table, int startColumn);
  // One field per column from startColumn on with the given optypes (one
  // per column); categorical integer and string columns list their
  // distinct values (first-appearance order, or byte order when sorted).
  // A count mismatch or a categorical double column raises
  // ERR_KIB_INVALID_PARAMETER ("colValueType").
  void fillFields(const KoltCommonObjects::InternalTableBase* table, const std::vector<FieldTypes::OpType>& optypes,
                  int startColumn, bool sort);

  std::int32_t m_fieldCount = 0;
  std::vector<PmmlDataFieldBase*> m_fields;
};

class PmmlDiscretizeBin : public PmmlElement {
public:
  PmmlDiscretizeBin(int version = 0, PmmlInterval interval = PmmlInterval(), std::string binValue = {})
      : PmmlElement(version), m_interval(std::move(interval)), m_binValue(std::move(binValue)) {}
  int toXML(std::ostream& os) override;
  PmmlInterval m_interval;
  std::string m_binValue;
};

class PmmlDiscretize : public PmmlElement {
public:
  explicit PmmlDiscretize(int version = 0, std::string field = {}) : PmmlElement(version), m_field(std::move(field)) {}
  int toXML(std::ostream& os) override;
  std::string m_field;
  std::vector<PmmlDiscretizeBin> m_bins;
};

// A derived field of the transformation dictionary (abstract).
class PmmlDerivedFieldBase : public PmmlElement {
public:
  using PmmlElement::PmmlElement;
  virtual int getType() const = 0;
  virtual bool getValue1() const { return false; }
  virtual bool getValue(PmmlDiscretize&) const { return false; }
  virtual bool getValue3() const { return false; }
};

template <class D>
class PmmlDerivedField;

template <>
class PmmlDerivedField<PmmlDiscretize> : public PmmlDerivedFieldBase {
public:
  PmmlDerivedField(int version = 0, std::string name = {}, std::string displayName = {}, int optype = 0,
                   int dataType = 0, PmmlDiscretize discretize = PmmlDiscretize())
      : PmmlDerivedFieldBase(version),
        m_name(std::move(name)),
        m_displayName(std::move(displayName)),
        m_optype(optype),
        m_dataType(dataType),
        m_discretize(std::move(discretize)) {}
  int toXML(std::ostream& os) override;
  int getType() const override { return 2; }
  bool getValue(PmmlDiscretize& out) const override;

  std::string m_name;
  std::string m_displayName;
  std::int32_t m_optype;
  std::int32_t m_dataType;
  PmmlDiscretize m_discretize;
};

class PmmlTransformation : public PmmlElement {
public:
  explicit PmmlTransformation(int version = 0) : PmmlElement(version) {}
  ~PmmlTransformation() override;
  PmmlTransformation(const PmmlTransformation&) = delete;
  PmmlTransformation& operator=(const PmmlTransformation&) = delete;
  int toXML(std::ostream& os) override;
  // Takes ownership; null is ignored.
  void addField(PmmlDerivedFieldBase* field);

  std::int32_t m_fieldCount = 0;
  std::vector<PmmlDerivedFieldBase*> m_fields;
};

class PmmlMiningField : public PmmlElement {
public:
  PmmlMiningField(int version = 0, std::string name = {}, int usage = 0)
      : PmmlElement(version), m_name(std::move(name)), m_usage(usage) {}
  int toXML(std::ostream& os) override;
  std::string m_name;
  std::int32_t m_usage;
};

class PmmlMiningSchema : public PmmlElement {
public:
  explicit PmmlMiningSchema(int version = 0) : PmmlElement(version) {}
  int toXML(std::ostream& os) override;
  // Appends a field and raises the count.
  void add(const std::string& name, int usage);

  std::vector<PmmlMiningField> m_fields;
  std::int32_t m_fieldCount = 0;
};

class PmmlTargets : public PmmlElement {
public:
  struct Target {
    std::string field;
    std::int32_t optype = 0;
  };
  explicit PmmlTargets(int version = 0) : PmmlElement(version) {}
  int toXML(std::ostream& os) override;
  std::vector<Target> m_targets;
};

class PmmlOutput : public PmmlElement {
public:
  struct Field {
    std::string name;
    std::string targetField;
  };
  explicit PmmlOutput(int version = 0) : PmmlElement(version) {}
  int toXML(std::ostream& os) override;
  std::vector<Field> m_fields;
};

// Base of the model elements; its own writers write nothing.
class PmmlModel : public PmmlElement {
public:
  PmmlModel(int version, qtk::allocator* allocator, int fieldCount, std::string modelName, std::string functionName,
            std::string algorithmName, PmmlDataDictionary* dictionary)
      : PmmlElement(version),
        m_allocator(allocator),
        m_fieldCount(fieldCount),
        m_modelName(std::move(modelName)),
        m_functionName(std::move(functionName)),
        m_algorithmName(std::move(algorithmName)),
        m_miningSchema(version),
        m_targets(version),
        m_output(version),
        m_dataDictionary(dictionary) {}
  explicit PmmlModel(int version = 0) : PmmlModel(version, nullptr, 0, {}, {}, {}, nullptr) {}
  int toXML(std::ostream&) override { return 0; }
  int toXML_s(std::ostream&) override { return 0; }

  qtk::allocator* m_allocator;
  std::int32_t m_fieldCount;
  std::string m_modelName;
  std::string m_functionName;
  std::string m_algorithmName;
  PmmlMiningSchema m_miningSchema;
  PmmlTargets m_targets;
  PmmlOutput m_output;
  PmmlDataDictionary* m_dataDictionary;  // not owned
};

// The document root. Owns none of its parts.
class PmmlDoc : public PmmlElement {
public:
  PmmlDoc(int version, PmmlHeader* header, PmmlDataDictionary* dictionary, PmmlTransformation* transformation,
          PmmlModel* model, std::string pmmlVersion = kPmmlVersion, std::string xmlns = kPmmlNamespace,
          std::string xmlnsXsi = kXsiNamespace);
  int toXML(std::ostream& os) override;
  int toXML_s(std::ostream& os) override;
  // The whole text (toXML into a fresh stream).
  std::string text();
  std::string text_s();

  PmmlHeader* m_header;
  PmmlDataDictionary* m_dataDictionary;
  PmmlTransformation* m_transformation;
  PmmlModel* m_model;
  std::string m_pmmlVersion;
  std::string m_xmlns;
  std::string m_xmlnsXsi;

private:
  int write(std::ostream& os, bool shortForm);
};

// ---- model text in model-table rows ------------------------------------------

// Writes text into a two-column model table (row number, text). splitFlag 0:
// one row numbered 1 holding the whole text; otherwise rows numbered 1, 2,
// ... holding pieces of 5000 bytes (an empty text writes no row). A missing
// column is skipped.
void writeToITab(KoltCommonObjects::InternalTableBase* table, std::string_view text, int splitFlag);
// Appends the text of a model table to `result`: one row gives its text;
// more rows are joined in ascending order of column 0. A table without rows
// raises ERR_KIB_COMM_TABLE_EMPTY naming the table ("ModelTable" without a
// name).
void readFromITab(const KoltCommonObjects::InternalTableBase* table, std::string& result);

// The PMML data type of a host column: the double codes -> 3 (double),
// TYPE_INT -> 1 (integer), TYPE_STRING -> 0 (string); other types raise
// ERR_KIB_COMM_UNSUPPORTED_COL_TYPE with COL = the column's name.
int getDataTypeOfColumn(const KoltCommonObjects::ColumnBase* column);

}  // namespace ZFN_KIB

// Document-level states of the PMML reader (on the XML reader of
// XmlParser.h): the start state walks the PMML root, Header,
// DataDictionary, an optional Transformation and the model element, fills a
// PmmlCommon, and hands the model element to the model state the caller
// supplies (regression, logistic, multi-class, naive Bayes or predicate-tree
// state).
//
//   PmmlCommon common(0);
//   auto* modelState = new PmmlRegressionModelState(0, coefficients);
//   PmmlStartState start(0, common, modelState);   // takes the model state
//   KoltBase::XmlParser parser(-1);
//   if (parser.parseXml(text, &start) != 0) { ... raise the caller's error ... }
//
// Documents must put Header before DataDictionary and the model element
// after it; other orders give unknown-tag error lines (result 1).
#pragma once

#include <string>

#include "Utilities/PMML/Pmml.h"
#include "Utilities/PMML/XmlParser.h"

namespace ZFN_KIB {

// The value of an attribute, or empty text (no list, or no such attribute).
std::string pmmlAttr(const SAX::AttributeList* attributes, const std::string& name);

// What every PMML model shares, filled by one parse.
class PmmlCommon {
public:
  explicit PmmlCommon(int version);
  PmmlCommon(const PmmlCommon&) = delete;
  PmmlCommon& operator=(const PmmlCommon&) = delete;

  int m_version;
  PmmlHeader m_header;
  PmmlDataDictionary m_dataDictionary;
  PmmlTransformation m_transformation;
  PmmlModel m_model;  // names, mining schema, targets, output
};

// Base of the model-specific states.
class PmmlModelState : public KoltBase::XmlParserState {
public:
  PmmlModelState(int version, std::string modelName)
      : m_version(version), m_settings(pmmlSettingsOf(version)), m_modelName(std::move(modelName)) {}
  // Called when the model element ends.
  virtual void endModel(void* userData);
  const std::string& modelName() const { return m_modelName; }

protected:
  int m_version;
  const PmmlSettings* m_settings;
  std::string m_modelName;  // lower case: "regressionmodel", "treemodel", ...
};

class PmmlMiningSchemaState : public KoltBase::XmlParserState {
public:
  PmmlMiningSchemaState(int version, PmmlMiningSchema& schema);
  void startMiningField(SAX::AttributeList* attributes);
  void endMiningField(void*) {}

private:
  int m_version;
  PmmlMiningSchema& m_schema;
  static const KoltBase::XmlParserTagFnTableEntry aTagFnTable[];
  static const KoltBase::XmlTagSet* aTagFnSortedTable;
};

class PmmlHeaderState : public KoltBase::XmlParserState {
public:
  explicit PmmlHeaderState(PmmlHeader* header);
  void startApplication(SAX::AttributeList* attributes);

private:
  PmmlHeader* m_header;
  static const KoltBase::XmlParserTagFnTableEntry aTagFnTable[];
  static const KoltBase::XmlTagSet* aTagFnSortedTable;
};

class PmmlDataDictState : public KoltBase::XmlParserState {
public:
  PmmlDataDictState(int version, PmmlDataDictionary* dictionary);
  void startDataField(SAX::AttributeList* attributes);
  void endDataField(void*);
  void startValue(SAX::AttributeList* attributes);
  void startInterval(SAX::AttributeList* attributes);

private:
  int m_version;
  const PmmlSettings* m_settings;
  int m_inField = 0;
  PmmlDataDictionary* m_dictionary;
  std::string m_name;
  int m_optype = 0;
  int m_dataType = 0;
  std::vector<PmmlValue> m_values;
  std::vector<PmmlInterval> m_intervals;
  static const KoltBase::XmlParserTagFnTableEntry aTagFnTable[];
  static const KoltBase::XmlTagSet* aTagFnSortedTable;
};

// The bottom state of a PMML parse (owned by the caller).
class PmmlStartState : public KoltBase::XmlParserState {
public:
  // Takes over modelState (may be null) until its element starts; from
  // then on the parser owns it.
  PmmlStartState(int version, PmmlCommon& common, PmmlModelState* modelState);
  ~PmmlStartState() override;

  void startPmml(SAX::AttributeList* attributes);
  void endPmml(void*);
  void startHeader(SAX::AttributeList* attributes);
  void endHeader(void*);
  void startDataDictionary(SAX::AttributeList* attributes);
  void endDataDictionary(void*);
  void startTransformation(SAX::AttributeList* attributes);
  void endTransformation(void*);
  void startTreeModel(SAX::AttributeList* attributes) { startModel("treemodel", attributes); }
  void startNaiveBayesModel(SAX::AttributeList* attributes) { startModel("naivebayesmodel", attributes); }
  void startRegressionModel(SAX::AttributeList* attributes) { startModel("regressionmodel", attributes); }
  void startMiningModel(SAX::AttributeList* attributes) { startModel("miningmodel", attributes); }
  void endModelElement(void*);

  int phase() const { return m_phase; }

private:
  void startModel(const char* name, SAX::AttributeList* attributes);

  int m_version;
  const PmmlSettings* m_settings;
  int m_phase = 0;
  PmmlCommon* m_common;
  PmmlModelState* m_modelState;
  bool m_handedOver = false;
  static const KoltBase::XmlParserTagFnTableEntry aTagFnTable[];
  static const KoltBase::XmlTagSet* aTagFnSortedTable;
};

}  // namespace ZFN_KIB

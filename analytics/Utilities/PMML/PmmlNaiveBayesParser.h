// Model state that reads a NaiveBayesModel element into per-field tables
// (indexed by the field's position in the mining schema):
//   valueMaps[i]   value text -> code (categorical fields, bins of
//                  discretized fields; the target's classes);
//   counts[i][r][j] the count text of row r (input value, bin, or 0 mean /
//                  1 deviation) and target value j, as written;
//   dataKinds[i]   the BayesDataType of the field.
// Every count is checked against the fields, rows and target values it
// names: a count that has no place (unknown field, value or target value)
// is reported as an error line (parse result 1) and not stored.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Utilities/PMML/PmmlReader.h"

namespace ZFN_KIB {

enum BayesDataType : std::int32_t {
  BAYES_CATEGORICAL_INTEGER = 0,
  BAYES_CATEGORICAL = 1,  // other data types; also the target
  BAYES_CONTINUOUS = 3,   // mean and deviation per target value
  BAYES_DISCRETIZED = 4
};

class PmmlNaiveBayesModelState : public PmmlModelState {
public:
  PmmlNaiveBayesModelState(int version, PmmlCommon& common, std::vector<std::map<std::string, int>>& valueMaps,
                           std::vector<std::vector<std::vector<std::string>>>& counts,
                           std::vector<BayesDataType>& dataKinds);

  void startModel(SAX::AttributeList* a);
  void startMiningSchema(SAX::AttributeList* a);
  void endMiningSchema(void*);
  void startBayesInput(SAX::AttributeList* a);
  void endBayesInput(void*);
  void startDerivedField(SAX::AttributeList* a);
  void endDerivedField(void*);
  void startDiscretizeBin(SAX::AttributeList* a);
  void startExtension(SAX::AttributeList* a);
  void startPairCounts(SAX::AttributeList* a);
  void startTargetValueCount(SAX::AttributeList* a);
  void startBayesOutput(SAX::AttributeList* a);

  const std::string& threshold() const { return m_threshold; }

private:
  void setUpTables();
  bool fieldOk() const { return m_current >= 0 && static_cast<size_t>(m_current) < m_counts.size(); }

  int m_phase = 0;
  PmmlCommon* m_common;
  PmmlMiningSchema* m_schema;
  int m_fieldCount = 0;
  int m_target = -1;
  int m_targetValues = 0;
  std::map<std::string, int> m_fieldPosition;
  int m_current = -1;
  int m_row = -1;
  std::string m_threshold;
  std::vector<std::map<std::string, int>>& m_valueMaps;
  std::vector<std::vector<std::vector<std::string>>>& m_counts;
  std::vector<BayesDataType>& m_dataKinds;
  static const KoltBase::XmlParserTagFnTableEntry aTagFnTable[];
  static const KoltBase::XmlTagSet* aTagFnSortedTable;
};

}  // namespace ZFN_KIB

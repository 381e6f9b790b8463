/*
 * Turns the elements of a naive Bayes model into value maps, count tables and data kinds held by
 * the caller. The mining schema comes first: when it ends, the tables are sized from it and the
 * data dictionary. After that a cursor of m_current (field) and m_row (row) carries the state
 * between handlers: BayesInput sets the field, PairCounts the row, and TargetValueCount stores one
 * text in that cell. BayesOutput points the same cursor at the target's single row, so both kinds
 * of counts share one storing path.
 */
#include "Utilities/PMML/PmmlNaiveBayesParser.h"

namespace ZFN_KIB {

using KoltBase::XmlParserTagFnTableEntry;
using NBState = PmmlNaiveBayesModelState;

const XmlParserTagFnTableEntry PmmlNaiveBayesModelState::aTagFnTable[] = {
    {"naivebayesmodel", 0x7f, 0x7f, XML_START(NBState::startModel), nullptr, nullptr},
    {"miningschema", 0x7f, 0x7f, XML_START(NBState::startMiningSchema), nullptr, XML_END(NBState::endMiningSchema)},
    {"bayesinputs", 0x7f, 0x7f, nullptr, nullptr, nullptr},
    {"bayesinput", 0x7f, 0x7f, XML_START(NBState::startBayesInput), nullptr, XML_END(NBState::endBayesInput)},
    {"derivedfield", 0x7f, 0x7f, XML_START(NBState::startDerivedField), nullptr, XML_END(NBState::endDerivedField)},
    {"discretize", 0x7f, 0x7f, nullptr, nullptr, nullptr},
    {"discretizebin", 0x7f, 0x7f, XML_START(NBState::startDiscretizeBin), nullptr, nullptr},
    {"interval", 0x7f, 0x7f, nullptr, nullptr, nullptr},
    {"extension", 0x7f, 0x7f, XML_START(NBState::startExtension), nullptr, nullptr},
    {"paircounts", 0x7f, 0x7f, XML_START(NBState::startPairCounts), nullptr, nullptr},
    {"targetvaluecounts", 0x7f, 0x7f, nullptr, nullptr, nullptr},
    {"targetvaluecount", 0x7f, 0x7f, XML_START(NBState::startTargetValueCount), nullptr, nullptr},
    {"bayesoutput", 0x7f, 0x7f, XML_START(NBState::startBayesOutput), nullptr, nullptr},
    {nullptr, 0, 0, nullptr, nullptr, nullptr}};
const KoltBase::XmlTagSet* PmmlNaiveBayesModelState::aTagFnSortedTable = nullptr;

// The tables and the common data are held by reference or pointer, so they must outlive the parse.
PmmlNaiveBayesModelState::PmmlNaiveBayesModelState(int version, PmmlCommon& common,
                                                   std::vector<std::map<std::string, int>>& valueMaps,
                                                   std::vector<std::vector<std::vector<std::string>>>& counts,
                                                   std::vector<BayesDataType>& dataKinds)
    : PmmlModelState(version, "naivebayesmodel"),
      m_common(&common),
      m_schema(&common.m_model.m_miningSchema),
      m_valueMaps(valueMaps),
      m_counts(counts),
      m_dataKinds(dataKinds) {
  setTagFnTable(aTagFnTable, aTagFnSortedTable);
}

// Phase 0 is the resting state, 1 lasts from here to the end of the mining schema, and 2 means
// that the current input holds mean and deviation rows.
void NBState::startModel(SAX::AttributeList* a) {
  if (m_phase != 0) return;
  m_phase = 1;
  m_threshold = pmmlAttr(a, "threshold");
}

void NBState::startMiningSchema(SAX::AttributeList*) {
  if (m_phase == 1) begin(new PmmlMiningSchemaState(m_version, *m_schema));
}

void NBState::endMiningSchema(void*) {
  if (m_phase != 1) return;
  m_phase = 0;
  setUpTables();
}

// Works in two passes, because the target is the last field: the number of target values, which is
// the width of the rows, is known only after the first. For a colour field with red and blue and a
// target with no and yes, the first pass gives colour two rows and the second makes each row two
// empty texts wide.
void NBState::setUpTables() {
  const int n = m_schema->m_fieldCount;
  m_fieldCount = n;
  m_counts.assign(static_cast<size_t>(n), {});
  m_dataKinds.assign(static_cast<size_t>(n), BAYES_CATEGORICAL);
  m_valueMaps.assign(static_cast<size_t>(n), {});
  const PmmlDataDictionary& dict = m_common->m_dataDictionary;
  for (int i = 0; i < n; ++i) {
    const PmmlMiningField& mf = m_schema->m_fields[static_cast<size_t>(i)];
    m_fieldPosition.emplace(mf.m_name, i);
    const int d = dict.findField(mf.m_name);
    // Stopping here lets the second pass and startBayesInput look up the same names again without
    // testing for a negative position.
    if (d < 0) throw SAX::SAXException(mf.m_name + "can not be found in the data dictionary");
    const PmmlDataFieldBase* f = dict.getField(d);
    if (mf.m_usage == FieldTypes::PREDICTED) {
      // With three fields only position 2 may be predicted. The other branch refuses a last field
      // that is not, so a non-empty schema leaves the loop with m_target equal to n - 1.
      if (i != n - 1) throw SAX::SAXException("Only the last MiningField's usageType should be predicted!");
      m_target = i;
      if (f->m_optype != FieldTypes::CATEGORICAL && f->m_optype != FieldTypes::CONTINUOUS)
        throw SAX::SAXException("Only Categorical or Continuous optype are supported!");
      if (f->m_optype == FieldTypes::CONTINUOUS) throw SAX::SAXException("The predict Data should be Categorical!");
    } else {
      if (i == n - 1) throw SAX::SAXException("The last MiningField's usageType should be predicted!");
      if (f->m_optype != FieldTypes::CATEGORICAL && f->m_optype != FieldTypes::CONTINUOUS)
        throw SAX::SAXException("Only Categorical or Continuous optype are supported!");
      // A continuous field gets no codes or rows here; a continuous extension or the bins of a
      // derived field supply them later.
      if (f->m_optype == FieldTypes::CONTINUOUS) continue;
    }
    std::vector<PmmlValue> values;
    f->getValues(values);
    auto& map = m_valueMaps[static_cast<size_t>(i)];
    // A repeated value keeps its first code but still counts as a row, so codes stay below the row
    // count.
    for (size_t v = 0; v < values.size(); ++v) map.emplace(values[v].m_value, static_cast<int>(v));
    m_counts[static_cast<size_t>(i)].resize(values.size());
    if (i == m_target) m_targetValues = static_cast<int>(values.size());
  }
  const size_t T = static_cast<size_t>(m_targetValues);
  for (int i = 0; i < n; ++i) {
    const int d = dict.findField(m_schema->m_fields[static_cast<size_t>(i)].m_name);
    if (dict.getField(d)->m_optype != FieldTypes::CATEGORICAL) continue;
    auto& rows = m_counts[static_cast<size_t>(i)];
    if (i == m_target)
      rows.assign(1, std::vector<std::string>(T));
    else
      for (auto& r : rows) r.assign(T, std::string());
  }
}

void NBState::startBayesInput(SAX::AttributeList* a) {
  const std::string name = pmmlAttr(a, "fieldName");
  const auto it = m_fieldPosition.find(name);
  if (it == m_fieldPosition.end()) {
    addUnknownAttributeError("fieldName");
    m_current = -1;  // counts below have no field
    return;
  }
  m_current = it->second;
  m_row = -1;
  const PmmlDataDictionary& dict = m_common->m_dataDictionary;
  const PmmlDataFieldBase* f = dict.getField(dict.findField(name));
  // A provisional kind: a nested derived field or continuous extension starts later and overwrites
  // it.
  m_dataKinds[static_cast<size_t>(m_current)] =
      f && f->m_dataType == FieldTypes::INTEGER ? BAYES_CATEGORICAL_INTEGER : BAYES_CATEGORICAL;
}

void NBState::endBayesInput(void*) {
  // Without leaving phase 2 here, the next categorical input would have its values compared with
  // mean and devi.
  m_phase = 0;
  m_current = -1;
  m_row = -1;
}

void NBState::startDerivedField(SAX::AttributeList*) {
  if (fieldOk()) m_dataKinds[static_cast<size_t>(m_current)] = BAYES_DISCRETIZED;
}

void NBState::startDiscretizeBin(SAX::AttributeList* a) {
  if (!fieldOk()) return;
  auto& map = m_valueMaps[static_cast<size_t>(m_current)];
  // The code is the map's size before the insertion: in an empty map the first bin gets 0 and the
  // second 1. A repeated bin value changes nothing, so the codes have no gaps.
  map.emplace(pmmlAttr(a, "binValue"), static_cast<int>(map.size()));
}

void NBState::endDerivedField(void*) {
  if (!fieldOk()) return;
  auto& rows = m_counts[static_cast<size_t>(m_current)];
  // Rows can be sized only now that the bins are known.
  rows.resize(m_valueMaps[static_cast<size_t>(m_current)].size());
  for (auto& r : rows) r.resize(static_cast<size_t>(m_targetValues));
}

void NBState::startExtension(SAX::AttributeList* a) {
  const std::string name = pmmlAttr(a, "name");
  const std::string value = pmmlAttr(a, "value");
  if (name == "type") {
    if (value == "continuous") {
      if (!fieldOk() || m_current == m_target) {
        addUnknownAttributeError("value");
        return;
      }
      // Two rows replace what setUpTables made, and phase 2 makes startPairCounts choose between
      // them by name.
      m_phase = 2;
      m_counts[static_cast<size_t>(m_current)].assign(2, std::vector<std::string>(static_cast<size_t>(m_targetValues)));
      m_dataKinds[static_cast<size_t>(m_current)] = BAYES_CONTINUOUS;
    } else {
      addUnknownAttributeError("value");
    }
    return;
  }
  addUnknownAttributeError("name");
  if (value != "continuous") addUnknownAttributeError("value");
}

void NBState::startPairCounts(SAX::AttributeList* a) {
  const std::string value = pmmlAttr(a, "value");
  // An unknown value is reported once; the current row stays, so the
  // counts below it are no further error (the document has failed already).
  if (!fieldOk()) {
    m_row = -1;
    addUnknownAttributeError("value");
    return;
  }
  if (m_phase == 2) {
    if (value == "mean")
      m_row = 0;
    else if (value == "devi")
      m_row = 1;
    else
      addUnknownAttributeError("value");
    return;
  }
  const auto& map = m_valueMaps[static_cast<size_t>(m_current)];
  const auto it = map.find(value);
  if (it == map.end())
    addUnknownAttributeError("value");
  else
    m_row = it->second;
}

// With no and yes coded 0 and 1 and the current row being 0, a value of yes with count 7 stores
// the text 7 in column 1 of row 0. A repeated entry overwrites the earlier one.
void NBState::startTargetValueCount(SAX::AttributeList* a) {
  const std::string value = pmmlAttr(a, "value");
  const std::string count = pmmlAttr(a, "count");
  if (m_target < 0) {
    addUnknownAttributeError("value");
    return;
  }
  const auto& targetMap = m_valueMaps[static_cast<size_t>(m_target)];
  const auto it = targetMap.find(value);
  if (it == targetMap.end()) {
    // An unknown target value is an error; the count is not stored
    // under any class.
    addUnknownAttributeError("value");
    return;
  }
  if (!fieldOk() || m_row < 0) {
    addUnknownAttributeError("count");
    return;
  }
  auto& rows = m_counts[static_cast<size_t>(m_current)];
  // A code found in a map does not prove that its row exists: bins get codes as they are read, but
  // their rows come at the end of the derived field.
  if (static_cast<size_t>(m_row) >= rows.size() ||
      static_cast<size_t>(it->second) >= rows[static_cast<size_t>(m_row)].size()) {
    addUnknownAttributeError("count");
    return;
  }
  rows[static_cast<size_t>(m_row)][static_cast<size_t>(it->second)] = count;
}

void NBState::startBayesOutput(SAX::AttributeList*) {
  // No PairCounts encloses the target's counts, so field and row are both chosen here.
  m_current = m_target;
  m_row = 0;
  if (fieldOk()) m_dataKinds[static_cast<size_t>(m_current)] = BAYES_CATEGORICAL;
}

}  // namespace ZFN_KIB

// Category-to-number coding of the boosted trees: text columns and integer
// columns marked categorical become 0/1 indicator columns, a text or
// categorical label becomes codes 0, 1, ...; the feature names and label
// codes go into the model (FEATURE_MAP, LABEL_MAP) and rebuild the same
// columns from a table to score.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Classification/GBDT/GBDTCtrlArgs.h"

namespace KoltCommonObjects {
class ColumnBase;
class InternalTable;
}  // namespace KoltCommonObjects

namespace ZFN_KIB {
namespace gbdt {

class ItabIO;

class Cat2Cont {
public:
  // columnOrigin (optional) receives per coded column the input column it
  // comes from.
  Cat2Cont(const KoltCommonObjects::InternalTable* input, std::vector<std::uint64_t>* columnOrigin)
      : m_input(input), m_origin(columnOrigin) {}

  // Training: the last input column is the label, the others features; one
  // flag per input column marks integer columns as categorical. Raises for
  // unsupported column types and for category values that cannot be stored
  // (empty, or holding the value separator).
  GBDTTask genContTab(const std::vector<std::int8_t>& categorical);
  // Scoring: the model's feature columns, in model order, from the input
  // table found by name, on the calling thread: a column used as it is
  // stays in the input table (hostColumns()[f] set, columns()[f] empty), an
  // indicator is built in columns()[f]. False when the model's coding does
  // not fit.
  bool loadFromIO(const ItabIO& io);

  std::vector<std::vector<double>>& columns() { return m_columns; }
  std::vector<const KoltCommonObjects::ColumnBase*>& hostColumns() { return m_hostColumns; }
  std::vector<double>& labels() { return m_labels; }
  const std::vector<std::string>& featureNames() const { return m_names; }
  const std::map<std::string, std::string>& labelMap() const { return m_labelMap; }

private:
  void addIndicators(std::size_t position, const std::string& typeName);
  const KoltCommonObjects::InternalTable* m_input;
  std::vector<std::uint64_t>* m_origin;
  std::vector<std::vector<double>> m_columns;
  std::vector<const KoltCommonObjects::ColumnBase*> m_hostColumns;
  std::vector<double> m_labels;
  std::vector<std::string> m_names;
  std::map<std::string, std::string> m_labelMap;
};

}  // namespace gbdt
}  // namespace ZFN_KIB

// Category-to-number coding of the boosted trees: text columns and integer
// columns marked categorical become 0/1 indicator columns, a text or
// categorical label becomes codes 0, 1, ...; the feature names and label
// codes go into the model (FEATURE_MAP, LABEL_MAP) and rebuild the same
// columns from a table to score. The coded columns, labels, names and the
// label map come from the allocator the coder is made over.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <qtk/containers.h>
#include <qtk/string.h>

#include "Classification/GBDT/DataStructure/ItabIO.h"
#include "Classification/GBDT/GBDTCtrlArgs.h"

namespace KoltCommonObjects {
class ColumnBase;
class InternalTable;
}  // namespace KoltCommonObjects

namespace ZFN_KIB {
namespace gbdt {

class Cat2Cont {
public:
  // columnOrigin (optional) receives per coded column the input column it
  // comes from.
  Cat2Cont(const KoltCommonObjects::InternalTable* input, Indices* columnOrigin, qtk::allocator& allocator)
      : m_input(input),
        m_origin(columnOrigin),
        m_allocator(&allocator),
        m_columns(qtk::stl_allocator<Doubles>(allocator)),
        m_hostColumns(qtk::stl_allocator<const KoltCommonObjects::ColumnBase*>(allocator)),
        m_labels(qtk::stl_allocator<double>(allocator)),
        m_names(qtk::stl_allocator<qtk::string>(allocator)),
        m_labelMap(TextMap::allocator_type(allocator)) {}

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

  Columns& columns() { return m_columns; }
  qtk::vector<const KoltCommonObjects::ColumnBase*>& hostColumns() { return m_hostColumns; }
  Doubles& labels() { return m_labels; }
  const Texts& featureNames() const { return m_names; }
  const TextMap& labelMap() const { return m_labelMap; }

private:
  void addIndicators(std::size_t position, const std::string& typeName);
  // The column's values, NaN for NULL (labels).
  Doubles numbers(const KoltCommonObjects::ColumnBase* col) const;
  // A feature column's values: NaN for NULL, nanCell() for a cell holding a
  // NaN (a value, not a missing one).
  Doubles features(const KoltCommonObjects::ColumnBase* col) const;
  qtk::string text(std::string_view s) const { return qtk::string(s, qtk::stl_allocator<char>(*m_allocator)); }

  const KoltCommonObjects::InternalTable* m_input;
  Indices* m_origin;
  qtk::allocator* m_allocator;
  Columns m_columns;
  qtk::vector<const KoltCommonObjects::ColumnBase*> m_hostColumns;
  Doubles m_labels;
  Texts m_names;
  TextMap m_labelMap;
};

}  // namespace gbdt
}  // namespace ZFN_KIB

/*
 * Stateless helpers on columns and tables: ID types are compared and IDs copied as whole columns,
 * while numeric results go in one row at a time, stored as the target column's type demands.
 */
#include "Regression/GLM/GLMTables.h"

#include <cmath>

#include <KoltCommonObjects/InternalTable.h>

#include "services/kibDefines.h"

namespace ZFN_KIB {

std::string glmTableName(const KoltCommonObjects::InternalTable* table, const char* placeholder) {
  if (table == nullptr || table->getName().empty()) return placeholder;
  const qtk::string& n = table->getName();
  return std::string(n.data(), n.size());
}

bool glmSameIdType(const KoltCommonObjects::ColumnBase* a, const KoltCommonObjects::ColumnBase* b) {
  // Two different decimal codes both map to TYPE_DECIMAL and compare equal; other codes must match
  // exactly.
  auto cls = [](int code) { return KoltTypes::isDecimalCode(code) ? static_cast<int>(KoltTypes::TYPE_DECIMAL) : code; };
  return cls(a->getValueType()) == cls(b->getValueType());
}

void glmCopyIds(const KoltCommonObjects::ColumnBase* from, KoltCommonObjects::ColumnBase* to, std::uint64_t rows) {
  if (rows == 0) return;
  to->resize(rows);
  if (!from->writeTo(0, rows, *to, 0)) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR);
}

void glmSetNumber(KoltCommonObjects::ColumnBase* column, std::uint64_t row, double v) {
  if (!KoltTypes::isIntegerCode(column->getValueType())) {
    column->set(row, v);
    return;
  }
  const double r = std::round(v);
  // Testing the rounded value keeps the cast in range: 2147483647.4 is stored as 2147483647,
  // 2147483647.5 rounds to 2147483648 and becomes NULL, and NaN fails both comparisons, so it
  // becomes NULL too.
  if (r >= -2147483648.0 && r <= 2147483647.0)
    column->set(row, static_cast<std::int32_t>(r));
  else
    column->setNull(row);  // no integer holds it
}

}  // namespace ZFN_KIB

// Small table helpers shared by the GLM and Cox drivers: table names for
// messages, the comparison of ID column types, copying ID columns and
// rounding a value for an integer output column.
#pragma once

#include <cstdint>
#include <string>

namespace KoltCommonObjects {
class InternalTable;
class ColumnBase;
}  // namespace KoltCommonObjects

namespace ZFN_KIB {

// The table's name, or the placeholder when it has none.
std::string glmTableName(const KoltCommonObjects::InternalTable* table, const char* placeholder);

// Value types of two ID columns agree, the decimal types (66, 240, 241, 242)
// counting as one.
bool glmSameIdType(const KoltCommonObjects::ColumnBase* a, const KoltCommonObjects::ColumnBase* b);

// Rows [0, rows) of `from` into rows [0, rows) of `to`.
void glmCopyIds(const KoltCommonObjects::ColumnBase* from, KoltCommonObjects::ColumnBase* to, std::uint64_t rows);

// Writes v, rounded half away from zero when the column holds integers (NULL
// when no 32-bit integer holds it).
void glmSetNumber(KoltCommonObjects::ColumnBase* column, std::uint64_t row, double v);

}  // namespace ZFN_KIB

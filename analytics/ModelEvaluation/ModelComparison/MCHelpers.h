// Helpers of the regression model comparison: rows of a four-column
// parameter table (name, integer, double, text; the unused value columns
// NULL), and empty typed tables made from a table-information text
//   {"ColumnNames":[[...],...],"ColumnTypes":["Sd",...],"TableNames":[...]}
// with the type letters I (integer), S (text), D or d (double), and 0 or 1
// (the type of that column of the reference table, when it is integer, text
// or double; otherwise no column).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <qtk/smartptr_handle.h>

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {
namespace MODELCOMP {

using TableHandle = qtk::smartptr_handle<KoltCommonObjects::InternalTable>;

void insertStrParm(KoltCommonObjects::InternalTable* table, std::string_view name, std::string_view value);
void insertIntParm(KoltCommonObjects::InternalTable* table, std::string_view name, std::int32_t value);
void insertDoubleParm(KoltCommonObjects::InternalTable* table, std::string_view name, double value);
// Sets the integer of the first row named `name`, or appends a row.
void changeOrAddIntParm(KoltCommonObjects::InternalTable* table, std::string_view name, std::int32_t value);

// Appends the tables of the text to `tables`; raises MODEL_COMPARISON_ERROR
// for a text that is no such JSON, counts that differ, an unknown letter or
// a reference letter without its reference column.
void createTableByJson(std::vector<TableHandle>& tables, std::string_view json,
                       const KoltCommonObjects::InternalTable* reference);

// A new empty parameter table ("name", "intargs", "doubleargs", "strargs").
TableHandle createParameterTable();

// "<unit>:<line> ", the place a diagnostic line comes from.
std::string sourceLocation(std::string_view unit, int line);

}  // namespace MODELCOMP
}  // namespace ZFN_KIB

// Table helpers shared by the statistics drivers: labels, null checks,
// reading a column as doubles and writing (name, value) result rows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <qtk/allocator.h>

namespace KoltCommonObjects {
class InternalTable;
class ColumnBase;
}  // namespace KoltCommonObjects

namespace ZFN_KIB {
namespace statio {

std::string tableLabel(const KoltCommonObjects::InternalTable* t);
std::string columnName(const KoltCommonObjects::InternalTable* t, std::size_t col);
// True when a column is shorter than the table or holds a NULL.
bool columnHasNull(const KoltCommonObjects::InternalTable* t, std::size_t col);
bool tableHasNull(const KoltCommonObjects::InternalTable* t);
// All rows of a column as doubles (NULL cells read as 0).
std::vector<double> readColumn(const KoltCommonObjects::InternalTable* t, std::size_t col);
// The same, in the given allocator.
std::vector<double, qtk::stl_allocator<double>> readColumn(const KoltCommonObjects::InternalTable* t, std::size_t col,
                                                           qtk::allocator& allocator);
// The non-NULL cells of a column in row order.
std::vector<double> readNonNull(const KoltCommonObjects::InternalTable* t, std::size_t col);

// One output row; a value without content stays NULL.
struct Row {
  std::string name;
  std::optional<double> value;
};
// Replaces the content of a two-column (name, value) table by the rows.
void writeRows(KoltCommonObjects::InternalTable* t, const std::vector<Row>& rows);
// True when the value is finite (else NULL).
std::optional<double> finiteOrNull(double v);
// Sets a cell to the value when it is finite; otherwise the cell stays NULL.
void setFinite(KoltCommonObjects::ColumnBase* c, std::size_t row, double v);
// Empties every column of a table and gives it `rows` NULL rows.
void sizeColumns(KoltCommonObjects::InternalTable* t, std::size_t rows);

}  // namespace statio
}  // namespace ZFN_KIB

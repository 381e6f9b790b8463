// Non-virtual operations of the table views.
#include "services/DataTableView.h"
#include "services/kibCancel.h"

#include <KoltCommonObjects/ColumnDictBase.h>

#include "services/kibDefines.h"

namespace ZFN_KIB {
namespace Utility {

// Resolves a view column to the host column behind it and forwards reads, name, type and
// dictionary requests there. The other methods all go through columnOf, so a column outside the
// table raises an internal error instead of reaching the host.
const KoltCommonObjects::ColumnBase* DataTableViewBase::columnOf(std::uint64_t col) const {
  const KoltCommonObjects::InternalTable* t = table();
  const std::uint64_t c = tableColIndex(col);
  if (t == nullptr || c >= t->getColumnCount())
    KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "view column outside the table");
  return t->getColumn(static_cast<std::size_t>(c));
}

bool DataTableViewBase::getNative(std::uint64_t col, std::uint64_t row, std::uint64_t count, void* buffer,
                                  std::size_t elementBytes, KoltUtils::BitVector& nulls) const {
  // The host call takes an exclusive end: row 5 with count 3 reads rows 5, 6 and 7.
  return columnOf(col)->getNative(row, row + count, buffer, elementBytes, nulls);
}

const qtk::basic_string<char>& DataTableViewBase::getColumnName(std::uint64_t col) const {
  return columnOf(col)->getAttributeDefinitionBaseRef().getName();
}

int DataTableViewBase::getColumnValueType(std::uint64_t col) const {
  const int code = columnOf(col)->getValueType();
  return KoltTypes::isFixedCode(code) ? KoltTypes::TYPE_DECIMAL : code;
}

KoltCommonObjects::ColumnDictBase* DataTableViewBase::getDict(std::uint64_t col) const {
  // The helper polls for cancellation after the dictionary is obtained, so this can raise even
  // when it already existed.
  return ZFN_KIB::kibColumnDict(*columnOf(col));
}

}  // namespace Utility
}  // namespace ZFN_KIB

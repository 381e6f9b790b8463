// Table-type verification of host tables.
#include "services/KIBTableTypeVerifier.h"

#include <KoltCommonObjects/InternalTable.h>

#include "services/kibDefines.h"

namespace ZFN_KIB {

std::string columnTypeWord(const KoltCommonObjects::InternalTable& table) {
  std::string word;
  const std::size_t n = table.getColumnCount();
  word.reserve(n);
  for (std::size_t c = 0; c < n; ++c) {
    const KoltCommonObjects::ColumnBase* col = table.getColumn(c);
    const KoltTypes::TypeDefinition& def = col->getTypeDefinition();
    word.push_back(columnTypeLetter(def.code, def.scale));
  }
  return word;
}

void TableVerifier::verify(const KoltCommonObjects::InternalTable* table) const {
  if (table == nullptr) {
    KIB_TRACE(TRACE_KIB_COMMONFUNCTION, 1) << "TableVerifier: "
                                           << "The input itab pointer for verifying is NULL.";
    KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "Table verification failed. Check trace for details.");
  }
  if (!matches(columnTypeWord(*table))) KIB_RAISE(ERR_KIB_COMM_UNMATCHED_TABLE_TYPE, "TAB", table->getName());
}

}  // namespace ZFN_KIB

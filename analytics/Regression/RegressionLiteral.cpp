/*
 * Decides whether a coefficient table is keyed by name from the type code of its first column; a
 * null or columnless table gives false.
 */
#include "Regression/RegressionLiteral.h"

#include <KoltCommonObjects/InternalTable.h>
#include <KoltTypes/KoltTypes.h>

namespace ZFN_KIB::RegressionHelper {

bool isCoeIdentifiedByKey(const KoltCommonObjects::InternalTable* table) {
  if (table == nullptr || table->getColumnCount() == 0) return false;
  const int code = table->getColumn(0)->getValueType();
  return code == KoltTypes::TYPE_STRING || code == KoltTypes::TYPE_TEXT_88 || code == KoltTypes::TYPE_TEXT_89;
}

}  // namespace ZFN_KIB::RegressionHelper

// Small table helpers of the forecasting drivers.
#pragma once

#include <string>

#include <KoltCommonObjects/InternalTable.h>

namespace ZFN_KIB {

// The table's name, or the fallback when it has none.
inline std::string tableNameOr(const KoltCommonObjects::InternalTable* table, const char* fallback) {
  const auto& name = table->getName();
  return name.empty() ? std::string(fallback) : std::string(name.data(), name.size());
}

}  // namespace ZFN_KIB

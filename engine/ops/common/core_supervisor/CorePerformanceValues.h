// End-of-run performance figures: the general values recorded as run
// information, all performance run information condensed into one
// name -> text table, traced and optionally written as a small XML file.
#pragma once

#include <map>

#include "core_common/CoreAllocator.h"
#include "core_common/CoreString.h"
#include "core_common/CoreUtils.h"

namespace CORE {

using TypeValueMap =
    std::map<CoreString, CoreString, StringCaseLess, CoreAllocator<std::pair<const CoreString, CoreString>>>;

void setGeneralPerformanceValues(bool bSuccess);
TypeValueMap getAllPerformanceValues();
void traceTypeValueMap(const TypeValueMap& map, const CoreString& description);
// Names, values and paths are written with XML entities for the markup characters.
bool writePerformanceValuesToFile(const wchar_t* pcPerfFile, const TypeValueMap& performanceValues);
void setGeneralPerformanceValuesTraceAndDumpAllValues(bool bSuccess, const wchar_t* pcPerfFile);

}  // namespace CORE

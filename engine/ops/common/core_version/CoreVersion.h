// Version information of the engine: build-supplied texts, the module record
// Z3RK_AppProperties filled at library start-up, and derived values.
#pragma once

#include "core_common/CoreString.h"
#include "core_common/CoreTypes.h"

namespace CORE {

// Process-wide module record (held by Singleton<Z3RK_AppProperties>); the
// fields point to static texts and are empty until start-up sets them.
struct Z3RK_AppProperties {
  const CoreChar* DESCRIPTION = L"";
  const CoreChar* COMMENT = L"";
  const CoreChar* PRODUCTNAME = L"";
  const CoreChar* INTERNAL_NAME = L"";
  const CoreChar* FILENAME = L"";
  const CoreChar* ITF_NO = L"";
  const CoreChar* DUVCOMPONENT = L"";
  const CoreChar* OPT_ID = L"";
  void setAll(const CoreChar* text) {
    DESCRIPTION = COMMENT = PRODUCTNAME = INTERNAL_NAME = FILENAME = ITF_NO = DUVCOMPONENT = OPT_ID = text;
  }
};

CoreString getVersionString();
CoreInt getBuildTimeEpoch();
CoreString getBuildTimestampString();
CoreString getZoboReleaseString();
CoreString getZoboChangeListVersionString();
CoreString getSharedLibraryVersionString();
CoreStringNoMemMgr getJExtLibVersionString();
CoreString getCompanyNameString();
CoreString getBuildTimeString();
CoreString getBuildDateString();
bool isDebugBuild();
CoreString getPlatformVersionString();
CoreString getCommentString();
CoreString getFileDescriptionString();
CoreString getInternalNameString();
CoreString getCopyrightString();
CoreString getOriginalFilenameString();
CoreString getProductNameString();
CoreString getProductVersionString();
CoreString getBuildMachineString();
CoreString getLatestChangeString();
CoreString getOptIDString();
CoreString getInterfaceString();
CoreString getP4BranchString();
CoreString getYoqReleaseString();
CoreString getYoqSPLevelString();
CoreString getDUVComponentString();
CoreString getZukrSCName();
CoreString getZukrSPPatchLevel();
CoreString getPatchInfoString();
CoreString getZukrSCVersion();
CoreString getZukrSPVersion();
CoreString getZukrSPName();

}  // namespace CORE

namespace CORE_EXT {
// Appends one member line of the JSON version text ("  \"name\":\"value\",\n").
// Quotes, backslashes and control characters of the value are escaped.
void addValue(CORE::CoreString& output, const CORE::CoreChar* name, const CORE::CoreString& value, bool isLast);
// "<FILENAME> <version>" and the JSON object of all version values.
CORE::CoreString getVersionStringPlain();
CORE::CoreString getVersionStringJSON();
}  // namespace CORE_EXT

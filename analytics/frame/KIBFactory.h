// The plug-in's protocol exports: class factory, identity, build version and
// the execution-count callback. All plain C names.
#pragma once

#include <cstdint>

#include "ZFN/ZFNCatalog.h"
#include "ZFN/ZFNClassFactory.h"
#include "zfnhost/Export.h"

class CKIB;
using KIBClassFactory = CCFactory<CKIB>;

ZFN_EXPORT int CreateZFNClassFactory(const ZFNID& clsid, const ZFNID& iid, void** factory);
ZFN_EXPORT void IntrospectZFN(uint8_t* clsid16, uint8_t* iid16);
ZFN_EXPORT void IntrospectZFNType(uint8_t* type);
ZFN_EXPORT const char* GetBuildVersionString();
ZFN_EXPORT void Set_IncrementExecutionCount_Callback(ZFNExecutionCountCallback cb);

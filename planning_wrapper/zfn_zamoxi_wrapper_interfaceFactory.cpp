// Entry points of the plug-in: class factory, identity and build version.
#include <cstring>

#include "ZFN/ZFNCatalog.h"
#include "ZFN/ZFNClassFactory.h"
#include "zfn_zamoxi_wrapper_component.h"
#include "zfnhost/Export.h"

// Null until the host sets it; the exported wrappers test it on every call and skip counting while
// it is null.
ZFNExecutionCountCallback IncrementExecutionCount_CB = nullptr;

// Returns 0 with a new factory, or 1 on a mismatch; *factory is written only once clsid has
// matched, so callers must test the result first.
ZFN_EXPORT int CreateZFNClassFactory(const ZFNID& clsid, const ZFNID& iid, void** factory) {
  if (clsid != ZFNZAMOXIWrapper_CLSID) return 1;
  if (iid != ZFNClassFactory_IID) {
    *factory = nullptr;
    return 1;
  }
  *factory = static_cast<IZFNClassFactory_Internal*>(new CCFactory<CZFNZAMOXIWrapper>(ZFNZAMOXIWrapper_IID));
  return 0;
}

// Copies the identifiers' in-memory bytes, so both buffers need room for 16.
ZFN_EXPORT void IntrospectZFN(uint8_t* clsid16, uint8_t* iid16) {
  std::memcpy(clsid16, &ZFNZAMOXIWrapper_CLSID, 16);
  std::memcpy(iid16, &ZFNZAMOXIWrapper_IID, 16);
}

ZFN_EXPORT void IntrospectZFNType(uint8_t* type) { *type = 1; }

ZFN_EXPORT const char* GetBuildVersionString() {
  static const char version[] = "2026121800000001";
  return version;
}

ZFN_EXPORT void Set_IncrementExecutionCount_Callback(ZFNExecutionCountCallback cb) { IncrementExecutionCount_CB = cb; }

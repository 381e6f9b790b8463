#include "frame/KIBFactory.h"

#include <cstring>

#include "frame/KIBObj.h"
#include "frame/KIBWrapper.h"

namespace {
// The build's version text; static, never freed by the caller.
const char BuildVersStr[] = "2000451575639312";
}  // namespace

int CreateZFNClassFactory(const ZFNID& clsid, const ZFNID& iid, void** factory) {
  if (clsid != KIB_CLSID) return 1;
  if (iid != ZFNClassFactory_IID) {
    *factory = nullptr;
    return 1;
  }
  *factory = static_cast<IZFNClassFactory_Internal*>(new KIBClassFactory(KIB_IID));
  return 0;
}

void IntrospectZFN(uint8_t* clsid16, uint8_t* iid16) {
  // ZFNID has the GUID memory layout, so its bytes are the wire order.
  std::memcpy(clsid16, &KIB_CLSID, sizeof(ZFNID));
  std::memcpy(iid16, &KIB_IID, sizeof(ZFNID));
}

void IntrospectZFNType(uint8_t* type) { *type = 1; }

const char* GetBuildVersionString() { return BuildVersStr; }

void Set_IncrementExecutionCount_Callback(ZFNExecutionCountCallback cb) {
  ZFN_KIB::IncrementExecutionCount_CB.store(cb, std::memory_order_relaxed);
}

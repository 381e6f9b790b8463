#include "frame/DOQObj.h"

#include "frame/DOQZFNInterfaces.h"

int CDOQ::QueryInterface(const ZFNID& iid, void** zfnBase, void** area) {
  *zfnBase = nullptr;
  *area = nullptr;
  if (iid == DOQ_IID) {
    *zfnBase = static_cast<ZFNBase*>(this);
    *area = static_cast<IDOQ*>(this);
    return 0;
  }
  return 1;
}

DOQ_METHOD_DEFS(CDOQ)

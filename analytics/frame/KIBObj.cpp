#include "frame/KIBObj.h"

#include <cstring>
#include <string>

#include "frame/ZFNKIBException.h"

CKIB::CKIB() {
  // The host fills the framework part after CreateInstance; until then it is
  // all zero bytes, whatever ZFNBase's own initialisers say.
  std::memset(static_cast<void*>(static_cast<ZFNBase*>(this)), 0, sizeof(ZFNBase));
}

CKIB::~CKIB() = default;

int CKIB::QueryInterface(const ZFNID& iid, void** zfnBase, void** area) {
  *zfnBase = nullptr;
  *area = nullptr;
  if (iid == KIB_IID) {
    *zfnBase = static_cast<ZFNBase*>(this);
    *area = static_cast<IKIB*>(this);
  }
  return (*zfnBase != nullptr && *area != nullptr) ? 0 : 1;
}

namespace ZFN_KIB {

void kibNotAvailable(std::string_view name) {
  std::string text(name);
  text += " is not available in this build";
  throw ZFNKIBNonFatalException(text);
}

}  // namespace ZFN_KIB

// CKIB: the analytics library's area object. Its first base is the host's
// ZFNBase (host-owned data, zero-filled here), its second the area interface
// IKIB, which carries the virtual table: the IKIB pointer is the object's own
// address. One const method per catalogue entry; see KIBInterface.h for how
// an algorithm supplies a method.
#pragma once

#include <string_view>

#include "KIBInterface.h"
#include "ZFN/ZFNBase.h"
#include "ZFN/ZFNID.h"

// Class id of the library {6C955CA5-5233-45DB-A685-8BC1D82C95FF}.
inline constexpr ZFNID KIB_CLSID = {0x6C955CA5, 0x5233, 0x45DB, {0xA6, 0x85, 0x8B, 0xC1, 0xD8, 0x2C, 0x95, 0xFF}};
// Interface id of IKIB {A91FC02C-80F5-4414-8A38-D961FDE76B08}.
inline constexpr ZFNID KIB_IID = {0xA91FC02C, 0x80F5, 0x4414, {0x8A, 0x38, 0xD9, 0x61, 0xFD, 0xE7, 0x6B, 0x08}};

class CKIB : public ZFNBase, public IKIB {
public:
  typedef ZFNBase ZFNBaseType;
  typedef IKIB InterfaceType;

  CKIB();
  ~CKIB() override;
  CKIB(const CKIB&) = delete;
  CKIB& operator=(const CKIB&) = delete;

  // KIB_IID only: first output the ZFNBase part, second the IKIB interface.
  int QueryInterface(const ZFNID& iid, void** zfnBase, void** area) override;

#include "KIBObjMethods.inc"
};

namespace ZFN_KIB {
// Raises ZFNKIBNonFatalException "<name> is not available in this build": the
// body of every catalogue method whose algorithm is not part of the build.
[[noreturn]] void kibNotAvailable(std::string_view name);
}  // namespace ZFN_KIB

// The business library's area interface IDOQ and its object CDOQ: one const
// method per catalogue function, in catalogue order, each forwarding to the
// function's adapter.
#pragma once

#include "ZFN/ZFNBase.h"
#include "ZFN/ZFNID.h"
#include "doqInterfaceData.inc"
#include "frame/DOQHandles.h"

// {672548a3-6ca5-4ec6-9083-2edea30804ec}
inline constexpr ZFNID DOQ_CLSID = {0x672548a3, 0x6ca5, 0x4ec6, {0x90, 0x83, 0x2e, 0xde, 0xa3, 0x08, 0x04, 0xec}};
// {0a2b8055-c09c-44e6-8953-93ca210d2719}
inline constexpr ZFNID DOQ_IID = {0x0a2b8055, 0xc09c, 0x44e6, {0x89, 0x53, 0x93, 0xca, 0x21, 0x0d, 0x27, 0x19}};

class IDOQ {
public:
  using ColumnHandle = businessFunctions::ColumnHandle;
  using TableHandle = businessFunctions::TableHandle;
  virtual ~IDOQ() = default;
  virtual int QueryInterface(const ZFNID& iid, void** zfnBase, void** area) = 0;
  DOQ_METHOD_DECLS(virtual, = 0)
};

class CDOQ : public ZFNBase, public IDOQ {
public:
  using ZFNBaseType = ZFNBase;
  using InterfaceType = IDOQ;
  CDOQ() = default;
  ~CDOQ() override = default;
  int QueryInterface(const ZFNID& iid, void** zfnBase, void** area) override;
  DOQ_METHOD_DECLS(, override)
};

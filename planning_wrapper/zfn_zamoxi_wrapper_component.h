// The planning wrapper's area interface IZFNZAMOXIWrapper and its object
// CZFNZAMOXIWrapper: one const method per catalogue function, in catalogue
// order, each forwarding to the entry of the same name.
#pragma once

#include "KoltCommonObjects/InternalTable.h"
#include "ZFN/ZFNBase.h"
#include "ZFN/ZFNID.h"
#include "qtk/smartptr_handle.h"

// {f3a2b9ce-7857-44ff-871d-2e8312224634}
inline constexpr ZFNID ZFNZAMOXIWrapper_CLSID = {
    0xf3a2b9ce, 0x7857, 0x44ff, {0x87, 0x1d, 0x2e, 0x83, 0x12, 0x22, 0x46, 0x34}};
// {e4492164-1ec1-40fe-a18b-25c8e193d131}
inline constexpr ZFNID ZFNZAMOXIWrapper_IID = {
    0xe4492164, 0x1ec1, 0x40fe, {0xa1, 0x8b, 0x25, 0xc8, 0xe1, 0x93, 0xd1, 0x31}};

#include "zamoxiInterfaceData.inc"

class IZFNZAMOXIWrapper {
public:
  using TableHandle = qtk::smartptr_handle<KoltCommonObjects::InternalTable>;
  virtual ~IZFNZAMOXIWrapper() = default;
  virtual int QueryInterface(const ZFNID& iid, void** zfnBase, void** area) = 0;
  ZAMOXI_METHOD_DECLS(virtual, = 0)
};

class CZFNZAMOXIWrapper : public ZFNBase, public IZFNZAMOXIWrapper {
public:
  using ZFNBaseType = ZFNBase;
  using InterfaceType = IZFNZAMOXIWrapper;
  CZFNZAMOXIWrapper() = default;
  ~CZFNZAMOXIWrapper() override = default;
  int QueryInterface(const ZFNID& iid, void** zfnBase, void** area) override;
  ZAMOXI_METHOD_DECLS(, override)
};

namespace ZFNZAMOXIWrapper {
ZAMOXI_ENTRY_DECLS
}  // namespace ZFNZAMOXIWrapper

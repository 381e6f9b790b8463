#include "zfn_zamoxi_wrapper_component.h"

#include "trace.h"

namespace ZFNZAMOXIWrapper {
namespace {
// The table behind a handle; a slot without a table is refused before any
// SQL runs.
KoltCommonObjects::InternalTable& tableOf(const IZFNZAMOXIWrapper::TableHandle& handle, const char* name) {
  ZAMOXI_REQUIRE(handle.get() != nullptr, "table != nullptr", std::string("CZFNZAMOXIWrapper: table ") + name);
  return *handle.get();
}
}  // namespace
}  // namespace ZFNZAMOXIWrapper

int CZFNZAMOXIWrapper::QueryInterface(const ZFNID& iid, void** zfnBase, void** area) {
  *zfnBase = nullptr;
  *area = nullptr;
  if (iid == ZFNZAMOXIWrapper_IID) {
    *zfnBase = static_cast<ZFNBase*>(this);
    *area = static_cast<IZFNZAMOXIWrapper*>(this);
    return 0;
  }
  return 1;
}

#define ZAMOXI_TABLE_ARG(NAME) ZFNZAMOXIWrapper::tableOf(NAME, #NAME)
ZAMOXI_METHOD_DEFS(CZFNZAMOXIWrapper)
#undef ZAMOXI_TABLE_ARG

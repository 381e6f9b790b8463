// The catalogue: 11 functions, each with its parameter rows; no properties.
#include "ZFN/ZFNCatalog.h"
#include "ZFN/ZFNCatalogServe.h"
#include "zfnhost/Export.h"

namespace ZFNZAMOXIWrapper {
namespace {

#include "zamoxiCatalogData.inc"

// Each row pastes IDX into a kParams name, so IDX must be a plain literal: a row numbered 3 binds
// kParams3. ROWS is used twice, as the stored row count and as the template argument of the
// parameter reader, so the two cannot disagree.
const AF_Desc kCatalog[] = {
#define ZAMOXI_AF_ROW(IDX, NAME, ROWS)               \
  {IDX,                                              \
   #NAME,                                            \
   ROWS,                                             \
   &zfncatalog::introspectParam<kParams##IDX, ROWS>, \
   1,                                                \
   1,                                                \
   0,                                                \
   &zfncatalog::introspectNoProperties,              \
   "tideStore_write_function"},
    ZAMOXI_CATALOG_ROWS(ZAMOXI_AF_ROW)
#undef ZAMOXI_AF_ROW
};
constexpr uint16_t kCount = sizeof(kCatalog) / sizeof(kCatalog[0]);
// Adding or dropping a row in the included catalogue data stops the build here until this number
// is changed as well.
static_assert(kCount == 11, "the planning wrapper's catalogue has 11 functions");

}  // namespace
}  // namespace ZFNZAMOXIWrapper

// Adds only this plug-in's table and its length; the lookup and the filling of the outputs happen
// in the shared helper.
ZFN_EXPORT void IntrospectAppFunc(int32_t byIndex, const char** name, uint16_t index, uint16_t* outIndex,
                                  uint16_t* rows, ZFNParamFn* paramOut, int32_t* hostAttr, int32_t* signatureKind,
                                  uint16_t* propertyCount, ZFNPropFn* propOut, const char** tag) {
  zfncatalog::introspectAppFunc(ZFNZAMOXIWrapper::kCatalog, ZFNZAMOXIWrapper::kCount, byIndex, name, index, outIndex,
                                rows, paramOut, hostAttr, signatureKind, propertyCount, propOut, tag);
}

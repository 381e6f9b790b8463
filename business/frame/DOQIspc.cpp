// The catalogue: 54 rows, each with its parameter rows and property function.
#include "ZFN/ZFNCatalog.h"
#include "ZFN/ZFNCatalogServe.h"
#include "zfnhost/Export.h"

namespace {

#include "doqCatalogData.inc"

const AF_Desc kCatalog[] = {
#define DOQ_AF_ROW(IDX, NAME, ROWS, SECOND)                             \
  {IDX, #NAME,  ROWS, &zfncatalog::introspectParam<kParams##IDX, ROWS>, \
   1,   SECOND, 0,    &zfncatalog::introspectNoProperties,              \
   ""},
    DOQ_CATALOG_ROWS(DOQ_AF_ROW)
#undef DOQ_AF_ROW
};
constexpr uint16_t kCount = sizeof(kCatalog) / sizeof(kCatalog[0]);
static_assert(kCount == 54, "the business catalogue has 54 functions");

}  // namespace

ZFN_EXPORT void IntrospectAppFunc(int32_t byIndex, const char** name, uint16_t index, uint16_t* outIndex,
                                  uint16_t* rows, ZFNParamFn* paramOut, int32_t* hostAttr, int32_t* signatureKind,
                                  uint16_t* propertyCount, ZFNPropFn* propOut, const char** tag) {
  zfncatalog::introspectAppFunc(kCatalog, kCount, byIndex, name, index, outIndex, rows, paramOut, hostAttr,
                                signatureKind, propertyCount, propOut, tag);
}

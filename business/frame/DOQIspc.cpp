// The catalogue: 54 rows, each with its parameter rows and property function.
#include <cstring>

#include "ZFN/ZFNCatalog.h"
#include "zfnhost/Export.h"

namespace {

#include "doqCatalogData.inc"

template <const ParamDesc* Rows, size_t N>
void paramFn(uint16_t pos, const char** direction, int16_t* typeCode, int16_t* scalarTag, int16_t* valueType,
             int16_t* sqlType, int16_t* spare1, int16_t* size, int32_t* spare2, int32_t* spare3, int32_t* spare4,
             uint8_t* spareFlag, const char** text) {
  if (pos >= 1 && pos <= N) {
    const ParamDesc& r = Rows[pos - 1];
    *direction = r.direction;
    *typeCode = r.typeCode;
    *scalarTag = r.scalarTag;
    *valueType = r.valueType;
    *sqlType = r.sqlType;
    *spare1 = r.spare1;
    *size = r.size;
    *spare2 = r.spare2;
    *spare3 = r.spare3;
    *spare4 = r.spare4;
    *spareFlag = r.spareFlag;
    *text = r.text;
    return;
  }
  *direction = nullptr;
  *typeCode = *scalarTag = *valueType = *sqlType = *spare1 = *size = 0;
  *spare2 = *spare3 = *spare4 = 0;
  *spareFlag = 0;
  *text = nullptr;
}

void propFn(uint16_t, const char** key, const char** value) {
  *key = nullptr;
  *value = nullptr;
}

const AF_Desc kCatalog[] = {
#define DOQ_AF_ROW(IDX, NAME, ROWS, SECOND) {IDX, #NAME, ROWS, &paramFn<kParams##IDX, ROWS>, 1, SECOND, 0, &propFn, ""},
    DOQ_CATALOG_ROWS(DOQ_AF_ROW)
#undef DOQ_AF_ROW
};
constexpr uint16_t kCount = sizeof(kCatalog) / sizeof(kCatalog[0]);
static_assert(kCount == 54, "the business catalogue has 54 functions");

void copyRow(const AF_Desc& r, uint16_t* outIndex, uint16_t* rows, ZFNParamFn* paramOut, int32_t* hostAttr,
             int32_t* signatureKind, uint16_t* propertyCount, ZFNPropFn* propOut, const char** tag) {
  *outIndex = r.index;
  *rows = r.paramRowCount;
  *paramOut = r.paramFn;
  *hostAttr = r.hostAttr;
  *signatureKind = r.signatureKind;
  *propertyCount = r.propertyCount;
  *propOut = r.propFn;
  *tag = r.functionTag;
}

}  // namespace

ZFN_EXPORT void IntrospectAppFunc(int32_t byIndex, const char** name, uint16_t index, uint16_t* outIndex,
                                  uint16_t* rows, ZFNParamFn* paramOut, int32_t* hostAttr, int32_t* signatureKind,
                                  uint16_t* propertyCount, ZFNPropFn* propOut, const char** tag) {
  *paramOut = nullptr;
  if (byIndex != 0) {
    if (index < 1 || index > kCount) return;
    const AF_Desc& r = kCatalog[index - 1];
    *name = r.name;
    copyRow(r, outIndex, rows, paramOut, hostAttr, signatureKind, propertyCount, propOut, tag);
    return;
  }
  if (name == nullptr || *name == nullptr) return;
  for (const AF_Desc& r : kCatalog) {
    if (std::strcmp(r.name, *name) == 0) {
      copyRow(r, outIndex, rows, paramOut, hostAttr, signatureKind, propertyCount, propOut, tag);
      return;
    }
  }
}

// The plug-in side of the introspection protocol (ZFNCatalog.h), for
// catalogues kept as static AF_Desc and ParamDesc arrays: the parameter
// function of one function's rows, a property function without properties,
// and IntrospectAppFunc's lookup by index or by name.
#pragma once

#include <cstddef>
#include <cstring>

#include "ZFN/ZFNCatalog.h"

namespace zfncatalog {

// Hands out row `pos` (from 1) of Rows[0..N); outside: null texts, zeros.
template <const ParamDesc* Rows, size_t N>
void introspectParam(uint16_t pos, const char** direction, int16_t* typeCode, int16_t* scalarTag, int16_t* valueType,
                     int16_t* sqlType, int16_t* spare1, int16_t* size, int32_t* spare2, int32_t* spare3,
                     int32_t* spare4, uint8_t* spareFlag, const char** text) {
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

// No properties: key and value null for every number.
inline void introspectNoProperties(uint16_t, const char** key, const char** value) {
  *key = nullptr;
  *value = nullptr;
}

// IntrospectAppFunc over `count` rows: by index (1 to count) or by name (byte
// for byte); the parameter function is null unless a row is found.
inline void introspectAppFunc(const AF_Desc* rows, uint16_t count, int32_t byIndex, const char** name, uint16_t index,
                              uint16_t* outIndex, uint16_t* rowCount, ZFNParamFn* paramOut, int32_t* hostAttr,
                              int32_t* signatureKind, uint16_t* propertyCount, ZFNPropFn* propOut, const char** tag) {
  *paramOut = nullptr;
  const AF_Desc* found = nullptr;
  if (byIndex != 0) {
    if (index < 1 || index > count) return;
    found = &rows[index - 1];
    *name = found->name;
  } else {
    if (name == nullptr || *name == nullptr) return;
    for (uint16_t i = 0; i < count && found == nullptr; ++i)
      if (std::strcmp(rows[i].name, *name) == 0) found = &rows[i];
    if (found == nullptr) return;
  }
  *outIndex = found->index;
  *rowCount = found->paramRowCount;
  *paramOut = found->paramFn;
  *hostAttr = found->hostAttr;
  *signatureKind = found->signatureKind;
  *propertyCount = found->propertyCount;
  *propOut = found->propFn;
  *tag = found->functionTag;
}

}  // namespace zfncatalog

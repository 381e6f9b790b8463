// The catalogue reader: IntrospectAppFunc (one catalogue row by index or by
// name) and the helpers behind the per-entry parameter and property
// functions. The rows themselves are constant data generated from
// catalogue/kib_catalogue.json.
#pragma once

#include <cstdint>

#include "ZFN/ZFNCatalog.h"
#include "zfnhost/Export.h"

ZFN_EXPORT void IntrospectAppFunc(int32_t byIndex, const char** name, uint16_t index, uint16_t* outIndex,
                                  uint16_t* paramRowCount, ZFNParamFn* paramFn, int32_t* hostAttr,
                                  int32_t* signatureKind, uint16_t* propertyCount, ZFNPropFn* propFn,
                                  const char** functionTag);

namespace ZFN_KIB {

inline constexpr uint16_t kKibEntryCount = 381;

// Copies row `position` (from 1) of `rows` into the outputs; outside the
// rows: null texts and zero numbers.
void kibServeParamRow(const ParamDesc* rows, uint16_t rowCount, uint16_t position, const char** direction,
                      int16_t* typeCode, int16_t* scalarTag, int16_t* valueType, int16_t* sqlType, int16_t* spare1,
                      int16_t* size, int32_t* spare2, int32_t* spare3, int32_t* spare4, uint8_t* spareFlag,
                      const char** text);

// Copies pair `position` (from 1) into the outputs; outside the pairs: null, null.
void kibServePropPair(const PropDesc* pairs, uint16_t pairCount, uint16_t position, const char** key,
                      const char** value);

// The catalogue row of entry `index` (1 to 381), or null.
const AF_Desc* kibCatalogueRow(uint16_t index);

}  // namespace ZFN_KIB

/*
 * Answers catalogue queries from constant tables: one entry's row by index or name, then single
 * parameter rows or property pairs by position. Indices and positions count from 1, and the
 * outputs receive pointers into the tables, so nothing is allocated or freed.
 */
#include "frame/KIBIspc.h"

#include <cstring>

#include "KIBCatalogueData.h"

// On a miss only paramFn is written; the other outputs keep the caller's values. The name cell is
// an output when searching by index and an input when searching by name.
void IntrospectAppFunc(int32_t byIndex, const char** name, uint16_t index, uint16_t* outIndex, uint16_t* paramRowCount,
                       ZFNParamFn* paramFn, int32_t* hostAttr, int32_t* signatureKind, uint16_t* propertyCount,
                       ZFNPropFn* propFn, const char** functionTag) {
  // A null paramFn is the caller's sign that the entry does not exist.
  *paramFn = nullptr;
  const AF_Desc* row = nullptr;
  if (byIndex != 0) {
    row = ZFN_KIB::kibCatalogueRow(index);
    if (row == nullptr) return;
    *name = row->name;
  } else {
    const char* wanted = *name;
    // An exact, case-sensitive search in table order; the name must be a terminated string.
    for (const AF_Desc& r : ZFN_KIB::g_kibAppFuncs) {
      if (std::strcmp(r.name, wanted) == 0) {
        row = &r;
        break;
      }
    }
    if (row == nullptr) return;
  }
  *outIndex = row->index;
  *paramRowCount = row->paramRowCount;
  *paramFn = row->paramFn;
  *hostAttr = row->hostAttr;
  *signatureKind = row->signatureKind;
  *propertyCount = row->propertyCount;
  *propFn = row->propFn;
  *functionTag = row->functionTag;
}

namespace ZFN_KIB {

const AF_Desc* kibCatalogueRow(uint16_t index) {
  // index 0 wraps to 65535 and is refused with every other index above 381.
  const uint16_t k = static_cast<uint16_t>(index - 1);
  // Index 381 gives k = 380, the last row; 382 gives 381 and returns null.
  return k < kKibEntryCount ? &g_kibAppFuncs[k] : nullptr;
}

void kibServeParamRow(const ParamDesc* rows, uint16_t rowCount, uint16_t position, const char** direction,
                      int16_t* typeCode, int16_t* scalarTag, int16_t* valueType, int16_t* sqlType, int16_t* spare1,
                      int16_t* size, int32_t* spare2, int32_t* spare3, int32_t* spare4, uint8_t* spareFlag,
                      const char** text) {
  const uint16_t k = static_cast<uint16_t>(position - 1);
  // Position 0 wraps to 65535, which is never below a 16-bit count, so one comparison refuses both
  // ends.
  if (k >= rowCount) {
    *direction = nullptr;
    *typeCode = *scalarTag = *valueType = *sqlType = *spare1 = *size = 0;
    *spare2 = *spare3 = *spare4 = 0;
    *spareFlag = 0;
    *text = nullptr;
    return;
  }
  const ParamDesc& r = rows[k];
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
}

void kibServePropPair(const PropDesc* pairs, uint16_t pairCount, uint16_t position, const char** key,
                      const char** value) {
  const uint16_t k = static_cast<uint16_t>(position - 1);
  if (k >= pairCount) {
    *key = nullptr;
    *value = nullptr;
    return;
  }
  *key = pairs[k].key;
  *value = pairs[k].value;
}

}  // namespace ZFN_KIB

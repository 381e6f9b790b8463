// Catalogue rows and the introspection protocol shared by every plug-in of the
// framework: one AF_Desc row per function, ParamDesc rows per function (its
// tables, scalars and their column rows), PropDesc key/value pairs, and the
// exported functions through which the host reads them and calls a function.
#pragma once

#include <cstdint>

#include "ZFN/ZFNID.h"

// Parameter row type codes.
enum : int16_t {
  ZFN_TYPE_SCALAR = 26,
  ZFN_TYPE_COLUMN = 224,   // explicit column
  ZFN_TYPE_TABLE = 225,    // table parameter
  ZFN_TYPE_PATTERN = 226,  // column-type pattern row
  ZFN_TYPE_DERIVED = 230,  // derived-column row
};
// Value types of explicit columns.
enum : int16_t { ZFN_VT_INT = 1073, ZFN_VT_STRING = 1083, ZFN_VT_DOUBLE = 1100 };
// SQL types of explicit columns and scalars.
enum : int16_t {
  ZFN_SQL_INT = 2003,
  ZFN_SQL_DOUBLE = 2007,
  ZFN_SQL_STRING_2009 = 2009,
  ZFN_SQL_STRING = 2011,
  ZFN_SQL_TEXT = 2026,
};
enum : int16_t { ZFN_SCALAR_TAG = 223 };

// Receives one parameter row: position (from 1), then direction, typeCode,
// scalarTag, valueType, sqlType, spare1, size, spare2, spare3, spare4,
// spareFlag, text. A position outside the rows writes null texts and zeros.
typedef void (*ZFNParamFn)(uint16_t position, const char** direction, int16_t* typeCode, int16_t* scalarTag,
                           int16_t* valueType, int16_t* sqlType, int16_t* spare1, int16_t* size, int32_t* spare2,
                           int32_t* spare3, int32_t* spare4, uint8_t* spareFlag, const char** text);

// Receives one property pair (position from 1); outside the pairs: null, null.
typedef void (*ZFNPropFn)(uint16_t position, const char** key, const char** value);

struct ParamDesc {
  const char* direction;
  int16_t typeCode;
  int16_t scalarTag;
  int16_t valueType;
  int16_t sqlType;
  int16_t spare1;
  int16_t size;
  int32_t spare2;
  int32_t spare3;
  int32_t spare4;
  uint8_t spareFlag;
  const char* text;
};

struct PropDesc {
  const char* key;
  const char* value;
};

struct AF_Desc {
  uint16_t index;
  const char* name;
  uint16_t paramRowCount;
  ZFNParamFn paramFn;
  int32_t hostAttr;
  int32_t signatureKind;
  uint16_t propertyCount;
  ZFNPropFn propFn;
  const char* functionTag;
};

// Exports of every plug-in (plain C names).
typedef int (*ZFNCreateClassFactoryFn)(const ZFNID& clsid, const ZFNID& iid, void** factory);
typedef void (*ZFNIntrospectFn)(uint8_t* clsid16, uint8_t* iid16);
typedef void (*ZFNIntrospectTypeFn)(uint8_t* type);
typedef const char* (*ZFNBuildVersionFn)();
typedef void (*ZFNExecutionCountCallback)(void* area, const char* functionName);
typedef void (*ZFNSetExecutionCountCallbackFn)(ZFNExecutionCountCallback cb);
// IntrospectAppFunc(byIndex, &name, index, &index, &paramRowCount, &paramFn,
// &hostAttr, &signatureKind, &propertyCount, &propFn, &functionTag).
typedef void (*ZFNIntrospectAppFuncFn)(int32_t byIndex, const char** name, uint16_t index, uint16_t* outIndex,
                                       uint16_t* paramRowCount, ZFNParamFn* paramFn, int32_t* hostAttr,
                                       int32_t* signatureKind, uint16_t* propertyCount, ZFNPropFn* propFn,
                                       const char** functionTag);
// <NAME>__Wrapper(area interface pointer, argument cells, count): 0 after a
// normal run, 1 for a wrong argument count; failures leave as exceptions.
// Each cell (void*) points to the host's slot, which holds the argument object.
typedef int (*ZFNWrapperFn)(void* area, void** cells, int32_t count);

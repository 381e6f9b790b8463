// Table cells: one eight-byte word whose meaning its column's type fixes.
// Texts and byte strings are not stored in the cell: it points at a value of
// the session's shared string pool or of the store's raw pool, so equal
// values are one pointer. A STRING or RAW cell that is not null owns one
// reference of its value; whoever holds the cell releases it with destruct().
#pragma once

#include <iosfwd>
#include <utility>

#include "core_common/CoreIdentifier.h"
#include "core_common/CoreSharedRawMgr.h"
#include "core_common/CoreString.h"
#include "core_common/CoreTypes.h"

namespace RM {

using CORE::CoreByte;
using CORE::CoreChar;
using CORE::CoreDouble;
using CORE::CoreInt;
using CORE::CoreSizeType;
using CORE::CoreString;
using CORE::CoreUInt32;

enum FIELD_TYPE : int { INITIAL = -1, BOOL = 0, INT = 1, REAL = 2, STRING = 3, RAW = 4 };

using RawSizePair = std::pair<const CoreByte*, CoreUInt32>;

template <FIELD_TYPE T>
struct RMReturn;
template <>
struct RMReturn<BOOL> {
  using TYPE = bool;
};
template <>
struct RMReturn<INT> {
  using TYPE = CoreInt;
};
template <>
struct RMReturn<REAL> {
  using TYPE = CoreDouble;
};
template <>
struct RMReturn<STRING> {
  using TYPE = const CoreChar*;
};
template <>
struct RMReturn<RAW> {
  using TYPE = RawSizePair;
};

// "BOOL", "INT", "REAL", "STRING", "RAW"; "INITIAL" for every other value.
const wchar_t* fieldTypeName(int type);

union Field {
  CoreDouble d;
  CORE::CoreRefCountedString* s;
  CORE::CoreRefCountedRaw* r;
  CoreInt i;
  bool b;

  Field() : i(0) {}
  explicit Field(bool v) : i(0) { b = v; }
  explicit Field(CoreInt v) : i(v) {}
  explicit Field(CoreDouble v) : d(v) {}
  explicit Field(const CoreChar* text) : i(0) { setRefCountedString(text); }
  Field(const CoreByte* bytes, CoreUInt32 length) : i(0) { allocateRaw(bytes, length); }
  Field(const Field& other, FIELD_TYPE type) : i(0) { setValue(other, type); }

  // Internal: take a reference without releasing the previous value.
  void setRefCountedString(const CoreChar* text);
  void unsetRefCountedString();
  void allocateRaw(const CoreByte* bytes, CoreUInt32 length);
  void deleteRaw();
  void destruct(FIELD_TYPE type);

  void setValue(const Field& other, FIELD_TYPE type);
  void setValue(bool v) { b = v; }
  void setValue(CoreInt v) { i = v; }
  void setValue(CoreDouble v) { d = v; }
  void setValue(const CoreChar* text);
  void setValue(const CoreString& text) { setValue(text.c_str()); }
  void setValue(const CoreByte* bytes, CoreUInt32 length);
  void setValue(const RawSizePair& raw) { setValue(raw.first, raw.second); }
  void setStringByBool(bool v) { setValue(v ? L"X" : L""); }
  void setStringByChar(CoreChar c);

  bool getBool() const { return b; }
  CoreInt getInt() const { return i; }
  CoreDouble getReal() const { return d; }
  const CoreChar* getString() const { return s ? static_cast<const CoreChar*>(*s) : nullptr; }
  const CoreByte* getRaw() const { return r ? r->getData() : nullptr; }
  RawSizePair getRawSizePair() const { return r ? RawSizePair(r->getData(), r->getSize()) : RawSizePair(nullptr, 0); }
  operator bool() const { return b; }
  operator CoreInt() const { return i; }
  operator CoreDouble() const { return d; }
  operator const CoreChar*() const { return getString(); }
  operator const CoreByte*() const { return getRaw(); }
  operator RawSizePair() const { return getRawSizePair(); }

  CoreSizeType getByteSize(FIELD_TYPE type) const;
  bool getStringAsBool() const;
  CoreChar getStringAsChar() const;
  CORE::CoreIdentifier getStringAsIdentifier() const;
  void getRawAsHexString(CoreChar* buffer, CoreSizeType capacity) const;

  bool lessBool(const Field& o) const { return !b && o.b; }
  bool lessInt(const Field& o) const { return i < o.i; }
  bool lessReal(const Field& o) const { return d < o.d; }
  bool lessString(const Field& o) const;
  bool lessRaw(const Field& o) const;
  bool greaterBool(const Field& o) const { return o.lessBool(*this); }
  bool greaterInt(const Field& o) const { return o.lessInt(*this); }
  bool greaterReal(const Field& o) const { return o.lessReal(*this); }
  bool greaterString(const Field& o) const { return o.lessString(*this); }
  bool greaterRaw(const Field& o) const { return o.lessRaw(*this); }

  void output(std::wostream& os, int type) const;
};
static_assert(sizeof(Field) == 8, "a cell is one word");

using FieldCompareFunction = bool (Field::*)(const Field&) const;
FieldCompareFunction getLessFunction(int type);
FieldCompareFunction getGreaterFunction(int type);

CORE::CoreSharingInfo GetSharedStringInfo();
CORE::CoreSharingInfo GetSharedRawInfo();
void DumpSharedStrings();

std::wostream& operator<<(std::wostream& os, const RawSizePair& raw);

}  // namespace RM

/*
 * Implements the eight-byte cell: taking, sharing and releasing pooled texts and byte strings, and
 * converting, comparing and printing values. A cell does not know its own type, so the caller
 * passes the column's type wherever the meaning of the word matters. Ownership runs through
 * reference counts in the two pools, and the public setters take the new reference before they
 * release the old one.
 */
#include "vedivodo/rm_field.h"

#include <climits>
#include <cwchar>
#include <ostream>

#include "core_common/CoreMsgLevel.h"
#include "vedivodo/rm_column.h"
#include "vedivodo/rm_messages.h"
#include "vedivodo/rm_vedivodo.h"

namespace RM {

namespace {
CORE::CoreSharedStringMgrWithMutexSessionSingleton& strings() { return VedivodO::current().getStringRefCounterMap(); }
// A raw value must go back to the pool it came from, so the store that was current when a cell was
// filled has to be current when it is released.
CORE::CoreSharedRawMgr& raws() { return VedivodO::current().getRawRefCounterMap(); }
}  // namespace

const wchar_t* fieldTypeName(int type) {
  switch (type) {
    case BOOL:
      return L"BOOL";
    case INT:
      return L"INT";
    case REAL:
      return L"REAL";
    case STRING:
      return L"STRING";
    case RAW:
      return L"RAW";
    default:
      return L"INITIAL";
  }
}

// Overwrites s without releasing what it held; a cell that already owns a text must go through
// setValue. Null text gives a null cell, which differs from an empty text.
void Field::setRefCountedString(const CoreChar* text) {
  if (!text) {
    s = nullptr;
    return;
  }
  auto& pool = strings();
  const CoreSizeType length = std::wcslen(text);
  if (length > pool.MAX_PLAIN_LENGTH)
    RMMessage(CORE::MSGMGR_WARN_LEVEL) << L"<RM> text of " << length << L" characters cut to " << pool.MAX_PLAIN_LENGTH
                                       << L" characters";
  s = reinterpret_cast<CORE::CoreRefCountedString*>(pool.incForNewRefCountedString(text));
}

void Field::unsetRefCountedString() {
  if (!s) return;
  strings().decOrDeleteRefCountedString(reinterpret_cast<CoreChar*>(s));
  s = nullptr;
}

void Field::allocateRaw(const CoreByte* bytes, CoreUInt32 length) {
  // A null pointer leaves r as it is, whatever the length. A non-null pointer with length 0 still
  // takes a value from the pool, so empty and null stay distinct.
  if (bytes) r = &raws().incForNewRefCountedRaw(bytes, length);
}

void Field::deleteRaw() {
  if (!r) return;
  raws().decOrDeleteRefCountedRaw(*r);
  r = nullptr;
}

// The union cannot tell which member is active, so the holder must call this with the column's
// type. Types other than STRING and RAW own nothing.
void Field::destruct(FIELD_TYPE type) {
  if (type == STRING)
    unsetRefCountedString();
  else if (type == RAW)
    deleteRaw();
}

void Field::setValue(const Field& other, FIELD_TYPE type) {
  if (type == BOOL) {
    b = other.b;
  } else if (type == STRING) {
    CORE::CoreRefCountedString* taken = other.s;
    // Take first, release second: when a cell with the only reference is assigned to itself,
    // releasing first would drop the count to 0 and delete the text about to be stored.
    if (taken) strings().incRefCountedString(reinterpret_cast<CoreChar*>(taken));
    unsetRefCountedString();
    s = taken;
  } else if (type == RAW) {
    CORE::CoreRefCountedRaw* taken = other.r;
    if (taken) {
      CORE::CoreRefCounted::CounterType& c = taken->getCounter();
      // The counter stops at UINT_MAX; wrapping to 0 would make a value in use look unreferenced.
      if (c < UINT_MAX) ++c;
    }
    deleteRaw();
    r = taken;
  } else {
    i = other.i;
  }
}

void Field::setValue(const CoreChar* text) {
  // Building the value in a temporary cell lets text point into this cell's own string. The union
  // releases nothing when fresh goes out of scope, so its reference passes to s.
  Field fresh;
  fresh.setRefCountedString(text);
  unsetRefCountedString();
  s = fresh.s;
}

void Field::setValue(const CoreByte* bytes, CoreUInt32 length) {
  Field fresh;
  fresh.allocateRaw(bytes, length);
  deleteRaw();
  r = fresh.r;
}

void Field::setStringByChar(CoreChar c) {
  const CoreChar text[2] = {c, 0};
  setValue(text);
}

CoreSizeType Field::getByteSize(FIELD_TYPE type) const {
  switch (type) {
    case BOOL:
      return 1;
    case INT:
    case REAL:
      return 8;
    case STRING:
      return s ? std::wcslen(getString()) : 0;
    case RAW:
      return r ? r->getSize() : 0;
    default:
      return 0;
  }
}

bool Field::getStringAsBool() const {
  const CoreChar* t = getString();
  return t && (t[0] == L'X' || t[0] == L'x') && t[1] == 0;
}

CoreChar Field::getStringAsChar() const {
  const CoreChar* t = getString();
  return t && t[0] && !t[1] ? t[0] : 0;
}

CORE::CoreIdentifier Field::getStringAsIdentifier() const {
  return CORE::CoreIdentifier(getString(), CORE::CoreIdentifierFromVedivodoKey());
}

void Field::getRawAsHexString(CoreChar* buffer, CoreSizeType capacity) const {
  // Two digits per byte plus the terminator: 16 bytes need a capacity of 33. With less, or for a
  // null cell, the buffer is left untouched.
  if (!r || capacity < 2 * CoreSizeType(r->getSize()) + 1) return;
  static const wchar_t digits[] = L"0123456789ABCDEF";
  const CoreByte* data = r->getData();
  for (CoreUInt32 k = 0; k < r->getSize(); ++k) {
    buffer[2 * k] = digits[data[k] >> 4];
    buffer[2 * k + 1] = digits[data[k] & 15];
  }
  buffer[2 * CoreSizeType(r->getSize())] = 0;
}

bool Field::lessString(const Field& o) const {
  // Null sorts before every value. Testing o first makes two nulls compare false in both
  // directions, as a strict ordering needs.
  if (!o.s) return false;
  if (!s) return true;
  return *s < *o.s;
}

bool Field::lessRaw(const Field& o) const {
  if (!o.r) return false;
  if (!r) return true;
  return *r < *o.r;
}

void Field::output(std::wostream& os, int type) const {
  switch (type) {
    case BOOL:
      os << b;
      break;
    case INT:
      os << i;
      break;
    case REAL:
      os << d;
      break;
    case STRING:
      if (s)
        os << getString();
      else
        os << L"<nullptr>";
      break;
    case RAW:
      if (r)
        CORE::output(os, r->getData(), r->getSize());
      else
        os << L"<nullptr>";
      break;
    case INITIAL:
      os << L"<initial>";
      break;
    default:
      os << L"<ILLEGAL TYPE>" << type;
  }
}

// INITIAL and unknown types have no order and give null, so test the result before calling through
// it.
FieldCompareFunction getLessFunction(int type) {
  switch (type) {
    case BOOL:
      return &Field::lessBool;
    case INT:
      return &Field::lessInt;
    case REAL:
      return &Field::lessReal;
    case STRING:
      return &Field::lessString;
    case RAW:
      return &Field::lessRaw;
    default:
      return nullptr;
  }
}

FieldCompareFunction getGreaterFunction(int type) {
  switch (type) {
    case BOOL:
      return &Field::greaterBool;
    case INT:
      return &Field::greaterInt;
    case REAL:
      return &Field::greaterReal;
    case STRING:
      return &Field::greaterString;
    case RAW:
      return &Field::greaterRaw;
    default:
      return nullptr;
  }
}

CORE::CoreSharingInfo GetSharedStringInfo() { return strings().getSharingInfo(); }
CORE::CoreSharingInfo GetSharedRawInfo() { return raws().getSharingInfo(); }
void DumpSharedStrings() { strings().dumpAllStrings(CORE::MSGMGR_DEBUG_LEVEL); }

std::wostream& operator<<(std::wostream& os, const RawSizePair& raw) {
  CORE::output(os, raw.first, raw.second);
  return os;
}

std::wostream& operator<<(std::wostream& os, const Column& column) {
  return os << column.getName() << L" <" << column.getTypeAsString() << L"> ";
}

}  // namespace RM

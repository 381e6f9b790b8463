// Number converters: integers and doubles to text in the caller's wide buffer
// (size in characters, terminator included), text to numbers, a cache of
// integer texts, packed decimals (BCD) and rounding into an integer range.
// A missing or too small buffer is a fatal message (throws L"MSGMGR_FATAL"),
// except CDtoaNoZeros, which reports at error level and returns null.
#pragma once

#include "core_common/CoreInt128.h"
#include "core_common/CoreString.h"

namespace CORE {

CoreChar* CItoa(CoreInt64 value, CoreChar* pcStr, CoreSizeType strSize, CoreUInt32 nMinChars = 1);
CoreChar* CDtoaNoZeros(double dValue, CoreChar* pcStr, CoreSizeType strSize, CoreUInt nDigits);
CoreSizeType getStrSizeOfCDtoaNoZeros(double dValue, CoreUInt nDigits);
CoreChar* CDtoa(double dValue, CoreChar* pcStr, CoreSizeType strSize, CoreUInt nDecimals);
CoreChar* CI128toa(const CoreInt128& value, CoreChar* pcStr, CoreSizeType strSize);

CoreInt64 atoCI64(const CoreChar* pcStr);
CoreInt atoCI(const CoreChar* pcStr);
CoreInt128 atoCI128(const CoreChar* pcStr);
double atoCD(const CoreChar* pcStr);
// Values of hexadecimal digits by character code: "0"-"9" 0-9, "A"-"F" and
// "a"-"f" 10-15, every other code 0 (index with codes below 256 only).
extern const int hexchar2int[256];

// A text handed out by CItoaConverter: size 0 means the converter owns it;
// otherwise the handle owns a buffer of size characters.
class CharPtrHandle {
public:
  CharPtrHandle(const CoreChar* p, CoreSizeType size) : pc(p), size(size) {}
  CharPtrHandle(const CharPtrHandle&) = delete;
  CharPtrHandle& operator=(const CharPtrHandle&) = delete;
  CharPtrHandle(CharPtrHandle&& o) noexcept : pc(o.pc), size(o.size) { o.size = 0; }
  ~CharPtrHandle();
  const CoreChar* pc;
  CoreSizeType size;
};

class CItoaConverter {
public:
  static constexpr CoreSizeType m_bufferSizeForConversions = 24;
  CItoaConverter() = default;
  ~CItoaConverter();
  CItoaConverter(const CItoaConverter&) = delete;
  CItoaConverter& operator=(const CItoaConverter&) = delete;
  CharPtrHandle getString(CoreInt64 value) const;
  void setDynamicIntStringArraySize(CoreSizeType size);

private:
  void releaseTable();
  const CoreInt64 m_nFixedIntStringMax = 127;
  CoreInt64 m_nDynamicIntStringArraySize = 0;
  CoreChar** m_pDynamicIntStringArray = nullptr;
};

void CoreIntToBcd(CoreInt val, CoreByte* bcdBuffer, CoreSizeType bufferLength);
CoreInt CoreBcdToInt(const CoreByte* bcd, CoreSizeType bcdLen);
bool CoreBcdIsUndefined(const CoreByte* bcd, CoreSizeType len);
CoreInt roundCoreDoubleToCoreInt(double fValue, CoreInt nMinValue, CoreInt nMaxValue);

}  // namespace CORE

// Number converters.
#include "core_common/CoreConverter.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <sstream>

#include "core_common/CoreAssert.h"
#include "core_common/CoreRuntimeHooks.h"

namespace CORE {

namespace {

constexpr const char* kUnit = "core_common/core_converter";

void fatal(unsigned long line, const std::wstring& text) {
  coreWriteMessage(MSGMGR_FATAL_LEVEL, kUnit, line, text.c_str());
}

// gcvt text with the trailing point and the point before the exponent removed.
std::string noZerosNarrow(double v, CoreUInt nDigits) {
  if (std::isnan(v)) return "nan(ind)";
  if (std::isinf(v)) return "inf";
  char buf[512];
  char* res = gcvt(v, static_cast<int>(nDigits), buf);
  if (res != buf) _corerelassert(L"pRes == pBuf", CORE_WIDEN(__FILE__), __LINE__, true);
  std::string s(buf);
  const auto dot = s.find('.');
  if (dot != std::string::npos) {
    if (dot + 1 == s.size())
      s.erase(dot, 1);
    else if (s[dot + 1] == 'e')
      s.erase(dot, 1);
  }
  return s;
}

const CoreChar* const kFixed[128] = {
    L"0",   L"1",   L"2",   L"3",   L"4",   L"5",   L"6",   L"7",   L"8",   L"9",   L"10",  L"11",  L"12",
    L"13",  L"14",  L"15",  L"16",  L"17",  L"18",  L"19",  L"20",  L"21",  L"22",  L"23",  L"24",  L"25",
    L"26",  L"27",  L"28",  L"29",  L"30",  L"31",  L"32",  L"33",  L"34",  L"35",  L"36",  L"37",  L"38",
    L"39",  L"40",  L"41",  L"42",  L"43",  L"44",  L"45",  L"46",  L"47",  L"48",  L"49",  L"50",  L"51",
    L"52",  L"53",  L"54",  L"55",  L"56",  L"57",  L"58",  L"59",  L"60",  L"61",  L"62",  L"63",  L"64",
    L"65",  L"66",  L"67",  L"68",  L"69",  L"70",  L"71",  L"72",  L"73",  L"74",  L"75",  L"76",  L"77",
    L"78",  L"79",  L"80",  L"81",  L"82",  L"83",  L"84",  L"85",  L"86",  L"87",  L"88",  L"89",  L"90",
    L"91",  L"92",  L"93",  L"94",  L"95",  L"96",  L"97",  L"98",  L"99",  L"100", L"101", L"102", L"103",
    L"104", L"105", L"106", L"107", L"108", L"109", L"110", L"111", L"112", L"113", L"114", L"115", L"116",
    L"117", L"118", L"119", L"120", L"121", L"122", L"123", L"124", L"125", L"126", L"127"};

}  // namespace

CoreChar* CItoa(CoreInt64 value, CoreChar* pcStr, CoreSizeType strSize, CoreUInt32 nMinChars) {
  if (!pcStr) fatal(__LINE__, L"CItoa: no buffer passed!");
  if (strSize == 0) fatal(__LINE__, L"CItoa: passed buffer has size 0!");
  CoreChar digits[24];
  int n = 0;
  CoreUInt64 mag = value < 0 ? CoreUInt64(0) - static_cast<CoreUInt64>(value) : static_cast<CoreUInt64>(value);
  do {
    digits[n++] = static_cast<CoreChar>(L'0' + mag % 10);
    mag /= 10;
  } while (mag);
  const CoreSizeType zeroPads = nMinChars > CoreUInt32(n) ? nMinChars - n : 0;
  const CoreSizeType required = n + zeroPads + (value < 0 ? 1 : 0) + 1;
  if (strSize < required) {
    std::wostringstream os;
    os << L"Buffer overflow in CItoa! buffer size required: " << required << L", provided: " << strSize;
    fatal(__LINE__, os.str());
  }
  CoreChar* p = pcStr;
  if (value < 0) *p++ = L'-';
  for (CoreSizeType i = 0; i < zeroPads; ++i) *p++ = L'0';
  while (n) *p++ = digits[--n];
  *p = 0;
  return pcStr;
}

CoreChar* CDtoaNoZeros(double dValue, CoreChar* pcStr, CoreSizeType strSize, CoreUInt nDigits) {
  if (!pcStr) fatal(__LINE__, L"No buffer for string conversion by CDtoaNoZeros");
  const std::string narrow = noZerosNarrow(dValue, nDigits);
  const CoreString wide = coreCharWiden(narrow.c_str());
  const CoreSizeType required = wide.size() + 1;
  if (strSize < required) {
    std::wostringstream os;
    os << L"Buffer overflow in string conversion by CDtoaNoZeros: buffer size required=" << required << L" provided="
       << strSize;
    coreWriteMessage(MSGMGR_ERROR_LEVEL, kUnit, __LINE__, os.str().c_str());
    return nullptr;
  }
  std::wcsncpy(pcStr, wide.c_str(), strSize);
  return pcStr;
}

CoreSizeType getStrSizeOfCDtoaNoZeros(double dValue, CoreUInt nDigits) {
  if (dValue == 0.0) return 1;
  return noZerosNarrow(dValue, nDigits).size();
}

CoreChar* CDtoa(double dValue, CoreChar* pcStr, CoreSizeType strSize, CoreUInt nDecimals) {
  if (!pcStr) fatal(__LINE__, L"No buffer for string conversion by CDtoa");
  if (nDecimals > 20) fatal(__LINE__, L"Unsupported number of decimals required");
  char buf[512];
  int decpt = 0, sign = 0;
  if (fcvt_r(dValue, static_cast<int>(nDecimals), &decpt, &sign, buf, sizeof buf) != 0) {
    std::wostringstream os;
    os << L"fcvt_r/s failed for " << dValue << L" to string of size " << strSize << L"with " << nDecimals
       << L" decimals";
    fatal(__LINE__, os.str());
  }
  const CoreString digits = coreCharWiden(buf);
  const CoreInt nd = static_cast<CoreInt>(nDecimals);
  const CoreSizeType required = (sign ? 1 : 0) + static_cast<CoreSizeType>(decpt > 1 ? decpt : 1) + 1 + nDecimals + 1;
  if (strSize < required) {
    std::wostringstream os;
    os << L"Buffer overflow in string conversion by CDtoa: buffer size required=" << required << L" provided="
       << strSize;
    fatal(__LINE__, os.str());
  }
  CoreString out;
  if (sign) out += L'-';
  if (decpt <= -nd) {
    out += L"0.";
    out.append(nDecimals, L'0');
  } else if (decpt <= 0) {
    out += L"0.";
    out.append(static_cast<CoreSizeType>(-decpt), L'0');
    out += digits;
  } else {
    out += digits.substr(0, static_cast<CoreSizeType>(decpt));
    out += L'.';
    if (digits.size() > static_cast<CoreSizeType>(decpt))
      out += digits.substr(static_cast<CoreSizeType>(decpt), nDecimals);
  }
  std::wmemcpy(pcStr, out.c_str(), out.size() + 1);
  return pcStr;
}

CoreChar* CI128toa(const CoreInt128& value, CoreChar* pcStr, CoreSizeType strSize) {
  if (!pcStr) fatal(__LINE__, L"CI128toa: no buffer passed!");
  if (strSize == 0) fatal(__LINE__, L"CI128toa: passed buffer has size 0!");
  pcStr[0] = 0;
  if (value == COREINT128_UNDEFINED) {
    if (strSize <= 40) {
      std::wostringstream os;
      os << L"Buffer overflow in CI128toa! buffer size required: " << 41 << L", provided: " << strSize;
      fatal(__LINE__, os.str());
    }
    std::wcscpy(pcStr, L"-170141183460469231731687303715884105728");
    return pcStr;
  }
  const bool neg = value.isNegative();
  CoreInt128 v = neg ? -value : value;
  CoreChar digits[64];
  int n = 0;
  do {
    CoreInt64 rest = 0;
    v.divide(10, rest);
    digits[n++] = static_cast<CoreChar>(L'0' + rest);
  } while (v != CoreInt128(CoreInt64(0)));
  const CoreSizeType required = (neg ? 1 : 0) + n + 1;
  if (strSize < required) {
    std::wostringstream os;
    os << L"Buffer overflow in CI128toa! buffer size required: " << required << L", provided: " << strSize;
    fatal(__LINE__, os.str());
  }
  CoreChar* p = pcStr;
  if (neg) *p++ = L'-';
  while (n) *p++ = digits[--n];
  *p = 0;
  return pcStr;
}

CoreInt64 atoCI64(const CoreChar* pcStr) { return pcStr ? std::wcstoll(pcStr, nullptr, 10) : 0; }
CoreInt atoCI(const CoreChar* pcStr) { return atoCI64(pcStr); }
double atoCD(const CoreChar* pcStr) { return pcStr ? std::wcstod(pcStr, nullptr) : 0.0; }

CoreInt128 atoCI128(const CoreChar* pcStr) {
  CoreInt128 total;
  if (!pcStr) return total;
  const CoreChar* p = pcStr;
  while (*p >= 0 && *p < 256 && std::isspace(static_cast<unsigned char>(*p))) ++p;
  bool neg = false;
  if (*p == L'+' || *p == L'-') neg = *p++ == L'-';
  while (*p >= L'0' && *p <= L'9') {
    total *= CoreInt64(10);
    total += CoreInt128(CoreInt64(*p - L'0'));
    ++p;
  }
  return neg ? -total : total;
}

// ------------------------------------------------------------------ integer text cache

CharPtrHandle::~CharPtrHandle() {
  if (size) CoreMemoryManager::release(const_cast<CoreChar*>(pc), size * sizeof(CoreChar));
}

CItoaConverter::~CItoaConverter() { releaseTable(); }

CharPtrHandle CItoaConverter::getString(CoreInt64 value) const {
  if (value >= 0 && value <= m_nFixedIntStringMax) return CharPtrHandle(kFixed[value], 0);
  if (value > m_nFixedIntStringMax && value - 128 < m_nDynamicIntStringArraySize)
    return CharPtrHandle(m_pDynamicIntStringArray[value - 128], 0);
  CoreChar* buf =
      static_cast<CoreChar*>(CoreMemoryManager::get().occupy(m_bufferSizeForConversions * sizeof(CoreChar)));
  CItoa(value, buf, m_bufferSizeForConversions, 1);
  return CharPtrHandle(buf, m_bufferSizeForConversions);
}

void CItoaConverter::releaseTable() {
  CoreMemoryManager* mm = &CoreMemoryManager::get();
  for (CoreInt64 i = 0; i < m_nDynamicIntStringArraySize; ++i)
    mm->freeMem(m_pDynamicIntStringArray[i], (std::wcslen(m_pDynamicIntStringArray[i]) + 1) * sizeof(CoreChar));
  if (m_pDynamicIntStringArray)
    mm->freeMem(m_pDynamicIntStringArray, static_cast<CoreSizeType>(m_nDynamicIntStringArraySize) * sizeof(CoreChar*));
  m_pDynamicIntStringArray = nullptr;
  m_nDynamicIntStringArraySize = 0;
}

void CItoaConverter::setDynamicIntStringArraySize(CoreSizeType size) {
  if (static_cast<CoreSizeType>(m_nDynamicIntStringArraySize) >= size) return;
  releaseTable();
  CoreMemoryManager* mm = &CoreMemoryManager::get();
  m_pDynamicIntStringArray = static_cast<CoreChar**>(mm->occupy(size * sizeof(CoreChar*)));
  for (CoreSizeType i = 0; i < size; ++i) {
    CoreChar tmp[24];
    CItoa(static_cast<CoreInt64>(128 + i), tmp, 24, 1);
    const CoreSizeType len = std::wcslen(tmp) + 1;
    m_pDynamicIntStringArray[i] = static_cast<CoreChar*>(mm->occupy(len * sizeof(CoreChar)));
    std::wmemcpy(m_pDynamicIntStringArray[i], tmp, len);
    m_nDynamicIntStringArraySize = static_cast<CoreInt64>(i + 1);
  }
}

// ------------------------------------------------------------------ packed decimals

namespace {
constexpr CoreInt kUndef = COREINT_UNDEFINED;
CoreInt bcd2int(CoreByte b) {
  const int hi = b >> 4, lo = b & 0xF;
  if (hi <= 9 && lo <= 9) return hi * 10 + lo;
  if (hi <= 9 && (lo == 0xC || lo == 0xD)) return hi;
  return kUndef;
}
}  // namespace

void CoreIntToBcd(CoreInt val, CoreByte* bcdBuffer, CoreSizeType bufferLength) {
  if (!bcdBuffer || bufferLength == 0) return;
  if (val == 0) {
    std::memset(bcdBuffer, 0, bufferLength);
    return;
  }
  if (val == kUndef) {  // no positive magnitude: written as undefined
    std::memset(bcdBuffer, 0xFF, bufferLength);
    return;
  }
  const bool neg = val < 0;
  CoreUInt64 mag = neg ? CoreUInt64(-val) : CoreUInt64(val);
  CoreSizeType i = bufferLength - 1;
  bcdBuffer[i] = static_cast<CoreByte>(((mag % 10) << 4) | (neg ? 0xD : 0xC));
  mag /= 10;
  while (mag) {
    if (i == 0) {
      std::memset(bcdBuffer, 0xFF, bufferLength);
      return;
    }
    --i;
    const CoreUInt64 two = mag % 100;
    bcdBuffer[i] = static_cast<CoreByte>(((two / 10) << 4) | (two % 10));
    mag /= 100;
  }
  while (i > 0) bcdBuffer[--i] = 0;
}

CoreInt CoreBcdToInt(const CoreByte* bcd, CoreSizeType bcdLen) {
  if (!bcd || bcdLen < 1 || bcdLen > 10) return kUndef;
  CoreInt v = 0;
  for (CoreSizeType i = 0; i + 1 < bcdLen; ++i) {
    if (bcd[i] > 0x99) return kUndef;
    const CoreInt t = bcd2int(bcd[i]);
    if (t == kUndef) return kUndef;
    v = v * 100 + t;
  }
  const CoreByte last = bcd[bcdLen - 1];
  if (last > 0x9D) return kUndef;
  const CoreInt t = bcd2int(last);
  if (t == kUndef) return kUndef;
  if (v > 922337203685477580LL) return kUndef;
  if (v == 922337203685477580LL && t > 7) return kUndef;
  const CoreInt r = v * 10 + t;
  return (last & 0xF) == 0xD ? -r : r;
}

bool CoreBcdIsUndefined(const CoreByte* bcd, CoreSizeType len) { return bcd && len && bcd[0] == 0xFF; }

CoreInt roundCoreDoubleToCoreInt(double fValue, CoreInt nMinValue, CoreInt nMaxValue) {
  if (std::isnan(fValue)) return nMinValue;
  const double r = std::floor(fValue + 0.5);
  if (r > static_cast<double>(nMaxValue)) return nMaxValue;
  if (r < static_cast<double>(nMinValue)) return nMinValue;
  return static_cast<CoreInt>(r);
}

const int hexchar2int[256] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0, 0,
                              0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  1,  2, 3,
                              4, 5, 6, 7, 8, 9, 0, 0, 0, 0, 0, 0, 0, 10, 11, 12, 13, 14, 15, 0,  0,  0,  0,  0,  0, 0,
                              0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  0,  0,  0,  0,  0,  10, 11, 12, 13, 14, 15};

}  // namespace CORE

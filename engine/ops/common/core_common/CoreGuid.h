// 16-byte GUIDs in the engine's byte layout, their 32-character hexadecimal
// and 22-character radix-64 texts, and the radix-64 encoder and decoder
// (alphabet 0-9 A-Z a-z { }, pad "=").
#pragma once

#include <iosfwd>

#include "core_common/CoreIdentifier.h"
#include "core_common/CoreString.h"

namespace CORE {

inline constexpr const CoreChar* nullGUID16 = L"00000000000000000000000000000000";
inline constexpr const CoreChar* nullGUID22 = L"0000000000000000000000";

class CoreGuid16 {
public:
  CoreGuid16() = default;
  explicit CoreGuid16(const CoreByte* bytes);
  // Bytes from 32 hexadecimal characters (non-digits count 0; a missing or
  // shorter text is a release assertion and leaves the GUID all zero).
  void init(const CoreChar* pc);
  operator CoreString() const;
  bool operator==(const CoreGuid16& o) const;
  bool operator!=(const CoreGuid16& o) const { return !(*this == o); }
  bool operator<(const CoreGuid16& o) const;
  CoreString getGuid22() const;
  const CoreByte* bytes() const { return m_guid; }

  CoreByte m_guid[16] = {};
};

std::wostream& operator<<(std::wostream& os, const CoreGuid16& g);
std::wistream& operator>>(std::wistream& is, CoreGuid16& g);

const CoreChar* byte2hexString(const CoreByte& b);
bool createOSGuid(CoreByte* uuid1, CoreSizeType sizeOfUuid1);
void order_bytes(CoreByte* uuid2, CoreByte* uuid1);
CoreGuid16 createGuid16();
CoreIdentifier createGuid22();
CoreString guid16ToGuid22(const CoreGuid16& guid);
CoreGuid16 guid22toGuid16(const CoreChar* text);
CoreString Base64Encode(const CoreByte* in, CoreSizeType len);
void Base64Decode(const CoreString& in, CoreByte* outBuf, CoreSizeType outLen);

}  // namespace CORE

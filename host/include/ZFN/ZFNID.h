// ZFNID: the framework's 16-byte identifier in GUID layout (32-bit word, two
// 16-bit words, 8 bytes; words little-endian in memory). Only equality of all
// 16 bytes is ever interpreted.
#pragma once

#include <cstdint>
#include <cstring>

struct ZFNID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];

  bool operator==(const ZFNID& o) const { return std::memcmp(this, &o, sizeof(ZFNID)) == 0; }
  bool operator!=(const ZFNID& o) const { return !(*this == o); }
};
static_assert(sizeof(ZFNID) == 16, "ZFNID must be 16 bytes");

// The framework's class-factory interface id {00000001-0000-0000-C000-000000000046}.
inline constexpr ZFNID ZFNClassFactory_IID = {
    0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

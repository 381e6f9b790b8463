/*
 * Makes time-based GUIDs and converts them between 16 bytes, 32 hexadecimal characters and 22
 * radix-64 characters. createGuid16 fetches a system UUID through createOSGuid and normally has
 * order_bytes rearrange it; createGuid22 encodes that result through guid16ToGuid22 and
 * Base64Encode, and guid22toGuid16 leads back through Base64Decode. Both hexadecimal directions
 * read one table built at compile time, so no setup is needed before the first call.
 */
#include "core_common/CoreGuid.h"

#include <uuid/uuid.h>

#include <cstring>
#include <cwchar>
#include <istream>
#include <ostream>
#include <string>

#include "core_common/CoreAssert.h"

namespace CORE {

namespace {

struct HexTables {
  CoreChar text[256][3];
  unsigned value[256];
  constexpr HexTables() : text(), value() {
    const char* d = "0123456789ABCDEF";
    for (int b = 0; b < 256; ++b) {
      text[b][0] = d[b >> 4];
      text[b][1] = d[b & 15];
      text[b][2] = 0;
      value[b] = 0;
    }
    for (int c = '0'; c <= '9'; ++c) value[c] = unsigned(c - '0');
    for (int c = 'A'; c <= 'F'; ++c) value[c] = unsigned(c - 'A' + 10);
    for (int c = 'a'; c <= 'f'; ++c) value[c] = unsigned(c - 'a' + 10);
  }
};
constexpr HexTables kHex;

// The position of a character is its value, so this order and the ranges in b64Value must change
// together.
constexpr char kB64[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz{}";

unsigned hexValue(CoreChar c) { return (c >= 0 && c < 256) ? kHex.value[c] : 0; }

// The result 255 lies outside the digit range 0 to 63 and marks the pad or a foreign character.
unsigned b64Value(CoreChar c) {
  if (c >= L'0' && c <= L'9') return unsigned(c - L'0');
  if (c >= L'A' && c <= L'Z') return unsigned(c - L'A' + 10);
  if (c >= L'a' && c <= L'z') return unsigned(c - L'a' + 36);
  if (c == L'{') return 62;
  if (c == L'}') return 63;
  return 255;
}

}  // namespace

CoreGuid16::CoreGuid16(const CoreByte* bytes) { std::memcpy(m_guid, bytes, 16); }

// Looks at no more than 40 characters, so a long text is not measured to its end; anything after
// the 32nd is ignored. The pair "1F" gives 16 * 1 + 15 = 31.
void CoreGuid16::init(const CoreChar* pc) {
  if (!pc || ::wcsnlen(pc, 40) < 32) {
    _corerelassert(L"pc && CoreStrNLen(pc, 40)>=32", L"core_common/core_types", 299, true);
    std::memset(m_guid, 0, 16);
    return;
  }
  for (int i = 0; i < 16; ++i) m_guid[i] = static_cast<CoreByte>(16 * hexValue(pc[2 * i]) + hexValue(pc[2 * i + 1]));
}

CoreGuid16::operator CoreString() const {
  CoreString s;
  s.reserve(32);
  for (CoreByte b : m_guid) s.append(kHex.text[b], 2);
  return s;
}

bool CoreGuid16::operator==(const CoreGuid16& o) const { return std::memcmp(m_guid, o.m_guid, 16) == 0; }
bool CoreGuid16::operator<(const CoreGuid16& o) const { return std::memcmp(m_guid, o.m_guid, 16) < 0; }
CoreString CoreGuid16::getGuid22() const { return guid16ToGuid22(*this); }

std::wostream& operator<<(std::wostream& os, const CoreGuid16& g) {
  for (CoreByte b : g.m_guid) os << kHex.text[b];
  return os;
}

std::wistream& operator>>(std::wistream& is, CoreGuid16& g) {
  std::wstring word;
  is >> word;
  g.init(word.c_str());
  return is;
}

// The pointer leads into the constant table, so it stays valid and must not be freed.
const CoreChar* byte2hexString(const CoreByte& b) { return kHex.text[b]; }

bool createOSGuid(CoreByte* uuid1, CoreSizeType sizeOfUuid1) {
  uuid_t u;
  uuid_generate_time(u);
  std::memcpy(uuid1, u, sizeOfUuid1 < 16 ? sizeOfUuid1 : 16);
  return true;
}

// Moves the node bytes to the front and spreads the time fields over bytes 6 to 14. The version
// and the two variant bits are dropped, being the same in each UUID let through by createGuid16;
// bit 0x20 of u[8] survives as the choice between 0xE0 and 0xD0. The buffers must not overlap,
// because u[0] is read after uuid2[0] is written.
void order_bytes(CoreByte* uuid2, CoreByte* u) {
  for (int i = 0; i < 6; ++i) uuid2[i] = u[10 + i];
  uuid2[6] = CoreByte((u[6] << 4) | (u[7] >> 4));
  uuid2[7] = CoreByte(((u[8] & 0x20) ? 0xE0 : 0xD0) | (u[7] & 0x0F));
  uuid2[8] = CoreByte(0x80 | (u[4] >> 2));
  uuid2[9] = CoreByte(0x80 | ((u[4] & 0x03) << 5) | (u[5] >> 3));
  uuid2[10] = CoreByte(((u[5] & 0x07) << 5) | (u[0] >> 3));
  uuid2[11] = CoreByte(((u[0] & 0x07) << 5) | (u[1] >> 3));
  uuid2[12] = CoreByte(((u[1] & 0x07) << 5) | (u[2] >> 3));
  uuid2[13] = CoreByte(((u[2] & 0x07) << 5) | (u[3] >> 3));
  uuid2[14] = CoreByte(((u[3] & 0x07) << 5) | (u[8] & 0x1F));
  uuid2[15] = u[9];
}

CoreGuid16 createGuid16() {
  CoreByte u[16] = {};
  const bool ok = createOSGuid(u, 16);
  CoreGuid16 g;
  // order_bytes fits only a version 1 UUID of the standard variant; others are copied unchanged,
  // as dropping their bits would lose information.
  if (ok && (u[8] & 0xC0) == 0x80 && (u[6] & 0xF0) == 0x10)
    order_bytes(g.m_guid, u);
  else
    std::memcpy(g.m_guid, u, 16);
  return g;
}

CoreIdentifier createGuid22() { return CoreIdentifier(guid16ToGuid22(createGuid16())); }

CoreString guid16ToGuid22(const CoreGuid16& guid) {
  if (static_cast<CoreString>(guid) == nullGUID16) return CoreString(nullGUID22);
  // 16 bytes encode to 24 characters, of which the last two are padding, so 22 hold everything.
  return Base64Encode(guid.m_guid, 16).substr(0, 22);
}

CoreGuid16 guid22toGuid16(const CoreChar* text) {
  CoreGuid16 g;
  g.init(nullGUID16);
  if (!text || std::wcsncmp(text, nullGUID22, 22) != 0) Base64Decode(CoreString(text ? text : L""), g.m_guid, 16);
  return g;
}

CoreString Base64Encode(const CoreByte* in, CoreSizeType len) {
  std::string out;
  out.reserve((len + 2) / 3 * 4);
  CoreSizeType i = 0;
  for (; i + 3 <= len; i += 3) {
    const unsigned b0 = in[i], b1 = in[i + 1], b2 = in[i + 2];
    out += kB64[b0 >> 2];
    out += kB64[((b0 & 3) << 4) | (b1 >> 4)];
    out += kB64[((b1 & 15) << 2) | (b2 >> 6)];
    out += kB64[b2 & 63];
  }
  // One byte left over gives two characters and two pads: 255 becomes digits 63 and 48, written
  // "}m==".
  if (len - i == 1) {
    const unsigned b0 = in[i];
    out += kB64[b0 >> 2];
    out += kB64[(b0 & 3) << 4];
    out += "==";
  } else if (len - i == 2) {
    const unsigned b0 = in[i], b1 = in[i + 1];
    out += kB64[b0 >> 2];
    out += kB64[((b0 & 3) << 4) | (b1 >> 4)];
    out += kB64[(b1 & 15) << 2];
    out += '=';
  }
  return coreCharWiden(out.c_str());
}

void Base64Decode(const CoreString& in, CoreByte* outBuf, CoreSizeType outLen) {
  CoreSizeType cursor = 0, pos = 0;
  bool first = true;
  while (first || cursor < in.size()) {
    first = false;
    unsigned q[4];
    for (unsigned& v : q) {
      v = cursor < in.size() ? b64Value(in[cursor]) : 255;
      ++cursor;
    }
    if (q[1] == 255) q[1] = 0;
    if (q[2] == 255) q[2] = 0;
    const CoreByte bytes[3] = {CoreByte((q[0] << 2) | (q[1] >> 4)), CoreByte((q[1] << 4) | (q[2] >> 2)),
                               CoreByte((q[2] << 6) | q[3])};
    // The last group of a 22-character GUID yields bytes 15 to 17; this bound keeps byte 15 and
    // discards the other two.
    for (int k = 0; k < 3; ++k)
      if (pos + k < outLen) outBuf[pos + k] = bytes[k];
    pos += 3;
  }
}

}  // namespace CORE

#include "core_common/CoreVelquin.h"

#include <cstring>
#include <vector>

#include "core_common/CoreMemoryManager.h"
#include "core_common/CoreUtfConverter.h"

namespace CORE {

namespace {
// Field offsets (both versions share everything before offset 181).
constexpr CoreUInt kLen = 5;
constexpr CoreUInt kTrcFlag = 7;
constexpr CoreUInt kUserId = 43;
constexpr CoreUInt kPreComponentName = 117;
constexpr CoreUInt kTransactionId = 149;
constexpr CoreUInt kRootContextId = 186;
constexpr CoreUInt kConnectionId = 202;
constexpr CoreUInt kConnectionCounter = 218;
constexpr CoreUInt kEye2V3 = 226;

CoreUTF16String hexToUtf16(const std::vector<char>& digits) {
  return CoreUTF8ToUTF16(reinterpret_cast<const CoreUTF8*>(digits.data()));
}
}  // namespace

void ab_xtoc(char* out, const CoreByte* in, CoreUInt ol, CoreUInt il) {
  static const char kDigits[] = "0123456789ABCDEF";
  for (CoreUInt k = 0; k < ol; ++k) {
    const CoreUInt byte = k / 2;
    if (byte >= il) {
      out[k] = ' ';
      continue;
    }
    const unsigned v = in[byte];
    out[k] = kDigits[k % 2 == 0 ? v >> 4 : v & 0xF];
  }
}

CoreVelquin::CoreVelquin() : m_pCorePartNet_V2(nullptr), m_pCorePartNet_V3(nullptr), m_nSize(0) {
  CoreMemoryManager& mm = CoreMemoryManager::get();
  m_pCorePartNet_V2 = static_cast<CoreByte*>(mm.occupy(SIZE_V2));
  try {
    m_pCorePartNet_V3 = static_cast<CoreByte*>(mm.occupy(SIZE_V3));
  } catch (...) {
    mm.freeMem(m_pCorePartNet_V2, SIZE_V2);
    throw;
  }
  std::memset(m_pCorePartNet_V2, 0, SIZE_V2);
  std::memset(m_pCorePartNet_V3, 0, SIZE_V3);
}

CoreVelquin::~CoreVelquin() {
  CoreMemoryManager::release(m_pCorePartNet_V2, SIZE_V2);
  CoreMemoryManager::release(m_pCorePartNet_V3, SIZE_V3);
}

CoreInt CoreVelquin::set(const CoreByte* data, CoreUInt size) {
  if (size > SIZE_V2 && size < SIZE_V3) return 2;
  if (m_nSize != 0) return 1;
  if (size < SIZE_V2 || !data) return 0;
  if (size == SIZE_V2) {
    std::memcpy(m_pCorePartNet_V2, data, SIZE_V2);
    m_nSize = SIZE_V2;
  } else if (size == SIZE_V3) {
    std::memcpy(m_pCorePartNet_V3, data, SIZE_V3);
    m_nSize = SIZE_V3;
  } else {
    // A version-3 token with variable parts: the fixed part, closed by the
    // leading eye-catcher.
    std::memcpy(m_pCorePartNet_V3, data, kEye2V3);
    std::memcpy(m_pCorePartNet_V3 + kEye2V3, data, 4);
    m_nSize = SIZE_V3;
  }
  return 0;
}

const CoreByte* CoreVelquin::stored() const {
  if (m_nSize == SIZE_V2) return m_pCorePartNet_V2;
  if (m_nSize == SIZE_V3) return m_pCorePartNet_V3;
  return nullptr;
}

CoreUInt CoreVelquin::getLen() const {
  const CoreByte* p = stored();
  if (!p) return 0;
  const auto v = static_cast<std::int16_t>(static_cast<std::uint16_t>((p[kLen] << 8) | p[kLen + 1]));
  return static_cast<CoreUInt>(static_cast<CoreInt>(v));
}

CoreUTF16String CoreVelquin::textField(CoreUInt offset, CoreUInt length) const {
  const CoreByte* p = stored();
  if (!p) return CoreUTF16String();
  std::vector<CoreUTF8> buf(length + 1, 0);
  std::memcpy(buf.data(), p + offset, length);
  return CoreUTF8ToUTF16(buf.data());
}

CoreUTF16String CoreVelquin::getTrcFlag() const { return textField(kTrcFlag, 2); }
CoreUTF16String CoreVelquin::getUserId() const { return textField(kUserId, 32); }
CoreUTF16String CoreVelquin::getPreComponentName() const { return textField(kPreComponentName, 32); }
CoreUTF16String CoreVelquin::getTransactionId() const { return textField(kTransactionId, 32); }

CoreUTF16String CoreVelquin::hexField(CoreUInt offset, CoreUInt length, CoreUInt inputLimit) const {
  std::vector<char> digits(2 * length + 1, 0);
  ab_xtoc(digits.data(), stored() + offset, 2 * length, inputLimit - offset);
  return hexToUtf16(digits);
}

CoreUTF16String CoreVelquin::getRootContextId() const {
  if (m_nSize != SIZE_V3) return CoreUTF16String();
  return hexField(kRootContextId, 16, SIZE_V3);
}

CoreUTF16String CoreVelquin::getConnectionId() const {
  if (m_nSize != SIZE_V3) return CoreUTF16String();
  return hexField(kConnectionId, 16, SIZE_V3);
}

CoreInt32 CoreVelquin::getConnectionCounter() const {
  if (m_nSize != SIZE_V3) return -1;
  const CoreByte* p = m_pCorePartNet_V3 + kConnectionCounter;
  const CoreUInt32 v = (CoreUInt32(p[0]) << 24) | (CoreUInt32(p[1]) << 16) | (CoreUInt32(p[2]) << 8) | p[3];
  return static_cast<CoreInt32>(v);
}

CoreUTF16String CoreVelquin::getString() const {
  if (m_nSize == 0) return CoreUTF16String();
  return hexField(0, m_nSize, m_nSize);
}

}  // namespace CORE

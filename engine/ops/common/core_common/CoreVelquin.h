// One end-to-end tracing token (a velquin): the fixed-layout byte record that
// names the user, transaction, component and connection on whose behalf work
// runs. Version 2 has 185 bytes, version 3 a fixed part of 230 bytes (its
// variable parts are not kept). Integers are big-endian, texts UTF-8 padded
// and not necessarily terminated. The supervisor owns one per session.
#pragma once

#include "core_common/CoreString.h"
#include "core_common/CoreTypes.h"

namespace CORE {

class CoreVelquin {
public:
  static constexpr CoreUInt SIZE_V2 = 185;
  static constexpr CoreUInt SIZE_V3 = 230;

  CoreVelquin();
  ~CoreVelquin();
  CoreVelquin(const CoreVelquin&) = delete;
  CoreVelquin& operator=(const CoreVelquin&) = delete;
  CORE_MEMMGR_OPERATORS

  // 0 stored (or ignored: fewer than 185 bytes), 1 a token is stored already,
  // 2 a size between the two versions (186 to 229 bytes).
  CoreInt set(const CoreByte* data, CoreUInt size);
  CoreUInt size() const { return m_nSize; }

  CoreUInt getLen() const;
  CoreUTF16String getTrcFlag() const;
  CoreUTF16String getUserId() const;
  CoreUTF16String getPreComponentName() const;
  CoreUTF16String getTransactionId() const;
  // 32 upper-case hexadecimal digits; empty unless a version-3 token is stored.
  CoreUTF16String getRootContextId() const;
  CoreUTF16String getConnectionId() const;
  // The counter of a version-3 token; -1 otherwise.
  CoreInt32 getConnectionCounter() const;
  // The whole stored record in upper-case hexadecimal digits.
  CoreUTF16String getString() const;

private:
  const CoreByte* stored() const;
  CoreUTF16String textField(CoreUInt offset, CoreUInt length) const;
  CoreUTF16String hexField(CoreUInt offset, CoreUInt length, CoreUInt inputLimit) const;

  CoreByte* m_pCorePartNet_V2;
  CoreByte* m_pCorePartNet_V3;
  CoreUInt m_nSize;
};

// Writes ol hexadecimal characters (0-9, A-F) for the bytes of in: character k
// from byte k / 2, the high nibble for even k; a space once k / 2 reaches il.
// No terminator is written.
void ab_xtoc(char* out, const CoreByte* in, CoreUInt ol, CoreUInt il);

}  // namespace CORE

// A compact matrix of truth values, one bit per cell, with a text form of
// hexadecimal bytes that is written to and read from a wide stream or a
// context dump file:
//
//   BooleanMatrix
//   maxX 9 maxY 1
//   0100
//   0002
//
// Cell (x, y) is bit x mod 8 (bit 0 the least significant) of byte
// y * rowLen + x / 8, rowLen = maxX / 8 + 1. The spare bits of a row's last
// byte take the initial fill and travel with the row. The dimensions are
// written in the dump's letter notation (m, M, X).
#pragma once

#include <istream>
#include <ostream>
#include <vector>

#include "core_common/CoreAllocator.h"
#include "core_common/CoreTypes.h"

namespace CORE {

class CoreAbstractInputFile;
class CoreAbstractOutputFile;

class CoreBooleanMatrix {
public:
  CORE_MEMMGR_OPERATORS

  // The byte count (rowLen * (maxY + 1)) stays at most this.
  static constexpr CoreUInt64 MAX_BYTES = 0xFFFFFFFEull;

  CoreBooleanMatrix() = default;
  // Every cell set (bDefault) or clear. Throws CoreException "overflow in
  // CoreBooleanMatrix!" when the byte count exceeds MAX_BYTES.
  CoreBooleanMatrix(CoreUInt32 maxX, CoreUInt32 maxY, bool bDefault);
  // An empty matrix, then read from the file's stream.
  explicit CoreBooleanMatrix(const CoreAbstractInputFile& in);
  CoreBooleanMatrix(const CoreBooleanMatrix&) = default;
  CoreBooleanMatrix& operator=(const CoreBooleanMatrix& other);
  ~CoreBooleanMatrix() = default;

  // x <= getMaxX(), y <= getMaxY() (not checked).
  void setValue(CoreUInt32 x, CoreUInt32 y, bool value) {
    CoreByte& b = m_booleanMatrix[std::size_t(y) * m_nRowLenInBytes + x / 8];
    const CoreByte bit = CoreByte(1u << (x % 8));
    b = value ? CoreByte(b | bit) : CoreByte(b & ~bit);
  }
  bool getValue(CoreUInt32 x, CoreUInt32 y) const {
    return (m_booleanMatrix[std::size_t(y) * m_nRowLenInBytes + x / 8] >> (x % 8)) & 1u;
  }

  CoreUInt32 getMaxX() const { return m_nMaxX; }
  CoreUInt32 getMaxY() const { return m_nMaxY; }
  CoreUInt32 getRowLenInBytes() const { return m_nRowLenInBytes; }
  bool hasStorage() const { return !m_booleanMatrix.empty(); }

  // Frees the bytes; every dimension 0.
  void clear();

  void write(std::wostream& os) const;
  void write(const CoreAbstractOutputFile& out) const;

  // Replaces the content by the text form read. A byte count above MAX_BYTES
  // throws CoreException "overflow in CoreBooleanMatrix::read!" and leaves
  // the dimensions read without storage. A stream that ends early keeps the
  // bytes read so far (the rest 0). Characters that are no hexadecimal digit
  // read as 0.
  CoreBooleanMatrix& read(std::wistream& is);
  CoreBooleanMatrix& read(const CoreAbstractInputFile& in);

private:
  CoreUInt32 m_nMaxX = 0;
  CoreUInt32 m_nMaxY = 0;
  CoreUInt32 m_nRowLenInBytes = 0;
  std::vector<CoreByte, CoreAllocator<CoreByte>> m_booleanMatrix;
};

}  // namespace CORE

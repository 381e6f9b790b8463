/*
 * Stores, copies and serializes the packed bits. Construction and reading both compute the byte
 * count in 64 bits and check it before allocating. Writing and reading mirror each other:
 * dimensions first, then two hexadecimal digits per byte, row after row.
 */
#include "core_combinatorial/CoreBooleanMatrix.h"

#include <algorithm>
#include <iomanip>
#include <ios>
#include <string>

#include "core_common/CoreConverter.h"
#include "core_common/CoreException.h"
#include "core_ctx/CoreAbsIO.h"

namespace CORE {

namespace BooleanMatrixDetail {
// Cannot overflow: the factors are at most 2^29 and 2^32. For maxX 9 and maxY 1 it gives 2 * 2 =
// 4.
CoreUInt64 byteCount(CoreUInt32 maxX, CoreUInt32 maxY) { return (CoreUInt64(maxX) / 8 + 1) * (CoreUInt64(maxY) + 1); }

int hexDigit(wchar_t c) {
  // wchar_t may be signed; the unsigned form keeps a negative value from becoming a negative table
  // index.
  const auto code = static_cast<std::make_unsigned_t<wchar_t>>(c);
  return code < 256 ? hexchar2int[code] : 0;
}
}  // namespace BooleanMatrixDetail

using namespace BooleanMatrixDetail;

CoreBooleanMatrix::CoreBooleanMatrix(CoreUInt32 maxX, CoreUInt32 maxY, bool bDefault)
    : m_nMaxX(maxX), m_nMaxY(maxY), m_nRowLenInBytes(maxX / 8 + 1) {
  const CoreUInt64 bytes = byteCount(maxX, maxY);
  if (bytes > MAX_BYTES) throw CoreException(L"overflow in CoreBooleanMatrix!");
  m_booleanMatrix.assign(std::size_t(bytes), bDefault ? CoreByte(0xFF) : CoreByte(0));
}

CoreBooleanMatrix::CoreBooleanMatrix(const CoreAbstractInputFile& in) { read(in); }

// The self test is needed because clear() would destroy the source. Clearing first also frees the
// old bytes before the new ones are allocated.
CoreBooleanMatrix& CoreBooleanMatrix::operator=(const CoreBooleanMatrix& other) {
  if (this == &other) return *this;
  clear();
  m_nMaxX = other.m_nMaxX;
  m_nMaxY = other.m_nMaxY;
  m_nRowLenInBytes = other.m_nRowLenInBytes;
  m_booleanMatrix = other.m_booleanMatrix;
  return *this;
}

void CoreBooleanMatrix::clear() {
  // Swapping with a temporary releases the memory, whereas the vector's own clear() would keep its
  // capacity.
  decltype(m_booleanMatrix)().swap(m_booleanMatrix);
  m_nMaxX = m_nMaxY = m_nRowLenInBytes = 0;
}

void CoreBooleanMatrix::write(std::wostream& os) const {
  const std::ios_base::fmtflags flags = os.flags();
  const wchar_t fill = os.fill();
  os << L"BooleanMatrix\nmaxX ";
  CoreWriteValue(os, m_nMaxX);
  os << L" maxY ";
  CoreWriteValue(os, m_nMaxY);
  os << L'\n';
  // Set after the dimensions, which have their own notation. Flags and fill persist on the
  // caller's stream, hence the restore at the end.
  os << std::hex << std::uppercase << std::setfill(L'0');
  std::size_t k = 0;
  // The 64-bit y can pass a maxY of 2^32 - 1. Without storage no row is written.
  for (CoreUInt64 y = 0; y <= m_nMaxY && k < m_booleanMatrix.size(); ++y) {
    for (CoreUInt32 i = 0; i < m_nRowLenInBytes && k < m_booleanMatrix.size(); ++i, ++k) {
      // The width applies to one output only, so it is set again for each byte.
      os.width(2);
      os << unsigned(m_booleanMatrix[k]);
    }
    os << L'\n';
  }
  os.flags(flags);
  os.fill(fill);
}

void CoreBooleanMatrix::write(const CoreAbstractOutputFile& out) const { write(out.getStream()); }

CoreBooleanMatrix& CoreBooleanMatrix::read(std::wistream& is) {
  clear();
  std::wstring word;
  is >> word >> word;  // "BooleanMatrix", "maxX"
  CoreUInt32 maxX = 0, maxY = 0;
  CoreReadValue(is, maxX);
  is >> word;  // "maxY"
  CoreReadValue(is, maxY);
  m_nMaxX = maxX;
  m_nMaxY = maxY;
  m_nRowLenInBytes = maxX / 8 + 1;
  const CoreUInt64 bytes = byteCount(maxX, maxY);
  if (bytes > MAX_BYTES) throw CoreException(L"overflow in CoreBooleanMatrix::read!");
  if (!is.good()) {
    m_booleanMatrix.assign(std::size_t(bytes), CoreByte(0));
    return *this;
  }
  // Bytes are taken as the stream delivers them, so a short text claiming
  // large dimensions costs no more than its own length until it ends.
  m_booleanMatrix.reserve(std::size_t(std::min<CoreUInt64>(bytes, 1u << 16)));
  for (CoreUInt64 k = 0; k < bytes; ++k) {
    wchar_t hi = 0, lo = 0;
    // Extraction skips white space by default, so row breaks carry no meaning. A lone first digit
    // at the end of the stream is dropped.
    if (!is.good() || !(is >> hi >> lo)) break;
    m_booleanMatrix.push_back(CoreByte(16 * hexDigit(hi) + hexDigit(lo)));
  }
  m_booleanMatrix.resize(std::size_t(bytes), CoreByte(0));
  return *this;
}

CoreBooleanMatrix& CoreBooleanMatrix::read(const CoreAbstractInputFile& in) { return read(in.getStream()); }

}  // namespace CORE

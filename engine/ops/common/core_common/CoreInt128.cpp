/*
 * Does 128-bit signed arithmetic on a value stored as two 64-bit halves. Operations join the
 * halves with raw(), compute in the compiler's 128-bit type and split the result again with
 * setRaw(). Addition, subtraction, multiplication and negation run unsigned, so overflow wraps
 * modulo 2^128 instead of being undefined. COREINT128_UNDEFINED gets no special treatment here: it
 * counts as -2^127.
 */
#include "core_common/CoreInt128.h"

#include <istream>
#include <ostream>
#include <string>

#include "core_common/CoreConverter.h"

namespace CORE {

using u128 = unsigned __int128;

__int128 CoreInt128::raw() const {
  return static_cast<__int128>((u128(store.asInt64.high) << 64) | u128(store.asInt64.low));
}

void CoreInt128::setRaw(__int128 v) {
  const u128 u = static_cast<u128>(v);
  store.asInt64.high = static_cast<CoreUInt64>(u >> 64);
  store.asInt64.low = static_cast<CoreUInt64>(u);
}

CoreInt128& CoreInt128::operator<<=(CoreInt64 n) {
  if (n < 0 || n > 127)
    setRaw(0);
  else
    setRaw(static_cast<__int128>(static_cast<u128>(raw()) << n));
  return *this;
}

CoreInt128& CoreInt128::operator>>=(CoreInt64 n) {
  // Counts outside 0 to 127 give 0 even for negative values: -1 >> 127 stays -1, but -1 >> 128
  // becomes 0.
  if (n < 0 || n > 127)
    setRaw(0);
  else
    setRaw(raw() >> n);  // arithmetic on this platform
  return *this;
}

CoreInt128& CoreInt128::operator*=(CoreInt64 factor) {
  // The factor is widened as signed first, so a negative one keeps its sign in the upper half.
  setRaw(static_cast<__int128>(static_cast<u128>(raw()) * static_cast<u128>(static_cast<__int128>(factor))));
  return *this;
}

CoreInt128& CoreInt128::operator*=(CoreInt32 factor) { return *this *= static_cast<CoreInt64>(factor); }

// Divides magnitudes and applies the signs afterwards. For -7 / 2 the magnitudes give 3 and 1, so
// the value becomes -3 and rest -1.
CoreInt64 CoreInt128::divide(CoreInt64 d, CoreInt64& rest) {
  const bool negValue = isNegative();
  const bool negDiv = d < 0;
  const u128 mag = negValue ? u128(0) - static_cast<u128>(raw()) : static_cast<u128>(raw());
  if (negValue) setRaw(static_cast<__int128>(mag));
  if (d == 0) divByZeroError();
  // Widened before negating, because -2^63 has no positive counterpart in 64 bits.
  const u128 dm = negDiv ? u128(0) - static_cast<u128>(static_cast<__int128>(d)) : static_cast<u128>(d);
  u128 q = mag / dm;
  const u128 r = mag % dm;
  rest = negValue ? -static_cast<CoreInt64>(static_cast<CoreUInt64>(r))
                  : static_cast<CoreInt64>(static_cast<CoreUInt64>(r));
  if (negValue != negDiv) q = u128(0) - q;
  setRaw(static_cast<__int128>(q));
  return static_cast<CoreInt64>(store.asInt64.low);
}

CoreInt128::operator double() const {
  const bool neg = isNegative();
  const u128 mag = neg ? u128(0) - static_cast<u128>(raw()) : static_cast<u128>(raw());
  const double v =
      double(static_cast<CoreUInt64>(mag >> 64)) * 18446744073709551616.0 + double(static_cast<CoreUInt64>(mag));
  return neg ? -v : v;
}

CoreInt128& CoreInt128::operator+=(const CoreInt128& o) {
  setRaw(static_cast<__int128>(static_cast<u128>(raw()) + static_cast<u128>(o.raw())));
  return *this;
}

CoreInt128& CoreInt128::operator-=(const CoreInt128& o) {
  setRaw(static_cast<__int128>(static_cast<u128>(raw()) - static_cast<u128>(o.raw())));
  return *this;
}

CoreInt128 CoreInt128::operator-() const {
  CoreInt128 r;
  // -2^127 is its own negation.
  r.setRaw(static_cast<__int128>(u128(0) - static_cast<u128>(raw())));
  return r;
}

bool CoreInt128::operator<(const CoreInt128& o) const { return raw() < o.raw(); }

// Throws a pointer to wide text, so a handler must catch const wchar_t*, not std::exception.
void CoreInt128::overflowError() { throw static_cast<const wchar_t*>(L"Exception: Overflow Error"); }
void CoreInt128::divByZeroError() { throw static_cast<const wchar_t*>(L"Exception: Divide by Zero"); }

std::wostream& operator<<(std::wostream& os, const CoreInt128& v) {
  CoreChar buf[512];
  CI128toa(v, buf, 512);
  return os << buf;
}

std::wistream& operator>>(std::wistream& is, CoreInt128& v) {
  std::wstring word;
  is >> word;
  v = atoCI128(word.c_str());
  return is;
}

}  // namespace CORE

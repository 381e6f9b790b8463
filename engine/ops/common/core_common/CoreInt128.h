// Signed 128-bit integer in two's complement (high word first), with
// COREINT128_UNDEFINED (-2^127) marking "no value".
#pragma once

#include <iosfwd>

#include "core_common/CoreTypes.h"

namespace CORE {

class CoreInt128 {
public:
  struct Int64Store {
    CoreUInt64 high;
    CoreUInt64 low;
  };
  struct Int32Store {
    CoreUInt32 highTop, lowTop, highEnd, lowEnd;
  };
  union Store {
    Int64Store asInt64;
    Int32Store asInt32;
  };

  constexpr CoreInt128() : store{{0, 0}} {}
  constexpr CoreInt128(CoreInt64 v) : store{{v < 0 ? ~CoreUInt64(0) : 0, static_cast<CoreUInt64>(v)}} {}
  constexpr CoreInt128(CoreInt32 v) : CoreInt128(static_cast<CoreInt64>(v)) {}
  constexpr CoreInt128(CoreUInt64 high, CoreUInt64 low) : store{{high, low}} {}

  CoreInt128& operator<<=(CoreInt64 n);
  CoreInt128& operator>>=(CoreInt64 n);
  CoreInt128& operator*=(CoreInt64 factor);
  CoreInt128& operator*=(CoreInt32 factor);
  // The value becomes the quotient (truncated toward zero); rest gets the
  // remainder with the dividend's sign; returns the quotient's low word.
  // Division by zero throws L"Exception: Divide by Zero".
  CoreInt64 divide(CoreInt64 d, CoreInt64& rest);
  explicit operator double() const;

  CoreInt128& operator+=(const CoreInt128& o);
  CoreInt128& operator-=(const CoreInt128& o);
  CoreInt128 operator-() const;
  friend CoreInt128 operator+(CoreInt128 a, const CoreInt128& b) { return a += b; }
  friend CoreInt128 operator-(CoreInt128 a, const CoreInt128& b) { return a -= b; }
  bool operator==(const CoreInt128& o) const {
    return store.asInt64.high == o.store.asInt64.high && store.asInt64.low == o.store.asInt64.low;
  }
  bool operator!=(const CoreInt128& o) const { return !(*this == o); }
  bool operator<(const CoreInt128& o) const;
  bool isNegative() const { return (store.asInt64.high >> 63) != 0; }
  CoreUInt64 high() const { return store.asInt64.high; }
  CoreUInt64 low() const { return store.asInt64.low; }
  CoreInt64 getInt64NoCheck() const { return static_cast<CoreInt64>(store.asInt64.low); }

  [[noreturn]] static void overflowError();
  [[noreturn]] static void divByZeroError();

  Store store;

private:
  __int128 raw() const;
  void setRaw(__int128 v);
};

inline constexpr CoreInt128 COREINT128_MAX{CoreUInt64(0x7FFFFFFFFFFFFFFFULL), ~CoreUInt64(0)};
inline constexpr CoreInt128 COREINT128_MIN{CoreUInt64(0x8000000000000000ULL), CoreUInt64(1)};
inline constexpr CoreInt128 COREINT128_UNDEFINED{CoreUInt64(0x8000000000000000ULL), CoreUInt64(0)};

// Text forms (the text functions are in CoreConverter.h).
std::wostream& operator<<(std::wostream& os, const CoreInt128& v);
std::wistream& operator>>(std::wistream& is, CoreInt128& v);

}  // namespace CORE

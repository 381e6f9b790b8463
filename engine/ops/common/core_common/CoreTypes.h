// Basic scalar types and limit constants of the engine runtime.
#pragma once

#include <cstddef>
#include <cstdint>
#include <pthread.h>

namespace CORE {

using CoreChar = wchar_t;      // engine wide character (32 bits, used as UTF-32)
using CoreInt = std::int64_t;  // signed 64-bit integer
using CoreInt64 = std::int64_t;
using CoreInt32 = std::int32_t;
using CoreUInt64 = std::uint64_t;
using CoreUInt32 = std::uint32_t;
using CoreUInt = CoreUInt64;
using CoreByte = unsigned char;
using CoreSizeType = std::uint64_t;
using CoreDouble = double;
using CoreBool = bool;
using CoreId = std::uint32_t;  // object and allocator ids
using CoreThreadId = pthread_t;

using CoreUTF8 = unsigned char;
using CoreUTF16 = char16_t;
using CoreUTF32 = CoreChar;

inline constexpr CoreInt COREINT_MIN = -9223372036854775807LL;
inline constexpr CoreInt COREINT_MAX = 9223372036854775807LL;
inline constexpr CoreInt COREINT_UNDEFINED = -9223372036854775807LL - 1;
inline constexpr CoreInt32 COREINT32_MIN = -2147483647;
inline constexpr CoreInt32 COREINT32_MAX = 2147483647;
inline constexpr CoreInt32 COREINT32_UNDEFINED = -2147483647 - 1;
inline constexpr CoreDouble COREDOUBLE_MIN = -1.7976931348623157e308;
inline constexpr CoreDouble COREDOUBLE_MAX = 1.7976931348623153e308;
inline constexpr CoreDouble COREDOUBLE_UNDEFINED = 1.7976931348623157e308;
inline constexpr CoreUInt64 COREUINT64_UNDEFINED = ~CoreUInt64(0);
inline constexpr CoreSizeType CORESIZETYPE_MAX = ~CoreSizeType(0) - 1;
// The "not found" position.
inline constexpr CoreSizeType CORESIZETYPE_UNDEFINED = ~CoreSizeType(0);
// Saturating sum of counts: CORESIZETYPE_MAX when either is CORESIZETYPE_MAX
// or the sum would exceed it.
inline constexpr CoreSizeType saveAdd(CoreSizeType a, CoreSizeType b) {
  return (a >= CORESIZETYPE_MAX || b >= CORESIZETYPE_MAX - a) ? CORESIZETYPE_MAX : a + b;
}
inline constexpr CoreId COREID_MAX = 0xFFFFFFFEu;
inline constexpr CoreId COREID_UNDEFINED = 0xFFFFFFFFu;

// Calling thread's id (the value of pthread_self).
inline CoreThreadId getThreadId() { return pthread_self(); }

}  // namespace CORE

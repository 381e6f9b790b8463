// Basic scalar types, limits and small text helpers shared by the session,
// message, profile and context layers of the engine runtime.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core_common/CoreString.h"
#include "core_common/CoreTypes.h"

namespace CORE {

using CoreProcessId = unsigned int;

namespace RT {
inline constexpr CoreInt INT_MAXV = COREINT_MAX;
inline constexpr CoreInt INT_MINV = COREINT_MIN;
inline constexpr CoreInt INT_UNDEF = COREINT_UNDEFINED;
inline constexpr CoreInt32 INT32_MAXV = COREINT32_MAX;
inline constexpr CoreDouble DOUBLE_MINV = COREDOUBLE_MIN;
inline constexpr CoreDouble DOUBLE_MAXV = COREDOUBLE_MAX;
inline constexpr CoreDouble DOUBLE_UNDEF = COREDOUBLE_UNDEFINED;
inline constexpr CoreId NO_ID = COREID_UNDEFINED;

// UTF-8 <-> 32-bit wide text. Illegal bytes decode to U+FFFD.
std::string toUtf8(const std::wstring& s);
std::string toUtf8(const wchar_t* s);
std::wstring fromUtf8(const std::string& s);
std::wstring widen(const char* s);

// Case-insensitive order of profile names (lower-cased character by character).
struct CaseLess {
  bool operator()(const std::wstring& a, const std::wstring& b) const;
};
// The order of CaseLess over two texts given by their characters and lengths.
bool caseLess(const wchar_t* a, std::size_t na, const wchar_t* b, std::size_t nb);
int caseCompare(const wchar_t* a, const wchar_t* b);
bool caseEqual(const std::wstring& a, const std::wstring& b);

// Number texts: decimal integer (saturating, leading digits only) and
// double (strtod rules); 17-significant-digit form without trailing zeros.
CoreInt atoCI(const wchar_t* s);
CoreDouble atoCD(const wchar_t* s);
std::wstring itoaCI(CoreInt v);
std::wstring dtoaNoZeros(CoreDouble v);
bool string2Bool(const wchar_t* s);
}  // namespace RT

}  // namespace CORE

// Engine strings: wide strings of 32-bit characters over the engine allocator,
// their twins over the standard allocator, the UTF-8/UTF-16 byte strings, and
// the wide-character helpers of the runtime.
#pragma once

#include <cwchar>
#include <ostream>
#include <set>
#include <sstream>
#include <string>

#include "core_common/CoreAllocator.h"
#include "core_common/CoreTypes.h"

namespace CORE {

using CoreString = std::basic_string<CoreChar, std::char_traits<CoreChar>, CoreAllocator<CoreChar>>;
using CoreStringNoMemMgr = std::basic_string<CoreChar>;
using CoreAsciiString = std::basic_string<char, std::char_traits<char>, CoreAllocator<char>>;

using CoreUTF8String = std::basic_string<CoreUTF8, std::char_traits<CoreUTF8>, CoreAllocator<CoreUTF8>>;
using CoreUTF16String = std::basic_string<CoreUTF16, std::char_traits<CoreUTF16>, CoreAllocator<CoreUTF16>>;
using CoreUTF32String = CoreString;
using CoreUTF8StringNoMemMgr = std::basic_string<CoreUTF8>;
using CoreUTF16StringNoMemMgr = std::basic_string<CoreUTF16>;
using CoreUTF32StringNoMemMgr = CoreStringNoMemMgr;

using CoreStringStream = std::basic_stringstream<CoreChar, std::char_traits<CoreChar>, CoreAllocator<CoreChar>>;
using CoreOStringStream = std::basic_ostringstream<CoreChar, std::char_traits<CoreChar>, CoreAllocator<CoreChar>>;
using CoreIStringStream = std::basic_istringstream<CoreChar, std::char_traits<CoreChar>, CoreAllocator<CoreChar>>;

// Ordered set of engine strings (ascending by character code).
using CoreStringSet = std::set<CoreString, std::less<CoreString>, CoreAllocator<CoreString>>;

// Writes an engine string to a standard wide stream.
inline std::wostream& operator<<(std::wostream& os, const CoreString& s) {
  return os.write(s.data(), static_cast<std::streamsize>(s.size()));
}

// Length of NUL-terminated wide text (a null pointer counts 0).
inline CoreSizeType CoreStrLen(const CoreChar* s) { return s ? std::wcslen(s) : 0; }

// Narrow C text widened character by character through the ctype facet of the
// locale of std::wcout; a null pointer gives the empty string.
CoreString coreCharWiden(const char* in);
CoreStringNoMemMgr coreCharWidenNoMemMgr(const char* in);
// Wide text narrowed character by character through the same facet ('?' for
// characters without a narrow form); a null pointer gives the empty string.
CoreAsciiString coreCharNarrow(const CoreChar* in);

// Copies at most targetSize - 1 characters and terminates; longer sources are
// cut. A null target or targetSize 0 is a fatal message (throws L"MSGMGR_FATAL").
CoreChar* CoreStrcpyCut(CoreChar* target, CoreSizeType targetSize, const CoreChar* source);
// Copies the source with its terminator; a null target, null source or a source
// that does not fit is a fatal message (throws L"MSGMGR_FATAL").
CoreChar* CoreStrcpyExcpt(CoreChar* target, CoreSizeType targetSize, const CoreChar* source);

// Environment (UTF-8 in the process environment). Empty when unset.
CoreStringNoMemMgr CoreGetEnvNoMemMgr(const CoreChar* varname);
CoreString CoreGetEnv(const CoreChar* varname);
// Sets varname to value (bOverwrite) or appends value to the current value;
// true when the environment accepted it.
bool CoreSetEnv(const CoreChar* varname, const CoreChar* value, bool bOverwrite);

// XML entities for " ' < > &; an ampersand that already begins one of the five
// entities stays as it is.
CoreString encodeXMLentities(const CoreString& sToEncode);
CoreString ToUpper(const CoreString& str);
CoreString ToLower(const CoreString& str);
// name1 + " " + name2.
CoreString ConcatNames(const CoreChar* pcName1, const CoreChar* pcName2);

// A characteristic/value pair, written as "<char>:<value>".
using CoreCharId = CoreUInt32;
using CoreCharValueId = CoreUInt32;
struct CoreCharValuePair {
  CoreCharId m_charId = 0;
  CoreCharValueId m_value = 0;
};
std::wostream& operator<<(std::wostream& os, const CoreCharValuePair& p);

}  // namespace CORE

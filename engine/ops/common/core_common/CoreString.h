// Engine strings: wide strings of 32-bit characters over the engine allocator,
// their twins over the standard allocator, the UTF-8/UTF-16 byte strings, and
// the wide-character helpers of the runtime.
#pragma once

#include <cwchar>
#include <set>
#include <sstream>
#include <string>

#include "core_common/CoreAllocator.h"
#include "core_common/CoreTypes.h"

namespace CORE {

using CoreString = std::basic_string<CoreChar, std::char_traits<CoreChar>, CoreAllocator<CoreChar>>;
using CoreStringNoMemMgr = std::basic_string<CoreChar>;
using CoreNarrowString = std::basic_string<char, std::char_traits<char>, CoreAllocator<char>>;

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

// Narrow C text widened character by character through the locale's ctype facet.
CoreString coreCharWiden(const char* s);
CoreStringNoMemMgr coreCharWidenNoMemMgr(const char* s);
// Wide text narrowed character by character ('?' for characters without a narrow
// form); a null pointer gives the empty string.
CoreNarrowString coreCharNarrow(const CoreChar* s);

// Copies at most size - 1 characters and terminates; longer sources are cut.
// A null target or size 0 is a fatal message (throws L"MSGMGR_FATAL").
CoreChar* CoreStrcpyCut(CoreChar* target, CoreSizeType size, const CoreChar* source);
// Copies the source with its terminator; a null target, null source or a source
// that does not fit is a fatal message (throws L"MSGMGR_FATAL").
CoreChar* CoreStrcpyExcpt(CoreChar* target, CoreSizeType size, const CoreChar* source);

// Upper/lower case of a wide text in place (towupper/towlower), and copies.
void CoreStrToUpper(CoreChar* s);
void CoreStrToLower(CoreChar* s);
CoreString CoreToUpper(const CoreString& s);
CoreString CoreToLower(const CoreString& s);
// Case-insensitive comparison (towlower per character): <0, 0, >0.
int CoreStrCaseCmp(const CoreChar* a, const CoreChar* b);

// Environment: the value of a variable (UTF-8 in the environment, wide here);
// false when it is not set.
bool CoreGetEnv(const CoreChar* name, CoreString& value);
bool CoreGetEnvNoMemMgr(const CoreChar* name, CoreStringNoMemMgr& value);
// Sets name=value in the process environment; false on failure.
bool CoreSetEnv(const CoreChar* name, const CoreChar* value);

} // namespace CORE

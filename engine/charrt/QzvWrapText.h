// Text plumbing of the runtime's UTF-16 wrappers of C library calls: the bounds
// of their argument and result buffers, the two guarded conversions between a
// UTF-16 argument and a UTF-8 buffer (over the runtime's errno converters) and
// the reporting front ends through which the wrappers report to the runtime
// trace.
#pragma once

#include <cstddef>
#include <string>

#include "charrt/QzvTraceU16.h"
#include "charrt/QzvUtfConverters.h"

namespace charrt {

// Bounds: "bytes" bound a UTF-8 argument buffer, "units" a UTF-16 result
// buffer; both include the terminator.
inline constexpr std::size_t MAX_PATH_LN = 4097;
inline constexpr std::size_t MAX_FILENAME_LN = 512;
inline constexpr std::size_t MAX_MODE_LN = 64;
inline constexpr std::size_t MAX_COMMAND_LN = 2048;
inline constexpr std::size_t MAX_LOCALE_LN = 256;
inline constexpr std::size_t MAX_ERROR_LN = 512;
inline constexpr std::size_t MAX_TIMESTR_LN = 256;
inline constexpr std::size_t MAX_FORMATSTR_LN = 256;
inline constexpr std::size_t MAX_HOSTNAME_LN = 256;
inline constexpr std::size_t MAX_USER_NAME_LN = 128;
inline constexpr std::size_t MAX_PASSWD_LN = 256;
inline constexpr std::size_t MAX_DB_ERROR_LN = 5120;
inline constexpr std::size_t MAX_SYM_LN = 256;
inline constexpr std::size_t MAX_ENV_LN = 256;
inline constexpr std::size_t MAX_PARAM_NUMBER = 64;
inline constexpr std::size_t MAX_PWNAME_LN = 1024;
inline constexpr std::size_t MAX_PWPASSWD_LN = 1024;
inline constexpr std::size_t MAX_PWGECOS_LN = 1024;
inline constexpr std::size_t MAX_PWSHELL_LN = 1024;
inline constexpr std::size_t MAX_PWDIR_LN = 4097;
inline constexpr std::size_t MAX_SERVNAME_LN = 32;
inline constexpr std::size_t MAX_SERVPROTONAME_LN = 8;
inline constexpr std::size_t MAX_ALIASES = 64;
inline constexpr std::size_t MAX_ADDRESSES = 64;
inline constexpr std::size_t MAX_IPADDR_LN = 16;
inline constexpr std::size_t MAX_GRNAME_LN = 64;
inline constexpr std::size_t MAX_GRPASSWD_LN = 64;
inline constexpr std::size_t MAX_GRMEM_LN = 64;
inline constexpr std::size_t MAX_GRMEMBERS = 1024;
inline constexpr std::size_t MAX_PROMPT_LN = 64;
inline constexpr std::size_t QZV_SYS_NMLN = 256;

// A UTF-16 argument into a UTF-8 buffer of destLen bytes (U2sToUtf8s: one to
// three bytes a unit, a surrogate pair as two three-byte sequences): its length, or destLen with errno ENAMETOOLONG and an "array too
// short" report when it and its terminator do not fit (the wrapper then fails
// without calling the C library).
std::size_t nlsui_U2sToUtf8s_checked(char* dest, const QZV_UTF16* src, std::size_t destLen, const char* file, int line,
                                     const char* funcId, const char* destName, const char* lenName);
// A UTF-8 result into a UTF-16 buffer of destLen units (Utf8sToU2s): the units
// before the terminator; (size_t)-1 for malformed UTF-8 (reported, errno
// EILSEQ); destLen when it fills the buffer (reported, errno ENAMETOOLONG).
std::size_t nlsui_Utf8sToU2s_checked(QZV_UTF16* dest, const char* src, std::size_t destLen, const char* file, int line,
                                     const char* funcId, const char* destName, const char* lenName);
// True when a guarded conversion's result is a failure.
inline bool wrapFailed(std::size_t r, std::size_t destLen) { return r == static_cast<std::size_t>(-1) || r >= destLen; }

// The wrappers' reporting front ends: each hands its arguments unchanged to
// the runtime trace's operation of the same name with the prefix u16_
// (QzvTraceU16.h).
void nlsui_set_trace(TRACE_FUNC_T p, NlsuiTraceLevel l);
void nlsui_set_trace_func(TRACE_FUNC_T p);
void nlsui_internalErrorMsg(const char* fileId, int line);
void nlsui_array_short(const char* constant, const char* function_name, const char* array_name, const char* file_name,
                       int line);
void nlsui_utf8conv_error(QZV_UTF16* dest, const char* src, int len, const char* fileId, int line, const char* funcId);
// Always leaves errno at ENOMEM.
void nlsui_malloc_error(const char* function_name, const char* file_name, int line);

// Whether the runtime trace is at the level high (the wrappers' open records
// and environment-table records).
inline bool wrapTraceHigh() { return u16TraceAtLeast(NlsuiTraceLevel::high); }

// UTF-16 text as UTF-8 (U2sToUtf8s), and UTF-8 as UTF-16 with each malformed
// byte as U+FFFD (Utf8n_To_U16); a null text gives the empty one.
std::string wrapToUtf8(const QZV_UTF16* s);
std::string wrapToUtf8(const std::u16string& s);
std::u16string wrapFromUtf8(const char* s);

}  // namespace charrt

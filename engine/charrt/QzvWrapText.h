// Text plumbing of the runtime's UTF-16 wrappers of C library calls: the bounds
// of their argument and result buffers, the two guarded conversions between a
// UTF-16 argument and a UTF-8 buffer, the reports they make, and a small
// UTF-16 formatter for the wrappers' own messages.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <string>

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

// UTF-8 bytes of a zero-terminated UTF-16 text (terminator not counted): one,
// two or three per unit, four for a valid surrogate pair (a lone surrogate
// keeps its three-byte form).
std::size_t wrapUtf8Length(const QZV_UTF16* src);
// Writes src into dest (destLen bytes) when its UTF-8 form and the terminator
// fit; returns the byte count before the terminator, or destLen (nothing
// usable written) when it does not fit.
std::size_t wrapU16ToUtf8(char* dest, const QZV_UTF16* src, std::size_t destLen);
// Zero-terminated UTF-8 into dest (len units): the units written before the
// terminator; len when the text filled dest without room for a terminator;
// (size_t)-1 with errno EILSEQ for malformed UTF-8. A null dest counts units.
std::size_t wrapUtf8ToU16(QZV_UTF16* dest, const char* src, std::size_t len);

// A UTF-16 argument into a UTF-8 buffer of destLen bytes: its length, or
// destLen with errno ENAMETOOLONG and an "array too short" report when it does
// not fit (the wrapper then fails without calling the C library).
std::size_t nlsui_U2sToUtf8s_checked(char* dest, const QZV_UTF16* src, std::size_t destLen, const char* file, int line,
                                     const char* funcId, const char* destName, const char* lenName);
// A UTF-8 result into a UTF-16 buffer of destLen units: the units before the
// terminator; (size_t)-1 for malformed UTF-8 (reported, errno EILSEQ); destLen
// when it fills the buffer (reported, errno ENAMETOOLONG).
std::size_t nlsui_Utf8sToU2s_checked(QZV_UTF16* dest, const char* src, std::size_t destLen, const char* file, int line,
                                     const char* funcId, const char* destName, const char* lenName);
// True when a guarded conversion's result is a failure.
inline bool wrapFailed(std::size_t r, std::size_t destLen) { return r == static_cast<std::size_t>(-1) || r >= destLen; }

// Reports of the wrappers (written to the report sink; standard error by default).
void wrapReportArrayShort(const char* lenName, const char* funcId, const char* destName, const char* file, int line);
void wrapReportUtf8(const char* src, std::size_t len, const char* file, int line, const char* funcId);
// Also sets errno to ENOMEM.
void wrapReportMalloc(const char* funcId, const char* file, int line);
// Report sink and level: level 0 silences the reports (results and errno stay
// the same); the default sink writes to standard error. Tests install their own.
using WrapReportSink = void (*)(const char* text);
void wrapSetReportSink(WrapReportSink sink);
void wrapSetReportLevel(int level);
int wrapReportLevel();
// Writes one record through the sink when the level is at least minLevel.
void wrapReport(int minLevel, const char* text);

// UTF-16 formatting of the runtime's own messages: %%, %c (a unit), %s (a
// UTF-16 text, null as "(null)"), %d %i %u %x %X %o with h, l, ll, z and
// flags, width and precision; %S takes an 8-bit text.
std::u16string wrapFormatU16(const QZV_UTF16* fmt, ...);
std::u16string wrapVFormatU16(const QZV_UTF16* fmt, va_list ap);
// UTF-16 text as UTF-8 (pairs as four bytes), and back (malformed bytes as U+FFFD).
std::string wrapToUtf8(const QZV_UTF16* s);
std::string wrapToUtf8(const std::u16string& s);
std::u16string wrapFromUtf8(const char* s);
// Writes a formatted UTF-16 message to a stream as UTF-8.
int wrapFPrintU16(std::FILE* f, const QZV_UTF16* fmt, ...);

}  // namespace charrt

// The 16-bit character runtime's own trace: a process-wide level and a
// replaceable trace function that receives each finished record (header with
// source file, line, process id and time; the command line in the first
// record only; the message; an end line) and each dump line. The default
// function writes to the standard error stream. None of these operations
// fails or reports to its caller.
#pragma once

#include <cstdio>

#include "charrt/QzvUtfConverters.h"

namespace charrt {

enum class NlsuiTraceLevel : int { none = 0, low = 1, medium = 4, high = 16 };

// Receives the text (not necessarily terminated at len) and its length.
using TRACE_FUNC_T = void (*)(const char* text, int len);

// Process-wide state (set up before several threads use the runtime).
extern NlsuiTraceLevel u16_trace_level;  // initially medium
extern TRACE_FUNC_T u16_trace_func;      // initially u16_trace_to_stderr
extern int no_fgetcU_errors_max;         // 100: invalid-UTF-8 messages of the reader before it pauses
extern int fgetcU_errors_interval;       // 3600: seconds the reader then stays silent

inline bool u16TraceAbove(NlsuiTraceLevel l) { return static_cast<int>(u16_trace_level) > static_cast<int>(l); }
inline bool u16TraceAtLeast(NlsuiTraceLevel l) { return static_cast<int>(u16_trace_level) >= static_cast<int>(l); }

// Writes len bytes and a newline to the standard error stream.
void u16_trace_to_stderr(const char* text, int len);

void u16_set_trace(TRACE_FUNC_T p, NlsuiTraceLevel l);
void setTraceLibu16U16(TRACE_FUNC_T p, NlsuiTraceLevel l);
void u16_set_trace_func(TRACE_FUNC_T p);
void u16_set_fgetcU_error_parameters(int errors_max, int errors_interval);
void u16_set_cmdline(const char* cmdline);
// The stored command line (empty until set).
const char* u16_get_cmdline();

// One record; with endMsg 0 the caller adds dump lines and the end line.
void u16_traceMsg(const char* msg, const char* fileId, int line, int endMsg);
void u16_endTraceMsg();
void u16_internalErrorMsg(const char* fileId, int line);
void u16_traceFopen(const QZV_UTF16* wpath, int fd, const char* funcId, const char* fileId, int line);
void u16_utf8conv_error(QZV_UTF16* dest, const char* src, int len, const char* fileId, int line, const char* funcId);
// Always leaves errno at ENOMEM.
void u16_malloc_error(const char* function_name, const char* file_name, int line);
void u16_array_short(const char* constant, const char* function_name, const char* array_name, const char* file_name,
                     int line);
void u16_unknownFormatStr(const QZV_UTF16* format, QZV_UTF16 spec, const char* file_name, int line);
const QZV_UTF16* dbgAlignCheckStringU16(const QZV_UTF16* str);

// Dumps: 16 bytes a line (hex and characters, 67 columns), 8 units a line
// (52 columns).
void u16_rawDump(const void* rawAddr, int rawLen);
void u16_rawStrDump(const char* rawAddr);
void u16_charDump(const QZV_UTF16* charAddr, int charLen);
// bytes_read: a count in its first byte, then the bytes.
void u16_rawAndCharDump(const unsigned char* bytes_read, const QZV_UTF16* wcs, const QZV_UTF16* wp);
// Dumps (and consumes) up to 80 bytes of the stream when NLSUI_FILE_TRACE is
// set to something other than "" and "0".
void u16_rawFileDumpOpt(std::FILE* stream);

// The runtime's version stamp "@(#) libqzvu16.0001.0025  <build date> <time>".
extern const char version_u16[47];
// "1.0025  <date> <time>" as UTF-16 into dest (at most len units); the units
// before the terminator.
int getVersionLibu16U16(QZV_UTF16* dest, int len);
// 0 when version_exp has this library's name and major version and a minor
// version not above its own, otherwise 4.
int checkVersionLibu16U16(const char* version_exp, int verbose);
// Widens 8-bit text unit by unit (at most len units, the terminator included);
// the units before the terminator, or len when none was met.
int ascii7bitToU16(QZV_UTF16* dest, const char* src, int len);

}  // namespace charrt

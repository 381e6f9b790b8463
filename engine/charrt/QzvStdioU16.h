// 16-bit character runtime: character, line and block I/O of UTF-16 units over
// ordinary C library FILEs that hold UTF-8.
//
// Readers decode UTF-8 into UTF-16 units, writers encode units as UTF-8. A U16
// function takes the FILE's lock once and works on the FILE's buffer with the
// unlocked byte operations; the *_unlocked* functions take no lock (their
// caller holds it). The U forms have the same arguments and only call the U16
// form; the R and RFB forms do the same job on 8-bit text without decoding.
//
// Invalid UTF-8 never stops a reader: it yields the unit '#' with errno EILSEQ
// (character and line readers), or the caller's replacement character and -2
// (word and line readers of the fget_* group). A character above U+FFFF is a
// surrogate pair wherever units are stored; the line and block readers never
// split a pair (a pair that finds only one unit of room is left in the FILE).
// Writers encode a valid surrogate pair as one four-byte sequence.
#pragma once

#include <cstddef>
#include <cstdio>

#include "charrt/QzvTraceU16.h"
#include "charrt/QzvUtfConverters.h"

namespace charrt {

inline constexpr int QZV_EOF = -1;
inline constexpr QZV_UC QZV_INVALID_UNIT = 0x23;  // '#'

// Process-wide error counter of fgetcU16 (its limit no_fgetcU_errors_max and
// interval fgetcU_errors_interval belong to the runtime trace): after that many
// reports it is silent for the interval, then resets.
extern int no_fgetcU_errors;
extern long last_fgetcU_error;

// One character, FILE lock held by the caller. bytes_read (5 bytes, may be
// null) receives, for an invalid sequence, its byte count and bytes. Returns a
// code point (up to U+10FFFF), '#' for invalid UTF-8 (errno EILSEQ) or EOF.
int getc_unlockedU16_errno(std::FILE* stream, unsigned char* bytes_read, int* p_errno);
int getc_unlockedU16(std::FILE* stream, unsigned char* bytes_read);
// The same, recording every byte it consumed into raw (5 bytes: count, then
// up to 4 bytes), valid sequences included; used to put a character back.
int getc_unlockedU16_raw(std::FILE* stream, unsigned char* raw, int* p_errno);
// fgetcU16 without the lock (the caller holds it), recording its bytes.
int fgetc_unlockedU16_raw(std::FILE* stream, unsigned char* raw);

// One unit: a character above U+FFFF comes back as U+FFFD (and is reported
// like invalid UTF-8); '#' for invalid UTF-8; EOF.
int fgetcU16(std::FILE* stream);
int fgetcU(std::FILE* stream);

// Up to n - 1 units, through the newline; null at the end of the file before
// anything was stored (wcs unchanged) or when the FILE's error indicator is set.
QZV_UC* fgetsU16(QZV_UC* wcs, int n, std::FILE* stream);
QZV_UC* fgetsU(QZV_UC* wcs, int n, std::FILE* stream);
// A line of the standard input without its newline, at most n - 1 units (the
// rest of a longer line stays unread); null and wcs[0] = 0 at the end of the
// file or on a read error; n 0 gives null and writes nothing.
QZV_UC* gets_sU16(QZV_UC* wcs, std::size_t n);
char* gets_sRFB(char* s, std::size_t n);

// Items of s units each, at most n of them; the whole items stored.
std::size_t freadU16(QZV_UC* p, std::size_t s, std::size_t n, std::FILE* stream);
std::size_t freadU(QZV_UC* p, std::size_t s, std::size_t n, std::FILE* stream);

// One unit as UTF-8 (a surrogate unit as its own three bytes): wc or EOF.
int putc_unlockedU16(int wc, std::FILE* stream);
int fputcU16(int wc, std::FILE* stream);
int fputcU(int wc, std::FILE* stream);
// A string: the bytes written, or EOF. putsU16 adds a newline (and counts it).
int fputsU16(const QZV_UC* wcs, std::FILE* stream);
int fputsU(const QZV_UC* wcs, std::FILE* stream);
int putsU16(const QZV_UC* wcs);
int putsU(const QZV_UC* wcs);

// Blocks: s x n units. A valid surrogate pair is written as one four-byte
// sequence, a lone surrogate unit as '#'; a null p writes '#' for every unit.
// On a write error: with flPut != 0 the result is all ones; otherwise
// *byte_cnt (when not null) gets the bytes written, those of the unit being
// written included, and the result is the whole items written.
std::size_t fwrite_unlockedU16(const QZV_UC* p, std::size_t s, std::size_t n, std::FILE* stream, std::size_t* byte_cnt,
                               int flPut);
std::size_t fwriteU16_impl(const QZV_UC* p, std::size_t s, std::size_t n, std::FILE* stream, std::size_t* byte_cnt);
std::size_t fwriteU16(const QZV_UC* p, std::size_t s, std::size_t n, std::FILE* stream);
std::size_t u16_fwriteU16(const QZV_UC* p, std::size_t s, std::size_t n, std::FILE* stream, std::size_t* byte_cnt);
std::size_t u16_fwriteU(const QZV_UC* p, std::size_t s, std::size_t n, std::FILE* stream, std::size_t* byte_cnt);

// Words, lines and numbers. Text readers return the units stored, -1 at the
// end of the file before anything was read (or on a read error), -2 when
// invalid UTF-8 was met (its bytes are stored one unit each, a byte >= 0x80 as
// repl_char). Number readers return 0, 1 (out of range, errno ERANGE), -2 (a
// non-digit, whose code is stored) or -1 (end of the file).
int fget_strU16(QZV_UC* s, int n, std::FILE* stream, QZV_UC repl_char);
int fget_strU(QZV_UC* s, int n, std::FILE* stream, QZV_UC repl_char);
int fget_strR(char* s, int n, std::FILE* stream);
int fget_lineU16(QZV_UC* s, int n, std::FILE* stream, QZV_UC repl_char);
int fget_lineU(QZV_UC* s, int n, std::FILE* stream, QZV_UC repl_char);
int fget_lineR(char* s, int n, std::FILE* stream);
int fget_longU16(long* ptr, std::FILE* stream);
int fget_longU(long* ptr, std::FILE* stream);
int fget_longR(long* ptr, std::FILE* stream);
int fget_intU16(int* ptr, std::FILE* stream);
int fget_intU(int* ptr, std::FILE* stream);
int fget_intR(int* ptr, std::FILE* stream);

// Growing buffers of the number readers: a stack buffer first, then a heap
// block that doubles.
enum AlloStatus { no_allo = 0, mallo_failed = 1, allo = 2, reallo_failed = 3 };
// Doubles *buffer (of *capacity bytes): from the stack buffer to a heap copy
// (no_allo -> allo) or by realloc (allo); a failure keeps buffer and capacity
// and sets mallo_failed or reallo_failed. Other states do nothing.
void nlsui_enlar_nuspace(char** buffer, std::size_t* capacity, AlloStatus* status);
// The same, returning the (possibly new) block.
char* u16_enlar_nuspace(char** buffer, std::size_t* capacity, AlloStatus* status);

}  // namespace charrt

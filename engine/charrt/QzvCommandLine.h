// Command line and environment as UTF-16: vector conversions both ways, a
// 7-bit image of the command line for trace records, option parsing over a
// UTF-16 argument vector, and UTF-16 getenv and putenv.
#pragma once

#include <cstddef>

#include "charrt/QzvWrapText.h"

namespace charrt {

// The 7-bit image (at most 256 characters; units above 127 as "#"), stored in
// the runtime trace for its first record (u16_set_cmdline).
void nlsui_store_cmdline(int cnt, const QZV_UTF16* const* p);

// The current option's argument (null when none); optind, opterr and optopt
// are the C library's own.
extern QZV_UTF16* optargU;
// The next option unit, -1 at the end, '?' or ':' (see getopt).
int getoptU(int argc, QZV_UTF16* const argv[], const QZV_UTF16* optstr);

// UTF-8 vectors to UTF-16 (texts and vector from malloc; free with
// nlsui_freeenvironU); the vector returned is never null. The command line
// (usage 0) throws QzvRuntimeError (errno EILSEQ) on malformed UTF-8, after
// its report; the environment (usage 1) leaves malformed entries out. Memory
// that runs out (ENOMEM), another usage or no vector (EINVAL) throw as well.
// nlsui_alloc_env of a null envp gives null.
QZV_UTF16** nlsui_alloc_wcsarBase(int cnt, const char* const* p, int usg);
QZV_UTF16** nlsui_alloc_wcsar(int cnt, const char* const* p);
QZV_UTF16** nlsui_alloc_env(const char* const* envp);
QZV_UTF16** nlsui_getenvironU();
int nlsui_freeenvironU(QZV_UTF16** ep);
// UTF-16 vector to a new UTF-8 vector (free texts and vector with free).
char** nlsui_alloc_mbsar(QZV_UTF16* const* argv);
// cnt UTF-16 texts into the caller's UTF-8 buffers p[i] of plen[i] bytes; 0 or -1.
int nlsui_wcsar2mbsar(int cnt, QZV_UTF16* const* wp, char** p, const std::size_t* plen);

// UTF-16 getenv: a copy of the value that stays valid until the same thread
// has asked for 128 further values (the copies are per thread); null when
// absent. name must not be null.
QZV_UTF16* getenvU16(const QZV_UTF16* wname);
inline QZV_UTF16* getenvU(const QZV_UTF16* n) { return getenvU16(n); }
// UTF-16 putenv ("NAME=value"); the UTF-8 text belongs to the environment
// and is recorded so that texts the environment dropped can be freed. 0 or -1.
int putenvU16(const QZV_UTF16* wstring);
inline int putenvU(const QZV_UTF16* s) { return putenvU16(s); }
// Drops recorded texts no longer in the environment and grows the record;
// 0 or -1. Takes the runtime's environment lock itself.
int cleanup_putenv_table();
// The record's capacity and use (tests).
std::size_t putenvTableSize();
std::size_t putenvTableEntries();

}  // namespace charrt

// UTF-16 versions of the C library's calls on files, directories, streams,
// shared libraries, time and error texts, and a few functions on UTF-16 path
// names and numbers. Each converts its UTF-16 text arguments to UTF-8 within
// the bounds of QzvWrapText.h (a text that does not fit fails with errno
// ENAMETOOLONG and no C library call), calls the C library and converts a text
// result back. The U forms only call the U16 forms.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <utime.h>

#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "charrt/QzvWrapText.h"

namespace charrt {

// Paths (a null path is handed on as null).
int unlinkU16(const QZV_UTF16* wpath);
int removeU16(const QZV_UTF16* wpath);
int rmdirU16(const QZV_UTF16* wpath);
int mkdirU16(const QZV_UTF16* wpath, mode_t mode);
int chdirU16(const QZV_UTF16* wpath);
int chmodU16(const QZV_UTF16* wpath, mode_t mode);
int chownU16(const QZV_UTF16* wpath, std::uint32_t owner, std::uint32_t group);
int accessU16(const QZV_UTF16* wpath, int mode);
int creatU16(const QZV_UTF16* wpath, mode_t mode);
int utimeU16(const QZV_UTF16* wpath, const struct utimbuf* time);
int mkfifoU16(const QZV_UTF16* wpath, mode_t mode);
int statvfsU16(const QZV_UTF16* wpath, struct statvfs* buf);
int renameU16(const QZV_UTF16* wfrom, const QZV_UTF16* wto);
int linkU16(const QZV_UTF16* wpath1, const QZV_UTF16* wpath2);
int symlinkU16(const QZV_UTF16* wpath1, const QZV_UTF16* wpath2);
void* dlopenU16(const QZV_UTF16* pathname, int mode);

// Streams and descriptors.
std::FILE* fopenU16(const QZV_UTF16* wpath, const QZV_UTF16* wmode);
std::FILE* fopen64U16(const QZV_UTF16* wpath, const QZV_UTF16* wmode);
std::FILE* freopenU16(const QZV_UTF16* wpath, const QZV_UTF16* wmode, std::FILE* stream);
std::FILE* fdopenU16(int filedes, const QZV_UTF16* wmode);
int openU16(const QZV_UTF16* wpath, int oflag, ...);
int vopenU16(const QZV_UTF16* wpath, int oflag, va_list args);
// Creates and opens a file from a pattern ending in "XXXXXX"; the pattern
// receives the name. A descriptor or -1.
int mkstempU16(QZV_UTF16* patternU16);

// Texts into static buffers of each wrapper (null on failure).
QZV_UTF16* ttynameU16(int filedes);
QZV_UTF16* setlocaleU16(int category, const QZV_UTF16* w_inPtr);
QZV_UTF16* ctimeU16(const time_t* timer);
QZV_UTF16* asctimeU16(const struct tm* timeptr);
QZV_UTF16* dlerrorU16();
QZV_UTF16* strerrorU16(int errnum);

// Texts into the caller's buffer.
QZV_UTF16* ctime_rU16(const time_t* timer, QZV_UTF16* ubuffer);  // ubuffer: MAX_TIMESTR_LN units
QZV_UTF16* asctime_rU16(const struct tm* timeptr, QZV_UTF16* ubuffer);
std::size_t strftimeU16(QZV_UTF16* wstring, std::size_t length, const QZV_UTF16* wformat, const struct tm* tmdate);
QZV_UTF16* getcwdU16(QZV_UTF16* wbuf, std::size_t size);  // null wbuf: new memory the caller frees
long readlinkU16(const QZV_UTF16* wpath, QZV_UTF16* wbuf, std::size_t wsize);
int gethostnameU16(QZV_UTF16* wname, std::size_t length);
int strerror_rU16(int errnum, QZV_UTF16* wbuf, std::size_t wbuflen);
int strerror_rR(int errnum, char* buf, std::size_t buflen);

void* dlsymU16(void* handle, const QZV_UTF16* name);
void perrorU16(const QZV_UTF16* wprogram);

// Path components, in place; "/" the only separator.
QZV_UTF16* dirnameU16(QZV_UTF16* path);
QZV_UTF16* basenameU16(QZV_UTF16* path);
// Digits of a number (up to 128), the decimal point position and the sign.
QZV_UTF16* ecvtU16(double value, int ndigit, int* decpt, int* sign);
std::size_t wcstowcs(QZV_UTF16* dest, const QZV_UTF16* source, std::size_t nchar);
// UTF-8 bytes n units need (1, 2 or 3 each); all ones for null data.
std::size_t UcnToFileLenR(const QZV_UTF16* data, std::size_t n);

// The opened-file record (trace level high): the last 80 units of the path,
// narrowed, with the descriptor.
void nlsui_traceFopen(const QZV_UTF16* wpath, int fd, const char* funcId, const char* fileId, int line);
// Checks that an address may be used as a UTF-16 pointer. An odd address is
// reported on the standard error stream; it is returned anyway when
// QZVCASTRAW2UCCHK is "0", otherwise the result is null with errno EFAULT (the
// process goes on).
QZV_UTF16* nlsui_cast_raw2uc(void* addr, const QZV_UTF16* file, int line);

// The U forms.
inline int unlinkU(const QZV_UTF16* p) { return unlinkU16(p); }
inline int removeU(const QZV_UTF16* p) { return removeU16(p); }
inline int rmdirU(const QZV_UTF16* p) { return rmdirU16(p); }
inline int mkdirU(const QZV_UTF16* p, mode_t m) { return mkdirU16(p, m); }
inline int chdirU(const QZV_UTF16* p) { return chdirU16(p); }
inline int chmodU(const QZV_UTF16* p, mode_t m) { return chmodU16(p, m); }
inline int chownU(const QZV_UTF16* p, std::uint32_t o, std::uint32_t g) { return chownU16(p, o, g); }
inline int accessU(const QZV_UTF16* p, int m) { return accessU16(p, m); }
inline int creatU(const QZV_UTF16* p, mode_t m) { return creatU16(p, m); }
inline int utimeU(const QZV_UTF16* p, const struct utimbuf* t) { return utimeU16(p, t); }
inline int mkfifoU(const QZV_UTF16* p, mode_t m) { return mkfifoU16(p, m); }
inline int renameU(const QZV_UTF16* a, const QZV_UTF16* b) { return renameU16(a, b); }
inline int linkU(const QZV_UTF16* a, const QZV_UTF16* b) { return linkU16(a, b); }
inline int symlinkU(const QZV_UTF16* a, const QZV_UTF16* b) { return symlinkU16(a, b); }
inline void* dlopenU(const QZV_UTF16* p, int m) { return dlopenU16(p, m); }
inline std::FILE* fopenU(const QZV_UTF16* p, const QZV_UTF16* m) { return fopenU16(p, m); }
inline std::FILE* fopen64U(const QZV_UTF16* p, const QZV_UTF16* m) { return fopen64U16(p, m); }
inline std::FILE* freopenU(const QZV_UTF16* p, const QZV_UTF16* m, std::FILE* s) { return freopenU16(p, m, s); }
inline std::FILE* fdopenU(int fd, const QZV_UTF16* m) { return fdopenU16(fd, m); }
int openU(const QZV_UTF16* wpath, int oflag, ...);
inline int mkstempU(QZV_UTF16* p) { return mkstempU16(p); }
inline QZV_UTF16* ttynameU(int fd) { return ttynameU16(fd); }
inline QZV_UTF16* ctimeU(const time_t* t) { return ctimeU16(t); }
inline QZV_UTF16* asctimeU(const struct tm* t) { return asctimeU16(t); }
inline QZV_UTF16* dlerrorU() { return dlerrorU16(); }
inline QZV_UTF16* strerrorU(int e) { return strerrorU16(e); }
inline QZV_UTF16* ctime_rU(const time_t* t, QZV_UTF16* b) { return ctime_rU16(t, b); }
inline QZV_UTF16* asctime_rU(const struct tm* t, QZV_UTF16* b) { return asctime_rU16(t, b); }
inline std::size_t strftimeU(QZV_UTF16* s, std::size_t l, const QZV_UTF16* f, const struct tm* t) {
  return strftimeU16(s, l, f, t);
}
inline QZV_UTF16* getcwdU(QZV_UTF16* b, std::size_t n) { return getcwdU16(b, n); }
inline long readlinkU(const QZV_UTF16* p, QZV_UTF16* b, std::size_t n) { return readlinkU16(p, b, n); }
inline int gethostnameU(QZV_UTF16* n, std::size_t l) { return gethostnameU16(n, l); }
inline int strerror_rU(int e, QZV_UTF16* b, std::size_t l) { return strerror_rU16(e, b, l); }
inline void* dlsymU(void* h, const QZV_UTF16* n) { return dlsymU16(h, n); }
inline void perrorU(const QZV_UTF16* p) { perrorU16(p); }
inline QZV_UTF16* dirnameU(QZV_UTF16* p) { return dirnameU16(p); }
inline QZV_UTF16* basenameU(QZV_UTF16* p) { return basenameU16(p); }
inline QZV_UTF16* ecvtU(double v, int n, int* d, int* s) { return ecvtU16(v, n, d, s); }

}  // namespace charrt

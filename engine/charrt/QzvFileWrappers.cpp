// UTF-16 wrappers of file, directory, stream, library, time and error calls.
#include "charrt/QzvFileWrappers.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <locale.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "charrt/QzvErrnoConverters.h"
#include "charrt/QzvStdioU16.h"

// The POSIX form of strerror_r in glibc: it returns an error number and puts the text into buf,
// whereas the GNU form returns a pointer that need not point into buf.
extern "C" int __xpg_strerror_r(int errnum, char* buf, std::size_t buflen);

namespace charrt {

namespace {

// One UTF-16 argument converted into a UTF-8 buffer of N bytes; ok is false
// when it did not fit (reported, errno ENAMETOOLONG). A null text stays null.
template <std::size_t N>
struct FwArg {
  // p points into this member, so the converted text lives as long as the FwArg object, and a copy
  // of the object would still point at the original's buffer.
  char buf[N];
  const char* p = nullptr;
  bool ok = true;
  FwArg(const QZV_UTF16* s, const char* func, const char* name, const char* lenName, int line) {
    // Leaves ok true and p null, so the C library receives the null and gives it its own meaning,
    // such as the query form of setlocale.
    if (!s) return;
    // A result of N means the buffer was filled without a terminator, so only smaller results may
    // be handed to the C library.
    ok = nlsui_U2sToUtf8s_checked(buf, s, N, __FILE__, line, func, name, lenName) < N;
    p = buf;
  }
};
// Stringises the variable and the bound, so a report names them as written, for example "cpath"
// and "MAX_PATH_LN", with the line where the macro is used.
#define FW_ARG(var, N, src, func) FwArg<N> var(src, func, #var, #N, __LINE__)

// A UTF-8 result into a UTF-16 buffer; false on failure.
bool fwResult(QZV_UTF16* dest, const char* src, std::size_t len, const char* func, const char* destName,
              const char* lenName, int line) {
  return !wrapFailed(nlsui_Utf8sToU2s_checked(dest, src, len, __FILE__, line, func, destName, lenName), len);
}

// The opened-file record, at the trace level high only.
void fwTraceOpen(const QZV_UTF16* wpath, int fd, const char* funcId, int line) {
  if (wrapTraceHigh() && wpath) nlsui_traceFopen(wpath, fd, funcId, __FILE__, line);
}

// Reports malformed UTF-8 met while converting into dest (len units).
void fwReportUtf8(QZV_UTF16* dest, const char* src, std::size_t len, int line, const char* func) {
  nlsui_utf8conv_error(dest, src, len > INT_MAX ? INT_MAX : static_cast<int>(len), __FILE__, line, func);
}

// Results that outlive the call. The next call of the same wrapper overwrites its buffer, from
// whatever thread it comes, but a ctimeU16 result survives a call of asctimeU16.
QZV_UTF16 g_fwTtyname[MAX_PATH_LN];
QZV_UTF16 g_fwOutloc[MAX_LOCALE_LN];
QZV_UTF16 g_fwError[MAX_ERROR_LN];
QZV_UTF16 g_fwCtime[MAX_TIMESTR_LN];
QZV_UTF16 g_fwAsctime[MAX_TIMESTR_LN];
QZV_UTF16 g_fwDlerror[MAX_DB_ERROR_LN];
// ecvtU16 stores at most 128 digits and a terminator here.
QZV_UTF16 g_fwEcvt[136];
QZV_UTF16 g_fwDirDot[3];
QZV_UTF16 g_fwBaseDot[3];

// Written anew on each call, because the caller gets a writable pointer and may have changed the
// text since.
QZV_UTF16* fwDot(QZV_UTF16* buf) {
  buf[0] = u'.';
  buf[1] = 0;
  return buf;
}

}  // namespace

// Forms the whole body of a wrapper: it declares a local, returns in both cases and expects the
// parameter to be called wpath. __VA_OPT__ drops the comma for calls that take nothing but the
// path.
#define FW_PATH1(name, call, ...)          \
  FW_ARG(cpath, MAX_PATH_LN, wpath, name); \
  if (!cpath.ok) return -1;                \
  return call(cpath.p __VA_OPT__(, ) __VA_ARGS__)

int unlinkU16(const QZV_UTF16* wpath) { FW_PATH1("unlinkU16", ::unlink); }
int removeU16(const QZV_UTF16* wpath) { FW_PATH1("removeU16", std::remove); }
int rmdirU16(const QZV_UTF16* wpath) { FW_PATH1("rmdirU16", ::rmdir); }
int mkdirU16(const QZV_UTF16* wpath, mode_t mode) { FW_PATH1("mkdirU16", ::mkdir, mode); }
int chdirU16(const QZV_UTF16* wpath) { FW_PATH1("chdirU16", ::chdir); }
int chmodU16(const QZV_UTF16* wpath, mode_t mode) { FW_PATH1("chmodU16", ::chmod, mode); }
// An owner or group of all ones keeps its usual chown meaning: that id stays unchanged.
int chownU16(const QZV_UTF16* wpath, std::uint32_t owner, std::uint32_t group) {
  FW_PATH1("chownU16", ::chown, owner, group);
}
int accessU16(const QZV_UTF16* wpath, int mode) { FW_PATH1("accessU16", ::access, mode); }
int creatU16(const QZV_UTF16* wpath, mode_t mode) { FW_PATH1("creatU16", ::creat64, mode); }
int utimeU16(const QZV_UTF16* wpath, const struct utimbuf* time) { FW_PATH1("utimeU16", ::utime, time); }
int mkfifoU16(const QZV_UTF16* wpath, mode_t mode) { FW_PATH1("mkfifoU16", ::mkfifo, mode); }
int statvfsU16(const QZV_UTF16* wpath, struct statvfs* buf) { FW_PATH1("statvfsU16", ::statvfs, buf); }

// Both names are converted before the call, so nothing on disk changes if either one does not fit.
#define FW_PATH2(name, call)               \
  FW_ARG(cpath1, MAX_PATH_LN, w1, name);   \
  FW_ARG(cpath2, MAX_PATH_LN, w2, name);   \
  if (!cpath1.ok || !cpath2.ok) return -1; \
  return call(cpath1.p, cpath2.p)

int renameU16(const QZV_UTF16* w1, const QZV_UTF16* w2) { FW_PATH2("renameU16", std::rename); }
int linkU16(const QZV_UTF16* w1, const QZV_UTF16* w2) { FW_PATH2("linkU16", ::link); }
int symlinkU16(const QZV_UTF16* w1, const QZV_UTF16* w2) { FW_PATH2("symlinkU16", ::symlink); }

// A null pathname reaches dlopen as null, which asks for a handle on the main program.
void* dlopenU16(const QZV_UTF16* pathname, int mode) {
  FW_ARG(cpath, MAX_PATH_LN, pathname, "dlopenU16");
  if (!cpath.ok) return nullptr;
  return ::dlopen(cpath.p, mode);
}

namespace {
// A null stream selects a new open and any other stream a reopen. The record is made only after
// success, from the descriptor of the resulting stream.
std::FILE* fwOpen(const QZV_UTF16* wpath, const QZV_UTF16* wmode, std::FILE* stream, const char* name) {
  FW_ARG(cpath, MAX_PATH_LN, wpath, name);
  FW_ARG(cmode, MAX_MODE_LN, wmode, name);
  if (!cpath.ok || !cmode.ok) return nullptr;
  std::FILE* f = stream ? ::freopen64(cpath.p, cmode.p, stream) : ::fopen64(cpath.p, cmode.p);
  if (f) fwTraceOpen(wpath, ::fileno(f), name, __LINE__);
  return f;
}
}  // namespace

std::FILE* fopenU16(const QZV_UTF16* wpath, const QZV_UTF16* wmode) {
  return fwOpen(wpath, wmode, nullptr, "fopenU16");
}
std::FILE* fopen64U16(const QZV_UTF16* wpath, const QZV_UTF16* wmode) {
  return fwOpen(wpath, wmode, nullptr, "fopen64U16");
}
std::FILE* freopenU16(const QZV_UTF16* wpath, const QZV_UTF16* wmode, std::FILE* stream) {
  // Without this test fwOpen would take the null stream as a request to open a new file.
  if (!stream) return nullptr;
  return fwOpen(wpath, wmode, stream, "freopenU16");
}
std::FILE* fdopenU16(int filedes, const QZV_UTF16* wmode) {
  FW_ARG(cmode, MAX_MODE_LN, wmode, "fdopenU16");
  if (!cmode.ok) return nullptr;
  return ::fdopen(filedes, cmode.p);
}

int vopenU16(const QZV_UTF16* wpath, int oflag, va_list args) {
  FW_ARG(cpath, MAX_PATH_LN, wpath, "openU16");
  if (!cpath.ok) return -1;
  mode_t mode = 0;
  // The caller passes a mode only together with O_CREAT; reading the argument without it would be
  // undefined behaviour.
  if (oflag & O_CREAT) mode = static_cast<mode_t>(va_arg(args, int));
  int fd = ::open64(cpath.p, oflag, mode);
  if (fd >= 0) fwTraceOpen(wpath, fd, "openU16", __LINE__);
  return fd;
}

int openU16(const QZV_UTF16* wpath, int oflag, ...) {
  va_list ap;
  va_start(ap, oflag);
  int r = vopenU16(wpath, oflag, ap);
  va_end(ap);
  return r;
}

// Variable arguments cannot be passed on to openU16, so this repeats its body and goes straight to
// vopenU16. Open records therefore carry the name "openU16" for both.
int openU(const QZV_UTF16* wpath, int oflag, ...) {
  va_list ap;
  va_start(ap, oflag);
  int r = vopenU16(wpath, oflag, ap);
  va_end(ap);
  return r;
}

int mkstempU16(QZV_UTF16* patternU16) {
  if (!patternU16) return -1;
  // Taken before the pattern changes. mkstemp swaps the six X characters for as many ASCII
  // characters, so the finished name has the same L units and fits in L + 1 with its terminator.
  std::size_t L = strlenU16(patternU16);
  FW_ARG(cpattern, MAX_FILENAME_LN, patternU16, "mkstempU16");
  if (!cpattern.ok) return -1;
  // Uses buf and not p, since mkstemp writes the name into its argument and p is a pointer to
  // const.
  int fd = ::mkstemp64(cpattern.buf);
  if (fd < 0) return -1;
  // The file exists by now. If its name cannot be handed back, it is closed and removed, so that
  // neither a descriptor nor a file the caller cannot name is left behind.
  if (!fwResult(patternU16, cpattern.buf, L + 1, "mkstempU16", "patternU16", "srcLenU16+1", __LINE__)) {
    ::close(fd);
    ::unlink(cpattern.buf);
    return -1;
  }
  return fd;
}

QZV_UTF16* ttynameU16(int filedes) {
  const char* n = ::ttyname(filedes);
  if (!n) return nullptr;
  return fwResult(g_fwTtyname, n, MAX_PATH_LN, "ttynameU16", "wttyname", "MAX_PATH_LN", __LINE__) ? g_fwTtyname
                                                                                                  : nullptr;
}

QZV_UTF16* setlocaleU16(int category, const QZV_UTF16* w_inPtr) {
  FW_ARG(cloc, MAX_LOCALE_LN, w_inPtr, "setlocaleU16");
  if (!cloc.ok) return nullptr;
  // The locale is already switched when the result is converted, so a null from the conversion
  // step does not mean that the old locale is still in force.
  const char* r = ::setlocale(category, cloc.p);
  if (!r) return nullptr;
  return fwResult(g_fwOutloc, r, MAX_LOCALE_LN, "setlocaleU16", "w_outloc", "MAX_LOCALE_LN", __LINE__) ? g_fwOutloc
                                                                                                       : nullptr;
}

// Delegates to the caller-buffer form with its own static buffer, which has exactly the
// MAX_TIMESTR_LN units that form assumes.
QZV_UTF16* ctimeU16(const time_t* timer) { return timer ? ctime_rU16(timer, g_fwCtime) : nullptr; }
QZV_UTF16* asctimeU16(const struct tm* timeptr) { return timeptr ? asctime_rU16(timeptr, g_fwAsctime) : nullptr; }

QZV_UTF16* ctime_rU16(const time_t* timer, QZV_UTF16* ubuffer) {
  if (!timer || !ubuffer) return nullptr;
  char buf[264];
  if (!::ctime_r(timer, buf)) return nullptr;
  // No length comes in from the caller, so ubuffer is taken to hold MAX_TIMESTR_LN units, however
  // short the text is.
  return fwResult(ubuffer, buf, MAX_TIMESTR_LN, "ctime_rU16", "ubuffer", "MAX_TIMESTR_LN", __LINE__) ? ubuffer
                                                                                                     : nullptr;
}

QZV_UTF16* asctime_rU16(const struct tm* timeptr, QZV_UTF16* ubuffer) {
  if (!timeptr || !ubuffer) return nullptr;
  char buf[264];
  if (!::asctime_r(timeptr, buf)) return nullptr;
  return fwResult(ubuffer, buf, MAX_TIMESTR_LN, "asctime_rU16", "ubuffer", "MAX_TIMESTR_LN", __LINE__) ? ubuffer
                                                                                                       : nullptr;
}

QZV_UTF16* dlerrorU16() {
  // Reading the message also clears it in the C library, so a second call without a new failure
  // returns null.
  const char* e = ::dlerror();
  if (!e) return nullptr;
  return fwResult(g_fwDlerror, e, MAX_DB_ERROR_LN, "dlerrorU16", "err_msgU", "MAX_DB_ERROR_LN", __LINE__) ? g_fwDlerror
                                                                                                          : nullptr;
}

QZV_UTF16* strerrorU16(int errnum) {
  const char* e = std::strerror(errnum);
  if (!e) return nullptr;
  std::size_t r = Utf8sToU2s(g_fwError, e, MAX_ERROR_LN);
  // A message that is not valid UTF-8 is replaced by an ASCII text, so the caller still gets
  // something to print.
  if (r == static_cast<std::size_t>(-1)) {
    char alt[512];
    std::snprintf(alt, sizeof alt, "Could not convert error no. %d3 to UTF-16 characters", errnum);
    Utf8sToU2s(g_fwError, alt, MAX_ERROR_LN);
  } else if (r >= MAX_ERROR_LN) {
    // The conversion filled the buffer without a terminator, so the last unit is given up for one.
    g_fwError[MAX_ERROR_LN - 1] = 0;
  }
  return g_fwError;
}

int strerror_rR(int errnum, char* buf, std::size_t buflen) { return __xpg_strerror_r(errnum, buf, buflen); }

// Returns an error number as its result, in the manner of the POSIX strerror_r, so callers test
// the return value and not errno.
int strerror_rU16(int errnum, QZV_UTF16* wbuf, std::size_t wbuflen) {
  if (!wbuf) return ERANGE;
  char buf[512];
  int rc = __xpg_strerror_r(errnum, buf, sizeof buf);
  if (rc != 0) return rc;
  int result = 0;
  std::u16string text;
  // A counting pass that only finds out whether the message is valid UTF-8, before any text is
  // built from it.
  if (Utf8sToU2s(nullptr, buf, 0) == static_cast<std::size_t>(-1)) {
    char alt[512];
    std::snprintf(alt, sizeof alt, "Could not convert error no. %d3 to UTF-16 characters", errnum);
    text = wrapFromUtf8(alt);
    result = EILSEQ;
  } else {
    text = wrapFromUtf8(buf);
  }
  // A short buffer gets as much as fits plus a terminator: 10 units into wbuflen 4 leave 3 units
  // and a zero. ERANGE then replaces an earlier EILSEQ, and a wbuflen of 0 writes nothing.
  if (text.size() + 1 > wbuflen) {
    if (wbuflen != 0) {
      std::memcpy(wbuf, text.data(), (wbuflen - 1) * sizeof(QZV_UTF16));
      wbuf[wbuflen - 1] = 0;
    }
    return ERANGE;
  }
  std::memcpy(wbuf, text.c_str(), (text.size() + 1) * sizeof(QZV_UTF16));
  return result;
}

std::size_t strftimeU16(QZV_UTF16* wstring, std::size_t length, const QZV_UTF16* wformat, const struct tm* tmdate) {
  if (!wstring) return 0;
  FW_ARG(cformat, MAX_FORMATSTR_LN, wformat, "strfctimeU16");
  if (!cformat.ok || !tmdate) return 0;
  char buf[256];
  std::size_t n = std::strftime(buf, sizeof buf, cformat.p ? cformat.p : "", tmdate);
  // strftime gives 0 both for an empty result and for one that exceeds buf, so the two look alike
  // to the caller, and a null format ends here too.
  if (n == 0) return 0;
  // The text is built here first, so wstring is untouched unless all of it fits.
  QZV_UTF16 w[MAX_TIMESTR_LN];
  std::size_t r =
      nlsui_Utf8sToU2s_checked(w, buf, MAX_TIMESTR_LN, __FILE__, __LINE__, "strftimeU16", "wteststr", "MAX_TIMESTR_LN");
  // The terminator needs a unit of its own: a text of 10 units requires a length of at least 11.
  if (wrapFailed(r, MAX_TIMESTR_LN) || r >= length) return 0;
  std::memcpy(wstring, w, (r + 1) * sizeof(QZV_UTF16));
  return r;
}

QZV_UTF16* getcwdU16(QZV_UTF16* wbuf, std::size_t size) {
  if (!wbuf) {
    // Keeps 3 * size, and so also the 2 * size below, from wrapping round.
    if (size > SIZE_MAX / 3) {
      errno = EINVAL;
      return nullptr;
    }
    // Three bytes a unit are enough for a path of size units, as a four-byte sequence makes two
    // units. With a null buffer glibc allocates the memory itself, which is why path is freed on
    // each way out.
    char* path = ::getcwd(nullptr, 3 * size);
    if (!path) return nullptr;
    if (size == 0) {  // no room even for the terminator
      std::free(path);
      errno = ERANGE;
      return nullptr;
    }
    auto* out = static_cast<QZV_UTF16*>(std::malloc(2 * size));
    if (!out) {
      nlsui_malloc_error("getcwdU16", __FILE__, __LINE__);
      std::free(path);
      return nullptr;
    }
    std::size_t r = Utf8sToU2s(out, path, size);
    bool bad = r == static_cast<std::size_t>(-1) || r >= size;
    // Has to run before the two buffers are freed, since it is given both of them.
    if (r == static_cast<std::size_t>(-1)) fwReportUtf8(out, path, size, __LINE__, "getcwdU16");
    if (!bad) {
      std::free(path);
      return out;
    }
    // Only the too-small case is set to ERANGE here; malformed input keeps its separate error
    // path.
    if (r != static_cast<std::size_t>(-1)) errno = ERANGE;
    std::free(path);
    std::free(out);
    return nullptr;
  }
  if (size == 0) {
    errno = EINVAL;
    return nullptr;
  }
  char buf[MAX_PATH_LN];
  // Comparing with a third of the limit avoids computing 3 * size for a huge size; beyond that
  // point the local buffer's full length is used.
  std::size_t csize = size > MAX_PATH_LN / 3 ? MAX_PATH_LN : 3 * size;
  if (!::getcwd(buf, csize)) return nullptr;
  std::size_t r = Utf8sToU2s(wbuf, buf, size);
  if (r == static_cast<std::size_t>(-1)) {
    fwReportUtf8(wbuf, buf, size, __LINE__, "getcwdU16");
    return nullptr;
  }
  // wbuf has been filled without a terminator at this point, so its content must not be used as a
  // string.
  if (r >= size) {
    errno = ERANGE;
    return nullptr;
  }
  return wbuf;
}

long readlinkU16(const QZV_UTF16* wpath, QZV_UTF16* wbuf, std::size_t wsize) {
  FW_ARG(cpath, MAX_PATH_LN, wpath, "readlinkU16");
  // The upper bound on wsize keeps 3 * wsize + 1 from overflowing.
  if (!cpath.ok || !wbuf || wsize == 0 || wsize > SIZE_MAX / 4) return -1;
  char* buf = static_cast<char*>(std::malloc(3 * wsize + 1));
  if (!buf) {
    nlsui_malloc_error("readlinkU16", __FILE__, __LINE__);
    return -1;
  }
  // readlink cuts a long target silently and adds no terminator. The extra byte in buf leaves room
  // for one, and 3 * wsize well-formed bytes decode to at least wsize units, so a cut target fills
  // wbuf instead of passing as complete.
  ssize_t n = ::readlink(cpath.p, buf, 3 * wsize);
  if (n < 0) {
    std::free(buf);
    return -1;
  }
  buf[n] = 0;
  std::size_t r = nlsui_Utf8sToU2s_checked(wbuf, buf, wsize, __FILE__, __LINE__, "readlinkU16", "wbuf", "wsize");
  std::free(buf);
  return wrapFailed(r, wsize) ? -1 : static_cast<long>(r);
}

int gethostnameU16(QZV_UTF16* wname, std::size_t length) {
  char buf[256];
  if (!wname || ::gethostname(buf, sizeof buf) != 0) return -1;
  // POSIX leaves open whether a truncated host name is terminated, so the last byte is forced to
  // zero.
  buf[sizeof buf - 1] = 0;
  return fwResult(wname, buf, length, "gethostnameU16", "wname", "length", __LINE__) ? 0 : -1;
}

void* dlsymU16(void* handle, const QZV_UTF16* name) {
  FW_ARG(csym, MAX_SYM_LN, name, "dlsymU16");
  // dlsym has not been called in this case, so the cause is in errno and not in dlerrorU16.
  if (!csym.ok) return nullptr;
  return ::dlsym(handle, csym.p);
}

void perrorU16(const QZV_UTF16* wprogram) {
  if (!wprogram) return;
  // Saved first, because the output calls below may change errno. The text comes from strerrorU16,
  // so an earlier result of that function is overwritten.
  int e = errno;
  fputsU16(wprogram, stderr);
  std::fputs(": ", stderr);
  if (const QZV_UTF16* text = strerrorU16(e)) fputsU16(text, stderr);
  std::fputc('\n', stderr);
}

// Cuts the path in place or returns the static "." buffer, so the result need not point into path.
// "/usr/lib/" becomes "/usr", and "a/" gives ".".
QZV_UTF16* dirnameU16(QZV_UTF16* path) {
  if (!path) return fwDot(g_fwDirDot);
  std::size_t n = strlenU16(path);
  bool slash = false;
  for (std::size_t i = 0; i < n; ++i) slash |= path[i] == u'/';
  if (!slash) return fwDot(g_fwDirDot);
  std::size_t end = n;
  while (end > 0 && path[end - 1] == u'/') --end;
  // At least one slash was found, so index 1 is within the string or on its terminator.
  if (end == 0) {
    path[1] = 0;  // only slashes: "/"
    return path;
  }
  // Moves back to the start of the last component; reaching 0 means that nothing precedes it.
  std::size_t last = end;
  while (last > 0 && path[last - 1] != u'/') --last;
  if (last == 0) return fwDot(g_fwDirDot);
  // Drops the whole run of slashes before the last component, so "a//b" gives "a". A run that
  // starts the path is the root and keeps one slash.
  std::size_t runStart = last;
  while (runStart > 0 && path[runStart - 1] == u'/') --runStart;
  if (runStart == 0) {
    path[1] = 0;
    return path;
  }
  path[runStart] = 0;
  return path;
}

QZV_UTF16* basenameU16(QZV_UTF16* path) {
  if (!path || !path[0]) return fwDot(g_fwBaseDot);
  std::size_t n = strlenU16(path);
  bool slash = false;
  for (std::size_t i = 0; i < n; ++i) slash |= path[i] == u'/';
  if (!slash || (n == 1 && path[0] == u'/')) return path;
  // The path is left unchanged here and the result points into it. The search needs no lower
  // bound, as a slash is known to exist.
  if (path[n - 1] != u'/') {
    std::size_t i = n;
    while (path[i - 1] != u'/') --i;
    return path + i;
  }
  // Trailing slashes are overwritten with zeros, so the returned name ends with its component:
  // "usr/lib//" becomes "usr/lib" and the result points at "lib".
  std::size_t end = n;
  while (end > 1 && path[end - 1] == u'/') path[--end] = 0;
  std::size_t i = end;
  while (i > 0 && path[i - 1] != u'/') --i;
  return path + i;
}

QZV_UTF16* ecvtU16(double value, int ndigit, int* decpt, int* sign) {
  char buf[136];
  // With 128 digits, a sign, a point and an exponent such as e+308, the text takes 135 characters,
  // which with the terminator fills buf exactly.
  int n = ndigit > 128 ? 128 : ndigit;
  if (n <= 0)
    std::snprintf(buf, sizeof buf, "%-+#*.*e", 8, 0, value);
  else
    std::snprintf(buf, sizeof buf, "%-+#*.*e", n + 7, n - 1, value);
  if (sign) *sign = buf[0] == '-' ? 1 : 0;
  std::size_t o = 0;
  // Infinity and NaN have no digits or exponent to read, so the result is just the first letter of
  // the printed word.
  if (!std::isfinite(value)) {
    g_fwEcvt[o++] = static_cast<unsigned char>(buf[1]);
    g_fwEcvt[o] = 0;
    if (decpt) *decpt = 1;
    return g_fwEcvt;
  }
  if (n > 0) {
    g_fwEcvt[o++] = static_cast<unsigned char>(buf[1]);
    for (const char* p = buf + 3; o < static_cast<std::size_t>(n) && *p >= '0' && *p <= '9'; ++p)
      g_fwEcvt[o++] = static_cast<unsigned char>(*p);
  }
  g_fwEcvt[o] = 0;
  const char* e = std::strchr(buf, 'e');
  int exp = e ? static_cast<int>(std::strtol(e + 1, nullptr, 10)) : 0;
  // The printed form has one digit before the point, while the result is read as 0.ddd, hence the
  // added one: 1.0 gives 1. Zero has no leading digit to shift and stays at 0.
  if (decpt) *decpt = value == 0.0 ? exp : exp + 1;
  return g_fwEcvt;
}

void nlsui_traceFopen(const QZV_UTF16* wpath, int fd, const char* funcId, const char* fileId, int line) {
  // The record shows at most the last 80 units of the path (as UTF-8).
  if (!wpath) wpath = u"";
  // The end of a long path is kept because it holds the file name.
  const std::size_t n = strlenU16(wpath);
  u16_traceFopen(n > 80 ? wpath + (n - 80) : wpath, fd, funcId, fileId, line);
}

QZV_UTF16* nlsui_cast_raw2uc(void* addr, const QZV_UTF16* file, int line) {
  // Even addresses, null included, pass through without output or a change to errno.
  if ((reinterpret_cast<std::uintptr_t>(addr) & 1U) == 0) return static_cast<QZV_UTF16*>(addr);
  FW_ARG(fileC, MAX_FILENAME_LN, file, "nlsui_cast_raw2uc");
  char text[612];
  std::snprintf(text, sizeof text, "ERROR: Casting an odd adress to QZV_UTF16* in file %s, line %d\n",
                fileC.ok && fileC.p ? fileC.p : "?", line);
  std::fputs(text, stderr);
  // Read at each odd address, so a change to the variable takes effect without a restart.
  const char* chk = std::getenv("QZVCASTRAW2UCCHK");
  if (chk && std::strcmp(chk, "0") == 0) return static_cast<QZV_UTF16*>(addr);
  errno = EFAULT;
  return nullptr;
}

std::size_t wcstowcs(QZV_UTF16* dest, const QZV_UTF16* source, std::size_t nchar) {
  // Measures the whole source first, so it must be zero-terminated even when nchar is small. "abc"
  // with nchar 10 copies 4 units with the terminator; with nchar 3 it copies 3 and leaves none.
  std::size_t n = strlenU16(source) + 1;
  if (n > nchar) n = nchar;
  // memmove allows dest and source to overlap.
  std::memmove(dest, source, n * sizeof(QZV_UTF16));
  return n;
}

std::size_t UcnToFileLenR(const QZV_UTF16* data, std::size_t n) {
  if (!data) return static_cast<std::size_t>(-1);
  std::size_t bytes = 0;
  // Uses the same limits as the UTF-8 encoder, so a surrogate pair counts as six bytes. No
  // terminator is added to the sum.
  for (std::size_t i = 0; i < n; ++i) bytes += data[i] < 0x80 ? 1 : data[i] < 0x800 ? 2 : 3;
  return bytes;
}

}  // namespace charrt

// Command-line image, option parsing and vector conversions of the runtime.
#include "charrt/QzvCommandLine.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "charrt/QzvErrnoConverters.h"
#include "charrt/QzvPrintfU16.h"
#include "charrt/QzvRuntimeError.h"

extern char** environ;

namespace charrt {

QZV_UTF16* optargU = nullptr;

namespace {

const QZV_UTF16* g_clPosition = nullptr;  // inside the argument being scanned

const QZV_UTF16* clFind(const QZV_UTF16* s, QZV_UTF16 c) {
  for (; *s; ++s)
    if (*s == c) return s;
  return nullptr;
}

}  // namespace

// The image holds at most 256 characters and a terminator; longer command lines are cut. A unit
// above 127 becomes one '#'.
void nlsui_store_cmdline(int cnt, const QZV_UTF16* const* p) {
  char img[257];
  std::size_t n = 0;
  for (int i = 0; i < cnt && n < 256; ++i) {
    if (i > 0) img[n++] = ' ';
    for (const QZV_UTF16* a = p[i]; a && *a && n < 256; ++a) img[n++] = *a > 127 ? '#' : static_cast<char>(*a);
  }
  img[n] = 0;
  u16_set_cmdline(img);
}

// The scan state lives between calls in optind and g_clPosition, which is null when the next call
// must start a new argument. For "-ab" the calls return a, then b, and optind moves on only with
// b. Setting optind to 0 restarts the scan.
int getoptU(int argc, QZV_UTF16* const argv[], const QZV_UTF16* optstr) {
  if (optind == 0) {
    optind = 1;
    g_clPosition = nullptr;
  }
  if (!optstr) optstr = u"";
  const bool colon = optstr[0] == u':';
  if (!g_clPosition) {
    if (optind >= argc || !argv[optind]) return -1;
    const QZV_UTF16* a = argv[optind];
    if (a[0] != u'-') return -1;
    // "--" is consumed, while an ordinary argument ends the scan with optind still pointing at it.
    if (a[1] == u'-' && a[2] == 0) {
      ++optind;
      optargU = nullptr;
      return -1;
    }
    g_clPosition = a;
  }
  // The increment steps over the '-' at first and over the option returned last in later calls. A
  // zero here means a lone "-", which stays unconsumed.
  QZV_UTF16 c = *++g_clPosition;
  if (c == 0) {
    g_clPosition = nullptr;
    return -1;
  }
  // A colon in optstr is only a marker, so it cannot be matched as an option.
  const QZV_UTF16* o = c == u':' ? nullptr : clFind(optstr, c);
  const QZV_UTF16* prog = argv[0] ? argv[0] : u"";
  if (!o) {
    if (opterr && !colon) fprintfU16(stderr, u"%s: illegal option -- %c\n", prog, static_cast<int>(c));
    optopt = c;
    if (g_clPosition[1] == 0) {
      ++optind;
      g_clPosition = nullptr;
    }
    return u'?';
  }
  if (o[1] == u':') {
    optopt = c;
    // "-ofile" carries its argument in the same text and uses up one entry; "-o file" uses up two.
    // optargU points into argv in both cases and is no copy.
    if (g_clPosition[1] != 0) {
      optargU = const_cast<QZV_UTF16*>(g_clPosition + 1);
      ++optind;
      g_clPosition = nullptr;
      return c;
    }
    if (optind + 1 < argc) {
      optargU = argv[optind + 1];
      optind += 2;
      g_clPosition = nullptr;
      return c;
    }
    if (opterr && !colon) fprintfU16(stderr, u"%s: option requires an argument -- %c\n", prog, static_cast<int>(c));
    optind += 2;
    g_clPosition = nullptr;
    // A leading colon in optstr silences the messages and lets the caller tell a missing argument
    // from an unknown option.
    return colon ? u':' : u'?';
  }
  optopt = c;
  optargU = nullptr;
  if (g_clPosition[1] == 0) {
    ++optind;
    g_clPosition = nullptr;
  }
  return c;
}

// Where a stand-alone program of the runtime ends (a bad usage, memory that
// runs out, malformed UTF-8 on the command line) the conversion throws
// QzvRuntimeError after the report: the vector it returns is never null.
QZV_UTF16** nlsui_alloc_wcsarBase(int cnt, const char* const* p, int usg) {
  if (usg != 0 && usg != 1) {
    nlsui_internalErrorMsg(__FILE__, __LINE__);
    errno = EINVAL;
    throw QzvRuntimeError("Vector conversion: usage " + std::to_string(usg) + " is neither 0 nor 1");
  }
  const char* name = usg == 0 ? "Command Line Conversion" : "Environment Conversion";
  if (cnt < 0 || (cnt > 0 && !p)) {
    errno = EINVAL;
    throw QzvRuntimeError(std::string(name) + ": no vector of " + std::to_string(cnt) + " texts");
  }
  auto** v = static_cast<QZV_UTF16**>(std::malloc((static_cast<std::size_t>(cnt) + 1) * sizeof(QZV_UTF16*)));
  if (!v) {
    nlsui_malloc_error(name, __FILE__, __LINE__);
    errno = ENOMEM;
    throw QzvRuntimeError(std::string(name) + ": out of memory for " + std::to_string(cnt) + " texts");
  }
  // out falls behind i when malformed environment entries are dropped, so the vector has no gaps.
  int out = 0;
  for (int i = 0; i < cnt; ++i) {
    const char* s = p[i] ? p[i] : "";
    std::size_t len = std::strlen(s);
    // UTF-8 needs at least as many bytes as UTF-16 needs units, so len + 1 units are enough.
    auto* w = static_cast<QZV_UTF16*>(std::malloc(2 * (len + 1)));
    if (!w) {
      nlsui_malloc_error(name, __FILE__, __LINE__);
      // Ending the vector here lets nlsui_freeenvironU release exactly the texts made so far.
      v[out] = nullptr;
      nlsui_freeenvironU(v);
      // Set after the cleanup, so that nothing done there can overwrite it.
      errno = ENOMEM;
      throw QzvRuntimeError(std::string(name) + ": out of memory for text " + std::to_string(i + 1));
    }
    std::size_t r = Utf8sToU2s(w, s, len + 1);
    if (r == static_cast<std::size_t>(-1)) {
      nlsui_utf8conv_error(w, s, len + 1 > INT_MAX ? INT_MAX : static_cast<int>(len + 1), __FILE__, __LINE__, name);
      std::free(w);
      if (usg == 0) {
        v[out] = nullptr;
        nlsui_freeenvironU(v);
        errno = EILSEQ;
        throw QzvRuntimeError(std::string(name) + ": argument " + std::to_string(i + 1) + " is not valid UTF-8");
      }
      continue;  // a malformed environment entry is left out
    }
    v[out++] = w;
  }
  v[out] = nullptr;
  return v;
}

QZV_UTF16** nlsui_alloc_wcsar(int cnt, const char* const* p) { return nlsui_alloc_wcsarBase(cnt, p, 0); }

QZV_UTF16** nlsui_alloc_env(const char* const* envp) {
  if (!envp) return nullptr;
  int n = 0;
  while (envp[n]) ++n;
  return nlsui_alloc_wcsarBase(n, envp, 1);
}

QZV_UTF16** nlsui_getenvironU() {
  // Stands in for a null environ, so the caller gets an empty vector and not null.
  static const char* const kEmpty[] = {nullptr};
  return nlsui_alloc_env(environ ? environ : kEmpty);
}

// Expects a null-terminated vector whose texts and array were each allocated with malloc. Null is
// accepted, and the result is 1 in either case.
int nlsui_freeenvironU(QZV_UTF16** ep) {
  if (!ep) return 1;
  for (QZV_UTF16** e = ep; *e; ++e) std::free(*e);
  std::free(ep);
  return 1;
}

// Unlike the conversion to UTF-16, this one returns null when memory runs out, after freeing what
// it had made. The caller owns the vector and its texts.
char** nlsui_alloc_mbsar(QZV_UTF16* const* argv) {
  if (!argv) return nullptr;
  std::size_t n = 0;
  while (argv[n]) ++n;
  auto** v = static_cast<char**>(std::malloc((n + 1) * sizeof(char*)));
  if (!v) {
    nlsui_malloc_error("nlsui_alloc_mbsar", __FILE__, __LINE__);
    return nullptr;
  }
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t len = 3 * (strlenU16(argv[i]) + 1);
    v[i] = static_cast<char*>(std::malloc(len));
    if (!v[i]) {
      nlsui_malloc_error("nlsui_alloc_mbsar", __FILE__, __LINE__);
      for (std::size_t k = 0; k < i; ++k) std::free(v[k]);
      std::free(v);
      return nullptr;
    }
    U2sToUtf8s(v[i], argv[i], len);  // 3 bytes a unit always suffice
  }
  v[n] = nullptr;
  return v;
}

// Fills buffers the caller provides, plen[i] being the size of p[i] in bytes. It works from the
// last text to the first and stops at the first failure, so after -1 the buffers of higher index
// are already written.
int nlsui_wcsar2mbsar(int cnt, QZV_UTF16* const* wp, char** p, const std::size_t* plen) {
  for (int i = cnt - 1; i >= 0; --i) {
    if (!wp[i] || !p[i]) return -1;
    // Fits only whole, with its terminator; no report.
    if (U2sToUtf8s(nullptr, wp[i], 0) >= plen[i]) return -1;
    U2sToUtf8s(p[i], wp[i], plen[i]);
  }
  return 0;
}

}  // namespace charrt

// UTF-16 getenv and putenv with the books of what they allocated.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "charrt/QzvCommandLine.h"
#include "charrt/QzvErrnoConverters.h"
#include "charrt/QzvFormatFrontEnds.h"

extern char** environ;

namespace charrt {

namespace {

constexpr std::size_t kEnvGetTable = 128;
constexpr std::size_t kEnvPutStep = 128;
const QZV_UTF16 kEnvEmpty[1] = {0};

// The runtime's lock of its environment tables.
std::mutex g_envNlsMutex;

// A record without end line, at the trace level high only.
void envTrace(const char* fmt, std::size_t n) {
  if (!wrapTraceHigh()) return;
  char rec[128];
  if (snprintf_sRFB(rec, sizeof rec, fmt, static_cast<int>(n)) < 0) return;
  u16_traceMsg(rec, __FILE__, __LINE__, 0);
}

// The values getenvU16 returned in this thread (freed 128 at a time and when
// the thread ends), so a value is never freed under another thread's feet.
struct EnvGetTable {
  QZV_UTF16* wtab[kEnvGetTable] = {};
  const char* ctab[kEnvGetTable] = {};
  std::size_t nentries = 0;
  void clear() {
    for (std::size_t i = 0; i < nentries; ++i) std::free(wtab[i]);
    nentries = 0;
  }
  ~EnvGetTable() { clear(); }
};
thread_local EnvGetTable t_envGet;

// Texts handed to putenv, in order.
char** g_envPutTab = nullptr;
std::size_t g_envPutSize = kEnvPutStep;
std::size_t g_envPutEntries = 0;

bool envInEnviron(const char* p) {
  if (!environ) return false;
  for (char** e = environ; *e; ++e)
    if (*e == p) return true;
  return false;
}

int envCleanupLocked() {
  envTrace("Entering cleanup_putenv_table(). \nAllocated table lines = %i\n", g_envPutEntries);
  std::size_t keep = 0;
  for (std::size_t i = 0; i < g_envPutEntries; ++i) {
    if (!envInEnviron(g_envPutTab[i])) {
      std::free(g_envPutTab[i]);
      g_envPutTab[i] = nullptr;
    } else {
      g_envPutTab[keep++] = g_envPutTab[i];
    }
  }
  for (std::size_t i = keep; i < g_envPutEntries; ++i) g_envPutTab[i] = nullptr;
  g_envPutEntries = keep;
  envTrace("Entries after shrinking: %i\n", g_envPutEntries);
  if (g_envPutEntries + 23 < g_envPutSize) return 0;
  std::size_t newSize = g_envPutSize + kEnvPutStep;
  envTrace("Enlarging table to %i\n", newSize);
  auto** t = static_cast<char**>(std::realloc(g_envPutTab, newSize * sizeof(char*)));
  if (!t) return -1;
  g_envPutTab = t;
  g_envPutSize = newSize;
  return 0;
}

}  // namespace

QZV_UTF16* getenvU16(const QZV_UTF16* wname) {
  if (!wname) {
    errno = EINVAL;
    return nullptr;
  }
  char cname[MAX_ENV_LN];
  if (nlsui_U2sToUtf8s_checked(cname, wname, MAX_ENV_LN, __FILE__, __LINE__, "getenvU16", "cname", "MAX_ENV_LN") >=
      MAX_ENV_LN)
    return nullptr;
  const char* v = std::getenv(cname);
  if (!v) return nullptr;
  if (!*v) return const_cast<QZV_UTF16*>(kEnvEmpty);
  std::size_t len = std::strlen(v);
  auto* w = static_cast<QZV_UTF16*>(std::malloc((len + 1) * sizeof(QZV_UTF16)));
  if (!w) {
    nlsui_malloc_error("getenvU16", __FILE__, __LINE__);
    return nullptr;
  }
  std::size_t r = Utf8sToU2s(w, v, len + 1);
  if (r == static_cast<std::size_t>(-1)) {
    nlsui_utf8conv_error(w, v, len + 1 > INT_MAX ? INT_MAX : static_cast<int>(len + 1), __FILE__, __LINE__,
                         "getenvU16");
    std::free(w);
    return nullptr;
  }
  EnvGetTable& t = t_envGet;
  if (t.nentries == kEnvGetTable) {
    envTrace("Entering cleanup_putenv_table(). \nAllocated table lines = %i\n", kEnvGetTable);
    t.clear();
    envTrace("Entries after shrinking: %i\n", 0);
  }
  t.wtab[t.nentries] = w;
  t.ctab[t.nentries] = v;
  ++t.nentries;
  return w;
}

int putenvU16(const QZV_UTF16* wstring) {
  if (!wstring) {  // the C library would crash on a null text
    errno = EINVAL;
    return -1;
  }
  const std::size_t n = strlenU16(wstring);
  std::size_t len = 3 * n + 3;
  char* c = static_cast<char*>(std::malloc(len));
  if (!c) {
    nlsui_malloc_error("putenvU16", __FILE__, __LINE__);
    return -1;
  }
  if (nlsui_U2sToUtf8s_checked(c, wstring, len, __FILE__, __LINE__, "putenvU16", "cptr", "len") >= len) {
    std::free(c);
    return -1;
  }
  std::lock_guard<std::mutex> l(g_envNlsMutex);
  if (::putenv(c) != 0) {
    std::free(c);
    return -1;
  }
  // From here the text belongs to the environment: it is never freed while
  // the environment may use it, also when the table cannot record it.
  if (!g_envPutTab) g_envPutTab = static_cast<char**>(std::calloc(g_envPutSize, sizeof(char*)));
  if (!g_envPutTab || (g_envPutEntries == g_envPutSize && envCleanupLocked() != 0) || g_envPutEntries == g_envPutSize) {
    nlsui_malloc_error("putenvU16", __FILE__, __LINE__);
    return -1;
  }
  g_envPutTab[g_envPutEntries++] = c;
  return 0;
}

int cleanup_putenv_table() {
  std::lock_guard<std::mutex> l(g_envNlsMutex);
  if (!g_envPutTab) return 0;
  return envCleanupLocked();
}

std::size_t putenvTableSize() {
  std::lock_guard<std::mutex> l(g_envNlsMutex);
  return g_envPutSize;
}

std::size_t putenvTableEntries() {
  std::lock_guard<std::mutex> l(g_envNlsMutex);
  return g_envPutEntries;
}

}  // namespace charrt

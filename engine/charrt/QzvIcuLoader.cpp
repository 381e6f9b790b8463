/*
 * Loads the ICU common and i18n libraries at run time and builds character classification, case
 * mapping and case-blind comparison on them. The character functions are pointers that start at
 * loading entries; the first question runs loadIcuDo, which turns them to ICU, to 7-bit functions
 * or to functions that throw, and is then asked again through the new pointer. Other ICU functions
 * land in untyped slots, group by group, with flags for the usable groups. The state of the load
 * lives in g_icu; loadIcuDo works on it under a lock and keeps the outcome of each library step.
 */
#include "charrt/QzvIcuLoader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <mutex>
#include <string>

#include "QzvIcuBuild.h"
#include "charrt/QzvLinuxPort.h"
#include "charrt/QzvRuntimeError.h"

namespace charrt {

// Each flag turns true once its whole group is resolved, and loadIcuDo clears them all when either
// library step fails. The calendar group has no flag.
bool IcuUtil = false, IcuBiDi = false, IcuShaping = false, IcuNorm = false, IcuBreak = false, IcuIDNA = false,
     IcuCollation = false, IcuTrans = false;

// Each group macro applies this to its function names, so u_getVersion gets the slot
// u_getVersion_FPTR. A slot carries no type; loadedAs turns it into a function pointer before a
// call.
#define QZV_ICU_DEFINE_FPTR(name) void* name##_FPTR = nullptr;
QZV_ICU_UTIL_GROUP(QZV_ICU_DEFINE_FPTR)
QZV_ICU_BIDI_GROUP(QZV_ICU_DEFINE_FPTR)
QZV_ICU_SHAPING_GROUP(QZV_ICU_DEFINE_FPTR)
QZV_ICU_NORM_GROUP(QZV_ICU_DEFINE_FPTR)
QZV_ICU_BREAK_GROUP(QZV_ICU_DEFINE_FPTR)
QZV_ICU_IDNA_GROUP(QZV_ICU_DEFINE_FPTR)
QZV_ICU_COLLATION_GROUP(QZV_ICU_DEFINE_FPTR)
QZV_ICU_TRANS_GROUP(QZV_ICU_DEFINE_FPTR)
QZV_ICU_CALENDAR_GROUP(QZV_ICU_DEFINE_FPTR)
#undef QZV_ICU_DEFINE_FPTR

namespace icu_loader_detail {

constexpr int kLow = 1, kMedium = 4, kHigh = 16;
constexpr const char* kLoaderModule = "nlsui0";
constexpr const char* kIcuTerminating =
    "Terminating.\n   You may set the environment variable NLSUI_7BIT_FALLBACK to run the program\n   without the ICU "
    "libraries in an emergency mode.";

void setCtypeUnavailable();

struct LoaderState {
  int initTraceLevel = kLow;
  bool initTraceRead = false;
  bool traceVariableSettled = false;
  bool with7bit = false;
  void* uc = nullptr;
  void* i18n = nullptr;
  // Set once the common library step has run, whatever its outcome; later calls then answer from
  // ucResult.
  int ucInitCalled = 0;
  int ucInitCall = 0;
  // Stays -1 until the library is open, passes the case test and has all its groups mapped.
  int ucResult = -1;
  bool i18nDone = false;
  int i18nResult = -1;
  bool utilDone = false;
  std::string ucName = QZV_ICU_LIBICUUC, dataName = QZV_ICU_LIBICUDATA, i18nName = QZV_ICU_LIBICUI18N;
};
LoaderState g_icu;

// One start-up line: at medium and high filled with blanks to 79 characters,
// then the loader's place and the process id.
void initLine(int threshold, int line, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
void initLine(int threshold, int line, const char* fmt, ...) {
  if (g_icu.initTraceLevel < threshold) return;
  va_list ap, again;
  va_start(ap, fmt);
  // The first formatting pass only measures the text and uses up ap, so the second pass needs its
  // own copy.
  va_copy(again, ap);
  const int n = std::vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  std::string out(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
  std::vsnprintf(out.data(), out.size() + 1, fmt, again);
  va_end(again);
  if (g_icu.initTraceLevel >= kMedium && out.size() < 79) out.append(79 - out.size(), ' ');
  std::fprintf(stderr, "%s [%s %d] pid = %d\n", out.c_str(), kLoaderModule, line, static_cast<int>(::getpid()));
}
void bareNewlineAtHigh() {
  if (g_icu.initTraceLevel >= kHigh) std::fputc('\n', stderr);
}

const char* libraryPathText() {
  const char* v = std::getenv("LD_LIBRARY_PATH");
  return v ? v : "<not set>";
}

void nlsui_initLoadIcuTrace() {
  if (g_icu.initTraceRead) return;
  g_icu.initTraceRead = true;
  const char* v = std::getenv("NLSUI_INIT_TRACE_LEVEL");
  if (!v) return;
  // The words are compared exactly: "High" or another unknown word matches nothing and leaves the
  // level at low.
  if (std::strcmp(v, "none") == 0) g_icu.initTraceLevel = 0;
  if (std::strcmp(v, "low") == 0) g_icu.initTraceLevel = kLow;
  if (std::strcmp(v, "medium") == 0) g_icu.initTraceLevel = kMedium;
  if (std::strcmp(v, "high") == 0) {
    g_icu.initTraceLevel = kHigh;
    std::fputc('\n', stderr);
    initLine(kHigh, __LINE__, "NLSUI_INIT_TRACE_LEVEL set to 'high'");
  }
}

template <class F>
F loadedAs(void* p) {
  // C++ does not promise a cast between object and function pointers on every platform, so the
  // bytes are copied; the assertion makes sure that both kinds have the same size.
  F f;
  static_assert(sizeof f == sizeof p);
  std::memcpy(&f, &p, sizeof f);
  return f;
}

void* lookUp(void* handle, const char* base) {
  // ICU exports its functions with the major version as a suffix: with 70 as the major text,
  // u_toupper is looked up as u_toupper_70.
  const std::string name = std::string(base) + "_" QZV_ICU_MAJOR_TEXT;
  return nlsui_dlsym(handle, name.c_str());
}

// Resolves one group in order; the first missing symbol stops it (-1).
int mapGroup(void* handle, std::initializer_list<std::pair<const char*, void**>> group, bool* flag) {
  for (const auto& [name, slot] : group) {
    *slot = lookUp(handle, name);
    if (!*slot) {
      const char* err = dlerror();
      initLine(kLow, __LINE__, "symbol load \"%s_%s\" failed", name, QZV_ICU_MAJOR_TEXT);
      initLine(kLow, __LINE__, "Error Message: %s", err ? err : "<no error message>");
      return -1;
    }
  }
  // The flag comes last, after the full group. When a symbol is missing, the slots before it
  // already hold addresses, so a filled slot alone does not show that its group is usable.
  if (flag) *flag = true;
  return 0;
}

// One list entry yields both the symbol to look up and the slot to fill: u_getVersion becomes
// {"u_getVersion", &u_getVersion_FPTR}.
#define QZV_ICU_GROUP_ENTRY(name) {#name, &name##_FPTR},

int mapIcuUtilFunctions() {
  if (g_icu.utilDone) return 0;
  const int rc = mapGroup(g_icu.uc, {QZV_ICU_UTIL_GROUP(QZV_ICU_GROUP_ENTRY)}, &IcuUtil);
  if (rc == 0) g_icu.utilDone = true;
  return rc;
}

int mapCtypeFunctions() {
  // The addresses are gathered first and assigned only when all nine are found, so a missing
  // symbol leaves the character pointers as they were and not half switched. The order of the
  // names must match the indexes used below: names[7] is u_toupper and goes to toupperU.
  void* f[9];
  const char* names[9] = {"u_isalnum", "u_isalpha", "u_iscntrl", "u_islower", "u_isprint",
                          "u_isspace", "u_isupper", "u_toupper", "u_tolower"};
  for (int i = 0; i < 9; ++i) {
    f[i] = lookUp(g_icu.uc, names[i]);
    if (!f[i]) {
      const char* err = dlerror();
      initLine(kLow, __LINE__, "symbol load \"%s_%s\" failed", names[i], QZV_ICU_MAJOR_TEXT);
      initLine(kLow, __LINE__, "Error Message: %s", err ? err : "<no error message>");
      return -1;
    }
  }
  isalnumU = loadedAs<IcuClassFn>(f[0]);
  isalphaU = loadedAs<IcuClassFn>(f[1]);
  iscntrlU = loadedAs<IcuClassFn>(f[2]);
  islowerU = loadedAs<IcuClassFn>(f[3]);
  isprintU = loadedAs<IcuClassFn>(f[4]);
  isspaceU = loadedAs<IcuClassFn>(f[5]);
  isupperU = loadedAs<IcuClassFn>(f[6]);
  toupperU = loadedAs<IcuCaseFn>(f[7]);
  tolowerU = loadedAs<IcuCaseFn>(f[8]);
  return 0;
}

int mapCommonGroups() {
  if (mapGroup(g_icu.uc, {QZV_ICU_BIDI_GROUP(QZV_ICU_GROUP_ENTRY)}, &IcuBiDi)) return -1;
  if (mapGroup(g_icu.uc, {QZV_ICU_SHAPING_GROUP(QZV_ICU_GROUP_ENTRY)}, &IcuShaping)) return -1;
  if (mapGroup(g_icu.uc, {QZV_ICU_NORM_GROUP(QZV_ICU_GROUP_ENTRY)}, &IcuNorm)) return -1;
  if (mapGroup(g_icu.uc, {QZV_ICU_BREAK_GROUP(QZV_ICU_GROUP_ENTRY)}, &IcuBreak)) return -1;
  if (mapGroup(g_icu.uc, {QZV_ICU_IDNA_GROUP(QZV_ICU_GROUP_ENTRY)}, &IcuIDNA)) return -1;
  return 0;
}

int mapI18nGroups() {
  if (mapGroup(g_icu.i18n, {QZV_ICU_COLLATION_GROUP(QZV_ICU_GROUP_ENTRY)}, &IcuCollation)) return -1;
  if (mapGroup(g_icu.i18n, {QZV_ICU_TRANS_GROUP(QZV_ICU_GROUP_ENTRY)}, &IcuTrans)) return -1;
  if (mapGroup(g_icu.i18n, {QZV_ICU_CALENDAR_GROUP(QZV_ICU_GROUP_ENTRY)}, nullptr)) return -1;
  return 0;
}
#undef QZV_ICU_GROUP_ENTRY

void* openLibIcuUc() {
  initLine(kHigh, __LINE__, "Program is compiled with ICU version %s", QZV_ICU_VERSION_TEXT);
  initLine(kHigh, __LINE__, "Required ICU library files: %s %s %s", g_icu.ucName.c_str(), g_icu.dataName.c_str(),
           g_icu.i18nName.c_str());
  bareNewlineAtHigh();
  initLine(kMedium, __LINE__, "Searching for libicuuc in environment path LD_LIBRARY_PATH");
  initLine(kHigh, __LINE__, "LD_LIBRARY_PATH is set to %s ", libraryPathText());
  if (void* h = nlsui_dlopen(g_icu.ucName.c_str())) {
    initLine(kMedium, __LINE__, "Loaded ICU common lib: %s", g_icu.ucName.c_str());
    return h;
  }
  std::string extra;
  if (getIcuSearchPath(extra)) {
    initLine(kMedium, __LINE__, "Searching for libicuuc in additional path %s", extra.c_str());
    char full[MAX_PATH_LN];
    // The common library depends on the data library, which the dynamic loader may not look for in
    // this extra directory by itself. Loading it first by full path lets the dependency be met by
    // the copy already in memory; if that fails, the common library is still tried.
    nlsui_build_full_path(extra.c_str(), g_icu.dataName.c_str(), full);
    if (nlsui_dlopen(full)) initLine(kMedium, __LINE__, "Loaded ICU data lib: %s", full);
    nlsui_build_full_path(extra.c_str(), g_icu.ucName.c_str(), full);
    if (void* h = nlsui_dlopen(full)) {
      initLine(kMedium, __LINE__, "Loaded ICU common lib: %s", full);
      return h;
    }
  }
  initLine(kLow, __LINE__,
           "Could not open the ICU common library.\n   The following files must be in the path described by\n   the "
           "environment variable \"LD_LIBRARY_PATH\":\n   %s, %s, %s",
           g_icu.ucName.c_str(), g_icu.dataName.c_str(), g_icu.i18nName.c_str());
  initLine(kLow, __LINE__, "LD_LIBRARY_PATH is currently set to %s ", libraryPathText());
  if (g_icu.initTraceLevel < kHigh)
    initLine(kLow, __LINE__, "Set the environment variable NLSUI_INIT_TRACE_LEVEL to 'high' to see more details.");
  initLine(kLow, __LINE__,
           "See the installation notes on the ICU libraries of this product for where they must be installed.");
  return nullptr;
}

void* openLibIcuI18n() {
  bareNewlineAtHigh();
  initLine(kMedium, __LINE__, "Searching for libicui18n in environment path LD_LIBRARY_PATH");
  initLine(kHigh, __LINE__, "LD_LIBRARY_PATH is set to %s ", libraryPathText());
  if (void* h = nlsui_dlopen(g_icu.i18nName.c_str())) {
    initLine(kMedium, __LINE__, "Loaded ICU i18n lib: %s from environment path", g_icu.i18nName.c_str());
    return h;
  }
  std::string extra;
  if (getIcuSearchPath(extra)) {
    initLine(kMedium, __LINE__, "Searching for libicui18n in additional path %s", extra.c_str());
    char full[MAX_PATH_LN];
    nlsui_build_full_path(extra.c_str(), g_icu.i18nName.c_str(), full);
    if (void* h = nlsui_dlopen(full)) {
      initLine(kMedium, __LINE__, "Loaded ICU I18n lib: %s", full);
      return h;
    }
  }
  initLine(kLow, __LINE__, "Could not open the ICU i18n library");
  return nullptr;
}

void closeLibIcuI18n() {
  initLine(kLow, __LINE__, "%s is closed again", g_icu.i18nName.c_str());
  if (g_icu.i18n) {
    nlsui_dlclose(g_icu.i18n);
    g_icu.i18n = nullptr;
  }
}

void closeCommonLibrary() {
  if (g_icu.uc) {
    nlsui_dlclose(g_icu.uc);
    g_icu.uc = nullptr;
  }
}

// A library that cannot serve the character functions. With doReturn, or
// with NLSUI_7BIT_FALLBACK set (whatever its value), the 7-bit functions take
// over. Otherwise a stand-alone program would end here; a library never ends
// the process that loaded it, so every character question from now on fails
// with the program's closing text instead (QzvRuntimeError). The common
// library is closed either way.
void icu7bitFallbackOrExit(bool doReturn) {
  if (!doReturn && !std::getenv("NLSUI_7BIT_FALLBACK")) {
    initLine(kHigh, __LINE__, "%s", kIcuTerminating);
    // The pointers are switched before the library is closed, here and in the 7-bit case;
    // otherwise they could still lead into code that is no longer mapped.
    setCtypeUnavailable();
    closeCommonLibrary();
    return;
  }
  if (!doReturn) initLine(kLow, __LINE__, "Environment variable NLSUI_7BIT_FALLBACK is set.");
  setCtype7bit();
  closeCommonLibrary();
}

void clearGroupFlags() {
  IcuUtil = IcuCollation = IcuBiDi = IcuShaping = IcuNorm = IcuBreak = IcuTrans = IcuIDNA = false;
}

void readRuntimeTraceLevel() {
  if (g_icu.traceVariableSettled) return;
  const char* v = std::getenv("NLSUI_TRACE_LEVEL");
  if (!v) {
    g_icu.traceVariableSettled = true;
    return;
  }
  NlsuiTraceLevel l = u16_trace_level;
  if (std::strcmp(v, "none") == 0) l = NlsuiTraceLevel::none;
  if (std::strcmp(v, "low") == 0) l = NlsuiTraceLevel::low;
  if (std::strcmp(v, "medium") == 0) l = NlsuiTraceLevel::medium;
  if (std::strcmp(v, "high") == 0) l = NlsuiTraceLevel::high;
  u16_trace_level = NlsuiTraceLevel::none;
  nlsui_set_trace(nullptr, l);
}

void reportVersions() {
  using VersionFn = void (*)(unsigned char*);
  using ToStringFn = void (*)(const unsigned char*, char*);
  initLine(kMedium, __LINE__, "Compiled with ICU version %s", QZV_ICU_VERSION_TEXT);
  unsigned char version[4] = {0};
  char text[24] = {0};
  // The slots are called without a test, so the util group must be mapped before this runs, as
  // commonLibraryStep sees to.
  loadedAs<VersionFn>(u_getVersion_FPTR)(version);
  loadedAs<ToStringFn>(u_versionToString_FPTR)(version, text);
  initLine(kMedium, __LINE__, "Running with ICU version %s", text);
  loadedAs<VersionFn>(u_getUnicodeVersion_FPTR)(version);
  loadedAs<ToStringFn>(u_versionToString_FPTR)(version, text);
  initLine(kMedium, __LINE__, "ICU uses Unicode version %s", text);
}

int commonLibraryStep(bool doReturn) {
  // A repeated call only reports the stored outcome, 0 for success and -1 for failure. The first
  // failing run returns 1 instead; loadIcuDo just tests for 0.
  if (g_icu.ucInitCalled || g_icu.ucInitCall) return g_icu.ucResult == 0 ? 0 : -1;
  int result = 1;
  g_icu.uc = openLibIcuUc();
  if (!g_icu.uc || mapIcuUtilFunctions() != 0 || mapCtypeFunctions() != 0) {
    icu7bitFallbackOrExit(doReturn);
  } else if (toupperU(0x0101) == 0x0101) {
    initLine(kLow, __LINE__, "ICU data shared lib does not behave correctly.");
    icu7bitFallbackOrExit(doReturn);
  } else if (mapCommonGroups() == 0) {
    reportVersions();
    g_icu.ucResult = 0;
    result = 0;
  }
  g_icu.ucInitCalled = 1;
  g_icu.ucInitCall = 0;
  return result;
}

int i18nLibraryStep() {
  if (g_icu.i18nDone) return g_icu.i18nResult == 0 ? 0 : -1;
  g_icu.i18nDone = true;
  if (!g_icu.uc) {
    g_icu.i18n = nullptr;
    return 1;
  }
  g_icu.i18n = openLibIcuI18n();
  if (!g_icu.i18n) {
    closeLibIcuI18n();
    return 1;
  }
  if (mapIcuUtilFunctions() != 0 || mapI18nGroups() != 0) {
    closeLibIcuI18n();
    return 1;
  }
  g_icu.i18nResult = 0;
  return 0;
}

// loadIcuDo has to replace the pointer before it returns, because name(c) reads it again: were it
// still the wrapper, the call would repeat without end. Each way through the first common library
// step sets it, to ICU's function, the 7-bit one or the one that throws, and so does the 7-bit
// setting.
#define QZV_ICU_LOADING_ENTRY(name, type, argtype) \
  type name##_wrapper(argtype c) {                 \
    loadIcuDo(false);                              \
    return name(c);                                \
  }
QZV_ICU_LOADING_ENTRY(isalnumU, ICU_BOOL, QZV_U4)
QZV_ICU_LOADING_ENTRY(isalphaU, ICU_BOOL, QZV_U4)
QZV_ICU_LOADING_ENTRY(iscntrlU, ICU_BOOL, QZV_U4)
QZV_ICU_LOADING_ENTRY(islowerU, ICU_BOOL, QZV_U4)
QZV_ICU_LOADING_ENTRY(isprintU, ICU_BOOL, QZV_U4)
QZV_ICU_LOADING_ENTRY(isspaceU, ICU_BOOL, QZV_U4)
QZV_ICU_LOADING_ENTRY(isupperU, ICU_BOOL, QZV_U4)
QZV_ICU_LOADING_ENTRY(tolowerU, QZV_U4, QZV_U4)
QZV_ICU_LOADING_ENTRY(toupperU, QZV_U4, QZV_U4)
#undef QZV_ICU_LOADING_ENTRY

void installLoadingEntries() {
  isalnumU = &isalnumU_wrapper;
  isalphaU = &isalphaU_wrapper;
  iscntrlU = &iscntrlU_wrapper;
  islowerU = &islowerU_wrapper;
  isprintU = &isprintU_wrapper;
  isspaceU = &isspaceU_wrapper;
  isupperU = &isupperU_wrapper;
  tolowerU = &tolowerU_wrapper;
  toupperU = &toupperU_wrapper;
}

// Only reports; the callers ignore the result and answer anyway. U+00E4 gives 0xE4 & 0xFF80 = 0x80
// and is reported, while 'z' (0x7A) gives 0 and is not.
bool report7bit(QZV_U4 c, const char* name) {
  // The test looks at bits 7 to 15 only, as the 16-bit runtime's units have them.
  if ((c & 0xFF80u) == 0) return false;
  initLine(kLow, __LINE__, "ERROR: Non 7-bit character U+%04X encountered in function %s\n", static_cast<unsigned>(c),
           name);
  initLine(kLow, __LINE__, "This is not supported in 7-bit mode.\n");
  return true;
}

// ASCII is mapped by arithmetic, 'a' (97) to 'A' (65), and so never starts an ICU load; units
// above 127 go through toupperU and may start one. Units are mapped one at a time, so the halves
// of a surrogate pair are asked about separately.
inline QZV_UTF16 upperUnit(QZV_UTF16 u) {
  if (u > 127) return static_cast<QZV_UTF16>(toupperU(u));
  return (u >= 'a' && u <= 'z') ? static_cast<QZV_UTF16>(u - 32) : u;
}
inline QZV_UTF16 lowerUnit(QZV_UTF16 u) {
  if (u > 127) return static_cast<QZV_UTF16>(tolowerU(u));
  return (u >= 'A' && u <= 'Z') ? static_cast<QZV_UTF16>(u + 32) : u;
}
// Bytes from 0x80 up are left to the C library and so follow the current locale. They are passed
// as unsigned values because std::toupper is undefined for negative ones other than EOF.
inline char upperByte(char c) {
  const unsigned char b = static_cast<unsigned char>(c);
  if (b & 0x80) return static_cast<char>(std::toupper(b));
  return (b >= 'a' && b <= 'z') ? static_cast<char>(b - 32) : c;
}
inline char lowerByte(char c) {
  const unsigned char b = static_cast<unsigned char>(c);
  if (b & 0x80) return static_cast<char>(std::tolower(b));
  return (b >= 'A' && b <= 'Z') ? static_cast<char>(b + 32) : c;
}

// Maps up to len units of src (stopping at its terminator) into dst; with
// terminate, dst gets the terminator too.
template <class C, class F>
C* mapText(C* dst, const C* src, std::size_t len, F map, bool terminate = false) {
  // The bound is tested before src[i], so no unit past len is read. A text changed in place keeps
  // the terminator it has; a copy needs terminate, or dst would have no end.
  std::size_t i = 0;
  for (; i < len && src[i]; ++i) dst[i] = map(src[i]);
  if (terminate) dst[i] = 0;
  return dst;
}

}  // namespace icu_loader_detail

using namespace icu_loader_detail;

// Starting at the loading entries means that no library is opened before the first question or an
// explicit load.
IcuClassFn isalnumU = &isalnumU_wrapper, isalphaU = &isalphaU_wrapper, iscntrlU = &iscntrlU_wrapper,
           islowerU = &islowerU_wrapper, isprintU = &isprintU_wrapper, isspaceU = &isspaceU_wrapper,
           isupperU = &isupperU_wrapper;
IcuCaseFn tolowerU = &tolowerU_wrapper, toupperU = &toupperU_wrapper;

// A character beyond 7 bits is reported and then still classified by the C library, so the answer
// depends on the current locale. Any nonzero result is reduced to 1.
#define QZV_ICU_7BIT_CLASS(name, libfn)                \
  ICU_BOOL name##_7bit(QZV_U4 c) {                     \
    report7bit(c, #name);                              \
    return std::libfn(static_cast<wint_t>(c)) ? 1 : 0; \
  }
QZV_ICU_7BIT_CLASS(isalnumU, iswalnum)
QZV_ICU_7BIT_CLASS(isalphaU, iswalpha)
QZV_ICU_7BIT_CLASS(iscntrlU, iswcntrl)
QZV_ICU_7BIT_CLASS(islowerU, iswlower)
QZV_ICU_7BIT_CLASS(isprintU, iswprint)
QZV_ICU_7BIT_CLASS(isspaceU, iswspace)
QZV_ICU_7BIT_CLASS(isupperU, iswupper)
#undef QZV_ICU_7BIT_CLASS

QZV_U4 tolowerU_7bit(QZV_U4 c) {
  report7bit(c, "tolowerU");
  return (c >= 65 && c <= 90) ? c + 32 : c;
}
QZV_U4 toupperU_7bit(QZV_U4 c) {
  report7bit(c, "toupperU");
  return (c >= 97 && c <= 122) ? c - 32 : c;
}

ICU_BOOL isgraphU(QZV_U4 c) { return (isprintU(c) && c != 0x20) ? 1 : 0; }
ICU_BOOL ispunctU(QZV_U4 c) { return (isprintU(c) && !isalnumU(c) && c != 0x20) ? 1 : 0; }
ICU_BOOL isxdigitU(QZV_U4 c) {
  return ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')) ? 1 : 0;
}

void setCtype7bit() {
  initLine(kHigh, __LINE__, "Unicode ctype functions are replaced with 7bit fallback functions");
  isalnumU = &isalnumU_7bit;
  isalphaU = &isalphaU_7bit;
  iscntrlU = &iscntrlU_7bit;
  islowerU = &islowerU_7bit;
  isprintU = &isprintU_7bit;
  isspaceU = &isspaceU_7bit;
  isupperU = &isupperU_7bit;
  tolowerU = &tolowerU_7bit;
  toupperU = &toupperU_7bit;
}

namespace icu_loader_detail {

// The character functions while ICU is missing and no fallback was asked
// for: the question cannot be answered.
[[noreturn]] void icuUnavailable() { throw QzvRuntimeError(kIcuTerminating); }
ICU_BOOL classUnavailable(QZV_U4) { icuUnavailable(); }
QZV_U4 caseUnavailable(QZV_U4) { icuUnavailable(); }

void setCtypeUnavailable() {
  isalnumU = isalphaU = iscntrlU = islowerU = isprintU = isspaceU = isupperU = &classUnavailable;
  tolowerU = toupperU = &caseUnavailable;
}

}  // namespace icu_loader_detail

int useFallBackCtype() {
  const int level = g_icu.initTraceLevel;
  g_icu.initTraceLevel = 0;  // no trace here
  setCtype7bit();
  g_icu.initTraceLevel = level;
  // Keeps a later loadIcuDo from opening the common library and replacing the 7-bit functions.
  g_icu.ucInitCall = 1;
  return 0;
}

int useICUCtype() {
  g_icu.ucInitCall = 0;
  // Without an open common library the look-up goes to the process's global
  // scope (a null handle) and reports what it does not find there.
  if (mapCtypeFunctions() != 0) {
    // No pointer is left empty: the 7-bit functions instead.
    useFallBackCtype();
    // useFallBackCtype has just set this to 1; back at 0, a later loadIcuDo may still try the real
    // load.
    g_icu.ucInitCall = 0;
  }
  return 0;
}

int loadIcuDo(bool doReturn) {
  // Concurrent first calls load once; the others wait for the outcome.
  static std::recursive_mutex loadLock;
  std::lock_guard<std::recursive_mutex> guard(loadLock);
  nlsui_initLoadIcuTrace();
  readRuntimeTraceLevel();
  bareNewlineAtHigh();
  initLine(kHigh, __LINE__, "loadIcuDo() is called");
  if (g_icu.with7bit) {
    setCtype7bit();
    initLine(kHigh, __LINE__, "ICU shared libraries are not loaded");
    return 1;
  }
  const int a = commonLibraryStep(doReturn);
  const int b = i18nLibraryStep();
  if (a == 0 && b == 0) return 0;
  initLine(kLow, __LINE__, "ICU shared libraries are not loaded");
  // One failed step makes all flagged groups unusable, even those that were mapped. The character
  // functions are not touched here: with only the i18n library missing they stay ICU's, while the
  // result is still 1.
  clearGroupFlags();
  return 1;
}

int loadIcu(bool doReturn) { return loadIcuDo(doReturn); }

// The runtime's start: ICU, then the profiling output name of the process.
void nlsui_initialize() {
  loadIcuDo(false);
  Linux_initialize_gmon();
}

void nlsui_set7bitUnicode() {
  nlsui_initLoadIcuTrace();
  initLine(kHigh, __LINE__, "nlsui_set7bitUnicode() is called");
  // Only the wish is stored; the switch happens in the next loadIcuDo, which then opens no
  // library.
  g_icu.with7bit = true;
}

void* nlsui_dlopen(const char* libname) {
  void* h = ::dlopen(libname, RTLD_LAZY);
  if (h) {
    initLine(kHigh, __LINE__, "Library handle for %s: %p", libname, h);
  } else {
    const char* err = dlerror();
    initLine(kHigh, __LINE__, "Could not open %s shared library %s", "ICU", libname);
    initLine(kHigh, __LINE__, "Error message: \"%s\"", err ? err : "<no error message>");
  }
  return h;
}

void* nlsui_dlsym(void* handle, const char* symname) {
  void* p = ::dlsym(handle, symname);
  if (p) {
    initLine(kHigh, __LINE__, "Function pointer for %s: %p", symname, p);
  } else if (g_icu.initTraceLevel >= kMedium) {
    // dlerror hands out a message only once, so it is taken here only when it will be printed. At
    // level low it stays for mapGroup and mapCtypeFunctions; from medium on they find none left
    // and print their placeholder.
    const char* err = dlerror();
    initLine(kMedium, __LINE__, "dlsym %s failed with error: %s", symname, err ? err : "<no error message>");
  }
  return p;
}

int nlsui_dlclose(void* handle) {
  const int rc = ::dlclose(handle);
  if (rc != 0) {
    const char* err = dlerror();
    initLine(kHigh, __LINE__, "Could not close shared library handle %p", handle);
    initLine(kHigh, __LINE__, "Error message: %s", err ? err : "<no error message>");
  }
  return rc;
}

void nlsui_build_full_path(const char* path, const char* file, char* fullPath) {
  char copy[MAX_PATH_LN];
  // path may lie inside fullPath, as when a buffer is extended in place; without the copy,
  // emptying fullPath below would destroy it.
  if (path >= fullPath && path < fullPath + MAX_PATH_LN) {
    strcpy_sRFB(copy, sizeof copy, path);
    path = copy;
  }
  fullPath[0] = 0;
  const std::size_t pl = std::strlen(path), fl = std::strlen(file);
  if (pl + fl + 1 > static_cast<std::size_t>(MAX_PATH_LN)) {
    initLine(kLow, __LINE__, "Path %s/%s exceeds MAX_PATH_LN", path, file);
    return;
  }
  strcpy_sRFB(fullPath, MAX_PATH_LN, path);
  // A slash is added only where one is needed: "/opt/icu" and "/opt/icu/" both give
  // "/opt/icu/x.so" for the file x.so, and an empty path gives just the file name.
  if (pl && path[pl - 1] != '/') strcat_sRFB(fullPath, MAX_PATH_LN, "/");
  strcat_sRFB(fullPath, MAX_PATH_LN, file);
}

QZV_UTF16* strtoupperU16(QZV_UTF16* s1) { return mapText(s1, s1, static_cast<size_tU>(-1), upperUnit); }
QZV_UTF16* strntoupperU16(QZV_UTF16* s1, size_tU len) { return mapText(s1, s1, len, upperUnit); }
// dst has no bound of its own and must hold all of src with its terminator.
QZV_UTF16* strcpytoupperU16(QZV_UTF16* dst, const QZV_UTF16* src) {
  return mapText(dst, src, static_cast<size_tU>(-1), upperUnit, true);
}
QZV_UTF16* strtolowerU16(QZV_UTF16* s1) { return mapText(s1, s1, static_cast<size_tU>(-1), lowerUnit); }
QZV_UTF16* strntolowerU16(QZV_UTF16* s1, size_tU len) { return mapText(s1, s1, len, lowerUnit); }
QZV_UTF16* strcpytolowerU16(QZV_UTF16* dst, const QZV_UTF16* src) {
  return mapText(dst, src, static_cast<size_tU>(-1), lowerUnit, true);
}
int strncasecmpU16(const QZV_UTF16* s1, const QZV_UTF16* s2, size_tU n) {
  // The same pointer needs no look at the text, and so starts no load either.
  if (s1 == s2) return 0;
  for (size_tU i = 0; i < n; ++i) {
    const QZV_UTF16 a = static_cast<QZV_UTF16>(tolowerU(s1[i])), b = static_cast<QZV_UTF16>(tolowerU(s2[i]));
    // Two zeros end here with 0, so nothing past the terminators is read. "Ab" against "aC" passes
    // the first unit and returns 98 - 99 = -1 for the second.
    if (a == 0 || a != b) return static_cast<int>(a) - static_cast<int>(b);
  }
  return 0;
}
int strcasecmpU16(const QZV_UTF16* s1, const QZV_UTF16* s2) { return strncasecmpU16(s1, s2, static_cast<size_tU>(-1)); }
int strcasecmpU(const QZV_UTF16* s1, const QZV_UTF16* s2) { return strcasecmpU16(s1, s2); }
int strncasecmpU(const QZV_UTF16* s1, const QZV_UTF16* s2, size_tU n) { return strncasecmpU16(s1, s2, n); }

char* strtoupperR(char* s1) { return mapText(s1, s1, static_cast<size_tR>(-1), upperByte); }
char* strntoupperR(char* s1, size_tR len) { return mapText(s1, s1, len, upperByte); }
char* strcpytoupperR(char* dst, const char* src) {
  return mapText(dst, src, static_cast<size_tR>(-1), upperByte, true);
}
char* strtolowerR(char* s1) { return mapText(s1, s1, static_cast<size_tR>(-1), lowerByte); }
char* strntolowerR(char* s1, size_tR len) { return mapText(s1, s1, len, lowerByte); }
char* strcpytolowerR(char* dst, const char* src) {
  return mapText(dst, src, static_cast<size_tR>(-1), lowerByte, true);
}
int strncasecmpR(const char* s1, const char* s2, size_tR n) {
  for (size_tR i = 0; i < n; ++i) {
    const int a = std::tolower(static_cast<unsigned char>(s1[i])) & 0xFF;
    const int b = std::tolower(static_cast<unsigned char>(s2[i])) & 0xFF;
    if (a == 0 || a != b) return a - b;
  }
  return 0;
}
int strcasecmpR(const char* s1, const char* s2) { return strncasecmpR(s1, s2, static_cast<size_tR>(-1)); }

void icuLoaderResetForTest(const char* libicuuc, const char* libicudata, const char* libicui18n) {
  // Closed while the handles are still known, as the assignment below forgets them. No lock is
  // taken, so no other thread may use the loader or the character functions meanwhile.
  if (g_icu.i18n) ::dlclose(g_icu.i18n);
  if (g_icu.uc) ::dlclose(g_icu.uc);
  // This also clears the trace marks, so the next load reads the environment anew. A null name
  // keeps the built-in one.
  g_icu = LoaderState();
  if (libicuuc) g_icu.ucName = libicuuc;
  if (libicudata) g_icu.dataName = libicudata;
  if (libicui18n) g_icu.i18nName = libicui18n;
  clearGroupFlags();
  // The character pointers may still lead into the closed library; the loading entries make the
  // next question start a fresh load.
  installLoadingEntries();
}

}  // namespace charrt

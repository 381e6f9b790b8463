// Unicode character classes and case mapping of the U family through the ICU
// libraries, opened at run time by file name (never linked): the release set
// at build time (ZFN_ICU_MAJOR, QzvIcuBuild.h) gives the library names
// libicuuc.so.N, libicudata.so.N, libicui18n.so.N and the symbol suffix _N.
//
// The nine character pointers start at loading entries, so the first
// character question loads ICU for all nine. When ICU cannot be loaded or
// does not behave (its upper case of U+0101 must be U+0100), the reason is
// written to the standard error stream and, with NLSUI_7BIT_FALLBACK set or
// a load asked with doReturn, the nine 7-bit functions take their place.
// Without either, every character question fails with QzvRuntimeError
// ("Terminating. You may set the environment variable NLSUI_7BIT_FALLBACK
// ..."): a library never ends the process that loaded it. Further ICU functions (normalization,
// bidirectional text, shaping, break iteration, IDNA, collation,
// transliteration, calendar) are published as <name>_FPTR pointers (cast them
// to the ICU signature) with one availability flag per group.
//
// The loader state is process-wide and unguarded: load ICU (nlsui_initialize)
// before several threads use the character functions.
#pragma once

#include "charrt/QzvIcuSearchPath.h"
#include "charrt/QzvStringsU16.h"
#include "charrt/QzvWrapText.h"
#include "charrt/QzvTraceU16.h"

namespace charrt {

using ICU_BOOL = signed char;
using IcuClassFn = ICU_BOOL (*)(QZV_U4);
using IcuCaseFn = QZV_U4 (*)(QZV_U4);

extern IcuClassFn isalnumU, isalphaU, iscntrlU, islowerU, isprintU, isspaceU, isupperU;
extern IcuCaseFn tolowerU, toupperU;

ICU_BOOL isalnumU_7bit(QZV_U4 c);
ICU_BOOL isalphaU_7bit(QZV_U4 c);
ICU_BOOL iscntrlU_7bit(QZV_U4 c);
ICU_BOOL islowerU_7bit(QZV_U4 c);
ICU_BOOL isprintU_7bit(QZV_U4 c);
ICU_BOOL isspaceU_7bit(QZV_U4 c);
ICU_BOOL isupperU_7bit(QZV_U4 c);
QZV_U4 tolowerU_7bit(QZV_U4 c);
QZV_U4 toupperU_7bit(QZV_U4 c);

ICU_BOOL isgraphU(QZV_U4 c);
ICU_BOOL ispunctU(QZV_U4 c);
ICU_BOOL isxdigitU(QZV_U4 c);

// Loads once: 0 when both libraries and every group were resolved, 1
// otherwise (7-bit mode included). With doReturn false and without
// NLSUI_7BIT_FALLBACK, character functions that cannot be had leave the nine
// pointers failing (see above); the process never ends.
int loadIcu(bool doReturn);
int loadIcuDo(bool doReturn);
void nlsui_initialize();
// ICU is never loaded from now on; later loads install the 7-bit functions.
void nlsui_set7bitUnicode();
void setCtype7bit();
int useFallBackCtype();
int useICUCtype();

void* nlsui_dlopen(const char* libname);
void* nlsui_dlsym(void* handle, const char* symname);
int nlsui_dlclose(void* handle);
// Joins a directory and a file name into fullPath (4,097 bytes); empty when too long.
void nlsui_build_full_path(const char* path, const char* file, char* fullPath);
// MAX_PATH_LN: the wrappers' bound table (QzvWrapText.h).

// Group flags: true while the group's pointers may be used.
extern bool IcuUtil, IcuBiDi, IcuShaping, IcuNorm, IcuBreak, IcuIDNA, IcuCollation, IcuTrans;

// The published ICU functions, in lookup order per group.
// clang-format off
#define QZV_ICU_UTIL_GROUP(X) \
  X(u_versionToString) \
  X(u_errorName) \
  X(u_getVersion) \
  X(u_getUnicodeVersion) \
  X(u_charType) \
  X(u_getIntPropertyValue) \
  X(u_charDirection) \
  X(u_getPropertyEnum) \
  X(u_getPropertyValueName) \
  X(uenum_unext) \
  X(uenum_count) \
  X(u_strToUpper)
#define QZV_ICU_BIDI_GROUP(X) \
  X(ubidi_open) \
  X(ubidi_close) \
  X(ubidi_setInverse) \
  X(ubidi_setPara) \
  X(ubidi_writeReordered) \
  X(ubidi_getLogicalMap) \
  X(ubidi_getVisualMap) \
  X(ubidi_getLevelAt) \
  X(u_charMirror)
#define QZV_ICU_SHAPING_GROUP(X) \
  X(u_shapeArabic)
#define QZV_ICU_NORM_GROUP(X) \
  X(unorm_normalize) \
  X(unorm_quickCheck) \
  X(unorm_quickCheckWithOptions) \
  X(unorm_isNormalized) \
  X(unorm_isNormalizedWithOptions) \
  X(unorm_next) \
  X(unorm_previous) \
  X(unorm_concatenate) \
  X(unorm_compare)
#define QZV_ICU_BREAK_GROUP(X) \
  X(ubrk_open) \
  X(ubrk_openRules) \
  X(ubrk_safeClone) \
  X(ubrk_close) \
  X(ubrk_setText) \
  X(ubrk_current) \
  X(ubrk_next) \
  X(ubrk_previous) \
  X(ubrk_first) \
  X(ubrk_last) \
  X(ubrk_preceding) \
  X(ubrk_following) \
  X(ubrk_getAvailable) \
  X(ubrk_countAvailable) \
  X(ubrk_isBoundary) \
  X(ubrk_getRuleStatus) \
  X(ubrk_getLocaleByType) \
  X(uloc_getDefault)
#define QZV_ICU_IDNA_GROUP(X) \
  X(uidna_toASCII) \
  X(uidna_toUnicode) \
  X(uidna_IDNToASCII) \
  X(uidna_IDNToUnicode) \
  X(uidna_compare)
#define QZV_ICU_COLLATION_GROUP(X) \
  X(ucol_open) \
  X(ucol_strcoll) \
  X(ucol_close) \
  X(ucol_setStrength) \
  X(ucol_getSortKey) \
  X(ucol_getLocaleByType)
#define QZV_ICU_TRANS_GROUP(X) \
  X(utrans_openU) \
  X(utrans_openInverse) \
  X(utrans_close) \
  X(utrans_getUnicodeID) \
  X(utrans_setFilter) \
  X(utrans_countAvailableIDs) \
  X(utrans_openIDs) \
  X(utrans_transUChars)
#define QZV_ICU_CALENDAR_GROUP(X) \
  X(ucal_getAvailable) \
  X(ucal_countAvailable) \
  X(ucal_open) \
  X(ucal_close) \
  X(ucal_set) \
  X(ucal_setDate) \
  X(ucal_get) \
  X(ucal_getMillis) \
  X(ucal_setMillis)
// clang-format on

#define QZV_ICU_DECLARE_FPTR(name) extern void* name##_FPTR;
QZV_ICU_UTIL_GROUP(QZV_ICU_DECLARE_FPTR)
QZV_ICU_BIDI_GROUP(QZV_ICU_DECLARE_FPTR)
QZV_ICU_SHAPING_GROUP(QZV_ICU_DECLARE_FPTR)
QZV_ICU_NORM_GROUP(QZV_ICU_DECLARE_FPTR)
QZV_ICU_BREAK_GROUP(QZV_ICU_DECLARE_FPTR)
QZV_ICU_IDNA_GROUP(QZV_ICU_DECLARE_FPTR)
QZV_ICU_COLLATION_GROUP(QZV_ICU_DECLARE_FPTR)
QZV_ICU_TRANS_GROUP(QZV_ICU_DECLARE_FPTR)
QZV_ICU_CALENDAR_GROUP(QZV_ICU_DECLARE_FPTR)
#undef QZV_ICU_DECLARE_FPTR

// Case mapping of strings: ASCII letters inline, other units through the case
// pointers (U16 forms) or the C library's locale tables (R forms).
QZV_UTF16* strtoupperU16(QZV_UTF16* s1);
QZV_UTF16* strntoupperU16(QZV_UTF16* s1, size_tU len);
QZV_UTF16* strcpytoupperU16(QZV_UTF16* dst, const QZV_UTF16* src);
QZV_UTF16* strtolowerU16(QZV_UTF16* s1);
QZV_UTF16* strntolowerU16(QZV_UTF16* s1, size_tU len);
QZV_UTF16* strcpytolowerU16(QZV_UTF16* dst, const QZV_UTF16* src);
int strcasecmpU16(const QZV_UTF16* s1, const QZV_UTF16* s2);
int strncasecmpU16(const QZV_UTF16* s1, const QZV_UTF16* s2, size_tU n);
int strcasecmpU(const QZV_UTF16* s1, const QZV_UTF16* s2);
int strncasecmpU(const QZV_UTF16* s1, const QZV_UTF16* s2, size_tU n);
char* strtoupperR(char* s1);
char* strntoupperR(char* s1, size_tR len);
char* strcpytoupperR(char* dst, const char* src);
char* strtolowerR(char* s1);
char* strntolowerR(char* s1, size_tR len);
char* strcpytolowerR(char* dst, const char* src);
int strcasecmpR(const char* s1, const char* s2);
int strncasecmpR(const char* s1, const char* s2, size_tR n);

// Tests only: forgets every load (closing what is open) and the start-up
// trace setting, points the pointers at the loading entries again and loads
// from the given library names next time (null: the built-in names).
void icuLoaderResetForTest(const char* libicuuc, const char* libicudata, const char* libicui18n);

}  // namespace charrt

// The C library's string and memory operations over UTF-16 units (U16 forms,
// counting in units), their U twins (same arguments and results) and the
// bounded "_s" operations and tokenizer over 8-bit text (RFB forms, counting
// in bytes). Supplementary characters are two units and are handled unit by
// unit; only mblenU looks at surrogates. strlenU16, strcpy_sU16 and
// strncpy_sU16 are in charrt/QzvUtfConverters.h.
//
// Bounded operations return 0, or 34 (ERANGE) when the result does not fit;
// they never set errno. Allocating operations return malloc'ed memory (free
// it with free) or null.
#pragma once

#include <cstddef>

#include "charrt/QzvUtfConverters.h"

namespace charrt {

using size_tR = std::size_t;

size_tU strnlenU16(const QZV_UTF16* s, size_tU maxsize);
QZV_UTF16* strcatU16(QZV_UTF16* dest, const QZV_UTF16* src);
int strcat_sU16(QZV_UTF16* dest, size_tU s1max, const QZV_UTF16* src);
QZV_UTF16* strchrU16(const QZV_UTF16* wcs, int c);
int strcmpU16(const QZV_UTF16* s1, const QZV_UTF16* s2);
QZV_UTF16* strcpyU16(QZV_UTF16* dest, const QZV_UTF16* src);
size_tU strcspnU16(const QZV_UTF16* ucs, const QZV_UTF16* reject);
QZV_UTF16* strdupU16(const QZV_UTF16* s);
QZV_UTF16* strncatU16(QZV_UTF16* dest, const QZV_UTF16* src, size_tU n);
int strncat_sU16(QZV_UTF16* dest, size_tU s1max, const QZV_UTF16* src, size_tU n);
int strncmpU16(const QZV_UTF16* s1, const QZV_UTF16* s2, size_tU n);
QZV_UTF16* strncpyU16(QZV_UTF16* dest, const QZV_UTF16* src, size_tU n);
QZV_UTF16* strpbrkU16(const QZV_UTF16* ucs, const QZV_UTF16* accept);
QZV_UTF16* strrchrU16(const QZV_UTF16* wcs, int c);
size_tU strspnU16(const QZV_UTF16* ucs, const QZV_UTF16* accept);
QZV_UTF16* strstrU16(const QZV_UTF16* haystack, const QZV_UTF16* needle);
// One position for the whole process: one tokenizing thread at a time.
QZV_UTF16* strtokU16(QZV_UTF16* s, const QZV_UTF16* delim);
// errno EINVAL and null when both ucs and *save_ptr are null.
QZV_UTF16* strtok_rU16(QZV_UTF16* ucs, const QZV_UTF16* delim, QZV_UTF16** save_ptr);
int memcmpU16(const QZV_UTF16* s1, const QZV_UTF16* s2, size_tU n);
QZV_UTF16* memchrU16(const QZV_UTF16* s, int c, size_tU len);
QZV_UTF16* memsetU16(QZV_UTF16* s, int c, size_tU len);
int memcpy_sU16(QZV_UTF16* s1, size_tU s1max, const QZV_UTF16* s2, size_tU n);
int memmove_sU16(QZV_UTF16* s1, size_tU s1max, const QZV_UTF16* s2, size_tU n);

// U twins.
size_tU strlenU(const QZV_UTF16* s);
QZV_UTF16* strcatU(QZV_UTF16* dest, const QZV_UTF16* src);
QZV_UTF16* strchrU(const QZV_UTF16* wcs, int c);
int strcmpU(const QZV_UTF16* s1, const QZV_UTF16* s2);
QZV_UTF16* strcpyU(QZV_UTF16* dest, const QZV_UTF16* src);
size_tU strcspnU(const QZV_UTF16* ucs, const QZV_UTF16* reject);
QZV_UTF16* strdupU(const QZV_UTF16* s);
QZV_UTF16* strncatU(QZV_UTF16* dest, const QZV_UTF16* src, size_tU n);
int strncmpU(const QZV_UTF16* s1, const QZV_UTF16* s2, size_tU n);
QZV_UTF16* strncpyU(QZV_UTF16* dest, const QZV_UTF16* src, size_tU n);
QZV_UTF16* strpbrkU(const QZV_UTF16* ucs, const QZV_UTF16* accept);
QZV_UTF16* strrchrU(const QZV_UTF16* wcs, int c);
size_tU strspnU(const QZV_UTF16* ucs, const QZV_UTF16* accept);
QZV_UTF16* strstrU(const QZV_UTF16* haystack, const QZV_UTF16* needle);
QZV_UTF16* strtokU(QZV_UTF16* s, const QZV_UTF16* delim);
QZV_UTF16* strtok_rU(QZV_UTF16* ucs, const QZV_UTF16* delim, QZV_UTF16** save_ptr);
int memcmpU(const QZV_UTF16* s1, const QZV_UTF16* s2, size_tU n);
QZV_UTF16* memchrU(const QZV_UTF16* s, int c, size_tU len);
QZV_UTF16* memsetU(QZV_UTF16* s, int c, size_tU len);

// 8-bit bounded forms (bytes), behaving like their U16 twins.
size_tR strnlenRFB(const char* s, size_tR maxsize);
int strcat_sRFB(char* dest, size_tR s1max, const char* src);
int strcpy_sRFB(char* dst, size_tR s1max, const char* src);
int strncat_sRFB(char* dest, size_tR s1max, const char* src, size_tR n);
int strncpy_sRFB(char* dst, size_tR s1max, const char* src, size_tR n);
char* strtok_rRFB(char* s, const char* delim, char** save_ptr);
int memcpy_sRFB(void* s1, size_tR s1max, const void* s2, size_tR n);
int memmove_sRFB(void* s1, size_tR s1max, const void* s2, size_tR n);

// Allocation and copies counting in units (null when the size overflows).
QZV_UTF16* mallocU(size_tU len);
QZV_UTF16* reallocU(QZV_UTF16* s, size_tU len);
QZV_UTF16* callocU(size_tU number, size_tU len);
QZV_UTF16* memcpyU(QZV_UTF16* s1, const QZV_UTF16* s2, size_tU len);
QZV_UTF16* memmoveU(QZV_UTF16* s1, const QZV_UTF16* s2, size_tU len);
// Copies that detect overlapping blocks: the overlap is written to the
// standard error stream and ends the process, unless QZVMEMCPYCHK is "0"
// (then the copy runs forward, in ascending address order).
void* memcpyRChk(void* pDst, const void* pSrc, size_tR nLen, const char* file, int line);
QZV_UTF16* memcpyUChk(QZV_UTF16* pDst, const QZV_UTF16* pSrc, size_tU nLen, const char* file, int line);
void memcpyChkFailed();
// Units of the character at mbptr: 1, 2 for a valid pair, -1 for a broken
// surrogate, 0 for null.
int mblenU(const QZV_UTF16* mbptr, size_tU units);

}  // namespace charrt

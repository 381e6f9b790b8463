// The engine's UTF converters over the character runtime's primitives.
#include "core_common/CoreUtfConverter.h"

#include <cstdlib>
#include <cstring>

#include "charrt/QzvUtfConverters.h"
#include "core_common/CoreRuntimeHooks.h"

namespace CORE {

namespace {

// Translates the runtime's return codes into the engine's enum; a code without its own value
// becomes EOTHER.
UTF_CONVERSION_RESULT mapResult(int rc) {
  switch (rc) {
    case 0:
      return UTF_CONVERSION_OK;
    case 32:
      return UTF_CONVERSION_ETOOLONG;
    case 512:
      return UTF_CONVERSION_EUNIQ;
    default:
      return UTF_CONVERSION_EOTHER;
  }
}

// Passed by address to the primitives that decode UTF-8, the only directions here that take a
// substitute character.
const charrt::QZV_U4 kReplacement = charrt::vobuReplacementCharacter;

// Working buffers: the engine memory manager or malloc.
struct MemMgrBuffer {
  // convertWhole takes one of these two structs as its Buf parameter. The memory manager wants the
  // byte count again on release, so put receives it.
  static void* get(CoreSizeType bytes) { return CoreMemoryManager::get().occupy(bytes); }
  static void put(void* p, CoreSizeType bytes) { CoreMemoryManager::release(p, bytes); }
};
// Same interface without the memory manager. malloc reports failure with null instead of an
// exception, so convertWhole checks for both.
struct MallocBuffer {
  static void* get(CoreSizeType bytes) { return std::malloc(bytes); }
  static void put(void* p, CoreSizeType) { std::free(p); }
};

// Counts code units, not characters: U+00E9 in UTF-8 counts as 2.
template <class S>
CoreSizeType unitsOf(const S* p) {
  const S* q = p;
  while (*q) ++q;
  return static_cast<CoreSizeType>(q - p);
}

// Converts a whole zero-terminated source with one working buffer of
// (factor * n + 1) target units; any failure gives an empty result.
template <class Result, class Buf, class SrcT, class TgtT, class Conv>
Result convertWhole(const SrcT* pSrc, CoreSizeType factor, Conv conv) {
  // A null source, an empty source and a failed conversion all look the same to the caller: an
  // empty string.
  if (!pSrc) return Result();
  CoreSizeType n;
  if constexpr (std::is_same_v<SrcT, CoreUTF16>)
    n = charrt::strlenU16(pSrc);
  else
    n = unitsOf(pSrc);
  // factor is the most target units one source unit can need. Five UTF-32 characters going to
  // UTF-8 give 4 * 5 + 1 = 21 units, the last one for the terminator.
  const CoreSizeType units = factor * n + 1;
  TgtT* buf = nullptr;
  try {
    buf = static_cast<TgtT*>(Buf::get(units * sizeof(TgtT)));
  } catch (...) {
    return Result();
  }
  if (!buf) return Result();
  buf[factor * n] = 0;  // the limit unit; also keeps the whole buffer defined for the compiler's checks
  const SrcT* s = pSrc;
  TgtT* t = buf;
  // The limit leaves out the extra unit, so the terminating 0 below has room even when the
  // conversion fills everything before it.
  const int rc = conv(&s, pSrc + n, &t, buf + factor * n);
  Result r;
  if (rc == 0) {
    *t = 0;
    try {
      r.assign(buf, static_cast<std::size_t>(t - buf));
      // The result runs up to the first 0 unit.
      const auto z = r.find(TgtT(0));
      if (z != Result::npos) r.resize(z);
    } catch (...) {
      // The result string allocates too and may throw. The working buffer is given back first,
      // then the exception goes on to the caller, unlike a failed working buffer, which gives an
      // empty result.
      Buf::put(buf, units * sizeof(TgtT));
      throw;
    }
  }
  // Reached after success and after a failed conversion alike; in the second case r is still
  // empty.
  Buf::put(buf, units * sizeof(TgtT));
  return r;
}

// This and the next five functions give the runtime's primitives one common signature, so that
// convertWhole can call any of them as conv.
int u32to8(const CoreUTF32** s, const CoreUTF32* se, CoreUTF8** t, const CoreUTF8* te) {
  return charrt::U4nToUtf8nGD(s, se, t, te);
}
int u16to8(const CoreUTF16** s, const CoreUTF16* se, CoreUTF8** t, const CoreUTF8* te) {
  return charrt::Utf16nToUtf8nGD(s, se, t, te);
}
int u8to16(const CoreUTF8** s, const CoreUTF8* se, CoreUTF16** t, const CoreUTF16* te) {
  return charrt::Utf8nToUtf16nSubst(s, se, t, te, &kReplacement, nullptr);
}
int u8to32(const CoreUTF8** s, const CoreUTF8* se, CoreUTF32** t, const CoreUTF32* te) {
  return charrt::Utf8nToU4nSubst(s, se, t, te, &kReplacement, nullptr);
}
int u16to32(const CoreUTF16** s, const CoreUTF16* se, CoreUTF32** t, const CoreUTF32* te) {
  return charrt::Utf16nToU4n(s, se, t, te);
}
int u32to16(const CoreUTF32** s, const CoreUTF32* se, CoreUTF16** t, const CoreUTF16* te) {
  return charrt::U4nToUtf16n(s, se, t, te);
}

}  // namespace

CoreSizeType CoreUTF32Len(const CoreUTF32* pSrc) { return unitsOf(pSrc); }
CoreInt CoreUTF8Len(const CoreUTF8* pSrc) { return static_cast<CoreInt>(unitsOf(pSrc)); }

// The primitive wants a pointer to a const pointer, so the source position travels through a local
// copy. It is written back on failure as well, which tells the caller how far the conversion came.
UTF_CONVERSION_RESULT CoreUTF16ToUTF8(CoreUTF16** ppSrcS, const CoreUTF16* pSrcE, CoreUTF8** ppTargetS,
                                      const CoreUTF8* pTargetE) {
  const CoreUTF16* s = *ppSrcS;
  const int rc = charrt::Utf16nToUtf8nGD(&s, pSrcE, ppTargetS, pTargetE);
  *ppSrcS = const_cast<CoreUTF16*>(s);
  return mapResult(rc);
}
UTF_CONVERSION_RESULT CoreUTF32ToUTF8(CoreUTF32** ppSrcS, const CoreUTF32* pSrcE, CoreUTF8** ppTargetS,
                                      const CoreUTF8* pTargetE) {
  const CoreUTF32* s = *ppSrcS;
  const int rc = charrt::U4nToUtf8nGD(&s, pSrcE, ppTargetS, pTargetE);
  *ppSrcS = const_cast<CoreUTF32*>(s);
  return mapResult(rc);
}
UTF_CONVERSION_RESULT CoreUTF8ToUTF16(CoreUTF8** ppSrcS, CoreUTF8* pSrcE, CoreUTF16** ppTargetS,
                                      const CoreUTF16* pTargetE) {
  const CoreUTF8* s = *ppSrcS;
  const int rc = charrt::Utf8nToUtf16nSubst(&s, pSrcE, ppTargetS, pTargetE, &kReplacement, nullptr);
  *ppSrcS = const_cast<CoreUTF8*>(s);
  return mapResult(rc);
}
// UTF8IStreamBuf::readBuffer depends on both positions being moved: the target gives the number of
// characters produced, the source the start of the tail to keep.
UTF_CONVERSION_RESULT CoreUTF8ToUTF32(CoreUTF8** ppSrcS, CoreUTF8* pSrcE, CoreUTF32** ppTargetS,
                                      const CoreUTF32* pTargetE) {
  const CoreUTF8* s = *ppSrcS;
  const int rc = charrt::Utf8nToU4nSubst(&s, pSrcE, ppTargetS, pTargetE, &kReplacement, nullptr);
  *ppSrcS = const_cast<CoreUTF8*>(s);
  return mapResult(rc);
}

CoreUTF8String CoreUTF32ToUTF8(const CoreUTF32* p) {
  return convertWhole<CoreUTF8String, MemMgrBuffer, CoreUTF32, CoreUTF8>(p, 4, u32to8);
}
// Factor 3 is enough: a single UTF-16 unit needs at most 3 bytes, and a surrogate pair needs 4
// bytes for its 2 units.
CoreUTF8String CoreUTF16ToUTF8(const CoreUTF16* p) {
  return convertWhole<CoreUTF8String, MemMgrBuffer, CoreUTF16, CoreUTF8>(p, 3, u16to8);
}
// Factor 1 is enough: a 4-byte sequence gives 2 UTF-16 units, and shorter ones give one unit.
CoreUTF16String CoreUTF8ToUTF16(const CoreUTF8* p) {
  return convertWhole<CoreUTF16String, MemMgrBuffer, CoreUTF8, CoreUTF16>(p, 1, u8to16);
}
CoreUTF32String CoreUTF8ToUTF32(const CoreUTF8* p) {
  return convertWhole<CoreUTF32String, MemMgrBuffer, CoreUTF8, CoreUTF32>(p, 1, u8to32);
}
CoreUTF32String CoreUTF16ToUTF32(const CoreUTF16* p) {
  return convertWhole<CoreUTF32String, MemMgrBuffer, CoreUTF16, CoreUTF32>(p, 1, u16to32);
}
// Factor 2 covers characters above U+FFFF, which become a surrogate pair.
CoreUTF16String CoreUTF32ToUTF16(const CoreUTF32* p) {
  return convertWhole<CoreUTF16String, MemMgrBuffer, CoreUTF32, CoreUTF16>(p, 2, u32to16);
}

// The twins differ from the forms above only in the result type and in using malloc for the
// working buffer. UTF8OStreamBuf converts its file name with this one.
CoreUTF8StringNoMemMgr CoreUTF32ToUTF8NoMemMgr(const CoreUTF32* p) {
  return convertWhole<CoreUTF8StringNoMemMgr, MallocBuffer, CoreUTF32, CoreUTF8>(p, 4, u32to8);
}
CoreUTF8StringNoMemMgr CoreUTF16ToUTF8NoMemMgr(const CoreUTF16* p) {
  return convertWhole<CoreUTF8StringNoMemMgr, MallocBuffer, CoreUTF16, CoreUTF8>(p, 3, u16to8);
}
CoreUTF16StringNoMemMgr CoreUTF8ToUTF16NoMemMgr(const CoreUTF8* p) {
  return convertWhole<CoreUTF16StringNoMemMgr, MallocBuffer, CoreUTF8, CoreUTF16>(p, 1, u8to16);
}
CoreUTF32StringNoMemMgr CoreUTF8ToUTF32NoMemMgr(const CoreUTF8* p) {
  return convertWhole<CoreUTF32StringNoMemMgr, MallocBuffer, CoreUTF8, CoreUTF32>(p, 1, u8to32);
}
CoreUTF32StringNoMemMgr CoreUTF16ToUTF32NoMemMgr(const CoreUTF16* p) {
  return convertWhole<CoreUTF32StringNoMemMgr, MallocBuffer, CoreUTF16, CoreUTF32>(p, 1, u16to32);
}
CoreUTF16StringNoMemMgr CoreUTF32ToUTF16NoMemMgr(const CoreUTF32* p) {
  return convertWhole<CoreUTF16StringNoMemMgr, MallocBuffer, CoreUTF32, CoreUTF16>(p, 2, u32to16);
}

// Null comes back only if the fatal message returns to this function.
CoreUTF16* QzvstrcpyU(CoreUTF16* dest, CoreSizeType maxBufSize, const CoreUTF16* src) {
  if (charrt::strcpy_sU16(dest, maxBufSize, src) == 0) return dest;
  coreWriteMessage(MSGMGR_FATAL_LEVEL, "core_common/core_qzvtype", __LINE__,
                   L"QzvstrcpyU: Buffer overflow when copying '");
  return nullptr;
}

CoreUTF16* QzvstrcpyUCut(CoreUTF16* dest, CoreSizeType maxBufSize, const CoreUTF16String& src) {
  // Capacity 0 must be refused here, because the terminator is stored at maxBufSize - 1.
  if (!dest || maxBufSize == 0) {
    coreWriteMessage(MSGMGR_FATAL_LEVEL, "core_common/core_qzvtype", __LINE__,
                     L"QzvstrcpyUCat: no destination not avaialable");
    return nullptr;
  }
  charrt::strncpy_sU16(dest, maxBufSize, src.c_str(), src.size());
  // The last unit is always set to 0, so the text ends inside the field: a capacity of 4 leaves at
  // most 3 units of text.
  dest[maxBufSize - 1] = 0;
  return dest;
}

}  // namespace CORE

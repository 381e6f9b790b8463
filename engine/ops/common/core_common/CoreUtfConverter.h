// Conversions between the engine's three text encodings: UTF-32 (the engine's
// wide CoreChar), UTF-8 and UTF-16. The string forms return an empty string for
// a null source or for a source that cannot be converted whole (never a partial
// result); the NoMemMgr twins use only the standard allocator and run without a
// session or memory manager.
#pragma once

#include "core_common/CoreString.h"

namespace CORE {

enum UTF_CONVERSION_RESULT : std::int32_t {
  UTF_CONVERSION_OK = 0,
  UTF_CONVERSION_EOTHER = 1,
  UTF_CONVERSION_ETOOLONG = 32,
  UTF_CONVERSION_EUNIQ = 512
};

// Units before the terminating 0 (the argument must not be null).
CoreSizeType CoreUTF32Len(const CoreUTF32* pSrc);
CoreInt CoreUTF8Len(const CoreUTF8* pSrc);

// In-place converters over [*ppSrcS, pSrcE) into [*ppTargetS, pTargetE).
UTF_CONVERSION_RESULT CoreUTF16ToUTF8(CoreUTF16** ppSrcS, const CoreUTF16* pSrcE, CoreUTF8** ppTargetS,
                                      const CoreUTF8* pTargetE);
UTF_CONVERSION_RESULT CoreUTF32ToUTF8(CoreUTF32** ppSrcS, const CoreUTF32* pSrcE, CoreUTF8** ppTargetS,
                                      const CoreUTF8* pTargetE);
UTF_CONVERSION_RESULT CoreUTF8ToUTF16(CoreUTF8** ppSrcS, CoreUTF8* pSrcE, CoreUTF16** ppTargetS,
                                      const CoreUTF16* pTargetE);
UTF_CONVERSION_RESULT CoreUTF8ToUTF32(CoreUTF8** ppSrcS, CoreUTF8* pSrcE, CoreUTF32** ppTargetS,
                                      const CoreUTF32* pTargetE);

// String forms.
CoreUTF8String CoreUTF32ToUTF8(const CoreUTF32* pSrc);
CoreUTF8String CoreUTF16ToUTF8(const CoreUTF16* pSrc);
CoreUTF16String CoreUTF8ToUTF16(const CoreUTF8* pSrc);
CoreUTF32String CoreUTF8ToUTF32(const CoreUTF8* pSrc);
CoreUTF32String CoreUTF16ToUTF32(const CoreUTF16* pSrc);
CoreUTF16String CoreUTF32ToUTF16(const CoreUTF32* pSrc);

CoreUTF8StringNoMemMgr CoreUTF32ToUTF8NoMemMgr(const CoreUTF32* pSrc);
CoreUTF8StringNoMemMgr CoreUTF16ToUTF8NoMemMgr(const CoreUTF16* pSrc);
CoreUTF16StringNoMemMgr CoreUTF8ToUTF16NoMemMgr(const CoreUTF8* pSrc);
CoreUTF32StringNoMemMgr CoreUTF8ToUTF32NoMemMgr(const CoreUTF8* pSrc);
CoreUTF32StringNoMemMgr CoreUTF16ToUTF32NoMemMgr(const CoreUTF16* pSrc);
CoreUTF16StringNoMemMgr CoreUTF32ToUTF16NoMemMgr(const CoreUTF32* pSrc);

// Convenience overloads for byte text held as char.
inline CoreUTF32String CoreUTF8ToUTF32(const char* pSrc) {
  return CoreUTF8ToUTF32(reinterpret_cast<const CoreUTF8*>(pSrc));
}
inline CoreUTF32StringNoMemMgr CoreUTF8ToUTF32NoMemMgr(const char* pSrc) {
  return CoreUTF8ToUTF32NoMemMgr(reinterpret_cast<const CoreUTF8*>(pSrc));
}

// Bounded copies into fixed UTF-16 fields (capacity in units, terminator included).
// QzvstrcpyU: a source that does not fit is a fatal message (throws L"MSGMGR_FATAL").
CoreUTF16* QzvstrcpyU(CoreUTF16* dest, CoreSizeType maxBufSize, const CoreUTF16* src);
// QzvstrcpyUCut: cuts to fit; a null dest or capacity 0 is a fatal message.
CoreUTF16* QzvstrcpyUCut(CoreUTF16* dest, CoreSizeType maxBufSize, const CoreUTF16String& src);

}  // namespace CORE

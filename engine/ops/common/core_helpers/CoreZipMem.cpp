// One-shot raw deflate and inflate of memory blocks (declared in CoreZipStream.h).
#include <cstring>

#include "core_helpers/CoreZipStream.h"

namespace COREHelpers {

using CORE::CoreUInt64;

int compress(unsigned char* dest, CoreUInt64& destSize, const unsigned char* source, CoreUInt64 sourceSize) {
  if (sourceSize == 0) {
    destSize = 0;
    return Z_OK;
  }
  const CoreUInt64 capacity = destSize;
  destSize = 0;
  if (capacity > 0xFFFFFFFFull || sourceSize > 0xFFFFFFFFull) return Z_BUF_ERROR;
  z_stream s;
  std::memset(&s, 0, sizeof s);
  int ret = deflateInit2(&s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  if (ret != Z_OK) return ret;
  s.next_in = const_cast<Bytef*>(source);
  s.avail_in = static_cast<uInt>(sourceSize);
  s.next_out = dest;
  s.avail_out = static_cast<uInt>(capacity);
  ret = deflate(&s, Z_FINISH);
  const CoreUInt64 produced = s.total_out;
  const int endRet = deflateEnd(&s);
  if (ret == Z_STREAM_END) {
    if (endRet != Z_OK) return endRet;
    destSize = produced;
    return Z_OK;
  }
  return ret == Z_OK ? Z_BUF_ERROR : ret;
}

// The deflate stream must end inside the source: a stream cut short is
// Z_DATA_ERROR. Output that uses up dest is Z_BUF_ERROR, also when the
// stream ended exactly at its end: dest must have room for one byte more.
int uncompress(unsigned char* dest, CoreUInt64& destSize, const unsigned char* source, CoreUInt64 sourceSize) {
  if (sourceSize == 0) {
    destSize = 0;
    return Z_OK;
  }
  const CoreUInt64 capacity = destSize;
  destSize = 0;
  if (capacity > 0xFFFFFFFFull || sourceSize > 0xFFFFFFFFull) return Z_BUF_ERROR;
  z_stream s;
  std::memset(&s, 0, sizeof s);
  int ret = inflateInit2(&s, -15);
  if (ret != Z_OK) return ret;
  s.next_in = const_cast<Bytef*>(source);
  s.avail_in = static_cast<uInt>(sourceSize);
  s.next_out = dest;
  s.avail_out = static_cast<uInt>(capacity);
  ret = inflate(&s, Z_FINISH);
  const CoreUInt64 produced = s.total_out;
  const uInt outLeft = s.avail_out;
  const int endRet = inflateEnd(&s);
  if (ret == Z_STREAM_END) {
    if (endRet != Z_OK) return endRet;
    if (outLeft == 0) return Z_BUF_ERROR;
    destSize = produced;
    return Z_OK;
  }
  if (ret == Z_OK || ret == Z_BUF_ERROR) return outLeft == 0 ? Z_BUF_ERROR : Z_DATA_ERROR;
  return ret;
}

}  // namespace COREHelpers

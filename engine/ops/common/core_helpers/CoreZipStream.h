// Compressing and decompressing stream buffers over zlib, between a byte
// stream and a wrapped stream buffer, in three framings: raw deflate (the
// entries of ZIP archives), the zlib format and gzip (header and trailer
// handled here around raw deflate data).
//
// Failures are kept, not swallowed: a short write to the wrapped buffer makes
// ZipOStreamBuf failed (overflow then answers end-of-file, so the stream goes
// bad); corrupt deflate data, input that ends before the deflate stream does
// and a gzip trailer whose CRC-32 or length does not match the data make
// ZipIStreamBuf failed after it has served what it could inflate.
#pragma once

#include <zlib.h>

#include <cstdio>
#include <streambuf>

#include "core_common/CoreAllocator.h"
#include "core_common/CoreTypes.h"

namespace COREHelpers {

class ZipOStreamBuf : public std::streambuf {
public:
  CORE_MEMMGR_OPERATORS
  enum { BUFFER_SIZE = 32768 };
  ZipOStreamBuf(std::streambuf* wrappedBuf, bool bGzipFormat, bool bSuppressZlibHeader);
  ~ZipOStreamBuf() override;
  ZipOStreamBuf(const ZipOStreamBuf&) = delete;
  ZipOStreamBuf& operator=(const ZipOStreamBuf&) = delete;

  // Compresses the pending bytes; with zflush true it finishes the deflate
  // stream. The count of bytes passed to the wrapped buffer, -1 on failure.
  std::streamsize writeBuffer(bool zflush);
  // Finishes the stream and, with gzip framing, writes the trailer; true when
  // every byte reached the wrapped buffer. Later writes are refused.
  bool finish();
  // Deflates the rest of an open file, read straight into the put area: the
  // chunks deflate takes are BUFFER_SIZE bytes, as when the same bytes are
  // written through a stream on this buffer. False when a chunk did not
  // reach the wrapped buffer; a read error shows in the file's ferror.
  bool writeFile(std::FILE* f);

  CORE::CoreUInt32 getCRC32() const { return m_crc32; }
  CORE::CoreUInt64 getCompressedSize() const { return m_totalCompressed; }
  CORE::CoreUInt64 getUncompressedSize() const { return m_totalUncompressed; }
  bool failed() const { return m_bFailed; }

protected:
  std::streambuf* setbuf(char* s, std::streamsize n) override;
  int_type underflow() override;
  int_type overflow(int_type c) override;

private:
  bool put(const unsigned char* bytes, std::streamsize n);

  std::streambuf* m_pWrappedBuf;
  char m_bufferIn[BUFFER_SIZE];
  char m_bufferOut[BUFFER_SIZE];
  bool m_bGzipFormat;
  bool m_bFlushed = false;
  bool m_bTrailerWritten = false;
  bool m_bFailed = false;
  CORE::CoreUInt32 m_crc32 = 0;
  CORE::CoreUInt64 m_totalCompressed = 0;
  CORE::CoreUInt64 m_totalUncompressed = 0;
  z_stream* zstream = nullptr;
};

class ZipIStreamBuf : public std::streambuf {
public:
  CORE_MEMMGR_OPERATORS
  enum { HEADER_SIZE = 10, BUFFER_SIZE_COMPRESSED = 1024, BUFFER_SIZE_UNCOMPRESSED = 10240 };
  // maxInput: at most this many compressed bytes are taken from the wrapped
  // buffer (the size of a ZIP entry's data); all of them by default.
  ZipIStreamBuf(std::streambuf& rWrappedBuf, bool bGzipFormat, bool bHasZlibHeader,
                CORE::CoreUInt64 maxInput = ~CORE::CoreUInt64(0));
  ~ZipIStreamBuf() override;
  ZipIStreamBuf(const ZipIStreamBuf&) = delete;
  ZipIStreamBuf& operator=(const ZipIStreamBuf&) = delete;

  CORE::CoreUInt32 getCRC32() const { return m_nCrc32; }
  // Whether the deflate stream reached its end (and, with gzip, a matching trailer).
  bool streamEnded() const { return m_bStreamEnd; }
  bool failed() const { return m_bFailed; }
  CORE::CoreUInt64 getTotalOut() const { return m_nTotalOut; }

protected:
  int_type underflow() override;

private:
  bool fillInput();
  bool checkGzipTrailer();

  unsigned char m_bufferCompressed[BUFFER_SIZE_COMPRESSED];
  char m_bufferUncompressed[BUFFER_SIZE_UNCOMPRESSED];
  CORE::CoreUInt32 m_nCrc32 = 0;
  std::streambuf& m_rWrappedBuf;
  bool m_bGzipFormat;
  bool m_bHeaderDone = false;
  bool m_bInputEnd = false;
  bool m_bStreamEnd = false;
  bool m_bFailed = false;
  CORE::CoreUInt64 m_nInputLeft;
  CORE::CoreUInt64 m_nTotalOut = 0;
  z_stream* m_strm = nullptr;
};

// Advances a stream's input past a gzip header at its start (the published
// gzip format, version 4.3); false when the header does not lie wholly in
// the input at hand. Input without the gzip signature is left as it is.
bool l_skipGzipHeaders(z_stream& rStrm);

// One-shot raw deflate and inflate of a memory block. destSize: on entry the
// capacity of dest, on return the bytes produced (0 on any failure). The
// result is zlib's status: Z_OK, or Z_BUF_ERROR when dest is too small (for
// uncompress also when the result fills dest exactly: dest needs room for
// one byte more), Z_DATA_ERROR for corrupt data or a deflate stream that
// does not end inside the source, another zlib code otherwise.
int compress(unsigned char* dest, CORE::CoreUInt64& destSize, const unsigned char* source, CORE::CoreUInt64 sourceSize);
int uncompress(unsigned char* dest, CORE::CoreUInt64& destSize, const unsigned char* source,
               CORE::CoreUInt64 sourceSize);

}  // namespace COREHelpers

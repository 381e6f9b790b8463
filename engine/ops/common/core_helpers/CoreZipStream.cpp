/*
 * Carries bytes between a caller and a wrapped stream buffer through zlib, one object per stream.
 * On the way out, characters gather in the put area, writeBuffer deflates them and passes the
 * result on while it keeps the CRC-32 and both byte counts, and finish ends the deflate stream and
 * builds the gzip trailer from those counters. On the way in, underflow draws compressed input
 * through fillInput, steps past a gzip header once, inflates one buffer of output and compares the
 * trailer at the end. The writer's CRC-32 and sizes are final after finish, the reader's once the
 * stream has been read to its end.
 */
#include "core_helpers/CoreZipStream.h"

#include <cstring>
#include <new>

#include "core_common/CoreMessage.h"
#include "core_helpers/CoreCrc32.h"

namespace COREHelpers {

using CORE::CoreUInt32;
using CORE::CoreUInt64;

namespace {
const char* const kZipStreamSrc = "core_helpers/core_zipstream";
const unsigned char kGzipHeader[10] = {0x1F, 0x8B, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF};

// Lowest byte first whatever the host's byte order: 0x11223344 becomes 44 33 22 11.
void zipStreamLe4(unsigned char* p, CoreUInt32 v) {
  for (int k = 0; k < 4; ++k) p[k] = static_cast<unsigned char>(v >> (8 * k));
}
CoreUInt32 zipStreamGetLe4(const unsigned char* p) {
  // The bytes are widened before the shift, since a byte of 0x80 or more shifted by 24 would
  // overflow a signed int.
  return CoreUInt32(p[0]) | CoreUInt32(p[1]) << 8 | CoreUInt32(p[2]) << 16 | CoreUInt32(p[3]) << 24;
}
}  // namespace

// ---------------------------------------------------------------- writing

ZipOStreamBuf::ZipOStreamBuf(std::streambuf* wrappedBuf, bool bGzipFormat, bool bSuppressZlibHeader)
    : m_pWrappedBuf(wrappedBuf), m_bGzipFormat(bGzipFormat) {
  std::memset(m_bufferIn, 0, sizeof m_bufferIn);
  std::memset(m_bufferOut, 0, sizeof m_bufferOut);
  // One byte stays outside the put area, so that overflow can store its character at pptr and hand
  // deflate a full chunk of 32768 bytes.
  setp(m_bufferIn, m_bufferIn + BUFFER_SIZE - 1);
  zstream = new z_stream;
  std::memset(zstream, 0, sizeof *zstream);
  // Negative window bits make zlib produce raw deflate data. Gzip needs that too, because its
  // framing is written here.
  const int windowBits = (bGzipFormat || bSuppressZlibHeader) ? -15 : 15;
  if (deflateInit2(zstream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    CORE::CoreMessage(CORE::MSGMGR_ERROR_LEVEL, __LINE__, kZipStreamSrc) << L"deflateInit() failed!";
    delete zstream;
    zstream = nullptr;
    m_bFailed = true;
  }
  if (m_bGzipFormat && !put(kGzipHeader, sizeof kGzipHeader)) m_bFailed = true;
}

// The wrapped buffer must outlive this object, which still writes and syncs here. A failure at
// this point reaches nobody, so callers that need the result call finish first.
ZipOStreamBuf::~ZipOStreamBuf() {
  finish();
  if (zstream) {
    deflateEnd(zstream);
    delete zstream;
  }
  if (m_pWrappedBuf) m_pWrappedBuf->pubsync();
  m_pWrappedBuf = nullptr;
}

bool ZipOStreamBuf::put(const unsigned char* bytes, std::streamsize n) {
  if (!m_pWrappedBuf || n <= 0) return n <= 0;
  return m_pWrappedBuf->sputn(reinterpret_cast<const char*>(bytes), n) == n;
}

std::streamsize ZipOStreamBuf::writeBuffer(bool zflush) {
  const std::streamsize size = pptr() - pbase();
  // After the final flush deflate can take no more input, so pending bytes are an error, while an
  // empty put area is harmless.
  if (m_bFlushed) return size > 0 || m_bFailed ? -1 : 0;
  if (!zstream) {
    m_bFailed = true;
    return -1;
  }
  // A final flush goes on even with nothing pending, because deflate must still write the end of
  // its stream.
  if (size <= 0 && !zflush) return 0;
  zstream->next_in = reinterpret_cast<Bytef*>(m_bufferIn);
  zstream->avail_in = static_cast<uInt>(size > 0 ? size : 0);
  std::streamsize total = 0;
  int ret = Z_OK;
  // One chunk can yield more than one output buffer. A completely filled buffer means more may be
  // waiting, and a final flush repeats until zlib reports the end of the stream.
  do {
    zstream->next_out = reinterpret_cast<Bytef*>(m_bufferOut);
    zstream->avail_out = BUFFER_SIZE;
    ret = deflate(zstream, zflush ? Z_FINISH : Z_NO_FLUSH);
    if (ret == Z_STREAM_ERROR) {
      m_bFailed = true;
      break;
    }
    if (ret == Z_BUF_ERROR) break;  // nothing left to do
    const std::streamsize produced = BUFFER_SIZE - static_cast<std::streamsize>(zstream->avail_out);
    if (produced > 0) {
      // A short write is remembered but does not stop the loop, so deflate still consumes the
      // whole chunk before the put area is reset.
      if (!put(reinterpret_cast<const unsigned char*>(m_bufferOut), produced)) m_bFailed = true;
      m_totalCompressed += static_cast<CoreUInt64>(produced);
      total += produced;
    }
  } while (zstream->avail_out == 0 || (zflush && ret != Z_STREAM_END));
  if (size > 0) {
    m_crc32 = crc32Update(m_crc32, reinterpret_cast<const unsigned char*>(m_bufferIn), static_cast<std::size_t>(size));
    m_totalUncompressed += static_cast<CoreUInt64>(size);
  }
  setp(m_bufferIn, m_bufferIn + BUFFER_SIZE - 1);
  if (zflush) m_bFlushed = true;
  // A total of 0 is no failure: deflate often holds small input back until later calls.
  return m_bFailed ? -1 : total;
}

bool ZipOStreamBuf::finish() {
  if (!m_bFlushed) writeBuffer(true);
  if (m_bGzipFormat && !m_bTrailerWritten) {
    m_bTrailerWritten = true;
    unsigned char trailer[8];
    zipStreamLe4(trailer, m_crc32);
    // The length is kept modulo 2^32, so 4294967301 bytes are recorded as 5.
    zipStreamLe4(trailer + 4, static_cast<CoreUInt32>(m_totalUncompressed));
    if (!put(trailer, 8)) m_bFailed = true;
  }
  if (m_pWrappedBuf && m_pWrappedBuf->pubsync() != 0) m_bFailed = true;
  return !m_bFailed;
}

bool ZipOStreamBuf::writeFile(std::FILE* f) {
  if (m_bFlushed || m_bFailed) return false;
  for (;;) {
    // The reserved last byte is taken too, as overflow would take it.
    const std::ptrdiff_t pending = pptr() - pbase();
    // Bytes already written through the stream stay in front of the file's. With 100 pending,
    // fread gets room for 32668.
    setp(m_bufferIn, m_bufferIn + BUFFER_SIZE);
    pbump(static_cast<int>(pending));
    const std::size_t room = static_cast<std::size_t>(BUFFER_SIZE - pending);
    const std::size_t n = std::fread(pptr(), 1, room, f);
    pbump(static_cast<int>(n));
    // The partial chunk stays in the put area until a later writeBuffer, at the latest the one in
    // finish.
    if (n < room) break;  // end of file or a read error
    if (writeBuffer(false) < 0) return false;
  }
  return !m_bFailed;
}

std::streambuf* ZipOStreamBuf::setbuf(char* s, std::streamsize n) {
  return m_pWrappedBuf ? m_pWrappedBuf->pubsetbuf(s, n) : nullptr;
}

ZipOStreamBuf::int_type ZipOStreamBuf::underflow() { return traits_type::eof(); }

ZipOStreamBuf::int_type ZipOStreamBuf::overflow(int_type c) {
  // A call without a character compresses nothing and reports success; 0 is simply a value other
  // than end-of-file.
  if (traits_type::eq_int_type(c, traits_type::eof())) return 0;
  if (m_bFlushed || m_bFailed) return traits_type::eof();
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return writeBuffer(false) < 0 ? traits_type::eof() : c;
}

// ---------------------------------------------------------------- reading

bool l_skipGzipHeaders(z_stream& s) {
  // Without the signature this counts as success, and underflow goes on to inflate the input as
  // raw deflate data.
  if (s.avail_in < 2 || s.next_in[0] != 0x1F || s.next_in[1] != 0x8B) return true;
  // The stream is not changed before the whole header has been measured, so after false the caller
  // can add input and call again.
  if (s.avail_in < ZipIStreamBuf::HEADER_SIZE) return false;
  const unsigned flags = s.next_in[3];
  uInt pos = ZipIStreamBuf::HEADER_SIZE;
  if (flags & 4) {
    if (pos + 2 > s.avail_in) return false;
    // The extra field's length is little-endian: bytes 04 00 give 4, and pos moves from 10 to 12
    // to 16.
    const uInt len = s.next_in[pos] | uInt(s.next_in[pos + 1]) << 8;
    pos += 2;
    if (len > s.avail_in - pos) return false;
    pos += len;
  }
  // The file name comes before the comment, and both end in a zero byte, so the order of the flags
  // matters.
  for (unsigned flag : {8u, 16u}) {
    if (!(flags & flag)) continue;
    while (pos < s.avail_in && s.next_in[pos] != 0) ++pos;
    if (pos >= s.avail_in) return false;
    ++pos;  // the terminating zero
  }
  if (flags & 2) {
    if (pos + 2 > s.avail_in) return false;
    pos += 2;
  }
  s.next_in += pos;
  s.avail_in -= pos;
  return true;
}

ZipIStreamBuf::ZipIStreamBuf(std::streambuf& rWrappedBuf, bool bGzipFormat, bool bHasZlibHeader, CoreUInt64 maxInput)
    : m_rWrappedBuf(rWrappedBuf), m_bGzipFormat(bGzipFormat), m_nInputLeft(maxInput) {
  std::memset(m_bufferCompressed, 0, sizeof m_bufferCompressed);
  std::memset(m_bufferUncompressed, 0, sizeof m_bufferUncompressed);
  setg(m_bufferUncompressed, m_bufferUncompressed, m_bufferUncompressed);
  m_strm = new z_stream;
  std::memset(m_strm, 0, sizeof *m_strm);
  const int windowBits = (!bGzipFormat && bHasZlibHeader) ? 15 : -15;
  if (inflateInit2(m_strm, windowBits) != Z_OK) {
    CORE::CoreMessage(CORE::MSGMGR_ERROR_LEVEL, __LINE__, kZipStreamSrc) << L"inflateInit2() failed!";
    delete m_strm;
    m_strm = nullptr;
    m_bFailed = true;
  }
}

ZipIStreamBuf::~ZipIStreamBuf() {
  if (m_strm) {
    inflateEnd(m_strm);
    delete m_strm;
  }
}

// Returns whether there is input to work on, old or new. Needs m_strm to be set, which underflow
// checks first.
bool ZipIStreamBuf::fillInput() {
  if (m_strm->avail_in > 0) {
    // Keep what is left at the front, then add behind it.
    std::memmove(m_bufferCompressed, m_strm->next_in, m_strm->avail_in);
  }
  m_strm->next_in = m_bufferCompressed;
  const uInt kept = m_strm->avail_in;
  if (m_bInputEnd || kept >= BUFFER_SIZE_COMPRESSED) return kept > 0;
  CoreUInt64 want = BUFFER_SIZE_COMPRESSED - kept;
  // With 24 bytes kept there is room for 1000, but a remaining allowance of 300 cuts the request
  // to 300. Once the allowance is used up, it counts as the end of input.
  if (want > m_nInputLeft) want = m_nInputLeft;
  std::streamsize got = want > 0 ? m_rWrappedBuf.sgetn(reinterpret_cast<char*>(m_bufferCompressed) + kept,
                                                       static_cast<std::streamsize>(want))
                                 : 0;
  if (got <= 0) {
    got = 0;
    m_bInputEnd = true;
  }
  m_nInputLeft -= static_cast<CoreUInt64>(got);
  m_strm->avail_in = kept + static_cast<uInt>(got);
  return m_strm->avail_in > 0;
}

// The trailer may straddle two fills, so input is topped up until 8 bytes are at hand. The CRC-32
// and count must already include the last output.
bool ZipIStreamBuf::checkGzipTrailer() {
  while (m_strm->avail_in < 8 && !m_bInputEnd) fillInput();
  if (m_strm->avail_in < 8) return false;
  const CoreUInt32 crc = zipStreamGetLe4(m_strm->next_in);
  const CoreUInt32 size = zipStreamGetLe4(m_strm->next_in + 4);
  m_strm->next_in += 8;
  m_strm->avail_in -= 8;
  return crc == m_nCrc32 && size == static_cast<CoreUInt32>(m_nTotalOut);
}

ZipIStreamBuf::int_type ZipIStreamBuf::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  if (!m_strm || m_bStreamEnd || m_bFailed) return traits_type::eof();
  m_strm->next_out = reinterpret_cast<Bytef*>(m_bufferUncompressed);
  m_strm->avail_out = BUFFER_SIZE_UNCOMPRESSED;
  bool ended = false;
  for (;;) {
    if (m_strm->avail_in == 0 && !fillInput()) {
      m_bFailed = true;  // the input ended inside the deflate stream
      break;
    }
    if (m_bGzipFormat && !m_bHeaderDone) {
      while (!l_skipGzipHeaders(*m_strm)) {
        // A header that does not fit in the 1024-byte input buffer can never be completed, so it
        // fails like one cut short.
        if (m_bInputEnd || m_strm->avail_in >= BUFFER_SIZE_COMPRESSED) {
          m_bFailed = true;
          break;
        }
        fillInput();
      }
      if (m_bFailed) break;
      m_bHeaderDone = true;
      // The header may have used up the input; go back for more before inflating.
      if (m_strm->avail_in == 0) continue;
    }
    const int ret = inflate(m_strm, Z_SYNC_FLUSH);
    if (ret == Z_STREAM_END) {
      ended = true;
      break;
    }
    // Z_BUF_ERROR with no input left only means that inflate wants more, and the loop fetches it.
    if (ret != Z_OK && !(ret == Z_BUF_ERROR && m_strm->avail_in == 0)) {
      m_bFailed = true;
      break;
    }
    // The output buffer is full: serve it now. Unused input stays in m_strm for the next call.
    if (m_strm->avail_out == 0) break;
  }
  const std::size_t produced = BUFFER_SIZE_UNCOMPRESSED - m_strm->avail_out;
  if (produced > 0)
    m_nCrc32 = crc32Update(m_nCrc32, reinterpret_cast<const unsigned char*>(m_bufferUncompressed), produced);
  m_nTotalOut += produced;
  if (ended) {
    m_bStreamEnd = true;
    if (m_bGzipFormat && !checkGzipTrailer()) {
      // Taken back so that streamEnded stays false for a gzip stream whose trailer does not match.
      m_bStreamEnd = false;
      m_bFailed = true;
    }
  }
  if (produced == 0) return traits_type::eof();
  // Output is served even when this call failed, and the next call then answers end-of-file.
  // Readers must ask failed or streamEnded to tell a damaged stream from a complete one.
  setg(m_bufferUncompressed, m_bufferUncompressed, m_bufferUncompressed + produced);
  return traits_type::to_int_type(*gptr());
}

}  // namespace COREHelpers

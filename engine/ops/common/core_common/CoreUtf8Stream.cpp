/*
 * Decodes UTF-8 bytes into wide characters on reading and encodes them again on writing, in
 * buffers placed between a standard wide stream and a byte stream buffer. On input, underflow
 * calls readBuffer, which refills the get area block by block. On output, characters gather in the
 * put area until overflow, sync or the destructor sends them on through writeBuffer. Each buffer
 * either borrows the byte buffer it is given or opens a file and owns that stream. The file
 * streams at the end create such a buffer with new and delete it in their destructors.
 */
#include "core_common/CoreUtf8Stream.h"

#include <cstring>
#include <sstream>

#include "core_common/CoreAssert.h"
#include "core_common/CoreRuntimeHooks.h"
#include "core_common/CoreUtfConverter.h"

namespace CORE {

namespace {
constexpr const char* kUnit = "core_common/core_utf8stream";
}

// ------------------------------------------------------------------ input

UTF8IStreamBuf::UTF8IStreamBuf(std::streambuf* wrappedBuf) : m_pWrappedBuf(wrappedBuf) {
  // The get area starts out empty (current position equals end), so the first read goes straight
  // to underflow.
  setg(m_bufferOut, m_bufferOut + BUFFER_SIZE, m_bufferOut + BUFFER_SIZE);
}

UTF8IStreamBuf::UTF8IStreamBuf(const CoreChar* filename) {
  CoreUTF8String name = CoreUTF32ToUTF8(filename);
  m_pFStream = new std::ifstream(reinterpret_cast<const char*>(name.c_str()), std::ios::in | std::ios::binary);
  // A file that did not open leaves a null target, which readBuffer answers with end of file.
  m_pWrappedBuf = m_pFStream->is_open() ? m_pFStream->rdbuf() : nullptr;
  setg(m_bufferOut, m_bufferOut + BUFFER_SIZE, m_bufferOut + BUFFER_SIZE);
}

UTF8IStreamBuf::~UTF8IStreamBuf() {
  // Only the filename constructor sets m_pFStream. A byte buffer passed in stays the caller's and
  // is not closed here.
  if (m_pFStream) {
    m_pFStream->close();
    delete m_pFStream;
  }
  m_pWrappedBuf = nullptr;
}

std::wstreambuf* UTF8IStreamBuf::setbuf(wchar_t*, std::streamsize) {
  _corerelassert(L"0 && \"setbuf is not supported\"", CORE_WIDEN(__FILE__), __LINE__, true);
  return nullptr;
}

int UTF8IStreamBuf::sync() { return 0; }
UTF8IStreamBuf::int_type UTF8IStreamBuf::underflow() { return readBuffer(); }
UTF8IStreamBuf::int_type UTF8IStreamBuf::overflow(int_type) { return traits_type::eof(); }

UTF8IStreamBuf::int_type UTF8IStreamBuf::readBuffer() {
  for (;;) {
    if (!m_pWrappedBuf) return traits_type::eof();
    // New bytes go behind those kept from the last round, so a character split across two reads is
    // completed here. With 2 bytes kept, at most 1022 are read.
    const std::streamsize got = m_pWrappedBuf->sgetn(m_bufferIn + m_nInPos, BUFFER_SIZE - m_nInPos);
    if (got > 0) m_nInPos += static_cast<std::size_t>(got);
    if (m_nInPos == 0) return traits_type::eof();
    CoreUTF8* s = reinterpret_cast<CoreUTF8*>(m_bufferIn);
    CoreUTF8* se = s + m_nInPos;
    CoreUTF32* t = m_bufferOut;
    const UTF_CONVERSION_RESULT rc = CoreUTF8ToUTF32(&s, se, &t, m_bufferOut + BUFFER_SIZE);
    const std::size_t produced = static_cast<std::size_t>(t - m_bufferOut);
    // A EUNIQ result that still produced characters counts as success: they are delivered and the
    // unread tail waits for the next round. With nothing produced, the raw copy below takes over.
    if (rc == UTF_CONVERSION_OK || (rc == UTF_CONVERSION_EUNIQ && produced > 0)) {
      if (rc == UTF_CONVERSION_EUNIQ)
        coreWriteMessage(MSGMGR_DEBUG2_LEVEL, kUnit, __LINE__,
                         L"<UTF8IStreamBuf> CoreUTF8ToUTFxx return UTF_CONVERSION_EUNIQ but data was still converted");
      const std::size_t rest = static_cast<std::size_t>(se - s);
      // The converter has moved s to the first unread byte. Source and target may overlap, hence
      // memmove.
      std::memmove(m_bufferIn, s, rest);
      m_nInPos = rest;
      setg(m_bufferOut, m_bufferOut, m_bufferOut + produced);
    } else {
      std::wostringstream os;
      os << L"<UTF8IStreamBuf> conversion from UTF8 failed with code " << static_cast<int>(rc)
         << L" - will copy UTF8-byte to char";
      coreWriteMessage(MSGMGR_ERROR_LEVEL, kUnit, __LINE__, os.str().c_str());
      // Each byte becomes one character from 0 to 255; the unsigned cast keeps bytes above 127
      // from turning negative. The whole block is used up, so the same bytes are not tried again.
      for (std::size_t i = 0; i < m_nInPos; ++i) m_bufferOut[i] = static_cast<unsigned char>(m_bufferIn[i]);
      setg(m_bufferOut, m_bufferOut, m_bufferOut + m_nInPos);
      m_nInPos = 0;
    }
    // underflow must return the current character without consuming it. If the block gave none,
    // the loop reads on.
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  }
}

// ------------------------------------------------------------------ output

UTF8OStreamBuf::UTF8OStreamBuf(std::streambuf* wrappedBuf) : m_pWrappedBuf(wrappedBuf) {
  setp(m_bufferIn, m_bufferIn + BUFFER_SIZE);
}

UTF8OStreamBuf::UTF8OStreamBuf(const CoreChar* filename, std::ios_base::openmode openmode) {
  CoreUTF8StringNoMemMgr name = CoreUTF32ToUTF8NoMemMgr(filename);
  m_pFStream =
      new std::ofstream(reinterpret_cast<const char*>(name.c_str()), openmode | std::ios::out | std::ios::binary);
  m_pWrappedBuf = m_pFStream->is_open() ? m_pFStream->rdbuf() : nullptr;
  // Without an open file the put area has no room, so the first character already reaches
  // overflow, which fails because writeBuffer returns -1.
  if (m_pWrappedBuf)
    setp(m_bufferIn, m_bufferIn + BUFFER_SIZE);
  else
    setp(m_bufferIn, m_bufferIn);
}

// Pending characters must go out before the file is closed. Failures here are not reported, so a
// caller who needs to know must flush and check the stream first.
UTF8OStreamBuf::~UTF8OStreamBuf() {
  writeBuffer();
  if (m_pWrappedBuf) m_pWrappedBuf->pubsync();
  if (m_pFStream) {
    m_pFStream->close();
    delete m_pFStream;
  }
  m_pWrappedBuf = nullptr;
}

std::wstreambuf* UTF8OStreamBuf::setbuf(wchar_t*, std::streamsize) {
  _corerelassert(L"0 && \"setbuf is not supported\"", CORE_WIDEN(__FILE__), __LINE__, true);
  return nullptr;
}

int UTF8OStreamBuf::writeBuffer() {
  if (!m_pWrappedBuf) return -1;
  if (pptr() == pbase()) return 0;
  CoreUTF32* s = pbase();
  CoreUTF8* t = reinterpret_cast<CoreUTF8*>(m_bufferOut);
  // The byte buffer holds 4 bytes per character, the longest UTF-8 sequence, so a full put area of
  // 1024 characters fits.
  const UTF_CONVERSION_RESULT rc =
      CoreUTF32ToUTF8(&s, pptr(), &t, reinterpret_cast<CoreUTF8*>(m_bufferOut) + sizeof m_bufferOut);
  int result = 0;
  if (rc == UTF_CONVERSION_OK) {
    const std::streamsize n = reinterpret_cast<char*>(t) - m_bufferOut;
    if (m_pWrappedBuf->sputn(m_bufferOut, n) != n) result = -1;  // a short write fails the stream
  } else {
    std::wostringstream os;
    os << L"<UTF8OStreamBuf> conversion to UTF8 failed with code " << static_cast<int>(rc)
       << L" - will only copy ASCII-portion";
    coreWriteMessage(MSGMGR_ERROR_LEVEL, kUnit, __LINE__, os.str().c_str());
    std::size_t n = 0;
    // One byte is written per character: U+00E9 goes out as the byte E9, U+20AC as '#'.
    for (wchar_t* p = pbase(); p < pptr(); ++p)
      m_bufferOut[n++] = static_cast<CoreInt32>(*p) <= 255 ? static_cast<char>(*p & 0xFF) : '#';
    if (m_pWrappedBuf->sputn(m_bufferOut, static_cast<std::streamsize>(n)) != static_cast<std::streamsize>(n))
      result = -1;
  }
  // The put area is emptied even after a failure, so those characters are not sent twice.
  setp(m_bufferIn, m_bufferIn + BUFFER_SIZE);
  return result;
}

int UTF8OStreamBuf::sync() {
  int r = writeBuffer();
  if (m_pFStream && !m_pFStream->flush()) r = -1;
  return r;
}

UTF8OStreamBuf::int_type UTF8OStreamBuf::underflow() { return traits_type::eof(); }

UTF8OStreamBuf::int_type UTF8OStreamBuf::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) {
    sync();
    return 0;
  }
  // After success the put area is empty and has room for c. The failure return must come before c
  // is stored, because without a target there is no room at all.
  if (writeBuffer() < 0) return traits_type::eof();
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

// ------------------------------------------------------------------ file streams

UTF8IFStream::UTF8IFStream(const CoreChar* filename) : std::wistream(new UTF8IStreamBuf(filename)) {
  if (peek() == 0xFEFF) get();
  // On an empty or unopened file the peek sets the end-of-file bit. Clearing it lets the caller's
  // own first read meet that condition.
  clear(rdstate() & ~std::ios::failbit & ~std::ios::eofbit);
}

// A standard stream does not own its buffer, so the one made in the constructor is deleted here;
// rdbuf must therefore still be that buffer.
UTF8IFStream::~UTF8IFStream() {
  std::wstreambuf* b = rdbuf();
  if (b) b->pubsync();
  delete b;
}

UTF8OFStream::UTF8OFStream(const CoreChar* filename, std::ios_base::openmode openmode, bool writeBOM)
    : std::wostream(new UTF8OStreamBuf(filename, openmode)) {
  // The mark passes through the same encoder as the text and becomes the bytes EF BB BF.
  if (writeBOM) put(static_cast<wchar_t>(0xFEFF));
}

bool UTF8OFStream::isOpen() const {
  const auto* b = dynamic_cast<const UTF8OStreamBuf*>(rdbuf());
  return b && b->hasTarget();
}

UTF8OFStream::~UTF8OFStream() {
  std::wstreambuf* b = rdbuf();
  if (b) b->pubsync();
  delete b;
}

}  // namespace CORE

// Wide-character streams whose bytes are UTF-8: stream buffers that decode
// from / encode into a byte stream buffer (or a file they open) in blocks of
// 1024 characters, and file streams that handle the byte-order mark.
#pragma once

#include <fstream>
#include <istream>
#include <ostream>
#include <streambuf>

#include "core_common/CoreTypes.h"

namespace CORE {

class UTF8IStreamBuf : public std::wstreambuf {
public:
  enum BufferSize { BUFFER_SIZE = 1024 };
  explicit UTF8IStreamBuf(std::streambuf* wrappedBuf);
  explicit UTF8IStreamBuf(const CoreChar* filename);
  ~UTF8IStreamBuf() override;
  UTF8IStreamBuf(const UTF8IStreamBuf&) = delete;
  UTF8IStreamBuf& operator=(const UTF8IStreamBuf&) = delete;
  int_type readBuffer();

protected:
  std::wstreambuf* setbuf(wchar_t* s, std::streamsize n) override;
  int sync() override;
  int_type underflow() override;
  int_type overflow(int_type c) override;

private:
  std::streambuf* m_pWrappedBuf = nullptr;
  std::ifstream* m_pFStream = nullptr;
  char m_bufferIn[BUFFER_SIZE];
  wchar_t m_bufferOut[BUFFER_SIZE];
  std::size_t m_nInPos = 0;
};

class UTF8OStreamBuf : public std::wstreambuf {
public:
  enum BufferSize { BUFFER_SIZE = 1024 };
  explicit UTF8OStreamBuf(std::streambuf* wrappedBuf);
  UTF8OStreamBuf(const CoreChar* filename, std::ios_base::openmode openmode);
  ~UTF8OStreamBuf() override;
  UTF8OStreamBuf(const UTF8OStreamBuf&) = delete;
  UTF8OStreamBuf& operator=(const UTF8OStreamBuf&) = delete;
  // Converts and passes on the pending characters; -1 without a target or
  // when the target took fewer bytes than it was given.
  int writeBuffer();
  bool hasTarget() const { return m_pWrappedBuf != nullptr; }

protected:
  std::wstreambuf* setbuf(wchar_t* s, std::streamsize n) override;
  int sync() override;
  int_type underflow() override;
  int_type overflow(int_type c) override;

private:
  std::streambuf* m_pWrappedBuf = nullptr;
  std::ofstream* m_pFStream = nullptr;
  wchar_t m_bufferIn[BUFFER_SIZE];
  char m_bufferOut[4 * BUFFER_SIZE];
};

// Reads a UTF-8 file; a leading U+FEFF is dropped.
class UTF8IFStream : public std::wistream {
public:
  explicit UTF8IFStream(const CoreChar* filename);
  ~UTF8IFStream() override;
};

// Writes a UTF-8 file, with the byte-order mark first when writeBOM is set.
class UTF8OFStream : public std::wostream {
public:
  UTF8OFStream(const CoreChar* filename, std::ios_base::openmode openmode = std::ios_base::out, bool writeBOM = false);
  ~UTF8OFStream() override;
  // Whether the file could be opened.
  bool isOpen() const;
};

}  // namespace CORE

// Filters for narrow filtering stream buffers, and call-stack frames.
//
// TraceFilter copies every character passing through into a trace file,
// each line stamped "|hhmmss| " (its own start and stop lines "#hhmmss| ");
// TraceReader reads such a file back as the traced characters alone.
// Base64Codec encodes written bytes as Base64 text with the standard
// alphabet ("+" and "/", "=" padding) in lines of 76 characters, and decodes
// Base64 text read (characters outside the alphabet are passed over); the
// encoder's last group and final line feed are written by its destructor.
//
// FilterOStreamBuf and FilterIStreamBuf put a filter in front of another
// stream buffer: an output filter is called as filter(dest, c), an input
// filter as filter(source).
#pragma once

#include <fstream>
#include <list>
#include <ostream>
#include <streambuf>
#include <string>

#include "core_common/CoreString.h"

namespace COREHelpers {

class TraceFilter {
public:
  TraceFilter() = default;
  TraceFilter(const char* filename, bool timestamp);
  ~TraceFilter();
  TraceFilter(const TraceFilter&) = delete;
  TraceFilter& operator=(const TraceFilter&) = delete;
  void startTrace(const char* filename);
  void stopTrace();
  void outputTimestamp(bool commentLine);
  int operator()(std::streambuf& dest, int c);
  int operator()(std::streambuf& source);

private:
  bool m_bTimestamp = true;
  bool m_bNewLine = true;
  std::ofstream* m_pOfstream = nullptr;
};

class TraceReader {
public:
  int operator()(std::streambuf& source);

private:
  bool m_bNewLine = true;
};

class Base64Codec {
public:
  Base64Codec() = default;
  ~Base64Codec();
  Base64Codec(const Base64Codec&) = delete;
  Base64Codec& operator=(const Base64Codec&) = delete;
  void setMaxLineLen(CORE::CoreSizeType n) { m_nMaxLineLen = n; }
  int operator()(std::streambuf& dest, int c);
  int operator()(std::streambuf& source);

private:
  CORE::CoreSizeType m_nLineLen = 0;
  CORE::CoreSizeType m_nMaxLineLen = 76;
  CORE::CoreSizeType m_nBytes = 0;
  unsigned char m_ucBuf[3] = {0, 0, 0};
  std::streambuf* m_pDest = nullptr;
};

template <class Filter>
class FilterOStreamBuf : public std::streambuf {
public:
  FilterOStreamBuf(std::streambuf& dest, Filter& filter) : m_dest(dest), m_filter(filter) {}

protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    return m_filter(m_dest, traits_type::to_char_type(c) & 0xFF);
  }
  int sync() override { return m_dest.pubsync(); }

private:
  std::streambuf& m_dest;
  Filter& m_filter;
};

template <class Filter>
class FilterIStreamBuf : public std::streambuf {
public:
  FilterIStreamBuf(std::streambuf& source, Filter& filter) : m_source(source), m_filter(filter) {}

protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    const int c = m_filter(m_source);
    if (c == traits_type::eof()) return traits_type::eof();
    m_char = static_cast<char>(c);
    setg(&m_char, &m_char, &m_char + 1);
    return traits_type::to_int_type(m_char);
  }

private:
  std::streambuf& m_source;
  Filter& m_filter;
  char m_char = 0;
};

struct StackFrame {
  const void* address = nullptr;
  CORE::CoreStringNoMemMgr symbolname;
  const void* symboladdr = nullptr;
  CORE::CoreStringNoMemMgr filename;
  CORE::CoreStringNoMemMgr src_loc;
  CORE::CoreStringNoMemMgr info;
};

// The calling thread's frames; always empty on this platform.
std::list<StackFrame> getCallstack();
std::wostream& operator<<(std::wostream& os, const StackFrame& frame);

}  // namespace COREHelpers

/*
 * Implements character filters that work on stream buffers one character at a time, and the
 * printing of stack frames. An output filter receives a character and writes its result to the
 * destination; an input filter pulls what it needs from the source and returns one character or
 * eof. The filters keep state between calls, such as whether a line has just begun or which bytes
 * of a Base64 group are pending. One filter object should therefore serve one stream in one
 * direction. Output still owed at the end is written by the destructors, so the trace file and the
 * encoded text are complete only after those have run.
 */
#include "core_helpers/CoreStreamFilters.h"

#include <cstdio>
#include <ctime>

#include "core_common/CoreTime.h"

namespace COREHelpers {

namespace {
const char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kFilterEof = std::char_traits<char>::eof();

// Yields 0 to 63 for alphabet characters ('b' gives 27), -2 for padding and -1 for the rest. End
// of file would also come out as -1, so the caller has to test for it first.
int base64Value(int c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  if (c == '=') return -2;
  return -1;
}
}  // namespace

// ---------------------------------------------------------------- trace

TraceFilter::TraceFilter(const char* filename, bool timestamp) : m_bTimestamp(timestamp) { startTrace(filename); }

TraceFilter::~TraceFilter() { stopTrace(); }

void TraceFilter::outputTimestamp(bool commentLine) {
  if (!m_pOfstream) return;
  std::tm now{};
  CORE::getCurrentLocalTime(now);
  // The stamp takes nine characters plus the terminator. TraceReader relies on this width.
  char stamp[16];
  std::snprintf(stamp, sizeof stamp, "%c%02d%02d%02d| ", commentLine ? '#' : '|', now.tm_hour, now.tm_min, now.tm_sec);
  *m_pOfstream << stamp;
}

void TraceFilter::startTrace(const char* filename) {
  // Closes a running trace first, so its stop line is written and its stream is not leaked.
  stopTrace();
  m_pOfstream = new std::ofstream(filename ? filename : "", std::ios::out | std::ios::trunc | std::ios::binary);
  outputTimestamp(true);
  *m_pOfstream << "TRACING TO " << (filename ? filename : "") << " STARTED\n";
  m_pOfstream->flush();
  m_bNewLine = true;
}

void TraceFilter::stopTrace() {
  if (!m_pOfstream) return;
  // Ends an unfinished traced line, so that the stop line starts in column one, where TraceReader
  // recognises it.
  if (!m_bNewLine) *m_pOfstream << '\n';
  outputTimestamp(true);
  *m_pOfstream << "TRACE STOPPED\n";
  m_pOfstream->flush();
  m_pOfstream->close();
  delete m_pOfstream;
  m_pOfstream = nullptr;
  m_bNewLine = true;
}

int TraceFilter::operator()(std::streambuf& dest, int c) {
  if (m_pOfstream) {
    // The stamp is written when the first character of a line arrives, not after the line feed, so
    // no stamp is left dangling at the end.
    if (m_bNewLine && m_bTimestamp) outputTimestamp(false);
    m_pOfstream->put(static_cast<char>(c));
  }
  m_bNewLine = c == '\n';
  // The destination's result is returned, so a failed write shows up as eof in the caller's
  // stream.
  return dest.sputc(static_cast<char>(c));
}

int TraceFilter::operator()(std::streambuf& source) {
  const int c = source.sbumpc();
  // End of file is passed on but not traced; put would otherwise write it as a real character.
  if (m_pOfstream && c != kFilterEof) {
    if (m_bNewLine && m_bTimestamp) outputTimestamp(false);
    m_pOfstream->put(static_cast<char>(c));
  }
  m_bNewLine = c == '\n';
  return c;
}

int TraceReader::operator()(std::streambuf& source) {
  for (;;) {
    const int c = source.sbumpc();
    if (c == kFilterEof) return kFilterEof;
    if (c == '\n') {
      m_bNewLine = true;
      return c;
    }
    if (!m_bNewLine) return c;
    // Cleared before the prefix check, so after a skipped stamp the next character counts as data,
    // even if it is '|' or '#'.
    m_bNewLine = false;
    if (c == '|') {
      // Skips the remaining eight characters of the stamp, "hhmmss| ".
      for (int k = 0; k < 8; ++k) source.sbumpc();
      continue;
    }
    if (c == '#') {
      int d;
      do {
        d = source.sbumpc();
      } while (d != kFilterEof && d != '\n');
      m_bNewLine = true;
      continue;
    }
    return c;
  }
}

// ---------------------------------------------------------------- base64

int Base64Codec::operator()(std::streambuf& dest, int c) {
  // Remembered for the destructor, which has no destination argument. The destination must
  // therefore outlive the codec.
  if (!m_pDest) m_pDest = &dest;
  m_ucBuf[m_nBytes++] = static_cast<unsigned char>(c & 0xFF);
  if (m_nBytes == 3) {
    // Three bytes become four 6-bit indexes: "Man" (77, 97, 110) gives 19, 22, 5, 46, which is
    // "TWFu".
    const unsigned char b0 = m_ucBuf[0], b1 = m_ucBuf[1], b2 = m_ucBuf[2];
    dest.sputc(kBase64Alphabet[b0 >> 2]);
    dest.sputc(kBase64Alphabet[((b0 << 4) & 0x30) + (b1 >> 4)]);
    dest.sputc(kBase64Alphabet[((b1 << 2) & 0x3C) + (b2 >> 6)]);
    dest.sputc(kBase64Alphabet[b2 & 0x3F]);
    m_nLineLen += 4;
    // Checked after whole groups only, so the default of 76 breaks after 19 groups or 57 input
    // bytes, while a limit of 10 gives lines of 12.
    if (m_nLineLen >= m_nMaxLineLen) {
      dest.sputc('\n');
      m_nLineLen = 0;
    }
    m_nBytes = 0;
  }
  return c;
}

Base64Codec::~Base64Codec() {
  // Null when nothing was encoded, as after pure decoding; then nothing is written, not even a
  // line feed.
  if (!m_pDest) return;
  const unsigned char b0 = m_ucBuf[0], b1 = m_ucBuf[1];
  // Missing bits are filled with zeros and missing characters with '=': "M" ends as "TQ==" and
  // "Ma" as "TWE=".
  if (m_nBytes == 1) {
    m_pDest->sputc(kBase64Alphabet[b0 >> 2]);
    m_pDest->sputc(kBase64Alphabet[(b0 << 4) & 0x30]);
    m_pDest->sputn("==", 2);
  } else if (m_nBytes == 2) {
    m_pDest->sputc(kBase64Alphabet[b0 >> 2]);
    m_pDest->sputc(kBase64Alphabet[((b0 << 4) & 0x30) + (b1 >> 4)]);
    m_pDest->sputc(kBase64Alphabet[(b1 << 2) & 0x3C]);
    m_pDest->sputc('=');
  }
  m_pDest->sputc('\n');
}

int Base64Codec::operator()(std::streambuf& source) {
  if (m_nBytes > 0) {
    // m_ucBuf holds the pending bytes at its end.
    const int c = m_ucBuf[3 - m_nBytes];
    --m_nBytes;
    return c;
  }
  int s[4];
  int pads = 0;
  int n = 0;
  while (n < 4) {
    const int c = source.sbumpc();
    // Input that ends inside a group ends the decoding, and the values gathered for that group are
    // dropped.
    if (c == kFilterEof) return kFilterEof;
    const int v = base64Value(c);
    if (v == -1) continue;
    if (v == -2) {
      // Padding counts as zero bits, so the group can be assembled as usual; pads later decides
      // how many bytes are real.
      s[n++] = 0;
      ++pads;
    } else {
      s[n++] = v;
    }
  }
  const unsigned char b0 = static_cast<unsigned char>(s[0] << 2 | s[1] >> 4);
  const unsigned char b1 = static_cast<unsigned char>((s[1] << 4 | s[2] >> 2) & 0xFF);
  const unsigned char b2 = static_cast<unsigned char>((s[2] << 6 | s[3]) & 0xFF);
  // The bytes still to hand out stand at the end of the group.
  m_ucBuf[0] = b0;
  m_ucBuf[1] = b1;
  // With one pad a single byte is pending, and it is read from index 2, so b1 is copied there.
  // "TWE=" returns 77 now and 97 on the next call.
  m_ucBuf[2] = pads == 1 ? b1 : b2;
  m_nBytes = pads >= 2 ? 0 : (pads == 1 ? 1 : 2);
  return b0;
}

// ---------------------------------------------------------------- call stack

std::list<StackFrame> getCallstack() { return {}; }

std::wostream& operator<<(std::wostream& os, const StackFrame& f) {
  os << L"[" << f.address << L"] " << f.filename << f.src_loc << L" ";
  if (!f.symbolname.empty()) {
    os << L"(" << f.symbolname;
    const auto a = reinterpret_cast<std::uintptr_t>(f.address), s = reinterpret_cast<std::uintptr_t>(f.symboladdr);
    // The smaller address is subtracted from the larger because the type is unsigned. Address
    // 0x1010 with symbol 0x1000 prints "+0x10".
    if (a >= s)
      os << L"+0x" << std::hex << (a - s);
    else
      os << L"-0x" << std::hex << (s - a);
    os << std::dec << L")";
    if (!f.info.empty()) os << L" i:" << f.info;
  }
  return os;
}

}  // namespace COREHelpers

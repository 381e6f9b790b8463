/*
 * Reads and writes UTF-8 FILEs as UTF-16 units. The U16 readers decode through
 * getc_unlockedU16_raw, which turns one byte sequence into a code point, and the string and block
 * readers store it as one or two units. When one unit of room is left they peek with
 * nextNeedsTwoUnits, so that a character needing a pair stays in the FILE for the next read.
 * Output goes the other way: fwrite_unlockedU16 joins pairs and putCodePoint emits the bytes.
 * Functions with unlocked in their name expect the caller to hold the FILE's lock, which the other
 * U16 functions take through FileLock. The R readers work on plain bytes.
 */
#include "charrt/QzvStdioU16.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "charrt/QzvCharClassesU16.h"

namespace charrt {

// Invalid reads seen by fgetc_unlockedU16_raw since the last reset; it advances only while tracing
// is on.
int no_fgetcU_errors = 0;
// Time in seconds at which the reports were silenced, the start of the quiet interval.
long last_fgetcU_error = 0;

namespace stdio_impl {

constexpr const char* kModule = "qzvu16_stdio";

inline bool traceOn() { return u16TraceAbove(NlsuiTraceLevel::none); }

// Lock of one FILE for the scope of a call.
class FileLock {
public:
  // flockfile counts nested locks of the same thread, so a holder may call another locking
  // function, as putsU16 does with fputsU16. The destructor releases the lock on every return
  // path, so the FILE must stay open until the scope ends.
  explicit FileLock(std::FILE* f) : m_f(f) { flockfile(m_f); }
  ~FileLock() { funlockfile(m_f); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

private:
  std::FILE* m_f;
};

// A report of invalid input: the message with the FILE's descriptor, the
// bytes of the sequence, the units read so far (when given), the optional
// dump of the file and the end line.
void traceInvalid(const char* what, std::FILE* stream, const unsigned char* rec, const QZV_UC* wcs, const QZV_UC* wp,
                  int line) {
  char msg[128];
  std::snprintf(msg, sizeof msg, "%s (fileno 0x%x)", what, static_cast<unsigned>(fileno(stream)));
  u16_traceMsg(msg, kModule, line, 0);
  // rec[0] is the number of bytes and the bytes start at rec[1]. Without wcs, a null rec or a
  // count outside 1 to 4 dumps no bytes.
  if (wcs)
    u16_rawAndCharDump(rec, wcs, wp);
  else if (rec && rec[0] > 0 && rec[0] <= 4)
    u16_rawDump(rec + 1, rec[0]);
  u16_rawFileDumpOpt(stream);
  u16_endTraceMsg();
}

// Whether the next character, when it takes a surrogate pair, would not fit
// into one remaining unit: peeks at the lead byte and leaves it in the FILE.
bool nextNeedsTwoUnits(std::FILE* stream) {
  int b = getc_unlocked(stream);
  // At the end of input the answer is false, so the caller goes on to its own read and meets the
  // end there.
  if (b == EOF) return false;
  ungetc(b, stream);
  // Lead bytes F0 to F7 start the four-byte sequences, whose code points lie above U+FFFF when
  // well formed. One byte of pushback is all that the peek needs.
  return b >= 0xF0 && b <= 0xF7;
}

// Stores a code point as one unit or a pair; returns the units stored.
inline std::size_t storeCodePoint(QZV_UC* out, int c) {
  if (c > 0xFFFF) {
    // A pair holds the 20 bits left after subtracting 0x10000. U+1F600 leaves 0xF600: the upper
    // ten bits, 0x3D, give D83D and the lower ten, 0x200, give DE00.
    unsigned v = static_cast<unsigned>(c) - 0x10000u;
    out[0] = static_cast<QZV_UC>(0xD800u + (v >> 10));
    out[1] = static_cast<QZV_UC>(0xDC00u | (v & 0x3FFu));
    return 2;
  }
  out[0] = static_cast<QZV_UC>(c);
  return 1;
}

// Writes one code point as UTF-8; the bytes written (a short count on failure).
inline std::size_t putCodePoint(unsigned v, std::FILE* stream) {
  unsigned char b[4];
  std::size_t len;
  if (v < 0x80) {
    return putc_unlocked(static_cast<int>(v), stream) == EOF ? 0 : 1;
  } else if (v < 0x800) {
    b[0] = static_cast<unsigned char>(0xC0 | (v >> 6));
    b[1] = static_cast<unsigned char>(0x80 | (v & 0x3F));
    len = 2;
  } else if (v < 0x10000) {
    // Six bits go into each continuation byte and the rest into the lead byte: U+20AC becomes E2
    // 82 AC.
    b[0] = static_cast<unsigned char>(0xE0 | (v >> 12));
    b[1] = static_cast<unsigned char>(0x80 | ((v >> 6) & 0x3F));
    b[2] = static_cast<unsigned char>(0x80 | (v & 0x3F));
    len = 3;
  } else {
    b[0] = static_cast<unsigned char>(0xF0 | (v >> 18));
    b[1] = static_cast<unsigned char>(0x80 | ((v >> 12) & 0x3F));
    b[2] = static_cast<unsigned char>(0x80 | ((v >> 6) & 0x3F));
    b[3] = static_cast<unsigned char>(0x80 | (v & 0x3F));
    len = 4;
  }
  for (std::size_t i = 0; i < len; ++i)
    if (putc_unlocked(b[i], stream) == EOF) return i;
  return len;
}

// Must agree with the ranges in putCodePoint, since callers detect a failed write by comparing the
// two lengths.
inline std::size_t utf8Length(unsigned v) { return v < 0x80 ? 1 : v < 0x800 ? 2 : v < 0x10000 ? 3 : 4; }

}  // namespace stdio_impl
using namespace stdio_impl;

// ---------------------------------------------------------------------------
// Decoding

int getc_unlockedU16_raw(std::FILE* stream, unsigned char* raw, int* p_errno) {
  if (p_errno) *p_errno = 0;
  raw[0] = 0;
  int b0 = getc_unlocked(stream);
  if (b0 == EOF) return QZV_EOF;
  raw[0] = 1;
  raw[1] = static_cast<unsigned char>(b0);
  if (b0 < 0x80) return b0;
  int follow;
  unsigned v;
  if (b0 >= 0xC0 && b0 <= 0xDF) {
    follow = 1;
    v = static_cast<unsigned>(b0 & 0x1F);
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    follow = 2;
    v = static_cast<unsigned>(b0 & 0x0F);
  } else if (b0 >= 0xF0 && b0 <= 0xF7) {
    follow = 3;
    v = static_cast<unsigned>(b0 & 0x07);
  } else {
    // A continuation byte (80 to BF) or F8 to FF cannot start a sequence; it is consumed alone and
    // reported as invalid.
    follow = -1;
    v = 0;
  }
  bool ok = follow > 0;
  for (int i = 0; ok && i < follow; ++i) {
    int b = getc_unlocked(stream);
    if (b == EOF) {
      ok = false;
      break;
    }
    // Recorded before it is tested, so a byte that breaks the sequence is consumed with it and not
    // put back: C3 41 leaves the count 2 and both bytes in raw. storeInvalidBytes relies on this
    // to keep the "A".
    raw[++raw[0]] = static_cast<unsigned char>(b);
    if ((b & 0xC0) != 0x80) {
      ok = false;
      break;
    }
    v = (v << 6) | static_cast<unsigned>(b & 0x3F);
  }
  // Four bytes can encode more than Unicode allows: F4 90 80 80 gives 0x110000 and is refused
  // here.
  if (ok && v <= 0x10FFFF) return static_cast<int>(v);
  errno = EILSEQ;
  if (p_errno) *p_errno = EILSEQ;
  return QZV_INVALID_UNIT;
}

int getc_unlockedU16_errno(std::FILE* stream, unsigned char* bytes_read, int* p_errno) {
  unsigned char raw[5];
  int err = 0;
  int c = getc_unlockedU16_raw(stream, raw, &err);
  if (p_errno) *p_errno = err;
  // bytes_read is written only for an invalid sequence, and then all five bytes of it. After a
  // valid character it keeps its old content, so callers that look at it must clear it or test the
  // error first.
  if (err != 0 && bytes_read) std::memcpy(bytes_read, raw, sizeof raw);
  return c;
}

int getc_unlockedU16(std::FILE* stream, unsigned char* bytes_read) {
  return getc_unlockedU16_errno(stream, bytes_read, nullptr);
}

// Returns one unit per call, so it has no way to hand out a pair. A character above U+FFFF is
// consumed whole, comes back as the replacement character and is treated as invalid input.
int fgetc_unlockedU16_raw(std::FILE* stream, unsigned char* raw) {
  int err = 0;
  int c = getc_unlockedU16_raw(stream, raw, &err);
  bool bad = err != 0;
  if (c > 0xFFFF) {
    c = static_cast<int>(vobuReplacementCharacter);
    bad = true;
  }
  if (bad && traceOn()) {
    int k = ++no_fgetcU_errors;
    // Each error below the maximum gets a full report, the one that reaches it gives a single
    // notice and the time stamp, and later ones are silent. The first error after the interval
    // only resets the counter, so full reports resume with the next one.
    if (k < no_fgetcU_errors_max) {
      traceInvalid("Invalid UTF-8 encountered by fgetcU16", stream, raw, nullptr, nullptr, __LINE__);
    } else if (k == no_fgetcU_errors_max) {
      char msg[128];
      std::snprintf(msg, sizeof msg,
                    "Too many invalid UTF-8 in fgetcU16, no more error message will be written for %d seconds",
                    fgetcU_errors_interval);
      u16_traceMsg(msg, kModule, __LINE__, 1);
      last_fgetcU_error = static_cast<long>(std::time(nullptr));
    } else if (static_cast<long>(std::time(nullptr)) - last_fgetcU_error > fgetcU_errors_interval) {
      u16_traceMsg("fgetcU16 error counter reset", kModule, __LINE__, 1);
      no_fgetcU_errors = 0;
    }
  }
  return c;
}

int fgetcU16(std::FILE* stream) {
  unsigned char raw[5];
  FileLock lock(stream);
  return fgetc_unlockedU16_raw(stream, raw);
}

int fgetcU(std::FILE* stream) { return fgetcU16(stream); }

QZV_UC* fgetsU16(QZV_UC* wcs, int n, std::FILE* stream) {
  if (n < 1) return nullptr;
  FileLock lock(stream);
  // One unit is reserved for the terminator. With n equal to 1 nothing is read and the result is
  // an empty string.
  std::size_t limit = static_cast<std::size_t>(n) - 1;
  std::size_t k = 0;
  bool any = false;
  bool lastInvalid = false;
  unsigned char rec[5] = {0, 0, 0, 0, 0};
  while (k < limit) {
    if (limit - k == 1 && nextNeedsTwoUnits(stream)) break;
    int err = 0;
    int c = getc_unlockedU16_errno(stream, rec, &err);
    if (c == QZV_EOF) break;
    any = true;
    if (c > 0xFFFF && limit - k < 2) {
      // Cannot happen after the peek above unless the FILE changed under us.
      break;
    }
    k += storeCodePoint(wcs + k, c);
    // Overwritten for each character, so the report below is made only when the last character
    // stored was an invalid one.
    lastInvalid = err != 0;
    if (c == '\n') break;
  }
  // The end of input before any character gives null and leaves wcs unchanged.
  if (!any && limit > 0) return nullptr;
  wcs[k] = 0;
  if (lastInvalid && traceOn())
    traceInvalid("Invalid UTF-8 encountered by fgetsU16", stream, rec, wcs, wcs + k, __LINE__);
  if (std::ferror(stream)) return nullptr;
  return wcs;
}

QZV_UC* fgetsU(QZV_UC* wcs, int n, std::FILE* stream) { return fgetsU16(wcs, n, stream); }

QZV_UC* gets_sU16(QZV_UC* wcs, std::size_t n) {
  if (n == 0 || !wcs) return nullptr;
  std::FILE* in = stdin;
  FileLock lock(in);
  // Room for the terminator is kept back. A line longer than this leaves its rest in stdin for the
  // next read.
  std::size_t limit = n - 1;
  std::size_t k = 0;
  bool any = false;
  bool lastInvalid = false;
  unsigned char rec[5] = {0, 0, 0, 0, 0};
  while (k < limit) {
    if (limit - k == 1 && nextNeedsTwoUnits(in)) break;
    int err = 0;
    int c = getc_unlockedU16_errno(in, rec, &err);
    if (c == QZV_EOF) break;
    // Set before the newline test, so an empty line gives an empty string, while the end of input
    // gives null.
    any = true;
    lastInvalid = err != 0;
    // The newline is consumed but not stored, unlike in fgetsU16.
    if (c == '\n') break;
    k += storeCodePoint(wcs + k, c);
  }
  if ((!any && limit > 0) || std::ferror(in)) {
    wcs[0] = 0;
    return nullptr;
  }
  wcs[k] = 0;
  if (lastInvalid && traceOn()) {
    u16_traceMsg("Invalid UTF-8 encountered by getsU16", kModule, __LINE__, 0);
    u16_rawAndCharDump(rec, wcs, wcs + k);
    u16_endTraceMsg();
  }
  return wcs;
}

char* gets_sRFB(char* s, std::size_t n) {
  if (n == 0 || !s) return nullptr;
  std::size_t k = 0;
  bool any = false;
  // Written as k + 1 < n so that s[k] is still inside the buffer for the terminator.
  while (k + 1 < n) {
    int c = std::getc(stdin);
    if (c == EOF) break;
    any = true;
    if (c == '\n') break;
    s[k++] = static_cast<char>(c);
  }
  if ((!any && n > 1) || std::ferror(stdin)) {
    s[0] = 0;
    return nullptr;
  }
  s[k] = 0;
  return s;
}

std::size_t freadU16(QZV_UC* p, std::size_t s, std::size_t n, std::FILE* stream) {
  if (s == 0 || n == 0) return 0;
  // Keeps s * n from wrapping around in the product below.
  if (n > SIZE_MAX / s) n = SIZE_MAX / s;
  std::size_t total = s * n;
  FileLock lock(stream);
  std::size_t k = 0;
  while (k < total) {
    if (total - k == 1 && nextNeedsTwoUnits(stream)) break;
    // No report is asked for here: an invalid sequence is simply stored as QZV_INVALID_UNIT.
    int c = getc_unlockedU16_errno(stream, nullptr, nullptr);
    if (c == QZV_EOF) break;
    if (c > 0xFFFF && total - k < 2) break;
    k += storeCodePoint(p + k, c);
  }
  // Counts whole elements only. With s = 2 and three units read the result is 1, although the
  // third unit is already in p.
  return k / s;
}

std::size_t freadU(QZV_UC* p, std::size_t s, std::size_t n, std::FILE* stream) { return freadU16(p, s, n, stream); }

// ---------------------------------------------------------------------------
// Encoding

int putc_unlockedU16(int wc, std::FILE* stream) {
  // Only the low 16 bits are written, but success returns wc as it was passed: 0x10041 writes "A"
  // and returns 0x10041.
  unsigned u = static_cast<unsigned>(wc) & 0xFFFFu;
  return putCodePoint(u, stream) == utf8Length(u) ? wc : EOF;
}

int fputcU16(int wc, std::FILE* stream) {
  FileLock lock(stream);
  return putc_unlockedU16(wc, stream);
}

int fputcU(int wc, std::FILE* stream) { return fputcU16(wc, stream); }

std::size_t fwrite_unlockedU16(const QZV_UC* p, std::size_t s, std::size_t n, std::FILE* stream, std::size_t* byte_cnt,
                               int flPut) {
  if (s == 0 || n == 0) {
    if (byte_cnt) *byte_cnt = 0;
    return 0;
  }
  if (n > SIZE_MAX / s) n = SIZE_MAX / s;
  const std::size_t total = s * n;
  std::size_t bytes = 0;
  std::size_t i = 0;
  while (i < total) {
    // A null p is allowed and writes QZV_INVALID_UNIT for each unit of the requested size.
    unsigned u = p ? p[i] : QZV_INVALID_UNIT;
    std::size_t step = 1;
    unsigned v = u;
    if (u >= 0xD800 && u <= 0xDFFF) {
      // The test i + 1 < total keeps the look-ahead inside the buffer. D83D DE00 gives 0x10000 +
      // 0xF400 + 0x200 = U+1F600, written as F0 9F 98 80, and both units are skipped. A surrogate
      // without its partner is written as QZV_INVALID_UNIT.
      if (u <= 0xDBFF && i + 1 < total && p[i + 1] >= 0xDC00 && p[i + 1] <= 0xDFFF) {
        v = 0x10000u + ((u - 0xD800u) << 10) + (p[i + 1] - 0xDC00u);
        step = 2;
      } else {
        v = QZV_INVALID_UNIT;
      }
    }
    std::size_t want = utf8Length(v);
    std::size_t got = putCodePoint(v, stream);
    // Includes the bytes of a character that was cut short, so the count matches what was handed
    // to the FILE.
    bytes += got;
    if (got != want) {
      // For fputsU16, which needs only success or failure; byte_cnt is not set on this path.
      if (flPut) return SIZE_MAX;
      if (byte_cnt) *byte_cnt = bytes;
      // i has not moved past the failing character, so the division counts only elements written
      // completely.
      return i / s;
    }
    i += step;
  }
  if (byte_cnt) *byte_cnt = bytes;
  return n;
}

std::size_t fwriteU16_impl(const QZV_UC* p, std::size_t s, std::size_t n, std::FILE* stream, std::size_t* byte_cnt) {
  FileLock lock(stream);
  return fwrite_unlockedU16(p, s, n, stream, byte_cnt, 0);
}

std::size_t fwriteU16(const QZV_UC* p, std::size_t s, std::size_t n, std::FILE* stream) {
  return fwriteU16_impl(p, s, n, stream, nullptr);
}

std::size_t u16_fwriteU16(const QZV_UC* p, std::size_t s, std::size_t n, std::FILE* stream, std::size_t* byte_cnt) {
  return fwriteU16_impl(p, s, n, stream, byte_cnt);
}

std::size_t u16_fwriteU(const QZV_UC* p, std::size_t s, std::size_t n, std::FILE* stream, std::size_t* byte_cnt) {
  return u16_fwriteU16(p, s, n, stream, byte_cnt);
}

int fputsU16(const QZV_UC* wcs, std::FILE* stream) {
  std::size_t len = strlenU16(wcs);
  std::size_t bytes = 0;
  FileLock lock(stream);
  if (len == 0) return 0;
  // The whole string is passed as one element, so the return value says nothing about its length;
  // the byte count comes back through bytes.
  if (fwrite_unlockedU16(wcs, len, 1, stream, &bytes, 1) == SIZE_MAX) return EOF;
  // The result is in bytes of UTF-8, not units: U+00E9 alone gives 2. It is capped to fit an int.
  return bytes > INT_MAX ? INT_MAX : static_cast<int>(bytes);
}

int fputsU(const QZV_UC* wcs, std::FILE* stream) { return fputsU16(wcs, stream); }

int putsU16(const QZV_UC* wcs) {
  std::FILE* out = stdout;
  // Held across both writes so that no other thread can put output between the text and its
  // newline.
  FileLock lock(out);
  int r = fputsU16(wcs, out);
  if (r == EOF || putc_unlocked('\n', out) == EOF) return EOF;
  // Adds one for the newline, except at INT_MAX, where the sum would overflow.
  return r == INT_MAX ? INT_MAX : r + 1;
}

int putsU(const QZV_UC* wcs) { return putsU16(wcs); }

// ---------------------------------------------------------------------------
// Words, lines and numbers

namespace stdio_impl {

bool isAsciiSpaceByte(unsigned char b) {
  return b == ' ' || b == '\t' || b == '\n' || b == '\v' || b == '\f' || b == '\r';
}

// Stores the bytes of an invalid sequence one unit each. Returns true when
// the text ends here (word: a trailing space byte; line: a trailing newline).
bool storeInvalidBytes(const unsigned char* rec, QZV_UC* s, std::size_t& k, std::size_t limit, QZV_UC repl, bool line) {
  int cnt = rec[0] > 4 ? 4 : rec[0];
  for (int i = 1; i <= cnt; ++i) {
    unsigned char b = rec[i];
    bool last = i == cnt;
    if (last && !line && isAsciiSpaceByte(b)) return true;
    if (k < limit) s[k++] = b >= 0x80 ? repl : static_cast<QZV_UC>(b);
    if (last && line && b == '\n') return true;
  }
  return false;
}

// Shared by the word and line readers. Returns the units stored, -1 at the end of input or on a
// read error, and -2 when an invalid sequence was met, in which case the text is stored all the
// same.
int textReaderU16(QZV_UC* s, int n, std::FILE* stream, QZV_UC repl, bool line) {
  FileLock lock(stream);
  // With n of 0 or less the limit is 0 and the terminator is skipped too, so s is never written.
  std::size_t limit = n > 0 ? static_cast<std::size_t>(n) - 1 : 0;
  std::size_t k = 0;
  bool any = false;
  bool invalid = false;
  int c;
  unsigned char rec[5];
  int err = 0;
  if (!line) {
    // An invalid sequence ends the skipping and becomes the start of the word.
    do {
      std::memset(rec, 0, sizeof rec);
      c = getc_unlockedU16_errno(stream, rec, &err);
    } while (c != QZV_EOF && err == 0 && isspaceU16(c));
  } else {
    std::memset(rec, 0, sizeof rec);
    c = getc_unlockedU16_errno(stream, rec, &err);
  }
  while (c != QZV_EOF) {
    any = true;
    if (err != 0) {
      invalid = true;
      if (storeInvalidBytes(rec, s, k, limit, repl, line)) break;
    } else {
      // The white space that ends a word is consumed and not stored.
      if (!line && isspaceU16(c)) break;
      // no room for the pair (only as the first character, which was read
      // before its room was known): the word or line ends without it
      if (c > 0xFFFF && limit - k < 2) break;
      if (k < limit) k += storeCodePoint(s + k, c);
      if (line && c == '\n') break;
    }
    // Stops as soon as the buffer is full, without reading further, so the rest of a long word or
    // line is left for the next call.
    if (k >= limit) break;
    // a pair that would not fit into the one unit left stays in the FILE for
    // the next read, as in fgetsU16
    if (limit - k == 1 && nextNeedsTwoUnits(stream)) break;
    std::memset(rec, 0, sizeof rec);
    c = getc_unlockedU16_errno(stream, rec, &err);
  }
  if (n > 0) s[k] = 0;
  if (!any || std::ferror(stream)) return -1;
  if (invalid) return -2;
  return static_cast<int>(k);
}

// Byte version with the same limits and end conditions. It classifies white space with
// std::isspace, which follows the C locale, and takes no lock over the whole call.
int textReaderR(char* s, int n, std::FILE* stream, bool line) {
  std::size_t limit = n > 0 ? static_cast<std::size_t>(n) - 1 : 0;
  std::size_t k = 0;
  bool any = false;
  int c = std::getc(stream);
  if (!line)
    while (c != EOF && std::isspace(c)) c = std::getc(stream);
  while (c != EOF) {
    any = true;
    if (!line && std::isspace(c)) break;
    if (k < limit) s[k++] = static_cast<char>(c);
    if (line && c == '\n') break;
    if (k >= limit) break;
    c = std::getc(stream);
  }
  if (n > 0) s[k] = 0;
  if (!any || std::ferror(stream)) return -1;
  return static_cast<int>(k);
}

// Digits in a growing buffer (a stack buffer first); the last place stays for
// the terminator, digits that find no room are dropped.
class DigitBuffer {
public:
  DigitBuffer() : m_buf(m_stack) {}
  ~DigitBuffer() {
    // Only these two states mean that m_buf is a heap block. After reallo_failed the old block is
    // still owned and must be freed; after mallo_failed the buffer is still m_stack.
    if (m_status == allo || m_status == reallo_failed) std::free(m_buf);
  }
  DigitBuffer(const DigitBuffer&) = delete;
  DigitBuffer& operator=(const DigitBuffer&) = delete;
  void push(char c) {
    // Grows when just the terminator's place is left: the stack buffer takes 31 characters and the
    // next one asks for 64 bytes. After a failed growth the status stops further attempts.
    if (m_len + 1 >= m_cap) nlsui_enlar_nuspace(&m_buf, &m_cap, &m_status);
    if (m_len + 1 < m_cap) m_buf[m_len++] = c;
  }
  const char* text() {
    m_buf[m_len] = 0;
    return m_buf;
  }

private:
  char m_stack[32];
  char* m_buf;
  std::size_t m_cap = sizeof m_stack;
  std::size_t m_len = 0;
  AlloStatus m_status = no_allo;
};

// The shared number reader; getByte/ungetByte read plain bytes, skipSpace
// skips white space and returns the first other character (or EOF).
template <class Skip, class Get, class Unget>
int numberReader(long* ptr, Skip skipSpace, Get getByte, Unget ungetByte) {
  errno = 0;
  int c = skipSpace();
  if (c == EOF) return -1;
  DigitBuffer digits;
  if (c == '+' || c == '-') {
    // Only the minus is kept for strtol; a plus sign changes nothing and is dropped.
    if (c == '-') digits.push('-');
    c = getByte();
    if (c == EOF) return -1;
  }
  if (c < '0' || c > '9') {
    *ptr = c;
    return -2;
  }
  while (c >= '0' && c <= '9') {
    digits.push(static_cast<char>(c));
    c = getByte();
  }
  // One byte is enough to put back, because digits are single bytes.
  if (c != EOF) ungetByte(c);
  // Cleared again because the reads since the start may have set errno, and the ERANGE test below
  // must see only the outcome of strtol.
  errno = 0;
  long v = std::strtol(digits.text(), nullptr, 10);
  *ptr = v;
  return (errno == ERANGE && (v == LONG_MAX || v == LONG_MIN)) ? 1 : 0;
}

int longReaderU16(long* ptr, std::FILE* stream) {
  FileLock lock(stream);
  // Skips decoded characters, not bytes, so white space outside ASCII can be recognised too.
  auto skip = [stream]() {
    int c;
    do {
      c = getc_unlockedU16_errno(stream, nullptr, nullptr);
    } while (c != QZV_EOF && isspaceU16(c));
    return c;
  };
  // Plain bytes suffice after the first character. In "12" followed by U+00E9, the lead byte C3
  // ends the number and goes back, so the next reader still finds the whole character.
  auto get = [stream]() { return getc_unlocked(stream); };
  auto unget = [stream](int c) { ungetc(c, stream); };
  int r = numberReader(ptr, skip, get, unget);
  // A read error overrides the result, even when a number has already been stored.
  if (r != -1 && std::ferror(stream)) return -1;
  return r;
}

int longReaderR(long* ptr, std::FILE* stream) {
  auto skip = [stream]() {
    int c;
    do {
      c = std::getc(stream);
    } while (c != EOF && std::isspace(c));
    return c;
  };
  auto get = [stream]() { return std::getc(stream); };
  auto unget = [stream](int c) { std::ungetc(c, stream); };
  int r = numberReader(ptr, skip, get, unget);
  if (r != -1 && std::ferror(stream)) return -1;
  return r;
}

// Narrows a result of the long readers. With -1 there is no value and *ptr stays as it was; with
// -2 the offending character passes through. Where long is wider than int, 3000000000 stores
// INT_MAX, sets ERANGE and returns 1.
int clampToInt(int r, long v, int* ptr) {
  if (r == -1) return r;
  if (v > INT_MAX) {
    *ptr = INT_MAX;
    errno = ERANGE;
    return 1;
  }
  if (v < INT_MIN) {
    *ptr = INT_MIN;
    errno = ERANGE;
    return 1;
  }
  *ptr = static_cast<int>(v);
  return r;
}

}  // namespace stdio_impl
using namespace stdio_impl;

int fget_strU16(QZV_UC* s, int n, std::FILE* stream, QZV_UC repl_char) {
  return textReaderU16(s, n, stream, repl_char, false);
}
int fget_strU(QZV_UC* s, int n, std::FILE* stream, QZV_UC repl_char) { return fget_strU16(s, n, stream, repl_char); }
int fget_strR(char* s, int n, std::FILE* stream) { return textReaderR(s, n, stream, false); }
int fget_lineU16(QZV_UC* s, int n, std::FILE* stream, QZV_UC repl_char) {
  return textReaderU16(s, n, stream, repl_char, true);
}
int fget_lineU(QZV_UC* s, int n, std::FILE* stream, QZV_UC repl_char) { return fget_lineU16(s, n, stream, repl_char); }
int fget_lineR(char* s, int n, std::FILE* stream) { return textReaderR(s, n, stream, true); }
int fget_longU16(long* ptr, std::FILE* stream) { return longReaderU16(ptr, stream); }
int fget_longU(long* ptr, std::FILE* stream) { return fget_longU16(ptr, stream); }
int fget_longR(long* ptr, std::FILE* stream) { return longReaderR(ptr, stream); }
int fget_intU16(int* ptr, std::FILE* stream) {
  long v = 0;
  int r = longReaderU16(&v, stream);
  return clampToInt(r, v, ptr);
}
int fget_intU(int* ptr, std::FILE* stream) { return fget_intU16(ptr, stream); }
int fget_intR(int* ptr, std::FILE* stream) {
  long v = 0;
  int r = longReaderR(&v, stream);
  return clampToInt(r, v, ptr);
}

// Doubles the buffer, with *status recording who owns it. A failure leaves buffer and capacity
// unchanged, so callers must compare the capacity again before writing; once a failure status is
// set, further calls do nothing.
void nlsui_enlar_nuspace(char** buffer, std::size_t* capacity, AlloStatus* status) {
  if (*status == no_allo) {
    // In the no_allo state the buffer is the caller's own storage, which realloc must not be
    // given, so the content is copied to a new block and the caller's storage is left alone.
    char* grown = static_cast<char*>(std::malloc(*capacity * 2));
    if (!grown) {
      *status = mallo_failed;
      return;
    }
    std::memcpy(grown, *buffer, *capacity);
    *buffer = grown;
    *capacity *= 2;
    *status = allo;
  } else if (*status == allo) {
    // Kept in a separate pointer because a failing realloc leaves the old block valid, and *buffer
    // must still point to it for the owner to free.
    char* grown = static_cast<char*>(std::realloc(*buffer, *capacity * 2));
    if (!grown) {
      *status = reallo_failed;
      return;
    }
    *buffer = grown;
    *capacity *= 2;
  }
}

// Returns the current buffer, which is the old one when growing failed, so a non-null result does
// not prove that there is more room.
char* u16_enlar_nuspace(char** buffer, std::size_t* capacity, AlloStatus* status) {
  nlsui_enlar_nuspace(buffer, capacity, status);
  return *buffer;
}

}  // namespace charrt

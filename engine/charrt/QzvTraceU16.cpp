/*
 * Builds diagnostic records in fixed stack buffers and hands them, piece by piece, to one
 * replaceable output function. Reports of conversion, memory and format errors check the trace
 * level, compose their text and call u16_traceMsg, which adds place, process id and time. A record
 * started with endMsg 0 stays open for dump lines, and the caller must close it with
 * u16_endTraceMsg. Level, output function, command line and its printed flag are shared by the
 * whole process and have no lock. The command line must be set before the first record, the only
 * one that shows it.
 */
#include "charrt/QzvTraceU16.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "charrt/QzvErrnoConverters.h"
#include "charrt/QzvStringsU16.h"

namespace charrt {

NlsuiTraceLevel u16_trace_level = NlsuiTraceLevel::medium;
// emit calls this without a test, so it must not be null; the setters below ignore a null argument
// for that reason.
TRACE_FUNC_T u16_trace_func = &u16_trace_to_stderr;
int no_fgetcU_errors_max = 100;
int fgetcU_errors_interval = 3600;

namespace trace_u16_detail {

char g_cmdline[257] = {0};
int g_cmdlineTraced = 0;
bool g_alignGuard = false;

constexpr const char* kEndLine = "--- Unicode interface ------ End of message ------";
constexpr const char* kTraceModule = "u16_aux";
constexpr const char* kVersionModule = "qzvu16_version";
constexpr int kRecordSize = 1024;

// The text goes out without a closing newline; the output function has to separate the pieces, as
// u16_trace_to_stderr does.
void emit(const char* text, std::size_t len) { u16_trace_func(text, static_cast<int>(len)); }
void emit(const char* text) { emit(text, std::strlen(text)); }

// Appends printf-style text to buf at *pos (bounded by size).
template <class... A>
void append(char* buf, std::size_t size, std::size_t& pos, const char* fmt, A... args) {
  // Keeps pos at size - 1 or less, so the buffer stays terminated and further calls are harmless
  // when it is full.
  if (pos >= size) return;
  const int n = std::snprintf(buf + pos, size - pos, fmt, args...);
  // snprintf returns the length the full text would have had. With size 1024, pos 1000 and n 50,
  // pos becomes 1023 and not 1050.
  if (n > 0) pos = std::min(size - 1, pos + static_cast<std::size_t>(n));
}

const char* levelName(NlsuiTraceLevel l) {
  switch (l) {
    case NlsuiTraceLevel::none:
      return "none";
    case NlsuiTraceLevel::low:
      return "low";
    case NlsuiTraceLevel::medium:
      return "medium";
    case NlsuiTraceLevel::high:
      return "high";
  }
  return "";
}

// Takes up to 16 bytes. Hex pairs start at column 1, three columns apart, so the last ends at
// column 47; the text fills columns 50 to 65 between the two bars. A short line keeps its blanks,
// so the bars line up.
void rawDumpLine(const unsigned char* p, int n) {
  char line[68];
  std::memset(line, ' ', 67);
  line[67] = 0;
  for (int i = 0; i < n; ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02x", p[i]);
    line[3 * i + 1] = hex[0];
    line[3 * i + 2] = hex[1];
    line[50 + i] = (p[i] >= 0x21 && p[i] <= 0x7E) ? static_cast<char>(p[i]) : '.';
  }
  line[49] = '|';
  line[66] = '|';
  emit(line, 67);
}

// Same idea for up to 8 units: four hex digits every five columns, the last ending at column 39,
// and the text in columns 43 to 50.
void charDumpLine(const QZV_UTF16* p, int n) {
  char line[53];
  std::memset(line, ' ', 52);
  line[52] = 0;
  for (int i = 0; i < n; ++i) {
    char hex[6];
    std::snprintf(hex, sizeof hex, "%04x", static_cast<unsigned>(p[i]));
    // Copies the four digits only; the terminator written by snprintf would cut the line short.
    std::memcpy(line + 5 * i + 1, hex, 4);
    line[43 + i] = (p[i] >= 0x20 && p[i] <= 0x7F) ? static_cast<char>(p[i]) : '.';
  }
  line[42] = '|';
  line[51] = '|';
  emit(line, 52);
}

}  // namespace trace_u16_detail

using namespace trace_u16_detail;

// Writes to descriptor 2 directly, bypassing stdio buffers. Failures are ignored, as there is
// nowhere left to report them.
void u16_trace_to_stderr(const char* text, int len) {
  if (len > 0) {
    const ssize_t w = ::write(2, text, static_cast<std::size_t>(len));
    (void)w;
  }
  const ssize_t w = ::write(2, "\n", 1);
  (void)w;
}

void u16_set_trace(TRACE_FUNC_T p, NlsuiTraceLevel l) {
  const NlsuiTraceLevel old = u16_trace_level;
  u16_trace_level = l;
  // Installed before the message below, so the new function receives the announcement.
  if (p) u16_trace_func = p;
  // Switching off from medium or lower is silent; switching off from high is still announced.
  if (l == NlsuiTraceLevel::none && static_cast<int>(old) <= static_cast<int>(NlsuiTraceLevel::medium)) return;
  char msg[64];
  std::snprintf(msg, sizeof msg, "U16 trace level set to %s", levelName(l));
  u16_traceMsg(msg, kTraceModule, 91, 1);
}

void setTraceLibu16U16(TRACE_FUNC_T p, NlsuiTraceLevel l) { u16_set_trace(p, l); }

void u16_set_trace_func(TRACE_FUNC_T p) {
  if (p) u16_trace_func = p;
}

// A negative argument leaves that setting unchanged, so one can be set without the other.
void u16_set_fgetcU_error_parameters(int errors_max, int errors_interval) {
  if (errors_max >= 0) no_fgetcU_errors_max = errors_max;
  if (errors_interval >= 0) fgetcU_errors_interval = errors_interval;
}

void u16_set_cmdline(const char* cmdline) {
  if (!cmdline) cmdline = "";
  std::strncpy(g_cmdline, cmdline, 256);
  // strncpy adds no terminator when the text has 256 characters or more.
  g_cmdline[256] = 0;
}

const char* u16_get_cmdline() { return g_cmdline; }

// Does not look at the trace level; that is up to the caller.
void u16_traceMsg(const char* msg, const char* fileId, int line, int endMsg) {
  char rec[kRecordSize];
  std::size_t pos = 0;
  if (!fileId) fileId = "";
  const std::size_t idLen = std::strlen(fileId);
  // A longer file name keeps its end: "..." and the last 57 characters make 60.
  char shown[61];
  if (idLen <= 60)
    std::snprintf(shown, sizeof shown, "%s", fileId);
  else
    std::snprintf(shown, sizeof shown, "...%s", fileId + idLen - 57);
  append(rec, sizeof rec, pos, "--- Unicode interface [%.60s line %d] pid = %d time = %ld:\n", shown, line,
         static_cast<int>(::getpid()), static_cast<long>(std::time(nullptr)));
  if (!g_cmdlineTraced) {
    g_cmdlineTraced = 1;
    append(rec, sizeof rec, pos, "Cmdline : %s\n", g_cmdline);
    append(rec, sizeof rec, pos, "\n");
  }
  const std::size_t L = pos - 1;  // the newline that ends the header part
  // With an end line the message may reach offset 969; the newline and the 50 characters of
  // kEndLine then end at 1020, inside the 1024 bytes. The header with a full command line stays
  // below 500 bytes, so the subtraction cannot wrap.
  const std::size_t room = (endMsg ? 968 : 1020) - L;
  const std::size_t mlen = msg ? strnlenRFB(msg, room) : 0;
  std::memcpy(rec + pos, msg ? msg : "", mlen);
  pos += mlen;
  rec[pos] = 0;
  if (endMsg) append(rec, sizeof rec, pos, "\n%s", kEndLine);
  emit(rec, pos);
}

void u16_endTraceMsg() { emit(kEndLine); }

void u16_internalErrorMsg(const char* fileId, int line) {
  if (u16TraceAbove(NlsuiTraceLevel::none)) u16_traceMsg("Internal error", fileId, line, 1);
}

// Does not check the level itself. Of a long path the last 80 units are shown, since the end names
// the file.
void u16_traceFopen(const QZV_UTF16* wpath, int fd, const char* funcId, const char* fileId, int line) {
  if (!wpath) wpath = u"";
  const std::size_t n = strlenU16(wpath);
  const QZV_UTF16* shownPath = n > 80 ? wpath + (n - 80) : wpath;
  // A UTF-16 unit needs at most three bytes in UTF-8, plus one for the terminator.
  char path[80 * 3 + 1];
  U16s_To_Utf8s_U16(path, shownPath, sizeof path);
  char text[512];
  // The descriptor is printed as unsigned hex, so -1 appears as 0xffffffff.
  std::snprintf(text, sizeof text, "%.10s \"%s%s\" (fileno 0x%x)", funcId ? funcId : "", n > 80 ? "..." : "", path,
                static_cast<unsigned>(fd));
  u16_traceMsg(text, fileId, line, 1);
}

// Runs the conversion a second time to find where it broke, writing the units to dest again when
// there is one. It ends at a fault, at the terminator or, with a dest, after len units.
void u16_utf8conv_error(QZV_UTF16* dest, const char* src, int len, const char* fileId, int line, const char* funcId) {
  if (!u16TraceAbove(NlsuiTraceLevel::none)) return;
  char msg[128];
  std::snprintf(msg, sizeof msg, "%.50s encountered invalid UTF-8", funcId ? funcId : "");
  // Decode again from the start, up to the fault; the last 80 units decoded
  // are shown before it.
  const auto* s = reinterpret_cast<const unsigned char*>(src ? src : "");
  QZV_UTF16 recent[80];
  std::size_t decoded = 0;
  // Byte 0 holds the number of fault bytes that follow, the layout u16_rawAndCharDump expects; 0
  // means no fault found.
  unsigned char fault[4] = {0};
  for (std::size_t k = 0; dest == nullptr || decoded < static_cast<std::size_t>(len < 0 ? 0 : len);) {
    const unsigned b1 = s[k];
    QZV_UTF16 unit;
    if (b1 < 0x80) {
      unit = static_cast<QZV_UTF16>(b1);
      k += 1;
    } else if ((b1 & 0xE0) == 0xC0) {
      const unsigned b2 = s[k + 1];
      // A terminator fails this test too, so a sequence cut off by the end of the text is a fault
      // and nothing behind it is read.
      if ((b2 & 0xC0) != 0x80) {
        fault[0] = 2, fault[1] = static_cast<unsigned char>(b1), fault[2] = static_cast<unsigned char>(b2);
        break;
      }
      unit = static_cast<QZV_UTF16>(((b1 & 0x1F) << 6) | (b2 & 0x3F));
      k += 2;
    } else if ((b1 & 0xF0) == 0xE0) {
      const unsigned b2 = s[k + 1];
      // Checked before the third byte is read, which would lie past the terminator.
      if (b2 == 0) {
        fault[0] = 2, fault[1] = static_cast<unsigned char>(b1), fault[2] = 0;
        break;
      }
      const unsigned b3 = s[k + 2];
      if ((b2 & 0xC0) != 0x80 || (b3 & 0xC0) != 0x80) {
        fault[0] = 3, fault[1] = static_cast<unsigned char>(b1), fault[2] = static_cast<unsigned char>(b2);
        fault[3] = static_cast<unsigned char>(b3);
        break;
      }
      // The cast to 16 bits drops the marker bits of b1: E2 82 AC gives 0x2000 + 0x80 + 0x2C =
      // 0x20AC.
      unit = static_cast<QZV_UTF16>((b1 << 12) | ((b2 & 0x3F) << 6) | (b3 & 0x3F));
      k += 3;
    } else {
      // Reached by a continuation byte in first place and by lead bytes from 0xF0 up.
      fault[0] = 1, fault[1] = static_cast<unsigned char>(b1);
      break;
    }
    if (dest) dest[decoded] = unit;
    // Ring buffer: unit number k is kept at k % 80, so the newest 80 survive.
    recent[decoded % 80] = unit;
    ++decoded;
    if (unit == 0) break;
  }
  if (fault[0] == 0) std::strncat(msg, " (but where?)", sizeof msg - std::strlen(msg) - 1);
  // Left open (endMsg 0), so that the dumps below belong to the same record.
  u16_traceMsg(msg, fileId, line, 0);
  // The units before the fault, oldest first.
  QZV_UTF16 before[80];
  const std::size_t shown = decoded < 80 ? decoded : 80;
  // After 100 units shown is 80 and the copy starts at recent[20], the oldest one kept.
  for (std::size_t i = 0; i < shown; ++i) before[i] = recent[(decoded - shown + i) % 80];
  u16_rawAndCharDump(fault, before, before + shown);
  emit("All bytes to process");
  u16_rawStrDump(src ? src : "");
  u16_endTraceMsg();
}

void u16_malloc_error(const char* function_name, const char* file_name, int line) {
  if (u16TraceAbove(NlsuiTraceLevel::none)) {
    char msg[128];
    std::snprintf(msg, sizeof msg, "%.64s : malloc : Out of memory.", function_name ? function_name : "");
    std::fprintf(stderr, "%s\n", msg);
    u16_traceMsg(msg, file_name, line, 1);
  }
  // Set at every trace level, and last, because the output calls above may change errno.
  errno = ENOMEM;
}

void u16_array_short(const char* constant, const char* function_name, const char* array_name, const char* file_name,
                     int line) {
  if (!u16TraceAbove(NlsuiTraceLevel::none)) return;
  char msg[256];
  std::snprintf(msg, sizeof msg, "Function %.64s :\nArray %.32s length %.32s is too small.",
                function_name ? function_name : "", array_name ? array_name : "", constant ? constant : "");
  u16_traceMsg(msg, file_name, line, 1);
}

void u16_unknownFormatStr(const QZV_UTF16* format, QZV_UTF16 spec, const char* file_name, int line) {
  if (!u16TraceAtLeast(NlsuiTraceLevel::medium)) return;
  char msg[128];
  std::size_t pos = 0;
  append(msg, sizeof msg, pos, "Error in format string at or near '%c':\n", static_cast<char>(spec & 0xFF));
  // Keeps the low byte of each unit and stops at 127, leaving the last byte of msg for the
  // terminator.
  for (std::size_t i = 0; format && pos < 127 && (format[i] & 0xFF) != 0; ++i)
    msg[pos++] = static_cast<char>(format[i] & 0xFF);
  msg[pos] = 0;
  u16_traceMsg(msg, file_name, line, 1);
}

// Returns str unchanged in every case, so it can wrap an argument. An odd address counts as
// unaligned; the guard stops a nested report if the output function itself comes back here.
const QZV_UTF16* dbgAlignCheckStringU16(const QZV_UTF16* str) {
  if ((reinterpret_cast<std::uintptr_t>(str) & 1u) == 0 || g_alignGuard) return str;
  g_alignGuard = true;
  char msg[160];
  std::snprintf(msg, sizeof msg, "dbgAlignCheckStringU16(): ERROR: The following string is unaligned:\n%.40s",
                reinterpret_cast<const char*>(str));
  u16_traceMsg(msg, "<unknown>", 0, 1);
  g_alignGuard = false;
  return str;
}

// Lines of 16 bytes: 40 bytes give 16, 16 and 8. A length of zero or less prints nothing.
void u16_rawDump(const void* rawAddr, int rawLen) {
  const auto* p = static_cast<const unsigned char*>(rawAddr);
  for (int i = 0; i < rawLen; i += 16) rawDumpLine(p + i, rawLen - i < 16 ? rawLen - i : 16);
}

void u16_rawStrDump(const char* rawAddr) { u16_rawDump(rawAddr, static_cast<int>(strnlenRFB(rawAddr, 80))); }

void u16_charDump(const QZV_UTF16* charAddr, int charLen) {
  for (int i = 0; i < charLen; i += 8) charDumpLine(charAddr + i, charLen - i < 8 ? charLen - i : 8);
}

// bytes_read starts with its count. wcs to wp is a half-open range, of which the last 80 units are
// dumped.
void u16_rawAndCharDump(const unsigned char* bytes_read, const QZV_UTF16* wcs, const QZV_UTF16* wp) {
  if (bytes_read) u16_rawDump(bytes_read + 1, bytes_read[0]);
  emit("Characters previously read:");
  if (wcs && wp && wp > wcs) {
    const QZV_UTF16* from = wp - wcs > 80 ? wp - 80 : wcs;
    u16_charDump(from, static_cast<int>(wp - from));
  }
}

// Does nothing unless the variable is set to something other than "0". The bytes shown, up to 80,
// are consumed, so later reads of the stream continue after them.
void u16_rawFileDumpOpt(std::FILE* stream) {
  const char* v = std::getenv("NLSUI_FILE_TRACE");
  if (!v || !*v || std::strcmp(v, "0") == 0 || !stream) return;
  unsigned char bytes[80];
  int n = 0;
  for (int c; n < 80 && (c = std::fgetc(stream)) != EOF;) bytes[n++] = static_cast<unsigned char>(c);
  u16_rawDump(bytes, n);
}

// Returns the units before the terminator. If none is found within len, len units are copied and
// dest is not terminated.
int ascii7bitToU16(QZV_UTF16* dest, const char* src, int len) {
  for (int i = 0; i < len; ++i) {
    dest[i] = static_cast<QZV_UTF16>(static_cast<unsigned char>(src[i]));
    if (src[i] == 0) return i;
  }
  return len < 0 ? 0 : len;
}

int getVersionLibu16U16(QZV_UTF16* dest, int len) {
  const char* p = version_u16 + 16;  // from the second digit of the major version
  while (*p == '0') ++p;
  return ascii7bitToU16(dest, p, len);
}

// Returns 0 for a usable library and 4 otherwise. The first 19 characters must be identical; an
// expectation of 19 or 20 characters is not checked further.
int checkVersionLibu16U16(const char* version_exp, int verbose) {
  const char* exp = version_exp ? version_exp : "";
  // The limit of 24 leaves at most four characters after offset 20, which fit the five-byte arrays
  // below with a terminator.
  const std::size_t expLen = strnlenRFB(exp, 24);
  bool wrong = expLen < 19 || std::strncmp(exp, version_u16, 19) != 0;
  if (!wrong && expLen > 20) {
    // The minor versions, compared as text: the library's must not be lower.
    char mine[5] = {0}, want[5] = {0};
    std::memcpy(mine, version_u16 + 20, 4);
    std::memcpy(want, exp + 20, expLen - 20);
    wrong = std::strcmp(mine, want) < 0;
  }
  const int result = wrong ? 4 : 0;
  // A level above medium or verbose prints the version line even on success; a mismatch is printed
  // at any level above none.
  const bool always = u16TraceAbove(NlsuiTraceLevel::medium) || verbose != 0;
  if (always || (wrong && u16TraceAbove(NlsuiTraceLevel::none))) {
    if (wrong) emit("libqzvu16[..]: Wrong version.");
    char line[256];
    std::snprintf(line, sizeof line, "libqzvu16[..] version: %.80s [%.60s %d] pid = %d", version_u16, kVersionModule,
                  85, static_cast<int>(::getpid()));
    emit(line);
  }
  return result;
}

}  // namespace charrt

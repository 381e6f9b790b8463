// The wrappers' guarded conversions and reporting front ends: fixed cases,
// records of the runtime trace against glibc's own formatting of the same
// texts, messages written through the runtime's printf engine (every UTF-16
// unit as one to three bytes, a surrogate pair as two three-byte sequences),
// and random UTF-16 and bytes into small buffers (errors only, never past the
// buffer; every text that fits comes back unit for unit).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "charrt/QzvCommandLine.h"
#include "charrt/QzvFileWrappers.h"
#include "charrt/QzvLinuxPort.h"
#include "charrt/QzvWrapText.h"

namespace wrap_text_test {

using namespace charrt;

namespace {

const char kEnd[] = "--- Unicode interface ------ End of message ------";

// Collects what the trace function receives; restores the trace on leaving.
std::vector<std::string> g_lines;
void collect(const char* text, int len) { g_lines.emplace_back(text, static_cast<std::size_t>(len)); }

struct TraceCapture {
  NlsuiTraceLevel saved = u16_trace_level;
  explicit TraceCapture(NlsuiTraceLevel l) {
    g_lines.clear();
    u16_trace_level = l;
    nlsui_set_trace_func(&collect);
  }
  ~TraceCapture() {
    nlsui_set_trace_func(&u16_trace_to_stderr);
    u16_trace_level = saved;
  }
};

// What a function writes to the standard error stream.
template <class F>
std::string stderrOf(F&& f) {
  std::fflush(stderr);
  char name[] = "/tmp/zfn_wraptext_XXXXXX";
  const int fd = mkstemp(name);
  const int saved = dup(2);
  dup2(fd, 2);
  f();
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::string out;
  lseek(fd, 0, SEEK_SET);
  char buf[512];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  close(fd);
  unlink(name);
  return out;
}

// The message part of a record: behind the header line, up to the end line.
std::string messageOf(const std::string& record) {
  std::size_t from = record.find(":\n");
  if (from == std::string::npos) return {};
  from += 2;
  if (record.compare(from, 10, "Cmdline : ") == 0) from = record.find("\n\n", from) + 2;
  std::size_t to = record.rfind(std::string("\n") + kEnd);
  return record.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

template <class... A>
std::string glibc(const char* fmt, A... args) {
  char b[1024];
  std::snprintf(b, sizeof b, fmt, args...);
  return b;
}

int appendU(QZV_UTF16** str, const QZV_UTF16* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  const int r = vsprintf_append_U(str, fmt, ap);
  va_end(ap);
  return r;
}

}  // namespace

TEST(WrapText, BoundedConversionsFixedCases) {
  TraceCapture t(NlsuiTraceLevel::medium);
  char b[8];
  // A pair is two three-byte sequences, one per unit; a lone surrogate its
  // own three bytes.
  EXPECT_EQ(nlsui_U2sToUtf8s_checked(b, u"\xD83D\xDE00", 7, "f", 1, "fn", "b", "7"), 6u);
  EXPECT_STREQ(b, "\xED\xA0\xBD\xED\xB8\x80");
  EXPECT_EQ(nlsui_U2sToUtf8s_checked(b, u"a\xDC00", 8, "f", 1, "fn", "b", "8"), 4u);
  EXPECT_STREQ(b, "a\xED\xB0\x80");
  EXPECT_TRUE(g_lines.empty());
  // Not cut: six bytes and the terminator need 7.
  errno = 0;
  std::memset(b, 'Z', sizeof b);
  EXPECT_EQ(nlsui_U2sToUtf8s_checked(b, u"\xD83D\xDE00", 6, "f.cpp", 12, "fn", "b", "6"), 6u);
  EXPECT_EQ(errno, ENAMETOOLONG);
  EXPECT_EQ(b[0], 'Z');
  ASSERT_EQ(g_lines.size(), 1u);
  EXPECT_EQ(messageOf(g_lines[0]), "Function fn :\nArray b length 6 is too small.");
  EXPECT_EQ(g_lines[0].rfind(glibc("--- Unicode interface [%s line %d] pid = %d", "f.cpp", 12, getpid()), 0), 0u);
  QZV_UTF16 w[4];
  EXPECT_EQ(nlsui_Utf8sToU2s_checked(w, "abc", 4, "f", 1, "fn", "w", "4"), 3u);
  EXPECT_EQ(std::u16string(w), u"abc");
  EXPECT_EQ(nlsui_Utf8sToU2s_checked(w, "\xF0\x9F\x98\x80", 4, "f", 1, "fn", "w", "4"), 2u);
  EXPECT_EQ(std::u16string(w), u"\xD83D\xDE00");
  errno = 0;
  EXPECT_EQ(nlsui_Utf8sToU2s_checked(w, "abcd", 4, "f", 1, "fn", "w", "4"), 4u);
  EXPECT_EQ(errno, ENAMETOOLONG);
  g_lines.clear();
  errno = 0;
  EXPECT_EQ(nlsui_Utf8sToU2s_checked(w, "\xE2\x28\xA1", 4, "f", 1, "fn", "w", "4"), static_cast<std::size_t>(-1));
  EXPECT_EQ(errno, EILSEQ);
  ASSERT_FALSE(g_lines.empty());
  EXPECT_EQ(messageOf(g_lines[0]), "fn encountered invalid UTF-8");
  EXPECT_EQ(g_lines.back(), kEnd);
  errno = 0;
  EXPECT_EQ(nlsui_Utf8sToU2s_checked(w, "\xF4\x90\x80\x80", 4, "f", 1, "fn", "w", "4"),  // beyond U+10FFFF
            static_cast<std::size_t>(-1));
  EXPECT_EQ(errno, EILSEQ);
  EXPECT_EQ(wrapFromUtf8("a\xFF"
                         "b\xF0\x9F\x98\x80"),
            u"a\xFFFD"
            u"b\xD83D\xDE00");
  EXPECT_EQ(wrapToUtf8(u"\u00e9\xD83D\xDE00\xD800"), "\xC3\xA9\xED\xA0\xBD\xED\xB8\x80\xED\xA0\x80");
  EXPECT_EQ(wrapFromUtf8("\xC3\xA9\xED\xA0\xBD\xED\xB8\x80\xED\xA0\x80"), u"\u00e9\xD83D\xDE00\xD800");
}

TEST(WrapText, FrontEndsForwardToTheRuntimeTrace) {
  TraceCapture t(NlsuiTraceLevel::medium);
  const int pid = getpid();
  // Level changes: the trace module's record, line 91.
  nlsui_set_trace(nullptr, NlsuiTraceLevel::high);
  ASSERT_EQ(g_lines.size(), 1u);
  EXPECT_EQ(g_lines[0].rfind(glibc("--- Unicode interface [u16_aux line 91] pid = %d time = ", pid), 0), 0u);
  EXPECT_EQ(messageOf(g_lines[0]), "U16 trace level set to high");
  EXPECT_NE(g_lines[0].find(std::string("\n") + kEnd), std::string::npos);
  // A null function keeps the current one.
  nlsui_set_trace_func(nullptr);
  nlsui_internalErrorMsg("engine/x.cpp", 7);
  ASSERT_EQ(g_lines.size(), 2u);
  EXPECT_EQ(g_lines[1].rfind(glibc("--- Unicode interface [engine/x.cpp line 7] pid = %d", pid), 0), 0u);
  EXPECT_EQ(messageOf(g_lines[1]), "Internal error");
  // Names cut to their widths, as glibc's precisions cut them.
  const std::string fn(70, 'f'), arr(40, 'a'), len(33, 'L');
  nlsui_array_short(len.c_str(), fn.c_str(), arr.c_str(), "y.cpp", 3);
  ASSERT_EQ(g_lines.size(), 3u);
  EXPECT_EQ(messageOf(g_lines[2]),
            glibc("Function %.64s :\nArray %.32s length %.32s is too small.", fn.c_str(), arr.c_str(), len.c_str()));
  // Allocation failures: errno ENOMEM at every level; the message also goes
  // to the standard error stream.
  std::string err = stderrOf([&] {
    errno = 0;
    nlsui_malloc_error("getcwdU16", "z.cpp", 9);
  });
  EXPECT_EQ(errno, ENOMEM);
  EXPECT_EQ(err, "getcwdU16 : malloc : Out of memory.\n");
  ASSERT_EQ(g_lines.size(), 4u);
  EXPECT_EQ(messageOf(g_lines[3]), "getcwdU16 : malloc : Out of memory.");
  // Invalid UTF-8: the record without end line, the dumps, then the end line;
  // dest holds the units decoded before the fault.
  g_lines.clear();
  QZV_UTF16 dest[8] = {0};
  nlsui_utf8conv_error(dest, "ab\xC3(", 8, "u.cpp", 5, "getenvU16");
  ASSERT_GE(g_lines.size(), 5u);
  EXPECT_EQ(messageOf(g_lines[0]), "getenvU16 encountered invalid UTF-8");
  EXPECT_EQ(g_lines[0].find(kEnd), std::string::npos);
  EXPECT_EQ(g_lines[1].substr(0, 6), " c3 28");
  EXPECT_EQ(g_lines.back(), kEnd);
  EXPECT_EQ(dest[0], u'a');
  EXPECT_EQ(dest[1], u'b');
  // At none nothing is written, and errno still tells.
  g_lines.clear();
  u16_trace_level = NlsuiTraceLevel::none;
  errno = 0;
  nlsui_malloc_error("f", "z.cpp", 1);
  EXPECT_EQ(errno, ENOMEM);
  nlsui_array_short("N", "f", "a", "z.cpp", 1);
  nlsui_utf8conv_error(dest, "\xFF", 8, "z.cpp", 1, "f");
  nlsui_internalErrorMsg("z.cpp", 1);
  EXPECT_TRUE(g_lines.empty());
}

TEST(WrapText, OpenRecordsShowTheLastUnitsOfThePathAsUtf8) {
  TraceCapture t(NlsuiTraceLevel::high);
  // 86 units: the record shows the last 80, a surrogate pair among them as
  // two three-byte sequences.
  std::u16string path = u"/" + std::u16string(80, u'p') + u"\xD83D\xDE00q.t";
  ASSERT_EQ(path.size(), 86u);
  nlsui_traceFopen(path.c_str(), 0x1f, "fopenU16", "w.cpp", 4);
  ASSERT_EQ(g_lines.size(), 1u);
  const std::string tail = std::string(75, 'p') + "\xED\xA0\xBD\xED\xB8\x80q.t";
  EXPECT_EQ(messageOf(g_lines[0]), glibc("%.10s \"%s%s\" (fileno 0x%x)", "fopenU16", "", tail.c_str(), 0x1f));
  // fopenU16 and openU16 write it at the level high only.
  char dir[] = "/tmp/zfn_wrapopen_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string file = std::string(dir) + "/\xC3\xA9.txt";
  const std::u16string wfile = wrapFromUtf8(file.c_str());
  g_lines.clear();
  std::FILE* f = fopenU16(wfile.c_str(), u"w");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(g_lines.size(), 1u);
  EXPECT_EQ(messageOf(g_lines[0]), glibc("%.10s \"%s%s\" (fileno 0x%x)", "fopenU16", "", file.c_str(), fileno(f)));
  std::fclose(f);
  u16_trace_level = NlsuiTraceLevel::medium;
  g_lines.clear();
  const int fd = openU16(wfile.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_TRUE(g_lines.empty());
  unlink(file.c_str());
  rmdir(dir);
}

TEST(WrapText, MessagesGoThroughTheRuntimePrintfEngine) {
  // perrorU16 writes what glibc's perror writes.
  const std::string prog = "prog\xF0\x9F\x98\x80";
  const std::u16string wprog = wrapFromUtf8(prog.c_str());
  const std::string ours = stderrOf([&] {
    errno = ENOENT;
    perrorU16(wprog.c_str());
  });
  const std::string theirs = stderrOf([&] {
    errno = ENOENT;
    std::perror(prog.c_str());
  });
  EXPECT_EQ(ours, theirs);
  // getoptU's messages, formatted as glibc formats the same text.
  QZV_UTF16 a0[16], a1[4];
  std::memcpy(a0, wprog.c_str(), (wprog.size() + 1) * sizeof(QZV_UTF16));
  std::memcpy(a1, u"-z", 3 * sizeof(QZV_UTF16));
  QZV_UTF16* argv[] = {a0, a1, nullptr};
  optind = 0;
  opterr = 1;
  int c = 0;
  const std::string msg = stderrOf([&] { c = getoptU(2, argv, u"ab:"); });
  EXPECT_EQ(c, u'?');
  EXPECT_EQ(msg, glibc("%s: illegal option -- %c\n", prog.c_str(), 'z'));
  std::memcpy(a1, u"-b", 3 * sizeof(QZV_UTF16));
  optind = 0;
  const std::string missing = stderrOf([&] { c = getoptU(2, argv, u"ab:"); });
  EXPECT_EQ(c, u'?');
  EXPECT_EQ(missing, glibc("%s: option requires an argument -- %c\n", prog.c_str(), 'b'));
  optind = 1;
  // Appending to a heap text: as glibc formats the ASCII parts, the pair kept.
  QZV_UTF16* s = nullptr;
  EXPECT_EQ(appendU(&s, u"%s: hard-limit = %lu MB\n", u"core", 4096UL),
            static_cast<int>(glibc("%s: hard-limit = %lu MB\n", "core", 4096UL).size()));
  EXPECT_EQ(appendU(&s, u"%-6d|%x|%s\n", -42, 255u, u"\xD83D\xDE00"), 13);  // the pair is two units
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(wrapToUtf8(s), glibc("%s: hard-limit = %lu MB\n", "core", 4096UL) +
                               glibc("%-6d|%x|%s\n", -42, 255u, "\xED\xA0\xBD\xED\xB8\x80"));
  std::free(s);
}

TEST(WrapText, RandomInputOnlyFailsCleanly) {
  TraceCapture t(NlsuiTraceLevel::none);
  std::mt19937 rng(54);
  const char16_t units[] = {u'a', 0x7F, 0x80, 0x7FF, 0x800, 0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xFFFD, 0xFFFF, u'/'};
  for (int round = 0; round < 2000; ++round) {
    std::u16string s;
    int n = static_cast<int>(rng() % 12);
    for (int i = 0; i < n; ++i) s.push_back(units[rng() % (sizeof units / sizeof units[0])]);
    std::size_t len = rng() % 16 + 1;
    std::vector<char> buf(len + 8, '\x5A');
    std::size_t r = nlsui_U2sToUtf8s_checked(buf.data(), s.c_str(), len, "f", 1, "fn", "b", "len");
    ASSERT_LE(r, len);
    for (std::size_t i = len; i < buf.size(); ++i) ASSERT_EQ(buf[i], '\x5A');
    if (r < len) {
      // Every text comes back unit for unit, lone surrogates included.
      ASSERT_EQ(wrapFromUtf8(buf.data()), s);
    }
    std::string bytes;
    int m = static_cast<int>(rng() % 12);
    for (int i = 0; i < m; ++i) bytes.push_back(static_cast<char>(rng() % 255 + 1));
    std::vector<QZV_UTF16> wb(len + 4, 0x5A5A);
    std::size_t q = nlsui_Utf8sToU2s_checked(wb.data(), bytes.c_str(), len, "f", 1, "fn", "w", "len");
    ASSERT_TRUE(q == static_cast<std::size_t>(-1) || q <= len);
    for (std::size_t i = len; i < wb.size(); ++i) ASSERT_EQ(wb[i], 0x5A5A);
  }
  EXPECT_TRUE(g_lines.empty());
}

}  // namespace wrap_text_test

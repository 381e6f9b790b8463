// UTF-16 wrappers of file, process and environment calls, the command line
// and option parsing: bounds (errno ENAMETOOLONG without a C library call),
// a surrogate pair as two three-byte sequences, results against the C
// library's own, and malformed input giving errors only.
#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "charrt/QzvCommandLine.h"
#include "charrt/QzvRuntimeError.h"
#include "charrt/QzvFileWrappers.h"
#include "charrt/QzvProcessWrappers.h"
#include "charrt/QzvWrapText.h"

namespace u16_wrappers_test {

using namespace charrt;

namespace {

// Silences the runtime trace (results and errno stay the same).
struct QuietReports {
  // Read before the constructor body lowers the level, so the destructor can restore what was in
  // force.
  NlsuiTraceLevel saved = u16_trace_level;
  QuietReports() { u16_trace_level = NlsuiTraceLevel::none; }
  ~QuietReports() { u16_trace_level = saved; }
};

// A directory of its own for one test, removed with its contents when the object goes out of
// scope.
struct TempDir {
  std::string path;
  TempDir() {
    // mkdtemp replaces the X characters in place, so the pattern must be a writable array.
    char t[] = "/tmp/zfn_u16w_XXXXXX";
    path = mkdtemp(t);
  }
  ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
  // Returns the text by value: callers keep it in a variable, because a pointer from c_str() does
  // not outlive the string.
  std::u16string w(const std::string& rel = "") const { return wrapFromUtf8((path + rel).c_str()); }
};

int g_reports = 0;
// Uses the given length instead of relying on a terminator, and adds one for a report about a too
// small buffer; other reports leave the counter alone.
void countReport(const char* text, int len) {
  g_reports += std::string(text, static_cast<std::size_t>(len)).find("is too small.") != std::string::npos;
}

// The three lists grow by one entry per hooked call, so equal positions describe the same call.
std::vector<std::string> g_execPath;
std::vector<std::vector<std::string>> g_execArgs;
std::vector<std::vector<std::string>> g_execEnv;
// Takes the place of the exec call and copies the converted texts, since the pointers need not
// outlive the call. A null environment is recorded as an empty list, while argv must end with a
// null pointer.
int execHook(const char* path, char* const argv[], char* const* envp) {
  g_execPath.emplace_back(path);
  std::vector<std::string> env;
  for (char* const* p = envp; p && *p; ++p) env.emplace_back(*p);
  g_execEnv.push_back(env);
  std::vector<std::string> a;
  for (char* const* p = argv; *p; ++p) a.emplace_back(*p);
  g_execArgs.push_back(a);
  return 0;
}

}  // namespace

TEST(U16Wrappers, PathBoundsAndFourByteSequences) {
  QuietReports q;
  TempDir d;
  // A supplementary character (U+1F600, two units) becomes two three-byte
  // sequences, one per unit.
  std::u16string name = d.w("/a") + u"\xD83D\xDE00.txt";
  std::u16string mode = u"w";
  std::FILE* f = fopenU16(name.c_str(), mode.c_str());
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  struct stat st;
  // The name is looked up by its raw bytes: ED A0 BD for D83D and ED B8 80 for DE00. The ordinary
  // four-byte form would name a different file.
  EXPECT_EQ(::stat((d.path + "/a\xED\xA0\xBD\xED\xB8\x80.txt").c_str(), &st), 0);
  EXPECT_EQ(accessU16(name.c_str(), F_OK), 0);
  std::u16string to = d.w("/b.txt");
  EXPECT_EQ(renameU16(name.c_str(), to.c_str()), 0);
  EXPECT_EQ(accessU16(to.c_str(), F_OK), 0);
  // 4096 ASCII units fit (4096 bytes and the terminator); 4097 fail without a call.
  // (The kernel refuses both itself; the wrapper's own report tells them apart.)
  u16_trace_level = NlsuiTraceLevel::medium;
  // From here the reports are counted instead of printed. The level was raised first, because
  // QuietReports had switched them off.
  nlsui_set_trace_func(&countReport);
  std::u16string longPath(4096, u'x');
  longPath[0] = u'/';
  g_reports = 0;
  EXPECT_EQ(unlinkU16(longPath.c_str()), -1);
  EXPECT_EQ(g_reports, 0);  // reached the C library
  longPath.push_back(u'x');
  errno = 0;
  EXPECT_EQ(unlinkU16(longPath.c_str()), -1);
  EXPECT_EQ(errno, ENAMETOOLONG);
  EXPECT_EQ(g_reports, 1);
  // QuietReports restores just the level; the trace function has to be put back by hand.
  nlsui_set_trace_func(&u16_trace_to_stderr);
  u16_trace_level = NlsuiTraceLevel::none;
  std::u16string cut(4095, u'y');
  cut[0] = u'/';
  // The limit counts bytes, not units: 4095 ASCII characters and an accented letter are 4096 units
  // but 4097 bytes.
  cut.push_back(u'\u00e9');
  errno = 0;
  EXPECT_EQ(mkdirU16(cut.c_str(), 0700), -1);
  EXPECT_EQ(errno, ENAMETOOLONG);
  // Modes: 63 units reach fopen, 64 do not.
  std::u16string mode63 = u"r" + std::u16string(62, u'e');
  std::u16string mode64 = mode63 + u"e";
  errno = 0;
  EXPECT_EQ(fopenU16(to.c_str(), mode64.c_str()), nullptr);
  EXPECT_EQ(errno, ENAMETOOLONG);
  f = fopenU16(to.c_str(), mode63.c_str());
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  // Directories, links, open with a mode.
  std::u16string sub = d.w("/sub");
  EXPECT_EQ(mkdirU16(sub.c_str(), 0700), 0);
  std::u16string target = u"abc";
  std::u16string link = d.w("/link");
  EXPECT_EQ(symlinkU16(target.c_str(), link.c_str()), 0);
  QZV_UTF16 buf[16];
  // The result counts the three units, and the wrapper adds a terminator, which the plain readlink
  // does not do.
  EXPECT_EQ(readlinkU16(link.c_str(), buf, 16), 3);
  EXPECT_EQ(std::u16string(buf), u"abc");
  // Three units leave no room for the terminator, so the call fails rather than return a cut
  // target.
  EXPECT_EQ(readlinkU16(link.c_str(), buf, 3), -1);  // fills the buffer
  std::u16string created = d.w("/c\u00e9");
  // O_EXCL guarantees a new file, so the permissions checked below come from this call.
  int fd = openU16(created.c_str(), O_CREAT | O_WRONLY | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  ::close(fd);
  EXPECT_EQ(::stat((d.path + "/c\xC3\xA9").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(chmodU16(created.c_str(), 0644), 0);
  EXPECT_EQ(removeU16(created.c_str()), 0);
  EXPECT_EQ(rmdirU16(sub.c_str()), 0);
  // mkstemp fills the pattern.
  std::u16string pat = d.w("/tmpXXXXXX");
  // The pattern is rewritten in place, so pat names the created file afterwards.
  fd = mkstempU16(pat.data());
  ASSERT_GE(fd, 0);
  ::close(fd);
  EXPECT_EQ(pat.find(u"XXXXXX"), std::u16string::npos);
  EXPECT_EQ(accessU16(pat.c_str(), F_OK), 0);
  // A missing pattern is refused.
  EXPECT_EQ(mkstempU16(nullptr), -1);
}

TEST(U16Wrappers, TextResultsAgreeWithTheCLibrary) {
  QuietReports q;
  // Working directory, with and without a buffer.
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  QZV_UTF16 w[4097];
  // The size is in units and includes the terminator, so 4097 leaves room for a path of 4096.
  ASSERT_NE(getcwdU16(w, 4097), nullptr);
  EXPECT_EQ(wrapToUtf8(w), cwd);
  // Without a buffer the wrapper allocates one, which the caller releases with free.
  QZV_UTF16* m = getcwdU16(nullptr, 4097);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(wrapToUtf8(m), cwd);
  std::free(m);
  // One unit holds just the terminator, which is too little for any path.
  EXPECT_EQ(getcwdU16(w, 1), nullptr);
  // Size 0: the C library's refusal with a buffer, no room for the result without one.
  errno = 0;
  EXPECT_EQ(getcwdU16(w, 0), nullptr);
  EXPECT_EQ(errno, EINVAL);
  errno = 0;
  EXPECT_EQ(getcwdU16(nullptr, 0), nullptr);
  EXPECT_EQ(errno, ERANGE);
  // Error texts.
  EXPECT_EQ(wrapToUtf8(strerrorU16(ENOENT)), std::strerror(ENOENT));
  QZV_UTF16 e[4];
  // A short buffer still gets the first three characters and a terminator, although ERANGE reports
  // the cut.
  EXPECT_EQ(strerror_rU16(2, e, 4), ERANGE);
  EXPECT_EQ(std::u16string(e), wrapFromUtf8(std::string(std::strerror(2)).substr(0, 3).c_str()));
  EXPECT_EQ(strerror_rU16(2, nullptr, 4), ERANGE);
  QZV_UTF16 big[512];
  EXPECT_EQ(strerror_rU16(2, big, 512), 0);
  EXPECT_EQ(wrapToUtf8(big), std::strerror(2));
  // Times.
  time_t t = 1729990800;
  char ct[64];
  ::ctime_r(&t, ct);
  // Both texts use the machine's own time zone, so the comparison holds everywhere.
  EXPECT_EQ(wrapToUtf8(ctimeU16(&t)), ct);
  struct tm tmv;
  // UTC makes the expected text below independent of the machine's time zone.
  gmtime_r(&t, &tmv);
  QZV_UTF16 s[64];
  EXPECT_EQ(strftimeU16(s, 64, u"%Y-%m-%d %H", &tmv), 13u);
  EXPECT_EQ(std::u16string(s), u"2024-10-27 01");
  // A marker that shows whether the failing call writes to the buffer. The text has 13 units and
  // would need 14 with its terminator.
  s[0] = u'Q';
  EXPECT_EQ(strftimeU16(s, 13, u"%Y-%m-%d %H", &tmv), 0u);  // exactly length units
  EXPECT_EQ(s[0], u'Q');
  EXPECT_EQ(strftimeU16(nullptr, 13, u"%Y", &tmv), 0u);
  // Host name.
  char host[256];
  ASSERT_EQ(::gethostname(host, sizeof host), 0);
  QZV_UTF16 h[256];
  EXPECT_EQ(gethostnameU16(h, 256), 0);
  EXPECT_EQ(wrapToUtf8(h), host);
  EXPECT_EQ(gethostnameU16(h, 1), -1);
  // Shared libraries.
  void* self = dlopenU16(nullptr, RTLD_NOW);
  // A null name opens the running program itself, through which malloc can be found.
  ASSERT_NE(self, nullptr);
  EXPECT_NE(dlsymU16(self, u"malloc"), nullptr);
  EXPECT_EQ(dlsymU16(self, u"zfn_no_such_symbol_54"), nullptr);
  // Reading the error also clears it: the first call returns the failed lookup, the second has
  // nothing to return.
  EXPECT_NE(dlerrorU16(), nullptr);
  EXPECT_EQ(dlerrorU16(), nullptr);
  EXPECT_EQ(dlopenU16(u"/nonexistent/libzfn54.so", RTLD_NOW), nullptr);
}

TEST(U16Wrappers, PathComponentsDigitsAndCounts) {
  struct Case {
    const char16_t* in;
    const char16_t* dir;
    const char16_t* base;
  } cases[] = {{u"/usr/lib", u"/usr", u"lib"},
               {u"/usr/lib/", u"/usr", u"lib"},
               {u"a//b//", u"a", u"b"},
               {u"usr/", u".", u"usr"},
               {u"/a", u"/", u"a"},
               {u"//", u"/", u""},
               {u"/", u"/", u"/"},
               {u"usr", u".", u"usr"},
               {u"lib//", u".", u"lib"}};
  for (const Case& c : cases) {
    // Separate copies, because both functions may modify the path they are given.
    std::u16string a(c.in), b(c.in);
    EXPECT_EQ(std::u16string(dirnameU16(a.data())), c.dir) << wrapToUtf8(c.in);
    EXPECT_EQ(std::u16string(basenameU16(b.data())), c.base) << wrapToUtf8(c.in);
  }
  EXPECT_EQ(std::u16string(dirnameU16(nullptr)), u".");
  std::u16string empty;
  EXPECT_EQ(std::u16string(basenameU16(empty.data())), u".");
  int decpt = 0, sign = 0;
  EXPECT_EQ(std::u16string(ecvtU16(1234.5, 3, &decpt, &sign)), u"123");
  // The digits are read as a fraction: 0.123 times 10 to the 4th stands for 1234.5 cut to three
  // digits.
  EXPECT_EQ(decpt, 4);
  EXPECT_EQ(sign, 0);
  EXPECT_EQ(std::u16string(ecvtU16(-0.001, 2, &decpt, &sign)), u"10");
  // 0.10 times 10 to the power -2 is 0.001; the minus is delivered through sign and not in the
  // text.
  EXPECT_EQ(decpt, -2);
  EXPECT_EQ(sign, 1);
  EXPECT_EQ(std::u16string(ecvtU16(0.0, 4, &decpt, &sign)), u"0000");
  EXPECT_EQ(decpt, 0);
  // Infinity yields the single letter i with the point after it, not a row of digits.
  EXPECT_EQ(std::u16string(ecvtU16(1.0 / 0.0, 4, &decpt, &sign)), u"i");
  EXPECT_EQ(decpt, 1);
  EXPECT_EQ(std::u16string(ecvtU16(5.0, 0, &decpt, &sign)), u"");
  // The digit count is capped: 500 are asked for and 128 returned.
  EXPECT_EQ(std::u16string(ecvtU16(1e300, 500, &decpt, &sign)).size(), 128u);
  const QZV_UTF16 units[] = {0x41, 0xE9, 0x20AC};
  // The three units need one, two and three bytes in UTF-8.
  EXPECT_EQ(UcnToFileLenR(units, 3), 6u);
  EXPECT_EQ(UcnToFileLenR(nullptr, 3), static_cast<std::size_t>(-1));
  // The alignment makes raw a valid address for two-byte units and raw + 1 surely an odd one.
  alignas(4) unsigned char raw[8] = {};
  EXPECT_EQ(nlsui_cast_raw2uc(raw, u"f.cpp", 1), reinterpret_cast<QZV_UTF16*>(raw));
  errno = 0;
  EXPECT_EQ(nlsui_cast_raw2uc(raw + 1, u"f.cpp", 2), nullptr);  // reported, no abort
  EXPECT_EQ(errno, EFAULT);
  // With the variable at 0 the alignment check is off, and the odd address comes back unchanged.
  // It is compared but not read through.
  setenv("QZVCASTRAW2UCCHK", "0", 1);
  EXPECT_EQ(static_cast<void*>(nlsui_cast_raw2uc(raw + 1, u"f.cpp", 3)), static_cast<void*>(raw + 1));
  unsetenv("QZVCASTRAW2UCCHK");
  QZV_UTF16 dst[4] = {9, 9, 9, 9};
  // When the source fills the target, four units are copied without a terminator. A shorter source
  // is ended with a zero, which is counted: "ab" gives 3.
  EXPECT_EQ(wcstowcs(dst, u"abcdef", 4), 4u);
  EXPECT_EQ(dst[3], u'd');
  EXPECT_EQ(wcstowcs(dst, u"ab", 4), 3u);
  EXPECT_EQ(dst[2], 0);
}

TEST(U16Wrappers, ProcessWrappersConvertAndLimitArguments) {
  QuietReports q;
  errno = 0;
  // Remote execution reaches the host and hands it the converted texts: a
  // stand-in server on the loopback takes the request (no port for errors,
  // the user, the password and the command, each ended by a zero byte) and
  // answers that the command runs; the buffer then holds the host's official
  // name. A null host is not accepted. (A machine without a hosts database
  // cannot name the host at all.)
  const int server = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(server, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // The port was left at zero, so the system picks a free one; this call reads it back for the
  // client.
  ASSERT_EQ(::getsockname(server, reinterpret_cast<sockaddr*>(&address), &size), 0);
  ASSERT_EQ(::listen(server, 1), 0);
  addrinfo* named = nullptr;
  const bool resolves = ::getaddrinfo("localhost", nullptr, nullptr, &named) == 0;
  if (named) ::freeaddrinfo(named);
  QZV_UTF16 host[256] = u"localhost";
  QZV_UTF16* hp = host;
  if (resolves) {
    std::string request;
    // rexecU16 waits for the server's answer, so the server has to run on a thread of its own.
    std::thread daemon([&] {
      // (a call that never connects leaves the server waiting no longer than this)
      pollfd waiting{server, POLLIN, 0};
      if (::poll(&waiting, 1, 10000) != 1) return;
      const int c = ::accept(server, nullptr, nullptr);
      if (c < 0) return;
      char byte = 0;
      int ends = 0;
      // The request is four zero-terminated texts. Reading stops right after the fourth, because
      // waiting for more would block both sides.
      while (ends < 4 && ::read(c, &byte, 1) == 1) {
        request.push_back(byte);
        if (byte == 0) ++ends;
      }
      const char runs = 0;
      if (::write(c, &runs, 1) != 1) request += "(no answer)";
      ::close(c);
    });
    // The port is passed on in network byte order, just as getsockname stored it.
    const int session = rexecU16(&hp, address.sin_port, u"user", u"secret", u"ls", nullptr);
    // The thread fills request without a lock, so it must end before the text is compared.
    daemon.join();
    EXPECT_GE(session, 0);
    if (session >= 0) ::close(session);
    // The length is given because the text begins with a zero byte and contains more: 1 + 5 + 7 +
    // 3 = 16.
    EXPECT_EQ(request, std::string("\0user\0secret\0ls\0", 16));
    // The host name is written back into the caller's buffer; the pointer itself does not move.
    ASSERT_EQ(hp, host);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(host)), u"localhost");
  }
  ::close(server);
  QZV_UTF16* none = nullptr;
  EXPECT_EQ(rexecU16(&none, address.sin_port, u"user", u"secret", u"ls", nullptr), -1);
  EXPECT_EQ(errno, EINVAL);
  // The result is a wait status with the exit code in its second byte.
  EXPECT_EQ(systemU16(u"exit 3") >> 8, 3);
  std::FILE* p = popenU16(u"printf '\xD83D\xDE00'", u"r");
  ASSERT_NE(p, nullptr);
  char out[8] = {};
  // Six of the eight zeroed bytes are filled, so out stays terminated for the comparison below.
  EXPECT_EQ(std::fread(out, 1, sizeof out, p), 6u);
  pclose(p);
  EXPECT_STREQ(out, "\xED\xA0\xBD\xED\xB8\x80");
  // With the hook set no program is started; a successful exec would replace the test process.
  execSetTestHook(&execHook);
  g_execArgs.clear();
  g_execPath.clear();
  // The cast gives the closing null pointer its type, which a variadic call cannot work out. The
  // result is -1 although the hook returns 0, since exec returns to its caller just on failure.
  EXPECT_EQ(execlU16(u"/bin/true", u"true", u"\u00e9", static_cast<const QZV_UTF16*>(nullptr)), -1);
  ASSERT_EQ(g_execArgs.size(), 1u);
  EXPECT_EQ(g_execArgs[0], (std::vector<std::string>{"true", "\xC3\xA9"}));
  // 63 arguments reach exec, 64 do not.
  std::vector<std::u16string> many(64, u"x");
  // Passes 65 pointers whatever n is. Those from position n on are null, so the wrapper sees a
  // list of n arguments.
  auto callWith = [&](int n) {
    std::vector<const QZV_UTF16*> a(65, nullptr);
    for (int i = 0; i < n; ++i) a[static_cast<std::size_t>(i)] = many[static_cast<std::size_t>(i)].c_str();
    return execlU16(u"/bin/true", a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12],
                    a[13], a[14], a[15], a[16], a[17], a[18], a[19], a[20], a[21], a[22], a[23], a[24], a[25], a[26],
                    a[27], a[28], a[29], a[30], a[31], a[32], a[33], a[34], a[35], a[36], a[37], a[38], a[39], a[40],
                    a[41], a[42], a[43], a[44], a[45], a[46], a[47], a[48], a[49], a[50], a[51], a[52], a[53], a[54],
                    a[55], a[56], a[57], a[58], a[59], a[60], a[61], a[62], a[63], a[64]);
  };
  callWith(63);
  EXPECT_EQ(g_execArgs.size(), 2u);
  EXPECT_EQ(g_execArgs.back().size(), 63u);
  EXPECT_EQ(callWith(64), -1);
  // The count is unchanged, so the call with 64 arguments was refused before the hook.
  EXPECT_EQ(g_execArgs.size(), 2u);
  errno = 0;
  EXPECT_EQ(execlU16(nullptr, u"x", static_cast<const QZV_UTF16*>(nullptr)), -1);
  EXPECT_EQ(errno, ENOENT);
  QZV_UTF16 a0[] = u"ls";
  QZV_UTF16 a1[] = u"-l";
  QZV_UTF16* argv[] = {a0, a1, nullptr};
  EXPECT_EQ(execvpU16(u"ls", argv), -1);
  // The name arrives without a directory; the wrapper leaves the search along PATH to the call
  // behind it.
  EXPECT_EQ(g_execPath.back(), "ls");
  EXPECT_EQ(execveU16(u"/bin/ls", argv, nullptr), -1);
  QZV_UTF16 e0[] = u"A=\u00e9";
  QZV_UTF16* envv[] = {e0, nullptr};
  std::size_t before = g_execArgs.size();
  // The environment follows the closing null pointer of the argument list.
  EXPECT_EQ(execleU16(u"/bin/env", u"env", static_cast<const QZV_UTF16*>(nullptr), envv), -1);
  ASSERT_EQ(g_execArgs.size(), before + 1);
  EXPECT_EQ(g_execEnv.back(), (std::vector<std::string>{"A=\xC3\xA9"}));
  // The U forms of the variadic calls convert the same way.
  const QZV_UTF16* const end = nullptr;
  before = g_execArgs.size();
  EXPECT_EQ(execlU(u"/bin/true", u"true", u"\u00e9", end), -1);
  EXPECT_EQ(execlpU(u"env", u"env", u"-i", end), -1);
  EXPECT_EQ(g_execPath.back(), "env");
  EXPECT_EQ(execleU(u"/bin/env", u"env", u"\u00e9", end, envv), -1);
  ASSERT_EQ(g_execArgs.size(), before + 3);
  EXPECT_EQ(g_execArgs[before], (std::vector<std::string>{"true", "\xC3\xA9"}));
  EXPECT_EQ(g_execArgs[before + 1], (std::vector<std::string>{"env", "-i"}));
  EXPECT_EQ(g_execArgs[before + 2], (std::vector<std::string>{"env", "\xC3\xA9"}));
  EXPECT_EQ(g_execEnv.back(), (std::vector<std::string>{"A=\xC3\xA9"}));
  errno = 0;
  EXPECT_EQ(execlU(nullptr, u"x", end), -1);
  EXPECT_EQ(errno, ENOENT);
  // Without the hook the next call is a real one. It must name a missing program, or this process
  // would be replaced.
  execSetTestHook(nullptr);
  // The real call fails on a missing program and returns.
  errno = 0;
  EXPECT_EQ(execvU16(u"/nonexistent/zfn54", argv), -1);
  EXPECT_EQ(errno, ENOENT);
}

TEST(U16Wrappers, CommandLineImageAndVectors) {
  const QZV_UTF16* two[] = {u"ab", u"\u00e9"};
  nlsui_store_cmdline(2, two);
  // The image keeps one byte per character: arguments are joined by blanks, and a character
  // outside ASCII appears as #.
  EXPECT_STREQ(u16_get_cmdline(), "ab #");
  std::vector<std::u16string> ones(300, u"x");
  std::vector<const QZV_UTF16*> p;
  for (auto& s : ones) p.push_back(s.c_str());
  nlsui_store_cmdline(300, p.data());
  // Joined, the 300 arguments would take 599 characters; the image is cut at 256.
  EXPECT_EQ(std::strlen(u16_get_cmdline()), 256u);
  const char* good[] = {"prog", "\xC3\xA9t\xC3\xA9", "\xF0\x9F\x98\x80"};
  QZV_UTF16** v = nlsui_alloc_wcsar(3, good);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(std::u16string(v[1]), u"\u00e9t\u00e9");
  // A regular four-byte sequence becomes a surrogate pair. The way back below gives six bytes, so
  // the round trip does not restore the original text.
  EXPECT_EQ(std::u16string(v[2]), u"\xD83D\xDE00");
  EXPECT_EQ(v[3], nullptr);
  char** back = nlsui_alloc_mbsar(v);
  ASSERT_NE(back, nullptr);
  EXPECT_STREQ(back[2], "\xED\xA0\xBD\xED\xB8\x80");  // each unit on its own
  // Every text is a separate allocation and is freed before the vector that points to it.
  for (char** b = back; *b; ++b) std::free(*b);
  std::free(back);
  char b0[8], b1[3];
  char* bufs[] = {b0, b1};
  std::size_t lens[] = {8, 3};
  // The count of 2 leaves the third argument out.
  EXPECT_EQ(nlsui_wcsar2mbsar(2, v, bufs, lens), -1);  // "été" needs 5 bytes and the terminator
  lens[1] = 6;
  char b1b[6];
  bufs[1] = b1b;
  EXPECT_EQ(nlsui_wcsar2mbsar(2, v, bufs, lens), 0);
  // Vectors from nlsui_alloc_wcsar are released by the same function as environment vectors.
  nlsui_freeenvironU(v);
  EXPECT_EQ(nlsui_freeenvironU(nullptr), 1);
  // Malformed UTF-8: the environment leaves the entry out, the command line
  // fails with an error the caller handles (errno EILSEQ; the process goes
  // on), never with a null vector.
  const char* env[] = {"A=1", "B=\xE2\x28\xA1", "C=3", nullptr};
  QZV_UTF16** e = nlsui_alloc_env(env);
  ASSERT_NE(e, nullptr);
  // The entry after the malformed one moves up, because a null in its place would end the list
  // early.
  EXPECT_EQ(std::u16string(e[1]), u"C=3");
  EXPECT_EQ(e[2], nullptr);
  nlsui_freeenvironU(e);
  {
    QuietReports q;
    errno = 0;
    try {
      nlsui_alloc_wcsar(3, env);
      // Reached if no exception was thrown, which would otherwise pass unnoticed.
      ADD_FAILURE() << "a malformed argument was converted";
    } catch (const QzvRuntimeError& e) {
      EXPECT_STREQ(e.what(), "Command Line Conversion: argument 2 is not valid UTF-8");
    }
    EXPECT_EQ(errno, EILSEQ);
    // The same exception type, but a different errno: EINVAL marks bad arguments, EILSEQ bad text.
    EXPECT_THROW(nlsui_alloc_wcsarBase(1, env, 2), QzvRuntimeError);
    EXPECT_EQ(errno, EINVAL);
  }
  EXPECT_EQ(nlsui_alloc_env(nullptr), nullptr);
  QZV_UTF16** all = nlsui_getenvironU();
  ASSERT_NE(all, nullptr);
  nlsui_freeenvironU(all);
}

TEST(U16Wrappers, GetoptOverUtf16Arguments) {
  // Runs one complete scan, writes each option as "b=value;" into trace and returns optind, the
  // position of the first argument not consumed. The arguments come by value because the scan
  // needs writable texts.
  auto run = [](std::vector<std::u16string> args, const char16_t* opts, std::u16string& trace) {
    std::vector<QZV_UTF16*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Zero makes the GNU scanner start afresh; otherwise state from the preceding run could carry
    // over.
    optind = 0;
    opterr = 0;
    trace.clear();
    int c = 0;
    while ((c = getoptU(static_cast<int>(args.size()), argv.data(), opts)) != -1) {
      trace.push_back(static_cast<char16_t>(c));
      // Null for an option without an argument, so nothing follows the letter.
      if (optargU) trace += u"=" + std::u16string(optargU);
      trace += u";";
    }
    opterr = 1;
    return optind;
  };
  std::u16string t;
  EXPECT_EQ(run({u"prog", u"-a", u"-bvalue", u"x"}, u"ab:", t), 3);
  EXPECT_EQ(t, u"a;b=value;");
  // Options may share a word: b takes the following word v as its argument, and scanning goes on
  // with -c.
  EXPECT_EQ(run({u"prog", u"-ab", u"v", u"-c"}, u"ab:c", t), 4);
  EXPECT_EQ(t, u"a;b=v;c;");
  // The double dash is consumed and ends the options, so -a remains an operand at position 2.
  EXPECT_EQ(run({u"prog", u"--", u"-a"}, u"a", t), 2);
  EXPECT_EQ(t, u"");
  // A lone dash is an operand and not an option.
  EXPECT_EQ(run({u"prog", u"-"}, u"a", t), 1);
  // Unknown options yield a question mark, and the scan continues after them.
  EXPECT_EQ(run({u"prog", u"-x", u"-\u00e9"}, u"a", t), 3);
  EXPECT_EQ(t, u"?;?;");
  // A leading colon in the option string makes a missing argument return a colon; without it the
  // result is a question mark, as in the next run.
  EXPECT_EQ(run({u"prog", u"-b"}, u":b:", t), 3);
  EXPECT_EQ(t, u":;");
  EXPECT_EQ(run({u"prog", u"-b"}, u"b:", t), 3);
  EXPECT_EQ(t, u"?;");
}

TEST(U16Wrappers, GetenvValuesPerThreadAndPutenvBooks) {
  QuietReports q;
  EXPECT_EQ(putenvU16(u"ZFN54_E=\u00e9\xD83D\xDE00"), 0);
  EXPECT_STREQ(std::getenv("ZFN54_E"), "\xC3\xA9\xED\xA0\xBD\xED\xB8\x80");
  QZV_UTF16* v = getenvU16(u"ZFN54_E");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(std::u16string(v), u"\u00e9\xD83D\xDE00");
  EXPECT_EQ(getenvU16(u"ZFN54_NOT_SET"), nullptr);
  EXPECT_EQ(putenvU16(u"ZFN54_EMPTY="), 0);
  QZV_UTF16* empty = getenvU16(u"ZFN54_EMPTY");
  // A variable set to nothing gives a pointer to an empty text, whereas an unset one gives null.
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty[0], 0);
  EXPECT_EQ(putenvU16(nullptr), -1);
  setenv("ZFN54_BAD", "\xE2\x28\xA1", 1);
  // A value that is not valid UTF-8 is reported like a missing variable.
  EXPECT_EQ(getenvU16(u"ZFN54_BAD"), nullptr);
  unsetenv("ZFN54_BAD");
  // Another thread's 128 values leave this thread's value alone.
  std::thread other([] {
    // 300 calls go well past 128, so a store shared between threads would have overwritten the
    // text behind v.
    for (int i = 0; i < 300; ++i) ASSERT_NE(getenvU16(u"ZFN54_E"), nullptr);
  });
  other.join();
  EXPECT_EQ(std::u16string(v), u"\u00e9\xD83D\xDE00");
  // The putenv record drops replaced texts when it fills, or grows.
  std::size_t size0 = putenvTableSize();
  // Setting the same name again still adds an entry, so the loop fills the record exactly.
  for (std::size_t i = putenvTableEntries(); i < size0; ++i) ASSERT_EQ(putenvU16(u"ZFN54_SAME=1"), 0);
  EXPECT_EQ(putenvTableEntries(), size0);
  // The record is full, but nearly all its texts were replaced. Dropping them makes room without
  // growing.
  ASSERT_EQ(putenvU16(u"ZFN54_SAME=2"), 0);
  EXPECT_EQ(putenvTableSize(), size0);
  EXPECT_LT(putenvTableEntries(), 10u);
  std::vector<std::u16string> names;
  // The names differ, so no text is replaced and none can be dropped. The loop makes one more than
  // there are free places, which forces growth by 128.
  for (std::size_t i = putenvTableEntries(); i <= size0; ++i)
    names.push_back(u"ZFN54_N" + wrapFromUtf8(std::to_string(i).c_str()) + u"=x");
  for (auto& n : names) ASSERT_EQ(putenvU16(n.c_str()), 0);
  EXPECT_EQ(putenvTableSize(), size0 + 128);
  // The range is wider than the names in use; unsetting an unknown name does no harm.
  for (std::size_t i = 0; i <= size0 + 1; ++i) unsetenv(("ZFN54_N" + std::to_string(i)).c_str());
  unsetenv("ZFN54_SAME");
  unsetenv("ZFN54_E");
  unsetenv("ZFN54_EMPTY");
  // The variables are unset first, because the C library's putenv keeps the given text itself in
  // the environment, not a copy.
  EXPECT_EQ(cleanup_putenv_table(), 0);
  EXPECT_EQ(putenvTableEntries(), 0u);
}

TEST(U16Wrappers, CommandWrappersAreNotExported) {
  void* h = dlopen(ZFN_Z3RK_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(h, nullptr) << dlerror();
  // Mangled and plain names are both looked up, so neither C++ nor C linkage could expose the
  // calls unnoticed. The lookup through h covers that library and its dependencies, not the test
  // program's own copies.
  for (const char* sym : {"_ZN6charrt9systemU16EPKDs", "_ZN6charrt8popenU16EPKDsS1_", "_ZN6charrt8execvU16EPKDsPKPDs",
                          "_ZN6charrt8rexecU16EPPDsiPKDsS3_S3_Pi", "systemU16", "execvU16", "rexecU16"})
    EXPECT_EQ(dlsym(h, sym), nullptr) << sym;
  dlclose(h);
}

}  // namespace u16_wrappers_test

// The process status record from /proc and its labelled text form.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "SessionTestScope.h"
#include "core_helpers/CoreProcProcessInfo.h"

namespace proc_process_info_test {

using namespace COREHelpers;

namespace {
std::wstring lineOf(const std::wstring& text, const std::wstring& labelStart) {
  std::wistringstream in(text);
  std::wstring line;
  while (std::getline(in, line))
    if (line.rfind(labelStart, 0) == 0) return line;
  return L"";
}
}  // namespace

TEST(ProcProcessInfo, ParsesStatLines) {
  ProcProcessInfo p;
  parseProcStatLine(
      "42 (a) S 1 42 42 0 -1 256 10 0 2 0 250 30 0 0 20 0 1 0 999 8192 3 18446744073709551615 1 2 3 4 5 "
      "0 0 0 0 0 0 0 17 3",
      p);
  EXPECT_EQ(p.pid, 42);
  EXPECT_EQ(p.comm, L"a");
  EXPECT_EQ(p.state, L'S');
  EXPECT_EQ(p.flags, 256u);
  EXPECT_EQ(p.utime, 250u);
  EXPECT_EQ(p.rss, 3);
  EXPECT_EQ(p.exit_signal, 17);
  EXPECT_EQ(p.processor, 3);
  // A command name with blanks and parentheses keeps the later fields in place.
  ProcProcessInfo q;
  parseProcStatLine("7 (my (odd) name) R 1 7 7 0 -1 0 0 0 0 0 1 2 0 0 20 0 1 0 5 4096 1 0 0 0 0 0 0 0 0 0 0 0 0 0 17 0",
                    q);
  EXPECT_EQ(q.comm, L"my (odd) name");
  EXPECT_EQ(q.state, L'R');
  EXPECT_EQ(q.vsize, 4096u);
  ProcProcessInfo e;
  parseProcStatLine("8 () R 1", e);
  EXPECT_EQ(e.comm, L"<unknown>");
}

TEST(ProcProcessInfo, TextForm) {
  ProcProcessInfo p;
  p.comm = L"zfn";
  p.flags = 256;
  p.utime = 250;
  p.rss = 3;
  std::wostringstream os;
  os << p;
  const std::wstring text = os.str();
  EXPECT_EQ(std::count(text.begin(), text.end(), L'\n'), 38);
  EXPECT_EQ(lineOf(text, L"ProcessName (comm)"), L"ProcessName (comm)                zfn");
  EXPECT_EQ(lineOf(text, L"Flags"), std::wstring(L"Flags") + std::wstring(29, L' ') + L"0x100");
  EXPECT_EQ(lineOf(text, L"Waiting channel"), std::wstring(L"Waiting channel (WCHAN)") + std::wstring(11, L' ') + L"0");
  EXPECT_EQ(lineOf(text, L"Nr. of jiffies in user mode"),
            std::wstring(L"Nr. of jiffies in user mode") + std::wstring(7, L' ') + L"250\t[2s]");
  EXPECT_EQ(lineOf(text, L"#jiffies in kernel mode of childs"), L"#jiffies in kernel mode of childs 0\t[0s]");
  const long page = sysconf(_SC_PAGESIZE);
  EXPECT_EQ(lineOf(text, L"Resident set size"), std::wstring(L"Resident set size (#pages)") + std::wstring(8, L' ') +
                                                    L"3\t[" + std::to_wstring(3 * page / 1024) + L"K]");
}

TEST(ProcProcessInfo, OwnProcessAndMissingOne) {
  SessionTestScope scope;
  MessageCapture cap(scope.msgMgr());
  ProcProcessInfo p;
  ASSERT_TRUE(getProcProcessInfo(p, 0));
  EXPECT_EQ(p.pid, getpid());
  EXPECT_FALSE(p.comm.empty());
  ProcProcessInfo q;
  q.pid = 99;
  EXPECT_FALSE(getProcProcessInfo(q, 4000000000u));
  EXPECT_EQ(q.pid, 99);  // unchanged
  EXPECT_TRUE(cap.contains("couldn't access status of process via /proc/4000000000/stat"));
}

}  // namespace proc_process_info_test

TEST(ProcProcessInfoAll, ListsThisProcess) {
  SessionTestScope scope(L"allprocs");
  COREHelpers::ProcProcessInfoVector all;
  ASSERT_TRUE(COREHelpers::getAllLinuxProcesses(all));
  bool found = false;
  for (const auto& p : all) found = found || p.pid == static_cast<long long>(::getpid());
  EXPECT_TRUE(found);
}

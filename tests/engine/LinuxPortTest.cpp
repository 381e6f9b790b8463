// Linux port functions: limit reports and warnings, the buffers' hand-over,
// the core-file-size parameter, temporary files from templates and the
// profiling name.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "charrt/QzvLinuxPort.h"
#include "charrt/QzvWrapText.h"

namespace linux_port_test {

using namespace charrt;

namespace {

// Takes every buffer; returns warnings, memory and limit texts.
struct Taken {
  std::u16string warnings, memory, limits;
};
// Drains all pending reports so that a test can look at its own output only. Each call hands over
// one buffer and returns its kind, 1 for warnings, 2 for memory and another nonzero value for
// limits, until 0 says nothing is left. The caller owns each buffer and has to free it.
Taken takeAll() {
  Taken t;
  QZV_UTF16* b = nullptr;
  int which = 0;
  while ((which = LinWOPLTrace(&b)) != 0) {
    (which == 1 ? t.warnings : which == 2 ? t.memory : t.limits) += b;
    std::free(b);
  }
  return t;
}

// Resource limits belong to the whole process, so this saves the current pair and restores it on
// leaving the scope, also when an ASSERT returns early. Otherwise later tests would run under the
// changed limits.
struct LimitScope {
  int res;
  struct rlimit old;
  explicit LimitScope(int r) : res(r) { getrlimit(static_cast<__rlimit_resource_t>(res), &old); }
  // Starts from the saved pair each time, so the hard limit stays as it was and the soft limit can
  // go up again later. Fails when v exceeds the hard limit.
  bool setSoft(rlim_t v) {
    struct rlimit n = old;
    n.rlim_cur = v;
    return setrlimit(static_cast<__rlimit_resource_t>(res), &n) == 0;
  }
  ~LimitScope() { setrlimit(static_cast<__rlimit_resource_t>(res), &old); }
};

}  // namespace

TEST(LinuxPort, StackLimitWarningsAndHandOverOrder) {
  // Discards reports left by earlier tests, which would otherwise mix with the ones checked here.
  takeAll();
  LimitScope stack(RLIMIT_STACK);
  // 8u << 20 is 8388608 bytes, above the 4194304 asked for, so no warning is due. The later 2u <<
  // 20 is 2097152 and falls below it.
  ASSERT_TRUE(stack.setSoft(8u << 20));
  EXPECT_EQ(PrintResourceLimit_MB(u"stack size", RLIMIT_STACK, 1, 4194304), 0);
  Taken t = takeAll();
  EXPECT_EQ(t.warnings, u"");
  EXPECT_NE(t.limits.find(u"stack size: soft-limit = 8 MB\n"), std::u16string::npos);
  ASSERT_TRUE(stack.setSoft(2u << 20));
  EXPECT_EQ(PrintResourceLimit_MB(u"stack size", RLIMIT_STACK, 1, 4194304), 0);
  QZV_UTF16* b = nullptr;
  EXPECT_EQ(LinWOPLTrace(&b), 1);
  EXPECT_EQ(std::u16string(b), u"*** WARNING: resource limit value for 'stack size' too low (2097152 < 4194304)\n");
  std::free(b);
  // Kind 3 follows kind 1 directly because no memory report was written, and empty buffers are
  // skipped.
  EXPECT_EQ(LinWOPLTrace(&b), 3);
  std::free(b);
  EXPECT_EQ(LinWOPLTrace(&b), 0);
  // An unknown resource number fails and leaves no report behind.
  EXPECT_EQ(PrintResourceLimit_MB(u"bad", 9999, 1, 0), -1);
  EXPECT_EQ(LinWOPLTrace(&b), 0);
}

TEST(LinuxPort, MemorySettingsReport) {
  takeAll();
  LimitScope files(RLIMIT_NOFILE);
  // The soft limit can reach 32800 only if the hard limit allows it. Elsewhere the checks for a
  // sufficient limit are left out and only the warning is tested.
  bool roomy = files.old.rlim_max == RLIM_INFINITY || files.old.rlim_max >= 32800;
  if (roomy) {
    ASSERT_TRUE(files.setSoft(32800));
  }
  int r = LINCheckMemorySettings();
  EXPECT_GE(r, -3);
  Taken t = takeAll();
  if (roomy) {
    EXPECT_EQ(t.warnings.find(u"'max open files'"), std::u16string::npos);
    EXPECT_NE(t.limits.find(u"max open files: soft-limit = 32800\n"), std::u16string::npos);
  }
  for (const char16_t* line :
       {u"virtual memory: hard-limit = ", u"core size: soft-limit = ", u"data segment size: hard-limit = ",
        u"max open files: hard-limit = ", u"Page Size: ", u"kernel.shmmax = ", u"kernel.shmall = "})
    EXPECT_NE(t.limits.find(line), std::u16string::npos) << wrapToUtf8(line);
  // Either one below the threshold, or a hard limit that is already below 32800, so the warning is
  // due in both cases.
  rlim_t low = roomy ? 32799 : files.old.rlim_max;
  ASSERT_TRUE(files.setSoft(low));
  LINCheckMemorySettings();
  t = takeAll();
  std::u16string warn = u"'max open files' too low (" + wrapFromUtf8(std::to_string(low).c_str()) + u" < 32800)";
  EXPECT_NE(t.warnings.find(warn), std::u16string::npos);
  // Swap and tmpfs thresholds.
  EXPECT_FALSE(LinSwapTooSmall(20479));
  EXPECT_TRUE(LinSwapTooSmall(20478));
  EXPECT_FALSE(LinTmpfsTooSmall(8192));
  EXPECT_TRUE(LinTmpfsTooSmall(8191));
  int swap = -1, shm = -1;
  int phys = LinGetPhysMemMB(&swap, &shm);
  if (phys > 0) {
    EXPECT_GE(swap, 0);
    EXPECT_GT(shm, 0);
    int swap2 = -1, shm2 = -1;
    EXPECT_EQ(LinGetPhysMemMB(&swap2, &shm2), phys);
    EXPECT_EQ(swap2, swap);
    t = takeAll();
    EXPECT_NE(t.memory.find(u"LinPhysMemMB = "), std::u16string::npos);
  }
  unsigned long v = 7;
  EXPECT_EQ(procfs_get_ulong(u"/nonexistent/zfn", &v), -1);
  // The file exists but holds the process name instead of a number, hence -2 rather than -1.
  // Neither failure touches v.
  EXPECT_EQ(procfs_get_ulong(u"/proc/self/comm", &v), -2);
  EXPECT_EQ(v, 7u);
}

TEST(LinuxPort, CoreFileSizeParameter) {
  LimitScope core(RLIMIT_CORE);
  const char16_t* name = u"kwelo/core_file_size";
  // Only the leading word "unlimited" counts, so text after it is accepted.
  EXPECT_EQ(RlimitTestParam(name, u"unlimitedXYZ"), 0);
  EXPECT_EQ(RlimitTestParam(name, u"abc"), -2);
  EXPECT_EQ(RlimitTestParam(u"kwelo/other", u"1"), -2);
  EXPECT_EQ(RlimitTestParam(nullptr, u"1"), -2);
  EXPECT_EQ(RlimitTestParam(name, nullptr), -2);
  EXPECT_EQ(RlimitTestParam(name, u"99999999999999"), -2);
  struct rlimit before;
  getrlimit(RLIMIT_CORE, &before);
  // The value "default" leaves the soft limit unchanged.
  EXPECT_EQ(RlimitSetParam(name, u"default"), 0);
  struct rlimit after;
  getrlimit(RLIMIT_CORE, &after);
  EXPECT_EQ(after.rlim_cur, before.rlim_cur);
  EXPECT_EQ(RlimitSetParam(name, u"0"), 0);
  getrlimit(RLIMIT_CORE, &after);
  EXPECT_EQ(after.rlim_cur, 0u);
  // Only the soft limit drops to 0. Had the hard limit dropped as well, an unprivileged process
  // could not raise it again and the scope could not restore the old values.
  EXPECT_EQ(after.rlim_max, before.rlim_max);
}

TEST(LinuxPort, TemporaryFilesFromTemplates) {
  std::u16string t = u"/tmp/aXXXXXX.log";
  // The 4 is the length of the suffix ".log". The six X before it, at positions 6 to 11, are
  // replaced in place, so the buffer must be writable.
  int fd = QZV_mkstemps(t.data(), 4);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_EQ(t.substr(0, 6), u"/tmp/a");
  EXPECT_EQ(t.substr(12), u".log");
  EXPECT_EQ(t.find(u"XXXXXX"), std::u16string::npos);
  std::string narrow = wrapToUtf8(t);
  EXPECT_EQ(access(narrow.c_str(), F_OK), 0);
  unlink(narrow.c_str());
  // Four X are too few for a template, which needs six directly before the suffix.
  std::u16string bad = u"/tmp/aXXXX.log";
  errno = 0;
  EXPECT_EQ(QZV_mkstemps(bad.data(), 4), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(QZV_mkstemps(nullptr, 0), -1);
  // Two characters cannot hold a suffix of four, let alone the six X.
  std::u16string shortT = u"XX";
  EXPECT_EQ(QZV_mkstemps(shortT.data(), 4), -1);
  char r[] = "/tmp/zfnXXXXXX";
  fd = QZV_mkstempsR(r, 0);
  ASSERT_GE(fd, 0);
  close(fd);
  unlink(r);
  EXPECT_EQ(std::string(r).find("XXXXXX"), std::string::npos);
  // Two files from one template never collide.
  std::u16string a = u"/tmp/zfnXXXXXX", b = u"/tmp/zfnXXXXXX";
  int fa = QZV_mkstemps(a.data(), 0), fb = QZV_mkstemps(b.data(), 0);
  ASSERT_GE(fa, 0);
  ASSERT_GE(fb, 0);
  EXPECT_NE(a, b);
  close(fa);
  close(fb);
  unlink(wrapToUtf8(a).c_str());
  unlink(wrapToUtf8(b).c_str());
}

TEST(LinuxPort, ProfilingNameAndUnwinder) {
  setenv("GMON_OUT_PREFIX", "gmon", 1);
  Linux_initialize_gmon();
  std::string v = std::getenv("GMON_OUT_PREFIX");
  EXPECT_EQ(v.rfind("gmon_", 0), 0u);
  EXPECT_GT(v.size(), 5u);
  // A second call must keep the name and not append to it again.
  Linux_initialize_gmon();
  EXPECT_EQ(std::string(std::getenv("GMON_OUT_PREFIX")), v);
  unsetenv("GMON_OUT_PREFIX");
  pid_t pid = fork_Linux(u"child");
  // The child leaves through _exit, so it does not run the exit handlers or flush the buffers it
  // inherited from the test process.
  if (pid == 0) _exit(0);
  ASSERT_GT(pid, 0);
  int status = -1;
  waitpid(pid, &status, 0);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(Lin_libgcc_ok() == 0 || Lin_libgcc_ok() == 1);
}

}  // namespace linux_port_test

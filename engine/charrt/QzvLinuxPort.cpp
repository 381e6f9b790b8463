// Resource limits, memory settings, profiling names and temporary files.
#include "charrt/QzvLinuxPort.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/gmon.h>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <sys/sysinfo.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "charrt/QzvCommandLine.h"
#include "charrt/QzvFileWrappers.h"
#include "charrt/QzvPrintfU16.h"
#include "charrt/QzvScanfU16.h"
#include "charrt/QzvStringsU16.h"

namespace charrt {

namespace {

// One report text. It is null while empty, otherwise a terminated string from realloc that belongs
// to the buffer until LinWOPLTrace hands it to a caller. The lock guards the pointer as well as
// the text.
struct LpBuffer {
  std::mutex lock;
  QZV_UTF16* text = nullptr;
};
LpBuffer g_lpWarnings, g_lpMemory, g_lpLimits;

// Results of LinGetPhysMemMB. A physical size of 0 means not measured yet, so that value decides
// whether the other two may be read.
std::atomic<int> g_lpPhysMB{0}, g_lpSwapMB{0}, g_lpTmpfsMB{0};
std::atomic<bool> g_lpGmonDone{false};
std::atomic<std::uint64_t> g_lpCounterU16{0}, g_lpCounterR{0};

constexpr char kLpLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr unsigned long kLpAllOnes = ~0UL;
constexpr long kLpTmpfsMagic = 0x01021994;

// The lock is held for the whole append because vsprintf_append_U may move the text while growing
// it.
int lpAppend(LpBuffer& b, const QZV_UTF16* fmt, va_list ap) {
  std::lock_guard<std::mutex> l(b.lock);
  return vsprintf_append_U(&b.text, fmt, ap);
}

int lpAppendTo(LpBuffer& b, const QZV_UTF16* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int r = lpAppend(b, fmt, ap);
  va_end(ap);
  return r;
}

// Letters of v in base 62, least significant first, over six units.
template <class C>
void lpLetters(C* at, std::uint64_t v) {
  // Example: v = 63 gives 63 % 62 = 1, then 1, then zeros, so the units become "bbaaaa". Whatever
  // exceeds six base-62 digits is dropped.
  for (int i = 0; i < 6; ++i) {
    at[i] = static_cast<C>(kLpLetters[v % 62]);
    v /= 62;
  }
}

// Mixes microseconds, seconds and the process id, so that processes started close together are
// unlikely to try the same names.
std::uint64_t lpSeed() {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  return (static_cast<std::uint64_t>(tv.tv_usec) << 16) ^ static_cast<std::uint64_t>(tv.tv_sec) ^
         static_cast<std::uint64_t>(getpid());
}

// The try loop of both template kinds; open(name) opens exclusively.
template <class C, class Open>
int lpMkstemps(C* tmpl, std::size_t len, int suffix_len, std::atomic<std::uint64_t>& counter, Open open) {
  // The sign of suffix_len is tested before the cast, which would turn a negative value into a
  // huge one. A null template arrives here with len 0.
  if (!tmpl || suffix_len < 0 || len < static_cast<std::size_t>(suffix_len) + 6) {
    errno = EINVAL;
    return -1;
  }
  // Example: "logXXXXXX.txt" has 13 units and a suffix of 4, so x points at index 3, the first X.
  C* x = tmpl + (len - static_cast<std::size_t>(suffix_len) - 6);
  for (int i = 0; i < 6; ++i)
    if (x[i] != static_cast<C>('X')) {
      errno = EINVAL;
      return -1;
    }
  const std::uint64_t seed = lpSeed();
  // fetch_add returns the old value, so adding the seed again yields the counter's new value. The
  // atomic step keeps concurrent callers from reading the same counter state.
  std::uint64_t v = counter.fetch_add(seed) + seed;
  int failures = 0;
  // 238,328 is 62 to the third power, a small part of the names that six letters can form.
  for (int attempt = 0; attempt < 238328; ++attempt) {
    lpLetters(x, v);
    int fd = open(tmpl);
    if (fd >= 0) return fd;
    // A taken name only means trying the next one. Other errors are retried too, but the
    // thousandth in a row ends the loop, with errno as open left it and the last tried name still
    // in the template.
    if (errno == EEXIST) {
      failures = 0;
    } else if (++failures >= 1000) {
      return -1;
    }
    v = counter.fetch_add(1) + 1;
  }
  // Emptied so that the caller cannot take the last tried name for a file of its own.
  tmpl[0] = 0;
  errno = EEXIST;
  return -1;
}

// A shorter s is fine: its terminator differs from the current unit of p, so the loop stops before
// reading past it.
bool lpBeginsWith(const QZV_UTF16* s, const char16_t* p) {
  for (; *p; ++p, ++s)
    if (*s != *p) return false;
  return true;
}

}  // namespace

// Formats twice: once to learn the length, once into the grown buffer. *str must be null or a
// terminated string from malloc or realloc, since it is passed to realloc. Example: "ab" plus
// three formatted units gives offs 2 and units 4, so six units are allocated. Up to a failed
// realloc, the old text stays as it was.
int vsprintf_append_U(QZV_UTF16** str, const QZV_UTF16* format, va_list ap) {
  if (!str || !format) return -1;
  // Measure the text by writing it where it is thrown away.
  std::FILE* sink = fopenU16(u"/dev/null", u"rb+");
  if (!sink) sink = std::tmpfile();
  if (!sink) return -1;
  // A formatting call uses up its va_list, so measuring works on a copy and ap stays fresh for the
  // real write.
  va_list copy;
  va_copy(copy, ap);
  const int len = vfprintfU16(sink, format, copy);
  va_end(copy);
  std::fclose(sink);
  if (len < 0) return -1;
  const std::size_t offs = *str ? strlenU16(*str) : 0;
  const std::size_t units = static_cast<std::size_t>(len) + 1;
  auto* grown = static_cast<QZV_UTF16*>(std::realloc(*str, (offs + units) * sizeof(QZV_UTF16)));
  if (!grown) return -1;
  // Zeroed so that the text remains terminated after the old part even if the second pass writes
  // nothing.
  std::memset(grown + offs, 0, units * sizeof(QZV_UTF16));
  *str = grown;
  // Bounded by the measured length, terminator included.
  return vsnprintfU16(grown + offs, units, format, ap);
}

int LINTrace1(const QZV_UTF16* format, ...) {
  va_list ap;
  va_start(ap, format);
  int r = lpAppend(g_lpWarnings, format, ap);
  va_end(ap);
  return r;
}

int LINTrace3(const QZV_UTF16* format, ...) {
  va_list ap;
  va_start(ap, format);
  int r = lpAppend(g_lpLimits, format, ap);
  va_end(ap);
  return r;
}

int LINTrace2(int physMB, int swapMB, int tmpfsMB) {
  return lpAppendTo(g_lpMemory, u"LinPhysMemMB = %d MB\nLinSwapMB = %d MB\nLinTmpfsMB = %d MB\n", physMB, swapMB,
                    tmpfsMB);
}

// One call hands over one buffer, so a caller empties all three by calling until it gets 0. In
// that case *p_buffer is left untouched.
int LinWOPLTrace(QZV_UTF16** p_buffer) {
  if (!p_buffer) return 0;
  LpBuffer* order[3] = {&g_lpWarnings, &g_lpMemory, &g_lpLimits};
  for (int i = 0; i < 3; ++i) {
    std::lock_guard<std::mutex> l(order[i]->lock);
    if (order[i]->text) {
      *p_buffer = order[i]->text;
      // Reset under the lock: the next append then starts a new string instead of reallocating
      // text the caller now owns.
      order[i]->text = nullptr;
      return i + 1;
    }
  }
  return 0;
}

// The report shows MB, rounded down by the shift (8,388,608 bytes give 8), while warnings show
// bytes. A limit that is too low only adds a warning; -1 means the limit could not be read.
int PrintResourceLimit_MB(const QZV_UTF16* name, int constant, int force_check, unsigned long min_value) {
  struct rlimit rl;
  if (getrlimit(static_cast<__rlimit_resource_t>(constant), &rl) != 0) return -1;
  if (rl.rlim_max == RLIM_INFINITY)
    LINTrace3(u"%s: hard-limit = %s\n", name, u"UNLIMITED");
  else
    LINTrace3(u"%s: hard-limit = %lu MB\n", name, static_cast<unsigned long>(rl.rlim_max >> 20));
  if (rl.rlim_cur == RLIM_INFINITY)
    LINTrace3(u"%s: soft-limit = %s\n", name, u"UNLIMITED");
  else
    LINTrace3(u"%s: soft-limit = %lu MB\n", name, static_cast<unsigned long>(rl.rlim_cur >> 20));
  // An unlimited soft limit satisfies every minimum, including the all-ones one that asks for
  // exactly that.
  if (force_check && rl.rlim_cur != RLIM_INFINITY) {
    auto soft = static_cast<unsigned long>(rl.rlim_cur);
    if (min_value == kLpAllOnes)
      LINTrace1(u"*** WARNING: resource limit value for '%s' (%lu) should be 'unlimited'.\n", name, soft);
    else if (soft < min_value)
      LINTrace1(u"*** WARNING: resource limit value for '%s' too low (%lu < %lu)\n", name, soft, min_value);
  }
  return 0;
}

// Returns -1 when the file cannot be opened and -2 when it does not start with a number. In both
// cases *ret keeps its value.
int procfs_get_ulong(const QZV_UTF16* filename, unsigned long* ret) {
  std::FILE* f = fopenU16(filename, u"r");
  if (!f) return -1;
  unsigned long v = 0;
  int n = fscanfU16(f, u"%lu", &v);
  std::fclose(f);
  if (n != 1) return -2;
  if (ret) *ret = v;
  return 0;
}

// Joins the results with bitwise or, so a single failed query makes the return value nonzero while
// the remaining checks still run. Warnings do not affect it.
int LINCheckMemorySettings() {
  int r = 0;
  r |= PrintResourceLimit_MB(u"virtual memory", RLIMIT_AS, 1, kLpAllOnes);
  r |= PrintResourceLimit_MB(u"core size", RLIMIT_CORE, 0, 0);
  r |= PrintResourceLimit_MB(u"data segment size", RLIMIT_DATA, 0, 0);
  // The minimum is in bytes: 4,194,304 are 4 MB.
  r |= PrintResourceLimit_MB(u"stack size", RLIMIT_STACK, 1, 4194304);
  struct rlimit files;
  // Handled apart from the limits above because this one is a count, which must not be shifted
  // down to MB.
  if (getrlimit(RLIMIT_NOFILE, &files) != 0) return -1;
  const QZV_UTF16* nf = u"max open files";
  if (files.rlim_max == RLIM_INFINITY)
    LINTrace3(u"%s: hard-limit = %s\n", nf, u"UNLIMITED");
  else
    LINTrace3(u"%s: hard-limit = %lu\n", nf, static_cast<unsigned long>(files.rlim_max));
  if (files.rlim_cur == RLIM_INFINITY) {
    LINTrace3(u"%s: soft-limit = %s\n", nf, u"UNLIMITED");
  } else {
    LINTrace3(u"%s: soft-limit = %lu\n", nf, static_cast<unsigned long>(files.rlim_cur));
    if (files.rlim_cur <= 32799)
      LINTrace1(u"*** WARNING: resource limit value for '%s' too low (%lu < %lu)\n", nf,
                static_cast<unsigned long>(files.rlim_cur), 32800UL);
  }
  long page = sysconf(_SC_PAGESIZE);
  // 4,096 bytes give 4 KB; 0 stands for an unknown page size.
  unsigned long pageKB = page > 0 ? static_cast<unsigned long>(page) / 1024 : 0;
  LINTrace3(u"Page Size: %lu KB\n", pageKB);
  unsigned long shmmax = 0, shmall = 0;
  int a = procfs_get_ulong(u"/proc/sys/kernel/shmmax", &shmmax);
  int b = procfs_get_ulong(u"/proc/sys/kernel/shmall", &shmall);
  LINTrace3(u"kernel.shmmax = %lu MB\n", a == 0 ? shmmax >> 20 : 0UL);
  LINTrace3(u"kernel.shmall = %lu MB\n", b == 0 ? (shmall * pageKB) >> 10 : 0UL);
  return r | a | b;
}

bool LinSwapTooSmall(int swapMB) { return swapMB <= 20478; }
bool LinTmpfsTooSmall(int tmpfsMB) { return tmpfsMB <= 8191; }

// A failure returns 0 and stores nothing, so the next call measures again and may repeat its
// warnings. The swap figure and its warning can already be out when the /dev/shm check fails.
int LinGetPhysMemMB(int* swap_p, int* devshmMB) {
  int cached = g_lpPhysMB.load();
  if (cached != 0) {
    if (swap_p) *swap_p = g_lpSwapMB.load();
    if (devshmMB) *devshmMB = g_lpTmpfsMB.load();
    return cached;
  }
  struct sysinfo si;
  if (sysinfo(&si) != 0 || si.mem_unit == 0) {
    std::fputs("ERROR: not a Linux 2.4 kernel\n\n", stderr);
    return 0;
  }
  // totalswap counts units of mem_unit bytes. Widening before the multiplication avoids overflow,
  // and the shift turns bytes into MB.
  int swap = static_cast<int>((static_cast<unsigned long long>(si.totalswap) * si.mem_unit) >> 20);
  if (swap_p) *swap_p = swap;
  if (LinSwapTooSmall(swap))
    LINTrace1(
        u"Warning: Swap space is configured quite small with %d MB.\n It should be configured with at least 20 GB on "
        u"64 bit systems.\n See note 153641 for more information.\n\n",
        swap);
  struct statfs fs;
  if (statfs("/dev/shm/", &fs) != 0 || static_cast<long>(fs.f_type) != kLpTmpfsMagic) {
    std::fputs("ERROR: TMPFS not mounted on /dev/shm\n\n", stderr);
    return 0;
  }
  // Block size in KB times blocks in units of 1,024 gives MB: 4,096-byte blocks and 2,097,152 of
  // them make 4 * 2,048 = 8,192.
  int shm = static_cast<int>((static_cast<unsigned long long>(fs.f_bsize) / 1024) * (fs.f_blocks >> 10));
  if (devshmMB) *devshmMB = shm;
  if (LinTmpfsTooSmall(shm))
    LINTrace1(
        u"Warning: tmpfs at /dev/shm is configured quite small with %d MB!\n Minimum value is %d MB.\n Recommended "
        u"size is 75 %% of RAM + swap.\n\n",
        shm, 8192);
  int phys = static_cast<int>((static_cast<unsigned long long>(si.totalram) * si.mem_unit) >> 20);
  g_lpSwapMB.store(swap);
  g_lpTmpfsMB.store(shm);
  // Stored last because a nonzero value tells other threads that swap and tmpfs sizes are ready.
  g_lpPhysMB.store(phys);
  LINTrace2(phys, swap, shm);
  return phys;
}

namespace {
// Setting and testing share these checks, so a value that passes the test can afterwards be
// refused only by the system calls. "default" is accepted and changes nothing.
int lpRlimit(const QZV_UTF16* name, const QZV_UTF16* value, bool set) {
  if (!name || !value) return -2;
  if (std::u16string(name) != u"kwelo/core_file_size") return -2;
  struct rlimit rl;
  if (getrlimit(RLIMIT_CORE, &rl) != 0) return -2;
  if (std::u16string(value) == u"default") return 0;
  rlim_t want = 0;
  if (lpBeginsWith(value, u"unlimited")) {
    want = RLIM_INFINITY;
  } else {
    if (value[0] < u'0' || value[0] > u'9') return -2;
    long long n = 0;
    // Reading stops at the first non-digit, so "100abc" counts as 100. Checking the bound after
    // each digit keeps n itself from overflowing.
    for (const QZV_UTF16* p = value; *p >= u'0' && *p <= u'9'; ++p) {
      n = n * 10 + (*p - u'0');
      if (n > INT32_MAX) return -2;  // read as an int
    }
    want = static_cast<rlim_t>(n);
  }
  if (!set) return 0;
  // Only the soft limit changes. A value above the hard limit therefore passes the test but fails
  // in setrlimit.
  rl.rlim_cur = want;
  return setrlimit(RLIMIT_CORE, &rl) == 0 ? 0 : -2;
}
}  // namespace

int RlimitSetParam(const QZV_UTF16* name, const QZV_UTF16* value) { return lpRlimit(name, value, true); }
int RlimitTestParam(const QZV_UTF16* name, const QZV_UTF16* value) { return lpRlimit(name, value, false); }

void Linux_initialize_gmon() {
  // The first call uses up the one chance, even when the variable is not set at that time.
  if (g_lpGmonDone.exchange(true)) return;
  const char* prefix = std::getenv("GMON_OUT_PREFIX");
  if (!prefix) return;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%lu/cmdline", static_cast<unsigned long>(getpid()));
  char cmd[513] = {0};
  std::string prog = "unknown";
  if (std::FILE* f = std::fopen(path, "rb")) {
    // The arguments in cmdline are separated by zero bytes, so the string functions below see just
    // the program path.
    std::size_t n = std::fread(cmd, 1, 512, f);
    std::fclose(f);
    cmd[n] = 0;
    if (n > 0 && cmd[0]) {
      const char* slash = std::strrchr(cmd, '/');
      prog = slash ? slash + 1 : cmd;
    }
  }
  // Prefix "out" and program "/usr/bin/foo" give "out_foo".
  std::string value = std::string(prefix) + "_" + prog;
  if (value.size() > 255) value.resize(255);
  std::string entry = "GMON_OUT_PREFIX=" + value;
  // The text belongs to the environment from here; kept reachable here too.
  static char* volatile s_entry = nullptr;
  s_entry = strdup(entry.c_str());
  if (char* e = s_entry) putenv(e);
}

pid_t fork_Linux(const QZV_UTF16* name) {
  // The parent, or the caller of a failed fork, leaves on the next line; the rest runs in the
  // child.
  pid_t pid = fork();
  if (pid != 0) return pid;
  const char* prefix = std::getenv("GMON_OUT_PREFIX");
  if (prefix) {
    // A null name opens the running program itself. If it does not export both symbols, the child
    // goes on with its profiling setup unchanged.
    void* self = dlopenU16(nullptr, RTLD_NOW);
    void* start = self ? dlsymU16(self, u"_start") : nullptr;
    void* etext = self ? dlsymU16(self, u"etext") : nullptr;
    if (start && etext) {
      // At most 255 units of "name=old value-name".
      QZV_UTF16 entry[256] = {0};
      // Prefix "out_foo" and name "w1" give "GMON_OUT_PREFIX=out_foo-w1", which keeps the child's
      // profile apart from its parent's.
      snprintfU16(entry, sizeof entry / sizeof entry[0], u"%s=%s-%s", u"GMON_OUT_PREFIX", wrapFromUtf8(prefix).c_str(),
                  name ? name : u"");
      entry[255] = 0;
      putenvU16(entry);
      monstartup(reinterpret_cast<unsigned long>(start), reinterpret_cast<unsigned long>(etext));
    }
  }
  return 0;
}

int QZV_mkstemps(QZV_UTF16* tmpl, int suffix_len) {
  const std::size_t len = tmpl ? strlenU16(tmpl) : 0;
  // O_EXCL makes open fail with EEXIST on an existing name, which is what the retry loop relies
  // on. Mode 0600 limits access to the owner.
  return lpMkstemps(tmpl, len, suffix_len, g_lpCounterU16,
                    [](QZV_UTF16* t) { return openU16(t, O_CREAT | O_EXCL | O_RDWR, 0600); });
}

int QZV_mkstempsR(char* tmpl, int suffix_len) {
  std::size_t len = tmpl ? std::strlen(tmpl) : 0;
  return lpMkstemps(tmpl, len, suffix_len, g_lpCounterR,
                    [](char* t) { return ::open(t, O_CREAT | O_EXCL | O_RDWR, 0600); });
}

int Lin_libgcc_ok() {
  // The null handle searches what the process has already loaded, so the answer covers the present
  // state and no library is loaded for it.
  void* self = dlopen(nullptr, RTLD_NOW);
  int ok = self && dlsym(self, "_Unwind_GetIPInfo") ? 1 : 0;
  if (self) dlclose(self);
  return ok;
}

}  // namespace charrt

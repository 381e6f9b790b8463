// zfncall-heap: zfncall with a measure of the heap a call takes outside the
// host's allocator tree. The tree's nodes take their blocks from malloc in
// libzfnhost; everything a plug-in takes through the global operator new
// (every standard container, string and object made with new) and through
// malloc from its own code (Eigen's dense matrices) is counted here, by who
// asked for it: the code that called operator new or malloc, found by its
// return address (through the C++ runtime and the C library, whose
// functions allocate for their callers, to the first caller outside them).
//
// While a call runs (zfncall::callWindowOpens / callWindowCloses around the
// wrapper) every block is marked with its kind, and the bytes live and the
// most bytes live of each kind are kept:
//   plugin_new     operator new from a plug-in's code
//   plugin_malloc  malloc, calloc, realloc and aligned forms from a plug-in's code
//   third_party    operator new from a third-party library (JsonCpp, expat, ...)
//   host           operator new from libzfnhost (its tables, jobs, traces)
//   tool           operator new from zfncall itself
//   other          neither (threads' start-up, the dynamic loader)
// "outside" is the first three and other together. When the call returns,
// one line "ENTRY outside_peak outside_end plugin_new_peak plugin_malloc_peak
// third_party_peak host_peak tool_peak other_peak" (tab-separated, bytes) is
// added to the file ZFNCALL_HEAP_REPORT names, or written to standard error.
//
// With ZFNCALL_HEAP_SITES set, the places that asked for the outside bytes
// (the first frame outside the runtimes) are kept too, and the report gets,
// before the call's line, a line "#site PEAK OBJECT OFFSET" for each of the
// 25 with the highest peak (OFFSET for addr2line -e OBJECT).
//
// Under the address sanitizer, whose runtime owns malloc, only operator new
// is counted (plugin_malloc stays 0).
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#include <unwind.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "zfncall/CallWindow.h"

#if defined(__SANITIZE_ADDRESS__)
#define ZFN_HEAP_MALLOC 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZFN_HEAP_MALLOC 0
#endif
#endif
#ifndef ZFN_HEAP_MALLOC
#define ZFN_HEAP_MALLOC 1
#endif

#if ZFN_HEAP_MALLOC
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}
#endif

namespace {

enum Kind : std::uint16_t { kNone, kPluginNew, kPluginMalloc, kThirdParty, kHost, kTool, kOther, kKinds };

// The code of a loaded object, and whose it is.
enum Owner : std::uint8_t { kOwnerPlugin, kOwnerHost, kOwnerThird, kOwnerTool, kOwnerRuntime };
struct Range {
  std::uintptr_t from, to;
  Owner owner;
};
constexpr int kMaxRanges = 128;
Range g_ranges[kMaxRanges];
std::atomic<int> g_rangeCount{0};

std::atomic<bool> g_on{false};
std::atomic<std::int64_t> g_live[kKinds];
std::atomic<std::int64_t> g_peak[kKinds];
std::atomic<std::int64_t> g_outsideLive{0}, g_outsidePeak{0};

thread_local bool t_busy = false;  // inside the measure: its own work is not measured

// The places that asked for outside bytes (ZFNCALL_HEAP_SITES), by address;
// place 0 stands for those not kept.
struct Site {
  std::atomic<std::uintptr_t> ip{0};
  std::atomic<std::int64_t> live{0}, peak{0};
};
constexpr std::size_t kSites = 8192;
Site g_sites[kSites];
bool g_sitesOn = false;

std::uint16_t siteOf(std::uintptr_t ip) {
  if (!g_sitesOn) return 0;
  std::size_t i = (ip * 0x9E3779B97F4A7C15ULL) >> 51;  // 13 bits
  for (std::size_t probes = 0; probes < kSites / 2; ++probes, i = (i + 1) & (kSites - 1)) {
    if (i == 0) continue;
    std::uintptr_t seen = g_sites[i].ip.load(std::memory_order_acquire);
    if (seen == ip) return static_cast<std::uint16_t>(i);
    if (seen == 0 && g_sites[i].ip.compare_exchange_strong(seen, ip, std::memory_order_acq_rel)) {
      return static_cast<std::uint16_t>(i);
    }
    if (seen == ip) return static_cast<std::uint16_t>(i);
  }
  return 0;
}

bool outside(Kind k) { return k == kPluginNew || k == kPluginMalloc || k == kThirdParty || k == kOther; }

void raise(std::atomic<std::int64_t>& peak, std::int64_t now) {
  std::int64_t p = peak.load(std::memory_order_relaxed);
  while (now > p && !peak.compare_exchange_weak(p, now, std::memory_order_relaxed)) {
  }
}

void took(Kind k, std::int64_t bytes, std::uint16_t site) {
  raise(g_peak[k], g_live[k].fetch_add(bytes, std::memory_order_relaxed) + bytes);
  if (outside(k)) raise(g_outsidePeak, g_outsideLive.fetch_add(bytes, std::memory_order_relaxed) + bytes);
  if (site != 0) raise(g_sites[site].peak, g_sites[site].live.fetch_add(bytes, std::memory_order_relaxed) + bytes);
}

void gave(Kind k, std::int64_t bytes, std::uint16_t site) {
  g_live[k].fetch_sub(bytes, std::memory_order_relaxed);
  if (outside(k)) g_outsideLive.fetch_sub(bytes, std::memory_order_relaxed);
  if (site != 0) g_sites[site].live.fetch_sub(bytes, std::memory_order_relaxed);
}

Owner ownerOfName(const char* path, bool mainProgram) {
  if (mainProgram) return kOwnerTool;
  const char* slash = std::strrchr(path, '/');
  const char* name = slash ? slash + 1 : path;
  for (const char* plugin : {"libzfnkib", "libzfndoq", "libzfnzamoxi", "libzfntestplugin"})
    if (std::strncmp(name, plugin, std::strlen(plugin)) == 0) return kOwnerPlugin;
  if (std::strncmp(name, "libzfnhost", 10) == 0) return kOwnerHost;
  // the runtimes allocate for their callers: the caller decides
  for (const char* runtime :
       {"libstdc++", "libgcc_s", "libc.so", "libm.so", "ld-linux", "libasan", "libubsan", "linux-vdso"})
    if (std::strncmp(name, runtime, std::strlen(runtime)) == 0) return kOwnerRuntime;
  return kOwnerThird;
}

int addRanges(dl_phdr_info* info, std::size_t, void*) {
  const bool mainProgram = info->dlpi_name == nullptr || info->dlpi_name[0] == '\0';
  const Owner owner = ownerOfName(info->dlpi_name ? info->dlpi_name : "", mainProgram);
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD || !(ph.p_flags & PF_X)) continue;
    const int n = g_rangeCount.load(std::memory_order_relaxed);
    if (n == kMaxRanges) return 1;
    g_ranges[n] = {info->dlpi_addr + ph.p_vaddr, info->dlpi_addr + ph.p_vaddr + ph.p_memsz, owner};
    g_rangeCount.store(n + 1, std::memory_order_release);
  }
  return 0;
}

bool ownerOf(std::uintptr_t ip, Owner& owner) {
  const int n = g_rangeCount.load(std::memory_order_acquire);
  for (int i = 0; i < n; ++i)
    if (ip >= g_ranges[i].from && ip < g_ranges[i].to) {
      owner = g_ranges[i].owner;
      return true;
    }
  return false;
}

// Walks the stack from the allocating function's caller to the first frame
// outside the runtimes.
struct Walk {
  std::uintptr_t start;
  bool started = false;
  bool found = false;
  Owner owner = kOwnerRuntime;
  std::uintptr_t at = 0;  // the deciding frame
};

_Unwind_Reason_Code step(_Unwind_Context* ctx, void* arg) {
  Walk& w = *static_cast<Walk*>(arg);
  const std::uintptr_t ip = _Unwind_GetIP(ctx);
  if (!w.started) {
    if (ip != w.start) return _URC_NO_REASON;
    w.started = true;
  }
  Owner o;
  if (ownerOf(ip, o) && o != kOwnerRuntime) {
    w.owner = o;
    w.found = true;
    w.at = ip;
    return _URC_END_OF_STACK;
  }
  return _URC_NO_REASON;
}

Kind kindOf(Owner o, bool viaMalloc) {
  switch (o) {
    case kOwnerPlugin:
      return viaMalloc ? kPluginMalloc : kPluginNew;
    case kOwnerHost:
      return viaMalloc ? kNone : kHost;  // the tree's nodes take malloc
    case kOwnerThird:
      return viaMalloc ? kNone : kThirdParty;
    case kOwnerTool:
      return viaMalloc ? kNone : kTool;
    default:
      return viaMalloc ? kNone : kOther;
  }
}

// Whose is a block asked for by the code returning to `caller`, and the
// place (siteOf) of an outside one.
Kind classify(void* caller, bool viaMalloc, std::uint16_t& site) {
  site = 0;
  if (!g_on.load(std::memory_order_relaxed) || t_busy) return kNone;
  Owner o;
  const std::uintptr_t ip = reinterpret_cast<std::uintptr_t>(caller);
  if (!ownerOf(ip, o)) return viaMalloc ? kNone : kOther;
  Kind k;
  std::uintptr_t at = ip;
  if (o != kOwnerRuntime) {
    k = kindOf(o, viaMalloc);
  } else {
    t_busy = true;
    Walk w{ip};
    _Unwind_Backtrace(step, &w);
    t_busy = false;
    k = w.found ? kindOf(w.owner, viaMalloc) : kindOf(kOwnerRuntime, viaMalloc);
    if (w.found) at = w.at;
  }
  if (outside(k)) site = siteOf(at);
  return k;
}

// ---- operator new: a 16-byte header in front of every block ----

struct Header {
  std::uint32_t offset;  // from the block start to the object
  std::uint16_t kind;
  std::uint16_t site;
  std::uint64_t bytes;
};
static_assert(sizeof(Header) == 16, "header of 16 bytes");

void* rawAlloc(std::size_t bytes) {
#if ZFN_HEAP_MALLOC
  return __libc_malloc(bytes);
#else
  return std::malloc(bytes);
#endif
}
void* rawAlignedAlloc(std::size_t alignment, std::size_t bytes) {
#if ZFN_HEAP_MALLOC
  return __libc_memalign(alignment, bytes);
#else
  void* p = nullptr;
  return posix_memalign(&p, alignment, bytes) == 0 ? p : nullptr;
#endif
}
void rawFree(void* p) {
#if ZFN_HEAP_MALLOC
  __libc_free(p);
#else
  std::free(p);
#endif
}

void* newBlock(std::size_t bytes, std::size_t alignment, void* caller, bool nothrow) {
  if (alignment < 16) alignment = 16;
  const std::size_t offset = alignment;  // at least the header's 16 bytes
  for (;;) {
    void* raw = alignment == 16 ? rawAlloc(bytes + offset) : rawAlignedAlloc(alignment, bytes + offset);
    if (raw != nullptr) {
      char* p = static_cast<char*>(raw) + offset;
      Header* h = reinterpret_cast<Header*>(p) - 1;
      std::uint16_t site;
      const Kind k = classify(caller, false, site);
      *h = {static_cast<std::uint32_t>(offset), k, site, bytes};
      if (k != kNone) took(k, static_cast<std::int64_t>(bytes), site);
      return p;
    }
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) {
      if (nothrow) return nullptr;
      throw std::bad_alloc();
    }
    if (nothrow) {
      try {
        handler();
      } catch (...) {
        return nullptr;
      }
    } else {
      handler();
    }
  }
}

void deleteBlock(void* p) noexcept {
  if (p == nullptr) return;
  Header* h = static_cast<Header*>(p) - 1;
  if (h->kind != kNone) gave(static_cast<Kind>(h->kind), static_cast<std::int64_t>(h->bytes), h->site);
  rawFree(static_cast<char*>(p) - h->offset);
}

#if ZFN_HEAP_MALLOC
// ---- malloc from a plug-in's code: the counted blocks in a table ----

struct Slot {
  std::uintptr_t key;  // 0 empty, 1 removed
  std::uint64_t bytes : 48;
  std::uint64_t site : 16;
};
constexpr std::size_t kSlots = std::size_t(1) << 22;
Slot* g_slots = nullptr;
std::atomic<std::int64_t> g_counted{0};
std::atomic_flag g_slotLock = ATOMIC_FLAG_INIT;

struct SlotLock {
  SlotLock() {
    while (g_slotLock.test_and_set(std::memory_order_acquire)) {
    }
  }
  ~SlotLock() { g_slotLock.clear(std::memory_order_release); }
};

std::size_t slotOf(std::uintptr_t key) { return (key >> 4) * 0x9E3779B97F4A7C15ULL >> (64 - 22); }

void countMalloc(void* p, void* caller) {
  if (p == nullptr || g_slots == nullptr) return;
  std::uint16_t site;
  if (classify(caller, true, site) != kPluginMalloc) return;
  const std::uint64_t bytes = malloc_usable_size(p);
  const std::uintptr_t key = reinterpret_cast<std::uintptr_t>(p);
  {
    SlotLock lock;
    std::size_t i = slotOf(key), firstFree = kSlots;
    for (std::size_t probes = 0; probes < kSlots; ++probes, i = (i + 1) & (kSlots - 1)) {
      if (g_slots[i].key == key) return;  // counted already
      if (g_slots[i].key <= 1 && firstFree == kSlots) firstFree = i;
      if (g_slots[i].key == 0) break;
    }
    if (firstFree == kSlots) return;  // the table is full: not counted
    g_slots[firstFree] = {key, bytes, site};
  }
  g_counted.fetch_add(1, std::memory_order_relaxed);
  took(kPluginMalloc, static_cast<std::int64_t>(bytes), site);
}

void uncountMalloc(void* p) {
  if (p == nullptr || g_counted.load(std::memory_order_relaxed) == 0) return;
  const std::uintptr_t key = reinterpret_cast<std::uintptr_t>(p);
  std::uint64_t bytes = 0;
  std::uint16_t site = 0;
  {
    SlotLock lock;
    std::size_t i = slotOf(key);
    for (std::size_t probes = 0; probes < kSlots; ++probes, i = (i + 1) & (kSlots - 1)) {
      if (g_slots[i].key == 0) return;
      if (g_slots[i].key == key) {
        bytes = g_slots[i].bytes;
        site = static_cast<std::uint16_t>(g_slots[i].site);
        g_slots[i].key = 1;
        break;
      }
    }
  }
  if (bytes == 0) return;
  g_counted.fetch_sub(1, std::memory_order_relaxed);
  gave(kPluginMalloc, static_cast<std::int64_t>(bytes), site);
}
#endif

// The lines "#site PEAK OBJECT OFFSET" of the places with the highest peaks.
std::string siteLines() {
  std::string out;
  bool shown[kSites] = {};
  for (int n = 0; n < 25; ++n) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < kSites; ++i)
      if (!shown[i] && g_sites[i].ip.load() != 0 && (best == 0 || g_sites[i].peak.load() > g_sites[best].peak.load()))
        best = i;
    if (best == 0) break;
    shown[best] = true;
    const std::uintptr_t ip = g_sites[best].ip.load();
    Dl_info info{};
    const bool named = dladdr(reinterpret_cast<void*>(ip - 1), &info) != 0 && info.dli_fname != nullptr;
    char line[1024];
    std::snprintf(
        line, sizeof line, "#site\t%lld\t%s\t0x%llx\n", static_cast<long long>(g_sites[best].peak.load()),
        named ? info.dli_fname : "?",
        static_cast<unsigned long long>(named ? ip - 1 - reinterpret_cast<std::uintptr_t>(info.dli_fbase) : ip - 1));
    out += line;
  }
  return out;
}

void writeReport(const std::string& fn) {
  const std::string sites = g_sitesOn ? siteLines() : std::string();
  char line[512];
  auto peak = [](Kind k) { return static_cast<long long>(g_peak[k].load()); };
  const int n =
      std::snprintf(line, sizeof line, "%s\t%lld\t%lld\t%lld\t%lld\t%lld\t%lld\t%lld\t%lld\n", fn.c_str(),
                    static_cast<long long>(g_outsidePeak.load()), static_cast<long long>(g_outsideLive.load()),
                    peak(kPluginNew), peak(kPluginMalloc), peak(kThirdParty), peak(kHost), peak(kTool), peak(kOther));
  if (n <= 0) return;
  const char* path = std::getenv("ZFNCALL_HEAP_REPORT");
  const int fd = path && *path ? ::open(path, O_WRONLY | O_CREAT | O_APPEND, 0644) : 2;
  if (fd < 0) return;
  ssize_t written = ::write(fd, sites.data(), sites.size());
  written = ::write(fd, line, static_cast<std::size_t>(n < static_cast<int>(sizeof line) ? n : 0));
  (void)written;
  if (fd != 2) ::close(fd);
}

}  // namespace

namespace zfncall {

void callWindowOpens(const std::string&) {
  t_busy = true;
#if ZFN_HEAP_MALLOC
  if (g_slots == nullptr) {
    void* m = ::mmap(nullptr, kSlots * sizeof(Slot), PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (m != MAP_FAILED) g_slots = static_cast<Slot*>(m);
  }
#endif
  g_rangeCount.store(0, std::memory_order_relaxed);
  dl_iterate_phdr(addRanges, nullptr);
  for (int k = 0; k < kKinds; ++k) {
    g_live[k].store(0);
    g_peak[k].store(0);
  }
  g_outsideLive.store(0);
  g_outsidePeak.store(0);
  g_sitesOn = std::getenv("ZFNCALL_HEAP_SITES") != nullptr;
  for (Site& site : g_sites) {
    site.ip.store(0);
    site.live.store(0);
    site.peak.store(0);
  }
  t_busy = false;
  g_on.store(true);
}

void callWindowCloses(const std::string& fn) {
  g_on.store(false);
  t_busy = true;
  writeReport(fn);
  t_busy = false;
}

}  // namespace zfncall

// ---- the replaced global allocation functions ----

#define ZFN_CALLER __builtin_return_address(0)

void* operator new(std::size_t n) { return newBlock(n, 16, ZFN_CALLER, false); }
void* operator new[](std::size_t n) { return newBlock(n, 16, ZFN_CALLER, false); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return newBlock(n, 16, ZFN_CALLER, true); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return newBlock(n, 16, ZFN_CALLER, true); }
void* operator new(std::size_t n, std::align_val_t a) {
  return newBlock(n, static_cast<std::size_t>(a), ZFN_CALLER, false);
}
void* operator new[](std::size_t n, std::align_val_t a) {
  return newBlock(n, static_cast<std::size_t>(a), ZFN_CALLER, false);
}
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return newBlock(n, static_cast<std::size_t>(a), ZFN_CALLER, true);
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return newBlock(n, static_cast<std::size_t>(a), ZFN_CALLER, true);
}

void operator delete(void* p) noexcept { deleteBlock(p); }
void operator delete[](void* p) noexcept { deleteBlock(p); }
void operator delete(void* p, std::size_t) noexcept { deleteBlock(p); }
void operator delete[](void* p, std::size_t) noexcept { deleteBlock(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { deleteBlock(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { deleteBlock(p); }
void operator delete(void* p, std::align_val_t) noexcept { deleteBlock(p); }
void operator delete[](void* p, std::align_val_t) noexcept { deleteBlock(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { deleteBlock(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { deleteBlock(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { deleteBlock(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { deleteBlock(p); }

#if ZFN_HEAP_MALLOC
// ---- the C library's allocation functions, over glibc's own ----

// A block of the C library's, counted while a call runs (`caller`: the
// return address of the allocating function).
static void* countedBlock(void* p, void* caller) {
  if (g_on.load(std::memory_order_relaxed)) countMalloc(p, caller);
  return p;
}

extern "C" {

void* malloc(std::size_t n) { return countedBlock(__libc_malloc(n), ZFN_CALLER); }

void* calloc(std::size_t n, std::size_t size) { return countedBlock(__libc_calloc(n, size), ZFN_CALLER); }

void free(void* p) {
  uncountMalloc(p);
  __libc_free(p);
}

// glibc exports no realloc of its own under another name: a new block, the
// bytes copied, the old one freed.
void* realloc(void* p, std::size_t n) {
  if (p == nullptr) return countedBlock(__libc_malloc(n), ZFN_CALLER);
  if (n == 0) {
    uncountMalloc(p);
    __libc_free(p);
    return nullptr;
  }
  const std::size_t old = malloc_usable_size(p);
  if (n <= old && n >= old / 2) return p;
  void* q = __libc_malloc(n);
  if (q == nullptr) return nullptr;
  std::memcpy(q, p, old < n ? old : n);
  uncountMalloc(p);
  __libc_free(p);
  return countedBlock(q, ZFN_CALLER);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t n) {
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* p = __libc_memalign(alignment, n);
  if (p == nullptr) return ENOMEM;
  *out = countedBlock(p, ZFN_CALLER);
  return 0;
}

void* aligned_alloc(std::size_t alignment, std::size_t n) {
  return countedBlock(__libc_memalign(alignment, n), ZFN_CALLER);
}

void* memalign(std::size_t alignment, std::size_t n) { return countedBlock(__libc_memalign(alignment, n), ZFN_CALLER); }

}  // extern "C"
#endif

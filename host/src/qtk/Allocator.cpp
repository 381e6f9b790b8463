// The allocator tree: named nodes over malloc with atomic byte counters.
#include "qtk/allocator.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>

#include "../diag/JobAndAllocatorLog.h"
#include "qtk/exception.h"

namespace qtk {

namespace {

// Header directly in front of every block handed out by allocate().
struct BlockHeader {
  allocator* owner;
  std::size_t bytes;
  std::size_t offset;  // from the malloc'd address to the block
  std::size_t magic;
};
constexpr std::size_t kMagic = 0x716b74616c6c6f63ULL;

BlockHeader* header_of(const void* p) noexcept {
  return reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(p)) - sizeof(BlockHeader));
}

char* copy_name(const char* name) {
  const std::size_t n = name ? std::strlen(name) : 0;
  char* s = static_cast<char*>(std::malloc(n + 1));
  if (!s) throw std::bad_alloc();
  if (n) std::memcpy(s, name, n);
  s[n] = '\0';
  return s;
}

class RootAllocator final : public allocator {
public:
  RootAllocator() : allocator("GlobalAllocator", nullptr) { addReference(); }
};

class ChildAllocator final : public allocator {
public:
  ChildAllocator(const char* name, allocator* parent) : allocator(name, parent) {}
};

}  // namespace

struct AllocatorAccess {
  static void destroy(allocator* a) noexcept { delete a; }
};

// The allocator report's window (zfnhost/TestHooks.h): each node keeps the
// most bytes it held since the window began. A node made before the window
// starts its count when the window first sees it take memory, and joins the
// report's nodes used in the window then.
struct AllocatorWindow {
  static void made(allocator* a) noexcept {
    a->m_window.store(zfnhost::detail::g_allocatorWindow.load(std::memory_order_relaxed), std::memory_order_relaxed);
  }
  static void took(allocator* a, std::uint64_t window, std::int64_t now) noexcept {
    if (a->m_window.load(std::memory_order_acquire) != window) {
      static std::mutex first;
      std::lock_guard<std::mutex> lock(first);
      if (a->m_window.load(std::memory_order_relaxed) != window) {
        a->m_windowPeak.store(now, std::memory_order_relaxed);
        a->m_window.store(window, std::memory_order_release);
        zfnhost::detail::allocatorFirstUsed(a);
        return;
      }
    }
    std::int64_t peak = a->m_windowPeak.load(std::memory_order_relaxed);
    while (now > peak && !a->m_windowPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
  }
};

allocator& allocator::global_allocator() noexcept {
  // Never destroyed: blocks and children may outlive static destruction.
  static RootAllocator* root = new RootAllocator();
  return *root;
}

allocator& allocator::adaptor_allocator() noexcept { return global_allocator(); }

allocator::allocator(const char* name, allocator* parent) : m_name(copy_name(name)), m_parent(parent) {
  if (m_parent) {
    m_parent->addReference();
    m_parent->m_childrenCreated.fetch_add(1, std::memory_order_relaxed);
    m_parent->m_childrenAlive.fetch_add(1, std::memory_order_relaxed);
  }
}

allocator::~allocator() {
  zfnhost::detail::allocatorEnds(this);
  if (m_parent) {
    m_parent->m_childrenAlive.fetch_sub(1, std::memory_order_relaxed);
    m_parent->release();
  }
  std::free(m_name);
}

refcounted_handle<allocator> allocator::create_child(const char* name, int& options, int flags) {
  (void)options;
  (void)flags;
  allocator* child;
  try {
    child = new ChildAllocator(name, this);
  } catch (const std::bad_alloc&) {
    tThrow(bad_alloc(__FILE__, __LINE__, sizeof(ChildAllocator), m_name));
  }
  if (zfnhost::detail::g_allocatorLogOn.load(std::memory_order_relaxed)) {
    AllocatorWindow::made(child);
    zfnhost::detail::recordAllocator(child);
  }
  return refcounted_handle<allocator>(child);
}

void allocator::account(std::int64_t delta) noexcept {
  const std::uint64_t window = delta > 0 && zfnhost::detail::g_allocatorLogOn.load(std::memory_order_relaxed)
                                   ? zfnhost::detail::g_allocatorWindow.load(std::memory_order_relaxed)
                                   : 0;
  for (allocator* a = this; a; a = a->m_parent) {
    const std::int64_t now = a->m_bytes.fetch_add(delta, std::memory_order_relaxed) + delta;
    if (delta > 0) {
      std::int64_t peak = a->m_peak.load(std::memory_order_relaxed);
      while (now > peak && !a->m_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
      }
      if (window) AllocatorWindow::took(a, window, now);
    }
  }
}

void* allocator::allocate(std::size_t bytes, std::size_t alignment) {
  if (alignment < 16) alignment = 16;
  if (alignment & (alignment - 1)) tThrow(bad_alloc(__FILE__, __LINE__, bytes, m_name));
  // A block counts for this node and every node above it, so it must fit
  // every limit on the way up (the root's is the host's memory limit).
  for (const allocator* a = this; a; a = a->m_parent) {
    const std::uint64_t limit = a->m_limit.load(std::memory_order_relaxed);
    if (limit && static_cast<std::uint64_t>(a->m_bytes.load(std::memory_order_relaxed)) + bytes > limit)
      tThrow(bad_alloc(__FILE__, __LINE__, bytes, m_name));
  }
  // Room for the header in front, rounded up to the alignment.
  const std::size_t offset = (sizeof(BlockHeader) + alignment - 1) / alignment * alignment;
  if (bytes > static_cast<std::size_t>(-1) - offset - alignment) tThrow(bad_alloc(__FILE__, __LINE__, bytes, m_name));
  void* raw = nullptr;
  if (alignment <= 16) {
    raw = std::malloc(offset + bytes);
  } else if (posix_memalign(&raw, alignment, offset + bytes) != 0) {
    raw = nullptr;
  }
  if (!raw) tThrow(bad_alloc(__FILE__, __LINE__, bytes, m_name));
  char* block = static_cast<char*>(raw) + offset;
  BlockHeader* h = header_of(block);
  h->owner = this;
  h->bytes = bytes;
  h->offset = offset;
  h->magic = kMagic;
  addReference();
  m_blocks.fetch_add(1, std::memory_order_relaxed);
  account(static_cast<std::int64_t>(bytes));
  return block;
}

void allocator::deallocate(void* p) noexcept {
  if (!p) return;
  BlockHeader* h = header_of(p);
  allocator* owner = h->owner;
  const std::size_t bytes = h->bytes;
  char* raw = static_cast<char*>(p) - h->offset;
  h->magic = 0;
  std::free(raw);
  owner->m_blocks.fetch_sub(1, std::memory_order_relaxed);
  owner->account(-static_cast<std::int64_t>(bytes));
  owner->release();
}

allocator* allocator::owner_of(const void* p) noexcept {
  if (!p) return nullptr;
  const BlockHeader* h = header_of(p);
  return h->magic == kMagic ? h->owner : nullptr;
}

std::size_t allocator::block_size(const void* p) noexcept { return p ? header_of(p)->bytes : 0; }

void allocator::addReference() noexcept { m_refs.fetch_add(1, std::memory_order_relaxed); }

void allocator::release() noexcept {
  if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1) AllocatorAccess::destroy(this);
}

const char* allocator::name() const noexcept { return m_name; }
allocator* allocator::parent() const noexcept { return m_parent; }
std::uint64_t allocator::bytes_in_use() const noexcept {
  return static_cast<std::uint64_t>(m_bytes.load(std::memory_order_relaxed));
}
std::uint64_t allocator::peak_bytes() const noexcept {
  return static_cast<std::uint64_t>(m_peak.load(std::memory_order_relaxed));
}
std::uint64_t allocator::window_peak_bytes() const noexcept {
  return static_cast<std::uint64_t>(m_windowPeak.load(std::memory_order_relaxed));
}
std::uint64_t allocator::live_blocks() const noexcept {
  return static_cast<std::uint64_t>(m_blocks.load(std::memory_order_relaxed));
}
std::uint64_t allocator::children_created() const noexcept {
  return static_cast<std::uint64_t>(m_childrenCreated.load(std::memory_order_relaxed));
}
std::uint64_t allocator::children_alive() const noexcept {
  return static_cast<std::uint64_t>(m_childrenAlive.load(std::memory_order_relaxed));
}
void allocator::set_limit(std::uint64_t bytes) noexcept { m_limit.store(bytes, std::memory_order_relaxed); }

std::uint64_t allocator::limit() const noexcept { return m_limit.load(std::memory_order_relaxed); }

namespace {

// The number at the start of a file (a control group's setting); false for a
// missing file or "max".
bool read_number_file(const char* path, std::uint64_t& value) {
  std::FILE* f = std::fopen(path, "r");
  if (f == nullptr) return false;
  unsigned long long v = 0;
  const bool ok = std::fscanf(f, "%llu", &v) == 1;
  std::fclose(f);
  if (ok) value = v;
  return ok;
}

// The "MemAvailable:" line of /proc/meminfo, in bytes.
bool read_mem_available(std::uint64_t& value) {
  std::FILE* f = std::fopen("/proc/meminfo", "r");
  if (f == nullptr) return false;
  char line[256];
  bool found = false;
  while (!found && std::fgets(line, sizeof line, f) != nullptr) {
    unsigned long long kib = 0;
    if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1) {
      value = static_cast<std::uint64_t>(kib) * 1024;
      found = true;
    }
  }
  std::fclose(f);
  return found;
}

std::uint64_t minus(std::uint64_t a, std::uint64_t b) noexcept { return a > b ? a - b : 0; }

std::uint64_t page_size() noexcept {
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  return pageSize > 0 ? static_cast<std::uint64_t>(pageSize) : 4096;
}

// The process's address space and resident set, in pages (/proc/self/statm).
bool read_statm(std::uint64_t& sizePages, std::uint64_t& residentPages) {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return false;
  unsigned long long size = 0, resident = 0;
  const bool ok = std::fscanf(f, "%llu %llu", &size, &resident) == 2;
  std::fclose(f);
  if (ok) {
    sizePages = size;
    residentPages = resident;
  }
  return ok;
}

}  // namespace

static std::uint64_t read_machine_memory_available() noexcept;

// A reading of the kernel's files shared by the calls of the last
// millisecond: calls that ask for their memory in quick succession (a
// per-group call asks for every group) read the files once.
class RecentReading {
public:
  template <class Read>
  std::uint64_t get(Read&& read) noexcept {
    constexpr std::int64_t kFreshNs = 1000000;
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    const std::int64_t at = m_readAt.load(std::memory_order_acquire);
    if (at != kNever && now - at >= 0 && now - at < kFreshNs) return m_value.load(std::memory_order_relaxed);
    const std::uint64_t value = read();
    m_value.store(value, std::memory_order_relaxed);
    m_readAt.store(now, std::memory_order_release);
    return value;
  }

private:
  static constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::min();
  std::atomic<std::int64_t> m_readAt{kNever};
  std::atomic<std::uint64_t> m_value{0};
};

// The process's resident set in pages, as lately read.
static std::uint64_t recent_resident_pages() noexcept {
  static RecentReading reading;
  return reading.get([] {
    std::uint64_t sizePages = 0, residentPages = 0;
    return read_statm(sizePages, residentPages) ? residentPages : std::uint64_t{0};
  });
}

// The process's address space in pages, as lately read.
static std::uint64_t recent_space_pages() noexcept {
  static RecentReading reading;
  return reading.get([] {
    std::uint64_t sizePages = 0, residentPages = 0;
    return read_statm(sizePages, residentPages) ? sizePages : std::uint64_t{0};
  });
}

// What the machine and the process's control group can still give, as
// lately read.
static std::uint64_t machine_memory_available() noexcept {
  static RecentReading reading;
  return reading.get(read_machine_memory_available);
}

static std::uint64_t read_machine_memory_available() noexcept {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  std::uint64_t limit =
      pages > 0 ? static_cast<std::uint64_t>(pages) * page_size() : std::numeric_limits<std::uint64_t>::max();
  // what the machine can still give (other processes and this one hold the rest)
  std::uint64_t value = 0;
  if (read_mem_available(value)) limit = std::min(limit, value);
  // the process's control group: its limit less what the group holds
  std::uint64_t groupLimit = 0, groupUsage = 0;
  if (read_number_file("/sys/fs/cgroup/memory.max", groupLimit) &&
      read_number_file("/sys/fs/cgroup/memory.current", groupUsage))
    limit = std::min(limit, minus(groupLimit, groupUsage));
  return limit;
}

std::uint64_t process_memory_available() noexcept {
  const std::uint64_t page = page_size();
  std::uint64_t limit = machine_memory_available();
  // an address-space limit, less the address space the process has taken
  struct rlimit space {};
  if (::getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY)
    limit = std::min<std::uint64_t>(limit, minus(space.rlim_cur, recent_space_pages() * page));
  return limit;
}

std::uint64_t allocator::memory_available() const noexcept {
  std::uint64_t available = process_memory_available();
  for (const allocator* node = this; node != nullptr; node = node->parent()) {
    const std::uint64_t limit = node->limit();
    if (limit == 0) continue;
    // the root's limit is the host's: it holds for every call of the process
    std::uint64_t used = node->bytes_in_use();
    if (node->parent() == nullptr) used = std::max(used, recent_resident_pages() * page_size());
    available = std::min(available, minus(limit, used));
  }
  return available;
}

std::uint64_t process_resident_bytes() noexcept {
  std::uint64_t sizePages = 0, residentPages = 0;
  return read_statm(sizePages, residentPages) ? residentPages * page_size() : 0;
}

// ---- allocated_refcounted ----

void allocated_refcounted::release() const noexcept {
  if (m_refcount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    allocator* a = m_allocator;
    allocated_refcounted* self = const_cast<allocated_refcounted*>(this);
    // The most-derived object starts at the address dynamic_cast<void*> gives.
    void* mem = dynamic_cast<void*>(self);
    self->~allocated_refcounted();
    a->deallocate(mem);
  }
}

allocated_refcounted::~allocated_refcounted() = default;

void allocated_refcounted::addReference() const noexcept { m_refcount.fetch_add(1, std::memory_order_relaxed); }

void allocated_refcounted::addReferences(int n) const noexcept { m_refcount.fetch_add(n, std::memory_order_relaxed); }

}  // namespace qtk

// The layer's memory shell: raw allocation through the registered functions or
// the standard library. Every block carries a header naming the functions that
// allocated it, so a block is always released by its own allocator, also when
// the registration changes between allocation and release.
#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "scip_compat/scip_compat_memory.h"

namespace {

struct Functions {
  SCIP_MEMALLOCFUNC alloc;
  SCIP_MEMDEALLOCFUNC dealloc;
  SCIP_MEMREALLOCFUNC realloc;
};

// Registered sets live for the process (a handful at most: every
// registration of the same three functions reuses its set).
constexpr int kMaxSets = 16;
Functions g_sets[kMaxSets];
std::atomic<int> g_nSets{0};
std::atomic<const Functions*> g_current{nullptr};
std::atomic_flag g_setsLock = ATOMIC_FLAG_INIT;

// Header before every block: the set that allocated it (null: the standard
// library), padded to 16 bytes. The area is aligned as the block is (the
// engine's functions give 8-byte alignment; the layer's objects need no more).
struct Header {
  const Functions* set;
  void* unused;
};
constexpr std::size_t kHeader = sizeof(Header);

void* allocWith(const Functions* f, std::size_t n) {
  void* block = f ? f->alloc(n + kHeader) : std::malloc(n + kHeader);
  if (!block) return nullptr;
  static_cast<Header*>(block)->set = f;
  return static_cast<char*>(block) + kHeader;
}
Header* headerOf(void* p) { return reinterpret_cast<Header*>(static_cast<char*>(p) - kHeader); }
void freeBlock(void* p) {
  Header* h = headerOf(p);
  if (h->set)
    h->set->dealloc(h);
  else
    std::free(h);
}

std::atomic<SCIP_ERRORPRINTINGFUNC> g_errorPrinter{nullptr};
std::atomic<void*> g_errorData{nullptr};

void errorText(const char* file, int line, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
void errorText(const char* file, int line, const char* fmt, ...) {
  char text[512];
  int k = std::snprintf(text, sizeof text, "[%s:%d] ERROR: ", file ? file : "?", line);
  if (k < 0) k = 0;
  if (std::size_t(k) >= sizeof text) k = int(sizeof text) - 1;
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text + k, sizeof text - std::size_t(k), fmt, ap);
  va_end(ap);
  if (SCIP_ERRORPRINTINGFUNC f = g_errorPrinter.load()) f(g_errorData.load(), stderr, text);
}

}  // namespace

namespace scip_compat {
void* rawAlloc(std::size_t size) {
  void* p = BMSallocMemory_call(size, __FILE__, __LINE__);
  if (!p) throw std::bad_alloc();
  return p;
}
void rawFree(void* p) { BMSfreeMemoryNull_call(&p, __FILE__, __LINE__); }
}  // namespace scip_compat

extern "C" {

void SCIPSetMemoryCallbacks(SCIP_MEMALLOCFUNC alloc, SCIP_MEMDEALLOCFUNC dealloc, SCIP_MEMREALLOCFUNC realloc) {
  if (!alloc || !dealloc || !realloc) {  // an incomplete set means the standard library
    g_current.store(nullptr);
    return;
  }
  while (g_setsLock.test_and_set(std::memory_order_acquire)) {
  }
  const Functions* found = nullptr;
  const int n = g_nSets.load();
  for (int i = 0; i < n && !found; ++i)
    if (g_sets[i].alloc == alloc && g_sets[i].dealloc == dealloc && g_sets[i].realloc == realloc) found = &g_sets[i];
  if (!found && n < kMaxSets) {
    g_sets[n] = Functions{alloc, dealloc, realloc};
    g_nSets.store(n + 1);
    found = &g_sets[n];
  }
  g_setsLock.clear(std::memory_order_release);
  if (found) g_current.store(found);
}

void SCIPmessageSetErrorPrinting(SCIP_ERRORPRINTINGFUNC errorPrinting, void* data) {
  g_errorData.store(data);
  g_errorPrinter.store(errorPrinting);
}

void SCIPmessagePrintError(const char* formatstr, ...) {
  char text[1024];
  va_list ap;
  va_start(ap, formatstr);
  std::vsnprintf(text, sizeof text, formatstr, ap);
  va_end(ap);
  if (SCIP_ERRORPRINTINGFUNC f = g_errorPrinter.load()) f(g_errorData.load(), stderr, text);
}

void* BMSallocMemory_call(size_t size, const char* filename, int line) {
  const size_t n = size == 0 ? 1 : size;
  void* p = allocWith(g_current.load(), n);
  if (!p) errorText(filename, line, "Insufficient memory for allocation of %llu bytes.\n", (unsigned long long)n);
  return p;
}

void* BMSallocMemoryArray_call(size_t num, size_t typesize, const char* filename, int line) {
  size_t n = 0;
  if (__builtin_mul_overflow(num, typesize, &n)) {
    errorText(filename, line, "Insufficient memory for allocation of %llu x %llu bytes.\n", (unsigned long long)num,
              (unsigned long long)typesize);
    return nullptr;
  }
  return BMSallocMemory_call(n, filename, line);
}

void* BMSallocClearMemory_call(size_t num, size_t typesize, const char* filename, int line) {
  const size_t n = (num == 0 ? 1 : num) * (typesize == 0 ? 1 : typesize);
  void* p = allocWith(g_current.load(), n);
  if (!p) {
    errorText(filename, line, "Insufficient memory for allocation of %llu bytes.\n", (unsigned long long)n);
    return nullptr;
  }
  std::memset(p, 0, n);
  return p;
}

void* BMSreallocMemory_call(void* ptr, size_t size, const char* filename, int line) {
  const size_t n = size == 0 ? 1 : size;
  if (!ptr) return BMSallocMemory_call(n, filename, line);
  Header* h = headerOf(ptr);
  const Functions* f = h->set;
  void* block = f ? f->realloc(h, n + kHeader) : std::realloc(h, n + kHeader);
  if (!block) {
    errorText(filename, line, "Insufficient memory for reallocation of %llu bytes.\n", (unsigned long long)n);
    return nullptr;
  }
  static_cast<Header*>(block)->set = f;
  return static_cast<char*>(block) + kHeader;
}

void* BMSreallocMemoryArray_call(void* ptr, size_t num, size_t typesize, const char* filename, int line) {
  size_t n = 0;
  if (__builtin_mul_overflow(num, typesize, &n)) {
    errorText(filename, line, "Insufficient memory for reallocation of %llu x %llu bytes.\n", (unsigned long long)num,
              (unsigned long long)typesize);
    return nullptr;
  }
  return BMSreallocMemory_call(ptr, n, filename, line);
}

void BMSfreeMemory_call(void** ptr, const char* filename, int line) {
  if (!ptr || !*ptr) {
    errorText(filename, line, "Tried to free null pointer.\n");
    return;
  }
  freeBlock(*ptr);
  *ptr = nullptr;
}

void BMSfreeMemoryNull_call(void** ptr, const char*, int) {
  if (!ptr || !*ptr) return;
  freeBlock(*ptr);
  *ptr = nullptr;
}
}

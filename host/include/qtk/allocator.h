// The host's allocator tree: a root (global_allocator) with named children,
// counted handles, the reference-counted object base, the counted smart
// pointer and arrays with a 16-byte header.
//
// Host choices: every node allocates from malloc; each block carries a small
// header naming its owning node, so deallocate(p) works on any node; every
// node keeps atomic byte counters (current and peak, including its children)
// for tests; a live block holds a reference on its node, so a child whose last
// handle goes away ends when its last block is freed. adaptor_allocator() is
// the root itself.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "zfnhost/Export.h"

namespace qtk {

class allocator;

// Counted handle of an object with addReference()/release(); copying adds a
// reference, destruction drops one. A default handle is empty.
template <class T>
class refcounted_handle {
public:
  refcounted_handle() noexcept = default;
  // Takes a new reference on p (if not null).
  explicit refcounted_handle(T* p) noexcept : m_ptr(p) {
    if (m_ptr) m_ptr->addReference();
  }
  refcounted_handle(const refcounted_handle& o) noexcept : refcounted_handle(o.m_ptr) {}
  refcounted_handle(refcounted_handle&& o) noexcept : m_ptr(o.m_ptr) { o.m_ptr = nullptr; }
  refcounted_handle& operator=(const refcounted_handle& o) noexcept {
    refcounted_handle tmp(o);
    swap(tmp);
    return *this;
  }
  refcounted_handle& operator=(refcounted_handle&& o) noexcept {
    refcounted_handle tmp(std::move(o));
    swap(tmp);
    return *this;
  }
  ~refcounted_handle() { reset(); }

  // Takes over a reference the caller already owns (no addReference).
  static refcounted_handle adopt(T* p) noexcept {
    refcounted_handle h;
    h.m_ptr = p;
    return h;
  }
  void reset() noexcept {
    if (m_ptr) {
      T* p = m_ptr;
      m_ptr = nullptr;
      p->release();
    }
  }
  void swap(refcounted_handle& o) noexcept { std::swap(m_ptr, o.m_ptr); }
  T* get() const noexcept { return m_ptr; }
  T& operator*() const noexcept { return *m_ptr; }
  T* operator->() const noexcept { return m_ptr; }
  explicit operator bool() const noexcept { return m_ptr != nullptr; }

private:
  T* m_ptr = nullptr;
};

// A named node of the allocator tree. Thread-safe.
class ZFNHOST_API allocator {
public:
  // The root of the tree; lives for the whole process.
  static allocator& global_allocator() noexcept;
  // Default allocator for texts that outlive a call (the root).
  static allocator& adaptor_allocator() noexcept;

  virtual ~allocator();

  // Creates a named child of this node. The option word and the flag value
  // are accepted and ignored (callers pass 0 and 3). The returned handle owns
  // the child's one reference; the child holds a reference on this node.
  virtual refcounted_handle<allocator> create_child(const char* name, int& options, int flags = 3);

  // Memory of `bytes` bytes aligned to `alignment` (a power of two; 0 means
  // the default of 16). Raises qtk::bad_alloc on exhaustion or when the
  // limit of this node or one above it (set_limit) would be exceeded.
  virtual void* allocate(std::size_t bytes, std::size_t alignment = 16);
  // Frees a block of any node (the block names its owner); null is ignored.
  virtual void deallocate(void* p) noexcept;

  // The node that owns a block returned by allocate.
  static allocator* owner_of(const void* p) noexcept;
  // Size requested for a block returned by allocate.
  static std::size_t block_size(const void* p) noexcept;

  void addReference() noexcept;
  void release() noexcept;

  const char* name() const noexcept;
  allocator* parent() const noexcept;
  // Bytes currently allocated from this node and its children, the highest
  // value seen, and the number of live blocks.
  std::uint64_t bytes_in_use() const noexcept;
  std::uint64_t peak_bytes() const noexcept;
  std::uint64_t live_blocks() const noexcept;
  // While the host's allocator report is on: the most bytes this node held
  // since the report's window began (its children's included).
  std::uint64_t window_peak_bytes() const noexcept;
  // Number of children created from this node so far, and those alive.
  std::uint64_t children_created() const noexcept;
  std::uint64_t children_alive() const noexcept;
  // Test aid: refuse allocations that would take this node's bytes_in_use
  // above `bytes` (0 = no limit).
  void set_limit(std::uint64_t bytes) noexcept;
  // The limit set_limit gave this node (0 = none).
  std::uint64_t limit() const noexcept;
  // The most memory a caller of this node may still take: what the process
  // can take (process_memory_available) and, for every node from this one up
  // with a limit, that limit less the node's bytes in use. The root's limit
  // is the host's memory limit (zfncall --memory-limit): shared by every call
  // of the process, it is taken less the process's resident memory when that
  // is more than the root's bytes in use.
  std::uint64_t memory_available() const noexcept;

  allocator(const allocator&) = delete;
  allocator& operator=(const allocator&) = delete;

protected:
  allocator(const char* name, allocator* parent);

private:
  void account(std::int64_t delta) noexcept;
  friend struct AllocatorAccess;
  char* m_name;
  allocator* m_parent;
  std::atomic<std::int32_t> m_refs{0};
  std::atomic<std::int64_t> m_bytes{0};
  std::atomic<std::int64_t> m_peak{0};
  std::atomic<std::int64_t> m_blocks{0};
  std::atomic<std::int64_t> m_childrenCreated{0};
  std::atomic<std::int64_t> m_childrenAlive{0};
  std::atomic<std::uint64_t> m_limit{0};
  // While the allocator report is on: the report window this node was last
  // seen in, and the most bytes it held in that window.
  std::atomic<std::uint64_t> m_window{0};
  std::atomic<std::int64_t> m_windowPeak{0};
  friend struct AllocatorWindow;
};

// Standard-library allocator over a qtk::allocator node (the adaptor
// allocator by default). Implicitly made from an allocator or its handle.
template <class T>
class stl_allocator {
public:
  using value_type = T;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;

  stl_allocator() noexcept : m_alloc(&allocator::adaptor_allocator()) {}
  stl_allocator(allocator& a) noexcept : m_alloc(&a) {}                                // NOLINT: implicit on purpose
  stl_allocator(const refcounted_handle<allocator>& h) noexcept : m_alloc(h.get()) {}  // NOLINT
  template <class U>
  stl_allocator(const stl_allocator<U>& o) noexcept : m_alloc(&o.get_allocator()) {}

  T* allocate(std::size_t n) {
    return static_cast<T*>(m_alloc->allocate(n * sizeof(T), alignof(T) < 16 ? 16 : alignof(T)));
  }
  void deallocate(T* p, std::size_t) noexcept { m_alloc->deallocate(p); }
  allocator& get_allocator() const noexcept { return *m_alloc; }

  template <class U>
  bool operator==(const stl_allocator<U>& o) const noexcept {
    return m_alloc == &o.get_allocator();
  }

private:
  allocator* m_alloc;
};

// The memory the process can still take: what the machine has available
// (MemAvailable), at most its control group's limit less what the group holds
// and its address-space limit less the address space it has taken.
ZFNHOST_API std::uint64_t process_memory_available() noexcept;
// The process's resident memory in bytes (0 when it cannot be read).
ZFNHOST_API std::uint64_t process_resident_bytes() noexcept;

// Base of reference-counted objects allocated from a qtk::allocator. The
// count starts at 0 (a handle adds the first reference); release() at zero
// destroys the object and returns its memory to the owning allocator, so the
// object must have been placed in memory of that allocator (see
// qtk::create_refcounted). Copies get a fresh count and the same allocator.
class ZFNHOST_API allocated_refcounted {
public:
  virtual void release() const noexcept;
  virtual ~allocated_refcounted();
  virtual void addReference() const noexcept;
  virtual void addReferences(int n) const noexcept;

  allocator& get_allocator() const noexcept { return *m_allocator; }
  std::int32_t reference_count() const noexcept { return m_refcount.load(std::memory_order_acquire); }

protected:
  explicit allocated_refcounted(allocator& a) noexcept : m_allocator(&a) {}
  allocated_refcounted(const allocated_refcounted& o) noexcept : m_allocator(o.m_allocator) {}
  allocated_refcounted& operator=(const allocated_refcounted&) noexcept { return *this; }

private:
  mutable std::atomic<std::int32_t> m_refcount{0};
  allocator* m_allocator;
};

// Builds a T (constructor arguments: the allocator, then args) in memory of
// `a`; for classes derived from allocated_refcounted.
template <class T, class... Args>
T* create_refcounted(allocator& a, Args&&... args) {
  void* mem = a.allocate(sizeof(T), alignof(T) < 16 ? 16 : alignof(T));
  try {
    return ::new (mem) T(a, std::forward<Args>(args)...);
  } catch (...) {
    a.deallocate(mem);
    throw;
  }
}

// ---- counted smart pointer ------------------------------------------------

namespace impl {
// Header in front of an object held by qtk::smart_ptr.
struct smart_ptr_header {
  std::atomic<std::int64_t> count;
  allocator* owner;
  void (*destroy)(void* object) noexcept;
  void* object;
};
}  // namespace impl

// Counted pointer whose count and allocator sit in a header in front of the
// object; the count is atomic. Converts from smart_ptr<Derived>.
template <class T>
class smart_ptr {
public:
  smart_ptr() noexcept = default;
  smart_ptr(std::nullptr_t) noexcept {}
  smart_ptr(const smart_ptr& o) noexcept : m_hdr(o.m_hdr), m_ptr(o.m_ptr) { add(); }
  smart_ptr(smart_ptr&& o) noexcept : m_hdr(o.m_hdr), m_ptr(o.m_ptr) {
    o.m_hdr = nullptr;
    o.m_ptr = nullptr;
  }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  smart_ptr(const smart_ptr<U>& o) noexcept : m_hdr(o.header()), m_ptr(o.get()) {
    add();
  }
  smart_ptr& operator=(smart_ptr o) noexcept {
    swap(o);
    return *this;
  }
  ~smart_ptr() { reset(); }

  // Builds a T from args in memory of `a`, with a header in front.
  template <class... Args>
  static smart_ptr make(allocator& a, Args&&... args) {
    constexpr std::size_t align = alignof(T) < 16 ? 16 : alignof(T);
    constexpr std::size_t off = (sizeof(impl::smart_ptr_header) + align - 1) / align * align;
    char* mem = static_cast<char*>(a.allocate(off + sizeof(T), align));
    T* obj;
    try {
      obj = ::new (mem + off) T(std::forward<Args>(args)...);
    } catch (...) {
      a.deallocate(mem);
      throw;
    }
    auto* h = ::new (mem + off - sizeof(impl::smart_ptr_header)) impl::smart_ptr_header;
    h->count.store(1, std::memory_order_relaxed);
    h->owner = &a;
    h->object = obj;
    h->destroy = [](void* o) noexcept {
      T* t = static_cast<T*>(o);
      t->~T();
      allocator::global_allocator().deallocate(reinterpret_cast<char*>(t) - off);
    };
    smart_ptr p;
    p.m_hdr = h;
    p.m_ptr = obj;
    return p;
  }

  void reset() noexcept {
    if (m_hdr && m_hdr->count.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      impl::smart_ptr_header* h = m_hdr;
      h->destroy(h->object);
    }
    m_hdr = nullptr;
    m_ptr = nullptr;
  }
  void swap(smart_ptr& o) noexcept {
    std::swap(m_hdr, o.m_hdr);
    std::swap(m_ptr, o.m_ptr);
  }
  T* get() const noexcept { return m_ptr; }
  T& operator*() const noexcept { return *m_ptr; }
  T* operator->() const noexcept { return m_ptr; }
  explicit operator bool() const noexcept { return m_ptr != nullptr; }
  std::int64_t use_count() const noexcept { return m_hdr ? m_hdr->count.load() : 0; }
  allocator* get_allocator() const noexcept { return m_hdr ? m_hdr->owner : nullptr; }
  impl::smart_ptr_header* header() const noexcept { return m_hdr; }

  // Same object viewed as U (static or checked dynamic cast); empty on failure.
  template <class U>
  smart_ptr<U> static_pointer_cast() const noexcept {
    return smart_ptr<U>(m_hdr, static_cast<U*>(m_ptr));
  }
  template <class U>
  smart_ptr<U> dynamic_pointer_cast() const noexcept {
    U* u = dynamic_cast<U*>(m_ptr);
    return u ? smart_ptr<U>(m_hdr, u) : smart_ptr<U>();
  }

  smart_ptr(impl::smart_ptr_header* h, T* p) noexcept : m_hdr(h), m_ptr(p) { add(); }

private:
  void add() noexcept {
    if (m_hdr) m_hdr->count.fetch_add(1, std::memory_order_relaxed);
  }
  impl::smart_ptr_header* m_hdr = nullptr;
  T* m_ptr = nullptr;
};

template <class T, class U>
bool operator==(const smart_ptr<T>& a, const smart_ptr<U>& b) noexcept {
  return a.get() == b.get();
}
template <class T>
bool operator==(const smart_ptr<T>& a, std::nullptr_t) noexcept {
  return a.get() == nullptr;
}

template <class T, class... Args>
smart_ptr<T> make_smart(allocator& a, Args&&... args) {
  return smart_ptr<T>::make(a, std::forward<Args>(args)...);
}

// ---- arrays with a header ----------------------------------------------

// The 16 bytes directly in front of the first element of an array made by
// construct_array: the owning allocator and the element count.
struct array_header {
  allocator* owner;
  std::size_t count;
};
static_assert(sizeof(array_header) == 16, "array header is 16 bytes");

namespace impl {
template <class T>
constexpr std::size_t array_offset() {
  return alignof(T) > 16 ? alignof(T) : 16;
}
}  // namespace impl

// Builds n elements, each constructed from args (copied), in memory of `a`.
template <class T, class... Args>
T* construct_array(allocator& a, std::size_t n, const Args&... args) {
  constexpr std::size_t off = impl::array_offset<T>();
  char* mem = static_cast<char*>(a.allocate(off + n * sizeof(T), off));
  T* first = reinterpret_cast<T*>(mem + off);
  std::size_t i = 0;
  try {
    for (; i < n; ++i) ::new (first + i) T(args...);
  } catch (...) {
    while (i > 0) first[--i].~T();
    a.deallocate(mem);
    throw;
  }
  auto* h = reinterpret_cast<array_header*>(mem + off - sizeof(array_header));
  h->owner = &a;
  h->count = n;
  return first;
}

inline const array_header& get_array_header(const void* first) noexcept {
  return *reinterpret_cast<const array_header*>(static_cast<const char*>(first) - sizeof(array_header));
}

template <class T>
std::size_t array_size(const T* first) noexcept {
  return get_array_header(first).count;
}

// Destroys the elements (last first) and frees the array through its owner.
template <class T>
void destroy_array(T* first) noexcept {
  if (!first) return;
  const array_header& h = get_array_header(first);
  for (std::size_t i = h.count; i > 0; --i) first[i - 1].~T();
  h.owner->deallocate(reinterpret_cast<char*>(first) - impl::array_offset<T>());
}

}  // namespace qtk

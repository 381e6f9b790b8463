// Growable reference-counted arrays and sorted cut-point lists.
//
// SimpleVectorMem<T> holds the per-row codes or native values of a coded
// column; holders share it through qtk::smartptr_handle, so an algorithm can
// keep the codes of a column after the coder is gone.
//
// SimpleIntervals<double> maps a number to the region that holds it: with cut
// points t(0) <= ... <= t(n-1), region 0 is (-inf, t(0)), region i is
// [t(i-1), t(i)), region n is [t(n-1), +inf) and also takes NaN.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

#include <qtk/allocator.h>
#include <qtk/containers.h>
#include <qtk/smartptr_handle.h>

namespace ZFN_KIB {

// Builds a T in memory of `a`; kibDeleteIn destroys it and returns the memory.
template <class T, class... Args>
T* kibNewIn(qtk::allocator& a, Args&&... args) {
  void* mem = a.allocate(sizeof(T), alignof(T) < 16 ? 16 : alignof(T));
  try {
    return ::new (mem) T(std::forward<Args>(args)...);
  } catch (...) {
    a.deallocate(mem);
    throw;
  }
}
template <class T>
void kibDeleteIn(qtk::allocator& a, T* p) noexcept {
  if (!p) return;
  p->~T();
  a.deallocate(p);
}

// The deleter of a std::unique_ptr to an object made with kibNewIn, through
// a pointer to it or to a base with a virtual destructor: it ends the object
// and gives its block back to the node that owns it.
struct KibInDelete {
  template <class T>
  void operator()(T* p) const noexcept {
    if (!p) return;
    void* block = p;
    if constexpr (std::is_polymorphic_v<T>) block = dynamic_cast<void*>(p);
    qtk::allocator* owner = qtk::allocator::owner_of(block);
    p->~T();
    owner->deallocate(block);
  }
};
template <class T>
using KibInPtr = std::unique_ptr<T, KibInDelete>;
template <class T, class... Args>
KibInPtr<T> kibMakeIn(qtk::allocator& a, Args&&... args) {
  return KibInPtr<T>(kibNewIn<T>(a, std::forward<Args>(args)...));
}

template <class T>
class SimpleVectorMem : public qtk::allocated_refcounted {
public:
  using value_type = T;
  using container = qtk::vector<T>;

  explicit SimpleVectorMem(qtk::allocator& a) : qtk::allocated_refcounted(a), m_data(qtk::stl_allocator<T>(a)) {}
  ~SimpleVectorMem() override = default;

  // Appends one element; a full array grows to size + max(size, 1). The
  // value may be an element of this array.
  void push_back(const T& value) {
    if (m_data.size() == m_data.capacity()) {
      T copy(value);
      const std::size_t n = m_data.size();
      m_data.reserve(n + std::max<std::size_t>(n, 1));
      m_data.push_back(std::move(copy));
    } else {
      m_data.push_back(value);
    }
  }
  void reserve(std::size_t n) {
    if (m_data.capacity() < n) m_data.reserve(n);
  }
  // Frees the storage: size and capacity become 0.
  void freeStorage() {
    container empty(m_data.get_allocator());
    m_data.swap(empty);
  }

  std::size_t size() const noexcept { return m_data.size(); }
  std::size_t capacity() const noexcept { return m_data.capacity(); }
  bool empty() const noexcept { return m_data.empty(); }
  T& operator[](std::size_t i) { return m_data[i]; }
  const T& operator[](std::size_t i) const { return m_data[i]; }
  T* data() noexcept { return m_data.data(); }
  const T* data() const noexcept { return m_data.data(); }
  container& elements() noexcept { return m_data; }
  const container& elements() const noexcept { return m_data; }

private:
  container m_data;
};

template <class T>
using SimpleVectorMemHandle = qtk::smartptr_handle<SimpleVectorMem<T>>;

// A new empty array held by the returned handle (one reference).
template <class T>
SimpleVectorMemHandle<T> makeSimpleVectorMem(qtk::allocator& a) {
  return SimpleVectorMemHandle<T>(qtk::create_refcounted<SimpleVectorMem<T>>(a));
}

template <class T>
class SimpleIntervals {
public:
  explicit SimpleIntervals(qtk::allocator& a) : m_cuts(qtk::stl_allocator<T>(a)), m_alloc(&a) {}
  SimpleIntervals(const qtk::vector<T>& cuts, qtk::allocator& a)
      : m_cuts(cuts.begin(), cuts.end(), qtk::stl_allocator<T>(a)), m_alloc(&a) {
    sort();
  }
  SimpleIntervals(const SimpleIntervals& o) : m_cuts(o.m_cuts), m_alloc(o.m_alloc) {}
  SimpleIntervals& operator=(const SimpleIntervals& o) {
    if (this != &o) {
      m_cuts.resize(o.m_cuts.size());
      for (std::size_t i = 0; i < o.m_cuts.size(); ++i) m_cuts[i] = o.m_cuts[i];
    }
    return *this;
  }

  void sort() { std::sort(m_cuts.begin(), m_cuts.end()); }

  // Region of v; the cut list must not be empty.
  std::uint64_t getRegionNum(const T& v) const {
    const std::size_t n = m_cuts.size();
    if (m_cuts[0] > v) return 0;
    if (!(m_cuts[n - 1] > v)) return n;
    const auto it = std::lower_bound(m_cuts.begin(), m_cuts.end(), v);
    const std::size_t p = static_cast<std::size_t>(it - m_cuts.begin());
    return m_cuts[p] > v ? p : p + 1;
  }

  qtk::vector<T>& cuts() noexcept { return m_cuts; }
  const qtk::vector<T>& cuts() const noexcept { return m_cuts; }
  std::size_t size() const noexcept { return m_cuts.size(); }
  bool empty() const noexcept { return m_cuts.empty(); }
  qtk::allocator& get_allocator() const noexcept { return *m_alloc; }

private:
  qtk::vector<T> m_cuts;
  qtk::allocator* m_alloc;
};

extern template class SimpleVectorMem<int>;
extern template class SimpleVectorMem<unsigned int>;
extern template class SimpleVectorMem<double>;
extern template class SimpleIntervals<double>;

}  // namespace ZFN_KIB

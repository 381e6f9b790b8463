// Counted handle of one table, column or job node: holds one reference on
// the object it points to (via addReference()/release()).
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

namespace qtk {

template <class T>
class smartptr_handle {
public:
  smartptr_handle() noexcept = default;
  smartptr_handle(std::nullptr_t) noexcept {}
  // Takes a new reference on p.
  explicit smartptr_handle(T* p) noexcept { reset_(p); }
  smartptr_handle(const smartptr_handle& o) noexcept { reset_(o.m_ptr); }
  smartptr_handle(smartptr_handle&& o) noexcept : m_ptr(o.m_ptr) { o.m_ptr = nullptr; }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  smartptr_handle(const smartptr_handle<U>& o) noexcept {  // NOLINT
    reset_(o.get());
  }
  smartptr_handle& operator=(const smartptr_handle& o) noexcept {
    reset_(o.m_ptr);
    return *this;
  }
  smartptr_handle& operator=(smartptr_handle&& o) noexcept {
    if (this != &o) {
      T* old = m_ptr;
      m_ptr = o.m_ptr;
      o.m_ptr = nullptr;
      if (old) old->release();
    }
    return *this;
  }
  ~smartptr_handle() { reset_(nullptr); }

  // Drops the reference on the object held before (if any), holds p and
  // adds one reference to it.
  void reset_(T* p) noexcept {
    if (p) p->addReference();
    T* old = m_ptr;
    m_ptr = p;
    if (old) old->release();
  }
  // Holds p, taking over a reference the caller owns (no addReference).
  void adopt(T* p) noexcept {
    T* old = m_ptr;
    m_ptr = p;
    if (old) old->release();
  }
  // Gives the held reference to the caller; the handle becomes empty.
  T* detach() noexcept {
    T* p = m_ptr;
    m_ptr = nullptr;
    return p;
  }
  T* get() const noexcept { return m_ptr; }
  T& operator*() const noexcept { return *m_ptr; }
  T* operator->() const noexcept { return m_ptr; }
  explicit operator bool() const noexcept { return m_ptr != nullptr; }
  bool operator==(const smartptr_handle& o) const noexcept { return m_ptr == o.m_ptr; }
  bool operator==(std::nullptr_t) const noexcept { return m_ptr == nullptr; }

private:
  T* m_ptr = nullptr;
};

}  // namespace qtk

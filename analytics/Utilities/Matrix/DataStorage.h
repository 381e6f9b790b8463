// PlainDataStorage<T>: the element buffer of a dense matrix. It either owns a
// growable, zero-filled buffer (mode 0) or wraps a caller's buffer (mode 2),
// which it never frees and never grows past its initial size.
#pragma once

#include <cstddef>
#include <cstdint>

#include <qtk/containers.h>

namespace qtk {
class allocator;
}

namespace ZFN_KIB {

template <class T>
class PlainDataStorage {
public:
  enum Mode : std::int32_t { Owning = 0, Wrapping = 2 };

  // Owning storage of n zero elements; n = 0 raises "Size can not be zero".
  PlainDataStorage(std::uint64_t n, qtk::allocator& allocator);
  // Wrapping storage over the caller's buffer of n elements (no copy).
  PlainDataStorage(T* data, std::uint64_t n, qtk::allocator& allocator);
  // The empty owning storage: 0 elements in use, one element 0 held so the
  // data pointer is never null.
  explicit PlainDataStorage(qtk::allocator& allocator);

  // n = 0 raises "Resize can not be zero"; a wrapped buffer may not grow.
  bool resize(std::uint64_t n);

  T* data() const { return m_data; }
  std::uint64_t size() const { return m_size; }
  std::uint64_t initialSize() const { return m_initialSize; }
  Mode mode() const { return m_mode; }

private:
  qtk::allocator& m_allocator;
  Mode m_mode;
  std::uint64_t m_size;
  std::uint64_t m_initialSize;
  qtk::vector<T> m_buffer;
  qtk::vector<T>* m_owned;
  T* m_data;
};

extern template class PlainDataStorage<double>;

}  // namespace ZFN_KIB

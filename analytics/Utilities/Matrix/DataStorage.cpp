/*
 * Keeps a matrix's elements in one of two modes fixed at construction: a zero-filled vector it
 * owns, or a caller's buffer it only points to. After construction resize alone changes the size,
 * and it may move an owned buffer, so a pointer obtained from data() earlier must be fetched
 * again.
 */
#include "Utilities/Matrix/DataStorage.h"

#include "Utilities/Matrix/DenseMatrix.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

template <class T>
PlainDataStorage<T>::PlainDataStorage(std::uint64_t n, qtk::allocator& allocator)
    : m_allocator(allocator),
      m_mode(Owning),
      m_size(n),
      m_initialSize(n),
      m_buffer(qtk::stl_allocator<T>(allocator)),
      m_owned(&m_buffer),
      m_data(nullptr) {
  if (n == 0) impl_kib::matrixError("Size can not be zero");
  m_buffer.assign(n, T(0));
  m_data = m_buffer.data();
}

template <class T>
PlainDataStorage<T>::PlainDataStorage(T* data, std::uint64_t n, qtk::allocator& allocator)
    : m_allocator(allocator),
      m_mode(Wrapping),
      m_size(n),
      m_initialSize(n),
      m_buffer(qtk::stl_allocator<T>(allocator)),
      m_owned(nullptr),
      m_data(data) {}

// m_buffer is declared before m_data, so it already exists when its pointer is taken here.
template <class T>
PlainDataStorage<T>::PlainDataStorage(qtk::allocator& allocator)
    : m_allocator(allocator),
      m_mode(Owning),
      m_size(0),
      m_initialSize(0),
      m_buffer(1, T(0), qtk::stl_allocator<T>(allocator)),
      m_owned(&m_buffer),
      m_data(m_buffer.data()) {}

template <class T>
bool PlainDataStorage<T>::resize(std::uint64_t n) {
  if (n == 0) impl_kib::matrixError("Resize can not be zero");
  if (m_mode == Wrapping) {
    // The limit is the initial size, not the current one: a wrapped buffer of 12 can shrink to 6
    // and return to 12, while 13 raises.
    if (n > m_initialSize)
      impl_kib::matrixError("Raw data storage can not be resized ti a size which is bigger than the initial size");
    m_size = n;
    return true;
  }
  // An owning buffer that holds only the placeholder element of the empty
  // storage starts from zeros.
  if (m_size == 0)
    m_buffer.assign(n, T(0));
  else
    m_buffer.resize(n, T(0));
  m_size = n;
  m_data = m_buffer.data();
  return true;
}

template class PlainDataStorage<double>;

}  // namespace ZFN_KIB

// A working array of doubles for one column of a statistics driver: taken
// uninitialised from the call's allocator and, when large, marked for huge
// pages (a column of 10^7 values is otherwise touched page by page).
#pragma once

#include <cstddef>

namespace qtk {
class allocator;
}

namespace ZFN_KIB {
namespace statio {

class StatWorkBuffer {
public:
  StatWorkBuffer(qtk::allocator& alloc, std::size_t length);
  ~StatWorkBuffer();
  StatWorkBuffer(const StatWorkBuffer&) = delete;
  StatWorkBuffer& operator=(const StatWorkBuffer&) = delete;

  double* data() const { return m_data; }
  std::size_t size() const { return m_length; }

private:
  qtk::allocator& m_alloc;
  std::size_t m_length;
  double* m_data;
};

}  // namespace statio
}  // namespace ZFN_KIB

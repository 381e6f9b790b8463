#include "Utilities/StatisticTables/StatWorkBuffer.h"

#include <qtk/allocator.h>

#include "Utilities/Matrix/HugePages.h"

namespace ZFN_KIB {
namespace statio {

StatWorkBuffer::StatWorkBuffer(qtk::allocator& alloc, std::size_t length)
    : m_alloc(alloc), m_length(length), m_data(qtk::stl_allocator<double>(alloc).allocate(length == 0 ? 1 : length)) {
  adviseHugePages(m_data, m_length * sizeof(double));
}

StatWorkBuffer::~StatWorkBuffer() {
  qtk::stl_allocator<double>(m_alloc).deallocate(m_data, m_length == 0 ? 1 : m_length);
}

}  // namespace statio
}  // namespace ZFN_KIB

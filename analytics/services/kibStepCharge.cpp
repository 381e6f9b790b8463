#include "services/kibStepCharge.h"

#include "services/kibCommonFunction.h"

namespace ZFN_KIB {

void KibStepCharge::askMore(std::uint64_t taken) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  while (taken >= m_asked.load(std::memory_order_relaxed)) {
    kibRequireMemory(m_allocator, static_cast<long double>(kStep), m_what());
    m_asked.fetch_add(kStep, std::memory_order_release);
  }
}

}  // namespace ZFN_KIB

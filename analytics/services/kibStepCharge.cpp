#include "services/kibStepCharge.h"

#include <algorithm>

#include <qtk/allocator.h>

#include "services/kibDefines.h"

namespace ZFN_KIB {

KibStepCharge::KibStepCharge(qtk::allocator& allocator, std::function<std::string()> what)
    : m_allocator(allocator), m_what(std::move(what)), m_residentAtStart(qtk::process_resident_bytes()) {}

namespace {

// What the call holds: its node's blocks, or the process's growth since the
// count started for what lives on the heap.
std::uint64_t heldSince(const qtk::allocator& allocator, std::uint64_t residentAtStart) {
  const std::uint64_t resident = qtk::process_resident_bytes();
  return std::max(allocator.bytes_in_use(), resident > residentAtStart ? resident - residentAtStart : 0);
}

}  // namespace

void KibStepCharge::askMore(std::uint64_t taken) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  while (taken >= m_asked.load(std::memory_order_relaxed)) {
    const std::uint64_t available = m_allocator.memory_available();
    if (kStep > available) {
      // refused at the limit: what was being built and how much the call
      // took while building it
      const std::uint64_t held = heldSince(m_allocator, m_residentAtStart);
      KIB_RAISE(ERR_KIB_MEMORY_ERROR, "VAL",
                m_what() + " needs about " + std::to_string(kStep >> 20) + " MiB more after taking about " +
                    std::to_string(held >> 20) + " MiB, " + std::to_string(available >> 20) + " MiB are available");
    }
    m_asked.fetch_add(kStep, std::memory_order_release);
  }
}

}  // namespace ZFN_KIB

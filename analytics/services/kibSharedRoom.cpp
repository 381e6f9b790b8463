#include "services/kibSharedRoom.h"

#include <chrono>

#include <qtk/allocator.h>

#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"

namespace ZFN_KIB {

namespace {

// How long a waiting task sleeps between two looks at the room (and polls
// of the cancel).
constexpr std::chrono::milliseconds kWaitStep{20};

}  // namespace

KibSharedRoom::Claim::~Claim() {
  if (m_room != nullptr) m_room->release(m_bytes);
}

KibSharedRoom::Claim KibSharedRoom::claim(long double bytes, std::string_view what) {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    const std::uint64_t available = m_allocator.memory_available();
    const long double room = static_cast<long double>(available) - m_held;
    if (bytes <= room) break;
    // alone it would not fit either: refused as a single ask is
    if (m_claims == 0) {
      lock.unlock();
      kibRequireMemory(m_allocator, bytes, what);
      lock.lock();
      if (m_claims == 0) break;
      continue;
    }
    m_released.wait_for(lock, kWaitStep);
    lock.unlock();
    kibPollCancel();
    lock.lock();
  }
  m_held += bytes;
  ++m_claims;
  return Claim(this, bytes);
}

void KibSharedRoom::release(long double bytes) {
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_held -= bytes;
    if (m_held < 0 || m_claims <= 1) m_held = 0;
    if (m_claims > 0) --m_claims;
  }
  m_released.notify_all();
}

}  // namespace ZFN_KIB

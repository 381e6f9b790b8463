#pragma once
// The host's memory room shared by the tasks of one call that run side by
// side (a parameter search's candidates). Each task's ask is a check of what
// the host has left; two tasks that both pass it would then take their
// working sets together, past the room. Here every task holds what it asked
// for until it ends, and that counts against the asks of the others.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string_view>

namespace qtk {
class allocator;
}

namespace ZFN_KIB {

class KibSharedRoom {
public:
  explicit KibSharedRoom(const qtk::allocator& allocator) : m_allocator(allocator) {}
  KibSharedRoom(const KibSharedRoom&) = delete;
  KibSharedRoom& operator=(const KibSharedRoom&) = delete;

  // What one task holds of the room until it ends.
  class Claim {
  public:
    Claim(Claim&& other) noexcept : m_room(other.m_room), m_bytes(other.m_bytes) { other.m_room = nullptr; }
    Claim(const Claim&) = delete;
    Claim& operator=(const Claim&) = delete;
    Claim& operator=(Claim&&) = delete;
    ~Claim();

  private:
    friend class KibSharedRoom;
    Claim(KibSharedRoom* room, long double bytes) : m_room(room), m_bytes(bytes) {}
    KibSharedRoom* m_room;
    long double m_bytes;
  };

  // Holds `bytes` for the caller until its claim ends. They are granted at
  // once when they fit in what the allocator may still hand out less what
  // the other running tasks hold; when they fit only once the others have
  // ended, the caller waits for that (polling the cancel); when they do not
  // fit even with no other claim held, the memory error names `what`.
  Claim claim(long double bytes, std::string_view what);

private:
  void release(long double bytes);

  const qtk::allocator& m_allocator;
  std::mutex m_mutex;
  std::condition_variable m_released;
  long double m_held = 0;
  std::uint32_t m_claims = 0;
};

}  // namespace ZFN_KIB

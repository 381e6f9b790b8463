#pragma once
// Memory asked for in steps as a call takes it, for sizes that only show as
// the work goes (nodes grown, candidates found, lists filled).

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace qtk {
class allocator;
}

namespace ZFN_KIB {

// Once the bytes taken pass what was asked for, the next step is asked for
// (and refused with the memory error naming `what`, when it is beyond what
// the host allows). The jobs that take it share one count, so between two
// asks they take one step together.
class KibStepCharge {
public:
  static constexpr std::uint64_t kStep = std::uint64_t{1} << 20;

  // `what` names what is being built; a refusal names it and how much the
  // call took while it was built.
  KibStepCharge(qtk::allocator& allocator, std::function<std::string()> what);

  // The bytes counted so far.
  std::uint64_t taken() const { return m_taken.load(std::memory_order_relaxed); }

  void operator()(std::uint64_t bytes) {
    const std::uint64_t taken = m_taken.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    if (taken < m_asked.load(std::memory_order_acquire)) return;
    askMore(taken);
  }

private:
  void askMore(std::uint64_t taken);

  qtk::allocator& m_allocator;
  std::function<std::string()> m_what;
  std::atomic<std::uint64_t> m_taken{0}, m_asked{0};
  std::uint64_t m_residentAtStart;
  std::mutex m_mutex;
};

}  // namespace ZFN_KIB

// Private: a value read without a lock. A change publishes a changed copy;
// the copies it replaces are kept (changes are rare and small) for readers
// still on them, and freed with the holder.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

namespace zfnhost {
namespace detail {

template <class T>
class PublishedCopy {
public:
  PublishedCopy() = default;
  PublishedCopy(const PublishedCopy&) = delete;
  PublishedCopy& operator=(const PublishedCopy&) = delete;
  ~PublishedCopy() { delete m_current.load(); }

  const T& read() const { return *m_current.load(std::memory_order_acquire); }

  // Publishes `change` applied to a copy of the current value. Writers
  // serialise on a lock of their own.
  template <class Change>
  void change(Change change) {
    auto next = std::make_unique<T>(read());
    change(*next);
    m_retired.emplace_back(m_current.exchange(next.release(), std::memory_order_acq_rel));
  }

private:
  std::atomic<const T*> m_current{new T()};
  std::vector<std::unique_ptr<const T>> m_retired;
};

}  // namespace detail
}  // namespace zfnhost

// Thread-safe reference counting of tables and columns.
//
// Host choice: the count starts at 0 in the constructor; create() functions
// of tables and columns hand out objects holding one reference for the caller.
#pragma once

#include <atomic>
#include <cstdint>

#include "zfnhost/Export.h"

namespace KoltUtils {

// Reporting of a release that found the count already at 0.
class ZFNHOST_API RefObj {
public:
  virtual ~RefObj();
  // Reports the faulty release (standard error); frees nothing.
  static void handleErrorRelease(const void* object = nullptr) noexcept;
  // Number of faulty releases reported so far (test aid).
  static std::uint64_t errorReleaseCount() noexcept;
};

// Atomic reference count; at zero the object is destroyed (destroy(),
// by default delete) when the destroy-at-zero flag is set.
class ZFNHOST_API RefCountable_TS {
public:
  void addReference() const noexcept { m_refs.fetch_add(1, std::memory_order_relaxed); }
  // Drops one reference; the last one destroys the object.
  void releaseImp() const noexcept;
  void release() const noexcept { releaseImp(); }
  std::int32_t getReferenceCount() const noexcept { return m_refs.load(std::memory_order_acquire); }

  RefCountable_TS(const RefCountable_TS&) = delete;
  RefCountable_TS& operator=(const RefCountable_TS&) = delete;

protected:
  explicit RefCountable_TS(bool destroyAtZero = true) noexcept : m_destroyAtZero(destroyAtZero) {}
  virtual ~RefCountable_TS();
  virtual void destroy() const noexcept;

private:
  mutable std::atomic<std::int32_t> m_refs{0};
  bool m_destroyAtZero;
};

}  // namespace KoltUtils

// Named 64-bit counters of a session (session singleton 10). The assertions
// count their failures here under "nCoreRelAssertCounter" and "nCoreAssertCounter".
#pragma once

#include <map>

#include "core_common/CoreAllocator.h"
#include "core_common/CoreMutex.h"
#include "core_common/CoreString.h"

namespace CORE {

class SessionCounter {
public:
  static constexpr int SINGLETON_ID = 10;
  using Name2CoreIntMap =
      std::map<CoreString, CoreInt, std::less<CoreString>, CoreAllocator<std::pair<const CoreString, CoreInt>>>;

  SessionCounter() = default;
  virtual ~SessionCounter();
  SessionCounter(const SessionCounter&) = delete;
  SessionCounter& operator=(const SessionCounter&) = delete;

  CORE_MEMMGR_OPERATORS

  // The counter of that name, inserted with initialValue when absent. The
  // reference stays valid until the counter table is destroyed.
  CoreInt& get(const CoreString& name, CoreInt initialValue);
  // Adds delta to the named counter under the lock (created with 0); returns the new value.
  CoreInt add(const CoreString& name, CoreInt delta);
  // For diagnostics and tests.
  const wchar_t* lockDescription() const { return m_lock.getDescription(); }

private:
  Name2CoreIntMap m_CoreIntCounter;
  CoreMutex m_lock{L"SessionCounter"};
};

}  // namespace CORE

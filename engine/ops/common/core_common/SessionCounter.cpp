#include "core_common/SessionCounter.h"

namespace CORE {

SessionCounter::~SessionCounter() { m_CoreIntCounter.clear(); }

CoreInt& SessionCounter::get(const CoreString& name, CoreInt initialValue) {
  CoreMutex::Locker g(m_lock);
  return m_CoreIntCounter.try_emplace(name, initialValue).first->second;
}

CoreInt SessionCounter::add(const CoreString& name, CoreInt delta) {
  // The increment is done under the lock, so concurrent assertions lose no count.
  CoreMutex::Locker g(m_lock);
  CoreInt& c = m_CoreIntCounter.try_emplace(name, 0).first->second;
  c += delta;
  return c;
}

}  // namespace CORE

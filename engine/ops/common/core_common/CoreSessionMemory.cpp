#include "core_common/CoreSessionMemory.h"

#include "core_common/CoreMemoryManager.h"
#include "core_common/CoreSession.h"

namespace CORE {

void SessionMemory::init() { CoreMemoryManager::Init(); }
void SessionMemory::clear() { CoreMemoryManager::Clear(); }

void SessionMemory::setThreadSession(CoreSession* s) {
  if (auto* mm = CoreMemoryManager::getMemMgr()) mm->setSession(s);
}
void SessionMemory::garbageCollectAll() {
  if (auto* mm = CoreMemoryManager::getMemMgr()) mm->GarbageCollectionAllSessions(true);
}
void SessionMemory::garbageCollectSession(CoreSession& s) {
  if (auto* mm = CoreMemoryManager::getMemMgr()) mm->GarbageCollectSession(s, true);
}
std::size_t SessionMemory::allocatedBytes(CoreSession& s) {
  auto* mm = CoreMemoryManager::getMemMgr();
  return mm ? mm->getAllocatedMemorySize(s) : 0;
}
void SessionMemory::report(CoreSession& s) {
  if (auto* mm = CoreMemoryManager::getMemMgr()) mm->report(s);
}
void SessionMemory::clearSession(CoreSession& s) {
  // Never collect the heap of a thread that is still bound to the session.
  if (s.getNbOfThreads() != 0) return;
  if (auto* mm = CoreMemoryManager::getMemMgr()) mm->clearSession(s);
}

}  // namespace CORE

/*
 * Keeps the modules registered in a session and a per-thread stack of the module now running.
 * Registered modules belong to the manager: removeModule and clear delete them and close their
 * message channels. The list and the ID counter are guarded by m_mutexModules, while the stack is
 * thread-local and needs no lock. Each setCurrentModule needs a matching resetCurrentModule on the
 * same thread.
 */
#include "core_supervisor/CoreModuleManager.h"

#include "core_common/CoreSession.h"
#include "core_supervisor/CoreMsgMgr.h"

namespace CORE {

namespace {
// The calling thread's stack of current modules, from the memory manager.
struct CurrentModules {
  CORE_MEMMGR_OPERATORS
  std::vector<CoreBasicModule*, CoreAllocator<CoreBasicModule*>> stack;
  bool empty() const { return stack.empty(); }
  CoreBasicModule* back() const { return stack.back(); }
  void push_back(CoreBasicModule* m) { stack.push_back(m); }
  void pop_back() { stack.pop_back(); }
};
// One stack per thread, shared by the managers used on that thread. Null means no current module.
thread_local CurrentModules* sCurrentModules = nullptr;
}  // namespace

// After true the manager owns the module and will delete it, so it must come from new. False means
// an equal module is already registered.
bool CoreModuleManager::insertModule(CoreUserModule& module) {
  CoreMutex::Locker l(m_mutexModules);
  getMsgMgr().openChannel(module);
  for (auto* m : m_modules)
    if (*m == module) return false;
  m_modules.push_back(&module);
  return true;
}

bool CoreModuleManager::removeModule(CoreUserModule& module) {
  CoreMutex::Locker l(m_mutexModules);
  for (auto it = m_modules.begin(); it != m_modules.end(); ++it) {
    if (**it == module) {
      m_modules.erase(it);
      // The base pointer is taken before the delete and serves closeChannel purely as a map key.
      const CoreBasicModule* key = &module;
      delete &module;
      getMsgMgr().closeChannel(key);
      return true;
    }
  }
  return false;
}

// The lock ends with the call, so the pointer is good until removeModule or clear deletes the
// module.
CoreBasicModule* CoreModuleManager::getModuleByName(const CoreChar* name) const {
  CoreMutex::Locker l(m_mutexModules);
  for (auto* m : m_modules)
    if (*m == name) return m;
  return nullptr;
}

CoreSizeType CoreModuleManager::getNumOfModules() const {
  CoreMutex::Locker l(m_mutexModules);
  return m_modules.size();
}

// Hands out 2 up to RT::INT_MAXV - 1 and then starts again at 2, so v + 1 cannot overflow.
CoreInt CoreModuleManager::getNextModuleInstanceID() {
  CoreMutex::Locker l(m_mutexModules);
  CoreInt v = m_nextModuleInstanceID;
  m_nextModuleInstanceID = (v + 1 == RT::INT_MAXV) ? 2 : v + 1;
  return v;
}

const CoreBasicModule* CoreModuleManager::getCurrentModule() const {
  return (sCurrentModules && !sCurrentModules->empty()) ? sCurrentModules->back() : nullptr;
}

void CoreModuleManager::setCurrentModule(CoreBasicModule& m) const {
  if (!sCurrentModules) sCurrentModules = new CurrentModules();
  sCurrentModules->push_back(&m);
}

void CoreModuleManager::resetCurrentModule() const {
  if (!sCurrentModules) return;
  if (!sCurrentModules->empty()) sCurrentModules->pop_back();
  // An emptied stack is freed at once, so a thread outside any module holds no allocation.
  if (sCurrentModules->empty()) {
    delete sCurrentModules;
    sCurrentModules = nullptr;
  }
}

void CoreModuleManager::clear() {
  CoreMutex::Locker l(m_mutexModules);
  while (!m_modules.empty()) {
    CoreUserModule* m = m_modules.back();
    m_modules.pop_back();
    // The name is copied because the message needs it and the module is deleted below.
    std::wstring name = m->getModuleID();
    CoreMessageManager& mm = getMsgMgr();
    mm.initMessage(mm, MSGMGR_ERROR_LEVEL, __LINE__, L"core_supervisor/core_modmgr")
        << L"<ModuleManager> module '" << name
        << L"' wasn't destroyed properly! Add SuperVisor.destroyModule() immediately after module usage." << MsgEndline;
    const CoreBasicModule* key = m;
    delete m;
    mm.closeChannel(key);
  }
  delete sCurrentModules;
  sCurrentModules = nullptr;
}

}  // namespace CORE

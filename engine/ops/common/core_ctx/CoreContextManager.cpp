#include "core_ctx/CoreContextManager.h"

#include <stdexcept>

#include "core_common/CoreMessage.h"
#include "core_ctx/CoreCtx.h"

namespace CORE {

CoreContextManager::CoreContextManager()
    : m_nextContextId(0), m_coreObjectIdAllocator(new CoreIdAllocator(true)), m_mutexContexts(L"ContextManager") {
  m_coreObjectIdAllocator->setThreadSafe(true);
}

CoreContextManager::~CoreContextManager() {
  clear();
  delete m_coreObjectIdAllocator;
}

bool CoreContextManager::insertContext(CoreCtx& ctx) {
  CoreMutex::Locker l(m_mutexContexts);
  CoreId id = m_nextContextId;
  ctx.setId(id);
  m_nextContextId = (id + 1 >= COREID_MAX) ? 0 : id + 1;
  m_contexts[id] = {&ctx, 0};
  return true;
}

bool CoreContextManager::lockContext(const CoreCtx& ctx) {
  CoreMutex::Locker l(m_mutexContexts);
  auto it = m_contexts.find(ctx.getId());
  if (it == m_contexts.end() || it->second.first != &ctx) return false;
  ++it->second.second;
  return true;
}

bool CoreContextManager::unlockContext(const CoreCtx& ctx) {
  CoreMutex::Locker l(m_mutexContexts);
  auto it = m_contexts.find(ctx.getId());
  if (it == m_contexts.end() || it->second.first != &ctx) return false;
  if (it->second.second-- == 1) removeContext(ctx);
  return true;
}

bool CoreContextManager::isContextLocked(const CoreCtx& ctx) {
  CoreMutex::Locker l(m_mutexContexts);
  auto it = m_contexts.find(ctx.getId());
  return it != m_contexts.end() && it->second.first == &ctx && it->second.second != 0;
}

bool CoreContextManager::removeContext(const CoreCtx& ctx) {
  CoreMutex::Locker l(m_mutexContexts);
  if (m_contexts.empty()) return false;
  auto it = m_contexts.find(ctx.getId());
  if (it == m_contexts.end() || it->second.first != &ctx) return false;
  CoreCtx* p = it->second.first;
  m_contexts.erase(it);
  if (m_contexts.empty()) {
    bool reuse = m_coreObjectIdAllocator->getAllowIdReuse();
    m_coreObjectIdAllocator->setAllowIdReuse(false);
    delete p;
    m_coreObjectIdAllocator->setAllowIdReuse(reuse);
    m_coreObjectIdAllocator->setCount(0);
  } else {
    delete p;
  }
  return true;
}

CoreSizeType CoreContextManager::getNumOfContexts() const {
  CoreMutex::Locker l(m_mutexContexts);
  return m_contexts.size();
}

CoreClassInfo* CoreContextManager::addClassInfo(const CoreChar* className, CoreClassInfo* superClass,
                                                CoreFileInputConstructor reader, const CoreChar* shortClassName) {
  CoreId id = static_cast<CoreId>(m_pcClassInfos.size());
  auto* ci = new CoreClassInfo(className, id, superClass, reader, shortClassName);
  m_pcClassInfos[className] = ci;
  m_sClassInfos[className] = ci;
  return ci;
}

CoreClassInfo* CoreContextManager::getClassInfo(const CoreChar* className) const {
  auto it = m_pcClassInfos.find(className);
  if (it != m_pcClassInfos.end()) return it->second;
  return getStringClassInfo(className);
}

CoreClassInfo* CoreContextManager::getStringClassInfo(const CoreChar* className) const {
  if (!className) return nullptr;
  auto it = m_sClassInfos.find(className);
  return it == m_sClassInfos.end() ? nullptr : it->second;
}

void CoreContextManager::clear() {
  CoreMutex::Locker l(m_mutexContexts);
  if (m_contexts.empty() && m_pcClassInfos.empty()) return;
  for (auto& c : m_contexts) {
    CoreMessage(MSGMGR_WARN_LEVEL, 43, "core_supervisor/core_ctxmgr")
        << L"<ContextManager::clear> context '" << c.first << L"' still has " << c.second.second
        << L" references on it, but will be deleted now.";
    delete c.second.first;
  }
  m_contexts.clear();
  for (auto& c : m_pcClassInfos) delete c.second;
  m_pcClassInfos.clear();
  m_sClassInfos.clear();
}

namespace {
CoreSessionContextAccess g_access;
}  // namespace

void setSessionContextAccess(const CoreSessionContextAccess& access) { g_access = access; }

CoreContextManager& getSessionContextManager() {
  CoreContextManager* manager = g_access.contextManager ? g_access.contextManager() : nullptr;
  if (!manager) throw std::logic_error("no context manager: engine runtime is not initialised");
  return *manager;
}

bool isSessionKWIBConnected() { return g_access.isKWIBConnected && g_access.isKWIBConnected(); }

void CoreContextLock::operator()(const CoreCtx* ctx) const {
  if (ctx) getSessionContextManager().lockContext(*ctx);
}

void CoreContextUnlock::operator()(const CoreCtx* ctx) const {
  if (ctx) getSessionContextManager().unlockContext(*ctx);
}

}  // namespace CORE

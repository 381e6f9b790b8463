// The session's registry of contexts (numbered, reference-counted) and of
// context classes, and owner of the session's object-id allocator.
#pragma once

#include <map>
#include <utility>

#include "core_common/CoreIdAllocator.h"
#include "core_common/CoreMutex.h"
#include "core_ctx/CoreObject.h"

namespace CORE {

class CoreCtx;

class CoreContextManager {
public:
  CoreContextManager();
  ~CoreContextManager();
  CoreContextManager(const CoreContextManager&) = delete;
  CoreContextManager& operator=(const CoreContextManager&) = delete;
  CORE_MEMMGR_OPERATORS

  bool insertContext(CoreCtx& ctx);
  bool lockContext(const CoreCtx& ctx);
  bool unlockContext(const CoreCtx& ctx);
  bool isContextLocked(const CoreCtx& ctx);
  bool removeContext(const CoreCtx& ctx);
  CoreSizeType getNumOfContexts() const;
  CoreIdAllocator& getCoreObjectIdAllocator() { return *m_coreObjectIdAllocator; }

  CoreClassInfo* addClassInfo(const CoreChar* className, CoreClassInfo* superClass, CoreFileInputConstructor reader,
                              const CoreChar* shortClassName);
  CoreClassInfo* getClassInfo(const CoreChar* className) const;
  CoreClassInfo* getStringClassInfo(const CoreChar* className) const;
  void clear();

private:
  std::map<CoreUInt64, std::pair<CoreCtx*, CoreInt>> m_contexts;
  CoreId m_nextContextId;
  CoreIdAllocator* m_coreObjectIdAllocator;
  std::map<const CoreChar*, CoreClassInfo*> m_pcClassInfos;
  std::map<CoreStringNoMemMgr, CoreClassInfo*> m_sClassInfos;
  mutable CoreMutex m_mutexContexts;
};

// How the context layer reaches what the current session's supervisor owns:
// the session's context manager and the state of its host channel. The
// supervisor layer installs the access when the runtime starts; without it
// no context object can be made.
struct CoreSessionContextAccess {
  CoreContextManager* (*contextManager)() = nullptr;
  bool (*isKWIBConnected)() = nullptr;
};
void setSessionContextAccess(const CoreSessionContextAccess& access);
// The current session's context manager (std::logic_error without the access).
CoreContextManager& getSessionContextManager();
// Whether the current session's host channel reports an active KWIB connection.
bool isSessionKWIBConnected();

// Take and drop a reference on a context through the current session's context manager.
struct CoreContextLock {
  CoreContextLock() = default;
  explicit CoreContextLock(const CoreCtx& ctx) { (*this)(&ctx); }
  void operator()(const CoreCtx* ctx) const;
};
struct CoreContextUnlock {
  CoreContextUnlock() = default;
  explicit CoreContextUnlock(const CoreCtx& ctx) { (*this)(&ctx); }
  void operator()(const CoreCtx* ctx) const;
};

}  // namespace CORE

// Session singleton 13: objects handed to it are destroyed, first registered
// first, when the session's singletons end.
#pragma once

#include <vector>

#include "core_common/CoreAllocator.h"
#include "core_common/CoreSingleton.h"

namespace CORE {

class CoreSessionStaticObjectDeleter : public SessionSingleton<13> {
public:
  struct DeleteInfo {
    void* const pInstance;
    void (*deleteFunc)(void*);
  };

  CoreSessionStaticObjectDeleter() = default;
  CORE_MEMMGR_OPERATORS
  ~CoreSessionStaticObjectDeleter() override {
    for (auto& d : m_objectsToDelete) d.deleteFunc(d.pInstance);
  }

  // Gives obj (made with new) to the current session.
  template <class T>
  static void registerSessionSpecificStaticObject(T& obj);

  void add(void* p, void (*f)(void*)) { m_objectsToDelete.push_back(DeleteInfo{p, f}); }

private:
  std::vector<DeleteInfo> m_objectsToDelete;
};

}  // namespace CORE

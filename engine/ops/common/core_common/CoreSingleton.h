// Session singletons (one object per session in a fixed slot) and process-wide
// singletons held until the library is unloaded.
#pragma once

#include "core_common/CoreStaticObject.h"

namespace CORE {

class CoreSession;

// Base of every session singleton; the session destroys it through the
// virtual destructor when it clears its slots.
class SessionSingletonBase {
public:
  SessionSingletonBase(const SessionSingletonBase&) = delete;
  SessionSingletonBase& operator=(const SessionSingletonBase&) = delete;

protected:
  SessionSingletonBase() = default;
  virtual ~SessionSingletonBase() = default;

private:
  friend class CoreSession;
  template <class T>
  static T* createInstance() {
    return new T();
  }
  void deleteInstance() { delete this; }
};

template <unsigned int N>
class SessionSingleton : public SessionSingletonBase {
public:
  static unsigned int getUniqueSingletonID() { return N; }
  static_assert(N < 64, "a session has 64 singleton slots");
};

// Process-wide holder of one T, created on first use and deleted by the
// static-object manager when the runtime ends.
template <class T>
class Singleton {
public:
  static T& Instance() {
    if (!m_pInstance) CreateInstance();
    return *m_pInstance;
  }
  static bool Exists() { return m_pInstance != nullptr; }
  static void CreateInstance();
  static inline T* m_pInstance = nullptr;
};

template <class T>
class SingletonStaticObject : public CoreAbstractStaticObject {
public:
  ~SingletonStaticObject() override {
    delete Singleton<T>::m_pInstance;
    Singleton<T>::m_pInstance = nullptr;
  }
};

template <class T>
void Singleton<T>::CreateInstance() {
  m_pInstance = new T();
  CoreStaticObjectManager::registerStaticObject(*new SingletonStaticObject<T>());
}

}  // namespace CORE

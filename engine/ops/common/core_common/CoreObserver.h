// Observers and change managers: an observable tells its observers that it
// has changed, directly or through a change manager that keeps the
// registrations of many observables. TypedObserver<T> receives values.
#pragma once

#include "core_common/CoreAllocator.h"

namespace CORE {

class Observable;

class Observer {
public:
  virtual ~Observer() = default;
  virtual void update(const Observable& subject) = 0;
};

class ObserverWithPointers : public Observer {
public:
  void update(const Observable& subject) override { update(&subject); }
  virtual void update(const Observable* subject) = 0;
};

template <class T>
class TypedObserver {
public:
  virtual ~TypedObserver() = default;
  virtual void update(const T& value) = 0;
};

class Observable {
public:
  virtual ~Observable() = default;
  virtual void Attach(Observer& o) const = 0;
  virtual void Detach(const Observer& o) const = 0;
  virtual void Notify() const = 0;
};

class ChangeManager {
public:
  virtual ~ChangeManager() = default;
  virtual void Register(const Observable* subject, const Observer* o) = 0;
  virtual void Unregister(const Observable* subject, const Observer* o) = 0;
  virtual void Notify(const Observable* subject) const = 0;
};

class ObservableWithSingleObserver : public Observable {
public:
  void Attach(Observer& o) const override { pObserver = &o; }
  void Detach(const Observer&) const override { pObserver = nullptr; }
  void Notify() const override {
    if (pObserver) pObserver->update(*this);
  }

private:
  mutable Observer* pObserver = nullptr;
};

class ObservableWithChangeManager : public Observable {
public:
  explicit ObservableWithChangeManager(ChangeManager& chMgr) : m_rChMgr(chMgr) {}
  void Attach(Observer& o) const override { m_rChMgr.Register(this, &o); }
  void Detach(const Observer& o) const override { m_rChMgr.Unregister(this, &o); }
  void Notify() const override {
    if (m_bIsNotifyActive) m_rChMgr.Notify(this);
  }
  virtual void setNotifyActive(bool active) { m_bIsNotifyActive = active; }

private:
  bool m_bIsNotifyActive = false;
  ChangeManager& m_rChMgr;
};

class ObservableWithChangeManagerAndPointers : public ObservableWithChangeManager {
public:
  using ObservableWithChangeManager::Attach;
  using ObservableWithChangeManager::Detach;
  using ObservableWithChangeManager::ObservableWithChangeManager;
  void Attach(Observer* p) const {
    if (p) Attach(*p);
  }
  void Detach(const Observer* p) const {
    if (p) Detach(*p);
  }
};

}  // namespace CORE

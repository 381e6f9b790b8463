// The framework's class-factory interface and the factory template that each
// plug-in instantiates with its area class.
#pragma once

#include "ZFN/ZFNID.h"
#include "zfnhost/Export.h"

// Slot order is part of the protocol: destructor, QueryInterface,
// CreateInstance, DropInstance. All results: 0 success, 1 refusal.
class ZFNHOST_API IZFNClassFactory_Internal {
public:
  virtual ~IZFNClassFactory_Internal() = default;
  virtual int QueryInterface(const ZFNID& iid, void** out) = 0;
  // On success *zfnBase receives the object's framework part (ZFNBase) and
  // *area its area interface; both are addresses inside the same object.
  virtual int CreateInstance(const ZFNID& iid, void** zfnBase, void** area) = 0;
  // Ends the object behind *area (which may hold null) and nulls the pointer.
  virtual int DropInstance(const ZFNID& iid, void** area) = 0;
};

// Factory of area objects of class T. T has bases (ZFNBase, its interface) in
// that order and a default constructor; T::IID_Interface is its interface type.
template <class T>
class CCFactory : public IZFNClassFactory_Internal {
public:
  explicit CCFactory(const ZFNID& iid) : m_iid(iid) {}

  int QueryInterface(const ZFNID& iid, void** out) override {
    if (iid == ZFNClassFactory_IID) {
      *out = static_cast<IZFNClassFactory_Internal*>(this);
      return 0;
    }
    *out = nullptr;
    return 1;
  }

  int CreateInstance(const ZFNID& iid, void** zfnBase, void** area) override {
    if (iid != m_iid) return 1;
    T* obj = new T();
    *zfnBase = static_cast<typename T::ZFNBaseType*>(obj);
    *area = static_cast<typename T::InterfaceType*>(obj);
    return 0;
  }

  int DropInstance(const ZFNID& iid, void** area) override {
    if (iid != m_iid) return 1;
    if (*area != nullptr) {
      auto* itf = static_cast<typename T::InterfaceType*>(*area);
      delete static_cast<T*>(itf);
      *area = nullptr;
    }
    return 0;
  }

private:
  ZFNID m_iid;
};

// Process-wide static objects, ended at library unload, last registered first.
#pragma once

#include <vector>

namespace CORE {

class CoreAbstractStaticObject {
public:
  virtual ~CoreAbstractStaticObject() = default;
  virtual void clear() {}
};

class CoreStaticObjectManager {
public:
  static void registerStaticObject(CoreAbstractStaticObject& obj);
  static void Clear();

private:
  static std::vector<CoreAbstractStaticObject*>* m_pStaticObjects;
};

}  // namespace CORE

#include "core_common/CoreStaticObject.h"

#include <algorithm>

namespace CORE {

std::vector<CoreAbstractStaticObject*>* CoreStaticObjectManager::m_pStaticObjects = nullptr;

void CoreStaticObjectManager::registerStaticObject(CoreAbstractStaticObject& obj) {
  if (!m_pStaticObjects) m_pStaticObjects = new std::vector<CoreAbstractStaticObject*>();
  if (std::find(m_pStaticObjects->begin(), m_pStaticObjects->end(), &obj) == m_pStaticObjects->end())
    m_pStaticObjects->push_back(&obj);
}

void CoreStaticObjectManager::Clear() {
  if (!m_pStaticObjects) return;
  // An object's clear() or destructor may register further objects: take
  // entries from the back until none is left.
  while (!m_pStaticObjects->empty()) {
    CoreAbstractStaticObject* p = m_pStaticObjects->back();
    m_pStaticObjects->pop_back();
    p->clear();
    delete p;
  }
  delete m_pStaticObjects;
  m_pStaticObjects = nullptr;
}

}  // namespace CORE

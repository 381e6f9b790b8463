/*
 * Links interceptors through their own next field into one list before execute() and one after it.
 */
#include "Utilities/ProcessBase/ProcessBase.h"

namespace ZFN_KIB {

void ProcessBase::appendInterceptor(Interceptor* interceptor) {
  if (interceptor == nullptr) return;
  interceptor->next = nullptr;
  // References to the members, so the assignments below update the chosen list itself.
  Interceptor*& head = m_buildingPre ? m_preHead : m_postHead;
  Interceptor*& tail = m_buildingPre ? m_preTail : m_postTail;
  if (head == nullptr)
    head = interceptor;
  else
    tail->next = interceptor;
  tail = interceptor;
}

void ProcessBase::run() {
  // Starting from empty lists keeps a repeated run from linking onto the previous one.
  m_preHead = m_preTail = m_postHead = m_postTail = nullptr;
  m_buildingPre = true;
  setupPreProcessChain();
  m_buildingPre = false;
  setupPostProcessChain();
  for (Interceptor* i = m_preHead; i != nullptr; i = i->next) i->handle();
  execute();
  for (Interceptor* i = m_postHead; i != nullptr; i = i->next) i->handle();
}

}  // namespace ZFN_KIB

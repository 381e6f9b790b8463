/*
 * Keeps solution parts in registration order and forwards each read, write and stream operation to
 * them in that order. The stream operators add no count or tag, so reading needs the same parts
 * registered in the same order as when writing. The manager's functions drop or delete whole
 * solutions.
 */
#include "core_ctx/CoreCtxSolution.h"

#include <algorithm>

namespace CORE {

void CoreCtxSolution::unregisterObjSol(CoreObjectSolution* s) {
  auto it = std::find(m_vObjSol.begin(), m_vObjSol.end(), s);
  if (it != m_vObjSol.end()) m_vObjSol.erase(it);
}

void CoreCtxSolution::readSolution(const CoreCtx& ctx) {
  for (auto* s : m_vObjSol) s->readSolution(ctx);
}

void CoreCtxSolution::writeSolution(CoreCtx& ctx) {
  for (auto* s : m_vObjSol) s->writeSolution(ctx);
}

std::wostream& operator<<(std::wostream& out, const CoreCtxSolution& s) {
  for (auto* o : s.objectSolutions()) o->serialize(out);
  out.flush();
  return out;
}

std::wistream& operator>>(std::wistream& in, CoreCtxSolution& s) {
  for (auto* o : s.objectSolutions()) o->deserialize(in);
  return in;
}

void CtxSolutionManager::decontrolCtxSolution(CoreSizeType index) {
  // Removes the pointer without deleting the solution, which the caller must then own.
  if (index < m_vsolutions.size()) m_vsolutions.erase(m_vsolutions.begin() + static_cast<long>(index));
}

void CtxSolutionManager::deleteAllSolutions() {
  for (auto* s : m_vsolutions) delete s;
  m_vsolutions.clear();
}

}  // namespace CORE

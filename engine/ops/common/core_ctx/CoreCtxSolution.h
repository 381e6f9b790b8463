// Context solutions: the solution parts of a context's objects, saved from
// and restored into a context and streamed as text; the session's manager of
// them (session singleton 9).
#pragma once

#include <istream>
#include <ostream>
#include <vector>

#include "core_common/CoreAllocator.h"
#include "core_common/CoreRuntimeDefs.h"
#include "core_common/CoreSingleton.h"

namespace CORE {

class CoreCtx;

class CoreObjectSolution {
public:
  virtual ~CoreObjectSolution() = default;
  virtual void readSolution(const CoreCtx& ctx) = 0;
  virtual void writeSolution(CoreCtx& ctx) = 0;
  virtual std::wostream& serialize(std::wostream& out) = 0;
  virtual std::wistream& deserialize(std::wistream& in) = 0;
};

class CoreCtxSolution {
public:
  virtual ~CoreCtxSolution() = default;
  virtual void writeSolution(CoreCtx& ctx);
  // Stores the pointer without taking ownership, so a part must be unregistered before it dies.
  // Duplicates are not checked: a part registered twice is processed twice, and unregisterObjSol
  // removes just the first entry.
  void registerObjSol(CoreObjectSolution* s) { m_vObjSol.push_back(s); }
  void unregisterObjSol(CoreObjectSolution* s);
  void readSolution(const CoreCtx& ctx);
  const std::vector<CoreObjectSolution*>& objectSolutions() const { return m_vObjSol; }

private:
  std::vector<CoreObjectSolution*> m_vObjSol;
};

std::wostream& operator<<(std::wostream& out, const CoreCtxSolution& s);
std::wistream& operator>>(std::wistream& in, CoreCtxSolution& s);

class CtxSolutionManager : public SessionSingleton<9> {
public:
  CtxSolutionManager() = default;
  // The manager owns what controlCtxSolution gave it, so those solutions must come from new and
  // must not be deleted elsewhere while they are listed.
  ~CtxSolutionManager() override { deleteAllSolutions(); }
  CORE_MEMMGR_OPERATORS
  void controlCtxSolution(CoreCtxSolution* s) { m_vsolutions.push_back(s); }
  // Hands ownership back to the caller, so fetch the pointer with getCtxSolution first. Later
  // solutions move down: after removing index 0 of three, the former index 1 is index 0. An index
  // out of range is ignored.
  void decontrolCtxSolution(CoreSizeType index);
  CoreSizeType getNrOfCtxSolutions() const { return m_vsolutions.size(); }
  // The index is not checked and must be below getNrOfCtxSolutions().
  CoreCtxSolution* getCtxSolution(CoreSizeType index) const { return m_vsolutions[index]; }
  void deleteAllSolutions();

private:
  std::vector<CoreCtxSolution*> m_vsolutions;
};

}  // namespace CORE

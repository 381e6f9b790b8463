// The MIP back end "scip": translates the model into the MIP solver
// interface of scip_compat (CBC with Clp underneath) and reads back values,
// duals, bounds and statuses.
#pragma once

#include <vector>

#include "scip_compat/scip_compat.h"
#include "vorpex/vorpex_solver.h"

namespace VORPEX {

class VorpexScipSolver : public VorpexSolver {
 public:
  ~VorpexScipSolver() override { destroyNativeModel(); }
  CoreString getNativeSolverVersion() const override { return L"CBC (through scip_compat)"; }

 protected:
  bool createNativeModel() override;
  bool configureNativeSolver() override;
  bool solveNativeModel(VorpexSolverResult& result) override;
  bool saveNativeSolution() override;
  void destroyNativeModel() override;

 private:
  bool check(SCIP_RETCODE rc, const wchar_t* call);

  SCIP* m_scip = nullptr;
  double m_objConstant = 0.0;  // objective terms of inactive (fixed) variables
  std::vector<std::pair<VorpexVariable*, SCIP_VAR*>> m_vars;
  std::vector<std::pair<VorpexLinearConstraint*, SCIP_CONS*>> m_conss;
};

}  // namespace VORPEX

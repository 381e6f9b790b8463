// The MIP back end "scip": translates the model (vorpex_scip_model), sets the
// solver's parameters from the engine's and from the profile section "scip",
// routes the solver's output into the engine's messages, reports node
// progress to the node callback and honours the stop callback, and reads
// back values, duals, bounds and statuses. Built on the real solver library
// when the build found one, else on scip_compat (CBC with Clp underneath).
#pragma once

#include <memory>

#include "vorpex/vorpex_solver.h"
#include "vorpex_scip/vorpex_scip_api.h"
#include "vorpex_scip/vorpex_scip_model.h"

namespace VORPEX {

class VorpexScipSolver : public VorpexSolver {
public:
  explicit VorpexScipSolver(const CoreString& name = L"scip");
  ~VorpexScipSolver() override;
  CoreString getNativeSolverVersion() const override { return getNativeVersion(); }

  // The native instance (for tests and tools).
  SCIP* getScip() const { return m_pScip; }
  bool isVerbosityOn() const;

  // Served by the solver's event handler: progress to the node callback, stop
  // requests to the solver.
  SCIP_RETCODE onScipEvent(SCIP* scip, SCIP_EVENTTYPE type);
  // Asks the stop callback for a solve that is not stopped yet; true (with
  // its message) when it asks to stop. Also asked within the solver's LPs
  // where the solver offers that (the layer scip_compat).
  bool isStopToBeRequested(SCIP* scip);

protected:
  bool createNativeModel() override;
  bool configureNativeSolver() override;
  bool solveNativeModel(VorpexSolverResult& result) override;
  bool saveNativeSolution() override;
  void destroyNativeModel() override;
  void dumpNativeModel() const override;
  void dumpNativeParameters() const override;
  void dumpNativeSolution() const override;

private:
  void setupScipVersion();
  void createMessageHandler();
  void destroyMessageHandler();
  void setupVerbosity();
  void attachScipCallback();
  void setScipParameters();
  void setNumericScalingParameter(NumericParameter scaling);
  bool runScip(VorpexSolverResult& result);
  VorpexSolutionStatus translateScipSolutionStatus() const;
  bool isPresolverActive() const;
  bool hasDiscreteVariables() const;
  bool restartScipWithoutPresolver(VorpexSolverResult& result);
  bool decideInfeasibleOrUnbounded(VorpexSolverResult& result);
  void loadStartSolutionIntoScip();
  void loadDiscreteSolutionIntoScip();
  void readScipSolutionFile(const CoreString& fileName);
  void savePrimalValues();
  void saveDualValues();
  void saveObjectiveValues();
  void dumpScipProblem(const CoreString& fileName) const;
  double withConstant(double value) const;

  std::unique_ptr<VorpexScipModel> m_pVorpexScipModel;
  SCIP* m_pScip = nullptr;
  SCIP_MESSAGEHDLR* m_pMessageHandler = nullptr;
  bool m_decidingInfeasibleOrUnbounded = false;
  const CoreString m_profileSection = L"vorpex_scip";
};

// Applies the native parameters of the profile section "scip" in their order.
// A name is looked up as written, then in lower case; string values keep
// their case.
void readAndSetNativeScipParameters(SCIP* scip);
void setAndCheckIntParam(SCIP* scip, const char* name, int value);
void setAndCheckLongIntParam(SCIP* scip, const char* name, long long value);
void setAndCheckRealParam(SCIP* scip, const char* name, double value);
// Binary and integer variables whose current value is fractional.
CoreSizeType getNbOfInfeasibleIntVars(SCIP* scip);
// Stage texts "SCIP_STAGE_INIT - ..." and "unknown SCIP_STAGE!".
const wchar_t* getStageAsString(int stage);

}  // namespace VORPEX

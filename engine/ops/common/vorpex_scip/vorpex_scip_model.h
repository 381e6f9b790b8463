// Translation of the active part of a model into a problem of the MIP solver,
// and the texts of the solver's return codes.
#pragma once

#include <vector>

#include "vorpex/vorpex_model.h"
#include "vorpex_scip/vorpex_scip_api.h"

namespace VORPEX {

struct VorpexScipModelParameters {
  // Give the solver's variables and constraints the model objects' names
  // (otherwise every name is empty).
  bool createNames = false;
  // The most variables a model may hold; more are refused with a fatal
  // message, whose exception ends the translation (the back end always
  // passes the default; tests lower it).
  CoreSizeType maxVariables = 100000000;
};

// Builds the whole problem at construction: variables, objective, linear
// constraints. A semi-continuous or semi-integer variable whose domain does
// not hold 0 gets a binary indicator z and the rows x - ub z <= 0 and
// x - lb z >= 0. Terms of inactive variables count with their fixed values
// (right-hand sides, objective constant). Every failed solver call is reported
// and makes the translation incomplete (isComplete() false): the caller must
// not solve a problem with objects missing.
class VorpexScipModel {
public:
  CORE_MEMMGR_OPERATORS
  VorpexScipModel(VorpexModel& model, SCIP* scip, const VorpexScipModelParameters& parameters);
  virtual ~VorpexScipModel();
  VorpexScipModel(const VorpexScipModel&) = delete;
  VorpexScipModel& operator=(const VorpexScipModel&) = delete;

  SCIP_VAR* getScipVariable(const VorpexVariable& var) const;
  SCIP_CONS* getScipConstraint(const VorpexLinearConstraint& constraint) const;
  bool isComplete() const { return m_failures == 0; }
  // Objective contribution of inactive variables (the solver's objective has no constant).
  double getObjectiveConstant() const { return m_objectiveConstant; }
  double coreDouble2ScipReal(double v) const;

private:
  void createScipVariables();
  void setScipObjective(const VorpexObjective& objective);
  void createScipConstraints();
  bool check(SCIP_RETCODE rc, const wchar_t* call);
  const char* name(const VorpexObject& object);

  VorpexModel& m_vorpexModel;
  SCIP* m_scip;
  VorpexObjectMap<void*> m_vorpex2Scip;
  VorpexScipModelParameters m_param;
  std::vector<SCIP_VAR*> m_vars;    // every variable captured here (released in the destructor)
  std::vector<SCIP_CONS*> m_conss;  // every constraint captured here
  CORE::CoreAsciiString m_nameBuffer;
  double m_objectiveConstant = 0.0;
  CoreSizeType m_failures = 0;
};

// "SCIP_OKAY - normal termination", ..., "unknown SCIP_RETCODE!".
const wchar_t* getRetCodeAsString(int retcode);
// Writes an error message when actual differs from expected; answers whether they agree.
bool traceUnexpectedRetCode(int actual, int expected, const wchar_t* function);

}  // namespace VORPEX

// Numeric analysis of a model: the smallest and largest absolute
// coefficients, bounds and right-hand sides, per variable kind and for fixed
// and non-fixed variables, with the objects where they occur; reported to the
// trace and to the run information.
#pragma once

#include "vorpex/vorpex_model.h"

namespace VORPEX {

struct MatrixCoeffInfo {
  double absCoeff = 0.0;
  const VorpexLinearConstraint* pConstr = nullptr;
  const VorpexMonom* pMonom = nullptr;
};
struct ObjectiveCoeffInfo {
  double absCoeff = 0.0;
  const VorpexMonom* pMonom = nullptr;
};
struct BoundInfo {
  double absBound = 0.0;
  const VorpexVariable* pVar = nullptr;
};
struct RhsInfo {
  double absRhs = 0.0;
  const VorpexLinearConstraint* pConstr = nullptr;
};

struct ModelInfos {
  MatrixCoeffInfo minCoeffContiVarInMatrixInfo, maxCoeffContiVarInMatrixInfo;
  MatrixCoeffInfo minCoeffIntegerVarInMatrixInfo, maxCoeffIntegerVarInMatrixInfo;
  MatrixCoeffInfo minCoeffBinaryVarInMatrixInfo, maxCoeffBinaryVarInMatrixInfo;
  ObjectiveCoeffInfo minCoeffContiVarInObjectiveInfo, maxCoeffContiVarInObjectiveInfo;
  ObjectiveCoeffInfo minCoeffIntegerVarInObjectiveInfo, maxCoeffIntegerVarInObjectiveInfo;
  ObjectiveCoeffInfo minCoeffBinaryVarInObjectiveInfo, maxCoeffBinaryVarInObjectiveInfo;
  BoundInfo minContiVarBoundInfo, maxContiVarBoundInfo;
  BoundInfo minIntegerVarBoundInfo, maxIntegerVarBoundInfo;
};

struct NumericAnalysis {
  ModelInfos freeVariableInfos;
  ModelInfos fixedVariableInfos;
  RhsInfo minRhsInfo, maxRhsInfo;
};

NumericAnalysis analyseNumerics(const VorpexModel& model);
void reportNumericAnalysisToRunInfo(const NumericAnalysis& analysis);
void reportNumericAnalysisToTrace(const NumericAnalysis& analysis);
// The text of the trace report (after "Model numerics:\n").
CoreString numericAnalysisText(const NumericAnalysis& analysis);

}  // namespace VORPEX

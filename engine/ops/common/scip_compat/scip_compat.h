// A small solver interface in the style of a C MIP solver API, over CBC (with
// Clp for the LPs). It offers only what the engine's MIP back end calls.
// The solver's own memory is not counted in the engine's memory figures.
#pragma once

#include <cstddef>

extern "C" {

typedef enum { SCIP_OKAY = 1, SCIP_ERROR = 0, SCIP_INVALIDDATA = -2, SCIP_PARAMETERUNKNOWN = -12 } SCIP_RETCODE;
typedef enum {
  SCIP_VARTYPE_BINARY = 0,
  SCIP_VARTYPE_INTEGER = 1,
  SCIP_VARTYPE_IMPLINT = 2,
  SCIP_VARTYPE_CONTINUOUS = 3
} SCIP_VARTYPE;
typedef enum { SCIP_OBJSENSE_MAXIMIZE = -1, SCIP_OBJSENSE_MINIMIZE = 1 } SCIP_OBJSENSE;
typedef enum {
  SCIP_STATUS_UNKNOWN = 0,
  SCIP_STATUS_USERINTERRUPT = 1,
  SCIP_STATUS_NODELIMIT = 2,
  SCIP_STATUS_TIMELIMIT = 5,
  SCIP_STATUS_GAPLIMIT = 8,
  SCIP_STATUS_SOLLIMIT = 9,
  SCIP_STATUS_OPTIMAL = 11,
  SCIP_STATUS_INFEASIBLE = 12,
  SCIP_STATUS_UNBOUNDED = 13,
  SCIP_STATUS_INFORUNBD = 14
} SCIP_STATUS;

typedef struct Scip SCIP;
typedef struct SCIP_Var SCIP_VAR;
typedef struct SCIP_Cons SCIP_CONS;
typedef struct SCIP_Sol SCIP_SOL;

SCIP_RETCODE SCIPcreate(SCIP** scip);
SCIP_RETCODE SCIPfree(SCIP** scip);
SCIP_RETCODE SCIPcreateProbBasic(SCIP* scip, const char* name);
SCIP_RETCODE SCIPsetObjsense(SCIP* scip, SCIP_OBJSENSE sense);
double SCIPinfinity(SCIP* scip);
SCIP_RETCODE SCIPcreateVarBasic(SCIP* scip, SCIP_VAR** var, const char* name, double lb, double ub, double obj,
                                SCIP_VARTYPE vartype);
SCIP_RETCODE SCIPaddVar(SCIP* scip, SCIP_VAR* var);
SCIP_RETCODE SCIPreleaseVar(SCIP* scip, SCIP_VAR** var);
SCIP_RETCODE SCIPcreateConsBasicLinear(SCIP* scip, SCIP_CONS** cons, const char* name, int nvars, SCIP_VAR** vars,
                                       double* vals, double lhs, double rhs);
SCIP_RETCODE SCIPaddCons(SCIP* scip, SCIP_CONS* cons);
SCIP_RETCODE SCIPreleaseCons(SCIP* scip, SCIP_CONS** cons);
// Parameters by name: "limits/time", "limits/gap" (real), "limits/nodes"
// (long), "limits/solutions" (int), "display/verblevel" (int).
SCIP_RETCODE SCIPsetRealParam(SCIP* scip, const char* name, double value);
SCIP_RETCODE SCIPsetLongintParam(SCIP* scip, const char* name, long long value);
SCIP_RETCODE SCIPsetIntParam(SCIP* scip, const char* name, int value);
SCIP_RETCODE SCIPsolve(SCIP* scip);
SCIP_STATUS SCIPgetStatus(SCIP* scip);
SCIP_SOL* SCIPgetBestSol(SCIP* scip);
double SCIPgetSolVal(SCIP* scip, SCIP_SOL* sol, SCIP_VAR* var);
double SCIPgetSolOrigObj(SCIP* scip, SCIP_SOL* sol);
double SCIPgetDualbound(SCIP* scip);
int SCIPgetNSols(SCIP* scip);
long long SCIPgetNNodes(SCIP* scip);
// LP duals and reduced costs (pure linear problems only; 0 otherwise).
double SCIPgetDualsolLinear(SCIP* scip, SCIP_CONS* cons);
double SCIPgetVarRedcost(SCIP* scip, SCIP_VAR* var);
}

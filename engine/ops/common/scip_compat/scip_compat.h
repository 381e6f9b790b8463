// A small solver interface in the style of a C MIP solver API (the subset the
// engine's MIP back end calls), implemented on CBC with Clp for the LPs.
// Declarations written for this layer; the back end compiles against either
// this layer or the real solver library with the same calls.
//
// Memory: the layer's own objects (instances, variables, constraints,
// solutions, handlers, parameter table) come from the functions registered
// with SCIPSetMemoryCallbacks, or from malloc/free when none are registered.
// CBC's and Clp's internal memory comes from the C++ heap and is not counted.
#pragma once

#include <cstdint>
#include <cstdio>

extern "C" {

typedef int SCIP_Bool;
typedef double SCIP_Real;
typedef long long SCIP_Longint;
typedef uint64_t SCIP_EVENTTYPE;
#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

typedef enum {
  SCIP_OKAY = 1,
  SCIP_ERROR = 0,
  SCIP_NOMEMORY = -1,
  SCIP_READERROR = -2,
  SCIP_WRITEERROR = -3,
  SCIP_NOFILE = -4,
  SCIP_FILECREATEERROR = -5,
  SCIP_LPERROR = -6,
  SCIP_NOPROBLEM = -7,
  SCIP_INVALIDCALL = -8,
  SCIP_INVALIDDATA = -9,
  SCIP_INVALIDRESULT = -10,
  SCIP_PLUGINNOTFOUND = -11,
  SCIP_PARAMETERUNKNOWN = -12,
  SCIP_PARAMETERWRONGTYPE = -13,
  SCIP_PARAMETERWRONGVAL = -14,
  SCIP_KEYALREADYEXISTING = -15,
  SCIP_MAXDEPTHLEVEL = -16,
  SCIP_BRANCHERROR = -17
} SCIP_RETCODE;
typedef SCIP_RETCODE SCIP_Retcode;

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
  SCIP_STATUS_TOTALNODELIMIT = 3,
  SCIP_STATUS_STALLNODELIMIT = 4,
  SCIP_STATUS_TIMELIMIT = 5,
  SCIP_STATUS_MEMLIMIT = 6,
  SCIP_STATUS_GAPLIMIT = 7,
  SCIP_STATUS_SOLLIMIT = 8,
  SCIP_STATUS_BESTSOLLIMIT = 9,
  SCIP_STATUS_RESTARTLIMIT = 10,
  SCIP_STATUS_OPTIMAL = 11,
  SCIP_STATUS_INFEASIBLE = 12,
  SCIP_STATUS_UNBOUNDED = 13,
  SCIP_STATUS_INFORUNBD = 14,
  SCIP_STATUS_TERMINATE = 15
} SCIP_STATUS;

typedef enum {
  SCIP_STAGE_INIT = 0,
  SCIP_STAGE_PROBLEM = 1,
  SCIP_STAGE_TRANSFORMING = 2,
  SCIP_STAGE_TRANSFORMED = 3,
  SCIP_STAGE_INITPRESOLVE = 4,
  SCIP_STAGE_PRESOLVING = 5,
  SCIP_STAGE_EXITPRESOLVE = 6,
  SCIP_STAGE_PRESOLVED = 7,
  SCIP_STAGE_INITSOLVE = 8,
  SCIP_STAGE_SOLVING = 9,
  SCIP_STAGE_SOLVED = 10,
  SCIP_STAGE_EXITSOLVE = 11,
  SCIP_STAGE_FREETRANS = 12,
  SCIP_STAGE_FREE = 13
} SCIP_STAGE;

typedef enum {
  SCIP_PARAMTYPE_BOOL = 0,
  SCIP_PARAMTYPE_INT = 1,
  SCIP_PARAMTYPE_LONGINT = 2,
  SCIP_PARAMTYPE_REAL = 3,
  SCIP_PARAMTYPE_CHAR = 4,
  SCIP_PARAMTYPE_STRING = 5
} SCIP_PARAMTYPE;

// Events that the layer raises (the others never occur).
#define SCIP_EVENTTYPE_NODEFEASIBLE UINT64_C(0x00040000)
#define SCIP_EVENTTYPE_NODEINFEASIBLE UINT64_C(0x00080000)
#define SCIP_EVENTTYPE_NODEBRANCHED UINT64_C(0x00100000)
#define SCIP_EVENTTYPE_FIRSTLPSOLVED UINT64_C(0x00200000)
#define SCIP_EVENTTYPE_LPSOLVED UINT64_C(0x00400000)
#define SCIP_EVENTTYPE_NODESOLVED \
  (SCIP_EVENTTYPE_NODEFEASIBLE | SCIP_EVENTTYPE_NODEINFEASIBLE | SCIP_EVENTTYPE_NODEBRANCHED)
#define SCIP_EVENTTYPE_LPEVENT (SCIP_EVENTTYPE_FIRSTLPSOLVED | SCIP_EVENTTYPE_LPSOLVED)

typedef struct Scip SCIP;
typedef struct SCIP_Var SCIP_VAR;
typedef struct SCIP_Cons SCIP_CONS;
typedef struct SCIP_Sol SCIP_SOL;
typedef struct SCIP_Param SCIP_PARAM;
typedef struct SCIP_Heur SCIP_HEUR;
typedef struct SCIP_Messagehdlr SCIP_MESSAGEHDLR;
typedef struct SCIP_Eventhdlr SCIP_EVENTHDLR;
typedef struct SCIP_Event SCIP_EVENT;
// Data types defined by the user of the interface.
typedef struct SCIP_MessagehdlrData SCIP_MESSAGEHDLRDATA;
typedef struct SCIP_EventhdlrData SCIP_EVENTHDLRDATA;
typedef struct SCIP_EventData SCIP_EVENTDATA;
typedef struct SCIP_ProbData SCIP_PROBDATA;

// Problem callbacks are not supported: only null may be passed.
typedef SCIP_RETCODE (*SCIP_PROBCALLBACK)(SCIP* scip);

// ---------------------------------------------------------------- instance
SCIP_RETCODE SCIPcreate(SCIP** scip);
SCIP_RETCODE SCIPfree(SCIP** scip);
SCIP_RETCODE SCIPincludeDefaultPlugins(SCIP* scip);
SCIP_STAGE SCIPgetStage(SCIP* scip);
int SCIPmajorVersion(void);
int SCIPminorVersion(void);
int SCIPtechVersion(void);
int SCIPsubversion(void);
const char* SCIPlpiGetSolverName(void);
void SCIPprintVersion(SCIP* scip, FILE* file);
SCIP_RETCODE SCIPprintStatistics(SCIP* scip, FILE* file);

// ---------------------------------------------------------------- problem
SCIP_RETCODE SCIPcreateProb(SCIP* scip, const char* name, SCIP_PROBCALLBACK probdelorig, SCIP_PROBCALLBACK probtrans,
                            SCIP_PROBCALLBACK probdeltrans, SCIP_PROBCALLBACK probinitsol,
                            SCIP_PROBCALLBACK probexitsol, SCIP_PROBCALLBACK probcopy, SCIP_PROBDATA* probdata);
SCIP_RETCODE SCIPcreateProbBasic(SCIP* scip, const char* name);
SCIP_RETCODE SCIPfreeProb(SCIP* scip);
SCIP_RETCODE SCIPtransformProb(SCIP* scip);
SCIP_RETCODE SCIPsetObjsense(SCIP* scip, SCIP_OBJSENSE objsense);
SCIP_Real SCIPinfinity(SCIP* scip);
SCIP_Real SCIPfeastol(SCIP* scip);

SCIP_RETCODE SCIPcreateVarBasic(SCIP* scip, SCIP_VAR** var, const char* name, SCIP_Real lb, SCIP_Real ub, SCIP_Real obj,
                                SCIP_VARTYPE vartype);
SCIP_RETCODE SCIPaddVar(SCIP* scip, SCIP_VAR* var);
SCIP_RETCODE SCIPreleaseVar(SCIP* scip, SCIP_VAR** var);
SCIP_RETCODE SCIPchgVarObj(SCIP* scip, SCIP_VAR* var, SCIP_Real newobj);
SCIP_VARTYPE SCIPvarGetType(SCIP_VAR* var);
const char* SCIPvarGetName(SCIP_VAR* var);
SCIP_VAR** SCIPgetVars(SCIP* scip);
int SCIPgetNVars(SCIP* scip);
int SCIPgetNBinVars(SCIP* scip);
int SCIPgetNIntVars(SCIP* scip);
int SCIPgetNConss(SCIP* scip);

SCIP_RETCODE SCIPcreateConsLinear(SCIP* scip, SCIP_CONS** cons, const char* name, int nvars, SCIP_VAR** vars,
                                  SCIP_Real* vals, SCIP_Real lhs, SCIP_Real rhs, SCIP_Bool initial, SCIP_Bool separate,
                                  SCIP_Bool enforce, SCIP_Bool check, SCIP_Bool propagate, SCIP_Bool local,
                                  SCIP_Bool modifiable, SCIP_Bool dynamic, SCIP_Bool removable,
                                  SCIP_Bool stickingatnode);
SCIP_RETCODE SCIPcreateConsBasicLinear(SCIP* scip, SCIP_CONS** cons, const char* name, int nvars, SCIP_VAR** vars,
                                       SCIP_Real* vals, SCIP_Real lhs, SCIP_Real rhs);
SCIP_RETCODE SCIPaddCoefLinear(SCIP* scip, SCIP_CONS* cons, SCIP_VAR* var, SCIP_Real val);
SCIP_RETCODE SCIPaddCons(SCIP* scip, SCIP_CONS* cons);
SCIP_RETCODE SCIPreleaseCons(SCIP* scip, SCIP_CONS** cons);

// ---------------------------------------------------------------- parameters
// Looked up by their exact name; a setter of another type than the
// parameter's answers SCIP_PARAMETERWRONGTYPE, a value outside its range
// SCIP_PARAMETERWRONGVAL, an unknown name SCIP_PARAMETERUNKNOWN. String values
// are kept as given (case included).
SCIP_PARAM* SCIPgetParam(SCIP* scip, const char* name);
SCIP_PARAMTYPE SCIPparamGetType(SCIP_PARAM* param);
const char* SCIPparamGetName(SCIP_PARAM* param);
SCIP_RETCODE SCIPsetBoolParam(SCIP* scip, const char* name, SCIP_Bool value);
SCIP_RETCODE SCIPsetIntParam(SCIP* scip, const char* name, int value);
SCIP_RETCODE SCIPsetLongintParam(SCIP* scip, const char* name, SCIP_Longint value);
SCIP_RETCODE SCIPsetRealParam(SCIP* scip, const char* name, SCIP_Real value);
SCIP_RETCODE SCIPsetCharParam(SCIP* scip, const char* name, char value);
SCIP_RETCODE SCIPsetStringParam(SCIP* scip, const char* name, const char* value);
SCIP_RETCODE SCIPgetBoolParam(SCIP* scip, const char* name, SCIP_Bool* value);
SCIP_RETCODE SCIPgetIntParam(SCIP* scip, const char* name, int* value);
SCIP_RETCODE SCIPgetLongintParam(SCIP* scip, const char* name, SCIP_Longint* value);
SCIP_RETCODE SCIPgetRealParam(SCIP* scip, const char* name, SCIP_Real* value);
SCIP_RETCODE SCIPgetCharParam(SCIP* scip, const char* name, char* value);
SCIP_RETCODE SCIPgetStringParam(SCIP* scip, const char* name, char** value);

// ---------------------------------------------------------------- solving
SCIP_RETCODE SCIPsolve(SCIP* scip);
SCIP_RETCODE SCIPinterruptSolve(SCIP* scip);
SCIP_Bool SCIPisStopped(SCIP* scip);
// The layer's own (not in the SCIP API; a caller built against the real
// library leaves it out): a stop check of the caller, asked in the solving
// thread about every 20 ms of every LP the solve runs (the root LP, CBC's node
// LPs, the checks' solves). TRUE interrupts the solve as SCIPinterruptSolve
// does: the LP ends at its next iteration, CBC at its next node, and the status
// is user interrupt. Null removes the check.
typedef SCIP_Bool (*SCIP_STOPCHECK)(SCIP* scip, void* data);
SCIP_RETCODE SCIPcompatSetStopCheck(SCIP* scip, SCIP_STOPCHECK check, void* data);
// The layer's own as well: why the last solve gave no answer (status unknown),
// or gave a solution without the claim that it is optimal; "" otherwise. The
// layer checks what CBC and Clp answer against the problem and reports no
// answer it cannot confirm. Valid until the next solve or SCIPfree.
const char* SCIPcompatGetAnswerNote(SCIP* scip);
SCIP_STATUS SCIPgetStatus(SCIP* scip);
SCIP_Longint SCIPgetNNodes(SCIP* scip);
int SCIPgetNNodesLeft(SCIP* scip);
SCIP_Longint SCIPgetNBestSolsFound(SCIP* scip);
int SCIPgetNSols(SCIP* scip);
SCIP_Real SCIPgetPrimalbound(SCIP* scip);
SCIP_Real SCIPgetDualbound(SCIP* scip);
// Value of a variable in the current relaxation (during the solve) or in the
// best solution (after it).
SCIP_Real SCIPgetVarSol(SCIP* scip, SCIP_VAR* var);
// Dual value of a linear constraint of a pure LP (0 for other problems).
SCIP_RETCODE SCIPgetDualSolVal(SCIP* scip, SCIP_CONS* cons, SCIP_Real* dualsolval, SCIP_Bool* boundconstraint);
SCIP_Real SCIPgetDualsolLinear(SCIP* scip, SCIP_CONS* cons);
SCIP_Real SCIPgetVarRedcost(SCIP* scip, SCIP_VAR* var);

// ---------------------------------------------------------------- solutions
SCIP_SOL* SCIPgetBestSol(SCIP* scip);
SCIP_Real SCIPgetSolVal(SCIP* scip, SCIP_SOL* sol, SCIP_VAR* var);
SCIP_Real SCIPgetSolOrigObj(SCIP* scip, SCIP_SOL* sol);
// A copy of sourcesol whose infinite values are replaced by finite ones
// (variables at an infinite value go to their finite bound or 0).
SCIP_RETCODE SCIPcreateFiniteSolCopy(SCIP* scip, SCIP_SOL** sol, SCIP_SOL* sourcesol, SCIP_Bool* success);
SCIP_RETCODE SCIPfreeSol(SCIP* scip, SCIP_SOL** sol);
// A partial solution: values set for some variables; the solve completes it
// (the remaining variables by an LP over the fixed ones) and uses it as its
// first incumbent when it is feasible.
SCIP_RETCODE SCIPcreatePartialSol(SCIP* scip, SCIP_SOL** sol, SCIP_HEUR* heur);
SCIP_RETCODE SCIPsetSolVal(SCIP* scip, SCIP_SOL* sol, SCIP_VAR* var, SCIP_Real val);
SCIP_RETCODE SCIPaddSolFree(SCIP* scip, SCIP_SOL** sol, SCIP_Bool* stored);
// Reads a solution file in the form SCIPprintSol writes (lines "name value");
// its values become a partial solution.
SCIP_RETCODE SCIPreadSol(SCIP* scip, const char* filename);

// ---------------------------------------------------------------- files
// Simple text forms: the problem (sections STATISTICS, OBJECTIVE, VARIABLES,
// CONSTRAINTS, END), the changed parameters ("name = value" with a comment
// line), and a solution ("objective value:" line, then "name value (obj:c)").
SCIP_RETCODE SCIPwriteOrigProblem(SCIP* scip, const char* filename, const char* extension, SCIP_Bool genericnames);
SCIP_RETCODE SCIPwriteParams(SCIP* scip, const char* filename, SCIP_Bool comments, SCIP_Bool onlychanged);
SCIP_RETCODE SCIPprintSol(SCIP* scip, SCIP_SOL* sol, FILE* file, SCIP_Bool printzeros);

// ---------------------------------------------------------------- messages
typedef void (*SCIP_MESSAGEOUTPUTFUNC)(SCIP_MESSAGEHDLR* messagehdlr, FILE* file, const char* msg);
typedef SCIP_RETCODE (*SCIP_MESSAGEHDLRFREEFUNC)(SCIP_MESSAGEHDLR* messagehdlr);
typedef void (*SCIP_ERRORPRINTINGFUNC)(void* data, FILE* file, const char* msg);
SCIP_RETCODE SCIPmessagehdlrCreate(SCIP_MESSAGEHDLR** messagehdlr, SCIP_Bool bufferedoutput, const char* filename,
                                   SCIP_Bool quiet, SCIP_MESSAGEOUTPUTFUNC messagewarning,
                                   SCIP_MESSAGEOUTPUTFUNC messagedialog, SCIP_MESSAGEOUTPUTFUNC messageinfo,
                                   SCIP_MESSAGEHDLRFREEFUNC messagehdlrfree, SCIP_MESSAGEHDLRDATA* messagehdlrdata);
void SCIPmessagehdlrCapture(SCIP_MESSAGEHDLR* messagehdlr);
SCIP_RETCODE SCIPmessagehdlrRelease(SCIP_MESSAGEHDLR** messagehdlr);
SCIP_RETCODE SCIPmessagehdlrSetData(SCIP_MESSAGEHDLR* messagehdlr, SCIP_MESSAGEHDLRDATA* messagehdlrdata);
SCIP_MESSAGEHDLRDATA* SCIPmessagehdlrGetData(SCIP_MESSAGEHDLR* messagehdlr);
void SCIPmessagehdlrSetQuiet(SCIP_MESSAGEHDLR* messagehdlr, SCIP_Bool quiet);
SCIP_Bool SCIPmessagehdlrIsQuiet(SCIP_MESSAGEHDLR* messagehdlr);
SCIP_RETCODE SCIPsetMessagehdlr(SCIP* scip, SCIP_MESSAGEHDLR* messagehdlr);
// The process-wide error printer (null: error texts are discarded).
void SCIPmessageSetErrorPrinting(SCIP_ERRORPRINTINGFUNC errorPrinting, void* data);
// Writes an error text through the error printer (used by the layer itself).
void SCIPmessagePrintError(const char* formatstr, ...);

// ---------------------------------------------------------------- events
typedef SCIP_RETCODE (*SCIP_EVENTHDLRFUNC)(SCIP* scip, SCIP_EVENTHDLR* eventhdlr);
typedef SCIP_RETCODE (*SCIP_EVENTDELETEFUNC)(SCIP* scip, SCIP_EVENTHDLR* eventhdlr, SCIP_EVENTDATA** eventdata);
typedef SCIP_RETCODE (*SCIP_EVENTEXECFUNC)(SCIP* scip, SCIP_EVENTHDLR* eventhdlr, SCIP_EVENT* event,
                                           SCIP_EVENTDATA* eventdata);
// Init runs when the problem is transformed (at the latest when the solve
// starts), exit when the transformed problem is freed, free with the instance.
SCIP_RETCODE SCIPincludeEventhdlr(SCIP* scip, const char* name, const char* desc, SCIP_EVENTHDLRFUNC eventcopy,
                                  SCIP_EVENTHDLRFUNC eventfree, SCIP_EVENTHDLRFUNC eventinit,
                                  SCIP_EVENTHDLRFUNC eventexit, SCIP_EVENTHDLRFUNC eventinitsol,
                                  SCIP_EVENTHDLRFUNC eventexitsol, SCIP_EVENTDELETEFUNC eventdelete,
                                  SCIP_EVENTEXECFUNC eventexec, SCIP_EVENTHDLRDATA* eventhdlrdata);
SCIP_EVENTHDLR* SCIPfindEventhdlr(SCIP* scip, const char* name);
SCIP_EVENTHDLRDATA* SCIPeventhdlrGetData(SCIP_EVENTHDLR* eventhdlr);
const char* SCIPeventhdlrGetName(SCIP_EVENTHDLR* eventhdlr);
SCIP_RETCODE SCIPcatchEvent(SCIP* scip, SCIP_EVENTTYPE eventtype, SCIP_EVENTHDLR* eventhdlr, SCIP_EVENTDATA* eventdata,
                            int* filterpos);
SCIP_RETCODE SCIPdropEvent(SCIP* scip, SCIP_EVENTTYPE eventtype, SCIP_EVENTHDLR* eventhdlr, SCIP_EVENTDATA* eventdata,
                           int filterpos);
SCIP_EVENTTYPE SCIPeventGetType(SCIP_EVENT* event);

// ---------------------------------------------------------------- memory
typedef void* (*SCIP_MEMALLOCFUNC)(size_t size);
typedef void (*SCIP_MEMDEALLOCFUNC)(void* ptr);
typedef void* (*SCIP_MEMREALLOCFUNC)(void* ptr, size_t size);
// Registers the functions that serve the layer's own allocations (null: the
// standard library). Each block remembers which functions allocated it, so
// blocks taken before a registration are released correctly after it.
void SCIPSetMemoryCallbacks(SCIP_MEMALLOCFUNC alloc, SCIP_MEMDEALLOCFUNC dealloc, SCIP_MEMREALLOCFUNC realloc);
// The layer's raw memory functions (byte count 0 is served as 1).
void* BMSallocMemory_call(size_t size, const char* filename, int line);
void* BMSallocClearMemory_call(size_t num, size_t typesize, const char* filename, int line);
// Arrays of num elements of typesize bytes (a product of 0 is served as 1; a
// product beyond size_t gives the error text and null).
void* BMSallocMemoryArray_call(size_t num, size_t typesize, const char* filename, int line);
void* BMSreallocMemory_call(void* ptr, size_t size, const char* filename, int line);
void* BMSreallocMemoryArray_call(void* ptr, size_t num, size_t typesize, const char* filename, int line);
void BMSfreeMemory_call(void** ptr, const char* filename, int line);
void BMSfreeMemoryNull_call(void** ptr, const char* filename, int line);
}

// Internal: the objects behind the layer's opaque handles.
#pragma once

#include <limits>

#include "scip_compat/scip_compat.h"
#include "scip_compat/scip_compat_memory.h"

class CbcModel;

struct SCIP_Param {
  scip_compat::str name, desc;
  SCIP_PARAMTYPE type = SCIP_PARAMTYPE_INT;
  double lo = 0, hi = 0;
  bool b = false, bDef = false;
  long long i = 0, iDef = 0;
  double r = 0, rDef = 0;
  char c = 0, cDef = 0;
  scip_compat::str allowed, s, sDef;
};

struct SCIP_Var {
  int index = -1;  // position among the added variables; -1 while not added
  scip_compat::str name;
  double lb = 0, ub = 0, obj = 0;
  SCIP_VARTYPE type = SCIP_VARTYPE_CONTINUOUS;
};

struct SCIP_Cons {
  int index = -1;  // position among the added constraints; -1 while not added
  scip_compat::str name;
  scip_compat::vec<SCIP_VAR*> vars;
  scip_compat::vec<double> vals;
  double lhs = 0, rhs = 0;
};

struct SCIP_Sol {
  scip_compat::vec<double> x;  // by variable index; NaN: not set (partial solutions)
  double obj = 0;
  bool partial = false;
};

struct SCIP_Messagehdlr {
  int refs = 1;
  bool quiet = false;
  SCIP_MESSAGEOUTPUTFUNC warning = nullptr, dialog = nullptr, info = nullptr;
  SCIP_MESSAGEHDLRFREEFUNC free = nullptr;
  SCIP_MESSAGEHDLRDATA* data = nullptr;
};

struct SCIP_Event {
  SCIP_EVENTTYPE type = 0;
};

struct SCIP_Eventhdlr {
  scip_compat::str name, desc;
  SCIP_EVENTHDLRFUNC freeFn = nullptr, initFn = nullptr, exitFn = nullptr, initsolFn = nullptr, exitsolFn = nullptr;
  SCIP_EVENTEXECFUNC exec = nullptr;
  SCIP_EVENTHDLRDATA* data = nullptr;
  struct Catch {
    SCIP_EVENTTYPE mask;
    SCIP_EVENTDATA* data;
    bool active;
  };
  scip_compat::vec<Catch> catches;
};

struct Scip {
  SCIP_STAGE stage = SCIP_STAGE_INIT;
  scip_compat::str probName;
  int objsense = 1;
  scip_compat::vec<SCIP_VAR*> created;    // every variable made, added or not (freed with the problem)
  scip_compat::vec<SCIP_VAR*> vars;       // added variables, in order
  scip_compat::vec<SCIP_CONS*> createdConss;
  scip_compat::vec<SCIP_CONS*> conss;     // added constraints, in order
  scip_compat::vec<SCIP_Param> params;
  scip_compat::vec<SCIP_SOL*> startSols;  // partial solutions handed over
  scip_compat::vec<SCIP_Eventhdlr*> eventhdlrs;
  SCIP_Messagehdlr* msg = nullptr;
  bool pluginsIncluded = false;
  SCIP_Param* infinity = nullptr;  // "numerics/infinity", read for every bound

  // outcome of the last solve
  SCIP_STATUS status = SCIP_STATUS_UNKNOWN;
  SCIP_SOL* best = nullptr;
  double primal = 0, dual = 0;
  long long nNodes = 0, nBestSols = 0;
  int nNodesLeft = 0;
  double solveSeconds = 0;
  scip_compat::vec<double> rowPrice, redCost;
  bool havePrices = false;

  // while solving
  CbcModel* cbc = nullptr;
  const double* relaxation = nullptr;  // current LP values during the solve
  bool interrupted = false;
  SCIP_RETCODE callbackError = SCIP_OKAY;
};

namespace scip_compat {
void initParams(Scip& s);
SCIP_Param* findParam(Scip& s, const char* name);
bool paramChanged(const SCIP_Param& p);
long long intParam(Scip& s, const char* name);
double realParam(Scip& s, const char* name);
// Text through the instance's message handler; nothing without one or when quiet.
void infoMsg(Scip& s, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void warningMsg(Scip& s, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void infoText(Scip& s, const char* text);
// Raises an event for the handlers that catch it.
void raiseEvent(Scip& s, SCIP_EVENTTYPE type);
void freeTransform(Scip& s);
}  // namespace scip_compat

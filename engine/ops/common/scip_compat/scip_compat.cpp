// Instance, problem, messages, events, solutions and files of the layer. The
// solve itself is in scip_compat_solve.cpp.
#include <CbcConfig.h>
#include <ClpConfig.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>

#include "scip_compat/scip_compat_internal.h"

using namespace scip_compat;

namespace scip_compat {

namespace {
void output(Scip& s, SCIP_MESSAGEOUTPUTFUNC SCIP_Messagehdlr::*which, const char* text) {
  SCIP_Messagehdlr* h = s.msg;
  if (!h || h->quiet || !(h->*which)) return;
  (h->*which)(h, stdout, text);
}
void vformat(str& out, const char* fmt, va_list ap) {
  char buf[1024];
  va_list copy;
  va_copy(copy, ap);
  const int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  if (n >= 0 && std::size_t(n) < sizeof buf) {
    out = buf;
  } else if (n >= 0) {
    out.assign(std::size_t(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), fmt, copy);
    out.resize(std::size_t(n));
  }
  va_end(copy);
}
// Makes an object and records it in `list` (freed with the problem). The slot
// is taken first, so nothing can fail once the object exists.
template <class T>
T* makeRecorded(scip_compat::vec<T*>& list) {
  list.push_back(nullptr);
  try {
    list.back() = make<T>();
  } catch (...) {
    list.pop_back();
    throw;
  }
  return list.back();
}
}  // namespace

void infoText(Scip& s, const char* text) { output(s, &SCIP_Messagehdlr::info, text); }
void infoMsg(Scip& s, const char* fmt, ...) {
  if (!s.msg || s.msg->quiet) return;
  str text;
  va_list ap;
  va_start(ap, fmt);
  vformat(text, fmt, ap);
  va_end(ap);
  output(s, &SCIP_Messagehdlr::info, text.c_str());
}
void warningMsg(Scip& s, const char* fmt, ...) {
  if (!s.msg || s.msg->quiet) return;
  str text;
  va_list ap;
  va_start(ap, fmt);
  vformat(text, fmt, ap);
  va_end(ap);
  output(s, &SCIP_Messagehdlr::warning, text.c_str());
}

void raiseEvent(Scip& s, SCIP_EVENTTYPE type) {
  SCIP_Event ev;
  ev.type = type;
  for (SCIP_Eventhdlr* h : s.eventhdlrs) {
    for (std::size_t k = 0; k < h->catches.size(); ++k) {
      const SCIP_Eventhdlr::Catch c = h->catches[k];
      if (!c.active || !(c.mask & type) || !h->exec) continue;
      SCIP_RETCODE rc = SCIP_ERROR;
      try {
        rc = h->exec(&s, h, &ev, c.data);
      } catch (...) {
        rc = SCIP_ERROR;
      }
      if (rc != SCIP_OKAY && s.callbackError == SCIP_OKAY) {
        s.callbackError = rc;
        s.interrupted = true;
      }
    }
  }
}

// Leaves the transformed stages: event handlers exit, the outcome is dropped.
void freeTransform(Scip& s) {
  if (s.stage >= SCIP_STAGE_TRANSFORMED && s.stage <= SCIP_STAGE_SOLVED) {
    s.stage = SCIP_STAGE_FREETRANS;
    for (SCIP_Eventhdlr* h : s.eventhdlrs)
      if (h->exitFn) h->exitFn(&s, h);
    for (SCIP_Eventhdlr* h : s.eventhdlrs) h->catches.clear();
    s.stage = SCIP_STAGE_PROBLEM;
  }
  destroy(s.best);
  s.best = nullptr;
  s.status = SCIP_STATUS_UNKNOWN;
  s.nNodes = s.nBestSols = 0;
  s.nNodesLeft = 0;
  s.havePrices = false;
  s.interrupted = false;
  s.callbackError = SCIP_OKAY;
}

}  // namespace scip_compat

namespace {

void freeProblem(Scip& s) {
  freeTransform(s);
  for (SCIP_SOL* sol : s.startSols) destroy(sol);
  s.startSols.clear();
  for (SCIP_VAR* v : s.created) destroy(v);
  for (SCIP_CONS* c : s.createdConss) destroy(c);
  s.created.clear();
  s.vars.clear();
  s.createdConss.clear();
  s.conss.clear();
  s.probName.clear();
  s.objsense = 1;
  s.stage = SCIP_STAGE_INIT;
}

bool canModify(const Scip& s) { return s.stage == SCIP_STAGE_PROBLEM; }

// A coefficient or cost below the infinity in magnitude (NaN is none).
bool isFiniteCoefficient(const Scip& s, double value) { return std::fabs(value) < s.infinity->r; }

SCIP_Sol* newSol(Scip& s, bool partial) {
  SCIP_Sol* sol = make<SCIP_Sol>();
  sol->partial = partial;
  sol->x.assign(s.vars.size(), partial ? std::numeric_limits<double>::quiet_NaN() : 0.0);
  return sol;
}

const char* typeName(SCIP_VARTYPE t) {
  switch (t) {
    case SCIP_VARTYPE_BINARY:
      return "binary";
    case SCIP_VARTYPE_INTEGER:
      return "integer";
    case SCIP_VARTYPE_IMPLINT:
      return "implicit";
    default:
      return "continuous";
  }
}

void writeNumber(FILE* f, double v, double inf) {
  if (v >= inf)
    std::fputs("+inf", f);
  else if (v <= -inf)
    std::fputs("-inf", f);
  else
    std::fprintf(f, "%.15g", v);
}

}  // namespace

extern "C" {

// ---------------------------------------------------------------- instance

SCIP_RETCODE SCIPcreate(SCIP** scip) {
  if (!scip) return SCIP_INVALIDDATA;
  try {
    Scip* s = make<Scip>();
    initParams(*s);
    s->infinity = findParam(*s, "numerics/infinity");
    *scip = s;
    return SCIP_OKAY;
  } catch (const std::bad_alloc&) {
    *scip = nullptr;
    return SCIP_NOMEMORY;
  }
}

SCIP_RETCODE SCIPfree(SCIP** scip) {
  if (!scip || !*scip) return SCIP_INVALIDDATA;
  Scip* s = *scip;
  if (s->cbc) return SCIP_INVALIDCALL;  // not from inside its own solve
  freeProblem(*s);
  s->stage = SCIP_STAGE_FREE;
  for (SCIP_Eventhdlr* h : s->eventhdlrs) {
    if (h->freeFn) h->freeFn(s, h);
    destroy(h);
  }
  s->eventhdlrs.clear();
  if (s->msg) SCIPmessagehdlrRelease(&s->msg);
  destroy(s);
  *scip = nullptr;
  return SCIP_OKAY;
}

SCIP_RETCODE SCIPincludeDefaultPlugins(SCIP* scip) {
  if (!scip) return SCIP_INVALIDDATA;
  if (scip->stage != SCIP_STAGE_INIT) return SCIP_INVALIDCALL;
  if (scip->pluginsIncluded) return SCIP_KEYALREADYEXISTING;
  scip->pluginsIncluded = true;  // CBC's branching, cuts and heuristics are always in
  return SCIP_OKAY;
}

SCIP_STAGE SCIPgetStage(SCIP* scip) { return scip->stage; }
int SCIPmajorVersion(void) { return 6; }
int SCIPminorVersion(void) { return 0; }
int SCIPtechVersion(void) { return 0; }
int SCIPsubversion(void) { return 0; }
const char* SCIPlpiGetSolverName(void) { return "Clp " CLP_VERSION " under CBC " CBC_VERSION; }

void SCIPprintVersion(SCIP* scip, FILE*) {
  infoMsg(*scip, "scip_compat %d.%d.%d.%d: MIP solver interface over CBC %s with Clp %s\n", SCIPmajorVersion(),
          SCIPminorVersion(), SCIPtechVersion(), SCIPsubversion(), CBC_VERSION, CLP_VERSION);
}

SCIP_RETCODE SCIPprintStatistics(SCIP* scip, FILE*) {
  if (!scip) return SCIP_INVALIDDATA;
  static const char* const statusText[] = {
      "unknown",       "user interrupt", "node limit", "total node limit", "stall node limit",
      "time limit",    "memory limit",   "gap limit",  "solution limit",   "best solution limit",
      "restart limit", "optimal",        "infeasible", "unbounded",        "infeasible or unbounded",
      "terminated"};
  Scip& s = *scip;
  infoMsg(s, "Solve statistics (scip_compat over CBC)\n");
  infoMsg(s, "  status            : %s\n", statusText[int(s.status)]);
  infoMsg(s, "  solving time (s)  : %.2f\n", s.solveSeconds);
  infoMsg(s, "  nodes             : %lld (%d left)\n", s.nNodes, s.nNodesLeft);
  infoMsg(s, "  solutions found   : %lld\n", s.nBestSols);
  infoMsg(s, "  primal bound      : %.15g\n", SCIPgetPrimalbound(scip));
  infoMsg(s, "  dual bound        : %.15g\n", SCIPgetDualbound(scip));
  return SCIP_OKAY;
}

// ---------------------------------------------------------------- problem

SCIP_RETCODE SCIPcreateProb(SCIP* scip, const char* name, SCIP_PROBCALLBACK probdelorig, SCIP_PROBCALLBACK probtrans,
                            SCIP_PROBCALLBACK probdeltrans, SCIP_PROBCALLBACK probinitsol,
                            SCIP_PROBCALLBACK probexitsol, SCIP_PROBCALLBACK probcopy, SCIP_PROBDATA* probdata) {
  if (!scip || !name) return SCIP_INVALIDDATA;
  if (probdelorig || probtrans || probdeltrans || probinitsol || probexitsol || probcopy || probdata)
    return SCIP_INVALIDDATA;  // problem callbacks and data are not supported
  if (scip->stage != SCIP_STAGE_INIT) return SCIP_INVALIDCALL;
  try {
    scip->probName = name;
  } catch (const std::bad_alloc&) {
    return SCIP_NOMEMORY;
  }
  scip->stage = SCIP_STAGE_PROBLEM;
  return SCIP_OKAY;
}

SCIP_RETCODE SCIPcreateProbBasic(SCIP* scip, const char* name) {
  return SCIPcreateProb(scip, name, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

SCIP_RETCODE SCIPfreeProb(SCIP* scip) {
  if (!scip) return SCIP_INVALIDDATA;
  if (scip->cbc) return SCIP_INVALIDCALL;
  freeProblem(*scip);
  return SCIP_OKAY;
}

SCIP_RETCODE SCIPtransformProb(SCIP* scip) {
  if (!scip) return SCIP_INVALIDDATA;
  if (scip->stage == SCIP_STAGE_INIT) return SCIP_NOPROBLEM;
  if (scip->stage != SCIP_STAGE_PROBLEM) return SCIP_OKAY;  // already transformed
  scip->stage = SCIP_STAGE_TRANSFORMING;
  scip->stage = SCIP_STAGE_TRANSFORMED;
  for (SCIP_Eventhdlr* h : scip->eventhdlrs)
    if (h->initFn) {
      const SCIP_RETCODE rc = h->initFn(scip, h);
      if (rc != SCIP_OKAY) return rc;
    }
  return SCIP_OKAY;
}

SCIP_RETCODE SCIPsetObjsense(SCIP* scip, SCIP_OBJSENSE objsense) {
  if (!scip) return SCIP_INVALIDDATA;
  if (!canModify(*scip)) return SCIP_INVALIDCALL;
  if (objsense != SCIP_OBJSENSE_MAXIMIZE && objsense != SCIP_OBJSENSE_MINIMIZE) return SCIP_INVALIDDATA;
  scip->objsense = objsense == SCIP_OBJSENSE_MAXIMIZE ? -1 : 1;
  return SCIP_OKAY;
}

SCIP_Real SCIPinfinity(SCIP* scip) { return scip->infinity->r; }
SCIP_Real SCIPfeastol(SCIP* scip) { return realParam(*scip, "numerics/feastol"); }

SCIP_RETCODE SCIPcreateVarBasic(SCIP* scip, SCIP_VAR** var, const char* name, SCIP_Real lb, SCIP_Real ub, SCIP_Real obj,
                                SCIP_VARTYPE vartype) {
  if (!scip || !var || !name) return SCIP_INVALIDDATA;
  *var = nullptr;
  if (scip->stage == SCIP_STAGE_INIT) return SCIP_NOPROBLEM;
  if (!canModify(*scip)) return SCIP_INVALIDCALL;
  if (std::isnan(lb) || std::isnan(ub) || std::isnan(obj) || std::isinf(obj)) return SCIP_INVALIDDATA;
  if (vartype < SCIP_VARTYPE_BINARY || vartype > SCIP_VARTYPE_CONTINUOUS) return SCIP_INVALIDDATA;
  // Bounds that leave no finite value and infinite costs are invalid, as in SCIP.
  if (lb >= SCIPinfinity(scip) || ub <= -SCIPinfinity(scip) || !isFiniteCoefficient(*scip, obj))
    return SCIP_INVALIDDATA;
  try {
    const double inf = SCIPinfinity(scip);
    SCIP_Var* v = makeRecorded(scip->created);
    v->name = name;
    v->lb = std::max(lb, -inf);
    v->ub = std::min(ub, inf);
    v->obj = obj;
    v->type = vartype;
    if (vartype == SCIP_VARTYPE_BINARY) {
      v->lb = std::max(v->lb, 0.0);
      v->ub = std::min(v->ub, 1.0);
    }
    *var = v;
    return SCIP_OKAY;
  } catch (const std::bad_alloc&) {
    return SCIP_NOMEMORY;
  }
}

SCIP_RETCODE SCIPaddVar(SCIP* scip, SCIP_VAR* var) {
  if (!scip || !var) return SCIP_INVALIDDATA;
  if (!canModify(*scip)) return SCIP_INVALIDCALL;
  if (var->index >= 0) return SCIP_INVALIDDATA;  // added already
  try {
    scip->vars.push_back(var);
  } catch (const std::bad_alloc&) {
    return SCIP_NOMEMORY;
  }
  var->index = int(scip->vars.size()) - 1;
  return SCIP_OKAY;
}

// Objects live with the problem; a release only ends the caller's handle.
SCIP_RETCODE SCIPreleaseVar(SCIP* scip, SCIP_VAR** var) {
  if (!scip || !var || !*var) return SCIP_INVALIDDATA;
  *var = nullptr;
  return SCIP_OKAY;
}

SCIP_RETCODE SCIPchgVarObj(SCIP* scip, SCIP_VAR* var, SCIP_Real newobj) {
  if (!scip || !var || !isFiniteCoefficient(*scip, newobj)) return SCIP_INVALIDDATA;
  if (!canModify(*scip)) return SCIP_INVALIDCALL;
  var->obj = newobj;
  return SCIP_OKAY;
}

SCIP_VARTYPE SCIPvarGetType(SCIP_VAR* var) { return var->type; }
const char* SCIPvarGetName(SCIP_VAR* var) { return var->name.c_str(); }
SCIP_VAR** SCIPgetVars(SCIP* scip) { return scip->vars.data(); }
int SCIPgetNVars(SCIP* scip) { return int(scip->vars.size()); }
int SCIPgetNBinVars(SCIP* scip) {
  return int(std::count_if(scip->vars.begin(), scip->vars.end(),
                           [](const SCIP_VAR* v) { return v->type == SCIP_VARTYPE_BINARY; }));
}
int SCIPgetNIntVars(SCIP* scip) {
  return int(std::count_if(scip->vars.begin(), scip->vars.end(),
                           [](const SCIP_VAR* v) { return v->type == SCIP_VARTYPE_INTEGER; }));
}
int SCIPgetNConss(SCIP* scip) { return int(scip->conss.size()); }

SCIP_RETCODE SCIPcreateConsLinear(SCIP* scip, SCIP_CONS** cons, const char* name, int nvars, SCIP_VAR** vars,
                                  SCIP_Real* vals, SCIP_Real lhs, SCIP_Real rhs, SCIP_Bool, SCIP_Bool, SCIP_Bool,
                                  SCIP_Bool, SCIP_Bool, SCIP_Bool local, SCIP_Bool modifiable, SCIP_Bool, SCIP_Bool,
                                  SCIP_Bool) {
  if (!scip || !cons || !name || nvars < 0 || (nvars > 0 && (!vars || !vals))) return SCIP_INVALIDDATA;
  *cons = nullptr;
  if (scip->stage == SCIP_STAGE_INIT) return SCIP_NOPROBLEM;
  if (!canModify(*scip)) return SCIP_INVALIDCALL;
  if (local || modifiable) return SCIP_INVALIDDATA;  // global, fixed rows only
  if (std::isnan(lhs) || std::isnan(rhs)) return SCIP_INVALIDDATA;
  // Sides that leave no finite value are invalid, as in SCIP.
  if (lhs >= SCIPinfinity(scip) || rhs <= -SCIPinfinity(scip)) return SCIP_INVALIDDATA;
  for (int i = 0; i < nvars; ++i)
    if (!vars[i] || !isFiniteCoefficient(*scip, vals[i])) return SCIP_INVALIDDATA;
  try {
    const double inf = SCIPinfinity(scip);
    SCIP_Cons* c = makeRecorded(scip->createdConss);
    c->name = name;
    c->vars.assign(vars, vars + nvars);
    c->vals.assign(vals, vals + nvars);
    c->lhs = std::max(lhs, -inf);
    c->rhs = std::min(rhs, inf);
    *cons = c;
    return SCIP_OKAY;
  } catch (const std::bad_alloc&) {
    return SCIP_NOMEMORY;
  }
}

SCIP_RETCODE SCIPcreateConsBasicLinear(SCIP* scip, SCIP_CONS** cons, const char* name, int nvars, SCIP_VAR** vars,
                                       SCIP_Real* vals, SCIP_Real lhs, SCIP_Real rhs) {
  return SCIPcreateConsLinear(scip, cons, name, nvars, vars, vals, lhs, rhs, TRUE, TRUE, TRUE, TRUE, TRUE, FALSE, FALSE,
                              FALSE, FALSE, FALSE);
}

SCIP_RETCODE SCIPaddCoefLinear(SCIP* scip, SCIP_CONS* cons, SCIP_VAR* var, SCIP_Real val) {
  if (!scip || !cons || !var || !isFiniteCoefficient(*scip, val)) return SCIP_INVALIDDATA;
  if (!canModify(*scip)) return SCIP_INVALIDCALL;
  try {
    cons->vars.push_back(var);
    try {
      cons->vals.push_back(val);
    } catch (...) {
      cons->vars.pop_back();
      throw;
    }
  } catch (const std::bad_alloc&) {
    return SCIP_NOMEMORY;
  }
  return SCIP_OKAY;
}

SCIP_RETCODE SCIPaddCons(SCIP* scip, SCIP_CONS* cons) {
  if (!scip || !cons) return SCIP_INVALIDDATA;
  if (!canModify(*scip)) return SCIP_INVALIDCALL;
  if (cons->index >= 0) return SCIP_INVALIDDATA;
  for (SCIP_VAR* v : cons->vars)
    if (v->index < 0) return SCIP_INVALIDDATA;  // a variable that is not in the problem
  try {
    scip->conss.push_back(cons);
  } catch (const std::bad_alloc&) {
    return SCIP_NOMEMORY;
  }
  cons->index = int(scip->conss.size()) - 1;
  return SCIP_OKAY;
}

SCIP_RETCODE SCIPreleaseCons(SCIP* scip, SCIP_CONS** cons) {
  if (!scip || !cons || !*cons) return SCIP_INVALIDDATA;
  *cons = nullptr;
  return SCIP_OKAY;
}

// ---------------------------------------------------------------- outcome

SCIP_RETCODE SCIPinterruptSolve(SCIP* scip) {
  if (!scip) return SCIP_INVALIDDATA;
  if (scip->stage < SCIP_STAGE_PROBLEM || scip->stage > SCIP_STAGE_SOLVING) return SCIP_INVALIDCALL;
  scip->interrupted = true;
  return SCIP_OKAY;
}
SCIP_Bool SCIPisStopped(SCIP* scip) { return scip->interrupted ? TRUE : FALSE; }
SCIP_RETCODE SCIPcompatSetStopCheck(SCIP* scip, SCIP_STOPCHECK check, void* data) {
  if (!scip) return SCIP_INVALIDDATA;
  scip->stopCheck = check;
  scip->stopCheckData = check ? data : nullptr;
  return SCIP_OKAY;
}
const char* SCIPcompatGetAnswerNote(SCIP* scip) { return scip ? scip->answerNote.c_str() : ""; }
SCIP_STATUS SCIPgetStatus(SCIP* scip) { return scip->status; }
SCIP_Longint SCIPgetNBestSolsFound(SCIP* scip) { return scip->nBestSols; }
int SCIPgetNSols(SCIP* scip) { return scip->best ? 1 : 0; }

SCIP_RETCODE SCIPgetDualSolVal(SCIP* scip, SCIP_CONS* cons, SCIP_Real* dualsolval, SCIP_Bool* boundconstraint) {
  if (!scip || !cons || !dualsolval) return SCIP_INVALIDDATA;
  if (boundconstraint) *boundconstraint = FALSE;
  *dualsolval = 0.0;
  if (scip->stage != SCIP_STAGE_SOLVED && scip->stage != SCIP_STAGE_SOLVING) return SCIP_INVALIDCALL;
  if (scip->havePrices && cons->index >= 0 && std::size_t(cons->index) < scip->rowPrice.size())
    *dualsolval = scip->rowPrice[std::size_t(cons->index)];
  return SCIP_OKAY;
}

SCIP_Real SCIPgetDualsolLinear(SCIP* scip, SCIP_CONS* cons) {
  SCIP_Real v = 0.0;
  SCIPgetDualSolVal(scip, cons, &v, nullptr);
  return v;
}

SCIP_Real SCIPgetVarRedcost(SCIP* scip, SCIP_VAR* var) {
  if (scip->havePrices && var->index >= 0 && std::size_t(var->index) < scip->redCost.size())
    return scip->redCost[std::size_t(var->index)];
  return 0.0;
}

// ---------------------------------------------------------------- solutions

SCIP_SOL* SCIPgetBestSol(SCIP* scip) { return scip->best; }

SCIP_Real SCIPgetSolVal(SCIP* scip, SCIP_SOL* sol, SCIP_VAR* var) {
  if (!sol) return SCIPgetVarSol(scip, var);
  if (var->index < 0 || std::size_t(var->index) >= sol->x.size()) return 0.0;
  const double v = sol->x[std::size_t(var->index)];
  return std::isnan(v) ? 0.0 : v;
}

SCIP_Real SCIPgetSolOrigObj(SCIP*, SCIP_SOL* sol) { return sol ? sol->obj : 0.0; }

SCIP_RETCODE SCIPcreateFiniteSolCopy(SCIP* scip, SCIP_SOL** sol, SCIP_SOL* sourcesol, SCIP_Bool* success) {
  if (!scip || !sol) return SCIP_INVALIDDATA;
  *sol = nullptr;
  if (success) *success = FALSE;
  SCIP_SOL* from = sourcesol ? sourcesol : scip->best;
  if (!from) return SCIP_OKAY;
  try {
    SCIP_Sol* copy = make<SCIP_Sol>(*from);
    copy->partial = false;
    const double inf = SCIPinfinity(scip);
    bool allFinite = true;
    for (std::size_t j = 0; j < copy->x.size(); ++j) {
      double& v = copy->x[j];
      if (std::isnan(v)) v = 0.0;
      if (std::fabs(v) < inf) continue;
      allFinite = false;
      const SCIP_Var& var = *scip->vars[j];
      // an infinite value goes to the finite bound on its side, else to 0
      if (v > 0)
        v = var.lb > -inf ? std::max(var.lb, 0.0) : 0.0;
      else
        v = var.ub < inf ? std::min(var.ub, 0.0) : 0.0;
    }
    if (!allFinite) {
      copy->obj = 0.0;
      for (std::size_t j = 0; j < copy->x.size(); ++j) copy->obj += scip->vars[j]->obj * copy->x[j];
    }
    *sol = copy;
    if (success) *success = TRUE;
    return SCIP_OKAY;
  } catch (const std::bad_alloc&) {
    return SCIP_NOMEMORY;
  }
}

SCIP_RETCODE SCIPfreeSol(SCIP* scip, SCIP_SOL** sol) {
  if (!scip || !sol || !*sol) return SCIP_INVALIDDATA;
  if (*sol == scip->best) return SCIP_INVALIDCALL;  // the instance's own
  destroy(*sol);
  *sol = nullptr;
  return SCIP_OKAY;
}

SCIP_RETCODE SCIPcreatePartialSol(SCIP* scip, SCIP_SOL** sol, SCIP_HEUR*) {
  if (!scip || !sol) return SCIP_INVALIDDATA;
  *sol = nullptr;
  if (scip->stage != SCIP_STAGE_PROBLEM) return SCIP_INVALIDCALL;
  try {
    *sol = newSol(*scip, true);
  } catch (const std::bad_alloc&) {
    return SCIP_NOMEMORY;
  }
  return SCIP_OKAY;
}

SCIP_RETCODE SCIPsetSolVal(SCIP* scip, SCIP_SOL* sol, SCIP_VAR* var, SCIP_Real val) {
  if (!scip || !sol || !var || std::isnan(val)) return SCIP_INVALIDDATA;
  if (var->index < 0 || std::size_t(var->index) >= sol->x.size()) return SCIP_INVALIDDATA;
  sol->x[std::size_t(var->index)] = val;
  return SCIP_OKAY;
}

SCIP_RETCODE SCIPaddSolFree(SCIP* scip, SCIP_SOL** sol, SCIP_Bool* stored) {
  if (!scip || !sol || !*sol) return SCIP_INVALIDDATA;
  if (stored) *stored = FALSE;
  SCIP_Sol* s = *sol;
  *sol = nullptr;
  const bool any = std::any_of(s->x.begin(), s->x.end(), [](double v) { return !std::isnan(v); });
  if (!any || scip->stage > SCIP_STAGE_TRANSFORMED) {
    destroy(s);
    return SCIP_OKAY;
  }
  try {
    scip->startSols.push_back(s);
  } catch (const std::bad_alloc&) {
    destroy(s);
    return SCIP_NOMEMORY;
  }
  if (stored) *stored = TRUE;
  return SCIP_OKAY;
}

SCIP_RETCODE SCIPreadSol(SCIP* scip, const char* filename) {
  if (!scip || !filename) return SCIP_INVALIDDATA;
  if (scip->stage != SCIP_STAGE_PROBLEM && scip->stage != SCIP_STAGE_TRANSFORMED) return SCIP_INVALIDCALL;
  FILE* f = std::fopen(filename, "r");
  if (!f) {
    SCIPmessagePrintError("cannot open file <%s> for reading\n", filename);
    return SCIP_NOFILE;
  }
  SCIP_Sol* sol = nullptr;
  SCIP_RETCODE rc = SCIP_OKAY;
  try {
    sol = newSol(*scip, true);
    char line[4096];
    int lineNo = 0;
    while (rc == SCIP_OKAY && std::fgets(line, sizeof line, f)) {
      ++lineNo;
      char name[4096];
      char value[128];
      if (std::strncmp(line, "objective value:", 16) == 0 || std::strncmp(line, "solution status:", 16) == 0) continue;
      const int k = std::sscanf(line, "%4095s %127s", name, value);
      if (k <= 0 || name[0] == '#') continue;
      if (k != 2) {
        SCIPmessagePrintError("invalid input line %d in solution file <%s>\n", lineNo, filename);
        rc = SCIP_READERROR;
        break;
      }
      SCIP_VAR* var = nullptr;
      for (SCIP_VAR* v : scip->vars)
        if (v->name == name) {
          var = v;
          break;
        }
      if (!var) {
        warningMsg(*scip, "unknown variable <%s> in line %d of solution file <%s>\n", name, lineNo, filename);
        continue;
      }
      double x;
      if (std::strcmp(value, "+inf") == 0 || std::strcmp(value, "inf") == 0)
        x = SCIPinfinity(scip);
      else if (std::strcmp(value, "-inf") == 0)
        x = -SCIPinfinity(scip);
      else {
        char* end = nullptr;
        x = std::strtod(value, &end);
        if (!end || *end != '\0') {
          SCIPmessagePrintError("invalid value <%s> in line %d of solution file <%s>\n", value, lineNo, filename);
          rc = SCIP_READERROR;
          break;
        }
      }
      sol->x[std::size_t(var->index)] = x;
    }
  } catch (const std::bad_alloc&) {
    rc = SCIP_NOMEMORY;
  }
  std::fclose(f);
  if (rc != SCIP_OKAY) {
    destroy(sol);
    return rc;
  }
  SCIP_Bool stored;
  return SCIPaddSolFree(scip, &sol, &stored);
}

// ---------------------------------------------------------------- files

SCIP_RETCODE SCIPwriteOrigProblem(SCIP* scip, const char* filename, const char*, SCIP_Bool genericnames) {
  if (!scip) return SCIP_INVALIDDATA;
  if (scip->stage == SCIP_STAGE_INIT) return SCIP_INVALIDCALL;
  FILE* f = filename ? std::fopen(filename, "w") : stdout;
  if (!f) {
    SCIPmessagePrintError("cannot create file <%s> for writing\n", filename);
    return SCIP_FILECREATEERROR;
  }
  const double inf = SCIPinfinity(scip);
  auto varName = [&](const SCIP_Var& v) {
    char buf[32];
    if (genericnames || v.name.empty()) {
      std::snprintf(buf, sizeof buf, "x%d", v.index);
      return str(buf);
    }
    return v.name;
  };
  const int nBin = SCIPgetNBinVars(scip), nInt = SCIPgetNIntVars(scip);
  std::fprintf(f, "STATISTICS\n  Problem name     : %s\n", scip->probName.c_str());
  std::fprintf(f, "  Variables        : %d (%d binary, %d integer, 0 implicit integer, %d continuous)\n",
               int(scip->vars.size()), nBin, nInt, int(scip->vars.size()) - nBin - nInt);
  std::fprintf(f, "  Constraints      : %d\n", int(scip->conss.size()));
  std::fprintf(f, "OBJECTIVE\n  Sense            : %s\n", scip->objsense < 0 ? "maximize" : "minimize");
  std::fprintf(f, "VARIABLES\n");
  for (const SCIP_VAR* v : scip->vars) {
    std::fprintf(f, "  [%s] <%s>: obj=", typeName(v->type), varName(*v).c_str());
    writeNumber(f, v->obj, inf);
    std::fputs(", bounds=[", f);
    writeNumber(f, v->lb, inf);
    std::fputc(',', f);
    writeNumber(f, v->ub, inf);
    std::fputs("]\n", f);
  }
  std::fprintf(f, "CONSTRAINTS\n");
  for (const SCIP_CONS* c : scip->conss) {
    if (genericnames || c->name.empty())
      std::fprintf(f, "  [linear] <c%d>:", c->index);
    else
      std::fprintf(f, "  [linear] <%s>:", c->name.c_str());
    if (c->lhs > -inf && c->lhs != c->rhs) {
      std::fputc(' ', f);
      writeNumber(f, c->lhs, inf);
      std::fputs(" <=", f);
    }
    for (std::size_t k = 0; k < c->vars.size(); ++k) {
      std::fprintf(f, " %+.15g<%s>", c->vals[k], varName(*c->vars[k]).c_str());
    }
    if (c->vars.empty()) std::fputs(" 0", f);
    if (c->lhs == c->rhs) {
      std::fputs(" == ", f);
      writeNumber(f, c->rhs, inf);
    } else if (c->rhs < inf) {
      std::fputs(" <= ", f);
      writeNumber(f, c->rhs, inf);
    } else if (c->lhs <= -inf) {
      std::fputs(" <= +inf", f);
    }
    std::fputs(";\n", f);
  }
  std::fputs("END\n", f);
  const bool bad = std::ferror(f) != 0;
  if (f != stdout && std::fclose(f) != 0) return SCIP_WRITEERROR;
  return bad ? SCIP_WRITEERROR : SCIP_OKAY;
}

SCIP_RETCODE SCIPwriteParams(SCIP* scip, const char* filename, SCIP_Bool comments, SCIP_Bool onlychanged) {
  if (!scip) return SCIP_INVALIDDATA;
  FILE* f = filename ? std::fopen(filename, "w") : stdout;
  if (!f) {
    SCIPmessagePrintError("cannot create file <%s> for writing\n", filename);
    return SCIP_FILECREATEERROR;
  }
  static const char* const typeText[] = {"bool", "int", "longint", "real", "char", "string"};
  for (const SCIP_Param& p : scip->params) {
    if (onlychanged && !paramChanged(p)) continue;
    if (comments) {
      std::fprintf(f, "# %s\n# [type: %s", p.desc.c_str(), typeText[int(p.type)]);
      switch (p.type) {
        case SCIP_PARAMTYPE_BOOL:
          std::fprintf(f, ", default: %s]\n", p.bDef ? "TRUE" : "FALSE");
          break;
        case SCIP_PARAMTYPE_INT:
        case SCIP_PARAMTYPE_LONGINT:
          std::fprintf(f, ", range: [%.0f,%.0f], default: %lld]\n", p.lo, p.hi, p.iDef);
          break;
        case SCIP_PARAMTYPE_REAL:
          std::fprintf(f, ", range: [%.15g,%.15g], default: %.15g]\n", p.lo, p.hi, p.rDef);
          break;
        case SCIP_PARAMTYPE_CHAR:
          std::fprintf(f, ", values: {%s}, default: %c]\n", p.allowed.c_str(), p.cDef);
          break;
        case SCIP_PARAMTYPE_STRING:
          std::fprintf(f, ", default: \"%s\"]\n", p.sDef.c_str());
          break;
      }
    }
    std::fprintf(f, "%s = ", p.name.c_str());
    switch (p.type) {
      case SCIP_PARAMTYPE_BOOL:
        std::fputs(p.b ? "TRUE" : "FALSE", f);
        break;
      case SCIP_PARAMTYPE_INT:
      case SCIP_PARAMTYPE_LONGINT:
        std::fprintf(f, "%lld", p.i);
        break;
      case SCIP_PARAMTYPE_REAL:
        std::fprintf(f, "%.15g", p.r);
        break;
      case SCIP_PARAMTYPE_CHAR:
        std::fputc(p.c, f);
        break;
      case SCIP_PARAMTYPE_STRING:
        std::fprintf(f, "\"%s\"", p.s.c_str());
        break;
    }
    std::fputs(comments ? "\n\n" : "\n", f);
  }
  const bool bad = std::ferror(f) != 0;
  if (f != stdout && std::fclose(f) != 0) return SCIP_WRITEERROR;
  return bad ? SCIP_WRITEERROR : SCIP_OKAY;
}

SCIP_RETCODE SCIPprintSol(SCIP* scip, SCIP_SOL* sol, FILE* file, SCIP_Bool printzeros) {
  if (!scip) return SCIP_INVALIDDATA;
  SCIP_SOL* s = sol ? sol : scip->best;
  if (!s) return SCIP_INVALIDCALL;
  FILE* f = file ? file : stdout;
  const double inf = SCIPinfinity(scip);
  std::fputs("objective value:                 ", f);
  writeNumber(f, s->obj, inf);
  std::fputc('\n', f);
  for (const SCIP_VAR* v : scip->vars) {
    const double x = v->index < int(s->x.size()) ? s->x[std::size_t(v->index)] : 0.0;
    if (std::isnan(x) || (!printzeros && x == 0.0)) continue;
    std::fprintf(f, "%-32s ", v->name.empty() ? "_" : v->name.c_str());
    writeNumber(f, x, inf);
    std::fprintf(f, " \t(obj:%.15g)\n", v->obj);
  }
  return std::ferror(f) ? SCIP_WRITEERROR : SCIP_OKAY;
}

// ---------------------------------------------------------------- messages

SCIP_RETCODE SCIPmessagehdlrCreate(SCIP_MESSAGEHDLR** messagehdlr, SCIP_Bool, const char*, SCIP_Bool quiet,
                                   SCIP_MESSAGEOUTPUTFUNC messagewarning, SCIP_MESSAGEOUTPUTFUNC messagedialog,
                                   SCIP_MESSAGEOUTPUTFUNC messageinfo, SCIP_MESSAGEHDLRFREEFUNC messagehdlrfree,
                                   SCIP_MESSAGEHDLRDATA* messagehdlrdata) {
  if (!messagehdlr) return SCIP_INVALIDDATA;
  try {
    SCIP_Messagehdlr* h = make<SCIP_Messagehdlr>();
    h->quiet = quiet != FALSE;
    h->warning = messagewarning;
    h->dialog = messagedialog;
    h->info = messageinfo;
    h->free = messagehdlrfree;
    h->data = messagehdlrdata;
    *messagehdlr = h;
    return SCIP_OKAY;
  } catch (const std::bad_alloc&) {
    *messagehdlr = nullptr;
    return SCIP_NOMEMORY;
  }
}

void SCIPmessagehdlrCapture(SCIP_MESSAGEHDLR* messagehdlr) {
  if (messagehdlr) ++messagehdlr->refs;
}

SCIP_RETCODE SCIPmessagehdlrRelease(SCIP_MESSAGEHDLR** messagehdlr) {
  if (!messagehdlr) return SCIP_INVALIDDATA;
  SCIP_Messagehdlr* h = *messagehdlr;
  *messagehdlr = nullptr;
  if (!h) return SCIP_OKAY;
  if (--h->refs > 0) return SCIP_OKAY;
  SCIP_RETCODE rc = SCIP_OKAY;
  if (h->free) rc = h->free(h);
  destroy(h);
  return rc;
}

SCIP_RETCODE SCIPmessagehdlrSetData(SCIP_MESSAGEHDLR* messagehdlr, SCIP_MESSAGEHDLRDATA* messagehdlrdata) {
  if (!messagehdlr) return SCIP_INVALIDDATA;
  messagehdlr->data = messagehdlrdata;
  return SCIP_OKAY;
}
SCIP_MESSAGEHDLRDATA* SCIPmessagehdlrGetData(SCIP_MESSAGEHDLR* messagehdlr) {
  return messagehdlr ? messagehdlr->data : nullptr;
}
void SCIPmessagehdlrSetQuiet(SCIP_MESSAGEHDLR* messagehdlr, SCIP_Bool quiet) {
  if (messagehdlr) messagehdlr->quiet = quiet != FALSE;
}
SCIP_Bool SCIPmessagehdlrIsQuiet(SCIP_MESSAGEHDLR* messagehdlr) {
  return !messagehdlr || messagehdlr->quiet ? TRUE : FALSE;
}

SCIP_RETCODE SCIPsetMessagehdlr(SCIP* scip, SCIP_MESSAGEHDLR* messagehdlr) {
  if (!scip) return SCIP_INVALIDDATA;
  if (messagehdlr) SCIPmessagehdlrCapture(messagehdlr);
  if (scip->msg) SCIPmessagehdlrRelease(&scip->msg);
  scip->msg = messagehdlr;
  return SCIP_OKAY;
}

// ---------------------------------------------------------------- events

SCIP_RETCODE SCIPincludeEventhdlr(SCIP* scip, const char* name, const char* desc, SCIP_EVENTHDLRFUNC eventcopy,
                                  SCIP_EVENTHDLRFUNC eventfree, SCIP_EVENTHDLRFUNC eventinit,
                                  SCIP_EVENTHDLRFUNC eventexit, SCIP_EVENTHDLRFUNC eventinitsol,
                                  SCIP_EVENTHDLRFUNC eventexitsol, SCIP_EVENTDELETEFUNC, SCIP_EVENTEXECFUNC eventexec,
                                  SCIP_EVENTHDLRDATA* eventhdlrdata) {
  (void)eventcopy;  // instances are never copied
  if (!scip || !name || !desc || !eventexec) return SCIP_INVALIDDATA;
  if (scip->stage != SCIP_STAGE_INIT && scip->stage != SCIP_STAGE_PROBLEM) return SCIP_INVALIDCALL;
  if (SCIPfindEventhdlr(scip, name)) return SCIP_KEYALREADYEXISTING;
  try {
    scip->eventhdlrs.reserve(scip->eventhdlrs.size() + 1);
    SCIP_Eventhdlr* h = make<SCIP_Eventhdlr>();
    h->name = name;
    h->desc = desc;
    h->freeFn = eventfree;
    h->initFn = eventinit;
    h->exitFn = eventexit;
    h->initsolFn = eventinitsol;
    h->exitsolFn = eventexitsol;
    h->exec = eventexec;
    h->data = eventhdlrdata;
    scip->eventhdlrs.push_back(h);
  } catch (const std::bad_alloc&) {
    return SCIP_NOMEMORY;
  }
  return SCIP_OKAY;
}

SCIP_EVENTHDLR* SCIPfindEventhdlr(SCIP* scip, const char* name) {
  for (SCIP_Eventhdlr* h : scip->eventhdlrs)
    if (h->name == name) return h;
  return nullptr;
}
SCIP_EVENTHDLRDATA* SCIPeventhdlrGetData(SCIP_EVENTHDLR* eventhdlr) { return eventhdlr->data; }
const char* SCIPeventhdlrGetName(SCIP_EVENTHDLR* eventhdlr) { return eventhdlr->name.c_str(); }

SCIP_RETCODE SCIPcatchEvent(SCIP* scip, SCIP_EVENTTYPE eventtype, SCIP_EVENTHDLR* eventhdlr, SCIP_EVENTDATA* eventdata,
                            int* filterpos) {
  if (!scip || !eventhdlr) return SCIP_INVALIDDATA;
  if (scip->stage < SCIP_STAGE_TRANSFORMED || scip->stage > SCIP_STAGE_SOLVING) return SCIP_INVALIDCALL;
  const SCIP_EVENTTYPE known = SCIP_EVENTTYPE_NODESOLVED | SCIP_EVENTTYPE_LPEVENT;
  if (eventtype == 0 || (eventtype & ~known) != 0) return SCIP_INVALIDDATA;  // only node and LP events exist here
  try {
    eventhdlr->catches.push_back({eventtype, eventdata, true});
  } catch (const std::bad_alloc&) {
    return SCIP_NOMEMORY;
  }
  if (filterpos) *filterpos = int(eventhdlr->catches.size()) - 1;
  return SCIP_OKAY;
}

SCIP_RETCODE SCIPdropEvent(SCIP* scip, SCIP_EVENTTYPE eventtype, SCIP_EVENTHDLR* eventhdlr, SCIP_EVENTDATA* eventdata,
                           int filterpos) {
  if (!scip || !eventhdlr) return SCIP_INVALIDDATA;
  auto& cs = eventhdlr->catches;
  if (filterpos >= 0) {
    if (std::size_t(filterpos) >= cs.size() || !cs[std::size_t(filterpos)].active) return SCIP_INVALIDDATA;
    cs[std::size_t(filterpos)].active = false;
    return SCIP_OKAY;
  }
  for (auto& c : cs)
    if (c.active && c.mask == eventtype && c.data == eventdata) {
      c.active = false;
      return SCIP_OKAY;
    }
  return SCIP_INVALIDDATA;
}

SCIP_EVENTTYPE SCIPeventGetType(SCIP_EVENT* event) { return event->type; }
}

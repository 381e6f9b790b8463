// Internal: the objects behind the layer's opaque handles.
#pragma once

#include <CoinTypes.hpp>

#include <limits>
#include <vector>

#include "scip_compat/scip_compat.h"
#include "scip_compat/scip_compat_memory.h"

class CbcModel;
class ClpEventHandler;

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
  scip_compat::vec<SCIP_VAR*> created;  // every variable made, added or not (freed with the problem)
  scip_compat::vec<SCIP_VAR*> vars;     // added variables, in order
  scip_compat::vec<SCIP_CONS*> createdConss;
  scip_compat::vec<SCIP_CONS*> conss;  // added constraints, in order
  scip_compat::vec<SCIP_Param> params;
  scip_compat::vec<SCIP_SOL*> startSols;  // partial solutions handed over
  scip_compat::vec<SCIP_Eventhdlr*> eventhdlrs;
  SCIP_Messagehdlr* msg = nullptr;
  bool pluginsIncluded = false;
  SCIP_Param* infinity = nullptr;      // "numerics/infinity", read for every bound
  SCIP_STOPCHECK stopCheck = nullptr;  // SCIPcompatSetStopCheck
  void* stopCheckData = nullptr;

  // outcome of the last solve
  SCIP_STATUS status = SCIP_STATUS_UNKNOWN;
  SCIP_SOL* best = nullptr;
  double primal = 0, dual = 0;
  long long nNodes = 0, nBestSols = 0;
  int nNodesLeft = 0;
  double solveSeconds = 0;
  scip_compat::vec<double> rowPrice, redCost;
  bool havePrices = false;
  // Why the last solve ended without an answer, or with a solution it makes
  // no claim for (SCIPcompatGetAnswerNote); empty otherwise.
  scip_compat::str answerNote;

  // while solving
  CbcModel* cbc = nullptr;
  const double* relaxation = nullptr;  // current LP values during the solve
  bool interrupted = false;
  bool timeUp = false;                       // the time limit was found passed within an LP
  bool lpStopped = false;                    // an LP was ended before its answer (time limit or stop)
  const ClpEventHandler* lpWatch = nullptr;  // passed to every LP of the solve
  double objScale = 1.0;                     // CBC's search has the costs divided by this (objectiveScaleOf)
  double integerTolerance = 1e-6;            // CBC's, kept so that rounding holds the rows (integerToleranceOf)
  bool integralityHeld = true;               // false: no tolerance CBC can work with holds every row when rounded
  // A cost above kLargestCostPassedOn, or rows' coefficients more than
  // kWideElementRange apart: an answer "infeasible" then needs a proof.
  bool wideNumbers = false;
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

// Checks on the layer's own copy of the problem (scip_compat_verify.cpp); CBC
// and Clp are not trusted with these.
//
// The largest amount by which x (values in variable order) lies outside a
// bound or the sides of a row, each relative to the larger of 1, the value and
// the side; with `integral`, also the distance of integer variables to the
// nearest integer. Infinite for a value that is not finite.
double maxViolation(Scip& s, const double* x, bool integral);
// A column that is in no row: fixed at its best value for the objective (cost
// in the minimising sense; integer columns at integral values), a ray (the
// cost pushes it to an infinite bound: the problem is unbounded when the rest
// has a solution; value is then a finite value of its domain), or left to the
// solve (an integer column whose bounds hold no integer).
struct EmptyColumn {
  enum Kind { Fixed, Ray, Left } kind;
  double value;
};
EmptyColumn settleEmptyColumn(const SCIP_Var& v, double cost, double inf);
// The problem as CBC and Clp get it: rows with the duplicate columns of a row
// summed, bounds at COIN's infinity (the largest double), the objective in
// the minimising sense.
struct LpData {
  int n = 0, m = 0;
  std::vector<CoinBigIndex> starts;  // m + 1 row starts
  std::vector<int> index;
  std::vector<double> elements, colLo, colUp, obj, rowLo, rowUp;
};
// Clp and CBC keep their tolerances and limits in units of the objective as
// absolute numbers: with costs of 1e16 and more CBC took nodes that hold
// points for infeasible, and with costs of 1e19 beside single digits Clp
// called feasible LPs infeasible under every set-up. Such costs divided by a
// power of two (exactly) below kLargestCostPassedOn let them work; but the
// small costs then fall below Clp's dual tolerance, which it does not let go
// as low with them, and are lost. Scaled costs are therefore only a further
// attempt: an LP's answer from them counts when its certificate holds for the
// costs themselves, a search's optimum when its bound holds after what the
// scaled node LPs may have missed (scaledBoundSlack in scip_compat_solve.cpp).
constexpr double kLargestCostPassedOn = 1e6;
// Rows whose coefficients lie further apart than this (or costs that need
// scaling) make the numbers wide: Scip::wideNumbers.
constexpr double kWideElementRange = 1e6;
// Rows whose coefficients lie further apart than a double resolves (one over
// its epsilon): a MIP optimum of CBC's is not claimed there.
constexpr double kUnresolvedElementRange = 1.0 / std::numeric_limits<double>::epsilon();
// 1 when no cost exceeds kLargestCostPassedOn, else the power of two that
// brings the largest into (kLargestCostPassedOn / 2, kLargestCostPassedOn].
double objectiveScaleOf(const std::vector<double>& obj);
// The integrality tolerance under which rounding the integer columns of a
// point moves no row by more than `feastol` relative to its scale (the larger
// of 1 and its finite sides): `feastol`, or below it for rows whose integer
// coefficients add up beyond their scale (a coefficient of 1e7 beside a side
// of 1: 1e-13). `held` is false when that would be below
// kSmallestIntegerTolerance (the LPs' own rounding would count as fractional
// below it), which is then taken.
constexpr double kSmallestIntegerTolerance = 1e-13;
double integerToleranceOf(const Scip& s, const LpData& lp, double feastol, bool& held);
// An optimum x of the LP, certified by its row prices y (minimising sense, as
// Clp gives them for obj / priceScale): a price of the wrong sign for an
// infinite side counts as 0; the reduced costs c - A'y then have the signs
// that the finite bounds allow (within `tolerance` of the larger of the
// column's cost and its terms of A'y), and c'x exceeds the dual objective by
// at most `tolerance` relative (weak duality then leaves no better point);
// c'x may lie below it only by what x's tolerated violations of its sides
// explain.
bool optimumCertified(const LpData& lp, const double* x, const double* y, double priceScale, double tolerance);
// Row multipliers (a dual ray, either sign) that prove the LP has no point
// meeting its rows and bounds beyond `tolerance`, relative.
bool infeasibilityCertified(const LpData& lp, const double* ray, double tolerance);
// r is a direction along which the LP improves without end: c'r < 0, and A r
// and r keep to the finite sides. A component that points beyond a finite
// bound is taken as 0 when it is within `tolerance` of the largest (noise),
// else the direction is refused; c'r and each row's change are judged
// relative to their own terms.
bool rayCertified(const LpData& lp, const double* r, double tolerance);
// True when an integer column's bounds hold no integer, or a row over integer
// columns with integral coefficients admits no multiple of their greatest
// common divisor between its sides (for example 2x - 2y = 1): no integer point
// meets the problem, however far the columns reach.
bool hasNoIntegerPoint(Scip& s);
}  // namespace scip_compat

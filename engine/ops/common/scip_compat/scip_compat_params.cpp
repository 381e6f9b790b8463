// The parameter table of an instance: parameters by name with a type, a
// default, a range (numbers) or a list of allowed characters (chars).
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>

#include "scip_compat/scip_compat_internal.h"

using namespace scip_compat;

namespace scip_compat {

namespace {
// One row describes one parameter, and its type decides which columns count. Numbers and bools
// take their default from def, and the int, longint and real setters test against lo and hi. A
// char or string row leaves the three numbers at 0 and uses text instead. The bounds are doubles
// for every type: an int limit is held exactly, but LLONG_MAX rounds up to 2^63, which matters in
// SCIPsetLongintParam.
struct Def {
  const char* name;
  SCIP_PARAMTYPE type;
  double def, lo, hi;  // bool, int, longint, real
  const char* text;    // char: allowed characters (the first is the default); string: default
  const char* desc;
};
// Parameters that the layer knows. Those marked (*) act on the solve; the
// others are kept and written but do not change CBC's run.
const Def kDefs[] = {
    {"display/verblevel", SCIP_PARAMTYPE_INT, 4, 0, 5, nullptr, "verbosity level of output (*)"},
    {"display/freq", SCIP_PARAMTYPE_INT, 100, -1, INT_MAX, nullptr, "frequency of node log lines (*)"},
    {"display/lpinfo", SCIP_PARAMTYPE_BOOL, 0, 0, 1, nullptr, "should the LP solver display status messages?"},
    {"limits/time", SCIP_PARAMTYPE_REAL, 1e20, 0, 1e20, nullptr, "maximal time in seconds to run (*)"},
    {"limits/softtime", SCIP_PARAMTYPE_REAL, -1, -1, 1e20, nullptr,
     "time in seconds after which the solve stops once a solution is known; -1: off (*)"},
    {"limits/nodes", SCIP_PARAMTYPE_LONGINT, -1, -1, double(LLONG_MAX), nullptr,
     "maximal number of nodes; -1: no limit (*)"},
    {"limits/totalnodes", SCIP_PARAMTYPE_LONGINT, -1, -1, double(LLONG_MAX), nullptr,
     "maximal number of nodes over all runs; -1: no limit (*)"},
    {"limits/stallnodes", SCIP_PARAMTYPE_LONGINT, -1, -1, double(LLONG_MAX), nullptr,
     "nodes without improvement of the best solution; -1: no limit"},
    {"limits/gap", SCIP_PARAMTYPE_REAL, 0, 0, DBL_MAX, nullptr, "relative gap at which the solve stops (*)"},
    {"limits/absgap", SCIP_PARAMTYPE_REAL, 0, 0, DBL_MAX, nullptr, "absolute gap at which the solve stops (*)"},
    {"limits/memory", SCIP_PARAMTYPE_REAL, 8796093022208.0, 0, 8796093022208.0, nullptr,
     "maximal memory usage in MB (not enforced)"},
    {"limits/solutions", SCIP_PARAMTYPE_INT, -1, -1, INT_MAX, nullptr, "solving stops after this many solutions (*)"},
    {"limits/bestsol", SCIP_PARAMTYPE_INT, -1, -1, INT_MAX, nullptr,
     "solving stops after this many improving solutions (*)"},
    {"limits/maxsol", SCIP_PARAMTYPE_INT, 100, 1, INT_MAX, nullptr, "maximal number of solutions to store"},
    {"limits/restarts", SCIP_PARAMTYPE_INT, -1, -1, INT_MAX, nullptr, "maximal number of restarts"},
    {"lp/scaling", SCIP_PARAMTYPE_INT, 1, 0, 2, nullptr, "LP scaling: 0 off, 1 normal, 2 aggressive (*)"},
    {"lp/threads", SCIP_PARAMTYPE_INT, 0, 0, 64, nullptr, "threads of the LP solver"},
    {"lp/iterlim", SCIP_PARAMTYPE_LONGINT, -1, -1, double(LLONG_MAX), nullptr, "iteration limit per LP solve"},
    {"lp/presolving", SCIP_PARAMTYPE_BOOL, 1, 0, 1, nullptr, "should presolving of the LP solver be used?"},
    {"lp/initalgorithm", SCIP_PARAMTYPE_CHAR, 0, 0, 0, "spdbc",
     "LP algorithm for the initial LP (*: p primal, others dual)"},
    {"lp/resolvealgorithm", SCIP_PARAMTYPE_CHAR, 0, 0, 0, "spdbc", "LP algorithm for resolving LPs"},
    {"lp/pricing", SCIP_PARAMTYPE_CHAR, 0, 0, 0, "lafpsqd", "LP pricing strategy"},
    {"branching/scorefunc", SCIP_PARAMTYPE_CHAR, 0, 0, 0, "psq", "branching score function"},
    {"nodeselection/childsel", SCIP_PARAMTYPE_CHAR, 0, 0, 0, "hdupilr", "child selection rule"},
    {"numerics/infinity", SCIP_PARAMTYPE_REAL, 1e20, 1e10, 1e98, nullptr,
     "values at least this large are infinite (*)"},
    {"numerics/epsilon", SCIP_PARAMTYPE_REAL, 1e-9, 1e-20, 0.001, nullptr, "absolute values below are zero"},
    {"numerics/sumepsilon", SCIP_PARAMTYPE_REAL, 1e-6, 1e-17, 0.001, nullptr, "absolute values of sums below are zero"},
    {"numerics/feastol", SCIP_PARAMTYPE_REAL, 1e-6, 1e-17, 0.001, nullptr, "feasibility tolerance (*)"},
    {"numerics/lpfeastol", SCIP_PARAMTYPE_REAL, 1e-6, 1e-17, 0.001, nullptr, "primal feasibility tolerance of LPs (*)"},
    {"numerics/dualfeastol", SCIP_PARAMTYPE_REAL, 1e-7, 1e-17, 0.001, nullptr, "dual feasibility tolerance of LPs (*)"},
    {"presolving/maxrounds", SCIP_PARAMTYPE_INT, -1, -1, INT_MAX, nullptr,
     "presolving rounds; -1: unlimited, 0: no presolving"},
    {"presolving/maxrestarts", SCIP_PARAMTYPE_INT, -1, -1, INT_MAX, nullptr, "restarts after presolving"},
    {"separating/maxrounds", SCIP_PARAMTYPE_INT, -1, -1, INT_MAX, nullptr, "separation rounds per node"},
    {"separating/maxroundsroot", SCIP_PARAMTYPE_INT, -1, -1, INT_MAX, nullptr, "separation rounds at the root"},
    {"timing/clocktype", SCIP_PARAMTYPE_INT, 2, 1, 2, nullptr, "clock for limits: 1 CPU time, 2 wall-clock time (*)"},
    {"timing/enabled", SCIP_PARAMTYPE_BOOL, 1, 0, 1, nullptr, "is timing enabled?"},
    {"misc/catchctrlc", SCIP_PARAMTYPE_BOOL, 1, 0, 1, nullptr, "should CTRL-C interrupt the solve?"},
    {"misc/usevartable", SCIP_PARAMTYPE_BOOL, 1, 0, 1, nullptr, "should a hash table for variable names be used?"},
    {"misc/useconstable", SCIP_PARAMTYPE_BOOL, 1, 0, 1, nullptr, "should a hash table for constraint names be used?"},
    {"misc/debugsol", SCIP_PARAMTYPE_STRING, 0, 0, 0, "-", "file of a debug solution"},
    {"randomization/randomseedshift", SCIP_PARAMTYPE_INT, 0, 0, INT_MAX, nullptr, "shift of the random seeds"},
    {"visual/vbcfilename", SCIP_PARAMTYPE_STRING, 0, 0, 0, "-", "file of the search tree output"},
    {"visual/bakfilename", SCIP_PARAMTYPE_STRING, 0, 0, 0, "-", "file of the BAK tree output"},
};
}  // namespace

// Appends one parameter per row of kDefs, in table order, without clearing s.params first, so it
// belongs to the setup of a fresh instance. Value and default are set together, which makes
// paramChanged false for every parameter right after this. No exception is caught here; running
// out of memory reaches the caller.
void initParams(Scip& s) {
  for (const Def& d : kDefs) {
    SCIP_Param p;
    p.name = d.name;
    p.desc = d.desc;
    p.type = d.type;
    p.lo = d.lo;
    p.hi = d.hi;
    switch (d.type) {
      case SCIP_PARAMTYPE_BOOL:
        p.b = p.bDef = d.def != 0;
        break;
      case SCIP_PARAMTYPE_INT:
      case SCIP_PARAMTYPE_LONGINT:
        // Only the default is converted to an integer. The bounds stay doubles, since
        // double(LLONG_MAX) is 2^63 and does not fit a long long.
        p.i = p.iDef = (long long)d.def;
        break;
      case SCIP_PARAMTYPE_REAL:
        p.r = p.rDef = d.def;
        break;
      case SCIP_PARAMTYPE_CHAR:
        p.allowed = d.text;
        // The order of the letters in the table matters: "spdbc" makes 's' the default, so a new
        // letter must not be put in front. The text must not be empty.
        p.c = p.cDef = d.text[0];
        break;
      case SCIP_PARAMTYPE_STRING:
        p.s = p.sDef = d.text;
        break;
    }
    s.params.push_back(std::move(p));
  }
}

// A linear scan with an exact, case-sensitive comparison; a null name is simply not found. The
// result points into s.params, so it holds only as long as that container does not move its
// elements.
SCIP_Param* findParam(Scip& s, const char* name) {
  if (!name) return nullptr;
  for (SCIP_Param& p : s.params)
    if (p.name == name) return &p;
  return nullptr;
}

// Compares the current value with the default and does not remember whether a setter ran:
// display/verblevel set to 4, its default, counts as unchanged. Reals are compared exactly,
// without a tolerance.
bool paramChanged(const SCIP_Param& p) {
  switch (p.type) {
    case SCIP_PARAMTYPE_BOOL:
      return p.b != p.bDef;
    case SCIP_PARAMTYPE_INT:
    case SCIP_PARAMTYPE_LONGINT:
      return p.i != p.iDef;
    case SCIP_PARAMTYPE_REAL:
      return p.r != p.rDef;
    case SCIP_PARAMTYPE_CHAR:
      return p.c != p.cDef;
    case SCIP_PARAMTYPE_STRING:
      return p.s != p.sDef;
  }
  // Reached only if the type is none of the enumerators above.
  return false;
}

// For the layer's own reads with names fixed in the code. The lookup result is dereferenced
// unchecked, so the name must stand in kDefs and have type int or longint, which share the field
// i. Renaming a table row means changing these callers too.
long long intParam(Scip& s, const char* name) { return findParam(s, name)->i; }
// Has the same precondition as intParam, for rows of type real.
double realParam(Scip& s, const char* name) { return findParam(s, name)->r; }

}  // namespace scip_compat

namespace {
// The common entry of the typed setters and getters. It tells a null instance, an unknown (or
// null) name and a wrong type apart, in that order. Types must match exactly: limits/nodes is a
// longint, so SCIPsetIntParam on it gives SCIP_PARAMETERWRONGTYPE although both kinds are stored
// in i. Callers may use p only after SCIP_OKAY.
SCIP_RETCODE lookup(SCIP* scip, const char* name, SCIP_PARAMTYPE type, SCIP_Param*& p) {
  p = nullptr;
  if (!scip) return SCIP_INVALIDCALL;
  p = findParam(*scip, name);
  if (!p) return SCIP_PARAMETERUNKNOWN;
  if (p->type != type) return SCIP_PARAMETERWRONGTYPE;
  return SCIP_OKAY;
}
}  // namespace

extern "C" {

SCIP_PARAM* SCIPgetParam(SCIP* scip, const char* name) { return scip ? findParam(*scip, name) : nullptr; }
SCIP_PARAMTYPE SCIPparamGetType(SCIP_PARAM* param) { return param->type; }
// The text belongs to the parameter; the caller must not free it.
const char* SCIPparamGetName(SCIP_PARAM* param) { return param->name.c_str(); }

SCIP_RETCODE SCIPsetBoolParam(SCIP* scip, const char* name, SCIP_Bool value) {
  SCIP_Param* p;
  if (SCIP_RETCODE rc = lookup(scip, name, SCIP_PARAMTYPE_BOOL, p); rc != SCIP_OKAY) return rc;
  // Other non-zero values are not taken as true: 2 is refused.
  if (value != TRUE && value != FALSE) return SCIP_PARAMETERWRONGVAL;
  p->b = value == TRUE;
  return SCIP_OKAY;
}
SCIP_RETCODE SCIPsetIntParam(SCIP* scip, const char* name, int value) {
  SCIP_Param* p;
  if (SCIP_RETCODE rc = lookup(scip, name, SCIP_PARAMTYPE_INT, p); rc != SCIP_OKAY) return rc;
  // Both ends are allowed: display/verblevel takes 0 and 5 but refuses 6. A refused value leaves
  // the old one in place, as in the other setters.
  if (value < p->lo || value > p->hi) return SCIP_PARAMETERWRONGVAL;
  p->i = value;
  return SCIP_OKAY;
}
SCIP_RETCODE SCIPsetLongintParam(SCIP* scip, const char* name, SCIP_Longint value) {
  SCIP_Param* p;
  if (SCIP_RETCODE rc = lookup(scip, name, SCIP_PARAMTYPE_LONGINT, p); rc != SCIP_OKAY) return rc;
  // The comparison is made in double. For limits/nodes the upper bound is 2^63, and LLONG_MAX
  // itself converts to 2^63, so it is not above the bound and passes; -2 lies below -1 and is
  // refused.
  if (double(value) < p->lo || (value > 0 && double(value) > p->hi)) return SCIP_PARAMETERWRONGVAL;
  p->i = value;
  return SCIP_OKAY;
}
// The solve copies its time limits and main tolerances when it starts, so a new limits/time set
// from a callback during a solve acts from the next SCIPsolve.
SCIP_RETCODE SCIPsetRealParam(SCIP* scip, const char* name, SCIP_Real value) {
  SCIP_Param* p;
  if (SCIP_RETCODE rc = lookup(scip, name, SCIP_PARAMTYPE_REAL, p); rc != SCIP_OKAY) return rc;
  // NaN needs its own test because it compares false with both bounds and would pass them.
  // Infinity is refused by the range, even for limits/gap, whose bound is DBL_MAX.
  if (std::isnan(value) || value < p->lo || value > p->hi) return SCIP_PARAMETERWRONGVAL;
  p->r = value;
  return SCIP_OKAY;
}
SCIP_RETCODE SCIPsetCharParam(SCIP* scip, const char* name, char value) {
  SCIP_Param* p;
  if (SCIP_RETCODE rc = lookup(scip, name, SCIP_PARAMTYPE_CHAR, p); rc != SCIP_OKAY) return rc;
  // Matching is by single letter and case-sensitive.
  if (value == '\0' || p->allowed.find(value) == str::npos) return SCIP_PARAMETERWRONGVAL;
  p->c = value;
  return SCIP_OKAY;
}
SCIP_RETCODE SCIPsetStringParam(SCIP* scip, const char* name, const char* value) {
  SCIP_Param* p;
  if (SCIP_RETCODE rc = lookup(scip, name, SCIP_PARAMTYPE_STRING, p); rc != SCIP_OKAY) return rc;
  // Null is refused, but an empty text is accepted; the content is not checked.
  if (!value) return SCIP_PARAMETERWRONGVAL;
  // The copy may allocate. The exception must not leave through the C interface, so it becomes a
  // return code, and the old text stays.
  try {
    p->s = value;
  } catch (const std::bad_alloc&) {
    return SCIP_NOMEMORY;
  }
  return SCIP_OKAY;
}

// As in all the getters, value must not be null, and it is written only on SCIP_OKAY. The solve
// relies on this for lp/initalgorithm: it presets 's' and ignores the return code.
SCIP_RETCODE SCIPgetBoolParam(SCIP* scip, const char* name, SCIP_Bool* value) {
  SCIP_Param* p;
  if (SCIP_RETCODE rc = lookup(scip, name, SCIP_PARAMTYPE_BOOL, p); rc != SCIP_OKAY) return rc;
  *value = p->b ? TRUE : FALSE;
  return SCIP_OKAY;
}
// The narrowing to int loses nothing, because every int row of the table has bounds within int and
// the setter enforces them.
SCIP_RETCODE SCIPgetIntParam(SCIP* scip, const char* name, int* value) {
  SCIP_Param* p;
  if (SCIP_RETCODE rc = lookup(scip, name, SCIP_PARAMTYPE_INT, p); rc != SCIP_OKAY) return rc;
  *value = int(p->i);
  return SCIP_OKAY;
}
SCIP_RETCODE SCIPgetLongintParam(SCIP* scip, const char* name, SCIP_Longint* value) {
  SCIP_Param* p;
  if (SCIP_RETCODE rc = lookup(scip, name, SCIP_PARAMTYPE_LONGINT, p); rc != SCIP_OKAY) return rc;
  *value = p->i;
  return SCIP_OKAY;
}
SCIP_RETCODE SCIPgetRealParam(SCIP* scip, const char* name, SCIP_Real* value) {
  SCIP_Param* p;
  if (SCIP_RETCODE rc = lookup(scip, name, SCIP_PARAMTYPE_REAL, p); rc != SCIP_OKAY) return rc;
  *value = p->r;
  return SCIP_OKAY;
}
SCIP_RETCODE SCIPgetCharParam(SCIP* scip, const char* name, char* value) {
  SCIP_Param* p;
  if (SCIP_RETCODE rc = lookup(scip, name, SCIP_PARAMTYPE_CHAR, p); rc != SCIP_OKAY) return rc;
  *value = p->c;
  return SCIP_OKAY;
}
// Hands out the parameter's own buffer and not a copy. The caller must not free it, and must fetch
// it again after the parameter is set, since the assignment may move the text.
SCIP_RETCODE SCIPgetStringParam(SCIP* scip, const char* name, char** value) {
  SCIP_Param* p;
  if (SCIP_RETCODE rc = lookup(scip, name, SCIP_PARAMTYPE_STRING, p); rc != SCIP_OKAY) return rc;
  *value = p->s.data();
  return SCIP_OKAY;
}
}

#include "scip_compat/scip_compat.h"

#include <CbcModel.hpp>
#include <CoinPackedMatrix.hpp>
#include <OsiClpSolverInterface.hpp>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct SCIP_Var {
  int index;
  double lb, ub, obj;
  bool integer;
};
struct SCIP_Cons {
  int index;
  std::vector<int> cols;
  std::vector<double> vals;
  double lhs, rhs;
};
struct SCIP_Sol {};

struct Scip {
  std::vector<std::unique_ptr<SCIP_Var>> vars;
  std::vector<std::unique_ptr<SCIP_Cons>> conss;
  int sense = 1;
  double timeLimit = 1e20, gapLimit = 0.0;
  long long nodeLimit = -1;
  int solutionLimit = -1;
  SCIP_STATUS status = SCIP_STATUS_UNKNOWN;
  std::vector<double> x, rowPrice, redCost;
  double objective = 0.0, bound = 0.0;
  int nSols = 0;
  long long nNodes = 0;
  SCIP_Sol best;
};

extern "C" {

SCIP_RETCODE SCIPcreate(SCIP** scip) {
  try {
    *scip = new Scip();
    return SCIP_OKAY;
  } catch (...) {
    return SCIP_ERROR;
  }
}
SCIP_RETCODE SCIPfree(SCIP** scip) {
  delete *scip;
  *scip = nullptr;
  return SCIP_OKAY;
}
SCIP_RETCODE SCIPcreateProbBasic(SCIP*, const char*) { return SCIP_OKAY; }
SCIP_RETCODE SCIPsetObjsense(SCIP* scip, SCIP_OBJSENSE sense) {
  scip->sense = sense == SCIP_OBJSENSE_MAXIMIZE ? -1 : 1;
  return SCIP_OKAY;
}
double SCIPinfinity(SCIP*) { return 1e20; }

SCIP_RETCODE SCIPcreateVarBasic(SCIP* scip, SCIP_VAR** var, const char*, double lb, double ub, double obj,
                                SCIP_VARTYPE t) {
  if (std::isnan(lb) || std::isnan(ub) || std::isnan(obj)) return SCIP_INVALIDDATA;
  auto v = std::make_unique<SCIP_Var>(SCIP_Var{int(scip->vars.size()), lb, ub, obj, t != SCIP_VARTYPE_CONTINUOUS});
  if (t == SCIP_VARTYPE_BINARY) {
    v->lb = std::max(v->lb, 0.0);
    v->ub = std::min(v->ub, 1.0);
  }
  *var = v.get();
  scip->vars.push_back(std::move(v));
  return SCIP_OKAY;
}
SCIP_RETCODE SCIPaddVar(SCIP*, SCIP_VAR*) { return SCIP_OKAY; }
SCIP_RETCODE SCIPreleaseVar(SCIP*, SCIP_VAR** var) {
  *var = nullptr;
  return SCIP_OKAY;
}
SCIP_RETCODE SCIPcreateConsBasicLinear(SCIP* scip, SCIP_CONS** cons, const char*, int nvars, SCIP_VAR** vars,
                                       double* vals, double lhs, double rhs) {
  auto c = std::make_unique<SCIP_Cons>();
  c->index = int(scip->conss.size());
  for (int i = 0; i < nvars; ++i) {
    if (!vars[i] || std::isnan(vals[i])) return SCIP_INVALIDDATA;
    c->vals.push_back(vals[i]);
  }
  c->lhs = lhs;
  c->rhs = rhs;
  for (int i = 0; i < nvars; ++i) {
    const int idx = vars[i]->index;
    if (idx < 0 || std::size_t(idx) >= scip->vars.size() || scip->vars[idx].get() != vars[i]) return SCIP_INVALIDDATA;
    c->cols.push_back(idx);
  }
  *cons = c.get();
  scip->conss.push_back(std::move(c));
  return SCIP_OKAY;
}
SCIP_RETCODE SCIPaddCons(SCIP*, SCIP_CONS*) { return SCIP_OKAY; }
SCIP_RETCODE SCIPreleaseCons(SCIP*, SCIP_CONS** cons) {
  *cons = nullptr;
  return SCIP_OKAY;
}

SCIP_RETCODE SCIPsetRealParam(SCIP* scip, const char* name, double value) {
  const std::string n(name);
  if (n == "limits/time") scip->timeLimit = value;
  else if (n == "limits/gap") scip->gapLimit = value;
  else return SCIP_PARAMETERUNKNOWN;
  return SCIP_OKAY;
}
SCIP_RETCODE SCIPsetLongintParam(SCIP* scip, const char* name, long long value) {
  if (std::string(name) != "limits/nodes") return SCIP_PARAMETERUNKNOWN;
  scip->nodeLimit = value;
  return SCIP_OKAY;
}
SCIP_RETCODE SCIPsetIntParam(SCIP* scip, const char* name, int value) {
  const std::string n(name);
  if (n == "limits/solutions") scip->solutionLimit = value;
  else if (n == "display/verblevel") return SCIP_OKAY;
  else return SCIP_PARAMETERUNKNOWN;
  return SCIP_OKAY;
}

static double coinBound(double v) {
  if (v >= 1e20) return COIN_DBL_MAX;
  if (v <= -1e20) return -COIN_DBL_MAX;
  return v;
}

SCIP_RETCODE SCIPsolve(SCIP* scip) {
  try {
    const int n = int(scip->vars.size()), m = int(scip->conss.size());
    CoinPackedMatrix matrix(false, 0, 0);
    matrix.setDimensions(0, n);
    std::vector<double> rowLo(m), rowUp(m), colLo(n), colUp(n), obj(n);
    for (int r = 0; r < m; ++r) {
      const SCIP_Cons& c = *scip->conss[r];
      CoinPackedVector row;
      std::vector<double> dense;
      // duplicate columns in a row add up
      std::vector<std::pair<int, double>> entries;
      for (std::size_t k = 0; k < c.cols.size(); ++k) entries.emplace_back(c.cols[k], c.vals[k]);
      std::sort(entries.begin(), entries.end());
      for (std::size_t k = 0; k < entries.size(); ++k) {
        if (k > 0 && entries[k].first == entries[k - 1].first) continue;
        double sum = 0.0;
        for (std::size_t q = k; q < entries.size() && entries[q].first == entries[k].first; ++q) sum += entries[q].second;
        if (sum != 0.0) row.insert(entries[k].first, sum);
      }
      matrix.appendRow(row);
      rowLo[r] = coinBound(c.lhs);
      rowUp[r] = coinBound(c.rhs);
    }
    bool anyInteger = false;
    for (int j = 0; j < n; ++j) {
      const SCIP_Var& v = *scip->vars[j];
      colLo[j] = coinBound(v.lb);
      colUp[j] = coinBound(v.ub);
      obj[j] = scip->sense * v.obj;  // always minimized
      anyInteger = anyInteger || v.integer;
    }
    OsiClpSolverInterface lp;
    lp.messageHandler()->setLogLevel(0);
    lp.loadProblem(matrix, colLo.data(), colUp.data(), obj.data(), rowLo.data(), rowUp.data());
    lp.initialSolve();
    scip->nSols = 0;
    scip->nNodes = 0;
    if (lp.isProvenPrimalInfeasible()) {
      scip->status = SCIP_STATUS_INFEASIBLE;
      return SCIP_OKAY;
    }
    if (lp.isProvenDualInfeasible()) {
      scip->status = anyInteger ? SCIP_STATUS_INFORUNBD : SCIP_STATUS_UNBOUNDED;
      return SCIP_OKAY;
    }
    if (!lp.isProvenOptimal()) {
      scip->status = SCIP_STATUS_UNKNOWN;
      return SCIP_OKAY;
    }
    if (!anyInteger) {
      scip->x.assign(lp.getColSolution(), lp.getColSolution() + n);
      scip->rowPrice.assign(lp.getRowPrice(), lp.getRowPrice() + m);
      scip->redCost.assign(lp.getReducedCost(), lp.getReducedCost() + n);
      for (double& d : scip->rowPrice) d *= scip->sense;
      for (double& d : scip->redCost) d *= scip->sense;
      scip->objective = scip->bound = scip->sense * lp.getObjValue();
      scip->nSols = 1;
      scip->status = SCIP_STATUS_OPTIMAL;
      return SCIP_OKAY;
    }
    for (int j = 0; j < n; ++j)
      if (scip->vars[j]->integer) lp.setInteger(j);
    CbcModel model(lp);
    model.setLogLevel(0);
    model.messageHandler()->setLogLevel(0);
    model.solver()->messageHandler()->setLogLevel(0);
    if (scip->timeLimit < 1e20) model.setMaximumSeconds(scip->timeLimit);
    if (scip->nodeLimit >= 0) model.setMaximumNodes(int(std::min<long long>(scip->nodeLimit, INT32_MAX)));
    if (scip->solutionLimit >= 0) model.setMaximumSolutions(scip->solutionLimit);
    model.setAllowableFractionGap(scip->gapLimit);
    model.setAllowableGap(1e-9);
    model.branchAndBound();
    scip->nNodes = model.getNodeCount();
    scip->nSols = model.getSolutionCount();
    const bool haveSolution = model.bestSolution() != nullptr;
    if (haveSolution) {
      scip->x.assign(model.bestSolution(), model.bestSolution() + n);
      scip->objective = scip->sense * model.getObjValue();
      if (scip->nSols == 0) scip->nSols = 1;
    } else {
      scip->nSols = 0;
    }
    scip->bound = scip->sense * model.getBestPossibleObjValue();
    scip->rowPrice.assign(m, 0.0);
    scip->redCost.assign(n, 0.0);
    if (model.isProvenOptimal() && haveSolution) {
      scip->status = SCIP_STATUS_OPTIMAL;
      scip->bound = scip->objective;
    } else if (model.isProvenInfeasible()) {
      scip->status = SCIP_STATUS_INFEASIBLE;
    } else if (model.isNodeLimitReached()) {
      scip->status = SCIP_STATUS_NODELIMIT;
    } else if (model.isSecondsLimitReached()) {
      scip->status = SCIP_STATUS_TIMELIMIT;
    } else if (model.isSolutionLimitReached()) {
      scip->status = SCIP_STATUS_SOLLIMIT;
    } else if (haveSolution) {
      scip->status = SCIP_STATUS_GAPLIMIT;
    } else {
      scip->status = SCIP_STATUS_UNKNOWN;
    }
    return SCIP_OKAY;
  } catch (...) {
    return SCIP_ERROR;
  }
}

SCIP_STATUS SCIPgetStatus(SCIP* scip) { return scip->status; }
SCIP_SOL* SCIPgetBestSol(SCIP* scip) { return scip->nSols > 0 ? &scip->best : nullptr; }
double SCIPgetSolVal(SCIP* scip, SCIP_SOL*, SCIP_VAR* var) {
  return var->index >= 0 && std::size_t(var->index) < scip->x.size() ? scip->x[var->index] : 0.0;
}
double SCIPgetSolOrigObj(SCIP* scip, SCIP_SOL*) { return scip->objective; }
double SCIPgetDualbound(SCIP* scip) { return scip->bound; }
int SCIPgetNSols(SCIP* scip) { return scip->nSols; }
long long SCIPgetNNodes(SCIP* scip) { return scip->nNodes; }
double SCIPgetDualsolLinear(SCIP* scip, SCIP_CONS* cons) {
  return std::size_t(cons->index) < scip->rowPrice.size() ? scip->rowPrice[cons->index] : 0.0;
}
double SCIPgetVarRedcost(SCIP* scip, SCIP_VAR* var) {
  return var->index >= 0 && std::size_t(var->index) < scip->redCost.size() ? scip->redCost[var->index] : 0.0;
}
}

#include "vorpex_scip/vorpex_scip_solver.h"

#include <cmath>
#include <string>
#include <unordered_map>

#include "core_supervisor/CoreRuntimeDefs.h"
#include "vorpex/vorpex_messages.h"

namespace VORPEX {

void RegisterScipSolver(VorpexSolverRegistry& registry) {
  registry.add(L"scip", [] { return static_cast<VorpexSolver*>(new VorpexScipSolver()); });
}

bool VorpexScipSolver::check(SCIP_RETCODE rc, const wchar_t* call) {
  if (rc == SCIP_OKAY) return true;
  VorpexMessage(CORE::MSGMGR_ERROR_LEVEL) << call << L" failed with return code " << int(rc);
  return false;
}

static double toNative(double v, double inf) {
  if (v >= VORPEX_INFINITY) return inf;
  if (v <= -VORPEX_INFINITY) return -inf;
  return v;
}

bool VorpexScipSolver::createNativeModel() {
  VorpexModel& mdl = model();
  if (!check(SCIPcreate(&m_scip), L"SCIPcreate")) return false;
  if (!check(SCIPcreateProbBasic(m_scip, "vorpex"), L"SCIPcreateProbBasic")) return false;
  const VorpexObjective* obj = mdl.getObjective();
  if (!check(SCIPsetObjsense(m_scip, obj && obj->getSense() == VorpexObjective::Maximize ? SCIP_OBJSENSE_MAXIMIZE
                                                                                          : SCIP_OBJSENSE_MINIMIZE),
             L"SCIPsetObjsense"))
    return false;
  const double inf = SCIPinfinity(m_scip);
  // Objective coefficients per variable: duplicate terms add up.
  std::unordered_map<const VorpexVariable*, double> objCoef;
  double objConstant = 0.0;
  if (obj)
    for (const VorpexMonom& m : obj->getMonoms())
      if (m.pVar) {
        if (m.pVar->isActive())
          objCoef[m.pVar] += m.coefficient;
        else
          objConstant += m.coefficient * m.pVar->getPrimalValue();
      }
  m_objConstant = objConstant;
  std::unordered_map<const VorpexVariable*, SCIP_VAR*> native;
  for (auto it = mdl.activeVariables(); it.ok(); ++it) {
    VorpexVariable& v = *it;
    const std::string name = CORE::RT::toUtf8(std::wstring(v.getName().begin(), v.getName().end()));
    SCIP_VARTYPE type = SCIP_VARTYPE_CONTINUOUS;
    const bool relaxed = mdl.isRelaxed();
    const VorpexVariable::DomainType dt = v.getDomainType();
    if (!relaxed && (dt == VorpexVariable::Binary)) type = SCIP_VARTYPE_BINARY;
    if (!relaxed && (dt == VorpexVariable::Integer || dt == VorpexVariable::SemiInteger)) type = SCIP_VARTYPE_INTEGER;
    const bool semi = !relaxed && (dt == VorpexVariable::SemiContinuous || dt == VorpexVariable::SemiInteger);
    double lb = v.getLowerBnd(), ub = v.getUpperBnd();
    if (semi && !(lb <= 0.0 && ub >= 0.0)) {
      // x = 0 or lb <= x <= ub: an indicator z with lb z <= x <= ub z.
      if (!isFiniteValue(lb) || !isFiniteValue(ub)) {
        VorpexMessage(CORE::MSGMGR_ERROR_LEVEL) << v << L": a semi-continuous variable needs finite bounds";
        return false;
      }
      SCIP_VAR* x = nullptr;
      SCIP_VAR* z = nullptr;
      if (!check(SCIPcreateVarBasic(m_scip, &x, name.c_str(), std::min(lb, 0.0), std::max(ub, 0.0), objCoef[&v], type),
                 L"SCIPcreateVarBasic") ||
          !check(SCIPaddVar(m_scip, x), L"SCIPaddVar"))
        return false;
      if (!check(SCIPcreateVarBasic(m_scip, &z, (name + "_on").c_str(), 0, 1, 0, SCIP_VARTYPE_BINARY),
                 L"SCIPcreateVarBasic") ||
          !check(SCIPaddVar(m_scip, z), L"SCIPaddVar"))
        return false;
      SCIP_VAR* vars[2] = {x, z};
      double upper[2] = {1.0, -ub};
      double lower[2] = {1.0, -lb};
      SCIP_CONS* c1 = nullptr;
      SCIP_CONS* c2 = nullptr;
      if (!check(SCIPcreateConsBasicLinear(m_scip, &c1, (name + "_up").c_str(), 2, vars, upper, -inf, 0.0),
                 L"SCIPcreateConsBasicLinear") ||
          !check(SCIPaddCons(m_scip, c1), L"SCIPaddCons") ||
          !check(SCIPcreateConsBasicLinear(m_scip, &c2, (name + "_lo").c_str(), 2, vars, lower, 0.0, inf),
                 L"SCIPcreateConsBasicLinear") ||
          !check(SCIPaddCons(m_scip, c2), L"SCIPaddCons"))
        return false;
      native[&v] = x;
      m_vars.emplace_back(&v, x);
      continue;
    }
    SCIP_VAR* x = nullptr;
    if (!check(SCIPcreateVarBasic(m_scip, &x, name.c_str(), toNative(lb, inf), toNative(ub, inf), objCoef[&v], type),
               L"SCIPcreateVarBasic") ||
        !check(SCIPaddVar(m_scip, x), L"SCIPaddVar"))
      return false;
    native[&v] = x;
    m_vars.emplace_back(&v, x);
  }
  std::vector<SCIP_VAR*> vars;
  std::vector<double> vals;
  for (auto it = mdl.activeConstraints(); it.ok(); ++it) {
    VorpexLinearConstraint& c = *it;
    vars.clear();
    vals.clear();
    double rhs = c.getRhs();
    for (const VorpexMonom& m : c.getMonoms()) {
      if (!m.pVar) continue;
      auto f = native.find(m.pVar);
      if (f == native.end()) {
        rhs -= m.coefficient * m.pVar->getPrimalValue();  // inactive: its fixed value
        continue;
      }
      vars.push_back(f->second);
      vals.push_back(m.coefficient);
    }
    const double lhsN = c.getSense() == VorpexLinearConstraint::leq ? -inf : rhs;
    const double rhsN = c.getSense() == VorpexLinearConstraint::geq ? inf : rhs;
    const std::string name = CORE::RT::toUtf8(std::wstring(c.getName().begin(), c.getName().end()));
    SCIP_CONS* cons = nullptr;
    if (!check(SCIPcreateConsBasicLinear(m_scip, &cons, name.c_str(), int(vars.size()), vars.data(), vals.data(), lhsN,
                                         rhsN),
               L"SCIPcreateConsBasicLinear") ||
        !check(SCIPaddCons(m_scip, cons), L"SCIPaddCons"))
      return false;
    m_conss.emplace_back(&c, cons);
  }
  return true;
}

bool VorpexScipSolver::configureNativeSolver() {
  const VorpexSolverParameters& p = parameters();
  const double time = remainingTime();
  bool ok = check(SCIPsetRealParam(m_scip, "limits/time", std::min(time, 1e20)), L"SCIPsetRealParam limits/time");
  if (p.nodeLimit != INT64_MAX && p.nodeLimit != 2147483647)
    ok = ok && check(SCIPsetLongintParam(m_scip, "limits/nodes", p.nodeLimit), L"SCIPsetLongintParam limits/nodes");
  if (p.solutionLimit > 0 && p.solutionLimit < 2147483647)
    ok = ok && check(SCIPsetIntParam(m_scip, "limits/solutions", int(p.solutionLimit)),
                     L"SCIPsetIntParam limits/solutions");
  ok = ok && check(SCIPsetRealParam(m_scip, "limits/gap", p.tolerances.optimality), L"SCIPsetRealParam limits/gap");
  return ok;
}

bool VorpexScipSolver::solveNativeModel(VorpexSolverResult& result) {
  result = VorpexSolverResult();
  if (!check(SCIPsolve(m_scip), L"SCIPsolve")) return false;
  const int nSols = SCIPgetNSols(m_scip);
  const bool has = nSols > 0 && SCIPgetBestSol(m_scip) != nullptr;
  result.nbSolutions = has ? CoreSizeType(nSols) : 0;
  result.nbNodes = CoreSizeType(std::max<long long>(0, SCIPgetNNodes(m_scip)));
  if (has) result.objectiveValue = SCIPgetSolOrigObj(m_scip, SCIPgetBestSol(m_scip)) + m_objConstant;
  const double bound = SCIPgetDualbound(m_scip);
  if (std::isfinite(bound) && std::fabs(bound) < 1e20) result.objectiveBound = bound + m_objConstant;
  switch (SCIPgetStatus(m_scip)) {
    case SCIP_STATUS_OPTIMAL: result.solutionStatus = SOLSTAT_OPTIMAL; break;
    case SCIP_STATUS_GAPLIMIT: result.solutionStatus = SOLSTAT_OPTIMAL_MIP_GAP_TOLERANCE; break;
    case SCIP_STATUS_INFEASIBLE: result.solutionStatus = SOLSTAT_INFEASIBLE; break;
    case SCIP_STATUS_UNBOUNDED:
    case SCIP_STATUS_INFORUNBD: result.solutionStatus = SOLSTAT_UNBOUNDED; break;
    case SCIP_STATUS_NODELIMIT: result.solutionStatus = has ? SOLSTAT_NODE_LIMIT_SOLUTION : SOLSTAT_NODE_LIMIT_NOSOLUTION; break;
    case SCIP_STATUS_TIMELIMIT: result.solutionStatus = has ? SOLSTAT_TIME_LIMIT_SOLUTION : SOLSTAT_TIME_LIMIT_NOSOLUTION; break;
    case SCIP_STATUS_SOLLIMIT: result.solutionStatus = SOLSTAT_SOLUTION_LIMIT; break;
    case SCIP_STATUS_USERINTERRUPT: result.solutionStatus = has ? SOLSTAT_ABORT_SOLUTION : SOLSTAT_ABORT_NOSOLUTION; break;
    default: result.solutionStatus = has ? SOLSTAT_FAIL_SOLUTION : SOLSTAT_FAIL_NOSOLUTION; break;
  }
  if (!HasSolution(result.solutionStatus)) {
    result.nbSolutions = 0;
    result.objectiveValue = VORPEX_UNKNOWN;
  }
  return true;
}

bool VorpexScipSolver::saveNativeSolution() {
  SCIP_SOL* sol = SCIPgetBestSol(m_scip);
  if (!sol) return false;
  for (auto& [v, x] : m_vars) {
    double value = SCIPgetSolVal(m_scip, sol, x);
    if (HasDiscreteDomain(*v)) value = std::round(value);
    v->setPrimalValue(value);
    v->setRCValue(SCIPgetVarRedcost(m_scip, x));
  }
  for (auto& [c, cons] : m_conss) {
    c->setDualValue(SCIPgetDualsolLinear(m_scip, cons));
    c->setSlackValue(c->getRhs() - GetValue(*c));
  }
  if (VorpexObjective* obj = model().getObjective()) {
    const double value = GetValue(*obj);
    obj->setValue(value);
    const double bound = SCIPgetDualbound(m_scip);
    obj->setBound(std::isfinite(bound) && std::fabs(bound) < 1e20 ? bound + m_objConstant : value);
  }
  return true;
}

void VorpexScipSolver::destroyNativeModel() {
  m_vars.clear();
  m_conss.clear();
  if (m_scip) SCIPfree(&m_scip);
}

}  // namespace VORPEX

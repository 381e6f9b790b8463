#include "vorpex_simplex/vorpex_simplex_solver.h"

#include <cmath>
#include <unordered_map>

#include "vorpex/vorpex_messages.h"

namespace VORPEX {

VorpexSolverKeyTmpl<VorpexSimplexSolver> instanceOfVorpexSimplexSolverKey(L"simplex");

bool VorpexSimplexSolver::createNativeModel() {
  if (getNativeVersion() != getNativeSolverVersion()) setNativeVersion(getNativeSolverVersion());
  VorpexModel& mdl = model();
  std::unordered_map<const VorpexVariable*, std::size_t> index;
  std::size_t nCols = 0;
  m_semiVariables = false;
  for (auto it = mdl.activeVariables(); it.ok(); ++it) {
    VorpexVariable& v = *it;
    if (!mdl.isRelaxed() &&
        (v.getDomainType() == VorpexVariable::SemiContinuous || v.getDomainType() == VorpexVariable::SemiInteger))
      m_semiVariables = true;
    const double lb = v.getLowerBnd(), ub = v.getUpperBnd();
    ColumnMap cm{&v, 0.0, 1.0, nCols++, npos};
    if (lb > -VORPEX_INFINITY) {
      cm.offset = lb;
    } else if (ub < VORPEX_INFINITY) {
      cm.offset = ub;
      cm.sign = -1.0;
    } else {
      cm.negCol = nCols++;
    }
    index[&v] = m_columns.size();
    m_columns.push_back(cm);
  }
  if (m_semiVariables) {
    VorpexMessage(CORE::MSGMGR_ERROR_LEVEL)
        << L"the simplex back end solves no semi-continuous or semi-integer variables";
    return true;
  }
  auto addRow = [&](VorpexLinearConstraint* c, int sense, double rhs,
                    const std::vector<std::pair<std::size_t, double>>& terms) {
    std::vector<double> row(nCols, 0.0);
    for (const auto& [k, coef] : terms) {
      const ColumnMap& cm = m_columns[k];
      rhs -= coef * cm.offset;
      row[cm.col] += coef * cm.sign;
      if (cm.negCol != npos) row[cm.negCol] -= coef;
    }
    m_A.push_back(std::move(row));
    m_sense.push_back(sense);
    m_b.push_back(rhs);
    m_rowConstraints.push_back(c);
  };
  for (auto it = mdl.activeConstraints(); it.ok(); ++it) {
    VorpexLinearConstraint& c = *it;
    std::vector<std::pair<std::size_t, double>> terms;
    double rhs = c.getRhs();
    for (const VorpexMonom& m : c.getMonoms()) {
      if (!m.pVar) continue;
      auto f = index.find(m.pVar);
      if (f == index.end())
        rhs -= m.coefficient * m.pVar->getPrimalValue();  // inactive variable: its fixed value
      else
        terms.emplace_back(f->second, m.coefficient);
    }
    const int sense = c.getSense() == VorpexLinearConstraint::leq   ? VorpexDenseSimplex::LE
                      : c.getSense() == VorpexLinearConstraint::geq ? VorpexDenseSimplex::GE
                                                                    : VorpexDenseSimplex::EQ;
    addRow(&c, sense, rhs, terms);
  }
  // Upper bounds of variables with both bounds finite.
  for (std::size_t k = 0; k < m_columns.size(); ++k) {
    const VorpexVariable& v = *m_columns[k].var;
    if (v.getLowerBnd() > -VORPEX_INFINITY && v.getUpperBnd() < VORPEX_INFINITY)
      addRow(nullptr, v.getLowerBnd() == v.getUpperBnd() ? VorpexDenseSimplex::EQ : VorpexDenseSimplex::LE,
             v.getUpperBnd(), {{k, 1.0}});
  }
  m_c.assign(nCols, 0.0);
  m_objectiveConstant = 0.0;
  const VorpexObjective* obj = mdl.getObjective();
  m_objectiveSign = (obj && obj->getSense() == VorpexObjective::Maximize) ? -1.0 : 1.0;
  if (obj) {
    for (const VorpexMonom& m : obj->getMonoms()) {  // duplicate terms add up
      if (!m.pVar) continue;
      auto f = index.find(m.pVar);
      if (f == index.end()) {
        m_objectiveConstant += m.coefficient * m.pVar->getPrimalValue();
        continue;
      }
      const ColumnMap& cm = m_columns[f->second];
      m_objectiveConstant += m.coefficient * cm.offset;
      m_c[cm.col] += m_objectiveSign * m.coefficient * cm.sign;
      if (cm.negCol != npos) m_c[cm.negCol] -= m_objectiveSign * m.coefficient;
    }
  }
  return true;
}

bool VorpexSimplexSolver::solveNativeModel(VorpexSolverResult& result) {
  result = VorpexSolverResult();
  if (m_semiVariables) {
    result.solutionStatus = SOLSTAT_FAIL_NOSOLUTION;
    return true;
  }
  const std::size_t limit = m_iterationLimit ? m_iterationLimit : 50 * (m_A.size() + m_c.size()) + 1000;
  // A stop request of the caller ends the run between pivots.
  bool stopped = false;
  m_simplex.setStopCheck(
      [this, &stopped] {
        if (stopped || !isStopRequested()) return stopped;
        VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << L"checkForStop()==true. Telling simplex to stop.";
        return stopped = true;
      },
      64);
  const VorpexDenseSimplex::Outcome outcome = m_simplex.solve(m_A, m_sense, m_b, m_c, limit);
  m_simplex.setStopCheck(nullptr, 1);
  result.nbNodes = 1;
  result.nbNodesLeft = 0;
  VorpexNodeInfo node;
  node.nrOfNodesSolved = 1;
  auto reportProgress = [&] {
    if (getNodeCallback()) reportNode(node);
  };
  switch (outcome) {
    case VorpexDenseSimplex::Infeasible:
      result.solutionStatus = SOLSTAT_INFEASIBLE;
      reportProgress();
      return true;
    case VorpexDenseSimplex::Unbounded:
      result.solutionStatus = SOLSTAT_UNBOUNDED;
      reportProgress();
      return true;
    case VorpexDenseSimplex::Stopped:
      result.solutionStatus = SOLSTAT_ABORT_NOSOLUTION;
      result.nbNodes = 0;
      return true;
    case VorpexDenseSimplex::IterationLimit:
      VorpexMessage(CORE::MSGMGR_WARN_LEVEL) << L"simplex: iteration limit " << limit << L" reached";
      result.solutionStatus = SOLSTAT_ABORT_NOSOLUTION;
      result.nbNodes = 0;
      return true;
    case VorpexDenseSimplex::Optimal:
      break;
  }
  // Discrete variables: only an integral optimum of the relaxation solves the model.
  const double intTol = model().getIntegralityTolerance();
  for (const ColumnMap& cm : m_columns) {
    if (!HasDiscreteDomain(*cm.var)) continue;
    double x = cm.offset + cm.sign * m_simplex.x()[cm.col];
    if (cm.negCol != npos) x -= m_simplex.x()[cm.negCol];
    if (std::fabs(x - std::round(x)) > intTol) {
      if (node.nrOfInfeasibleIntVars++ == 0)
        VorpexMessage(CORE::MSGMGR_ERROR_LEVEL) << L"the simplex back end found a fractional value for " << *cm.var
                                                << L"; the model is not solved to integrality";
    }
  }
  if (node.nrOfInfeasibleIntVars > 0) {
    result.solutionStatus = SOLSTAT_FAIL_NOSOLUTION;
    reportProgress();
    return true;
  }
  const double value = m_objectiveSign * m_simplex.objective() + m_objectiveConstant;
  result.solutionStatus = SOLSTAT_OPTIMAL;
  result.nbSolutions = 1;
  result.objectiveValue = value;
  result.objectiveBound = value;
  node.nrOfSolutions = 1;
  node.bestObjectiveValue = value;
  node.bestObjectiveBound = value;
  reportProgress();
  return true;
}

bool VorpexSimplexSolver::saveNativeSolution() {
  const std::vector<double>& x = m_simplex.x();
  const std::vector<double>& d = m_simplex.reducedCosts();
  for (const ColumnMap& cm : m_columns) {
    double v = cm.offset + cm.sign * x[cm.col];
    if (cm.negCol != npos) v -= x[cm.negCol];
    if (HasDiscreteDomain(*cm.var)) v = std::round(v);
    cm.var->setPrimalValue(v);
    cm.var->setRCValue(m_objectiveSign * cm.sign * d[cm.col]);
  }
  const std::vector<double>& y = m_simplex.duals();
  for (std::size_t i = 0; i < m_rowConstraints.size(); ++i) {
    VorpexLinearConstraint* c = m_rowConstraints[i];
    if (!c) continue;
    c->setDualValue(m_objectiveSign * y[i]);
    c->setSlackValue(c->getRhs() - GetValue(*c));
  }
  if (VorpexObjective* obj = model().getObjective()) {
    const double value = m_objectiveSign * m_simplex.objective() + m_objectiveConstant;
    obj->setValue(value);
    obj->setBound(value);
  }
  return true;
}

void VorpexSimplexSolver::destroyNativeModel() {
  m_columns.clear();
  m_rowConstraints.clear();
  m_A.clear();
  m_sense.clear();
  m_b.clear();
  m_c.clear();
}

}  // namespace VORPEX

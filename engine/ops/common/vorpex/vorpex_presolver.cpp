/*
 * Shrinks a model in place before it is solved: tightens variable bounds, shortens rows, switches
 * off redundant constraints, removes unused variables and reports the difference. The Presolver
 * constructor records the starting statistics and writes the tolerances into the model, and a
 * single call then does the work. Constraints are reduced in rounds steered by one flag per row: a
 * row that changes a variable's bounds flags the rows using that variable, until a round changes
 * no bounds. Only then come the objective, the unused variables and the repair of the solution.
 */
#include "vorpex/vorpex_presolver.h"

#include <cmath>
#include <iomanip>
#include <sstream>

#include "core_common/CoreRunInfo.h"
#include "core_supervisor/CoreSuperVisor.h"
#include "vorpex/vorpex_components.h"
#include "vorpex/vorpex_helpers.h"
#include "vorpex/vorpex_messages.h"
#include "vorpex/vorpex_propagation.h"

namespace VORPEX {

PresolveParam::PresolveParam() {
  // Without a session there is no profile to read, and the flag keeps its initial value.
  if (CORE::CoreSession::hasSession())
    isRepairRhsActive = CORE::CoreSession::getSession().getSessionSingleton<CORE::CoreSuperVisor>().getProfileValue(
        L"vorpex_presolver", L"bRepairRhs", false);
}

// Lifts a row whose smallest non-zero coefficient is no larger than the feasibility tolerance, to
// between 16 and 32 times that tolerance. With a tolerance of 1e-6 and a smallest coefficient of
// 1e-7, the ratio 10 gives k = 4 and a factor of 256, so 1e-7 becomes 2.56e-5. The factor is a
// power of two, so scaling changes the exponent of a normal double and not its digits. A row
// without non-zero terms is left alone.
void scaleUpIfSmallCoefficientsExist(VorpexLinearConstraint& cst) {
  double s = 1.7976931348623153e308;
  for (const VorpexMonom& m : cst.getMonoms())
    if (m.coefficient != 0.0) s = std::min(s, std::fabs(m.coefficient));
  const double t = cst.getModel().getFeasibilityTolerance();
  if (!(s <= t)) return;
  const double k = std::ceil(std::log(t / s) / 0.6931471805599453);
  const double factor = 16.0 * std::pow(2.0, k);
  // Works on a copy, because the row's own list is emptied before the scaled terms are added
  // again.
  VorpexMonomVector monoms = cst.getMonoms();
  for (VorpexMonom& m : monoms) m.coefficient *= factor;
  cst.removeMonomes();
  for (const VorpexMonom& m : monoms) cst.add(m);
  cst.setRhs(factor * cst.getRhs());
}

namespace {

// Drops inactive, zero and fixed terms. A fixed term moves its value to the
// right-hand side; so does the term of an inactive variable, whose primal value
// is a constant of the model (as in every solve of it).
bool removeRedundantMonomes(VorpexLinearConstraint& cst) {
  // The row is rebuilt only if a term was dropped. For example, 2x + 3y <= 10 with x fixed at 4
  // becomes 3y <= 2.
  VorpexMonomVector kept;
  double rhs = cst.getRhs();
  bool dropped = false;
  for (const VorpexMonom& m : cst.getMonoms()) {
    if (!m.pVar->isActive()) {
      if (m.coefficient != 0.0) rhs -= m.coefficient * m.pVar->getPrimalValue();
      dropped = true;
    } else if (m.coefficient == 0.0) {
      // adds nothing to the row, whatever the variable's bounds (0 times an
      // infinite bound would make the right-hand side NaN)
      dropped = true;
    } else if (IsFixed(*m.pVar)) {
      rhs -= m.coefficient * m.pVar->getLowerBnd();
      dropped = true;
    } else {
      kept.push_back(m);
    }
  }
  if (!dropped) return false;
  cst.removeMonomes();
  for (const VorpexMonom& m : kept) cst.add(m);
  cst.setRhs(rhs);
  return true;
}

// Meant for one run per object: the counters start at 0 and are not reset.
class Presolver {
public:
  Presolver(VorpexModel& model, const PresolveParam& param) : m_model(model), m_param(param) {
    m_oldStats = GetModelStatistics(model);
    m_newStats = m_oldStats;
    // Has to happen before the reduction, since the scaling of small coefficients reads the
    // tolerance from the model.
    model.setFeasibilityTolerance(param.tolerances.feasibility);
    model.setIntegralityTolerance(param.tolerances.integrality);
    model.setOptimalityTolerance(param.tolerances.optimality);
    m_processCstrFlags.reserve(model.getMaxId() + 1);
    m_varUsage.reserve(model.getMaxId() + 1);
  }

  void operator()() {
    COREHelpers::Timer timer;
    reportStart();
    for (auto it = m_model.variables(); it.ok(); ++it) {
      it->setLowerBnd(GetDomainMin(*it));
      it->setUpperBnd(GetDomainMax(*it));
    }
    // Counts the variables that are fixed on entry; those fixed by a row are counted in
    // reduceConstraint.
    for (auto it = m_model.activeVariables(); it.ok(); ++it)
      if (IsFixed(*it)) ++m_removedVars;
    reduceConstraints();
    if (VorpexObjective* obj = m_model.getObjective()) {
      // The first pass leaves only free terms for the propagation; the second drops terms whose
      // variables the propagation has fixed.
      removeRedundantMonomesFromObjective(*obj);
      propagateObjective(*obj);
      removeRedundantMonomesFromObjective(*obj);
    }
    // Comes after rows and objective have lost their terms, because only then is it settled which
    // variables are still used.
    removeUnusedVariables(m_model);
    repairSolution(m_model);
    m_newStats = GetModelStatistics(m_model);
    m_deltaStats = getStatisticsDelta(m_oldStats, m_newStats);
    reportResults();
    timer.stop();
    VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << L"presolver took " << timer.getElapsedRealTime()
                                           << L"s real time [CPU time: " << timer.getElapsedCPUTime() << L"s]";
  }

private:
  struct VarState {
    VorpexVariable* pVar;
    double lowerBound, upperBound;
    // Written as negated equality, so a NaN bound counts as changed.
    bool isChanged() const { return !(pVar->getLowerBnd() == lowerBound) || !(pVar->getUpperBnd() == upperBound); }
  };

  void reduceConstraints() {
    for (auto it = m_model.activeConstraints(); it.ok(); ++it) scaleUpIfSmallCoefficientsExist(*it);
    for (auto it = m_model.activeConstraints(); it.ok(); ++it) removeRedundantMonomes(*it);
    // Built after the redundant terms are gone, so a variable is linked only to rows that still
    // contain it.
    fillMapVar2Constraints(m_model, m_varUsage);
    m_varUsage.reserve(m_model.getMaxId() + 1);
    for (auto it = m_model.activeConstraints(); it.ok(); ++it) m_processCstrFlags[*it] = 1;
    m_nrOfReductionRounds = 0;
    while (true) {
      const bool changed = reduceConstraintsInSingleRound();
      VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << L"reduction round " << m_nrOfReductionRounds << L": " << m_removedVars
                                             << L" variables and " << m_removedCsts << L" constraints removed";
      ++m_nrOfReductionRounds;
      if (!changed) break;
    }
  }

  // Tells whether a bound changed, which is what calls for another round. Rows flagged by an
  // earlier row of this round are still visited in it; rows already passed wait for the next.
  bool reduceConstraintsInSingleRound() {
    bool result = false;
    for (auto it = m_model.activeConstraints(); it.ok(); ++it) {
      VorpexLinearConstraint& cst = *it;
      if (m_processCstrFlags[cst] == 0) continue;
      VorpexVariableVector changedVars;
      reduceConstraint(cst, changedVars);
      if (!cst.isActive()) ++m_removedCsts;
      for (VorpexVariable* v : changedVars)
        for (VorpexLinearConstraint* c : m_varUsage[*v]) m_processCstrFlags[*c] = 1;
      if (!changedVars.empty()) result = true;
      // Cleared last, because the loop above also flags this row when it changes one of its own
      // variables, although it has just been reduced until nothing moved.
      m_processCstrFlags[cst] = 0;
    }
    return result;
  }

  void removeIfRedundant(VorpexLinearConstraint& cst) {
    if (IsRoughlyRedundant(cst)) cst.isActive(false);
  }

  void reduceConstraint(VorpexLinearConstraint& cst, VorpexVariableVector& changedVars) {
    // Bounds are recorded up front, since terms can leave the row during the passes and their
    // variables could not be found through it afterwards.
    std::vector<VarState> states;
    states.reserve(cst.getNbOfMonoms());
    for (const VorpexMonom& m : cst.getMonoms())
      if (m.coefficient != 0.0) states.push_back({m.pVar, m.pVar->getLowerBnd(), m.pVar->getUpperBnd()});
    CoreSizeType lastCount = 0;
    double lastRhs = cst.getRhs();
    while (cst.isActive()) {
      bool feasible = IsRoughlyFeasible(cst);
      // A row with a single non-zero term is just a bound, so it can be passed on to the variable:
      // 2x <= 10 says x <= 5.
      if (feasible && (countNonZeroMonomes(cst) == 1 || IsRoughlyFixed(cst))) {
        propagateConstraintRhsToLhs(cst);
        feasible = IsRoughlyFeasible(cst);
      }
      // Replaces the right-hand side by a value the left side can reach and switches the row off.
      // If the left side ranges from 4 to 10, a <= row gets 10, while >= and = rows get 4. With
      // repair disabled, an infeasible row goes on to the steps below.
      if (!feasible && m_param.isRepairRhsActive) {
        propagateConstraintRhsToLhs(cst);
        if (cst.getSense() == VorpexLinearConstraint::leq)
          cst.setRhs(GetDomainMax(cst));
        else if (cst.getSense() == VorpexLinearConstraint::geq || cst.getSense() == VorpexLinearConstraint::equal)
          cst.setRhs(GetDomainMin(cst));
        cst.isActive(false);
        ++m_nrOfRepairedRhs;
        break;
      }
      removeIfRedundant(cst);
      // Dropping terms moves their values to the right-hand side, so redundancy is tested once
      // more.
      if (removeRedundantMonomes(cst)) removeIfRedundant(cst);
      if (!cst.isActive()) break;
      // a NaN right-hand side that stayed NaN is unchanged too: the passes
      // would never end otherwise
      const double rhs = cst.getRhs();
      // Ends when a pass changes neither the number of terms nor the right-hand side. The count
      // starts at 0, so a row that still has terms after its first pass gets a second.
      if (cst.getNbOfMonoms() == lastCount && (rhs == lastRhs || (std::isnan(rhs) && std::isnan(lastRhs)))) break;
      lastCount = cst.getNbOfMonoms();
      lastRhs = cst.getRhs();
    }
    // Also reached for rows just switched off: the bounds they tightened must still reach the
    // other rows.
    for (const VarState& s : states)
      if (s.isChanged()) {
        changedVars.push_back(s.pVar);
        if (IsFixed(*s.pVar)) ++m_removedVars;
      }
  }

  void reportStart() const {
    VorpexMessage(CORE::MSGMGR_INFO_LEVEL)
        << L"starting presolver on model " << m_model.getName() << L"\nvariables:   " << std::setw(8)
        << m_oldStats.nbVariables << L" (continuous: " << m_oldStats.nbContinuousVariables << L", binary: "
        << m_oldStats.nbBinaryVariables << L", integer: " << m_oldStats.nbIntegerVariables << L")\nnon-zeros:   "
        << std::setw(8) << m_oldStats.nbNonZeros << L"\nconstraints: " << std::setw(8)
        << m_oldStats.nbLinearConstraints;
  }

  void reportResults() const {
    VorpexMessage(CORE::MSGMGR_INFO_LEVEL)
        << L"finished presolver on model " << m_model.getName() << L" after " << m_nrOfReductionRounds << L" rounds:"
        << L"\nvariables:   " << std::setw(8) << m_deltaStats.nbVariables << L" removed, " << std::setw(8)
        << m_newStats.nbVariables << L" remaining" << L"\nnon-zeros:   " << std::setw(8) << m_deltaStats.nbNonZeros
        << L" removed, " << std::setw(8) << m_newStats.nbNonZeros << L" remaining" << L"\nconstraints: " << std::setw(8)
        << m_deltaStats.nbLinearConstraints << L" removed, " << std::setw(8) << m_newStats.nbLinearConstraints
        << L" remaining" << L"\nrepaired rhs: " << m_nrOfRepairedRhs;
    ReportComponents(ComputeComponents(m_model), 10);
    CORE::CoreRunInformationManager& ri =
        CORE::CoreSession::getSession().getSessionSingleton<CORE::CoreRunInformationManager>();
    ri.add(CORE::riAdd_nPresolver_RemovedVars, CORE::CoreInt(m_deltaStats.nbVariables));
    ri.add(CORE::riAdd_nPresolver_RemovedNonZeros, CORE::CoreInt(m_deltaStats.nbNonZeros));
    ri.add(CORE::riAdd_nPresolver_RemovedLinearConstraints, CORE::CoreInt(m_deltaStats.nbLinearConstraints));
    ri.add(CORE::riAdd_nPresolver_RepairedRhs, CORE::CoreInt(m_nrOfRepairedRhs));
    // What was removed, also as the model figures ("nNO_*" values).
    addModelPerformanceValues(m_deltaStats);
  }

public:
  // Running counts for the round messages; the final report takes its removed figures from the
  // difference of the statistics.
  CoreSizeType m_removedVars = 0;
  CoreSizeType m_removedCsts = 0;
  CoreSizeType m_nrOfRepairedRhs = 0;

private:
  VorpexModel& m_model;
  PresolveParam m_param;
  VorpexModelStatistics m_oldStats, m_newStats, m_deltaStats;
  CoreSizeType m_nrOfReductionRounds = 0;
  // Non-zero means the row has to be looked at in a coming visit.
  VorpexObjectMap<int64_t> m_processCstrFlags;
  // The rows of each variable, filled once before the rounds. Rows that have since lost the
  // variable stay listed, which costs at most an extra visit, and inactive ones are passed over by
  // the rounds.
  VorpexObjectMap<VorpexLinearConstraintVector> m_varUsage;
};

}  // namespace

void Presolve(VorpexModel& model, const PresolveParam& param) {
  Presolver presolver(model, param);
  presolver();
}

}  // namespace VORPEX

/*
 * Copies a model into a solver problem once, inside the constructor: variables first, then the
 * objective, then the rows, because the later two look up the solver variables that the first step
 * stored in a map from model objects to solver pointers. Solver calls made while building go
 * through one counting check, so a failure is logged and counted and the building goes on with the
 * next object. The vectors of created variables and constraints record what this object has to
 * release, and the destructor gives it back before it frees the problem. The solver instance
 * itself belongs to the caller and must outlive this object.
 */
#include "vorpex_scip/vorpex_scip_model.h"

#include <algorithm>
#include <unordered_map>

#include "vorpex/vorpex_helpers.h"
#include "vorpex/vorpex_messages.h"

namespace VORPEX {

// Takes a plain int rather than SCIP_RETCODE, so a number outside the known set still gets a text
// from the default branch. The returned strings are literals, so callers may keep the pointer and
// must not free it.
const wchar_t* getRetCodeAsString(int retcode) {
  switch (retcode) {
    case 1:
      return L"SCIP_OKAY - normal termination";
    case 0:
      return L"SCIP_ERROR - unspecified error";
    case -1:
      return L"SCIP_NOMEMORY - insufficient memory error";
    case -2:
      return L"SCIP_READERROR - read error";
    case -3:
      return L"SCIP_WRITEERROR - write error";
    case -4:
      return L"SCIP_NOFILE - file not found error";
    case -5:
      return L"SCIP_FILECREATEERROR - cannot create file";
    case -6:
      return L"SCIP_LPERROR - error in LP solver";
    case -7:
      return L"SCIP_NOPROBLEM - no problem exists";
    case -8:
      return L"SCIP_INVALIDCALL - method cannot be called at this time in solution process";
    case -9:
      return L"SCIP_INVALIDDATA - error in input data";
    case -10:
      return L"SCIP_INVALIDRESULT - method returned an invalid result code";
    case -11:
      return L"SCIP_PLUGINNOTFOUND - a required plugin was not found";
    case -12:
      return L"SCIP_PARAMETERUNKNOWN - parameter with the given name was not found";
    case -13:
      return L"SCIP_PARAMETERWRONGTYPE - the parameter is not of the expected type";
    case -14:
      return L"SCIP_PARAMETERWRONGVAL - the value is invalid for the given parameter";
    case -15:
      return L"SCIP_KEYALREADYEXISTING - the given key is already existing in table";
    case -16:
      return L"SCIP_MAXDEPTHLEVEL - maximal branching depth level exceeded";
    default:
      return L"unknown SCIP_RETCODE!";
  }
}

// Writes nothing when the codes agree, so it can be wrapped around any solver call. It reports
// without throwing; a caller that has to react must look at the returned bool, as check() does.
bool traceUnexpectedRetCode(int actual, int expected, const wchar_t* function) {
  if (actual == expected) return true;
  VorpexMessage(CORE::MSGMGR_ERROR_LEVEL)
      << L"unexpected return code from call to " << function << L": actual: " << getRetCodeAsString(actual) << L" ("
      << actual << L"), expected: " << getRetCodeAsString(expected) << L" (" << expected << L")";
  return false;
}

// Nothing here stops at the first failed call. If SCIPcreateProb fails, the steps below still run
// and add their own failures, so callers learn the outcome from isComplete() after construction.
VorpexScipModel::VorpexScipModel(VorpexModel& model, SCIP* scip, const VorpexScipModelParameters& parameters)
    : m_vorpexModel(model), m_scip(scip), m_param(parameters) {
  // One map holds variables and constraints alike, indexed by the model object. Reserving the
  // largest id plus one leaves room for that id itself.
  m_vorpex2Scip.reserve(model.getMaxId() + 1);
  const CORE::CoreAsciiString probName = CORE::coreCharNarrow(model.getName().c_str());
  check(SCIPcreateProb(m_scip, probName.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
        L"SCIPcreateProb");
  createScipVariables();
  // A model without an objective is accepted: the variables keep the coefficient 0.0 they were
  // created with.
  if (const VorpexObjective* objective = model.getObjective()) setScipObjective(*objective);
  createScipConstraints();
}

// Variables and constraints are released while the problem still exists, and SCIPfreeProb comes
// last. Failures here are only logged, as there is no caller left to read the failure count.
// Because this frees whatever problem the instance holds, a new model for the same instance must
// not be built until the old one is gone.
VorpexScipModel::~VorpexScipModel() {
  for (SCIP_VAR*& v : m_vars) traceUnexpectedRetCode(SCIPreleaseVar(m_scip, &v), SCIP_OKAY, L"SCIPreleaseVar");
  for (SCIP_CONS*& c : m_conss) traceUnexpectedRetCode(SCIPreleaseCons(m_scip, &c), SCIP_OKAY, L"SCIPreleaseCons");
  traceUnexpectedRetCode(SCIPfreeProb(m_scip), SCIP_OKAY, L"SCIPfreeProb");
}

// Returns true on success so that callers can skip the steps that depend on the object just
// created. The count is never reset, so one failure leaves the translation incomplete for good.
bool VorpexScipModel::check(SCIP_RETCODE rc, const wchar_t* call) {
  if (traceUnexpectedRetCode(rc, SCIP_OKAY, call)) return true;
  ++m_failures;
  return false;
}

// The pointer leads into m_nameBuffer and holds until the next call of this method, so it may be
// passed straight to a solver call but not stored, and two names cannot be used in one expression.
const char* VorpexScipModel::name(const VorpexObject& object) {
  if (!m_param.createNames) return "";
  m_nameBuffer = CORE::coreCharNarrow(object.getName().c_str());
  return m_nameBuffer.c_str();
}

// The map stores untyped pointers, so the cast is right only because createScipVariables() files
// SCIP_VAR pointers under variables and createScipConstraints() files SCIP_CONS pointers under
// constraints. Null means that the object has no counterpart in the solver.
SCIP_VAR* VorpexScipModel::getScipVariable(const VorpexVariable& var) const {
  return static_cast<SCIP_VAR*>(m_vorpex2Scip[var]);
}
SCIP_CONS* VorpexScipModel::getScipConstraint(const VorpexLinearConstraint& constraint) const {
  return static_cast<SCIP_CONS*>(m_vorpex2Scip[constraint]);
}

// Clamps into the solver's own infinity range. With an infinity of 1e20, for instance, DBL_MAX
// becomes 1e20 and -DBL_MAX becomes -1e20, while 7.5 passes unchanged.
double VorpexScipModel::coreDouble2ScipReal(double v) const {
  const double inf = SCIPinfinity(m_scip);
  return std::min(std::max(v, -inf), inf);
}

void VorpexScipModel::createScipVariables() {
  const CoreSizeType count = m_vorpexModel.getNbOfVariables();
  // Checked before the loop, so a model that is too large has no variable created for it.
  if (count > m_param.maxVariables) {
    // Written by the message manager itself, whose fatal exception leaves the
    // translation to the back end's caller.
    CORE::CoreMessageManager& m = CORE::getMsgMgr();
    m.initMessage(m, CORE::MSGMGR_FATAL_LEVEL, __LINE__, L"vorpex")
        << L"Refused creating " << count << L" variables, as their number would exceed " << m_param.maxVariables
        << CORE::MsgEndline;
    ++m_failures;
    return;
  }
  // In a relaxed model each variable is passed as continuous, and semi-continuous ones get no
  // indicator; their widened bounds are then the entire description of the domain.
  const bool relaxed = m_vorpexModel.isRelaxed();
  for (auto it = m_vorpexModel.activeVariables(); it.ok(); ++it) {
    const VorpexVariable& v = *it;
    const VorpexVariable::DomainType dt = v.getDomainType();
    const bool semi = dt == VorpexVariable::SemiContinuous || dt == VorpexVariable::SemiInteger;
    SCIP_VARTYPE type = SCIP_VARTYPE_CONTINUOUS;
    if (!relaxed && dt == VorpexVariable::Binary) type = SCIP_VARTYPE_BINARY;
    if (!relaxed && (dt == VorpexVariable::Integer || dt == VorpexVariable::SemiInteger)) type = SCIP_VARTYPE_INTEGER;
    double lb = v.getLowerBnd(), ub = v.getUpperBnd();
    // When 0 already lies between the bounds, the special value 0 adds nothing to the domain, and
    // the variable can be passed as an ordinary one. For bounds 4 and 10 it does add something:
    // the code below widens them to 0 and 10, and the indicator rows later cut out the gap between
    // 0 and 4.
    const bool holdsZero = lb <= 0.0 && ub >= 0.0;
    if (semi && !holdsZero) {
      // x = 0 or lb <= x <= ub; the relaxation is the hull of both parts
      lb = std::min(lb, 0.0);
      ub = std::max(ub, 0.0);
    }
    SCIP_VAR* x = nullptr;
    if (!check(SCIPcreateVarBasic(m_scip, &x, name(v), coreDouble2ScipReal(lb), coreDouble2ScipReal(ub), 0.0, type),
               L"SCIPcreateVar"))
      continue;
    // Recorded before SCIPaddVar, since creation already captured the variable: if adding it
    // fails, the destructor still releases it. The map entry is written only after adding
    // succeeded, so lookups do not return a variable that the problem lacks.
    m_vars.push_back(x);
    if (!check(SCIPaddVar(m_scip, x), L"SCIPaddVar")) continue;
    m_vorpex2Scip[v] = x;
    if (!semi || holdsZero || relaxed) continue;

    const double inf = SCIPinfinity(m_scip);
    const double l = v.getLowerBnd(), u = v.getUpperBnd();
    // Both bounds become coefficients of the indicator in the two rows, and an infinite
    // coefficient is not usable there. The failure is counted, so the model is reported as
    // incomplete rather than solved without the gap.
    if (!(std::abs(l) < inf && std::abs(u) < inf)) {
      VorpexMessage(CORE::MSGMGR_ERROR_LEVEL)
          << v << L": a semi-continuous or semi-integer variable needs finite bounds";
      ++m_failures;
      continue;
    }
    CORE::CoreAsciiString base = m_param.createNames ? CORE::coreCharNarrow(v.getName().c_str()) : "";
    SCIP_VAR* z = nullptr;
    if (!check(SCIPcreateVarBasic(m_scip, &z, m_param.createNames ? (base + "_on").c_str() : "", 0.0, 1.0, 0.0,
                                  SCIP_VARTYPE_BINARY),
               L"SCIPcreateVar"))
      continue;
    m_vars.push_back(z);
    if (!check(SCIPaddVar(m_scip, z), L"SCIPaddVar")) continue;
    // The two rows share the variable array and differ in the indicator's coefficient. With bounds
    // 4 and 10 they read x - 10 z <= 0 and x - 4 z >= 0: z = 0 forces x to 0, and z = 1 gives 4 <=
    // x <= 10. A value of 2 fits neither case.
    SCIP_VAR* pair[2] = {x, z};
    double upper[2] = {1.0, -u};
    double lower[2] = {1.0, -l};
    SCIP_CONS* up = nullptr;
    SCIP_CONS* lo = nullptr;
    if (check(SCIPcreateConsBasicLinear(m_scip, &up, m_param.createNames ? (base + "_up").c_str() : "", 2, pair, upper,
                                        -inf, 0.0),
              L"SCIPcreateConsLinear")) {
      m_conss.push_back(up);
      check(SCIPaddCons(m_scip, up), L"SCIPaddCons");
    }
    if (check(SCIPcreateConsBasicLinear(m_scip, &lo, m_param.createNames ? (base + "_lo").c_str() : "", 2, pair, lower,
                                        0.0, inf),
              L"SCIPcreateConsLinear")) {
      m_conss.push_back(lo);
      check(SCIPaddCons(m_scip, lo), L"SCIPaddCons");
    }
  }
}

void VorpexScipModel::setScipObjective(const VorpexObjective& objective) {
  check(SCIPsetObjsense(m_scip, objective.getSense() == VorpexObjective::Maximize ? SCIP_OBJSENSE_MAXIMIZE
                                                                                  : SCIP_OBJSENSE_MINIMIZE),
        L"SCIPsetObjsense");
  // Terms of one variable add up; inactive variables count with their values.
  std::vector<std::pair<SCIP_VAR*, double>> coefficients;
  // Maps a solver variable to its place in coefficients. SCIPchgVarObj replaces a coefficient
  // instead of adding to it, so repeated terms must be summed first: 2x + 3x reaches the solver as
  // a single 5x. The vector keeps the order of first appearance, which makes the order of calls
  // independent of hashing.
  std::unordered_map<SCIP_VAR*, std::size_t> position;
  for (const VorpexMonom& m : objective.getMonoms()) {
    if (m.coefficient == 0.0 || !m.pVar) continue;
    if (!m.pVar->isActive()) {
      m_objectiveConstant += m.coefficient * m.pVar->getPrimalValue();
      continue;
    }
    SCIP_VAR* var = getScipVariable(*m.pVar);
    if (!var) continue;  // its creation failed and was reported
    auto [it, fresh] = position.emplace(var, coefficients.size());
    if (fresh)
      coefficients.emplace_back(var, m.coefficient);
    else
      coefficients[it->second].second += m.coefficient;
  }
  for (const auto& [var, c] : coefficients) check(SCIPchgVarObj(m_scip, var, c), L"SCIPchgVarObj");
}

void VorpexScipModel::createScipConstraints() {
  std::vector<SCIP_VAR*> vars;
  std::vector<double> vals;
  for (auto it = m_vorpexModel.activeConstraints(); it.ok(); ++it) {
    const VorpexLinearConstraint& c = *it;
    vars.clear();
    vals.clear();
    // Collects what inactive variables contribute, to be moved to the right-hand side. For 2x + 3y
    // <= 10 with y inactive at 2, fixedPart is 6 and the solver gets 2x <= 4.
    double fixedPart = 0.0;
    for (const VorpexMonom& m : c.getMonoms()) {
      if (m.coefficient == 0.0 || !m.pVar) continue;
      if (!m.pVar->isActive()) {
        fixedPart += m.coefficient * m.pVar->getPrimalValue();
        continue;
      }
      // A variable fixed to zero adds nothing to the row, so its term is left out. A row can lose
      // its last term this way and is still created, with its sides intact, so that a
      // contradiction such as 0 >= 5 is not lost.
      if (IsFixedTo(*m.pVar, 0.0)) continue;
      SCIP_VAR* var = getScipVariable(*m.pVar);
      if (!var) continue;  // its creation failed and was reported
      vars.push_back(var);
      vals.push_back(m.coefficient);
    }
    const double q = coreDouble2ScipReal(c.getRhs() - fixedPart);
    const double inf = SCIPinfinity(m_scip);
    // The solver takes two-sided rows lhs <= a x <= rhs, so the sense decides which side is the
    // solver's infinity. With q = 4, leq gives the pair -inf and 4, geq gives 4 and inf, and equal
    // gives 4 on both sides.
    double lhs = 0.0, rhs = 0.0;
    switch (c.getSense()) {
      case VorpexLinearConstraint::leq:
        lhs = -inf, rhs = q;
        break;
      case VorpexLinearConstraint::geq:
        lhs = q, rhs = inf;
        break;
      case VorpexLinearConstraint::equal:
        lhs = rhs = q;
        break;
      default:
        break;
    }
    // the row's terms are passed with its creation (one call instead of one per term)
    SCIP_CONS* cons = nullptr;
    // The five TRUE flags make the row initial, separated, enforced, checked and propagated; the
    // five FALSE flags keep it global, unmodifiable, not dynamic, not removable and not bound to a
    // node.
    if (!check(SCIPcreateConsLinear(m_scip, &cons, name(c), int(vars.size()), vars.data(), vals.data(), lhs, rhs, TRUE,
                                    TRUE, TRUE, TRUE, TRUE, FALSE, FALSE, FALSE, FALSE, FALSE),
               L"SCIPcreateConsLinear"))
      continue;
    m_conss.push_back(cons);
    // As with variables, the release list is filled before adding and the map after it, so
    // getScipConstraint() does not return a row that failed to enter the problem.
    if (check(SCIPaddCons(m_scip, cons), L"SCIPaddCons")) m_vorpex2Scip[c] = cons;
  }
}

}  // namespace VORPEX

#include "vorpex_simplex/vorpex_simplex_solver.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <set>
#include <sstream>
#include <utility>

#include "core_supervisor/CoreMsgMgr.h"
#include "vorpex/vorpex_messages.h"
#include "vorpex_simplex/vorpex_simplex.h"

namespace VORPEX {

VorpexSolverKeyTmpl<VorpexSimplexSolver> instanceOfVorpexSimplexSolverKey(L"simplex");

namespace {

constexpr const wchar_t* SIMPLEX_SOLVER_UNIT = L"vorpex_simplex/vorpex_simplex_solver";
// Upper bounds from this value on count as absent.
constexpr double SIMPLEX_NO_UPPER_BOUND = 1.7976931348623153e308;
// A stop request is asked for every this many pivots, and after a pivot that
// ends this long after the last question (a dense LP's pivots take milliseconds).
constexpr vorpex_index SIMPLEX_STOP_CHECK_EVERY = 64;
constexpr auto SIMPLEX_STOP_CHECK_INTERVAL = std::chrono::milliseconds(20);
// Bit values of ltys_line::has_nb and values of ltys_column::has_basis.
constexpr vorpex_int4 LINE_HAS_NEGATIVE = 1;
constexpr vorpex_int4 LINE_HAS_UNIT_COLUMN = 2;
constexpr vorpex_int4 COLUMN_UNIT = 1;
constexpr vorpex_int4 COLUMN_REPEATED_ONE = 2;
constexpr vorpex_int4 COLUMN_DISQUALIFIED = 4;

// Removes the temporary bound constraints from the model, in creation order,
// however the tableau's construction ends.
class TemporaryConstraints {
public:
  explicit TemporaryConstraints(VorpexModel& m) : m_model(m) {}
  ~TemporaryConstraints() { removeAll(); }
  void removeAll() {
    for (auto& [key, c] : m_constraints) m_model.destroy(*c.linearconstraint_ref);
    m_constraints.clear();
  }
  TemporaryConstraints(const TemporaryConstraints&) = delete;
  TemporaryConstraints& operator=(const TemporaryConstraints&) = delete;
  void add(vorpex_index key, VorpexLinearConstraint* c) { m_constraints[key] = {key, c}; }
  std::vector<VorpexLinearConstraint*> list() const {
    std::vector<VorpexLinearConstraint*> out;
    for (const auto& [key, c] : m_constraints) out.push_back(c.linearconstraint_ref);
    return out;
  }

private:
  VorpexModel& m_model;
  std::map<vorpex_index, vorpexs_linearconstraint> m_constraints;
};

// What a text stream holds, as the engine's string.
CoreString words(const std::wostringstream& os) {
  const std::wstring text = os.str();
  return CoreString(text.begin(), text.end());
}

}  // namespace

void VorpexSimplexSolver::traceError(const wchar_t* text) const {
  CORE::CoreMessageManager& m = CORE::getMsgMgr();
  m.initMessage(m, CORE::MSGMGR_ERROR_LEVEL, __LINE__, SIMPLEX_SOLVER_UNIT)
      << L"SIMPLEX error: " << text << CORE::MsgEndline;
}

void VorpexSimplexSolver::pollBuild() {
  if ((++m_buildSteps & 4095) != 0) return;
  // The same words as a stop seen between pivots.
  if (remainingTime() <= 0) {
    m_buildEnd = BuildEnd::TimeLimit;
    VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << L"time limit reached. Telling simplex to stop.";
    throw BuildStopped{};
  }
  if (isStopRequested()) {
    m_buildEnd = BuildEnd::Stopped;
    VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << L"checkForStop()==true. Telling simplex to stop.";
    throw BuildStopped{};
  }
}

bool VorpexSimplexSolver::createNativeModel() {
  destroyNativeModel();
  m_buildEnd = BuildEnd::Complete;
  m_buildSteps = 0;
  try {
    return buildNativeModel();
  } catch (const BuildStopped&) {
    // The solve ends with the stop's status; the partial tableau goes with
    // the native model.
    VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << L"simplex: stopped while the tableau was built";
    return true;
  }
}

bool VorpexSimplexSolver::buildNativeModel() {
  VorpexModel& mdl = model();
  m_vorpex2Index.clear();
  m_vorpex2Index.reserve(mdl.getMaxId() + 1);
  m_semiVariables = false;
  for (auto it = mdl.activeVariables(); it.ok(); ++it) {
    const VorpexVariable& v = *it;
    if (!mdl.isRelaxed() &&
        (v.getDomainType() == VorpexVariable::SemiContinuous || v.getDomainType() == VorpexVariable::SemiInteger))
      m_semiVariables = true;
  }
  if (m_semiVariables) {
    VorpexMessage(CORE::MSGMGR_ERROR_LEVEL)
        << L"the simplex back end solves no semi-continuous or semi-integer variables";
    return true;
  }
  // What the tableau's maps take per column, line and entry, as this back end
  // measured on models of 200,000 to 1,000,000 columns or lines: asked for
  // before any of it is built.
  askForNativeModelMemory({256, 1024, 96, 0});

  // Structural columns and the bound lines, which the model holds until the
  // lines are built.
  TemporaryConstraints temporary(mdl);
  vorpex_index tempKey = vorpex_index(mdl.getNbOfLinearConstraints() + mdl.getNbOfVariables() + 1000);
  auto boundLine = [&](VorpexVariable& v, VorpexLinearConstraint::Sense sense, double rhs, const CoreString& name) {
    VorpexLinearConstraint* c = mdl.createLinearConstraint(0, sense, rhs, name);
    temporary.add(++tempKey, c);
    c->addMonom(1.0, v);
  };
  vorpex_index n = 0;
  for (auto it = mdl.activeVariables(); it.ok(); ++it) {
    pollBuild();
    VorpexVariable& v = *it;
    const vorpex_index j = ++n;
    m_vorpex2Index[v] = j;
    mt_variables[j] = {j, v.getPrimalValue(), false, false};
    const double lb = v.getLowerBnd(), ub = v.getUpperBnd();
    const bool freeBelow = lb <= -VORPEX_INFINITY;
    // A negative lower bound shifts the column; a free variable gets a second
    // column for its negative part (numbered after the structural columns).
    m_columns.push_back({&v, j, freeBelow ? -1 : 0, !freeBelow && lb < 0 ? lb : 0.0});
    if (lb != ub) {
      CoreString name = v.getName();
      if (lb > 0) {
        name += L"_GE";
        boundLine(v, VorpexLinearConstraint::geq, lb, name);
      }
      if (ub < SIMPLEX_NO_UPPER_BOUND && ub > -VORPEX_INFINITY) {
        name += L"_LE";
        boundLine(v, VorpexLinearConstraint::leq, ub, name);
      }
    } else {
      boundLine(v, VorpexLinearConstraint::equal, lb, v.getName());
    }
  }
  m_nextColumn = n;
  for (VariableColumns& vc : m_columns) {
    pollBuild();
    if (vc.negColumn == 0) continue;
    vc.negColumn = ++m_nextColumn;
    mt_variables[vc.negColumn] = {vc.negColumn, 0.0, false, false};
  }
  buildLines(temporary.list());
  temporary.removeAll();  // their ids stay used
  chooseStartBasis();
  return true;
}

// Lines of the active constraints in model order, the bound lines last: a
// right-hand side never negative (the line is negated otherwise), a slack
// column for <= and >= lines, terms of one variable added up, zero entries
// not stored. Inactive variables count with their fixed values.
void VorpexSimplexSolver::buildLines(const std::vector<VorpexLinearConstraint*>& boundLines) {
  VorpexModel& mdl = model();
  const std::set<const VorpexLinearConstraint*> bound(boundLines.begin(), boundLines.end());
  vorpex_index i = vorpex_index(m_columns.size());
  for (auto it = mdl.activeConstraints(); it.ok(); ++it) {
    VorpexLinearConstraint& c = *it;
    const vorpex_index line = ++i;
    m_vorpex2Index[c] = line;
    std::map<vorpex_index, double> sums;
    double rhs = c.getRhs();
    for (const VorpexMonom& m : c.getMonoms()) {
      pollBuild();
      if (!m.pVar) continue;
      const long long j = m.pVar->isActive() ? m_vorpex2Index[*m.pVar] : 0;
      if (j <= 0) {
        rhs -= m.coefficient * m.pVar->getPrimalValue();
        continue;
      }
      const VariableColumns& vc = m_columns[std::size_t(j - 1)];
      rhs -= m.coefficient * vc.shift;
      sums[j] += m.coefficient;
      if (vc.negColumn) sums[vc.negColumn] -= m.coefficient;
    }
    const double f = rhs < 0 ? -1.0 : 1.0;
    mt_values[line] = {line, f * rhs, false};
    vorpexs_solver_simplex_lines& entries = mt_lines[line];
    entries.index_i = line;
    for (const auto& [j, a] : sums) {
      pollBuild();
      if (a != 0) entries.t_columns[j] = {j, f * a};
    }
    vorpex_index slack = 0;
    double slackEntry = 0.0;
    if (c.getSense() != VorpexLinearConstraint::equal) {
      slack = ++m_nextColumn;
      slackEntry = c.getSense() == VorpexLinearConstraint::leq ? f : -f;
      mt_variables[slack] = {slack, 0.0, true, false};
      entries.t_columns[slack] = {slack, slackEntry};
    }
    const bool isBound = bound.count(&c) != 0;
    const VorpexVariable* boundVar = isBound && !c.getMonoms().empty() ? c.getMonoms().front().pVar : nullptr;
    m_lineOrigins.push_back({isBound ? nullptr : &c, line, f, 0, boundVar ? vorpex_index(m_vorpex2Index[*boundVar]) : 0,
                             f * rhs, slack, slackEntry});
  }
}

void VorpexSimplexSolver::chooseStartBasis() {
  // Unit columns.
  std::map<vorpex_index, ltys_line> lines;
  std::map<vorpex_index, ltys_column> columns;
  for (const auto& [i, line] : mt_lines) {
    lines[i].index_i = i;
    for (const auto& [j, e] : line.t_columns) {
      pollBuild();
      ltys_column& col = columns[j];
      col.index_j = j;
      if (e.value < 0) {
        col.has_basis = COLUMN_DISQUALIFIED;
        lines[i].has_nb |= LINE_HAS_NEGATIVE;
      } else if (col.has_basis < COLUMN_REPEATED_ONE) {
        if (e.value == 1) {
          col.line_one = i;
          ++col.has_basis;
        } else if (e.value != 0) {
          col.has_basis = COLUMN_DISQUALIFIED;
        }
      }
    }
  }
  for (const auto& [j, col] : columns) {
    pollBuild();
    if (col.has_basis == COLUMN_UNIT) lines[col.line_one].has_nb |= LINE_HAS_UNIT_COLUMN;
  }

  // Help columns and the phase-one row.
  m_firstHelpColumn = m_nextColumn + 1;
  std::map<vorpex_index, vorpex_index> startOfLine;
  for (auto& [i, info] : lines) {
    if (info.has_nb & LINE_HAS_UNIT_COLUMN) continue;
    const vorpex_index a = ++m_nextColumn;
    mt_variables[a] = {a, 0.0, true, true};
    vorpexs_solver_simplex_lines& line = mt_lines[i];
    line.t_columns[a] = {a, 1.0};
    mt_target_help[a] = {a, 1.0, false, false};
    for (const auto& [k, e] : line.t_columns) {
      pollBuild();
      vorpexs_solver_simplex_target& cell = mt_target_help[k];
      cell.index_j = k;
      cell.value -= e.value;
    }
    vorpexs_solver_simplex_values& rhs = mt_values[i];
    rhs.index_i = i;
    vorpexs_solver_simplex_target& cell0 = mt_target_help[0];
    cell0.value -= rhs.value;
    startOfLine[i] = a;
  }
  // Every other column gets a phase-one cell too, so that a column that comes
  // into a help column's line by a pivot can still enter in phase one.
  if (!mt_target_help.empty())
    for (const auto& [j, v] : mt_variables) {
      pollBuild();
      if (!mt_target_help.count(j)) mt_target_help[j] = {j, 0.0, false, false};
    }

  // Objective row.
  VorpexModel& mdl = model();
  const VorpexObjective* obj = mdl.getObjective();
  if (!obj) {
    CORE::CoreMessageManager& m = CORE::getMsgMgr();
    m.initMessage(m, CORE::MSGMGR_FATAL_LEVEL, __LINE__, SIMPLEX_SOLVER_UNIT)
        << L"Error: no objective function found" << CORE::MsgEndline;
    return;
  }
  m_objectiveSign = obj->getSense() == VorpexObjective::Maximize ? -1.0 : 1.0;
  for (const VorpexMonom& m : obj->getMonoms()) {  // terms of one variable add up
    pollBuild();
    if (!m.pVar) continue;
    const long long j = m.pVar->isActive() ? m_vorpex2Index[*m.pVar] : 0;
    if (j <= 0) continue;  // a constant of the objective
    const VariableColumns& vc = m_columns[std::size_t(j - 1)];
    vorpexs_solver_simplex_target& cell = mt_target[j];
    cell.index_j = j;
    cell.value += m_objectiveSign * m.coefficient;
    if (vc.negColumn) {
      vorpexs_solver_simplex_target& neg = mt_target[vc.negColumn];
      neg.index_j = vc.negColumn;
      neg.value -= m_objectiveSign * m.coefficient;
    }
  }
  // Help columns carry a fixed cell: priced, never entering; it yields the
  // dual of their line.
  for (const auto& [j, v] : mt_variables) {
    pollBuild();
    if (!mt_target.count(j)) mt_target[j] = {j, 0.0, false, v.help_flag};
  }

  // Start basis: per line the unit column with the smallest objective value.
  std::map<vorpex_index, ltys_basiscol> kept;
  for (const auto& [j, col] : columns) {
    pollBuild();
    if (col.has_basis != COLUMN_UNIT) continue;
    const double value = mt_target[j].value;
    auto k = kept.find(col.line_one);
    if (k == kept.end() || value < k->second.value) kept[col.line_one] = {col.line_one, j, value};
  }
  for (const auto& [i, b] : kept) {
    mt_target[b.index_j].basis = true;
    if (auto h = mt_target_help.find(b.index_j); h != mt_target_help.end()) h->second.basis = true;
    startOfLine[i] = b.index_j;
  }
  for (LineOrigin& o : m_lineOrigins) {
    pollBuild();
    o.startColumn = startOfLine[o.line];
  }
  mt_target[0] = {0, 0.0, false, false};
  m_costs.assign(std::size_t(m_nextColumn) + 1, 0.0);
  for (const auto& [j, cell] : mt_target)
    if (j > 0 && j < m_firstHelpColumn) m_costs[std::size_t(j)] = cell.value;
}

double VorpexSimplexSolver::columnValue(vorpex_index j) const {
  auto v = mt_sol_variables.find(j);
  return v == mt_sol_variables.end() ? 0.0 : v->second.value;
}

double VorpexSimplexSolver::columnsValue(const VariableColumns& vc) const {
  double x = vc.shift + columnValue(vc.column);
  if (vc.negColumn) x -= columnValue(vc.negColumn);
  return x;
}

double VorpexSimplexSolver::solutionValue(const VorpexVariable& v) const {
  const long long j = v.isActive() ? m_vorpex2Index[v] : 0;
  if (j <= 0 || std::size_t(j) > m_columns.size()) return v.getPrimalValue();
  const double x = columnsValue(m_columns[std::size_t(j - 1)]);
  return HasDiscreteDomain(v) ? std::round(x) : x;
}

// The objective of the values returned, not cell 0 of the final row: the row
// is the simplex's own account, the values are what the caller gets.
double VorpexSimplexSolver::objectiveValue() const {
  const VorpexObjective* obj = model().getObjective();
  double value = 0.0;
  if (obj)
    for (const VorpexMonom& m : obj->getMonoms())
      if (m.pVar) value += m.coefficient * solutionValue(*m.pVar);
  return value;
}

template <class F>
void VorpexSimplexSolver::forEachEntry(const LineOrigin& o, F f) const {
  auto termOf = [&](vorpex_index j, double coefficient) {
    const VariableColumns& vc = m_columns[std::size_t(j - 1)];
    f(vc.column, o.factor * coefficient);
    if (vc.negColumn) f(vc.negColumn, -o.factor * coefficient);
  };
  if (o.constraint) {
    for (const VorpexMonom& m : o.constraint->getMonoms()) {
      if (!m.pVar || !m.pVar->isActive()) continue;
      const long long j = m_vorpex2Index[*m.pVar];
      if (j > 0) termOf(j, m.coefficient);
    }
  } else if (o.boundColumn > 0) {
    termOf(o.boundColumn, 1.0);
  }
  if (o.slackColumn) f(o.slackColumn, o.slackEntry);
}

std::vector<double> VorpexSimplexSolver::linesDuals(const vorpext_solver_simplex_target& row,
                                                    const std::vector<double>& costs) const {
  std::vector<double> y;
  y.reserve(m_lineOrigins.size());
  for (const LineOrigin& o : m_lineOrigins) {
    auto d = row.find(o.startColumn);
    const double cost = std::size_t(o.startColumn) < costs.size() ? costs[std::size_t(o.startColumn)] : 0.0;
    y.push_back(cost - (d == row.end() ? 0.0 : d->second.value));
  }
  return y;
}

CoreString VorpexSimplexSolver::columnName(vorpex_index k) const {
  std::wostringstream os;
  if (k >= 1 && std::size_t(k) <= m_columns.size()) {
    os << *m_columns[std::size_t(k - 1)].var;
  } else {
    bool named = false;
    for (const VariableColumns& vc : m_columns)
      if (!named && vc.negColumn == k) {
        os << L"the negative part of " << *vc.var;
        named = true;
      }
    for (const LineOrigin& o : m_lineOrigins)
      if (!named && o.slackColumn == k) {
        os << L"the slack of " << lineName(o);
        named = true;
      }
    if (!named) os << L"column " << k;
  }
  return words(os);
}

CoreString VorpexSimplexSolver::lineName(const LineOrigin& o) const {
  std::wostringstream os;
  if (o.constraint)
    os << *o.constraint;
  else
    os << L"a bound of " << *m_columns[std::size_t(o.boundColumn - 1)].var;
  return words(os);
}

namespace {

// A check of the answer against the model's numbers: sums of terms and their
// sizes, a value within a tolerance relative to the size of its terms.
struct Sums {
  std::vector<double> value, size;
  explicit Sums(std::size_t n) : value(n, 0.0), size(n, 0.0) {}
  void add(std::size_t k, double t) {
    value[k] += t;
    size[k] += std::fabs(t);
  }
};
double relative(double tolerance, double size) { return tolerance * std::max(1.0, size); }
// The checks' tolerances: the model's, with a floor (a tolerance of 0 would
// refuse the rounding of every sum).
constexpr double SIMPLEX_CHECK_TOLERANCE_FLOOR = 1e-9;
// What counts as the rounding of a sum (or of the duals), relative to the
// size of its terms.
constexpr double SIMPLEX_CHECK_ROUNDING = 1e-11;

}  // namespace

CoreString VorpexSimplexSolver::checkOptimum() const {
  const double tolP = std::max(model().getFeasibilityTolerance(), SIMPLEX_CHECK_TOLERANCE_FLOOR);
  const double tolD = std::max(model().getOptimalityTolerance(), SIMPLEX_CHECK_TOLERANCE_FLOOR);
  const std::size_t n = m_costs.size();
  std::vector<double> x(n, 0.0);
  // Help columns are not the model's: one left above 0 shows as a line that
  // the values miss.
  for (const auto& [k, v] : mt_sol_variables)
    if (k > 0 && std::size_t(k) < n) x[std::size_t(k)] = v.value;
  const std::vector<double> y = linesDuals(mt_sol_target, m_costs);
  Sums reduced(n);
  double primal = 0.0, primalSize = 0.0, dual = 0.0, dualSize = 0.0;
  for (std::size_t k = 1; k < n; ++k) {
    reduced.add(k, m_costs[k]);
    if (x[k] < -relative(tolP, std::fabs(x[k]))) {
      std::wostringstream os;
      os << columnName(vorpex_index(k)) << L" stands at " << x[k] << L" below 0";
      return words(os);
    }
    primal += m_costs[k] * x[k];
    primalSize += std::fabs(m_costs[k] * x[k]);
  }
  for (std::size_t l = 0; l < m_lineOrigins.size(); ++l) {
    const LineOrigin& o = m_lineOrigins[l];
    double lhs = 0.0, lhsSize = 0.0;
    forEachEntry(o, [&](vorpex_index k, double e) {
      if (k <= 0 || std::size_t(k) >= n) return;
      lhs += e * x[std::size_t(k)];
      lhsSize += std::fabs(e * x[std::size_t(k)]);
      reduced.add(std::size_t(k), -y[l] * e);
    });
    if (std::fabs(lhs - o.rhs) > relative(tolP, std::max(lhsSize, std::fabs(o.rhs)))) {
      std::wostringstream os;
      os << L"the values miss " << lineName(o) << L" by " << std::fabs(lhs - o.rhs);
      return words(os);
    }
    dual += y[l] * o.rhs;
    dualSize += std::fabs(y[l] * o.rhs);
  }
  for (std::size_t k = 1; k < n; ++k)
    if (reduced.value[k] < -relative(tolD, reduced.size[k])) {
      std::wostringstream os;
      os << L"the reduced cost of " << columnName(vorpex_index(k)) << L" is " << reduced.value[k]
         << L", so the objective still falls along it";
      return words(os);
    }
  if (std::fabs(primal - dual) > relative(tolD, std::max(primalSize, dualSize))) {
    std::wostringstream os;
    os << L"the objective " << primal << L" of the values and " << dual << L" of the duals differ";
    return words(os);
  }
  return CoreString();
}

CoreString VorpexSimplexSolver::checkInfeasible(const vorpext_solver_simplex_target& phaseOneRow) const {
  if (phaseOneRow.empty()) return L"the phase-one row is gone";
  const double tolP = std::max(model().getFeasibilityTolerance(), SIMPLEX_CHECK_TOLERANCE_FLOOR);
  const std::size_t n = m_costs.size();
  const std::size_t help = std::size_t(std::min<vorpex_index>(std::max<vorpex_index>(m_firstHelpColumn, 1), n));
  constexpr double unlimited = std::numeric_limits<double>::infinity();
  // How far each column can go: a variable's column up to its upper bound,
  // a slack up to its line's right-hand side and terms at their limits.
  std::vector<double> reach(n, unlimited);
  for (const VariableColumns& vc : m_columns) {
    const double ub = vc.var->getUpperBnd();
    if (!vc.negColumn && ub < SIMPLEX_NO_UPPER_BOUND) reach[std::size_t(vc.column)] = std::max(0.0, ub - vc.shift);
  }
  for (const LineOrigin& o : m_lineOrigins) {
    if (!o.slackColumn || std::size_t(o.slackColumn) >= n) continue;
    double r = std::fabs(o.rhs);
    forEachEntry(o, [&](vorpex_index k, double e) {
      if (k != o.slackColumn && k > 0 && std::size_t(k) < n && e != 0) r += std::fabs(e) * reach[std::size_t(k)];
    });
    reach[std::size_t(o.slackColumn)] = r / std::fabs(o.slackEntry);
  }
  // Phase one minimizes the sum of the help columns.
  std::vector<double> helpCosts(n, 0.0);
  for (std::size_t k = help; k < n; ++k) helpCosts[k] = 1.0;
  std::vector<double> y = linesDuals(phaseOneRow, helpCosts);
  // Any y proves it; the duals' rounding (a dual of 1e-15 for a true 0) is
  // left out, so that it does not weigh a column that grows without limit.
  double largest = 0.0;
  for (double v : y) largest = std::max(largest, std::fabs(v));
  for (double& v : y)
    if (std::fabs(v) < SIMPLEX_CHECK_ROUNDING * largest) v = 0.0;
  Sums weighted(n);
  double bound = 0.0, boundSize = 0.0;
  for (std::size_t l = 0; l < m_lineOrigins.size(); ++l) {
    const LineOrigin& o = m_lineOrigins[l];
    forEachEntry(o, [&](vorpex_index k, double e) {
      if (k > 0 && std::size_t(k) < n) weighted.add(std::size_t(k), y[l] * e);
    });
    bound += y[l] * o.rhs;
    boundSize += std::fabs(y[l] * o.rhs);
  }
  // Every point of the lines has y A x = y b; with x within its reach y A x
  // stays below y b: no point holds the lines. A column that can grow
  // without limit must not raise y A x at all (beyond the rounding of its
  // sum).
  double most = 0.0;
  for (std::size_t k = 1; k < help; ++k) {
    const double w = weighted.value[k];
    if (w <= 0) continue;
    if (reach[k] == unlimited) {
      if (w <= SIMPLEX_CHECK_ROUNDING * weighted.size[k]) continue;
      std::wostringstream os;
      os << L"the phase-one duals do not rule out " << columnName(vorpex_index(k));
      return words(os);
    }
    most += w * reach[k];
  }
  if (!(bound - most > relative(tolP, boundSize))) {
    std::wostringstream os;
    os << L"the phase-one duals leave the lines within reach (" << bound - most << L")";
    return words(os);
  }
  return CoreString();
}

CoreString VorpexSimplexSolver::checkUnbounded(const std::vector<std::pair<vorpex_index, vorpex_float>>& ray) const {
  if (ray.empty()) return L"no ray";
  const double tolP = std::max(model().getFeasibilityTolerance(), SIMPLEX_CHECK_TOLERANCE_FLOOR);
  const double tolD = std::max(model().getOptimalityTolerance(), SIMPLEX_CHECK_TOLERANCE_FLOOR);
  const std::size_t n = m_costs.size();
  std::vector<double> r(n, 0.0);
  for (const auto& [k, v] : ray) {
    if (k <= 0 || std::size_t(k) >= n || k >= m_firstHelpColumn || v < 0) return L"the ray leaves the columns";
    r[std::size_t(k)] = v;
  }
  for (const LineOrigin& o : m_lineOrigins) {
    double along = 0.0, size = 0.0;
    forEachEntry(o, [&](vorpex_index k, double e) {
      if (k <= 0 || std::size_t(k) >= n) return;
      along += e * r[std::size_t(k)];
      size += std::fabs(e * r[std::size_t(k)]);
    });
    if (std::fabs(along) > relative(tolP, size)) return L"the ray leaves the lines";
  }
  double slope = 0.0, size = 0.0;
  for (std::size_t k = 1; k < n; ++k) {
    slope += m_costs[k] * r[k];
    size += std::fabs(m_costs[k] * r[k]);
  }
  if (!(slope < -relative(tolD, size))) return L"the objective does not fall along the ray";
  return CoreString();
}

bool VorpexSimplexSolver::solveNativeModel(VorpexSolverResult& result) {
  result = VorpexSolverResult();
  if (m_semiVariables) {
    result.solutionStatus = SOLSTAT_FAIL_NOSOLUTION;
    return true;
  }
  if (m_buildEnd != BuildEnd::Complete) {
    result.solutionStatus =
        m_buildEnd == BuildEnd::TimeLimit ? SOLSTAT_TIME_LIMIT_NOSOLUTION : SOLSTAT_ABORT_NOSOLUTION;
    return true;
  }
  VorpexSimplex simplex;
  const std::size_t limit = m_iterationLimit ? m_iterationLimit : 50 * (mt_lines.size() + mt_variables.size()) + 1000;
  // The simplex takes the tableau over: a copy of a wide tableau would take
  // long (with no stop check) and twice the memory.
  simplex.fill_target(std::move(mt_target));
  simplex.fill_target_help(std::move(mt_target_help));
  simplex.fill_values(std::move(mt_values));
  simplex.fill_variables(std::move(mt_variables));
  simplex.fill_lines(std::move(mt_lines));
  simplex.set_iteration_limit(vorpex_index(limit));
  // The time limit (asked before every pivot) and a stop request of the
  // caller (every SIMPLEX_STOP_CHECK_EVERY pivots, at the latest after
  // SIMPLEX_STOP_CHECK_INTERVAL) end the run between pivots.
  bool timeLimitReached = false;
  vorpex_index checks = 0;
  auto lastAsked = std::chrono::steady_clock::now();
  simplex.set_stop_check(
      [this, &timeLimitReached, &checks, &lastAsked] {
        if (remainingTime() <= 0) {
          timeLimitReached = true;
          VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << L"time limit reached. Telling simplex to stop.";
          return true;
        }
        const auto now = std::chrono::steady_clock::now();
        if (checks++ % SIMPLEX_STOP_CHECK_EVERY != 0 && now - lastAsked < SIMPLEX_STOP_CHECK_INTERVAL) return false;
        lastAsked = now;
        if (!isStopRequested()) return false;
        VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << L"checkForStop()==true. Telling simplex to stop.";
        return true;
      },
      1);
  const bool optimal = simplex.execute_simplex();
  mv_sol_steps = simplex.get_step_numbers();
  result.nbNodes = CoreSizeType(mv_sol_steps);
  result.nbNodesLeft = 0;
  VorpexNodeInfo node;
  node.nrOfNodesSolved = 1;
  auto reportProgress = [&] {
    if (getNodeCallback()) reportNode(node);
  };
  // An answer that the model's own numbers do not bear out is none: the
  // tableau has lost what the model says (coefficients too far apart).
  auto answerHolds = [&](const wchar_t* answer, const CoreString& failure) {
    if (failure.empty()) return true;
    VorpexMessage(CORE::MSGMGR_ERROR_LEVEL)
        << L"the simplex back end's answer \"" << answer << L"\" does not hold against the model: " << failure
        << L"; the model's numbers are beyond what its tableau holds, and no answer is given (the back end \"scip\" "
           L"takes them)";
    result.solutionStatus = SOLSTAT_FAIL_NOSOLUTION;
    reportProgress();
    return false;
  };
  if (!optimal) {
    switch (simplex.get_outcome()) {
      case VorpexSimplex::Infeasible:
        if (!answerHolds(L"infeasible", checkInfeasible(simplex.get_target_help()))) return true;
        result.solutionStatus = SOLSTAT_INFEASIBLE;
        reportProgress();
        return true;
      case VorpexSimplex::Unbounded:
        if (!answerHolds(L"unbounded", checkUnbounded(simplex.get_unbounded_ray()))) return true;
        result.solutionStatus = SOLSTAT_UNBOUNDED;
        reportProgress();
        return true;
      case VorpexSimplex::IterationLimit:
        VorpexMessage(CORE::MSGMGR_WARN_LEVEL) << L"simplex: iteration limit " << limit << L" reached";
        break;
      case VorpexSimplex::Stopped:
        if (timeLimitReached) {
          result.solutionStatus = SOLSTAT_TIME_LIMIT_NOSOLUTION;
          reportProgress();
          return true;
        }
        break;
      default:
        break;
    }
    result.solutionStatus = SOLSTAT_ABORT_NOSOLUTION;
    return true;
  }
  mt_sol_target = simplex.get_target();
  mt_sol_variables = simplex.get_variables();
  if (mt_sol_target.empty()) {
    result.solutionStatus = SOLSTAT_ABORT_NOSOLUTION;
    return true;
  }
  if (!answerHolds(L"optimal", checkOptimum())) return true;
  // Discrete variables: only an integral optimum of the relaxation solves the model.
  const double intTol = model().getIntegralityTolerance();
  for (const VariableColumns& vc : m_columns) {
    if (!HasDiscreteDomain(*vc.var)) continue;
    const double x = columnsValue(vc);
    if (std::fabs(x - std::round(x)) > intTol) {
      if (node.nrOfInfeasibleIntVars++ == 0)
        VorpexMessage(CORE::MSGMGR_ERROR_LEVEL) << L"the simplex back end found a fractional value for " << *vc.var
                                                << L"; the model is not solved to integrality";
    }
  }
  if (node.nrOfInfeasibleIntVars > 0) {
    result.solutionStatus = SOLSTAT_FAIL_NOSOLUTION;
    reportProgress();
    return true;
  }
  const double value = objectiveValue();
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

// Values, then the duals of the model's rows from the final objective row
// (each line's start-basis column k gives y = c_k - d_k), slack values, and
// reduced costs against the model's rows.
bool VorpexSimplexSolver::saveNativeSolution() {
  for (const VariableColumns& vc : m_columns)
    if (mt_sol_variables.count(vc.column)) vc.var->setPrimalValue(solutionValue(*vc.var));
  std::vector<double> rc(m_columns.size(), 0.0);
  VorpexModel& mdl = model();
  const VorpexObjective* obj = mdl.getObjective();
  auto columnOf = [&](const VorpexVariable* var) -> long long {
    return var && var->isActive() ? m_vorpex2Index[*var] : 0;
  };
  if (obj)
    for (const VorpexMonom& m : obj->getMonoms())
      if (long long j = columnOf(m.pVar); j > 0) rc[std::size_t(j - 1)] += m.coefficient;
  const std::vector<double> y = linesDuals(mt_sol_target, m_costs);
  for (std::size_t l = 0; l < m_lineOrigins.size(); ++l) {
    const LineOrigin& o = m_lineOrigins[l];
    if (!o.constraint) continue;
    const double dual = m_objectiveSign * o.factor * y[l];
    o.constraint->setDualValue(dual);
    o.constraint->setSlackValue(o.constraint->getRhs() - GetValue(*o.constraint));
    for (const VorpexMonom& m : o.constraint->getMonoms())
      if (long long j = columnOf(m.pVar); j > 0) rc[std::size_t(j - 1)] -= dual * m.coefficient;
  }
  for (std::size_t k = 0; k < m_columns.size(); ++k) m_columns[k].var->setRCValue(rc[k]);
  if (VorpexObjective* o = mdl.getObjective()) {
    const double value = objectiveValue();
    o->setValue(value);
    o->setBound(value);
  }
  return true;
}

void VorpexSimplexSolver::destroyNativeModel() {
  mt_target.clear();
  mt_target_help.clear();
  mt_values.clear();
  mt_variables.clear();
  mt_lines.clear();
  mt_sol_variables.clear();
  mt_sol_target.clear();
  mv_sol_steps = 0;
  m_columns.clear();
  m_lineOrigins.clear();
  m_nextColumn = 0;
}

}  // namespace VORPEX

/*
 * Runs a two-phase simplex on a sparse tableau held in maps, which must be filled before
 * execute_simplex is called. run_simplex first prices the help row, if there is one, until the
 * help columns are at 0, then pivots them out and goes on with the real objective. Each round
 * picks a column, picks a line, pivots, and then has update_values bring the objective rows back
 * in step, because the pivot itself changes just their basis flags. The kept starting costs let
 * the final row be computed afresh before the result counts as optimal.
 */
#include "vorpex_simplex/vorpex_simplex.h"

#include <algorithm>
#include <cmath>

#include "core_supervisor/CoreMsgMgr.h"

namespace VORPEX {

namespace {

// Used relative to the old value or term size in subtractions and repricing, but as an absolute
// bound on right-hand sides and pivot entries.
constexpr vorpex_float SIMPLEX_TOLERANCE = 1e-9;
// Degenerate steps in a row after which pricing follows Bland's rule.
constexpr vorpex_index DEGENERATE_RUN_BEFORE_BLAND = 20;
constexpr const wchar_t* SIMPLEX_UNIT = L"vorpex_simplex/vorpex_simplex";

CORE::CoreMessageManager& simplexDebug2(unsigned long long line) {
  CORE::CoreMessageManager& m = CORE::getMsgMgr();
  return m.initMessage(m, CORE::MSGMGR_DEBUG2_LEVEL, line, SIMPLEX_UNIT);
}

// First line, in line order, that has a nonzero entry for the column.
template <class Poll>
const vorpexs_solver_simplex_lines* firstLineWith(const vorpext_solver_simplex_lines& lines, vorpex_index j,
                                                  vorpex_float& entry, const Poll& poll) {
  for (const auto& [i, line] : lines) {
    poll();
    auto e = line.t_columns.find(j);
    if (e != line.t_columns.end() && e->second.value != 0) {
      entry = e->second.value;
      return &line;
    }
  }
  return nullptr;
}

}  // namespace

VorpexSimplex::VorpexSimplex() {
  CORE::CoreMessageManager& m = CORE::getMsgMgr();
  m.setLevelOut(m, CORE::OFF);
  m.setFileAndLine(m, CORE::OFF);
  m.setDateStamped(m, CORE::OFF);
  m.setTimeStamped(m, CORE::OFF);
  m.setShowScope(m, CORE::OFF);
}

vorpex_float VorpexSimplex::snapped_subtract(vorpex_float old, vorpex_float t) {
  if (old != 0) {
    const vorpex_float r = old - t;
    return std::fabs(r / old) < SIMPLEX_TOLERANCE ? 0.0 : r;
  }
  return std::fabs(t) < SIMPLEX_TOLERANCE ? 0.0 : -t;
}

bool VorpexSimplex::is_help_column(vorpex_index j) const {
  auto v = mt_variables.find(j);
  return v != mt_variables.end() && v->second.help_flag;
}

void VorpexSimplex::update_values(vorpext_solver_simplex_target& target) {
  for (auto& [j, cell] : target) {
    poll_inside();
    if (!cell.basis || cell.value == 0) continue;
    vorpex_float a = 0;
    const vorpexs_solver_simplex_lines* line = firstLineWith(mt_lines, j, a, [this] { poll_inside(); });
    if (!line) continue;
    const vorpex_float r = cell.value / a;
    for (const auto& [k, e] : line->t_columns) {
      poll_inside();
      auto c = target.find(k);
      if (c != target.end()) c->second.value = snapped_subtract(c->second.value, r * e.value);
    }
    auto c0 = target.find(0);
    if (c0 != target.end()) c0->second.value = snapped_subtract(c0->second.value, r * mt_values[line->index_i].value);
  }
}

void VorpexSimplex::update_values() {
  update_values(mt_target);
  update_values(mt_target_help);
}

// The most negative cell (lowest column on ties), or under Bland's rule the
// lowest negative one; out.value stays 0 when no cell is negative.
void VorpexSimplex::pick_entering(const vorpext_solver_simplex_target& target,
                                  vorpexs_solver_simplex_target& out) const {
  out.value = 0;
  for (const auto& [j, cell] : target) {
    poll_inside();
    // Cell 0 is the objective's constant and fixed cells may not enter; the strict comparison
    // keeps the lowest column on ties.
    if (j <= 0 || cell.fix || !(cell.value < out.value)) continue;
    out = cell;
    if (m_bland) return;
  }
}

void VorpexSimplex::find_pivot_colum(vorpexs_solver_simplex_target& out) { pick_entering(mt_target, out); }

void VorpexSimplex::find_pivot_colum_help(vorpexs_solver_simplex_target& out) { pick_entering(mt_target_help, out); }

// Ratio test over the lines with a positive entry in the column; false means that no line limits
// the step. The winner is copied to out before its help_flg is cleared, and near-zero right-hand
// sides are set to 0 in the tableau itself.
bool VorpexSimplex::find_pivot_line(vorpexs_solver_simplex_target& column, vorpexs_solver_simplex_values& out) {
  if (mt_lines.empty()) return false;
  vorpexs_solver_simplex_values* best = nullptr;
  vorpex_float min = 0;
  auto basicOf = [this](vorpex_index i) {
    auto b = m_basicOfLine.find(i);
    return b == m_basicOfLine.end() ? vorpex_index(0) : b->second;
  };
  for (const auto& [i, line] : mt_lines) {
    poll_inside();
    auto e = line.t_columns.find(column.index_j);
    if (e == line.t_columns.end() || !(e->second.value > 0)) continue;
    vorpexs_solver_simplex_values& v = mt_values[i];
    if (std::fabs(v.value) < SIMPLEX_TOLERANCE) v.value = 0;
    const vorpex_float ratio = v.value / e->second.value;
    if (!best) {
      best = &v;
      min = ratio;
      continue;
    }
    // Relative gain over the best ratio so far: 3 against 4 gives 0.25 and wins. A best ratio of 0
    // cannot be divided by, so there another 0 ties and a positive ratio loses. Ties go to the
    // lower basic column under Bland's rule, otherwise to a line with help_flg set.
    const vorpex_float diff = min != 0 ? 1 - ratio / min : -ratio;
    const bool take = m_bland ? diff > SIMPLEX_TOLERANCE ||
                                    (std::fabs(diff) <= SIMPLEX_TOLERANCE && basicOf(i) < basicOf(best->index_i))
                              : diff > 0 || (std::fabs(diff) < SIMPLEX_TOLERANCE && v.help_flg);
    if (take) {
      best = &v;
      min = ratio;
    }
  }
  if (!best) return false;
  out = *best;
  best->help_flg = false;
  return true;
}

void VorpexSimplex::execute_pivot_step(vorpexs_solver_simplex_target& column, vorpexs_solver_simplex_values& line) {
  const vorpex_index j = column.index_j, i = line.index_i;
  vorpext_solver_simplex_columns& pivotLine = mt_lines[i].t_columns;
  const vorpex_float p = pivotLine[j].value;
  for (auto& [c, e] : pivotLine) e.value = c == j ? 1.0 : e.value / p;
  vorpex_float& bi = mt_values[i].value;
  bi /= p;
  for (auto& [k, other] : mt_lines) {
    poll_inside();
    if (k == i) continue;
    auto ej = other.t_columns.find(j);
    if (ej == other.t_columns.end()) continue;
    const vorpex_float f = ej->second.value;
    other.t_columns.erase(ej);
    for (const auto& [c, e] : pivotLine) {
      poll_inside();
      if (c == j) continue;
      const vorpex_float t = f * e.value;
      auto ek = other.t_columns.find(c);
      if (ek != other.t_columns.end()) {
        const vorpex_float v = snapped_subtract(ek->second.value, t);
        if (v == 0)
          other.t_columns.erase(ek);
        else
          ek->second.value = v;
      } else if (t != 0) {
        other.t_columns[c] = {c, -t};
      }
    }
    vorpex_float& bk = mt_values[k].value;
    bk = snapped_subtract(bk, f * bi);
  }
  // The leaving column is found by its basis flag, so this has to run before column j, which is in
  // the same line, is flagged.
  for (const auto& [c, e] : pivotLine) {
    auto cell = mt_target.find(c);
    if (cell != mt_target.end() && cell->second.basis) {
      cell->second.basis = false;
      break;
    }
  }
  if (auto cj = mt_target.find(j); cj != mt_target.end()) cj->second.basis = true;
  if (!mt_target_help.empty()) {
    for (const auto& [c, e] : pivotLine) {
      auto cell = mt_target_help.find(c);
      if (cell != mt_target_help.end()) cell->second.basis = false;
    }
    if (auto cj = mt_target_help.find(j); cj != mt_target_help.end()) cj->second.basis = true;
  }
  m_basicOfLine[i] = j;
}

// Nonbasic variables get 0. A basic one takes its line's right-hand side undivided, which relies
// on its entry being 1 and on its column standing in no other line. Variables without a target
// cell keep their value.
void VorpexSimplex::update_variables() {
  for (auto& [j, var] : mt_variables) {
    poll_inside();
    auto cell = mt_target.find(j);
    if (cell == mt_target.end()) continue;
    if (!cell->second.basis) {
      var.value = 0;
      continue;
    }
    for (const auto& [i, line] : mt_lines) {
      poll_inside();
      if (line.t_columns.count(j)) var.value = mt_values[i].value;
    }
  }
}

// Prefers a column flagged basic in the target row over a help column, even if the help column
// comes first in the line; 0 records that neither was found.
void VorpexSimplex::find_basic_columns() {
  m_basicOfLine.clear();
  for (const auto& [i, line] : mt_lines) {
    poll_inside();
    vorpex_index basic = 0;
    for (const auto& [c, e] : line.t_columns) {
      auto cell = mt_target.find(c);
      if (cell != mt_target.end() && cell->second.basis) {
        basic = c;
        break;
      }
      if (!basic && is_help_column(c)) basic = c;
    }
    m_basicOfLine[i] = basic;
  }
}

// A help column still basic after phase one stands at 0. Its line is pivoted
// onto another column (any sign: the right-hand side is 0), so that phase two
// cannot move the help column off 0; a line with no other entry repeats other
// lines and is dropped.
void VorpexSimplex::drive_help_columns_out() {
  // Works on a copy, because the pivots and erasures below change m_basicOfLine.
  const std::map<vorpex_index, vorpex_index> basics = m_basicOfLine;
  for (const auto& [i, basic] : basics) {
    if (!is_help_column(basic)) continue;
    const vorpext_solver_simplex_columns& entries = mt_lines[i].t_columns;
    vorpex_index best = 0;
    vorpex_float bestAbs = SIMPLEX_TOLERANCE;
    for (const auto& [c, e] : entries) {
      auto cell = mt_target.find(c);
      if (is_help_column(c) || cell == mt_target.end() || cell->second.fix) continue;
      if (std::fabs(e.value) > bestAbs) {
        best = c;
        bestAbs = std::fabs(e.value);
      }
    }
    if (!best) {
      mt_lines.erase(i);
      mt_values.erase(i);
      m_basicOfLine.erase(i);
      continue;
    }
    // An exact 0 here keeps the pivot from shifting the right-hand sides of the other lines.
    mt_values[i].value = 0;
    vorpexs_solver_simplex_target column = mt_target[best];
    vorpexs_solver_simplex_values line = mt_values[i];
    execute_pivot_step(column, line);
    update_values(mt_target);
  }
}

// Must run before the first update_values, which overwrites the costs in mt_target. The array
// reaches up to the highest column found in the target row or in a line, so columns without a
// target cell count as cost 0.
void VorpexSimplex::keep_costs() {
  vorpex_index top = 0;
  for (const auto& [j, cell] : mt_target) top = std::max(top, j);
  for (const auto& [i, line] : mt_lines)
    if (!line.t_columns.empty()) top = std::max(top, line.t_columns.rbegin()->first);
  m_costs.assign(std::size_t(top) + 1, 0.0);
  for (const auto& [j, cell] : mt_target)
    if (j > 0) m_costs[std::size_t(j)] = cell.value;
  auto c0 = mt_target.find(0);
  m_cost0 = c0 == mt_target.end() ? 0.0 : c0->second.value;
}

// Rebuilds the row from the kept costs as cost minus the basic costs times the line entries, so
// errors gathered over many updates drop out. Returns true if a column that may enter is negative.
// The sizes add up the magnitudes involved: 1000 less 1000.0000001 has a size of about 2000, so
// the -1e-7 left is below 2e-6 and becomes 0.
bool VorpexSimplex::reprice_objective() {
  const std::size_t n = m_costs.size();
  std::vector<vorpex_float> d(m_costs.begin(), m_costs.end()), size(n);
  for (std::size_t k = 0; k < n; ++k) size[k] = std::fabs(m_costs[k]);
  vorpex_float c0 = m_cost0, size0 = std::fabs(m_cost0);
  for (const auto& [i, line] : mt_lines) {
    poll_inside();
    auto b = m_basicOfLine.find(i);
    const vorpex_index basic = b == m_basicOfLine.end() ? 0 : b->second;
    const vorpex_float cb = basic > 0 && std::size_t(basic) < n ? m_costs[std::size_t(basic)] : 0.0;
    if (cb == 0) continue;
    for (const auto& [k, e] : line.t_columns) {
      poll_inside();
      if (k < 0 || std::size_t(k) >= n) continue;
      const vorpex_float t = cb * e.value;
      d[std::size_t(k)] -= t;
      size[std::size_t(k)] += std::fabs(t);
    }
    auto v = mt_values.find(i);
    const vorpex_float t = cb * (v == mt_values.end() ? 0.0 : v->second.value);
    c0 -= t;
    size0 += std::fabs(t);
  }
  // What is left of sums of larger terms within the tolerance is 0.
  auto snapped = [](vorpex_float value, vorpex_float terms) {
    return std::fabs(value) < SIMPLEX_TOLERANCE * terms ? 0.0 : value;
  };
  bool negative = false;
  for (auto& [j, cell] : mt_target) {
    poll_inside();
    if (j == 0) {
      cell.value = snapped(c0, size0);
      continue;
    }
    if (j < 0 || std::size_t(j) >= n) continue;
    cell.value = cell.basis ? 0.0 : snapped(d[std::size_t(j)], size[std::size_t(j)]);
    if (!cell.fix && cell.value < 0) negative = true;
  }
  return negative;
}

// Raising the unbounded column by 1 moves each basic column by minus its entry: an entry of -2
// raises it by 2. Columns not listed stay still, and the list is empty for other outcomes.
std::vector<std::pair<vorpex_index, vorpex_float>> VorpexSimplex::get_unbounded_ray() const {
  std::vector<std::pair<vorpex_index, vorpex_float>> ray;
  if (m_outcome != Unbounded || m_unboundedColumn <= 0) return ray;
  ray.emplace_back(m_unboundedColumn, 1.0);
  for (const auto& [i, line] : mt_lines) {
    auto e = line.t_columns.find(m_unboundedColumn);
    auto b = m_basicOfLine.find(i);
    if (e != line.t_columns.end() && b != m_basicOfLine.end() && b->second > 0)
      ray.emplace_back(b->second, -e->second.value);
  }
  return ray;
}

// The stop check is asked first, so it wins when the limit is reached too. A limit of 0 or less
// means none, and the pivots made by drive_help_columns_out are not counted.
bool VorpexSimplex::time_to_stop() {
  if (m_stopCheck && m_pivots % m_stopEvery == 0 && m_stopCheck()) {
    m_outcome = Stopped;
    return true;
  }
  if (m_iterationLimit > 0 && m_pivots >= m_iterationLimit) {
    m_outcome = IterationLimit;
    return true;
  }
  return false;
}

// False has several meanings, told apart by m_outcome: still NotRun means that no column improves.
// That test comes before time_to_stop, so a finished tableau is not reported as stopped or over
// the limit.
bool VorpexSimplex::price_and_pivot(bool phaseOne) {
  vorpexs_solver_simplex_target column;
  vorpexs_solver_simplex_values line;
  if (phaseOne)
    find_pivot_colum_help(column);
  else
    find_pivot_colum(column);
  simplexDebug2(__LINE__) << L"Pivot-column;" << column.index_j << CORE::MsgEndline;
  if (column.value >= 0) return false;
  if (time_to_stop()) return false;
  if (!find_pivot_line(column, line)) {
    m_outcome = phaseOne ? Infeasible : Unbounded;
    if (!phaseOne) m_unboundedColumn = column.index_j;
    return false;
  }
  simplexDebug2(__LINE__) << L"Pivot-line;" << line.index_i << CORE::MsgEndline;
  // A step is degenerate when the leaving line stands at 0: nothing moves.
  m_degenerateRun = line.value == 0 ? m_degenerateRun + 1 : 0;
  // Takes effect from the next pricing on, since this step is already chosen, and ends with the
  // first step that is not degenerate.
  m_bland = m_degenerateRun >= DEGENERATE_RUN_BEFORE_BLAND;
  execute_pivot_step(column, line);
  ++m_pivots;
  return true;
}

bool VorpexSimplex::execute_simplex() {
  try {
    return run_simplex();
  } catch (const StopNow&) {
    // stopped inside a pivot: the tableau is dropped with the run
    m_outcome = Stopped;
    return false;
  }
}

bool VorpexSimplex::run_simplex() {
  m_innerSteps = 0;
  m_outcome = NotRun;
  m_pivots = 0;
  m_degenerateRun = 0;
  m_bland = false;
  m_unboundedColumn = 0;
  find_basic_columns();
  keep_costs();
  trace_tableau();
  if (!mt_target_help.empty()) {
    auto start = mt_target_help.find(0);
    // Measured before pricing changes cell 0: a start of 500 lets up to 5e-7 remain at the end of
    // phase one.
    const vorpex_float scale =
        std::max<vorpex_float>(1, start == mt_target_help.end() ? 0 : std::fabs(start->second.value));
    update_values(mt_target);
    update_values(mt_target_help);
    for (;;) {
      trace_tableau();
      ++mv_counter;
      if (!price_and_pivot(true)) break;
      update_values(mt_target);
      update_values(mt_target_help);
    }
    if (m_outcome != NotRun) return false;
    trace_tableau();
    auto c0 = mt_target_help.find(0);
    if (c0 != mt_target_help.end() && std::fabs(c0->second.value) > SIMPLEX_TOLERANCE * scale) {
      m_outcome = Infeasible;
      return false;
    }
    update_values();
    // Cleared first, so that the pivots that follow skip the help row; help columns are still
    // recognised through mt_variables.
    mt_target_help.clear();
    drive_help_columns_out();
  }
  reprice_objective();
  update_values(mt_target_help);
  m_degenerateRun = 0;
  m_bland = false;
  for (;;) {
    ++mv_counter;
    if (price_and_pivot(false)) {
      update_values();
      trace_tableau();
      continue;
    }
    if (m_outcome != NotRun) return false;
    // No negative cell in the row priced step by step: optimal when the row
    // computed anew agrees.
    if (!reprice_objective()) break;
  }
  update_variables();
  trace_tableau();
  m_outcome = Optimal;
  return true;
}

}  // namespace VORPEX

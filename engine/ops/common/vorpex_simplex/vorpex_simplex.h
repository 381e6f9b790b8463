// The built-in two-phase primal simplex on a sparse tableau: lines of column
// entries, a right-hand side per line, an objective row and, when needed, a
// phase-one row. Row operations only, one tolerance of 1e-9. The filler
// provides a unit start basis: the columns flagged `basis` in the objective
// row together with the help columns; right-hand sides are not negative and
// the phase-one row is already priced against that basis.
//
// Pricing takes the most negative cell (lowest column on ties). After a run
// of degenerate steps the run switches to Bland's rule (lowest negative
// column, the leaving line with the lowest basic column on ratio ties) until
// a step moves again, so a degenerate problem cannot cycle. An optional
// iteration limit and stop check end a run that is asked to end.
//
// The objective row is priced step by step, and the snapped subtraction
// (exactly 0 within a relative 1e-9 of the old value) loses a small reduced
// cost or objective value that comes back from large terms by cancellation:
// with one cost of 3e9 or more, the objective 1.25 snaps to 0 when that
// column leaves the basis, and a negative reduced cost to 0, so that a vertex
// that is not optimal looks optimal. Phase two therefore starts from, and
// every optimum it finds is checked against, the objective row computed anew
// from the costs and the current lines (c_j minus the basic costs times the
// column's entries), whose error depends on the basic costs only; a run goes
// on from there while that row has a negative cell.
#pragma once

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

#include "core_common/CoreAllocator.h"
#include "vorpex_simplex/vorpex_simplex_types.h"

namespace VORPEX {

class VorpexSimplex {
public:
  CORE_MEMMGR_OPERATORS
  // Why a run ended; execute_simplex() is true exactly for Optimal.
  enum Outcome { NotRun, Optimal, Infeasible, Unbounded, IterationLimit, Stopped };

  // Switches off the level tag, file and line, date, time and scope in the
  // message header of the message manager's own channel, for the rest of the
  // session, so that the tableau traces come out as bare text.
  VorpexSimplex();
  virtual ~VorpexSimplex() = default;
  VorpexSimplex(const VorpexSimplex&) = delete;
  VorpexSimplex& operator=(const VorpexSimplex&) = delete;

  void fill_target(const vorpext_solver_simplex_target& t) { mt_target = t; }
  void fill_target_help(const vorpext_solver_simplex_target& t) { mt_target_help = t; }
  void fill_values(const vorpext_solver_simplex_values& v) { mt_values = v; }
  void fill_variables(const vorpext_solver_simplex_variabl& v) { mt_variables = v; }
  void fill_lines(const vorpext_solver_simplex_lines& l) { mt_lines = l; }
  // The same, taking the maps over instead of copying them.
  void fill_target(vorpext_solver_simplex_target&& t) { mt_target = std::move(t); }
  void fill_target_help(vorpext_solver_simplex_target&& t) { mt_target_help = std::move(t); }
  void fill_values(vorpext_solver_simplex_values&& v) { mt_values = std::move(v); }
  void fill_variables(vorpext_solver_simplex_variabl&& v) { mt_variables = std::move(v); }
  void fill_lines(vorpext_solver_simplex_lines&& l) { mt_lines = std::move(l); }
  // Stores a copy of the line under its index (replacing a line there).
  void fill_line(const vorpexs_solver_simplex_lines& line) { mt_lines[line.index_i] = line; }

  // Phase one (when there is a phase-one row), then phase two. True: optimal;
  // cell 0 of the objective row holds minus the optimum and the column map
  // the values. False: no solution (get_outcome() tells why); the maps hold
  // the tableau of the last step.
  bool execute_simplex();
  Outcome get_outcome() const { return m_outcome; }

  const vorpext_solver_simplex_target& get_target() const { return mt_target; }
  // The phase-one row as the run left it (empty after phase one ended
  // feasible).
  const vorpext_solver_simplex_target& get_target_help() const { return mt_target_help; }
  // After an Unbounded run: the direction along which the objective falls
  // without end (the entering column 1, its line's basic columns minus its
  // entries), by column; empty otherwise.
  std::vector<std::pair<vorpex_index, vorpex_float>> get_unbounded_ray() const;
  const vorpext_solver_simplex_variabl& get_variables() const { return mt_variables; }
  const vorpext_solver_simplex_values& get_values() const { return mt_values; }
  vorpex_index get_step_numbers() const { return mv_counter; }

  // Pivots allowed in one run, 0 for no limit; a run that would need more
  // ends with IterationLimit.
  void set_iteration_limit(vorpex_index limit) { m_iterationLimit = limit; }
  // Asked before the first pivot and then every `every` pivots, and within
  // a pivot's long loops every few thousand steps (a pivot of a wide tableau
  // takes long); true ends the run with Stopped.
  void set_stop_check(std::function<bool()> check, vorpex_index every) {
    m_stopCheck = std::move(check);
    m_stopEvery = every < 1 ? 1 : every;
  }

  // The steps of a run.
  // Prices one target row against the basic columns of the objective row.
  void update_values(vorpext_solver_simplex_target& target);
  // The objective row, then the phase-one row.
  void update_values();
  // Most negative cell of the objective row (of the phase-one row); out.value
  // stays 0 when no cell is negative.
  void find_pivot_colum(vorpexs_solver_simplex_target& out);
  void find_pivot_colum_help(vorpexs_solver_simplex_target& out);
  // Ratio test for the column; false when no line bounds it.
  bool find_pivot_line(vorpexs_solver_simplex_target& column, vorpexs_solver_simplex_values& out);
  void execute_pivot_step(vorpexs_solver_simplex_target& column, vorpexs_solver_simplex_values& line);
  void update_variables();
  // The whole tableau, one debug2 message per row, only when the message
  // manager's channel is exactly at debug2.
  void trace_tableau();
  void consistency_check() {}

  // Snapped subtraction old - t (exactly 0 within
  // a relative 1e-9 of old, or for |t| < 1e-9 when old is 0).
  static vorpex_float snapped_subtract(vorpex_float old, vorpex_float t);

private:
  struct StopNow {};
  // The stop check inside the long loops of a pivot and of the pricing.
  void poll_inside() const {
    if ((++m_innerSteps & (kInnerPollEvery - 1)) == 0 && m_stopCheck && m_stopCheck()) throw StopNow{};
  }
  static constexpr vorpex_index kInnerPollEvery = 4096;
  bool run_simplex();
  bool price_and_pivot(bool phaseOne);
  void find_basic_columns();
  void pick_entering(const vorpext_solver_simplex_target& target, vorpexs_solver_simplex_target& out) const;
  void drive_help_columns_out();
  bool time_to_stop();
  bool is_help_column(vorpex_index j) const;
  // The objective row as filled (the costs; cell 0 its start value).
  void keep_costs();
  // The objective row computed anew from the costs and the current lines;
  // true when a cell that may enter is negative (the run is not optimal).
  bool reprice_objective();

  vorpext_solver_simplex_target mt_target;
  vorpext_solver_simplex_target mt_target_help;
  vorpext_solver_simplex_values mt_values;
  vorpext_solver_simplex_variabl mt_variables;
  vorpext_solver_simplex_lines mt_lines;
  vorpex_index mv_counter = 0;

  Outcome m_outcome = NotRun;
  vorpex_index m_iterationLimit = 0;
  std::function<bool()> m_stopCheck;
  vorpex_index m_stopEvery = 1;
  mutable vorpex_index m_innerSteps = 0;
  // The basic column of every line, kept for Bland's rule and for the end of
  // phase one.
  std::map<vorpex_index, vorpex_index> m_basicOfLine;
  vorpex_index m_pivots = 0;
  vorpex_index m_degenerateRun = 0;
  bool m_bland = false;
  // The costs by column index (0 where a column has no cell) and the start
  // value of cell 0.
  std::vector<vorpex_float> m_costs;
  vorpex_float m_cost0 = 0;
  // The column that no line bounds, when phase two ends unbounded.
  vorpex_index m_unboundedColumn = 0;
};

// Diagnostic dumps of one map (a debug2 header "<title><counter>:" and one
// debug2 message per record); a run does not call them.
const wchar_t* trace_bool(vorpex_bool flag);
void trace_variables(const vorpext_solver_simplex_variabl& variables, vorpex_index counter);
void trace_lines(const vorpext_solver_simplex_lines& lines, vorpex_index counter);
void trace_values(const vorpext_solver_simplex_values& values, vorpex_index counter);
void trace_target(const vorpext_solver_simplex_target& target, vorpex_index counter);

}  // namespace VORPEX

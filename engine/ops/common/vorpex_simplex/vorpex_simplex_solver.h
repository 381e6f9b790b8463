// The back end "simplex": turns the model into the sparse tableau of the
// built-in simplex (VorpexSimplex) and writes the values back. Bounds become
// lines: a positive lower bound and a finite upper bound are temporary
// constraints ("<name>_GE", "<name>_LE", or one equal line "<name>" for a
// fixed value) created in the model and removed again before the tableau is
// solved. A negative lower bound shifts the column and a free variable is
// split into two columns, so every bound is honoured. The start basis is a
// unit basis of slack, structural and help columns; lines without a unit
// column get a help column and the phase-one row. A model with discrete
// variables is solved as its relaxation and reported as not solved when the
// relaxation's optimum is not integral; semi-continuous variables are refused.
#pragma once

#include <cstddef>
#include <map>
#include <vector>

#include "vorpex/vorpex_model.h"
#include "vorpex/vorpex_solver.h"
#include "vorpex_simplex/vorpex_simplex_types.h"

namespace VORPEX {

// One temporary bound constraint, kept in creation order.
struct vorpexs_linearconstraint {
  vorpex_index linearconstraint_index = 0;
  VorpexLinearConstraint* linearconstraint_ref = nullptr;
};

class VorpexSimplexSolver : public VorpexSolver {
public:
  explicit VorpexSimplexSolver(const CoreString& name = L"simplex") : VorpexSolver(name) {
    setNativeVersion(getNativeSolverVersion());
  }
  CoreString getNativeSolverVersion() const override { return L"Simplex 0.8b"; }
  // Pivot limit of one solve; 0 (default) means 50 x (lines + columns) + 1000.
  void setIterationLimit(std::size_t limit) { m_iterationLimit = limit; }
  // Native parameters: this back end has none.
  void setIntParam(int, int) {}
  void setDblParam(int, double) {}
  // The error message "SIMPLEX error: <text>" on the message manager's channel.
  void traceError(const wchar_t* text) const;

  // The tableau as built (for inspection), until the solve hands it to the
  // simplex.
  const vorpext_solver_simplex_target& getTarget() const { return mt_target; }
  const vorpext_solver_simplex_target& getTargetHelp() const { return mt_target_help; }
  const vorpext_solver_simplex_variabl& getVariables() const { return mt_variables; }
  const vorpext_solver_simplex_lines& getLines() const { return mt_lines; }
  vorpex_index getStepNumbers() const { return mv_sol_steps; }

protected:
  bool createNativeModel() override;
  bool buildNativeModel();
  bool configureNativeSolver() override { return true; }
  bool solveNativeModel(VorpexSolverResult& result) override;
  bool saveNativeSolution() override;
  void destroyNativeModel() override;

private:
  // Records used while the tableau is built.
  struct ltys_line {
    vorpex_index index_i = 0;
    vorpex_int4 has_nb = 0;  // bit value 2: a unit column; 1: a negative entry
  };
  struct ltys_column {
    vorpex_index index_j = 0;
    vorpex_int4 has_basis = 0;  // 0 none, 1 one entry 1 and nothing else, 2 more 1s, 4 disqualified
    vorpex_index line_one = 0;
  };
  struct ltys_basiscol {
    vorpex_index index_i = 0;
    vorpex_index index_j = 0;
    vorpex_float value = 0.0;
  };
  // A model variable in columns: value = shift + column - negative column.
  struct VariableColumns {
    VorpexVariable* var;
    vorpex_index column;
    vorpex_index negColumn;  // 0: none (the variable is not free)
    double shift;
  };
  // A line of a model constraint (null for a bound line, whose variable is
  // the structural column `boundColumn`): its sign factor, its right-hand
  // side as the tableau holds it (never negative), its slack column and the
  // slack's entry (0: none), and the column of the start basis, from whose
  // cost and final objective-row value the line's dual follows (linesDuals).
  struct LineOrigin {
    VorpexLinearConstraint* constraint;
    vorpex_index line;
    double factor;
    vorpex_index startColumn;
    vorpex_index boundColumn;
    double rhs;
    vorpex_index slackColumn;
    double slackEntry;
  };

  void buildLines(const std::vector<VorpexLinearConstraint*>& boundLines);
  void chooseStartBasis();
  double columnValue(vorpex_index j) const;
  // A variable's value from its columns in the solution found (shift
  // included, not rounded).
  double columnsValue(const VariableColumns& vc) const;
  // The value of a model variable in the solution found (its start value
  // when it is not active), rounded for a discrete variable.
  double solutionValue(const VorpexVariable& v) const;
  // The objective of the solution found, from the model's own terms.
  double objectiveValue() const;
  // Calls f(column, entry) for each entry of a line as the model gives it,
  // before the simplex changed it (terms of one variable one by one).
  template <class F>
  void forEachEntry(const LineOrigin& o, F f) const;
  // The duals of the lines from a final target row (the start column k of a
  // line gives y = cost_k - cell_k); `costs` are the target row's costs.
  std::vector<double> linesDuals(const vorpext_solver_simplex_target& row, const std::vector<double>& costs) const;
  // What the simplex answered, checked against the model's own numbers: an
  // optimum (its columns hold the lines, no column prices out below 0, and
  // the objective equals the duals' value), an infeasible model (the
  // phase-one duals prove that no point holds the lines) or an unbounded one
  // (the ray holds the lines and lowers the objective). Empty when the answer
  // holds, else what fails, in words.
  CoreString checkOptimum() const;
  CoreString checkInfeasible(const vorpext_solver_simplex_target& phaseOneRow) const;
  CoreString checkUnbounded(const std::vector<std::pair<vorpex_index, vorpex_float>>& ray) const;
  // The model object of a column or a line, for the checks' words.
  CoreString columnName(vorpex_index k) const;
  CoreString lineName(const LineOrigin& o) const;

  vorpext_solver_simplex_target mt_target;
  vorpext_solver_simplex_target mt_target_help;
  vorpext_solver_simplex_values mt_values;
  vorpext_solver_simplex_variabl mt_variables;
  vorpext_solver_simplex_lines mt_lines;
  vorpext_solver_simplex_variabl mt_sol_variables;
  vorpext_solver_simplex_target mt_sol_target;
  vorpex_index mv_sol_steps = 0;
  VorpexObjectMap<long long> m_vorpex2Index;

  std::size_t m_iterationLimit = 0;
  std::vector<VariableColumns> m_columns;
  // The objective row's costs by column (help columns 0), kept for the check
  // of the answer; help columns are numbered from m_firstHelpColumn on.
  std::vector<double> m_costs;
  vorpex_index m_firstHelpColumn = 0;
  std::vector<LineOrigin> m_lineOrigins;
  vorpex_index m_nextColumn = 0;  // last column index given
  double m_objectiveSign = 1.0;
  bool m_semiVariables = false;
  // A stop or the time limit seen while the tableau is built: the solve then
  // ends at once with that status.
  enum class BuildEnd { Complete, Stopped, TimeLimit };
  BuildEnd m_buildEnd = BuildEnd::Complete;
  std::size_t m_buildSteps = 0;
  struct BuildStopped {};
  // Every few thousand steps of the tableau's construction: throws
  // BuildStopped after a stop request or at the time limit.
  void pollBuild();
};

}  // namespace VORPEX

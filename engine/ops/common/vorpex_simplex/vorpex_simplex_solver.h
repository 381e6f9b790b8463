// The back end "simplex": solves linear models with the built-in tableau
// simplex. Bounds of any sign and free variables are honoured; a model with
// discrete variables is solved as its relaxation and reported as not solved
// when the relaxation's optimum is not integral.
#pragma once

#include <vector>

#include "vorpex/vorpex_solver.h"
#include "vorpex_simplex/vorpex_dense_simplex.h"

namespace VORPEX {

class VorpexSimplexSolver : public VorpexSolver {
public:
  explicit VorpexSimplexSolver(const CoreString& name = L"simplex") : VorpexSolver(name) {}
  CoreString getNativeSolverVersion() const override { return L"Simplex 0.8b"; }
  // Iteration limit of one solve; 0 (default) means 50 x (rows + columns) + 1000.
  void setIterationLimit(std::size_t limit) { m_iterationLimit = limit; }

protected:
  bool createNativeModel() override;
  bool configureNativeSolver() override { return true; }
  bool solveNativeModel(VorpexSolverResult& result) override;
  bool saveNativeSolution() override;
  void destroyNativeModel() override;

private:
  // How a model variable is expressed by the simplex columns:
  // x = offset + sign * column (+ or - the second column for free variables).
  struct ColumnMap {
    VorpexVariable* var;
    double offset;
    double sign;
    std::size_t col;
    std::size_t negCol;  // the negative part of a free variable, or npos
  };
  static constexpr std::size_t npos = std::size_t(-1);

  std::size_t m_iterationLimit = 0;
  std::vector<ColumnMap> m_columns;
  std::vector<VorpexLinearConstraint*> m_rowConstraints;  // null for bound rows
  std::vector<std::vector<double>> m_A;
  std::vector<int> m_sense;
  std::vector<double> m_b, m_c;
  double m_objectiveSign = 1.0, m_objectiveConstant = 0.0;
  bool m_semiVariables = false;
  VorpexDenseSimplex m_simplex;
};

}  // namespace VORPEX

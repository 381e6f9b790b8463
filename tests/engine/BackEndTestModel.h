// Test helper for the back ends: a session, a model and solver parameters, and
// solves of the model through the solve pipeline with one back end, taken from
// the solver registry by name.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "SessionTestScope.h"
#include "vorpex/vorpex_solver.h"

struct BackEndTestModel {
  static constexpr double INF = 1.7976931348623153e308;

  explicit BackEndTestModel(const wchar_t* name) : backEnd(name), scope(name) {}

  // One solve of m with p; prepare (optional) adjusts the new solver first.
  VORPEX::VorpexSolverResult solve(const std::function<void(VORPEX::VorpexSolver&)>& prepare = {}) {
    std::unique_ptr<VORPEX::VorpexSolver> s(VORPEX::CreateSolverFromRegistry(backEnd));
    EXPECT_TRUE(s);
    if (!s) return VORPEX::VorpexSolverResult();
    if (prepare) prepare(*s);
    return s->solve(m, p);
  }
  VORPEX::VorpexVariable* var(double lb, double ub, const wchar_t* name) {
    return m.createVariable(VORPEX::VorpexVariable::Continuous, lb, ub, name);
  }
  VORPEX::VorpexLinearConstraint* row(VORPEX::VorpexLinearConstraint::Sense s, double rhs,
                                      std::initializer_list<std::pair<double, VORPEX::VorpexVariable*>> terms) {
    auto* c = m.createLinearConstraint(0, s, rhs, L"");
    for (auto& [a, v] : terms) c->addMonom(a, *v);
    return c;
  }
  VORPEX::VorpexObjective* objective(VORPEX::VorpexObjective::Sense s,
                                     std::initializer_list<std::pair<double, VORPEX::VorpexVariable*>> terms,
                                     const wchar_t* name = L"o") {
    auto* o = m.createObjective(s, name);
    for (auto& [a, v] : terms) o->addMonom(a, *v);
    return o;
  }

  const std::wstring backEnd;
  SessionTestScope scope;
  VORPEX::VorpexModel m{L"m"};
  VORPEX::VorpexSolverParameters p;
};

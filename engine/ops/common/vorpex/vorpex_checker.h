// Model and solution checks with their messages, and the text forms of
// numbers, intervals, domain types and constraints used in those messages.
//
// Every problem is written as a message of the message manager's own module;
// each kind of problem shows its first [general] nMsgLimit messages (10 by
// default) and one "Suppressed ..." summary for the rest. Errors make a check
// fail, warnings do not. The checks never change the model.
#pragma once

#include <cstdint>

#include "vorpex/vorpex_model.h"

namespace VORPEX {

enum DisplayConstraintMode : int32_t {
  DisplayConstraintSimple = 0,      // terms and right-hand side
  DisplayConstraintWithBounds = 1,  // each term with its variable's domain, and the range of the left-hand side
  DisplayConstraintWithValues = 2   // each term with its variable's value, and the value of the left-hand side
};

// "???" for an unknown value, "-oo" and "+oo" for the infinities, else 17
// significant digits without trailing zeros (3, 2.5, 0.10000000000000001, 1e+20);
// a true infinity is "inf" or "-inf".
CoreString toString(double value);
// "[" lower ";" upper "]" in number texts.
CoreString intervalToString(double lower, double upper);
// "continuous", "binary", "integer", "semi-continuous", "semi-integer".
CoreString varTypeToString(const VorpexVariable& var);
// One line per term (coefficient right-aligned in 18 characters), then the
// left-hand side line of the mode and the sense and right-hand side; starts
// with a line break and ends with one.
CoreString toString(const VorpexLinearConstraint& constraint, DisplayConstraintMode mode);
CoreString toStringWithBounds(const VorpexLinearConstraint& constraint);
CoreString toStringWithValues(const VorpexLinearConstraint& constraint);

// The model is fit for a solver: variables (crossed bounds, empty domains),
// constraints (terms without variable, inactive or repeated variables,
// infeasible ranges), coefficients (tiny ones are warned about) and the
// objective (terms of inactive variables, unbounded by construction); the
// checks run in this order and stop after the first part with an error.
// True when no error was found; nbErrors, when given, receives the number of
// errors. (CheckModel in vorpex_types.h runs it and screens the numbers no
// solver can take, such as NaN coefficients.)
bool CheckModelFull(const VorpexModel& model, CoreSizeType* nbErrors = nullptr);
// The objective part of the model check (true without an objective).
bool CheckObjective(const VorpexModel& model);
// CheckSolution (vorpex_types.h): the values stored in the model meet it
// within ten times its tolerances: every active variable has a finite value
// (undefined, infinite and NaN values are errors) within its bounds and
// domain, every active constraint holds; big-M constraints get two
// plausibility warnings.

}  // namespace VORPEX

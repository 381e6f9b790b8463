// Optional clean-up passes: snapping near-integral model numbers, rounding
// them to a number of significant binary digits, and snapping solution values.
#pragma once

#include "vorpex/vorpex_model.h"

namespace VORPEX {

// Bounds, right-hand sides and coefficients within the feasibility tolerance
// of an integer become that integer (tiny coefficients stay).
void fuzzFilterModel(VorpexModel& model);
// Discrete values within the integrality tolerance of an integer become that
// integer; other values within the feasibility tolerance of 0 become 0. A
// constraint that the values met stays met: its variables keep their values
// where the snapped ones would break it.
void fuzzFilterSolution(VorpexModel& model);
// Keeps nrOfBinaryDigits significant binary digits (0 to 52; other counts
// change nothing).
void binaryRoundModel(VorpexModel& model, long long nrOfBinaryDigits);

// v snapped to the nearest integer within t (the lower one on ties).
double snapToInteger(double v, double t);

}  // namespace VORPEX

// Arithmetic of CYCLES: the sum of the cycles' waves at a time. Each cycle k
// adds AMPLITUDE[k] when its LENGTH is 0, else AMPLITUDE[k] times the sine
// (FUNCTION 0) or cosine (FUNCTION 1) of 6.2831852 (t - START[k]) / LENGTH[k].
//
// Cycles of one length are one wave: A sin(x - p) and A cos(x - p) are sums
// of sin x and cos x with coefficients that depend on the cycle alone, so the
// cycles of a length fold into two numbers once, and a time then costs one
// sine and one cosine per distinct length instead of one per cycle. Where
// most lengths differ the folding saves nothing and every cycle is evaluated
// at every time, as written and in order (the same sums to the last bit).
// Both agree up to rounding.
#pragma once

#include "frame/doqAllocators.h"
#include <cstdint>
#include <vector>

namespace businessFunctions {

class CycleSum {
public:
  // The cycles' columns, m values each. The FUNCTION of a cycle with a
  // non-zero LENGTH must be 0 or 1 (badFunction() names the first that is
  // not; the sum is then not to be used).
  CycleSum(const double* amplitude, const double* length, const double* start, const double* function, uint32_t m);
  // Index of the first cycle whose FUNCTION is neither 0 nor 1 while its
  // LENGTH is not 0, or -1.
  int64_t badFunction() const { return m_badFunction; }
  // The sum at time t.
  double at(double t) const;
  // Sine or cosine terms evaluated per time (for sizing row jobs).
  uint64_t termsPerTime() const;

private:
  // One length's cycles folded: P sin(w (t - t0)) + Q cos(w (t - t0)).
  struct Wave {
    double length, t0, P, Q;
  };
  // A cycle evaluated as written.
  enum class Term { Constant, Sine, Cosine };
  struct Cycle {
    double amplitude, length, start;
    Term term;
  };
  double m_constant = 0;  // the folded cycles of LENGTH 0
  DOQVector<Wave> m_waves;
  DOQVector<Cycle> m_cycles;
  int64_t m_badFunction = -1;
};

// The constant of the cycles' angle (not the full-precision 2 pi).
inline constexpr double kCycleTwoPi = 6.2831852;

}  // namespace businessFunctions

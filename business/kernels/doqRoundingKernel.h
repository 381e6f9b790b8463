// Arithmetic of ROUNDING: the row kernel (inline) and the block kernel over
// arrays of rows.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstddef>

namespace businessFunctions {

// Rounding of one value to a multiple of a step by method 0..4.
double roundToStep(double value, double step, double method);
// The decimal scale of the last step used, kept between rows.
struct StepScale {
  bool valid = false;
  double step = 0, F = 0, d = 1;
};
// The scale of a step |s|: F = |s| * d an integer, d a power of ten.
void computeStepScale(double as, StepScale& scale);
// Raises the invalid-value error of PRECISION (0) or METHOD (1).
[[noreturn]] void roundingBadValue(int which);

// The row kernel of ROUNDING, inline so that the column loop runs without a
// call per row; the rare tests (a value already on a step) are screened by a
// product first and the method is chosen without branches.
inline double roundToStep(double v, double p, double w, StepScale& scale) {
  if (!std::isfinite(p)) [[unlikely]]
    roundingBadValue(0);
  if (p == 0) return v;
  if (v == 0) return 0;
  const double ap = std::fabs(p);
  const double q = std::fabs(v) / ap;
  if (q > 1e34) return v;
  if (q < DBL_MIN) return 0;
  const double k = std::floor(q);
  const double f = q - k;
  // A value already on a step (up to the last bit) stays as it is: the
  // fraction f (or 1 - f) relative to q below DBL_EPSILON. The quotient is
  // formed only where it can be that small (f <= 2^-51 q); elsewhere it is
  // at least 2^-51 and the test fails anyway.
  if (f == 0) return v;
  const double near = 0x1p-51 * q;
  if (f < 0.1 && (k == 0 || f <= near)) [[unlikely]] {
    const double g = k == 0 ? f : f / q;
    if (g < DBL_EPSILON) return v;
  }
  if (f > 0.9 && (k == 0 || 1 - f <= near)) [[unlikely]] {
    const double g = k == 0 ? 1 - f : (1 - f) / q;
    if (g < DBL_EPSILON) return v;
  }
  // Method: NaN is invalid, outside [0, 4] is 0, otherwise its whole part.
  if (std::isnan(w)) [[unlikely]]
    roundingBadValue(1);
  const int code = (w < 0 || w > 4) ? 0 : static_cast<int>(w);
  const bool positive = v > 0;
  const bool up = ((code == 0) & (f >= 0.5)) | ((code == 1) & positive) | ((code == 2) & !positive) | (code == 3);
  const double a = k + (up ? 1.0 : 0.0);  // k + 0 is k (k >= 0)
  // The scale of a step depends on |step| only; rows with the step of the
  // row before reuse it (a negative step scales to the negated value).
  if (!(scale.valid && scale.step == ap)) [[unlikely]]
    computeStepScale(ap, scale);
  const double F = positive ? scale.F : -scale.F;
  return F * a / scale.d;
}

// ROUNDING of n rows: out[i] = roundToStep(v[i], p[i], w[i], scale), rows
// in order (out may be v). Where the processor has AVX, groups of four
// ordinary rows (a step equal to the cached one, a quotient of at least 1
// clear of the step, a valid method) are computed side by side with the same
// operations; every other group row by row.
void roundBlock(const double* v, const double* p, const double* w, double* out, size_t n, StepScale& scale);
// The widest vector kernel of roundBlock: 2 AVX-512, 1 AVX, 0 none (the
// machine's support caps it; 2 by default). Every level gives the same bits.
void setRoundingVectorLevel(int level);

}  // namespace businessFunctions

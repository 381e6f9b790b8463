// Arithmetic of the finance functions over plain arrays, shared by the
// function objects and tested on its own.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include <string>
#include <vector>

namespace businessFunctions {

// Time value of money. kind: 0 payment, 1 rate, 2 number of periods,
// 3 present value, 4 future value. Inputs hold one value per input row; the
// unknown's vector is ignored. Returns the output columns (5, 6 or 7) with
// every schedule row; schedules of consecutive input rows follow each other.
struct AccountInputs {
  std::vector<double> payment, rate, periods, present, future, type;
  std::string typeName = "METHOD";
};
std::vector<std::vector<double>> accountCalculate(int kind, const AccountInputs& in);

// Net present value per row and internal rate on the day axis.
struct DayAxis {
  std::vector<int> flag;                // 1..4
  std::vector<double> days;             // period length in days
  std::vector<std::string> payDate;     // "dd.mm..." (flag 4 only)
  std::string flagName = "FLAG";
  std::string payDateName = "PAYDATE";
  double before(size_t row) const;
  double after(size_t row) const;
  // Days between the payments of rows p < j.
  double between(size_t p, size_t j) const;
};
int convert2Flag(double value, const std::string& flagColumn);
std::vector<double> netPresentValue(const std::vector<double>& rate, const std::vector<double>& values,
                                    const DayAxis& axis);
// Rate per 365 days at which the discounted flows of rows [from, to) timed
// from row ref sum to zero.
double internalRate(const std::vector<double>& values, const DayAxis& axis, size_t from, size_t to, size_t ref,
                    double estimate);

// Depreciation schedules: rows of (VALUEINDEX, DEP_VALUE).
struct DepreciationInputs {
  std::vector<double> asset, lifeOrRate, indicator, assetType, periods;
  std::string assetName = "ASSET";
};
void depreciation(int method, const DepreciationInputs& in, std::vector<double>& index, std::vector<double>& amount);

// Lease schedules (method 0 LEASE, 1 LEASEVARIABLE): output columns in the
// order of the output table (10 or 11).
struct LeaseInputs {
  std::vector<double> advance, residual, periods, whenToPay, rate, redemption, compound, recalculate;
  std::string whenToPayName = "WHENTOPAY";
};
std::vector<std::vector<double>> lease(int method, const LeaseInputs& in);

// Days outstanding / delayed debt: OPENING, CLOSING, RECEIPTS.
struct DebtInputs {
  int mode = 0;
  double prime = 0;
  std::vector<double> invoice, level, days;
  std::vector<std::string> duration;
  std::string levelName = "LEVEL", daysName = "DAYS";
};
std::vector<std::vector<double>> daysOutstanding(const DebtInputs& in);

// One cash-flow value (discounted: method 0, inflated: method 1), rounded.
double cashFlowValue(int method, double prime, double rate, long long k);

// The cash-flow values of consecutive periods k0, k0 + 1, ...: exactly the
// values of cashFlowValue, at a fraction of the cost. The value of period
// k0 + b + j is formed from two powers, (1 + rate)^(k0 + b) once per block
// of up to 1,024 periods and (1 + rate)^j (j below the block length) from a
// table, which puts it within a few units in the last place of the
// single-power value. It is taken only where that cannot change the rounding
// (the value is at least 1e-12 of itself away from a half); every other row,
// and every row of a rate with 1 + rate not positive or powers out of range,
// takes the single power as before. `periods` (how many periods a caller
// asks for in all) only bounds the table: a short series does not pay for
// powers it never uses.
class CashFlowSeries {
 public:
  CashFlowSeries(int method, double prime, double rate, size_t periods = kMaxStep);
  // out[i] = cashFlowValue(method, prime, rate, k0 + i) for i < n.
  void fill(long long k0, size_t n, double* out) const;

 private:
  static constexpr size_t kMinStep = 256, kMaxStep = 1024;
  int m_method;
  double m_prime, m_rate, m_base;
  bool m_fast;
  size_t m_step = kMinStep;  // table length: the periods of one block
  double m_low, m_high;      // the smallest and largest (1 + rate)^j of the table
  alignas(64) double m_factor[kMaxStep];  // (1 + rate)^j, or its inverse when discounting
};

// The widest vector kernel CashFlowSeries::fill may use: 2 AVX-512, 1 AVX,
// 0 none (the machine's support caps it; 2 by default). Every level gives
// the same bits; tests set it to check each kernel.
void setCashFlowVectorLevel(int level);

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

// LAG's row kernels over one block of rows row0 .. row0 + n - 1.
// lagSourceRows: src[i] = row - period[i] truncated toward zero where that
// is a number in [0, m) (a difference that is not a number or leaves the
// 32-bit range counts as outside), else -1; lo/hi receive the smallest and
// largest source row (hi -1 when there is none).
void lagSourceRows(const double* period, size_t n, uint32_t row0, uint32_t m, int32_t* src, int32_t& lo,
                   int32_t& hi);
// lagGather: out[i] = values[src[i] - base] where src[i] >= 0, else pad[i].
void lagGather(const int32_t* src, const double* pad, const double* values, uint32_t base, size_t n, double* out);
// The widest vector kernel of the LAG kernels: 2 AVX-512, 1 AVX2, 0 none
// (the machine's support caps it; 2 by default). Every level gives the same
// bits; tests set it to check each kernel.
void setLagVectorLevel(int level);

}  // namespace businessFunctions
